#pragma once
// The item database: every record of one client lives in one TMiniDB, backed by one ".ada"
// text file. This unit holds the file layer (open, load, index, close: MiniDBFile.cpp; save:
// MiniDBSave.cpp), the record layer (the one-record edit buffer and the field operations:
// MiniDBUnit.cpp), the names and caches (MiniDBNames.cpp, MiniDBCaches.h) and the links and
// reservations (MiniDBLinks.cpp).
//
// The ".ada" file: 8-bit Windows-1252 text, lines ended by CR LF (a CR ends a line, one LF
// right after it is skipped), empty lines dropped at every load. Line 0 is the single byte
// 01, line 1 "LastID=" and the highest ID ever given. Header lines are name=value without an
// item ID ("FileTitle=", "AppName=", "AppOptions=", values set by setFileValue are appended
// at the end when new); item lines are the comma text of the item's fields, "i" first.
//
// The image in memory is the file's bytes as read plus the lines changed or added since, and
// three arrays indexed by item ID (line, class, active). Loading and indexing allocate nothing
// per line; a reload of an unchanged file costs one file-status call.
//
// Locking: every load and save runs under the database's access lock (TAccessProtection,
// the ".wpf" file), taken without wait panel and given back at once. The update bracket
// (beginUpdate/endUpdate) makes saveDB wait for the outermost end. Callers hold the protocol
// through the guards below (TAccessTicket, TItemReservation, TItemEditReservation,
// TUpdateBracket).
//
// No booking is lost: a save writes a synced temporary file and renames it over the file in
// one step; under the lock it first checks that the file is still the state the image came
// from (stamp with inode and status-change time; within one time-stamp tick a digest of the
// content) and otherwise reads the newer file and puts this station's unsaved changes over
// it. A reload keeps those changes the same way.
#include "database/AccessProtectUnit.h"
#include "database/DatabasesUnit.h"
#include "database/ItemListUnit.h"
#include "database/MiniDBCaches.h"
#include "foundation/BasicsUnit.h"
#include "foundation/ErrorUnit.h"
#include "platform/FileStamp.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <span>
#include <vector>

class QObject;

namespace clavora {

class TObject;
class TStringList;
class TWriteBackObserver;

// ---------------------------------------------------------------------------------------------
// Texts

namespace MiniDBUnit {
// The unit's text table ("MultiItemsDB"), translated into the current language, "#13#" as
// CR: 1..9 as the program always showed them, 10 and 11 for the reports of a file that cannot
// be read and of an edit whose record vanished, 12 the head of a failed write, 13 to 16 the
// reports of a damaged or missing file; '' for other numbers.
QString GetText(int number);
// GetText with "%1" replaced by arg (an argument holding "%1" is not replaced again).
QString GetTextFmt(int number, const QString& arg);
} // namespace MiniDBUnit

// ---------------------------------------------------------------------------------------------
// Comma text of the item lines: fields separated by ",", a field holding a byte <= 32, ","
// or '"' written in double quotes with inner quotes doubled. Reading follows the platform
// list: unquoted fields also end at a byte <= 32, blanks between fields are skipped.

QByteArrayList commaTextToFields(QByteArrayView text);
QByteArray fieldsToCommaText(const QByteArrayList& fields);
// The same text in two steps: its exact size, then its bytes written to room of that size.
qsizetype commaTextSize(const QByteArrayList& fields);
void writeCommaText(const QByteArrayList& fields, char* out);

// The head of an item line: its ID, class and whether it is active. Only a line that begins
// with its ID field ("i=", any case, possibly quoted) is an item line; the class is 0 when it
// is missing, not a number or above 255; only "v" exactly "0" marks a deleted item. Every
// reader of item lines (the index, the change journal, the rebuild) takes them this way.
struct TItemLineHead {
    int64_t id = 0;
    uint8_t cls = 0;
    bool active = true;
};
std::optional<TItemLineHead> itemLineHead(QByteArrayView line);

// ---------------------------------------------------------------------------------------------
// Stored form of field values

// Character references ("&" and every character outside 32..127, marker byte 30 in front
// when there was one), then the positional shift.
QByteArray encodeStoredValue(const QString& value);
// Unshifts and decodes a stored value to UTF-8 (legacy Windows-1252 bytes are converted).
QByteArray decodeStoredValue(const QByteArray& stored);
QString decodeStoredValueW(const QByteArray& stored);
// Decodes an already unshifted text to UTF-8: references when it holds any or begins with
// the marker, else the text itself (converted from Windows-1252 when it holds bytes >= 128).
QByteArray decodeStoredText(const QByteArray& text);
void decodeStoredTextInPlace(QByteArray& text);

// ---------------------------------------------------------------------------------------------
// The lines of a database file

// A line held without copying it: it shares the block of bytes it lies in (the file's bytes,
// or a changed line of its own) and stays valid whatever becomes of the list it came from.
class TSharedLine {
public:
    TSharedLine() = default;
    TSharedLine(QByteArray block, qint64 offset, qint64 length)
        : m_block(std::move(block)), m_offset(offset), m_length(length) {}
    QByteArrayView view() const { return QByteArrayView(m_block.constData() + m_offset, m_length); }
    // The line's text; a line that is its whole block is shared, not copied.
    QByteArray toByteArray() const {
        return m_offset == 0 && m_length == m_block.size() ? m_block : view().toByteArray();
    }

private:
    QByteArray m_block;
    qint64 m_offset = 0;
    qint64 m_length = 0;
};

// Lines addressed by 0-based index. Lines of the file are views into the file's bytes; lines
// changed or added later are kept apart, one after the other in blocks of their own, so that a
// changed line costs no allocation of its own. A line replaced again takes the old one's place
// when it fits and nothing else shares the block; otherwise the old bytes stay behind (an undo
// image may still share them), and the list gathers its live lines into a new block when what
// it left behind outweighs them. Views are valid until the next change of the
// list. Lines are removed only when a bracket is thrown away (the index of the items points at
// them).
class TAdaLineList {
public:
    // More lines than this mark a damaged file.
    static constexpr int32_t kMaxLines = 50000000;

    TAdaLineList() = default;
    // A copy shares the blocks but never writes into them: its next changed line goes to a
    // block of its own.
    TAdaLineList(const TAdaLineList& other);
    TAdaLineList& operator=(const TAdaLineList& other);
    TAdaLineList(TAdaLineList&& other) noexcept;
    TAdaLineList& operator=(TAdaLineList&& other) noexcept;

    int32_t count() const { return static_cast<int32_t>(m_spans.size()); }
    bool isEmpty() const { return m_spans.empty(); }
    // The line; an empty view outside the list.
    QByteArrayView at(int32_t i) const;
    QByteArray line(int32_t i) const { return at(i).toByteArray(); }
    // The line without a copy of its bytes; an empty line outside the list.
    TSharedLine sharedLine(int32_t i) const;
    void setLine(int32_t i, const QByteArray& text);
    // Room for a new text of the line, size bytes, to be filled by the caller before the next
    // use of the list; nullptr outside the list. The room may be where the old text was, so
    // the new text is never built from the old one.
    char* replaceLine(int32_t i, qsizetype size);
    // Removes the lines at the given indices (ascending, no repeats); later lines move up.
    void removeLines(const std::vector<int32_t>& ascending);
    int32_t append(const QByteArray& text);
    void clear();
    void reserve(int32_t n) { m_spans.reserve(static_cast<size_t>(n)); }

