#include "database/HistoryUnit.h"

#include "database/AccessProtectUnit.h"
#include "database/MandantUnit.h"
#include "database/MiniDBUnit.h"
#include "database/RunProofUnit.h"
#include "foundation/LogFilesUnit.h"
#include "foundation/ParamsUnit.h"
#include "foundation/SLUnit.h"
#include "foundation/StrToolsUnit.h"
#include "platform/AppTermination.h"
#include "platform/Clock.h"
#include "platform/FolderListing.h"
#include "platform/MessagePump.h"

#include "foundation/FileCtrl2.h"
#include "platform/SystemInfo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>
#include <QSet>

#include <cctype>
#include <cerrno>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <system_error>
#include <utility>
#include <vector>

namespace clavora {

namespace {

constexpr const char* kExtension = ".alg";
// Handover documents are only searched from this year on.
constexpr int kFirstPdfYear = 2021;
// The years list reaches this far back.
constexpr int kYearsBack = 30;
// The erasure of a name also visits files this far ahead.
constexpr int kYearsAhead = 10;

// The access protection of the journal: that of the client's own database (the journal's
// database), so that after a switch of client its year files are written under the new
// client's lock; the default protection while no database is set.
TAccessProtectionRef journalProtection();

// The lock of the year files, taken anew at each acquire from the journal's protection.
class JournalLock final : public TLogFileLock {
public:
    bool acquire(int32_t& ticket) override {
        TAccessProtectionRef p = journalProtection();
        if (!TAccessProtection::Start(p.get(), nullptr, ticket)) return false;
        m_held.push_back(std::move(p));
        return true;
    }
    void release(int32_t ticket) override {
        if (m_held.empty()) return;
        const TAccessProtectionRef p = std::move(m_held.back());
        m_held.pop_back();
        TAccessProtection::Stop(p.get(), ticket);
    }

private:
    std::vector<TAccessProtectionRef> m_held; // the protection of each acquire not yet released
};

// A journal line waiting for the save of its change, with what follows its write (a document's
// entry in the PDF index).
struct TQueuedHistoryLine {
    QByteArray year;
    TCodePageString line;
    bool encipher = true;
    std::function<void()> after;
};

struct HistoryState {
    HistoryState() { log.setAccessLock(&lock); }
    // The last lines are written while every member is still there.
    ~HistoryState() { log.closeAll(); }
    JournalLock lock; // outlives the log, which writes its last lines under it
    TLogFilesList log;
    QString folder;
    QString prefix = QStringLiteral("Log");
    int currentYear = 0;
    int oldestYear = 0;
    QByteArray years;
    QByteArray userRef;
    TMiniDB* db = nullptr;
    THandoverPdfFinder pdfFinder;
    // Lines waiting for their change's save, and where each open queue began.
    std::vector<TQueuedHistoryLine> queued;
    std::vector<size_t> queueMarks;
    bool stopAfterRename = false; // test seam: a save's lines stay in its pending file only
    bool discarding = false;      // the demo's records: no line is kept anywhere
};

// Made on first use and kept to the end of the process: its files are written out by the
// logout and the main window, not by static destruction.
HistoryState*& statePtr() {
    static HistoryState* s = nullptr;
    return s;
}

HistoryState& state() {
    HistoryState*& s = statePtr();
    if (!s) {
        s = new HistoryState;
        s->currentYear = GetCurrentYear();
    }
    return *s;
}

TAccessProtectionRef journalProtection() {
    const HistoryState& s = state();
    if (s.db && s.db->accessProtection()) return s.db->accessProtection();
    return defaultAccessProtection();
}

void applyLocation(HistoryState& s) {
    s.years.clear();
    s.oldestYear = 0;
    s.log.setLocation(s.folder, s.prefix, QString::fromLatin1(kExtension), false);
}

// The number of the first four characters; 0 when they are no number.
int yearNumberOf(QByteArrayView text) {
    bool ok = false;
    const int y = text.first(qMin<qsizetype>(4, text.size())).toInt(&ok);
    return ok ? y : 0;
}

QByteArray yearKey(int year) {
    return QByteArray::number(year);
}

QByteArray timeStampUtf8() {
    return toUtf8(logTimeStamp());
}

void writeEntry(const THistoryEntry& entry, const QByteArray& stamp) {
    writeHistoryLine(stamp.left(4), entry.commaText(), true);
}

// The first fields of every entry about one object: the time stamp d and the object o.
THistoryEntry objectEntry(const char* kind, const QByteArray& d, uint8_t cls, int64_t id,
                          const QByteArray& name) {
    THistoryEntry e(kind);
    e.set("d", d);
    e.set("o", historyObjectRef(cls, id, name));
    return e;
}

// An entry of the object with the user (when one is logged in) and the UTC time only.
void logPlainObjectEntry(const char* kind, uint8_t cls, int64_t id, const QByteArray& name) {
    const QByteArray d = timeStampUtf8();
    THistoryEntry e = objectEntry(kind, d, cls, id, name);
    e.setWhenSet("u", historyUserRef());
    e.set("utc", utcNowBase32());
    writeEntry(e, d);
}

QByteArray lineAsUtf8(const TStringList& lines, int i) {
    return toUtf8(lines.getTagged(i));
}

// "k=v" of a reference part: the value when the part's key is k.
bool refPartValue(QByteArrayView part, char key, QByteArrayView& value) {
    if (part.size() < 2 || part[0] != key || part[1] != '=') return false;
    value = part.sliced(2);
    return true;
}

bool isPersonRefOf(const QByteArray& ref, int64_t personId) {
    THistoryDataTermRec rec;
    parseHistoryObjectRef(ref, rec);
    return rec.cls == rcPerson && rec.id == personId;
}


} // namespace

// ---------------------------------------------------------------------------------------------
// Records

void clearHistoryDataTerm(THistoryDataTermRec& rec) {
    rec.id = 0;
    rec.cls = 0;
    rec.name.clear();
}

void clearHistoryLineInfo(THistoryLineInfoRec& rec) {
    rec.d.clear();
    rec.a.clear();
    rec.emb.clear();
    clearHistoryDataTerm(rec.object);
    clearHistoryDataTerm(rec.counterpart);
    clearHistoryDataTerm(rec.user);
}

// ---------------------------------------------------------------------------------------------
// Entry lines

THistoryEntry::THistoryEntry(const QByteArray& kind) {
    m_items.reserve(18);
    m_items.append("a=" + kind);
}

void THistoryEntry::set(const char* key, const QByteArray& value) {
    QByteArray item(key);
    item += '=';
    item += value;
    m_items.append(std::move(item));
}

void THistoryEntry::setWhenSet(const char* key, const QByteArray& value) {
    if (!value.isEmpty()) set(key, value);
}

QByteArray THistoryEntry::commaText() const {
    return fieldsToCommaText(m_items);
}

QByteArray historyItemValue(const QByteArrayList& items, QByteArrayView key) {
    for (const QByteArray& item : items) {
        if (item.size() > key.size() && item[key.size()] == '=' && QByteArrayView(item).startsWith(key))
            return item.mid(key.size() + 1);
    }
    return {};
}

void historyObjectRef(QByteArray& out, uint8_t cls, int64_t id, const QByteArray& name) {
    QByteArray n = name;
    n.replace(';', ',');
    out = "c=" + QByteArray::number(cls) + ";i=" + QByteArray::number(static_cast<qlonglong>(id)) +
          ";n=" + scrambleChars(n);
}

QByteArray historyObjectRef(uint8_t cls, int64_t id, const QByteArray& name) {
    QByteArray out;
    historyObjectRef(out, cls, id, name);
    return out;
}

void historyObjectRefOfItem(QByteArray& out, int64_t id) {
    TMiniDB* db = state().db;
    if (!db || id <= 0) {
        historyObjectRef(out, 0, id, QByteArray());
        return;
    }
    const int cls = db->getItemClass(id);
    historyObjectRef(out, static_cast<uint8_t>(cls), id, db->getCachedName(id));
}

void parseHistoryObjectRef(QByteArrayView text, THistoryDataTermRec& rec) {
    clearHistoryDataTerm(rec);
    qsizetype start = 0;
    while (start <= text.size() && !text.isEmpty()) {
        qsizetype end = text.indexOf(';', start);
        if (end < 0) end = text.size();
        const QByteArrayView part = text.sliced(start, end - start);
        QByteArrayView value;
        if (refPartValue(part, 'i', value)) {
            bool ok = false;
            const qlonglong id = value.toLongLong(&ok);
            rec.id = ok && id > 0 ? id : 0;
        } else if (refPartValue(part, 'c', value)) {
            bool ok = false;
            const int cls = value.toInt(&ok);
            rec.cls = ok && cls >= 0 && cls <= 255 ? static_cast<uint8_t>(cls) : 0;
        } else if (refPartValue(part, 'n', value)) {
            rec.name = unscrambleChars(value.toByteArray());
        }
        start = end + 1;
    }
}

QByteArray historyUserRefOf(int64_t userId, const QByteArray& name) {
    // Without its class part "c=1;" the reference begins with "i=".
    return historyObjectRef(rcUser, userId, name).mid(4);
}

QByteArray historyTransferKind(TransferModeType mode) {
    QByteArray kind("Trans");
    kind += static_cast<char>('0' + static_cast<int>(mode));
    return kind;
}

int transferModeFromTt(QByteArrayView tt) {
    if (tt.size() < 6 || !tt.startsWith("Trans")) return 0;
    return static_cast<unsigned char>(tt[5]) - '0';
}

// ---------------------------------------------------------------------------------------------
// Location and state

TLogFilesList& historyLog() {
    return state().log;
}

void setHistoryDataFolder(const QString& folder) {
    HistoryState& s = state();
    s.discarding = false; // a database opened anew writes its journal again
    s.folder = folder;
    if (!s.folder.isEmpty() && !s.folder.endsWith(QLatin1Char('/'))) s.folder += QLatin1Char('/');
    applyLocation(s);
}

void setHistoryLogSubfolder(const QString& prefix) {
    HistoryState& s = state();
    s.prefix = prefix;
    applyLocation(s);
}

const QString& historyDataFolder() {
    return state().folder;
}

const QString& historyFilePrefix() {
    return state().prefix;
}

QString historyPrefixOfClient(const QByteArray& clientName) {
    if (clientName.isEmpty()) return QStringLiteral("Log");
    return QStringLiteral("Log-") + decodeCodePage(clientName, kCpAnsi) + QLatin1Char(' ');
}

void setHistoryLogSubfolderOfCurrentClient() {
    const std::optional<TMandantInfoRec>& client = gCurrentClient();
    setHistoryLogSubfolder(historyPrefixOfClient(client ? client->name : QByteArray()));
}

void setHistoryDiscarding(bool discard) {
    state().discarding = discard;
}

bool historyDiscarding() {
    return state().discarding;
}

void setHistoryDatabase(TMiniDB* db) {
    state().db = db;
}

TMiniDB* historyDatabase() {
    return state().db;
}

void setHistoryUserRef(const QByteArray& userRef) {
    state().userRef = userRef;
}

const QByteArray& historyUserRef() {
    return state().userRef;
}

namespace {

void writeHistoryLineNow(const QByteArray& year, const TCodePageString& line, bool encipher);

void writeQueuedLineNow(const TQueuedHistoryLine& l) {
    writeHistoryLineNow(l.year, l.line, l.encipher);
    if (l.after) l.after();
}

// The entry's "utc" set to that text; a line without one stays as it is.
void stampUtc(TCodePageString& line, const QByteArray& utc) {
    QByteArrayList items = commaTextToFields(line.bytes);
    for (QByteArray& item : items) {
        if (!item.startsWith("utc=")) continue;
        if (QByteArrayView(item).sliced(4) == utc) return;
        item = "utc=" + utc;
        line.bytes = fieldsToCommaText(items);
        return;
    }
}

// Writes the line now, or queues it while a queue is open.
void writeOrQueue(TQueuedHistoryLine line) {
    HistoryState& s = state();
    if (s.discarding) return;
    if (s.queueMarks.empty())
        writeQueuedLineNow(line);
    else
        s.queued.push_back(std::move(line));
}

} // namespace

THistoryLineQueue::THistoryLineQueue() {
    HistoryState& s = state();
    s.queueMarks.push_back(s.queued.size());
}

void THistoryLineQueue::keep() {
    if (!std::exchange(m_open, false)) return;
    HistoryState& s = state();
    if (s.queueMarks.empty()) return;
    s.queueMarks.pop_back();
    if (!s.queueMarks.empty()) return;
    std::vector<TQueuedHistoryLine> writes = std::move(s.queued);
    s.queued.clear();
    s.log.beginHold();
    for (const auto& write : writes) writeQueuedLineNow(write);
    s.log.endHold();
}

void THistoryLineQueue::drop() {
    if (!std::exchange(m_open, false)) return;
    HistoryState& s = state();
    if (s.queueMarks.empty()) return;
    s.queued.resize(std::min(s.queued.size(), s.queueMarks.back()));
    s.queueMarks.pop_back();
}

int historyLineQueueDepth() {
    return static_cast<int>(state().queueMarks.size());
}

void writeHistoryLine(const QByteArray& year, const TCodePageString& line, bool encipher) {
    writeOrQueue({year, line, encipher, {}});
}

namespace {

void writeHistoryLineNow(const QByteArray& year, const TCodePageString& line, bool encipher) {
    HistoryState& s = state();
    s.log.beginHold();
    s.log.addLine(year, line, encipher);
    s.log.endHold();
    if (s.oldestYear == 0) return;
    bool ok = false;
    int y = year.toInt(&ok);
    if (!ok) y = s.currentYear;
    // A year the list does not show yet: an earlier year (a back-dated transfer) or a new
    // year begun since the list was built.
    if (y < s.oldestYear || y > s.currentYear) buildHistoryYearsList();
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The lines of a save

namespace {

const QByteArray kPendingHead = "Clavora journal lines";
const QByteArray kPendingEnd = "end";
const QByteArray kJournalSavesHeader = "JournalSaves";
// The lines another station may have appended after a save's place in a year file.
constexpr qint64 kMaxReplayTailBytes = 16 * 1024 * 1024;
constexpr qint64 kMaxPendingBytes = 64 * 1024 * 1024;
// The header keeps a save's token while its pending file is there (see tokensWith); the bound is
// far beyond any number of interrupted saves and only keeps a folder that cannot be listed from
// growing the header for ever.
constexpr qsizetype kTokenBound = 4096;

// "<prefix>.~" in the journal's folder: common to every pending file. A pending file is named
// "<prefix>.~<run tag>.<token>.alp" (files of earlier versions "<prefix>.~<computer>.<process>.<token>.alp").
QString pendingPrefix(const HistoryState& s) {
    return s.folder + s.prefix + QStringLiteral(".~");
}

// The line as the year file's reader gives it back, to find it there again.
QByteArray storedForm(const TCodePageString& line) {
    QByteArray encoded;
    if (!encodeLogLine(toWide(line), false, encoded)) return QByteArray();
    return decodeLogLine(encoded);
}

struct TPendingLines {
    QByteArray token;
    std::vector<TQueuedHistoryLine> lines;
    std::vector<std::pair<QByteArray, qint64>> yearSizes; // each year file's size before them
};

QByteArray pendingBytes(const TPendingLines& p) {
    QByteArray out = kPendingHead + "\r\ntoken=" + p.token + "\r\n";
    for (const auto& [year, size] : p.yearSizes) out += "size\t" + year + '\t' + QByteArray::number(size) + "\r\n";
    for (const TQueuedHistoryLine& l : p.lines)
        out += "line\t" + l.year + '\t' + (l.encipher ? '1' : '0') + '\t' + QByteArray::number(l.line.codePage) + '\t' +
               l.line.bytes.toBase64() + "\r\n";
    return out + kPendingEnd + "\r\n";
}

// False for a file that is not a whole pending file.
bool parsePending(const QByteArray& bytes, TPendingLines& p) {
    const QList<QByteArray> lines = bytes.split('\n');
    if (lines.size() < 3 || lines.front().trimmed() != kPendingHead) return false;
    bool ended = false;
    for (qsizetype i = 1; i < lines.size() && !ended; ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const QList<QByteArray> f = line.split('\t');
        if (line == kPendingEnd) {
            ended = true;
        } else if (line.startsWith("token=")) {
            p.token = line.mid(6);
        } else if (f.size() == 3 && f[0] == "size") {
            p.yearSizes.emplace_back(f[1], f[2].toLongLong());
        } else if (f.size() == 5 && f[0] == "line") {
            bool ok = false;
            const uint cp = f[3].toUInt(&ok);
            if (!ok || cp > 0xFFFF) return false;
            p.lines.push_back({f[1], TCodePageString(QByteArray::fromBase64(f[4]), static_cast<uint16_t>(cp)),
                               f[2] == "1", {}});
        } else {
            return false;
        }
    }
    return ended && !p.token.isEmpty();
}

qint64 fileSizeOf(const QString& path) {
    const QFileInfo info(path);
    return info.exists() ? info.size() : 0;
}

// The lines of the year file from the byte offset on, as its reader gives them.
QSet<QByteArray> storedLinesFrom(const QString& path, qint64 offset) {
    QSet<QByteArray> out;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return out;
    if (offset < 0 || offset > f.size()) offset = 0;
    offset = std::max(offset, f.size() - kMaxReplayTailBytes);
    if (!f.seek(offset)) return out;
    for (const QByteArray& line : f.read(kMaxReplayTailBytes).split('\n')) {
        const QByteArray stored = line.endsWith('\r') ? line.chopped(1) : line;
        if (!stored.isEmpty()) out.insert(decodeLogLine(stored));
    }
    return out;
}

// Appends the lines and writes their year files out now, a hold or not; true when every line
// reached its file (synced there unless toDisk is false). The year files written are added
// to files.
bool appendAndFlush(HistoryState& s, const std::vector<const TQueuedHistoryLine*>& lines, bool toDisk,
                    QStringList* files = nullptr) {
    QByteArrayList years;
    s.log.beginHold();
    for (const TQueuedHistoryLine* l : lines) {
        writeQueuedLineNow(*l);
        if (!years.contains(l->year)) years.append(l->year);
    }
    bool all = true;
    for (const QByteArray& year : years) {
        TLogFile* file = s.log.findOrCreateLogFile(year, false);
        if (file && !file->flush(true, toDisk)) all = false;
        if (file && files) files->append(file->fileName());
    }
    s.log.endHold();
    return all;
}

// The syncs of year files that run in the background, each followed by the removal of its
// save's pending file. Never destroyed: a save during another static's destruction still
// finds it.
struct TBackgroundSyncs {
    std::mutex mutex;
    std::vector<std::shared_future<void>> running;
};

TBackgroundSyncs& backgroundSyncs() {
    static TBackgroundSyncs* const syncs = new TBackgroundSyncs;
    return *syncs;
}

// At the program's end every year file is synced and its pending file gone.
struct TWaitForSyncsAtProgramEnd {
    ~TWaitForSyncsAtProgramEnd() { waitForHistorySyncs(); }
} const kWaitForSyncsAtProgramEnd;

bool syncFileToDisk(const QString& path) {
    platform::OsFile file;
    return file.open(path, platform::FileAccess::Read, platform::FileShare::DenyNone,
                     platform::FileCreate::OpenExisting) &&
           file.flush();
}

// Syncs the year files, then removes the pending file that kept their lines meanwhile; a
// sync that fails leaves it for the next start.
void syncThenRemovePending(const QStringList& yearFiles, const QString& pendingFile) {
    const auto work = [yearFiles, pendingFile] {
        bool all = true;
        for (const QString& path : yearFiles) all = syncFileToDisk(path) && all;
        if (all) (void)::unlink(QFile::encodeName(pendingFile).constData());
    };
    std::shared_future<void> sync;
    try {
        sync = std::async(std::launch::async, work).share();
    } catch (const std::system_error&) {
        work(); // no thread to be had: synced here
        return;
    }
    TBackgroundSyncs& b = backgroundSyncs();
    const std::lock_guard<std::mutex> guard(b.mutex);
    std::erase_if(b.running, [](const std::shared_future<void>& f) {
        return f.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    });
    b.running.push_back(std::move(sync));
}

// One pending file of the journal's folder, as its name tells.
struct TPendingName {
    QString path;
    QByteArray tag;   // the run that wrote it; empty for a file of an earlier version
    qint64 pid = 0;   // an earlier version's file: its process on this computer
    QByteArray token; // the save it belongs to
};

// The pending files of the folder; false when the folder cannot be listed (then nothing can be
// told about any save's pending file).
bool listPending(const HistoryState& s, std::vector<TPendingName>& out) {
    const QString prefix = pendingPrefix(s);
    const QFileInfo prefixInfo(prefix);
    const QDir dir(prefixInfo.absolutePath());
    const std::optional<QStringList> listed = platform::listFolderFiles(dir.path(), prefixInfo.fileName());
    if (!listed) return false;
    const QString computer = legacyComputerFilePart();
    for (const QString& name : *listed) {
        if (!name.endsWith(QLatin1String(".alp"), Qt::CaseInsensitive)) continue;
        const QStringList parts = name.mid(prefixInfo.fileName().size()).chopped(4).split(QLatin1Char('.'));
        TPendingName p;
        p.path = dir.filePath(name);
        if (parts.size() == 2 && isRunTag(parts[0].toLatin1())) {
            p.tag = parts[0].toLatin1();
        } else if (parts.size() == 3) {
            bool ok = false;
            p.pid = parts[1].toLongLong(&ok);
            if (!ok || p.pid <= 0) continue;
            if (parts[0] != computer) p.pid = 0; // another computer's: it cannot be asked
        } else {
            continue;
        }
        p.token = parts.back().toLatin1();
        out.push_back(std::move(p));
    }
    return true;
}

// Whether the run that wrote the pending file has ended (this run's own files count as ended
// when ownEnded: no save of this run is under way then).
bool pendingRunEnded(const TPendingName& p, const QString& runFolder, bool ownEnded) {
    if (!p.tag.isEmpty()) return p.tag == runTag() ? ownEnded : runHasEnded(runFolder, p.tag);
    // A file of an earlier version names only a process of this computer.
    if (p.pid <= 0) return false;
    return p.pid == ::getpid() ? ownEnded : legacyProcessEnded(p.pid);
}

// Appends the lines of the ended runs' pending files whose saves the database holds (the tokens
// its header keeps) and removes every such file; the others stay. Called under the database's
// access lock with the image as the file has it. Returns the number of lines appended.
int resolvePending(HistoryState& s, std::vector<TPendingName>& files, const QByteArrayList& tokens,
                   const QString& runFolder, bool ownEnded) {
    int appended = 0;
    std::erase_if(files, [&](const TPendingName& file) {
        if (!pendingRunEnded(file, runFolder, ownEnded)) return false;
        QByteArray bytes;
        TPendingLines p;
        if (QFileInfo(file.path).size() <= kMaxPendingBytes && ReadFileToString(bytes, file.path) == rOk &&
            parsePending(bytes, p) && p.token == file.token && tokens.contains(p.token)) {
            // Lines already in the year file after the save's place were appended before the stop.
            std::vector<const TQueuedHistoryLine*> missing;
            QHash<QByteArray, QSet<QByteArray>> there; // per year
            for (const auto& [year, size] : p.yearSizes) there.insert(year, storedLinesFrom(s.log.makeFileName(year), size));
            for (const TQueuedHistoryLine& l : p.lines)
                if (!there.value(l.year).contains(storedForm(l.line))) missing.push_back(&l);
            if (!missing.empty() && !appendAndFlush(s, missing, true))
                return false; // tried again by the next station that meets it
            appended += static_cast<int>(missing.size());
            globalStatusList()->addMsg(slInfo, rOk, QByteArrayLiteral("replayHistoryPendingLines()"),
                                       TCodePageString("journal lines of an interrupted save: " +
                                                       QByteArray::number(qsizetype(missing.size()))),
                                       file.path);
        }
        // A save that never happened (its token is not in the file) left nothing to write.
        QFile::remove(file.path);
        return true;
    });
    return appended;
}

} // namespace

bool setHistoryStopAfterRename(bool on) {
    return std::exchange(state().stopAfterRename, on);
}

THistorySave::THistorySave(const TMiniDB& db) {
    HistoryState& s = state();
    if (s.queueMarks.empty() || s.queued.empty() || s.db != &db || s.folder.isEmpty()) return;
    m_active = true;
    // The entries take the moment of the save that keeps them, as the change journal's lines of
    // its records do: a view of an entry's moment shows its change done.
    const QByteArray utc =
        utcBase32(db.commitMoment().isValid() ? db.commitMoment() : platform::currentClock().utcNow());
    for (TQueuedHistoryLine& l : s.queued) stampUtc(l.line, utc);
    m_token = base32Digits(QRandomGenerator::system()->generate64()).rightJustified(13, '0');
    m_pendingFile = pendingPrefix(s) + QString::fromLatin1(runTag()) + QLatin1Char('.') +
                    QString::fromLatin1(m_token) + QStringLiteral(".alp");
    // The file names this run; the database's lock list keeps this run's proof in its folder
    // while it is open, so nobody takes the lines for an ended run's meanwhile.
    m_folder = QFileInfo(m_pendingFile).absolutePath();
}

THistorySave::~THistorySave() {
    m_pending.close();
    if (m_active && !m_saved) QFile::remove(m_pendingFile);
}

QByteArray THistorySave::tokensWith(const QByteArray& header) const {
    QByteArrayList tokens = header.split(' ');
    tokens.removeAll(QByteArray());
    std::vector<TPendingName> files;
    if (listPending(state(), files)) {
        // What ended runs left is settled before this save's lines: theirs came first.
        (void)resolvePending(state(), files, tokens, state().db->folder(), false);
        // A token is kept while a pending file of its save is there, and only then: the file's
        // lines are appended when the token is in the file, dropped when not, however many
        // saves came between.
        QSet<QByteArray> open;
        for (const TPendingName& f : files) open.insert(f.token);
        tokens.removeIf([&](const QByteArray& t) { return !open.contains(t); });
    }
    // A folder that cannot be listed keeps every token; only a list grown far past any
    // number of interrupted saves loses its oldest.
    tokens.append(m_token);
    while (tokens.size() > kTokenBound) tokens.removeFirst();
    return tokens.join(' ');
}

void waitForHistorySyncs() {
    TBackgroundSyncs& b = backgroundSyncs();
    std::vector<std::shared_future<void>> running;
    {
        const std::lock_guard<std::mutex> guard(b.mutex);
        running.swap(b.running);
    }
    for (const std::shared_future<void>& f : running) f.wait();
}

bool THistorySave::writePending() {
    if (!m_active) return true;
    HistoryState& s = state();
    TPendingLines p;
    p.token = m_token;
    for (const TQueuedHistoryLine& l : s.queued) {
        p.lines.push_back(l);
        if (std::none_of(p.yearSizes.begin(), p.yearSizes.end(), [&](const auto& y) { return y.first == l.year; })) {
            // Lines this process still holds for the year come before this save's.
            const TLogFile* file = s.log.findOrCreateLogFile(l.year, false);
            p.yearSizes.emplace_back(l.year, fileSizeOf(s.log.makeFileName(l.year)) + (file ? file->pendingBytes() : 0));
        }
    }
    // Written under its own name at once: a file cut short has no end line, and one whose
    // save never took its name has a token the database does not hold; the next start drops
    // both.
    const QByteArray bytes = pendingBytes(p);
    using namespace platform;
    if (!QDir().mkpath(QFileInfo(m_pendingFile).absolutePath()) ||
        !m_pending.open(m_pendingFile, FileAccess::Write, FileShare::DenyNone, FileCreate::CreateAlways) ||
        m_pending.write(bytes.constData(), bytes.size()) != bytes.size()) {
        m_pending.close();
        QFile::remove(m_pendingFile);
        return false;
    }
    return true;
}

bool THistorySave::syncPending() {
    if (!m_active) return true;
    const bool synced = m_pending.flush();
    const bool closed = m_pending.close();
    // The file's name reaches the disk before the database's rename can: the folder sync
    // after the rename would come too late for a power cut that keeps the rename but not the
    // name made before it (a file system may write its folder entries in any order). This
    // sync runs beside that of the database's temporary file, in the same wait.
    return synced && closed && platform::syncFolder(m_folder);
}

void THistorySave::saved() {
    if (!m_active || std::exchange(m_saved, true)) return;
    HistoryState& s = state();
    // The lines are this save's now: the queues that held them keep nothing more to write.
    std::vector<TQueuedHistoryLine> lines = std::move(s.queued);
    s.queued.clear();
    for (size_t& mark : s.queueMarks) mark = 0;
    if (s.stopAfterRename) return;
    std::vector<const TQueuedHistoryLine*> all;
    for (const TQueuedHistoryLine& l : lines) all.push_back(&l);
    // A line that did not reach its file stays in the pending file for the next start; the
    // lines that did reach the disk in the background, the pending file kept until then.
    QStringList yearFiles;
    if (appendAndFlush(s, all, false, &yearFiles)) syncThenRemovePending(yearFiles, m_pendingFile);
}

int replayHistoryPendingLines(TMiniDB& db) {
    HistoryState& s = state();
    if (s.folder.isEmpty()) return 0;
    // This process's own pending files count as an ended run's: its saves' files are gone
    // first (or kept for good, their sync having failed).
    waitForHistorySyncs();
    std::vector<TPendingName> files;
    if (!listPending(s, files)) return 0;
    const QString runFolder = db.folder();
    std::erase_if(files, [&](const TPendingName& f) { return !pendingRunEnded(f, runFolder, true); });
    if (files.empty()) return 0;
    const TAccessTicket access(db.accessProtection(), nullptr, TLockRefusal::CallerShows);
    if (!access) return -1;
    // Without the file's own saves list every pending file would look unsaved: keep them all.
    const TReloadResult reloaded = db.reloadDB();
    if (reloaded != rlUnchanged && reloaded != rlLoaded) return -1;
    return resolvePending(s, files, db.getFileValue(kJournalSavesHeader).split(' '), runFolder, true);
}

void writeHistoryLine(const QByteArray& year, const QByteArray& utf8Line, bool encipher) {
    writeHistoryLine(year, TCodePageString(utf8Line, kCpUtf8), encipher);
}

void logHistoryNew(uint8_t cls, int64_t id, const QByteArray& name, const QByteArray& stock) {
    const QByteArray d = timeStampUtf8();
    THistoryEntry e = objectEntry("New", d, cls, id, name);
    e.setWhenSet("u", historyUserRef());
    e.setWhenSet("stock", stock);
    e.set("utc", utcNowBase32());
    writeEntry(e, d);
}

void logHistoryDel(uint8_t cls, int64_t id, const QByteArray& name) {
    logPlainObjectEntry("Del", cls, id, name);
}

void logHistoryTotal(uint8_t cls, int64_t id, const QByteArray& name, int32_t cnt, const QByteArray& stock) {
    const QByteArray d = timeStampUtf8();
    THistoryEntry e = objectEntry("Total", d, cls, id, name);
    e.setWhenSet("u", historyUserRef());
    e.set("cnt", QByteArray::number(cnt));
    e.set("stock", stock);
    e.set("utc", utcNowBase32());
    writeEntry(e, d);
}

void logHistoryInv(uint8_t cls, int64_t id, const QByteArray& name, const QByteArray& stock,
                   const QByteArray& remark) {
    const QByteArray d = timeStampUtf8();
    THistoryEntry e = objectEntry("Inv", d, cls, id, name);
    e.set("utc", utcNowBase32());
    e.setWhenSet("u", historyUserRef());
    e.set("stock", stock);
    e.setWhenSet("r", remark);
    writeEntry(e, d);
}

void logHistoryRename(uint8_t cls, int64_t id, const QByteArray& oldName, const QByteArray& newName) {
    const QByteArray d = timeStampUtf8();
    THistoryEntry e = objectEntry("Ren", d, cls, id, newName);
    e.set("oldName", oldName);
    e.setWhenSet("u", historyUserRef());
    e.set("utc", utcNowBase32());
    writeEntry(e, d);
}

void logHistoryLogin(uint8_t cls, int64_t id, const QByteArray& name) {
    logPlainObjectEntry("Login", cls, id, name);
}

void logHistoryPdf(const QByteArray& lig, const QByteArray& pdfg, const QByteArray& pdfdate,
                   const QByteArray& sqnr, TransferModeType mode) {
    if (lig.isEmpty() || pdfg.isEmpty()) return;
    const QByteArray stamp = nowFileStamp();
    THistoryEntry e("Pdf");
    e.set("tt", historyTransferKind(mode));
    e.set("utc", utcNowBase32());
    e.set("lig", lig);
    e.set("pdfg", pdfg);
    e.set("pdfdate", pdfdate);
    e.setWhenSet("sqnr", sqnr);
    // The line and the index's entry wait together while a queue is open. An index already
    // built learns the document at once.
    const QByteArray year = stamp.left(4);
    writeOrQueue({year, TCodePageString(e.commaText(), kCpUtf8), true, [=] {
                      TLogFile* file = historyLog().findOrCreateLogFile(year, false);
                      if (!file) return;
                      if (auto* store = dynamic_cast<TPdfGuidStore*>(file->userObject()))
                          TPdfGuidStore::addEntry(store, lig, pdfg, pdfdate, static_cast<int32_t>(mode));
                  }});
}

void buildHistoryYearsList() {
    HistoryState& s = state();
    const int current = GetCurrentYear();
    s.currentYear = current;
    s.oldestYear = current;
    QByteArray list = yearKey(current) + "\r\n";
    if (!s.folder.isEmpty()) {
        for (int y = current - 1; y >= current - kYearsBack; --y) {
            const QByteArray key = yearKey(y);
            const QString path = s.log.makeFileName(key);
            if (path.isEmpty()) continue;
            // A year whose lines still wait in a hold counts as well.
            const TLogFile* held = s.log.findOrCreateLogFile(key, false);
            if (QFileInfo::exists(path) || (held && held->pendingLineCount() > 0)) {
                s.oldestYear = y;
                list.prepend(key + "\r\n");
            }
        }
    }
    list.chop(2);
    s.years = list;
}

const QByteArray& historyYears() {
    return state().years;
}

std::vector<int> historyYearNumbers() {
    std::vector<int> out;
    for (const QByteArray& part : state().years.split('\n')) {
        if (const int y = yearNumberOf(part.trimmed()); y != 0) out.push_back(y);
    }
    return out;
}

int historyCurrentYear() {
    return state().currentYear;
}

int historyOldestYear() {
    return state().oldestYear;
}

void resetHistoryUnit() {
    waitForHistorySyncs();
    HistoryState*& s = statePtr();
    delete s;
    s = nullptr;
    state();
}

// ---------------------------------------------------------------------------------------------
// Searching and maintenance

void historyObjectSearchKey(QByteArray& out, uint8_t cls, int64_t id) {
    out.clear();
    if (cls != 0) out = "=c=" + QByteArray::number(cls) + ';';
    if (id != 0) out += "i=" + QByteArray::number(static_cast<qlonglong>(id)) + ';';
}

bool historyLineHasKey(QByteArrayView line, QByteArrayView key) {
    if (key.isEmpty()) return true;
    if (key.startsWith('=')) return line.contains(key);
    // A key without class must begin a reference or one of its parts, so that "i=12;" does
    // not match inside "i=112;".
    for (qsizetype p = line.indexOf(key); p >= 0; p = line.indexOf(key, p + 1)) {
        if (p > 0 && (line[p - 1] == ';' || line[p - 1] == '=')) return true;
    }
    return false;
}

void findHistoryLines(uint8_t cls, int64_t id, const QByteArray& year, TStringList* strings) {
    if (!strings || year.isEmpty()) return;
    const QByteArray yearText = year.left(4);
    const int yearNumber = yearNumberOf(yearText);
    TStringList* lines = historyLog().getLines(yearText);
    if (!lines || lines->isEmpty()) return;
    QByteArray key;
    historyObjectSearchKey(key, cls, id);
    strings->beginUpdate();
    const auto& items = lines->items();
    for (int i = 0; i < static_cast<int>(items.size()); ++i) {
        if (!historyLineHasKey(items[static_cast<size_t>(i)].text.bytes, key)) continue;
        strings->addObject(items[static_cast<size_t>(i)].text,
                           historyNumberToObject(makeHistoryLineTag(yearNumber, i)));
    }
    strings->endUpdate();
}

void findHistoryLinesAllYears(uint8_t cls, int64_t id, TStringList* strings) {
    if (state().years.isEmpty()) buildHistoryYearsList();
    for (int year : historyYearNumbers()) findHistoryLines(cls, id, yearKey(year), strings);
}

void getHistoryLineByTag(TCodePageString& out, int32_t tag) {
    out = TCodePageString();
    if (tag <= 0) return;
    const int year = historyTagYear(tag);
    const int index = historyTagIndex(tag);
    if (year < 1900) return;
    TStringList* lines = historyLog().getLines(yearKey(year));
    if (!lines || index >= lines->count()) return;
    out = lines->getTagged(index);
}

int deleteTaggedHistoryLines(const QByteArray& year, std::span<const int32_t> tags) {
    TLogFilesList& log = historyLog();
    if (year.isEmpty() || tags.empty() || !log.writable()) return 0;
    const QByteArray yearText = year.left(4);
    TLogFile* file = log.findOrCreateLogFile(yearText, true);
    if (!file) return 0;
    const TAccessTicket lock(journalProtection());
    if (!lock) return 0;
    TStringList* lines = file->getLines();
    const int yearNumber = yearNumberOf(yearText);
    int blanked = 0;
    std::vector<std::pair<int, TCodePageString>> originals;
    for (int32_t tag : tags) {
        if (tag <= 0 || historyTagYear(tag) != yearNumber) continue;
        const int index = historyTagIndex(tag);
        if (index >= lines->count()) continue;
        originals.emplace_back(index, lines->getTagged(index));
        lines->put(index, TCodePageString());
        ++blanked;
    }
    // A file that cannot be written back keeps its lines, in memory as on disk.
    if (blanked > 0 && !file->rewriteFile(true)) {
        for (auto it = originals.rbegin(); it != originals.rend(); ++it) lines->put(it->first, it->second);
        return 0;
    }
    return blanked;
}

namespace {

// A match of a reference value: its id (0: none); the name is added to the list.
int64_t matchHistoryObjectRef(const QByteArray& value, uint8_t cls, const QString& upperFilter,
                              TStringList& strings) {
    if (value.isEmpty()) return 0;
    THistoryDataTermRec rec;
    parseHistoryObjectRef(value, rec);
    if (cls != 0 && rec.cls != cls) return 0;
    if (!upperFilter.isEmpty() && !QString::fromUtf8(rec.name).toUpper().contains(upperFilter)) return 0;
    if (rec.id <= 0) return 0;
    QByteArray line = rec.name;
    line += '\x01';
    line += QByteArray::number(static_cast<qlonglong>(rec.id), 16).toUpper();
    strings.add(TCodePageString(line, kCpUtf8));
    return rec.id;
}

void collectHistoryNamesOfYear(int year, uint8_t cls, const QString& upperFilter, TStringList& strings) {
    static const char* const keys[] = {"o", "src", "dest", "u", "u2"};
    TStringList* lines = historyLog().getLines(yearKey(year));
    if (!lines) return;
    // Only lines holding a reference of the class can match.
    const QByteArray classPart = cls != 0 ? "c=" + QByteArray::number(cls) + ';' : QByteArray();
    for (int i = 0; i < lines->count(); ++i) {
        if (!classPart.isEmpty() && !lines->items()[static_cast<size_t>(i)].text.bytes.contains(classPart))
            continue;
        const QByteArrayList items = commaTextToFields(lineAsUtf8(*lines, i));
        for (const char* key : keys) {
            if (matchHistoryObjectRef(historyItemValue(items, key), cls, upperFilter, strings) > 0) break;
        }
    }
}

} // namespace

void collectObjectHistory(uint8_t cls, const QString& filter, TStringList* strings) {
    if (!strings) return;
    strings->setDuplicates(dupIgnore);
    strings->setSorted(true);
    buildHistoryYearsList();
    const QString upperFilter = filter.toUpper();
    const std::vector<int> years = historyYearNumbers();
    for (size_t n = 0; n < years.size(); ++n) {
        collectHistoryNamesOfYear(years[n], cls, upperFilter, *strings);
        if (n % 4 == 3) platform::messagePump().processMessages();
    }
    strings->setSorted(false);
    for (int i = strings->count() - 1; i >= 0; --i) {
        const QByteArray line = strings->get(i);
        const qsizetype mark = line.indexOf('\x01');
        if (mark < 0) {
            strings->deleteAt(i);
            continue;
        }
        bool ok = false;
        const qlonglong id = line.mid(mark + 1).toLongLong(&ok, 16);
        if (!ok || id < 1) {
            strings->deleteAt(i);
            continue;
        }
        strings->put(i, TCodePageString(line.left(mark), kCpUtf8));
        strings->putObject(i, historyNumberToObject(id));
    }
}

// ---------------------------------------------------------------------------------------------
// The handover-PDF index

bool historyTextToGuid(QByteArrayView text, QUuid& guid) {
    guid = QUuid();
    const bool braced = text.size() == 38 && text.front() == '{' && text.back() == '}';
    if (!braced && text.size() != 36) return false;
    guid = QUuid::fromString(QAnyStringView(text));
    return !guid.isNull();
}

TPdfGuidAndLineGuid* TPdfGuidStore::addEntry(TPdfGuidStore* store, QByteArrayView lig, QByteArrayView pdfg,
                                             const QByteArray& pdfDate, int32_t mode) {
    if (!store) return nullptr;
    QUuid line, pdf;
    if (!historyTextToGuid(lig, line) || !historyTextToGuid(pdfg, pdf)) return nullptr;
    auto entry = std::make_unique<TPdfGuidAndLineGuid>();
    entry->lineGuid = line;
    entry->pdfGuid = pdf;
    entry->pdfDate = pdfDate;
    entry->transferMode = mode;
    if (store->add(entry.get()) < 0) return nullptr;
    return entry.release();
}

std::unique_ptr<TFoundPdfGuidsList> TPdfGuidStore::findByLineGuid(const TPdfGuidStore* store,
                                                                  const QUuid& lineGuid) {
    if (!store || lineGuid.isNull()) return nullptr;
    std::unique_ptr<TFoundPdfGuidsList> found;
    for (int32_t i = 0; i < store->Count(); ++i) {
        TPdfGuidAndLineGuid* entry = store->item(i);
        if (!entry || entry->lineGuid != lineGuid) continue;
        if (!found) found = std::make_unique<TFoundPdfGuidsList>();
        found->add(entry);
    }
    return found;
}

TPdfGuidAndLineGuid* TFoundPdfGuidsList::findByTransferMode(const TFoundPdfGuidsList* list, int32_t mode) {
    if (!list) return nullptr;
    for (int32_t i = 0; i < list->Count(); ++i) {
        TPdfGuidAndLineGuid* entry = list->item(i);
        if (!entry) continue;
        const int32_t m = entry->transferMode;
        if (m == mode || (m == tmReturnOverview && mode == tmReturn) ||
            (m == tmIssueOverview && mode == tmIssue))
            return entry;
    }
    return nullptr;
}

bool loadPdfGuidStore(TLogFile* file) {
    if (!file) return false;
    TStringList* lines = file->getLines();
    if (!lines || lines->isEmpty()) return false;
    auto store = std::make_unique<TPdfGuidStore>();
    bool added = false;
    for (const auto& item : lines->items()) {
        if (!item.text.bytes.startsWith("a=Pdf,")) continue;
        const QByteArrayList fields = commaTextToFields(toUtf8(item.text));
        added |=
            TPdfGuidStore::addEntry(store.get(), historyItemValue(fields, "lig"),
                                    historyItemValue(fields, "pdfg"), historyItemValue(fields, "pdfdate"),
                                    transferModeFromTt(historyItemValue(fields, "tt"))) != nullptr;
    }
    file->setUserObject(std::move(store));
    return added;
}

TPdfGuidStore* historyPdfStore(TLogFile* file) {
    if (!file) return nullptr;
    // Reading a changed file drops an index that no longer describes it.
    file->getLines();
    if (!dynamic_cast<TPdfGuidStore*>(file->userObject())) loadPdfGuidStore(file);
    return dynamic_cast<TPdfGuidStore*>(file->userObject());
}

std::unique_ptr<TFoundPdfGuidsList> findPdfsOfHistoryLine(QByteArrayView lig) {
    QUuid guid;
    if (!historyTextToGuid(lig, guid)) return nullptr;
    std::unique_ptr<TFoundPdfGuidsList> result;
    const int current = GetCurrentYear();
    for (int year = kFirstPdfYear; year <= current; ++year) {
        TPdfGuidStore* store = historyPdfStore(historyLog().findOrCreateLogFile(yearKey(year), true));
        if (!store || store->Count() == 0) continue;
        std::unique_ptr<TFoundPdfGuidsList> found = TPdfGuidStore::findByLineGuid(store, guid);
        if (!found) continue;
        if (!result) result = std::make_unique<TFoundPdfGuidsList>();
        result->addList(found.get());
    }
    return result;
}

THandoverPdfFinder setHandoverPdfFinder(THandoverPdfFinder finder) {
    return std::exchange(state().pdfFinder, std::move(finder));
}

namespace {

// The lig and prelig values of the lines whose src or dest is the person.
QByteArrayList collectPersonLineGuids(TLogFile& file, int64_t personId) {
    QByteArrayList guids;
    QByteArray key;
    historyObjectSearchKey(key, rcPerson, personId);
    const TStringList* lines = file.getLines();
    for (int i = 0; i < lines->count(); ++i) {
        if (!historyLineHasKey(lines->items()[static_cast<size_t>(i)].text.bytes, key)) continue;
        const QByteArrayList items = commaTextToFields(lineAsUtf8(*lines, i));
        for (const char* side : {"src", "dest"}) {
            if (!isPersonRefOf(historyItemValue(items, side), personId)) continue;
            for (const char* guidKey : {"lig", "prelig"}) {
                const QByteArray value = historyItemValue(items, guidKey);
                if (!value.isEmpty()) guids.append(value);
            }
        }
    }
    return guids;
}

} // namespace

void collectHandoverPdfPaths(int64_t personId, QStringList* paths) {
    if (personId == 0 || !paths) return;
    const THandoverPdfFinder& finder = state().pdfFinder;
    const int current = GetCurrentYear();
    for (int year = kFirstPdfYear; year <= current; ++year) {
        TLogFile* file = historyLog().findOrCreateLogFile(yearKey(year), true);
        platform::messagePump().processMessages();
        if (platform::applicationTerminating()) {
            paths->clear();
            return;
        }
        TPdfGuidStore* store = historyPdfStore(file);
        if (!store || store->Count() == 0) continue;
        for (const QByteArray& text : collectPersonLineGuids(*file, personId)) {
            QUuid guid;
            if (!historyTextToGuid(text, guid)) continue;
            std::unique_ptr<TFoundPdfGuidsList> found = TPdfGuidStore::findByLineGuid(store, guid);
            if (!found || !finder) continue;
            for (int32_t i = 0; i < found->Count(); ++i) {
                const TPdfGuidAndLineGuid* entry = found->item(i);
                const QString path =
                    finder(entry->pdfGuid.toString(QUuid::WithBraces).toUpper(), entry->pdfDate);
                if (!path.isEmpty() && !paths->contains(path)) paths->append(path);
            }
        }
    }
}

bool copyHistoryFilesTo(const QString& folder) {
    if (folder.isEmpty() || !QDir().mkpath(folder)) return false;
    const TAccessTicket lock(journalProtection());
    if (!lock) return false;
    TLogFilesList& log = historyLog();
    log.flushAll(true, false);
    if (state().years.isEmpty()) buildHistoryYearsList();
    const QDir target(folder);
    bool ok = true;
    for (int year : historyYearNumbers()) {
        const QString source = log.makeFileName(yearKey(year));
        // The current year may have no file yet: nothing to copy.
        if (source.isEmpty() || !QFileInfo(source).isFile()) continue;
        const QString dest = target.filePath(QFileInfo(source).fileName());
        if (QFileInfo::exists(dest) && !QFile::remove(dest)) {
            ok = false;
            continue;
        }
        if (!QFile::copy(source, dest)) ok = false;
    }
    return ok;
}

// ---------------------------------------------------------------------------------------------
// Erasing a person's name

QByteArray historyReplacementName() {
    return scrambleChars("(deleted)");
}

namespace {

// The reference with the replacement name when it names the record; true when it changed.
bool replaceHistoryRefName(QByteArray& ref, int64_t id, const QByteArray& replacement) {
    if (ref.isEmpty()) return false;
    QByteArrayList parts = ref.split(';');
    bool isRecord = false;
    int namePart = -1;
    for (int i = 0; i < parts.size(); ++i) {
        QByteArrayView value;
        if (refPartValue(parts[i], 'i', value)) {
            bool ok = false;
            isRecord = value.toLongLong(&ok) == id && ok;
        } else if (refPartValue(parts[i], 'n', value)) {
            namePart = i;
        }
    }
    if (!isRecord || namePart < 0) return false;
    const QByteArray name = parts[namePart].mid(2);
    if (name.isEmpty() || name == replacement) return false;
    parts[namePart] = "n=" + replacement;
    ref = parts.join(';');
    return true;
}

// True when the line was changed.
bool anonymizeHistoryLine(QByteArray& utf8Line, int64_t personId, const QByteArray& replacement) {
    QByteArrayList items = commaTextToFields(utf8Line);
    bool changed = false;
    bool objectIsPerson = false;
    int oldNameIndex = -1;
    for (int i = 0; i < items.size(); ++i) {
        QByteArray& item = items[i];
        const qsizetype eq = item.indexOf('=');
        if (eq <= 0) continue;
        const QByteArrayView key = QByteArrayView(item).first(eq);
        if (key == "oldName") {
            oldNameIndex = i;
            continue;
        }
        if (key != "o" && key != "src" && key != "dest" && key != "u2") continue;
        QByteArray value = item.mid(eq + 1);
        if (key == "o") objectIsPerson = isPersonRefOf(value, personId);
        if (replaceHistoryRefName(value, personId, replacement)) {
            item = key.toByteArray() + '=' + value;
            changed = true;
        }
    }
    // The former name of the person goes as well.
    if (oldNameIndex >= 0 && (changed || objectIsPerson)) {
        items.removeAt(oldNameIndex);
        changed = true;
    }
    if (changed) utf8Line = fieldsToCommaText(items);
    return changed;
}

bool anonymizeHistoryLogFile(TLogFile& file, int64_t personId, const QByteArray& replacement) {
    // Read, change and write back as one step, so that no other station appends in between.
    const TAccessTicket lock(journalProtection());
    if (!lock) return false;
    QByteArray key;
    historyObjectSearchKey(key, rcPerson, personId);
    TStringList* lines = file.getLines();
    bool changed = false;
    for (int i = 0; i < lines->count(); ++i) {
        if (!historyLineHasKey(lines->items()[static_cast<size_t>(i)].text.bytes, key)) continue;
        QByteArray line = lineAsUtf8(*lines, i);
        if (!anonymizeHistoryLine(line, personId, replacement)) continue;
        lines->put(i, TCodePageString(line, kCpUtf8));
        changed = true;
    }
    return !changed || file.rewriteFile(true);
}

} // namespace

bool anonymizePersonInHistory(int64_t personId) {
    if (personId == 0) return true;
    const QByteArray replacement = historyReplacementName();
    TLogFilesList& log = historyLog();
    const int current = GetCurrentYear();
    for (int year = current - kYearsBack; year <= current + kYearsAhead; ++year) {
        platform::messagePump().processMessages();
        if (platform::applicationTerminating()) return false;
        const QByteArray key = yearKey(year);
        // Every year that has a file, whether or not the journal has looked at it yet.
        TLogFile* file = log.findOrCreateLogFile(key, false);
        if (!file) {
            const QString path = log.makeFileName(key);
            if (path.isEmpty() || !QFileInfo::exists(path)) continue;
            file = log.findOrCreateLogFile(key, true);
            if (!file) continue;
        }
        if (!anonymizeHistoryLogFile(*file, personId, replacement)) return false;
    }
    return true;
}

} // namespace clavora
