#include "database/TimeBackUnit.h"

#include "database/AccessProtectUnit.h"
#include "database/Base32Unit.h"
#include "database/ItemLockUnit.h"
#include "database/LogFileLockUnit.h"
#include "foundation/BasicsUnit.h"
#include "foundation/FileCtrl2.h"
#include "foundation/HashRandomUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "foundation/ProcessUtilsUnit.h"
#include "foundation/WideSLUnit.h"
#include "platform/Win1252.h"
#include "platform/Clock.h"
#include "platform/OsFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageAuthenticationCode>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <fcntl.h>
#include <limits>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace clavora {

namespace {

constexpr qsizetype kJournalReadChunk = 64512;
// A journal line longer than this cannot be a record; it is skipped.
constexpr qsizetype kMaxJournalLine = 16 * 1024 * 1024;
// Lines read after the first one stamped past the end time (lines may be slightly out of order).
constexpr int64_t kLinesAfterEnd = 100;
constexpr int kTokenLength = 32;
constexpr qint64 kMaxTokenFileSize = 4096;
const QByteArray kTokenPrefix = QByteArrayLiteral("AutoLogin_");
const QByteArray kTokenExtension = QByteArrayLiteral(".tok");

// The proof of a token for the user: keyed with his stored password hash (an older record's
// password code when there is no hash yet), over the token and the user's GUID.
QByteArray tokenProof(const QByteArray& key, const QByteArray& token, const QByteArray& guid) {
    return QMessageAuthenticationCode::hash("AutoLogin\n" + token + '\n' + guid, key, QCryptographicHash::Sha256)
        .toHex();
}

QByteArray proofKeyOf(TMiniDB& db, int64_t user) {
    QByteArray key = db.getItemField(user, "pw2");
    return key.isEmpty() ? db.getItemField(user, "pw") : key;
}

bool asciiEqualNoCase(QByteArrayView a, QByteArrayView b) {
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
        if (x != y) return false;
    }
    return true;
}

// The key of a field line "key=value" ('' without "=").
QByteArrayView fieldKey(QByteArrayView field) {
    const qsizetype eq = field.indexOf('=');
    return eq < 0 ? QByteArrayView() : field.first(eq);
}

QByteArray fieldValue(const QByteArray& field) {
    const qsizetype eq = field.indexOf('=');
    return eq < 0 ? QByteArray() : field.mid(eq + 1);
}

// Index of the first field of the key (ASCII case ignored); -1 when none.
int indexOfKey(const QByteArrayList& fields, QByteArrayView key) {
    for (int i = 0; i < fields.size(); ++i) {
        const QByteArrayView k = fieldKey(fields[i]);
        if (!k.isNull() && asciiEqualNoCase(k, key)) return i;
    }
    return -1;
}

QByteArray valueOfKey(const QByteArrayList& fields, QByteArrayView key) {
    const int i = indexOfKey(fields, key);
    return i < 0 ? QByteArray() : fieldValue(fields[i]);
}

void setKey(QByteArrayList& fields, QByteArrayView key, const QByteArray& value) {
    const QByteArray line = key.toByteArray() + '=' + value;
    const int i = indexOfKey(fields, key);
    if (i < 0)
        fields.append(line);
    else
        fields[i] = line;
}

void removeKey(QByteArrayList& fields, QByteArrayView key) {
    for (int i = fields.size() - 1; i >= 0; --i) {
        const QByteArrayView k = fieldKey(fields[i]);
        if (!k.isNull() && asciiEqualNoCase(k, key)) fields.removeAt(i);
    }
}

int64_t decimalOrZero(QByteArrayView text) {
    bool ok = false;
    const qlonglong v = text.toLongLong(&ok);
    return ok ? v : 0;
}

// A journal line may carry the marker byte of text with references as "&#30;".
void restoreMarkerBytes(QByteArrayList& fields) {
    for (QByteArray& f : fields) {
        const qsizetype at = f.indexOf("=&#30;");
        if (at >= 0) f.replace(at, 6, QByteArrayLiteral("=\x1e"));
    }
}

// A journal line as the file holds it, decoded. The stored item line is cut into its fields
// before anything is decoded: a decoded marker byte, comma, quote or line break would cut a
// value apart. A value written with the marker as "&#30;" gets the marker byte back; then each
// field is decoded on its own and the fields are joined again as stored comma text.
QByteArray decodeJournalLine(QByteArrayView raw) {
    const qsizetype tab = raw.indexOf('\t');
    if (tab < 0) return decodeLogLine(raw.toByteArray());
    QByteArray out = decodeLogLine(raw.first(tab).toByteArray());
    out += '\t';
    QByteArrayList fields = commaTextToFields(raw.sliced(tab + 1));
    restoreMarkerBytes(fields);
    for (QByteArray& f : fields) f = decodeLogLine(f);
    out += fieldsToCommaText(fields);
    return out;
}

// The item ID of a database line, read as the engine's index reads it (0 for other lines).
int64_t itemIdOfLine(QByteArrayView line) {
    const std::optional<TItemLineHead> head = itemLineHead(line);
    return head ? head->id : 0;
}

QString withExtension(const QString& path, const QString& extension) {
    const qsizetype slash = path.lastIndexOf(u'/');
    const qsizetype dot = path.lastIndexOf(u'.');
    return (dot > slash ? path.left(dot) : path) + extension;
}