    // What the pass over a file's bytes found besides the lines.
    struct TFileScan {
        bool zeros = false; // a NUL byte anywhere
        // Ascending: the lines that hold "v=" or "V=" (an item line without one has no V field).
        std::vector<int32_t> linesWithVPair;
    };
    // Takes the bytes of a file: a CR ends a line, one LF right after it is skipped, an LF
    // elsewhere is part of the line, a missing last line end still gives the line. Empty lines
    // are dropped. False when the file holds more than kMaxLines lines (nothing taken then).
    // With scan, the same pass fills it.
    bool assignFileBytes(const QByteArray& bytes, TFileScan* scan = nullptr);

    // The value of the first line that begins with name and "=" (ASCII case ignored); ''
    // for an empty name or one longer than 30 characters.
    QByteArray getValue(QByteArrayView name) const;
    // Index of the first line whose text before its first "=" equals name (ASCII case
    // ignored); -1 when none.
    int32_t indexOfName(QByteArrayView name) const;
    // Replaces the name's line when its value differs (an empty value leaves "name="), or
    // appends name=value for a non-empty value; true when the list changed.
    bool setValueX(QByteArrayView name, const QByteArray& value);

    // The bytes of the file as they were taken (lines changed since are kept apart).
    const QByteArray& takenFileBytes() const { return m_bytes; }

    // The file's bytes: every line followed by CR LF.
    qint64 fileSize() const;
    QByteArray toFileBytes() const;

    // Bytes the blocks of changed lines hold, live lines and those left behind (for tests).
    qint64 apartBytes() const { return m_apartLive + m_apartDead; }

private:
    static constexpr int32_t kFileBlock = -1;
    struct Span {
        qint64 offset;  // into the file's bytes, or into the block
        int32_t length; // no line comes near 2 GiB: the file is smaller
        int32_t block;  // index into m_blocks; kFileBlock: the file's bytes
    };
    // Room for size bytes at the end of the last block (a new block when they do not fit).
    char* takeRoom(qsizetype size, Span& span);
    void dropApart(const Span& span);
    void gatherApartLines();

    std::vector<Span> m_spans;
    // Blocks of lines kept apart. Only bytes past m_blockUsed of the last one are ever written,
    // and no line or shared view lies there: the block's other holders never see the write.
    std::vector<QByteArray> m_blocks;
    qsizetype m_blockUsed = 0;
    bool m_lastBlockOwn = false; // false: the next line starts a new block
    qint64 m_apartLive = 0;      // bytes of lines in the blocks
    qint64 m_apartDead = 0;      // bytes left behind there by lines replaced or removed
    QByteArray m_bytes;
};

// ---------------------------------------------------------------------------------------------
// The item database

// Record classes the engine itself knows.
enum TRecordClass : int {
    rcUser = 1,
    rcBuilding = 2,
    rcDoor = 3,
    rcKey = 4,
    rcPerson = 5,
    rcCylinder = 6,
    rcGroup = 7,
    rcKeyCabinet = 8,
    rcKeySystem = 9,
    rcSettings = 12,
    rcKeyBunch = 14,
    rcHandover = 15,
    rcLocksmith = 16,
    rcFloor = 18,
    rcLinkedFile = 51,
    rcFloorPlan = 61,
    rcDoorSymbol = 62,
    rcKeyCopy = 66,
    rcDoubleLock = 67,
    rcPrintTemplate = 69,
    rcErased = 99
};

// Results of TMiniDB::reloadDB.
enum TReloadResult : int {
    rlUnchanged = 0, // nothing loaded: unchanged, or a new database not yet written
    rlLoaded = 1,    // loaded and indexed
    rlNewFile = 2,   // the file does not exist: a fresh header was made in memory
    rlNoAccess = 3,  // the folder cannot be made or the access lock cannot be taken
    rlReadError = 4, // the file cannot be read or is not in this format
    rlNotOpened = 5  // no database, or the database is not opened
};

// Load states; any state but lsNormal disables saving.
enum TLoadState : int32_t {
    lsNormal = 0,
    lsNoDatabase = 1,  // set by the opener when opening failed
    lsReadError = 2,   // saving disabled after a read error
    lsWrongFormat = 3, // wrong file format, zero bytes, or a damaged index
    lsTimeTravel = 4   // a past state being viewed
};

// ---------------------------------------------------------------------------------------------
// Names, caches and enumeration: the builders (TNameBuilder, TTextBuilder) are declared with
// the caches (MiniDBCaches.h).

// A string list carries an item ID as the line's object.
inline TObject* itemIDToObject(int64_t id) {
    return reinterpret_cast<TObject*>(static_cast<intptr_t>(id));
}
inline int64_t itemIDFromObject(const TObject* object) {
    return static_cast<int64_t>(reinterpret_cast<intptr_t>(object));
}

// ---------------------------------------------------------------------------------------------
// Guards of the locking protocol (access lock, reload, reservation, update bracket, write,
// save, release). Each takes its part in its constructor and gives back what it took when it
// goes out of scope; none gives back what another took.

// The update bracket: one transaction of the database image. saveDB waits for the outermost
// end. commit() keeps the bracket's changes (the outermost writes back and saves); a bracket
// that ends without a successful commit throws its changes away: the image is again as it was
// when the bracket began (records it changed restored, records it made gone, header values
// back), so that nothing of it reaches the file with a later save. An inner bracket is a
// savepoint: thrown away, it undoes only its own changes; committed, they belong to the
// bracket around it.
class [[nodiscard]] TUpdateBracket {
public:
    explicit TUpdateBracket(TMiniDB& db);
    ~TUpdateBracket() { rollback(); }
    TUpdateBracket(TUpdateBracket&& other) noexcept : m_db(std::exchange(other.m_db, nullptr)) {}
    TUpdateBracket& operator=(TUpdateBracket&&) = delete;
    TUpdateBracket(const TUpdateBracket&) = delete;
    TUpdateBracket& operator=(const TUpdateBracket&) = delete;
    // Closes the bracket keeping its changes. The outermost writes back and saves; false when
    // that failed (shown once by the database): its changes are then thrown away. False as well
    // for a bracket already closed.
    [[nodiscard]] bool commit();
    // Closes the bracket throwing its changes away (nothing for a closed one).
    void rollback();
    bool isOpen() const { return m_db != nullptr; }

private:
    TMiniDB* m_db;
};

// A reservation of items for this workstation in the lock list (".wpi"), or of the whole
// database. Refused: blockingStation() names the station that holds a concerned item ("*":
// the lock list cannot be reached).
class [[nodiscard]] TItemReservation {
public:
    TItemReservation() = default;
    ~TItemReservation() { release(); }
    TItemReservation(TItemReservation&& other) noexcept;
    TItemReservation& operator=(TItemReservation&& other) noexcept;
    TItemReservation(const TItemReservation&) = delete;
    TItemReservation& operator=(const TItemReservation&) = delete;

    bool granted() const { return m_granted; }
    explicit operator bool() const { return m_granted; }
    bool holdsAll() const { return m_granted && m_all; }
    const QByteArray& blockingStation() const { return m_station; }
    // Frees what was reserved before the end of the scope.
    void release();

private:
    friend class TMiniDB;
    TMiniDB* m_db = nullptr;
    QByteArrayList m_items; // newly recorded entries, freed at the end
    bool m_all = false;
    bool m_granted = false;
    QByteArray m_station;
};

// One item reserved for editing at this workstation (see TMiniDB::reserveItemForEdit). At its
// end the edit is written back and saved under the access lock and the item is freed
// (TMiniDB::saveAndReleaseItem).
class [[nodiscard]] TItemEditReservation {
public:
    TItemEditReservation() = default;
    ~TItemEditReservation() { saveAndRelease(); }
    TItemEditReservation(TItemEditReservation&& other) noexcept
        : m_db(std::exchange(other.m_db, nullptr)), m_id(other.m_id) {}
    TItemEditReservation& operator=(TItemEditReservation&& other) noexcept {
        if (this != &other) {
            saveAndRelease();
            m_db = std::exchange(other.m_db, nullptr);
            m_id = other.m_id;
        }
        return *this;
    }
    TItemEditReservation(const TItemEditReservation&) = delete;
    TItemEditReservation& operator=(const TItemEditReservation&) = delete;

