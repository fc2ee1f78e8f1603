#pragma once
// Time travel: the monthly change journal, the monthly snapshots, the replay of a journal on
// a snapshot, and the start of a second program instance that shows a past state.
//
// Every write-back of an edited item appends the item's whole new state to the journal of the
// UTC month: "TimeTravel/yyyy/yyyy-mm.tbl" in the client's data folder, a log file (never
// enciphered) whose lines are
//     base-32 of the UTC date-time number ; item ID ; user ID TAB stored item line
// The first change of a month first writes the month's snapshot "TimeTravel/yyyy/yyyy-mm.ada":
// the database as it was before that change (at opening, the database as loaded). Replaying a
// month's journal up to a moment on that month's snapshot gives the database file as it was
// at that moment.
//
// The view of a past moment is a second instance started with "window=small",
// "timetravel=<moment>", "datafile=<snapshot>", "datapath=<data folder>", optionally
// "currentItems=<records>", "autoLogin=<token file>" and "multistart". The automatic login
// carries no user data: the first instance writes a single-use random token into an
// owner-only file of its run folder and passes the file's path; the second instance checks
// and deletes the file and logs in the named user only when its own database holds that user
// and the token's proof, made with his password hash as the snapshot holds it, matches.
#include "database/AccessProtectUnit.h"
#include "database/MiniDBUnit.h"
#include "foundation/ErrorUnit.h"
#include "foundation/LogFilesUnit.h"
#include "platform/DateTimeValue.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

namespace clavora {

class TAccessProtection;
class TAccessProtectionLogLock;

// ---------------------------------------------------------------------------------------------
// Names

// The client's time-travel folder: dataFolder + "TimeTravel/", for a named client (clients
// share one data folder) dataFolder + "TimeTravel-" + name + "/", as the client register's
// sub-path names it.
QString timeTravelFolderOf(const QString& dataFolder, const QString& clientName = QString());
// "yyyy-mm" of a UTC moment ('' for an invalid one).
QByteArray monthText(const QDateTime& utc);
QByteArray monthText(platform::TDateTime utc);
QByteArray monthText(int year, int month);
// The UTC moment as a date-time number (the value the journal and the start option carry).
platform::TDateTime utcDateTimeValue(const QDateTime& utc);

// ---------------------------------------------------------------------------------------------
// Journal lines

struct TJournalLine {
    platform::TDateTime time = 0; // UTC; 0 for a line without a valid time
    int64_t id = 0;               // 0 when not a number
    QByteArray userText;          // the user ID as written
    QByteArray itemLine;          // the stored item line ('' when the line holds no TAB)
};

// "time;id;user" TAB stored line (the line as the journal holds it once decoded).
QByteArray makeJournalLine(platform::TDateTime utc, int64_t id, int64_t userID, const QByteArray& itemLine);
// Cuts a decoded journal line; false when its time is missing or invalid (the line is skipped).
bool parseJournalLine(QByteArrayView line, TJournalLine& out);

// ---------------------------------------------------------------------------------------------
// The time-travel log

// The journal files of one database: no prefix, extension ".tbl", one subfolder per year.
class TTimebackLog : public TLogFilesList {
public:
    // The log in the given time-travel folder ('' : a log that names no files).
    explicit TTimebackLog(const QString& timeTravelFolder);

    // The writer of a write-back: appends the journal line of the item for the current UTC time and
    // the logged-in user; snapshotName := the month's snapshot path while that file is still
    // missing (the caller writes it), else ''. False when the line could not be written.
    bool addChange(QString& snapshotName, int64_t id, int64_t userID, const QByteArray& itemLine);
    // Appends the journal line for that moment and user to the moment's month.
    bool addChangeAt(const QDateTime& utc, int64_t id, int64_t userID, const QByteArray& itemLine);

