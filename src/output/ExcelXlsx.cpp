// Office Open XML spreadsheets: written with libxlsxwriter, read from the zip container with
// Qt's XML stream reader.
#include "foundation/FileCtrl2.h"
#include "output/ExcelFormats.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QXmlStreamReader>
#include <cmath>
#include <utility>
#include <xlsxwriter.h>

namespace clavora {

// ---------------------------------------------------------------------------------------------
// Writing

TTypedCell typedCellOf(const QString& text) {
    TTypedCell cell;
    // "-0" is no number anyone writes: it stays the text it is.
    static const QRegularExpression number(QStringLiteral("^(0|-?[1-9][0-9]{0,14})$"));
    static const QRegularExpression date(QStringLiteral(
        "^(?:([0-9]{2})\\.([0-9]{2})\\.([0-9]{4})|([0-9]{4})-([0-9]{2})-([0-9]{2})|([0-9]{1,2})/([0-9]{1,2})/([0-9]{4}))"
        "(?:[ \u00A0]([0-9]{1,2}):([0-9]{2}))?$"));
    if (number.match(text).hasMatch()) {
        bool ok = false;
        const qlonglong v = text.toLongLong(&ok);
        if (ok) {
            cell.kind = TTypedCell::Number;
            cell.number = static_cast<double>(v);
        }
        return cell;
    }
    const QRegularExpressionMatch m = date.match(text);
    if (!m.hasMatch()) return cell;
    const auto n = [&m](int i) { return m.captured(i).toInt(); };
    QDate d;
    if (!m.captured(1).isEmpty())
        d = QDate(n(3), n(2), n(1));
    else if (!m.captured(4).isEmpty())
        d = QDate(n(4), n(5), n(6));
    else if (n(8) > 12)
        d = QDate(n(9), n(7), n(8));
    else
        return cell; // "1/2/2026": 2 January or 1 February; it stays the text it is
    if (!d.isValid() || d.year() < 1900) return cell;
    QTime t(0, 0);
    const bool withTime = !m.captured(10).isEmpty();
    if (withTime) {
        t = QTime(n(10), n(11));
        if (!t.isValid()) return cell;
    }
    cell.kind = withTime ? TTypedCell::DateTime : TTypedCell::Date;
    cell.moment = QDateTime(d, t);
    return cell;
}

TSheetWriteResult writeXlsxFile(const TSheetTexts& sheet, const QString& fileName, const QString& sheetName) {
    TSheetWriteResult r;
    const QFileInfo target(fileName);
    if (!target.absoluteDir().exists()) {
        r.error = QStringLiteral("folder not found");
        return r;
    }
    // The workbook is written beside the target and replaces it only when complete.
    QTemporaryFile temp(target.absolutePath() + QStringLiteral("/.") + target.fileName() +
                        QStringLiteral(".XXXXXX"));
    if (!temp.open()) {
        r.error = temp.errorString();
        return r;
    }
    const QString tempName = temp.fileName();
    temp.close();
    const QByteArray tempPath = QFile::encodeName(tempName);
    // Rows go out in order, so the library may stream them (constant memory).
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    lxw_workbook* book = workbook_new_opt(tempPath.constData(), &options);
    if (!book) {
        r.error = QStringLiteral("cannot create the workbook");
        return r;
    }
    lxw_worksheet* ws = workbook_add_worksheet(book, sheetName.toUtf8().constData());
    lxw_error err = ws ? LXW_NO_ERROR : LXW_ERROR_MEMORY_MALLOC_FAILED;
    lxw_format* dateFormat = nullptr;
    lxw_format* dateTimeFormat = nullptr;
    if (sheet.typedValues) {
        dateFormat = workbook_add_format(book);
        dateTimeFormat = workbook_add_format(book);
        if (!dateFormat || !dateTimeFormat) {
            err = LXW_ERROR_MEMORY_MALLOC_FAILED;
        } else {
            // Built-in formats 14 and 22: the reader's own date (and time) display.
            format_set_num_format_index(dateFormat, 14);
            format_set_num_format_index(dateTimeFormat, 22);
        }
    }
    for (int32_t row = 0; err == LXW_NO_ERROR && row <= sheet.lastRow(); ++row) {
        const QStringList& cells = sheet.rows.at(row);
        for (int32_t col = 0; col < cells.size(); ++col) {
            const QString& text = cells.at(col);
            if (text.isEmpty()) continue;
            const TTypedCell typed = sheet.typedValues ? typedCellOf(text) : TTypedCell{};
            if (typed.kind == TTypedCell::Number) {
                err = worksheet_write_number(ws, lxw_row_t(row), lxw_col_t(col), typed.number, nullptr);
            } else if (typed.kind == TTypedCell::Date || typed.kind == TTypedCell::DateTime) {
                lxw_datetime dt{typed.moment.date().year(), typed.moment.date().month(), typed.moment.date().day(),
                                typed.moment.time().hour(), typed.moment.time().minute(), 0.0};
                err = worksheet_write_datetime(ws, lxw_row_t(row), lxw_col_t(col), &dt,
                                               typed.kind == TTypedCell::Date ? dateFormat : dateTimeFormat);
            } else {
                err = worksheet_write_string(ws, lxw_row_t(row), lxw_col_t(col), text.toUtf8().constData(), nullptr);
            }
            if (err != LXW_NO_ERROR) break;
        }
    }
    if (err != LXW_NO_ERROR) {
        r.error = QString::fromUtf8(lxw_strerror(err));
        // Nothing is written: the workbook is closed into the temporary file, which goes.
        workbook_close(book);
        return r;
    }
    err = workbook_close(book);
    if (err != LXW_NO_ERROR) {
        r.error = QString::fromUtf8(lxw_strerror(err));
        return r;
    }
    // The library does not check every write of its own temporary files: a full disk can give
    // a complete-looking archive with a cut sheet. The sheet must read whole before it counts.
    TZipReader check;
    std::optional<QByteArray> written;
    if (check.open(tempName)) written = check.read(QStringLiteral("xl/worksheets/sheet1.xml"));
    if (!written || !written->trimmed().endsWith("</worksheet>")) {
        r.error = QStringLiteral("the workbook was not written completely");
        return r;
    }
    TResultRec rec;
    if (!forcedRenameFile(tempName, fileName, false, rec)) {
        r.error = ResultText(rec.Code) + QLatin1Char(' ') + rec.Detail;
        return r;
    }
    temp.setAutoRemove(false);
    r.ok = true;
    return r;
}

// ---------------------------------------------------------------------------------------------
// Dates

QString serialDateText(double serial, bool date1904, bool withDate, bool withTime) {
    if (!std::isfinite(serial) || serial < 0 || serial > 2958466) return QString(); // up to 9999-12-31
    double days = std::floor(serial);
    int64_t seconds = std::llround((serial - days) * 86400.0);
    if (seconds >= 86400) {
        days += 1;
        seconds -= 86400;
    }
    // The 1900 system counts a 29 February 1900 that never was: serial 60; days before it are
    // one off from 1899-12-30.
    QDate base = date1904 ? QDate(1904, 1, 1) : QDate(1899, 12, 30);
    if (!date1904 && days < 61) base = QDate(1899, 12, 31);
    const QDate d = base.addDays(static_cast<qint64>(days));
    const QString time = QStringLiteral("%1:%2:%3")
                             .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
                             .arg((seconds / 60) % 60, 2, 10, QLatin1Char('0'))
                             .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    if (withDate && withTime) return d.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ') + time;
    if (withTime) return time;
    return d.toString(QStringLiteral("yyyy-MM-dd"));
}

namespace {

struct TDateKind {
    bool date = false;
    bool time = false;
};

// Whether a number format shows a date or a time: y, d (and m without h or s) outside quotes,
// brackets and escapes mean a date; h and s a time; [h], [m], [s] an elapsed time.
TDateKind dateKindOfFormat(const QString& code) {
    TDateKind k;
    bool m = false;
    bool quoted = false;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code.at(i).toLower();
        if (quoted) {
            if (c == u'"') quoted = false;
            continue;
        }
        if (c == u'"') {
            quoted = true;
        } else if (c == u'\\' || c == u'_' || c == u'*') {
            ++i;
        } else if (c == u'[') {
            const qsizetype end = code.indexOf(QLatin1Char(']'), i);
            if (end < 0) break;
            const QString inner = code.mid(i + 1, end - i - 1).toLower();
            if (inner == QLatin1String("h") || inner == QLatin1String("hh") || inner == QLatin1String("m") ||
                inner == QLatin1String("mm") || inner == QLatin1String("s") || inner == QLatin1String("ss"))
                k.time = true;
            i = end;
        } else if (c == u'y' || c == u'd') {
            k.date = true;
        } else if (c == u'h' || c == u's') {
            k.time = true;
        } else if (c == u'm') {
            m = true;
        } else if (c == u';') {
            break; // the first section decides
        }
    }
    if (m && !k.time) k.date = true;
    return k;
}

TDateKind dateKindOfBuiltIn(int id) {
    if (id >= 14 && id <= 17) return {true, false};
    if ((id >= 18 && id <= 21) || (id >= 45 && id <= 47)) return {false, true};
    if (id == 22) return {true, true};
    // Locale-dependent date formats of East Asian versions.
    if ((id >= 27 && id <= 36) || (id >= 50 && id <= 58)) return {true, false};
    return {};
}

// "_xHHHH_" stands for the character HHHH (control characters and a literal "_x" are written
// so).
QString decodeXmlEscapes(const QString& s) {
    if (!s.contains(QLatin1String("_x"))) return s;
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s.at(i) == u'_' && i + 6 < s.size() && s.at(i + 1) == u'x' && s.at(i + 6) == u'_') {
            bool ok = false;
            const ushort code = s.mid(i + 2, 4).toUShort(&ok, 16);
            // Surrogate halves and non-characters would make invalid text: kept as written.
            if (ok && !(code >= 0xD800 && code <= 0xDFFF) && code != 0xFFFE && code != 0xFFFF) {
                out += QChar(code);
                i += 6;
                continue;
            }
        }
        out += s.at(i);
    }
    return out;
}

