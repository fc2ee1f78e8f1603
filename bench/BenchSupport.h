// Shared pieces of the benchmark programs: the clock and a presenter that keeps every text a box
// would have shown, so that a run can report a message as a failure.
#pragma once

#include "database/ItemLockUnit.h"
#include "database/MiniDBUnit.h"
#include "platform/Presenter.h"

#include <QFile>
#include <QStringList>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <malloc.h>
#include <unistd.h>

namespace clavora::bench {

// A figure of this process's status in MB ("VmHWM:", "VmRSS:").
inline double statusFieldMb(const QByteArray& field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(field.size()).trimmed().split(' ').front().toDouble() / 1024.0;
    return 0;
}
// Resident memory in MB: the current peak ("VmHWM") after the peak was set back to the
// current size.
inline double residentPeakMb() {
    return statusFieldMb("VmHWM:");
}
// Resident memory in MB now.
inline double residentMb() {
    return statusFieldMb("VmRSS:");
}
inline void resetResidentPeak() {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly)) clear.write("5");
}

// A hostile input kept with the tests.
inline QString hostileFixture(const char* name) {
    return QStringLiteral(CLAVORA_SOURCE_DIR "/tests/fixtures/import/hostile/") + QLatin1String(name);
}

// The peak memory of a reader beyond what the process held before (and whether it refused the
// file), against the file's size: the counters file_MB, peak_MB, beyond_MB and refused. With
// trimFirst, what earlier inputs left free is given back first, so that memory the reader
// takes again counts.
inline void measureRead(benchmark::State& state, const QString& file, const std::function<bool()>& refused,
                        bool trimFirst) {
    double peak = 0;
    bool wasRefused = false;
    for (auto _ : state) {
        if (trimFirst) malloc_trim(0);
        resetResidentPeak();
        const double before = residentPeakMb();
        wasRefused = refused();
        peak = std::max(peak, residentPeakMb() - before);
    }
    const double fileMb = double(QFile(file).size()) / (1024.0 * 1024.0);
    state.counters["file_MB"] = fileMb;
    state.counters["peak_MB"] = peak;
    state.counters["beyond_MB"] = peak - fileMb;
    state.counters["refused"] = wasRefused ? 1 : 0;
}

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

// One record of a generated database, planned before it is written: its class, name, key
// system ("ks", 0: none), key type ("kt", below 0: none) and its link lists by kind.
struct TPlannedRecord {
    int cls = 0;
    QByteArray name;
    int ks = 0;
    int kt = -1;
    std::map<int, std::vector<int64_t>> links;
};

// The records of a generated database by ID, planned first (links both ways included), then
// written once each.
class TRecordPlan {
public:
    TRecordPlan(int64_t base, int64_t count) : m_base(base), m_records(static_cast<size_t>(count)) {}
    int64_t base() const { return m_base; }
    int64_t count() const { return static_cast<int64_t>(m_records.size()); }
    TPlannedRecord& at(int64_t id) { return m_records[static_cast<size_t>(id - m_base)]; }
    // b under a's link kind of b's class, and a under b's link kind of a's class.
    void linkBoth(int64_t a, int64_t b) {
        at(a).links[at(b).cls].push_back(b);
        at(b).links[at(a).cls].push_back(a);
    }

    // Writes every record in one update bracket under the access lock (held throughout, as
    // tools that write many records do), then saves. False when a record got another ID than
    // planned, the lock was refused or the save failed.
    bool write(TMiniDB& db) const {
        db.reserveCapacity(static_cast<int32_t>(count()));
        // The bracket's end saves once; no save per write-back.
        const bool saveAfterWriteBack = db.saveAfterWriteBack();
        db.setSaveAfterWriteBack(false);
        const bool ok = writeInBracket(db);
        db.setSaveAfterWriteBack(saveAfterWriteBack);
        return ok && !db.isModified();
    }

    // IDs as a link field stores them: joined by ";".
    static QByteArray joined(const std::vector<int64_t>& ids) {
        QByteArray text;
        for (const int64_t id : ids) {
            if (!text.isEmpty()) text += ';';
            text += QByteArray::number(id);
        }
        return text;
    }

private:
    bool writeInBracket(TMiniDB& db) const {
        const TAccessTicket access = db.lockAccess();
        if (!access) return false;
        TUpdateBracket bracket(db);
        for (int64_t i = 0; i < count(); ++i) {
            const TPlannedRecord& p = m_records[static_cast<size_t>(i)];
            const int64_t id = db.newItem(p.cls);
            if (id != m_base + i) return false;
            db.setItemField(id, "n", p.name);
            if (p.ks) db.setItemField(id, "ks", QByteArray::number(p.ks));
            if (p.kt >= 0) db.setItemField(id, "kt", QByteArray::number(p.kt));
            for (const auto& [kind, ids] : p.links)
                db.setItemField(id, "l" + QByteArray::number(kind), joined(ids));
        }
        db.releaseCurrentItem();
        return bracket.commit();
    }

    int64_t m_base;
    std::vector<TPlannedRecord> m_records;
};

using SteadyClock = std::chrono::steady_clock;

// Writes the bytes to the file and syncs it (the plain write a database save is compared with,
// and the fresh copy a run starts from); false when that failed.
inline bool writeSyncedFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    const bool ok = f.write(bytes) == bytes.size() && f.flush() && ::fsync(f.handle()) == 0;
    f.close();
    return ok;
}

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