    // The month's journal and snapshot paths ('' without a folder).
    QString journalPath(const QByteArray& month) const;
    QString snapshotPath(const QByteArray& month) const;
    // The snapshot path of the month while that snapshot is missing; '' once it exists (the
    // month is then remembered as seen and not asked again).
    QString snapshotNameIfMissing(const QByteArray& month);
    // Marks the month as seen (its snapshot was written).
    void setLastSeenMonth(const QByteArray& month) { m_lastSeenMonth = month; }
    const QByteArray& lastSeenMonth() const { return m_lastSeenMonth; }

private:
    QByteArray m_lastSeenMonth;
};

// The month's snapshot path of the moment; '' without a log.
QString getSnapshotName(const TTimebackLog* log, platform::TDateTime utc);
// The moment's month snapshot in a time-travel folder (timeTravelFolderOf); '' when that
// file does not exist.
QString existingSnapshotIn(const QString& timeTravelFolder, platform::TDateTime utc);

// Results of lookupSnapshot and startTimeTravel.
enum TSnapshotLookup : int {
    tlFound = 0,        // the snapshot exists
    tlNoTimeTravel = 1, // no time-travel log (or no path)
    tlMissing = 2,      // no snapshot for that month
    tlStartFailed = 3   // startTimeTravel only: the second instance could not be started
};
// The snapshot of the moment's month: see TSnapshotLookup; the path is '' unless found.
int lookupSnapshot(const TTimebackLog* log, platform::TDateTime utc, QString& snapshotPath);

// ---------------------------------------------------------------------------------------------
// Writing the journal from the database

// What the item database tells about its write-backs. The database calls itemWrittenBack
// after it has reloaded a changed file and before the edited line replaces the item's line in
// the line list (so the database still shows the state before the change), and the two
// update calls around its update bracket.
class TWriteBackObserver {
public:
    virtual ~TWriteBackObserver() = default;
    virtual void itemWrittenBack(TMiniDB& db, int64_t id, const QByteArray& storedLine) = 0;
    // Before a value of the file's header (key-system names, say) changes: the database still
    // holds the old value.
    virtual void fileValueChanging(TMiniDB& /*db*/, const QByteArray& /*name*/, const QByteArray& /*value*/) {}
    // After the database was opened (or when the observer is attached to an open database).
    virtual void databaseOpened(TMiniDB& /*db*/) {}
    virtual void updateBegun() {}
    virtual void updateEnded() {}
    // As updateEnded, at the end of the outermost bracket, committed at that moment (UTC; the
    // database's commitMoment). A bracket whose save tells its steps gives progress(done, of)
    // while the observer keeps what the bracket wrote (0 < of, done from 0 to of).
    using TProgress = std::function<void(size_t done, size_t of)>;
    virtual void updateCommitted(const QDateTime& /*moment*/, const TProgress& /*progress*/) {
        updateEnded();
    }
    // A bracket ended without being committed: the write-backs told since its begin name
    // states that no file will hold.
    virtual void updateDiscarded() { updateEnded(); }
};

// The change journal of one client database: writes the journal line of every write-back and
// the month's snapshot at the first change of a month (and at opening).
class TTimeTravelJournal final : public TWriteBackObserver {
public:
    // The journal in that time-travel folder; with a protection, appends and reads of the
    // journal run under that access lock (else under the log files' installed lock).
    explicit TTimeTravelJournal(const QString& timeTravelFolder, TAccessProtectionRef protection = nullptr);
    ~TTimeTravelJournal() override;
    TTimeTravelJournal(const TTimeTravelJournal&) = delete;
    TTimeTravelJournal& operator=(const TTimeTravelJournal&) = delete;

    // Writes the month's snapshot first when it is missing (the database before this change),
    // then appends the journal line.
    void itemWrittenBack(TMiniDB& db, int64_t id, const QByteArray& storedLine) override;
    // A header value goes into the journal as a line of ID 0 holding name=value (readers that
    // know only item lines pass over it), so that a past state shows that moment's value.
    void fileValueChanging(TMiniDB& db, const QByteArray& name, const QByteArray& value) override;
    // Lines are held while the database's bracket is open and written at the end of the
    // outermost; those of a bracket thrown away are dropped.
    void updateBegun() override { m_marks.push_back(m_held.size()); }
    void updateEnded() override { updateCommitted(QDateTime(), TProgress()); }
    // The held lines are written, all stamped with the commit's moment (each keeps its own
    // without one), telling how many of them are.
    void updateCommitted(const QDateTime& moment, const TProgress& progress) override;
    void updateDiscarded() override;
    // Writes the month's snapshot when it is missing (writeMonthSnapshot).
    void databaseOpened(TMiniDB& db) override { writeMonthSnapshot(db); }

    // The opening step: writes the current month's snapshot when it is missing. True when the
    // snapshot exists afterwards; a folder that cannot be made is skipped silently (false).
    bool writeMonthSnapshot(TMiniDB& db);

