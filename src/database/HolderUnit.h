#pragma once
// Holders of key copies. Every key (class 4) and key bunch (class 14) keeps in its field "own"
// who holds its copies: holder lines joined by ";" (none after the last). A holder line is the
// owner-type letter ('A' + OwnerType), the holder's ID in decimal, "=" and twelve fields
// joined by "|", trailing "|" cut:
//
//   1 quantity | 2 handover date | 3 return deadline | 4 remark | 5 document number |
//   6 copy identifier | 7 protocol id | 8 time | 9 cabinet ID ("0": none) | 10 GUID |
//   11 document date | 12 document GUID
//
// Links between the item and its person and bunch holders mirror the holder text.
//
// A holder line that cannot be read is kept verbatim in its list and written back unchanged;
// it is reported once per run (status list entry, the file "Error OwnerList.txt" in the data
// folder and one message). A list that skipped lines through its filter is a partial view and
// is never written back.
//
// Every operation works on the item database it is given; the shell passes its main database.
#include "database/TypesUnit.h"
#include "foundation/ErrorUnit.h"
#include "foundation/ListUnit.h"
#include "foundation/ParamsUnit.h"

#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace clavora {

class TMiniDB;
class TItemList;
class TQStringList;
class TOwnersInfoList;

// ---------------------------------------------------------------------------------------------
// Owner types

// The kind of holder; the ordinal is the letter of the holder line minus 'A'.
enum OwnerType : int32_t {
    owUnknown = 0,         // A: no particular holder
    owManu = 1,            // B: manufacturer
    owStandardStorage = 2, // C: standard storage (key cabinet)
    owAStorage = 3,        // D: a storage (key cabinet)
    owAPerson = 4,         // E: a person (class 5)
    owLost = 5,            // F: lost (the ID names the person who lost it)
    owDamaged = 6,         // G: damaged
    owBunch = 7            // H: a key bunch (class 14)
};
constexpr int kOwnerTypeCount = 8;

// The letter of an owner type ('A' + type; any 32-bit type gives its character).
QChar ownerTypeLetter(int32_t ownerType);
// Letter and holder ID in decimal: the key of a holder line ("E12").
QString ownerKey(int32_t ownerType, int64_t holderID);
// The record class of the holders of a type: 5 for owAPerson, 14 for owBunch, else 0.
int holderClassOfType(int32_t ownerType);

// A holder of key copies: owner type and the holder's record ID (0 for the manufacturer,
// damaged copies and a storage without cabinet).
struct THolderRef {
    int32_t Kind = owUnknown;
    int64_t HolderId = 0;
};

// Display names of the owner types, filled by the shell when the language is set (empty until
// then). resetOwnerTypeNames empties them.
extern std::array<QString, kOwnerTypeCount> gOwnerTypeNames;
void resetOwnerTypeNames();

// ---------------------------------------------------------------------------------------------
// Services of the shell

// What the holder code needs from the layers above. Each member may be empty; the defaults
// below stand in then.
struct THolderServices {
    // The message that the database's access lock is held by another workstation.
    // Default: an error box with "Der Dateizugriff wird derzeit von einem anderen Benutzer
    // blockiert."
    std::function<void()> showFileAccessBlocked;
    // The shared texts 50 ("verloren") and 51 ("verloren von") in the interface language.
    // Default: the German texts.
    std::function<QString(int number)> sharedText;
    // The word of a copy state 1..6 (delivered, issued, returned, destroyed, lost, found).
    // Default: the German words.
    std::function<QString(int state)> copyStateWord;
    // The logged-in user's print name. Default: ''.
    std::function<QString()> userPrintName;
    // The position of an item in a key cabinet. Default: ''.
    std::function<QString(TMiniDB& db, int64_t itemID, int64_t cabinetID)> cabinetPosition;
};

// The services in use.
const THolderServices& holderServices();
// Installs services; returns the previous ones.
THolderServices setHolderServices(THolderServices services);
// Back to the defaults.
void resetHolderServices();

// ---------------------------------------------------------------------------------------------
// One holder line

class TOwnerInfo : public TObject {
public:
    TOwnerInfo() = default;
    // Leaves its owning list first.
    ~TOwnerInfo() override;

    // A copy of every field except the owning list.
    std::unique_ptr<TOwnerInfo> clone() const;
    // The list the entry belongs to; nullptr when none.
    TOwnersInfoList* ownerList() const { return m_list; }
    // The quantity as 32-bit number; 0 when it is not a number.
    int32_t quantityValue() const;

