#include "database/MiniDBUnit.h"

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
#include "platform/MemoryAdvice.h"
#include "platform/OsFile.h"
#include "platform/Presenter.h"
#include "platform/SystemInfo.h"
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

#include <cerrno>
#include <csignal>
#include <cctype>
#include <unistd.h>
#include <zlib.h>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#endif

namespace clavora {

int64_t gCurrentUserID = 0;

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
        });
    return GetUnitText(t, number).Text;
}

QString GetTextFmt(int number, const QString& arg) {
    return ReplacePlaceholders(GetText(number), {arg});
}

} // namespace MiniDBUnit

// ---------------------------------------------------------------------------------------------
// Small helpers

namespace {

constexpr char kCR = '\r';
constexpr int kMaxNameLength = 30;

inline char upperAscii(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}

bool equalsNoCase(QByteArrayView a, QByteArrayView b) {
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (upperAscii(a[i]) != upperAscii(b[i])) return false;
    return true;
}

// True when text begins with name and "=" (ASCII case ignored).
inline bool hasNamePrefix(QByteArrayView text, QByteArrayView name) {
    const qsizetype n = name.size();
    if (text.size() <= n || text[n] != '=') return false;
    for (qsizetype i = 0; i < n; ++i)
        if (upperAscii(text[i]) != upperAscii(name[i])) return false;
    return true;
}

// The text before the first '=' equals name (ASCII case ignored); lines without '=' have no name.
inline bool nameEquals(QByteArrayView line, QByteArrayView name) {
    const qsizetype eq = line.indexOf('=');
    return eq >= 0 && equalsNoCase(line.first(eq), name);
}

// Decimal number with optional leading blanks and sign; false for anything else.
bool parseDecimal(QByteArrayView v, int64_t& out) {
    qsizetype i = 0;
    const qsizetype n = v.size();
    while (i < n && (v[i] == ' ' || v[i] == '\t')) ++i;
    bool negative = false;
    if (i < n && (v[i] == '+' || v[i] == '-')) {
        negative = v[i] == '-';
        ++i;
    }
    if (i >= n) return false;
    int64_t value = 0;
    int digits = 0;
    for (; i < n; ++i) {
        const char c = v[i];
        if (c < '0' || c > '9' || ++digits > 18) return false;
        value = value * 10 + (c - '0');
    }
    out = negative ? -value : value;
    return true;
}

// 32-bit decimal value; 0 when it does not read or does not fit.
int32_t int32Or0(QByteArrayView v) {
    int64_t x = 0;
    if (!parseDecimal(v, x) || x < std::numeric_limits<int32_t>::min() ||
        x > std::numeric_limits<int32_t>::max())
        return 0;
    return static_cast<int32_t>(x);
}

// Class number of a raw "c" value: 0 when it does not read or lies outside 0..255.
uint8_t classOr0(QByteArrayView v) {
    int64_t x = 0;
    if (!parseDecimal(v, x) || x < 0 || x > 255) return 0;
    return static_cast<uint8_t>(x);
}

// Calls f(bytes, count, quoted) for every field of a comma text as the platform list splits
// it; a quoted field's bytes still hold doubled quotes. Stops when f returns false.
quint32 crcOfBytes(QByteArrayView bytes, quint32 crc = 0) {
    const auto* p = reinterpret_cast<const Bytef*>(bytes.data());
    qsizetype left = bytes.size();
    uLong value = crc;
    while (left > 0) {
        const uInt n = static_cast<uInt>(std::min<qsizetype>(left, qsizetype(1) << 30));
        value = ::crc32(value, p, n);
        p += n;
        left -= n;
    }
    return static_cast<quint32>(value);
}

template <class F> void forEachCommaField(QByteArrayView v, F&& f) {
    const char* p = v.data();
    const qsizetype len = v.size();
    auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    qsizetype i = 0;
    bool notFirst = false;
    while (i < len) {
        if (notFirst && p[i] == ',') ++i;
        while (i < len && blank(p[i])) ++i;
        if (i < len) {
            if (p[i] == '"') {
                qsizetype j = i + 1;
                while (j < len && (p[j] != '"' || (j + 1 < len && p[j + 1] == '"'))) j += p[j] == '"' ? 2 : 1;
                if (j > len) j = len;
                if (!f(p + i + 1, j - i - 1, true)) return;
                i = j + 1;
            } else {
                qsizetype j = i;
                while (j < len && !blank(p[j]) && p[j] != ',') ++j;
                if (!f(p + i, j - i, false)) return;
                i = j;
            }
        } else if (notFirst) {
            if (!f(p + i, 0, false)) return;
        }
        while (i < len && blank(p[i])) ++i;
        notFirst = true;
    }
}

QByteArray fieldBytes(const char* p, qsizetype n, bool quoted) {
    QByteArray b(p, n);
    if (quoted && b.contains('"')) b.replace("\"\"", "\"");
    return b;
}

bool needsQuotes(const QByteArray& field) {
    for (char c : field)
        if (static_cast<unsigned char>(c) <= ' ' || c == '"' || c == ',') return true;
    return false;
}

bool isKey(QByteArrayView key, const char* name) {
    return equalsNoCase(key, QByteArrayView(name));
}

// "l" followed by a link kind in decimal.
bool isLinkKey(QByteArrayView key) {
    if (key.size() < 2 || key.size() > 4 || (key[0] != 'l' && key[0] != 'L')) return false;
    for (qsizetype i = 1; i < key.size(); ++i)
        if (key[i] < '0' || key[i] > '9') return false;
    return true;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Comma text

QByteArrayList commaTextToFields(QByteArrayView text) {
    QByteArrayList out;
    forEachCommaField(text, [&out](const char* p, qsizetype n, bool quoted) {
        out.append(fieldBytes(p, n, quoted));
        return true;
    });
    return out;
}

QByteArray fieldsToCommaText(const QByteArrayList& fields) {
    if (fields.size() == 1 && fields.front().isEmpty()) return QByteArrayLiteral("\"\"");
    QByteArray out;
    qsizetype total = 0;
    for (const QByteArray& f : fields) total += f.size() + 3;
    out.reserve(total);
    bool first = true;
    for (const QByteArray& f : fields) {
        if (!first) out += ',';
        first = false;
        if (needsQuotes(f)) {
            out += '"';
            for (char c : f) {
                if (c == '"') out += '"';
                out += c;
            }
            out += '"';
        } else {
            out += f;
        }
    }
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
    return scrambleChars(ascii);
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
// TAdaLineList

QByteArrayView TAdaLineList::at(int32_t i) const {
    if (i < 0 || i >= count()) return QByteArrayView();
    const Span& s = m_spans[static_cast<size_t>(i)];
    if (s.offset < 0) return QByteArrayView(m_extra[static_cast<size_t>(-1 - s.offset)]);
    return QByteArrayView(m_bytes.constData() + s.offset, s.length);
}

void TAdaLineList::setLine(int32_t i, const QByteArray& text) {
    if (i < 0 || i >= count()) return;
    Span& s = m_spans[static_cast<size_t>(i)];
    if (s.offset < 0) {
        m_extra[static_cast<size_t>(-1 - s.offset)] = text;
    } else {
        m_extra.push_back(text);
        s.offset = -static_cast<qint64>(m_extra.size());
    }
    s.length = text.size();
}

int32_t TAdaLineList::append(const QByteArray& text) {
    m_extra.push_back(text);
    m_spans.push_back(Span{-static_cast<qint64>(m_extra.size()), text.size()});
    return count() - 1;
}

void TAdaLineList::clear() {
    m_spans.clear();
    m_spans.shrink_to_fit();
    m_extra.clear();
    m_bytes.clear();
}

bool TAdaLineList::assignFileBytes(const QByteArray& bytes) {
    clear();
    const char* d = bytes.constData();
    const qsizetype n = bytes.size();
    try {
        // One pass with room for lines of 64 bytes on average (item lines are longer; a file of
        // shorter lines lets the vector grow as usual); huge pages for the spans of large files.
        m_spans.reserve(std::min<size_t>(static_cast<size_t>(n) / 64 + 16, static_cast<size_t>(kMaxLines)));
        platform::adviseHugePages(m_spans.data(), m_spans.capacity() * sizeof(Span));
        // Splits at every CR (one LF right after it skipped), keeping each non-empty line.
        qsizetype pos = 0;
        while (pos < n) {
            const void* cr = std::memchr(d + pos, kCR, static_cast<size_t>(n - pos));
            const qsizetype end = cr ? static_cast<const char*>(cr) - d : n;
            if (end > pos) {
                if (m_spans.size() >= static_cast<size_t>(kMaxLines)) {
                    clear();
                    return false;
                }
                m_spans.push_back(Span{pos, end - pos});
            }
            pos = end + 1;
            if (cr && pos < n && d[pos] == '\n') ++pos;
        }
    } catch (const std::bad_alloc&) {
        clear();
        return false;
    }
    m_bytes = bytes;
    return true;
}

QByteArray TAdaLineList::getValue(QByteArrayView name) const {
    if (name.isEmpty() || name.size() > kMaxNameLength) return QByteArray();
    const int32_t n = count();
    for (int32_t i = 0; i < n; ++i) {
        const QByteArrayView line = at(i);
        if (hasNamePrefix(line, name)) return line.sliced(name.size() + 1).toByteArray();
    }
    return QByteArray();
}

int32_t TAdaLineList::indexOfName(QByteArrayView name) const {
    if (name.isEmpty()) return -1;
    const int32_t n = count();
    for (int32_t i = 0; i < n; ++i)
        if (nameEquals(at(i), name)) return i;
    return -1;
}

bool TAdaLineList::setValueX(QByteArrayView name, const QByteArray& value) {
    if (name.isEmpty()) return false;
    const int32_t i = indexOfName(name);
    if (i >= 0) {
        const QByteArrayView line = at(i);
        if (line.sliced(line.indexOf('=') + 1) == QByteArrayView(value)) return false;
        setLine(i, name.toByteArray() + '=' + value);
        return true;
    }
    if (value.isEmpty()) return false;
    append(name.toByteArray() + '=' + value);
    return true;
}

qint64 TAdaLineList::fileSize() const {
    qint64 total = 0;
    for (const Span& s : m_spans) total += s.length + 2;
    return total;
}

QByteArray TAdaLineList::toFileBytes() const {
    QByteArray out;
    out.reserve(fileSize());
    const int32_t n = count();
    for (int32_t i = 0; i < n; ++i) {
        out += at(i);
        out += "\r\n";
    }
    return out;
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

TMiniDB::TMiniDB() {
    engineList().push_back(this);
}

TMiniDB::~TMiniDB() {
    closeDB();
    auto& list = engineList();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

// ---------------------------------------------------------------------------------------------
// Reports

void TMiniDB::statusMsg(int32_t level, TStandardResult code, const char* where,
                        const QByteArray& detail) const {
    globalStatusList()->addMsg(level, code, QByteArray(where), TCodePageString(detail, kCpUtf8), m_fileName);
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
    closeDB();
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

    getAccessProtection(m_folder + m_title + QStringLiteral(".wpf"), m_accessProtection);
    m_itemsLock =
        std::make_unique<TItemsLock>(m_folder + m_title + QStringLiteral(".wpi"), m_accessProtection);

    m_stamp = platform::FileStamp{};
    m_stampAmbiguous = false;
    clearPendingChanges();
    removeSaveLeftovers();
    m_loaded = true;
    m_loaded = reloadDB() < rlNoAccess;
    if (m_loaded && m_itemsLock) m_itemsLock->releaseOwnEntry();
    return m_loaded;
}

void TMiniDB::closeDB() {
    m_saveAfterWriteBack = true;
    // A bracket left open would keep the last changes from being saved: closing ends it.
    const int32_t openBrackets = m_updateNesting;
    if (openBrackets > 0) {
        statusMsg(slError, rErr, "DB.closeDB()", "(update bracket still open)");
        m_updateNesting = 0;
    }
    releaseCurrentItem();
    saveDB();
    for (int32_t i = 0; m_writeBackObserver && i < openBrackets; ++i) m_writeBackObserver->updateEnded();
    setWriteBackObserver(nullptr); // the time-travel log goes with the database
    m_loaded = false;
    m_newFile = false;
    m_reloadCounter = 0;
    m_changeCounter = 0;
    m_settingsItemID = 0;
    m_lastID = 0;
    m_itemsLock.reset();
    if (m_accessProtection) releaseAccessProtection(m_accessProtection);
    m_lines.clear();
    m_haveLines = false;
    m_index = Index{};
    m_stamp = platform::FileStamp{};
    m_stampAmbiguous = false;
    clearPendingChanges();
    m_imageStale = false;
    m_readFailureShown = false;
    rebuildCachesAfterLoad();
    m_fileName.clear();
}

// ---------------------------------------------------------------------------------------------
// Loading

TStandardResult TMiniDB::readAdaFile(TAdaLineList& target) {
    if (m_fileName.isEmpty()) {
        statusMsg(slFatal, rParametersErr, "DB.loadFromADA()");
        return rParametersErr;
    }
    platform::OsFile file;
    if (!file.open(m_fileName, platform::FileAccess::Read, platform::FileShare::DenyWrite,
                   platform::FileCreate::OpenExisting)) {
        if (file.lastError() == ENOENT) return rFileNotFound;
        statusMsg(slError, rCannotOpenFile, "DB.loadFromADA()", "FileOpen() failed");
        return rCannotOpenFile;
    }
    const qint64 size = file.size();
    if (size < 0) {
        statusMsg(slFatal, rFileReadErr, "DB.loadFromADA()", "FileSize() failed");
        return rFileReadErr;
    }
    if (size >= kMaxFileSize) {
        statusMsg(slFatal, rInvalidLength, "DB.loadFromADA()", "file too large: " + QByteArray::number(size));
        return rInvalidLength;
    }
    QByteArray data;
    try {
        // Filled at once by the read below: huge pages spare most of its page faults.
        data = platform::uninitializedBuffer(static_cast<qsizetype>(size));
    } catch (const std::bad_alloc&) {
        statusMsg(slFatal, rOutOfMemoryErr, "DB.loadFromADA()");
        return rOutOfMemoryErr;
    }
    qint64 got = 0;
    while (got < size) {
        const qint64 r = file.read(data.data() + got, size - got);
        if (r <= 0) break;
        got += r;
    }
    if (got != size) {
        statusMsg(slFatal, rFileReadErr, "DB.loadFromADA()",
                  "FileRead() bytes read = " + QByteArray::number(got));
        return rFileReadErr;
    }
    file.close();
    // A database file always ends with its line end; an empty one, or one cut short by a crash
    // or written with other line ends, is damaged and must never be taken as a database.
    if (size == 0) {
        statusMsg(slFatal, rFileEmpty, "DB.loadFromADA()", "the file is empty");
        return rFileEmpty;
    }
    if (size < 2 || data[size - 2] != kCR || data[size - 1] != '\n') {
        statusMsg(slFatal, rNoCrLfFound, "DB.loadFromADA()", "the file does not end with CR LF");
        return rNoCrLfFound;
    }
    const bool zeros = std::memchr(data.constData(), 0, static_cast<size_t>(size)) != nullptr;
    if (!target.assignFileBytes(data)) {
        statusMsg(slFatal, rInvalidLength, "DB.loadFromADA()", "too many lines");
        return rInvalidLength;
    }
    return zeros ? rDataContainsZeros : rOk;
}

TStandardResult TMiniDB::loadFromADA() {
    TAdaLineList staged;
    const TStandardResult r = readAdaFile(staged);
    switch (r) {
    case rOk:
        m_lines = std::move(staged);
        m_haveLines = true;
        break;
    case rFileNotFound:
        m_lines.clear();
        m_haveLines = true;
        break;
    case rDataContainsZeros:
        m_lines = std::move(staged);
        m_haveLines = true;
        m_loadState = lsWrongFormat;
        statusMsg(slFatal, rFileReadErr, "DB.loadFromADA()", "SaveDisabled=TRUE");
        showDBErrorBox(getDBStateText());
        break;
    case rInvalidLength:
    case rFileEmpty:
    case rNoCrLfFound:
        // Too large, too many lines, empty or cut short: a damaged file, never saved over.
        m_loadState = lsWrongFormat;
        statusMsg(slFatal, rFileReadErr, "DB.loadFromADA()", "SaveDisabled=TRUE");
        break;
    default:
        // Could not be read now (held by another program, read error): the lines stay.
        break;
    }
    return r;
}

namespace {

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// Whether the 16 (or 32) pairs (p[k - 1], p[k]) from k on hold "v=" or "V=".
inline bool vFieldIn16(const char* p, qsizetype k) {
    const __m128i at = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k));
    const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k - 1));
    const __m128i v = _mm_cmpeq_epi8(_mm_or_si128(before, _mm_set1_epi8(0x20)), _mm_set1_epi8('v'));
    return _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(at, _mm_set1_epi8('=')), v)) != 0;
}