    TTimebackLog& log() { return m_log; }
    const TTimebackLog& log() const { return m_log; }

private:
    bool writeSnapshot(const QString& path, const QByteArray& bytes, bool showErrors);

    struct THeldLine {
        QDateTime utc;
        int64_t id;
        int64_t userID;
        QByteArray line;
    };
    void writeHeldLines(const QDateTime& moment = {}, const TProgress& progress = {});

    std::unique_ptr<TAccessProtectionLogLock> m_lock; // outlives the log, which writes under it
    TTimebackLog m_log;
    std::vector<THeldLine> m_held;
    std::vector<size_t> m_marks; // m_held's size at the begin of each open bracket
};

// The opening step of a client database: the change journal in the client's time-travel
// folder (timeTravelFolderOf(dataFolder, clientName)), writing under the database's access lock, becomes
// the database's own write-back observer, and the current month's snapshot is written when
// it is missing. Returns the journal (owned by the database: valid until the database is
// closed, reopened or given another observer) or nullptr, attaching nothing, for a database
// that is not open, cannot be saved (load state other than lsNormal: a read error, a damaged
// file, a time-travel view), journals nothing (kJournalSkipAll), whose file exists but may
// not be written, or without a data folder. Every openDB drops the observer: call this after
// each opening.
TTimeTravelJournal* attachTimeTravelJournal(TMiniDB& db, const QString& dataFolder,
                                            const QString& clientName = QString());

// The database file as it was last saved, before the edit of the current write-back: the line
// list as it is, without the lines of items made since the last save that were never written
// back (their line holds only "i" and "c"), and with the item whose intermediate states are
// kept out of the journal (the journal-skip ID) as the saved file holds it (left out when the
// file does not hold it yet).
QByteArray snapshotBytesBeforeWriteBack(const TMiniDB& db);

// ---------------------------------------------------------------------------------------------
// Replay

// The entry of a change list (the detailed change log).
struct TChangeInfo {
    int64_t itemID = 0;
    int64_t keySystem = 0; // "ks" of the journal line, 0 when absent
    int64_t userID = 0;
    int32_t recordClass = 0;
    platform::TDateTime time = 0; // UTC
};
struct TChangeEntry {
    QByteArray text; // comma text of the changed fields (stored form), see TAdaReplay::addChangeEntry
    TChangeInfo info;
};
using TChangeList = std::vector<TChangeEntry>;

// The text of a field the new state lacks.
inline constexpr char kRemovedFieldText[] = "(entfernt)";

// The lines of a database file (a snapshot) and the journal lines replayed on them.
class TAdaReplay {
public:
    // Reads a database file; rOk, rFileNotFound, rFileReadErr or rDataContainsZeros.
    TStandardResult loadFile(const QString& path);
    // Takes the bytes of a database file (as loadFile; false for a damaged file).
    bool assignFileBytes(const QByteArray& bytes);

    // Makes the item exactly that stored line (made when missing, at the end of the file);
    // nothing for an empty line or a class outside 1..255. ID 0 with name=value sets that
    // header value.
    void restoreItemFromLine(int64_t id, const QByteArray& line);
    // Adds the entry of the journal line to the list: the fields that differ from the item's
    // current line, a field the line lacks as "(entfernt)", the old value of a changed or
    // removed field under key + "_old".
    void addChangeEntry(TChangeList& changes, platform::TDateTime time, int64_t id, const QByteArray& line,
                        int64_t userID) const;
    // Reads a journal file. Every line stamped at or before endTime is listed (changes),
    // applied (apply) and gives the last user. A line stamped later lets at most 100 more lines
    // be read (lines may be slightly out of order). False when the file cannot be opened.
    bool readJournalFile(const QString& path, platform::TDateTime endTime, bool apply, int32_t* lastUser,
                         TChangeList* changes);

    // The file's bytes with "LastID" set to the highest ID.
    QByteArray fileBytes();
    const TAdaLineList& lines() const { return m_lines; }
    int32_t lastID() const { return m_lastID; }
    // The item's line ('' when there is none).
    QByteArray itemLine(int64_t id) const;

private:
    void buildIndex();