// The text of an element and its descendants, leaving out phonetic runs; reads to its end.
// A text beyond kMaxCellChars sets tooLong and stops there.
QString elementText(QXmlStreamReader& xml, bool& tooLong) {
    QString text;
    int depth = 1;
    int skipDepth = 0;
    while (depth > 0 && !xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement:
            ++depth;
            if (skipDepth == 0 && xml.name() == QLatin1String("rPh")) skipDepth = depth;
            break;
        case QXmlStreamReader::EndElement:
            if (depth == skipDepth) skipDepth = 0;
            --depth;
            break;
        case QXmlStreamReader::Characters:
            if (skipDepth == 0) text += xml.text();
            break;
        default:
            break;
        }
        if (text.size() > kMaxCellChars) {
            tooLong = true;
            return QString();
        }
    }
    return decodeXmlEscapes(text);
}

// "B12" as (1, 11); false for anything else.
bool parseCellRef(QStringView ref, int32_t& col, int32_t& row) {
    qsizetype i = 0;
    int64_t c = 0;
    while (i < ref.size() && ref.at(i).isLetter() && ref.at(i).unicode() < 128) {
        c = c * 26 + (ref.at(i).toUpper().unicode() - u'A' + 1);
        if (c > kMaxSheetCols) return false;
        ++i;
    }
    if (i == 0 || i == ref.size()) return false;
    int64_t r = 0;
    for (; i < ref.size(); ++i) {
        if (!ref.at(i).isDigit() || ref.at(i).unicode() >= 128) return false;
        r = r * 10 + (ref.at(i).unicode() - u'0');
        if (r > kMaxSheetRows) return false;
    }
    if (r < 1) return false;
    col = static_cast<int32_t>(c - 1);
    row = static_cast<int32_t>(r - 1);
    return true;
}

