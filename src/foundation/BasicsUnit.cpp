/*
 * Gives the rest of the program its text, number and logging helpers: code-page decoding, strict
 * number reading, trimming, case change, UTF-8 checks, comma text and a list of status messages.
 * Templates over char and QChar hold the shared rules once, so the byte and wide variants behave
 * alike. A message enters through addMsg, gets its number and moment once, goes into its own list
 * and, where that list copies, into the global list too. The running number and the global list
 * are the file's only changing state; the global list is built on first use, and both can be
 * reset.
 */
#include "foundation/BasicsUnit.h"

#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/Win1252.h"

#include "foundation/ProcessUtilsUnit.h"
#include "platform/GlobalResets.h"

#include <QtEndian>
#include <cstring>
#include <limits>
#include <new>

namespace clavora {

// ---------------------------------------------------------------------------------------------
// Code pages

uint16_t ansiCodePage() {
    // A constant rather than a question to the operating system, so the same bytes decode alike on
    // machines that are set up differently.
    return kCpAnsi;
}
uint16_t defaultSystemCodePage() {
    return kCpAnsi;
}

// kCpAcp only means "the default page", so it is replaced by the concrete one before decoding.
// Other values, kCpRaw included, go to the decoder as given.
QString decodeCodePage(const QByteArray& bytes, uint16_t codePage) {
    return platform::codePageToUnicode(bytes, codePage == kCpAcp ? defaultSystemCodePage() : codePage);
}

// ---------------------------------------------------------------------------------------------
// Status message list

namespace {
// One counter for all lists, raised before it is used: after a reset to 0 the next message is
// number 1.
uint32_t g_runningNumber = 0;
std::unique_ptr<TStatusMsgList> g_globalStatusList;
} // namespace

// The parts have different encodings: Where is Windows-1252, FileName is UTF-8, and Detail goes
// through toWide. The separators are written even around empty parts, so an entry without a file
// name ends in a blank.
QString TStatusEntry::toLine() const {
    // Kept as UTC (cheap to take); shown in local time.
    QString line = Moment.toLocalTime().toString(QStringLiteral("yyyy-MM-dd hh.mm,ss"));
    line += QLatin1String("  ");
    line += platform::fromWin1252(Where);
    line += QLatin1String(": ");
    line += QString::number(static_cast<int32_t>(Code));
    line += QLatin1Char(' ');
    line += toWide(Detail);
    line += QLatin1Char(' ');
    line += QString::fromUtf8(FileName);
    return line;
}

// Copying is done by the addMsg family; append puts an entry into this list alone, whatever the
// flag says.
TStatusMsgList::TStatusMsgList(bool copyToGlobal) : m_copyToGlobal(copyToGlobal) {}
TStatusMsgList::~TStatusMsgList() = default;

namespace {
// Every warning and error stays until the list ends. Information entries (info and note) come
// one per record a long run writes back: the newest kMaxStatusInfoEntries stay, and up to
// kStatusInfoSlack and a thousand more until the list is next trimmed. What was let go is counted in one
// entry ("n older information entries are no longer kept") where the oldest of them stood.
constexpr size_t kMaxStatusInfoEntries = 10000;
constexpr size_t kStatusInfoSlack = 2048;
const QByteArray kDroppedWhere = QByteArrayLiteral("TStatusMsgList");
const QByteArray kDroppedText = QByteArrayLiteral(" older information entries are no longer kept");

// The count entry carries no mark of its own. It is known by its Where and by the end of its
// Detail, so both texts must stay exactly what append writes, or the next trim takes the count for
// an ordinary entry and the earlier total is lost.
bool isDroppedCount(const TStatusEntry& e) {
    return e.Where == kDroppedWhere && e.Detail.bytes.endsWith(kDroppedText);
}
} // namespace

// Takes ownership of the entry. Trimming can destroy information entries and rewrite one of them,
// so a pointer obtained earlier from entry() or toStrings() must not be kept across an append.
void TStatusMsgList::append(std::unique_ptr<TStatusEntry> e) {
    // This only rises. Trimming does not recompute it.
    if (e->Level > m_highestLevel) m_highestLevel = e->Level;
    m_entries.push_back(std::move(e));
    // Trimmed now and then, once the room above the kept ones is used: one pass over the list
    // every thousand or more entries keeps the cost per entry small.
    if (m_entries.size() < kMaxStatusInfoEntries + kStatusInfoSlack || m_entries.size() % 1024 != 0) return;
    // First reached at 12288 entries, the first multiple of 1024 that is not below 10000 + 2048.
    // Warnings add to that size but not to infos, so a list full of warnings can come this far
    // with nothing to drop.
    size_t infos = 0;
    uint64_t droppedBefore = 0;
    for (const auto& entry : m_entries) {
        // Tested before the level: the count entry is itself at slInfo and would otherwise be
        // counted as a message. Its leading number is the total of the earlier trims.
        if (isDroppedCount(*entry))
            droppedBefore = entry->Detail.bytes.left(entry->Detail.bytes.size() - kDroppedText.size()).toULongLong();
        else if (entry->Level < slWarning)
            ++infos;
    }
    if (infos <= kMaxStatusInfoEntries) return;
    // With 12288 information entries drop is 2288, and 10001 entries remain with the count. The
    // next trim, again at 12288, finds 12287 of them, drops 2287, and the count then reads 2288 +
    // 2287 = 4575.
    size_t drop = infos - kMaxStatusInfoEntries;
    const uint64_t dropped = droppedBefore + drop;
    // The count stands where the oldest entry let go stood (with its number and moment).
    std::vector<std::unique_ptr<TStatusEntry>> kept;
    kept.reserve(m_entries.size() - drop + 1);
    // Points at the entry itself, which stays in place while its owning pointer moves from
    // m_entries to kept.
    TStatusEntry* count = nullptr;
    for (auto& entry : m_entries) {
        const bool isCount = isDroppedCount(*entry);
        // The list runs from oldest to newest, so information entries go until drop reaches 0 and
        // the newest ones pass. Warnings and errors pass at any point.
        if (!isCount && (drop == 0 || entry->Level >= slWarning)) {
            kept.push_back(std::move(entry));
            continue;
        }
        if (!isCount) --drop;
        // The first entry let go, or an earlier count, lives on as the new count. Later ones stay
        // behind in m_entries and are freed when it is replaced below.
        if (count) continue;
        count = entry.get();
        kept.push_back(std::move(entry));
    }
    // count is set by now: drop was at least 1, so the loop met at least one entry to let go.
    // Number and Moment are left as they were.
    count->Level = slInfo;
    count->Code = rOk;
    count->Where = kDroppedWhere;
    count->Detail = TCodePageString(QByteArray::number(static_cast<qulonglong>(dropped)) + kDroppedText, kCpAnsi);
    count->FileName.clear();
    m_entries = std::move(kept);
}

void TStatusMsgList::addMsg(int32_t level, TStandardResult code, const QByteArray& where,
                            const TCodePageString& detail, const QString& fileName) {
    addMsgOfUtf8File(level, code, where, detail, fileName.toUtf8());
}

// Builds the entry once and duplicates it for the global list, so both copies carry the same
// number and moment and can be matched.
void TStatusMsgList::addMsgOfUtf8File(int32_t level, TStandardResult code, const QByteArray& where,
                                      const TCodePageString& detail, const QByteArray& fileNameUtf8) {
    auto e = std::make_unique<TStatusEntry>();
    e->Owner = this;
    e->Number = ++g_runningNumber;
    e->Moment = platform::currentClock().utcNow();
    e->Where = where;
    e->Detail = detail;
    e->FileName = fileNameUtf8;
    e->Level = level;
    e->Code = code;
    std::unique_ptr<TStatusEntry> copy;
    if (m_copyToGlobal) {
        TStatusMsgList* global = globalStatusList();
        // The global list is itself created with copying on. Without this test each message sent
        // straight to it would be stored there twice.
        if (global != this) {
            // Made before append takes e over, because e is empty after the move.
            copy = std::make_unique<TStatusEntry>(*e);
            copy->Owner = global;
        }
    }
    append(std::move(e));
    if (copy) {
        // The owner is read out first, so the call does not depend on copy while copy is being
        // handed over.
        TStatusMsgList* owner = copy->Owner;
        owner->append(std::move(copy));
    }
}

void TStatusMsgList::addMsg_noDetail(int32_t level, TStandardResult code, const QByteArray& where) {
    addMsg(level, code, where, TCodePageString(), QString());
}

// Appends to whatever target and objects already hold. Lines and pointers line up by index only if
// both had the same length before. The pointers still belong to the list, and the result counts
// this list's entries, not the lines in target.
int TStatusMsgList::toStrings(QStringList& target, std::vector<const TStatusEntry*>* objects) const {
    target.reserve(target.size() + count());
    if (objects) objects->reserve(objects->size() + m_entries.size());
    for (const auto& e : m_entries) {
        target.append(e->toLine());
        if (objects) objects->push_back(e.get());
    }
    return count();
}

// An index outside the list gives nullptr rather than an error. The entry stays owned by the list.
const TStatusEntry* TStatusMsgList::entry(int index) const {
    if (index < 0 || index >= count()) return nullptr;
    return m_entries[static_cast<size_t>(index)].get();
}

// A null list drops the message, so callers can pass on an optional list without testing it.
void addMsg(TStatusMsgList* list, int32_t level, TStandardResult code, const QByteArray& where,
            const TCodePageString& detail, const QString& fileName) {
    if (list) list->addMsg(level, code, where, detail, fileName);
}

void addMsg_noDetail(TStatusMsgList* list, int32_t level, TStandardResult code, const QByteArray& where) {
    if (list) list->addMsg_noDetail(level, code, where);
}

int toStrings(const TStatusMsgList* list, QStringList* target) {
    if (!list || !target) return 0;
    return list->toStrings(*target);
}

TStatusMsgList* globalStatusList() {
    if (!g_globalStatusList) g_globalStatusList = std::make_unique<TStatusMsgList>(true);
    return g_globalStatusList.get();
}

// Destroys the old list with its entries. Pointers taken from globalStatusList() before this must
// be fetched again.
void resetGlobalStatusList() {
    g_globalStatusList = std::make_unique<TStatusMsgList>(true);
}

uint32_t statusRunningNumber() {
    return g_runningNumber;
}
void resetStatusRunningNumber(uint32_t value) {
    g_runningNumber = value;
}

// ---------------------------------------------------------------------------------------------
// Growable wide-text builder

void TLongUnicodeString::reserveFor(qsizetype k) {
    // m_buf is kept m_capacity long, and only its first m_used characters are text. Growth adds
    // the step on top of the requested length, so the room suffices for any k, and a larger step
    // means fewer reallocations.
    if (m_used + k > m_capacity) {
        m_capacity = static_cast<int32_t>(m_capacity + m_growthStep + k);
        m_buf.resize(m_capacity);
    }
}

// chars must not point into this builder's own buffer, because reserveFor may move that buffer
// before the copy is made.
void TLongUnicodeString::add(const QChar* chars, qsizetype count) {
    if (count <= 0) return;
    reserveFor(count);
    std::memcpy(static_cast<void*>(m_buf.data() + m_used), chars, static_cast<size_t>(count) * sizeof(QChar));
    m_used += static_cast<int32_t>(count);
}

void TLongUnicodeString::add(const QString& text) {
    add(text.constData(), text.size());
}
void TLongUnicodeString::add(QChar c) {
    add(&c, 1);
}

// Reads the units as little-endian on any machine and from any address, aligned or not. An odd
// last byte is ignored: 5 bytes add 2 characters. Null bytes add nothing.
void TLongUnicodeString::addUtf16Bytes(const char* bytes, qsizetype count) {
    const qsizetype units = bytes ? count / 2 : 0;
    if (units <= 0) return;
    reserveFor(units);
    QChar* dst = m_buf.data() + m_used;
    for (qsizetype i = 0; i < units; ++i) dst[i] = QChar(qFromLittleEndian<char16_t>(bytes + 2 * i));
    m_used += static_cast<int32_t>(units);
}

// Cuts the spare room off first, since everything behind m_used is filler. The result shares the
// buffer until one side changes, and the next add has to grow again, so calling this between adds
// is costly.
QString TLongUnicodeString::getText() {
    m_buf.resize(m_used);
    m_capacity = m_used;
    return m_buf;
}

void TLongUnicodeString::clear() {
    m_buf.clear();
    m_used = 0;
    m_capacity = 0;
}

// Only the length moves. The characters stay in the buffer and are overwritten by the next add; an
// n beyond the text empties it.
void TLongUnicodeString::dropLast(int32_t n) {
    if (n <= 0) return;
    m_used = n >= m_used ? 0 : m_used - n;
}

QString getText(TLongUnicodeString* s) {
    return s ? s->getText() : QString();
}
void clear(TLongUnicodeString* s) {
    if (s) s->clear();
}

// ---------------------------------------------------------------------------------------------
// Numbers

namespace {

// The cast to unsigned matters where char is signed: byte 0xE4 must read as 228, not as a negative
// number that would pass for a blank in isBlankUnit.
template <class C> unsigned unit(C c) {
    if constexpr (std::is_same_v<C, QChar>)
        return c.unicode();
    else
        return static_cast<unsigned char>(c);
}

// Reads a leading number and stops quietly at the first character that is not a digit: "12ab"
// gives 12 without error. Blanks and "+" are not accepted. error is true from the start and
// cleared only on success, so each early return reports failure with 0.
template <class C> int64_t parseInt64T(const C* p, qsizetype count, bool& error) {
    error = true;
    if (!p || count <= 0) return 0;
    qsizetype i = 0;
    const bool neg = unit(p[0]) == '-';
    if (neg) i = 1;
    uint64_t v = 0;
    int digits = 0;
    for (; i < count; ++i) {
        const unsigned c = unit(p[i]);
        if (c < '0' || c > '9') break;
        // 19 digits stay below 2^64, so v cannot wrap before the limit test. Leading zeros count
        // too: twenty zeros are an error.
        if (++digits > 19) return 0;
        v = v * 10 + (c - '0');
    }
    if (digits == 0) return 0;
    // The negative side reaches one further: -9223372036854775808 is valid, while the same digits
    // without the sign are not.
    const uint64_t limit = neg ? uint64_t(1) << 63 : (uint64_t(1) << 63) - 1;
    if (v > limit) return 0;
    error = false;
    if (!neg) return static_cast<int64_t>(v);
    // The smallest value is returned directly because 2^63 does not fit a signed 64-bit number and
    // so cannot be negated.
    return v == (uint64_t(1) << 63) ? std::numeric_limits<int64_t>::min() : -static_cast<int64_t>(v);
}

// Whole-text decimal: leading blanks, an optional sign, digits, nothing after.
template <class C> bool readDecimal(const C* p, qsizetype n, int64_t& out) {
    qsizetype i = 0;
    while (i < n && unit(p[i]) == ' ') ++i;
    if (i < n && unit(p[i]) == '+') ++i;
    if (i >= n) return false;
    // Needed because parseInt64T accepts a number followed by other text. Here "12a", and "12"
    // with a trailing blank, are refused.
    for (qsizetype k = (unit(p[i]) == '-') ? i + 1 : i; k < n; ++k)
        if (unit(p[k]) < '0' || unit(p[k]) > '9') return false;
    bool err = false;
    out = parseInt64T(p + i, n - i, err);
    return !err;
}

int hexDigit(unsigned c) {
    if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
    return -1;
}

// No characters give 0. A foreign character, a null pointer or more than 8 digits give 0xFFFFFFFF,
// which is also the value of the valid text FFFFFFFF. "1A" runs 1, then 1 * 16 + 10 = 26; eight
// digits fill the 32 bits exactly.
template <class C> uint32_t hexCharsT(const C* p, qsizetype count) {
    if (count < 1) return 0;
    if (!p || count > 8) return 0xFFFFFFFFu;
    uint32_t v = 0;
    for (qsizetype i = 0; i < count; ++i) {
        const int d = hexDigit(unit(p[i]));
        if (d < 0) return 0xFFFFFFFFu;
        v = (v << 4) | static_cast<uint32_t>(d);
    }
    return v;
}

// Every code up to 32 is a blank, so tabs, line ends and zero characters are trimmed as well. A
// no-break space (160) is not.
template <class S> bool isBlankUnit(const S& s, qsizetype i) {
    return unit(s[i]) <= 32;
}

} // namespace

int64_t parseInt64Chars(const char* chars, qsizetype count, bool& error) {
    return parseInt64T(chars, count, error);
}
int64_t parseInt64Chars(const QChar* chars, qsizetype count, bool& error) {
    return parseInt64T(chars, count, error);
}

// Text that is no number and the text "-1" give the same result, so this suits values that are not
// negative.
int64_t strToInt64OrMinus1(const QByteArray& s) {
    int64_t v = 0;
    return readDecimal(s.constData(), s.size(), v) ? v : -1;
}

// Values outside 0..255 become 0 rather than being cut to their low byte: "256" and "-1" both give
// 0.
uint8_t strToByteOr0(const QByteArray& s) {
    int64_t v = 0;
    if (!readDecimal(s.constData(), s.size(), v) || v < 0 || v > 255) return 0;
    return static_cast<uint8_t>(v);
}

int32_t strToIntOr0W(const QString& s) {
    int64_t v = 0;
    if (!readDecimal(s.constData(), s.size(), v) || v < std::numeric_limits<int32_t>::min() ||
        v > std::numeric_limits<int32_t>::max())
        return 0;
    return static_cast<int32_t>(v);
}

uint32_t hexCharsToUInt32(const char* chars, qsizetype count) {
    return hexCharsT(chars, count);
}
uint32_t hexCharsToUInt32(const QChar* chars, qsizetype count) {
    return hexCharsT(chars, count);
}

// Either digit being invalid gives -1, which no pair can produce. "4F" gives 4 * 16 + 15 = 79.
int hexPairToByte(char16_t hi, char16_t lo) {
    const int h = hexDigit(hi);
    const int l = hexDigit(lo);
    return (h < 0 || l < 0) ? -1 : h * 16 + l;
}

// Takes five bits at a time from the low end and then reverses them. 1000 gives 8, then 31, so the
// text is "V8". The loop runs at least once, which makes 0 the text "0" rather than an empty one.
QByteArray base32Digits(uint64_t value) {
    static const char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUV";
    char buf[13]; // 64 bits are at most 13 digits
    int n = 0;
    do {
        buf[n++] = kDigits[value & 31u];
        value >>= 5;
    } while (value != 0);
    QByteArray out(n, Qt::Uninitialized);
    for (int i = 0; i < n; ++i) out[i] = buf[n - 1 - i];
    return out;
}

// The reverse of base32Digits, with an optional minus that is reported apart: value is the
// magnitude. Lower-case letters are refused. On failure value is 0, though negative may already be
// set.
bool readBase32Digits(QByteArrayView text, int maxDigits, uint64_t& value, bool& negative) {
    value = 0;
    negative = !text.isEmpty() && text[0] == '-';
    const qsizetype first = negative ? 1 : 0;
    const qsizetype digits = text.size() - first;
    if (digits < 1 || digits > maxDigits) return false;
    uint64_t v = 0;
    for (qsizetype i = first; i < text.size(); ++i) {
        const char c = text[i];
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'A' && c <= 'V')
            d = c - 'A' + 10;
        else
            return false;
        // Up to 12 digits need at most 60 bits. A caller that allows 13 must expect a first digit
        // of at most F, since a larger one has bits shifted out at the top.
        v = (v << 5) | static_cast<uint64_t>(d);
    }
    value = v;
    return true;
}

