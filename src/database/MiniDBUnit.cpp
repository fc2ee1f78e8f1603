#include "database/MiniDBUnit.h"

#include "database/MiniDBInternal.h"

#include "database/AccessProtectUnit.h"
#include "database/Base32Unit.h"
#include "database/ItemLockUnit.h"
#include "database/TimeBackUnit.h"
#include "foundation/FileCtrl2.h"
#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "foundation/SLUnit.h"
#include "foundation/StrToolsUnit.h"
#include "foundation/WideSLUnit.h"
#include "platform/Clock.h"
#include "platform/DateTimeValue.h"
#include "platform/Presenter.h"
#include "platform/Win1252.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <map>
#include <new>

// The item database: opening and closing, the update bracket and the write-back, the edit
// buffer and the field operations.

namespace clavora {

using namespace minidb_detail;

// ---------------------------------------------------------------------------------------------
// Texts

namespace MiniDBUnit {

namespace {
TMLStringList* g_texts = nullptr;
} // namespace

QString GetText(int number) {
    TMLStringList* t = UnitTextTable(
        g_texts, "MultiItemsDB",
        {
            {1, u"Speichern der Datenbank fehlgeschlagen."},
            {2, u"Das Speichern wurde abgewiesen."},
            {3, u"Die Bearbeitung wurde abgewiesen."},
            {4, u"Es konnte kein Schreibzugriff reserviert werden."},
            {5, u"Ein betreffender Datensatz wird gerade am Arbeitsplatz %1 ge\u00E4ndert."},
            {6, u"Bitte versuchen Sie es sp\u00E4ter nochmal."},
            {7, u"Datenbank-Ladefehler! Beenden Sie das Programm und reparieren Sie die Datei."},
            {8, u"Fehlerhaftes Dateiformat oder falsche Verschl\u00FCsselung."},
            {9, u"Es konnte kein exklusiver Datenbankzugriff reserviert werden.#13#Warten Sie bis "
                u"die Eingabe am Arbeitsplatz %1 beendet wurde."},
            {10, u"Die Datenbankdatei konnte nicht gelesen werden. Die zuletzt geladenen Daten "
                 u"bleiben erhalten; gespeichert wird erst nach dem n\u00E4chsten erfolgreichen Laden."},
            {11, u"Eine \u00C4nderung wurde nicht gespeichert: der Datensatz ist in der "
                 u"Datenbankdatei nicht mehr vorhanden."},
            {12, u"Error #81 c"},
            {13, u"Die Datenbankdatei ist leer."},
            {14, u"Die Datenbankdatei endet nicht mit ihrem Zeilenende: sie wurde abgeschnitten oder mit "
                 u"anderen Zeilenenden geschrieben."},
            {15, u"Die Datenbankdatei ist zu gro\u00DF oder hat zu viele Zeilen."},
            {16, u"Die Datenbankdatei wurde nicht gefunden."},
            {17, u"Dies ist eine Ansicht der Vergangenheit (Zeitreise): Hier kann nichts ge\u00E4ndert werden."},
            {18, u"%1 (ein anderes Programm dieses Benutzers auf diesem Computer, gestartet %2, Prozess %3)"},
            {19, u"Ein betreffender Datensatz ist f\u00FCr den Arbeitsplatz %1 reserviert. Der Eintrag kann von "
                 u"einem Programm \u00FCbrig sein, das dort nicht mehr l\u00E4uft: Er wird frei, wenn dieser "
                 u"Benutzer das Programm auf diesem Computer wieder startet, oder wenn ein Benutzer mit dem "
                 u"Recht zur \"Benutzer-\u00C4nderung\" ihn unter \"Bearbeiten\" > \"Spezialfunktionen ...\" > "
                 u"\"Arbeitspl\u00E4tze\" freigibt."},
            {20, u"Es konnte kein exklusiver Datenbankzugriff reserviert werden."},
            {21, u"Ist dieses Programm beendet (zum Beispiel, weil sein Computer ausgeschaltet wurde), wird "
                 u"sein Eintrag sp\u00E4testens in %1 von selbst frei; ein Benutzer mit dem Recht zur "
                 u"\"Benutzer-\u00C4nderung\" kann ihn schon vorher unter \"Bearbeiten\" > "
                 u"\"Spezialfunktionen ...\" > \"Arbeitspl\u00E4tze\" freigeben."},
            {22, u"einer Minute"},
            {23, u"%1 Minuten"},
            {24, u"Die Reservierung eines betreffenden Datensatzes durch dieses Programm hat inzwischen der "
                 u"Arbeitsplatz %1 \u00FCbernommen (zum Beispiel, weil dieser Computer im Ruhezustand war). "
                 u"Es wurde nichts geschrieben."},
            {25, u"Die Reservierung eines betreffenden Datensatzes durch dieses Programm wurde inzwischen an "
                 u"einem anderen Arbeitsplatz aufgehoben; der Datensatz kann dort ge\u00E4ndert worden sein. "
                 u"Es wurde nichts geschrieben."},
            {26, u"Ihre Eingaben bleiben erhalten: Speichern Sie erneut, um sie zu schreiben."},
        });
    return GetUnitText(t, number).Text;
}

QString GetTextFmt(int number, const QString& arg) {
    return ReplacePlaceholders(GetText(number), {arg});
}

} // namespace MiniDBUnit

// ---------------------------------------------------------------------------------------------
// Comma text

QByteArrayList commaTextToFields(QByteArrayView text) {
    QByteArrayList out;
    // Commas inside quotes only make the room larger; one more for a field the edit adds.
    out.reserve(std::count(text.begin(), text.end(), ',') + 2);
    forEachCommaField(text, [&out](const char* p, qsizetype n, bool quoted) {
        out.append(fieldBytes(p, n, quoted));
        return true;
    });
    return out;
}

namespace {
bool isLoneEmptyField(const QByteArrayList& fields) {
    return fields.size() == 1 && fields.front().isEmpty();
}
} // namespace

qsizetype commaTextSize(const QByteArrayList& fields) {
    if (isLoneEmptyField(fields)) return 2;
    qsizetype total = fields.isEmpty() ? 0 : fields.size() - 1;
    for (const QByteArray& f : fields) {
        total += f.size();
        if (!needsQuotes(f)) continue;
        total += 2;
        for (char c : f) total += c == '"';
    }
    return total;
}

void writeCommaText(const QByteArrayList& fields, char* o) {
    if (isLoneEmptyField(fields)) {
        o[0] = o[1] = '"';
        return;
    }
    bool first = true;
    for (const QByteArray& f : fields) {
        if (!first) *o++ = ',';
        first = false;
        const char* p = f.constData();
        const qsizetype n = f.size();
        if (!needsQuotes(f)) {
            if (n > 0) std::memcpy(o, p, static_cast<size_t>(n));
            o += n;
            continue;
        }
        *o++ = '"';
        qsizetype start = 0;
        for (qsizetype i = 0; i < n; ++i) {
            if (p[i] != '"') continue;
            // The quote and the run before it, then the quote doubled.
            std::memcpy(o, p + start, static_cast<size_t>(i + 1 - start));
            o += i + 1 - start;
            *o++ = '"';
            start = i + 1;
        }
        std::memcpy(o, p + start, static_cast<size_t>(n - start));
        o += n - start;
        *o++ = '"';
    }
}

QByteArray fieldsToCommaText(const QByteArrayList& fields) {
    // The exact size first, so that the line is built in one allocation and copied in runs.
    QByteArray out(commaTextSize(fields), Qt::Uninitialized);
    writeCommaText(fields, out.data());
    return out;
}

// ---------------------------------------------------------------------------------------------
// Stored form of field values

QByteArray encodeStoredValue(const QString& value) {
    static const TAnsiCharSet escape = makeCharSet({'&'});
    static const TAnsiCharSet keep;
    QByteArray ascii;
    if (!wideToAsciiCharRefs(value, escape, keep, ascii, true)) {
        // Nothing escaped: the characters are plain ASCII.
        ascii = value.toLatin1();
    }
    scrambleChars_inPlace(ascii);
    return ascii;
}

QByteArray decodeStoredText(const QByteArray& text) {
    if (!text.isEmpty() && (text.front() == kCharRefMarker || text.contains('&'))) {
        QString wide;
        if (asciiCharRefsToWide(text, wide)) return wide.toUtf8();
    }
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 128) return platform::fromWin1252(text).toUtf8();
    return text;
}

