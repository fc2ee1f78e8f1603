// Spreadsheet files: the names and formats, the sheet of texts, CSV, the choice of reader and
// writer, and the grid, table and line forms of a sheet.
#include "output/ExcelUnit.h"

#include "foundation/BasicsUnit.h"
#include "foundation/FileCtrl2.h"
#include "foundation/LngUnit.h"
#include "foundation/XmlCharsUnit.h"
#include "output/ExcelFormats.h"
#include "output/TableUnit.h"
#include "platform/Win1252.h"
#include "shell/ContactUnit.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QStringDecoder>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>

namespace clavora {

// ---------------------------------------------------------------------------------------------
// Names and formats

namespace {
QString extensionHead(const QString& fileName) {
    const QString suffix = QFileInfo(fileName).suffix();
    return suffix.left(3).toUpper();
}
} // namespace

int32_t spreadsheetFormatOfFile(const QString& fileName) {
    const QString ext = extensionHead(fileName);
    if (ext == QLatin1String("CSV") || ext == QLatin1String("TXT")) return sfCsv;
    if (ext == QLatin1String("XLS")) return sfXlsx;
    if (ext == QLatin1String("ODS")) return sfOds;
    return sfByExtension;
}

bool isSpreadsheetFileName(const QString& fileName) {
    const QString ext = extensionHead(fileName);
    return ext == QLatin1String("XLS") || ext == QLatin1String("ODS");
}

QString makeSpreadsheetFileFilter(const QString& caption, const QString& extraCaption,
                                  const QString& extraPattern) {
    // The caption names what the patterns take (no .dbf: such a file is not read).
    const QString patterns = QStringLiteral("*.xls;*.xlsx;*.ods;*.csv;*.txt;") + extraPattern;
    QString names = patterns;
    names.replace(QLatin1Char(';'), QLatin1Char(' ')).remove(QLatin1Char('*'));
    QString filter = caption + QStringLiteral(" (") + names.simplified() + QStringLiteral(")|") + patterns +
                     QStringLiteral("|Excel (.xls/x)|*.xls;*.xlsx") +
                     QStringLiteral("|OpenOffice (.ods)|*.ods") +
                     QStringLiteral("|CSV (.csv .txt)|*.csv;*.txt");
    if (!extraCaption.isEmpty()) filter += QLatin1Char('|') + extraCaption + QLatin1Char('|') + extraPattern;
    return filter;
}

QString spreadsheetColumnLetters(int32_t column) {
    if (column < 1 || column > 702) return QString();
    const int32_t h = (column - 1) / 26;
    const int32_t l = (column - 1) % 26;
    QString s;
    if (h > 0) s += QChar(char16_t(64 + h));
    s += QChar(char16_t(65 + l));
    return s;
}

QString cleanCellText(const QString& text, QChar replacement) {
    QString out = text;
    const qsizetype n = out.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text.at(i).unicode();
        if (c == u'\r' || c == u'\n') {
            const char16_t other = c == u'\r' ? u'\n' : u'\r';
            const bool paired = (i + 1 < n && text.at(i + 1).unicode() == other) ||
                                (i > 0 && text.at(i - 1).unicode() == other);
            if (!paired) out[i] = replacement;
        } else if (c < 32 && c != u'\t') {
            out[i] = QLatin1Char(' ');
        }
    }
    return out;
}

QString validSheetName(const QString& name) {
    QString s = name;
    s.removeIf([](QChar c) { return QStringView(u"[]:*?/\\").contains(c); });
    // Neither XML nor the workbook formats hold a surrogate half alone or a non-character, and
    // a sheet name holds no control character at all.
    s = xmlCleanText(s, u" ");
    for (QChar& c : s)
        if (c.unicode() < 32) c = u' ';
    s = s.trimmed();
    while (s.startsWith(QLatin1Char('\''))) s.remove(0, 1);
    // At most 31 UTF-16 units, never splitting a surrogate pair.
    if (s.size() > 31) s.truncate(s.at(30).isHighSurrogate() ? 30 : 31);
    while (s.endsWith(QLatin1Char('\''))) s.chop(1);
    s = s.trimmed();
    return s.isEmpty() ? QStringLiteral("Table1") : s;
}

QString defaultSheetName() {
    return TranslateText(GlobalLngEnv(), QStringLiteral("Table1"), kLangEnglish).Text;
}

QString spreadsheetNumberText(double value) {
    if (!std::isfinite(value)) return QString();
    if (value == 0) return QStringLiteral("0");
    if (std::fabs(value) < 1e15 && value == std::trunc(value))
        return QString::number(static_cast<qint64>(value));
    return QLocale::c().toString(value, 'g', QLocale::FloatingPointShortest);
}

// ---------------------------------------------------------------------------------------------
// The sheet

void TSheetRows::TTextBlock::reserve(qsizetype chars) {
    if (m_wide)
        m_utf16.reserve(chars);
    else
        m_latin1.reserve(chars);
}

