// Test entry: a Qt application object on the offscreen platform around the GoogleTest run.
#include "support/GlobalResetListener.h"

#include <QApplication>
#include <gmock/gmock.h>

int main(int argc, char** argv) {
    if (qgetenv("QT_QPA_PLATFORM").isEmpty()) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleMock(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new clavora::test::GlobalResetListener);
    return RUN_ALL_TESTS();
}