    int64_t ItemID = 0; // the key or bunch whose copies are meant
    QString Line;       // the whole holder line as read (or as last built and stored)
    QString Key;        // letter + holder ID, the text before "="
    int32_t Action = 0; // TransferModeType ordinal used by prints; 0 after parsing
    int32_t OwnerType = owUnknown;
    int64_t HolderID = 0;
    int64_t CabinetID = 0; // field 9
    QString Quantity;      // field 1
    QString Date;          // field 2, "yyyy-mm-dd"
    QString Time;          // field 8
    QString Deadline;      // field 3, "yyyy-mm-dd" or ''
    QString Remark;        // field 4
    QString DocNumber;     // field 5
    QString CopyID;        // field 6
    QString ProtocolID;    // field 7
    QString GUID;          // field 10, in braces
    QString DocDate;       // field 11
    QString DocGUID;       // field 12
    QString ExtraFields;   // fields after the twelfth, with their leading "|", kept as read

private:
    friend class TOwnersInfoList;
    friend bool loadOwnersFromText(TOwnersInfoList* list, const QString& text, int64_t itemID,
                                   int64_t idFilter, bool withLostAndDamaged);
    TOwnersInfoList* m_list = nullptr;
    // The line as the owning list read (or last wrote) it; a write-back applies only what
    // changed since. Empty with m_fromItem false for an entry added to the list later.
    QString m_readLine;
    bool m_fromItem = false;
};

// Parses one holder line into entry. rObjectNIL without entry; rDataError when the line has no
// letter and ID in front of its first "="; rNoErr when the line is skipped (a lost or damaged
// line while they are not wanted, or another holder than a given ID filter); else rOk.
TStandardResult parseOwnerLine(TOwnerInfo* entry, const QString& line, int64_t itemID, int64_t idFilter,
                               bool withLostAndDamaged);
// Builds the holder line of an entry. With assignGuid an entry without GUID gets a new one;
// with storeLine the line becomes the entry's Line. An empty key is made from type and ID.
// Every field has ';' replaced by ',' and '|' by '/', so a line always reads back as written.
void buildOwnerLine(TOwnerInfo& entry, QString& line, bool assignGuid, bool storeLine);

// A new random GUID as upper-case text in braces.
QString newHolderGuid();

// ---------------------------------------------------------------------------------------------
// The holder lines of one item

class TOwnersInfoList : public TTypedObjectList<TOwnerInfo> {
public:
    explicit TOwnersInfoList(TMiniDB* database = nullptr) : Database(database) {}
    ~TOwnersInfoList() override;

    // Frees every entry and forgets the unreadable lines; item, filter and status stay.
    void Clear() override;

    // Appends an entry and becomes its owning list (it leaves a previous list first).
    void addEntry(TOwnerInfo* entry);
    void addEntry(std::unique_ptr<TOwnerInfo> entry) { addEntry(entry.release()); }
    // Takes the entry out of this list without freeing it; nullptr when it is not here.
    std::unique_ptr<TOwnerInfo> takeEntry(TOwnerInfo* entry);
    // Frees the entry when it belongs to this list.
    void deleteEntry(TOwnerInfo* entry);

    // Reads the item's field "own" of the database and loads it (loadOwnersFromText). False for
    // item ID 0.
    bool loadFromItem(TMiniDB& database, int64_t itemID, int64_t idFilter, bool withLostAndDamaged);
    // Every entry's line built with GUID assignment and stored, then the unreadable lines as
    // they were read, joined by ";".
    void toText(QString& text);
    QString toText();
    // Writes the list's changes into the item's field "own": under the access lock, after a
    // reload, with the item reserved in the workstation lock list, the holder lines are read
    // again and the lines this list added, removed or changed since it was read (known by GUID,
    // a line without GUID by its text) are applied to them; lines of other workstations stay.
    // True when written or nothing changed. False without a database or item, for a partial
    // list, or when the lock or the reservation is refused.
    bool saveToItem();

    // The entry whose stored whole line equals the text; nullptr for an empty text.
    TOwnerInfo* findByLine(const QString& text) const;
    // The entry whose GUID equals the text.
    TOwnerInfo* findByGuid(const QString& guid) const;
    bool hasKey(const QString& key) const;
    // Among the entries with the key: the last one with that document number (when given), else
    // the last one with that date (when given), else the last one with the key.
    TOwnerInfo* findBestEntry(const QString& key, const QString& dateText, const QString& docNumber) const;
    // Every entry without GUID gets a new one; true when one was given.
    bool ensureGuids();
    bool anyWithoutGuid() const;
    // Stable sorts by the date (deadline) text, byte order, ascending.
    void sortByDate();
    void sortByDeadline();

    // True when lines were skipped by the filter: the list is a partial view.
    bool isPartial() const { return m_partial; }
    // The lines that could not be read, as read.
    const QStringList& unreadableLines() const { return m_unreadable; }

