#pragma once
// Every run of the program proves that it runs to every workstation that shares a data folder:
// it holds an open-file-description lock on a file of its own in that folder
// ("~run-<tag>.lck"), taken before it writes anything that names it (a line of the lock list, a
// save's pending journal lines or temporary files) and kept for the whole run. The system frees
// the lock with the process however the run ends, so any station on any computer can test it.
// A run whose file is there and locked runs. A run of this computer whose file is free has
// ended. A file system may keep locks on each computer (NFS without shared locks, SMB without
// byte-range locks, sshfs, other FUSE file systems): there another computer's running program
// looks free. So a run of another computer has ended only when its file has stayed free and
// unchanged (or gone) for kRunProofStaleSeconds as the judging computer counts them on its own
// monotonic clock: a running program sets its files' time stamps every kRunProofRenewSeconds and
// makes a file again within seconds when it is gone. No other computer's clock decides: its
// stamp only tells that something changed. A gone file of a process that runs here tells
// nothing. A run that cannot be shown to have ended (a file that cannot be read) counts as
// running. A process number alone proves nothing: the tag carries a random part besides it,
// and the lock decides.
#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace clavora {

// The tag of this run: its start's instance tag (a count of 2-millisecond units of the local day
// of month and time, upper-case hexadecimal), "-", the process ID in decimal, "-" and eight
// random base-32 digits. The same for the whole process.
QByteArray runTag();
// The start of this run as its lock files give it ("started=", ISO local time): the same for
// every file of the run, also one made again after it was removed.
QByteArray runStartText();
// Whether the text has the form of a run tag (and so names a run that holds a lock file).
bool isRunTag(const QByteArray& tag);
// The start of the run the tag names, as the tag gives it (day of month and time of day) placed
// in the last month where that moment is not after now; invalid for a text without it.
QDateTime runStartOfTag(const QByteArray& tag, const QDateTime& now);

// This run's hold of its lock file in one folder; the file is removed and the lock given up
// when the last share goes (at the latest the system frees the lock at the process's end).
class TRunProof {
public:
    ~TRunProof();
    TRunProof(const TRunProof&) = delete;
    TRunProof& operator=(const TRunProof&) = delete;
    const QString& fileName() const { return m_fileName; }
    // Makes the file again when it is gone or another file took its name, and sets its time
    // stamp to now (the clock) once the stamp is a renewal interval away from it; true when it
    // did either.
    bool renew();
    // Leaves the file in place, free, when the last share goes: something in the folder still
    // names this run (a lock list line its close could not take out), and a free file shows
    // every station that the run let go of it, while a gone one of a process that still runs
    // here would count as running.
    void keepFileWhenReleased() { m_keepFile = true; }

private:
    friend std::shared_ptr<TRunProof> holdRunProof(const QString& folder);
    TRunProof(QString fileName, int handle) : m_fileName(std::move(fileName)), m_handle(handle) {}
    QString m_fileName;
    int m_handle = -1;
    bool m_keepFile = false;
};
using TRunProofRef = std::shared_ptr<TRunProof>;

