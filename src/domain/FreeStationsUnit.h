#pragma once
// The administrator's way out of lines of the workstation lock list that no run frees: a line
// without a run tag (written without instance tags or by an older version) counts as running for
// ever, and a run of another computer counts as running until its lock file has gone without
// renewal for a while. A user with the right to change users frees such a station's entries,
// each after a question that names the station, its entries and the risk.
#include "database/ItemLockUnit.h"

#include <QString>

namespace clavora {

class TMiniDB;

namespace FreeStationsUnit {
QString GetText(int number);
}

// Whether the logged-in user may free stations' entries (the right to change users).
bool mayFreeStationEntries();
// The question for one line: the station as users read it, its entries (records by name, at
// most ten, "all" as the whole database) and the risk.
QString freeStationQuestion(TMiniDB& db, const TStationLine& line);
// Asks for each other station's line that its run does not hold now whether to free it, and
// frees each one confirmed under the access lock (the questions come before the lock). The
// number of lines freed; -1 when the user lacks the right or the list cannot be read (the
// message was shown).
int freeStationEntries(TMiniDB& db);

} // namespace clavora