void decodeStoredTextInPlace(QByteArray& text) {
    text = decodeStoredText(text);
}

QByteArray decodeStoredValue(const QByteArray& stored) {
    return decodeStoredText(unscrambleChars(stored));
}

QString decodeStoredValueW(const QByteArray& stored) {
    const QByteArray text = unscrambleChars(stored);
    if (!text.isEmpty() && (text.front() == kCharRefMarker || text.contains('&'))) {
        QString wide;
        if (asciiCharRefsToWide(text, wide)) return wide;
    }
    return platform::fromWin1252(text); // plain ASCII, or a legacy Windows-1252 value
}

// ---------------------------------------------------------------------------------------------
// The list of engine objects

namespace {
std::vector<TMiniDB*>& engineList() {
    static std::vector<TMiniDB*> list;
    return list;
}
} // namespace

const std::vector<TMiniDB*>& gMiniDBList() {
    return engineList();
}

namespace {
// A fixed table without destructor: databases freed during the program's exit still find it.
constinit std::array<TMiniDBFreedHook, 8> g_freedHooks{};
} // namespace

bool addMiniDBFreedHook(TMiniDBFreedHook hook) {
    if (!hook) return false;
    for (auto& slot : g_freedHooks)
        if (slot == hook) return true;
    for (auto& slot : g_freedHooks)
        if (!slot) {
            slot = hook;
            return true;
        }
    return false;
}

void removeMiniDBFreedHook(TMiniDBFreedHook hook) {
    for (auto& slot : g_freedHooks)
        if (slot == hook) slot = nullptr;
}