void TSheetRows::TTextBlock::widen() {
    // Room as the narrow block had it, so that a reader's reservation holds on.
    QString wide;
    wide.reserve(std::max(m_latin1.capacity(), m_latin1.size()));
    wide.append(QLatin1StringView(m_latin1));
    m_latin1 = QByteArray();
    m_utf16 = std::move(wide);
    m_wide = true;
}

void TSheetRows::TTextBlock::append(QStringView text) {
    if (!m_wide) {
        const bool latin1 = std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 256; });
        if (latin1) {
            const qsizetype at = m_latin1.size();
            m_latin1.resize(at + text.size());
            char* out = m_latin1.data() + at;
            for (const QChar c : text) *out++ = static_cast<char>(c.unicode());
            return;
        }
        widen();
    }
    m_utf16.append(text);
}

void TSheetRows::TTextBlock::append(const TTextBlock& other, qsizetype at, qsizetype length) {
    if (!other.m_wide) {
        const QLatin1StringView part(other.m_latin1.constData() + at, length);
        if (m_wide)
            m_utf16.append(part);
        else
            m_latin1.append(part.data(), part.size());
        return;
    }
    append(QStringView(other.m_utf16).sliced(at, length));
}

QString TSheetRows::TTextBlock::text(qsizetype at, qsizetype length) const {
    if (m_wide) return m_utf16.sliced(at, length);
    return QString::fromLatin1(m_latin1.constData() + at, length);
}

bool TSheetRows::TTextBlock::equals(qsizetype at, qsizetype length, QStringView text) const {
    if (m_wide) return QStringView(m_utf16).sliced(at, length) == text;
    return QLatin1StringView(m_latin1.constData() + at, length) == text;
}

TSheetRows::TSpan TSheetRows::inlineSpanOf(QStringView text) {
    if (text.isEmpty()) return 0;
    if (text.size() > kInlineChars) return kNoSpan;
    TSpan span = kInline | TSpan(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        if (u >= 256) return kNoSpan;
        span |= TSpan(u) << (24 + 8 * i);
    }
    return span;
}

QString TSheetRows::inlineText(TSpan span) {
    const qsizetype length = lengthOf(span);
    QString text(length, Qt::Uninitialized);
    for (qsizetype i = 0; i < length; ++i) text[i] = QChar(char16_t(span >> (24 + 8 * i) & 0xFF));
    return text;
}

QStringList TSheetRows::at(qsizetype row) const {
    QStringList cells;
    if (row < 0 || row >= size()) return cells;
    const TRow& r = m_rows.at(row);
    cells.reserve(r.count);
    for (qsizetype i = 0; i < r.count; ++i) {
        const TSpan span = m_cells.at(r.first + i);
        cells << (lengthOf(span) == 0 ? QString() : textOf(span));
    }
    return cells;
}

QString TSheetRows::text(int32_t col, int32_t row) const {
    if (row < 0 || row >= size() || col < 0) return QString();
    const TRow& r = m_rows.at(row);
    if (col >= r.count) return QString();
    const TSpan span = m_cells.at(r.first + col);
    return lengthOf(span) == 0 ? QString() : textOf(span);
}

QList<QStringList> TSheetRows::toList() const {
    QList<QStringList> rows;
    rows.reserve(size());
    for (qsizetype i = 0; i < size(); ++i) rows << at(i);
    return rows;
}

void TSheetRows::assign(const QList<QStringList>& rows) {
    TSheetRows packed;
    for (const QStringList& cells : rows) (void)packed.append(cells);
    *this = std::move(packed);
}

bool TSheetRows::append(const QStringList& cells) {
    appendRow();
    for (const QString& t : cells)
        if (!appendCell(t)) return false;
    return true;
}

void TSheetRows::shareLastRowCells() {
    if (m_rows.size() < 2) return;
    TRow& r = m_rows.last();
    const TRow& above = m_rows.at(m_rows.size() - 2);
    // Only a row whose cells end the list gives them back (the list is cut behind the row above).
    if (r.count == 0 || r.count != above.count || sharesCells(r) || r.first + r.room != m_cells.size() ||
        !std::equal(m_cells.constBegin() + r.first, m_cells.constBegin() + r.first + r.count,
                    m_cells.constBegin() + above.first))
        return;
    m_cells.resize(r.first);
    r.first = above.first;
    r.room = 0;
    // Both now read cells that another row reads: the one that changes first gets its own.
    m_rows[m_rows.size() - 2].room = 0;
}

void TSheetRows::appendRow() {
    shareLastRowCells();
    // Past the cells' end an empty row owns nothing; it moves when it gets cells.
    m_rows.append(
        TRow{static_cast<quint32>(std::min<qsizetype>(m_cells.size(), std::numeric_limits<quint32>::max())),
             0, 0});
}

bool TSheetRows::appendCell(QStringView text) {
    if (m_rows.isEmpty()) appendRow();
    const auto row = static_cast<int32_t>(m_rows.size() - 1);
    return set(m_rows.last().count, row, text);
}

void TSheetRows::reserve(qsizetype rows, qsizetype cells, qsizetype chars) {
    m_rows.reserve(rows);
    m_cells.reserve(cells);
    m_text.reserve(chars);
}