    TMiniDB* Database = nullptr; // not owned
    int64_t ItemID = 0;
    int64_t IDFilter = 0; // 0: all holders
    bool WithLostAndDamaged = false;
    // rOk after a clean load; rDataError when a line could not be read; rDataIncomplete when
    // lines were skipped by the filter (and none was unreadable).
    TStandardResult Status = rOk;

private:
    friend bool loadOwnersFromText(TOwnersInfoList* list, const QString& text, int64_t itemID,
                                   int64_t idFilter, bool withLostAndDamaged);
    void detachAll();
    template <class Less> void stableBubbleSort(Less greater);
    // The holder text with this list's changes applied to the fresh text; false when nothing
    // was changed since the list was read.
    bool applyChangesTo(const QString& fresh, QString& merged);
    // After a write: what the list holds now counts as read.
    void markWritten();

    QStringList m_unreadable;
    QString m_readText;      // the holder text the list was loaded from
    QStringList m_readParts; // its lines, readable or not, in file order
    bool m_saveFailed = false;
    bool m_partial = false;
};

// A new list loaded from the item (loadFromItem).
std::unique_ptr<TOwnersInfoList> createOwnersInfoList(TMiniDB& database, int64_t itemID, int64_t idFilter,
                                                      bool withLostAndDamaged);
// loadFromItem with every holder, lost and damaged included.
bool loadAllHolders(TOwnersInfoList* list, TMiniDB& database, int64_t itemID);
// Loads the list from a holder text; sorted by date. True whenever the list exists.
bool loadOwnersFromText(TOwnersInfoList* list, const QString& text, int64_t itemID, int64_t idFilter,
                        bool withLostAndDamaged);

// For tests: forgets which unreadable lines were reported, so they are reported again.
void resetReportedHolderLines();

// ---------------------------------------------------------------------------------------------
// Changing holders

// The GUID of the holder line equal to lineText, or of the holding such a line without GUID
// stands for once the lines got theirs (empty when there is none); lines without GUID get one
// and are saved. Runs under the access lock with the item reserved; false when either
// is refused.
bool getOwnerLineGuid(TMiniDB& database, int64_t itemID, const QString& lineText, QString& guid);

// Adds quantityChange copies to the holder entry of owner: the entry found by guidText, else
// the best entry of the owner for date and document number (only with findExisting), else a
// new one. An entry that reaches 0 is removed (with the item's link to a person or bunch holder
// when it was that holder's last entry); otherwise the holder is linked and the fields are
// updated. date 0: today for an entry without date; deadline below 0 clears, above 0 sets, 0
// keeps. Runs under the access lock after a reload, in one update bracket. ok when the holder
// text was written (and saved, outside a caller's bracket) or unchanged; guid is the entry's
// GUID (empty when the entry was removed or nothing was written).
class THolderUnlinks;
struct THolderChange {
    int64_t itemID = 0;
    bool findExisting = false;
    THolderRef owner{};
    int32_t quantityChange = 0;
    PackedDate date = 0;
    PackedDate deadline = 0;
    QString remark{};
    QString docNumber{};
    QString copyID{};
    QString protocolID{};
    QString timeText{};
    int64_t cabinetID = 0;
    QString guidText{};
    // With a queue, a link to the holder that the change ends leaves the item's side at once
    // and waits there for its holder's side (see THolderUnlinks).
    THolderUnlinks* holderUnlinks = nullptr;
};
struct THolderWriteResult {
    bool ok = false;
    QString guid{};
};
[[nodiscard]] THolderWriteResult writeHolderEntry(TMiniDB& database, const THolderChange& change);
// Test seam: after count more holder writes, every further one fails (below 0: none fails, the
// default; reset with the globals). A flush of THolderUnlinks counts as one holder write.
// Returns the previous setting.
int setHolderWritesBeforeFailure(int count);

// The holders' sides of the links that the take-backs of one booking end. A person or bunch
// holding thousands of keys has them all in one link list: its side of each ended link is
// removed at flush(), all of a holder's in one pass and one write of its list, instead of a
// search and a rewrite of the list for every key taken back. The booking flushes before it
// links anything else and before its end.
class THolderUnlinks {
public:
    void add(int64_t holder, int kindOfItem, int64_t item);
    bool empty() const { return m_pending.empty(); }
    // The queued links leave their holders' lists (as TMiniDB::removeOneWayLinks), the holders
    // in the order they were first queued; empty after. False when a holder's list that the
    // file has could not be read or written (counted as a holder write by the test seam below):
    // then nothing of the flush stays, and the key's sides already gone have to be thrown away
    // with the run that removed them. A holder that is no longer in the file has no side left.
    [[nodiscard]] bool flush(TMiniDB& database);

private:
    using TListKey = std::pair<int64_t, int>; // holder, the kind of its items' list
    // Per holder list, the items in the order they were queued; the lists in the order they
    // were first queued, found through their key.
    std::vector<std::pair<TListKey, std::vector<int64_t>>> m_pending;
    std::map<TListKey, size_t> m_indexOf;
};