TMiniDB::TMiniDB() {
    engineList().push_back(this);
}

TMiniDB::~TMiniDB() {
    // The last chance: a save that fails now was shown, and nothing is left to keep it for.
    if (closeDB() != rOk) {
        statusMsg(slFatal, rErr, "DB.~TMiniDB()", "(unsaved changes dropped)");
        m_loadState = lsNoDatabase;
        (void)closeDB();
    }
    auto& list = engineList();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    for (const TMiniDBFreedHook hook : g_freedHooks)
        if (hook) hook(*this);
}

// ---------------------------------------------------------------------------------------------
// Reports

void TMiniDB::statusMsg(int32_t level, TStandardResult code, const char* where,
                        const QByteArray& detail) const {
    // Every place is a literal: the entry refers to it instead of copying it. The file name is
    // converted once per name, not per entry (a bulk write-back records one per item).
    if (m_statusFileName != m_fileName) {
        m_statusFileName = m_fileName;
        m_statusFileNameUtf8 = m_fileName.toUtf8();
    }
    globalStatusList()->addMsgOfUtf8File(
        level, code, QByteArray::fromRawData(where, static_cast<qsizetype>(std::strlen(where))),
        TCodePageString(detail, kCpUtf8), m_statusFileNameUtf8);
}

void TMiniDB::showDBErrorBox(const QString& text) const {
    MsgError(text);
}

void TMiniDB::showSaveFailed() const {
    showDBErrorBox(MiniDBUnit::GetText(1) + QLatin1Char(kCR) + m_fileName);
}

QString TMiniDB::getDBStateText() const {
    switch (m_loadState) {
    case lsNormal:
        return QString();
    case lsReadError:
        return MiniDBUnit::GetText(7) + QLatin1Char(kCR) + m_fileName;
    case lsWrongFormat:
        return GetLngText(110) + QLatin1Char(kCR) + m_fileName;
    case 5:
        return GetLngTextCr(100);
    case lsTimeTravel:
        // A past state is looked at, not broken: the refusals say so.
        return MiniDBUnit::GetText(17);
    default:
        return GetLngText(98);
    }
}

// A changed file that cannot be read: the image stays, saving waits for a later good load.
void TMiniDB::reportReadFailure(TStandardResult code, const QString& detail) {
    statusMsg(slFatal, code, "DB.reloadDB()", detail.toUtf8());
    if (m_readFailureShown) return;
    m_readFailureShown = true;
    showDBErrorBox(MiniDBUnit::GetText(10) + QLatin1Char(kCR) + m_fileName + QLatin1Char(kCR) + detail);
}

// A damaged file: state 3, never saved over.
void TMiniDB::reportLoadProblem(const QString& detail) {
    m_databaseError = true;
    m_loadState = lsWrongFormat;
    statusMsg(slFatal, rDataError, "DB.reloadDB()", "SaveDisabled=TRUE " + detail.toUtf8());
    showDBErrorBox(getDBStateText() + QLatin1Char(kCR) + detail);
}

// ---------------------------------------------------------------------------------------------
// Opening and closing

bool TMiniDB::openDB(const QString& folder, const QString& title, const QByteArray& appName) {
    return openDBWithExtension(folder, title, QStringLiteral(".ada"), appName);
}

bool TMiniDB::openDBFile(const QString& path, const QByteArray& appName) {
    const QFileInfo info(path);
    const QString suffix = info.suffix();
    return openDBWithExtension(info.path(), info.completeBaseName(),
                               suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix, appName);
}

bool TMiniDB::openDBWithExtension(const QString& folder, const QString& title, const QString& extension,
                                  const QByteArray& appName) {
    // The changes of the database open before are not given up for another one.
    if (closeDB() != rOk) return false;
    if (folder.isEmpty() || title.isEmpty()) return false;
    m_appName = appName;
    m_title = title;
    m_folder = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    m_extension = extension;
    m_fileName = m_folder + m_title + m_extension;
    if (!QFileInfo::exists(m_fileName) && QFileInfo(m_fileName + QLatin1Char('X')).isFile()) {
        m_extension += QLatin1Char('X');
        m_fileName += QLatin1Char('X');
    }
    // The write test of folders on drive "C:" has no counterpart: there are no drive letters.

    m_accessProtection = accessProtectionOf(m_folder + m_title + QStringLiteral(".wpf"));
    const bool looksOnly = runLooksOnly();
    m_itemsLock = std::make_unique<TItemsLock>(m_folder + m_title + QStringLiteral(".wpi"), m_accessProtection,
                                               looksOnly ? TItemsLock::Mode::LookOnly : TItemsLock::Mode::Write);

    m_stamp = platform::FileStamp{};
    m_stampAmbiguous = false;
    m_stampHold.reset();
    clearPendingChanges();
    if (!looksOnly) removeSaveLeftovers();
    m_loaded = true;
    m_loaded = reloadDB() < rlNoAccess;
    if (m_loaded && m_itemsLock && !looksOnly) m_itemsLock->releaseOwnEntry();
    return m_loaded;
}

