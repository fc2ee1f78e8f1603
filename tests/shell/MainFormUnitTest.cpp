// The main window's start-up rules and the window itself on the offscreen platform.
#include "shell/MainFormUnit.h"
#include "shell/MainProgramUnit.h"
#include "foundation/IniPathsUnit.h"
#include "foundation/LngUnit.h"

#include "domain/UnitCV100Globals.h"
#include "foundation/ParamsUnit.h"
#include "shell/FrameSwitchUnit.h"
#include "shell/SubsystemHooksUnit.h"
#include "foundation/ProcessUtilsUnit.h"
#include "foundation/WideSLUnit.h"
#include "shell/ReceiveFormUnit.h"
#include "shell/UnitCV100WinServices.h"
#include "shell/WaitPanelUnit.h"
#include "support/LoginTestSupport.h"
#include "support/TestPaths.h"
#include "support/doubles/RecordingPresenter.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenuBar>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <unistd.h>

namespace clavora {
namespace {

// A widget page as a later layer registers it; it counts what the window asks of it.
class TestPage final : public QWidget, public TPageFrame {
public:
    // The parent widget owns the page through Qt's object tree, so the test keeps a plain pointer
    // and never deletes it.
    TestPage(int page, QWidget* parent) : QWidget(parent), m_page(page) {}
    int pageIndex() const override { return m_page; }
    QWidget* widget() override { return this; }
    void initFrame() override { ++initialised; }
    void setTexts() override {}
    void setViewMode() override {}
    void clearCard() override {}
    void refreshList() override { ++refreshed; }
    bool isEditing() const override { return editing; }
    // Ends the edit as well as counting it, so a later isEditing() answers false until a test sets
    // the flag again.
    void cancelEdit() override {
        ++cancelled;
        editing = false;
    }
    int64_t currentItem() const override { return 0; }
    void showItem(int64_t) override {}
    bool gotoItem(int64_t) override { return false; }
    bool letterCommand(QChar) override { return false; }
    QWidget* listWidget() override { return nullptr; }

