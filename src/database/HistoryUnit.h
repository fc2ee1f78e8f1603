#pragma once
// The journal of a client database: one text line per creation, deletion, renaming, count
// change, stock-taking, login, key movement and handover document, in one file per calendar
// year beside the database ("Log2025.alg", or "Log-North 2025.alg" for the client North).
// Every line is written enciphered through the log files (LogFilesUnit); readers get plain
// lines back.
//
// An entry line is a comma text of key=value items, "a=" and the entry kind first, the keys
// in a fixed order per kind (see the writers). An item holding a character <= 32, '"' or ','
// is quoted. Records are named by object references "c=<class>;i=<id>;n=<name>", the name
// with ';' replaced by ',' and then scrambled (scrambleChars). The user reference (key u) is
// the reference of the logged-in user without its "c=1;" part.
//
// Lines are addressed by tags: (year << 19) | line index, for indexes below 2^19 (a line
// further down gets the tag 0). Deleting lines therefore blanks them, so that the tags of the
// other lines stay valid.
//
// Texts are UTF-8 (names, values, comma texts) unless a type says otherwise; lines taken from
// the log files carry their code page.
#include "database/TypesUnit.h"
#include "foundation/BasicsUnit.h"
#include "foundation/ListUnit.h"
#include "platform/OsFile.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace clavora {

class TLogFile;
class TLogFilesList;
class TMiniDB;
class TStringList;

// ---------------------------------------------------------------------------------------------
// Records

// One decoded object reference.
struct THistoryDataTermRec {
    int64_t id = 0;
    uint8_t cls = 0;
    QByteArray name; // unscrambled
};

// One decoded line, filled by the journal page.
struct THistoryLineInfoRec {
    QByteArray d;
    QByteArray a;
    QByteArray emb;
    THistoryDataTermRec object;      // o
    THistoryDataTermRec counterpart; // src when src names a person, else dest
    THistoryDataTermRec user;        // u
};

void clearHistoryDataTerm(THistoryDataTermRec& rec);
void clearHistoryLineInfo(THistoryLineInfoRec& rec);

// ---------------------------------------------------------------------------------------------
// Entry lines

// One entry being built: "a=" + kind first, then the keys in the order they are set.
class THistoryEntry {
public:
    explicit THistoryEntry(const QByteArray& kind);
    // key=value, written even when the value is empty.
    void set(const char* key, const QByteArray& value);
    // key=value, left out when the value is empty.
    void setWhenSet(const char* key, const QByteArray& value);
    const QByteArrayList& items() const { return m_items; }
    QByteArray commaText() const;

private:
    QByteArrayList m_items;
};

// The value of the key in a line's comma-text items; '' when absent.
QByteArray historyItemValue(const QByteArrayList& items, QByteArrayView key);

// The object reference "c=<class>;i=<id>;n=<scrambled name>".
void historyObjectRef(QByteArray& out, uint8_t cls, int64_t id, const QByteArray& name);
QByteArray historyObjectRef(uint8_t cls, int64_t id, const QByteArray& name);
// The reference of an item of the journal's database (setHistoryDatabase): its class and its
// cached display name looked up; class 0 and no name without a database.
void historyObjectRefOfItem(QByteArray& out, int64_t id);
// Splits a reference: id from "i" (0 unless a number above 0), class from "c" (0 unless
// 0..255), name from "n" unscrambled. An empty text gives an empty record.
void parseHistoryObjectRef(QByteArrayView text, THistoryDataTermRec& rec);

// The user reference of a software user: its object reference without "c=1;".
QByteArray historyUserRefOf(int64_t userId, const QByteArray& name);

// "Trans" + the transfer-mode character ('0' + the mode).
QByteArray historyTransferKind(TransferModeType mode);
// The mode of a tt value: the sixth character minus '0' when the text has at least 6
// characters and starts with "Trans"; else 0.
int transferModeFromTt(QByteArrayView tt);

// ---------------------------------------------------------------------------------------------
// The journal's location and state

// The log files of the journal, one per year (named by the four-digit year). Lives for the
// whole run; the journal page, the transfer code and the tools bracket batches with its hold.
TLogFilesList& historyLog();

// Empties the years list and sets the journal folder (the client's data folder).
void setHistoryDataFolder(const QString& folder);
// Empties the years list and sets the file-name prefix ("Log" or "Log-<client> ").
void setHistoryLogSubfolder(const QString& prefix);
const QString& historyDataFolder();
const QString& historyFilePrefix();
// The prefix of a client's journal files: "Log", or "Log-" + name + " " for a named client.
QString historyPrefixOfClient(const QByteArray& clientName);
// setHistoryLogSubfolder with the prefix of the current client of the client register.
void setHistoryLogSubfolderOfCurrentClient();