TStandardResult TMiniDB::closeDB() {
    m_saveAfterWriteBack = true;
    // A bracket left open would keep the last changes from being saved: closing ends it.
    const int32_t openBrackets = m_updateNesting;
    if (openBrackets > 0) {
        statusMsg(slError, rErr, "DB.closeDB()", "(update bracket still open)");
        m_updateNesting = 0;
        // Closing keeps what the brackets changed: it is saved below like every other change.
        m_savepoints.clear();
        m_undoItems.clear();
        m_undoHeaders.clear();
    }
    releaseCurrentItem();
    const TStandardResult saved = saveDB();
    for (int32_t i = 0; m_writeBackObserver && i < openBrackets; ++i) m_writeBackObserver->updateEnded();
    // Changes that a later save can still bring to the file are not thrown away.
    if (saved != rOk && m_loadState == lsNormal && m_loaded && m_modified) return saved;
    setWriteBackObserver(nullptr); // the time-travel log goes with the database
    const QString aside = m_fileName.isEmpty() ? QString() : saveSideName(m_fileName, QLatin1String(".bak"));
    m_loaded = false;
    m_newFile = false;
    m_reloadCounter = 0;
    m_changeCounter = 0;
    m_settingsItemID = 0;
    m_lastID = 0;
    // The lock list's line goes with the list (or counts as an ended run's once this run
    // lets go of its proof): no retry is owed any more.
    m_itemsLeftReserved.clear();
    m_itemsLock.reset();
    m_accessProtection.reset();
    m_lines.clear();
    m_haveLines = false;
    m_index = Index{};
    m_stamp = platform::FileStamp{};
    m_stampAmbiguous = false;
    m_stampHold.reset();
    clearPendingChanges();
    m_imageStale = false;
    m_readFailureShown = false;
    m_nameCache.clear();
    m_fileName.clear();
    // The old ".bak" of the last save is gone before the database counts as closed.
    if (!aside.isEmpty()) minidb_detail::waitForBackgroundRemoval(aside);
    return saved == rDataError || saved == rNoData ? rOk : saved;
}

// ---------------------------------------------------------------------------------------------
// Update bracket, write-back and the access lock

bool TMiniDB::flushCacheAndSaveDB() {
    statusMsg(slInfo, rFctCall, "DB.flushCacheAndSaveDB()");
    // Inside a bracket nothing is saved before its outermost end, and the edited item and those
    // set aside are written back there too.
    if (m_updateNesting > 0 && m_journalSkipID == 0 && m_loaded && m_haveLines) return true;
    bool ok = true;
    if (isCurrentChanged()) ok = flushCache();
    if (m_modified) ok = saveDB() == rOk && ok;
    return ok;
}

bool TMiniDB::flushCache() {
    statusMsg(slInfo, rFctCall, "DB.flushCache()");
    if (!isCurrentChanged()) return true;
    if (!m_loaded || !m_haveLines || (m_currentChanged && m_currentID <= 0)) {
        const int64_t id = m_currentChanged ? m_currentID : m_setAside.front().id;
        m_currentChanged = false;
        m_setAside.clear();
        statusMsg(slFatal, rDatasetNotFound, "DB.flushCache()",
                  "(no open database for the edited record " + QByteArray::number(id) + ")");
        return false;
    }
    // Another station may have saved since the image was read: the edit goes into the
    // current state of the file (the reload keeps the changed buffer, and may move an item
    // made here to a free ID).
    reloadDB();
    bool ok = writeBackSetAside();
    if (m_currentChanged) {
        m_currentChanged = false;
        ok = writeBackFields(m_currentID, m_buffer) && ok;
    }
    if (!ok) return false;
    // A failed save was shown; the change stays in the image for the next save.
    if (m_saveAfterWriteBack) (void)saveDB();
    return true;
}

bool TMiniDB::writeBackFields(int64_t id, const QByteArrayList& fields) {
    const int32_t lineIndex = lineOfItem(id);
    if (lineIndex < 0 || lineIndex >= m_lines.count()) {
        statusMsg(slFatal, rDatasetNotFound, "DB.flushCache()",
                  "(record " + QByteArray::number(id) +
                      " is no longer in the file; the edit was not written)");
        showDBErrorBox(MiniDBUnit::GetText(11) + QLatin1Char(kCR) + QStringLiteral("ID %1").arg(id) +
                       QLatin1Char(kCR) + m_fileName);
        return false;
    }
    // One journal line per write-back (the observer sees the image before the change, and
    // keeps the line it is given); without one the line is written straight into the list.
    if (m_writeBackObserver && m_journalSkipID != id && m_journalSkipID != kJournalSkipAll) {
        const QByteArray line = fieldsToCommaText(fields);
        m_writeBackObserver->itemWrittenBack(*this, id, line);
        noteItemChange(id);
        m_lines.setLine(lineIndex, line);
    } else {
        noteItemChange(id);
        writeCommaText(fields, m_lines.replaceLine(lineIndex, commaTextSize(fields)));
    }
    markItemPending(id, false);
    m_modified = true;
    return true;
}

