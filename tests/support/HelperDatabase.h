#pragma once
// The database side of the helper programs that tests run as another workstation: opening the
// shared database, writing the journal as the program does, and holding on until the test ends
// the input.
#include "database/HistoryUnit.h"
#include "database/LogFileLockUnit.h"
#include "database/MiniDBUnit.h"
#include "foundation/BasicsUnit.h"

#include <QString>

#include <cstdio>

namespace clavora::test {

// Opening reads the file under the access lock, which the other stations may hold: it waits its
// turn once, as the program does.
inline bool openHelperDatabase(TMiniDB& db, const QString& folder, const QString& title) {
    return db.openDB(folder, title, "Clavora");
}

// How often this process was refused the access lock (each refusal leaves a status entry).
inline int refusedAccessLocks() {
    int n = 0;
    const TStatusMsgList* list = globalStatusList();
    for (int i = 0; list && i < list->count(); ++i)
        if (const TStatusEntry* e = list->entry(i); e && e->Where == "TAccessProtection.Start()") ++n;
    return n;
}

// Writes go to the journal in folder's "Log", as the program's do.
inline void useHistoryOf(TMiniDB& db, const QString& folder) {
    installLogFileAccessLock();
    setHistoryDataFolder(folder);
    setHistoryLogSubfolder(QStringLiteral("Log"));
    setHistoryDatabase(&db);
}

// Keeps a hold (lock, reservation) until the test closes the helper's input.
inline void waitForEndOfInput() {
    char buffer[64];
    while (std::fgets(buffer, sizeof buffer, stdin)) {
    }
}

} // namespace clavora::test