    bool granted() const { return m_db != nullptr; }
    explicit operator bool() const { return granted(); }
    // Saves and frees before the end of the scope.
    void saveAndRelease();

private:
    friend class TMiniDB;
    TMiniDB* m_db = nullptr;
    int64_t m_id = 0;
};

// A value of the database set for a scope and put back at its end (or at restore()).
template <class T> class [[nodiscard]] TScopedDBValue {
public:
    TScopedDBValue(T& slot, T value) : m_slot(&slot), m_previous(std::exchange(slot, value)) {}
    ~TScopedDBValue() { restore(); }
    TScopedDBValue(const TScopedDBValue&) = delete;
    TScopedDBValue& operator=(const TScopedDBValue&) = delete;
    void restore() {
        if (m_slot) *std::exchange(m_slot, nullptr) = m_previous;
    }

private:
    T* m_slot;
    T m_previous;
};

// Item IDs marked as changed here since the last save, each with the flag whether the item
// was made here; marking and clearing cost O(1) per ID, so a bulk write-back of a million
// items stays flat.
class TPendingItems {
public:
    void mark(int64_t id, bool made) {
        if (id < 1) return;
        const size_t at = static_cast<size_t>(id);
        if (at >= m_flags.size()) m_flags.resize(std::max(at + 1, m_flags.size() * 2), 0);
        if (m_flags[at] == 0) m_ids.push_back(id);
        m_flags[at] |= made ? 3 : 1;
    }
    // Takes the IDs off the list.
    void unmark(const std::vector<int64_t>& ids) {
        bool any = false;
        for (const int64_t id : ids) {
            if (id < 1 || static_cast<size_t>(id) >= m_flags.size() || m_flags[static_cast<size_t>(id)] == 0)
                continue;
            m_flags[static_cast<size_t>(id)] = 0;
            any = true;
        }
        if (any) std::erase_if(m_ids, [this](int64_t id) { return m_flags[static_cast<size_t>(id)] == 0; });
    }
    bool isMarked(int64_t id) const {
        return id > 0 && static_cast<size_t>(id) < m_flags.size() && m_flags[static_cast<size_t>(id)] != 0;
    }
    bool empty() const { return m_ids.empty(); }
    bool isMade(int64_t id) const {
        return id > 0 && static_cast<size_t>(id) < m_flags.size() &&
               (m_flags[static_cast<size_t>(id)] & 2) != 0;
    }
    // The marked IDs in ascending order.
    std::vector<int64_t> ascending() const {
        std::vector<int64_t> ids = m_ids;
        std::sort(ids.begin(), ids.end());
        return ids;
    }
    void clear() {
        for (const int64_t id : m_ids) m_flags[static_cast<size_t>(id)] = 0;
        m_ids.clear();
    }

private:
    std::vector<uint8_t> m_flags;
    std::vector<int64_t> m_ids;
};

class TMiniDB : public TTarvoDatabaseBasis {
public:
    // An item ID far beyond the number of lines marks a damaged file: IDs (and "LastID") are
    // accepted up to 4 × the line count + this slack.
    static constexpr int64_t kIdSlackBeyondLines = 4000000;
    // Files of this size or more are refused as damaged.
    static constexpr qint64 kMaxFileSize = qint64(2047) * 1024 * 1024;

    TMiniDB();
    ~TMiniDB() override;

    // ----- opening, loading, saving, closing -------------------------------------------------

    // Closes what was open, then opens folder + title + ".ada" (or ".adaX" when only that
    // exists). True when the database is usable (the first reload answered below 3).
    bool openDB(const QString& folder, const QString& title, const QByteArray& appName);
    // The same for a full path; the extension is taken from the path.
    bool openDBFile(const QString& path, const QByteArray& appName);
    // Writes back the edited item, saves, and forgets the database. When the save fails while
    // saving is allowed (the lock refused, a failed write, an image older than the file), the
    // database stays open with its changes and the failure is answered (it was shown); a
    // database whose saving is disabled closes without saving.
    [[nodiscard]] TStandardResult closeDB();
    // Loads the file again when its size or last-write time changed (tested before the lock,
    // loaded under it). See TReloadResult.
    TReloadResult reloadDB();
    // Reads the file into the line list (not indexed; reloadDB indexes). The line list stays
    // as it was when the file cannot be read.
    TStandardResult loadFromADA();
    // A file that goes with a save (the journal lines waiting for it). write runs before the
    // database's temporary file is written and leaves its file unsynced; sync brings it to the
    // disk, on a thread of its own beside the sync of the temporary file, so that one wait
    // covers both before the rename. A false answer of either ends the save as failed.
    struct TSaveCompanion {
        std::function<bool()> write;
        std::function<bool()> sync;
    };
    // Writes the lines to fileName ('' : the database's own file) by the save method, with
    // the companion when one is given.
    bool saveToADA(const QString& fileName, TResultRec& rec, platform::FileStamp* newStamp = nullptr,
                   const TSaveCompanion* companion = nullptr);
    // What a save of the database's own file tells while it writes: the steps done of all
    // (kSaveSteps: the file written, the backup kept, the new file in its place, the change
    // journal kept), 0 before the first. A save that fails stops telling at its failed step.
    // The last step of a bracket's save is told in parts while the change journal keeps the
    // bracket's lines: done of kSaveSteps * parts, from (kSaveSteps - 1) * parts on.
    // Returns the one set before; an empty one tells nothing.
    static constexpr int32_t kSaveSteps = 4;
    using TSaveProgress = std::function<void(int32_t done, int32_t of)>;
    TSaveProgress setSaveProgress(TSaveProgress progress);
    // Saves the database when it is modified, saving is allowed and no update bracket is open.
    // rOk when saved or when nothing was to be saved (inside a bracket the outermost end
    // saves); otherwise the failure, which was shown to the user once: rDataError saving is
    // disabled or the image is older than the file, rCannotCreateFile the access lock was
    // refused, rFileWriteErr the file could not be written (it stays as it was).
    [[nodiscard]] TStandardResult saveDB();
    // Writes back the edited item, saves, then writes the lines to another file.
    [[nodiscard]] bool saveCopyAs(const QString& fileName);
    // After a save that must leave nothing of the state before it (passwords once kept in
    // clear): the database's ".bak" becomes a copy of the file as saved now. True when no
    // older state is left in it (also when there is no ".bak"); call it under the access lock.
    [[nodiscard]] bool replaceBackupWithCurrent();
    // Header values (names of at most 30 characters; '' when absent or nothing is loaded).
    QByteArray getFileValue(const QByteArray& name) const;
    // Writes back the edited item, sets the header line (appended when new), marks the
    // database modified and calls saveDB.
    [[nodiscard]] TStandardResult setFileValue(const QByteArray& name, const QByteArray& value);
    // The text for the user about the load state ('' in state 0).
    QString getDBStateText() const;
    // True when the database is saved without ".bak" (the settings item's "SaveMethod" is
    // "1"); read from the image as it is and cached.
    bool getSaveWithoutBak();
    void setSaveWithoutBak(bool withoutBak);