bool TMiniDB::writeBackSetAside() {
    bool ok = true;
    // Taken out first: a write-back may not meet the list it walks.
    std::vector<TSetAside> items = std::exchange(m_setAside, {});
    for (const TSetAside& item : items) ok = writeBackFields(item.id, item.fields) && ok;
    return ok;
}

bool TMiniDB::canSetAside() const {
    // An item kept out of the journal is written back at once, as its operation expects.
    return m_updateNesting > 0 && m_loaded && m_haveLines && m_currentID > 0 && m_journalSkipID == 0;
}

const TMiniDB::TSetAside* TMiniDB::findSetAside(int64_t id) const {
    for (const TSetAside& item : m_setAside)
        if (item.id == id) return &item;
    return nullptr;
}

const QByteArrayList* TMiniDB::unwrittenFieldsOf(int64_t id) const {
    if (id < 1) return nullptr;
    if (id == m_currentID) return m_currentChanged ? &m_buffer : nullptr;
    const TSetAside* item = findSetAside(id);
    return item ? &item->fields : nullptr;
}

void TMiniDB::releaseCurrentItem() {
    flushCache();
    m_buffer.clear();
    m_currentID = 0;
    m_currentChanged = false;
}

bool TMiniDB::isDBFileLocked() const {
    return m_accessProtection && m_accessProtection->isOpen();
}

// ---------------------------------------------------------------------------------------------
// The index

int32_t TMiniDB::lineOfItem(int64_t id) const {
    if (id < 0 || id >= indexSize()) return -1;
    return m_index.line[static_cast<size_t>(id)];
}

uint8_t TMiniDB::classOfItem(int64_t id) const {
    if (id < 0 || id >= indexSize()) return 0;
    return m_index.cls[static_cast<size_t>(id)];
}

bool TMiniDB::isItemActive(int64_t id) const {
    return id >= 1 && id < indexSize() && m_index.active[static_cast<size_t>(id)] != 0;
}

void TMiniDB::growIndexTo(int32_t lastID) {
    const size_t size = static_cast<size_t>(lastID) + 1;
    if (m_index.line.size() >= size) return;
    m_index.line.resize(size, -1);
    m_index.cls.resize(size, 0);
    m_index.active.resize(size, 0);
}

// The caches of names and texts are in the section "names, caches and enumeration" below.

// ---------------------------------------------------------------------------------------------
// The edit buffer

bool TMiniDB::selectItem(int64_t id) {
    // Selected again inside a bracket, the edited item goes on as it is: its write-back waits
    // for the bracket's end like that of the items set aside.
    if (m_currentChanged && id == m_currentID && canSetAside()) return true;
    if (m_currentChanged && id != m_currentID && canSetAside()) {
        m_setAside.push_back(TSetAside{m_currentID, std::move(m_buffer)});
        m_currentChanged = false;
        if (m_setAside.size() > kMaxSetAside) {
            // The one kept longest goes back into the current state of the file.
            reloadDB();
            if (m_setAside.size() > kMaxSetAside) {
                const TSetAside oldest = std::move(m_setAside.front());
                m_setAside.erase(m_setAside.begin());
                (void)writeBackFields(oldest.id, oldest.fields);
            }
        }
    } else if (m_currentChanged) {
        flushCache();
    }
    m_currentChanged = false;
    m_buffer.clear();
    m_currentID = 0;
    if (id <= 0 || !m_haveLines) return false;
    const int32_t line = lineOfItem(id);
    if (line < 0 || line >= m_lines.count()) return false;
    const auto aside = std::find_if(m_setAside.begin(), m_setAside.end(),
                                    [id](const TSetAside& item) { return item.id == id; });
    if (aside != m_setAside.end()) {
        // Its edit goes on where it was set aside.
        m_buffer = std::move(aside->fields);
        m_setAside.erase(aside);
        m_currentChanged = true;
    } else {
        m_buffer = commaTextToFields(m_lines.at(line));
    }
    m_currentID = id;
    return true;
}

bool TMiniDB::ensureCurrent(int64_t id) {
    if (id > 0 && id == m_currentID) return true;
    return selectItem(id);
}

int TMiniDB::bufferIndexOf(QByteArrayView key) const {
    if (key.isEmpty() || key.size() > kMaxNameLength) return -1;
    for (int i = 0; i < m_buffer.size(); ++i)
        if (hasNamePrefix(m_buffer[i], key)) return i;
    return -1;
}

QByteArray TMiniDB::bufferValue(QByteArrayView key) const {
    const int i = bufferIndexOf(key);
    return i < 0 ? QByteArray() : m_buffer[i].mid(key.size() + 1);
}

bool TMiniDB::isRawKey(QByteArrayView key) const {
    if (isKey(key, "i") || isKey(key, "c") || isKey(key, "v") || isLinkKey(key)) return true;
    if (isKey(key, "co") || isKey(key, "utc") || isKey(key, "ui")) return bufferValue("c") == "99";
    return false;
}