__attribute__((target("avx2"))) bool vFieldIn32(const char* p, qsizetype k) {
    const __m256i at = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + k));
    const __m256i before = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + k - 1));
    const __m256i v =
        _mm256_cmpeq_epi8(_mm256_or_si256(before, _mm256_set1_epi8(0x20)), _mm256_set1_epi8('v'));
    return _mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpeq_epi8(at, _mm256_set1_epi8('=')), v)) != 0;
}

// Steps of 32 pairs; the last step overlaps the one before.
__attribute__((target("avx2"))) bool containsVFieldAvx2(const char* p, qsizetype n) {
    for (qsizetype k = 1; k + 32 < n; k += 32)
        if (vFieldIn32(p, k)) return true;
    return vFieldIn32(p, n - 32);
}
#endif

// True when the bytes hold "v=" or "V=" anywhere.
bool containsVField(const char* p, qsizetype n) {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2 && n > 32) return containsVFieldAvx2(p, n);
    if (n > 16) {
        for (qsizetype k = 1; k + 16 < n; k += 16)
            if (vFieldIn16(p, k)) return true;
        return vFieldIn16(p, n - 16);
    }
#endif
    for (qsizetype k = 1; k < n; ++k)
        if (p[k] == '=' && (p[k - 1] | 0x20) == 'v') return true;
    return false;
}

// The common item line: "i=<digits>,c=<digits>" (1 to 10 digits each) followed by "," or the
// line's end, and no "v=" (any case) anywhere in it. Its first two fields are then the item's
// I and C fields, and it has no V field: every field, quoted or not, shows its key in the
// line's bytes as written, so a V field would show as "v=". Gives the ID and the class number
// (0 above 255) as the field parse of the index reads them; false for any other line.
bool quickItemLine(QByteArrayView line, int64_t& id, uint8_t& cls) {
    const char* p = line.data();
    const qsizetype n = line.size();
    qsizetype k = 2;
    auto readNumber = [p, n, &k](int64_t& value) {
        const qsizetype start = k;
        value = 0;
        for (; k < n && p[k] >= '0' && p[k] <= '9'; ++k) {
            if (k - start == 10) return false;
            value = value * 10 + (p[k] - '0');
        }
        return k > start;
    };
    if (n < 5 || upperAscii(p[0]) != 'I' || p[1] != '=') return false;
    if (!readNumber(id) || k + 2 >= n || p[k] != ',' || upperAscii(p[k + 1]) != 'C' || p[k + 2] != '=')
        return false;
    k += 3;
    int64_t c = 0;
    if (!readNumber(c) || (k < n && p[k] != ',')) return false;
    if (containsVField(p, n)) return false;
    cls = c <= 255 ? static_cast<uint8_t>(c) : uint8_t(0);
    return true;
}

// An item line begins with its ID field ("i=", any case, possibly quoted); a header line that
// merely holds an "i=" field elsewhere is no item. Gives the ID, the class (0 when missing,
// not a number or above 255) and whether the item is active ("v" exactly "0" marks deleted).
bool parseItemLine(QByteArrayView line, int64_t& id, uint8_t& cls, bool& active) {
    active = true;
    // Most item lines take the quick way; the others are split into their fields.
    if (quickItemLine(line, id, cls)) return true;
    QByteArrayView iv, cv, vv;
    bool haveI = false, haveC = false, haveV = false, first = true, isItem = true;
    QByteArray unquoted[3];
    forEachCommaField(line, [&](const char* p, qsizetype len, bool quoted) {
        const bool firstField = first;
        first = false;
        const bool keyed = len >= 2 && p[1] == '=';
        const char k = keyed ? upperAscii(p[0]) : '\0';
        if (firstField && k != 'I') {
            isItem = false;
            return false;
        }
        int slot = k == 'I' ? 0 : (k == 'C' ? 1 : (k == 'V' ? 2 : -1));
        if (slot < 0) return true;
        bool& have = slot == 0 ? haveI : (slot == 1 ? haveC : haveV);
        if (have) return true; // the first field of a key counts
        have = true;
        QByteArrayView value(p + 2, len - 2);
        if (quoted && value.contains('"')) {
            unquoted[slot] = fieldBytes(p + 2, len - 2, true);
            value = unquoted[slot];
        }
        (slot == 0 ? iv : (slot == 1 ? cv : vv)) = value;
        return !(haveI && haveC && haveV);
    });
    if (!isItem || !haveI || !parseDecimal(iv, id)) return false;
    cls = haveC ? classOr0(cv) : uint8_t(0);
    active = !(haveV && vv == QByteArrayView("0"));
    return true;
}

} // namespace

// The index of the lines, filled in line order (the later line of an ID wins); the arrays are
// sized by the header's LastID and grow when a higher ID shows up.
bool TMiniDB::buildIndex(TAdaLineList& lines, int32_t& lastID, Index& index, QString& problem) const {
    const int32_t n = lines.count();
    const int64_t limit =
        std::min<int64_t>(std::numeric_limits<int32_t>::max() - 1, int64_t(4) * n + kIdSlackBeyondLines);
    int64_t headerLast = 0;
    if (!parseDecimal(lines.getValue("LastID"), headerLast) || headerLast < 0) headerLast = 0;
    if (headerLast > limit) {
        problem =
            QStringLiteral("LastID=%1 lies far beyond the %2 lines of the file.").arg(headerLast).arg(n);
        return false;
    }
    const size_t headerSize = static_cast<size_t>(headerLast) + 1;
    index.line.clear();
    index.line.reserve(headerSize);
    platform::adviseHugePages(index.line.data(), index.line.capacity() * sizeof(int32_t));
    index.line.assign(headerSize, -1);
    index.cls.assign(headerSize, 0);
    index.active.assign(headerSize, 0);
    int64_t maxID = headerLast;
    for (int32_t i = 2; i < n; ++i) {
        int64_t id = 0;
        uint8_t cls = 0;
        bool active = true;
        if (!parseItemLine(lines.at(i), id, cls, active)) continue;
        if (id < 1 || id > std::numeric_limits<int32_t>::max()) continue;
        if (id > limit) {
            problem = QStringLiteral("Item ID %1 in line %2 lies far beyond the %3 lines of the file.")
                          .arg(id)
                          .arg(i + 1)
                          .arg(n);
            return false;
        }
        if (id > maxID) {
            maxID = id;
            const size_t size = static_cast<size_t>(id) + 1;
            index.line.resize(size, -1);
            index.cls.resize(size, 0);
            index.active.resize(size, 0);
        }
        const size_t at = static_cast<size_t>(id);
        index.line[at] = i;
        index.cls[at] = cls;
        index.active[at] = active ? 1 : 0;
    }
    lastID = static_cast<int32_t>(maxID);
    if (maxID > headerLast) lines.setValueX("LastID", QByteArray::number(lastID));
    return true;
}

