/*
 * Keeps an ordered list of byte lines, each tagged with a code page and able to carry an object,
 * offers name=value access to them, and loads and saves them as text files. loadFileToStringlist
 * picks a reader by byte-order mark and requested code page; the reader cuts blocks into lines and
 * hands them over in one go through insertLoadedLines. Saving settles on one encoding for the
 * whole file in writeLinesAsAnsi, which saveToFile_asAnsi wraps with creation, flush, close and
 * clean-up, and the detour variant writes a temporary file first and then renames it. status()
 * puts messages into the global status list beside the return codes.
 */
#include "foundation/SLUnit.h"

#include "foundation/CacheUnit.h"
#include "foundation/DebugUnit.h"
#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/Win1252.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <unistd.h>

namespace clavora {

namespace {

const QByteArray kWhereLoad = "SLUnit.loadFileToStringlist()";
const QByteArray kWhereLoadAnsi = "SLUnit.loadAnsiFileToStringlist()";
const QByteArray kWhereLoadUtf16 = "SLUnit.loadUtf16FileToStringlist()";
const QByteArray kWhereSave = "SLUnit.saveToFile_asAnsi()";
const QByteArray kWhereDetour = "SLUnit.saveToFile_asAnsi_detourTMP()";

// Counted in 16-bit units, so a full block is 63488 bytes in the file.
constexpr int64_t kUtf16BlockUnits = 31744;
// Lies below the 63000 bytes reserved in writeLinesAsAnsi. It is tested after a whole line has
// been appended, so the buffer may pass it by the length of that line.
constexpr int64_t kWriteFlushAt = 61440;
constexpr uint16_t kCpUtf16LE = 1200;

// Changes a-z alone; bytes above 127 pass untouched, so the result does not depend on the code
// page or the locale.
char upperAscii(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}

// Compares bytes as unsigned, so those above 127 sort after ASCII. Ignoring case folds to lower
// case, which puts '_' (95) before every letter; when one text is the beginning of the other, the
// shorter comes first.
int compareAscii(const QByteArray& a, const QByteArray& b, bool caseSensitive) {
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        unsigned char x = static_cast<unsigned char>(a.at(i)), y = static_cast<unsigned char>(b.at(i));
        if (!caseSensitive) {
            if (x >= 'A' && x <= 'Z') x += 32;
            if (y >= 'A' && y <= 'Z') y += 32;
        }
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// Two values are equal when their bytes are, in the same code page, or their characters are.
bool sameText(const TCodePageString& a, const TCodePageString& b) {
    if (a.bytes == b.bytes && (a.effectiveCodePage() == b.effectiveCodePage() || isPlainAscii(a.bytes)))
        return true;
    // Reached when the bytes or their meaning differ: E9 in Windows-1252 and C3 A9 in UTF-8 are
    // the same letter and count as equal.
    return toWide(a) == toWide(b);
}

void status(int32_t level, TStandardResult code, const QByteArray& where,
            const QByteArray& detail = QByteArray(), const QString& fileName = QString()) {
    addMsg(globalStatusList(), level, code, where, TCodePageString(detail), fileName);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TStringList

QByteArray TStringList::get(int index) const {
    return index >= 0 && index < count() ? m_items[index].text.bytes : QByteArray();
}

TCodePageString TStringList::getTagged(int index) const {
    return index >= 0 && index < count() ? m_items[index].text : TCodePageString();
}

uint16_t TStringList::codePage(int index) const {
    return index >= 0 && index < count() ? m_items[index].text.codePage : kCpAcp;
}

QString TStringList::getWide(int index) const {
    return index >= 0 && index < count() ? toWide(m_items[index].text) : QString();
}

void TStringList::put(int index, const TCodePageString& s) {
    if (index < 0 || index >= count()) return;
    if (m_sorted) { // a sorted list keeps its order: the line moves to its place
        // Must be fetched before deleteAt removes the item, or the re-added line would lose its
        // object.
        TObject* obj = m_items[index].object;
        beginUpdate();
        deleteAt(index);
        addObject(s, obj);
        endUpdate();
        return;
    }
    changing();
    m_items[index].text = s;
    changed();
}

void TStringList::insert(int index, const TCodePageString& s, TObject* obj) {
    // An insertion by position could break the order of a sorted list, so the call does nothing
    // there. An index equal to count() is allowed and appends.
    if (m_sorted || index < 0 || index > count()) return;
    insertItem(index, s, obj);
}

void TStringList::move(int curIndex, int newIndex) {
    if (curIndex == newIndex || curIndex < 0 || curIndex >= count() || newIndex < 0 || newIndex >= count())
        return;
    beginUpdate();
    changing();
    // newIndex is the final position, counted after the removal: moving 0 to 2 in A, B, C leaves
    // B, C and then inserts at the end, giving B, C, A.
    Item it = std::move(m_items[curIndex]);
    m_items.erase(m_items.begin() + curIndex);
    m_items.insert(m_items.begin() + newIndex, std::move(it));
    changed();
    endUpdate();
}

int TStringList::compareStrings(const TCodePageString& a, const TCodePageString& b) const {
    // For plain ASCII on both sides the bytes are the characters, so decoding can be skipped;
    // anything else is compared as Unicode text. Both ways honour m_caseSensitive and give -1, 0
    // or 1.
    if (isPlainAscii(a.bytes) && isPlainAscii(b.bytes))
        return compareAscii(a.bytes, b.bytes, m_caseSensitive);
    const int c =
        QString::compare(toWide(a), toWide(b), m_caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

int TStringList::indexOfObject(const TObject* obj) const {
    for (int i = 0; i < count(); ++i)
        if (m_items[i].object == obj) return i;
    return -1;
}

int TStringList::indexOfName(const TCodePageString& name) const {
    for (int i = 0; i < count(); ++i) {
        const TCodePageString& t = m_items[i].text;
        const qsizetype p = t.bytes.indexOf('=');
        // A line without '=' has no name and never matches, not even when its whole text equals
        // the name.
        if (p < 0) continue;
        // The name part keeps the code page of its line, so that it is decoded correctly when it
        // has to be compared as characters.
        if (compareStrings(TCodePageString(t.bytes.left(p), t.codePage), name) == 0) return i;
    }
    return -1;
}

QByteArray TStringList::nameAt(int index) const {
    const QByteArray s = get(index);
    const qsizetype p = s.indexOf('=');
    return p < 0 ? QByteArray() : s.left(p);
}

QByteArray TStringList::valueFromIndex(int index) const {
    const QByteArray s = get(index);
    const qsizetype p = s.indexOf('=');
    // Only the first '=' separates, so "a=b=c" has the name "a" and the value "b=c".
    return p < 0 ? QByteArray() : s.mid(p + 1);
}

QByteArray TStringList::values(const TCodePageString& name) const {
    const int i = indexOfName(name);
    // A missing name and a name with an empty value both give an empty result; indexOfName tells
    // them apart.
    return i < 0 ? QByteArray() : valueFromIndex(i);
}

void TStringList::setValues(const TCodePageString& name, const TCodePageString& value) {
    int i = indexOfName(name);
    // An empty value removes the line instead of leaving "name=", in contrast to
    // TQStringList::setValueX.
    if (value.bytes.isEmpty()) {
        if (i >= 0) deleteAt(i);
        return;
    }
    // The bytes are joined without conversion and tagged with the value's code page, so a name
    // with characters outside ASCII has to come in that same code page.
    const TCodePageString line(name.bytes + '=' + value.bytes, value.codePage);
    if (i < 0)
        add(line);
    else
        put(i, line);
}

void TStringList::setCapacity(int n) {
    // Requests below the current number of lines are ignored, so lines are never cut off.
    if (n < count() || n == m_capacity) return;
    m_capacity = n;
    // m_capacity is the number asked for, while the vector may hold more room; shrink_to_fit is a
    // request that the library is free to ignore.
    if (static_cast<size_t>(n) > m_items.capacity())
        m_items.reserve(static_cast<size_t>(n));
    else
        m_items.shrink_to_fit();
}

void TStringList::addStrings(const TStringList& source) {
    const std::vector<Item> src = source.m_items; // source may be this list
    beginUpdate();
    for (const Item& it : src) addObject(it.text, it.object);
    endUpdate();
}

QByteArray TStringList::text() const {
    qsizetype total = 0;
    // The 2 is for the CR LF that follows every line, the last one included, so the reserved size
    // is exact and the appends need no regrowth.
    for (const Item& it : m_items) total += it.text.bytes.size() + 2;
    QByteArray out;
    out.reserve(total);
    for (const Item& it : m_items) {
        out += it.text.bytes;
        out += "\r\n";
    }
    return out;
}

void TStringList::setText(const QByteArray& text, uint16_t cp) {
    beginUpdate();
    clear();
    const char* p = text.constData();
    const char* end = p + text.size();
    // CR, LF and CR LF each end one line. "a", CR LF, CR LF, "b" gives "a", an empty line and "b",
    // while a break at the very end adds no empty line, which makes this the counterpart of text()
    // for lines free of CR and LF.
    while (p < end) {
        const char* start = p;
        while (p < end && *p != '\n' && *p != '\r') ++p;
        add(TCodePageString(QByteArray(start, p - start), cp));
        if (p < end && *p == '\r') ++p;
        if (p < end && *p == '\n') ++p;
    }
    endUpdate();
}

void TStringList::insertLoadedLines(int index, std::vector<TCodePageString>&& lines) {
    if (lines.empty()) return;
    // An index outside the list is pulled to its nearest end, so the insertion below stays within
    // the vector.
    index = std::clamp(index, 0, count());
    changing();
    const size_t need = m_items.size() + lines.size();
    if (need > static_cast<size_t>(m_capacity)) setCapacity(static_cast<int>(need));
    std::vector<Item> add;
    add.reserve(lines.size());
    // The texts are moved out of lines, and loaded lines start without an object. Collecting them
    // first lets a single insert shift the existing items once instead of once per line.
    for (TCodePageString& s : lines) add.push_back(Item{std::move(s), nullptr});
    m_items.insert(m_items.begin() + index, std::make_move_iterator(add.begin()),
                   std::make_move_iterator(add.end()));
    changed();
}

// ---------------------------------------------------------------------------------------------
// TQStringList

int TQStringList::getCount_safe(const TStringList* list) {
    return list ? list->count() : 0;
}

QByteArray TQStringList::getValue(const TStringList* list, const QByteArray& name) {
    if (!list || name.isEmpty()) return QByteArray();
    // The limit is in bytes: 30 pass, 31 give a debug message and an empty result.
    if (name.size() > 30) {
        DebugMessage(QStringLiteral("Name too long: ") + platform::fromWin1252(name));
        return QByteArray();
    }
    QByteArray key = name;
    upperCaseAsciiInPlace(key);
    // With '=' as part of the key, "AB" cannot match the line "ABC=1", and the value begins right
    // at key.size().
    key += '=';
    for (const Item& it : list->items()) {
        const QByteArray& line = it.text.bytes;
        if (line.size() < key.size()) continue;
        bool match = true;
        // The key is already in upper case, so just the line's side is folded. Letter case is
        // ignored for a-z here whatever the list's own case setting says.
        for (qsizetype i = 0; i < key.size() && match; ++i) match = upperAscii(line.at(i)) == key.at(i);
        if (match) return line.mid(key.size());
    }
    return QByteArray();
}

QByteArray TQStringList::getValue_char(const TStringList* list, char c) {
    if (!list) return QByteArray();
    const char u = upperAscii(c);
    for (const Item& it : list->items()) {
        const QByteArray& line = it.text.bytes;
        // The length test guards the access to the second character; "x=" is a match with an empty
        // value.
        if (line.size() >= 2 && upperAscii(line.at(0)) == u && line.at(1) == '=') return line.mid(2);
    }
    return QByteArray();
}

bool TQStringList::setValueX(TStringList* list, const QByteArray& name, const TCodePageString& value) {
    if (!list || name.isEmpty()) return false;
    const TCodePageString key(name, value.codePage);
    const int i = list->indexOfName(key);
    if (i >= 0) {
        const TCodePageString current(list->valueFromIndex(i), list->codePage(i));
        // False tells the caller that nothing changed. The line then stays exactly as it was,
        // including the letter case of its name.
        if (sameText(current, value)) return false;
        // An empty value for an existing name is kept as "name=", and the name is rewritten as the
        // caller spells it.
        list->put(i, TCodePageString(name + '=' + value.bytes, value.codePage));
        return true;
    }
    // Readers see an absent name and an empty value alike, so no line is added for it.
    if (value.bytes.isEmpty()) return false;
    list->add(TCodePageString(name + '=' + value.bytes, value.codePage));
    return true;
}

bool TQStringList::deleteValue(TStringList* list, const QByteArray& name) {
    if (!list || name.isEmpty()) return false;
    const int i = list->indexOfName(TCodePageString(name));
    if (i < 0) return false;
    list->deleteAt(i);
    return true;
}

void TQStringList::addStrings(const TStringList& source) {
    // Returning before beginUpdate keeps an empty source from opening an update cycle on this
    // list.
    if (source.count() == 0) return;
    const std::vector<Item> src = source.items(); // source may be this list
    beginUpdate();
    // Raises the capacity once for the whole batch, so that the additions below need not grow the
    // list step by step.
    const int need = count() + static_cast<int>(src.size());
    if (need > m_capacity) setCapacity(need);
    for (const Item& it : src) addObject(it.text, it.object);
    endUpdate();
}

void TQStringList::addStrings(TStringList* list, const TStringList* source) {
    if (list && source) list->addStrings(*source);
}

// ---------------------------------------------------------------------------------------------
// Loading

TStandardResult loadAnsiFileToStringlist(TFileHandle& handle, int64_t byteCount, TStringList* list,
                                         uint16_t codePage) {
    if (!list || !handle.isOpen()) {
        status(slFatal, rParametersErr, kWhereLoadAnsi);
        return rParametersErr;
    }
    // Nothing to read, as in a file made of a byte-order mark alone, is a success and leaves the
    // list as it is.
    if (byteCount < 1) return rOk;
    const uint16_t cp = codePage == 0 ? ansiCodePage() : codePage;

    std::vector<TCodePageString> lines;
    TGrowingString carry(kSLReadBlock, cp); // the part of a line left over from earlier blocks
    QByteArray block(static_cast<qsizetype>(std::min(byteCount, kSLReadBlock)), Qt::Uninitialized);
    bool zeros = false, skipLF = false;
    TStandardResult result = rOk;
    int64_t remaining = byteCount;

    // Ends one line. If earlier blocks left a part in carry, the new part is joined to it and
    // carry is emptied for the next line; otherwise the line is copied straight from the block.
    auto takeLine = [&](const char* part, qsizetype len) {
        if (carry.usedLength() > 0) {
            carry.appendBytes(part, len);
            lines.emplace_back(QByteArray(carry.dataPtr(), static_cast<qsizetype>(carry.usedLength())), cp);
            carry.clearKeepBuffer();
        } else {
            lines.emplace_back(QByteArray(part, len), cp);
        }
    };

    while (remaining > 0) {
        const int64_t want = std::min(remaining, kSLReadBlock);
        const int64_t got = handle.read(block.data(), want);
        // The count comes from the file size, so fewer bytes mean a failed read. The unfinished
        // line in carry is dropped, but lines completed before the failure still reach the list
        // below.
        if (got != want) {
            status(slFatal, rFileReadErr, kWhereLoadAnsi,
                   "FileRead() bytes read = " + QByteArray::number(got));
            result = rFileReadErr;
            carry.clearKeepBuffer();
            break;
        }
        remaining -= got;
        const char* b = block.constData();
        // Zero bytes do not stop the loading; the lines keep them, and the caller learns of it
        // through rDataContainsZeros at the end.
        if (std::memchr(b, 0, static_cast<size_t>(got))) zeros = true;
        qsizetype i = 0;
        if (skipLF) {
            // This LF belongs to the CR that closed the previous block; without the skip it would
            // become the first character of the next line.
            if (b[0] == '\n') i = 1;
            skipLF = false;
        }
        while (i < got) {
            // Lines end at CR here, with an LF directly after it swallowed. An LF on its own stays
            // inside its line, unlike in setText.
            const void* cr = std::memchr(b + i, '\r', static_cast<size_t>(got - i));
            if (!cr) {
                carry.appendBytes(b + i, got - i);
                break;
            }
            const qsizetype j = static_cast<const char*>(cr) - b;
            takeLine(b + i, j - i);
            i = j + 1;
            if (i < got) {
                if (b[i] == '\n') ++i;
            } else {
                skipLF = true; // an LF may still open the next block
            }
        }
    }
    // Takes a last line that has no line break. After a final CR carry is empty, so no empty line
    // is added.
    if (result == rOk && carry.usedLength() > 0) takeLine(nullptr, 0);
    // Position 0 puts the file's lines before those the list already holds when the caller did not
    // clear it.
    list->insertLoadedLines(0, std::move(lines));
    if (result == rOk && zeros) result = rDataContainsZeros;
    return result;
}

TStandardResult loadUtf16FileToStringlist(TFileHandle& handle, int64_t byteCount, TStringList* list) {
    if (!list || !handle.isOpen()) {
        status(slFatal, rParametersErr, kWhereLoadUtf16);
        return rParametersErr;
    }
    // An odd last byte is ignored: 7 bytes give 3 units.
    const int64_t units = byteCount / 2;
    if (units < 1) return rOk;

    std::vector<TCodePageString> lines;
    TLongUnicodeString carry(TLongUnicodeString::kDefaultGrowthStep);
    const int64_t blockUnits = std::min(units, kUtf16BlockUnits);
    QByteArray raw(static_cast<qsizetype>(blockUnits * 2), Qt::Uninitialized);
    QString block(static_cast<qsizetype>(blockUnits), Qt::Uninitialized);
    bool zeros = false, skipLF = false;
    TStandardResult result = rOk;
    int64_t remaining = units;

    auto takeLine = [&](const QChar* part, qsizetype len) {
        if (carry.length() > 0) {
            if (len > 0) carry.add(part, len);
            // The list stores bytes, so the UTF-16 text is kept as UTF-8 and tagged that way.
            lines.emplace_back(QString(carry.constData(), carry.length()).toUtf8(), kCpUtf8);
            carry.dropLast(carry.length());
        } else {
            lines.emplace_back(QString(part, len).toUtf8(), kCpUtf8);
        }
    };

    while (remaining > 0) {
        const int64_t want = std::min(remaining, kUtf16BlockUnits);
        const int64_t got = handle.read(raw.data(), want * 2);
        if (got != want * 2) {
            status(slFatal, rFileReadErr, kWhereLoadUtf16,
                   "FileRead() bytes read = " + QByteArray::number(got));
            result = rFileReadErr;
            carry.clear();
            break;
        }
        remaining -= want;
        const auto* r = reinterpret_cast<const unsigned char*>(raw.constData());
        QChar* u = block.data();
        for (int64_t k = 0; k < want; ++k) {
            // Puts the low byte first by hand, so the result does not depend on the machine's byte
            // order: 41 00 becomes 0x0041, the letter A.
            const char16_t c = static_cast<char16_t>(r[2 * k] | (r[2 * k + 1] << 8));
            if (c == 0) zeros = true;
            u[k] = QChar(c);
        }
        qsizetype i = 0;
        if (skipLF) {
            if (u[0] == u'\n') i = 1;
            skipLF = false;
        }
        qsizetype start = i;
        for (; i < want; ++i) {
            if (u[i] != u'\r') continue;
            takeLine(u + start, i - start);
            if (i + 1 < want) {
                if (u[i + 1] == u'\n') ++i;
            } else {
                skipLF = true;
            }
            start = i + 1;
        }
        // Keeps the rest as UTF-16 until its line is complete. A surrogate pair cut by the block
        // boundary is thus whole again before takeLine converts it to UTF-8.
        if (start < want) carry.add(u + start, want - start);
    }
    if (result == rOk && carry.length() > 0) takeLine(nullptr, 0);
    list->insertLoadedLines(0, std::move(lines));
    if (result == rOk && zeros) result = rDataContainsZeros;
    return result;
}

TStandardResult loadFileToStringlist(const QString& fileName, TStringList* list, bool clearFirst,
                                     bool detectBOM, uint16_t codePage) {
    if (!list || fileName.isEmpty()) {
        status(slWarning, rParametersErr, kWhereLoad, QByteArray(), fileName);
        return rParametersErr;
    }
    int64_t size = GetFileSizeByName(fileName);
    if (size < 0) {
        status(slWarning, rFileNotFound, kWhereLoad, "getFileSize64() failed", fileName);
        return rFileNotFound;
    }
    // An empty file is a valid text without lines, so it is settled here without opening it.
    if (size == 0) {
        if (clearFirst) list->clear();
        return rOk;
    }
    TFileHandle h;
    if (!h.open(fileName, platform::FileAccess::Read, platform::FileShare::DenyAll,
                platform::FileCreate::OpenExisting)) {
        status(slError, rCannotOpenFile, kWhereLoad, "FileOpen() failed", fileName);
        return rCannotOpenFile;
    }
    BOMType kind = bomNotTested;
    if (detectBOM) {
        int bomLength = 0;
        kind = DetectBOMOfOpenFile(h, size, bomLength);
        // The list is still untouched at this point, even with clearFirst, since clearing waits
        // until the file is open and its start could be read.
        if (kind == bomFileErr) return rFileReadErr;
        // The readers treat a short read as an error, so the bytes of the mark must not be counted
        // as text.
        size -= bomLength;
    }
    list->beginUpdate();
    if (clearFirst) list->clear();
    // Code page 1200 asks for UTF-16LE but counts only where no mark was found: a file with a
    // UTF-8 mark is still read as UTF-8.
    if (codePage == kCpUtf16LE && (kind == bomNotTested || kind == bomNoBOM)) kind = bomUTF16LE;
    TStandardResult r;
    switch (kind) {
    case bomUTF8:
        // The mark overrules the caller's codePage.
        r = loadAnsiFileToStringlist(h, size, list, kCpUtf8);
        break;
    case bomUTF16LE:
        r = loadUtf16FileToStringlist(h, size, list);
        break;
    default:
        // A single-byte reader cannot make UTF-16 lines: such a file (UTF-16BE mark) reads as ANSI.
        r = loadAnsiFileToStringlist(h, size, list, codePage == kCpUtf16LE ? 0 : codePage);
        break;
    }
    h.close();
    list->endUpdate();
    return r;
}

// ---------------------------------------------------------------------------------------------
// Saving

namespace {

// True when every line can be written in Windows-1252 without losing a character.
bool fitsAnsi(const TStringList& list) {
    for (const TStringList::Item& it : list.items()) {
        const uint16_t cp = it.text.effectiveCodePage();
        // These lines need no decoding: raw bytes are written as they stand, and the other two
        // already are valid Windows-1252.
        if (cp == kCpAnsi || cp == kCpRaw || isPlainAscii(it.text.bytes)) continue;
        if (!platform::isWin1252Encodable(toWide(it.text))) return false;
    }
    return true;
}

// A first line whose Windows-1252 bytes begin like a byte-order mark would be taken for one
// when read back, so such a list needs a mark of its own.
bool firstLineLooksMarked(const TStringList& list) {
    if (list.isEmpty()) return false;
    const TCodePageString& first = list.items().front().text;
    const uint16_t cp = first.effectiveCodePage();
    // Builds the bytes as an ANSI file would hold them, since the test is about what a later
    // reader finds. A first line of ï»¿ becomes EF BB BF, the UTF-8 mark.
    const QByteArray bytes = (cp == kCpAnsi || cp == kCpRaw || isPlainAscii(first.bytes))
                                 ? first.bytes
                                 : platform::toWin1252(toWide(first));
    int markLength = 0;
    return DetectBOM(bytes, markLength) != bomNoBOM;
}

} // namespace

int64_t writeLinesAsAnsi(TFileHandle& handle, const TStringList* list) {
    if (!list || !handle.isOpen()) {
        status(slFatal, rParametersErr, kWhereSave);
        return -1;
    }
    // The choice holds for the whole file: one character outside Windows-1252 in any line turns
    // every line to UTF-8.
    const bool ansi = fitsAnsi(*list) && !firstLineLooksMarked(*list);
    const uint16_t target = ansi ? ansiCodePage() : kCpUtf8;
    TGrowingString buf(62000, target);
    // Reserving before the first write lets a lack of memory show up while the file is still
    // empty.
    if (!buf.reserve(63000)) {
        status(slFatal, rOutOfMemoryErr, kWhereSave);
        return -1;
    }
    // An empty list writes nothing, not even a mark, and 0 counts as success because failure is
    // -1.
    if (list->isEmpty()) return 0;
    if (!ansi) buf.appendRaw(QByteArrayView("\xEF\xBB\xBF", 3)); // UTF-8 byte-order mark
    int64_t total = 0;
    const int n = list->count();
    for (int i = 0; i < n; ++i) {
        const TCodePageString& line = list->items()[i].text;
        const uint16_t cp = line.effectiveCodePage();
        // Bytes already in the target encoding go out unchanged, as do raw bytes, even into a
        // UTF-8 file.
        if (cp == target || cp == kCpRaw || isPlainAscii(line.bytes))
            buf.appendRaw(line.bytes);
        else if (ansi)
            buf.appendRaw(platform::toWin1252(toWide(line)));
        else
            buf.appendRaw(toWide(line).toUtf8());
        buf.appendRaw(QByteArrayView("\r\n", 2));
        // The last line forces a write, so nothing is left in the buffer after the loop.
        if (buf.usedLength() >= kWriteFlushAt || i == n - 1) {
            const int64_t want = buf.usedLength();
            const int64_t put = handle.write(buf.dataPtr(), want);
            // Earlier blocks may already be in the file by now; saveToFile_asAnsi deletes it when
            // it sees the -1.
            if (put != want) {
                status(slFatal, rFileWriteErr, kWhereSave,
                       "FileWrite() bytes written = " + QByteArray::number(put));
                return -1;
            }
            total += put;
            buf.clearKeepBuffer();
        }
    }
    return total;
}

bool saveToFile_asAnsi(const TStringList* list, const QString& fileName) {
    if (!list || fileName.isEmpty()) {
        status(slFatal, rParametersErr, kWhereSave, QByteArray(), fileName);
        return false;
    }
    TFileHandle h;
    if (CreateFileForWriting(fileName, h) != rOk) {
        status(slFatal, rCannotCreateFile, kWhereSave, QByteArray(), fileName);
        return false;
    }
    bool ok = writeLinesAsAnsi(h, list) >= 0;
    if (ok && !h.flush()) {
        status(slError, rFileWriteErr, kWhereSave, "flush failed", fileName);
        ok = false;
    }
    // close() stands first in the condition so that it runs after a failed write too: the file
    // must be closed before it is deleted below. The message is left out if an earlier step has
    // already reported a failure.
    if (!h.close() && ok) {
        status(slError, rFileWriteErr, kWhereSave, "close failed", fileName);
        ok = false;
    }
    if (ok) {
        status(slInfo, rOk, kWhereSave, "File saved: Ok", fileName);
        return true;
    }
    // Reached after a failure only. The incomplete file is removed, after a short pause, so that
    // it is not taken for a good one later.
    platform::currentClock().sleepMs(50);
    if (!DeleteFileWithRetry(fileName))
        status(slError, rCannotDeleteFile, kWhereSave, QByteArray(), fileName);
    return false;
}

bool saveToFile_asAnsi_detourTMP(const TStringList* list, const QString& fileName, bool keepBackup,
                                 TResultRec& rec, int64_t* fileTime) {
    InitResultRec(rec);
    rec.FunctionName = QString::fromLatin1(kWhereDetour);
    if (!list || fileName.isEmpty()) {
        rec.Code = rParametersErr;
        status(slFatal, rParametersErr, kWhereDetour, QByteArray(), fileName);
        return false;
    }
    // Looks for the folder of the target: "/data/a.txt" stops at 5 and gives "/data/", while a
    // bare name ends at -1 and gives an empty folder. With the temporary file in the target's own
    // folder, the rename does not have to cross file systems.
    qsizetype d = fileName.size() - 1;
    while (d >= 0 && !isPathDelimiter(fileName.at(d))) --d;
    QString tmp;
    // The process id in the name keeps two programs saving the same file off each other's
    // temporary file.
    MakeUniqueFileName(tmp, fileName.left(d + 1), QStringLiteral("Tmp") + QString::number(::getpid()) + u'_',
                       QStringLiteral(".tmp"));
    // Until this has succeeded the existing target is not touched, so a failed save leaves the old
    // content in place.
    if (tmp.isEmpty() || !saveToFile_asAnsi(list, tmp)) {
        rec.Code = rFileWriteErr;
        SetResultRecFileName(rec, tmp);
        return false;
    }
    // The time is read from the temporary file before the rename, so fileTime can be filled
    // although the rename then fails and the result is false.
    if (fileTime) {
        TFileStamp stamp;
        if (!GetFileSizeAndTime(tmp, stamp)) {
            rec.Code = rCannotReadFileAttributes;
            SetResultRecFileName(rec, tmp);
            return false;
        }
        *fileTime = stamp.LastWrite;
    }
    if (forcedRenameFile(tmp, fileName, keepBackup, rec)) return true;
    // The rename failed and rec was handed to it for the details; what remains is to get rid of
    // the temporary file.
    DeleteFileNowOrLater(tmp);
    return false;
}

} // namespace clavora