QString trimBlanksW(const QString& s) {
    qsizetype b = 0, e = s.size();
    while (b < e && isBlankUnit(s, b)) ++b;
    while (e > b && isBlankUnit(s, e - 1)) --e;
    return (b == 0 && e == s.size()) ? s : s.mid(b, e - b);
}

// Accepts "100" or "100-250", the latter giving 100, 250 and firstLen 3. firstLen is the length of
// the first number as typed, so "007-012" gives 3 and leading zeros can be restored. A refusal
// leaves the outputs untouched, and the order of the two ends is not checked.
bool parseNumberRange(const QString& text, int64_t& first, int64_t& last, int& firstLen) {
    const QString t = trimBlanksW(text);
    qsizetype dash = -1;
    bool digit = false;
    for (qsizetype i = 0; i < t.size(); ++i) {
        const char16_t c = t[i].unicode();
        if (c >= '0' && c <= '9') {
            digit = true;
        } else if (c == '-') {
            // A dash in front is the sign of the first number, not the separator: "-5-7" means -5
            // to 7.
            if (i == 0) continue;
            if (dash >= 0) return false;
            dash = i;
        } else {
            return false;
        }
    }
    // Turns away an empty text and one made only of dashes.
    if (!digit) return false;
    if (dash < 0) {
        first = last = strToInt64OrMinus1(t.toLatin1());
        firstLen = static_cast<int>(t.size());
    } else {
        const QString a = trimBlanksW(t.left(dash));
        const QString b = trimBlanksW(t.mid(dash + 1));
        first = strToInt64OrMinus1(a.toLatin1());
        // An end without digits reads as -1: "5-" succeeds with first 5 and last -1, which the
        // caller has to handle.
        last = strToInt64OrMinus1(b.toLatin1());
        firstLen = static_cast<int>(a.size());
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Cutting and trimming

QByteArray leftStr(const QByteArray& s, qsizetype n) {
    if (n <= 0) return QByteArray();
    return n >= s.size() ? s : s.left(n);
}
QByteArray leftStr4(const QByteArray& s) {
    return leftStr(s, 4);
}
QString leftStrW(const QString& s, qsizetype n) {
    if (n <= 0) return QString();
    return n >= s.size() ? s : s.left(n);
}

// The counterpart of leftStr: for any n, leftStr(s, n) followed by dropLeft(s, n) is s again. A
// count of 0 or less therefore drops nothing here and keeps nothing there.
QByteArray dropLeft(const QByteArray& s, qsizetype n) {
    if (n <= 0) return s;
    return n >= s.size() ? QByteArray() : s.mid(n);
}
QString dropLeftW(const QString& s, qsizetype n) {
    if (n <= 0) return s;
    return n >= s.size() ? QString() : s.mid(n);
}
void dropLeftInPlace(QByteArray& s, qsizetype n) {
    if (n <= 0) return;
    if (n >= s.size())
        s.clear();
    else
        s.remove(0, n);
}

// p counts from 1: position 3 of "abcd" gives "cd". Anything up to 1 gives the whole text.
QByteArray copyFromPos(const QByteArray& s, qsizetype p) {
    return dropLeft(s, p - 1);
}
QByteArray dropFirstChar(const QByteArray& s) {
    return dropLeft(s, 1);
}
QString dropFirstCharW(const QString& s) {
    return dropLeftW(s, 1);
}

QByteArray trimBlanks(const QByteArray& s) {
    qsizetype b = 0, e = s.size();
    while (b < e && isBlankUnit(s, b)) ++b;
    while (e > b && isBlankUnit(s, e - 1)) --e;
    if (b == 0 && e == s.size()) return s;
    return b == e ? QByteArray() : s.mid(b, e - b);
}

void trimBlanksInPlace(QByteArray& s) {
    qsizetype b = 0, e = s.size();
    while (b < e && isBlankUnit(s, b)) ++b;
    while (e > b && isBlankUnit(s, e - 1)) --e;
    if (b == 0 && e == s.size()) return;
    if (b == e) {
        s.clear();
        return;
    }
    // The end is cut first, because e is counted from the old start and would be wrong once the
    // front is removed.
    s.truncate(e);
    s.remove(0, b);
}

QString trimRightW(const QString& s) {
    qsizetype e = s.size();
    while (e > 0 && s[e - 1].unicode() < 33) --e;
    return e == s.size() ? s : s.left(e);
}

bool containsNonBlank(const QByteArray& s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) > 32) return true;
    return false;
}