int TMiniDB::reloadDB() {
    if (!m_loaded) {
        statusMsg(slFatal, rParametersErr, "DB.reloadDB()");
        return rlNotOpened;
    }
    const platform::FileStamp now = platform::fileStamp(m_fileName);
    if (!now.exists) {
        if (m_newFile) return rlUnchanged;
        if (m_stamp.exists && m_haveLines) {
            // The file this image came from is gone: keep the image, save nothing over it.
            m_imageStale = true;
            reportReadFailure(rFileNotFound, QStringLiteral("The database file cannot be found."));
            return rlReadError;
        }
        if (!QDir().mkpath(m_folder)) {
            statusMsg(slFatal, rCannotCreateFolder, "DB.reloadDB()");
            return rlNoAccess;
        }
    } else if (fileMatchesImage(now)) {
        return rlUnchanged;
    }

    TAdaLineList staged;
    TStandardResult r = rOk;
    platform::FileStamp readStamp;
    {
        const TAccessTicket access = lockAccess();
        if (!access) return rlNoAccess;
        r = readAdaFile(staged);
        if (r == rOk) readStamp = platform::fileStamp(m_fileName);
    }
    const quint32 readCrc =
        r == rOk && platform::isAmbiguousStamp(readStamp) ? crcOfBytes(staged.takenFileBytes()) : 0;

    int result = rlLoaded;
    switch (r) {
    case rOk:
        break;
    case rFileNotFound:
        result = rlNewFile;
        staged.clear();
        break;
    case rDataContainsZeros:
        m_databaseError = true;
        m_loadState = lsWrongFormat;
        // Shown once for the load and once for the reload, as the program always did.
        statusMsg(slFatal, rFileReadErr, "DB.loadFromADA()", "SaveDisabled=TRUE");
        showDBErrorBox(getDBStateText());
        showDBErrorBox(getDBStateText());
        result = rlReadError;
        break;
    case rInvalidLength:
        reportLoadProblem(QStringLiteral("The file is too large or holds too many lines."));
        return rlReadError;
    case rFileEmpty:
        reportLoadProblem(QStringLiteral("The database file is empty."));
        return rlReadError;
    case rNoCrLfFound:
        reportLoadProblem(QStringLiteral("The database file does not end with its line end: it was cut short "
                                         "or written with other line ends."));
        return rlReadError;
    default:
        // Not readable now (another program holds it, a read error): the image in memory
        // stays as it was, and the next reload tries again.
        m_imageStale = m_haveLines;
        reportReadFailure(r, ResultText(r));
        return rlReadError;
    }

    int32_t lastID = 0;
    Index index;
    if (staged.isEmpty()) {
        staged.append(QByteArray(1, '\x01'));
        staged.append(QByteArrayLiteral("LastID=0"));
        staged.append(QByteArrayLiteral("FileTitle="));
        staged.append("AppName=" + m_appName);
        staged.append(QByteArrayLiteral("AppOptions="));
        index.line.assign(1, -1);
        index.cls.assign(1, 0);
        index.active.assign(1, 0);
        m_newFile = result == rlNewFile;
    } else {
        QString problem;
        if (!buildIndex(staged, lastID, index, problem)) {
            reportLoadProblem(problem);
            return rlReadError;
        }
        m_newFile = false;
    }

    // This station's written-back but unsaved changes stay: they go over the new state.
    const bool pending = m_haveLines && (!m_pendingItems.empty() || !m_pendingHeaderNames.empty());
    if (pending) reapplyPendingChanges(staged, index, lastID);

    m_lines = std::move(staged);
    m_haveLines = true;
    m_index = std::move(index);
    m_lastID = lastID;
    m_modified = pending;
    m_settingsItemID = 0;
    if (r == rOk) noteImageStamp(readStamp, readCrc);
    m_imageStale = false;
    m_readFailureShown = false;
    ++m_reloadCounter;
    ++m_changeCounter;
    // An unchanged buffer may hold an older state of its item: it is read again on next use.
    // A changed one is an edit in progress and is written back into the new image.
    if (!m_currentChanged) {
        m_buffer.clear();
        m_currentID = 0;
    }
    rebuildCachesAfterLoad();
    return result;
}

void TMiniDB::markItemPending(int64_t id, bool made) {
    if (id < 1) return;
    m_pendingItems.insert(id);
    if (made) m_pendingMadeItems.insert(id);
}

void TMiniDB::clearPendingChanges() {
    m_pendingItems.clear();
    m_pendingMadeItems.clear();
    m_pendingHeaderNames.clear();
}

void TMiniDB::reapplyPendingChanges(TAdaLineList& staged, Index& index, int32_t& lastID) {
    auto place = [&](int64_t id, const QByteArray& text) {
        int64_t parsedID = 0;
        uint8_t cls = 0;
        bool active = true;
        parseItemLine(text, parsedID, cls, active);
        if (id >= static_cast<int64_t>(index.line.size())) {
            const size_t size = static_cast<size_t>(id) + 1;
            index.line.resize(size, -1);
            index.cls.resize(size, 0);
            index.active.resize(size, 0);
        }
        const size_t at = static_cast<size_t>(id);
        if (index.line[at] >= 0)
            staged.setLine(index.line[at], text);
        else
            index.line[at] = staged.append(text);
        index.cls[at] = cls;
        index.active[at] = active ? 1 : 0;
        lastID = std::max<int32_t>(lastID, static_cast<int32_t>(id));
    };

    // Lines of the items made here come after the others: their IDs may have to move.
    std::set<int64_t> items, made;
    std::vector<std::pair<int64_t, QByteArray>> madeLines;
    for (const int64_t id : m_pendingItems) {
        const int32_t old = lineOfItem(id);
        if (old < 0 || old >= m_lines.count()) continue;
        const QByteArray text = m_lines.line(old);
        if (m_pendingMadeItems.count(id)) {
            madeLines.emplace_back(id, text);
            continue;
        }
        place(id, text);
        items.insert(id);
    }
    for (auto& [id, text] : madeLines) {
        int64_t target = id;
        const bool taken = id < static_cast<int64_t>(index.line.size()) && index.line[static_cast<size_t>(id)] >= 0;
        if (taken) {
            // Another station gave this ID to an item of its own meanwhile.
            target = int64_t(lastID) + 1;
            QByteArrayList fields = commaTextToFields(text);
            if (!fields.isEmpty()) fields[0] = "i=" + QByteArray::number(target);
            text = fieldsToCommaText(fields);
            statusMsg(slError, rDuplicateID, "DB.reloadDB()",
                      "new item " + QByteArray::number(id) + " moved to ID " + QByteArray::number(target) +
                          ": another workstation gave its ID meanwhile");
            if (m_currentID == id) {
                m_currentID = target;
                const int i = bufferIndexOf("i");
                if (i >= 0) m_buffer[i] = "i=" + QByteArray::number(target);
            }
        }
        place(target, text);
        items.insert(target);
        made.insert(target);
    }
    for (const QByteArray& name : m_pendingHeaderNames) staged.setValueX(name, m_lines.getValue(name));
    if (lastID > 0) staged.setValueX("LastID", QByteArray::number(lastID));
    m_pendingItems = std::move(items);
    m_pendingMadeItems = std::move(made);
}

bool TMiniDB::fileMatchesImage(const platform::FileStamp& now) {
    if (!(now == m_stamp)) return false;
    if (!now.exists || !m_stampAmbiguous) return true;
    // The same stamp within one time-stamp tick: a write of the same size in that tick would
    // not show in it, the content does.
    QFile file(m_fileName);
    if (!file.open(QIODevice::ReadOnly)) return false;
    quint32 crc = static_cast<quint32>(::crc32(0L, Z_NULL, 0));
    QByteArray chunk;
    while (!file.atEnd()) {
        chunk = file.read(1 << 20);
        if (chunk.isEmpty()) break;
        crc = crcOfBytes(chunk, crc);
    }
    if (crc != m_stampCrc) return false;
    // Past the tick every later write shows in the stamp.
    if (!platform::isAmbiguousStamp(now)) m_stampAmbiguous = false;
    return true;
}

void TMiniDB::noteImageStamp(const platform::FileStamp& stamp, quint32 crc) {
    m_stamp = stamp;
    m_stampAmbiguous = platform::isAmbiguousStamp(stamp);
    m_stampCrc = crc;
}

// ---------------------------------------------------------------------------------------------
// Saving
//
// Every save writes a temporary file beside the target, syncs it and renames it over the
// target in one step, then syncs the folder: the target holds the old or the new content at
// every moment, and a failed save leaves it as it was. With ".bak" the old file keeps a second
// name first. The temporary file's name carries the station and the process, so that a later
// open can remove what a process that stopped during a save left behind.

QString TMiniDB::saveTempName(const QString& target) {
    QByteArray station = QFile::encodeName(platform::computerName());
    for (char& c : station)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_') c = '_';
    if (station.isEmpty()) station = "station";
    return target + QStringLiteral(".~") + QString::fromLatin1(station) + QLatin1Char('.') +
           QString::number(::getpid()) + QStringLiteral(".tmp");
}

void TMiniDB::removeSaveLeftovers() {
    if (m_fileName.isEmpty()) return;
    const QFileInfo info(m_fileName);
    const QString own = QFileInfo(saveTempName(m_fileName)).fileName();
    // "<file>.~<station>." is common to every process of this station.
    const QString prefix = own.left(own.lastIndexOf(QLatin1Char('.'), own.size() - 5) + 1);
    const QStringList names = QDir(info.absolutePath()).entryList({prefix + QStringLiteral("*.tmp")}, QDir::Files);
    for (const QString& name : names) {
        bool ok = false;
        const qint64 pid = name.mid(prefix.size(), name.size() - prefix.size() - 4).toLongLong(&ok);
        if (!ok || pid <= 0) continue;
        const bool gone = pid == ::getpid() || (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH);
        if (!gone) continue;
        if (QFile::remove(info.absolutePath() + QLatin1Char('/') + name))
            statusMsg(slInfo, rOk, "DB.openDB()", "left-over save removed: " + QFile::encodeName(name));
    }
}

bool TMiniDB::writeLinesToFile(const QString& path, TResultRec& rec) {
    TFileHandle file;
    if (CreateFileForWriting(path, file) != rOk) {
        rec.Code = rCannotCreateFile;
        SetResultRecFileName(rec, path);
        statusMsg(slFatal, rCannotCreateFile, "DB.saveToADA()", QFile::encodeName(path));
        return false;
    }
    constexpr qsizetype kChunk = 1 << 20;
    QByteArray chunk;
    chunk.reserve(kChunk + 4096);
    quint32 crc = static_cast<quint32>(::crc32(0L, Z_NULL, 0));
    bool ok = true;
    const int32_t n = m_lines.count();
    for (int32_t i = 0; i < n && ok; ++i) {
        chunk += m_lines.at(i);
        chunk += "\r\n";
        if (chunk.size() >= kChunk || i == n - 1) {
            ok = file.write(chunk.constData(), chunk.size()) == chunk.size();
            crc = crcOfBytes(chunk, crc);
            chunk.resize(0);
        }
    }
    if (!ok) statusMsg(slFatal, rFileWriteErr, "DB.saveToADA()", "write failed");
    // A file that did not reach the disk is no save.
    if (ok && !file.flush()) {
        ok = false;
        statusMsg(slFatal, rFileWriteErr, "DB.saveToADA()", "sync to disk failed");
    }
    ok = file.close() && ok;
    if (!ok) {
        QFile::remove(path);
        rec.Code = rFileWriteErr;
        SetResultRecFileName(rec, path);
        return false;
    }
    m_lastWrittenCrc = crc;
    return true;
}

// The target (when there is one) becomes target + ".bak" through a second name, so that the
// target name never stands empty; a file system without second names gets a copy.
bool TMiniDB::keepBackupOf(const QString& target, TResultRec& rec) {
    if (!QFileInfo(target).isFile()) return true;
    const QString bak = target + QStringLiteral(".bak");
    if (!deleteFileEvenIfReadOnly(bak, rec)) {
        if (rec.ok()) {
            rec.Code = rCannotDeleteFile;
            SetResultRecFileName(rec, bak);
        }
        return false;
    }
    if (::link(QFile::encodeName(target).constData(), QFile::encodeName(bak).constData()) == 0) return true;
    if (QFile::copy(target, bak)) return true;
    rec.Code = rCannotCopyFile;
    SetResultRecFileName(rec, bak);
    return false;
}

