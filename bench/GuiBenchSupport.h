#pragma once
// The set-up the benchmarks of windows and printed lists share: a GUI application (on the
// offscreen platform unless another is set), a presenter that confirms and keeps what it was
// shown, every right, and the shipped files of the source folder as the program folder.
#include "BenchSupport.h"
#include "database/ItemLockUnit.h"
#include "domain/UserAuthUnit.h"
#include "foundation/BasicsUnit.h"
#include "foundation/ProcessUtilsUnit.h"
#include "platform/Presenter.h"

#include <QApplication>
#include <benchmark/benchmark.h>

namespace clavora::bench {

class GuiBenchRun {
public:
    GuiBenchRun(int& argc, char** argv) : m_platform(offscreenUnlessSet()), m_app(argc, argv), m_scoped(m_presenter) {
        benchmark::Initialize(&argc, argv);
        m_argumentsOk = !benchmark::ReportUnrecognizedArguments(argc, argv);
        resetGlobalStatusList();
        setStationName("BENCH@HOST");
        userAuth().setAll(UaYesAll);
        PgmSet().PgmFolder = QStringLiteral(CLAVORA_SOURCE_DIR);
    }
    GuiBenchRun(const GuiBenchRun&) = delete;
    GuiBenchRun& operator=(const GuiBenchRun&) = delete;

    // Whether the command line held only the benchmark library's own arguments.
    bool argumentsOk() const { return m_argumentsOk; }
    // Runs the benchmarks chosen on the command line; the number that reported an error.
    int run() {
        const int failed = runBenchmarks();
        benchmark::Shutdown();
        return failed;
    }
    // What the benchmarks' code showed the user (none is expected).
    const QStringList& shown() const { return m_presenter.shown; }

private:
    static bool offscreenUnlessSet() {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        return true;
    }
    [[maybe_unused]] bool m_platform;
    QApplication m_app;
    QuietPresenter m_presenter{true};
    platform::ScopedPresenter m_scoped;
    bool m_argumentsOk = false;
};

} // namespace clavora::bench