// Only the right side is trimmed; blanks already in front stay behind the added one. A text of
// blanks gives an empty result, not a lone blank, so results can be joined without gaps.
QByteArray spaceBeforeTrimmed(const QByteArray& s) {
    qsizetype e = s.size();
    while (e > 0 && isBlankUnit(s, e - 1)) --e;
    if (e == 0) return QByteArray();
    QByteArray out;
    out.reserve(e + 1);
    out.append(' ');
    out.append(s.constData(), e);
    return out;
}

QByteArray spaceAround(const QByteArray& s) {
    QByteArray out;
    out.reserve(s.size() + 2);
    out.append(' ');
    out.append(s);
    out.append(' ');
    return out;
}

// An empty prefix matches nothing here, whereas QByteArray::startsWith would answer true.
bool startsWithStr(const QByteArray& prefix, const QByteArray& text) {
    return !prefix.isEmpty() && text.startsWith(prefix);
}

// Positions count from 1 and 0 means not found. start is the last position looked at: '.' in
// "a.b.c" from 3 gives 2. A start beyond the text means its end.
qsizetype lastCharPos(char c, const QByteArray& text, qsizetype start) {
    if (start > text.size()) start = text.size();
    for (qsizetype i = start; i >= 1; --i)
        if (text[i - 1] == c) return i;
    return 0;
}