bool TMiniDB::setStoredValue(QByteArrayView key, const QByteArray& stored) {
    for (int i = 0; i < m_buffer.size(); ++i) {
        if (!nameEquals(m_buffer[i], key)) continue;
        const QByteArray& line = m_buffer[i];
        if (QByteArrayView(line).sliced(line.indexOf('=') + 1) == QByteArrayView(stored)) return false;
        m_buffer[i] = fieldLine(key, stored);
        return true;
    }
    if (stored.isEmpty()) return false;
    m_buffer.append(fieldLine(key, stored));
    return true;
}

void TMiniDB::syncIndexFromBuffer(QByteArrayView key) {
    const int64_t id = m_currentID;
    if (id < 1 || id >= indexSize()) return;
    if (isKey(key, "v")) {
        const int i = bufferIndexOf("v");
        m_index.active[static_cast<size_t>(id)] = i >= 0 && m_buffer[i].mid(2) == "0" ? 0 : 1;
    } else if (isKey(key, "c")) {
        m_index.cls[static_cast<size_t>(id)] = classOr0(bufferValue("c"));
        m_nameCache.invalidate(id); // another class builds its name and text otherwise
    }
}

QByteArray TMiniDB::peekRawField(int64_t id, QByteArrayView key) const {
    if (id == m_currentID && id > 0) return bufferValue(key);
    if (const TSetAside* item = findSetAside(id)) {
        if (key.isEmpty() || key.size() > kMaxNameLength) return QByteArray();
        for (const QByteArray& line : item->fields)
            if (hasNamePrefix(line, key)) return line.mid(key.size() + 1);
        return QByteArray();
    }
    const int32_t line = lineOfItem(id);
    if (line < 0 || line >= m_lines.count() || key.size() > kMaxNameLength) return QByteArray();
    QByteArray value;
    forEachCommaField(m_lines.at(line), [&](const char* p, qsizetype n, bool quoted) {
        if (!hasNamePrefix(QByteArrayView(p, n), key)) return true;
        value = fieldBytes(p + key.size() + 1, n - key.size() - 1, quoted);
        return false;
    });
    return value;
}

// ---------------------------------------------------------------------------------------------
// Fields

QByteArray TMiniDB::getItemField(int64_t id, QByteArrayView key) {
    if (key.isEmpty() || !ensureCurrent(id)) return QByteArray();
    const QByteArray stored = bufferValue(key);
    if (stored.isEmpty() || isRawKey(key)) return stored;
    return decodeStoredValue(stored);
}

QString TMiniDB::getItemFieldW(int64_t id, QByteArrayView key) {
    if (key.isEmpty() || !ensureCurrent(id)) return QString();
    const QByteArray stored = bufferValue(key);
    if (stored.isEmpty()) return QString();
    if (isRawKey(key)) return platform::fromWin1252(stored);
    return decodeStoredValueW(stored);
}

bool TMiniDB::hasItemField(int64_t id, QByteArrayView key) {
    if (key.isEmpty() || !ensureCurrent(id)) return false;
    return !bufferValue(key).isEmpty();
}

QByteArray TMiniDB::getItemFieldByChar(int64_t id, char c) {
    if (!ensureCurrent(id)) return QByteArray();
    const char u = upperAscii(c);
    for (const QByteArray& line : m_buffer) {
        if (line.size() < 2 || upperAscii(line[0]) != u || line[1] != '=') continue;
        const QByteArray stored = line.mid(2);
        if (stored.isEmpty() || isRawKey(QByteArrayView(&c, 1))) return stored;
        return decodeStoredValue(stored);
    }
    return QByteArray();
}

int32_t TMiniDB::getItemFieldInt(int64_t id, QByteArrayView key) {
    return int32Or0(getItemField(id, key));
}

// The key system is read without selecting the item: passes over all items of a class (the
// items of a key system) would otherwise parse every line whole.
int64_t TMiniDB::getItemKeySystem(int64_t id) {
    int64_t v = 0;
    if (!parseDecimal(peekDecodedField(id, "ks"), v) || v <= 0) return 0;
    return v;
}

int32_t TMiniDB::getItemKeySystemInt(int64_t id) {
    const int32_t v = int32Or0(peekDecodedField(id, "ks"));
    return v < 0 ? 0 : v;
}

void TMiniDB::setItemKeySystem(int64_t id, int64_t keySystem) {
    if (keySystem == 0)
        deleteItemField(id, "ks");
    else
        setItemField(id, "ks", QByteArray::number(keySystem));
}

int TMiniDB::getItemClass(int64_t id) {
    if (id > 0 && id == m_currentID) return classOr0(bufferValue("c"));
    // Every other item's class stands in the index, which each write of "c" keeps: its line is
    // not read (and the edited item not written back) for it. A building or key system linked
    // to thousands of records has a long line, and asking its class once per new record made
    // an import the slower the larger the database.
    if (id <= 0 || !m_haveLines) return 0;
    const int32_t line = lineOfItem(id);
    if (line < 0 || line >= m_lines.count()) return 0;
    return classOfItem(id);
}