QString monthPath(const QString& timeTravelFolder, int year, int month, const char* extension) {
    const QByteArray m = monthText(year, month);
    if (m.isEmpty() || timeTravelFolder.isEmpty()) return QString();
    return FolderWithTrailingBackslash(timeTravelFolder) + QString::fromLatin1(m.left(4)) + u'/' +
           QString::fromLatin1(m) + QLatin1String(extension);
}

bool isBareItemLine(QByteArrayView line) {
    const QByteArrayList fields = commaTextToFields(line);
    if (fields.size() > 2) return false;
    for (const QByteArray& f : fields) {
        const QByteArrayView k = fieldKey(f);
        if (k.isNull() || !(asciiEqualNoCase(k, "i") || asciiEqualNoCase(k, "c"))) return false;
    }
    return true;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Names

QString timeTravelFolderOf(const QString& dataFolder, const QString& clientName) {
    if (dataFolder.isEmpty()) return QString();
    const QString name = clientName.trimmed();
    return FolderWithTrailingBackslash(dataFolder) + QStringLiteral("TimeTravel") +
           (name.isEmpty() ? QString() : u'-' + name) + u'/';
}

QByteArray monthText(const QDateTime& utc) {
    if (!utc.isValid()) return QByteArray();
    return utc.toUTC().toString(QStringLiteral("yyyy-MM")).toLatin1();
}

QByteArray monthText(platform::TDateTime utc) {
    if (!std::isfinite(utc)) return QByteArray();
    return monthText(platform::fromDateTimeValue(utc, Qt::UTC));
}

QByteArray monthText(int year, int month) {
    if (year < 1 || year > 9999 || month < 1 || month > 12) return QByteArray();
    return QByteArray::number(year).rightJustified(4, '0') + '-' +
           QByteArray::number(month).rightJustified(2, '0');
}

platform::TDateTime utcDateTimeValue(const QDateTime& utc) {
    return platform::toDateTimeValue(utc.toUTC());
}

// ---------------------------------------------------------------------------------------------
// Journal lines

QByteArray makeJournalLine(platform::TDateTime utc, int64_t id, int64_t userID, const QByteArray& itemLine) {
    return FloatToBase32(utc) + ';' + QByteArray::number(static_cast<qlonglong>(id)) + ';' +
           QByteArray::number(static_cast<qlonglong>(userID)) + '\t' + itemLine;
}

bool parseJournalLine(QByteArrayView line, TJournalLine& out) {
    out = TJournalLine();
    const qsizetype tab = line.indexOf('\t');
    const QByteArrayView head = tab < 0 ? line : line.first(tab);
    if (tab >= 0) out.itemLine = line.sliced(tab + 1).toByteArray();
    const qsizetype p1 = head.indexOf(';');
    const QByteArrayView timeText = p1 < 0 ? head : head.first(p1);
    const double time = Base32ToFloat(timeText.first(std::min<qsizetype>(timeText.size(), 15)));
    if (time == 0 || !std::isfinite(time)) return false;
    out.time = time;
    if (p1 >= 0) {
        const QByteArrayView rest = head.sliced(p1 + 1);
        const qsizetype p2 = rest.indexOf(';');
        out.id = decimalOrZero(p2 < 0 ? rest : rest.first(p2));
        if (p2 >= 0) out.userText = rest.sliced(p2 + 1).toByteArray();
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// The time-travel log

TTimebackLog::TTimebackLog(const QString& timeTravelFolder) {
    setLocation(timeTravelFolder, QString(), QStringLiteral(".tbl"), true);
}

bool TTimebackLog::addChangeAt(const QDateTime& utc, int64_t id, int64_t userID, const QByteArray& itemLine) {
    const QByteArray month = monthText(utc);
    if (month.isEmpty()) return false;
    const QByteArray line = makeJournalLine(utcDateTimeValue(utc), id, userID, itemLine);
    // Without a hold the line is written at once and the write's result comes back; inside the
    // database's bracket it waits for the bracket's end.
    return addLine(month, TCodePageString(line, kCpAnsi), false);
}

bool TTimebackLog::addChange(QString& snapshotName, int64_t id, int64_t userID, const QByteArray& itemLine) {
    const QDateTime utc = platform::currentClock().utcNow();
    const bool ok = addChangeAt(utc, id, userID, itemLine);
    snapshotName = snapshotNameIfMissing(monthText(utc));
    return ok;
}

QString TTimebackLog::journalPath(const QByteArray& month) const {
    return makeFileName(month);
}

QString TTimebackLog::snapshotPath(const QByteArray& month) const {
    const QString journal = journalPath(month);
    return journal.isEmpty() ? QString() : withExtension(journal, QStringLiteral(".ada"));
}

QString TTimebackLog::snapshotNameIfMissing(const QByteArray& month) {
    if (month.isEmpty() || month == m_lastSeenMonth) return QString();
    const QString path = snapshotPath(month);
    if (path.isEmpty()) return QString();
    if (QFileInfo::exists(path)) {
        m_lastSeenMonth = month;
        return QString();
    }
    return path;
}

QString getSnapshotName(const TTimebackLog* log, platform::TDateTime utc) {
    return log ? log->snapshotPath(monthText(utc)) : QString();
}

QString existingSnapshotIn(const QString& timeTravelFolder, platform::TDateTime utc) {
    const QByteArray month = monthText(utc);
    if (month.size() != 7) return QString();
    const QString path = monthPath(timeTravelFolder, month.left(4).toInt(), month.mid(5).toInt(), ".ada");
    return !path.isEmpty() && QFileInfo(path).isFile() ? path : QString();
}

int lookupSnapshot(const TTimebackLog* log, platform::TDateTime utc, QString& snapshotPath) {
    snapshotPath.clear();
    if (!log) return tlNoTimeTravel;
    const QString path = getSnapshotName(log, utc);
    if (path.isEmpty()) return tlNoTimeTravel;
    if (!QFileInfo::exists(path)) return tlMissing;
    snapshotPath = path;
    return tlFound;
}

// ---------------------------------------------------------------------------------------------
// Writing the journal from the database

TTimeTravelJournal::TTimeTravelJournal(const QString& timeTravelFolder, TAccessProtectionRef protection)
    : m_log(timeTravelFolder) {
    if (protection) {
        m_lock = std::make_unique<TAccessProtectionLogLock>(std::move(protection));
        m_log.setAccessLock(m_lock.get());
    }
}

TTimeTravelJournal::~TTimeTravelJournal() {
    // Pending lines are written while the lock still exists.
    m_log.closeAll();
}

void TTimeTravelJournal::itemWrittenBack(TMiniDB& db, int64_t id, const QByteArray& storedLine) {
    // A database that is never saved (demo, past state) has no change to journal.
    if (db.loadState() != lsNormal) return;
    // A commit's write-backs take its moment, which its lines carry: the month is that one's.
    const QDateTime utc = db.commitMoment().isValid() ? db.commitMoment() : platform::currentClock().utcNow();
    const QByteArray month = monthText(utc);
    const QString snapshot = m_log.snapshotNameIfMissing(month);
    // The month's snapshot is the database before its first change, so that replaying the
    // month's journal on it gives every state of the month.
    if (!snapshot.isEmpty() && writeSnapshot(snapshot, snapshotBytesBeforeWriteBack(db), true))
        m_log.setLastSeenMonth(month);
    if (!m_marks.empty())
        m_held.push_back(THeldLine{utc, id, db.actingUserID(), storedLine});
    else
        m_log.addChangeAt(utc, id, db.actingUserID(), storedLine);
}

void TTimeTravelJournal::fileValueChanging(TMiniDB& db, const QByteArray& name, const QByteArray& value) {
    // A header value is written with the file at once: the same line as a write-back of ID 0.
    itemWrittenBack(db, 0, fieldsToCommaText({name + '=' + value}));
}

void TTimeTravelJournal::updateCommitted(const QDateTime& moment, const TProgress& progress) {
    if (m_marks.empty()) return;
    m_marks.pop_back();
    if (m_marks.empty()) writeHeldLines(moment, progress);
}

void TTimeTravelJournal::updateDiscarded() {
    if (m_marks.empty()) return;
    m_held.resize(std::min(m_held.size(), m_marks.back()));
    m_marks.pop_back();
    if (m_marks.empty()) writeHeldLines();
}

void TTimeTravelJournal::writeHeldLines(const QDateTime& moment, const TProgress& progress) {
    if (m_held.empty()) return;
    // A bracket of many records (an import) keeps its lines for seconds: told every so many.
    constexpr size_t kTellEvery = 512;
    m_log.beginHold();
    const size_t count = m_held.size();
    for (size_t i = 0; i < count; ++i) {
        if (progress && i % kTellEvery == 0) progress(i, count);
        const THeldLine& h = m_held[i];
        // Written back before the commit, a line still names the state the commit saved.
        m_log.addChangeAt(moment.isValid() ? moment : h.utc, h.id, h.userID, h.line);
    }
    m_held.clear();
    m_log.endHold();
    if (progress) progress(count, count);
}

bool TTimeTravelJournal::writeMonthSnapshot(TMiniDB& db) {
    if (!db.hasLines()) return false;
    const QByteArray month = monthText(platform::currentClock().utcNow());
    const QString snapshot = m_log.snapshotNameIfMissing(month);
    if (snapshot.isEmpty()) return QFileInfo::exists(m_log.snapshotPath(month));
    if (!writeSnapshot(snapshot, snapshotBytesBeforeWriteBack(db), false)) return false;
    m_log.setLastSeenMonth(month);
    return true;
}

bool TTimeTravelJournal::writeSnapshot(const QString& path, const QByteArray& bytes, bool showErrors) {
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder)) {
        if (showErrors) MsgError(ResultText(rCannotCreateFolder) + u'\r' + folder);
        return false;
    }
    TResultRec rec;
    if (!writeWholeFile(path, bytes, rec)) {
        if (showErrors) MsgError(ResultRecText(rec));
        return false;
    }
    return true;
}

TTimeTravelJournal* attachTimeTravelJournal(TMiniDB& db, const QString& dataFolder, const QString& clientName) {
    if (dataFolder.isEmpty() || !db.isLoaded() || !db.hasLines() || db.fileName().isEmpty()) return nullptr;
    // A database that cannot be saved, or a view of a past state, writes no journal: its
    // lines would name states that no file ever held.
    if (db.loadState() != lsNormal || db.journalSkipID() == TMiniDB::kJournalSkipAll) return nullptr;
    const QFileInfo file(db.fileName());
    if (file.exists() && !file.isWritable()) return nullptr;
    auto journal =
        std::make_unique<TTimeTravelJournal>(timeTravelFolderOf(dataFolder, clientName), db.accessProtection());
    TTimeTravelJournal* attached = journal.get();
    db.setWriteBackObserver(std::move(journal));
    attached->databaseOpened(db);
    return attached;
}

namespace {

enum TSavedLine { slnFound, slnNotSaved, slnUnreadable };

// The item's line in the database's file as saved. slnNotSaved when the file does not exist
// or holds no line of the item.
TSavedLine savedLineOfItem(const QString& fileName, int64_t id, QByteArray& line) {
    QFile file(fileName);
    if (fileName.isEmpty() || !file.exists()) return slnNotSaved;
    if (!file.open(QIODevice::ReadOnly) || file.size() >= TMiniDB::kMaxFileSize) return slnUnreadable;
    const QByteArray bytes = file.readAll();
    TAdaLineList saved;
    if (bytes.size() != file.size() || !saved.assignFileBytes(bytes)) return slnUnreadable;
    // The later line of an ID wins, as when the file is indexed.
    TSavedLine result = slnNotSaved;
    for (int32_t i = 2; i < saved.count(); ++i) {
        if (itemIdOfLine(saved.at(i)) != id) continue;
        line = saved.line(i);
        result = slnFound;
    }
    return result;
}

} // namespace

QByteArray snapshotBytesBeforeWriteBack(const TMiniDB& db) {
    const TAdaLineList& lines = db.lines();
    const int64_t savedLastID = std::max<int64_t>(0, decimalOrZero(lines.getValue("LastID")));
    // Items made since the last save: a line of only "i" and "c" was never written back and is
    // in no saved state.
    std::vector<int32_t> skipped;
    // The item whose intermediate states stay out of the journal may have been written back
    // already: the journal knows it only as saved, so the snapshot holds it as saved.
    const int64_t journalSkip = db.journalSkipID();
    int32_t skipLine = -1;    // replaced by its saved line
    int32_t skipDropped = -1; // not saved yet: left out
    QByteArray skipSaved;
    if (journalSkip > 0 && journalSkip != TMiniDB::kJournalSkipAll) {
        const int32_t li = db.lineOfItem(journalSkip);
        if (li >= 0 && li < lines.count()) {
            // A file that cannot be read now leaves the line as it is in memory.
            const TSavedLine saved = savedLineOfItem(db.fileName(), journalSkip, skipSaved);
            if (saved == slnNotSaved) {
                skipDropped = li;
                skipped.push_back(li);
            } else if (saved == slnFound && skipSaved != lines.at(li)) {
                skipLine = li;
            }
        }
    }
    int64_t highestKept = savedLastID;
    for (int64_t id = savedLastID + 1; id <= db.lastID(); ++id) {
        const int32_t li = db.lineOfItem(id);
        if (li < 0 || li >= lines.count()) continue;
        if (li == skipDropped) continue;
        if (isBareItemLine(lines.at(li)))
            skipped.push_back(li);
        else
            highestKept = id;
    }
    if (skipped.empty() && skipLine < 0 && highestKept == savedLastID) return lines.toFileBytes();
    std::sort(skipped.begin(), skipped.end());
    const int32_t lastIdLine = highestKept > savedLastID ? lines.indexOfName("LastID") : -1;
    QByteArray out;
    out.reserve(lines.fileSize());
    size_t next = 0;
    for (int32_t i = 0; i < lines.count(); ++i) {
        if (next < skipped.size() && skipped[next] == i) {
            ++next;
            continue;
        }
        if (i == lastIdLine)
            out += "LastID=" + QByteArray::number(static_cast<qlonglong>(highestKept));
        else if (i == skipLine)
            out += skipSaved;
        else
            out += lines.at(i);
        out += "\r\n";
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// Replay

TStandardResult TAdaReplay::loadFile(const QString& path) {
    QFile file(path);
    if (path.isEmpty() || !file.exists()) return rFileNotFound;
    if (!file.open(QIODevice::ReadOnly) || file.size() >= TMiniDB::kMaxFileSize) return rFileReadErr;
    const QByteArray bytes = file.readAll();
    if (bytes.size() != file.size()) return rFileReadErr;
    if (bytes.contains('\0')) return rDataContainsZeros;
    return assignFileBytes(bytes) ? rOk : rFileReadErr;
}

bool TAdaReplay::assignFileBytes(const QByteArray& bytes) {
    m_lines.clear();
    m_lineOfItem.clear();
    m_lastID = 0;
    if (!m_lines.assignFileBytes(bytes)) return false;
    if (m_lines.isEmpty()) {
        m_lines.append(QByteArrayLiteral("\x01"));
        m_lines.append(QByteArrayLiteral("LastID=0"));
    }
    buildIndex();
    return true;
}

void TAdaReplay::buildIndex() {
    m_lineOfItem.clear();
    m_lineOfItem.reserve(static_cast<size_t>(m_lines.count()));
    const int64_t header = decimalOrZero(m_lines.getValue("LastID"));
    m_lastID = static_cast<int32_t>(std::clamp<int64_t>(header, 0, std::numeric_limits<int32_t>::max()));
    for (int32_t i = 2; i < m_lines.count(); ++i) {
        const int64_t id = itemIdOfLine(m_lines.at(i));
        if (id < 1 || id > std::numeric_limits<int32_t>::max()) continue;
        if (id > m_lastID) m_lastID = static_cast<int32_t>(id);
        m_lineOfItem[id] = i; // the later line of an ID wins
    }
}

QByteArray TAdaReplay::itemLine(int64_t id) const {
    const auto it = m_lineOfItem.find(id);
    return it == m_lineOfItem.end() ? QByteArray() : m_lines.line(it->second);
}

void TAdaReplay::restoreItemFromLine(int64_t id, const QByteArray& line) {
    if (id == 0) {
        // A header value: one field name=value, the name without "," or blanks.
        QByteArrayList fields = commaTextToFields(line);
        if (fields.size() != 1) return;
        restoreMarkerBytes(fields);
        const QByteArray& text = fields.front();
        const qsizetype eq = text.indexOf('=');
        const QByteArrayView name = eq > 0 ? QByteArrayView(text).first(eq) : QByteArrayView();
        if (!name.isEmpty() && name.size() <= 30 && name.indexOf(',') < 0 && name.indexOf(' ') < 0 &&
            !asciiEqualNoCase(name, "LastID"))
            (void)m_lines.setValueX(name, text.mid(eq + 1));
        return;
    }
    if (id < 1 || id > std::numeric_limits<int32_t>::max() || line.isEmpty()) return;
    QByteArrayList fields = commaTextToFields(line);
    const int64_t cls = decimalOrZero(valueOfKey(fields, "c"));
    if (cls < 1 || cls > 255) return;
    restoreMarkerBytes(fields);
    const QByteArray idField = "i=" + QByteArray::number(static_cast<qlonglong>(id));
    const int at = indexOfKey(fields, "i");
    if (at < 0)
        fields.prepend(idField);
    else
        fields[at] = idField;
    const QByteArray text = fieldsToCommaText(fields);
    const auto it = m_lineOfItem.find(id);
    if (it != m_lineOfItem.end()) {
        m_lines.setLine(it->second, text);
    } else {
        m_lineOfItem[id] = m_lines.append(text);
        if (id > m_lastID) m_lastID = static_cast<int32_t>(id);
    }
}

void TAdaReplay::addChangeEntry(TChangeList& changes, platform::TDateTime time, int64_t id,
                                const QByteArray& line, int64_t userID) const {
    if (id < 1) return; // a header value is no record's change
    QByteArrayList oldFields = commaTextToFields(itemLine(id));
    removeKey(oldFields, "i");
    removeKey(oldFields, "c");

    TChangeEntry entry;
    entry.info.itemID = id;
    entry.info.userID = userID;
    entry.info.time = time;
    QByteArrayList fields = commaTextToFields(line);
    removeKey(fields, "i");
    entry.info.recordClass = static_cast<int32_t>(decimalOrZero(valueOfKey(fields, "c")));
    removeKey(fields, "c");
    // "ks" is stored like any text field; the number is that of its decoded value.
    const QByteArray ks = valueOfKey(fields, "ks");
    if (!ks.isEmpty()) entry.info.keySystem = std::max<int64_t>(0, decimalOrZero(decodeStoredValue(ks)));
    restoreMarkerBytes(fields);

    for (int i = oldFields.size() - 1; i >= 0; --i) {
        const QByteArrayView key = fieldKey(oldFields[i]);
        if (key.isNull()) continue;
        const QByteArray oldValue = fieldValue(oldFields[i]);
        const int at = indexOfKey(fields, key);
        const QByteArray newValue = at < 0 ? QByteArray() : fieldValue(fields[at]);
        if (newValue == oldValue) {
            if (at >= 0) fields.removeAt(at);
            continue;
        }
        if (newValue.isEmpty()) setKey(fields, key, QByteArray(kRemovedFieldText));
        if (!oldValue.isEmpty()) setKey(fields, key.toByteArray() + "_old", oldValue);
    }
    entry.text = fieldsToCommaText(fields);
    changes.push_back(std::move(entry));
}

bool TAdaReplay::readJournalFile(const QString& path, platform::TDateTime endTime, bool apply,
                                 int32_t* lastUser, TChangeList* changes) {
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) return false;
    int64_t budget = std::numeric_limits<int32_t>::max();
    bool firstLine = true;

    // One complete line (its CR seen): false stops the reading.
    auto handleLine = [&](QByteArrayView raw) {
        if (firstLine) { // the marker line
            firstLine = false;
            return true;
        }
        TJournalLine jl;
        if (!parseJournalLine(decodeJournalLine(raw), jl)) return true;
        if (jl.time > endTime) {
            budget = std::min(budget, kLinesAfterEnd);
        } else {
            if (changes) {
                const int64_t user = decimalOrZero(jl.userText);
                addChangeEntry(*changes, jl.time, jl.id, jl.itemLine, user > 0 ? user : 0);
            }
            if (apply) restoreItemFromLine(jl.id, jl.itemLine);
            if (lastUser) {
                const int64_t user = decimalOrZero(jl.userText);
                *lastUser =
                    user >= std::numeric_limits<int32_t>::min() && user <= std::numeric_limits<int32_t>::max()
                        ? static_cast<int32_t>(user)
                        : 0;
            }
        }
        return --budget > 0;
    };

    // Lines end at CR (one LF after it skipped). A last line without its CR is an append still
    // under way and is left out.
    QByteArray pending;
    bool skipLF = false;
    bool discarding = false; // inside an overlong line
    while (true) {
        const QByteArray chunk = file.read(kJournalReadChunk);
        if (chunk.isEmpty()) break;
        qsizetype start = 0;
        if (skipLF && chunk.front() == '\n') start = 1;
        skipLF = false;
        while (start < chunk.size()) {
            const qsizetype cr = chunk.indexOf('\r', start);
            if (cr < 0) {
                if (!discarding) pending.append(chunk.constData() + start, chunk.size() - start);
                if (pending.size() > kMaxJournalLine) {
                    pending.clear();
                    discarding = true;
                }
                break;
            }
            bool go = true;
            if (discarding) {
                discarding = false;
            } else if (pending.isEmpty()) {
                go = handleLine(QByteArrayView(chunk.constData() + start, cr - start));
            } else {
                pending.append(chunk.constData() + start, cr - start);
                go = pending.size() > kMaxJournalLine ? true : handleLine(pending);
                pending.clear();
            }
            if (!go) return true;
            start = cr + 1;
            if (start < chunk.size()) {
                if (chunk[start] == '\n') ++start;
            } else {
                skipLF = true;
            }
        }
    }
    return true;
}

QByteArray TAdaReplay::fileBytes() {
    m_lines.setValueX("LastID", QByteArray::number(m_lastID));
    return m_lines.toFileBytes();
}

bool readChangeJournal(TAdaReplay& replay, const QString& databaseFile, platform::TDateTime endTime,
                       bool apply, int32_t* lastUser, TChangeList* changes) {
    if (lastUser) *lastUser = 0;
    if (databaseFile.isEmpty()) return false;
    return replay.readJournalFile(withExtension(databaseFile, QStringLiteral(".tbl")), endTime, apply,
                                  lastUser, changes);
}

bool prepareTimeTravelView(const QString& snapshotPath, platform::TDateTime moment, QString& viewFile) {
    viewFile.clear();
    TAdaReplay replay;
    if (replay.loadFile(snapshotPath) != rOk) return false;
    const QString journal = withExtension(snapshotPath, QStringLiteral(".tbl"));
    if (QFileInfo::exists(journal) && !replay.readJournalFile(journal, moment, true, nullptr, nullptr))
        return false;
    QString folder;
    newInstanceTempSubfolder(folder, QStringLiteral("TimeTravel"));
    if (folder.isEmpty()) return false;
    const QString target = folder + QFileInfo(snapshotPath).fileName();
    TResultRec rec;
    if (!writeWholeFile(target, replay.fileBytes(), rec)) return false;
    viewFile = target;
    return true;
}

bool reconstructFromTimetravel(TMiniDB& db, const QString& timeTravelFolder, int firstYear, int firstMonth,
                               int lastYear, int lastMonth) {
    if (monthText(firstYear, firstMonth).isEmpty() || monthText(lastYear, lastMonth).isEmpty() ||
        firstYear * 12 + firstMonth > lastYear * 12 + lastMonth || db.fileName().isEmpty())
        return false;
    // The snapshot and the journals are read only under the access lock and with the whole
    // database reserved, so that no other station saves a change between the reading and
    // the writing of the rebuilt file. A refusal (shown by the lock, the reservation or the
    // save) leaves the database as it was: still saved and journaled as before.
    const TAccessTicket access = db.lockAccess();
    if (!access) return false;
    const TItemReservation all = db.reserveAll();
    if (!all) {
        const QByteArray station = all.blockingStation() == "*" ? QByteArray() : all.blockingStation();
        showNoExclusiveAccess(station);
        return false;
    }

    // Unsaved changes reach the file (and the journal) before it is rebuilt, or the rebuild stops.
    if (!db.flushCacheAndSaveDB()) return false;

    TAdaReplay replay;
    if (replay.loadFile(monthPath(timeTravelFolder, firstYear, firstMonth, ".ada")) != rOk) return false;
    // From here on the database shows a rebuilt state: the rebuild writes no journal, and
    // neither may any later write-back of this database, whose state no longer follows from a
    // saved file.
    db.setWriteBackObserver(nullptr);
    db.setLoadState(lsTimeTravel);

    const platform::TDateTime end = utcDateTimeValue(platform::currentClock().utcNow()) + 1.0;
    for (int m = firstYear * 12 + firstMonth - 1; m <= lastYear * 12 + lastMonth - 1; ++m) {
        const QString journal = monthPath(timeTravelFolder, m / 12, m % 12 + 1, ".tbl");
        // A month without journal had no change.
        if (QFileInfo::exists(journal) && !replay.readJournalFile(journal, end, true, nullptr, nullptr))
            return false;
    }

    const QString target = db.fileName();
    const QString backup = target + QStringLiteral(".bak");
    TResultRec rec;
    if (QFileInfo::exists(target)) {
        QFile::remove(backup);
        if (!QFile::copy(target, backup)) {
            InitResultRec(rec);
            rec.Code = rCannotCopyFile;
            SetResultRecFileName(rec, backup);
            MsgError(ResultRecText(rec));
            return false;
        }
    }
    if (!writeWholeFile(target, replay.fileBytes(), rec)) {
        MsgError(ResultRecText(rec));
        return false;
    }
    db.reloadDB();
    return true;
}

// ---------------------------------------------------------------------------------------------
// The second instance

QStringList timeTravelArguments(platform::TDateTime moment, const QString& snapshotPath,
                                const QString& dataPath, const QByteArray& recordsText,
                                const QString& tokenFile) {
    QStringList args;
    args << QStringLiteral("window=small")
         << QStringLiteral("timetravel=") + QString::fromLatin1(FloatToBase32(moment))
         << QStringLiteral("datafile=") + snapshotPath << QStringLiteral("datapath=") + dataPath;
    if (!recordsText.isEmpty()) args << QStringLiteral("currentItems=") + QString::fromUtf8(recordsText);
    if (!tokenFile.isEmpty()) args << QStringLiteral("autoLogin=") + tokenFile;
    // Named here rather than left to the restart, which would not add it when a path happens
    // to contain the word.
    args << QStringLiteral("multistart");
    return args;
}

int startTimeTravel(const TTimebackLog* log, platform::TDateTime moment, const QByteArray& recordsText,
                    int64_t userID, TMiniDB* db) {
    QString snapshot;
    const int found = lookupSnapshot(log, moment, snapshot);
    if (found != tlFound) return found;
    QString tokenFile;
    if (userID > 0 && !writeAutoLoginToken(userID, tokenFile, db, snapshot)) tokenFile.clear();
    const QStringList args = timeTravelArguments(moment, snapshot, PgmSet().DataPath, recordsText, tokenFile);
    if (!RestartProgram(PgmSet(), args, true)) {
        if (!tokenFile.isEmpty()) QFile::remove(tokenFile);
        return tlStartFailed;
    }
    return tlFound;
}

namespace {
// The data folder a view's snapshot belongs to: the snapshot lies in a year folder of the data
// folder's time-travel folder ("TimeTravel" or "TimeTravel-<client>"). '' when it does not.
QString dataFolderOfSnapshot(const QString& snapshotPath) {
    if (snapshotPath.isEmpty()) return {};
    QDir folder = QFileInfo(snapshotPath).absoluteDir();
    if (!folder.cdUp()) return {};
    const QString travel = folder.dirName();
    if (travel != QLatin1String("TimeTravel") && !travel.startsWith(QLatin1String("TimeTravel-"))) return {};
    if (!folder.cdUp()) return {};
    return FolderWithTrailingBackslash(folder.absolutePath());
}

// A plain name of a database file ("<title>.ada" or ".adaX"), without any folder.
bool isDatabaseFileName(const QString& name) {
    return !name.isEmpty() && !name.contains(u'/') && !name.startsWith(u'.') &&
           (name.endsWith(QLatin1String(".ada")) || name.endsWith(QLatin1String(".adaX")));
}

// A software user's record as a database file holds it saved.
struct TSavedUser {
    QByteArray line;
    QByteArray guid;
    QByteArray proofKey; // his password hash (an older record's password code); '' without one
};

// The active software user of that ID as the file holds him; none when the file cannot be read
// or holds no such user. The file is only read.
std::optional<TSavedUser> savedActiveUser(const QString& databaseFile, int64_t user) {
    if (databaseFile.isEmpty() || user <= 0) return std::nullopt;
    TAdaReplay saved;
    if (saved.loadFile(databaseFile) != rOk) return std::nullopt;
    TSavedUser u;
    u.line = saved.itemLine(user);
    const QByteArrayList fields = commaTextToFields(u.line);
    if (decimalOrZero(valueOfKey(fields, "c")) != rcUser || valueOfKey(fields, "v") == "0") return std::nullopt;
    u.guid = valueOfKey(fields, "GUID");
    const QByteArray hash = valueOfKey(fields, "pw2");
    u.proofKey = hash.isEmpty() ? valueOfKey(fields, "pw") : hash;
    return u;
}

// Makes the user of the live record a user of the view, whose file is its own copy in this
// run's temporary folder and is never saved: the moment shown may not hold him yet (made later)
// or no longer. True when the view holds him as an active software user afterwards.
bool admitUserToView(TMiniDB& view, int64_t user, const QByteArray& liveLine) {
    if (view.loadState() != lsTimeTravel || view.fileName().isEmpty()) return false;
    const uint8_t cls = view.classOfItem(user);
    if (cls != 0 && cls != rcUser) return false;
    TAdaReplay replay;
    if (replay.loadFile(view.fileName()) != rOk) return false;
    replay.restoreItemFromLine(user, liveLine);
    TResultRec rec;
    if (!writeWholeFile(view.fileName(), replay.fileBytes(), rec)) return false;
    (void)view.reloadDB();
    return view.classOfItem(user) == rcUser && view.isItemActive(user);
}
} // namespace

bool writeAutoLoginToken(int64_t userID, QString& tokenFile, TMiniDB* db, const QString& snapshotPath) {
    tokenFile.clear();
    if (userID <= 0) return false;
    const QString folder = getInstanceTempFolder(true);
    if (folder.isEmpty()) return false;
    QByteArray token;
    if (!randomCodeExact(token, kTokenLength) || token.size() != kTokenLength) return false;
    const QString path = folder + QString::fromLatin1(kTokenPrefix + token + kTokenExtension);
    QByteArray content =
        "token=" + token + "\r\nuser=" + QByteArray::number(static_cast<qlonglong>(userID)) + "\r\n";
    if (db && db->isLoaded() && db->classOfItem(userID) == rcUser) {
        if (snapshotPath.isEmpty()) {
            const QByteArray guid = db->getItemField(userID, "GUID");
            const QByteArray key = proofKeyOf(*db, userID);
            // Without a password to key it nothing could tell a made-up proof from this one.
            if (!guid.isEmpty() && !key.isEmpty())
                content += "guid=" + guid + "\r\nproof=" + tokenProof(key, token, guid) + "\r\n";
        } else {
            // The view of a past state reads the user's record where this instance reads it:
            // in the database file beside the snapshot's time-travel folder, as saved now.
            const QFileInfo live(db->fileName());
            const QString folder = dataFolderOfSnapshot(snapshotPath);
            const std::optional<TSavedUser> saved =
                !folder.isEmpty() && isDatabaseFileName(live.fileName()) &&
                        live.canonicalPath() == QFileInfo(folder).canonicalFilePath()
                    ? savedActiveUser(live.filePath(), userID)
                    : std::nullopt;
            if (saved && !saved->guid.isEmpty() && !saved->proofKey.isEmpty())
                content += "guid=" + saved->guid + "\r\nproof=" + tokenProof(saved->proofKey, token, saved->guid) +
                           "\r\ndatabase=" + QFile::encodeName(live.fileName()) + "\r\n";
        }
    }
    if (!platform::writeNewOwnerOnlyFile(path, content)) return false;
    tokenFile = path;
    return true;
}

bool consumeAutoLoginToken(const QString& tokenFile, TMiniDB& db, int64_t& userID, QString* problem,
                           TTokenBinding binding, const QString& snapshotPath, bool* admitted) {
    userID = 0;
    if (admitted) *admitted = false;
    auto refuse = [problem](const char* why) {
        if (problem) *problem = QString::fromLatin1(why);
        return false;
    };
    if (tokenFile.isEmpty() || !QDir::isAbsolutePath(tokenFile) || QDir::cleanPath(tokenFile) != tokenFile)
        return refuse("not a clean absolute path");

    // The name carries the token.
    const QFileInfo info(tokenFile);
    const QByteArray name = QFile::encodeName(info.fileName());
    if (!name.startsWith(kTokenPrefix) || !name.endsWith(kTokenExtension) ||
        name.size() != kTokenPrefix.size() + kTokenLength + kTokenExtension.size())
        return refuse("not a token file name");
    const QByteArray token = name.mid(kTokenPrefix.size(), kTokenLength);
    for (char c : token)
        if (!std::isalnum(static_cast<unsigned char>(c))) return refuse("not a token file name");

    // The file lies directly in a run folder of this user inside the per-run temporary base.
    const QString runFolder = info.absolutePath();
    const QFileInfo runInfo(runFolder);
    if (!runInfo.fileName().contains(QLatin1String(" InstanceTemp {"))) return refuse("not in a run folder");
    const QString base = QFileInfo(instanceTempBase()).canonicalFilePath();
    if (base.isEmpty() || QFileInfo(runInfo.absolutePath()).canonicalFilePath() != base)
        return refuse("not in the temporary base");
    struct stat folderStat {};
    if (::lstat(QFile::encodeName(runFolder).constData(), &folderStat) != 0 || !S_ISDIR(folderStat.st_mode) ||
        folderStat.st_uid != ::geteuid() || (folderStat.st_mode & 022) != 0)
        return refuse("run folder not owned by this user");

    const QByteArray native = QFile::encodeName(tokenFile);
    const int fd = ::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return refuse("cannot open the token file");
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
        (st.st_mode & 077) != 0 || st.st_nlink != 1 || st.st_size > kMaxTokenFileSize) {
        ::close(fd);
        return refuse("token file not owner-only");
    }
    QByteArray content(static_cast<qsizetype>(st.st_size), '\0');
    qsizetype done = 0;
    while (done < content.size()) {
        const ssize_t n = ::read(fd, content.data() + done, static_cast<size_t>(content.size() - done));
        if (n <= 0) break;
        done += n;
    }
    ::close(fd);
    content.truncate(done);
    // Single use: the token is gone once read.
    ::unlink(native.constData());

    QByteArray fileToken;
    QByteArray guid;
    QByteArray proof;
    QByteArray database;
    int64_t user = 0;
    for (const QByteArray& raw : content.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.startsWith("token="))
            fileToken = line.mid(6);
        else if (line.startsWith("user="))
            user = decimalOrZero(line.mid(5));
        else if (line.startsWith("guid="))
            guid = line.mid(5);
        else if (line.startsWith("proof="))
            proof = line.mid(6);
        else if (line.startsWith("database="))
            database = line.mid(9);
    }
    if (fileToken != token) return refuse("token does not match");
    // Whoever may start the program could write a token file: only the proof, made with the
    // user's stored password hash, tells that the token comes from an instance that logged
    // him in.
    if (guid.isEmpty() || proof.isEmpty()) return refuse("token not bound to a user");
    if (binding == TTokenBinding::UserGuid) {
        // Record IDs are counted per database: the same number is another person elsewhere.
        user = db.findItemByGUID(guid, rcUser);
        if (user <= 0) return refuse(kTokenUserMissing);
        if (!constantTimeEqual(proof, tokenProof(proofKeyOf(db, user), token, guid)))
            return refuse(kTokenProofMismatch);
    } else {
        // The same database at another moment: the user is proved with his record as the live
        // database file beside the snapshot's time-travel folder holds it now (only read here),
        // whatever the moment shown holds of him.
        if (user <= 0) return refuse(kTokenUserMissing);
        const QString folder = dataFolderOfSnapshot(snapshotPath);
        const QString name = QFile::decodeName(database);
        if (folder.isEmpty() || !isDatabaseFileName(name)) return refuse("no database beside the snapshot");
        const std::optional<TSavedUser> live = savedActiveUser(folder + name, user);
        if (!live) return refuse(kTokenUserMissing);
        if (live->guid != guid || live->proofKey.isEmpty() ||
            !constantTimeEqual(proof, tokenProof(live->proofKey, token, guid)))
            return refuse(kTokenProofMismatch);
        // A user the moment does not hold (made later, or deleted then) still sees it.
        if (db.classOfItem(user) != rcUser || !db.isItemActive(user)) {
            if (!admitUserToView(db, user, live->line)) return refuse(kTokenUserMissing);
            if (admitted) *admitted = true;
        }
    }
    if (user <= 0) return refuse("no user");
    if (db.classOfItem(user) != rcUser || !db.isItemActive(user)) return refuse(kTokenUserMissing);
    userID = user;
    if (problem) problem->clear();
    return true;
}

} // namespace clavora