qsizetype lastWideCharPos(QChar c, const QString& text, qsizetype start) {
    if (start > text.size()) start = text.size();
    for (qsizetype i = start; i >= 1; --i)
        if (text[i - 1] == c) return i;
    return 0;
}

// start limits where a match may begin, not where it ends. "ab" in "abab" is found at 3 from the
// end, and at 1 from start 2.
qsizetype lastPosBefore(const QByteArray& part, const QByteArray& text, qsizetype start) {
    const qsizetype plen = part.size();
    if (plen == 0 || plen > text.size()) return 0;
    const qsizetype maxStart = text.size() - plen + 1;
    // Keeps the comparison inside the text: a match cannot begin where fewer than plen bytes are
    // left.
    if (start > maxStart) start = maxStart;
    for (qsizetype i = start; i >= 1; --i)
        if (std::memcmp(text.constData() + i - 1, part.constData(), static_cast<size_t>(plen)) == 0) return i;
    return 0;
}

namespace {
constexpr qsizetype kSortDigits = 7;

// Pads each run of digits to 7 places so that plain text order follows the numbers: "A2" becomes
// "A0000002" and sorts before "A0000012", whereas "A12" would sort before "A2". Runs of 7 digits
// or more stay as they are.
template <class S, class Ch> S padDigitRunsT(const S& s) {
    S out;
    out.reserve(s.size() + kSortDigits);
    qsizetype i = 0;
    const qsizetype n = s.size();
    while (i < n) {
        const unsigned c = unit(s[i]);
        if (c < '0' || c > '9') {
            out.append(s[i]);
            ++i;
            continue;
        }
        qsizetype e = i;
        while (e < n && unit(s[e]) >= '0' && unit(s[e]) <= '9') ++e;
        for (qsizetype k = e - i; k < kSortDigits; ++k) out.append(Ch('0'));
        out.append(s.mid(i, e - i));
        i = e;
    }
    return out;
}
} // namespace