// A reference of letters and digits ("XFD1048577") whose column or row lies beyond the sheet.
bool cellRefBeyondLimits(QStringView ref) {
    qsizetype i = 0;
    int64_t c = 0;
    while (i < ref.size() && ref.at(i).unicode() < 128 && ref.at(i).isLetter()) {
        c = std::min<int64_t>(c * 26 + (ref.at(i).toUpper().unicode() - u'A' + 1),
                              int64_t(kMaxSheetCols) + 1);
        ++i;
    }
    if (i == 0 || i == ref.size()) return false;
    int64_t r = 0;
    for (; i < ref.size(); ++i) {
        if (ref.at(i).unicode() >= 128 || !ref.at(i).isDigit()) return false;
        r = std::min<int64_t>(r * 10 + (ref.at(i).unicode() - u'0'), int64_t(kMaxSheetRows) + 1);
    }
    return c > kMaxSheetCols || r > kMaxSheetRows;
}

QString resolveTarget(const QString& target) {
    if (target.startsWith(QLatin1Char('/'))) return target.mid(1);
    QString t = QStringLiteral("xl/") + target;
    // "../" parts are not resolved: such a target is simply not found.
    return t;
}

struct TWorkbookInfo {
    QString sheetPath = QStringLiteral("xl/worksheets/sheet1.xml");
    QString sheetName;
    bool date1904 = false;
};