// A share of this run's lock file in the folder, made when there is none (or when the file was
// removed behind the program's back); null when it cannot be made (the folder cannot be written).
TRunProofRef holdRunProof(const QString& folder);
// How often a running program renews its lock files' time stamps, and how long after the last
// renewal a free file of another computer's run still counts as running (a few renewals, and
// room for clocks of the computers that differ a little).
constexpr qint64 kRunProofRenewSeconds = 60;
constexpr qint64 kRunProofStaleSeconds = 300;
// Renews every lock file this run holds (TRunProof::renew); returns how many were renewed or
// made again.
int renewRunProofs();
// Looks at every other computer's run lock file in the folders where this run holds its own
// (and at those it looked at before that are gone now), so that the time a free file stays
// unchanged is counted from its last change as this computer saw it, not from the next time a
// reservation happened to ask. Returns how many files it looked at.
int watchOtherRunProofs();
// Calls renewRunProofs and watchOtherRunProofs every few seconds from the application's event
// loop from now on (once per process; nothing without an application object).
void startRunProofRenewal();
// The name of a run's lock file in the folder (the folder in its canonical spelling).
QString runProofFileName(const QString& folder, const QByteArray& tag);
// Where a run runs, when the caller knows it from more than its tag (a station's name).
enum class TRunPlace { Unknown, ThisComputer, OtherComputer };
// Whether the run the tag names has ended, as its lock file in the folder shows (see above);
// false for this run, for a text that is no run tag, and whenever it cannot be told. The file's
// own computer line decides where the run runs; a gone file is judged by the place given.
bool runHasEnded(const QString& folder, const QByteArray& tag, TRunPlace place = TRunPlace::Unknown);
// Whether the run the tag names holds its lock file now, as a lock test here sees it.
bool runHoldsItsProof(const QString& folder, const QByteArray& tag);
// For a station of another computer whose run still counts as running though nothing here shows
// it (its lock file looks free, is gone, or its tag names none): the seconds left until it counts
// as ended unless it is renewed meanwhile, as this computer counts them. Looked for in the
// folders where this run holds its own lock file. None for every other station.
std::optional<qint64> secondsUntilFreeRunCountsEnded(const QByteArray& station);
// Whether another computer's line whose instance tag names no lock file (an older form) has
// ended: it stayed the same, with no lock file, for kRunProofStaleSeconds as this computer
// counts them.
bool unprovenLineHasEnded(const QString& folder, const QByteArray& station, const QByteArray& entries);
// Removes the lock file of a run of this computer that has ended (free, and still the file that
// was tested), once nothing of the list names the run any more; true when it went.
bool removeEndedRunProof(const QString& folder, const QByteArray& tag);
// The test whether some process holds a lock on a file: 1 yes, 0 no (or no file), -1 cannot be
// told. Tests install one that plays a file system keeping locks per computer; an empty one
// restores the system's test.
using TRunLockProbe = std::function<int(const QString& fileName)>;
void setRunLockProbe(TRunLockProbe probe);
// Removes the lock files of ended runs in the folder (and the half-made ones an ended run left);
// returns how many went. Only the file that was tested goes, while it still has its name. The
// file of another computer's ended run stays for a day after its last renewal, and that of
// this computer's ended run while a process of its number runs here, so that a station meeting
// that run's lines later finds it free rather than gone.
int removeEndedRunProofs(const QString& folder);

// Files of earlier versions named their run by computer and process instead of a run tag:
// "<computer>.<process>", the computer's name with every character but letters, digits, '-'
// and '_' as '_' ("station" for none).
QString legacyComputerFilePart();
// Whether such a file's process has ended: this process counts as ended (it writes no file of
// that form), another one when the system knows no process of its number. Only meaningful for
// a file of this computer.
bool legacyProcessEnded(qint64 pid);

// Station names of the lock list (ItemLockUnit.h) and the runs they name.
// The instance tag of a station name (the text after "@@"); empty without one.
QByteArray stationInstanceTag(const QByteArray& station);
// Whether the station is a run that has ended, as its lock file in the folder shows; false for
// a station without a run tag (it cannot be shown to have ended).
// A line's entries take part for a tagged line of another computer whose tag names no lock file:
// a change of them shows that its program runs.
bool isEndedStation(const QByteArray& station, const QString& folder, const QByteArray& entries = {});
// Whether a line of the station is a left-over of this user and computer: the own station
// tells its runs apart and the line's name is its user and computer without a run tag (written
// by a program that did not tell its instances apart, or by an older version). Such a line goes
// when this station opens the list, as a crashed run's own line does.
bool isStaleLineOfThisStation(const QByteArray& station, const QByteArray& ownStation);
// A station as users read it: without its instance tag; another program of this user on this
// computer is named with its start and process, so that it is told from this one.
QString stationForUsers(const QByteArray& station);

} // namespace clavora
