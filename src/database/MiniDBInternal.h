#pragma once
// Helpers shared by the source files of the item database (MiniDBUnit.cpp, MiniDBFile.cpp,
// MiniDBNames.cpp, MiniDBLinks.cpp); not part of the unit's interface.
#include "database/MiniDBUnit.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QByteArrayView>
#include <QHashFunctions>

#include <algorithm>
#include <cstdint>
#include <initializer_list>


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
// in blocks of 1 MiB, each hashed with Qt's hash (fast where the processor has AES) and chained,
// the length last. Only compared within one run of the program.
class TContentDigest {
public:
    static constexpr qsizetype kBlock = qsizetype(1) << 20;

    void add(QByteArrayView bytes) {
        m_length += bytes.size();
        if (!m_pending.isEmpty()) {
            const qsizetype take = std::min(kBlock - m_pending.size(), bytes.size());
            m_pending.append(bytes.first(take));
            bytes = bytes.sliced(take);
            if (m_pending.size() < kBlock) return;
            block(m_pending);
            m_pending.clear();
        }
        while (bytes.size() >= kBlock) {
            block(bytes.first(kBlock));
            bytes = bytes.sliced(kBlock);
        }
        if (!bytes.isEmpty()) m_pending.append(bytes);
    }
    quint64 value() const {
        size_t h = m_value;
        if (!m_pending.isEmpty()) h = qHashBits(m_pending.constData(), static_cast<size_t>(m_pending.size()), h);
        return static_cast<quint64>(qHashMulti(h, m_length));
    }
    static quint64 of(QByteArrayView bytes) {
        TContentDigest d;
        d.add(bytes);
        return d.value();
    }

private:
    void block(QByteArrayView b) { m_value = qHashBits(b.data(), static_cast<size_t>(b.size()), m_value + 1); }

    size_t m_value = 0;
    qint64 m_length = 0;
    QByteArray m_pending;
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
    QByteArray b(p, n);
    if (quoted && b.contains('"')) b.replace("\"\"", "\"");
    return b;
}

inline bool needsQuotes(const QByteArray& field) {
    for (char c : field)
        if (static_cast<unsigned char>(c) <= ' ' || c == '"' || c == ',') return true;
    return false;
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

// The kind of a link field line ("l" or "L", decimal digits, "="); -1 for other lines and for
// kinds above 255.
inline int linkKindOfLine(QByteArrayView line) {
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


} // namespace clavora::minidb_detail