    // ----- update bracket, write-back and the access lock ------------------------------------

    // Opens a bracket (a savepoint of the image when one is open already).
    void beginUpdate();
    // Closes the innermost bracket keeping its changes; the outermost writes back and saves
    // (flushCacheAndSaveDB) and, when that fails, throws the bracket's changes away (false).
    // An end without an open bracket keeps the count at 0 and writes back and saves.
    [[nodiscard]] bool commitUpdate();
    // Closes the innermost bracket throwing away its changes since it began.
    void rollbackUpdate();
    // commitUpdate, its result dropped (the failure was shown).
    void endUpdate() { (void)commitUpdate(); }
    // The moment (UTC) of the outermost commit while it runs, else invalid. What the bracket
    // wrote back and the journal entries its save keeps all carry it, so that a view of that
    // moment shows the whole bracket done: its records wait for the commit to be written back.
    const QDateTime& commitMoment() const { return m_commitMoment; }
    // Writes the current item back when changed, then saves when modified. False when the
    // write-back or the save failed (shown to the user once). Inside an update bracket both
    // wait for its outermost end (true).
    [[nodiscard]] bool flushCacheAndSaveDB();
    // Writes the current item back into the line list (after a reload, so that it lands in
    // the current state of the file). True when nothing was to be written or it was written;
    // false (reported) when the edit had no place to go.
    bool flushCache();
    // Writes back, then empties the buffer.
    void releaseCurrentItem();
    // A ticket of the database's access lock, given back at the end of its scope.
    TAccessTicket lockAccess(QObject* waitPanelParent = nullptr);
    // Reserves the whole database, or when another station is working, the listed item IDs.
    TItemReservation reserveForChange(const QByteArrayList& items);
    // Reserves the listed item IDs (nothing is recorded while the whole database is held).
    TItemReservation reserveItems(const QByteArrayList& items);
    // Refused or granted as reserveItems, but recording nothing, for a claim that ends before
    // the caller gives back the access lock it holds: every writer of the lock list holds that
    // lock, so no station can reserve one of the items meanwhile. Without the lock held here
    // it is reserveItems.
    TItemReservation claimItemsInHold(const QByteArrayList& items);
    // Reserves the whole database only.
    TItemReservation reserveAll();
    // reserveItemForEdit as a guard: granted, the item is saved and freed at its end.
    TItemEditReservation reserveForEdit(int64_t id, bool showMessage);
    bool isDBFileLocked() const;

    // The journal-skip ID: the item whose intermediate states an operation in many steps keeps
    // out of the change journal; 0 normally. kJournalSkipAll stops every journal line (a
    // database opened for time travel).
    static constexpr int64_t kJournalSkipAll = 0x7FFFFFFF;
    int64_t journalSkipID() const { return m_journalSkipID; }
    void setJournalSkipID(int64_t id) { m_journalSkipID = id; }
    // Selects the item (unless it is current), marks it changed and writes it back: one
    // journal line of its whole state and, with the save-after-write-back flag, a save.
    // Nothing for ID 0 or an item that cannot be selected.
    void rewriteItem(int64_t id);
    // Reserves the item for this workstation in the workstation lock list (and sets the
    // save-after-write-back flag) until saveAndReleaseItem. Refused: shows showEditRejected in
    // its editing form when showMessage is set; false. The caller's lock and bracket stay the
    // caller's.
    bool reserveItemForEdit(int64_t id, bool showMessage);
    // Writes back and saves under the access lock, then frees the item's reservation. When the
    // lock cannot be taken, showSaveFailed and rCannotCreateFile; the reservation stays. A failed
    // save answers its result (shown once); the reservation is freed.
    [[nodiscard]] TStandardResult saveAndReleaseItem(int64_t id);
    // The items whose saveAndReleaseItem found the lock held by another station: still
    // reserved by this workstation, their last save owed.
    const std::vector<int64_t>& itemsLeftReserved() const { return m_itemsLeftReserved; }
    // Saves and frees the items left reserved, without a message when the lock is still
    // refused. True when none is left.
    bool retryItemsLeftReserved();
    // The same only when the access lock can be had at once (nothing waits, nothing is shown):
    // for a timer that gives them back as soon as the other station lets go. True when none is
    // left.
    bool retryItemsLeftReservedWithoutWait();
    // The error box "saving the database failed" with the file name.
    void showSaveFailed() const;

    // The change journal (TWriteBackObserver, TimeBackUnit): told of every write-back of an
    // item after the reload and before the line enters the line list, unless the journal-skip
    // ID names the item; told when an update bracket opens and closes, so that its lines are
    // held until the outermost end. An observer given by pointer is not owned; one given by
    // unique_ptr is owned and freed by closeDB (a closed database has no observer). nullptr
    // detaches it. Holds of an open bracket move from the old observer to the new one.
    void setWriteBackObserver(TWriteBackObserver* observer);
    void setWriteBackObserver(std::unique_ptr<TWriteBackObserver> observer);
    TWriteBackObserver* writeBackObserver() const { return m_writeBackObserver; }

    // ----- links -----------------------------------------------------------------------------
    //
    // Link field "l" + kind (0..255): the linked IDs in decimal, ";"-separated, stored raw.
    // Parts that are not decimal numbers above 0 are skipped when read. By convention the kind
    // is the record class of the linked item; a two-way link of A (class a) and B (class b)
    // stands as B in A's "l" + b and A in B's "l" + a. Kind 10 holds the parent (the first ID
    // counts), kind 11 the children. "o" + ID holds the options of the link to that item: a
    // comma text of key=value, stored like any text field. IDs below 1 give empty results.

    static constexpr int kLinkParent = 10;
    static constexpr int kLinkChildren = 11;
    // The station text of a link operation on an item that cannot be selected.
    static constexpr const char* kNoDatasetStation = "[No Dataset]";