bool TMiniDB::saveToADA(const QString& fileName, TResultRec& rec, platform::FileStamp* newStamp) {
    InitResultRec(rec);
    rec.FunctionName = QStringLiteral("saveToADA()");
    const QString target = fileName.isEmpty() ? m_fileName : fileName;
    if (target.isEmpty() || !m_haveLines) {
        rec.Code = rNoData;
        SetResultRecFileName(rec, target);
        return false;
    }
    const QString tmp = saveTempName(target);
    if (!writeLinesToFile(tmp, rec)) return false;
    if (!getSaveWithoutBak() && !keepBackupOf(target, rec)) {
        QFile::remove(tmp);
        rec.FunctionName = QStringLiteral("saveToADA()");
        return false;
    }
    if (::rename(QFile::encodeName(tmp).constData(), QFile::encodeName(target).constData()) != 0) {
        QFile::remove(tmp);
        rec.Code = rCannotRenameFile;
        SetResultRecFileName(rec, target);
        statusMsg(slFatal, rCannotRenameFile, "DB.saveToADA()", QFile::encodeName(target));
        return false;
    }
    // The new name is in place; the folder's entry reaches the disk as well.
    if (!platform::syncFolder(QFileInfo(target).absolutePath()))
        statusMsg(slError, rFileWriteErr, "DB.saveToADA()", "sync of the folder failed");
    if (newStamp) *newStamp = platform::fileStamp(target);
    statusMsg(slInfo, rOk, "DB.saveToADA()", "File saved: Ok");
    return true;
}

void TMiniDB::saveDB() {
    if (m_updateNesting > 0) return; // the outermost end of the bracket saves
    if (m_loadState != lsNormal) {
        statusMsg(slError, rErr, "DB.saveDB()", "(Saving is disabled)");
        return;
    }
    if (!m_modified) {
        statusMsg(slInfo, rFctCall, "DB.saveDB()", "(DB not modified)");
        return;
    }
    ++m_changeCounter;
    if (!m_loaded || !m_haveLines || m_fileName.isEmpty()) {
        m_modified = false;
        statusMsg(slFatal, rNoData, "DB.saveDB()");
        return;
    }
    if (m_databaseError) {
        statusMsg(slFatal, rErr, "DB.saveDB()", "(DB Error)");
        showDBErrorBox(MiniDBUnit::GetText(7) + QLatin1Char(kCR) + m_fileName);
        return;
    }
    if (m_imageStale) {
        // The file changed on disk and could not be read: writing the older image over it
        // would lose another station's changes.
        statusMsg(slFatal, rErr, "DB.saveDB()", "(data in memory older than the file)");
        showDBErrorBox(MiniDBUnit::GetText(1) + QLatin1Char(kCR) + m_fileName + QLatin1Char(kCR) +
                       MiniDBUnit::GetText(10));
        return;
    }
    statusMsg(slInfo, rFctCall, "DB.saveDB()");
    const TAccessTicket access = lockAccess();
    if (!access) {
        showSaveFailed();
        return;
    }
    // Another station may have saved since this image was read: its state is read first and
    // this station's changes go over it again. An image older than the file is never written.
    if (!fileMatchesImage(platform::fileStamp(m_fileName))) {
        const int r = reloadDB();
        if (r >= rlNoAccess || m_imageStale || m_loadState != lsNormal) {
            statusMsg(slFatal, rErr, "DB.saveDB()", "(the changed file could not be read again)");
            return;
        }
    }
    m_lines.setValueX("LastID", QByteArray::number(m_lastID));
    TResultRec rec;
    platform::FileStamp stamp;
    const bool ok = saveToADA(QString(), rec, &stamp);
    if (ok) {
        m_modified = false;
        clearPendingChanges();
        noteImageStamp(stamp, m_lastWrittenCrc);
        m_newFile = false;
    }
    if (!ok) showDBErrorBox(QStringLiteral("Error #81 c") + QLatin1Char(kCR) + ResultRecText(rec));
}

bool TMiniDB::saveCopyAs(const QString& fileName) {
    if (!m_haveLines || fileName.isEmpty()) return false;
    flushCache();
    saveDB();
    TResultRec rec;
    const bool ok = saveToADA(fileName, rec);
    if (!ok) showDBErrorBox(ResultRecText(rec));
    return ok;
}

QByteArray TMiniDB::getFileValue(const QByteArray& name) const {
    if (!m_haveLines) return QByteArray();
    return m_lines.getValue(name);
}

void TMiniDB::setFileValue(const QByteArray& name, const QByteArray& value) {
    if (!m_haveLines) return;
    flushCache();
    if (m_lines.setValueX(name, value) &&
        std::find(m_pendingHeaderNames.begin(), m_pendingHeaderNames.end(), name) == m_pendingHeaderNames.end())
        m_pendingHeaderNames.push_back(name);
    m_modified = true;
    saveDB();
}

bool TMiniDB::getSaveWithoutBak() {
    if (m_saveMethod == 1) return false;
    if (m_saveMethod == 2) return true;
    // Read from the image as it is: no lock, no reload, no write-back while a save runs.
    int64_t id = m_settingsItemID > 0 && classOfItem(m_settingsItemID) == rcSettings ? m_settingsItemID : 0;
    for (int32_t i = 1; id == 0 && i < indexSize(); ++i)
        if (m_index.cls[static_cast<size_t>(i)] == rcSettings) id = i;
    const QByteArray method = id > 0 ? decodeStoredValue(peekRawField(id, "SaveMethod")) : QByteArray();
    m_saveMethod = method == "1" ? 2 : 1;
    return m_saveMethod == 2;
}

void TMiniDB::setSaveWithoutBak(bool withoutBak) {
    setSettingsField("SaveMethod", withoutBak ? QByteArrayLiteral("1") : QByteArray());
    m_saveMethod = withoutBak ? 2 : 1;
}

// ---------------------------------------------------------------------------------------------
// Update bracket, write-back and the access lock

void TMiniDB::beginUpdate() {
    ++m_updateNesting;
    if (m_writeBackObserver) m_writeBackObserver->updateBegun();
}

void TMiniDB::endUpdate() {
    const bool closed = m_updateNesting > 0;
    if (closed) --m_updateNesting;
    if (m_updateNesting == 0) flushCacheAndSaveDB();
    // The journal's hold ends after the last write-back, so its lines go out together; an end
    // without a begin ends no hold of somebody else.
    if (closed && m_writeBackObserver) m_writeBackObserver->updateEnded();
}

bool TMiniDB::flushCacheAndSaveDB() {
    statusMsg(slInfo, rFctCall, "DB.flushCacheAndSaveDB()");
    bool ok = true;
    if (m_currentChanged) ok = flushCache();
    if (m_modified) saveDB();
    return ok;
}

bool TMiniDB::flushCache() {
    statusMsg(slInfo, rFctCall, "DB.flushCache()");
    if (!m_currentChanged) return true;
    if (!m_loaded || m_currentID <= 0 || !m_haveLines) {
        m_currentChanged = false;
        statusMsg(slFatal, rDatasetNotFound, "DB.flushCache()",
                  "(no open database for the edited record " + QByteArray::number(m_currentID) + ")");
        return false;
    }
    // Another station may have saved since the image was read: the edit goes into the
    // current state of the file (the reload keeps the changed buffer, and may move an item
    // made here to a free ID).
    reloadDB();
    m_currentChanged = false;
    const int64_t id = m_currentID;
    const QByteArray line = fieldsToCommaText(m_buffer);
    const int32_t lineIndex = lineOfItem(id);
    if (lineIndex < 0 || lineIndex >= m_lines.count()) {
        statusMsg(slFatal, rDatasetNotFound, "DB.flushCache()",
                  "(record " + QByteArray::number(id) +
                      " is no longer in the file; the edit was not written)");
        showDBErrorBox(MiniDBUnit::GetText(11) + QLatin1Char(kCR) + QStringLiteral("ID %1").arg(id) +
                       QLatin1Char(kCR) + m_fileName);
        return false;
    }
    // One journal line per write-back (the observer sees the image before the change).
    if (m_writeBackObserver && m_journalSkipID != id && m_journalSkipID != kJournalSkipAll)
        m_writeBackObserver->itemWrittenBack(*this, id, line);
    m_lines.setLine(lineIndex, line);
    markItemPending(id, false);
    m_modified = true;
    if (m_saveAfterWriteBack) saveDB();
    return true;
}

void TMiniDB::releaseCurrentItem() {
    flushCache();
    m_buffer.clear();
    m_currentID = 0;
    m_currentChanged = false;
}

bool TMiniDB::lockDBFile(QObject* waitPanelParent, int32_t& ticket) {
    ticket = 0;
    if (!m_accessProtection) return false;
    return TAccessProtection::Start(m_accessProtection, waitPanelParent, ticket);
}

void TMiniDB::unlockDBFile(int32_t ticket) {
    if (m_accessProtection) TAccessProtection::Stop(m_accessProtection, ticket);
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
    if (m_currentChanged) flushCache();
    m_currentChanged = false;
    m_buffer.clear();
    m_currentID = 0;
    if (id <= 0 || !m_haveLines) return false;
    const int32_t line = lineOfItem(id);
    if (line < 0 || line >= m_lines.count()) return false;
    m_buffer = commaTextToFields(m_lines.at(line));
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
        m_buffer[i] = key.toByteArray() + '=' + stored;
        return true;
    }
    if (stored.isEmpty()) return false;
    m_buffer.append(key.toByteArray() + '=' + stored);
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
        invalidateCacheEntries(id); // another class builds its name and text otherwise
    }
}

