// A workstation writing into a shared client database ("Client.ada" in the folder), run as one
// of several processes at once. Every change it reports is one it saw saved.
//
//   minidb_writer_helper count <folder> <process> <changes> <items> lock|reserve [seconds]
//     raises the counter field "c<process>" of items 1..<items> by one, <changes> times,
//     either holding the access lock from the reload to the save ("lock") or holding only the
//     item's reservation ("reserve"); "seconds": file times cut to whole seconds. Prints
//     "raised <item>:<count> ..." with the raises per item, then "saved" or "unsaved".
//   minidb_writer_helper mixed <folder> <process> <changes>
//     without the access lock and without reservations, on its own item <process> only:
//     adds field "f<k>" (plain writes with and without their own save, some saves failing
//     midway), and sets the header value "P<process>" to k. Prints "saved" or "unsaved".
//   minidb_writer_helper churn <folder>
//     saves the database again and again, each time with the header value "Gen" and the
//     field "gen" of every tenth item set to the file's "Gen" plus one; prints the number after each
//     save (for a parent that kills it at random moments).
//   minidb_writer_helper saves <folder> <process> <changes> exit|_exit
//     sets the header value "S<process>" to 1..<changes>, each with its own save under the access lock,
//     and ends right after the last save without closing the database: through exit (the
//     program's end) or _exit (no clean-up at all). Prints "saved" before it ends.
#include "database/AccessProtectUnit.h"
#include "database/ItemLockUnit.h"
#include "database/MiniDBUnit.h"
#include "platform/FileStamp.h"
#include "platform/OsFile.h"
#include "platform/Presenter.h"
#include "support/HelperLine.h"
#include "support/doubles/RecordingPresenter.h"

#include <QString>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <unistd.h>

using namespace clavora;
using test::say;

