#include "database/ItemLockUnit.h"

#include "foundation/BasicsUnit.h"
#include "foundation/FileCtrl2.h"
#include "foundation/TextLinesUnit.h"
#include "foundation/WideSLUnit.h"
#include "platform/Clock.h"
#include "platform/MessagePump.h"
#include "platform/SystemInfo.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <limits>

#include <signal.h>
#include <unistd.h>

namespace clavora {

namespace {

constexpr int kReadTries = 3;
constexpr int kReadPauseMs = 300;
// A list of a few workstations is a few kilobytes; anything far larger is not one of ours.
constexpr qint64 kMaxListBytes = 16 * 1024 * 1024;
const QByteArray kAll = QByteArrayLiteral("all");
const QByteArray kAttend = QByteArrayLiteral("attend");
const QByteArray kUnreachable = QByteArrayLiteral("*");
// A line without a station name ("=12") holds its entries for a station nobody can name.
const QByteArray kUnknownStation = QByteArrayLiteral("?");

// Entries are 8-bit; Latin-1 carries every byte through the comma-text routines unchanged.
QByteArray toCommaText(const QByteArrayList& entries) {
    QByteArray text;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (i > 0) text.append(',');
        text.append(quoteForCommaText(QString::fromLatin1(entries.at(i))).toLatin1());
    }
    return text;
}

QByteArrayList fromCommaText(const QByteArray& text) {
    QByteArrayList entries;
    for (const QString& f : commaTextFields(QString::fromLatin1(text))) entries.append(f.toLatin1());
    return entries;
}

QByteArray asciiWithCharRefs(const QString& text) {
    QByteArray out;
    wideToAsciiCharRefsAmp(text, out);
    return out;
}

QByteArray plainStationName() {
    return makeStationName(platform::userName(), platform::computerName());
}

QByteArray& stationStorage() {
    static QByteArray name = plainStationName() + "@@" + processInstanceTag();
    return name;
}

constexpr char kTagMark[] = "@@";

bool sameText(const QByteArray& a, const QByteArray& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

bool containsEntry(const QByteArrayList& list, const QByteArray& entry) {
    return std::any_of(list.begin(), list.end(), [&](const QByteArray& e) { return sameText(e, entry); });
}

// A CR, an LF or a CR LF ends a line; a final line end gives no extra empty line.
QByteArrayList splitLines(const QByteArray& text) {
    return splitAnyLineEnds(text);
}

QByteArray joinLines(const QByteArrayList& lines) {
    QByteArray text;
    for (const QByteArray& l : lines) {
        text.append(l);
        text.append("\r\n");
    }
    return text;
}

// The station name of a line ("name=value"); false for a line without "=".
bool splitLine(const QByteArray& line, QByteArray& name, QByteArray& value) {
    const qsizetype eq = line.indexOf('=');
    if (eq < 0) return false;
    name = line.left(eq);
    value = line.mid(eq + 1);
    return true;
}

// Index of this station's line, -1 when there is none.
qsizetype findStationLine(const QByteArrayList& lines, const QByteArray& station, QByteArray& value) {
    QByteArray name;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (splitLine(lines.at(i), name, value) && sameText(name, station)) return i;
    }
    value.clear();
    return -1;
}

// Reads the whole file from its start; false when it cannot be read.
bool readWhole(QFile& f, QByteArray& text) {
    if (f.size() > kMaxListBytes || !f.seek(0)) return false;
    f.unsetError();
    text = f.readAll();
    return f.error() == QFileDevice::NoError;
}

// Opens the file in the given mode and reads it whole, up to three tries 300 ms apart while
// messages run. The file stays open for the caller.
bool openAndRead(QFile& f, QIODevice::OpenMode mode, QByteArray& text) {
    for (int attempt = 0; attempt < kReadTries; ++attempt) {
        if (attempt > 0) platform::waitWithMessages(kReadPauseMs);
        if (!f.isOpen() && !f.open(mode)) continue;
        if (readWhole(f, text)) return true;
        f.close();
    }
    return false;
}

// The list is replaced in one step: a write that breaks off leaves every station's lines as
// they were, and a reader sees the old list or the new one.
bool writeWhole(QFile& f, const QByteArray& text) {
    TResultRec rec;
    return writeWholeFile(f.fileName(), text, rec);
}

// The first other station whose line blocks a reservation of the entries: one holding "all"
// or one of the entries, and for "all" any station holding more than "attend"; empty when none.
QByteArray blockingStationOf(const QByteArrayList& lines, const QByteArray& station,
                             const QByteArrayList& entries) {
    const bool wantsAll = containsEntry(entries, kAll);
    QByteArray name, value;
    for (const QByteArray& line : lines) {
        if (!splitLine(line, name, value) || sameText(name, station)) continue;
        const QByteArrayList theirs = fromCommaText(value);
        // "all" blocks every reservation; the whole database also needs every other station
        // to be without reservations, decided here under the lock.
        const bool blocked = containsEntry(theirs, kAll) ||
                             std::any_of(entries.begin(), entries.end(),
                                         [&](const QByteArray& e) { return containsEntry(theirs, e); }) ||
                             (wantsAll && std::any_of(theirs.begin(), theirs.end(), [](const QByteArray& e) {
                                  return !sameText(e, kAttend);
                              }));
        if (!blocked) continue;
        // Neither an empty name nor "*" may read as "nobody" or "unreachable".
        const QByteArray trimmed = name.trimmed();
        return trimmed.isEmpty() || trimmed == kUnreachable ? kUnknownStation : name;
    }
    return QByteArray();
}

} // namespace