bool TSheetRows::makeRoom(TRow& r, int32_t cells, bool leaveCells) {
    if (cells <= r.room && !leaveCells) return true;
    // The row at the end of the cells grows where it stands; another one moves to the end with
    // room to spare, so that a row filled out of order is moved a few times only. With
    // leaveCells it moves, and its cells stay for the rows that read them.
    const bool atEnd = !leaveCells && r.first + r.room == m_cells.size();
    const int32_t room = atEnd ? cells : std::min(std::max({cells, 2 * int32_t(r.room), 4}), kMaxRowCells);
    const qsizetype first = atEnd ? r.first : m_cells.size();
    if (first + room > qsizetype(std::numeric_limits<quint32>::max())) return false;
    m_cells.resize(first + room);
    if (!atEnd) {
        std::copy_n(m_cells.constBegin() + r.first, r.count, m_cells.begin() + first);
        if (!leaveCells) std::fill_n(m_cells.begin() + r.first, r.room, TSpan(0));
        r.first = static_cast<quint32>(first);
    }
    r.room = static_cast<quint16>(room);
    return true;
}

TSheetRows::TSpan TSheetRows::place(QStringView text, int32_t col, int32_t row, int64_t shareKey) {
    if (text.isEmpty()) return 0;
    if (shareKey >= 0) {
        if (shareKey < m_shared.size() && m_shared.at(shareKey) != kNoSpan) return m_shared.at(shareKey);
    } else {
        // The same text beside or above (repeated cells and rows, a column of equal values).
        const TRow& r = m_rows.at(row);
        if (col > 0 && col - 1 < r.count) {
            const TSpan left = m_cells.at(r.first + col - 1);
            if (spanEquals(left, text)) return left;
        }
        if (row > 0 && col < m_rows.at(row - 1).count) {
            const TSpan above = m_cells.at(m_rows.at(row - 1).first + col);
            if (spanEquals(above, text)) return above;
        }
    }
    TSpan span = inlineSpanOf(text);
    if (span != kNoSpan) {
        m_inlineChars += text.size();
    } else {
        span = spanOf(m_text.size(), text.size());
        m_text.append(text);
    }
    if (shareKey >= 0) {
        if (shareKey >= m_shared.size()) m_shared.resize(shareKey + 1, kNoSpan);
        m_shared[shareKey] = span;
    }
    return span;
}

bool TSheetRows::set(int32_t col, int32_t row, QStringView text, int64_t shareKey) {
    if (col < 0 || row < 0 || col >= kMaxRowCells || text.size() > kMaxCellText) return false;
    while (m_rows.size() <= row) appendRow();
    if (m_keptColumns != 0 && (col >= 64 || !(m_keptColumns >> col & 1))) {
        // A column left out: no cell beyond the last one read, an empty one before it.
        if (col >= 64 || m_keptColumns >> col == 0) return true;
        text = QStringView();
        shareKey = -1;
    }
    {
        // A row that reads cells another row reads too gets its own first.
        TRow& r = m_rows[row];
        const bool leave = sharesCells(r);
        if (col >= r.count || leave) {
            const int32_t cells = std::max<int32_t>(col + 1, r.count);
            if (!makeRoom(r, cells, leave)) return false;
            r.count = static_cast<quint16>(cells);
        }
    }
    const TSpan span = place(text, col, row, shareKey);
    TSpan& cell = m_cells[m_rows.at(row).first + col];
    if (cell != span) {
        m_garbage += lengthOf(cell);
        cell = span;
    }
    // Texts set over again (a cell written many times) leave copies no cell reads: the block is
    // packed again when they outweigh what is read.
    if (m_garbage > 1024 * 1024 && m_garbage > textChars() / 2) compactText();
    return true;
}

namespace {
// The cells of rows that read the same cells (a row that read the cells of the row above, and
// the rows that read them still after one of them changed) are taken once: per first cell of
// such rows, the cells taken so far.
template <typename Rows, typename Take>
void takeEachCellOnce(const Rows& rows, Take take) {
    QHash<quint32, quint16> shared;
    for (const auto& r : rows)
        if (r.count > r.room) shared.insert(r.first, 0);
    for (const auto& r : rows) {
        if (r.count == 0) continue;
        const auto it = shared.find(r.first);
        const quint16 from = it == shared.end() ? 0 : *it;
        for (qsizetype i = from; i < r.count; ++i) take(qsizetype(r.first) + i);
        if (it != shared.end()) *it = std::max(*it, r.count);
    }
}
} // namespace

void TSheetRows::trimCells() {
    takeEachCellOnce(m_rows, [this](qsizetype cell) {
        TSpan& span = m_cells[cell];
        if (lengthOf(span) == 0) return;
        if (isInline(span)) {
            span = inlineSpanOf(inlineText(span).trimmed());
            return;
        }
        const qsizetype at = offsetOf(span);
        qsizetype from = 0;
        qsizetype to = lengthOf(span);
        while (from < to && m_text.isSpaceAt(at + from)) ++from;
        while (to > from && m_text.isSpaceAt(at + to - 1)) --to;
        span = to == from ? 0 : spanOf(at + from, to - from);
    });
}

