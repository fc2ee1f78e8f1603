#pragma once
// The mass deletions of the special functions: persons without keys, all persons (optionally of
// one department), the keys or cylinders of a key system, the doors of a building, every key
// handover of a key system, and the purge of deleted records. Each runs in the tool frame
// (ToolFrameUnit.h); the dialog that offers them is the shell's.
//
// Keys and persons give back their handed-out copies before they go. The booking of those
// returns belongs to the handover layer, so the tools take it as a TKeyReturnService the shell
// plugs in.
#include "domain/ToolFrameUnit.h"

#include <QString>
#include <cstdint>

namespace clavora {

// The returns a deletion books first.
class TKeyReturnService {
public:
    virtual ~TKeyReturnService() = default;
    // Every handed-out copy of the key back into storage (every holder), today.
    virtual bool returnKeyCopies(int64_t key, const QString& remark) = 0;
    // Every key and bunch the person holds back into storage, today.
    virtual bool returnAllKeysOfPerson(int64_t person, const QString& remark) = 0;
    // Every holder entry of the key back into storage, today; the number of entries returned.
    virtual int32_t returnHolderEntriesOfKey(int64_t key, const QString& remark) = 0;
};

namespace MassDeleteUnit {
// The text table "SpecialDelete"; '' for a number without text.
QString specialDeleteText(int number);
QString specialDeleteTextFmt(int number, const QString& argument);
} // namespace MassDeleteUnit

// The page numbers of the main window the deletions switch to.
enum TSpecialDeletePage : int { sdpDoors = 2, sdpCylinders = 3, sdpKeys = 5, sdpPersons = 7 };

struct TMassDeleteRequest {
    // The words of the confirmation and the result ("Personen", "Schlüssel/Nord", ...).
    QString entityWords;
    int cls = 0;
    int page = 0;
    // Only records of this key system (0: every record of the class).
    int64_t keySystem = 0;
    // The remark of the returns; '' takes the class's default text.
    QString remark;
    // Only records whose department ("Abt") contains this text in any case ('' : all).
    QString department;
    // Only records whose first building link is this building (0: all).
    int64_t building = 0;
    // Only records without a key system (keySystem is 0).
    bool withoutKeySystem = false;
};

// Confirms, then deletes the chosen records of the class (keys and persons return their copies
// first) with a deletion line in the journal for each. The result message counts only the
// records that were deleted and lists those that could not be.
TToolResult massDelete(const TMassDeleteRequest& request, TKeyReturnService& returns, const TToolHooks& hooks);

// Every active person without key and bunch links is deleted (no returns, no remark).
TToolResult deletePersonsWithoutKeys(const TToolHooks& hooks);

// Every holder entry of the active keys of the key system (0: of every key) is returned to
// storage with the remark; the count is the number of entries returned.
TToolResult deleteAllKeyIssuances(int64_t keySystem, const QString& remark, TKeyReturnService& returns,
                                  const TToolHooks& hooks);

// Every deleted record that is not erased yet is erased; the count is their number.
TToolResult purgeDeletedRecords(const TToolHooks& hooks);

} // namespace clavora