QByteArray TMiniDB::peekRawField(int64_t id, QByteArrayView key) const {
    if (id == m_currentID && id > 0) return bufferValue(key);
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

int64_t TMiniDB::getItemKeySystem(int64_t id) {
    int64_t v = 0;
    if (!parseDecimal(getItemField(id, "ks"), v) || v <= 0) return 0;
    return v;
}

int32_t TMiniDB::getItemKeySystemInt(int64_t id) {
    const int32_t v = int32Or0(getItemField(id, "ks"));
    return v < 0 ? 0 : v;
}

void TMiniDB::setItemKeySystem(int64_t id, int64_t keySystem) {
    if (keySystem == 0)
        deleteItemField(id, "ks");
    else
        setItemField(id, "ks", QByteArray::number(keySystem));
}

int TMiniDB::getItemClass(int64_t id) {
    if (!ensureCurrent(id)) return 0;
    return classOr0(bufferValue("c"));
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
        if (isKey(key, "n") || isKey(key, "n2")) nameFieldsChanged(id);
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
    if (isKey(key, "n") || isKey(key, "n2")) nameFieldsChanged(id);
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
    const int64_t user = std::max<int64_t>(gCurrentUserID, 0);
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
    return setIniValue(id, name, value);
}

int64_t TMiniDB::getSettingsItemID(bool create) {
    if (!m_loaded) return 0;
    if (m_settingsItemID > 0 && classOfItem(m_settingsItemID) == rcSettings) return m_settingsItemID;
    const TAccessTicket access = lockAccess();
    if (!access) return 0;
    reloadDB();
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
            flushCacheAndSaveDB();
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
    flushCacheAndSaveDB();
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

bool TMiniDB::getItemAsText(int64_t id, bool decode, QByteArray& text) {
    text.clear();
    if (!ensureCurrent(id)) return false;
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
    return true;
}

bool TMiniDB::getItemCommaText(int64_t id, QByteArray& text) {
    text.clear();
    if (!ensureCurrent(id)) return false;
    text = fieldsToCommaText(m_buffer);
    return true;
}

int64_t TMiniDB::newItem(int cls) {
    if (!m_haveLines || cls < 1 || cls > 255) return 0;
    // The edited item goes back first: its write-back may reload and save, and neither may meet
    // the new item's bare line (a reload would drop it, a save would store a line that no
    // journal holds).
    flushCache();
    if (!m_haveLines || m_lastID >= std::numeric_limits<int32_t>::max() - 1) return 0;
    const int32_t id = m_lastID + 1;
    m_lastID = id;
    const int32_t line = m_lines.append("i=" + QByteArray::number(id) + ",c=" + QByteArray::number(cls));
    growIndexTo(id);
    m_index.line[static_cast<size_t>(id)] = line;
    m_index.cls[static_cast<size_t>(id)] = static_cast<uint8_t>(cls);
    m_index.active[static_cast<size_t>(id)] = 1;
    markItemPending(id, true);
    m_modified = true;
    raiseClassCountHint(cls);
    const QDateTime utc = platform::currentClock().utcNow();
    setItemField(id, "cd", utc.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")).toLatin1());
    setItemField(id, "cu", QByteArray::number(gCurrentUserID));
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

// ---------------------------------------------------------------------------------------------
// Names, caches and enumeration

namespace {

constexpr uint8_t kLongTextMode = 9;

inline bool isClassNumber(int cls) {
    return cls >= 0 && cls <= 255;
}

inline size_t slot(int64_t id) {
    return static_cast<size_t>(id);
}

} // namespace

void TMiniDB::rebuildCachesAfterLoad() {
    // The entries are built again on their next use; builders and count hints stay.
    m_caches = ItemCaches{};
}

void TMiniDB::nameFieldsChanged(int64_t id) {
    invalidateCacheEntries(id);
}

void TMiniDB::invalidateCacheEntries(int64_t id) {
    if (id >= 1 && slot(id) < m_caches.valid.size()) m_caches.valid[slot(id)] = 0;
}

bool TMiniDB::ensureCacheSlot(int64_t id) {
    if (id < 1 || id >= indexSize()) return false;
    const size_t size = static_cast<size_t>(indexSize());
    if (m_caches.valid.size() < size) {
        if (m_caches.valid.capacity() == 0) {
            // First use after a load: room for the items made next as well.
            m_caches.names.reserve(size + 100);
            m_caches.texts.reserve(size + 100);
            m_caches.valid.reserve(size + 100);
        }
        m_caches.names.resize(size);
        m_caches.texts.resize(size);
        m_caches.valid.resize(size, 0);
    }
    return true;
}

bool TMiniDB::hasItemLine(int64_t id) const {
    if (id < 1) return false;
    if (id == m_currentID) return true;
    const int32_t line = lineOfItem(id);
    return line >= 0 && line < m_lines.count();
}

QByteArrayList TMiniDB::fieldsOfItem(int64_t id) const {
    if (id < 1) return QByteArrayList();
    if (id == m_currentID) return m_buffer;
    const int32_t line = lineOfItem(id);
    if (line < 0 || line >= m_lines.count()) return QByteArrayList();
    return commaTextToFields(m_lines.at(line));
}

QByteArray TMiniDB::peekDecodedField(int64_t id, QByteArrayView key) const {
    if (id < 1 || key.isEmpty()) return QByteArray();
    const QByteArray stored = peekRawField(id, key);
    if (stored.isEmpty()) return stored;
    if (isKey(key, "i") || isKey(key, "c") || isKey(key, "v") || isLinkKey(key)) return stored;
    if ((isKey(key, "co") || isKey(key, "utc") || isKey(key, "ui")) && classOfItem(id) == rcErased)
        return stored;
    return decodeStoredValue(stored);
}

QByteArray TMiniDB::computeName(int64_t id) {
    if (!hasItemLine(id)) return QByteArray();
    const int cls = classOfItem(id);
    if (const TNameBuilder builder = m_nameBuilders[static_cast<size_t>(cls)])
        return builder(*this, id, fieldsOfItem(id), cls);
    return peekDecodedField(id, "n");
}

QByteArray TMiniDB::computeText(int64_t id, uint8_t mode) {
    const TTextBuilder builder = m_textBuilders[classOfItem(id)];
    if (!builder || !hasItemLine(id)) return getCachedName(id);
    return builder(*this, id, fieldsOfItem(id), mode);
}

void TMiniDB::setNameBuilder(int cls, TNameBuilder builder) {
    if (!isClassNumber(cls)) return;
    m_nameBuilders[static_cast<size_t>(cls)] = builder;
    // Names of the class change, and texts (of any class) may show them.
    const size_t n = std::min(m_caches.valid.size(), m_index.cls.size());
    for (size_t i = 1; i < n; ++i) {
        if (m_index.cls[i] == cls)
            m_caches.valid[i] = 0;
        else
            m_caches.valid[i] &= static_cast<uint8_t>(~kTextValid);
    }
}

TNameBuilder TMiniDB::nameBuilder(int cls) const {
    return isClassNumber(cls) ? m_nameBuilders[static_cast<size_t>(cls)] : nullptr;
}

void TMiniDB::setTextBuilder(int cls, TTextBuilder builder) {
    swapTextBuilder(cls, builder);
}

TTextBuilder TMiniDB::swapTextBuilder(int cls, TTextBuilder builder) {
    if (!isClassNumber(cls)) return nullptr;
    const TTextBuilder previous = m_textBuilders[static_cast<size_t>(cls)];
    m_textBuilders[static_cast<size_t>(cls)] = builder;
    rebuildTextCacheOfClass(cls);
    return previous;
}

TTextBuilder TMiniDB::textBuilder(int cls) const {
    return isClassNumber(cls) ? m_textBuilders[static_cast<size_t>(cls)] : nullptr;
}

void TMiniDB::updateNameCacheEntry(int64_t id, int cls, const QByteArrayList& fields) {
    if (!ensureCacheSlot(id)) return;
    QByteArray name;
    const TNameBuilder builder = isClassNumber(cls) ? m_nameBuilders[static_cast<size_t>(cls)] : nullptr;
    if (builder) {
        name = builder(*this, id, fields, cls);
    } else {
        for (const QByteArray& field : fields) {
            if (!hasNamePrefix(field, "n")) continue;
            name = decodeStoredValue(field.mid(2));
            break;
        }
    }
    if (!ensureCacheSlot(id)) return; // a builder that reloaded the database
    m_caches.names[slot(id)] = name;
    m_caches.valid[slot(id)] |= kNameValid;
}

void TMiniDB::updateTextCacheEntry(int64_t id) {
    if (!ensureCacheSlot(id)) return;
    m_caches.valid[slot(id)] &= static_cast<uint8_t>(~kTextValid);
    getCachedText(id, false);
}

void TMiniDB::refreshCurrentItemCaches() {
    const int64_t id = m_currentID;
    if (id < 1) return;
    updateNameCacheEntry(id, classOr0(bufferValue("c")), m_buffer);
    updateTextCacheEntry(id);
}

void TMiniDB::clearCacheEntries(int64_t id) {
    if (!ensureCacheSlot(id)) return;
    m_caches.names[slot(id)].clear();
    m_caches.texts[slot(id)].clear();
    m_caches.valid[slot(id)] = kNameValid | kTextValid;
}

void TMiniDB::rebuildTextCache() {
    for (uint8_t& v : m_caches.valid) v &= static_cast<uint8_t>(~kTextValid);
}

void TMiniDB::rebuildTextCacheOfClass(int cls) {
    if (!isClassNumber(cls)) return;
    const size_t n = std::min(m_caches.valid.size(), m_index.cls.size());
    for (size_t i = 1; i < n; ++i)
        if (m_index.cls[i] == cls) m_caches.valid[i] &= static_cast<uint8_t>(~kTextValid);
}

QByteArray TMiniDB::buildItemText(int64_t id, bool onlyActive, uint8_t mode) {
    if (id < 1 || (onlyActive && !isItemActive(id))) return QByteArray();
    return computeText(id, mode);
}

QByteArray TMiniDB::getCachedName(int64_t id) {
    if (!ensureCacheSlot(id)) return QByteArray();
    if (m_caches.valid[slot(id)] & kNameValid) return m_caches.names[slot(id)];
    const int32_t loads = m_reloadCounter;
    QByteArray name = computeName(id);
    // A builder may have caused a reload: its result then belongs to the older image.
    if (loads == m_reloadCounter && ensureCacheSlot(id)) {
        m_caches.names[slot(id)] = name;
        m_caches.valid[slot(id)] |= kNameValid;
    }
    return name;
}

QByteArray TMiniDB::getCachedNameIfActive(int64_t id) {
    return isItemActive(id) ? getCachedName(id) : QByteArray();
}

QByteArray TMiniDB::getCachedText(int64_t id, bool onlyActive) {
    if ((onlyActive && !isItemActive(id)) || !ensureCacheSlot(id)) return QByteArray();
    if (m_caches.valid[slot(id)] & kTextValid) return m_caches.texts[slot(id)];
    const int32_t loads = m_reloadCounter;
    QByteArray text = computeText(id, kLongTextMode);
    if (loads == m_reloadCounter && ensureCacheSlot(id)) {
        m_caches.texts[slot(id)] = text;
        m_caches.valid[slot(id)] |= kTextValid;
    }
    return text;
}

// Walks the class array. Class 0 takes only IDs that have a line (IDs without an item have
// class 0 as well).
bool TMiniDB::fillClassItems(int cls, bool onlyActive, TItemList& list) {
    list.clear();
    if (!isClassNumber(cls)) return true;
    const int32_t length = indexSize();
    const int32_t hint = m_classCountHints[static_cast<size_t>(cls)];
    const int64_t capacity = hint >= 0 ? int64_t(hint) + 10 : length / 2 + 1;
    if (!list.setCapacity(static_cast<int32_t>(std::min<int64_t>(capacity, TItemList::kMaxCapacity))))
        return false;
    const uint8_t c = static_cast<uint8_t>(cls);
    const uint8_t* classes = m_index.cls.data();
    const uint8_t* active = m_index.active.data();
    int32_t found = 0;
    for (int32_t id = 1; id < length; ++id) {
        if (classes[id] != c || (c == 0 && m_index.line[static_cast<size_t>(id)] < 0)) continue;
        ++found;
        if (onlyActive && active[id] == 0) continue;
        if (list.count() == list.capacity() && !list.setCapacity(list.capacity() + 100)) return false;
        list.add(id);
    }
    list.setCapacity(list.count());
    m_classCountHints[static_cast<size_t>(cls)] = found;
    return true;
}

bool TMiniDB::fillItemsOfClass(int cls, TItemList& list) {
    return fillClassItems(cls, false, list);
}

std::unique_ptr<TItemList> TMiniDB::newItemListOfClass(int cls) {
    auto list = std::make_unique<TItemList>();
    fillClassItems(cls, false, *list);
    return list;
}

bool TMiniDB::fillActiveItemsOfClass(int cls, TItemList& list) {
    return fillClassItems(cls, true, list);
}

bool TMiniDB::fillAllItems(TItemList& list, bool onlyActive) {
    list.clear();
    const int32_t length = indexSize();
    auto taken = [&](int32_t id) {
        return m_index.cls[slot(id)] != 0 && (!onlyActive || m_index.active[slot(id)] != 0);
    };
    int32_t count = 0;
    for (int32_t id = 1; id < length; ++id) count += taken(id) ? 1 : 0;
    if (!list.setCapacity(count)) return false;
    for (int32_t id = 1; id < length; ++id)
        if (taken(id)) list.add(id);
    return true;
}

int64_t TMiniDB::firstActiveItemOfClass(int cls) const {
    if (cls <= 0 || cls > 255) return 0;
    const int32_t length = indexSize();
    for (int32_t id = 1; id < length; ++id)
        if (m_index.cls[slot(id)] == cls && m_index.active[slot(id)] != 0) return id;
    return 0;
}

int32_t TMiniDB::countActiveItemsOfClass(int cls) const {
    if (!isClassNumber(cls)) return 0;
    const int32_t length = indexSize();
    int32_t count = 0;
    for (int32_t id = 1; id < length; ++id)
        if (m_index.cls[slot(id)] == cls && m_index.active[slot(id)] != 0) ++count;
    return count;
}

int32_t TMiniDB::countActiveItemsInList(const TItemList& list) const {
    int32_t count = 0;
    for (const int64_t id : list)
        if (isItemActive(id)) ++count;
    return count;
}

int32_t TMiniDB::classCountHint(int cls) const {
    return isClassNumber(cls) ? m_classCountHints[static_cast<size_t>(cls)] : -1;
}

void TMiniDB::raiseClassCountHint(int cls) {
    if (isClassNumber(cls) && m_classCountHints[static_cast<size_t>(cls)] >= 0)
        ++m_classCountHints[static_cast<size_t>(cls)];
}

void TMiniDB::fillStringsWithClassNames(TStringList& list, int cls) {
    list.clear();
    TItemList ids;
    fillActiveItemsOfClass(cls, ids);
    list.beginUpdate();
    list.setCapacity(ids.count());
    for (const int64_t id : ids)
        list.addObject(TCodePageString(getCachedName(id), kCpUtf8), itemIDToObject(id));
    list.endUpdate();
}

int64_t TMiniDB::findItemByName(const QString& name, int cls, int64_t excludedID) {
    if (!isClassNumber(cls)) return 0;
    const QString wanted = name.trimmed().toUpper();
    const int32_t length = indexSize();
    for (int32_t id = 1; id < length; ++id) {
        if (m_index.cls[slot(id)] != cls || m_index.active[slot(id)] == 0 || id == excludedID) continue;
        if (QString::fromUtf8(peekDecodedField(id, "n")).toUpper() == wanted) return id;
    }
    return 0;
}

int64_t TMiniDB::findItemByField(int cls, QByteArrayView key, const QByteArray& value, bool exact) {
    if (!isClassNumber(cls) || key.isEmpty()) return 0;
    const QString wanted = exact ? QString() : QString::fromUtf8(value).toUpper();
    const int32_t length = indexSize();
    for (int32_t id = 1; id < length; ++id) {
        if (m_index.active[slot(id)] == 0 || (cls != 0 && m_index.cls[slot(id)] != cls)) continue;
        const QByteArray v = peekDecodedField(id, key);
        if (exact ? v == value : QString::fromUtf8(v).toUpper() == wanted) return id;
    }
    return 0;
}

int64_t TMiniDB::findItemInListByField(const TItemList& list, QByteArrayView key, const QByteArray& value) {
    if (key.isEmpty()) return 0;
    for (const int64_t id : list)
        if (id >= 1 && peekDecodedField(id, key) == value) return id;
    return 0;
}

QByteArray TMiniDB::getItemNamesText(const TItemList& list, int32_t maximum) {
    QByteArray text;
    int32_t names = 0;
    for (const int64_t id : list) {
        const QByteArray name = getCachedName(id);
        if (name.isEmpty()) continue;
        text += kCR;
        if (names > maximum) {
            text += "...";
            break;
        }
        text += name;
        ++names;
    }
    return text;
}

QByteArray TMiniDB::reportDuplicateExtIDs() {
    QByteArray report;
    std::map<QByteArray, int64_t> seen;
    const int32_t length = indexSize();
    for (int32_t id = 1; id < length; ++id) {
        if (!hasItemLine(id)) continue;
        const QByteArray ext = peekDecodedField(id, "extID");
        if (ext.isEmpty()) continue;
        const auto [it, added] = seen.emplace(ext, id);
        if (added) continue;
        report +=
            "Ext.ID. " + ext + " :   " + getCachedName(id) + "  <=>  " + getCachedName(it->second) + kCR;
    }
    return report;
}

void TMiniDB::reserveCapacity(int32_t count) {
    if (count <= 4) return;
    const size_t more = static_cast<size_t>(count);
    m_lines.reserve(m_lines.count() + count);
    m_index.line.reserve(m_index.line.size() + more);
    m_index.cls.reserve(m_index.cls.size() + more);
    m_index.active.reserve(m_index.active.size() + more);
    if (m_caches.valid.capacity() > 0) {
        // Before their first use the caches are sized at that use.
        m_caches.names.reserve(m_caches.names.size() + more);
        m_caches.texts.reserve(m_caches.texts.size() + more);
        m_caches.valid.reserve(m_caches.valid.size() + more);
    }
}

// =============================================================================================
// Update bracket/locking: reservations, the journal observer and the standard messages

namespace {

QByteArray linkKey(int kind) {
    return 'l' + QByteArray::number(kind);
}

QByteArray optionsKey(int64_t other) {
    return 'o' + QByteArray::number(other);
}

bool validKind(int kind) {
    return kind >= 0 && kind <= 255;
}

// The kind of a link field line ("l" or "L", decimal digits, "="); -1 for other lines and for
// kinds above 255.
int linkKindOfLine(QByteArrayView line) {
    const qsizetype eq = line.indexOf('=');
    if (eq < 2 || eq > 4 || (line[0] != 'l' && line[0] != 'L')) return -1;
    int kind = 0;
    for (qsizetype i = 1; i < eq; ++i) {
        if (line[i] < '0' || line[i] > '9') return -1;
        kind = kind * 10 + (line[i] - '0');
    }
    return kind <= 255 ? kind : -1;
}

// Calls f(part) for every ";"-separated part of a link text; stops when f returns false.
template <class F> void forEachLinkPart(QByteArrayView text, F&& f) {
    const qsizetype n = text.size();
    qsizetype start = 0;
    while (start < n) {
        qsizetype end = text.indexOf(';', start);
        if (end < 0) end = n;
        if (!f(text.sliced(start, end - start))) return;
        start = end + 1;
    }
}

// Calls f(id) for every part that reads as a decimal number above 0.
template <class F> void forEachLinkID(QByteArrayView text, F&& f) {
    forEachLinkPart(text, [&f](QByteArrayView part) {
        int64_t v = 0;
        if (parseDecimal(part, v) && v > 0) f(v);
        return true;
    });
}

// The value of name in a comma text of name=value (first match, ASCII case ignored).
QByteArray commaTextValue(QByteArrayView text, QByteArrayView name) {
    QByteArray value;
    if (name.isEmpty() || name.size() > kMaxNameLength) return value;
    forEachCommaField(text, [&](const char* p, qsizetype n, bool quoted) {
        if (!hasNamePrefix(QByteArrayView(p, n), name)) return true;
        value = fieldBytes(p + name.size() + 1, n - name.size() - 1, quoted);
        return false;
    });
    return value;
}

// Sets name=value in the fields: the first line of the name is replaced when its value
// differs (an empty value leaves "name="), a missing name is added for a non-empty value.
// True when the fields changed.
bool setFieldsValue(QByteArrayList& fields, QByteArrayView name, const QByteArray& value) {
    for (QByteArray& f : fields) {
        if (!nameEquals(f, name)) continue;
        if (QByteArrayView(f).sliced(f.indexOf('=') + 1) == QByteArrayView(value)) return false;
        f = name.toByteArray() + '=' + value;
        return true;
    }
    if (value.isEmpty()) return false;
    fields.append(name.toByteArray() + '=' + value);
    return true;
}

QByteArrayList idEntries(std::initializer_list<int64_t> ids) {
    QByteArrayList out;
    out.reserve(static_cast<qsizetype>(ids.size()));
    for (int64_t id : ids) out.append(QByteArray::number(id));
    return out;
}

} // namespace

void showEditRejected(const QByteArray& stationText, bool savingForm) {
    QByteArray station = stationText;
    const qsizetype cut = station.indexOf("@@");
    if (cut >= 0) station.truncate(cut);
    QString text = MiniDBUnit::GetText(savingForm ? 2 : 3) + QLatin1Char(kCR);
    if (!station.isEmpty() && station != "*")
        text += MiniDBUnit::GetTextFmt(5, platform::fromWin1252(station));
    else
        text += MiniDBUnit::GetText(4);
    text += QLatin1Char(kCR);
    text += QLatin1Char(kCR);
    text += MiniDBUnit::GetText(6);
    MsgError(text);
}

void showNoExclusiveAccess(const QByteArray& stationText) {
    MsgError(MiniDBUnit::GetTextFmt(9, platform::fromWin1252(stationText)));
}

void TMiniDB::setWriteBackObserver(TWriteBackObserver* observer) {
    if (observer != m_writeBackObserver) {
        // The holds of an open bracket move along, so that no hold is left behind.
        for (int32_t i = 0; m_writeBackObserver && i < m_updateNesting; ++i)
            m_writeBackObserver->updateEnded();
        m_writeBackObserver = observer;
        for (int32_t i = 0; observer && i < m_updateNesting; ++i) observer->updateBegun();
    }
    if (m_ownedObserver && m_ownedObserver.get() != observer) m_ownedObserver.reset();
}

void TMiniDB::setWriteBackObserver(std::unique_ptr<TWriteBackObserver> observer) {
    setWriteBackObserver(observer.get());
    m_ownedObserver = std::move(observer);
}

void TMiniDB::rewriteItem(int64_t id) {
    if (id == 0 || !ensureCurrent(id)) return;
    m_currentChanged = true;
    flushCache();
}

bool TMiniDB::reserveItemForEdit(int64_t id, bool showMessage) {
    m_saveAfterWriteBack = true;
    QByteArray station;
    QByteArrayList entries = idEntries({id});
    if (m_itemsLock && m_itemsLock->setDBAccess(station, TItemsLock::actReserve, entries)) return true;
    if (station.isEmpty()) station = "*";
    if (showMessage) showEditRejected(station, false);
    return false;
}

bool TMiniDB::reserveItemForEdit(int64_t id, bool showMessage, int32_t ticket, bool endBracket) {
    if (reserveItemForEdit(id, showMessage)) return true;
    if (endBracket) endUpdate();
    unlockDBFile(ticket);
    return false;
}

void TMiniDB::saveAndReleaseItem(int64_t id) {
    m_saveAfterWriteBack = true;
    const TAccessTicket access = lockAccess();
    if (!access) {
        showSaveFailed();
        return;
    }
    flushCacheAndSaveDB();
    if (m_itemsLock) {
        QByteArray station;
        QByteArrayList entries = idEntries({id});
        m_itemsLock->setDBAccess(station, TItemsLock::actRelease, entries);
    }
}

TItemReservation TMiniDB::reserveItems(const QByteArrayList& items) {
    TItemReservation r;
    r.m_db = this;
    if (!m_itemsLock) {
        r.m_station = "*";
        return r;
    }
    if (m_itemsLock->allCount() > 0) {
        // The whole database is held: nothing is recorded, so nothing is to be freed later.
        r.m_granted = true;
        return r;
    }
    r.m_items = items;
    r.m_granted = m_itemsLock->setDBAccess(r.m_station, TItemsLock::actReserve, r.m_items);
    if (!r.m_granted) {
        r.m_items.clear();
        if (r.m_station.isEmpty()) r.m_station = "*";
    }
    return r;
}

TItemReservation TMiniDB::reserveAll() {
    TItemReservation r;
    r.m_db = this;
    r.m_all = true;
    r.m_granted = m_itemsLock && m_itemsLock->reserveAllAccess(r.m_station);
    if (!r.m_granted && r.m_station.isEmpty()) r.m_station = "*";
    return r;
}

TItemReservation TMiniDB::reserveForChange(const QByteArrayList& items) {
    TItemReservation all = reserveAll();
    if (all) return all;
    // Another station is working: only the items touched.
    return reserveItems(items);
}

void TMiniDB::releaseReservation(TItemReservation& reservation) {
    if (!m_itemsLock) return;
    if (reservation.m_all) {
        m_itemsLock->releaseAllAccess();
    } else if (!reservation.m_items.isEmpty()) {
        QByteArray station;
        m_itemsLock->setDBAccess(station, TItemsLock::actRelease, reservation.m_items);
    }
}

TItemReservation::TItemReservation(TItemReservation&& other) noexcept
    : m_db(other.m_db), m_items(std::move(other.m_items)), m_all(other.m_all), m_granted(other.m_granted),
      m_station(std::move(other.m_station)) {
    other.m_granted = false;
}

TItemReservation& TItemReservation::operator=(TItemReservation&& other) noexcept {
    if (this != &other) {
        release();
        m_db = other.m_db;
        m_items = std::move(other.m_items);
        m_all = other.m_all;
        m_granted = std::exchange(other.m_granted, false);
        m_station = std::move(other.m_station);
    }
    return *this;
}

void TItemReservation::release() {
    if (!m_granted) return;
    m_granted = false;
    if (m_db) m_db->releaseReservation(*this);
    m_items.clear();
}

TUpdateBracket::TUpdateBracket(TMiniDB& db) : m_db(&db) {
    db.beginUpdate();
}

void TUpdateBracket::end() {
    if (m_db) std::exchange(m_db, nullptr)->endUpdate();
}

TAccessTicket TMiniDB::lockAccess(QObject* waitPanelParent) {
    return TAccessTicket(m_accessProtection, waitPanelParent);
}

// =============================================================================================
// Links

QByteArray TMiniDB::getLinkField(int64_t id, int kind) {
    if (id < 1 || !validKind(kind) || !ensureCurrent(id)) return QByteArray();
    return bufferValue(linkKey(kind));
}

void TMiniDB::getItemLinks(int64_t id, int kind, TItemList& list) {
    list.clear();
    const QByteArray text = getLinkField(id, kind);
    if (text.isEmpty()) return;
    list.setCapacity(static_cast<int32_t>(std::min<qsizetype>(text.size() / 2 + 1, TItemList::kMaxCapacity)));
    forEachLinkID(text, [&list](int64_t v) { list.add(v); });
    list.setCapacity(list.count());
}

bool TMiniDB::hasLinksOfClass(int64_t id, int kind) {
    return !getLinkField(id, kind).isEmpty();
}

bool TMiniDB::hasAnyLinks(int64_t id) {
    if (id < 1 || !ensureCurrent(id)) return false;
    for (const QByteArray& line : m_buffer) {
        const int kind = linkKindOfLine(line);
        if (kind >= 0 && !bufferValue(linkKey(kind)).isEmpty()) return true;
    }
    return false;
}

bool TMiniDB::isLinkedTo(int64_t id, int kind, int64_t other) {
    if (other < 1) return false;
    const QByteArray text = getLinkField(id, kind);
    bool found = false;
    forEachLinkPart(text, [&](QByteArrayView part) {
        int64_t v = 0;
        if (!parseDecimal(part, v)) v = -1;
        found = v == other;
        return !found;
    });
    return found;
}

int32_t TMiniDB::countLinksOfClass(int64_t id, int kind) {
    int32_t n = 0;
    forEachLinkID(getLinkField(id, kind), [&n](int64_t) { ++n; });
    return n;
}

int64_t TMiniDB::getFirstLinkedItem(int64_t id, int kind) {
    const QByteArray text = getLinkField(id, kind);
    const qsizetype semi = text.indexOf(';');
    int64_t v = 0;
    if (!parseDecimal(QByteArrayView(text).first(semi < 0 ? text.size() : semi), v) || v < 1) return 0;
    return v;
}

int64_t TMiniDB::getOnlyLinkedItem(int64_t id, int kind) {
    const QByteArray text = getLinkField(id, kind);
    const qsizetype semi = text.indexOf(';');
    if (semi >= 0 && semi < text.size() - 1) return 0; // a further part follows
    int64_t v = 0;
    if (!parseDecimal(QByteArrayView(text).first(semi < 0 ? text.size() : semi), v) || v < 1) return 0;
    return v;
}

bool TMiniDB::addOneWayLink(int64_t id, int64_t other, int kind) {
    if (id < 1 || other < 1 || id == other || !validKind(kind) || !ensureCurrent(id)) return false;
    const QByteArray key = linkKey(kind);
    QByteArray text = bufferValue(key);
    if (!semicolonListAddUnique(text, QByteArray::number(other))) return false;
    setStoredValue(key, text);
    m_currentChanged = true;
    return true;
}

bool TMiniDB::removeOneWayLink(int64_t id, int64_t other, int kind) {
    if (id < 1 || other < 1 || !validKind(kind) || !ensureCurrent(id)) return false;
    const QByteArray key = linkKey(kind);
    QByteArray text = bufferValue(key);
    const QByteArray otherText = QByteArray::number(other);
    if (!semicolonListContains(otherText, text)) return false;
    semicolonListRemove(text, otherText);
    setStoredValue(key, text);
    m_currentChanged = true;
    return true;
}

void TMiniDB::linkItems(int64_t a, int64_t b, int kindOfA, int kindOfB) {
    TUpdateBracket bracket(*this);
    addOneWayLink(a, b, kindOfB);
    addOneWayLink(b, a, kindOfA);
}

void TMiniDB::unlinkItems(int64_t a, int64_t b, int kindOfA, int kindOfB) {
    TUpdateBracket bracket(*this);
    removeOneWayLink(a, b, kindOfB);
    removeOneWayLink(b, a, kindOfA);
    deleteLinkSettings(a, b, true);
}

int64_t TMiniDB::getParentItem(int64_t id) {
    return getFirstLinkedItem(id, kLinkParent);
}

int32_t TMiniDB::getParentAndChildren(int64_t id, TItemList& list) {
    list.clear();
    if (id < 1 || !ensureCurrent(id)) return -1;
    const int64_t parent = getParentItem(id);
    getItemLinks(parent > 0 ? parent : id, kLinkChildren, list);
    if (parent > 0 && list.indexOf(parent) < 0) list.add(parent);
    if (list.indexOf(id) < 0) list.add(id);
    return list.indexOf(id);
}

void TMiniDB::linkParentChild(int64_t parent, int64_t child) {
    if (parent < 1 || child < 1 || parent == child) return;
    TUpdateBracket bracket(*this);
    addOneWayLink(parent, child, kLinkChildren);
    addOneWayLink(child, parent, kLinkParent);
}

void TMiniDB::removeFromParent(int64_t parent, int64_t child) {
    if (child < 1) return;
    if (parent == 0) parent = getParentItem(child);
    if (parent < 1) return;
    TUpdateBracket bracket(*this);
    removeOneWayLink(parent, child, kLinkChildren);
    removeOneWayLink(child, parent, kLinkParent);
}

void TMiniDB::setParentItem(int64_t child, int64_t newParent) {
    if (child < 1 || getParentItem(child) == newParent) return;
    TUpdateBracket bracket(*this);
    // Every parent the child names is left, so that the new one is the first afterwards.
    TItemList parents;
    getItemLinks(child, kLinkParent, parents);
    for (int64_t p : parents)
        if (p != newParent) removeFromParent(p, child);
    linkParentChild(newParent, child);
}

bool TMiniDB::haveSameLinks(int64_t a, int64_t b, int kind) {
    TItemList la, lb;
    getItemLinks(a, kind, la);
    getItemLinks(b, kind, lb);
    if (la.count() != lb.count()) return false;
    std::vector<int64_t> va(la.begin(), la.end()), vb(lb.begin(), lb.end());
    std::sort(va.begin(), va.end());
    std::sort(vb.begin(), vb.end());
    return va == vb;
}

QByteArray TMiniDB::getLinkSetting(int64_t id, int64_t other, QByteArrayView name) {
    if (id < 1 || other < 1 || name.isEmpty()) return QByteArray();
    return commaTextValue(getItemField(id, optionsKey(other)), name);
}

bool TMiniDB::setLinkSetting(int64_t id, int64_t other, QByteArrayView name, const QByteArray& value) {
    if (id < 1 || other < 1 || name.isEmpty() || name.size() > kMaxNameLength || !ensureCurrent(id))
        return false;
    const QByteArray key = optionsKey(other);
    QByteArrayList options = commaTextToFields(getItemField(id, key));
    if (setFieldsValue(options, name, value)) setItemField(id, key, fieldsToCommaText(options));
    return true;
}

void TMiniDB::deleteLinkSettings(int64_t id, int64_t other, bool both) {
    if (id < 1 || other < 1) return;
    const QByteArray key = optionsKey(other);
    if (hasItemField(id, key)) deleteItemField(id, key);
    if (!both) return;
    const QByteArray back = optionsKey(id);
    if (hasItemField(other, back)) deleteItemField(other, back);
}

bool TMiniDB::setItemLinks(QByteArray& station, int64_t id, int cls, int kind, const TItemList* wished,
                           bool oneWay) {
    station = kNoDatasetStation;
    if (id < 1 || !validKind(kind) || !ensureCurrent(id)) return false;
    station.clear();
    const TItemList none;
    if (!wished) wished = &none;

    std::vector<int64_t> wishedSorted(wished->begin(), wished->end());
    std::sort(wishedSorted.begin(), wishedSorted.end());
    TItemList current;
    getItemLinks(id, kind, current);
    std::vector<int64_t> drop;
    for (int64_t v : current)
        if (!std::binary_search(wishedSorted.begin(), wishedSorted.end(), v) &&
            std::find(drop.begin(), drop.end(), v) == drop.end())
            drop.push_back(v);

    QByteArrayList items;
    items.reserve(1 + wished->count() + static_cast<qsizetype>(drop.size()));
    items.append(QByteArray::number(id));
    for (int64_t v : *wished) items.append(QByteArray::number(v));
    for (int64_t v : drop) items.append(QByteArray::number(v));
    const TItemReservation reservation = reserveForChange(items);
    if (!reservation) {
        station = reservation.blockingStation();
        return false;
    }

    // The item's intermediate states stay out of the journal; it is written once, as a whole.
    TScopedDBValue<bool> noSave(m_saveAfterWriteBack, false);
    TScopedDBValue<int64_t> skip(m_journalSkipID, id);
    TUpdateBracket bracket(*this);
    for (int64_t v : drop) unlinkItems(id, v, cls, kind);
    for (int64_t v : *wished) {
        addOneWayLink(id, v, kind);
        if (!oneWay) addOneWayLink(v, id, cls);
    }
    noSave.restore();
    // The last item touched goes back while the item is still kept out of the journal: no
    // journal line, nor the month's snapshot it may write, meets the item's intermediate state.
    ensureCurrent(id);
    skip.restore();
    rewriteItem(id);
    return true;
}

bool TMiniDB::removeAllLinks(int64_t id, bool includeKeyCopies) {
    if (id < 1 || !ensureCurrent(id)) return false;
    int64_t itemClass = 0;
    if (!parseDecimal(bufferValue("c"), itemClass) || itemClass < 0 || itemClass > 255) return false;
    struct Link {
        int kind;
        int64_t other;
    };
    std::vector<Link> links;
    for (qsizetype i = m_buffer.size() - 1; i >= 0; --i) {
        const QByteArray& line = m_buffer[i];
        const int kind = linkKindOfLine(line);
        if (kind < 0 || (kind == rcKeyCopy && !includeKeyCopies)) continue;
        forEachLinkID(QByteArrayView(line).sliced(line.indexOf('=') + 1), [&links, kind](int64_t v) {
            links.push_back(Link{kind, v});
        });
    }
    if (links.empty()) return true;

    const TAccessTicket access = lockAccess();
    if (!access) return false;
    QByteArrayList items;
    items.reserve(static_cast<qsizetype>(links.size()) + 1);
    items.append(QByteArray::number(id));
    for (const Link& l : links) items.append(QByteArray::number(l.other));
    const TItemReservation reservation = reserveForChange(items);
    if (!reservation) {
        showEditRejected(reservation.blockingStation(), false);
        return false;
    }
    TScopedDBValue<int64_t> skip(m_journalSkipID, id);
    TUpdateBracket bracket(*this);
    for (const Link& l : links) {
        // Each ID leaves the field it stands in; the other side loses the item under the
        // item's class, or for a parent or child under the counterpart kind.
        const int back = l.kind == kLinkParent     ? kLinkChildren
                         : l.kind == kLinkChildren ? kLinkParent
                                                   : static_cast<int>(itemClass);
        unlinkItems(id, l.other, back, l.kind);
    }
    // As in setItemLinks: the last item touched goes back while the item is still skipped.
    ensureCurrent(id);
    skip.restore();
    rewriteItem(id);
    return true;
}

bool TMiniDB::replaceSingleLink(int64_t id, int64_t newID, int cls, int kind) {
    if (id < 1 || !validKind(kind) || !ensureCurrent(id)) return false;
    if (newID < 0) newID = 0;
    if (getFirstLinkedItem(id, kind) == newID && getOnlyLinkedItem(id, kind) == newID) return true;
    // Every other ID of the kind goes, so that the new one is the only one afterwards.
    TItemList current;
    getItemLinks(id, kind, current);
    QByteArrayList items;
    items.append(QByteArray::number(id));
    for (int64_t v : current)
        if (v != newID) items.append(QByteArray::number(v));
    if (newID > 0) items.append(QByteArray::number(newID));
    const TItemReservation reservation = reserveItems(items);
    if (!reservation) {
        showEditRejected(reservation.blockingStation(), true);
        return false;
    }
    TUpdateBracket bracket(*this);
    for (int64_t v : current)
        if (v != newID) unlinkItems(id, v, cls, kind);
    if (newID > 0) linkItems(id, newID, cls, kind);
    return true;
}

// =============================================================================================
// Creating, copying and removing

int64_t TMiniDB::newNamedItem(int cls, const QByteArray& name, const QByteArray& name2) {
    const int64_t id = newItem(cls);
    if (id <= 0) return 0;
    setItemField(id, "n", name);
    if (!name2.isEmpty()) setItemField(id, "n2", name2);
    return id;
}

bool TMiniDB::createItemWithID(int64_t id, int cls) {
    if (!m_haveLines || id < 1 || cls < 1 || cls > 255) return false;
    // The same bound as the loader's: an ID far beyond the lines comes from damaged input.
    const int64_t limit = std::min<int64_t>(std::numeric_limits<int32_t>::max() - 1,
                                            int64_t(4) * m_lines.count() + kIdSlackBeyondLines);
    if (id > limit) {
        statusMsg(slError, rParametersErr, "DB.createItemWithID()", "ID " + QByteArray::number(id));
        return false;
    }
    if (id > m_lastID) m_lastID = static_cast<int32_t>(id);
    growIndexTo(m_lastID);
    const size_t pos = static_cast<size_t>(id);
    if (m_index.line[pos] < 0) {
        m_index.line[pos] = m_lines.append("i=" + QByteArray::number(id) + ",c=" + QByteArray::number(cls));
        markItemPending(id, false);
        m_modified = true;
        raiseClassCountHint(cls);
    }
    m_index.cls[pos] = static_cast<uint8_t>(cls);
    m_index.active[pos] = 1;
    // The class may have changed: name and text are built again on their next use.
    nameFieldsChanged(id);
    return true;
}

bool TMiniDB::deleteItem(int64_t id) {
    if (id < 1) return true;
    if (!ensureCurrent(id)) return false;
    TUpdateBracket bracket(*this);
    const bool ok = removeAllLinks(id, false) && ensureCurrent(id);
    if (ok) {
        setStoredValue("v", "0");
        m_currentChanged = true;
        syncIndexFromBuffer("v");
    }
    return ok;
}

bool TMiniDB::deleteItemWithLocks(int64_t id) {
    if (id < 1) return true;
    const TAccessTicket access = lockAccess();
    if (!access) return false;
    reloadDB();
    if (!reserveItemForEdit(id, true)) return false;
    const bool ok = deleteItem(id);
    saveAndReleaseItem(id);
    return ok;
}

bool TMiniDB::eraseItem(int64_t id) {
    if (id < 1) return true;
    if (!ensureCurrent(id)) return false;
    // A tombstone stays as it is: erasing it again would lose its former class.
    if (classOr0(bufferValue("c")) == rcErased) return true;
    TUpdateBracket bracket(*this);
    if (!removeAllLinks(id, true) || !ensureCurrent(id)) return false;
    const int formerClass = classOr0(bufferValue("c"));
    const double utc = platform::toDateTimeValue(platform::currentClock().utcNow());
    QByteArrayList tombstone;
    tombstone.reserve(6);
    tombstone << "i=" + QByteArray::number(id) << "c=" + QByteArray::number(int(rcErased))
              << QByteArrayLiteral("v=0") << "co=" + QByteArray::number(formerClass)
              << "utc=" + FloatToBase32(utc) << "ui=" + QByteArray::number(gCurrentUserID);
    m_buffer = std::move(tombstone);
    m_currentChanged = true;
    if (id < indexSize()) {
        m_index.cls[static_cast<size_t>(id)] = rcErased;
        m_index.active[static_cast<size_t>(id)] = 0;
    }
    clearCacheEntries(id);
    return true;
}

int32_t TMiniDB::purgeDeletedItems(bool silent) {
    const TAccessTicket access = lockAccess();
    if (!access) {
        if (!silent) showNoExclusiveAccess(QByteArray());
        return 0;
    }
    const TItemReservation all = reserveAll();
    if (!all) {
        if (!silent) showNoExclusiveAccess(all.blockingStation() == "*" ? QByteArray() : all.blockingStation());
        return 0;
    }
    reloadDB();
    int32_t count = 0;
    {
        TScopedDBValue<bool> noSave(m_saveAfterWriteBack, false);
        // One bracket for all: the file is written once, at the end.
        TUpdateBracket bracket(*this);
        for (int64_t id = 1; id <= m_lastID; ++id) {
            // Tombstones are deleted items too, but erasing them again would lose their former class.
            if (lineOfItem(id) < 0 || isItemActive(id) || classOfItem(id) == rcErased) continue;
            if (eraseItem(id)) ++count;
        }
        noSave.restore();
    }
    flushCacheAndSaveDB();
    return count;
}

int64_t TMiniDB::duplicateItem(int64_t id, bool nameSuffix, bool keepDoorLinksOfCylinder) {
    if (id < 1) return 0;
    const TAccessTicket access = lockAccess();
    if (!access) return 0;
    reloadDB();
    TItemReservation reservation;
    TUpdateBracket bracket(*this);
    int64_t newID = 0;
    QByteArrayList reserved;
    const int cls = getItemClass(id);
    if (cls != 0 && ensureCurrent(id)) {
        // The links the copy takes over, by kind; persons, parent and children stay with the
        // original, and so do the doors of a cylinder unless asked.
        std::vector<std::pair<int, TItemList>> kept;
        std::vector<int> kinds;
        for (const QByteArray& line : m_buffer) {
            const int kind = linkKindOfLine(line);
            if (kind < 0 || kind == rcPerson || kind == kLinkParent || kind == kLinkChildren) continue;
            if (kind == rcDoor && cls == rcCylinder && !keepDoorLinksOfCylinder) continue;
            if (std::find(kinds.begin(), kinds.end(), kind) == kinds.end()) kinds.push_back(kind);
        }
        std::sort(kinds.begin(), kinds.end());
        for (int kind : kinds) {
            TItemList links;
            getItemLinks(id, kind, links);
            if (links.count() == 0) continue;
            for (int64_t v : links) reserved.append(QByteArray::number(v));
            kept.emplace_back(kind, std::move(links));
        }
        reservation = reserveItems(reserved);
        if (reservation && ensureCurrent(id)) {
            QByteArrayList fields;
            fields.reserve(m_buffer.size());
            const QByteArray total = bufferValue("total");
            for (const QByteArray& line : m_buffer) {
                const qsizetype eq = line.indexOf('=');
                const QByteArrayView key = QByteArrayView(line).first(eq < 0 ? 0 : eq);
                if (isKey(key, "i") || isKey(key, "c") || isKey(key, "bc") || isKey(key, "GUID") ||
                    isKey(key, "extID") || isKey(key, "own") || linkKindOfLine(line) >= 0)
                    continue;
                if (isKey(key, "cnt") && line.size() > eq + 1)
                    fields.append(key.toByteArray() + '=' + total);
                else
                    fields.append(line);
            }
            newID = newItem(cls);
            if (newID > 0 && ensureCurrent(newID)) {
                m_buffer.append(fields);
                m_currentChanged = true;
                syncIndexFromBuffer("v");
                if (nameSuffix) {
                    const QByteArray copyWord =
                        TranslateText(QStringLiteral("Kopie"), kLangGerman).Text.toUtf8();
                    setItemField(newID, "n", getItemField(newID, "n") + " *" + copyWord + '*');
                }
                refreshCurrentItemCaches();
                QByteArray linkStation;
                for (const auto& [kind, links] : kept)
                    setItemLinks(linkStation, newID, cls, kind, &links, false);
            }
        }
    }
    return newID;
}

bool TMiniDB::copyLinksAndCounts(int64_t source, int64_t target) {
    if (source < 1 || target < 1 || source == target) return false;
    const int64_t targetSystem = getItemKeySystem(target);
    if (targetSystem != 0 && targetSystem != getItemKeySystem(source)) return false;
    const TAccessTicket access = lockAccess();
    if (!access) return false;
    reloadDB();
    TUpdateBracket bracket(*this);
    const int64_t sourceSystem = getItemKeySystem(source);
    if (sourceSystem != 0) setItemKeySystem(target, sourceSystem);
    const int32_t sourceTotal = getItemFieldInt(source, "total");
    if (sourceTotal > 0 && getItemFieldInt(target, "total") == 0) {
        const int64_t count = int64_t(sourceTotal) + getItemFieldInt(target, "cnt");
        setItemFieldInt(target, "total", sourceTotal);
        setItemField(target, "cnt", QByteArray::number(count));
    }
    const int targetClass = getItemClass(target);
    bool ok = true;
    for (int kind : {int(rcDoor), int(rcCylinder), int(rcGroup)}) {
        TItemList links;
        getItemLinks(source, kind, links);
        QByteArray station;
        if (!setItemLinks(station, target, targetClass, kind, &links, false)) ok = false;
    }
    return ok;
}

QByteArray TMiniDB::storedGUIDOf(int64_t id) const {
    const QByteArray stored = peekRawField(id, "GUID");
    return stored.isEmpty() ? stored : decodeStoredValue(stored);
}

int64_t TMiniDB::findItemByGUID(const QByteArray& guid, int cls) {
    if (guid.isEmpty() || !m_haveLines) return 0;
    const qsizetype dot = guid.indexOf('.');
    if (dot > 0) {
        bool ok = false;
        const qlonglong hinted = guid.left(dot).toLongLong(&ok, 16);
        if (ok && hinted > 0 && hinted < indexSize() && lineOfItem(hinted) >= 0 &&
            storedGUIDOf(hinted) == guid)
            return hinted;
    }
    for (int64_t id = 1; id < indexSize(); ++id) {
        if (lineOfItem(id) < 0 || (cls != 0 && classOfItem(id) != cls)) continue;
        if (storedGUIDOf(id) == guid) return id;
    }
    return 0;
}

int64_t TMiniDB::importItemByGUID(int cls, const QByteArray& guid, const TStringList& fields) {
    const TAccessTicket access = lockAccess();
    if (!access) return 0;
    reloadDB();
    TUpdateBracket bracket(*this);
    int64_t id = findItemByGUID(guid, cls);
    if (id == 0) {
        id = newItem(cls);
        if (id > 0) setItemField(id, "GUID", guid);
    }
    if (id > 0) replaceItemFields(fields, id);
    return id;
}

bool TMiniDB::replaceItemFields(const TStringList& fields, int64_t id) {
    if (fields.isEmpty() || id < 1) return false;
    const TAccessTicket access = lockAccess();
    if (!access) return false;
    reloadDB();
    if (!ensureCurrent(id)) return false;
    const TItemReservation reservation = reserveItems(idEntries({id}));
    if (!reservation) return false;
    auto keyOf = [](const QByteArray& line) {
        const qsizetype eq = line.indexOf('=');
        return QByteArrayView(line).first(eq < 0 ? 0 : eq);
    };
    QByteArrayList next;
    next.reserve(fields.count() + 3);
    next.append("i=" + bufferValue("i"));
    next.append("c=" + bufferValue("c"));
    const QByteArray guid = bufferValue("GUID");
    if (!guid.isEmpty()) next.append("GUID=" + guid);
    for (int i = 0; i < fields.count(); ++i) {
        const QByteArray line = fields.get(i);
        const QByteArrayView key = keyOf(line);
        if (line.isEmpty() || isKey(key, "i") || isKey(key, "c") || isKey(key, "GUID") ||
            linkKindOfLine(line) >= 0)
            continue;
        next.append(line);
    }
    for (const QByteArray& line : m_buffer)
        if (linkKindOfLine(line) >= 0 && line.size() > line.indexOf('=') + 1) next.append(line);
    m_buffer = std::move(next);
    m_currentChanged = true;
    syncIndexFromBuffer("v");
    refreshCurrentItemCaches();
    flushCacheAndSaveDB();
    return true;
}

} // namespace clavora