QString padDigitRunsForSort(const QString& s) {
    return padDigitRunsT<QString, QChar>(s);
}
QByteArray padDigitRunsForSort(const QByteArray& s) {
    return padDigitRunsT<QByteArray, char>(s);
}

// ---------------------------------------------------------------------------------------------
// Case

namespace {

bool hasHighByte(const QByteArray& s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) > 127) return true;
    return false;
}

// Each byte through Unicode's simple case mapping; a byte whose counterpart is missing in
// Windows-1252 stays as it is.
QByteArray win1252Case(const QByteArray& s, bool upper) {
    QByteArray out(s.size(), Qt::Uninitialized);
    char* dst = out.data();
    for (qsizetype i = 0; i < s.size(); ++i) {
        const unsigned char b = static_cast<unsigned char>(s[i]);
        // The way through Unicode is needed because upper and lower forms do not lie a fixed
        // distance apart in Windows-1252: 0xFF becomes 0x9F in upper case. The micro sign 0xB5 has
        // its capital outside the page and stays.
        const QChar c(platform::win1252ToUnicode(b));
        const int mapped = platform::unicodeToWin1252((upper ? c.toUpper() : c.toLower()).unicode());
        dst[i] = static_cast<char>(mapped < 0 ? b : mapped);
    }
    return out;
}

