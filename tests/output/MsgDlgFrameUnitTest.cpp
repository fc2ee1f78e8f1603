#include "output/MsgDlgFrameUnit.h"

#include "output/PrintSelectUnit.h"
#include "output/PrintSettingsUnit.h"
#include "shell/ContentFormUnit.h"
#include "shell/WindowFrameUnit.h"

#include <QLabel>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace clavora;

TEST(MsgDlgFrameTest, LongTextsGrowInHeightAndEscClosesTheInfoLikeOk) {
    TMsgDlgFrame frame;
    frame.setText(QStringLiteral("Kurz."));
    const QSize small = frame.size();
    frame.setText(QString(QStringLiteral("Ein langer Satz über Schlüssel und Türen. ")).repeated(12));
    EXPECT_LE(frame.width(), 40 + 400 + 40);
    EXPECT_GT(frame.height(), 3 * small.height() / 2);

    TContentForm form;
    form.resize(900, 700);
    form.show();
    int seen = 0;
    // Presses the key in the window as soon as it is open (the timer runs in its modal loop).
    auto pressLater = [&form, &seen](Qt::Key key) {
        auto* timer = new QTimer(&form);
        timer->setInterval(10);
        QObject::connect(timer, &QTimer::timeout, &form, [&form, &seen, key, timer] {
            TWindowFrame* w = form.topWindowFrame();
            if (!w || !w->waiting()) return;
            timer->stop();
            timer->deleteLater();
            ++seen;
            QTest::keyClick(w->OkBtn, key);
        });
        timer->start();
    };
    pressLater(Qt::Key_Escape);
    showMsgDlgFrameInfo(&form, QStringLiteral("Gespeichert."));
    EXPECT_EQ(seen, 1);
    pressLater(Qt::Key_Escape);
    EXPECT_EQ(askConfirmMsgDlgFrame(&form, QStringLiteral("Wirklich?")), kResultCancel);
    EXPECT_EQ(seen, 2);
}

namespace {

// Without the program's window there is no frame: a question answers "closed", and no window
// of its own is made.
TEST(MsgDlgFrameTest, WithoutTheProgramsWindowThereIsNoFrame) {
    EXPECT_EQ(createMsgDlgWindow(nullptr, QStringLiteral("x")), nullptr);
    EXPECT_EQ(askConfirmMsgDlgFrame(nullptr, QStringLiteral("Wirklich?")), kResultClosed);
    TPrintOrder order;
    EXPECT_EQ(createPrintSelectWindow(nullptr, order, true, nullptr), nullptr);
}

} // namespace