TWorkbookInfo readWorkbook(TZipReader& zip) {
    TWorkbookInfo info;
    const std::optional<QByteArray> wb = zip.read(QStringLiteral("xl/workbook.xml"), kMaxPackagePartBytes);
    if (!wb) return info;
    QStringList names;
    QStringList ids;
    int active = 0;
    QXmlStreamReader xml(*wb);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) continue;
        const QXmlStreamAttributes a = xml.attributes();
        if (xml.name() == QLatin1String("sheet")) {
            names << a.value(QLatin1String("name")).toString();
            QString id;
            for (const QXmlStreamAttribute& attr : a)
                if (attr.name() == QLatin1String("id")) id = attr.value().toString();
            ids << id;
        } else if (xml.name() == QLatin1String("workbookView")) {
            active = a.value(QLatin1String("activeTab")).toInt();
        } else if (xml.name() == QLatin1String("workbookPr")) {
            const QStringView v = a.value(QLatin1String("date1904"));
            info.date1904 = v == QLatin1String("1") || v == QLatin1String("true");
        }
    }
    if (names.isEmpty()) return info;
    if (active < 0 || active >= names.size()) active = 0;
    info.sheetName = names.at(active);
    const std::optional<QByteArray> rels =
        zip.read(QStringLiteral("xl/_rels/workbook.xml.rels"), kMaxPackagePartBytes);
    if (!rels) return info;
    QXmlStreamReader rx(*rels);
    while (!rx.atEnd()) {
        if (rx.readNext() != QXmlStreamReader::StartElement || rx.name() != QLatin1String("Relationship"))
            continue;
        if (rx.attributes().value(QLatin1String("Id")) == ids.at(active))
            info.sheetPath = resolveTarget(rx.attributes().value(QLatin1String("Target")).toString());
    }
    return info;
}

// The shared strings, read whole or not at all: a malformed part, one beyond the limits or a
// text beyond the cell limit gives the error (a missing part is no error: no strings).
bool readSharedStrings(TZipReader& zip, QStringList& strings, QString& error) {
    const QString name = QStringLiteral("xl/sharedStrings.xml");
    if (!zip.contains(name)) return true;
    const std::unique_ptr<QIODevice> device = zip.openEntry(name);
    if (!device) {
        error = QStringLiteral("shared strings: ") + zip.errorText();
        return false;
    }
    QXmlStreamReader xml(device.get());
    int64_t chars = 0;
    int64_t bytes = 0;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != QLatin1String("si")) continue;
        bool tooLong = false;
        strings << elementText(xml, tooLong);
        if (tooLong) {
            error = QStringLiteral("shared strings: a text is too long");
            return false;
        }
        chars += strings.last().size();
        bytes += kSharedStringOverheadBytes + 2 * strings.last().size();
        if (strings.size() > kMaxSharedStrings || chars > kMaxSharedStringChars ||
            bytes > kMaxSharedStringBytes) {
            error = QStringLiteral("shared strings: too many");
            return false;
        }
    }
    if (xml.hasError()) {
        error = QStringLiteral("shared strings: ") + xml.errorString();
        return false;
    }
    if (!readZipEntryToEnd(*device)) {
        error = QStringLiteral("shared strings: ") + device->errorString();
        return false;
    }
    return true;
}

