// Test entry: a Qt application object on the offscreen platform around the GoogleTest run. The
// test programs of the layers without widgets get a core application and do not link widgets.
#include "support/GlobalResetListener.h"
#include "platform/FileManager.h"

#include <QFile>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#ifdef CLAVORA_TEST_WIDGETS
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

int main(int argc, char** argv) {
    if (qgetenv("QT_QPA_PLATFORM").isEmpty()) qputenv("QT_QPA_PLATFORM", "offscreen");
    TestApplication app(argc, argv);
    // The machine's own configuration folders are never written by a test program (as root they
    // would be): a program run falls back on them after a logout, and a folder one test left
    // there would be another test's data folder.
    QTemporaryDir machineConfig;
    if (machineConfig.isValid()) qputenv("XDG_CONFIG_DIRS", QFile::encodeName(machineConfig.path()));
    // No test reaches the desktop's file manager; a test that looks at it installs a recorder.
    static clavora::platform::NoFileManager noFileManager;
    clavora::platform::setDefaultFileManager(&noFileManager);
    ::testing::InitGoogleMock(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new clavora::test::GlobalResetListener);
    return RUN_ALL_TESTS();
}