void TSheetRows::compactText() {
    TTextBlock text;
    QHash<TSpan, TSpan> moved; // cells that read one copy keep reading one copy
    auto move = [&](TSpan& span) {
        if (lengthOf(span) == 0 || span == kNoSpan) return;
        const auto it = moved.constFind(span);
        if (it != moved.constEnd()) {
            span = *it;
            return;
        }
        if (isInline(span)) {
            moved.insert(span, span);
            m_inlineChars += lengthOf(span);
            return;
        }
        const TSpan to = spanOf(text.size(), lengthOf(span));
        text.append(m_text, offsetOf(span), lengthOf(span));
        moved.insert(span, to);
        span = to;
    };
    m_inlineChars = 0;
    takeEachCellOnce(m_rows, [&](qsizetype cell) { move(m_cells[cell]); });
    for (TSpan& s : m_shared) move(s);
    m_text = std::move(text);
    m_garbage = 0;
}

int32_t TSheetTexts::lastCol() const {
    qsizetype m = 0;
    for (qsizetype row = 0; row < rows.size(); ++row) m = std::max(m, rows.width(row));
    return static_cast<int32_t>(m) - 1;
}

QString TSheetTexts::text(int32_t col, int32_t row) const {
    return rows.text(col, row);
}

bool TSheetTexts::setText(int32_t col, int32_t row, const QString& text) {
    return setSharedText(col, row, text, -1);
}

bool TSheetTexts::setSharedText(int32_t col, int32_t row, const QString& text, int64_t shareKey) {
    if (col < 0 || row < 0 || col >= kMaxSheetCols || row >= kMaxSheetRows) return false;
    const qsizetype width = rows.width(row);
    if (width <= col) {
        cellSlots += col + 1 - width;
        if (cellSlots > kMaxSheetCells) return false;
    }
    return rows.set(col, row, text, shareKey);
}

// ---------------------------------------------------------------------------------------------
// CSV

namespace {

bool looksLikeNumber(const QString& s) {
    bool ok = false;
    QLocale::c().toDouble(s, &ok);
    if (ok) return true;
    QString comma = s;
    comma.replace(QLatin1Char(','), QLatin1Char('.'));
    QLocale::c().toDouble(comma, &ok);
    return ok;
}

QString csvField(const QString& text) {
    QString t = text;
    if (!t.isEmpty() && QStringLiteral("=+-@").contains(t.at(0)) && !looksLikeNumber(t))
        t.prepend(QLatin1Char('\''));
    // Commas and TABs are quoted too: a reader that guesses the separator from the first line
    // must find the ';'.
    const bool quote = t.contains(QLatin1Char(';')) || t.contains(QLatin1Char('"')) ||
                       t.contains(QLatin1Char('\r')) || t.contains(QLatin1Char('\n')) ||
                       t.contains(QLatin1Char(',')) || t.contains(QLatin1Char('\t')) ||
                       (!t.isEmpty() && (t.front() == u' ' || t.back() == u' '));
    if (!quote) return t;
    t.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + t + QLatin1Char('"');
}

// The CSV text decoded piece by piece from its device, so that a big file is never held whole
// and a limit refuses it as soon as it is read: by its byte-order mark, else UTF-8 when the
// whole file is valid UTF-8, else Windows-1252 (a reader that meets a byte that is no UTF-8
// starts again in Windows-1252; what it had read up to there reads the same in both).
enum class TCsvEncoding { Utf8, Win1252, Utf16LE, Utf16BE };

class TCsvText {
public:
    enum class TState { Reading, Done, NotUtf8, Binary, ReadError };

