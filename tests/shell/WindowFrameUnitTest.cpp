/*
 * Drives window frames with real clicks and key presses and checks what showModal answers, along
 * with the washed-out backdrop, full screen and the sizing of the content. showModal returns only
 * after the frame has closed, so a modal test first hands its actions to whileWaiting, which runs
 * them during the wait. What those actions see is kept in local variables and checked after the
 * return. Many tests also check that the form's stack, the backdrop and nestingCounter are back at
 * their resting state. The rules for colours, cover and position are tested as plain functions
 * without a window.
 */
#include "ShellFixture.h"

#include "platform/AppTermination.h"
#include "shell/WaitPanelUnit.h"
#include "shell/ZoomUnit.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QSignalSpy>
#include <QPushButton>
#include <QTest>

namespace clavora::test {
namespace {

using WindowFrameTest = ShellWindowTest;

TEST_F(WindowFrameTest, ShowModalAnswersByTheButtonThatClosedIt) {
    struct Case {
        const char* name;
        // Gets the frame as an argument because each case makes a new one; the last case ignores
        // it and sends the key to the main window's form.
        std::function<void(TWindowFrame*)> close;
        int expected;
    } cases[] = {
        {"OK", [](TWindowFrame* w) { QTest::mouseClick(w->OkBtn, Qt::LeftButton); }, kResultOk},
        {"Cancel", [](TWindowFrame* w) { QTest::mouseClick(w->CancelBtn, Qt::LeftButton); }, kResultCancel},
        {"X", [](TWindowFrame* w) { QTest::mouseClick(w->WindowCloseBtn, Qt::LeftButton); }, kResultClosed},
        {"Esc", [](TWindowFrame* w) { QTest::keyClick(w, Qt::Key_Escape); }, kResultCancel},
        {"Esc to the window", [this](TWindowFrame*) { QTest::keyClick(form, Qt::Key_Escape); }, kResultCancel},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<TWindowFrame> w(newDialog());
        bool shown = false;
        whileWaiting([&, wp = w.get()] {
            // Read before the closing action, since the frame is hidden again by the time
            // showModal returns.
            shown = wp->isVisible();
            c.close(wp);
        });
        EXPECT_EQ(w->showModal(), c.expected);
        EXPECT_TRUE(shown);
        EXPECT_FALSE(w->isVisible());
        // Each way out has to clear the stack and the nesting count, or the next round would start
        // with leftovers from this one.
        EXPECT_EQ(form->stackCount(), 0);
        EXPECT_EQ(nestingCounter(), 0);
    }
}

TEST_F(WindowFrameTest, EscapeCancelsOnlyWhileCancelIsVisibleAndEnabled) {
    for (const bool hideIt : {true, false}) {
        std::unique_ptr<TWindowFrame> w(newDialog());
        if (hideIt)
            w->CancelBtn->hide();
        else
            w->CancelBtn->setEnabled(false);
        bool stillOpen = false;
        whileWaiting([&, wp = w.get()] {
            QTest::keyClick(wp, Qt::Key_Escape);
            // Noted between the two inputs: Escape must have left the frame open, and the OK click
            // is then what ends the wait. Had Escape closed it, the answer would be kResultCancel.
            stillOpen = wp->isVisible();
            QTest::mouseClick(wp->OkBtn, Qt::LeftButton);
        });
        EXPECT_EQ(w->showModal(), kResultOk);
        EXPECT_TRUE(stillOpen);
    }
}

// Enter presses OK only where the frame's user made it the default button, and only while it
// is offered (visible, enabled); a field in the frame passes Enter on to it.
TEST_F(WindowFrameTest, EnterPressesOkOnlyWhereItIsTheDefaultButton) {
    struct Case {
        const char* name;
        bool isDefault;
        bool hidden;
        bool fromField;
        bool pressed;
    } cases[] = {
        {"default", true, false, false, true},
        {"default, Enter in a field", true, false, true, true},
        {"no default", false, false, false, false},
        {"default but hidden", true, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<TWindowFrame> w(newDialog());
        w->OkBtn->setDefault(c.isDefault);
        if (c.hidden) w->OkBtn->hide();
        // The panel owns the field, so it is deleted with the frame at the end of each round.
        auto* field = new QLineEdit(w->FullPanel);
        bool stillOpen = false;
        whileWaiting([&, wp = w.get()] {
            // The cast is needed because a QLineEdit pointer and a TWindowFrame pointer have no
            // common type for the conditional; with it both become QWidget pointers.
            QTest::keyClick(c.fromField ? static_cast<QWidget*>(field) : wp, Qt::Key_Return);
            stillOpen = wp->isVisible();
            // The way out when Enter did nothing. For "no default" the frame is still open, Cancel
            // is clicked, and so kResultCancel with stillOpen true is expected.
            if (stillOpen) QTest::mouseClick(wp->CancelBtn, Qt::LeftButton);
        });
        EXPECT_EQ(w->showModal(), c.pressed ? kResultOk : kResultCancel);
        EXPECT_EQ(stillOpen, !c.pressed);
    }
}

// Enter on a button that has the focus presses that button, as on the desktop: Cancel is not
// turned into OK, and a button of the content does its own work.
TEST_F(WindowFrameTest, EnterOnAFocusedButtonPressesThatButton) {
    std::unique_ptr<TWindowFrame> w(newDialog());
    // OK is made the default so that it competes with the focused button for the key.
    w->OkBtn->setDefault(true);
    auto* own = new QPushButton(QStringLiteral("Eigene"), w->FullPanel);
    int ownPressed = 0;
    QObject::connect(own, &QPushButton::clicked, [&] { ++ownPressed; });
    bool openAfterOwn = false;
    whileWaiting([&, wp = w.get()] {
        own->setFocus();
        QTest::keyClick(own, Qt::Key_Return);
        openAfterOwn = wp->isVisible();
        wp->CancelBtn->setFocus();
        // Key_Enter is the keypad's key and Key_Return the main one, so the two presses cover
        // both.
        QTest::keyClick(wp->CancelBtn, Qt::Key_Enter);
        // Ends the wait even if Enter failed to press Cancel; the answer is then kResultOk and the
        // check below fails instead of the test hanging.
        if (wp->isVisible()) QTest::mouseClick(wp->OkBtn, Qt::LeftButton);
    });
    EXPECT_EQ(w->showModal(), kResultCancel);
    EXPECT_EQ(ownPressed, 1);
    EXPECT_TRUE(openAfterOwn);
}

TEST_F(WindowFrameTest, AnswersClosedWhenTheProgramEndsOrTheFrameOrWindowGoes) {
    {
        SCOPED_TRACE("ending before");
        std::unique_ptr<TWindowFrame> w(newDialog());
        // Nothing is queued to close the frame here, so showModal has to return by itself when the
        // program is already ending. The flag outlives the block and must be set back, or the
        // later dialogs would be answered at once too.
        platform::setApplicationTerminating(true);
        EXPECT_EQ(w->showModal(), kResultClosed);
        EXPECT_FALSE(w->isVisible());
        platform::setApplicationTerminating(false);
    }
    {
        SCOPED_TRACE("ending while waiting");
        std::unique_ptr<TWindowFrame> w(newDialog());
        whileWaiting([] { requestProgramEnd(); });
        EXPECT_EQ(w->showModal(), kResultClosed);
        platform::setApplicationTerminating(false);
    }
    {
        SCOPED_TRACE("frame deleted");
        // A raw pointer, because the queued action deletes the frame and a unique_ptr would delete
        // it again. showModal has to return properly although its own object is gone, and w must
        // not be used afterwards.
        TWindowFrame* w = newDialog();
        whileWaiting([w] { delete w; });
        EXPECT_EQ(w->showModal(), kResultClosed);
        EXPECT_EQ(form->stackCount(), 0);
        EXPECT_EQ(form->frameCount(), 0);
    }
    {
        SCOPED_TRACE("window deleted");
        TWindowFrame* w = newDialog();
        // With the window gone, only the answer and nestingCounter are checked, neither of which
        // needs the window or the form.
        whileWaiting([this] { window.reset(); });
        EXPECT_EQ(w->showModal(), kResultClosed);
        EXPECT_EQ(nestingCounter(), 0);
    }
}

TEST_F(WindowFrameTest, CloseQueryCanRefuseAndHiddenFramesIgnoreClosing) {
    std::unique_ptr<TWindowFrame> w(newDialog());
    w->closeWith(kResultOk); // hidden: nothing
    EXPECT_EQ(w->result(), 0);
    int asked = 0;
    // Refuses OK and lets other answers through. OK raises asked to 1 and the frame stays; Cancel
    // raises it to 2 and closes the frame, so OnClose runs once.
    w->OnCloseQuery = [&](TWindowFrame*, int result, bool& canClose) {
        ++asked;
        canClose = result != kResultOk;
    };
    int closed = 0;
    w->OnClose = [&](TWindowFrame*) { ++closed; };
    whileWaiting([&, wp = w.get()] {
        QTest::mouseClick(wp->OkBtn, Qt::LeftButton);
        // Cancel is clicked in a later turn of the event loop, which shows that the wait goes on
        // after a refused close.
        QTimer::singleShot(0, [wp] { QTest::mouseClick(wp->CancelBtn, Qt::LeftButton); });
    });
    EXPECT_EQ(w->showModal(), kResultCancel);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(closed, 1);
}

TEST_F(WindowFrameTest, CommandsAreDroppedWhileADialogWaits) {
    int runs = 0;
    connectCommand(command, [&] { ++runs; });
    std::unique_ptr<TWindowFrame> w(newDialog());
    int nestingSeen = 0;
    whileWaiting([&, wp = w.get()] {
        nestingSeen = nestingCounter();
        command->trigger();
        QTest::mouseClick(wp->OkBtn, Qt::LeftButton);
    });
    EXPECT_EQ(w->showModal(), kResultOk);
    EXPECT_GE(nestingSeen, 1);
    // The trigger is dropped, not saved up for the moment the dialog closes. The second trigger
    // then brings the count to exactly 1, which proves that the command was connected all along.
    EXPECT_EQ(runs, 0);
    command->trigger();
    EXPECT_EQ(runs, 1);
}

TEST_F(WindowFrameTest, NestedDialogsShareOneWashedOutBackdrop) {
    std::unique_ptr<TWindowFrame> outer(newDialog());
    // The backdrop stands as soon as the dialog is made, before showModal: the child is already
    // hidden and the menu action disabled.
    ASSERT_NE(form->backdrop(), nullptr);
    EXPECT_EQ(outer->backdropLevel(), 1);
    EXPECT_FALSE(child->isVisible());
    EXPECT_FALSE(menuAction->isEnabled());
    const QSize pic = form->backdrop()->pictureSize();
    EXPECT_EQ(pic, form->size());

    int innerResult = 0, innerLevel = 0;
    bool backdropAfterInner = false;
    // Runs a whole second dialog inside the first one's wait. The inner whileWaiting has to be
    // queued before the inner showModal, just as for the outer one.
    whileWaiting([&] {
        std::unique_ptr<TWindowFrame> inner(newDialog());
        innerLevel = inner->backdropLevel();
        whileWaiting([ip = inner.get()] { QTest::mouseClick(ip->OkBtn, Qt::LeftButton); });
        innerResult = inner->showModal();
        // Taken after the inner dialog has answered but before the outer one closes: the shared
        // backdrop must survive the inner close and go only with the outer.
        backdropAfterInner = form->backdrop() != nullptr && !child->isVisible();
        QTest::mouseClick(outer->CancelBtn, Qt::LeftButton);
    });
    EXPECT_EQ(outer->showModal(), kResultCancel);
    EXPECT_EQ(innerResult, kResultOk);
    EXPECT_EQ(innerLevel, 1);
    EXPECT_TRUE(backdropAfterInner);
    EXPECT_EQ(form->backdrop(), nullptr);
    EXPECT_TRUE(child->isVisible());
    EXPECT_TRUE(menuAction->isEnabled());
}

// A wait panel still shown when a dialog opens (on the window or inside a page) is not
// painted into the washed-out picture behind the dialog; it comes back when the dialog closes.
TEST_F(WindowFrameTest, NoWaitPanelIsPaintedIntoTheBackdrop) {
    auto* page = new QWidget(form);
    page->setGeometry(0, 300, 800, 300);
    page->show();
    // Brings the pictures to one format, because QImage treats images of different formats as
    // unequal even when they look the same.
    const auto picture = [](const QImage& image) { return image.convertToFormat(QImage::Format_RGB32); };
    // The reference picture has to be taken before the panels are made.
    const QImage without = picture(washOut(form->paintToBitmap()));
    std::unique_ptr<TWaitPanel> onWindow(showWaitPanel(form, QStringLiteral("Bitte warten")));
    std::unique_ptr<TWaitPanel> onPage(showWaitPanel(page, QStringLiteral("Ausdruck l\u00E4uft ...")));
    // Shows that the panels do change the picture; otherwise the comparison with the backdrop
    // below would prove nothing.
    ASSERT_NE(picture(washOut(form->paintToBitmap())), without) << "the panels show on the window";

    std::unique_ptr<TWindowFrame> w(newDialog());
    ASSERT_NE(form->backdrop(), nullptr);
    EXPECT_EQ(picture(form->backdrop()->pixmap().toImage()), without);
    EXPECT_FALSE(onWindow->isVisible());
    EXPECT_FALSE(onPage->isVisible());
    whileWaiting([wp = w.get()] { QTest::mouseClick(wp->OkBtn, Qt::LeftButton); });
    EXPECT_EQ(w->showModal(), kResultOk);
    EXPECT_EQ(form->backdrop(), nullptr);
    EXPECT_TRUE(onWindow->isVisible());
    EXPECT_TRUE(onPage->isVisible());
}

TEST_F(WindowFrameTest, BackdropHidesWhenTheWindowGrowsPastItsPicture) {
    std::unique_ptr<TWindowFrame> w(newDialog());
    TUnsharpImage* b = form->backdrop();
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(b->isVisible());
    // Growing by 5 stays within the slack of less than 10 pixels that backdropCovers allows. The
    // next step adds 40 to the size already grown, 45 in all, and the backdrop hides.
    window->resize(window->width() + 5, window->height() + 5);
    QCoreApplication::processEvents();
    EXPECT_TRUE(b->isVisible());
    window->resize(window->width() + 40, window->height() + 40);
    QCoreApplication::processEvents();
    EXPECT_FALSE(b->isVisible());
    // With this set, closing the dialog leaves the backdrop in place, and the caller has to take
    // it away with removeBackdrop.
    w->KeepBackdrop = true;
    whileWaiting([wp = w.get()] { QTest::mouseClick(wp->OkBtn, Qt::LeftButton); });
    EXPECT_EQ(w->showModal(), kResultOk);
    EXPECT_NE(form->backdrop(), nullptr); // kept for the caller
    w->removeBackdrop();
    EXPECT_EQ(form->backdrop(), nullptr);
}

TEST(WindowFrameRules, WashOutMovesEachChannelHalfwayToItsGrey) {
    QImage img(4, 1, QImage::Format_RGB32);
    img.setPixel(0, 0, qRgb(255, 0, 0));
    img.setPixel(1, 0, qRgb(90, 90, 90));
    img.setPixel(2, 0, qRgb(0, 0, 0));
    img.setPixel(3, 0, qRgb(255, 255, 255));
    const QImage w = washOut(img);
    // Red has a grey of 106 here: (255 + 106) / 2 gives 180 and (0 + 106) / 2 gives 53, rounded
    // down. The grey itself is drawn towards the middle, about 64 for black and 191 for white, so
    // black becomes 32 and white 223.
    EXPECT_EQ(w.pixel(0, 0), qRgb(180, 53, 53));
    EXPECT_EQ(w.pixel(1, 0), qRgb(99, 99, 99));
    EXPECT_EQ(w.pixel(2, 0), qRgb(32, 32, 32));
    EXPECT_EQ(w.pixel(3, 0), qRgb(223, 223, 223));
    // Width and height are judged separately: 9 pixels more in both is still covered, 10 more in
    // either one is not, even when the other has shrunk.
    EXPECT_TRUE(backdropCovers({809, 609}, {800, 600}));
    EXPECT_FALSE(backdropCovers({810, 600}, {800, 600}));
    EXPECT_FALSE(backdropCovers({700, 610}, {800, 600}));
}

TEST(WindowFrameRules, KeepReachableAndCentring) {
    const QSize parent(800, 600), size(300, 200);
    // The top edge has its own rule: a frame far above it comes back to 0, while a small overhang
    // such as -10 is left alone.
    EXPECT_EQ(keepReachablePos({100, -50}, size, parent), QPoint(100, 0));
    EXPECT_EQ(keepReachablePos({100, -10}, size, parent), QPoint(100, -10));
    // At the other edges a strip of 70 pixels stays in reach: 800 - 70 = 730 to the right, 600 -
    // 70 = 530 below, and 70 - 300 = -230 to the left. At -100 there are still 200 pixels showing,
    // so nothing moves.
    EXPECT_EQ(keepReachablePos({2000, 100}, size, parent), QPoint(730, 100));
    EXPECT_EQ(keepReachablePos({100, 900}, size, parent), QPoint(100, 530));
    EXPECT_EQ(keepReachablePos({-500, 100}, size, parent), QPoint(-230, 100));
    EXPECT_EQ(keepReachablePos({-100, 100}, size, parent), QPoint(-100, 100));
    // Centring would give (-100, -50) for a frame larger than its parent; it is held at 0, 0. The
    // smaller one gets (800 - 300) / 2 = 250 and (600 - 200) / 2 = 200.
    EXPECT_EQ(centeredPos({1000, 700}, parent), QPoint(0, 0));
    EXPECT_EQ(centeredPos({300, 200}, parent), QPoint(250, 200));
}

TEST_F(WindowFrameTest, FullScreenTogglesByDoubleClickOnlyWithItsButtonAndRestoresInReach) {
    std::unique_ptr<TWindowFrame> w(newDialog(false));
    w->show();
    const QRect before = w->geometry();
    QTest::mouseDClick(w->WindowBar, Qt::LeftButton);
    EXPECT_EQ(w->geometry(), before);
    // The visible button is what makes the double click count; the same click just before changed
    // nothing.
    w->FullscreenBtn->show();
    QTest::mouseDClick(w->WindowBar, Qt::LeftButton);
    EXPECT_EQ(w->geometry(), QRect(QPoint(0, 0), form->size()));
    EXPECT_EQ(w->placementMode(), TContentFrame::plFill);
    QTest::mouseDClick(w->WindowBar, Qt::LeftButton);
    EXPECT_EQ(w->geometry(), before);
    EXPECT_NE(w->placementMode(), TContentFrame::plFill);
}

TEST_F(WindowFrameTest, ContentSizesTheFrameAndIsCentred) {
    std::unique_ptr<TWindowFrame> w(newDialog(false));
    EXPECT_EQ(w->width(), 308);
    // The bar and the foot panel add their actual heights, so the check holds whatever those are;
    // neither adds to the width.
    EXPECT_EQ(w->height(), 208 + w->WindowBar->height() + w->FootPanel->height());
    EXPECT_EQ(w->pos(), centeredPos(w->size(), form->size()));
    EXPECT_EQ(w->title(), QStringLiteral("Dialog"));
}


// A content sized from its size hint at a zoom step: its fonts and its design minimum (a
// zoomed width, more than the hint says) both fit inside the frame at each step, its wrapped
// hint included; a content larger than the main window leaves the frame at the window's size.
TEST_F(WindowFrameTest, ContentSizedFromItsHintFitsAtEveryZoomStep) {
    TZoomEnvironment& zoom = gZoomer();
    // The design font has to be taken from the window before a zoom size is set, as the zoom
    // factors are measured against it.
    zoom.initFromForm(window.get());
    zoomForm(window.get(), 2);
    zoom.setZoomFontSize(10, false);
    window->resize(1400, 900);
    struct Case {
        int step;
        // 0 sets no minimum, and 5000 is wider than the 1400 pixel window.
        int designWidth; // the content's minimum width before the zoom
    } cases[] = {{0, 420}, {1, 420}, {2, 420}, {2, 0}, {2, 5000}};
    for (const Case& c : cases) {
        // Packs both values into one number for the trace: step 2 with width 420 shows as 20420.
        SCOPED_TRACE(c.step * 10000 + c.designWidth);
        zoom.setZoomFontSize(10 + 2 * c.step, true);
        TWindowFrame* w = form->newWindowFrame(true);
        auto* content = new TContentFrame;
        auto* layout = new QFormLayout(content);
        layout->setContentsMargins(16, 16, 16, 16);
        layout->addRow(QStringLiteral("Bezeichnung:"), new QLineEdit);
        layout->addRow(new QLabel(QStringLiteral("Name des Mandanten bzw. des Standorts")));
        layout->addRow(QStringLiteral("N\u00E4chste Lauf-Nr."), new QLineEdit);
        auto* hint = new QLabel(QStringLiteral("Laufende Nummer f\u00FCr Formular-Ausdrucke (#SeqNumber#)"));
        hint->setWordWrap(true);
        layout->addRow(hint);
        if (c.designWidth > 0) content->setMinimumWidth(zoomX(c.designWidth));
        w->setContent(content, true);
        w->setTitle(QStringLiteral("Angaben zum Mandanten"), 176);
        const QSize need = content->sizeHint();
        // Only the hint's size is passed on. At width 420 the content's minimum is larger than
        // that, so the frame has to allow for it by itself.
        w->setContentSize(need.width(), need.height());
        QRect inFrame;
        QSize least, contentSize;
        int fontSize = 0;
        whileWaiting([&, w, content] {
            inFrame = QRect(content->mapTo(w, QPoint(0, 0)), content->size());
            least = content->minimumSizeHint().expandedTo(content->minimumSize());
            // A wrapped label needs more lines the narrower it gets, so the least height is taken
            // at the width the content really has.
            least.setHeight(std::max(least.height(), content->heightForWidth(content->width())));
            contentSize = content->size();
            fontSize = content->font().pointSize();
            w->closeWith(kResultCancel);
        });
        EXPECT_EQ(w->showModal(), kResultCancel);
        EXPECT_EQ(fontSize, 10 + 2 * c.step) << "the zoom's font";
        // A content this wide cannot fit, so only the frame's limit is checked and the tests for
        // fitting are left to the other cases.
        if (c.designWidth == 5000) {
            EXPECT_EQ(w->width(), form->width()) << "never wider than the main window";
        } else {
            EXPECT_TRUE(w->rect().contains(inFrame)) << "frame " << w->width() << " x " << w->height()
                                                     << ", content at " << inFrame.x() << " width "
                                                     << inFrame.width();
            EXPECT_GE(contentSize.width(), least.width());
            EXPECT_GE(contentSize.height(), least.height());
            EXPECT_GE(contentSize.width(), zoomX(c.designWidth));
        }
        delete w;
    }
}

} // namespace
} // namespace clavora::test
