#pragma once
// The workstation lock list: which records each workstation is editing, kept in a text file
// beside the database (extension ".wpi"). One line per workstation, "station=entries", the
// entries a comma text of record IDs in decimal, "all" (the whole database) or "attend"
// (present, nothing reserved). Windows-1252 text with CR LF line ends, read and written whole
// under the database's access lock.
#include "database/AccessProtectUnit.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QDateTime>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace clavora {

// The station name of this workstation: "user@computer" (only "user" when both names are equal
// without regard to case), each name as ASCII with character references; "NoName" stands for a
// name that cannot be read. "@@" and the instance tag of this process follow: every running
// instance of the program is a workstation of its own, also two of one user on one computer.
QByteArray stationName();
// Recomputes the station name from the user and computer names, with the instance tag when asked
// (two program instances of one user on one computer are then two stations). The program always
// keeps the tag; without it (tests) instances of one user on one computer are one.
void setStationIdentity(bool withInstanceTag);
// Sets the station name as given; for tests that play several stations in one process.
void setStationName(const QByteArray& name);
// The station name rule for the given user and computer names.
QByteArray makeStationName(const QString& user, const QString& computer);
// The instance tag of a local moment: a count of 2-millisecond units,
// (day of month × 86,400 + hour × 3,600 + minute × 60 + second) × 500 + ms ÷ 2, in upper-case
// hexadecimal without leading zeros.
QByteArray makeInstanceTag(const QDateTime& local);
// The instance tag of this process: its run tag (RunProofUnit.h), whose lock file tells every
// station whether the instance still runs.
QByteArray processInstanceTag();
// A station name as shown to users: without "@@" and the instance tag.
QByteArray displayStationName(const QByteArray& station);
// Whether this run only looks (a jump into a linked database): the databases it opens make no
// lock file of this run in their folders and leave every other run's files and lines as they
// are. Off at the start (and after a reset of the globals).
void setRunLooksOnly(bool looksOnly);
bool runLooksOnly();
// Whether the station's line is one that no run can free: a named line without a run tag (the
// form of lines without instance tags and of older versions). Its program may still run, so it
// holds its entries; it goes when that user starts the program on that computer again, or when
// an administrator frees it.
bool noRunCanFree(const QByteArray& station);

// A refusal of entries this station had reserved and no longer holds: another station took them
// (a run of another computer judged this one ended, say after a long sleep) or freed them. The
// station text is "[taken]" and the station that holds them now (nothing after it when nobody
// does); the answer of setDBAccess when such an entry is asked for again, and of the save that
// relies on it.
bool isTakenStationText(const QByteArray& stationText);
// The station that holds them now, empty when nobody does.
QByteArray takenByOf(const QByteArray& stationText);

// A line of another station, as the administrator's freeing shows it.
struct TStationLine {
    QByteArray station;
    QByteArray entries;    // as the line has them
    QByteArrayList items;  // each entry
    // Its run holds its lock file now: it frees its entries itself.
    bool runs = false;
};

enum class TFreeStationResult { Freed, Changed, Unreachable };

class TItemsLock {
public:
    enum Action : int { actReserve = 1, actRelease = 2 };

    // Reads this station's line of the file (under the access lock) into the own entry and notes
    // whether there was one; the lines of ended runs and this user's and computer's lines
    // without a run tag go. Holds a share of the protection, and this run's lock file in the
    // folder, while it lives.
    TItemsLock(const QString& fileName, TAccessProtectionRef protection);
    // Look only (a session that writes nothing): no lock file of this run, no line removed, no
    // reservation.
    enum class Mode { Write, LookOnly };
    TItemsLock(const QString& fileName, TAccessProtectionRef protection, Mode mode);
    // Frees what this station still holds, then gives its share of the protection up.
    ~TItemsLock();
    TItemsLock(const TItemsLock&) = delete;
    TItemsLock& operator=(const TItemsLock&) = delete;

    // Reserves (actReserve) or frees (actRelease) the entries for this station. True on success
    // with an empty station text. A refusal answers false with the blocking station's name ("?"
    // for a line without a name, which holds its entries all the same); a
    // file that cannot be reached answers false with "*". A refused reservation records none of
    // the entries. The list is changed: entries already held are taken out of a reservation, a
    // refused or failed reservation clears it. Entries already held are looked up in the file:
    // when this station's line no longer holds one, or another line does, the answer is false
    // with a "[taken]" station text, and those entries are no longer held (a later reservation
    // asks for them anew).
    bool setDBAccess(QByteArray& stationText, int action, QByteArrayList& entries);
    // Whether the entries could be reserved now (the answer of setDBAccess), recording nothing:
    // for a caller that holds the access lock until it is done with them. Every writer of the
    // list holds that lock, so no station can reserve one of them meanwhile.
    bool checkDBAccess(QByteArray& stationText, const QByteArrayList& entries) const;
    // Reserves the whole database for this station, nested. False with the name of a station that
    // is editing, or "*".
    bool reserveAllAccess(QByteArray& stationText);
    // Leaves one level of the whole-database reservation; the last level frees "all" in the file
    // (false when the file cannot be reached; a later call then retries).
    bool releaseAllAccess();
    // The first other station whose line holds more than "attend"; empty when none. Reads the file
    // without the access lock: a quick test, setDBAccess decides under the lock.
    QByteArray getAttendingStation() const;
    // Frees everything this station still holds: its line leaves the file, and the own entry is
    // empty after a true answer. False when the file cannot be reached (nothing changes then).
    bool releaseOwnEntry();
    // The lines of the other stations, read under the access lock; none when the file cannot be
    // reached.
    std::optional<std::vector<TStationLine>> otherStationLines() const;
    // The administrator's way out: takes the station's line out of the list under the access
    // lock, when it still holds exactly the entries shown (Changed, nothing written, when not).
    TFreeStationResult freeStationLine(const QByteArray& station, const QByteArray& entries);

    // Looks, without the access lock, whether the file still holds every entry this object
    // reserved, as the renewal of a running program does; an entry that another station took
    // or freed is noted, and the next reservation of it answers "[taken]". True when all stand
    // (or the file cannot be read now).
    bool checkOwnEntries();

    // What this object reserved and has not freed (at first: the line a run of this station
    // left, which the open frees); never what another program wrote into a line of the same
    // name.
    const QByteArray& ownEntry() const { return m_ownEntry; }
    const QByteArray& station() const { return m_station; }
    const QString& fileName() const { return m_fileName; }
    TAccessProtection* protection() const { return m_protection.get(); }
    // True when the file held a non-empty line of this station when the object was made.
    bool hadEntry() const { return m_hadEntry; }
    int32_t allCount() const { return m_allCount; }

private:
    QByteArray m_ownEntry;
    QByteArray m_station;
    QString m_fileName;
    TAccessProtectionRef m_protection;
    bool m_hadEntry = false;
    // The own entry read at the open was never tested against the other lines.
    bool m_ownEntryUnchecked = false;
    bool m_lookOnly = false;
    int32_t m_allCount = 0;
    // Entries of the own entry found taken or freed by another station.
    QByteArrayList m_lost;
    // The access lock's release count when this object last found all its entries standing:
    // while that hold lasts, nobody else can have changed the file.
    uint64_t m_lookedAtHold = UINT64_MAX;
};

} // namespace clavora