    // Clears the list, then adds the IDs of "l" + kind in stored order.
    void getItemLinks(int64_t id, int kind, TItemList& list);
    // The raw text of "l" + kind.
    QByteArray getLinkField(int64_t id, int kind);
    bool hasLinksOfClass(int64_t id, int kind);
    // True when any link field of the kinds 0..255 holds a value.
    bool hasAnyLinks(int64_t id);
    bool isLinkedTo(int64_t id, int kind, int64_t other);
    int32_t countLinksOfClass(int64_t id, int kind);
    // The ID before the first ";" when it is a number above 0, else 0.
    int64_t getFirstLinkedItem(int64_t id, int kind);
    // As getFirstLinkedItem, but 0 when more follows the first ";".
    int64_t getOnlyLinkedItem(int64_t id, int kind);
    // Adds other to the item's "l" + kind unless it is there; nothing for ID 0 or id == other.
    // True when the field changed.
    bool addOneWayLink(int64_t id, int64_t other, int kind);
    // addOneWayLink for each of the others in their order, with one write of the item's list:
    // a list of hundreds of links is not written again for every link added. The number added.
    int32_t addOneWayLinks(int64_t id, std::span<const int64_t> others, int kind);
    // Removes every occurrence of other; an emptied field stays as "l" + kind with no value.
    bool removeOneWayLink(int64_t id, int64_t other, int kind);
    // removeOneWayLink for each of the others, in one pass over the item's list and with one
    // write of it: the field reads as after the single removals, the parts left in their order.
    // A holder's list of thousands of links is not searched and written again for every one
    // taken back. The number of others that were there.
    int32_t removeOneWayLinks(int64_t id, std::span<const int64_t> others, int kind);
    // In one update bracket: b into a's "l" + kindOfB, a into b's "l" + kindOfA.
    void linkItems(int64_t a, int64_t b, int kindOfA, int kindOfB);
    // In one update bracket: both one-way removals and the options of the pair both ways.
    void unlinkItems(int64_t a, int64_t b, int kindOfA, int kindOfB);
    // The first ID of "l10", else 0.
    int64_t getParentItem(int64_t id);
    // The children of the item's parent (of the item itself when it has none), then the parent
    // and the item when missing; the item's index in the list (-1 when it cannot be selected).
    int32_t getParentAndChildren(int64_t id, TItemList& list);
    // The parent's "l11" gets the child, the child's "l10" the parent (one update bracket).
    void linkParentChild(int64_t parent, int64_t child);
    // Parent 0: the child's current parent.
    void removeFromParent(int64_t parent, int64_t child);
    // Leaves the old parent (when it differs) and links the new one (0: none).
    void setParentItem(int64_t child, int64_t newParent);
    // The same IDs in both link lists of the kind (order aside); two empty lists are equal.
    bool haveSameLinks(int64_t a, int64_t b, int kind);
    // The option's value in the item's "o" + other (decoded).
    QByteArray getLinkSetting(int64_t id, int64_t other, QByteArrayView name);
    // Stores the option, writing "o" + other only when it changed; true when the item exists.
    bool setLinkSetting(int64_t id, int64_t other, QByteArrayView name, const QByteArray& value);
    // Deletes the item's "o" + other when it holds a value; with both also other's "o" + id.
    void deleteLinkSettings(int64_t id, int64_t other, bool both);
    // Makes the wished list (nullptr: none) the item's links of the kind; unless oneWay the
    // wished items get the item under "l" + cls, and dropped items lose it. Reserves the whole
    // database, or when another station works, the item and every ID touched; a refusal sets
    // station to the blocking station and changes nothing. The item is written to the journal
    // once, as a whole. Takes no access lock: the caller holds it. False when nothing was done
    // (station "[No Dataset]" for an item that cannot be selected).
    bool setItemLinks(QByteArray& station, int64_t id, int cls, int kind, const TItemList* wished,
                      bool oneWay);
    // Removes every link of the item both ways (kind 66 only when asked) under the access lock
    // and the reservations; a refusal shows the rejection (editing form). True when every
    // link is gone.
    bool removeAllLinks(int64_t id, bool includeKeyCopies);
    // Makes newID (0: none) the item's only link of the kind, both ways, under the caller's
    // access lock. A refused reservation shows the rejection (saving form) and answers false.
    bool replaceSingleLink(int64_t id, int64_t newID, int cls, int kind);

    // ----- creating, copying and removing ----------------------------------------------------
    //
    // IDs are never reused: a new item gets LastID + 1, an erased item keeps its line as a
    // tombstone (class 99: "i", "c=99", "v=0", "co" former class, "utc" base-32 time of
    // erasing, "ui" erasing user).

    // newItem, then "n" := name and, when not empty, "n2" := name2 (UTF-8).
    int64_t newNamedItem(int cls, const QByteArray& name, const QByteArray& name2);
    // True when an item with that ID exists afterwards (made with the class when it has no
    // line; LastID raised to it). For journal replay.
    bool createItemWithID(int64_t id, int cls);
    // Removes every link but kind 66 and marks the item "v=0"; true when deleted (and for IDs
    // below 1).
    bool deleteItem(int64_t id);
    // deleteItem under the access lock after a reload, with the item reserved (refusal shown),
    // saved at once.
    bool deleteItemWithLocks(int64_t id);
    // Reduces the item to its tombstone; true when erased (and for IDs below 1). An item that
    // is a tombstone already stays as it is.
    bool eraseItem(int64_t id);
    // Erases every deleted item that is not a tombstone yet, under the access lock and the
    // whole-database reservation; the number erased. A refusal is shown unless silent.
    int32_t purgeDeletedItems(bool silent);
    // A copy of the item ("bc", "GUID", "extID", "own" and the links of kinds 5, 10, 11 left
    // out, door links of a cylinder too unless keepDoorLinksOfCylinder; "cnt" := "total";
    // " *Kopie*" added to the name when asked); 0 when nothing was copied.
    int64_t duplicateItem(int64_t id, bool nameSuffix, bool keepDoorLinksOfCylinder);
    // The source's key system, counters and links of kinds 3, 6 and 7 carried to the target;
    // false when the key systems differ, the lock is not available or a link change was refused.
    bool copyLinksAndCounts(int64_t source, int64_t target);
    // The item whose "GUID" equals the GUID: through the ID before its "." first, else the
    // first of the class (0: any class) in ascending order, deleted ones included; 0 when none.
    int64_t findItemByGUID(const QByteArray& guid, int cls);
    // The item with the GUID (made in the class when none has it) with the fields replaced;
    // 0 when none.
    int64_t importItemByGUID(int cls, const QByteArray& guid, const TStringList& fields);
    // Replaces the item's fields by the given ones (stored form "key=value"), keeping its "i",
    // "c", "GUID" and link fields; under the access lock and the item's reservation, saved at
    // once. True when replaced.
    bool replaceItemFields(const TStringList& fields, int64_t id);

    // ----- items and fields ------------------------------------------------------------------

    // Writes back a changed buffer, then loads the item into it; true when it is there.
    bool selectItem(int64_t id);
    // Decoded value as UTF-8; '' for an empty or absent key.
    QByteArray getItemField(int64_t id, QByteArrayView key);
    QString getItemFieldW(int64_t id, QByteArrayView key);
    // True when the stored value is not empty.
    bool hasItemField(int64_t id, QByteArrayView key);
    // The decoded value of the one-letter key.
    QByteArray getItemFieldByChar(int64_t id, char c);
    // Decoded value as number; 0 when empty or not a number.
    int32_t getItemFieldInt(int64_t id, QByteArrayView key);
    // "ks" as number; 0 when absent, not a number or not above 0.
    int64_t getItemKeySystem(int64_t id);
    // "ks" as 32-bit number; 0 when absent, not a number or below 0.
    int32_t getItemKeySystemInt(int64_t id);
    // Sets "ks"; 0 deletes the field.
    void setItemKeySystem(int64_t id, int64_t keySystem);
    // True for an item of the index that exists and is not deleted (no selection).
    bool isItemActive(int64_t id) const;
    // The raw "c" of the item's line; 0 when absent, not a number or outside 0..255.
    int getItemClass(int64_t id);
    QByteArray getItemName(int64_t id);
    // The name of an active item, else ''.
    QByteArray getActiveItemName(int64_t id);
    QByteArray getItemFieldR(int64_t id);
    // Removes the key's line; removing "v" makes the item active again. True when removed.
    bool deleteItemField(int64_t id, QByteArrayView key);
    // Stores the text (UTF-8, or tagged with its code page) in the stored form; the keys
    // "i", "c", "v", the link fields and the tombstone fields are stored raw. True when the
    // item's fields changed.
    bool setItemField(int64_t id, QByteArrayView key, const QByteArray& utf8);
    bool setItemField(int64_t id, QByteArrayView key, const char* utf8) {
        return setItemField(id, key, QByteArray(utf8));
    }
    bool setItemField(int64_t id, QByteArrayView key, const TCodePageString& text);
    bool setItemFieldW(int64_t id, QByteArrayView key, const QString& value);
    bool setItemFieldInt(int64_t id, QByteArrayView key, int32_t value);
    // Only when the text is not empty and the item has no value for the key.
    bool setItemFieldIfEmpty(int64_t id, QByteArrayView key, const QByteArray& utf8);
    // Only when the text is not empty.
    bool setItemFieldIfNotEmpty(int64_t id, QByteArrayView key, const QByteArray& utf8);
    // Only when the decoded current value differs byte for byte.
    bool setItemFieldIfDifferent(int64_t id, QByteArrayView key, const QByteArray& utf8);