// While on, every journal line is dropped before it is queued or buffered: the demo's invented
// records never reach a journal file, and no line waits to be written. Setting the data folder
// (a database opened anew) switches it off.
void setHistoryDiscarding(bool discard);
bool historyDiscarding();

// The database whose items historyObjectRefOfItem names (not owned; the opener sets it for
// each client it opens). The year files are appended to, read and rewritten under this
// database's access protection (the default protection while none is set).
void setHistoryDatabase(TMiniDB* db);
TMiniDB* historyDatabase();

// The user reference written as key u ('' : none). Set by the login.
void setHistoryUserRef(const QByteArray& userRef);
const QByteArray& historyUserRef();

// Appends one line to the year's file inside a hold of the log list. The years list is
// rebuilt when it has been built and the year lies outside it (older than the oldest year or
// newer than the current one; a year that is no number counts as the current year).
void writeHistoryLine(const QByteArray& year, const TCodePageString& line, bool encipher);
void writeHistoryLine(const QByteArray& year, const QByteArray& utf8Line, bool encipher);

// Journal lines of a change that is not saved yet. While a queue is open, every line the
// writers here would write (writeHistoryLine and the log* writers) waits in it; the outermost
// queue writes them all when its change was saved, and a queue that ends without that drops
// the lines written since it opened. Queues nest: an inner queue kept hands its lines to the
// one around it.
class [[nodiscard]] THistoryLineQueue {
public:
    THistoryLineQueue();
    // Not kept: the lines since it opened are dropped.
    ~THistoryLineQueue() { drop(); }
    THistoryLineQueue(const THistoryLineQueue&) = delete;
    THistoryLineQueue& operator=(const THistoryLineQueue&) = delete;
    // The change was saved: the lines stay (the outermost queue writes them now).
    void keep();
    // The change was thrown away: the lines since this queue opened are dropped.
    void drop();

private:
    bool m_open = true;
};
// The number of queues open.
int historyLineQueueDepth();

// The journal lines of a save. Their "utc" becomes the save's moment (the commit's, when a
// bracket saves), the moment the change journal's lines of the records it saves carry too.
// A process that stops between a save and the append of its lines must not lose them, nor
// leave lines of a save that never reached the file:
// - when lines wait in the queue for a save of the journal's database, the save carries a
//   random token in its header value "JournalSaves", which keeps the tokens of the saves whose
//   pending files are still there, newest last;
// - before the save's rename the lines go to a pending file beside the journal
//   ("<prefix>.~<run tag>.<token>.alp"): written whole before the database's temporary file,
//   and it and its folder's entry synced in the same wait as that file, so that no power cut
//   keeps the rename without it;
// - after the rename (and the sync of the folder) they are appended; the year files are
//   synced in the background, and once they are on the disk the pending file goes;
// - the first station that meets the pending file of an ended run (RunProofUnit.h), at its
//   start or in a journal save of its own, appends its lines when the database holds its
//   token, leaving out lines the year file already has after the place they were to go, and
//   drops the others, however many saves came between.
// (Earlier versions kept the last kJournalSaveTokens tokens; the constant stays for them.)
constexpr int kJournalSaveTokens = 256;
class [[nodiscard]] THistorySave {
public:
    // Active when lines wait in the queue, db is the journal's database and the journal has a
    // folder.
    explicit THistorySave(const TMiniDB& db);
    // A save that did not reach saved(): its pending file goes (the lines stay queued and go
    // with their change).
    ~THistorySave();
    THistorySave(const THistorySave&) = delete;
    THistorySave& operator=(const THistorySave&) = delete;