// Changes ASCII letters in [lo, hi] by delta, detaching only at the first change.
void asciiCaseInPlace(QByteArray& s, char lo, char hi) {
    const char* p = s.constData();
    const qsizetype n = s.size();
    qsizetype i = 0;
    while (i < n && (p[i] < lo || p[i] > hi)) ++i;
    if (i == n) return;
    // data() gives s a buffer of its own if it was shared. Texts with nothing to change returned
    // above and go on sharing.
    char* d = s.data();
    // An ASCII letter differs from its other case in bit 0x20 alone: 0x61 becomes 0x41 and back.
    // Everything before i is known to be unaffected.
    for (; i < n; ++i)
        if (d[i] >= lo && d[i] <= hi) d[i] = static_cast<char>(d[i] ^ 0x20);
}

} // namespace

// Bytes above 127 need the Windows-1252 mapping; pure ASCII takes the quicker way, which copies
// only if a letter changes. The input must be Windows-1252, as UTF-8 sequences would be changed
// byte by byte.
QByteArray fastUpperCase(const QByteArray& s) {
    if (hasHighByte(s)) return win1252Case(s, true);
    QByteArray out = s;
    asciiCaseInPlace(out, 'a', 'z');
    return out;
}

QByteArray fastLowerCase(const QByteArray& s) {
    if (hasHighByte(s)) return win1252Case(s, false);
    QByteArray out = s;
    asciiCaseInPlace(out, 'A', 'Z');
    return out;
}

// Leaves bytes above 127 alone, unlike fastUpperCase, so UTF-8 text stays intact.
void upperCaseAsciiInPlace(QByteArray& s) {
    asciiCaseInPlace(s, 'a', 'z');
}
void lowerCaseAsciiInPlace(QByteArray& s) {
    asciiCaseInPlace(s, 'A', 'Z');
}

// ---------------------------------------------------------------------------------------------
// Memory

namespace {
// Larger requests are refused before they reach the allocator.
constexpr qsizetype kMaxByteArrayLength = std::numeric_limits<qsizetype>::max() / 4;

void noteOutOfMemory() {
    setOutOfMemoryFlag();
}
} // namespace

// Turns a failed allocation into false instead of an exception. The out-of-memory flag is set for
// an excessive or failed request, but not for a negative length. Bytes gained by growing are not
// initialised, so the caller must fill them.
bool trySetLength(QByteArray& s, qsizetype length) {
    if (length < 0) return false;
    if (length > kMaxByteArrayLength) {
        noteOutOfMemory();
        return false;
    }
    try {
        s.resize(length);
    } catch (const std::bad_alloc&) {
        noteOutOfMemory();
        return false;
    }
    return true;
}

bool trySetLengthUtf8(QByteArray& s, qsizetype length) {
    return trySetLength(s, length);
}

namespace {
// The writes go through volatile because a compiler may drop plain writes to memory that is not
// read again before it is released.
void zeroBytes(void* p, size_t n) {
    volatile unsigned char* v = static_cast<volatile unsigned char*>(p);
    for (size_t i = 0; i < n; ++i) v[i] = 0;
}
} // namespace

void wipeAndClear(QByteArray& s) {
    // Wiped only when nobody shares the buffer: data() on a shared one would make a copy and zero
    // that instead. Other holders thus keep their text, and its memory is not wiped here.
    if (!s.isEmpty() && s.isDetached()) zeroBytes(s.data(), static_cast<size_t>(s.size()));
    s.clear();
}

