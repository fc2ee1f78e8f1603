#pragma once
// Helpers shared by the source files of the item database (MiniDBUnit.cpp, MiniDBFile.cpp,
// MiniDBSave.cpp, MiniDBNames.cpp, MiniDBLinks.cpp); not part of the unit's interface.
#include "database/LinkFieldKind.h"
#include "database/MiniDBUnit.h"
#include "platform/ScopedSwitch.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QByteArrayView>
#include <QHashFunctions>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>

#include <sys/types.h>
#include <sys/uio.h>

namespace clavora::minidb_detail {


constexpr char kCR = '\r';
constexpr int kMaxNameLength = 30;

inline char upperAscii(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}

inline bool equalsNoCase(QByteArrayView a, QByteArrayView b) {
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
inline bool parseDecimal(QByteArrayView v, int64_t& out) {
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
inline int32_t int32Or0(QByteArrayView v) {
    int64_t x = 0;
    if (!parseDecimal(v, x) || x < std::numeric_limits<int32_t>::min() ||
        x > std::numeric_limits<int32_t>::max())
        return 0;
    return static_cast<int32_t>(x);
}

// Class number of a raw "c" value: 0 when it does not read or lies outside 0..255.
inline uint8_t classOr0(QByteArrayView v) {
    int64_t x = 0;
    if (!parseDecimal(v, x) || x < 0 || x > 255) return 0;
    return static_cast<uint8_t>(x);
}

// A digest of a file's content that does not depend on how its bytes arrive: they are taken
// in stripes of 32 bytes by four independent lanes of multiply-rotate rounds (a few bytes per
// cycle, no copy but the short carry between pieces), the tail and the length last. Only
// compared within one run of the program.
class TContentDigest {
public:
    // The size of the pieces in which a file is read to be digested.
    static constexpr qsizetype kBlock = qsizetype(1) << 20;

    void add(QByteArrayView bytes) {
        const char* p = bytes.data();
        qsizetype n = bytes.size();
        m_length += static_cast<uint64_t>(n);
        if (m_carryLength > 0) {
            const qsizetype take = std::min<qsizetype>(kStripe - m_carryLength, n);
            std::memcpy(m_carry + m_carryLength, p, static_cast<size_t>(take));
            m_carryLength += take;
            p += take;
            n -= take;
            if (m_carryLength < kStripe) return;
            stripe(m_carry);
            m_carryLength = 0;
        }
        for (; n >= kStripe; p += kStripe, n -= kStripe) stripe(p);
        if (n > 0) {
            std::memcpy(m_carry, p, static_cast<size_t>(n));
            m_carryLength = n;
        }
    }
    quint64 value() const {
        uint64_t h = rotl(m_lane[0], 1) + rotl(m_lane[1], 7) + rotl(m_lane[2], 12) + rotl(m_lane[3], 18);
        for (uint64_t lane : m_lane) h = (h ^ round(0, lane)) * kPrime1 + kPrime4;
        for (qsizetype i = 0; i < m_carryLength; ++i)
            h = rotl(h ^ (static_cast<uint8_t>(m_carry[i]) * kPrime5), 11) * kPrime1;
        h ^= m_length * kPrime3;
        h ^= h >> 33;
        h *= kPrime2;
        h ^= h >> 29;
        h *= kPrime3;
        h ^= h >> 32;
        return h;
    }
    static quint64 of(QByteArrayView bytes) {
        TContentDigest d;
        d.add(bytes);
        return d.value();
    }

private:
    static constexpr qsizetype kStripe = 32;
    static constexpr uint64_t kPrime1 = 0x9E3779B185EBCA87ULL;
    static constexpr uint64_t kPrime2 = 0xC2B2AE3D27D4EB4FULL;
    static constexpr uint64_t kPrime3 = 0x165667B19E3779F9ULL;
    static constexpr uint64_t kPrime4 = 0x85EBCA77C2B2AE63ULL;
    static constexpr uint64_t kPrime5 = 0x27D4EB2F165667C5ULL;
    static uint64_t rotl(uint64_t x, int r) { return (x << r) | (x >> (64 - r)); }
    static uint64_t round(uint64_t acc, uint64_t input) { return rotl(acc + input * kPrime2, 31) * kPrime1; }
    static uint64_t word(const char* p) {
        uint64_t w;
        std::memcpy(&w, p, sizeof w);
        return w;
    }
    void stripe(const char* p) {
        m_lane[0] = round(m_lane[0], word(p));
        m_lane[1] = round(m_lane[1], word(p + 8));
        m_lane[2] = round(m_lane[2], word(p + 16));
        m_lane[3] = round(m_lane[3], word(p + 24));
    }

    uint64_t m_lane[4] = {kPrime1 + kPrime2, kPrime2, 0, 0 - kPrime1};
    uint64_t m_length = 0;
    char m_carry[kStripe] = {};
    qsizetype m_carryLength = 0;
};


// Calls f(bytes, count, quoted) for every field of a comma text as the platform list splits
// it; a quoted field's bytes still hold doubled quotes. Stops when f returns false.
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

inline QByteArray fieldBytes(const char* p, qsizetype n, bool quoted) {
    const char* quote =
        quoted && n > 0 ? static_cast<const char*>(std::memchr(p, '"', static_cast<size_t>(n))) : nullptr;
    if (!quote) return QByteArray(p, n);
    // Doubled quotes become one: copied in runs up to each first quote of a pair.
    QByteArray b(n, Qt::Uninitialized);
    char* o = b.data();
    const char* end = p + n;
    while (quote) {
        const qsizetype run = quote + 1 - p;
        std::memcpy(o, p, static_cast<size_t>(run));
        o += run;
        p = quote + 1;
        if (p < end && *p == '"') ++p;
        quote =
            p < end ? static_cast<const char*>(std::memchr(p, '"', static_cast<size_t>(end - p))) : nullptr;
    }
    std::memcpy(o, p, static_cast<size_t>(end - p));
    o += end - p;
    b.truncate(o - b.constData());
    return b;
}

inline bool needsQuotes(const QByteArray& field) {
    for (char c : field)
        if (static_cast<unsigned char>(c) <= ' ' || c == '"' || c == ',') return true;
    return false;
}

// "key=value" in one allocation.
inline QByteArray fieldLine(QByteArrayView key, QByteArrayView value) {
    QByteArray line(key.size() + 1 + value.size(), Qt::Uninitialized);
    char* o = line.data();
    if (!key.isEmpty()) std::memcpy(o, key.data(), static_cast<size_t>(key.size()));
    o[key.size()] = '=';
    if (!value.isEmpty()) std::memcpy(o + key.size() + 1, value.data(), static_cast<size_t>(value.size()));
    return line;
}

inline bool isKey(QByteArrayView key, const char* name) {
    return equalsNoCase(key, QByteArrayView(name));
}

// "l" followed by a link kind in decimal.
inline bool isLinkKey(QByteArrayView key) {
    if (key.size() < 2 || key.size() > 4 || (key[0] != 'l' && key[0] != 'L')) return false;
    for (qsizetype i = 1; i < key.size(); ++i)
        if (key[i] < '0' || key[i] > '9') return false;
    return true;
}



inline QByteArray linkKey(int kind) {
    return 'l' + QByteArray::number(kind);
}

inline QByteArray optionsKey(int64_t other) {
    return 'o' + QByteArray::number(other);
}

inline bool validKind(int kind) {
    return kind >= 0 && kind <= 255;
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
inline QByteArray commaTextValue(QByteArrayView text, QByteArrayView name) {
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
inline bool setFieldsValue(QByteArrayList& fields, QByteArrayView name, const QByteArray& value) {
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

inline QByteArrayList idEntries(std::initializer_list<int64_t> ids) {
    QByteArrayList out;
    out.reserve(static_cast<qsizetype>(ids.size()));
    for (int64_t id : ids) out.append(QByteArray::number(id));
    return out;
}

// The old ".bak" of a save keeps a second name "<target>.~<station>.<process>.bak" and is
// removed under it in the background, so that freeing a large file's blocks does not hold the
// access lock. waitForBackgroundRemoval(path) waits for the removal of that name (a closing
// database), waitForBackgroundRemoval() for every one (the program's end, tests).
void removeInBackground(const QString& path);
void waitForBackgroundRemoval(const QString& path);
void waitForBackgroundRemoval();

// Test seams: the second name, and the copy, that make a save's new backup fail while set.
// Each setter returns the previous setting.
bool backupLinkFails();
bool setFailingBackupLink(bool on);
bool backupCopyFails();
bool setFailingBackupCopy(bool on);
using ScopedFailingBackupLink = platform::ScopedSwitch<setFailingBackupLink>;
using ScopedFailingBackupCopy = platform::ScopedSwitch<setFailingBackupCopy>;

// Test seam: the call that writes a save's pieces, with writev's arguments and answer. Tests
// count the calls and pieces a save makes, or let a write stop midway. Empty: ::writev. Returns
// the one set before.
using TSaveWritev = std::function<ssize_t(int fd, const iovec* pieces, int count)>;
TSaveWritev setSaveWritev(TSaveWritev writer);

} // namespace clavora::minidb_detail
