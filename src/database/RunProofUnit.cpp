#include "database/RunProofUnit.h"

#include "database/ItemLockUnit.h"
#include "foundation/BasicsUnit.h"
#include "platform/Clock.h"
#include "platform/GlobalResets.h"
#include "platform/SystemInfo.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QRandomGenerator>
#include <QTimeZone>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <map>
#include <mutex>
#include <vector>

#include <cctype>
#include <cerrno>
#include <csignal>
#include <limits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace clavora {

namespace {

const QString kProofPrefix = QStringLiteral("~run-");
const QString kProofEnding = QStringLiteral(".lck");
const QString kHalfMadeEnding = QStringLiteral(".new");
// A half-made file (made, not yet locked and named) is left alone for this long.
constexpr qint64 kHalfMadeAgeSeconds = 600;
// The file of another computer's ended run is kept this long after its last renewal.
constexpr qint64 kForeignProofKeepSeconds = 86400;
// How often the event loop looks at this run's files.
constexpr int kRenewalTickMs = 5000;
// A lock file is a few lines; what it tells is read from its start.
constexpr qsizetype kMaxAboutBytes = 4096;

// The folder as one text however it was spelled (relative, through a link, with a slash at its
// end or not).
QString withSlash(const QString& folder) {
    const QFileInfo info(folder);
    const QString canonical = info.canonicalFilePath();
    return (canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical) + QLatin1Char('/');
}

// One entry per folder while a share lives; a proof whose file was removed is made anew.
struct TProofRegistry {
    std::mutex mutex;
    std::map<QString, std::weak_ptr<TRunProof>> proofs;
    TRunLockProbe probe;
    // Another computer's run as this process saw it: the state of its lock file (or that there
    // was none) and since when, on this computer's monotonic clock, it has been so.
    std::map<QString, std::pair<QByteArray, qint64>> sightings;
};

TProofRegistry& registry() {
    static TProofRegistry* const r = new TProofRegistry; // never destroyed: shares may outlive statics
    return *r;
}

TRunLockProbe lockProbe() {
    TProofRegistry& r = registry();
    const std::lock_guard<std::mutex> guard(r.mutex);
    return r.probe;
}

const platform::GlobalResetRegistrar kReset("RunProofUnit", [] {
    setRunLockProbe(nullptr);
    TProofRegistry& r = registry();
    const std::lock_guard<std::mutex> guard(r.mutex);
    r.sightings.clear();
});

// How long, in seconds as this computer counts them, the run under the key has shown the same
// state; a new state starts the count again. No other computer's clock takes part: a stamp
// written by a clock minutes behind or ahead only counts as a change.
qint64 unchangedSecondsOf(const QString& key, const QByteArray& state) {
    const qint64 now = platform::currentClock().monotonicMs();
    TProofRegistry& r = registry();
    const std::lock_guard<std::mutex> guard(r.mutex);
    auto [it, made] = r.sightings.try_emplace(key, state, now);
    if (!made && it->second.first != state) it->second = {state, now};
    return (now - it->second.second) / 1000;
}

void forgetSighting(const QString& key) {
    TProofRegistry& r = registry();
    const std::lock_guard<std::mutex> guard(r.mutex);
    r.sightings.erase(key);
}

// The state of an open file as a run's renewal changes it.
QByteArray fileState(const struct stat& st) {
    return QByteArray::number(qulonglong(st.st_dev)) + ':' + QByteArray::number(qulonglong(st.st_ino)) + ':' +
           QByteArray::number(qlonglong(st.st_size)) + ':' + QByteArray::number(qlonglong(st.st_mtim.tv_sec)) + '.' +
           QByteArray::number(qlonglong(st.st_mtim.tv_nsec));
}

const QByteArray kNoFile = QByteArrayLiteral("none");

// Whether the open file is still the one under the name.
bool stillNamed(int handle, const QString& fileName) {
    struct stat open {}, named {};
    return ::fstat(handle, &open) == 0 && ::stat(QFile::encodeName(fileName).constData(), &named) == 0 &&
           open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

bool lockWhole(int handle) {
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    return ::fcntl(handle, F_OFD_SETLK, &fl) == 0;
}

// Whether some process holds a lock on the open file: 1 yes, 0 no, -1 cannot be told.
int lockedStateOf(int handle, const QString& fileName) {
    if (const TRunLockProbe probe = lockProbe()) return probe(fileName);
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    if (::fcntl(handle, F_OFD_GETLK, &fl) != 0) return -1;
    return fl.l_type == F_UNLCK ? 0 : 1;
}

// Whether some process holds a lock on the file under the name: 1 yes, 0 no (or no file), -1
// cannot be told.
int lockedState(const QString& fileName) {
    const int handle = ::open(QFile::encodeName(fileName).constData(), O_RDONLY | O_CLOEXEC);
    if (handle < 0) return errno == ENOENT ? 0 : -1;
    const int state = lockedStateOf(handle, fileName);
    ::close(handle);
    return state;
}

qint64 utcSecondsNow() {
    return platform::currentClock().utcNow().toSecsSinceEpoch();
}

// The computer a lock file names (its line "computer=..."); empty when it names none.
QByteArray computerOfProof(int handle) {
    QByteArray about(kMaxAboutBytes, Qt::Uninitialized);
    const ssize_t got = ::pread(handle, about.data(), size_t(about.size()), 0);
    if (got <= 0) return QByteArray();
    about.truncate(got);
    for (const QByteArray& line : about.split('\n')) {
        const QByteArray l = line.trimmed();
        if (l.startsWith("computer=")) return l.mid(9);
    }
    return QByteArray();
}

// What a lock file open as handle tells of its run.
struct TProofLook {
    bool free = false; // no lock on it, as a lock test here sees it
    bool ended = false;
    bool otherComputer = false;
    qint64 unchangedSeconds = 0; // free and unchanged for so long, as this computer counts
    qint64 stampAgeSeconds = 0;  // since its time stamp, by this computer's clock
};

TProofLook lookAtProof(int handle, const QString& fileName) {
    TProofLook look;
    if (lockedStateOf(handle, fileName) != 0) {
        forgetSighting(fileName);
        return look;
    }
    look.free = true;
    struct stat st {};
    if (::fstat(handle, &st) != 0) return look;
    look.stampAgeSeconds = utcSecondsNow() - qint64(st.st_mtime);
    // A file without a computer line cannot show that its run is of this computer.
    const QByteArray computer = computerOfProof(handle);
    look.otherComputer = computer.isEmpty() || QString::fromUtf8(computer).compare(platform::computerName(),
                                                                                  Qt::CaseInsensitive) != 0;
    if (!look.otherComputer) {
        look.ended = true;
        return look;
    }
    // Another computer's lock may be kept where it runs: only a file that stays free and
    // unrenewed while this computer watches shows its end.
    look.unchangedSeconds = unchangedSecondsOf(fileName, fileState(st));
    look.ended = look.unchangedSeconds >= kRunProofStaleSeconds;
    return look;
}

// Makes and locks the file under a name of its own, then names it: the name never stands for a
// file that is not locked yet. The open handle, or -1.
int makeProofFile(const QString& folder, const QString& fileName) {
    const QString halfMade = withSlash(folder) + kProofPrefix + QString::fromLatin1(runTag()) + kHalfMadeEnding;
    const QByteArray halfMadeName = QFile::encodeName(halfMade);
    (void)::unlink(halfMadeName.constData());
    const int handle = ::open(halfMadeName.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (handle < 0) return -1;
    const QByteArray about = "started=" + runStartText() + "\r\ncomputer=" +
                             platform::computerName().toUtf8() + "\r\nprocess=" +
                             QByteArray::number(qint64(::getpid())) + "\r\n";
    if (!lockWhole(handle) || ::write(handle, about.constData(), size_t(about.size())) != about.size() ||
        ::rename(halfMadeName.constData(), QFile::encodeName(fileName).constData()) != 0) {
        (void)::unlink(halfMadeName.constData());
        ::close(handle);
        return -1;
    }
    return handle;
}

// Sets the file's time stamps to now by the clock, which every station compares them with.
bool stampNow(int handle) {
    struct timespec times[2] {};
    times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(utcSecondsNow());
    return ::futimens(handle, times) == 0;
}

} // namespace

namespace {
// The tag of this run and its start, as its lock files tell it (also a file made again later).
struct TRunIdentity {
    QByteArray tag;
    QByteArray started;
};

const TRunIdentity& runIdentity() {
    // Kept for the whole process: a database closed by a static owner at exit still names its
    // run's files after the function's own statics would be gone.
    static const TRunIdentity* const identity = [] {
        const QDateTime start = platform::currentClock().now();
        QByteArray random = base32Digits(QRandomGenerator::system()->generate64() & 0xFFFFFFFFFFull);
        random = random.rightJustified(8, '0');
        return new TRunIdentity{
            makeInstanceTag(start) + '-' + QByteArray::number(qint64(::getpid())) + '-' + random,
            start.toString(Qt::ISODate).toLatin1()};
    }();
    return *identity;
}
} // namespace

QByteArray runTag() {
    return runIdentity().tag;
}

QByteArray runStartText() {
    return runIdentity().started;
}

bool isRunTag(const QByteArray& tag) {
    const QByteArrayList parts = tag.split('-');
    if (parts.size() != 3 || parts[0].isEmpty() || parts[0].size() > 12 || parts[1].isEmpty() ||
        parts[1].size() > 10 || parts[2].size() != 8)
        return false;
    for (const char c : parts[0])
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
    for (const char c : parts[1])
        if (c < '0' || c > '9') return false;
    for (const char c : parts[2])
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'V'))) return false;
    return true;
}