void wipeAndClear(QString& s) {
    if (!s.isEmpty() && s.isDetached()) zeroBytes(s.data(), static_cast<size_t>(s.size()) * sizeof(QChar));
    s.clear();
}

// ---------------------------------------------------------------------------------------------
// UTF-8, UTF-16 and ASCII

int utf8Kind(const char* bytes, qsizetype count) {
    // The result is 0 for plain ASCII (also for null or empty input), 1 for well-formed text with
    // multi-byte sequences and 2 for anything else.
    if (!bytes) return 0;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes);
    bool multi = false;
    qsizetype i = 0;
    while (i < count) {
        const unsigned char b = p[i];
        if (b < 0x80) {
            ++i;
            continue;
        }
        qsizetype follow;
        // The top bits of the first byte give the number of following bytes: 0xC3 announces one,
        // so C3 A4 is a sequence. A following byte standing alone (0x80..0xBF) fits no case and
        // ends with 2.
        if ((b & 0xE0) == 0xC0)
            follow = 1;
        else if ((b & 0xF0) == 0xE0)
            follow = 2;
        else if ((b & 0xF8) == 0xF0)
            follow = 3;
        else
            return 2;
        // A sequence cut off by the end of the data counts as invalid, so a block must not be
        // split inside a character before it is tested.
        if (count - i - 1 < follow) return 2;
        for (qsizetype k = 1; k <= follow; ++k)
            if ((p[i + k] & 0xC0) != 0x80) return 2;
        multi = true;
        i += follow + 1;
    }
    return multi ? 1 : 0;
}

bool isValidUtf8(const char* bytes, qsizetype count) {
    return utf8Kind(bytes, count) != 2;
}

bool isPlainAscii(const QByteArray& s) {
    return !hasHighByte(s);
}

QString widenBytes(const QByteArray& s) {
    return QString::fromLatin1(s);
}

// One character beyond ASCII empties the whole result instead of being replaced, so for non-empty
// input an empty result means "not ASCII".
QByteArray wideCharsToAscii(const QChar* chars, qsizetype count) {
    if (!chars || count <= 0) return QByteArray();
    QByteArray out(count, Qt::Uninitialized);
    char* d = out.data();
    for (qsizetype i = 0; i < count; ++i) {
        const char16_t c = chars[i].unicode();
        if (c >= 128) return QByteArray();
        d[i] = static_cast<char>(c);
    }
    return out;
}

// An odd number of bytes cannot be UTF-16: out is cleared and false returned.
bool bytesToUnicodeString(const QByteArray& bytes, QString& out) {
    if (bytes.size() % 2 != 0) {
        out.clear();
        return false;
    }
    const qsizetype units = bytes.size() / 2;
    out = QString(units, Qt::Uninitialized);
    QChar* d = out.data();
    const char* p = bytes.constData();
    for (qsizetype i = 0; i < units; ++i) d[i] = QChar(qFromLittleEndian<char16_t>(p + 2 * i));
    return true;
}

// s is replaced by its UTF-8 form only after the decoding worked; on false it is unchanged.
bool bytesAsUtf16ToText(QByteArray& s) {
    QString w;
    if (!bytesToUnicodeString(s, w)) return false;
    s = w.toUtf8();
    return true;
}

// Raw bytes are passed through like UTF-8, since no code page is known for them. Only the others
// are decoded first.
QByteArray toUtf8(const TCodePageString& s) {
    if (s.isUtf8() || s.codePage == kCpRaw) return s.bytes;
    return decodeCodePage(s.bytes, s.codePage).toUtf8();
}

// Changes labels, not bytes, and for all lines or none: the first loop only looks, so one invalid
// line leaves every label as it was. Pure ASCII also gives false, as it does not show which
// encoding is meant.
bool retagUtf8Lines(std::span<TCodePageString> lines) {
    bool anyMulti = false;
    for (const TCodePageString& l : lines) {
        if (l.isUtf8()) continue;
        const int kind = utf8Kind(l.bytes);
        if (kind == 2) return false;
        if (kind == 1) anyMulti = true;
    }
    if (!anyMulti) return false;
    for (TCodePageString& l : lines)
        if (!l.isUtf8()) l.codePage = kCpUtf8;
    return true;
}

// Converts each line by its own code page, which suits lines that retagUtf8Lines did not
// recognise. ASCII lines keep their label because their bytes are the same in UTF-8.
void convertLinesToUtf8(std::span<TCodePageString> lines) {
    for (TCodePageString& l : lines) {
        if (l.isUtf8() || isPlainAscii(l.bytes)) continue;
        // Raw lines are taken as ANSI here: their bytes must become valid UTF-8.
        l.bytes = decodeCodePage(l.bytes, l.codePage).toUtf8();
        l.codePage = kCpUtf8;
    }
}

// ---------------------------------------------------------------------------------------------
// XML, name=value lines, comma text

namespace {
const char* xmlEntity(char16_t c) {
    // A quick way out for most text: the highest character handled below is '>' at 62. A new case
    // above that needs this bound raised.
    if (c >= 63) return nullptr;
    switch (c) {
    case '\'':
        return "&apos;";
    case '>':
        return "&gt;";
    case '<':
        return "&lt;";
    case '&':
        return "&amp;";
    case '"':
        return "&quot;";
    case 0:
        return "&#0;";
    case 10:
        return "&#10;";
    case 13:
        return "&#13;";
    default:
        return nullptr;
    }
}
} // namespace

