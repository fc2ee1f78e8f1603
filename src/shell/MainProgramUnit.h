#pragma once
// The start of the program: from the start options it decides whether this run is a one-shot
// job (setup file, uninstall, deadline check, installation, reminder), a second start that
// hands over to the running instance, or an interactive run with the main window. The order of
// the steps is a plan over the options and a set of probes, so that it runs headless in tests;
// the program's probes (TProgramStartProbes in MainFormUnit.h) do the real work.
#include "foundation/ErrorUnit.h"
#include "foundation/ParamsUnit.h"
#include "platform/DateTimeValue.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

namespace clavora {

// The start options the plan reads.
struct TStartOptions {
    int waitSeconds = 0;    // "wait": whole seconds, 0 for none, at most 10
    bool makeSetup = false; // "MakeSetup" switched on
    QString action;         // "action" as given
    bool multistart = false;
    bool remind = false;
    bool deadlineCheck = false; // "DeadlineCheck" switched on
    QString installCommand;     // "install.cs"
    QString timeTravel;         // "timetravel"
    QString autoImport;         // "autoImport": the profile an unattended import runs

    static TStartOptions fromParams(const TPgmParams& params);
};

// The steps a run takes, in the order taken.
enum class TStartStep {
    SectionSearchStart,
    WaitRound,
    MakeSetup,
    CloseLoader,
    Uninstall,
    HandOver,
    HighPriority,
    NormalPriority,
    EnsureLanguage,
    ProgramFilesMissing,
    DeadlineCheck,
    Install,
    TimeTravel,
    TimeTravelRefused,
    CreateWindow,
    AfterFormCreate1,
    ProcessMessages,
    AfterFormCreate2,
};
const char* startStepName(TStartStep step);

// What the plan asks of the program. Every call is one step of the start.
class TStartProbes {
public:
    virtual ~TStartProbes() = default;
    virtual void setSectionSearchStart(int64_t offset) = 0;
    // One round of the pause: 250 ms letting messages run; false once the program ends.
    virtual bool waitRound() = 0;
    virtual bool makeSetupFile() = 0;
    virtual void closeLoaderWindow() = 0;
    // The uninstall log beside the program; its absence means nothing is asked.
    virtual bool uninstallLogExists() = 0;
    virtual bool uninstallByLog() = 0;
    // A running instance listens on the hand-over channel.
    virtual bool runningInstanceExists() = 0;
    virtual bool activateRunningInstance() = 0;
    virtual void setHighPriority() = 0;
    virtual void setNormalPriority() = 0;
    // A language file is loaded (loading it when none is yet).
    virtual bool ensureLanguage() = 0;
    virtual void showProgramFilesMissing() = 0;
    virtual bool runDeadlineCheck() = 0;
    // Installs from the command string; startedProgram tells whether the installer started
    // the installed program itself.
    virtual TResultRec installByCommandString(const QString& command, bool& startedProgram) = 0;
    virtual QDateTime now() = 0;
    virtual void applyTimeTravel(const QDateTime& moment) = 0;
    virtual void createMainWindow() = 0;
    virtual void afterFormCreate1() = 0;
    virtual void processMessages() = 0;
    // False when the window's start ended the program (no data folder, extraction failed).
    virtual bool afterFormCreate2() = 0;
};

struct TStartResult {
    std::vector<TStartStep> steps;
    // 0 for a normal end (also after a hand-over to the running instance and after the
    // deadline check); 1 when a one-shot job failed (setup file, uninstall, install), the
    // language file is missing or the window's start ended the program.
    int exitCode = 0;
    // The window is up: the caller runs the message loop.
    bool runMessageLoop = false;
};

// Runs the start in its order: section search start, pause, setup file, uninstall,
// single-instance check, priority, deadline check, installation, reminder end, time travel,
// then the window's two start-up steps.
TStartResult runStartPlan(const TStartOptions& options, TStartProbes& probes);

// The time-travel moment of a start value: the first 15 characters decoded as a base-32
// date-time number; none when the value is not a plausible moment (not a number, before
// 1980 or after now).
std::optional<QDateTime> decodeTimeTravel(const QString& value, const QDateTime& now);

// The texts the start shows (translated).
QString uninstallQuestionText();
QString installSucceededText();
QString installFailedText();
QString timeTravelRefusedText();

// Starts a new instance of the program on another data folder: the program file with an
// argument list ("datapath=" + folder, "multistart"), never a command text.
bool startInstanceForDataFolder(const QString& dataFolder);

} // namespace clavora
