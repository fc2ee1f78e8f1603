/*
 * Keeps wide text as lines and turns bytes of uncertain encoding into such text. A byte order mark
 * decides first; decodeTextToWide and detectCodePage then look for a declared charset and last at
 * the bytes themselves, while setText reads unmarked bytes as Windows-1252. Another part writes
 * characters as decimal references and reads them back. The last part gives the process one
 * temporary folder, made on first request and held by an open marker file. Its state sits in one
 * shared record, and each new run folder is preceded by a sweep of folders whose marker nobody
 * holds.
 */
#include "foundation/WideSLUnit.h"

#include "foundation/FileCtrl2.h"
#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/GlobalResets.h"
#include "platform/Win1252.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <algorithm>
#include <sys/stat.h>

namespace clavora {

namespace {

constexpr char16_t kCR = 13;
constexpr char16_t kLF = 10;

} // namespace

// ---------------------------------------------------------------------------------------------
// TWStringList

TWStringList::~TWStringList() {
    // The handlers go first, so whatever they captured is released before the lines are destroyed.
    onChange = nullptr;
    onChanging = nullptr;
}

void TWStringList::setCapacity(int n) {
    // A capacity below the line count is refused, so no line is ever cut off; negative values fall
    // under the same test.
    if (n < count() || n == m_capacity) return;
    std::vector<Item> items;
    // The lines move into a fresh vector, so storage can shrink as well as grow. m_capacity is the
    // figure growIfFull compares with: filled line by line from nothing it goes 4, 8, 12, 28, 44,
    // 60, 76, 95.
    items.reserve(static_cast<size_t>(n));
    std::move(m_items.begin(), m_items.end(), std::back_inserter(items));
    m_items.swap(items);
    m_capacity = n;
}

int TWStringList::compareStrings(const QString& a, const QString& b) const {
    // Identical strings are settled without asking the locale. Otherwise the current locale gives
    // the order, on case-folded copies unless case counts, so "A" and "a" can be equal here. A
    // sorted list must have been sorted under the same rule, or the bisection in find goes astray.
    if (a == b) return 0;
    const int c = m_caseSensitive ? QString::localeAwareCompare(a, b)
                                  : QString::localeAwareCompare(a.toCaseFolded(), b.toCaseFolded());
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

QString TWStringList::getW(int index) const {
    return index >= 0 && index < count() ? m_items[index].text : QString();
}

QByteArray TWStringList::get(int index) const {
    return getW(index).toUtf8();
}

void TWStringList::insert(int index, const TCodePageString& s) {
    // A sorted list refuses a position chosen by the caller, since it could break the order find
    // depends on. An index equal to count() appends.
    if (m_sorted || index < 0 || index > count()) return;
    insertItem(index, toWide(s), nullptr);
}

void TWStringList::move(int curIndex, int newIndex) {
    if (m_sorted || curIndex == newIndex || curIndex < 0 || curIndex >= count() || newIndex < 0 ||
        newIndex >= count())
        return;
    // The vector is changed directly, so the bracket is what raises the events, one of each for
    // the removal and insertion together.
    beginUpdate();
    Item it = std::move(m_items[curIndex]);
    m_items.erase(m_items.begin() + curIndex);
    // newIndex counts in the list without the moved line: in A B C, moving 0 to 2 leaves B C and
    // then gives B C A.
    m_items.insert(m_items.begin() + newIndex, std::move(it));
    endUpdate();
}

void TWStringList::addStrings(const TWStringList& source) {
    const std::vector<Item> src = source.m_items; // source may be this list
    if (src.empty()) return;
    beginUpdate();
    const int need = count() + static_cast<int>(src.size());
    // Room for all lines is made in one step instead of by repeated growth. It is an upper limit,
    // as a sorted list may drop duplicates in addObject.
    if (need > m_capacity) setCapacity(need);
    for (const Item& it : src) addObject(it.text, it.object);
    endUpdate();
}

void TWStringList::addStrings(const TStringList& source) {
    if (source.count() == 0) return;
    beginUpdate();
    // Object pointers are copied along with the decoded text; ownership stays where it was.
    for (const TStringList::Item& it : source.items()) addObject(toWide(it.text), it.object);
    endUpdate();
}

void TWStringList::addUnits(const QChar* u, qsizetype n) {
    qsizetype i = 0, start = 0;
    while (i < n) {
        const char16_t c = u[i].unicode();
        if (c != kCR && c != kLF) {
            ++i;
            continue;
        }
        addObject(QString(u + start, i - start), nullptr);
        // CR LF and LF CR are one break; CR CR and LF LF end an empty line.
        if (i + 1 < n) {
            const char16_t d = u[i + 1].unicode();
            // A different break character right after the first belongs to the same break, the
            // same one starts a new break: "a\r\n\r\nb" gives "a", an empty line and "b".
            i += ((d == kCR || d == kLF) && d != c) ? 2 : 1;
        } else {
            ++i;
        }
        start = i;
    }
    // Text after the last break is a line of its own; a text that ends with a break gets no extra
    // empty line.
    if (start < n) addObject(QString(u + start, n - start), nullptr);
}

void TWStringList::setText(const QByteArray& bytes) {
    // One bracket spans clear and all additions, so listeners hear of a single change. Lines still
    // go through addObject, so a sorted list orders them and applies its duplicates rule.
    beginUpdate();
    clear();
    if (!bytes.isEmpty()) {
        int bomLength = 0;
        switch (DetectBOM(bytes, bomLength)) {
        case bomUTF8: {
            // The mark is left out of the decoding, otherwise it would become the first character
            // of the first line.
            const QString text = QString::fromUtf8(bytes.constData() + bomLength, bytes.size() - bomLength);
            addUnits(text.constData(), text.size());
            break;
        }
        case bomUTF16LE: {
            const QString text =
                platform::codePageToUnicode(bytes.constData() + bomLength, bytes.size() - bomLength, 1200);
            addUnits(text.constData(), text.size());
            break;
        }
        case bomNoBOM: {
            // The ordinary text split: CR, LF or CR LF end a line.
            const char* p = bytes.constData();
            const char* end = p + bytes.size();
            while (p < end) {
                const char* start = p;
                while (p < end && *p != '\n' && *p != '\r') ++p;
                addObject(platform::fromWin1252(start, p - start), nullptr);
                // At most one CR and then one LF are passed. Unlike in addUnits, LF CR is two
                // breaks here: "a\n\rb" gives an empty line in between.
                if (p < end && *p == '\r') ++p;
                if (p < end && *p == '\n') ++p;
            }
            break;
        }
        default:
            break; // UTF-16BE and UTF-32 are not read
        }
    }
    endUpdate();
}

QString TWStringList::textW() const {
    QString out;
    qsizetype total = 0;
    // Two more units per line for its CR LF, so the appends below need no further allocation. The
    // last line is ended too: "a" and "b" give 6 units.
    for (const Item& it : m_items) total += it.text.size() + 2;
    out.reserve(total);
    for (const Item& it : m_items) {
        out += it.text;
        out += QStringLiteral("\r\n");
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// Numeric character references

TAnsiCharSet makeCharSet(std::initializer_list<unsigned char> chars) {
    TAnsiCharSet s;
    for (unsigned char c : chars) s.set(c);
    return s;
}

namespace {

bool mustEscape(char16_t c, const TAnsiCharSet& escapeSet, const TAnsiCharSet& keepSet) {
    // From 32 to 127 the escape set alone decides, and below 32 the keep set. Everything above 127
    // is escaped, which is why unescaped characters can be narrowed to one byte without loss.
    if (c >= 32 && c <= 127) return escapeSet.test(c);
    if (c < 32) return !keepSet.test(c);
    return true;
}

// Reads the number of a reference between "&#" and ";": decimal, or hexadecimal after 'x'.
bool readRefValue(const QChar* p, qsizetype n, char16_t& value) {
    if (n <= 0) return false;
    int base = 10;
    // Only a small x switches to hexadecimal; with a capital X the reference fails at its first
    // character.
    if (p[0] == u'x') {
        base = 16;
        ++p;
        --n;
        if (n <= 0) return false;
    }
    uint32_t v = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = p[i].unicode();
        int d = -1;
        if (c >= u'0' && c <= u'9')
            d = c - u'0';
        else if (base == 16 && c >= u'a' && c <= u'f')
            d = c - u'a' + 10;
        else if (base == 16 && c >= u'A' && c <= u'F')
            d = c - u'A' + 10;
        if (d < 0) return false;
        v = v * static_cast<uint32_t>(base) + static_cast<uint32_t>(d);
        // Testing after each digit keeps v below 65536, so the next multiplication cannot overflow
        // 32 bits. "65535" passes and "65536" fails; a character beyond that range takes two
        // references, one for each UTF-16 unit.
        if (v >= 65536) return false;
    }
    value = static_cast<char16_t>(v);
    return true;
}

// Decodes references in text (from position from on) into out; true when one was decoded.
bool decodeRefs(const QString& text, qsizetype from, QString& out) {
    bool any = false;
    const qsizetype n = text.size();
    const QChar* s = text.constData();
    out.reserve(out.size() + n - from);
    qsizetype i = from;
    // The next ";" is looked for only once it lies behind: every character is passed once,
    // also in a text of many "&#" without any ";".
    qsizetype semi = -2; // -1: no ";" left in the text
    while (i < n) {
        if (s[i] == u'&' && i + 1 < n && s[i + 1] == u'#') {
            if (semi != -1 && semi < i + 2) semi = text.indexOf(u';', i + 2);
            char16_t v = 0;
            // The digits lie between i + 2 and semi: in "&#65;" with i = 0, semi is 4 and two
            // digits are read, giving "A".
            if (semi >= 0 && readRefValue(s + i + 2, semi - i - 2, v)) {
                out.append(QChar(v));
                any = true;
                i = semi + 1;
                continue;
            }
        }
        // When the reference is malformed just the "&" is copied and the scan goes on behind it,
        // so the text survives and a later reference still counts: "&#&#65;" becomes "&#A".
        out.append(s[i]);
        ++i;
    }
    return any;
}

} // namespace

bool wideToAsciiCharRefs(const QString& text, const TAnsiCharSet& escapeSet, const TAnsiCharSet& keepSet,
                         QByteArray& out, bool marker) {
    out.clear();
    if (text.isEmpty()) return false;
    // An escaped character becomes "&#", its code in decimal and ";": the exact size first, so
    // that the text is written in one allocation.
    auto digits = [](char16_t u) { return u >= 10000 ? 5 : u >= 1000 ? 4 : u >= 100 ? 3 : u >= 10 ? 2 : 1; };
    qsizetype escaped = 0;
    qsizetype size = marker ? 1 : 0;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (mustEscape(u, escapeSet, keepSet)) {
            ++escaped;
            // Three for "&#" and ";" plus the digits: code 233 takes 6 bytes, "&#233;".
            size += 3 + digits(u);
        } else {
            ++size;
        }
    }
    // With nothing to escape the text is copied as it is, and no marker is written even when one
    // was asked for; false tells the caller so.
    if (escaped == 0) {
        out.resize(text.size());
        for (qsizetype i = 0; i < text.size(); ++i) out[i] = static_cast<char>(text.at(i).unicode());
        return false;
    }
    // The second pass writes through a bare pointer into exactly this size, so both passes must
    // use the same mustEscape test and the same digit count.
    out.resize(size);
    char* o = out.data();
    if (marker) *o++ = kCharRefMarker;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (!mustEscape(u, escapeSet, keepSet)) {
            *o++ = static_cast<char>(u);
            continue;
        }
        *o++ = '&';
        *o++ = '#';
        const int n = digits(u);
        unsigned v = u;
        // Digits are filled in from the right, since the remainder gives the last one first: 233
        // writes 3, 3, then 2.
        for (int k = n - 1; k >= 0; --k, v /= 10) o[k] = static_cast<char>('0' + v % 10);
        o += n;
        *o++ = ';';
    }
    return true;
}

bool wideToAsciiCharRefsAmp(const QString& text, QByteArray& out) {
    // Escaping "&" itself keeps literal text apart from references: "&#65;" is written as
    // "&#38;#65;" and reads back unchanged. The empty keep set means that control characters, line
    // breaks included, are escaped too.
    return wideToAsciiCharRefs(text, makeCharSet({'&'}), TAnsiCharSet(), out, false);
}

bool asciiCharRefsToWide(const QByteArray& text, QString& out) {
    out.clear();
    if (text.isEmpty()) return false;
    const bool marked = text.at(0) == kCharRefMarker;
    if (!marked && !text.contains('&')) return false;
    // Encoded texts hold only ASCII: every byte is one character.
    const QString wide = widenBytes(text);
    const bool decoded = decodeRefs(wide, marked ? 1 : 0, out);
    // The marker alone makes the result true, even without any reference. On false, out holds the
    // undecoded text if there was a "&" and is empty otherwise, so callers should not use it.
    return marked || decoded;
}

QString asciiCharRefsToWideOrPlain(const TCodePageString& text) {
    QString out;
    // On false the partial result is dropped and the original bytes are decoded by toWide instead.
    if (asciiCharRefsToWide(text.bytes, out)) return out;
    return toWide(text);
}

bool decodeCharRefsW(QString& text) {
    if (text.isEmpty()) return false;
    const bool marked = text.at(0).unicode() == kCharRefMarker;
    if (!marked && !text.contains(u'&')) return false;
    QString out;
    const bool decoded = decodeRefs(text, marked ? 1 : 0, out);
    // The caller's text is replaced only on true; a leading marker is dropped even when no
    // reference follows.
    if (!marked && !decoded) return false;
    text = out;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Decoding

void codePageToWide(QString& out, const TCodePageString& text, uint16_t codePage) {
    // Code page 0 names no page and leaves the decoding to toWide.
    if (codePage == 0)
        out = toWide(text);
    else if (codePage == platform::cpUtf8)
        out = QString::fromUtf8(text.bytes);
    else
        out = platform::codePageToUnicode(text.bytes, codePage);
}

bool looksLikeUtf8(const QByteArray& bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    // One lead byte directly followed by a continuation byte is enough, for example C3 A9. This is
    // a hint and no validation: other 8-bit text can hold such a pair, and pure ASCII gives false.
    for (qsizetype i = 1; i < bytes.size(); ++i)
        if ((p[i] & 0xC0) == 0x80 && (p[i - 1] & 0xC0) == 0xC0) return true;
    return false;
}

QByteArray findCharsetDeclaration(const QByteArray& bytes) {
    const qsizetype n = std::min<qsizetype>(bytes.size(), 4000);
    QByteArray s;
    s.reserve(n);
    for (qsizetype i = 0; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(bytes.at(i));
        // Blanks, line ends and zero bytes are dropped and letters raised, so that charset =
        // "utf-8" is found as CHARSET="UTF-8".
        if (c <= 32) continue;
        s.append(static_cast<char>((c >= 'a' && c <= 'z') ? c - 32 : c));
    }
    if (s.size() < 10) return QByteArray();
    // The keys are tried one after the other over the whole excerpt, so a usable CHARSET= wins
    // over an ENCODING= that stands before it.
    for (const QByteArray& key : {QByteArray("CHARSET="), QByteArray("ENCODING=")}) {
        qsizetype from = 0, p;
        while ((p = s.indexOf(key, from)) >= 0) {
            from = p + key.size();
            QByteArray name = s.mid(from, 20);
            qsizetype q = 0;
            while (q < name.size() && (name.at(q) == '"' || name.at(q) == '\'')) ++q;
            name.remove(0, q);
            qsizetype e = 0;
            while (e < name.size()) {
                const char c = name.at(e);
                // The name ends at the first character that is no hyphen, digit or capital letter,
                // such as the closing quote.
                if (!(c == '-' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'))) break;
                ++e;
            }
            name.truncate(e);
            // A name of another family does not end the search; the loop goes on to the next place
            // where the key occurs.
            if (name.startsWith("ISO-") || name.startsWith("WINDOWS-") || name.startsWith("UTF-"))
                return name;
        }
    }
    return QByteArray();
}

int charsetNameToCodePage(const QByteArray& name) {
    // The part number is added to 28590: ISO-8859-1 gives 28591 and ISO-8859-15 gives 28605. Names
    // must already be upper case, as findCharsetDeclaration returns them.
    if (name.startsWith("ISO-8859-")) {
        bool ok = false;
        const int n = name.mid(9).toInt(&ok);
        return ok ? 28590 + n : 28590;
    }
    if (name == "UTF-7") return 65000;
    if (name == "UTF-8") return 65001;
    if (name == "UTF-16") return 1200;
    if (name.startsWith("WINDOWS-")) {
        bool ok = false;
        const int n = name.mid(8).toInt(&ok);
        return ok ? n : 0;
    }
    // 0 means no known page; detectCodePage and decodeTextToWide treat it like a missing
    // declaration.
    return 0;
}

int detectCodePage(const QByteArray& bytes) {
    int bomLength = 0;
    switch (DetectBOM(bytes, bomLength)) {
    case bomUTF8:
        return 65001;
    case bomUTF16LE:
        return 1200;
    default:
        break;
    }
    // A declaration outranks the look of the bytes, which is asked only when none is found. The
    // result 0 says that nothing pointed to a particular page.
    const int declared = charsetNameToCodePage(findCharsetDeclaration(bytes));
    if (declared != 0) return declared;
    return looksLikeUtf8(bytes) ? 65001 : 0;
}

void decodeTextToWide(QString& out, const TCodePageString& text) {
    const QByteArray& b = text.bytes;
    int bomLength = 0;
    // The order of the tests is that of detectCodePage; a change to one needs the same change in
    // the other, or the reported page and the decoded text drift apart.
    switch (DetectBOM(b, bomLength)) {
    case bomUTF8:
        out = QString::fromUtf8(b.constData() + bomLength, b.size() - bomLength);
        return;
    case bomUTF16LE:
        out = platform::codePageToUnicode(b.constData() + bomLength, b.size() - bomLength, 1200);
        return;
    default:
        break;
    }
    const int declared = charsetNameToCodePage(findCharsetDeclaration(b));
    // UTF-8 is left for the last branch, reached when it was declared or when nothing was declared
    // and the bytes look like it.
    if (declared != 0 && declared != 65001)
        out = platform::codePageToUnicode(b, declared);
    else if (declared == 0 && !looksLikeUtf8(b))
        out = toWide(text);
    else
        out = QString::fromUtf8(b);
}

// ---------------------------------------------------------------------------------------------
// Per-run temporary folder

namespace {

const QString kMarkerName = QStringLiteral("FolderId.ini");
// The content is never read back here; what counts is that the marker exists and whether it can be
// opened.
const QByteArray kMarkerText = "Folder.Id=InstanceTemp\r\n";

struct InstanceTemp {
    QString base;   // '' : the default base
    QString folder; // this run's folder with trailing '/'; '' until made
    // Stays open with sharing denied while the run uses its folder. This is how removeOrphans in
    // another run sees that the folder is taken.
    TFileHandle marker;
    int64_t counter = -1;
};

InstanceTemp& state() {
    // Built on first use, so it is ready even for callers that run while other static objects are
    // still being set up.
    static InstanceTemp s;
    return s;
}

QString defaultBase() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty()) {
        const QFileInfo fi(runtime);
        // The runtime folder is taken only if it exists and can be written to; otherwise the
        // system's temporary folder serves.
        if (fi.isDir() && fi.isWritable()) return FolderWithTrailingBackslash(runtime);
    }
    return FolderWithTrailingBackslash(QDir::tempPath());
}

QString currentBase() {
    return state().base.isEmpty() ? defaultBase() : state().base;
}

bool isRealFolder(const QString& path) {
    struct stat st {};
    // lstat looks at the entry itself, so a link to a folder does not count as a folder.
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool entryExists(const QString& path) {
    struct stat st {};
    // Here lstat makes a dangling link count as existing, so its name is not handed out as free.
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

int64_t nextCounter() {
    InstanceTemp& s = state();
    // The first call starts from the milliseconds since midnight: at 10:00:00.000 that is 36000000
    // and the first number given is 36000001. After that it only counts up.
    if (s.counter < 0) s.counter = platform::currentClock().now().time().msecsSinceStartOfDay();
    return ++s.counter;
}

// Writes a closed marker so that a later run removes the folder.
void writeClosedMarker(const QString& folder) {
    TFileHandle h;
    if (h.open(folder + kMarkerName, platform::FileAccess::Write, platform::FileShare::DenyAll,
               platform::FileCreate::CreateAlways))
        h.write(kMarkerText.constData(), kMarkerText.size());
}

// Removes the folders of ended runs: those whose marker exists and no run holds.
void removeOrphans(const QString& base) {
    const QDir dir(base);
    // The pattern must match the names makeRunFolder builds, or old folders are no longer found.
    const QStringList names = dir.entryList(QStringList{QStringLiteral("*InstanceTemp {*")},
                                            QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        const QString folder = base + name + u'/';
        if (!isRealFolder(base + name)) continue; // never follow a link out of the base
        const QString marker = folder + kMarkerName;
        // A folder without a marker is left alone: another run may have just made it and not yet
        // written its marker.
        if (!FileExistsW(marker)) continue;
        TFileHandle h;
        if (!h.open(marker, platform::FileAccess::ReadWrite, platform::FileShare::DenyAll,
                    platform::FileCreate::OpenExisting))
            continue; // in use by a running instance
        // The marker is removed while still held, so no other run can claim the same folder in
        // between; from then on they skip it for want of a marker.
        const bool markerGone = QFile::remove(marker);
        h.close();
        // If something remains, the marker is put back, because a later run would otherwise pass
        // the folder by.
        if (!markerGone || !QDir(base + name).removeRecursively()) writeClosedMarker(folder);
    }
}

QString makeRunFolder() {
    const QString base = currentBase();
    // An empty result leaves the stored folder empty, so the next request tries again.
    if (base.isEmpty() || !QDir().mkpath(base)) return QString();
    removeOrphans(base);
    const QString date = platform::currentClock().today().toString(QStringLiteral("yyyy-MM-dd"));
    for (int tries = 0; tries < 100; ++tries) {
        const QString name = base + date + QStringLiteral(" InstanceTemp ") +
                             QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
        if (entryExists(name)) continue;
        // mkdir has the last word when two runs pick the same name, as it fails on an existing
        // entry. Mode 0700 gives access to the owner alone.
        if (::mkdir(QFile::encodeName(name).constData(), 0700) != 0) continue;
        const QString folder = name + u'/';
        TFileHandle& marker = state().marker;
        // A marker that cannot be created or is not written in full counts as failure, and the new
        // folder is taken away again.
        if (!marker.open(folder + kMarkerName, platform::FileAccess::ReadWrite, platform::FileShare::DenyAll,
                         platform::FileCreate::CreateNew) ||
            marker.write(kMarkerText.constData(), kMarkerText.size()) != kMarkerText.size()) {
            marker.close();
            QDir(name).removeRecursively();
            return QString();
        }
        return folder;
    }
    return QString();
}

} // namespace

void getInstanceTempFolder(QString& folder, bool create) {
    InstanceTemp& s = state();
    // Without create this only reports: the result is empty until some caller has asked for the
    // folder to be made.
    if (s.folder.isEmpty() && create) s.folder = makeRunFolder();
    folder = s.folder;
}

QString getInstanceTempFolder(bool create) {
    QString f;
    getInstanceTempFolder(f, create);
    return f;
}

void newInstanceTempFileName(QString& path, const QString& extension) {
    path.clear();
    const QString folder = getInstanceTempFolder(true);
    if (folder.isEmpty()) return;
    // An extension without its leading dot, or an empty one, is replaced by ".tmp".
    const QString ext = extension.startsWith(u'.') ? extension : QStringLiteral(".tmp");
    for (int tries = 0; tries < 1000; ++tries) {
        const QString candidate = folder + QString::number(nextCounter()) + ext;
        // The name is only found free, not reserved: the caller creates the file. The advancing
        // counter keeps later calls from getting the same path. After 1000 taken names the path
        // stays empty.
        if (!entryExists(candidate)) {
            path = candidate;
            return;
        }
    }
}

void newInstanceTempSubfolder(QString& folder, const QString& wishedName) {
    folder.clear();
    const QString base = getInstanceTempFolder(true);
    if (base.isEmpty()) return;
    QString name;
    ReplaceInvalidFileNameChars(name, wishedName.trimmed(), QChar(0));
    name = name.trimmed();
    auto tryMake = [&](const QString& n) {
        const QString path = base + n;
        if (entryExists(path) || ::mkdir(QFile::encodeName(path).constData(), 0700) != 0) return false;
        folder = path + u'/';
        return true;
    };
    // The wished name is tried as it is first; if that fails, a number is added, as in "Report
    // 36000001". Without a usable name "Temp" takes its place.
    if (!name.isEmpty() && tryMake(name)) return;
    if (name.isEmpty()) name = QStringLiteral("Temp");
    for (int tries = 0; tries < 1000; ++tries)
        if (tryMake(name + u' ' + QString::number(nextCounter()))) return;
}

void setInstanceTempBase(const QString& folder) {
    // A folder that cannot be made leaves the previous base in force. A run folder that already
    // exists stays where it is; the new base counts for the next one made.
    if (folder.isEmpty() || !QDir().mkpath(folder)) return;
    state().base = FolderWithTrailingBackslash(folder);
}

QString instanceTempBase() {
    return currentBase();
}

void removeInstanceTempFolder() {
    InstanceTemp& s = state();
    // The marker is closed before the folder that contains it is deleted.
    s.marker.close();
    if (s.folder.isEmpty()) return;
    const QString folder = s.folder;
    // Cleared before the removal, so a later request makes a new folder even if this one cannot be
    // deleted completely; the closed marker then leaves the rest to a later sweep.
    s.folder.clear();
    if (!QDir(folder).removeRecursively()) writeClosedMarker(folder);
}

void resetInstanceTemp() {
    InstanceTemp& s = state();
    // This forgets the folder without deleting it. With its marker closed it counts as an orphan,
    // and the next makeRunFolder on the same base sweeps it up.
    s.marker.close();
    s.folder.clear();
    s.base.clear();
    s.counter = -1;
}

namespace {
// No instance folder, the default base and counter.
const platform::GlobalResetRegistrar g_reset("foundation.WideSLUnit", [] {
    resetInstanceTemp();
});
} // namespace

} // namespace clavora
