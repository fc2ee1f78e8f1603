/*
 * Opens the program's message boxes for real and answers them while the asking call is still
 * blocked. A test first hands whileWaiting a callback and then calls a function such as AskYesNo;
 * the callback runs while the box is open, finds it as the active modal widget, reads it and
 * presses a button or key. What it read goes into captured locals, which are checked once the call
 * has returned. The callback must be set before the call, and it must get the box closed, or the
 * call does not come back.
 */
#include "ShellFixture.h"

#include "database/AccessProtectUnit.h"
#include "database/HolderUnit.h"
#include "database/MiniDBUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "shell/WaitPanelUnit.h"
#include "shell/WidgetPresenter.h"
#include "shell/ZoomUnit.h"
#include "support/LngFormTestSupport.h"
#include "support/doubles/ManualClock.h"
#include "support/doubles/RecordingPresenter.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

namespace clavora::test {
namespace {

// The message dialog that is open now.
TMessageDialog* openDialog() {
    // The cast gives null when no modal window is open or when it is of another class, so a
    // callback checks the result before it goes on.
    return qobject_cast<TMessageDialog*>(QApplication::activeModalWidget());
}

// Puts a real WidgetPresenter in place for each test, so that the free asking and informing
// functions open widgets. GoogleTest builds a new fixture object per test, so no presenter is
// carried over.
class WidgetPresenterTest : public ShellWindowTest {
protected:
    // Must stand before the scope object: members are destroyed in reverse order, so the presenter
    // is still alive when the scope ends.
    WidgetPresenter presenter;
    platform::ScopedPresenter use{presenter};
};

TEST_F(WidgetPresenterTest, ButtonsCarryTranslatedCaptionsAndAnswerTheirResult) {
    QStringList captions;
    int nesting = 0;
    QPoint dialogCentre;
    whileWaiting([&] {
        TMessageDialog* d = openDialog();
        // An ASSERT in here returns from the lambda alone, not from the test.
        ASSERT_NE(d, nullptr);
        for (QPushButton* b : d->buttons()) captions << b->text();
        // Read while the box is open, because the box's own waiting is what is counted. At least 1
        // is asked for, as outer levels may add to it.
        nesting = nestingCounter();
        dialogCentre = d->frameGeometry().center();
        QTest::mouseClick(d->button(platform::mrNo), Qt::LeftButton);
    });
    EXPECT_EQ(AskYesNo(QStringLiteral("Wirklich löschen?")), platform::mrNo);
    EXPECT_EQ(captions, (QStringList{QStringLiteral("Ja"), QStringLiteral("Nein")}));
    EXPECT_GE(nesting, 1);
    // manhattanLength is |dx| + |dy|, so an offset of (2, -1) counts as 3 and passes. The small
    // allowance covers rounding of the centres to whole pixels.
    EXPECT_LE((dialogCentre - window->frameGeometry().center()).manhattanLength(), 4);
}

// Escape, the close box and Enter as on the desktop: Escape and the close box give the answer
// that changes nothing (Cancel, else No, else OK), Enter the default button (the first, or No
// where Yes frees what another program may use); a question whose
// answers all act (the caller's own, or a Yes/No inside a step already decided) is answered
// by neither Escape nor the close box: it stays standing.
TEST_F(WidgetPresenterTest, EscapeEnterAndTheCloseBoxAnswerEveryMessageBox) {
    enum class Key { Escape, Enter, CloseBox };
    // Wraps the call into the one-argument form the table needs. A cancelled question answers 0,
    // which falls to the default branch and is compared as mrCancel.
    const auto threeWay = [](bool withCancel) {
        return [withCancel](const QString& m) {
            // The answers 1, 2, 3 and 0 as the modal results of their buttons.
            switch (AskThreeWay(m, QStringLiteral("Alle"), QStringLiteral("Diese"), QString(), withCancel)) {
            case 1: return int(platform::mrYes);
            case 2: return int(platform::mrNo);
            default: return int(platform::mrCancel);
            }
        };
    };
    const auto input = [](bool editable) {
        return [editable](const QString& m) {
            // The function writes into the text it is given, so each call gets a variable of its
            // own.
            QString text = QStringLiteral("alt");
            return InputTextDialog(m, text, editable) ? int(platform::mrOk) : int(platform::mrCancel);
        };
    };
    const auto taskInfo = [](const QString& m) {
        return TaskDialogInfo(nullptr, m) == 1 ? int(platform::mrYes) : int(platform::mrNone);
    };
    struct Case {
        const char* what;
        // std::function takes plain functions such as MsgInfo and lambdas with captures alike, so
        // one table holds both.
        std::function<int(const QString&)> show;
        Key key;
        int result; // mrNone: the key leaves the box open
    };
    // The rows come in groups that differ in one point. AskYesNo and AskYesNoDefaultNo both answer
    // mrNo to Escape, but Enter gives mrYes for the first and mrNo for the second. AskYesNo and
    // AskYesNoBothActing differ in Escape: the first answers mrNo, the second stays open.
    const Case cases[] = {
        {"information, Escape", MsgInfo, Key::Escape, platform::mrOk},
        {"warning, Escape", MsgWarning, Key::Escape, platform::mrOk},
        {"error, Escape", MsgError, Key::Escape, platform::mrOk},
        {"error, close box", MsgError, Key::CloseBox, platform::mrOk},
        {"yes/no, Escape", AskYesNo, Key::Escape, platform::mrNo},
        {"yes/no, close box", AskYesNo, Key::CloseBox, platform::mrNo},
        {"yes/no, Enter", AskYesNo, Key::Enter, platform::mrYes},
        {"yes/no with No the default, Enter", AskYesNoDefaultNo, Key::Enter, platform::mrNo},
        {"yes/no with No the default, Escape", AskYesNoDefaultNo, Key::Escape, platform::mrNo},
        {"yes/no with No the default, close box", AskYesNoDefaultNo, Key::CloseBox, platform::mrNo},
        {"yes/cancel, Escape", AskYesCancel, Key::Escape, platform::mrCancel},
        {"OK/cancel, Escape", AskOkCancel, Key::Escape, platform::mrCancel},
        {"OK/cancel, Enter", AskOkCancel, Key::Enter, platform::mrOk},
        {"error yes/cancel, Escape", MsgErrorYesCancel, Key::Escape, platform::mrCancel},
        {"yes/no/cancel, Escape", AskYesNoCancel, Key::Escape, platform::mrCancel},
        {"yes/no/cancel, close box", AskYesNoCancel, Key::CloseBox, platform::mrCancel},
        {"yes/no/cancel, Enter", AskYesNoCancel, Key::Enter, platform::mrYes},
        {"yes/no both acting, Escape", AskYesNoBothActing, Key::Escape, platform::mrNone},
        {"yes/no both acting, close box", AskYesNoBothActing, Key::CloseBox, platform::mrNone},
        {"three own answers, Escape", threeWay(false), Key::Escape, platform::mrNone},
        {"three own answers, close box", threeWay(false), Key::CloseBox, platform::mrNone},
        {"task dialog with one answer, Escape", taskInfo, Key::Escape, platform::mrYes},
        {"three own answers with cancel, Escape", threeWay(true), Key::Escape, platform::mrCancel},
        {"text to copy, Escape", input(false), Key::Escape, platform::mrOk},
        {"input, Escape", input(true), Key::Escape, platform::mrCancel},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bool stillOpen = false;
        whileWaiting([&] {
            TMessageDialog* d = openDialog();
            ASSERT_NE(d, nullptr);
            switch (c.key) {
            case Key::Escape:
                QTest::keyClick(d, Qt::Key_Escape);
                break;
            case Key::Enter:
                // Enter goes to the widget with the focus, as a typed key would, and to the dialog
                // itself when none has it.
                QTest::keyClick(d->focusWidget() ? d->focusWidget() : d, Qt::Key_Return);
                break;
            case Key::CloseBox:
                // close() only asks: the dialog may refuse and stay visible, which is what the
                // rows with mrNone expect.
                d->close();
                break;
            }
            // Must be read before the click below, which closes the box in any case. Without that
            // click the call to c.show would never return.
            stillOpen = d->isVisible();
            // A box the key left open is answered with its last button.
            if (stillOpen) QTest::mouseClick(d->buttons().last(), Qt::LeftButton);
        });
        const int answer = c.show(QStringLiteral("Nachricht"));
        // For a box left open the answer comes from the helping click, not from the key, so it is
        // not compared.
        if (c.result == platform::mrNone) {
            EXPECT_TRUE(stillOpen);
        } else {
            EXPECT_FALSE(stillOpen);
            EXPECT_EQ(answer, c.result);
        }
    }
}

// The boxes with OK alone that are not composed by the common message box close on Escape and
// on the close box with OK: the plain message and the holder lines' unreadable-line box (their
// blocked-database box is composed alike; the holder tests pin its Escape answer).
TEST_F(WidgetPresenterTest, EscapeClosesTheOkOnlyBoxesMadeOutsideTheCommonMessageBox) {
    // The holder lines' boxes as they are composed (read from a recording presenter).
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // Lives outside the block because the recording presenter, and its list with it, ends there.
    std::vector<platform::MessageRequest> holderBoxes;
    {
        // Within this block the requests are recorded instead of shown, so nothing waits for an
        // answer.
        platform::RecordingPresenter record;
        platform::ScopedPresenter use(record);
        resetReportedHolderLines();
        TMiniDB db;
        ASSERT_TRUE(db.openDB(folder.path(), QStringLiteral("Client"), "Clavora"));
        const int64_t key = db.newItem(rcKey);
        // Two entries, each ended by a semicolon: one with fields and one that cannot be read as
        // such. Exactly one request is expected from them.
        db.setItemFieldW(key, "own", QStringLiteral("E7=2|2026-01-01|||||||0|{G1};broken line;"));
        (void)createOwnersInfoList(db, key, 0, true);
        // Stops the test here if nothing was recorded; the loop over the boxes would otherwise run
        // zero times and pass without checking anything.
        ASSERT_EQ(record.requests.size(), 1u);
        holderBoxes = record.requests;
        ASSERT_EQ(db.closeDB(), rOk);
    }
    // Key_unknown is not sent as a key: it marks the pass that uses the close box, so both ways
    // share one loop.
    for (const auto& [what, key] : {std::pair{"Escape", Qt::Key_Escape}, std::pair{"close box", Qt::Key_unknown}}) {
        SCOPED_TRACE(what);
        // The init capture copies the value into the lambda; before C++20 a name from a structured
        // binding cannot be captured directly.
        const auto press = [key = key](TMessageDialog* d) {
            if (key == Qt::Key_unknown)
                d->close();
            else
                QTest::keyClick(d->focusWidget() ? d->focusWidget() : d, key);
        };
        bool closed = false;
        whileWaiting([&] {
            TMessageDialog* d = openDialog();
            ASSERT_NE(d, nullptr);
            press(d);
            closed = !d->isVisible();
            // Ends a box that stayed open, so that a failure is reported instead of the test
            // waiting for ever.
            if (!closed) d->done(platform::mrOk);
        });
        presenter.plainMessage(QStringLiteral("Fertig"));
        EXPECT_TRUE(closed) << "plain message";
        for (const platform::MessageRequest& r : holderBoxes) {
            closed = false;
            int answer = platform::mrNone;
            whileWaiting([&] {
                TMessageDialog* d = openDialog();
                ASSERT_NE(d, nullptr);
                press(d);
                closed = !d->isVisible();
                // Ends with mrNone and not mrOk, so a box that had to be closed by force cannot
                // pass the check of the answer.
                if (!closed) d->done(platform::mrNone);
            });
            answer = presenter.showMessage(r).result;
            EXPECT_TRUE(closed) << r.message.toStdString();
            EXPECT_EQ(answer, platform::mrOk);
        }
    }
}

// Where keys typed on go: the dialog's focus widget (the offscreen platform activates no window).
QWidget* typedInto(QWidget* dialog) {
    // focusWidget() is null as long as nothing in the dialog has taken the focus; the keys then go
    // to the dialog itself.
    QWidget* f = dialog->focusWidget();
    return f ? f : dialog;
}

// A message to be read: Enter, Space and typed digits (keys typed on after the click that
// opened it) leave it open; the mouse, Tab and Space or Enter, Escape, and Enter or Space once
// it has stood a moment answer it.
TEST_F(WidgetPresenterTest, AMessageToReadIsNotClosedByKeysTypedOn) {
    // Time moves only through advanceMs, so the reading time is tested exactly and without
    // waiting. The clock is declared before its scope and so outlives it.
    platform::ManualClock clock;
    platform::ScopedClock useClock(clock);
    struct Case {
        const char* name;
        std::function<void(TMessageDialog*)> answer;
        int result;
    };
    // Each row is a way to answer that must work after the typed keys were ignored. Escape gives
    // mrCancel here although OK is the button pressed in the other rows, whereas MsgError gives
    // mrOk for Escape.
    const Case cases[] = {
        {"mouse", [](TMessageDialog* d) { QTest::mouseClick(d->button(platform::mrOk), Qt::LeftButton); },
         platform::mrOk},
        {"Tab, Space",
         [](TMessageDialog* d) {
             QTest::keyClick(d, Qt::Key_Tab);
             // The focus is asked for again after Tab, because the key must reach the widget Tab
             // moved to.
             QTest::keyClick(typedInto(d), Qt::Key_Space);
         },
         platform::mrOk},
        {"Tab, Enter",
         [](TMessageDialog* d) {
             QTest::keyClick(d, Qt::Key_Tab);
             QTest::keyClick(typedInto(d), Qt::Key_Return);
         },
         platform::mrOk},
        {"Escape", [](TMessageDialog* d) { QTest::keyClick(d, Qt::Key_Escape); }, platform::mrCancel},
        {"read, then Enter",
         [&clock](TMessageDialog* d) {
             // Adds to the time that passed before. With 1000 for kMessageReadingMs the box has
             // stood 999 ms when the ignored keys come and 1999 ms here, so Enter counts.
             clock.advanceMs(kMessageReadingMs);
             QTest::keyClick(typedInto(d), Qt::Key_Return);
         },
         platform::mrOk},
        {"read, then Space",
         [&clock](TMessageDialog* d) {
             clock.advanceMs(kMessageReadingMs);
             QTest::keyClick(typedInto(d), Qt::Key_Space);
         },
         platform::mrOk},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool openAfterTyping = false;
        whileWaiting([&] {
            TMessageDialog* d = openDialog();
            ASSERT_NE(d, nullptr);
            // The digits come first, at time zero; Return, the keypad's Enter and Space follow one
            // millisecond before the limit.
            QTest::keyClicks(typedInto(d), QStringLiteral("31.12.2027"));
            // Just short of the moment.
            clock.advanceMs(kMessageReadingMs - 1);
            for (const Qt::Key k : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space})
                QTest::keyClick(typedInto(d), k);
            // Visible alone is not enough: the second test makes sure that this box is still the
            // modal one and no other has taken its place.
            openAfterTyping = d->isVisible() && openDialog() == d;
            c.answer(d);
        });
        EXPECT_EQ(MsgErrorToRead(QStringLiteral("Bitte beenden Sie zuerst den aktuellen Transfer")), c.result);
        EXPECT_TRUE(openAfterTyping);
    }
    // Every other message keeps its default button for Enter.
    whileWaiting([] {
        TMessageDialog* d = openDialog();
        ASSERT_NE(d, nullptr);
        QTest::keyClick(typedInto(d), Qt::Key_Return);
    });
    // The clock stands still while this box is open, so Enter is accepted with no reading time at
    // all.
    EXPECT_EQ(MsgError(QStringLiteral("Fehler")), platform::mrOk);
}

TEST_F(WidgetPresenterTest, ThreeWayLongCaptionsAreWidened) {
    int widthLong = 0, widthShort = 0, count = 0;
    whileWaiting([&] {
        TMessageDialog* d = openDialog();
        count = static_cast<int>(d->buttons().size());
        // The minimum widths are compared, not the actual ones, which the layout may stretch.
        widthShort = d->button(platform::mrYes)->minimumWidth();
        widthLong = d->button(platform::mrRetry)->minimumWidth();
        QTest::mouseClick(d->button(platform::mrRetry), Qt::LeftButton);
    });
    // The third answer sits on the button with mrRetry but is returned as 3. Its caption has 11
    // characters and gets a minimum width 60 larger than that of the four-letter "Eins".
    EXPECT_EQ(AskThreeWay(QStringLiteral("Was tun?"), QStringLiteral("Eins"), QStringLiteral("Zwei"),
                          QStringLiteral("Elf Zeichen"), false),
              3);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(widthLong - widthShort, 60);
}

TEST_F(WidgetPresenterTest, LongTextsAreWrappedAndTheBoxStaysOnTheScreen) {
    struct Case {
        const char* what;
        QString text;
    };
    // 200 times five characters, with a blank at each fifth place to break at. The 800 letters of
    // the other text offer no such place, so they have to be broken inside the word.
    const QString words = QStringLiteral("Haus ").repeated(200);
    const QString oneWord = QStringLiteral("X").repeated(800);
    const std::vector<Case> cases = {
        {"long name with blanks", QStringLiteral("\"%1\" wirklich l\u00F6schen?").arg(words)},
        {"long name without blanks", QStringLiteral("\"%1\" wirklich l\u00F6schen?").arg(oneWord)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QRect box, screen;
        int lines = 0;
        QString shownText;
        whileWaiting([&] {
            TMessageDialog* d = openDialog();
            ASSERT_NE(d, nullptr);
            // The frame with title bar and border is taken, since the whole window has to fit into
            // the screen area left free by task bars.
            box = d->frameGeometry();
            screen = d->screen()->availableGeometry();
            shownText = d->findChild<QLabel*>(QStringLiteral("message"))->text();
            // Counts line breaks in the text itself: two breaks mean three lines. This needs the
            // wrapping to put real newlines into the label's text.
            lines = static_cast<int>(shownText.count(u'\n')) + 1;
            QTest::mouseClick(d->button(platform::mrNo), Qt::LeftButton);
        });
        EXPECT_EQ(AskYesNo(c.text), platform::mrNo);
        EXPECT_TRUE(screen.contains(box)) << box.width() << "x" << box.height() << " on " << screen.width();
        EXPECT_GT(lines, 1);
        // Nothing of the text is lost by the wrapping.
        QString joined = shownText;
        // A break may stand in place of a blank, so both are removed before comparing:
        // "Haus\nHaus" and "Haus Haus" both become "HausHaus". remove() changes the string it is
        // called on, hence the copy of the constant text.
        EXPECT_EQ(joined.remove(u'\n').remove(u' '), QString(c.text).remove(u' '));
    }
}

// A message box is a window of its own: it takes the user's zoom (two steps larger here) for
// its text and buttons, and stays whole on the screen.
TEST_F(WidgetPresenterTest, ABoxFollowsTheZoom) {
    QWidget main;
    main.resize(800, 600);
    main.show();
    gZoomer().initFromForm(&main);
    zoomForm(&main, 2); // as the main window follows the zoom
    const int own = main.font().pointSize();
    // Two steps of two points each: from a font of 10 the box is expected at 14.
    gZoomer().setZoomFontSize(own + 4, true);
    platform::MessageRequest request;
    request.caption = QStringLiteral("Clavora");
    request.message = QStringLiteral("Die \u00DCbergabe ist gespeichert.");
    request.buttons.append(platform::DialogButton{platform::mrYes, QStringLiteral("Ja"), 0});
    request.buttons.append(platform::DialogButton{platform::mrNo, QStringLiteral("Nein"), 0});
    // Built directly and never executed, so no callback is needed and the checks run straight on
    // the object.
    TMessageDialog box(request, &main);
    box.centerOn(&main);
    EXPECT_EQ(box.findChild<QLabel*>(QStringLiteral("message"))->font().pointSize(), own + 4);
    for (QPushButton* b : box.buttons()) {
        EXPECT_EQ(b->font().pointSize(), own + 4);
        EXPECT_GE(b->width(), b->sizeHint().width());
    }
    EXPECT_TRUE(box.screen()->availableGeometry().contains(box.geometry()));
    // Sets the size back, as the zoom environment is shared with the tests that follow.
    gZoomer().setZoomFontSize(own, true);
}

// Goes through the special parts of the box: an input line, a check box and the task dialog form.
// The input function changes the caller's text only when it is confirmed: after OK "alt" has
// become "neu", after Cancel it is still "alt" although "neu" was typed.
TEST_F(WidgetPresenterTest, InputCheckBoxAndTaskDialogForms) {
    {
        SCOPED_TRACE("input confirmed");
        QString text = QStringLiteral("alt");
        bool readOnly = true;
        whileWaiting([&] {
            TMessageDialog* d = openDialog();
            readOnly = d->input()->isReadOnly();
            d->input()->setText(QStringLiteral("neu"));
            QTest::mouseClick(d->button(platform::mrOk), Qt::LeftButton);
        });
        EXPECT_TRUE(InputTextDialog(QStringLiteral("Name:"), text, true));
        EXPECT_FALSE(readOnly);
        EXPECT_EQ(text, QStringLiteral("neu"));
    }
    {
        SCOPED_TRACE("input cancelled");
        QString text = QStringLiteral("alt");
        whileWaiting([&] {
            TMessageDialog* d = openDialog();
            d->input()->setText(QStringLiteral("neu"));
            QTest::mouseClick(d->button(platform::mrCancel), Qt::LeftButton);
        });
        EXPECT_FALSE(InputTextDialog(QStringLiteral("Name:"), text, true));
        EXPECT_EQ(text, QStringLiteral("alt"));
    }
    {
        SCOPED_TRACE("check box");
        QString checkText;
        whileWaiting([&] {
            TMessageDialog* d = openDialog();
            checkText = d->checkBox()->text();
            d->checkBox()->setChecked(true);
            QTest::mouseClick(d->button(platform::mrOk), Qt::LeftButton);
        });
        // The result is the state of the check box, not the button pressed.
        EXPECT_TRUE(MsgInfoDontShowAgain(QStringLiteral("Hinweis")));
        EXPECT_EQ(checkText, QStringLiteral("Diese Meldung nicht mehr anzeigen"));
    }
    {
        SCOPED_TRACE("task dialog by its owner");
        // Starts as true, so the expected false can only come from a callback that ran and found
        // no icon.
        bool hasIcon = true;
        QString title;
        QWidget* parent = nullptr;
        whileWaiting([&] {
            TMessageDialog* d = openDialog();
            hasIcon = d->findChild<QLabel*>(QStringLiteral("icon")) != nullptr;
            title = d->windowTitle();
            parent = d->parentWidget();
            QTest::mouseClick(d->buttons().first(), Qt::LeftButton);
        });
        EXPECT_EQ(AskWithTaskDialog(child, QStringLiteral("Text"), QStringLiteral("Ja, gern"), QString(),
                                    QString(), true),
                  1);
        EXPECT_FALSE(hasIcon);
        EXPECT_EQ(title, QStringLiteral(" Confirm"));
        // The owner passed in is a control inside the window; the box is expected to belong to the
        // window itself.
        EXPECT_EQ(parent, window.get());
    }
}

// A window that hides the main window while it is open (the table import) asks and informs;
// answering never ends the program, and the box belongs to that window.
TEST_F(WidgetPresenterTest, AnswerWhileTheMainWindowIsHiddenKeepsTheProgram) {
    QDialog importWindow(window.get());
    importWindow.resize(300, 200);
    window->hide();
    int lastClosed = 0;
    // Qt sends lastWindowClosed when the last window that counts for it is closed, and by default
    // the application then quits. Counting the signal shows the danger without ending the test
    // run.
    QObject::connect(qApp, &QGuiApplication::lastWindowClosed, &importWindow, [&] { ++lastClosed; });
    QWidget* parent = nullptr;
    bool quitOnClose = true;
    // Runs inside importWindow.exec(), so the two boxes open in loops nested in that one. accept()
    // comes last, once both have been answered.
    QTimer::singleShot(0, &importWindow, [&] {
        whileWaiting([&] {
            TMessageDialog* d = openDialog();
            ASSERT_NE(d, nullptr);
            parent = d->parentWidget();
            // A window without this attribute is left out when Qt decides whether the last one has
            // closed; with the main window hidden, closing the box must not count.
            quitOnClose = d->testAttribute(Qt::WA_QuitOnClose);
            QTest::mouseClick(d->button(platform::mrYes), Qt::LeftButton);
        });
        EXPECT_EQ(AskYesNo(QStringLiteral("Daten laden?")), platform::mrYes);
        whileWaiting([&] {
            if (TMessageDialog* d = openDialog())
                QTest::mouseClick(d->button(platform::mrOk), Qt::LeftButton);
        });
        MsgInfo(QStringLiteral("Die Pr\u00FCfung ist abgeschlossen."));
        importWindow.accept();
    });
    importWindow.exec();
    // The box belongs to the window that is open, not to the hidden main window.
    EXPECT_EQ(parent, &importWindow);
    EXPECT_FALSE(quitOnClose);
    EXPECT_EQ(lastClosed, 0);
    window->show();
}

// A window that stays on top (the basket, the records generator) never hides a box: the box
// stays on top too while such a window is open, and not otherwise.
TEST_F(WidgetPresenterTest, ABoxStandsAboveTheWindowsThatStayOnTop) {
    // Opens a box, notes its flag while it stands and answers it. MsgInfo blocks until then, so
    // the flag is set before it is returned.
    const auto boxOnTop = [] {
        bool onTop = false;
        whileWaiting([&] {
            TMessageDialog* d = openDialog();
            ASSERT_NE(d, nullptr);
            onTop = d->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
            QTest::mouseClick(d->button(platform::mrOk), Qt::LeftButton);
        });
        MsgInfo(QStringLiteral("20 neue Datens\u00E4tze wurden angelegt."));
        return onTop;
    };
    EXPECT_FALSE(boxOnTop());
    QWidget generator(window.get(), Qt::Dialog | Qt::WindowStaysOnTopHint);
    generator.resize(300, 200);
    generator.show();
    // The generator must really be on the screen before the next box opens, because that box takes
    // its flag from the windows open at that moment.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&generator));
    EXPECT_TRUE(boxOnTop());
    // Hiding is enough: the generator still exists with its flag, but only a visible one may put
    // the box on top.
    generator.hide();
    EXPECT_FALSE(boxOnTop());
}

TEST_F(WidgetPresenterTest, ProgramEndClosesAnOpenMessage) {
    whileWaiting([] { requestProgramEnd(); });
    // The end of the program closes the box without any button, and the answer is mrNone. A caller
    // must not read that as a No given by the user.
    EXPECT_EQ(AskYesNo(QStringLiteral("Frage")), platform::mrNone);
}

TEST_F(WidgetPresenterTest, AccessLockShowsTheWaitPanelThroughItsHook) {
    installAccessLockWaitPanel();
    // Setting a hook returns the one set before. This takes the installed hook out, so that it can
    // be called directly, and leaves an empty one behind.
    TCreateWaitPanelHook hook = setCreateWaitPanelHook({});
    ASSERT_TRUE(hook);
    TWaitPanelHandle handle = hook(form);
    auto* panel = qobject_cast<TWaitPanel*>(handle.get());
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->parentWidget(), form);
    EXPECT_TRUE(panel->isVisible());
    // Without a window to stand in there is no panel, and the handle is empty.
    EXPECT_EQ(hook(nullptr), nullptr);
    // The panel speaks the program's language, as every other wait panel.
    TEnglishProgram english;
    ASSERT_TRUE(english.loaded());
    // A second panel is made after the change of language, so its text comes from the language in
    // force at that moment.
    TWaitPanelHandle inEnglish = hook(form);
    auto* englishPanel = qobject_cast<TWaitPanel*>(inEnglish.get());
    ASSERT_NE(englishPanel, nullptr);
    EXPECT_EQ(englishPanel->messageLabel()->text(), QStringLiteral("Please wait"));
}

} // namespace
} // namespace clavora::test