QDateTime runStartOfTag(const QByteArray& tag, const QDateTime& now) {
    const qsizetype dash = tag.indexOf('-');
    bool ok = false;
    const qint64 units = (dash < 0 ? tag : tag.left(dash)).toLongLong(&ok, 16);
    if (!ok || units < 0) return {};
    const qint64 seconds = units / 500;
    const int day = static_cast<int>(seconds / 86400);
    const int inDay = static_cast<int>(seconds % 86400);
    const QTime time(inDay / 3600, inDay / 60 % 60, inDay % 60, static_cast<int>(units % 500) * 2);
    if (day < 1 || day > 31 || !time.isValid()) return {};
    QDate month(now.date().year(), now.date().month(), 1);
    for (int back = 0; back < 12; ++back, month = month.addMonths(-1)) {
        if (day > month.daysInMonth()) continue;
        const QDateTime start(QDate(month.year(), month.month(), day), time, now.timeZone());
        if (start <= now) return start;
    }
    return {};
}

QString runProofFileName(const QString& folder, const QByteArray& tag) {
    return withSlash(folder) + kProofPrefix + QString::fromLatin1(tag) + kProofEnding;
}

TRunProof::~TRunProof() {
    // Removed while still locked: a station that opens it meanwhile finds it free only once
    // this process has let go, and then the run has ended. A kept one is only let go.
    if (!m_keepFile && stillNamed(m_handle, m_fileName)) (void)::unlink(QFile::encodeName(m_fileName).constData());
    ::close(m_handle);
}