    int m_page;
    // Counters instead of flags, so that a second initFrame or refreshList would show up as 2 and
    // not pass unnoticed.
    int initialised = 0;
    int refreshed = 0;
    int cancelled = 0;
    bool editing = false;
};

// The state is either "1" for maximised or "left;top;width;height". The size is first raised to at
// least 789 x 533, then the position is pulled back so that the window fits the screen: at width
// 900 a left of 2000 becomes 1920 - 900 = 1020, and at height 600 a top of 900 becomes 1080 - 600
// = 480. A window larger than the screen keeps its size and starts at 0;0.
TEST(MainFormUnit, StoredWindowStateIsClampedOntoTheScreen) {
    const QSize screen(1920, 1080);
    struct Case {
        const char* state;
        bool maximized, centred;
        QRect bounds;
    };
    // Four fields that are not numbers give the minimum size at 0;0, whereas fewer than four
    // fields give a centred window with empty bounds.
    const std::vector<Case> cases = {
        {"", true, false, {}},
        {"1", true, false, {}},
        {"-50;-20;300;200", false, false, QRect(0, 0, 789, 533)},
        {"2000;10;900;600", false, false, QRect(1020, 10, 900, 600)},
        {"120;80;1100;700", false, false, QRect(120, 80, 1100, 700)},
        {"100;900;800;600", false, false, QRect(100, 480, 800, 600)},
        {"0;0;3000;2000", false, false, QRect(0, 0, 3000, 2000)},
        {"a;b;c;d", false, false, QRect(0, 0, 789, 533)},
        {"10;20;900", false, true, {}},
        {"5", false, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        const TWindowPlacement p = windowPlacementFromState(QString::fromLatin1(c.state), screen);
        EXPECT_EQ(p.maximized, c.maximized);
        EXPECT_EQ(p.centred, c.centred);
        EXPECT_EQ(p.bounds, c.bounds);
    }
    // The bounds to return to from maximised lie 100 pixels inside the area on each side: 0 + 100,
    // 30 + 100, 1920 - 200 and 1050 - 200.
    EXPECT_EQ(maximizedNormalBounds(QRect(0, 30, 1920, 1050)), QRect(100, 130, 1720, 850));
    // When maximised the rectangle is dropped from the text, so only the flag survives a restart.
    EXPECT_EQ(windowStateTextOf(true, QRect(1, 2, 3, 4)), "1");
    // This text is also one of the inputs above and gives the same rectangle back, so writing and
    // reading agree.
    EXPECT_EQ(windowStateTextOf(false, QRect(120, 80, 1100, 700)), "120;80;1100;700");
}

// The rows scaled above 1 agree with 9.5 times the scale: 1.5 gives 14.25 and so 14, 2.0 gives 19.
// At scale 1 the monitor width decides between 12 and 10. A limit of 0 means no limit, a limit of
// 9 cuts 12 down to 9, a limit of 3 still leaves 6, and a limit of 30 does not enlarge 19.
TEST(MainFormUnit, DefaultZoomFontSizeFollowsScaleMonitorAndTheLimitFor130Letters) {
    struct Case {
        double scale;
        int width, limit, size;
    };
    for (const Case& c : std::vector<Case>{{1.5, 1920, 0, 14},
                                           {1.3, 1920, 0, 12}, // 12.35
                                           {1.0, 1920, 0, 12},
                                           {1.0, 1440, 0, 10},
                                           {1.0, 1920, 9, 9},
                                           {1.0, 1920, 3, 6},
                                           {2.0, 3840, 30, 19}}) {
        SCOPED_TRACE(c.scale);
        EXPECT_EQ(defaultZoomFontSize(c.scale, c.width, c.limit), c.size);
    }
}

// The value holds blue in the high byte and red in the low one, so 0x0000FF is pure red. Reading
// it as RGB would swap the two.
TEST(MainFormUnit, FrameColourShowsTheDatabaseMode) {
    EXPECT_EQ(frameColourBgr(true, true), 0x12CFDEu);
    EXPECT_EQ(frameColourBgr(false, true), 0x0000FFu);
    EXPECT_EQ(frameColourBgr(false, false), 0xC0C0B8u);
}

// The result ends in exactly one slash after "Program", whether or not the run folder came with a
// trailing slash.
TEST(MainFormUnit, FirstRunFilesGoToAWritableFolder) {
    QTemporaryDir dir;
    EXPECT_EQ(extractionFolder("/tmp/run-1/"), "/tmp/run-1/Program/");
    EXPECT_EQ(extractionFolder("/tmp/run-1"), "/tmp/run-1/Program/");
    EXPECT_EQ(extractionFolder(QString()), QString()) << "no run folder, no extraction";

    EXPECT_TRUE(folderWritable(dir.path()));
    // A folder that does not exist counts as not writable.
    EXPECT_FALSE(folderWritable(dir.path() + "/missing"));
    const QString locked = dir.path() + "/locked";
    ASSERT_TRUE(QDir().mkpath(locked));
    // Only reading and entering remain for the owner, which makes creating a file in the folder
    // fail for an ordinary user.
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner);
    // The superuser writes anyway; everyone else is refused.
    if (::geteuid() != 0) {
        EXPECT_FALSE(folderWritable(locked));
    }
    // Gives the write permission back before QTemporaryDir removes the tree. The check above is an
    // EXPECT, so this line is reached even when it fails.
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// The administration's extraction as the window's first start sees it.
class RecordingExtraction final : public TAdminHooks {
public:
    // Writes no files; it notes the target folder and returns whatever answer the test has
    // prepared.
    TResultRec extractSystemFiles(const QString& folder) override {
        folders << folder;
        return answer;
    }
    QStringList folders;
    // Left at its default it counts as success; the test fills in a code and a file name to play a
    // failure.
    TResultRec answer;
};

TEST(MainFormUnit, CarriedSystemFilesGoToTheRunsFolderAndAFailedExtractionEndsTheStart) {
    QTemporaryDir dir;
    const QString savedFolder = PgmSet().PgmFolder;
    platform::RecordingPresenter shown;
    platform::ScopedPresenter scoped(shown);
    auto hooks = std::make_unique<RecordingExtraction>();
    // The reference is taken before the move, because the unique_ptr is empty afterwards. It may
    // be used only while the hooks stay installed, hence not after installAdminHooks(nullptr)
    // below.
    RecordingExtraction& extraction = *hooks;
    installAdminHooks(std::move(hooks));
    resetInstanceTemp();
    setInstanceTempBase(dir.path() + "/tmp");

    // Wherever the program file lies, nothing is extracted beside it.
    ASSERT_TRUE(QDir().mkpath(dir.path() + "/pgm"));
    PgmSet().PgmFolder = dir.path() + "/pgm/";
    EXPECT_TRUE(extractCarriedSystemFiles());
    const QString run = getInstanceTempFolder(false);
    ASSERT_FALSE(run.isEmpty());
    EXPECT_TRUE(run.startsWith(dir.path() + "/tmp/")) << run.toStdString();
    // Comparing the whole list also proves that the extraction was ordered exactly once.
    EXPECT_EQ(extraction.folders, QStringList({run + "Program/"}));
    EXPECT_TRUE(shown.requests.empty());

    // The same hooks now report a failure. The second call has to return false and show one
    // message holding both the general text and the file concerned.
    extraction.answer.Code = rFileWriteErr;
    extraction.answer.FileName = QStringLiteral("System/Fields.csv");
    EXPECT_FALSE(extractCarriedSystemFiles());
    // An ASSERT, since the next lines index the first request and would read past an empty list.
    ASSERT_EQ(shown.requests.size(), 1u);
    EXPECT_TRUE(shown.requests[0].message.contains(QStringLiteral("Fehler beim Extrahieren von Dateien")))
        << shown.requests[0].message.toStdString();
    EXPECT_TRUE(shown.requests[0].message.contains(QStringLiteral("System/Fields.csv")));

    installAdminHooks(nullptr);
    PgmSet().PgmFolder = savedFolder;
    removeInstanceTempFolder();
    resetInstanceTemp();
}

// What the program asks or tells before its window exists (uninstalling, the setup builder's
// result) speaks the language the user chose, not the desktop's.
TEST(MainFormUnit, TextsBeforeTheWindowSpeakTheChosenLanguage) {
    QTemporaryDir dir;
    test::ScopedProgramSettings program(dir.path());
    PgmSet().PgmFolder = test::sourceRootDir() + u'/';
    // German plays the desktop's language here, so the English texts below can come only from the
    // stored choice.
    SetUserLanguage(kLangGerman, 1);
    ResetGlobalLngEnv();
    ASSERT_TRUE(setRegistryValue(QStringLiteral("Lng"), QStringLiteral("EN")));
    TProgramStartProbes probes;
    ASSERT_TRUE(probes.ensureLanguage());
    EXPECT_EQ(uninstallQuestionText(), QStringLiteral("Uninstall Clavora now?"));
    // The German text is itself the key of the lookup, and the translation comes back in Text.
    EXPECT_EQ(TranslateText(QStringLiteral("Setup erzeugt!"), kLangGerman).Text,
              QStringLiteral("Setup created!"));

    // Without a choice: the desktop's language.
    ResetGlobalLngEnv();
    ASSERT_TRUE(setRegistryValue(QStringLiteral("Lng"), QString()));
    // The same probes object is asked again; after the reset it must follow the changed setting
    // and not hold on to English.
    ASSERT_TRUE(probes.ensureLanguage());
    EXPECT_EQ(uninstallQuestionText(), QStringLiteral("Clavora jetzt deinstallieren?"));
    ResetGlobalLngEnv();
    // Replaces the German forced above by the language read from the system, for the tests that
    // follow.
    ReadUserLanguage();
}

// The long title runs station, program, user, joined by "  -  ", and parts that are not set are
// left out. The short title names the program first and then the station, without the user.
TEST(MainFormUnit, CaptionAndShortTitleNameTheProgramTheStationAndTheUser) {
    TClavoForm form;
    form.updateTitle();
    EXPECT_EQ(form.windowTitle(), UnitCV100Win::GetText(8));
    EXPECT_EQ(form.windowIconText(), QStringLiteral("Clavora"));
    {
        ScopedPgmParams params({QStringLiteral("multistart=Platz 2")});
        // shellGlobals() is shared by all tests in the process, so the name is cleared again at
        // the end of the block.
        shellGlobals().currentUserName = QStringLiteral("Anna");
        form.updateTitle();
        EXPECT_TRUE(form.windowTitle().startsWith(QStringLiteral("Platz 2  -  ") + UnitCV100Win::GetText(8)))
            << form.windowTitle().toStdString();
        EXPECT_TRUE(form.windowTitle().endsWith(QStringLiteral("  -  Anna")));
        EXPECT_EQ(form.windowIconText(), QStringLiteral("Clavora  -  Platz 2"));
        shellGlobals().currentUserName.clear();
    }
}

// Calls 0 to 9 each add a line and return true. The eleventh adds "..." and returns false, which
// ends the loop: ten counted, eleven lines in the list.
TEST(MainFormUnit, DeadlineLinesStopAfterTen) {
    QStringList lines;
    int added = 0;
    for (int i = 0; i < 12; ++i) {
        if (!addDeadlineLine(lines, QStringLiteral("Client %1").arg(i), 3)) break;
        ++added;
    }
    EXPECT_EQ(added, 10);
    ASSERT_EQ(lines.size(), 11);
    EXPECT_TRUE(lines[0].startsWith("Client 0: "));
    EXPECT_EQ(lines.last(), "...");
    QStringList none;
    // With a count of 0 no line is added, yet the answer is true, so a caller looping over clients
    // goes on to the next one.
    EXPECT_TRUE(addDeadlineLine(none, "A", 0));
    EXPECT_TRUE(none.isEmpty());
}

// The first argument is the read-only state, the second whether there is a main form. Only a
// writable program with a main form logs out.
TEST(MainFormUnit, SuspendLogsOutUnlessReadOnly) {
    EXPECT_TRUE(suspendLogsOut(false, true));
    EXPECT_FALSE(suspendLogsOut(true, true));
    EXPECT_FALSE(suspendLogsOut(false, false));

    TClavoForm form;
    int forced = 0;
    // Counts forced logouts only; a call with force false would leave the sum unchanged.
    form.onLogout = [&](bool force) { forced += force ? 1 : 0; };
    form.prepareForSleep(true); // no main form yet
    EXPECT_EQ(forced, 0);
    form.afterFormCreate1();
    // Here the form exists and is writable, but the argument false alone is enough to prevent the
    // logout.
    form.prepareForSleep(false);
    EXPECT_EQ(forced, 0);
    shellGlobals().readOnly = true;
    form.prepareForSleep(true);
    EXPECT_EQ(forced, 0);
    shellGlobals().readOnly = false;
    // The same form is used throughout, so a total of 1 shows that this call alone logged out.
    form.prepareForSleep(true);
    EXPECT_EQ(forced, 1);
}

TEST(MainFormUnit, WindowShowsThirteenTabsAndMakesPagesOnFirstUse) {
    // Keeps the window from opening maximised, which isMaximized() below relies on.
    ScopedPgmParams params({"window=small"});
    TClavoForm form;
    form.afterFormCreate1();
    EXPECT_TRUE(form.isVisible());
    // The menu stays hidden until goToLogin() has run.
    EXPECT_FALSE(form.mainMenu()->isVisible());
    EXPECT_FALSE(form.isMaximized());
    EXPECT_EQ(gMainForm(), &form);

    form.setFrameColour();
    form.goToLogin();
    EXPECT_TRUE(form.mainMenu()->isVisible());
    ASSERT_EQ(form.pageControl()->count(), 13);
    // The tab texts are compared with their trailing blanks, which belong to the text.
    EXPECT_EQ(form.pageControl()->tabText(0), "Login  ");
    EXPECT_EQ(form.pageControl()->tabText(7), "Mitarbeiter");
    EXPECT_EQ(form.pageControl()->tabText(12), "Hilfe ");
    ASSERT_NE(form.page(0), nullptr);
    // Having a tab does not mean having a page: page() gives null until the tab is first opened.
    EXPECT_EQ(form.page(3), nullptr);
    EXPECT_EQ(gFrameSwitcher().current(), form.page(0));

    // Switching on the tab control itself, as a click does, must make the page and tell the frame
    // switcher just as goToPage() would.
    form.pageControl()->setCurrentIndex(3);
    ASSERT_NE(form.page(3), nullptr);
    EXPECT_EQ(gFrameSwitcher().current(), form.page(3));
    EXPECT_FALSE(form.page(0)->isVisible());
    EXPECT_TRUE(form.page(3)->isVisible());
    const QList<QLabel*> labels = form.page(3)->findChildren<QLabel*>();
    ASSERT_FALSE(labels.isEmpty());
    EXPECT_EQ(labels[0]->text(), "Zylinder");
    EXPECT_EQ(form.frameColour(), 0xC0C0B8u);
}

// Follows one registered page through its whole life: made once by the factory, then hidden,
// forced into view, found while editing, covered by the wait message and hidden with the others.
// The factory count stays at 1 throughout.
TEST(MainFormUnit, RegisteredPageIsMadeOnFirstUseAndReachedByTheServices) {
    platform::RecordingPresenter shown;
    TestPage* made = nullptr;
    int factoryCalls = 0;
    pageRegistry().registerPage(pgBuildings, [&](QWidget* parent) {
        ++factoryCalls;
        // Keeps a pointer for the checks while the window's parent widget takes ownership.
        return made = new TestPage(pgBuildings, parent);
    });
    {
        // The form gets the recording presenter, so its warnings land in shown.requests. The inner
        // block ends its life before the final check on shellServices().
        TClavoForm form(nullptr, &shown);
        ASSERT_EQ(shellServices(), form.services());
        // The cast compares the TPageHost part of the form, whose address may differ from that of
        // the form itself under multiple inheritance.
        EXPECT_EQ(&form.services()->host(), static_cast<TPageHost*>(&form));
        form.afterFormCreate1();
        form.goToLogin();
        EXPECT_EQ(form.currentPage(), pgLogin);
        EXPECT_EQ(form.pageFrame(pgBuildings), nullptr);

        // A hidden tab stays hidden without force; the frame is made all the same.
        form.setTabVisible(pgBuildings, false);
        form.goToPage(pgBuildings, false);
        EXPECT_EQ(form.currentPage(), pgLogin);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(form.pageFrame(pgBuildings), made);
        EXPECT_FALSE(made->isVisible());
        EXPECT_EQ(made->initialised, 1);
        EXPECT_EQ(made->refreshed, 1);

        // Force makes the hidden tab visible before switching to it, and uses the frame that
        // already exists.
        form.goToPage(pgBuildings, true);
        EXPECT_TRUE(form.isTabVisible(pgBuildings));
        EXPECT_EQ(form.currentPage(), pgBuildings);
        EXPECT_EQ(gFrameSwitcher().current(), made);
        EXPECT_TRUE(made->isVisible());
        EXPECT_EQ(made->parentWidget(), form.page(pgLogin)->parentWidget());
        EXPECT_EQ(factoryCalls, 1);

        // The services find the editing page through the window, bring it back and warn.
        form.goToPage(pgDoors, false);
        // The editing page is now neither current nor reachable by its tab, so the warning has to
        // undo both.
        form.setTabVisible(pgBuildings, false);
        made->editing = true;
        EXPECT_TRUE(form.services()->warnIfInputActive());
        EXPECT_EQ(form.currentPage(), pgBuildings);
        EXPECT_TRUE(form.isTabVisible(pgBuildings));
        // The earlier page changes asked nothing; this one request comes from the warning.
        EXPECT_EQ(shown.requests.size(), 1u);
        form.services()->cancelEdits(kAllPages);
        EXPECT_EQ(made->cancelled, 1);
        EXPECT_EQ(factoryCalls, 1);

        // The wait message covers the window and locks the tab row.
        form.services()->showWaitMessage();
        EXPECT_FALSE(form.pageControl()->isEnabled());
        ASSERT_NE(form.services()->waitPanel(), nullptr);
        EXPECT_TRUE(form.mainWidget()->isAncestorOf(form.services()->waitPanel()));
        form.services()->hideWaitMessage();
        EXPECT_TRUE(form.pageControl()->isEnabled());

        form.showPages(false);
        EXPECT_FALSE(form.pageControl()->isVisible());
        EXPECT_FALSE(made->isVisible());
        form.showPages(true);
        EXPECT_TRUE(made->isVisible());
    }
    // Destroying the form also withdraws the global services pointer, so nothing can reach a dead
    // window through it.
    EXPECT_EQ(shellServices(), nullptr);
}

TEST(MainFormUnit, HelpPageReturnsToThePageBeforeIt) {
    TClavoForm form;
    form.afterFormCreate1();
    form.goToLogin();
    form.goToPage(pgKeys, false);
    form.goToPage(pgHelp, true);
    EXPECT_EQ(form.pageBeforeHelp(), pgKeys);
    // Leaving help by the tab row keeps the page before help.
    form.pageControl()->setCurrentIndex(pgPersons);
    EXPECT_EQ(form.currentPage(), pgPersons);
    EXPECT_EQ(form.pageBeforeHelp(), pgKeys);
    // Works as a swap: it opens the remembered page, pgKeys, and remembers the page passed in,
    // pgPersons, in its place.
    EXPECT_TRUE(form.services()->gotoLastTab(pgPersons));
    EXPECT_EQ(form.currentPage(), pgKeys);
    EXPECT_EQ(form.pageBeforeHelp(), pgPersons);
    // kPageCount is one past the last index and yields null.
    EXPECT_EQ(form.pageFrame(kPageCount), nullptr);
    // An index outside the range changes nothing, even with force.
    form.goToPage(-1, true);
    EXPECT_EQ(form.currentPage(), pgKeys);
}

TEST(MainFormUnit, StoredStateOpensMaximisedWithBoundsInsideTheWorkArea) {
    TClavoForm form;
    form.applyWindowState("1");
    form.show();
    EXPECT_TRUE(form.isMaximized());
    EXPECT_EQ(form.windowStateText(), "1");
    // Applying a normal state to a window already shown also ends the maximised state. The stored
    // 300 x 200 is raised to the minimum size.
    form.applyWindowState("-50;-20;300;200");
    EXPECT_FALSE(form.isMaximized());
    EXPECT_EQ(form.geometry().size(), QSize(789, 533));
}

TEST(MainFormUnit, ComeToFrontOrderRestoresTheWindowAndEmptiesTheList) {
    QTemporaryDir dir;
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    // Set before the form exists, so that its channel lives in the test's own folder and cannot
    // meet that of a running program.
    qputenv("XDG_RUNTIME_DIR", dir.path().toLocal8Bit());
    {
        TClavoForm form;
        form.show();
        form.showMinimized();
        // Called directly in place of waiting for the timer; this tick is what creates the
        // receiver.
        form.LoaderEndTimerTimer();
        ASSERT_NE(form.receiver(), nullptr);
        EXPECT_TRUE(form.receiver()->listening());
        // An order the window does not act on. It must be gone from the list too once the next
        // order has been handled.
        form.receiver()->receive(5, "other");
        form.receiver()->receive(kOrderComeToFront, QByteArray());
        EXPECT_FALSE(form.isMinimized());
        ASSERT_EQ(form.receiver()->received().size(), 0);
        // A second tick makes no second receiver.
        TReceiveForm* first = form.receiver();
        form.LoaderEndTimerTimer();
        EXPECT_EQ(form.receiver(), first);
    }
    // Restored only after the block has destroyed the form and its receiver.
    qputenv("XDG_RUNTIME_DIR", saved);
}

// What the start writes to stderr through Qt's messages while the catcher lives.
class WarningCatcher {
public:
    // Qt takes a plain function as handler, so the texts are kept in a static list shared by all
    // catchers. Clearing it here makes each catcher start empty.
    WarningCatcher() : m_previous(qInstallMessageHandler(&WarningCatcher::handle)) { lines().clear(); }
    ~WarningCatcher() { qInstallMessageHandler(m_previous); }
    WarningCatcher(const WarningCatcher&) = delete;
    WarningCatcher& operator=(const WarningCatcher&) = delete;
    static QStringList& lines() {
        static QStringList caught;
        return caught;
    }

private:
    // Keeps warnings and everything graver. Nothing is passed on to the previous handler while the
    // catcher lives.
    static void handle(QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type != QtDebugMsg && type != QtInfoMsg) lines().append(text);
    }
    QtMessageHandler m_previous;
};

// A view of the past opens no hand-over channel, and a further instance leaves it to the one
// that holds it: neither tells of a channel that could not be opened.
TEST(MainFormUnit, HandOverChannelIsLeftAloneByAPastViewAndAFurtherInstance) {
    QTemporaryDir dir;
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", dir.path().toLocal8Bit());
    // firstListens means that another receiver holds the channel before the form starts. A further
    // instance still gets its receiver object, but one that does not listen, while a past view
    // gets none at all.
    const struct Case {
        const char* what;
        bool pastView;
        bool firstListens;
        bool receiverMade;
        bool listens;
    } cases[] = {
        {"the only instance", false, false, true, true},
        {"a view of the past", true, false, false, false},
        {"a view of the past beside the program that started it", true, true, false, false},
        {"a further instance", false, true, true, false},
    };
    for (const Case& c : cases) {
        // Lives for one round only, so the channel is free again when the next case starts.
        TReceiveForm first;
        if (c.firstListens) {
            ASSERT_TRUE(first.installReceiver(kCommWindowCaption)) << c.what;
        }
        shellGlobals().timeTravelMode = c.pastView;
        {
            // Declared before the form, so messages from its construction are caught as well.
            WarningCatcher warnings;
            TClavoForm form;
            form.LoaderEndTimerTimer();
            EXPECT_EQ(form.receiver() != nullptr, c.receiverMade) << c.what;
            // A past view has no receiver to ask.
            if (form.receiver()) {
                EXPECT_EQ(form.receiver()->listening(), c.listens) << c.what;
            }
            EXPECT_TRUE(WarningCatcher::lines().isEmpty())
                << c.what << ": " << WarningCatcher::lines().join(u'|').toStdString();
        }
        // Put back in each round, as the mode is global and would otherwise reach the tests that
        // follow.
        shellGlobals().timeTravelMode = false;
    }
    qputenv("XDG_RUNTIME_DIR", saved);
}

} // namespace
} // namespace clavora
