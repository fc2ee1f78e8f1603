// The spreadsheet readers (.xlsx, .ods, .xls, CSV). The input goes to each reader as it is.
// Properties:
// - no reader crashes, and every reader stays within the sheet limits;
// - a sheet that was read, and a sheet made from the input's texts, write as .ods and read
//   back with the same texts (line breaks normalised to LF, as paragraphs are; what XML cannot
//   hold as blanks);
// - a reader that refuses gives its error and no cells;
// - cleaning a cell text leaves no line break outside a CR LF or LF CR pair.
#include "FuzzSupport.h"

#include "output/ExcelFormats.h"
#include "output/ExcelUnit.h"

namespace {

using namespace clavora;
using namespace clavora::fuzz;

QString paragraphs(QString t) {
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(QStringLiteral("\n\r"), QStringLiteral("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return t;
}

// XML holds no control characters, non-characters or surrogate halves alone: the writer puts
// blanks in their place.
QString xmlText(QString t) {
    for (qsizetype i = 0; i < t.size(); ++i) {
        const QChar c = t.at(i);
        if (c.isHighSurrogate() && i + 1 < t.size() && t.at(i + 1).isLowSurrogate()) {
            ++i;
            continue;
        }
        if ((c.unicode() < 32 && c != u'\t' && c != u'\n') || c.unicode() == 0xFFFE || c.unicode() == 0xFFFF ||
            c.isSurrogate())
            t[i] = QLatin1Char(' ');
    }
    return t;
}

void checkSheet(const TSheetTexts& sheet);

void checkSheet(const TSheetReadResult& r) {
    FUZZ_CHECK(r.sheet.lastRow() < kMaxSheetRows);
    FUZZ_CHECK(r.sheet.lastCol() < kMaxSheetCols);
    FUZZ_CHECK(r.sheet.cellSlots <= kMaxSheetCells);
    if (!r.ok) {
        FUZZ_CHECK(!r.error.isEmpty());
        return;
    }
    int64_t checked = 0;
    for (const QStringList& row : r.sheet.rows) {
        for (const QString& text : row) {
            if (++checked > 2000) break;
            const QString clean = cleanCellText(text, QLatin1Char(' '));
            FUZZ_CHECK(clean.size() == text.size());
            for (qsizetype i = 0; i < clean.size(); ++i) {
                const QChar c = clean.at(i);
                if (c != u'\r' && c != u'\n') continue;
                const QChar other = c == u'\r' ? QChar(u'\n') : QChar(u'\r');
                FUZZ_CHECK((i + 1 < clean.size() && clean.at(i + 1) == other) ||
                           (i > 0 && clean.at(i - 1) == other));
            }
        }
    }
    checkSheet(r.sheet);
}

// What the .ods writer writes reads back the same.
void checkSheet(const TSheetTexts& sheet) {
    if (sheet.cellSlots > 20000) return; // the round trip of big sheets costs too much time
    TZipWriter zip;
    addOdsEntries(sheet, QStringLiteral("Fuzz"), zip);
    const std::optional<QByteArray> bytes = zip.toBytes();
    FUZZ_CHECK(bytes.has_value());
    const TSheetReadResult back = readOdsBytes(*bytes);
    FUZZ_CHECK(back.ok);
    // Row by row over the cells either sheet has: a sheet of one far cell has a million rows.
    const auto width = [](const TSheetTexts& t, int32_t row) { return row < t.rows.size() ? t.rows.at(row).size() : 0; };
    const int32_t lastRow = std::max(sheet.lastRow(), back.sheet.lastRow());
    for (int32_t row = 0; row <= lastRow; ++row) {
        const qsizetype cols = std::max(width(sheet, row), width(back.sheet, row));
        for (int32_t col = 0; col < cols; ++col) {
            FUZZ_CHECK(back.sheet.text(col, row) == xmlText(paragraphs(sheet.text(col, row))));
        }
    }
}

// The input's bytes as UTF-16 code units (surrogate halves alone included), rows parted by
// U+001E and cells by U+001F: texts no reader hands out, for the writer alone.
TSheetTexts sheetOfUnits(const QByteArray& input) {
    const QString units(reinterpret_cast<const QChar*>(input.constData()), input.size() / 2);
    TSheetTexts sheet;
    int32_t row = 0;
    for (const QString& line : units.split(QChar(0x1E))) {
        int32_t col = 0;
        for (const QString& cell : line.split(QChar(0x1F))) {
            if (!cell.isEmpty() && !sheet.setText(col, row, cell)) return sheet;
            if (++col >= 64) break;
        }
        if (++row >= 64) break;
    }
    return sheet;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kMaxInput) return 0;
    Environment& env = environment(true);
    const QByteArray input = inputBytes(data, size);
    checkSheet(readXlsxBytes(input));
    checkSheet(readOdsBytes(input));
    checkSheet(readCsvBytes(input));
    checkSheet(sheetOfUnits(input));
    const QString xls = env.path(QStringLiteral("in.xls"));
    if (writeFile(xls, input)) checkSheet(readXlsFile(xls));
    return 0;
}