TRunProofRef holdRunProof(const QString& folder) {
    const QString fileName = runProofFileName(folder, runTag());
    TProofRegistry& r = registry();
    const std::lock_guard<std::mutex> guard(r.mutex);
    if (TRunProofRef held = r.proofs[fileName].lock()) {
        if (stillNamed(held->m_handle, fileName) || held->renew()) return held;
    }
    const int handle = makeProofFile(folder, fileName);
    if (handle < 0) return nullptr;
    TRunProofRef made(new TRunProof(fileName, handle));
    r.proofs[fileName] = made;
    startRunProofRenewal();
    return made;
}

bool TRunProof::renew() {
    if (!stillNamed(m_handle, m_fileName)) {
        // Gone (a hand, a clean-up of "~*" files) or replaced: made again, and the old one let go.
        const int handle = makeProofFile(QFileInfo(m_fileName).absolutePath(), m_fileName);
        if (handle < 0) return false;
        ::close(m_handle);
        m_handle = handle;
        return true;
    }
    struct stat st {};
    if (::fstat(m_handle, &st) != 0) return false;
    const qint64 age = utcSecondsNow() - qint64(st.st_mtime);
    if (age < kRunProofRenewSeconds && age > -kRunProofRenewSeconds) return false;
    return stampNow(m_handle);
}

int renewRunProofs() {
    std::vector<TRunProofRef> held;
    TProofRegistry& r = registry();
    const std::lock_guard<std::mutex> guard(r.mutex);
    int renewed = 0;
    for (auto& [name, weak] : r.proofs)
        if (const TRunProofRef proof = weak.lock()) {
            if (proof->renew()) ++renewed;
            held.push_back(proof); // the last share goes after the registry's lock
        }
    return renewed;
}