    TAdaLineList m_lines;
    std::unordered_map<int64_t, int32_t> m_lineOfItem;
    int32_t m_lastID = 0;
};

// The journal beside a database file (same name, extension ".tbl"), read into the replay; the
// last user starts as 0.
bool readChangeJournal(TAdaReplay& replay, const QString& databaseFile, platform::TDateTime endTime,
                       bool apply, int32_t* lastUser, TChangeList* changes);

// The view instance's step: the snapshot with its month's journal replayed up to the moment,
// written as a new database file in this run's temporary folder (viewFile). The caller opens
// it read-only (load state 4, no save after write-back). A missing journal means no change
// in that month. False when the snapshot cannot be read or the file cannot be written.
bool prepareTimeTravelView(const QString& snapshotPath, platform::TDateTime moment, QString& viewFile);

// Rebuilds the database from the snapshot of the first month and the journals of every month
// up to the last one, and writes the result as the database's file (the old one kept as
// ".bak") under the database's access lock and its "all" reservation; the database then shows
// the rebuilt file in load state 4. The rebuild goes through no write-back and thus writes no
// journal line. A month without journal had no change; a journal that cannot be read, a
// refused lock or reservation, or a failed write give false and write nothing. A refused lock
// or reservation, a failed save of pending changes or an unreadable snapshot leave the
// database as it was (load state and journal unchanged, still saved as before).
bool reconstructFromTimetravel(TMiniDB& db, const QString& timeTravelFolder, int firstYear, int firstMonth,
                               int lastYear, int lastMonth);

// ---------------------------------------------------------------------------------------------
// The second instance

// The start options of the view instance (see the top of this file); an empty records text
// or token file leaves its option out.
QStringList timeTravelArguments(platform::TDateTime moment, const QString& snapshotPath,
                                const QString& dataPath, const QByteArray& recordsText,
                                const QString& tokenFile);

// Starts the view of the moment: looks up the snapshot, writes the login token of the
// logged-in user (userID; none when 0) proved with his record as db's saved file holds it
// (without db the token carries no proof and the view refuses it), starts the program again
// through the process launcher with timeTravelArguments (data path from the program set).
// Returns the lookup's result without starting anything unless it is tlFound; tlStartFailed
// (token removed) when the program could not be started.
int startTimeTravel(const TTimebackLog* log, platform::TDateTime moment, const QByteArray& recordsText,
                    int64_t userID, TMiniDB* db = nullptr);

// How the receiving instance finds the token's user in its own database.
enum class TTokenBinding {
    // The view of a past state of the same database: the user by his ID and GUID, the proof
    // made with his record as the live database file holds it now (the file named by the
    // token, in the data folder that holds the snapshot's time-travel folder; only read).
    // A user the moment shown does not hold is taken into the view from that record.
    SameDatabase,
    // Any other database: the user by his GUID, and only when the token's proof matches his
    // stored password hash there. A file without both is refused.
    UserGuid
};

// The token file: "AutoLogin_" + token + ".tok" in this run's temporary folder, owner-only,
// holding "token=<token>" and "user=<ID>"; with db, also "guid=<the user's GUID>" and
// "proof=" HMAC-SHA256 of the token and the GUID keyed with the user's stored password hash,
// so that only who can read that hash could have made it; no proof when the user has no GUID
// or password there. Without a snapshot the hash is db's; with one (a view of a past state)
// it is the user's record as db's file holds it saved, and "database=" names that file, which
// must lie in the data folder of the snapshot's time-travel folder. False when no folder or
// random token can be had.
bool writeAutoLoginToken(int64_t userID, QString& tokenFile, TMiniDB* db = nullptr,
                         const QString& snapshotPath = QString());
// Why a token was refused, where the user is told.
inline constexpr char kTokenUserMissing[] = "user not in this database";
inline constexpr char kTokenProofMismatch[] = "token proof does not match";
// The receiving instance: accepts the file only when it lies directly in a run folder of the
// per-run temporary base, is a regular file of this user that nobody else may read or write,
// and names the token its name carries; the file is deleted once read (single use). userID
// is set only when the token's proof matches (SameDatabase: his record in the live database
// file beside snapshotPath's time-travel folder) and db holds the token's user (found as the
// binding says) as an active software user; SameDatabase takes a user the view lacks into the
// view (load state 4 only) from that record, and then sets admitted. problem says why not.
bool consumeAutoLoginToken(const QString& tokenFile, TMiniDB& db, int64_t& userID, QString* problem = nullptr,
                           TTokenBinding binding = TTokenBinding::UserGuid,
                           const QString& snapshotPath = QString(), bool* admitted = nullptr);

} // namespace clavora