// Per cell style (index into cellXfs): whether its number format shows a date or time.
QList<TDateKind> readStyleDateKinds(TZipReader& zip) {
    QList<TDateKind> kinds;
    const std::optional<QByteArray> data = zip.read(QStringLiteral("xl/styles.xml"), kMaxPackagePartBytes);
    if (!data) return kinds;
    QHash<int, QString> custom;
    bool inCellXfs = false;
    QXmlStreamReader xml(*data);
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType t = xml.readNext();
        if (t == QXmlStreamReader::EndElement && xml.name() == QLatin1String("cellXfs")) inCellXfs = false;
        if (t != QXmlStreamReader::StartElement) continue;
        const QXmlStreamAttributes a = xml.attributes();
        if (xml.name() == QLatin1String("numFmt")) {
            custom.insert(a.value(QLatin1String("numFmtId")).toInt(),
                          a.value(QLatin1String("formatCode")).toString());
        } else if (xml.name() == QLatin1String("cellXfs")) {
            inCellXfs = true;
        } else if (inCellXfs && xml.name() == QLatin1String("xf")) {
            const int id = a.value(QLatin1String("numFmtId")).toInt();
            kinds << (custom.contains(id) ? dateKindOfFormat(custom.value(id)) : dateKindOfBuiltIn(id));
            if (kinds.size() > 1000000) break;
        }
    }
    return kinds;
}

// A quick look over the bytes of a worksheet for a row beyond the sheet limits, so that such a
// sheet is refused in the time it takes to unpack it rather than to parse it. It counts the
// row elements as the reader below does (a row without "r" is the one after the last) and
// gives a verdict only when it is certain: markup it cannot follow (a declaration, an entity
// in a row number, a number with blanks, a text that is not UTF-8) ends the look without one,
// comments, processing instructions and CDATA are passed over. The reader's own count is never
// lower, so a sheet this refuses is refused by the reader too (or by its parser, earlier).
class TRowLimitScan {
public:
    enum class TVerdict { Open, Beyond, Unknown };
    TVerdict verdict() const { return m_verdict; }
    QString refusal() const { return m_refusal; }