int watchOtherRunProofs() {
    std::vector<QString> folders;
    std::vector<QString> gone; // other runs' files watched before
    {
        TProofRegistry& r = registry();
        const std::lock_guard<std::mutex> guard(r.mutex);
        for (const auto& [name, weak] : r.proofs)
            if (!weak.expired()) folders.push_back(QFileInfo(name).absolutePath());
        for (const auto& [key, sighting] : r.sightings)
            if (sighting.first != kNoFile && QFileInfo(key).fileName().startsWith(kProofPrefix) &&
                key.endsWith(kProofEnding))
                gone.push_back(key);
    }
    int looked = 0;
    for (const QString& folder : folders) {
        const QDir dir(folder);
        const QStringList names =
            dir.entryList({kProofPrefix + QStringLiteral("*") + kProofEnding}, QDir::Files | QDir::Hidden);
        for (const QString& name : names) {
            const QByteArray tag =
                name.mid(kProofPrefix.size(), name.size() - kProofPrefix.size() - kProofEnding.size())
                    .toLatin1();
            if (tag == runTag() || !isRunTag(tag)) continue;
            // The key its sightings are kept under.
            const QString fileName = runProofFileName(folder, tag);
            std::erase(gone, fileName);
            const int handle = ::open(QFile::encodeName(fileName).constData(), O_RDONLY | O_CLOEXEC);
            if (handle < 0) continue;
            (void)lookAtProof(handle, fileName);
            ::close(handle);
            ++looked;
        }
    }
    // A watched file that went is watched as gone from now on (a running program makes it again
    // within seconds).
    for (const QString& fileName : gone)
        if (std::find(folders.begin(), folders.end(), QFileInfo(fileName).absolutePath()) != folders.end() &&
            !QFileInfo::exists(fileName) && QFileInfo(QFileInfo(fileName).absolutePath()).isDir()) {
            (void)unchangedSecondsOf(fileName, kNoFile);
            ++looked;
        }
    return looked;
}

void startRunProofRenewal() {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) return;
    static QPointer<QTimer> timer;
    if (timer) return;
    timer = new QTimer(app);
    timer->setInterval(kRenewalTickMs);
    QObject::connect(timer, &QTimer::timeout, [] {
        (void)renewRunProofs();
        (void)watchOtherRunProofs();
    });
    timer->start();
}

bool runHoldsItsProof(const QString& folder, const QByteArray& tag) {
    return tag == runTag() || lockedState(runProofFileName(folder, tag)) == 1;
}

namespace {
// The key of a line whose run names no lock file (an instance tag of an older form).
QString unprovenLineKey(const QString& folder, const QByteArray& station) {
    return withSlash(folder) + QStringLiteral("~line-") + QString::fromLatin1(station.trimmed());
}

// The seconds left of the sighting under the key, when there is one.
std::optional<qint64> secondsLeftOfSighting(const QString& key) {
    TProofRegistry& r = registry();
    const std::lock_guard<std::mutex> guard(r.mutex);
    const auto it = r.sightings.find(key);
    if (it == r.sightings.end()) return std::nullopt;
    const qint64 seen = (platform::currentClock().monotonicMs() - it->second.second) / 1000;
    return std::max<qint64>(0, kRunProofStaleSeconds - seen);
}
} // namespace

std::optional<qint64> secondsUntilFreeRunCountsEnded(const QByteArray& station) {
    const QByteArray tag = stationInstanceTag(station);
    if (tag.isEmpty() || tag == runTag()) return std::nullopt;
    std::vector<QString> folders;
    {
        TProofRegistry& r = registry();
        const std::lock_guard<std::mutex> guard(r.mutex);
        for (const auto& [name, weak] : r.proofs)
            if (!weak.expired()) folders.push_back(QFileInfo(name).absolutePath());
    }
    for (const QString& folder : folders) {
        if (!isRunTag(tag)) {
            if (const std::optional<qint64> left = secondsLeftOfSighting(unprovenLineKey(folder, station))) return left;
            continue;
        }
        const QString fileName = runProofFileName(folder, tag);
        const int handle = ::open(QFile::encodeName(fileName).constData(), O_RDONLY | O_CLOEXEC);
        if (handle < 0) {
            // Gone: watched since it went.
            if (const std::optional<qint64> left = secondsLeftOfSighting(fileName)) return left;
            continue;
        }
        const TProofLook look = lookAtProof(handle, fileName);
        ::close(handle);
        if (!look.free || !look.otherComputer || look.ended) return std::nullopt;
        return kRunProofStaleSeconds - look.unchangedSeconds;
    }
    return std::nullopt;
}

bool unprovenLineHasEnded(const QString& folder, const QByteArray& station, const QByteArray& entries) {
    if (!QFileInfo(folder).isDir()) return false;
    return unchangedSecondsOf(unprovenLineKey(folder, station), kNoFile + '=' + entries) >= kRunProofStaleSeconds;
}