    TCsvText(QIODevice& in, TCsvEncoding encoding, bool marked)
        : m_in(in), m_encoding(encoding), m_marked(marked) {
        const qint64 skip = !marked ? 0 : encoding == TCsvEncoding::Utf8 ? 3 : 2;
        if (!m_in.seek(skip)) m_state = TState::ReadError;
    }
    TState state() const { return m_state; }
    // The next piece; '' at the end or when the text is refused (state() says which).
    QString next() {
        while (m_state == TState::Reading) {
            QByteArray bytes = m_in.read(kPiece);
            if (bytes.isEmpty()) {
                finish();
                return QString();
            }
            const QString text = decode(bytes);
            if (!text.isEmpty()) return text;
        }
        return QString();
    }

private:
    void finish() {
        if (m_in.bytesAvailable() > 0 || (!m_in.atEnd() && !m_in.isSequential())) {
            m_state = TState::ReadError;
            return;
        }
        // A sequence or a character cut off at the end.
        if (!m_carry.isEmpty() || m_highSurrogate != 0)
            m_state = m_encoding == TCsvEncoding::Utf8 && !m_marked ? TState::NotUtf8 : TState::Binary;
        else
            m_state = TState::Done;
    }
    QString decode(QByteArray bytes) {
        switch (m_encoding) {
        case TCsvEncoding::Win1252:
            if (bytes.contains('\0')) return refuse(TState::Binary);
            return platform::fromWin1252(bytes);
        case TCsvEncoding::Utf8: {
            if (!m_carry.isEmpty()) bytes.prepend(std::exchange(m_carry, QByteArray()));
            if (bytes.contains('\0')) return refuse(TState::Binary);
            // An incomplete sequence at the piece's end waits for the next piece.
            qsizetype end = bytes.size();
            for (qsizetype j = bytes.size() - 1; j >= 0 && j >= bytes.size() - 3; --j) {
                const auto b = static_cast<unsigned char>(bytes[j]);
                if ((b & 0xC0) == 0x80) continue;
                if (b >= 0xC0) {
                    const qsizetype need = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
                    if (bytes.size() - j < need) end = j;
                }
                break;
            }
            m_carry = bytes.mid(end);
            if (!isValidUtf8(bytes.constData(), end))
                return refuse(m_marked ? TState::Binary : TState::NotUtf8);
            return QString::fromUtf8(bytes.constData(), end);
        }
        case TCsvEncoding::Utf16LE:
        case TCsvEncoding::Utf16BE: {
            if (!m_carry.isEmpty()) bytes.prepend(std::exchange(m_carry, QByteArray()));
            if (bytes.size() % 2 != 0) m_carry = bytes.right(1);
            const qsizetype units = bytes.size() / 2;
            QString text;
            text.reserve(units + 1);
            const bool little = m_encoding == TCsvEncoding::Utf16LE;
            for (qsizetype i = 0; i < units; ++i) {
                const auto lo = static_cast<unsigned char>(bytes[2 * i + (little ? 0 : 1)]);
                const auto hi = static_cast<unsigned char>(bytes[2 * i + (little ? 1 : 0)]);
                const char16_t c = static_cast<char16_t>(hi << 8 | lo);
                // No NUL and no surrogate half alone: such a file holds no text.
                if (c == 0) return refuse(TState::Binary);
                if (m_highSurrogate != 0) {
                    if (!QChar::isLowSurrogate(c)) return refuse(TState::Binary);
                    text += QChar(std::exchange(m_highSurrogate, char16_t(0)));
                    text += QChar(c);
                } else if (QChar::isHighSurrogate(c)) {
                    m_highSurrogate = c;
                } else if (QChar::isLowSurrogate(c)) {
                    return refuse(TState::Binary);
                } else {
                    text += QChar(c);
                }
            }
            return text;
        }
        }
        return QString();
    }
    QString refuse(TState state) {
        m_state = state;
        return QString();
    }

    static constexpr qint64 kPiece = 256 * 1024;
    QIODevice& m_in;
    TCsvEncoding m_encoding;
    bool m_marked;
    TState m_state = TState::Reading;
    QByteArray m_carry;
    char16_t m_highSurrogate = 0;
};

bool isSeparator(QChar c) {
    return c == u'\t' || c == u';' || c == u',';
}

} // namespace

QByteArray sheetToCsvBytes(const TSheetTexts& sheet) {
    QString out;
    for (const QStringList& row : sheet.rows) {
        QStringList fields;
        fields.reserve(row.size());
        for (const QString& t : row) fields << csvField(t);
        out += fields.join(QLatin1Char(';'));
        out += QStringLiteral("\r\n");
    }
    return QByteArray("\xEF\xBB\xBF") + out.toUtf8();
}