    // "ini" fields: the decoded "ini" value is a comma text of name=value settings.
    // ID 0 stands for the settings item.
    QByteArray getIniValue(int64_t id, QByteArrayView name);
    // The logged-in user's value; when empty, the settings item's (nobody logged in: '').
    QByteArray getUserIniValue(QByteArrayView name);
    // True when the item exists (ID 0: the settings item, made when missing).
    bool setIniValue(int64_t id, QByteArrayView name, const QByteArray& value);
    // setIniValue under the access lock after a reload, in an update bracket whose end saves;
    // false when the lock cannot be taken.
    [[nodiscard]] bool setIniValueAndSave(int64_t id, QByteArrayView name, const QByteArray& value);
    // The settings item (class 12); 0 when there is none and none is to be made, or when the
    // access lock is not available.
    int64_t getSettingsItemID(bool create);
    // True when the settings item holds the value afterwards.
    bool setSettingsField(QByteArrayView key, const QByteArray& utf8);

    // The item's stored field lines (key=value in stored form); false when it cannot be selected.
    bool copyItemFieldsTo(int64_t id, TStringList& fields);
    // Every field line followed by CR LF, decoded when asked; none when the item cannot be
    // selected.
    std::optional<QByteArray> getItemAsText(int64_t id, bool decode);
    // The item's fields as comma text (its stored line); none when it cannot be selected.
    std::optional<QByteArray> getItemCommaText(int64_t id);

    // A new item of the class: ID LastID + 1, line "i=ID,c=class", "cd" and "cu" set.
    // 0 without a line list or for a class outside 1..255.
    int64_t newItem(int cls);
    // The item's GUID after the call: kept when set and none is given, else the given one
    // or a new one (ID in hex, ".", the creation moment's 64-bit pattern in hex).
    QByteArray ensureItemGUID(int64_t id, const QByteArray& givenGuid = QByteArray());

    // ----- names, caches and enumeration -----------------------------------------------------
    //
    // Two caches indexed by item ID hold the display name and the long text (text mode 9) of
    // every item. An entry is built on its first use (not at load, so that large files open
    // at the speed of the index) and stays until the item's name fields or class change, the
    // class's builder changes or the file is loaded again. Entries of items without a line
    // and IDs beyond the index are empty. Reading a name or text never selects an item: the
    // record buffer is neither written back nor replaced. IDs below 1 give empty results.

    // Builders of a class (nullptr: none). Without a name builder the display name is the
    // decoded "n"; without a text builder the text is the display name. Setting a builder
    // drops the cached entries of the class.
    void setNameBuilder(int cls, TNameBuilder builder);
    TNameBuilder nameBuilder(int cls) const { return m_nameCache.nameBuilder(cls); }
    void setTextBuilder(int cls, TTextBuilder builder);
    // setTextBuilder, returning the previous builder.
    TTextBuilder swapTextBuilder(int cls, TTextBuilder builder);
    TTextBuilder textBuilder(int cls) const { return m_nameCache.textBuilder(cls); }

    // Name cache entry := the class's name builder's text from the given fields, or their
    // decoded "n" when the class has none.
    void updateNameCacheEntry(int64_t id, int cls, const QByteArrayList& fields);
    // Long-text cache entry := buildItemText(id, false, 9).
    void updateTextCacheEntry(int64_t id);
    // Both entries of the item in the record buffer (class from its raw "c").
    void refreshCurrentItemCaches();
    // Both entries become empty (an erased item).
    void clearCacheEntries(int64_t id);
    // Every long text is built again on its next use.
    void rebuildTextCache();
    // The long texts of every item of the class (deleted ones included) are built again.
    void rebuildTextCacheOfClass(int cls);

    // The class's text builder's text in the mode; the display name when the class has none
    // or the item has no line; '' for an item that is not active when onlyActive is set.
    QByteArray buildItemText(int64_t id, bool onlyActive, uint8_t mode);
    // The display name; '' beyond the cache.
    QByteArray getCachedName(int64_t id);
    // The display name of an active item, else ''.
    QByteArray getCachedNameIfActive(int64_t id);
    // The long text; '' beyond the cache, or for an item that is not active when onlyActive.
    QByteArray getCachedText(int64_t id, bool onlyActive);

    // Enumeration reads only the class and active arrays. The list is cleared first; IDs come
    // in ascending order. False without a database or when the list cannot be given room.
    // Every item of the class, deleted ones included.
    bool fillItemsOfClass(int cls, TItemList& list);
    std::unique_ptr<TItemList> newItemListOfClass(int cls);
    // The active items of the class.
    bool fillActiveItemsOfClass(int cls, TItemList& list);
    // Every ID with an item (a class other than 0), optionally only the active ones.
    bool fillAllItems(TItemList& list, bool onlyActive);
    // The lowest active ID of the class; 0 for class 0 or none.
    int64_t firstActiveItemOfClass(int cls) const;
    int32_t countActiveItemsOfClass(int cls) const;
    int32_t countActiveItemsInList(const TItemList& list) const;
    // The number of items of the class (deleted ones included) at its last full enumeration,
    // raised by one for each item of the class made since; -1 while not known.
    int32_t classCountHint(int cls) const { return m_nameCache.classCountHint(cls); }
    // Raises a known hint by one (called when an item of the class is made).
    void raiseClassCountHint(int cls) { m_nameCache.raiseClassCountHint(cls); }
    // Clears the list and adds the display name (UTF-8) of every active item of the class,
    // ascending, with the ID as the line's object (itemIDFromObject).
    void fillStringsWithClassNames(TStringList& list, int cls);
    // The first active item of the class, other than excludedID, whose decoded "n" in upper
    // case equals the trimmed name in upper case; 0 when none.
    int64_t findItemByName(const QString& name, int cls, int64_t excludedID);
    // The first active item (class 0: of any class) whose decoded field equals the value
    // (UTF-8); without exact both are compared in upper case; 0 when none.
    int64_t findItemByField(int cls, QByteArrayView key, const QByteArray& value, bool exact);
    // The first ID of the list whose decoded field equals the value byte for byte; 0 when none.
    int64_t findItemInListByField(const TItemList& list, QByteArrayView key, const QByteArray& value);
    // The display names of the list's IDs, each after a CR; empty names are skipped. After
    // maximum + 1 names the next one is replaced by "..." and the text ends.
    QByteArray getItemNamesText(const TItemList& list, int32_t maximum);
    // One line (ended by CR) for every item, deleted ones included, whose "extID" repeats an
    // earlier item's: "Ext.ID. " + the ID text + " :   " + its name + "  <=>  " + the first
    // item's name.
    QByteArray reportDuplicateExtIDs();
    // Room for count more items (count above 4) in the line list, the index and the caches.
    void reserveCapacity(int32_t count);

    // ----- state -----------------------------------------------------------------------------