void setRunLockProbe(TRunLockProbe probe) {
    TProofRegistry& r = registry();
    const std::lock_guard<std::mutex> guard(r.mutex);
    r.probe = std::move(probe);
}

bool runHasEnded(const QString& folder, const QByteArray& tag, TRunPlace place) {
    if (tag == runTag() || !isRunTag(tag)) return false;
    // A file that is gone was removed once free; but a folder that cannot be seen tells nothing.
    if (!QFileInfo(folder).isDir()) return false;
    const QString fileName = runProofFileName(folder, tag);
    const int handle = ::open(QFile::encodeName(fileName).constData(), O_RDONLY | O_CLOEXEC);
    if (handle >= 0) {
        const bool ended = lookAtProof(handle, fileName).ended;
        ::close(handle);
        return ended;
    }
    if (errno != ENOENT) return false;
    // Gone: a running program makes its file again within seconds. Until then a process of the
    // tag's number here may be it; another computer's run has ended once its file has stayed
    // away while this computer watched for the time allowed.
    if (place == TRunPlace::OtherComputer) return unchangedSecondsOf(fileName, kNoFile) >= kRunProofStaleSeconds;
    bool ok = false;
    const qint64 pid = tag.split('-').value(1).toLongLong(&ok);
    return ok && legacyProcessEnded(pid);
}

QString legacyComputerFilePart() {
    QByteArray computer = QFile::encodeName(platform::computerName());
    for (char& c : computer)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_') c = '_';
    if (computer.isEmpty()) computer = "station";
    return QString::fromLatin1(computer);
}

bool legacyProcessEnded(qint64 pid) {
    if (pid <= 0 || pid > std::numeric_limits<pid_t>::max()) return false;
    return pid == ::getpid() || (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH);
}

bool removeEndedRunProof(const QString& folder, const QByteArray& tag) {
    if (tag == runTag() || !isRunTag(tag)) return false;
    const QString path = runProofFileName(folder, tag);
    const QByteArray encoded = QFile::encodeName(path);
    const int handle = ::open(encoded.constData(), O_RDONLY | O_CLOEXEC);
    if (handle < 0) return false;
    const TProofLook look = lookAtProof(handle, path);
    const bool removed = look.free && !look.otherComputer && stillNamed(handle, path) && ::unlink(encoded.constData()) == 0;
    ::close(handle);
    return removed;
}

int removeEndedRunProofs(const QString& folder) {
    const QDir dir(folder);
    int removed = 0;
    const QStringList names = dir.entryList({kProofPrefix + QStringLiteral("*")}, QDir::Files | QDir::Hidden);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (const QString& name : names) {
        const QString path = dir.filePath(name);
        QByteArray tag;
        if (name.endsWith(kProofEnding)) {
            tag = name.mid(kProofPrefix.size(), name.size() - kProofPrefix.size() - kProofEnding.size()).toLatin1();
            if (tag == runTag() || !isRunTag(tag)) continue;
        } else if (name.endsWith(kHalfMadeEnding)) {
            // A run ended between making it and naming it; a young one may be on its way.
            tag = name.mid(kProofPrefix.size(), name.size() - kProofPrefix.size() - kHalfMadeEnding.size()).toLatin1();
            if (tag == runTag() || !isRunTag(tag) || QFileInfo(path).lastModified().toUTC().secsTo(now) < kHalfMadeAgeSeconds)
                continue;
        } else {
            continue;
        }
        // The file tested is the file removed: a run that made its file again meanwhile keeps it.
        const QByteArray encoded = QFile::encodeName(path);
        const int handle = ::open(encoded.constData(), O_RDONLY | O_CLOEXEC);
        if (handle < 0) continue;
        bool remove = false;
        if (name.endsWith(kProofEnding)) {
            const TProofLook look = lookAtProof(handle, path);
            // Gone, this computer's would count as running while a process of its number runs.
            // Another computer's goes a day after its stamp: a run that still renews it makes
            // it again within seconds, and is then watched anew.
            remove = look.free && (look.otherComputer ? look.stampAgeSeconds >= kForeignProofKeepSeconds
                                                      : legacyProcessEnded(tag.split('-').value(1).toLongLong()));
        } else {
            remove = lockedStateOf(handle, path) == 0;
        }
        if (remove && stillNamed(handle, path) && ::unlink(encoded.constData()) == 0) ++removed;
        ::close(handle);
    }
    return removed;
}

} // namespace clavora