namespace {

enum class TCsvParse { Done, Refused, NotUtf8 };

// The rows the parser below makes of an 8-bit text (UTF-8 or Windows-1252: every character that
// decides a row is ASCII, and no byte of another character is one), counted on its bytes from
// the device's position, up to one beyond the limit; 0 when it cannot say (a read error, a zero
// byte: the parser tells what is wrong then).
qint64 countCsvRows(QIODevice& in, char sep, qint64 limit) {
    bool inQuotes = false;
    bool quoteEnding = false;
    bool pendingCr = false;
    bool fieldEmpty = true;
    bool any = false;
    qint64 rows = 0;
    for (QByteArray piece = in.read(256 * 1024); !piece.isEmpty(); piece = in.read(256 * 1024)) {
        for (const char c : piece) {
            if (pendingCr) {
                pendingCr = false;
                if (c == '\n') continue;
            }
            if (c == '\0') return 0;
            if (quoteEnding) {
                quoteEnding = false;
                if (c == '"') {
                    fieldEmpty = false;
                    continue;
                }
                inQuotes = false;
            }
            if (inQuotes) {
                if (c == '"')
                    quoteEnding = true;
                else
                    fieldEmpty = false;
            } else if (c == '"' && fieldEmpty) {
                inQuotes = true;
                any = true;
            } else if (sep != 0 && c == sep) {
                fieldEmpty = true;
                any = true;
            } else if (c == '\r' || c == '\n') {
                pendingCr = c == '\r';
                if (++rows > limit) return rows;
                fieldEmpty = true;
                any = false;
            } else {
                fieldEmpty = false;
                any = true;
            }
        }
    }
    if (in.bytesAvailable() > 0 || !in.atEnd()) return 0;
    return any || !fieldEmpty ? rows + 1 : rows;
}

TCsvParse parseCsv(QIODevice& in, TCsvEncoding encoding, bool marked, int64_t maxRectangle, TSheetReadResult& r) {
    auto fail = [&r](const QString& error) {
        r.error = error;
        r.sheet = TSheetTexts();
        return TCsvParse::Refused;
    };
    auto ended = [&](const TCsvText& text) -> std::optional<TCsvParse> {
        switch (text.state()) {
        case TCsvText::TState::NotUtf8:
            r.sheet = TSheetTexts();
            return TCsvParse::NotUtf8;
        case TCsvText::TState::Binary:
            r.notText = true;
            return fail(QStringLiteral("not a text file"));
        case TCsvText::TState::ReadError:
            return fail(in.errorString().isEmpty() ? QStringLiteral("read error") : in.errorString());
        default:
            return std::nullopt;
        }
    };
    // The first separator met outside quotes binds the whole file (the separator of the first
    // line that has one, as the table's CSV reader takes it).
    QChar sep;
    {
        TCsvText scan(in, encoding, marked);
        bool quoted = false;
        for (QString piece = scan.next(); sep.isNull() && !piece.isEmpty(); piece = scan.next()) {
            for (QChar c : piece) {
                if (c == u'"') quoted = !quoted;
                if (quoted) continue;
                if (isSeparator(c)) {
                    sep = c;
                    break;
                }
            }
        }
        if (const std::optional<TCsvParse> e = ended(scan)) return *e;
    }
    // A file that may hold more rows than a sheet has is counted first, on its bytes: one of more
    // is refused before a row is made.
    const qint64 skip = !marked ? 0 : encoding == TCsvEncoding::Utf8 ? 3 : 2;
    if ((encoding == TCsvEncoding::Utf8 || encoding == TCsvEncoding::Win1252) && !in.isSequential() &&
        in.size() - skip > kMaxSheetRows && in.seek(skip) &&
        countCsvRows(in, static_cast<char>(sep.unicode()), kMaxSheetRows) > kMaxSheetRows)
        return fail(QStringLiteral("too many rows"));
    // The limits are checked as each field and each character comes, so that an oversized
    // line is refused when it passes a limit, not at its end.
    QString field;
    bool inQuotes = false;
    bool any = false;         // the line holds something (an empty line is an empty row)
    bool pendingCr = false;   // a CR ended the last line: an LF right after it belongs to it
    bool quoteEnding = false; // a '"' inside quotes: a second one makes a quote, else they end
    bool rowStarted = false;  // the line's row is in the sheet
    int32_t rowCells = 0;
    int64_t widest = 0; // the widest row's cells so far
    const char* error = nullptr;
    // The rectangle of the rows so far, widest row by rows, may not pass the caller's bound.
    auto overRectangle = [&](int64_t cols, int64_t rows) -> const char* {
        if (maxRectangle <= 0 || cols * rows <= maxRectangle) return nullptr;
        r.overRectangle = true;
        r.rectangleCols = cols;
        r.rectangleRows = rows;
        return "sheet too large";
    };
    auto startRow = [&]() -> const char* {
        if (rowStarted) return nullptr;
        if (r.sheet.rows.size() >= kMaxSheetRows) return "too many rows";
        if (const char* e = overRectangle(widest, r.sheet.rows.size() + 1)) return e;
        r.sheet.rows.appendRow();
        rowStarted = true;
        return nullptr;
    };
    auto endField = [&]() -> const char* {
        if (const char* e = startRow()) return e;
        if (rowCells >= kMaxSheetCols || r.sheet.cellSlots >= kMaxSheetCells) return "too many cells";
        // The field goes straight into the sheet's text; the buffer keeps its room.
        if (!r.sheet.rows.appendCell(field)) return "cell text too long";
        ++r.sheet.cellSlots;
        ++rowCells;
        field.resize(0);
        if (rowCells > widest) {
            widest = rowCells;
            if (const char* e = overRectangle(widest, r.sheet.rows.size())) return e;
        }
        return nullptr;
    };
    auto pushRow = [&]() -> const char* {
        if (any || !field.isEmpty()) {
            if (const char* e = endField()) return e;
        }
        if (const char* e = startRow()) return e;
        rowStarted = false;
        rowCells = 0;
        field.resize(0);
        any = false;
        return nullptr;
    };
    // Room for a table of short cells as big as the file, so that the sheet is not copied as
    // it grows (memory is only taken where it is written).
    if (!in.isSequential() && in.size() > 0) {
        const qsizetype bytes = in.size();
        r.sheet.rows.reserve(std::min<qsizetype>(bytes / 2 + 1, kMaxSheetRows),
                             std::min<qsizetype>(bytes / 2 + 1, kMaxSheetCells), bytes + 1);
    }
    TCsvText text(in, encoding, marked);
    for (QString piece = text.next(); !piece.isEmpty(); piece = text.next()) {
        for (const QChar c : piece) {
            if (pendingCr) {
                pendingCr = false;
                if (c == u'\n') continue;
            }
            if (quoteEnding) {
                quoteEnding = false;
                if (c == u'"') {
                    field += c;
                    continue;
                }
                inQuotes = false; // and c is read outside the quotes
            }
            if (inQuotes) {
                if (c == u'"')
                    quoteEnding = true;
                else
                    field += c;
            } else if (c == u'"' && field.isEmpty()) {
                inQuotes = true;
                any = true;
            } else if (!sep.isNull() && c == sep) {
                error = endField();
                any = true;
            } else if (c == u'\r' || c == u'\n') {
                pendingCr = c == u'\r';
                error = pushRow();
            } else {
                field += c;
                any = true;
            }
            if (!error && field.size() > kMaxCellChars) error = "cell text too long";
            if (error) return fail(QString::fromLatin1(error));
        }
    }
    if (const std::optional<TCsvParse> e = ended(text)) return *e;
    if (any || !field.isEmpty()) {
        if (const char* e = pushRow()) return fail(QString::fromLatin1(e));
    }
    r.ok = true;
    return TCsvParse::Done;
}

} // namespace

