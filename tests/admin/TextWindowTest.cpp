// The text window: a text shown in a window frame of the content window, modally, with the
// flags the caller gives, freed when it closes; in the English program its title and button
// are English.
#include "admin/TextContentFrameUnit.h"

#include "shell/ContentFormUnit.h"
#include "shell/WindowFrameUnit.h"
#include "support/LngFormTestSupport.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>

namespace clavora::test {
namespace {

// Runs look on the window as soon as it waits for its user, then presses Esc in it.
void lookThenEscape(TContentForm& form, std::function<void(TWindowFrame*, TTextContentFrame*)> look,
                       int& seen) {
    // The window is shown modally and holds up its caller, so the look has to come from a timer
    // that fires in the window's own event loop. It must therefore be started before
    // showTextWindow is called.
    auto* timer = new QTimer(&form);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, &form, [&form, &seen, look, timer] {
        TWindowFrame* w = form.topWindowFrame();
        if (!w || !w->waiting()) return;
        // Stopped before look runs, because look may process events and a timer still running
        // would then come in here a second time. deleteLater is used since the timer is still in
        // the middle of its signal.
        timer->stop();
        timer->deleteLater();
        ++seen;
        // A failed ASSERT inside look only leaves look. The Escape below is still sent, so the
        // window closes and the test does not hang.
        look(w, w->findChild<TTextContentFrame*>());
        // The key goes to the widget with the focus, as a user's would, or to the window if none
        // has it.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : w, Qt::Key_Escape);
    });
    timer->start();
}

// The close button stands in the middle of the foot (within a pixel of rounding), whole.
void expectCloseCentred(TWindowFrame* w) {
    QPushButton* close = w->CancelBtn;
    ASSERT_TRUE(close->isVisible());
    const QRect foot = w->FootPanel->rect();
    EXPECT_TRUE(foot.contains(close->geometry()));
    // Whole pixels can miss the middle by one. A button 101 wide in a foot of 400 would belong at
    // 149.5; at 150 its centre is 200 and the foot's 199.
    EXPECT_LE(std::abs(close->geometry().center().x() - foot.center().x()), 1)
        << "button " << close->x() << "+" << close->width() << " in a foot of " << foot.width();
}

TEST(TextWindowTest, ShowsTheTextWithTheFlagsGivenAndIsFreedWhenClosed) {
    TContentForm form;
    form.resize(1000, 800);
    form.show();
    struct Case {
        bool readOnly;
        bool wordWrap;
    };
    for (const Case c : {Case{true, true}, Case{true, false}, Case{false, true}}) {
        SCOPED_TRACE(testing::Message() << "read-only " << c.readOnly << ", wrapped " << c.wordWrap);
        int seen = 0;
        lookThenEscape(
            form,
            [&c, &form](TWindowFrame* w, TTextContentFrame* f) {
                ASSERT_NE(f, nullptr);
                EXPECT_EQ(w->title(), QStringLiteral("Komponentenlizenzen"));
                EXPECT_FALSE(w->OkBtn->isVisible()) << "only the close button is offered";
                // Each kind of line end counts as one break: the \r\n gives one, the two lone \r
                // give two, which leaves the third line empty.
                EXPECT_EQ(f->LicMemo->toPlainText(), QStringLiteral("Zeile 1\nZeile 2\n\nZeile 4"));
                EXPECT_EQ(f->LicMemo->isReadOnly(), c.readOnly);
                EXPECT_EQ(f->LicMemo->lineWrapMode(),
                          c.wordWrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
                EXPECT_EQ(f->LicMemo->sideMargins().left(), f->LicMemo->sideMargins().right());
                EXPECT_GE(f->LicMemo->sideMargins().left(), 12) << "the text keeps off the edges";
                EXPECT_TRUE(f->LicMemo->hasFocus());
                // The window lies whole inside the content window.
                EXPECT_TRUE(QRect(QPoint(), form.size()).contains(w->geometry()));
                expectCloseCentred(w);
                // Widens the window and lets the pending layout work run, so the button has to be
                // centred anew and not just when first shown.
                w->resize(w->width() + 150, w->height());
                QCoreApplication::processEvents();
                expectCloseCentred(w);
            },
            seen);
        // Returns only after the Escape sent by the timer, so seen and the result can be checked
        // right behind it.
        const int result = showTextWindow(
            std::make_unique<TTextContentFrame>(), &form, QStringLiteral("Komponentenlizenzen"),
            QStringLiteral("Zeile 1\r\nZeile 2\r\rZeile 4"), c.readOnly, c.wordWrap);
        // Exactly one look: 0 would mean that the checks in the lambda never ran.
        EXPECT_EQ(seen, 1);
        EXPECT_EQ(result, kResultCancel);
        EXPECT_EQ(form.findChild<TTextContentFrame*>(), nullptr) << "window and text are freed";
        EXPECT_EQ(form.topWindowFrame(), nullptr);
    }
}

TEST(TextWindowTest, ShowsNothingWithoutAFrameOrOnAWindowThatIsNoContentWindow) {
    // The three calls fail for a plain widget as owner, no owner and no frame. Each returns 0 at
    // once instead of waiting for a user, so no timer is needed to close anything.
    TContentForm form;
    form.resize(800, 600);
    QWidget plain;
    EXPECT_EQ(showTextWindow(std::make_unique<TTextContentFrame>(), &plain, QStringLiteral("Titel"),
                             QStringLiteral("Text"), true, true),
              0);
    // The frame handed over must not stay behind as a child of the refused owner.
    EXPECT_EQ(plain.findChild<TTextContentFrame*>(), nullptr);
    EXPECT_EQ(showTextWindow(std::make_unique<TTextContentFrame>(), nullptr, QStringLiteral("Titel"),
                             QStringLiteral("Text"), true, true),
              0);
    EXPECT_EQ(showTextWindow(nullptr, &form, QStringLiteral("Titel"), QStringLiteral("Text"), true, true), 0);
    EXPECT_EQ(form.frameCount(), 0);
}

TEST(TextWindowTest, SpeaksEnglishInTheEnglishProgram) {
    // Comes before the form so that the form is built in English, and is destroyed after it, as
    // locals go in reverse order.
    TEnglishProgram english;
    ASSERT_TRUE(english.loaded());
    TContentForm form;
    form.resize(1000, 800);
    form.show();
    int seen = 0;
    lookThenEscape(
        form,
        [](TWindowFrame* w, TTextContentFrame*) {
            // The caller passes the German title below; the window shows its translation.
            EXPECT_EQ(w->title(), QStringLiteral("Component licences"));
            EXPECT_EQ(w->CancelBtn->text(), QStringLiteral("Close"));
            expectCloseCentred(w);
            // Looks through the window for German texts; an empty result means that none was
            // found.
            EXPECT_EQ(germanTextsLeft(w), "");
        },
        seen);
    (void)showTextWindow(std::make_unique<TTextContentFrame>(), &form, QStringLiteral("Komponentenlizenzen"),
                         QStringLiteral("The licence text."), true, true);
    EXPECT_EQ(seen, 1);
}

} // namespace
} // namespace clavora::test