QByteArray TMiniDB::getItemName(int64_t id) {
    return getItemField(id, "n");
}

QByteArray TMiniDB::getActiveItemName(int64_t id) {
    return isItemActive(id) ? getItemField(id, "n") : QByteArray();
}

QByteArray TMiniDB::getItemFieldR(int64_t id) {
    return getItemField(id, "r");
}

bool TMiniDB::deleteItemField(int64_t id, QByteArrayView key) {
    if (key.isEmpty() || !ensureCurrent(id)) return false;
    for (int i = 0; i < m_buffer.size(); ++i) {
        if (!nameEquals(m_buffer[i], key)) continue;
        m_buffer.removeAt(i);
        m_currentChanged = true;
        syncIndexFromBuffer(key);
        if (isKey(key, "n") || isKey(key, "n2")) m_nameCache.invalidate(id);
        return true;
    }
    return false;
}

bool TMiniDB::setItemFieldW(int64_t id, QByteArrayView key, const QString& value) {
    if (key.isEmpty() || !ensureCurrent(id)) return false;
    const QByteArray stored = isRawKey(key) ? platform::toWin1252(value) : encodeStoredValue(value);
    if (!setStoredValue(key, stored)) return false;
    m_currentChanged = true;
    syncIndexFromBuffer(key);
    if (isKey(key, "n") || isKey(key, "n2")) m_nameCache.invalidate(id);
    return true;
}

bool TMiniDB::setItemField(int64_t id, QByteArrayView key, const QByteArray& utf8) {
    return setItemFieldW(id, key, QString::fromUtf8(utf8));
}

bool TMiniDB::setItemField(int64_t id, QByteArrayView key, const TCodePageString& text) {
    return setItemFieldW(id, key, toWide(text));
}

bool TMiniDB::setItemFieldInt(int64_t id, QByteArrayView key, int32_t value) {
    return setItemField(id, key, QByteArray::number(value));
}

bool TMiniDB::setItemFieldIfEmpty(int64_t id, QByteArrayView key, const QByteArray& utf8) {
    if (utf8.isEmpty() || hasItemField(id, key)) return false;
    return setItemField(id, key, utf8);
}

bool TMiniDB::setItemFieldIfNotEmpty(int64_t id, QByteArrayView key, const QByteArray& utf8) {
    if (utf8.isEmpty()) return false;
    return setItemField(id, key, utf8);
}

bool TMiniDB::setItemFieldIfDifferent(int64_t id, QByteArrayView key, const QByteArray& utf8) {
    if (getItemField(id, key) == utf8) return false;
    return setItemField(id, key, utf8);
}

// ---------------------------------------------------------------------------------------------
// "ini" fields and the settings item

QByteArray TMiniDB::getIniValue(int64_t id, QByteArrayView name) {
    if (id == 0) id = getSettingsItemID(false);
    if (id <= 0 || name.isEmpty() || name.size() > kMaxNameLength) return QByteArray();
    const QByteArray ini = getItemField(id, "ini");
    QByteArray value;
    forEachCommaField(ini, [&](const char* p, qsizetype n, bool quoted) {
        if (!hasNamePrefix(QByteArrayView(p, n), name)) return true;
        value = fieldBytes(p + name.size() + 1, n - name.size() - 1, quoted);
        return false;
    });
    return value;
}

QByteArray TMiniDB::getUserIniValue(QByteArrayView name) {
    // Nobody logged in: ID 0 reads the settings item itself (and there is no fall-back).
    const int64_t user = m_actingUserID;
    const QByteArray v = getIniValue(user, name);
    return v.isEmpty() && user > 0 ? getIniValue(0, name) : v;
}

bool TMiniDB::setIniValue(int64_t id, QByteArrayView name, const QByteArray& value) {
    if (id == 0) id = getSettingsItemID(true);
    if (id <= 0 || name.isEmpty() || !ensureCurrent(id)) return false;
    QByteArrayList fields = commaTextToFields(getItemField(id, "ini"));
    bool changed = false;
    bool found = false;
    for (QByteArray& f : fields) {
        if (!nameEquals(f, name)) continue;
        found = true;
        if (QByteArrayView(f).sliced(f.indexOf('=') + 1) != QByteArrayView(value)) {
            f = name.toByteArray() + '=' + value;
            changed = true;
        }
        break;
    }
    if (!found && !value.isEmpty()) {
        fields.append(name.toByteArray() + '=' + value);
        changed = true;
    }
    if (changed) setItemField(id, "ini", fieldsToCommaText(fields));
    return true;
}

bool TMiniDB::setIniValueAndSave(int64_t id, QByteArrayView name, const QByteArray& value) {
    const TAccessTicket access = lockAccess();
    if (!access) return false;
    reloadDB();
    TUpdateBracket bracket(*this);
    return setIniValue(id, name, value) && bracket.commit();
}

