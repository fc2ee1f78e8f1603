// Shared pieces of the benchmark programs: the clock and a presenter that keeps every text a box
// would have shown, so that a run can report a message as a failure.
#pragma once

#include "platform/Presenter.h"

#include <QStringList>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <unistd.h>

namespace clavora::bench {

// German names for generated records, shared by the benchmarks that make persons and doors.
inline const char* const kSurnames[] = {"Müller",   "Schäfer", "Köhler",  "Weiß",  "Groß",  "Bäcker",
                                 "Hoffmann", "Schmidt", "Krüger",  "Jäger", "Fuchs", "Wagner",
                                 "Schröder", "Löwe",    "Günther", "Böhm",  "Meier", "Zöllner"};
inline const char* const kFirstNames[] = {"Jürgen", "Björn", "Uwe", "Sören",      "Anna",  "Käthe",
                                   "Jörg",   "Zoë",   "Ute", "Hans-Peter", "Maria", "Lena"};
inline const char* const kDepartments[] = {"Buchhaltung", "Geschäftsführung", "Technik", "Hausmeisterei",
                                    "Vertrieb",    "Prüflabor",        "Empfang"};
inline const char* const kRooms[] = {"Büro", "Lager", "Technikraum", "Flur Süd", "Besprechungsraum", "Küche"};
inline const char* const kFloors[] = {"UG", "EG", "1. OG", "2. OG", "3. OG", "Dachgeschoß"};

using SteadyClock = std::chrono::steady_clock;

inline double secondsSince(SteadyClock::time_point t0) {
    return std::chrono::duration<double>(SteadyClock::now() - t0).count();
}

// Answers by default; with confirm set, a confirmation is given (tools that ask first).
class QuietPresenter final : public platform::Presenter {
public:
    explicit QuietPresenter(bool confirm = false) : m_confirm(confirm) {}
    void plainMessage(const QString& text) override { shown << text; }
    platform::MessageAnswer showMessage(const platform::MessageRequest& request) override {
        shown << request.message;
        if (m_confirm && request.type == platform::DialogType::Confirmation)
            return platform::MessageAnswer{platform::mrYes, false, {}};
        return platform::defaultAnswer(request);
    }
    QStringList shown;

private:
    bool m_confirm;
};

// Runs the benchmarks chosen on the command line with the console's report and names every
// one that reported an error; the number of those.
class FailureNamingReporter final : public benchmark::ConsoleReporter {
public:
    FailureNamingReporter() : ConsoleReporter(::isatty(1) ? OO_ColorTabular : OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.error_occurred) failed.push_back(run.benchmark_name() + ": " + run.error_message);
        ConsoleReporter::ReportRuns(runs);
    }
    std::vector<std::string> failed;
};

inline int runBenchmarks() {
    FailureNamingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const std::string& f : reporter.failed) std::fprintf(stderr, "FAILED %s\n", f.c_str());
    return static_cast<int>(reporter.failed.size());
}

} // namespace clavora::bench