TSheetReadResult readCsvDevice(QIODevice& in, int64_t maxRectangle, quint64 columns) {
    TSheetReadResult r;
    r.sheet.rows.keepColumns(columns);
    if (in.size() > kMaxSpreadsheetFileBytes) {
        r.error = QStringLiteral("file too large");
        return r;
    }
    if (!in.seek(0)) {
        r.error = QStringLiteral("read error");
        return r;
    }
    const QByteArray head = in.peek(3);
    TCsvEncoding encoding = TCsvEncoding::Utf8;
    bool marked = true;
    if (head.startsWith("\xEF\xBB\xBF"))
        encoding = TCsvEncoding::Utf8;
    else if (head.startsWith("\xFF\xFE"))
        encoding = TCsvEncoding::Utf16LE;
    else if (head.startsWith("\xFE\xFF"))
        encoding = TCsvEncoding::Utf16BE;
    else
        marked = false;
    if (parseCsv(in, encoding, marked, maxRectangle, r) == TCsvParse::NotUtf8) {
        r.sheet.rows.keepColumns(columns);
        (void)parseCsv(in, TCsvEncoding::Win1252, false, maxRectangle, r);
    }
    return r;
}

TSheetReadResult readCsvBytes(const QByteArray& bytes) {
    QByteArray copy = bytes; // shared, not copied: the buffer only reads
    QBuffer buffer(&copy);
    if (!buffer.open(QIODevice::ReadOnly)) return {};
    return readCsvDevice(buffer);
}

// ---------------------------------------------------------------------------------------------
// Writing and reading files

TSheetWriteResult writeSheetFile(const TSheetTexts& sheet, const QString& fileName, int32_t format,
                                 const QString& sheetName) {
    TSheetWriteResult r;
    if (!IsValidFilePath(fileName)) {
        r.error = QStringLiteral("not a valid file path");
        return r;
    }
    if (format == sfByExtension) format = spreadsheetFormatOfFile(fileName);
    if (format == sfByExtension) format = sfXlsx;
    const QString name = validSheetName(sheetName);
    switch (format) {
    case sfCsv: {
        TResultRec rec;
        r.ok = writeWholeFile(fileName, sheetToCsvBytes(sheet), rec);
        if (!r.ok) r.error = ResultText(rec.Code) + QLatin1Char(' ') + rec.Detail;
        return r;
    }
    case sfOds:
        return writeOdsFile(sheet, fileName, name);
    case sfXlsx:
        return writeXlsxFile(sheet, fileName, name);
    default:
        r.error = QStringLiteral("unknown format");
        return r;
    }
}

TSheetReadResult readSpreadsheetFile(const QString& fileName, int64_t maxRectangle, quint64 columns) {
    TSheetReadResult r;
    if (!IsValidFilePath(fileName) || !QFileInfo(fileName).isFile()) {
        r.error = QStringLiteral("file not found");
        return r;
    }
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        r.error = file.errorString();
        return r;
    }
    if (file.size() > kMaxSpreadsheetFileBytes) {
        r.error = QStringLiteral("file too large");
        return r;
    }
    const QByteArray head = file.peek(8);
    if (head.startsWith("\xD0\xCF\x11\xE0")) {
        file.close();
        return readXlsFile(fileName, columns);
    }
    // A CSV file is read piece by piece, so that a limit refuses it as soon as it is reached.
    if (!head.startsWith("PK\x03\x04")) return readCsvDevice(file, maxRectangle, columns);
    const QByteArray bytes = file.readAll();
    TZipReader zip;
    if (!zip.openBytes(bytes)) {
        r.error = zip.errorText();
        return r;
    }
    if (zip.contains(QStringLiteral("xl/workbook.xml"))) return readXlsxZip(zip, maxRectangle, columns);
    if (zip.contains(QStringLiteral("content.xml"))) return readOdsZip(zip, columns);
    r.error = QStringLiteral("not a spreadsheet");
    return r;
}

TSheetReadResult readXlsxBytes(const QByteArray& bytes) {
    TZipReader zip;
    if (!zip.openBytes(bytes)) {
        TSheetReadResult r;
        r.error = zip.errorText();
        return r;
    }
    return readXlsxZip(zip);
}

