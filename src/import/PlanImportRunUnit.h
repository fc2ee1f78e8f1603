#pragma once
// The locking-plan import run: a recognised plan (PlanRecognitionUnit.h) turned into doors,
// cylinders, single keys, group keys, groups and buildings with their links.
//
// A row pass makes or finds one door, one cylinder and one single key per data row and links
// them; a matrix pass makes or finds one group key (optionally in a group) per matrix column and
// links it, or its group, with the cylinder (or the door) of every marked row. Counts are parked
// in "imptotal" and booked into the stock counters once at the end.
//
// The run works under the import frame: file lock, the whole database reserved, reload, one
// update bracket, one save. A run stopped early (two existing records with the same position,
// or the user's cancel) keeps and saves what it wrote, books the counts, says why it stopped
// and from which row nothing was taken, and ends with the closing notice like a full run.
#include "import/PlanRecognitionUnit.h"

#include <QString>
#include <cstdint>

namespace clavora {

class TToolProgress;

namespace ImportPlanUnit {
// The text table "ImportPlanUnit"; '' for a number without text.
QString GetText(int number);
QString GetTextFmt(int number, const QString& arg);
} // namespace ImportPlanUnit

// Cylinder naming modes (the index of the window's naming choice).
enum TPlanCylNaming : int {
    pcnLockNoAndLength = 0,
    pcnDoorName = 1,
    pcnLockNoAndDoor = 2,
    pcnCylinderColumn = 3,
    pcnCylinderColumnAndLength = 4,
    pcnNoCylinders = 5,
};

struct TPlanImportOptions {
    int cylNaming = pcnLockNoAndLength;
    bool addKeyCounts = true;      // counts of the same key or cylinder over all rows added
    bool seekByPos = false;        // doors and cylinders found by position instead of name
    bool wantDoubleDoors = true;   // same-named doors with other positions made twice
    bool multiCylsPerDoor = false; // a door keeps its other cylinders
    bool ignoreZeroCount = false;  // keys and cylinders with count 0 not made
    bool informAboutNew = false;   // a message for every new door and cylinder
    bool addToOldCount = false;    // imported counts added to the stock counters
    int64_t keySystem = 1;         // 0 becomes 1
    int64_t defaultBuilding = 0;   // 0: none, or "laut Tabelle"
};

// True when the plan has the columns the naming mode needs.
bool planNamingHasColumns(const TPlanRecognition& plan, int naming);

// The parts of a row the naming and the lookups work with.
QString planCylinderLength(const QString& lengthA, const QString& lengthB, bool hasA, bool hasB);
// Lock number and rest of a cylinder name ("12  30 / 35" gives 12 and "30.35").
struct TLockNumberParts {
    int32_t number = -1;
    QString rest;
};
TLockNumberParts splitLockNumber(const QString& text);
// "E"/"ES" 1, "GS" 2, "GHS" 5, "I"/"Z" 8, "M" 9, else 0 (the text up to its first blank).
int32_t planKeyTypeFromText(const QString& text);

enum class TPlanImportStatus {
    Done,
    Incomplete,    // stopped early; what was written is saved
    MissingColumn, // the naming mode lacks a column (shown); nothing changed
    NotRun,        // refused, blocked or not confirmed (shown); nothing changed
    SaveFailed,    // the changes could not be saved (shown)
};

struct TPlanImportResult {
    TPlanImportStatus status = TPlanImportStatus::NotRun;
    // Why the run is incomplete ('' otherwise).
    QString reason;
    int32_t rowsDone = 0;
    int32_t doorsMade = 0, cylindersMade = 0, keysMade = 0, groupsMade = 0, buildingsMade = 0;
    // The records were written and saved (the window closes with OK).
    bool wrote() const {
        return status == TPlanImportStatus::Done || status == TPlanImportStatus::Incomplete;
    }
};

// The run over the grid with the recognition; the matrix cells are read as the recognition's
// marks class them. Messages through the message dialogs; the notes of the pass (a double
// door, new doors and cylinders) only once the pass has given the database back. The end
// notices (why a run stopped early, then the closing notice) are shown too.
TPlanImportResult runPlanImport(const TPlanGrid& grid, const TPlanRecognition& plan,
                                const TPlanImportOptions& options, TToolProgress* progress);

} // namespace clavora