    bool active() const { return m_active; }
    const QByteArray& token() const { return m_token; }
    // Under the access lock: settles the pending files of ended runs and answers the header
    // value with this save's token added and the tokens of saves whose files are gone dropped.
    QByteArray tokensWith(const QByteArray& header) const;
    // Before the database's temporary file is written: the pending file, written whole but
    // not synced; false when it was not (the save must not go on).
    bool writePending();
    // Brings the pending file and its folder's entry to the disk; false when that failed (the
    // save must not go on).
    // Runs on a thread of its own, beside the sync of the database's temporary file.
    bool syncPending();
    // After the rename: the queued lines are appended now; their year files are synced in the
    // background, and the pending file goes once they are on the disk.
    void saved();

private:
    bool m_active = false;
    bool m_saved = false;
    QByteArray m_token;
    QString m_pendingFile;
    QString m_folder; // the pending file's folder
    platform::OsFile m_pending;
};
// Waits until the year files of every save are synced in the background and their pending
// files are gone (or kept, when a sync failed).
void waitForHistorySyncs();
// The lines the pending files of ended runs (this process's own included) hold for saves the
// database has: appended (under the database's access lock), every pending file of them gone.
// Returns the number of lines appended; -1 when the lock was refused (the files stay for the
// next station that meets them).
int replayHistoryPendingLines(TMiniDB& db);
// Test seam: the process stops right after a save's rename, before its lines are appended
// (they stay in the pending file only). Returns the previous setting.
bool setHistoryStopAfterRename(bool on);

// The writers: each builds its entry, stamps it with the local time (d) and the UTC time
// (utc) and writes it to the year of d. Names, stock, remark texts are UTF-8.
//   New:   d, o, u*, stock*, utc          Del:   d, o, u*, utc
//   Total: d, o, u*, cnt, stock, utc      Inv:   d, o, utc, u*, stock, r*
//   Ren:   d, o (new name), oldName, u*, utc
//   Login: d, o, u*, utc                  Pdf:   tt, utc, lig, pdfg, pdfdate, sqnr*
// (* only when not empty).
void logHistoryNew(uint8_t cls, int64_t id, const QByteArray& name, const QByteArray& stock);
void logHistoryDel(uint8_t cls, int64_t id, const QByteArray& name);
void logHistoryTotal(uint8_t cls, int64_t id, const QByteArray& name, int32_t cnt, const QByteArray& stock);
void logHistoryInv(uint8_t cls, int64_t id, const QByteArray& name, const QByteArray& stock,
                   const QByteArray& remark);
void logHistoryRename(uint8_t cls, int64_t id, const QByteArray& oldName, const QByteArray& newName);
void logHistoryLogin(uint8_t cls, int64_t id, const QByteArray& name);
// Writes nothing when lig or pdfg is empty. The year is that of the moment of writing; the
// document joins that year's PDF index when the index has been built.
void logHistoryPdf(const QByteArray& lig, const QByteArray& pdfg, const QByteArray& pdfdate,
                   const QByteArray& sqnr, TransferModeType mode);

// The years that have a journal file, oldest first, each followed by CR LF except the last,
// always ending with the current year; at most 30 years back. Rebuilt by
// buildHistoryYearsList; '' until built.
void buildHistoryYearsList();
const QByteArray& historyYears();
std::vector<int> historyYearNumbers();
// The current year of the last build (or of unit start); the oldest year found, 0 while the
// years list has not been built.
int historyCurrentYear();
int historyOldestYear();

// For tests: closes and forgets every journal file and sets the unit back to its start.
void resetHistoryUnit();

// ---------------------------------------------------------------------------------------------
// Searching and maintenance

constexpr int kHistoryTagIndexBits = 19;
constexpr int32_t kHistoryTagIndexMask = (1 << kHistoryTagIndexBits) - 1;

// The tag of a line; 0 for an index of 2^19 or more (or below 0).
constexpr int32_t makeHistoryLineTag(int year, int index) {
    return index < 0 || index > kHistoryTagIndexMask
               ? 0
               : static_cast<int32_t>((static_cast<uint32_t>(year) << kHistoryTagIndexBits) |
                                      static_cast<uint32_t>(index));
}
constexpr int historyTagYear(int32_t tag) {
    return tag >> kHistoryTagIndexBits;
}
constexpr int historyTagIndex(int32_t tag) {
    return tag & kHistoryTagIndexMask;
}
// A string list carries the tag (or a record ID) of each line as the line's object.
inline TObject* historyNumberToObject(int64_t n) {
    return reinterpret_cast<TObject*>(static_cast<intptr_t>(n));
}
inline int64_t historyNumberFromObject(const TObject* object) {
    return static_cast<int64_t>(reinterpret_cast<intptr_t>(object));
}

// "=c=<class>;" (left out for class 0) + "i=<id>;" (left out for id 0). With a class the key
// matches every reference to the record (o=, src=, dest=, u2=); without one it also matches
// the user reference.
void historyObjectSearchKey(QByteArray& out, uint8_t cls, int64_t id);
// True when the line names the key (see historyObjectSearchKey; an empty key matches all).
bool historyLineHasKey(QByteArrayView line, QByteArrayView key);