TSheetReadResult readOdsBytes(const QByteArray& bytes) {
    TZipReader zip;
    if (!zip.openBytes(bytes)) {
        TSheetReadResult r;
        r.error = zip.errorText();
        return r;
    }
    return readOdsZip(zip);
}

// ---------------------------------------------------------------------------------------------
// Grids and tables

bool gridToSpreadsheetFile(const TStringGridModel& grid, int32_t firstCol, int32_t firstRow,
                           const QString& fileName, int32_t format) {
    if (firstCol < 0 || firstRow < 0) return false;
    TSheetTexts sheet;
    sheet.typedValues = true; // a list's numbers and dates stay numbers and dates
    for (int32_t row = firstRow; row < grid.rowCount(); ++row) {
        for (int32_t col = firstCol; col < grid.colCount(); ++col) {
            const QString t = trimBlanksW(grid.cell(col, row));
            if (!t.isEmpty() && !sheet.setText(col - firstCol, row - firstRow, t)) return false;
        }
    }
    return writeSheetFile(sheet, fileName, format, defaultSheetName()).ok;
}

bool tableToSpreadsheetFile(const TTable& table, int32_t firstCol, int32_t firstRow, const QString& fileName,
                            int32_t format) {
    if (firstCol < 0 || firstRow < 0) return false;
    TSheetTexts sheet;
    sheet.typedValues = true; // a list's numbers and dates stay numbers and dates
    for (int32_t row = firstRow; row < table.Count(); ++row) {
        const TTableRow* r = table.item(row);
        if (!r) continue;
        int32_t out = 0;
        for (int32_t col = firstCol; col < r->Count(); ++col) {
            if (!isColVisible(&table.cols(), col)) continue;
            const QByteArray t = r->getCellText(col);
            if (!t.isEmpty() && !sheet.setText(out, row - firstRow, QString::fromUtf8(t))) return false;
            ++out;
        }
    }
    return writeSheetFile(sheet, fileName, format, defaultSheetName()).ok;
}

// ---------------------------------------------------------------------------------------------
// The reader object

bool TReadExcel::openFile(const QString& fileName) {
    close();
    TSheetReadResult r = readSpreadsheetFile(fileName);
    if (!r.ok) {
        m_error = r.error;
        return false;
    }
    m_sheet = std::move(r.sheet);
    m_fileName = fileName;
    m_open = true;
    return true;
}

void TReadExcel::close() {
    m_open = false;
    m_fileName.clear();
    m_error.clear();
    m_sheet = TSheetTexts();
}

bool TReadExcel::sheetToGrid(TStringGridModel& grid, int32_t colOffset, int32_t rowOffset,
                             bool padForDisplay) const {
    if (!m_open || colOffset < 0 || rowOffset < 0) return false;
    const int32_t lastCol = std::max(m_sheet.lastCol(), 0);
    const int32_t lastRow = std::max(m_sheet.lastRow(), 0);
    TGridUpdate update(grid);
    if (grid.colCount() <= colOffset + lastCol) grid.setColCount(colOffset + lastCol + 1);
    if (grid.rowCount() <= rowOffset + lastRow) grid.setRowCount(rowOffset + lastRow + 1);
    for (int32_t row = rowOffset; row < grid.rowCount(); ++row)
        for (int32_t col = colOffset; col < grid.colCount(); ++col) grid.setCell(col, row, QString());
    for (int32_t row = 0; row <= m_sheet.lastRow(); ++row) {
        const QStringList& cells = m_sheet.rows.at(row);
        for (int32_t col = 0; col < cells.size(); ++col) {
            if (cells.at(col).isEmpty()) continue;
            QString t = cleanCellText(cells.at(col), QLatin1Char(' '));
            if (padForDisplay) t = QLatin1Char(' ') + trimRightW(t);
            grid.setCell(colOffset + col, rowOffset + row, t);
        }
    }
    return true;
}

bool TReadExcel::sheetToTable(TTable& table) const {
    if (!m_open) return false;
    const int32_t lastCol = m_sheet.lastCol();
    for (int32_t row = 0; row <= m_sheet.lastRow(); ++row) {
        TTableRow* r = table.addRow();
        for (int32_t col = 0; col <= lastCol; ++col) r->addCell()->text = m_sheet.text(col, row).toUtf8();
    }
    return true;
}

void TReadExcel::sheetToLines(QStringList& lines) const {
    if (!m_open) return;
    const int32_t lastCol = m_sheet.lastCol();
    for (int32_t row = 0; row <= m_sheet.lastRow(); ++row) {
        QString line;
        for (int32_t col = 0; col <= lastCol; ++col) line += m_sheet.text(col, row) + QLatin1Char('\t');
        lines << line;
    }
}

bool TReadExcel::writeCellText(int32_t col, int32_t row, const QString& text) {
    return m_open && m_sheet.setText(col, row, text);
}

bool loadSpreadsheetLines(const QString& fileName, QStringList& lines) {
    if (fileName.isEmpty() || !FileExistsA(fileName)) return false;
    TReadExcel reader;
    if (!reader.openFile(fileName)) return false;
    reader.sheetToLines(lines);
    return true;
}

} // namespace clavora
