/*
 * Turns the start parameters into options and runs the program's start as a fixed sequence of
 * branches that ends in an exit code. Everything the start does to its surroundings goes through
 * the probes, while TPlanRun records the steps taken, so the result tells which path a start went.
 * The special jobs (setup file, uninstall, hand-over, deadline check, install) return early; a
 * start that passes them all creates the main window and asks for the message loop. The order of
 * the branches decides which job wins when several options are given together.
 */
#include "shell/MainProgramUnit.h"

#include "database/Base32Unit.h"
#include "foundation/InstallUnit.h"
#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "foundation/ProcessUtilsUnit.h"
#include "foundation/SelfLoadSectionsUnit.h"

#include <QtGlobal>

#include <cmath>

namespace clavora {

namespace {

constexpr int kMaxWaitSeconds = 10;
constexpr int kWaitRoundsPerSecond = 4;
// The characters of a time-travel value that are decoded.
constexpr int kTimeTravelChars = 15;

// The second argument of TranslateText names the language the source text is written in, not the
// one wanted; the German text further down therefore passes kLangGerman.
QString english(const char16_t* text) {
    return TranslateText(QString::fromUtf16(text), kLangEnglish).Text;
}

// Runs the plan's steps and records them.
class TPlanRun {
public:
    TPlanRun(TStartProbes& probes) : p(probes) {}
    void step(TStartStep s) { result.steps.push_back(s); }
    // Hands out a copy of the result, so whatever belongs in it must be set before this call.
    TStartResult end(int exitCode) {
        result.exitCode = exitCode;
        return result;
    }
    // False after the missing-files message: the program ends.
    bool ensureLanguage(bool closeLoaderOnFailure) {
        step(TStartStep::EnsureLanguage);
        if (p.ensureLanguage()) return true;
        // The uninstall branch passes false because it has already closed the loader window; the
        // other callers still have it open when the message is due.
        if (closeLoaderOnFailure) {
            step(TStartStep::CloseLoader);
            p.closeLoaderWindow();
        }
        step(TStartStep::ProgramFilesMissing);
        p.showProgramFilesMissing();
        return false;
    }
    TStartProbes& p;
    TStartResult result;
};

} // namespace

TStartOptions TStartOptions::fromParams(const TPgmParams& params) {
    TStartOptions o;
    bool ok = false;
    const int wait = params.getParamValue(QStringLiteral("wait")).trimmed().toInt(&ok);
    // Text that is no number, zero and negative values all mean no pause, and larger values are
    // capped: "3" gives 3, "25" gives 10, "-3" and "abc" give 0.
    o.waitSeconds = ok && wait > 0 ? std::min(wait, kMaxWaitSeconds) : 0;
    o.makeSetup = params.ParamExistsSimpleOrIs1(QStringLiteral("MakeSetup"));
    o.action = params.getParamValue(QStringLiteral("action"));
    o.multistart = params.findParam(QStringLiteral("multistart")) > 0;
    o.remind = params.findParam(QStringLiteral("remind")) > 0;
    o.deadlineCheck = params.ParamExistsSimpleOrIs1(QStringLiteral("DeadlineCheck"));
    o.installCommand = params.getParamValue(QStringLiteral("install.cs"));
    o.timeTravel = params.getParamValue(QStringLiteral("timetravel"));
    o.autoImport = params.getParamValue(QStringLiteral("autoImport"));
    return o;
}

const char* startStepName(TStartStep step) {
    switch (step) {
    case TStartStep::SectionSearchStart: return "SectionSearchStart";
    case TStartStep::WaitRound: return "WaitRound";
    case TStartStep::MakeSetup: return "MakeSetup";
    case TStartStep::CloseLoader: return "CloseLoader";
    case TStartStep::Uninstall: return "Uninstall";
    case TStartStep::HandOver: return "HandOver";
    case TStartStep::HighPriority: return "HighPriority";
    case TStartStep::NormalPriority: return "NormalPriority";
    case TStartStep::EnsureLanguage: return "EnsureLanguage";
    case TStartStep::ProgramFilesMissing: return "ProgramFilesMissing";
    case TStartStep::DeadlineCheck: return "DeadlineCheck";
    case TStartStep::Install: return "Install";
    case TStartStep::TimeTravel: return "TimeTravel";
    case TStartStep::TimeTravelRefused: return "TimeTravelRefused";
    case TStartStep::CreateWindow: return "CreateWindow";
    case TStartStep::AfterFormCreate1: return "AfterFormCreate1";
    case TStartStep::ProcessMessages: return "ProcessMessages";
    case TStartStep::AfterFormCreate2: return "AfterFormCreate2";
    }
    // Reached only by a value outside the cases above. With no default label, compilers can warn
    // when a new step has no name here.
    return "?";
}

QString uninstallQuestionText() { return english(u"Uninstall Clavora now?"); }
QString installSucceededText() { return english(u"The program has been successfully installed."); }
QString installFailedText() { return english(u"Unfortunately the installation was not successful."); }
QString timeTravelRefusedText() {
    return TranslateText(QStringLiteral("Der Zeitpunkt der Zeitreise ist ung\u00FCltig und wird ignoriert."),
                         kLangGerman)
        .Text;
}

// Gives a moment only if the value decodes to a date from 1 January 1980 up to now, both ends
// included. Only the first 15 characters count; later ones are ignored. Anything else yields
// nullopt, which the caller reports as refused.
std::optional<QDateTime> decodeTimeTravel(const QString& value, const QDateTime& now) {
    const QByteArray digits = value.left(kTimeTravelChars).toLatin1();
    if (digits.isEmpty()) return std::nullopt;
    // The decoder gives 0 for a text that is no base-32 number; 0 is no moment either.
    const double v = Base32ToFloat(digits);
    // NaN has to be caught here: it compares false with both bounds, so the range check below
    // would let it through.
    if (!std::isfinite(v) || v == 0.0) return std::nullopt;
    const double earliest = static_cast<double>(platform::dateTimeValueDays(QDate(1980, 1, 1)));
    const double latest = platform::toDateTimeValue(now);
    if (v < earliest || v > latest) return std::nullopt;
    const QDateTime moment = platform::fromDateTimeValue(v);
    if (!moment.isValid()) return std::nullopt;
    return moment;
}

// Each step is recorded just before its probe is called, so a step that fails is still in the
// list.
TStartResult runStartPlan(const TStartOptions& o, TStartProbes& p) {
    TPlanRun run(p);
    run.step(TStartStep::SectionSearchStart);
    p.setSectionSearchStart(kProgramSectionSearchStart);

    // The pause: at most 10 seconds in quarter seconds, ended early when the program ends.
    for (int i = 0; i < o.waitSeconds * kWaitRoundsPerSecond; ++i) {
        run.step(TStartStep::WaitRound);
        if (!p.waitRound()) break;
    }

    // Stands before the check for a running instance, so a setup file can be made while the
    // program is open.
    if (o.makeSetup) {
        run.step(TStartStep::MakeSetup);
        return run.end(p.makeSetupFile() ? 0 : 1);
    }

    if (o.action.toLower() == QStringLiteral("uninstall")) {
        run.step(TStartStep::CloseLoader);
        p.closeLoaderWindow();
        // Without an uninstall log there is nothing to undo, so the start ends as a success before
        // any question is asked. Declining the question counts as success too.
        if (!p.uninstallLogExists()) return run.end(0);
        if (!run.ensureLanguage(false)) return run.end(1);
        if (AskYesCancelDefaultCancel(uninstallQuestionText()) != platform::mrYes) return run.end(0);
        run.step(TStartStep::Uninstall);
        return run.end(p.uninstallByLog() ? 0 : 1);
    }

    // With multistart the probe is not even asked. Without it a running instance stops all that
    // follows: a deadline check or an install given on the same command line is not carried out.
    if (!o.multistart && p.runningInstanceExists()) {
        // A reminder start never disturbs the running instance.
        if (o.remind) return run.end(0);
        run.step(TStartStep::HandOver);
        // Whether or not the running instance came to the front, this start has nothing more to
        // do: no job of it failed.
        (void)p.activateRunningInstance();
        run.step(TStartStep::CloseLoader);
        p.closeLoaderWindow();
        // An unattended import handed over has imported nothing: whoever started it is told so
        // instead of reading success.
        if (!o.autoImport.isEmpty()) {
            qWarning("clavora: the program already runs on this computer; the import of %s was not run "
                     "(start it with \"multistart\" to run it beside the open program)",
                     qUtf8Printable(o.autoImport));
            return run.end(1);
        }
        return run.end(0);
    }

    run.step(TStartStep::HighPriority);
    p.setHighPriority();

    if (o.deadlineCheck) {
        // Takes back the high priority set just above, so the check runs at normal priority; the
        // other branches below keep the raised one.
        run.step(TStartStep::NormalPriority);
        p.setNormalPriority();
        if (!run.ensureLanguage(true)) return run.end(1);
        run.step(TStartStep::DeadlineCheck);
        // A check that found no database to read has told nothing and failed nothing.
        (void)p.runDeadlineCheck();
        return run.end(0);
    }

    if (o.action == QStringLiteral("install.cs") && !o.installCommand.isEmpty()) {
        if (!run.ensureLanguage(true)) return run.end(1);
        run.step(TStartStep::Install);
        bool started = false;
        const TResultRec rec = p.installByCommandString(o.installCommand, started);
        // Codes up to and including rOk count as success. The call sets started through its
        // reference argument, and the success message is shown only while that is still false.
        if (rec.Code <= rOk) {
            if (!started) MsgInfo(installSucceededText());
            return run.end(0);
        }
        MsgError(installFailedText() + QStringLiteral("\r\r") + installFailureText(rec));
        return run.end(1);
    }

    // A reminder with no instance to yield to, or one given with multistart, ends here without a
    // window. Because the test comes this late, a deadline check or install asked for in the same
    // start has already been done.
    if (o.remind) return run.end(0);

    // The moment is applied before the window is created. A refused value shows a message but does
    // not end the start, which goes on without time travel.
    if (!o.timeTravel.isEmpty()) {
        if (const auto moment = decodeTimeTravel(o.timeTravel, p.now())) {
            run.step(TStartStep::TimeTravel);
            p.applyTimeTravel(*moment);
        } else {
            // A value that is no plausible moment would open the data at a nonsense date.
            run.step(TStartStep::TimeTravelRefused);
            MsgError(timeTravelRefusedText());
        }
    }

    run.step(TStartStep::CreateWindow);
    p.createMainWindow();
    run.step(TStartStep::AfterFormCreate1);
    p.afterFormCreate1();
    run.step(TStartStep::ProcessMessages);
    p.processMessages();
    // The language check comes after the window exists and pending messages have been handled, and
    // before the second part of the window's setup; a failure ends with code 1 and that part is
    // not run.
    if (!run.ensureLanguage(true)) return run.end(1);
    run.step(TStartStep::AfterFormCreate2);
    if (!p.afterFormCreate2()) return run.end(1);
    // Set only once the whole setup has succeeded, and before end() copies the result.
    run.result.runMessageLoop = true;
    return run.end(0);
}

// An empty folder starts nothing and returns false; otherwise the answer is what RestartProgram
// reports.
bool startInstanceForDataFolder(const QString& dataFolder) {
    if (dataFolder.isEmpty()) return false;
    // The folder is one argument whatever characters it holds.
    return RestartProgram(PgmSet(), {QStringLiteral("datapath=") + dataFolder}, true);
}

} // namespace clavora
