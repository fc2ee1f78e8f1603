// The client database and the plain write of the booking benchmarks: a database of a given
// size with keys in a cabinet and a person, and the write and fsync of a file's bytes that a
// booking's save is compared with.
#pragma once

#include "database/HistoryUnit.h"
#include "database/LogFileLockUnit.h"
#include "database/MiniDBUnit.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UserAuthUnit.h"

#include <QByteArray>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace clavora::bench {

// A client database with the given number of items (doors, persons, keys), one cabinet and
// keyCount keys in it (the first is key), opened as the main database.
struct BenchDatabase {
    QTemporaryDir dir;
    int64_t key = 0, cabinet = 0, person = 0;
    std::vector<int64_t> keys;

    explicit BenchDatabase(int items, int keyCount = 1) {
        resetShellGlobals();
        TMiniDB& db = mainDB();
        if (!db.openDB(dir.path(), QStringLiteral("Data"), "Clavora")) return;
        installLogFileAccessLock();
        resetHistoryUnit();
        setHistoryDataFolder(dir.path());
        setHistoryLogSubfolder(QStringLiteral("Log"));
        setHistoryDatabase(&db);
        userAuth().setAll(UaYesAll);
        {
            TUpdateBracket bracket(db);
            db.reserveCapacity(items + 8);
            cabinet = db.newNamedItem(rcKeyCabinet, "Schrank", {});
            for (int k = 0; k < std::max(1, keyCount); ++k) {
                const int64_t id = db.newNamedItem(rcKey, "K" + QByteArray::number(k + 1), {});
                db.setItemField(id, "cnt", "1000000");
                db.setItemField(id, "total", "1000000");
                db.linkItems(id, cabinet, rcKey, rcKeyCabinet);
                db.setLinkSetting(id, cabinet, "ct", "1000000");
                db.setLinkSetting(cabinet, id, "ct", "1000000");
                keys.push_back(id);
            }
            key = keys.front();
            person = db.newNamedItem(rcPerson, "Meier", {});
            static const int classes[] = {rcDoor, rcPerson, rcKey, rcCylinder};
            for (int i = 3 + std::max(1, keyCount); i < items; ++i) {
                const int64_t id = db.newNamedItem(classes[i % 4], "Item " + QByteArray::number(i), {});
                db.setItemField(id, "r", "Bemerkung zu " + QByteArray::number(i));
            }
            (void)bracket.commit();
        }
    }
    ~BenchDatabase() {
        setHistoryDatabase(nullptr);
        resetHistoryUnit();
        resetShellGlobals();
    }
    QString file() const { return dir.filePath(QStringLiteral("Data.ada")); }
};

// Seconds to write the bytes to a new file at target and sync it; below 0 when that failed.
inline double plainWriteFsync(const QByteArray& target, const QByteArray& bytes) {
    const auto t0 = std::chrono::steady_clock::now();
    const int fd = ::open(target.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    qsizetype done = 0;
    while (fd >= 0 && done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (n <= 0) break;
        done += n;
    }
    const bool ok = fd >= 0 && done == bytes.size() && ::fsync(fd) == 0;
    if (fd >= 0) ::close(fd);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return ok ? s : -1;
}

} // namespace clavora::bench