    void feed(const char* data, qsizetype size) {
        for (qsizetype i = 0; i < size && m_verdict == TVerdict::Open; ++i)
            step(static_cast<unsigned char>(data[i]));
    }

private:
    enum class TState {
        Text,
        Open,      // after '<'
        Bang,      // after "<!"
        Special,   // inside a comment, processing instruction or CDATA, until m_end
        EndTag,    // "</...", until '>'
        Name,      // a start tag's name
        InTag,     // between attributes
        AttrName,  // an attribute's name
        AttrEq,    // after the name, before '='
        AttrQuote, // after '=', before the quote
        AttrValue, // inside the quotes
    };
    static bool blank(unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
    void unknown() { m_verdict = TVerdict::Unknown; }
    void step(unsigned char c) {
        switch (m_state) {
        case TState::Text:
            if (c == '<') m_state = TState::Open;
            return;
        case TState::Open:
            if (c == '?') {
                special("?>");
            } else if (c == '!') {
                m_head.clear();
                m_state = TState::Bang;
            } else if (c == '/') {
                m_state = TState::EndTag;
            } else if (blank(c) || c == '>') {
                unknown();
            } else {
                m_name.set(c);
                m_isRow = false;
                m_rText.clear();
                m_hasR = false;
                m_state = TState::Name;
            }
            return;
        case TState::Bang:
            m_head += char(c);
            if (m_head == "--")
                special("-->");
            else if (m_head == "[CDATA[")
                special("]]>");
            else if (!QByteArray("--").startsWith(m_head) && !QByteArray("[CDATA[").startsWith(m_head))
                unknown(); // a declaration: its rules are not followed here
            return;
        case TState::Special:
            m_tail = (m_tail + char(c)).right(m_end.size());
            if (m_tail == m_end) m_state = TState::Text;
            return;
        case TState::EndTag:
            if (c == '>') m_state = TState::Text;
            return;
        case TState::Name:
            if (blank(c) || c == '/' || c == '>') {
                m_isRow = m_name.localIs("row");
                m_state = TState::InTag;
                step(c);
            } else if (c == '<') {
                unknown();
            } else {
                m_name.add(c);
            }
            return;
        case TState::InTag:
            if (c == '>') {
                m_state = TState::Text;
                if (m_isRow) countRow();
            } else if (c == '<') {
                unknown();
            } else if (!blank(c) && c != '/') {
                m_attr.set(c);
                m_state = TState::AttrName;
            }
            return;
        case TState::AttrName:
            if (c == '=' || blank(c))
                m_state = c == '=' ? TState::AttrQuote : TState::AttrEq;
            else if (c == '<' || c == '>' || c == '/')
                unknown();
            else
                m_attr.add(c);
            return;
        case TState::AttrEq:
            if (c == '=')
                m_state = TState::AttrQuote;
            else if (!blank(c))
                unknown();
            return;
        case TState::AttrQuote:
            if (c == '"' || c == '\'') {
                m_quote = char(c);
                m_inR = m_isRow && m_attr.is("r");
                if (m_inR) {
                    m_hasR = true;
                    m_rText.clear();
                    m_rZeros = false;
                }
                m_state = TState::AttrValue;
            } else if (!blank(c)) {
                unknown();
            }
            return;
        case TState::AttrValue:
            if (c == static_cast<unsigned char>(m_quote)) {
                m_state = TState::InTag;
            } else if (c == '<') {
                unknown();
            } else if (m_inR) {
                if (c < '0' || c > '9') return unknown(); // an entity, a sign, a blank: not followed
                if (c == '0' && m_rText.size == 0)
                    m_rZeros = true; // leading zeros say nothing
                else
                    m_rText.add(c);
            }
            return;
        }
    }
    void special(const char* end) {
        m_end = end;
        m_tail.clear();
        m_state = TState::Special;
    }
    void countRow() {
        if (!m_hasR) {
            ++m_row;
        } else {
            if (m_rText.size == 0 && !m_rZeros) return unknown(); // r="" is read as no number
            if (m_rText.overflow || m_rText.number() < 1 || m_rText.number() > kMaxSheetRows) {
                m_verdict = TVerdict::Beyond;
                m_refusal = QStringLiteral("row beyond the sheet limits: ") +
                            QString::fromLatin1(m_rText.text, m_rText.size) +
                            (m_rText.overflow ? QStringLiteral("...") : QString());
                return;
            }
            m_row = m_rText.number() - 1;
        }
        if (m_row >= kMaxSheetRows) {
            m_verdict = TVerdict::Beyond;
            m_refusal = QStringLiteral("row beyond the sheet limits");
        }
    }

    TVerdict m_verdict = TVerdict::Open;
    QString m_refusal;
    TState m_state = TState::Text;
    // A short name or number; a longer one keeps its start and is marked.
    struct TShort {
        char text[24] = {};
        int size = 0;
        bool overflow = false;
        void clear() { size = 0, overflow = false; }
        void set(unsigned char c) { clear(), add(c); }
        void add(unsigned char c) {
            if (size < int(sizeof text))
                text[size++] = char(c);
            else
                overflow = true;
        }
        bool is(const char* s) const { return !overflow && QByteArrayView(text, size) == QByteArrayView(s); }
        bool localIs(const char* s) const {
            const QByteArrayView name(text, size);
            return !overflow && name.sliced(name.lastIndexOf(':') + 1) == QByteArrayView(s);
        }
        qint64 number() const { return QByteArrayView(text, size).toLongLong(); }
    };
    QByteArray m_head, m_end, m_tail;
    TShort m_name, m_attr, m_rText;
    char m_quote = '"';
    bool m_isRow = false;
    bool m_inR = false;
    bool m_hasR = false;
    bool m_rZeros = false;
    qint64 m_row = -1;
};

// The refusal of a worksheet whose rows reach beyond the sheet, or '' when the look is not
// certain of one. Only a part in UTF-8 is looked at.
QString rowLimitRefusal(TZipReader& zip, const QString& sheetPath) {
    const std::unique_ptr<QIODevice> device = zip.openEntry(sheetPath);
    if (!device) return QString();
    const QByteArray head = device->peek(64);
    const QByteArray lower = head.toLower();
    const bool declared = head.startsWith("<?xml");
    const qsizetype enc = lower.indexOf("encoding");
    if (!head.startsWith("<") && !head.startsWith("\xEF\xBB\xBF<")) return QString();
    if (declared && enc >= 0 && !lower.mid(enc).contains("utf-8") && !lower.mid(enc).contains("utf8"))
        return QString();
    TRowLimitScan scan;
    QByteArray piece;
    while (scan.verdict() == TRowLimitScan::TVerdict::Open) {
        piece = device->read(256 * 1024);
        if (piece.isEmpty()) break;
        scan.feed(piece.constData(), piece.size());
    }
    return scan.verdict() == TRowLimitScan::TVerdict::Beyond ? scan.refusal() : QString();
}

} // namespace