// Adds every line of the year's file (first four characters of year) that names the record
// (every line when class and id are 0) to strings, each with its tag as object. The strings
// are not cleared.
void findHistoryLines(uint8_t cls, int64_t id, const QByteArray& year, TStringList* strings);
// The same for every year of the years list, oldest first (built when empty).
void findHistoryLinesAllYears(uint8_t cls, int64_t id, TStringList* strings);
// The line of a tag; '' for a tag not above 0, a year below 1900 or an index beyond the file.
void getHistoryLineByTag(TCodePageString& out, int32_t tag);
// Blanks the lines of the tags that belong to the year and exist, under the access lock,
// and writes the file back. The number of lines blanked (a tag given twice counts twice);
// 0 when the journal is not writable or the lock cannot be had.
int deleteTaggedHistoryLines(const QByteArray& year, std::span<const int32_t> tags);
// Fills strings with the distinct names of records of the class that occur in the journal
// (o, src, dest, u, u2; the first that matches in each line), whose upper-case name holds the
// filter, sorted by name, each with its record ID as object.
void collectObjectHistory(uint8_t cls, const QString& filter, TStringList* strings);

// ---------------------------------------------------------------------------------------------
// The handover-PDF index of a year

// One handover document of a transfer entry.
class TPdfGuidAndLineGuid : public TObject {
public:
    QUuid lineGuid; // lig
    QUuid pdfGuid;  // pdfg
    QByteArray pdfDate;
    int32_t transferMode = 0; // from tt
};

class TFoundPdfGuidsList;

// The PDF index of one year, kept in the year file's user slot until the file is read again.
class TPdfGuidStore : public TTypedObjectList<TPdfGuidAndLineGuid> {
public:
    // A new entry when the store, lig and pdfg are given and both are GUIDs other than all
    // zero; else nullptr.
    static TPdfGuidAndLineGuid* addEntry(TPdfGuidStore* store, QByteArrayView lig, QByteArrayView pdfg,
                                         const QByteArray& pdfDate, int32_t mode);
    // The entries of the line GUID; nullptr when none.
    static std::unique_ptr<TFoundPdfGuidsList> findByLineGuid(const TPdfGuidStore* store,
                                                              const QUuid& lineGuid);
};

// Entries found by a lookup; not owning (the stores own them).
class TFoundPdfGuidsList : public TTypedObjectList<TPdfGuidAndLineGuid, TObjectList> {
public:
    // The first entry of the mode; an overview of return or issue also answers return or
    // issue. nullptr for an absent or empty list or no match.
    static TPdfGuidAndLineGuid* findByTransferMode(const TFoundPdfGuidsList* list, int32_t mode);
};

// The text as a GUID (with or without braces); false for no GUID or an all-zero one.
bool historyTextToGuid(QByteArrayView text, QUuid& guid);
// The year's PDF index (built when missing, the file synchronised first); nullptr without file.
TPdfGuidStore* historyPdfStore(TLogFile* file);
// Builds the index of a year file anew from its "a=Pdf," lines; true when it has an entry.
// A file without lines keeps its index.
bool loadPdfGuidStore(TLogFile* file);
// The index entries of a transfer entry's line GUID over the years 2021 up to now; nullptr
// when the text is no GUID or nothing is found.
std::unique_ptr<TFoundPdfGuidsList> findPdfsOfHistoryLine(QByteArrayView lig);

// The stored-receipt finder of the shell: the path of the stored document of a PDF GUID
// ("{8-4-4-4-12}", upper case) and its date; '' when there is none.
using THandoverPdfFinder = std::function<QString(const QString& pdfGuidText, const QByteArray& pdfDate)>;
// Installs the finder (an empty function removes it); returns the previous one.
THandoverPdfFinder setHandoverPdfFinder(THandoverPdfFinder finder);
// Adds the paths of the handover documents of every transfer whose src or dest is the
// person, each once. Stops with an empty list when the program is ending.
void collectHandoverPdfPaths(int64_t personId, QStringList* paths);

// Copies every year file of the years list into the folder (made when missing), under the
// access lock; years without a file are passed over. False when the folder cannot be made,
// the lock cannot be had or a copy failed.
bool copyHistoryFilesTo(const QString& folder);

// The name written in place of an erased person's name: "(deleted)" scrambled.
QByteArray historyReplacementName();
// Replaces the person's name in every journal file from 30 years back to 10 years ahead that
// exists: in o, src, dest and u2 references to the person, and drops oldName of lines whose
// o is the person. Each file is read and written back under the access lock. False when a
// file could not be written or the program is ending.
bool anonymizePersonInHistory(int64_t personId);

} // namespace clavora
