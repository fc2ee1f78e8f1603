#include "database/ItemLockUnit.h"

#include "database/MiniDBUnit.h"
#include "database/RunProofUnit.h"

#include "foundation/BasicsUnit.h"
#include "foundation/FileCtrl2.h"
#include "foundation/TextLinesUnit.h"
#include "foundation/WideSLUnit.h"
#include "platform/Clock.h"
#include "platform/GlobalResets.h"
#include "platform/MessagePump.h"
#include "platform/SystemInfo.h"
#include "platform/Win1252.h"
#include "foundation/LngUnit.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSet>
#include <QTimer>
#include <QCoreApplication>
#include <QThread>
#include <QPointer>
#include <set>

#include <algorithm>
#include <map>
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

// An empty entry ("12,,15", "=,") reserves nothing: it neither blocks nor matches anything.
QByteArrayList fromCommaText(const QByteArray& text) {
    QByteArrayList entries;
    for (const QString& f : commaTextFields(QString::fromLatin1(text)))
        if (!f.trimmed().isEmpty()) entries.append(f.toLatin1());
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
// The refusal of entries this station held and another station took or freed meanwhile.
constexpr char kTakenMark[] = "[taken]";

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

// The entries this station holds that no longer stand in the list: not in its own line, or held
// by another line (or taken by another's "all"; "all" itself by any other reservation).
QByteArrayList lostEntries(const QByteArrayList& lines, const QByteArray& station, const QByteArrayList& own,
                           const QByteArrayList& held) {
    QSet<QByteArray> others;
    QSet<QByteArray> ownSet;
    bool othersAll = false, othersBusy = false;
    QByteArray name, value;
    for (const QByteArray& line : lines) {
        if (!splitLine(line, name, value) || sameText(name, station)) continue;
        for (const QByteArray& e : fromCommaText(value)) {
            const QByteArray lower = e.toLower();
            others.insert(lower);
            othersAll = othersAll || lower == kAll;
            othersBusy = othersBusy || lower != kAttend;
        }
    }
    for (const QByteArray& e : own) ownSet.insert(e.toLower());
    QByteArrayList lost;
    for (const QByteArray& e : held) {
        const QByteArray lower = e.toLower();
        if (lower == kAttend) continue;
        if (!ownSet.contains(lower) || othersAll || others.contains(lower) || (lower == kAll && othersBusy))
            lost.append(e);
    }
    return lost;
}

QString folderOf(const QString& listFile) {
    return QFileInfo(listFile).absolutePath();
}

// This run's proof in each folder whose lock list a TItemsLock of it keeps, with the number of
// those lists: the proof goes with the last of them, so that what their close could not free
// counts as an ended run's.
struct TListProofs {
    std::map<QString, std::pair<TRunProofRef, int>> byFolder;
};

TListProofs& listProofs() {
    static TListProofs* const p = new TListProofs; // never destroyed: lists may outlive statics
    return *p;
}

// Holds (again) this run's proof in the folder; false when it cannot be made and the station
// has a run tag (a reservation without it would look like one of an ended run).
bool holdListProof(const QString& folder, const QByteArray& station) {
    auto& entry = listProofs().byFolder[folder];
    entry.first = holdRunProof(folder);
    return entry.first != nullptr || !isRunTag(stationInstanceTag(station));
}

void noteListOpened(const QString& folder) {
    auto& entry = listProofs().byFolder[folder];
    ++entry.second;
    entry.first = holdRunProof(folder);
}

// A list whose close left this run's line in it keeps the proof's file, free once the proof
// goes: the line then counts as an ended run's though this process still runs.
void noteListClosed(const QString& folder, bool lineLeft) {
    auto& map = listProofs().byFolder;
    const auto it = map.find(folder);
    if (it == map.end()) return;
    if (lineLeft && it->second.first) it->second.first->keepFileWhenReleased();
    if (--it->second.second <= 0) map.erase(it);
}

// The lock lists of this process that may hold reservations: the renewal looks whether theirs
// still stand.
std::set<TItemsLock*>& liveLists() {
    static auto* const lists = new std::set<TItemsLock*>; // never destroyed: lists may outlive statics
    return *lists;
}

void startOwnEntryChecks() {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) return;
    static QPointer<QTimer> timer;
    if (timer) return;
    timer = new QTimer(app);
    timer->setInterval(int(kRunProofRenewSeconds * 1000));
    QObject::connect(timer, &QTimer::timeout, [] {
        for (TItemsLock* list : liveLists()) (void)list->checkOwnEntries();
    });
    timer->start();
}