namespace {

// Takes the access lock, trying again while other processes hold it.
TAccessTicket takeLock(TMiniDB& db) {
    for (int attempt = 0; attempt < 200; ++attempt) {
        TAccessTicket access = db.lockAccess();
        if (access) return access;
    }
    return TAccessTicket();
}

int countMode(TMiniDB& db, int process, int changes, int items, bool withLock) {
    const QByteArray field = "c" + QByteArray::number(process);
    std::map<int64_t, int> raised;
    int attempt = 0;
    for (int k = 0; k < changes; ++attempt) {
        if (attempt > changes * 400) break;
        const int64_t id = 1 + (int64_t(k) * 7 + process + attempt) % items;
        if (withLock) {
            TAccessTicket access = takeLock(db);
            if (!access) continue;
            db.reloadDB();
            db.setItemFieldInt(id, field, db.getItemFieldInt(id, field) + 1);
            const bool ok = db.flushCacheAndSaveDB() && !db.isModified();
            access.release();
            if (!ok) break; // reported as unsaved below
        } else {
            if (!db.reserveItemForEdit(id, false)) continue; // another has it: next item
            db.reloadDB();
            db.setItemFieldInt(id, field, db.getItemFieldInt(id, field) + 1);
            // The reservation stays until the save went through.
            for (int tries = 0; tries < 50; ++tries) {
                (void)db.saveAndReleaseItem(id);
                if (!db.isModified() && !db.isCurrentChanged()) break;
            }
            if (db.isModified()) break;
        }
        ++raised[id];
        ++k;
    }
    QByteArray report = "raised";
    for (const auto& [id, n] : raised) report += ' ' + QByteArray::number(id) + ':' + QByteArray::number(n);
    say(report);
    (void)db.closeDB();
    const int total = [&] {
        int t = 0;
        for (const auto& [id, n] : raised) t += n;
        return t;
    }();
    say(total == changes ? "saved" : "unsaved");
    return total == changes ? 0 : 1;
}

int mixedMode(TMiniDB& db, int process, int changes) {
    const int64_t own = process;
    bool ok = true;
    for (int k = 1; k <= changes; ++k) {
        const QByteArray field = "f" + QByteArray::number(k);
        switch (k % 4) {
        case 0: // a plain field write and its write-back with a save
            db.setItemFieldInt(own, field, k);
            ok = db.flushCacheAndSaveDB() && ok;
            break;
        case 1: // a write-back without a save, saved later by the header value
            db.setSaveAfterWriteBack(false);
            db.setItemFieldInt(own, field, k);
            ok = db.flushCache() && ok;
            db.setSaveAfterWriteBack(true);
            (void)db.setFileValue("P" + QByteArray::number(process), QByteArray::number(k));
            break;
        case 2: { // a save that fails midway; the next change saves both
            db.setItemFieldInt(own, field, k);
            platform::ScopedFailingDiskSync failing;
            (void)db.flushCacheAndSaveDB();
            break;
        }
        default:
            db.setItemFieldInt(own, field, k);
            db.releaseCurrentItem();
            break;
        }
    }
    (void)db.setFileValue("P" + QByteArray::number(process), QByteArray::number(changes));
    (void)db.closeDB();
    ok = ok && !db.isModified();
    say(ok ? "saved" : "unsaved");
    return ok ? 0 : 1;
}

int churnMode(TMiniDB& db) {
    for (;;) {
        TAccessTicket access = takeLock(db);
        if (!access) return 1;
        db.reloadDB();
        // The number goes on from the file's: a later run never writes a smaller one, however
        // soon it is stopped.
        const int64_t gen = db.getFileValue("Gen").toLongLong() + 1;
        bool ok = false;
        {
            TUpdateBracket bracket(db);
            for (int64_t id = 1; id <= db.lastID(); id += 10)
                db.setItemFieldInt(id, "gen", static_cast<int32_t>(gen));
            (void)db.setFileValue("Gen", QByteArray::number(gen));
            ok = bracket.commit();
        }
        ok = ok && !db.isModified();
        access.release();
        if (!ok) return 1;
        say(QByteArray::number(gen));
    }
}

int savesMode(const QString& folder, int process, int changes, bool clean) {
    // Held as the program holds its database: by a static made with it, closed at the
    // program's end.
    static const std::unique_ptr<TMiniDB> held = std::make_unique<TMiniDB>();
    TMiniDB& db = *held;
    bool opened = false;
    for (int attempt = 0; attempt < 20 && !opened; ++attempt) opened = db.openDB(folder, QStringLiteral("Client"), "Clavora");
    if (!opened) return 1;
    for (int k = 1; k <= changes; ++k) {
        TAccessTicket access = takeLock(db);
        if (!access) return 1;
        db.reloadDB();
        if (db.setFileValue("S" + QByteArray::number(process), QByteArray::number(k)) != rOk || db.isModified()) return 1;
    }
    say("saved");
    std::fflush(stdout);
    if (clean) std::exit(0);
    ::_exit(0);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    const std::string mode = argv[1];
    platform::RecordingPresenter quiet; // no boxes on stderr
    platform::ScopedPresenter sp(quiet);
    const QString folder = QString::fromLocal8Bit(argv[2]);
    const int process = argc > 3 ? std::atoi(argv[3]) : 0;
    setStationName("P" + QByteArray::number(process) + "@" + QByteArray::number(qint64(::getpid())));
    std::optional<platform::ScopedWholeSecondFileStamps> seconds;
    if (argc > 7 && std::string(argv[7]) == "seconds") seconds.emplace(true);
    if (mode == "saves" && argc > 5) return savesMode(folder, process, std::atoi(argv[4]), std::string(argv[5]) == "exit");
    TMiniDB db;
    // Seven others saving at once can hold the access lock longer than one open waits.
    bool opened = false;
    for (int attempt = 0; attempt < 20 && !opened; ++attempt) opened = db.openDB(folder, QStringLiteral("Client"), "Clavora");
    if (!opened) {
        say("cannot open");
        return 1;
    }
    if (mode == "count" && argc > 6)
        return countMode(db, process, std::atoi(argv[4]), std::atoi(argv[5]), std::string(argv[6]) == "lock");
    if (mode == "mixed" && argc > 4) return mixedMode(db, process, std::atoi(argv[4]));
    if (mode == "churn") return churnMode(db);
    return 2;
}