    const QString& folder() const { return m_folder; }
    const QString& title() const { return m_title; }
    const QString& extension() const { return m_extension; }
    const QByteArray& appName() const { return m_appName; }
    int32_t lastID() const { return m_lastID; }
    int32_t loadState() const { return m_loadState; }
    // The opener sets 1 after a failed open and 4 for time travel.
    void setLoadState(int32_t state) { m_loadState = state; }
    bool isLoaded() const { return m_loaded; }
    bool isModified() const { return m_modified; }
    void setModified() { m_modified = true; }
    bool isNewFile() const { return m_newFile; }
    // The item ID of the user who acts on this database (0: nobody is logged in), set by the
    // login: it signs new items ("cu"), tombstones ("ui") and journal lines, and chooses the
    // user's settings. It stays through closing and opening.
    int64_t actingUserID() const { return m_actingUserID; }
    void setActingUserID(int64_t id) { m_actingUserID = std::max<int64_t>(id, 0); }
    bool hasDatabaseError() const { return m_databaseError; }
    // True after a reload could not read a changed file: the image in memory is older than
    // the file, and saving is refused until a later reload succeeds.
    bool isImageStale() const { return m_imageStale; }
    int32_t reloadCounter() const { return m_reloadCounter; }
    // How often the file's whole content was read (loads and checks of its digest).
    uint64_t fileReadCount() const { return m_fileReads; }
    int32_t changeCounter() const { return m_changeCounter; }
    int32_t updateNesting() const { return m_updateNesting; }
    bool saveAfterWriteBack() const { return m_saveAfterWriteBack; }
    void setSaveAfterWriteBack(bool on) { m_saveAfterWriteBack = on; }
    const platform::FileStamp& fileStampOfImage() const { return m_stamp; }
    int32_t saveMethodCache() const { return m_saveMethod; }

    // The image.
    const TAdaLineList& lines() const { return m_lines; }
    bool hasLines() const { return m_haveLines; }
    // The index: line of an item (-1 none), its class (0 none); ID 0..lastID.
    int32_t lineOfItem(int64_t id) const;
    uint8_t classOfItem(int64_t id) const;
    int32_t indexSize() const { return static_cast<int32_t>(m_index.line.size()); }

    // The edit buffer.
    int64_t currentID() const { return m_currentID; }
    // True while an edit is not yet written back into the line list (the current item's, or
    // one set aside inside an update bracket).
    bool isCurrentChanged() const { return m_currentChanged || !m_setAside.empty(); }
    // The stored field lines of an item whose changes are not yet written back (the current
    // item's buffer or one set aside); nullptr for every other item.
    const QByteArrayList* unwrittenFieldsOf(int64_t id) const;
    // How many changed items wait inside the bracket to be written back (for tests).
    int32_t itemsSetAside() const { return static_cast<int32_t>(m_setAside.size()); }
    // Changed items kept aside at most inside a bracket; the one kept longest goes back first.
    static constexpr size_t kMaxSetAside = 64;

private:
    struct Index {
        std::vector<int32_t> line;
        std::vector<uint8_t> cls;
        std::vector<uint8_t> active;
    };

    bool openDBWithExtension(const QString& folder, const QString& title, const QString& extension,
                             const QByteArray& appName);
    // vLines: when given, the lines that hold a "v=" pair (TAdaLineList::TFileScan).
    TStandardResult readAdaFile(TAdaLineList& target, std::vector<int32_t>* vLines = nullptr);
    bool buildIndex(TAdaLineList& lines, int32_t& lastID, Index& index, QString& problem,
                    const std::vector<int32_t>* vLines = nullptr) const;
    void reportReadFailure(TStandardResult code, const QString& detail);
    void reportLoadProblem(const QString& detail);
    void showDBErrorBox(const QString& text) const;
    void statusMsg(int32_t level, TStandardResult code, const char* where,
                   const QByteArray& detail = {}) const;
    // The file name of the reports and its UTF-8 form, kept converted.
    mutable QString m_statusFileName;
    mutable QByteArray m_statusFileNameUtf8;
    // Writes the lines to a new file at path and syncs it, together with syncBeside when set.
    bool writeLinesToFile(const QString& path, TResultRec& rec, const std::function<bool()>& syncBeside);
    bool keepBackupOf(const QString& target, TResultRec& rec);
    // The temporary file of a save of target: "<target>.~<station>.<process>.tmp".
    static QString saveTempName(const QString& target);
    // The same name with another ending of four characters: ".new" for the backup being made,
    // ".bak" for the old backup on its way out.
    static QString saveSideName(const QString& target, QLatin1String ending);
    // Removes temporary files of saves of this database left by processes of this station
    // that no longer run.
    void removeSaveLeftovers();

    // Whether the file (now) is still the state the image was read from or saved as. Equal
    // stamps within one time-stamp tick are checked by a digest of the content, unless nobody
    // else held the access lock since the image was known to be the file.
    bool fileMatchesImage(const platform::FileStamp& now);
    // The hold of the access lock in which the image was last found to be the file's state, or
    // written as it. While this process holds the lock without a break and no writer in this
    // process wrote the file, nobody can have changed it (every writer saves under the lock),
    // so the reloads and the save of one locked operation need not look at the file again.
    struct THoldMark {
        const TAccessProtection* protection = nullptr;
        uint64_t releases = 0;
        uint64_t writes = 0;
        std::optional<quint64> queueTicket; // the number the hold drew in the lock's queue
    };
    std::optional<THoldMark> currentHold() const;
    // The file's stamp and digest as the image was read or saved, in that hold of the lock.
    void noteImageStamp(const platform::FileStamp& stamp, quint64 digest, std::optional<THoldMark> hold);
    bool checkedInThisHold() const;
    // This station's changes since the last save go over the newly read lines: items whose
    // lines were written back or made, and header values set. An item made here whose ID
    // another station has given meanwhile gets the next free ID.
    void reapplyPendingChanges(TAdaLineList& staged, Index& index, int32_t& lastID);
    void markItemPending(int64_t id, bool made);
    void clearPendingChanges();

    // Makes the item current unless it is; false when it cannot be selected.
    bool ensureCurrent(int64_t id);
    // Index of the buffer's field line of the key (getValue rule); -1 when absent.
    int bufferIndexOf(QByteArrayView key) const;
    QByteArray bufferValue(QByteArrayView key) const;
    bool isRawKey(QByteArrayView key) const;
    bool setStoredValue(QByteArrayView key, const QByteArray& stored);
    // Keeps the class and active arrays in step with "c" and "v" of the buffer.
    void syncIndexFromBuffer(QByteArrayView key);

    // Changed items set aside inside an update bracket. Selecting another item inside a
    // bracket keeps the changed buffer as it is, parsed, instead of writing it back: an
    // operation that goes back and forth between a few records (a booking changes the key, its
    // holder and its cabinet for every key; a cabinet's line holds a setting for each of its
    // thousands of keys) writes each of them once, at the bracket's end, not once per step. So
    // the change journal holds one line per item and bracket as well. Every reader of a line
    // asks unwrittenFieldsOf first; the set-aside items are written back before anything reads
    // or replaces the line list as a whole (a reload that merges, a save, a new item), when the
    // outermost bracket ends, and the oldest when more than kMaxSetAside wait. A bracket thrown
    // away restores the set-aside items as they were when it began.
    struct TSetAside {
        int64_t id = 0;
        QByteArrayList fields;
    };
    bool canSetAside() const;
    // Writes the changed buffer's fields into the item's line: one journal line, the undo note,
    // the pending mark. False (reported) when the item has no line any more.
    bool writeBackFields(int64_t id, const QByteArrayList& fields);
    // Writes back every set-aside item (in the order they were set aside); false when one
    // failed.
    bool writeBackSetAside();
    const TSetAside* findSetAside(int64_t id) const;
    // Reads a field of an item's line without selecting it (for the save method).
    QByteArray peekRawField(int64_t id, QByteArrayView key) const;
    void growIndexTo(int32_t lastID);
    QByteArray settingsIniText(int64_t id);