// Takes out the lines of other stations whose runs have ended, and at the open also this
// user's and computer's stale lines; true when any went.
bool dropEndedLines(QByteArrayList& lines, const QByteArray& station, const QString& folder, bool atOpen,
                    QByteArrayList* endedTags = nullptr) {
    QByteArray name, value;
    const qsizetype before = lines.size();
    lines.erase(std::remove_if(lines.begin(), lines.end(),
                               [&](const QByteArray& line) {
                                   if (!splitLine(line, name, value) || sameText(name.trimmed(), station))
                                       return false;
                                   if (atOpen && isStaleLineOfThisStation(name, station)) return true;
                                   if (!isEndedStation(name, folder, value)) return false;
                                   if (endedTags) endedTags->append(stationInstanceTag(name));
                                   return true;
                               }),
                lines.end());
    return lines.size() != before;
}

// The lock files of this computer's ended runs whose lines left the list: nothing of it names
// them any more.
void removeProofsOfEndedRuns(const QByteArrayList& tags, const QString& folder) {
    for (const QByteArray& tag : tags) (void)removeEndedRunProof(folder, tag);
}


bool& looksOnlyStorage() {
    static bool looksOnly = false;
    return looksOnly;
}

const platform::GlobalResetRegistrar kLooksOnlyReset("ItemLockUnit.looksOnly", [] { looksOnlyStorage() = false; });

} // namespace

void setRunLooksOnly(bool looksOnly) {
    looksOnlyStorage() = looksOnly;
}

bool runLooksOnly() {
    return looksOnlyStorage();
}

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
    return runTag();
}

QByteArray displayStationName(const QByteArray& station) {
    const qsizetype cut = station.indexOf(kTagMark);
    return cut < 0 ? station : station.left(cut);
}

QByteArray stationInstanceTag(const QByteArray& station) {
    const QByteArray name = station.trimmed();
    const qsizetype cut = name.indexOf(kTagMark);
    return cut < 0 ? QByteArray() : name.mid(cut + 2);
}

namespace {
// The computer part of a station name ("user@computer", or one name where both are equal).
QByteArray computerOfStation(const QByteArray& station) {
    const QByteArray plain = displayStationName(station.trimmed());
    return plain.mid(plain.lastIndexOf('@') + 1);
}
} // namespace

bool isEndedStation(const QByteArray& station, const QString& folder, const QByteArray& entries) {
    const bool here = sameText(computerOfStation(station), computerOfStation(plainStationName()));
    const QByteArray tag = stationInstanceTag(station);
    // Another computer's program that tells its runs apart without a lock file (an older
    // form of tag) ends as a run whose file stays free does.
    if (!here && !tag.isEmpty() && !isRunTag(tag)) return unprovenLineHasEnded(folder, station, entries);
    return runHasEnded(folder, tag, here ? TRunPlace::ThisComputer : TRunPlace::OtherComputer);
}

bool noRunCanFree(const QByteArray& station) {
    const QByteArray name = station.trimmed();
    // "[...]" names no station (a record that cannot be selected).
    if (name.isEmpty() || name == kUnreachable || name == kUnknownStation || name.startsWith('[')) return false;
    const QByteArray tag = stationInstanceTag(name);
    if (isRunTag(tag)) return false;
    // Another computer's tagged line frees itself once it stays unchanged long enough.
    return tag.isEmpty() || sameText(computerOfStation(name), computerOfStation(plainStationName()));
}

bool isTakenStationText(const QByteArray& stationText) {
    return stationText.startsWith(kTakenMark);
}

QByteArray takenByOf(const QByteArray& stationText) {
    return isTakenStationText(stationText) ? stationText.mid(qsizetype(sizeof(kTakenMark)) - 1) : QByteArray();
}