int64_t TMiniDB::getSettingsItemID(bool create) {
    if (!m_loaded) return 0;
    if (m_settingsItemID > 0 && classOfItem(m_settingsItemID) == rcSettings) return m_settingsItemID;
    // Only looking: while the file is still the image, the image tells without the lock, so a
    // card shown while another workstation writes neither waits nor tells that wait twice.
    const bool lookInImage = !create && fileMatchesImage(platform::fileStamp(m_fileName));
    TAccessTicket access;
    if (!lookInImage) {
        access = lockAccess();
        if (!access) return 0;
        reloadDB();
    }
    int64_t id = 0;
    for (int32_t i = 1; i < indexSize(); ++i) {
        if (m_index.cls[static_cast<size_t>(i)] == rcSettings) {
            id = i;
            break;
        }
    }
    if (id == 0 && create) {
        id = newItem(rcSettings);
        if (id > 0) {
            ensureItemGUID(id);
            (void)flushCacheAndSaveDB(); // a failed save was shown; the item stays in the image
        }
    }
    m_settingsItemID = id;
    return id;
}

bool TMiniDB::setSettingsField(QByteArrayView key, const QByteArray& utf8) {
    if (!m_loaded || key.isEmpty()) return false;
    int64_t id = getSettingsItemID(false);
    if (id > 0 && getItemField(id, key) == utf8) return true;
    const TAccessTicket access = lockAccess();
    if (!access) return false;
    reloadDB();
    id = getSettingsItemID(true);
    if (id <= 0) return false;
    setItemFieldIfDifferent(id, key, utf8);
    if (!flushCacheAndSaveDB()) return false;
    return getItemField(id, key) == utf8;
}

// ---------------------------------------------------------------------------------------------
// Whole items

bool TMiniDB::copyItemFieldsTo(int64_t id, TStringList& fields) {
    fields.clear();
    if (!ensureCurrent(id)) return false;
    fields.beginUpdate();
    for (const QByteArray& line : m_buffer) fields.add(TCodePageString(line, kCpAnsi));
    fields.endUpdate();
    return true;
}

std::optional<QByteArray> TMiniDB::getItemAsText(int64_t id, bool decode) {
    if (!ensureCurrent(id)) return std::nullopt;
    QByteArray text;
    for (const QByteArray& line : m_buffer) {
        const qsizetype eq = line.indexOf('=');
        if (!decode || eq < 0) {
            text += line;
        } else {
            const QByteArrayView key = QByteArrayView(line).first(eq);
            const QByteArray stored = line.mid(eq + 1);
            text += key;
            text += '=';
            text += isRawKey(key) ? stored : decodeStoredValue(stored);
        }
        text += "\r\n";
    }
    return text;
}

std::optional<QByteArray> TMiniDB::getItemCommaText(int64_t id) {
    if (!ensureCurrent(id)) return std::nullopt;
    return fieldsToCommaText(m_buffer);
}

int64_t TMiniDB::newItem(int cls) {
    if (!m_haveLines || cls < 1 || cls > 255) return 0;
    // The edited item goes back first: its write-back may reload and save, and neither may meet
    // the new item's bare line (a reload would drop it, a save would store a line that no
    // journal holds).
    flushCache();
    if (!m_haveLines || m_lastID >= std::numeric_limits<int32_t>::max() - 1) return 0;
    const int32_t id = m_lastID + 1;
    noteItemChange(id);
    m_lastID = id;
    const int32_t line = m_lines.append("i=" + QByteArray::number(id) + ",c=" + QByteArray::number(cls));
    growIndexTo(id);
    m_index.line[static_cast<size_t>(id)] = line;
    m_index.cls[static_cast<size_t>(id)] = static_cast<uint8_t>(cls);
    m_index.active[static_cast<size_t>(id)] = 1;
    markItemPending(id, true);
    m_modified = true;
    raiseClassCountHint(cls);
    // A new item has no name and no text until its name is set or its entries are refreshed.
    if (ensureCacheSlot(id)) m_nameCache.putEmpty(id);
    const QDateTime utc = platform::currentClock().utcNow();
    setItemField(id, "cd", utc.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")).toLatin1());
    setItemField(id, "cu", QByteArray::number(m_actingUserID));
    return id;
}

QByteArray TMiniDB::ensureItemGUID(int64_t id, const QByteArray& givenGuid) {
    if (!ensureCurrent(id)) return QByteArray();
    const QByteArray current = getItemField(id, "GUID");
    if (!current.isEmpty() && givenGuid.isEmpty()) return current;
    QByteArray guid = givenGuid;
    if (guid.isEmpty()) {
        const double moment = platform::toDateTimeValue(platform::currentClock().now());
        guid = QByteArray::number(static_cast<qulonglong>(id), 16).toUpper().rightJustified(4, '0') + '.' +
               QByteArray::number(std::bit_cast<quint64>(moment), 16).toUpper().rightJustified(16, '0');
    }
    setItemField(id, "GUID", guid);
    return guid;
}

} // namespace clavora