    // Names, caches and enumeration.
    // Grows the caches to the index; false for an ID outside the index.
    bool ensureCacheSlot(int64_t id) {
        if (id < 1 || id >= indexSize()) return false;
        m_nameCache.growTo(static_cast<size_t>(indexSize()));
        return true;
    }
    // The item's stored field lines: the buffer for the current item, else its line; empty
    // without a line.
    QByteArrayList fieldsOfItem(int64_t id) const;
    bool hasItemLine(int64_t id) const;
    QByteArray computeName(int64_t id);
    // Names and long texts of every item of the image; stops when a builder reloaded the
    // database (that load filled its own).
    void fillCachesOfLoad();
    QByteArray computeText(int64_t id, uint8_t mode);
    // The decoded value of a field without selecting the item (raw keys stay raw).
    QByteArray peekDecodedField(int64_t id, QByteArrayView key) const;
    bool fillClassItems(int cls, bool onlyActive, TItemList& list);

    // The undo image of the open brackets. Every change of the image inside a bracket first
    // notes the state it replaces: an item's line (or that it had none) at its first change
    // within the innermost bracket, a header value likewise. Thrown away, a bracket puts the
    // noted states back in reverse order; committed, its notes belong to the bracket around it.
    struct TUndoItem {
        int64_t id;
        TSharedLine line; // shares the image's bytes: noting a change copies no line
        bool hadLine;     // false: made inside the bracket
        bool wasPending;  // changed here and not yet saved when noted
        bool wasMade;
    };
    struct TUndoHeader {
        QByteArray name;
        QByteArray value;
        bool hadLine;
        bool wasPending;
    };
    struct TSavepoint {
        size_t items = 0;
        size_t headers = 0;
        size_t pendingHeaderNames = 0;
        int32_t lastID = 0;
        bool modified = false;
        uint32_t serial = 0;
        // The edit buffer as it was.
        int64_t currentID = 0;
        QByteArrayList buffer;
        bool currentChanged = false;
        std::vector<TSetAside> setAside;
    };
    void noteItemChange(int64_t id);
    void noteHeaderChange(QByteArrayView name);
    void rollbackToSavepoint();
    // A reload inside a bracket: states noted from the file before are replaced by the file's
    // newer ones, and items made here that moved to another ID are followed.
    void adjustUndoToReload(const TAdaLineList& staged, const Index& index, int32_t fileLastID);
    void moveUndoItem(int64_t from, int64_t to);
    std::vector<TSavepoint> m_savepoints;
    std::vector<TUndoItem> m_undoItems;
    std::vector<TUndoHeader> m_undoHeaders;
    std::vector<uint32_t> m_undoSerialOfItem; // the savepoint that noted the item last
    uint32_t m_nextSavepointSerial = 0;

    // Update bracket/locking, links, creating/removing.
    friend class TItemReservation;
    friend class TUpdateBracket;
    void releaseReservation(TItemReservation& reservation);
    // The decoded "GUID" of an item, read without selecting it.
    QByteArray storedGUIDOf(int64_t id) const;

    // Names and caches: emptied at every load and when an item's name fields or class change.
    TItemNameCache m_nameCache;

    // File.
    QString m_folder; // with trailing '/'
    QString m_title;
    QString m_extension = QStringLiteral(".ada");
    QByteArray m_appName;
    platform::FileStamp m_stamp;
    std::optional<THoldMark> m_checkedInHold;
    // The stamp lay within one time-stamp tick of its reading: the content digest decides.
    bool m_stampAmbiguous = false;
    quint64 m_stampDigest = 0;
    // The hold in which the image was last known to be the file's state.
    std::optional<THoldMark> m_stampHold;
    uint64_t m_fileReads = 0;
    quint64 m_lastWrittenDigest = 0;

    // Image.
    TAdaLineList m_lines;
    bool m_haveLines = false;
    int32_t m_lastID = 0;
    Index m_index;

    // State.
    bool m_loaded = false;
    int32_t m_loadState = lsNormal;
    bool m_databaseError = false;
    bool m_modified = false;
    bool m_newFile = false;
    bool m_imageStale = false;
    bool m_readFailureShown = false;
    int32_t m_saveMethod = 0; // 0 unknown, 1 with ".bak", 2 direct
    int32_t m_reloadCounter = 0;
    int32_t m_changeCounter = 0;
    int64_t m_settingsItemID = 0;
    int32_t m_updateNesting = 0;
    QDateTime m_commitMoment;
    bool m_saveAfterWriteBack = true;
    std::vector<int64_t> m_itemsLeftReserved;

    int64_t m_actingUserID = 0;

    // Changes of this station not yet in the file (see reapplyPendingChanges).
    TPendingItems m_pendingItems;
    std::vector<QByteArray> m_pendingHeaderNames;

    // Update bracket/locking: the journal.
    int64_t m_journalSkipID = 0;
    TWriteBackObserver* m_writeBackObserver = nullptr;
    std::unique_ptr<TWriteBackObserver> m_ownedObserver;
    TSaveProgress m_saveProgress;

    // Edit buffer.
    QByteArrayList m_buffer;
    int64_t m_currentID = 0;
    bool m_currentChanged = false;
    // Changed items set aside inside the bracket, the oldest first.
    std::vector<TSetAside> m_setAside;
};

// The saves of the database tell their steps to progress while the scope lasts; the one told
// before comes back at its end.
class [[nodiscard]] TSaveProgressScope {
public:
    TSaveProgressScope(TMiniDB& db, TMiniDB::TSaveProgress progress)
        : m_db(db), m_before(db.setSaveProgress(std::move(progress))) {}
    ~TSaveProgressScope() { m_db.setSaveProgress(std::move(m_before)); }
    TSaveProgressScope(const TSaveProgressScope&) = delete;
    TSaveProgressScope& operator=(const TSaveProgressScope&) = delete;

private:
    TMiniDB& m_db;
    TMiniDB::TSaveProgress m_before;
};

// Every TMiniDB object that exists.
const std::vector<TMiniDB*>& gMiniDBList();

// Told by the destructor of every TMiniDB, after it closed: units of higher layers that keep
// state per database (caches keyed by the database) let go of it. Hooks run in the order they
// were added.
using TMiniDBFreedHook = void (*)(TMiniDB& db);
// Adds the hook; the same hook again is ignored. False when the table of hooks is full.
bool addMiniDBFreedHook(TMiniDBFreedHook hook);
void removeMiniDBFreedHook(TMiniDBFreedHook hook);

// ---------------------------------------------------------------------------------------------
// Update bracket/locking: the standard messages when another workstation blocks a change

// The rejection: "saving was refused" (savingForm) or "editing was refused", then the station
// that edits a concerned record (cut before its instance suffix "@@"), or for an empty station
// or "*" that no write access could be reserved, and "please try again later". Error box. A
// "[taken]" station text (ItemLockUnit.h) says that this station's own reservation was taken or
// freed elsewhere meanwhile; entriesKept adds that what was entered is kept for a save again.
void showEditRejected(const QByteArray& station, bool savingForm, bool entriesKept = false);
// The whole database cannot be reserved: wait until the input at that station is finished.
void showNoExclusiveAccess(const QByteArray& station);

} // namespace clavora