TSheetReadResult readXlsxZip(TZipReader& zip, int64_t maxRectangle, quint64 columns) {
    TSheetReadResult r;
    r.sheet.rows.keepColumns(columns);
    const TWorkbookInfo info = readWorkbook(zip);
    r.sheetName = info.sheetName;
    if (!zip.contains(info.sheetPath)) {
        r.error = QStringLiteral("no worksheet: ") + info.sheetPath;
        return r;
    }
    // Rows beyond the sheet are refused before the shared strings and the rows are parsed.
    if (const QString refusal = rowLimitRefusal(zip, info.sheetPath); !refusal.isEmpty()) {
        r.error = refusal;
        return r;
    }
    QStringList shared;
    if (!readSharedStrings(zip, shared, r.error)) return r;
    const QList<TDateKind> styles = readStyleDateKinds(zip);
    const std::unique_ptr<QIODevice> device = zip.openEntry(info.sheetPath);
    if (!device) {
        r.error = QStringLiteral("no worksheet: ") + zip.errorText();
        return r;
    }
    auto fail = [&r](const QString& error) {
        r.error = error;
        r.sheet = TSheetTexts();
        return r;
    };

    QXmlStreamReader xml(device.get());
    int32_t row = -1;
    int32_t col = -1;
    int64_t widest = 0; // the widest row and the rows so far, for the caller's bound
    int64_t rows = 0;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) continue;
        if (xml.name() == QLatin1String("dimension")) {
            // A sheet that says it reaches beyond the sheet limits is refused before its rows
            // are read ("A1:A1048577").
            const QStringView ref = xml.attributes().value(QLatin1String("ref"));
            const QStringView last = ref.mid(ref.lastIndexOf(u':') + 1);
            if (cellRefBeyondLimits(last))
                return fail(QStringLiteral("cell beyond the sheet limits: ") + last.left(40).toString());
            continue;
        }
        if (xml.name() == QLatin1String("row")) {
            const QStringView rText = xml.attributes().value(QLatin1String("r"));
            if (rText.isEmpty()) {
                ++row;
            } else {
                bool ok = false;
                const int64_t rr = rText.toLongLong(&ok);
                if (!ok || rr < 1 || rr > kMaxSheetRows)
                    return fail(QStringLiteral("row beyond the sheet limits: ") + rText.toString());
                row = static_cast<int32_t>(rr - 1);
            }
            if (row >= kMaxSheetRows) return fail(QStringLiteral("row beyond the sheet limits"));
            col = -1;
            continue;
        }
        if (xml.name() != QLatin1String("c")) continue;
        const QXmlStreamAttributes a = xml.attributes();
        int32_t c = col + 1;
        int32_t rr = row < 0 ? 0 : row;
        const QStringView ref = a.value(QLatin1String("r"));
        if (!ref.isEmpty()) {
            int32_t pc = 0;
            int32_t pr = 0;
            // A reference that names no cell of the sheet cannot say where its text goes.
            if (!parseCellRef(ref, pc, pr))
                return fail(QStringLiteral("cell beyond the sheet limits: ") + ref.left(40).toString());
            c = pc;
            rr = pr;
        }
        if (c >= kMaxSheetCols) return fail(QStringLiteral("cell beyond the sheet limits"));
        col = c;
        if (row < 0) row = rr;
        const QStringView type = a.value(QLatin1String("t"));
        const int style = a.value(QLatin1String("s")).toInt();
        QString value;
        QString inlineText;
        bool hasInline = false;
        bool tooLong = false;
        // Children: v (value), f (formula, skipped), is (inline string).
        int depth = 1;
        while (depth > 0 && !xml.atEnd() && !tooLong) {
            const QXmlStreamReader::TokenType t = xml.readNext();
            if (t == QXmlStreamReader::StartElement) {
                if (xml.name() == QLatin1String("v")) {
                    value = elementText(xml, tooLong);
                } else if (xml.name() == QLatin1String("is")) {
                    inlineText = elementText(xml, tooLong);
                    hasInline = true;
                } else {
                    ++depth;
                }
            } else if (t == QXmlStreamReader::EndElement) {
                --depth;
            }
        }
        if (tooLong) return fail(QStringLiteral("cell text too long"));
        QString text;
        int64_t sharedIndex = -1;
        if (type == QLatin1String("s")) {
            bool ok = false;
            const int i = value.trimmed().toInt(&ok);
            if (!ok || i < 0 || i >= shared.size())
                return fail(QStringLiteral("no shared string %1").arg(value.trimmed().left(20)));
            text = shared.at(i);
            sharedIndex = i;
        } else if (type == QLatin1String("inlineStr")) {
            text = inlineText;
        } else if (type == QLatin1String("b")) {
            if (!value.isEmpty())
                text =
                    value.trimmed() == QLatin1String("1") ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
        } else if (type == QLatin1String("str") || type == QLatin1String("e")) {
            text = value;
        } else if (type == QLatin1String("d")) {
            text = value.trimmed();
            if (text.endsWith(QLatin1Char('Z'))) text.chop(1);
            text.replace(QLatin1Char('T'), QLatin1Char(' '));
            const qsizetype dot = text.indexOf(QLatin1Char('.'));
            if (dot > 0) text.truncate(dot);
            if (text.endsWith(QLatin1String(" 00:00:00"))) text.chop(9);
        } else if (hasInline) {
            text = inlineText;
        } else if (!value.isEmpty()) {
            bool ok = false;
            const double v = value.trimmed().toDouble(&ok);
            const TDateKind kind = style >= 0 && style < styles.size() ? styles.at(style) : TDateKind{};
            if (!ok)
                text = value;
            else if (kind.date || kind.time)
                text = serialDateText(v, info.date1904, kind.date, kind.time);
            else
                text = spreadsheetNumberText(v);
        }
        if (text.isEmpty()) continue;
        widest = std::max<int64_t>(widest, int64_t(c) + 1);
        rows = std::max<int64_t>(rows, int64_t(rr) + 1);
        if (maxRectangle > 0 && widest * rows > maxRectangle) {
            r.overRectangle = true;
            r.rectangleCols = widest;
            r.rectangleRows = rows;
            return fail(QStringLiteral("sheet too large"));
        }
        // Every cell of one shared string reads one copy of its text.
        if (!r.sheet.setSharedText(c, rr, text, sharedIndex)) return fail(QStringLiteral("too many cells"));
    }
    if (xml.hasError()) return fail(xml.errorString());
    if (!readZipEntryToEnd(*device)) return fail(device->errorString());
    r.ok = true;
    return r;
}

} // namespace clavora