QByteArray stationName() {
    return stationStorage();
}

void setStationName(const QByteArray& name) {
    stationStorage() = name;
}

void setStationIdentity(bool withInstanceTag) {
    QByteArray name = plainStationName();
    if (withInstanceTag) name += kTagMark + processInstanceTag();
    stationStorage() = name;
}

QByteArray processInstanceTag() {
    static const QByteArray tag =
        makeInstanceTag(platform::currentClock().now()) + '-' + QByteArray::number(qint64(::getpid()));
    return tag;
}

QByteArray displayStationName(const QByteArray& station) {
    const qsizetype cut = station.indexOf(kTagMark);
    return cut < 0 ? station : station.left(cut);
}

bool isEndedInstanceOf(const QByteArray& station, const QByteArray& plainStation) {
    const QByteArray name = station.trimmed();
    const qsizetype cut = name.indexOf(kTagMark);
    // A station without instance tag (a program that did not tell its instances apart) cannot
    // be asked whether it still runs: its line stays.
    if (cut < 0 || !sameText(name.left(cut), plainStation)) return false;
    const QByteArray tag = name.mid(cut + 2);
    const qsizetype dash = tag.lastIndexOf('-');
    if (dash < 0) return false; // an instance that cannot be asked
    bool ok = false;
    const qint64 pid = tag.mid(dash + 1).toLongLong(&ok);
    if (!ok || pid <= 0 || pid > std::numeric_limits<pid_t>::max()) return false;
    // This process runs under this process's tag only; another process is gone when the
    // system knows no process of that number (one that is not ours still runs).
    if (pid == ::getpid()) return tag != processInstanceTag();
    return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

QByteArray makeStationName(const QString& user, const QString& computer) {
    const QString u = (user.isEmpty() || user.size() > 256) ? QStringLiteral("NoName") : user;
    QString c = computer.trimmed();
    if (c.isEmpty()) c = QStringLiteral("NoName");
    if (u.compare(c, Qt::CaseInsensitive) == 0) return asciiWithCharRefs(u);
    return asciiWithCharRefs(u) + '@' + asciiWithCharRefs(c);
}

QByteArray makeInstanceTag(const QDateTime& local) {
    const QDate d = local.date();
    const QTime t = local.time();
    const qint64 seconds = qint64(d.day()) * 86400 + t.hour() * 3600 + t.minute() * 60 + t.second();
    return QByteArray::number(seconds * 500 + t.msec() / 2, 16).toUpper();
}

TItemsLock::TItemsLock(const QString& fileName, TAccessProtectionRef protection)
    : m_station(stationName()), m_fileName(fileName), m_protection(std::move(protection)) {
    const TAccessTicket access(m_protection);
    if (!access) return;
    QFile f(m_fileName);
    QByteArray text;
    if (f.exists() && openAndRead(f, QIODevice::ReadOnly, text)) {
        QByteArrayList lines = splitLines(text);
        QByteArray value;
        findStationLine(lines, m_station, value);
        m_ownEntry = value;
        m_hadEntry = !value.isEmpty();
        f.close();
        // Only an instance that tells itself apart can tell which of its user's lines are left.
        const qsizetype cut = m_station.indexOf(kTagMark);
        if (cut > 0) {
            const QByteArray plain = m_station.left(cut);
            QByteArray name;
            const qsizetype before = lines.size();
            lines.erase(std::remove_if(lines.begin(), lines.end(),
                                       [&](const QByteArray& line) {
                                           return splitLine(line, name, value) &&
                                                  !sameText(name, m_station) &&
                                                  isEndedInstanceOf(name, plain);
                                       }),
                        lines.end());
            // A list that cannot be written now is cleaned at a later start.
            if (lines.size() != before) (void)writeWhole(f, joinLines(lines));
        }
    }
    f.close();
}

TItemsLock::~TItemsLock() {
    releaseOwnEntry();
}

bool TItemsLock::setDBAccess(QByteArray& stationText, int action, QByteArrayList& entries) {
    stationText.clear();
    if (action != actReserve && action != actRelease) {
        entries.clear();
        stationText = QByteArrayLiteral("[invalid action for setDBAccess]");
        return false;
    }
    const bool reserve = action == actReserve;
    const QByteArrayList held = fromCommaText(m_ownEntry);
    if (reserve) {
        if (m_allCount > 0) return true; // the whole database is held already
        entries.erase(std::remove_if(entries.begin(), entries.end(),
                                     [&](const QByteArray& e) { return containsEntry(held, e); }),
                      entries.end());
        if (entries.isEmpty()) return true;
    } else if (std::none_of(entries.begin(), entries.end(),
                            [&](const QByteArray& e) { return containsEntry(held, e); })) {
        entries.clear();
        return true;
    }

    auto unreachable = [&] {
        stationText = kUnreachable;
        if (reserve) entries.clear();
        return false;
    };
    const TAccessTicket access(m_protection);
    if (!access) return unreachable();
    QFile f(m_fileName);
    QByteArray text;
    if (!openAndRead(f, QIODevice::ReadWrite, text)) return unreachable();
    QByteArrayList lines = splitLines(text);
    QByteArray ownValue;
    const qsizetype ownLine = findStationLine(lines, m_station, ownValue);
    QByteArrayList own = fromCommaText(ownValue);
    bool changed = false;

    if (reserve) {
        const QByteArray blocking = blockingStationOf(lines, m_station, entries);
        if (!blocking.isEmpty()) {
            f.close();
            stationText = blocking;
            entries.clear();
            return false;
        }
        for (const QByteArray& e : entries) {
            if (containsEntry(own, e)) continue;
            own.append(e);
            changed = true;
        }
    } else {
        // Only what this object holds leaves the line.
        const qsizetype before = own.size();
        own.erase(std::remove_if(own.begin(), own.end(),
                                 [&](const QByteArray& e) {
                                     return containsEntry(entries, e) && containsEntry(held, e);
                                 }),
                  own.end());
        changed = own.size() != before;
    }

    const QByteArray newValue = toCommaText(own);
    // The own entry is what this object reserved and has not freed, never what else the line
    // holds: a line that another program of the same name wrote into (two instances without
    // instance tags) is no reservation of this one, and it must neither keep this program
    // busy nor be freed by it.
    QByteArrayList mine = held;
    if (reserve) {
        for (const QByteArray& e : entries)
            if (!containsEntry(mine, e)) mine.append(e);
    } else {
        mine.erase(std::remove_if(mine.begin(), mine.end(),
                                  [&](const QByteArray& e) { return containsEntry(entries, e); }),
                   mine.end());
    }
    if (changed) {
        if (newValue.isEmpty()) {
            if (ownLine >= 0) lines.removeAt(ownLine);
        } else if (ownLine >= 0) {
            lines[ownLine] = m_station + '=' + newValue;
        } else {
            lines.append(m_station + '=' + newValue);
        }
        // A reservation that did not reach the file is no reservation.
        if (!writeWhole(f, joinLines(lines))) {
            f.close();
            return unreachable();
        }
    }
    m_ownEntry = toCommaText(mine);
    f.close();
    return true;
}

bool TItemsLock::checkDBAccess(QByteArray& stationText, const QByteArrayList& entries) const {
    stationText.clear();
    if (m_allCount > 0 || entries.isEmpty()) return true;
    const TAccessTicket access(m_protection);
    if (!access) {
        stationText = kUnreachable;
        return false;
    }
    QFile f(m_fileName);
    if (!f.exists()) return true; // nobody has reserved anything
    QByteArray text;
    if (!openAndRead(f, QIODevice::ReadOnly, text)) {
        stationText = kUnreachable;
        return false;
    }
    f.close();
    stationText = blockingStationOf(splitLines(text), m_station, entries);
    return stationText.isEmpty();
}

bool TItemsLock::reserveAllAccess(QByteArray& stationText) {
    stationText.clear();
    if (m_allCount > 0) {
        ++m_allCount;
        return true;
    }
    stationText = getAttendingStation();
    if (!stationText.isEmpty()) return false;
    QByteArrayList entries{kAll};
    if (!setDBAccess(stationText, actReserve, entries)) return false;
    m_allCount = 1;
    return true;
}

bool TItemsLock::releaseAllAccess() {
    if (m_allCount >= 2) {
        --m_allCount;
        return true;
    }
    m_allCount = 0;
    QByteArray stationText;
    QByteArrayList entries{kAll};
    if (setDBAccess(stationText, actRelease, entries)) return true;
    m_allCount = 1; // a later call tries again
    return false;
}

QByteArray TItemsLock::getAttendingStation() const {
    QFile f(m_fileName);
    QByteArray text;
    if (!f.open(QIODevice::ReadOnly) || !readWhole(f, text)) return QByteArray();
    QByteArray name, value;
    for (const QByteArray& line : splitLines(text)) {
        if (!splitLine(line, name, value)) continue;
        name = name.trimmed();
        if (sameText(name, m_station)) continue;
        value = value.trimmed();
        if (!value.isEmpty() && value != kAttend)
            return name.isEmpty() || name == kUnreachable ? kUnknownStation : name;
    }
    return QByteArray();
}

bool TItemsLock::releaseOwnEntry() {
    if (m_ownEntry.isEmpty()) return true;
    // The whole own line goes, not only the entries it parses to: a line of junk (no entry)
    // would else stay in the file and in the own entry after a release that answered true.
    const TAccessTicket access(m_protection);
    if (!access) return false;
    QFile f(m_fileName);
    QByteArray text;
    if (!openAndRead(f, QIODevice::ReadWrite, text)) return false;
    QByteArrayList lines = splitLines(text);
    QByteArray value;
    const qsizetype ownLine = findStationLine(lines, m_station, value);
    if (ownLine >= 0) {
        lines.removeAt(ownLine);
        if (!writeWhole(f, joinLines(lines))) {
            f.close();
            return false;
        }
    }
    f.close();
    m_ownEntry.clear();
    m_allCount = 0; // "all" went with the rest; item reservations must be recorded again
    return true;
}

} // namespace clavora
