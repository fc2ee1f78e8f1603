#include "database/RunProofUnit.h"

#include "database/ItemLockUnit.h"
#include "foundation/BasicsUnit.h"
#include "platform/Clock.h"
#include "platform/SystemInfo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTimeZone>

#include <map>
#include <mutex>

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

// The folder as one text whichever way it was given (relative, with a slash at its end or not).
QString withSlash(const QString& folder) {
    return QDir::cleanPath(QFileInfo(folder).absoluteFilePath()) + QLatin1Char('/');
}

// One entry per folder while a share lives; a proof whose file was removed is made anew.
struct TProofRegistry {
    std::mutex mutex;
    std::map<QString, std::weak_ptr<TRunProof>> proofs;
};

TProofRegistry& registry() {
    static TProofRegistry* const r = new TProofRegistry; // never destroyed: shares may outlive statics
    return *r;
}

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

// Whether some process holds a lock on the file under the name: 1 yes, 0 no (or no file), -1
// cannot be told.
int lockedState(const QString& fileName) {
    const int handle = ::open(QFile::encodeName(fileName).constData(), O_RDONLY | O_CLOEXEC);
    if (handle < 0) return errno == ENOENT ? 0 : -1;
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    const int r = ::fcntl(handle, F_OFD_GETLK, &fl);
    ::close(handle);
    if (r != 0) return -1;
    return fl.l_type == F_UNLCK ? 0 : 1;
}

} // namespace

QByteArray runTag() {
    // Kept for the whole process: a database closed by a static owner at exit still names its
    // run's files after the function's own statics would be gone.
    static const QByteArray* const tag = new QByteArray([] {
        QByteArray random = base32Digits(QRandomGenerator::system()->generate64() & 0xFFFFFFFFFFull);
        random = random.rightJustified(8, '0');
        return makeInstanceTag(platform::currentClock().now()) + '-' + QByteArray::number(qint64(::getpid())) + '-' +
               random;
    }());
    return *tag;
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
    // this process has let go, and then the run has ended.
    if (stillNamed(m_handle, m_fileName)) (void)::unlink(QFile::encodeName(m_fileName).constData());
    ::close(m_handle);
}

TRunProofRef holdRunProof(const QString& folder) {
    const QString fileName = runProofFileName(folder, runTag());
    TProofRegistry& r = registry();
    const std::lock_guard<std::mutex> guard(r.mutex);
    if (TRunProofRef held = r.proofs[fileName].lock(); held && stillNamed(held->m_handle, fileName)) return held;
    // Made and locked under a name of its own, then named: the name never stands for a file
    // that is not locked yet.
    const QString halfMade = withSlash(folder) + kProofPrefix + QString::fromLatin1(runTag()) + kHalfMadeEnding;
    const QByteArray halfMadeName = QFile::encodeName(halfMade);
    (void)::unlink(halfMadeName.constData());
    const int handle = ::open(halfMadeName.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (handle < 0) return nullptr;
    const QByteArray about = "started=" +
                             platform::currentClock().now().toString(Qt::ISODate).toLatin1() + "\r\ncomputer=" +
                             platform::computerName().toUtf8() + "\r\nprocess=" +
                             QByteArray::number(qint64(::getpid())) + "\r\n";
    if (!lockWhole(handle) || ::write(handle, about.constData(), size_t(about.size())) != about.size() ||
        ::rename(halfMadeName.constData(), QFile::encodeName(fileName).constData()) != 0) {
        (void)::unlink(halfMadeName.constData());
        ::close(handle);
        return nullptr;
    }
    TRunProofRef made(new TRunProof(fileName, handle));
    r.proofs[fileName] = made;
    return made;
}

bool runHasEnded(const QString& folder, const QByteArray& tag) {
    if (tag == runTag() || !isRunTag(tag)) return false;
    // A file that is gone was removed once free; but a folder that cannot be seen tells nothing.
    if (!QFileInfo(folder).isDir()) return false;
    return lockedState(runProofFileName(folder, tag)) == 0;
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

int removeEndedRunProofs(const QString& folder) {
    const QDir dir(folder);
    int removed = 0;
    const QStringList names = dir.entryList({kProofPrefix + QStringLiteral("*")}, QDir::Files | QDir::Hidden);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (const QString& name : names) {
        QByteArray tag;
        if (name.endsWith(kProofEnding)) {
            tag = name.mid(kProofPrefix.size(), name.size() - kProofPrefix.size() - kProofEnding.size()).toLatin1();
            if (!runHasEnded(folder, tag)) continue;
        } else if (name.endsWith(kHalfMadeEnding)) {
            // A run ended between making it and naming it; a young one may be on its way.
            tag = name.mid(kProofPrefix.size(), name.size() - kProofPrefix.size() - kHalfMadeEnding.size()).toLatin1();
            const QString path = dir.filePath(name);
            if (tag == runTag() || !isRunTag(tag) || lockedState(path) != 0 ||
                QFileInfo(path).lastModified().toUTC().secsTo(now) < kHalfMadeAgeSeconds)
                continue;
        } else {
            continue;
        }
        if (QFile::remove(dir.filePath(name))) ++removed;
    }
    return removed;
}

} // namespace clavora