// Appends a new remark text: nothing for an empty text; an empty remark takes it; otherwise
// " / " + text unless text already stands as blank-separated words in the remark. A text
// beginning with U+00FF replaces the remark with the rest. ';' becomes ',' and '|' becomes '/'.
void appendHolderRemark(const QString& text, QString& remark);
// Nothing for an empty text; a text beginning with U+00FF clears the field; otherwise the field
// takes the text. ';' becomes ',' and '|' becomes '/'.
void sanitizeHolderField(const QString& text, QString& field);

// The print values of one holder entry for the receipts (item.copyid, handover.date,
// handover.time, handover.returndeadline, handover.user, handover.remark,
// handover.documentnumber, handover.guid, handover.quantity, handover.hook, item.hook,
// handover.actionverb); items gets the item, holder and cabinet IDs at their classes. With
// defaultDeadline an entry without deadline prints the day after today one year later.
void fillHandoverPrintFields(TMiniDB& database, const TOwnerInfo& entry, bool defaultDeadline,
                             TQStringList& values, TItemsByClass& items);

// The display text of a holder: a person or bunch by its record's text (at most 40 characters);
// a lost entry as "verloren von" + name of the ID (or "verloren"); other types by their name in
// gOwnerTypeNames; "Type Error" for types above 7.
void ownerDisplayText(TMiniDB& database, QString& text, const THolderRef& owner);

// ---------------------------------------------------------------------------------------------
// Holder queries (every holder, lost and damaged included)

// The holder IDs of the entries of that type, in entry order (an ID may occur twice).
std::unique_ptr<TItemList> ownerIdsOfType(TMiniDB& database, int64_t itemID, int32_t ownerType);
// An entry's copy identifier equals the given one without regard to case; false for item 0 or
// an empty identifier.
bool hasHolderWithCopyId(TMiniDB& database, int64_t itemID, const QString& copyID);
// The number of entries of the type, or the sum of their quantities.
int32_t countHoldersOfType(TMiniDB& database, int64_t itemID, int32_t ownerType, bool sumQuantities);
// The copies held by persons and bunches, lost or damaged (types E to H).
int32_t countCopiesOutOfStock(TMiniDB& database, int64_t itemID);
// Adds each non-empty copy identifier the strings do not hold yet.
void collectCopyIds(TMiniDB& database, int64_t itemID, QStringList& strings);
// For the keys card's holder column: " (" + phrase 13 with the count + ")" when the holder has
// more than one entry, then " (" + the copy identifiers joined by ", " + ")" when there are any.
void holderCopyIdsText(TMiniDB& database, QString& text, int64_t itemID, int64_t holderID);
// The packed date a stored deadline or leaving date is compared with the horizon as: a whole
// date is that day, "yyyy-mm" the month with day 0, "yyyy" the year alone, so a month or year
// is due once the horizon reaches it; 0 when the text reads as no date.
PackedDate dueDateOfText(const QString& text);
// The holder entries of all active keys and then key bunches that are due back by the due date
// (date when 1 or more, else today plus days): a person's entries are skipped when a department
// is given and the person's "Abt" differs (upper-cased); a not-lost entry of a person whose
// leaving date "Out" is on or before the due date is due; any other entry is due when its
// deadline is set and on or before the due date. The entries move into the new list.
std::unique_ptr<TOwnersInfoList> collectDueReturns(TMiniDB& database, int32_t days, PackedDate date,
                                                   const QString& department);
// The number of holder entries due by today in every department (collectDueReturns with no
// days, no date and no department).
int32_t countDueReturns(TMiniDB& database);

// ---------------------------------------------------------------------------------------------
// Link repair (the caller holds the access lock)

// Makes the item's links to persons and bunches agree with its holder text: links every person
// and bunch holder both ways, unlinks persons without holder entry (linked bunches stay).
// Returns the number of changes.
int32_t repairHolderLinks(TMiniDB& database, int64_t itemID);
// repairHolderLinks for every active item of the class; messages run before every eighth item.
int32_t repairHolderLinksOfClass(TMiniDB& database, int recordClass);
// Keys (class 4) and key bunches (class 14).
int32_t repairAllHolderLinks(TMiniDB& database);

} // namespace clavora