bool isStaleLineOfThisStation(const QByteArray& station, const QByteArray& ownStation) {
    const QByteArray name = station.trimmed();
    if (sameText(name, ownStation)) return false;
    const qsizetype ownCut = ownStation.indexOf(kTagMark);
    // Only a station that tells its programs apart knows that a line of its name is none of
    // its own running programs.
    if (ownCut < 0 || !isRunTag(ownStation.mid(ownCut + 2))) return false;
    if (!sameText(displayStationName(name), ownStation.left(ownCut))) return false;
    // Every program of this version tags its line with its run; a line of this user and
    // computer without such a tag was written by a program that has ended, except an older
    // version's line "<instance>-<process>" whose process still runs here.
    const QByteArray tag = stationInstanceTag(name);
    if (isRunTag(tag)) return false;
    const QByteArrayList parts = tag.split('-');
    if (parts.size() == 2) {
        bool ok = false;
        const qint64 pid = parts[1].toLongLong(&ok);
        if (ok) return legacyProcessEnded(pid);
    }
    return true;
}

QString stationForUsers(const QByteArray& stationText) {
    const QByteArray plain = displayStationName(stationText.trimmed());
    const QString shown = platform::fromWin1252(plain);
    const QByteArray tag = stationInstanceTag(stationText);
    const QByteArray own = stationName();
    // Another program of this user on this computer reads like this one: its start and process
    // tell them apart.
    if (!isRunTag(tag) || tag == stationInstanceTag(own) || plain.compare(displayStationName(own), Qt::CaseInsensitive) != 0)
        return shown;
    const QDateTime start = runStartOfTag(tag, platform::currentClock().now());
    const QString when = start.isValid() ? QLocale().toString(start.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
                                               start.time().toString(QStringLiteral("HH:mm:ss"))
                                         : QStringLiteral("?");
    return ReplacePlaceholders(MiniDBUnit::GetText(18), {shown, when, QString::fromLatin1(tag.split('-').value(1))});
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
    : TItemsLock(fileName, std::move(protection), Mode::Write) {}

TItemsLock::TItemsLock(const QString& fileName, TAccessProtectionRef protection, Mode mode)
    : m_station(stationName()), m_fileName(fileName), m_protection(std::move(protection)),
      m_lookOnly(mode == Mode::LookOnly) {
    if (m_lookOnly) {
        // Only whether this station is in the list already is read.
        QFile f(m_fileName);
        QByteArray text, value;
        if (f.open(QIODevice::ReadOnly) && readWhole(f, text)) findStationLine(splitLines(text), m_station, value);
        m_ownEntry = value;
        m_hadEntry = !value.isEmpty();
        return;
    }
    // The proof that this run runs comes before any line or save file that names it; it is
    // kept while a lock list of the folder is open here.
    noteListOpened(folderOf(m_fileName));
    liveLists().insert(this);
    startOwnEntryChecks();
    (void)removeEndedRunProofs(folderOf(m_fileName));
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
        m_ownEntryUnchecked = m_hadEntry;
        f.close();
        // A list that cannot be written now is cleaned by the next station that meets it.
        QByteArrayList ended;
        if (dropEndedLines(lines, m_station, folderOf(m_fileName), true, &ended) && writeWhole(f, joinLines(lines)))
            removeProofsOfEndedRuns(ended, folderOf(m_fileName));
    }
    f.close();
}

bool TItemsLock::checkOwnEntries() {
    // A line read at the open is tested with the first reservation, not here.
    if (m_lookOnly || m_ownEntry.isEmpty() || m_ownEntryUnchecked) return true;
    QFile f(m_fileName);
    QByteArray text;
    if (!f.open(QIODevice::ReadOnly) || !readWhole(f, text)) return true;
    f.close();
    QByteArrayList lines = splitLines(text);
    (void)dropEndedLines(lines, m_station, folderOf(m_fileName), false);
    QByteArray ownValue;
    findStationLine(lines, m_station, ownValue);
    const QByteArrayList lost = lostEntries(lines, m_station, fromCommaText(ownValue), fromCommaText(m_ownEntry));
    for (const QByteArray& e : lost)
        if (!containsEntry(m_lost, e)) m_lost.append(e);
    return lost.isEmpty();
}

TItemsLock::~TItemsLock() {
    if (m_lookOnly) return;
    liveLists().erase(this);
    const bool released = releaseOwnEntry();
    noteListClosed(folderOf(m_fileName), !released);
}

bool TItemsLock::setDBAccess(QByteArray& stationText, int action, QByteArrayList& entries) {
    stationText.clear();
    if (action != actReserve && action != actRelease) {
        entries.clear();
        stationText = QByteArrayLiteral("[invalid action for setDBAccess]");
        return false;
    }
    const bool reserve = action == actReserve;
    if (reserve && m_lookOnly) {
        stationText = kUnreachable;
        entries.clear();
        return false;
    }
    const QByteArrayList held = fromCommaText(m_ownEntry);
    // What a line of this station's name held at the open is tested against the other lines
    // once, with the first reservation: the list never grants what another line holds.
    const QByteArrayList checkedWith = m_ownEntryUnchecked ? held : QByteArrayList();
    // Entries asked for that this object holds already: they must still stand in the file (a
    // station that judged this run ended may have taken them). Under one unbroken hold of the
    // access lock nobody else writes the file, so one look serves the whole hold.
    QByteArrayList standing;
    if (reserve) {
        if (m_allCount > 0) return true; // the whole database is held already
        const bool lookedThisHold = m_protection && m_protection->isOpen() && m_lookedAtHold == m_protection->releaseCount();
        for (const QByteArray& e : entries)
            if (containsEntry(held, e) && (!lookedThisHold || containsEntry(m_lost, e))) standing.append(e);
        entries.erase(std::remove_if(entries.begin(), entries.end(),
                                     [&](const QByteArray& e) { return containsEntry(held, e); }),
                      entries.end());
        if (entries.isEmpty() && checkedWith.isEmpty() && standing.isEmpty()) return true;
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
    // A reservation without the proof that this run runs would look like one of an ended run.
    if (reserve && !holdListProof(folderOf(m_fileName), m_station)) return unreachable();
    const TAccessTicket access(m_protection);
    if (!access) return unreachable();
    QFile f(m_fileName);
    QByteArray text;
    if (!openAndRead(f, QIODevice::ReadWrite, text)) return unreachable();
    QByteArrayList lines = splitLines(text);
    // What ended runs left is freed by the first station that meets it.
    QByteArrayList ended;
    const bool dropped = dropEndedLines(lines, m_station, folderOf(m_fileName), false, &ended);
    // The list is written without them: their runs' lock files can go.
    const auto written = [&] {
        if (!writeWhole(f, joinLines(lines))) return false;
        removeProofsOfEndedRuns(ended, folderOf(m_fileName));
        return true;
    };
    QByteArray ownValue;
    const qsizetype ownLine = findStationLine(lines, m_station, ownValue);
    QByteArrayList own = fromCommaText(ownValue);
    bool changed = false;

    // (What the open read of a line of this name is tested as a reservation below.)
    if (reserve && !held.isEmpty() && !m_ownEntryUnchecked) {
        for (const QByteArray& e : lostEntries(lines, m_station, own, held))
            if (!containsEntry(m_lost, e)) m_lost.append(e);
        if (m_lost.isEmpty() && m_protection) m_lookedAtHold = m_protection->releaseCount();
        QByteArrayList lost;
        for (const QByteArray& e : standing)
            if (containsEntry(m_lost, e)) lost.append(e);
        if (!lost.isEmpty()) {
            // They are no longer this object's: what the own line still has of them goes, so
            // that the list never grants one twice, and a later reservation asks anew.
            const QByteArray holder = blockingStationOf(lines, m_station, lost);
            const qsizetype before = own.size();
            own.removeIf([&](const QByteArray& e) { return containsEntry(lost, e); });
            if (own.size() != before) {
                if (own.isEmpty())
                    lines.removeAt(ownLine);
                else
                    lines[ownLine] = m_station + '=' + toCommaText(own);
            }
            if (own.size() != before || dropped) (void)written();
            f.close();
            QByteArrayList mine = held;
            mine.removeIf([&](const QByteArray& e) { return containsEntry(lost, e); });
            m_ownEntry = toCommaText(mine);
            m_lost.removeIf([&](const QByteArray& e) { return containsEntry(lost, e); });
            stationText = QByteArray(kTakenMark) + holder;
            entries.clear();
            return false;
        }
    }

    if (reserve) {
        const QByteArray blocking = blockingStationOf(lines, m_station, entries + checkedWith);
        if (!blocking.isEmpty()) {
            if (dropped) (void)written();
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
    }
    if (changed || dropped) {
        // A reservation that did not reach the file is no reservation; ended runs' lines that
        // stay are freed by a later change.
        if (!written() && changed) {
            f.close();
            return unreachable();
        }
    }
    m_ownEntry = toCommaText(mine);
    // A loss is about what this object still holds; a new reservation is a new claim.
    m_lost.removeIf([&](const QByteArray& e) { return !containsEntry(mine, e) || (reserve && containsEntry(entries, e)); });
    if (reserve) m_ownEntryUnchecked = false;
    f.close();
    return true;
}

std::optional<std::vector<TStationLine>> TItemsLock::otherStationLines() const {
    const TAccessTicket access(m_protection);
    if (!access) return std::nullopt;
    QFile f(m_fileName);
    std::vector<TStationLine> out;
    if (!f.exists()) return out;
    QByteArray text;
    if (!openAndRead(f, QIODevice::ReadOnly, text)) return std::nullopt;
    QByteArray name, value;
    for (const QByteArray& line : splitLines(text)) {
        if (!splitLine(line, name, value) || sameText(name.trimmed(), m_station) || value.trimmed().isEmpty()) continue;
        const QByteArray tag = stationInstanceTag(name);
        out.push_back({name, value, fromCommaText(value), isRunTag(tag) && runHoldsItsProof(folderOf(m_fileName), tag)});
    }
    return out;
}

TFreeStationResult TItemsLock::freeStationLine(const QByteArray& station, const QByteArray& entries) {
    const TAccessTicket access(m_protection);
    if (!access) return TFreeStationResult::Unreachable;
    QFile f(m_fileName);
    QByteArray text;
    if (!f.exists()) return TFreeStationResult::Changed;
    if (!openAndRead(f, QIODevice::ReadWrite, text)) return TFreeStationResult::Unreachable;
    QByteArrayList lines = splitLines(text);
    QByteArray name, value;
    const qsizetype before = lines.size();
    lines.removeIf([&](const QByteArray& line) {
        return splitLine(line, name, value) && name == station && value == entries;
    });
    if (lines.size() == before) return TFreeStationResult::Changed;
    const bool written = writeWhole(f, joinLines(lines));
    f.close();
    return written ? TFreeStationResult::Freed : TFreeStationResult::Unreachable;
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
    QByteArrayList lines = splitLines(text);
    (void)dropEndedLines(lines, m_station, folderOf(m_fileName), false);
    stationText = blockingStationOf(lines, m_station, entries);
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
    QByteArrayList lines = splitLines(text);
    (void)dropEndedLines(lines, m_station, folderOf(m_fileName), false);
    QByteArray name, value;
    for (const QByteArray& line : lines) {
        if (!splitLine(line, name, value)) continue;
        name = name.trimmed();
        if (sameText(name, m_station)) continue;
        // A line of empty entries ("Y=,") holds nothing.
        const QByteArrayList entries = fromCommaText(value);
        if (std::any_of(entries.begin(), entries.end(), [](const QByteArray& e) { return e.trimmed() != kAttend; }))
            return name.isEmpty() || name == kUnreachable ? kUnknownStation : name;
    }
    return QByteArray();
}

bool TItemsLock::releaseOwnEntry() {
    if (m_ownEntry.isEmpty() || m_lookOnly) return true;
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
    m_lost.clear();
    m_allCount = 0; // "all" went with the rest; item reservations must be recorded again
    return true;
}

} // namespace clavora
