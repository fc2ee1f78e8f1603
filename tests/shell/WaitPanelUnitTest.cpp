/*
 * Puts wait panels, disabled controls, GUID texts and hover hints through real widgets, with mouse
 * and key events made by QTest. The wait panel tests build a page, put a panel on it, then change
 * one thing (maximum, zoom, a dialog, visibility) and read back sizes, counters or field texts.
 * The zoom environment and the hover registry are reached through global functions, not owned by a
 * test, so what one test leaves in them can reach the next.
 */
#include "shell/BasicsWinUnit.h"
#include "shell/MouseOverUnit.h"
#include "shell/WaitPanelUnit.h"
#include "shell/ZoomUnit.h"

#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>
#include <QProgressBar>
#include <QPushButton>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

namespace clavora::test {
namespace {

TEST(WaitPanel, LayoutProgressAndCancel) {
    QWidget page;
    page.resize(800, 600);
    page.show();
    // Declared after the page and so destroyed before it: a QWidget deletes the children it still
    // has, and a panel outliving this order would be deleted twice.
    std::unique_ptr<TWaitPanel> plain(showWaitPanel(&page, QStringLiteral("Bitte warten")));
    const QSize msg = plain->messageLabel()->size();
    // The 60 pixels are added once on each axis: a label of 120 x 20 gives a panel of 180 x 80.
    EXPECT_EQ(plain->size(), msg + QSize(60, 60));
    EXPECT_EQ(plain->geometry().center(), page.rect().center());
    plain->setMax(0);
    EXPECT_EQ(plain->progressBar(), nullptr);
    // A position below 0 is raised to 0, also while there is no bar to show it.
    plain->setPosition(-5);
    EXPECT_EQ(plain->position(), 0);
    plain->setMax(10);
    ASSERT_NE(plain->progressBar(), nullptr);
    EXPECT_GE(plain->progressBar()->width(), zoomX(200));
    // The wider of message and bar decides. With a message 120 wide and zoomX(200) giving 200, the
    // panel is 260 wide.
    EXPECT_EQ(plain->width(), std::max(msg.width(), zoomX(200)) + 60);

    std::unique_ptr<TWaitPanel> withCancel(showWaitPanel(&page, QStringLiteral("Import läuft"), QStringLiteral("Abbrechen")));
    withCancel->setMax(5);
    QPushButton* cancel = withCancel->cancelButton();
    ASSERT_NE(cancel, nullptr);
    // QRect::bottom() is the last row inside the rectangle, hence the + 1. A bar at y 80 with
    // height 20 ends at row 99, so the button starts at 100 + 30 = 130.
    EXPECT_EQ(cancel->y(), withCancel->progressBar()->geometry().bottom() + 1 + 30);
    EXPECT_EQ(withCancel->height(), cancel->geometry().bottom() + 1 + 30);
    QTest::mouseClick(cancel, Qt::LeftButton);
    EXPECT_TRUE(withCancel->cancelled());
    EXPECT_FALSE(cancel->isEnabled());
}

// A zoom step after the panel was shown changes its font only: the message stays whole, the
// panel fits it and stays in the middle of the page, at a larger and a smaller step.
TEST(WaitPanel, AZoomStepKeepsTheMessageWholeAndThePanelInTheMiddle) {
    QWidget page;
    page.resize(900, 700);
    TZoomEnvironment& zoom = gZoomer();
    // The environment is set up at size 10 before the panel exists, so each size in the loop below
    // is a real change to a standing panel: up to 16, down to 8, up to 12.
    zoom.initFromForm(&page);
    zoomForm(&page, 1);
    zoom.setZoomFontSize(10, false);
    page.show();
    std::unique_ptr<TWaitPanel> panel(showWaitPanel(&page, QStringLiteral("Bitte warten"), QStringLiteral("Abbrechen")));
    for (const int size : {16, 8, 12}) {
        SCOPED_TRACE(size);
        zoom.setZoomFontSize(size, true);
        QLabel* message = panel->messageLabel();
        EXPECT_EQ(message->font().pointSize(), size);
        EXPECT_GE(message->width(), message->sizeHint().width()) << "the message is cut";
        // No maximum is set, so no bar takes part: a message 150 wide over a button 100 wide gives
        // 210.
        EXPECT_EQ(panel->width(), std::max(message->width(), panel->cancelButton()->width()) + 60);
        EXPECT_GE(panel->cancelButton()->width(),
                  QFontMetrics(panel->cancelButton()->font()).horizontalAdvance(QStringLiteral("Abbrechen")));
        EXPECT_EQ(panel->geometry().center(), page.rect().center());
    }
    // The zoom would otherwise stay at 12 for the tests that follow in this process.
    resetZoomEnvironment();
}

// While a dialog waits for the user, the wait panels of the windows behind it are put aside and
// come back afterwards; one deleted meanwhile is simply gone; one inside the dialog stays.
TEST(WaitPanel, NoWaitPanelStandsBehindADialog) {
    QWidget page;
    page.resize(800, 600);
    page.show();
    std::unique_ptr<TWaitPanel> behind(showWaitPanel(&page, QStringLiteral("Bitte warten")));
    // A QPointer turns null when its object is deleted, which is how the end of the test sees that
    // this panel is gone.
    QPointer<TWaitPanel> deletedMeanwhile(showWaitPanel(&page, QStringLiteral("Ausdruck l\u00E4uft ...")));
    QDialog dialog(&page);
    dialog.resize(300, 200);
    auto* own = new TWaitPanel(&dialog, QStringLiteral("Bitte warten"), QString());
    own->show();
    // Both start as the opposite of what is expected, so the test fails if the timer's code never
    // runs.
    bool behindVisible = true, ownVisible = false;
    // execCounted blocks, so the look at the panels must come from inside its event loop: the zero
    // timer fires there, with the dialog already open. Deleting a panel at this point makes the
    // later restoring meet one that no longer exists.
    QTimer::singleShot(0, &dialog, [&] {
        behindVisible = behind->isVisible();
        ownVisible = own->isVisible();
        delete deletedMeanwhile.data();
        dialog.accept();
    });
    EXPECT_EQ(execCounted(dialog), QDialog::Accepted);
    EXPECT_FALSE(behindVisible);
    EXPECT_TRUE(ownVisible) << "the dialog's own panel";
    EXPECT_TRUE(behind->isVisible()) << "back once the dialog is closed";
    EXPECT_TRUE(deletedMeanwhile.isNull());
}

// While a panel stands, the window it stands in takes no click, key or wheel behind it; the
// panel's own Cancel does, and so does another window (a message box); once the panel is
// hidden (a dialog over it) or gone, the window takes input again.
TEST(WaitPanel, TheWindowBehindAStandingPanelTakesNoInput) {
    QWidget page;
    page.resize(800, 600);
    auto* field = new QLineEdit(&page);
    field->setGeometry(10, 10, 200, 30);
    auto* button = new QPushButton(QStringLiteral("Weiter"), &page);
    button->setGeometry(10, 50, 100, 30);
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
    page.show();
    // Without a parent this is a top-level window of its own, not part of the page.
    QWidget other;
    auto* otherButton = new QPushButton(QStringLiteral("OK"), &other);
    int otherClicks = 0;
    QObject::connect(otherButton, &QPushButton::clicked, [&] { ++otherClicks; });
    other.show();

    QPointer<TWaitPanel> panel(showWaitPanel(&page, QStringLiteral("Ausdruck l\u00E4uft ..."), QStringLiteral("Abbrechen")));
    // QTest hands the events to the widget named, whatever lies above it, so covering the button
    // would not be enough to keep the counter at 0.
    QTest::mouseClick(button, Qt::LeftButton);
    QTest::keyClicks(field, QStringLiteral("abc"));
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(field->text(), QString());
    QTest::mouseClick(otherButton, Qt::LeftButton);
    EXPECT_EQ(otherClicks, 1) << "another window is not behind the panel";
    QTest::mouseClick(panel->cancelButton(), Qt::LeftButton);
    EXPECT_TRUE(panel->cancelled());

    panel->hide();
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(clicks, 1) << "a hidden panel blocks nothing";
    panel->show();
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
    delete panel.data();
    QTest::mouseClick(button, Qt::LeftButton);
    QTest::keyClicks(field, QStringLiteral("abc"));
    // One click came through while the panel was hidden and one after its deletion; the click
    // between them, with the panel shown again, added nothing.
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(field->text(), QStringLiteral("abc"));
}

// A keyboard shortcut is input too: a menu item's (an action with its key), a page's own (a
// shortcut object on a control) and a menu title's Alt+letter start nothing while a panel
// stands in the window; once it is gone each starts again.
TEST(WaitPanel, ShortcutsOfTheWindowBehindAStandingPanelStartNothing) {
    QMainWindow window;
    window.resize(800, 600);
    auto* field = new QLineEdit(&window);
    window.setCentralWidget(field);
    QMenu* menu = window.menuBar()->addMenu(QStringLiteral("&Datei"));
    QAction* item = menu->addAction(QStringLiteral("Neu"));
    item->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    window.addAction(item);
    int itemRuns = 0, pageRuns = 0;
    QObject::connect(item, &QAction::triggered, [&] { ++itemRuns; });
    auto* pageKey = new QShortcut(QKeySequence(Qt::Key_F11), field);
    QObject::connect(pageKey, &QShortcut::activated, [&] { ++pageRuns; });
    window.show();
    window.activateWindow();
    // Shortcuts of a window start only while it is active. Without this wait the zero counts below
    // would prove nothing about the panel.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    field->setFocus();

    // The same keys are sent with and without the panel, so the panel is the only difference
    // between the two results. The events are processed at the end so that anything queued by a
    // key is done before the counters are read.
    const auto press = [&] {
        QTest::keyClick(field, Qt::Key_N, Qt::ControlModifier);
        QTest::keyClick(field, Qt::Key_F11);
        QTest::keyClick(field, Qt::Key_D, Qt::AltModifier);
        QCoreApplication::processEvents();
    };
    // The panel stands on the central widget, yet the menu bar beside that widget must be blocked
    // too: the whole window counts.
    QPointer<TWaitPanel> panel(showWaitPanel(window.centralWidget(), QStringLiteral("Ausdruck l\u00E4uft ..."),
                                             QStringLiteral("Abbrechen")));
    press();
    EXPECT_EQ(itemRuns, 0) << "the menu item's shortcut";
    EXPECT_EQ(pageRuns, 0) << "the page's shortcut";
    EXPECT_FALSE(menu->isVisible()) << "the menu title's Alt+letter";
    EXPECT_EQ(field->text(), QString());

    delete panel.data();
    press();
    EXPECT_EQ(itemRuns, 1);
    EXPECT_EQ(pageRuns, 1);
    // With the panel gone Alt+D can open the menu; it is closed so that no popup stands while the
    // window is destroyed.
    menu->hide();
}

// disableControls goes down into the frame and switches off the controls in it, but leaves the
// frame itself enabled. Since a child of a disabled widget also reports itself disabled, the check
// on the frame shows that the field was switched off itself. The list carries what is needed to
// undo this, and a control that was off beforehand stays off.
TEST(WaitPanel, ReenablingRestoresExactlyWhatWasEnabled) {
    QWidget page;
    auto* panel = new QFrame(&page);
    auto* wasOff = new QLineEdit(panel);
    wasOff->setEnabled(false);
    auto* onInPanel = new QLineEdit(panel);
    auto* onTop = new QPushButton(&page);
    TControlList list;
    disableControls(&page, list);
    EXPECT_TRUE(panel->isEnabled());
    EXPECT_FALSE(onInPanel->isEnabled());
    EXPECT_FALSE(onTop->isEnabled());
    reenableControls(&page, list, true);
    EXPECT_TRUE(onInPanel->isEnabled());
    EXPECT_TRUE(onTop->isEnabled());
    EXPECT_FALSE(wasOff->isEnabled());
    EXPECT_TRUE(list.isEmpty());
}

TEST(WaitPanel, GuidTexts) {
    EXPECT_EQ(guidToText(QUuid()), QString());
    const QUuid g = QUuid::createUuid();
    EXPECT_EQ(textToGuid(guidToText(g)), g);
    EXPECT_TRUE(guidToText(g).startsWith(QLatin1Char('{')));
    // The text {1234} has the braces but too few digits: unreadable text gives the null GUID
    // instead of an error.
    for (const char* bad : {"", "kein guid", "{1234}"}) EXPECT_TRUE(textToGuid(QString::fromLatin1(bad)).isNull()) << bad;
}

// The hint goes 20 below the point and moves left only as far as needed. From x 380 a hint 80 wide
// would end at 460 in a form of 400, so it starts at 400 - 80 = 320. A hint of 500 would start at
// -100 and is held at 0, its right end running out of the form.
TEST(HoverHint, PlacementStaysInsideTheForm) {
    EXPECT_EQ(hintPanelPos({100, 50}, 80, 400), QPoint(100, 70));
    EXPECT_EQ(hintPanelPos({380, 50}, 80, 400), QPoint(320, 70));
    EXPECT_EQ(hintPanelPos({10, 50}, 500, 400), QPoint(0, 70));
}

TEST(HoverHint, EnterLeaveAndHintFollowTheMouse) {
    QWidget form;
    form.resize(400, 300);
    auto* a = new QLabel(QStringLiteral("Link"), &form);
    a->setGeometry(10, 10, 100, 20);
    auto* b = new QLabel(QStringLiteral("Rechts"), &form);
    b->setGeometry(330, 10, 60, 20);
    form.show();
    TMouseEventsControls& c = gMouseEventsControls();
    QStringList events;
    c.setEnterLeaveEvents(a, [&](QWidget*) { events << "enter a"; }, [&](QWidget*) { events << "leave a"; });
    c.registerControl(a);
    // Setting events and then registering the same control makes one entry, not two. The count
    // covers the whole registry, so no entry may be left from elsewhere.
    EXPECT_EQ(c.entryCount(), 1);
    c.setHintText(b, QStringLiteral("Ein längerer Hinweis rechts"));
    // The first move enters a, the second on the same control reports nothing, and the move to b
    // leaves a. b has only a hint and no events, so the list ends with two entries.
    c.controlMouseMove(a, {5, 5});
    c.controlMouseMove(a, {6, 5});
    c.controlMouseMove(b, {50, 5});
    EXPECT_EQ(events, (QStringList{"enter a", "leave a"}));
    QFrame* hint = mouseOverHintPanel();
    ASSERT_NE(hint, nullptr);
    EXPECT_TRUE(hint->isVisible());
    EXPECT_EQ(hintedControl(), b);
    // The pointer is at x 330 + 50 = 380 in a form 400 wide, so the long hint has to move left.
    // right() is the last column inside, hence 399 as the limit.
    EXPECT_LE(hint->geometry().right(), form.width() - 1);
    EXPECT_GE(hint->x(), 0);
    hideMouseOverHint();
    EXPECT_FALSE(hint->isVisible());
    labelEnterHighlight(a);
    EXPECT_TRUE(a->font().underline());
    labelLeaveNormal(a);
    EXPECT_FALSE(a->font().underline());
}

} // namespace
} // namespace clavora::test
