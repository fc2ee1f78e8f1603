// The start plan as a table: which steps a start takes, in which order, and how it ends.
#include "shell/MainProgramUnit.h"

#include "database/Base32Unit.h"
#include "foundation/ProcessUtilsUnit.h"
#include "support/doubles/RecordingPresenter.h"
#include "support/doubles/RecordingProcessLauncher.h"

#include <gtest/gtest.h>

namespace clavora {
namespace {

using S = TStartStep;

// Probes that answer from a script and do nothing else.
struct ScriptedProbes final : TStartProbes {
    // The defaults describe a start in which everything asked for succeeds and no other instance
    // runs, so a case sets only the fields in which it differs.
    bool running = false, activateOk = true, languageOk = true, setupOk = true, logExists = true;
    bool uninstallOk = true, deadlineOk = true, window2Ok = true, terminateAfter3Rounds = false;
    TStandardResult installCode = rOk;
    bool installerStarted = false;
    int rounds = 0;
    QDateTime clockNow = QDateTime(QDate(2025, 6, 1), QTime(12, 0));
    // Stays empty until the plan calls applyTimeTravel, which is how a test tells a refused moment
    // from an applied one.
    std::optional<QDateTime> travelled;
    int64_t sectionStart = 0;

    void setSectionSearchStart(int64_t o) override { sectionStart = o; }
    // The short circuit leaves rounds at 0 unless the flag is set. With it set, the first two
    // calls return true and the third returns false, the signal to stop waiting.
    bool waitRound() override { return !(terminateAfter3Rounds && ++rounds >= 3); }
    bool makeSetupFile() override { return setupOk; }
    void closeLoaderWindow() override {}
    bool uninstallLogExists() override { return logExists; }
    bool uninstallByLog() override { return uninstallOk; }
    bool runningInstanceExists() override { return running; }
    // A false result changes neither the steps nor the exit code of a plain second start; the
    // table expects HandOver, CloseLoader and 0 both ways.
    bool activateRunningInstance() override { return activateOk; }
    void setHighPriority() override {}
    void setNormalPriority() override {}
    bool ensureLanguage() override { return languageOk; }
    void showProgramFilesMissing() override {}
    bool runDeadlineCheck() override { return deadlineOk; }
    // Detail is filled in even when the code is rOk, so a test can check that the message for a
    // success leaves it out.
    TResultRec installByCommandString(const QString&, bool& started) override {
        started = installerStarted;
        TResultRec r;
        r.Code = installCode;
        r.Detail = QStringLiteral("disk full");
        return r;
    }
    // A fixed clock keeps the judgement of whether a time travel moment is plausible independent
    // of the day the tests run.
    QDateTime now() override { return clockNow; }
    void applyTimeTravel(const QDateTime& m) override { travelled = m; }
    void createMainWindow() override {}
    void afterFormCreate1() override {}
    void processMessages() override {}
    // False comes too late to shorten the list of steps: all window steps are still recorded, but
    // the exit code becomes 1 and no message loop follows.
    bool afterFormCreate2() override { return window2Ok; }
};

// The common tail of a start that reaches the window. EnsureLanguage comes after the window exists
// here, while uninstall, install and the deadline check ask for it before their own work.
const std::vector<S> kWindow = {S::CreateWindow, S::AfterFormCreate1, S::ProcessMessages, S::EnsureLanguage,
                                S::AfterFormCreate2};

// Takes a by value, so appending to it leaves the caller's list alone and kWindow can be shared by
// many cases.
std::vector<S> concat(std::vector<S> a, const std::vector<S>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Comparing the joined names instead of the vectors makes a failed case print both sequences in
// readable form. The space after each name keeps neighbours apart.
std::string names(const std::vector<S>& steps) {
    std::string s;
    for (S step : steps) s += std::string(startStepName(step)) + ' ';
    return s;
}

// One row of the table: the option lines of the start, a change to the probes made before the plan
// runs, and the complete list of steps expected, so an extra step fails as surely as a missing
// one.
struct PlanCase {
    const char* name;
    QStringList options;
    std::function<void(ScriptedProbes&)> script;
    std::vector<S> steps;
    int exitCode;
    bool loop;
};

TEST(MainProgramUnit, StartPlanRunsItsStepsInOrder) {
    // Does nothing, but has to be there: the loop calls script for each case, and calling an empty
    // std::function throws.
    const auto none = [](ScriptedProbes&) {};
    // Rows with two options settle which goes first: uninstall wins over DeadlineCheck, and
    // DeadlineCheck over remind. Letter case counts differently for the two actions: UNINSTALL is
    // accepted, while INSTALL.CS is ignored and gives a normal window start. A deadline check that
    // returns false still exits with 0; a missing language file gives 1.
    const std::vector<PlanCase> cases = {
        {"interactive start", {}, none, concat({S::SectionSearchStart, S::HighPriority}, kWindow), 0, true},
        {"MakeSetup=1 builds and ends", {"MakeSetup=1"}, none, {S::SectionSearchStart, S::MakeSetup}, 0, false},
        {"MakeSetup=2 is not switched on", {"MakeSetup=2"}, none,
         concat({S::SectionSearchStart, S::HighPriority}, kWindow), 0, true},
        {"failed setup ends with an error code", {"-makesetup"}, [](ScriptedProbes& p) { p.setupOk = false; },
         {S::SectionSearchStart, S::MakeSetup}, 1, false},
        {"uninstall in capitals, before the deadline check", {"action=UNINSTALL", "DeadlineCheck"}, none,
         {S::SectionSearchStart, S::CloseLoader, S::EnsureLanguage, S::Uninstall}, 0, false},
        {"uninstall without log asks nothing", {"action=uninstall"}, [](ScriptedProbes& p) { p.logExists = false; },
         {S::SectionSearchStart, S::CloseLoader}, 0, false},
        {"uninstall without language file", {"action=uninstall"}, [](ScriptedProbes& p) { p.languageOk = false; },
         {S::SectionSearchStart, S::CloseLoader, S::EnsureLanguage, S::ProgramFilesMissing}, 1, false},
        {"second start hands over", {}, [](ScriptedProbes& p) { p.running = true; },
         {S::SectionSearchStart, S::HandOver, S::CloseLoader}, 0, false},
        {"hand-over not taken still ends normally", {}, [](ScriptedProbes& p) { p.running = true, p.activateOk = false; },
         {S::SectionSearchStart, S::HandOver, S::CloseLoader}, 0, false},
        {"an unattended import handed over imported nothing", {"autoImport=/x/auto.ipo"},
         [](ScriptedProbes& p) { p.running = true; }, {S::SectionSearchStart, S::HandOver, S::CloseLoader}, 1, false},
        {"remind with a running instance ends silently", {"remind"}, [](ScriptedProbes& p) { p.running = true; },
         {S::SectionSearchStart}, 0, false},
        {"multistart skips the check", {"multistart"}, [](ScriptedProbes& p) { p.running = true; },
         concat({S::SectionSearchStart, S::HighPriority}, kWindow), 0, true},
        {"remind alone: priority, then end", {"remind=5"}, none, {S::SectionSearchStart, S::HighPriority}, 0, false},
        {"deadline check", {"DeadlineCheck"}, none,
         {S::SectionSearchStart, S::HighPriority, S::NormalPriority, S::EnsureLanguage, S::DeadlineCheck}, 0, false},
        {"deadline check before remind", {"remind", "DeadlineCheck=1"}, [](ScriptedProbes& p) { p.deadlineOk = false; },
         {S::SectionSearchStart, S::HighPriority, S::NormalPriority, S::EnsureLanguage, S::DeadlineCheck}, 0, false},
        {"deadline check without language", {"DeadlineCheck"}, [](ScriptedProbes& p) { p.languageOk = false; },
         {S::SectionSearchStart, S::HighPriority, S::NormalPriority, S::EnsureLanguage, S::CloseLoader,
          S::ProgramFilesMissing},
         1, false},
        {"install", {"action=install.cs", "install.cs=abc"}, none,
         {S::SectionSearchStart, S::HighPriority, S::EnsureLanguage, S::Install}, 0, false},
        {"install in capitals is no install", {"action=INSTALL.CS", "install.cs=abc"}, none,
         concat({S::SectionSearchStart, S::HighPriority}, kWindow), 0, true},
        {"install without command", {"action=install.cs"}, none,
         concat({S::SectionSearchStart, S::HighPriority}, kWindow), 0, true},
        {"failed install", {"action=install.cs", "install.cs=abc"}, [](ScriptedProbes& p) { p.installCode = rErr; },
         {S::SectionSearchStart, S::HighPriority, S::EnsureLanguage, S::Install}, 1, false},
        {"no language file for the window", {}, [](ScriptedProbes& p) { p.languageOk = false; },
         {S::SectionSearchStart, S::HighPriority, S::CreateWindow, S::AfterFormCreate1, S::ProcessMessages,
          S::EnsureLanguage, S::CloseLoader, S::ProgramFilesMissing},
         1, false},
        {"window start ended the program", {}, [](ScriptedProbes& p) { p.window2Ok = false; },
         concat({S::SectionSearchStart, S::HighPriority}, kWindow), 1, false},
        {"time travel", {"timetravel=" + QString::fromLatin1(FloatToBase32(45000.5))}, none,
         concat({S::SectionSearchStart, S::HighPriority, S::TimeTravel}, kWindow), 0, true},
        {"time travel nonsense", {"timetravel=zz!"}, none,
         concat({S::SectionSearchStart, S::HighPriority, S::TimeTravelRefused}, kWindow), 0, true},
    };
    for (const PlanCase& c : cases) {
        SCOPED_TRACE(c.name);
        platform::RecordingPresenter presenter;
        // Declared after the presenter it refers to, so it is destroyed first; keep this order.
        // Both are new for each case, so no answer or request carries over.
        platform::ScopedPresenter scoped(presenter);
        // Queued for every case, though only an uninstall that gets as far as its question needs
        // it; without a yes the Uninstall step would not be reached.
        presenter.queueAnswer(platform::mrYes);
        ScriptedProbes probes;
        c.script(probes);
        const TStartResult r = runStartPlan(TStartOptions::fromParams(TPgmParams::fromLines(c.options)), probes);
        EXPECT_EQ(names(r.steps), names(c.steps));
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_EQ(r.runMessageLoop, c.loop);
        // The field starts at 0, so this also proves that the call was made, including in the
        // cases that end right after this step.
        EXPECT_EQ(probes.sectionStart, 11943936);
    }
}

// Four rounds make a second: wait=2 gives 8, and wait=30 is cut to ten seconds, 40 rounds. Zero, a
// negative number, text or a missing value gives no round at all.
TEST(MainProgramUnit, WaitPausesAtMostTenSecondsAndStopsWhenTheProgramEnds) {
    struct Case {
        QStringList options;
        bool terminate;
        size_t rounds;
    };
    const std::vector<Case> cases = {
        {{"wait=30"}, false, 40}, {{"wait=2"}, false, 8}, {{"wait=0"}, false, 0}, {{"wait=abc"}, false, 0},
        {{"wait"}, false, 0},     {{"wait=-3"}, false, 0}, {{"wait=5"}, true, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options.join(' ').toStdString());
        ScriptedProbes probes;
        probes.terminateAfter3Rounds = c.terminate;
        const TStartResult r = runStartPlan(TStartOptions::fromParams(TPgmParams::fromLines(c.options)), probes);
        // The round whose probe returned false is counted too, so wait=5 gives 3 instead of its
        // full 20.
        EXPECT_EQ(static_cast<size_t>(std::count(r.steps.begin(), r.steps.end(), S::WaitRound)), c.rounds);
        // Holds for the interrupted wait as well: a false from waitRound ends the waiting, not the
        // rest of the plan.
        EXPECT_TRUE(r.runMessageLoop);
    }
}

TEST(MainProgramUnit, UninstallAsksAndCancelDoesNothing) {
    platform::RecordingPresenter presenter;
    platform::ScopedPresenter scoped(presenter);
    presenter.queueAnswer(platform::mrCancel);
    ScriptedProbes probes;
    const TStartResult r =
        runStartPlan(TStartOptions::fromParams(TPgmParams::fromLines({"action=uninstall"})), probes);
    // Shows that the question was really put. Without this check, a plan that ended before asking
    // would also pass the two expectations below.
    ASSERT_EQ(presenter.requests.size(), 1u);
    EXPECT_EQ(std::count(r.steps.begin(), r.steps.end(), S::Uninstall), 0);
    EXPECT_EQ(r.exitCode, 0);
}

TEST(MainProgramUnit, InstallReportsItsResult) {
    struct Case {
        TStandardResult code;
        bool started;
        int messages;
        bool mentionsDetail;
    };
    // A success is announced only if no installer was started; once one runs, the plan stays
    // silent. A failure gives one message, which carries the detail text.
    for (const Case& c : std::vector<Case>{{rOk, false, 1, false}, {rOk, true, 0, false}, {rErr, false, 1, true}}) {
        platform::RecordingPresenter presenter;
        platform::ScopedPresenter scoped(presenter);
        ScriptedProbes probes;
        probes.installCode = c.code;
        probes.installerStarted = c.started;
        (void)runStartPlan(TStartOptions::fromParams(TPgmParams::fromLines({"action=install.cs", "install.cs=x"})),
                           probes);
        ASSERT_EQ(static_cast<int>(presenter.requests.size()), c.messages);
        if (c.messages) {
            EXPECT_EQ(presenter.shown.join(' ').contains("disk full"), c.mentionsDetail);
        }
    }
}

TEST(MainProgramUnit, TimeTravelTakesFifteenCharactersAndRefusesImplausibleMoments) {
    const QDateTime now(QDate(2025, 6, 1), QTime(12, 0));
    const double moment = platform::toDateTimeValue(QDateTime(QDate(2024, 3, 5), QTime(8, 30)));
    const QString text = QString::fromLatin1(FloatToBase32(moment));
    // A longer text would lose its end to the limit of 15 characters, and the decoding below would
    // then fail for the wrong reason.
    ASSERT_LE(text.size(), 15);
    // Only the first 15 characters are read: whatever follows them is never looked at.
    EXPECT_EQ(decodeTimeTravel(text + QStringLiteral("!"), now).has_value(), text.size() + 1 > 15);
    const auto decoded = decodeTimeTravel(text, now);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->date(), QDate(2024, 3, 5));
    EXPECT_EQ(decoded->time().hour(), 8);

    // The refused values are an empty text, one that is no moment, one far too small, infinity,
    // and one that lies two beyond the present. The accepted moment above lies about fifteen
    // months back.
    for (const QString& bad : {QString(), QStringLiteral("xyz"), QString::fromLatin1(FloatToBase32(1.0)),
                               QString::fromLatin1(FloatToBase32(qInf())),
                               QString::fromLatin1(FloatToBase32(platform::toDateTimeValue(now) + 2))}) {
        SCOPED_TRACE(bad.toStdString());
        EXPECT_FALSE(decodeTimeTravel(bad, now).has_value());
    }

    // The refused value leaves the start as it is, with a message.
    platform::RecordingPresenter presenter;
    platform::ScopedPresenter scoped(presenter);
    ScriptedProbes probes;
    (void)runStartPlan(TStartOptions::fromParams(TPgmParams::fromLines({"timetravel=xyz"})), probes);
    // The plan itself goes on after a refusal; only applyTimeTravel is left out.
    EXPECT_FALSE(probes.travelled.has_value());
    EXPECT_EQ(presenter.requests.size(), 1u);
}

TEST(MainProgramUnit, NewInstanceForAnotherDataFolderGetsAnArgumentList) {
    platform::RecordingProcessLauncher launcher;
    platform::ScopedProcessLauncher scoped(launcher);
    // Blanks, a semicolon, quotes and a dollar sign would be split or expanded in a shell command
    // line. The folder has to arrive unchanged as part of one argument.
    const QString folder = QStringLiteral("/tmp/a b; rm -rf \"$HOME\"/");
    ASSERT_TRUE(startInstanceForDataFolder(folder));
    ASSERT_EQ(launcher.requests.size(), 1u);
    // Refers into the launcher's own list, so it is read before the next call that could add to
    // that list.
    const platform::LaunchRequest& r = launcher.requests[0];
    EXPECT_EQ(r.program, PgmSet().ExePath);
    // Without multistart the new process would find this instance running, hand over to it and
    // end, as the table of start plans shows.
    EXPECT_EQ(r.arguments, (QStringList{QStringLiteral("datapath=") + folder, QStringLiteral("multistart")}));
    // An empty folder is refused before anything is launched, so the count of requests stays at 1.
    EXPECT_FALSE(startInstanceForDataFolder(QString()));
    EXPECT_EQ(launcher.requests.size(), 1u);
}

} // namespace
} // namespace clavora