QString xmlEscapeW(const QString& s) {
    qsizetype len = 0;
    for (QChar c : s) {
        const char* ent = xmlEntity(c.unicode());
        len += ent ? static_cast<qsizetype>(std::strlen(ent)) : 1;
    }
    // Each entity is longer than the one character it replaces, so an equal length proves there is
    // nothing to escape. Text already escaped is escaped again: "&lt;" becomes "&amp;lt;".
    if (len == s.size()) return s;
    QString out;
    out.reserve(len);
    for (QChar c : s) {
        if (const char* ent = xmlEntity(c.unicode()))
            out.append(QLatin1String(ent));
        else
            out.append(c);
    }
    return out;
}

// Sets the first line whose part before the first "=" equals name, ignoring case, and leaves later
// duplicates alone. A replaced line keeps its place but takes the spelling of name given here.
void setStringsValue(QStringList& strings, const QString& name, const QString& value) {
    qsizetype index = -1;
    for (qsizetype i = 0; i < strings.size(); ++i) {
        const QString& line = strings[i];
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0) continue;
        if (QStringView(line).left(eq).compare(name, Qt::CaseInsensitive) == 0) {
            index = i;
            break;
        }
    }
    // An empty value deletes the line, so this never writes "name=" with nothing behind it.
    if (value.isEmpty()) {
        if (index >= 0) strings.removeAt(index);
        return;
    }
    QString line = name + QLatin1Char('=') + value;
    if (index >= 0)
        strings[index] = std::move(line);
    else
        strings.append(std::move(line));
}

// Quotes only where commaTextFields would otherwise split or misread the text, and doubles inner
// quotes: a"b becomes "a""b". An empty text stays empty, without quotes.
QString quoteForCommaText(const QString& s) {
    bool quote = false;
    for (QChar c : s) {
        const char16_t u = c.unicode();
        if (u <= 32 || u == '"' || u == ',') {
            quote = true;
            break;
        }
    }
    if (!quote) return s;
    QString out;
    out.reserve(s.size() + 2);
    out.append(QLatin1Char('"'));
    for (QChar c : s) {
        out.append(c);
        if (c == QLatin1Char('"')) out.append(c);
    }
    out.append(QLatin1Char('"'));
    return out;
}

// Blanks separate fields just as commas do, unless quoted: a "b c",,d gives a, b c, an empty field
// and d.
QStringList commaTextFields(const QString& commaText) {
    // A zero character ends the text, as it does for a comma text list.
    const QChar* p = commaText.constData();
    const QChar* end = p + commaText.size();
    // The loops below rely on this cut. A zero character is neither skipped as a blank nor taken
    // into a field, so the main loop would stand still on it.
    for (const QChar* z = p; z < end; ++z)
        if (z->unicode() == 0) {
            end = z;
            break;
        }
    auto isSpace = [](QChar c) { return c.unicode() >= 1 && c.unicode() <= 32; };
    QStringList fields;
    while (p < end && isSpace(*p)) ++p;
    while (p < end) {
        QString field;
        if (*p == QLatin1Char('"')) {
            ++p;
            while (p < end) {
                if (*p == QLatin1Char('"')) {
                    ++p;
                    // A quote followed by another stands for one quote and falls through to be
                    // added; a single one closes the field. If no closing quote comes, the field
                    // runs to the end of the text.
                    if (p >= end || *p != QLatin1Char('"')) break;
                }
                field.append(*p);
                ++p;
            }
        } else {
            // This may take nothing when a comma stands here, which is how ",," gives an empty
            // field. The comma is then consumed below, so the loop still advances.
            const QChar* b = p;
            while (p < end && p->unicode() > 32 && *p != QLatin1Char(',')) ++p;
            field = QString(b, p - b);
        }
        fields.append(field);
        while (p < end && isSpace(*p)) ++p;
        if (p < end && *p == QLatin1Char(',')) {
            // A comma as the last character is followed by one more, empty field: "a," gives two.
            // The main loop would end before adding it.
            if (p + 1 >= end) fields.append(QString());
            do {
                ++p;
            } while (p < end && isSpace(*p));
        }
    }
    return fields;
}

// Fields that are empty or only blanks are left out, so no double blanks arise between them.
// Blanks inside a quoted field stay.
QString commaTextToBlankSeparated(const QString& commaText) {
    QString out;
    for (const QString& f : commaTextFields(commaText)) {
        const QString t = trimBlanksW(f);
        if (t.isEmpty()) continue;
        if (!out.isEmpty()) out.append(QLatin1Char(' '));
        out.append(t);
    }
    return out;
}

// A single field comes back as it is, without a line end. With several, each ends in CR LF, the
// last included: "a,b" gives two complete lines.
QString commaTextToLines(const QString& commaText) {
    const QStringList fields = commaTextFields(commaText);
    if (fields.size() == 1) return fields.first();
    QString out;
    for (const QString& f : fields) {
        out.append(f);
        out.append(QLatin1String("\r\n"));
    }
    return out;
}

namespace {
// A fresh status list and running number for each test.
const platform::GlobalResetRegistrar g_reset("foundation.BasicsUnit", [] {
    resetGlobalStatusList();
    resetStatusRunningNumber();
});
} // namespace

} // namespace clavora
