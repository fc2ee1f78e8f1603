// Refusals of oversized outside files: each input is refused, and the time and the memory it
// took beyond the file's own bytes are reported (the aim: under one second and 50 MB).
//
// Counters:
//   file_MB   size of the input file
//   peak_MB   the process's peak resident memory during the read, beyond what it held before
//             (the file's bytes included when the reader holds them)
//   beyond_MB peak_MB less the file's size
//   refused   1 when the reader refused the input or marked it damaged (the hostile inputs of
//             the imports: a reader may also take them, within the same aims)
#include "BenchSupport.h"
#include "domain/ListFieldsUnit.h"
#include "import/ImportKwd2015Unit.h"
#include "import/PlanImportSessionUnit.h"
#include "import/PlanRangeDefUnit.h"
#include "import/XmlUnit.h"
#include "output/ExcelUnit.h"
#include "output/ZipArchiveUnit.h"

#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <functional>

using namespace clavora;

using bench::residentPeakMb;
using bench::resetResidentPeak;
using bench::hostileFixture;
using bench::measureRead;

namespace {

// The directory is made on the first call and removed with everything in it when the program
// exits. Until then the generated inputs pile up on disk, so the temp drive must have room for all
// of them together.
QTemporaryDir& folder() {
    static QTemporaryDir dir;
    return dir;
}

// Writes one generated input and returns its path. The file is closed on return, before a reader
// opens it. A failed open or a short write aborts the whole run, since figures for a truncated
// input would mean nothing. A name used twice is overwritten, so each benchmark needs its own.
QString writeInput(const QString& name, const QByteArray& bytes) {
    const QString path = folder().filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size()) std::abort();
    return path;
}

// Wraps finished table-row elements in the smallest spreadsheet package. The mimetype entry must
// be added first, as the OpenDocument format wants it at the start of the archive.
QByteArray odsOf(const QByteArray& rows) {
    TZipWriter w;
    w.add(QStringLiteral("mimetype"), "application/vnd.oasis.opendocument.spreadsheet", true);
    w.add(QStringLiteral("content.xml"),
          "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
          "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
          "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body><office:spreadsheet>"
          "<table:table table:name=\"T\">" +
              rows + "</table:table></office:spreadsheet></office:body></office:document-content>");
    return *w.toBytes();
}

// Builds a bare workbook with one sheet. The sharedStrings argument is the whole part, its root
// element included, while sheet is just the row elements. Callers whose cells use inline strings
// pass an empty sst element.
QByteArray xlsxOf(const QByteArray& sharedStrings, const QByteArray& sheet) {
    TZipWriter w;
    w.add(QStringLiteral("xl/workbook.xml"), "<workbook/>");
    w.add(QStringLiteral("xl/sharedStrings.xml"), sharedStrings);
    w.add(QStringLiteral("xl/worksheets/sheet1.xml"), "<worksheet><sheetData>" + sheet + "</sheetData></worksheet>");
    return *w.toBytes();
}

// The strict measurement: refused must return true, otherwise the benchmark is marked as an error.
void measure(benchmark::State& state, const QString& file, const std::function<bool()>& refused) {
    double peak = 0;
    for (auto _ : state) {
        resetResidentPeak();
        // Taken right after the peak is reset, so whatever the caller still holds, such as the
        // generated bytes, is in the baseline and not charged to the reader.
        const double before = residentPeakMb();
        if (!refused()) state.SkipWithError("the input was not refused");
        // Keeps the worst pass if there is more than one.
        peak = std::max(peak, residentPeakMb() - before);
    }
    const double fileMb = double(QFile(file).size()) / (1024.0 * 1024.0);
    state.counters["file_MB"] = fileMb;
    state.counters["peak_MB"] = peak;
    // Goes below zero when the reader gives up without holding the file: a 64 MB file with a peak
    // of 10 MB gives -54.
    state.counters["beyond_MB"] = peak - fileMb;
}

// The first line has 16383 separators and so 16384 empty fields; the others have two. A reader
// that pads every row to the widest one pays for cells that the file does not hold. The size is
// 16384 bytes plus 4 for each short line.
QByteArray csvOfAWideLineThenShortOnes(int shortLines) {
    return QByteArray(16383, ';') + "\n" + QByteArray("a;b\n").repeated(shortLines);
}

// A new session for each call, so no sheet from an earlier pass is still held or reused.
bool planRefused(const QString& file) {
    TPlanImportSession session;
    return !session.loadSheet(file);
}

// Either of two steps may refuse: reading the lines or parsing them into the table. The lines stay
// alive during the parse, so the measured peak covers both.
bool kwdRefused(const QString& file) {
    const std::optional<TKwdTextLines> lines = loadKwdFileLines(file);
    if (!lines) return true;
    TKwdTable table;
    return !table.parseKwdLines(*lines);
}

// Loading can return rOk and still leave the error mark set, so both are checked; either one
// counts as a refusal.
bool xmlRefused(const QString& file) {
    TTarvoXmlFile xml;
    return xml.loadFromFile(file) != rOk || xml.hasError();
}

bool pisRefused(const QString& file) {
    TIndiDefList list;
    return !list.loadFromFile(file).ok;
}

// Well-formed XML in which no child name repeats: a count of 3 gives t0, t1 and t2 inside r.
// Anything a reader keeps for each tag name grows with every element.
QByteArray xmlOfDistinctTags(int count) {
    QByteArray x = "<r>";
    for (int i = 0; i < count; ++i) x += "<t" + QByteArray::number(i) + "/>";
    return x + "</r>";
}

void BM_PlanXlsxOfOneFarCell(benchmark::State& state) {
    const QString file = hostileFixture("plan_xlsx_far_cell_1128_bytes.xlsx");
    measureRead(state, file, [&] { return planRefused(file); }, false);
}
void BM_PlanCsvOfAWideLineAnd5000Short(benchmark::State& state) {
    // About 36 KB on disk, but padded to the first line it would be 5001 x 16384, nearly 82
    // million cells.
    const QString file = writeInput(QStringLiteral("planwide.csv"), csvOfAWideLineThenShortOnes(5000));
    measureRead(state, file, [&] { return planRefused(file); }, false);
}
void BM_PlanCsvOfAWideLineAndAMillionShort(benchmark::State& state) {
    // The same shape at about 4 MB; a padded grid would need over 16 billion cells.
    const QString file = writeInput(QStringLiteral("planragged.csv"), csvOfAWideLineThenShortOnes(1000000));
    measureRead(state, file, [&] { return planRefused(file); }, false);
}
void BM_CsvWideFirstLineThen20kLines(benchmark::State& state) {
    const QString file = hostileFixture("csv_wide_first_line_then_20k_lines.csv");
    measureRead(state, file, [&] { return !readSpreadsheetFile(file).ok; }, false);
}
void BM_CsvWideFirstLineThenAMillionLines(benchmark::State& state) {
    // 16384 + 750000 x 4 = 3016384 bytes, the 3 MB of the name.
    const QString file = writeInput(QStringLiteral("wide3mb.csv"), csvOfAWideLineThenShortOnes(750000));
    measureRead(state, file, [&] { return !readSpreadsheetFile(file).ok; }, false);
}
void BM_CsvOneRowOverTheLimit(benchmark::State& state) {
    // The count follows the constant, so the input stays exactly one row too long if the limit is
    // changed. Such a file costs the most before a row limit can refuse it.
    const QString file =
        writeInput(QStringLiteral("rows.csv"), QByteArray("a\n").repeated(kMaxSheetRows + 1));
    measureRead(state, file, [&] { return !readSpreadsheetFile(file).ok; }, false);
}
// A table of a million rows whose cells all differ: what a row costs when nothing is shared.
void BM_CsvAMillionDistinctRows(benchmark::State& state) {
    QByteArray text;
    // Row 42 reads "42;k42", so both cells differ from those of every other row. The text comes to
    // about 14 MB.
    for (int32_t r = 0; r < 1000000; ++r) text += QByteArray::number(r) + ";k" + QByteArray::number(r) + "\n";
    const QString file = writeInput(QStringLiteral("distinct.csv"), text);
    measureRead(state, file, [&] { return !readSpreadsheetFile(file).ok; }, false);
}
void BM_XlsxOneRowOverTheLimit(benchmark::State& state) {
    QByteArray rows;
    // Row numbers in a sheet start at 1, so the last row is the one beyond the limit.
    for (int32_t r = 1; r <= kMaxSheetRows + 1; ++r)
        rows += "<row r=\"" + QByteArray::number(r) + "\"><c t=\"inlineStr\"><is><t>a</t></is></c></row>";
    const QString file = writeInput(QStringLiteral("rows.xlsx"), xlsxOf("<sst/>", rows));
    measureRead(state, file, [&] { return !readSpreadsheetFile(file).ok; }, false);
}
void BM_TableOf20MbBinary(benchmark::State& state) {
    // Left unfilled because the loop below writes every byte.
    QByteArray junk(20 * 1024 * 1024, Qt::Uninitialized);
    // A fixed start value gives the same junk on every run, which keeps results comparable. It
    // must not be zero: the shifts and XORs below would then yield nothing but zeros.
    quint32 x = 2463534242u;
    for (char& c : junk) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        // Keeps the low 8 bits of each 32-bit step, so line ends, separators and zero bytes turn
        // up at irregular places.
        c = static_cast<char>(x);
    }
    const QString file = writeInput(QStringLiteral("junk.csv"), junk);
    measureRead(state, file, [&] { return !readSpreadsheetFile(file).ok; }, false);
}
void BM_Kwd200kEmptyLines(benchmark::State& state) {
    const QString file = hostileFixture("kwd_200k_empty_lines.kwd");
    measureRead(state, file, [&] { return kwdRefused(file); }, false);
}
void BM_KwdAMillionShortLines(benchmark::State& state) {
    // Each repeat is a short record and an empty line, so 500000 repeats make a million lines
    // after the header, in about 3.5 MB.
    const QString file = writeInput(QStringLiteral("short.kwd"),
                                    "O;KWD;2015\r\n" + QByteArray("K;a\r\n\r\n").repeated(500000));
    measureRead(state, file, [&] { return kwdRefused(file); }, false);
}
void BM_KwdHeaderThen10MbBinary(benchmark::State& state) {
    QByteArray junk(10 * 1024 * 1024, Qt::Uninitialized);
    quint32 x = 88172645u;
    for (char& c : junk) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x);
    }
    // The proper first line makes the junk arrive as the body of a KWD file, not as its beginning.
    const QString file = writeInput(QStringLiteral("junk.kwd"), "O;KWD;2015\r\n" + junk);
    measureRead(state, file, [&] { return kwdRefused(file); }, false);
}
void BM_Xml20000DistinctTagNames(benchmark::State& state) {
    const QString file = hostileFixture("xml_20000_distinct_tag_names.xml");
    measureRead(state, file, [&] { return xmlRefused(file); }, false);
}
void BM_Xml500000DistinctTagNames(benchmark::State& state) {
    const QString file = writeInput(QStringLiteral("tags.xml"), xmlOfDistinctTags(500000));
    measureRead(state, file, [&] { return xmlRefused(file); }, false);
}
void BM_XmlDeclarationThen30MbOfLessThan(benchmark::State& state) {
    // No tag is ever closed. A reader that searches ahead for the end from each of the 31 million
    // signs would take quadratic time.
    const QString file = writeInput(QStringLiteral("lt.xml"), "<?xml?>" + QByteArray(30 * 1024 * 1024, '<'));
    measureRead(state, file, [&] { return xmlRefused(file); }, false);
}
void BM_Pis100Mb(benchmark::State& state) {
    // The repeated line is 17 bytes long, hence the division: 104857600 / 17 gives 6168094 lines.
    // Keep the divisor in step with the text if the line is changed.
    const QString file =
        writeInput(QStringLiteral("big.pis"),
                   "A\tLPIS\r\n" + QByteArray("C\t1\t2\tT\t3\t4\t5\t6\r\n").repeated(100 * 1024 * 1024 / 17));
    measureRead(state, file, [&] { return pisRefused(file); }, false);
}
void BM_Pis93MbWithoutFormatLine(benchmark::State& state) {
    // Starts directly with a C line where the other PIS input has its format line; again 17 bytes
    // a line, about 5.7 million lines.
    const QString file = writeInput(QStringLiteral("noformat.pis"),
                                    QByteArray("C\t1\t2\tT\t3\t4\t5\t6\r\n").repeated(93 * 1024 * 1024 / 17));
    measureRead(state, file, [&] { return pisRefused(file); }, false);
}

// The hostile inputs of the import readers that took more than a second to refuse.
QByteArray rowsOfOneCell(int32_t rows) {
    // Gives the rows numbered from 1, each with one inline string cell, ready for xlsxOf.
    QByteArray x;
    // A row takes 54 bytes plus the digits of its number, so 60 fits numbers of up to six digits;
    // beyond that the array may simply grow. The cast makes the product 64-bit on 64-bit systems.
    x.reserve(qsizetype(rows) * 60);
    for (int32_t r = 1; r <= rows; ++r)
        x += "<row r=\"" + QByteArray::number(r) + "\"><c t=\"inlineStr\"><is><t>a</t></is></c></row>";
    return x;
}
void BM_Xml31MbOfElements(benchmark::State& state) {
    // The element is 10 bytes long, so this makes about 3.2 million of them. They share one name,
    // so the cost lies in their number and not in a table of names.
    const QString file =
        writeInput(QStringLiteral("elements.xml"), "<?xml version=\"1.0\"?><r>" + QByteArray("<a x=\"1\"/>").repeated(31 * 1024 * 1024 / 10) + "</r>");
    measureRead(state, file, [&] { return xmlRefused(file); }, false);
}
void BM_PlanCsvOneRowOverTheLimit(benchmark::State& state) {
    // Eight filled fields in every row, unlike the one-letter rows of the plain spreadsheet case;
    // \xC3\xBC is a u with umlaut in UTF-8.
    const QString file = writeInput(QStringLiteral("planrows.csv"),
                                    QByteArray("1042;T\xC3\xBCr 1042;Raum 4;ES 1042;30;35;2;1\n").repeated(kMaxSheetRows + 1));
    measureRead(state, file, [&] { return planRefused(file); }, false);
}
void BM_PlanXlsxOneRowOverTheLimit(benchmark::State& state) {
    // The same rows as in BM_XlsxOneRowOverTheLimit, but read through the plan import.
    const QString file = writeInput(QStringLiteral("planrows.xlsx"), xlsxOf("<sst/>", rowsOfOneCell(kMaxSheetRows + 1)));
    measureRead(state, file, [&] { return planRefused(file); }, false);
}
void BM_PlanXlsxOfAWideRowAnd5000Short(benchmark::State& state) {
    QByteArray rows = "<row r=\"1\">";
    // The first row is exactly as wide as allowed, so the column limit alone gives no reason to
    // refuse. The cells carry no reference and take their column from their order.
    for (int32_t c = 0; c < kMaxSheetCols; ++c) rows += "<c t=\"inlineStr\"><is><t>a</t></is></c>";
    rows += "</row>";
    for (int32_t r = 2; r <= 5001; ++r)
        rows += "<row r=\"" + QByteArray::number(r) + "\"><c t=\"inlineStr\"><is><t>a</t></is></c></row>";
    const QString file = writeInput(QStringLiteral("planwide.xlsx"), xlsxOf("<sst/>", rows));
    measureRead(state, file, [&] { return planRefused(file); }, false);
}
// A large good plan: a million rows of a door each, read into the plan's grid.
void BM_PlanCsvOfAMillionRows(benchmark::State& state) {
    QByteArray text = "Pos;T\xC3\xBCr;Raum\n";
    // Row 7 reads "7;T7;R1". With the heading the file has 1000001 lines.
    for (int32_t r = 0; r < 1000000; ++r) text += QByteArray::number(r) + ";T" + QByteArray::number(r) + ";R1\n";
    const QString file = writeInput(QStringLiteral("planbig.csv"), text);
    measureRead(state, file, [&] { return planRefused(file); }, false);
}
void BM_KwdOneLineOverTheLimit(benchmark::State& state) {
    // The header is a line too, so kMaxKwdLines records after it make one line too many; adding 1
    // here would overshoot by two.
    const QString file = writeInput(QStringLiteral("lines.kwd"),
                                    "O;KWD;2015\r\n" + QByteArray("K;a\r\n").repeated(kMaxKwdLines));
    measureRead(state, file, [&] { return kwdRefused(file); }, false);
}

// Goes through measure, so these inputs must be refused; a reader that takes one turns the
// benchmark into an error.
void spreadsheet(benchmark::State& state, const QString& name, const QByteArray& bytes) {
    const QString file = writeInput(name, bytes);
    measure(state, file, [&] { return !readSpreadsheetFile(file).ok; });
}

void BM_CsvLineOf8MbSeparators(benchmark::State& state) {
    // One line without an end: 8388608 separators make 8388609 empty fields, so storage for each
    // field would far outweigh the file.
    spreadsheet(state, QStringLiteral("sep8.csv"), QByteArray(8 * 1024 * 1024, ';'));
}
void BM_CsvLineOf64MbSeparators(benchmark::State& state) {
    spreadsheet(state, QStringLiteral("sep64.csv"), QByteArray(64 * 1024 * 1024, ';'));
}
void BM_CsvLineOf64MbText(benchmark::State& state) {
    // The opposite case: a single field of 64 MB with no separator or line end to stop at.
    spreadsheet(state, QStringLiteral("text64.csv"), QByteArray(64 * 1024 * 1024, 'x'));
}
void BM_OdsHugeRepeatCounts(benchmark::State& state) {
    // One written cell stands for 1048576 x 16384, about 17 billion cells, if the repeat counts
    // are expanded.
    spreadsheet(state, QStringLiteral("repeat.ods"),
                odsOf("<table:table-row table:number-rows-repeated=\"1048576\"><table:table-cell "
                      "office:value-type=\"string\" table:number-columns-repeated=\"16384\"><text:p>z</text:p>"
                      "</table:table-cell></table:table-row>"));
}
void BM_XlsxSharedStringsBomb(benchmark::State& state) {
    // 200 MB of shared strings packed into a small file.
    spreadsheet(state, QStringLiteral("bomb.xlsx"),
                xlsxOf("<sst>" + QByteArray("<si><t>x</t></si>").repeated(200 * 1024 * 1024 / 17) + "</sst>",
                       "<row><c t=\"s\"><v>0</v></c></row>"));
}
void BM_FieldTableOfAMillionLines(benchmark::State& state) {
    const QByteArray text = "Class\tClassName\tRefClass\tField\tDB Field\tCheck\tDocVar\tStatus\tID\n" +
                            QByteArray("5\tPerson\t0\tName\tn\t\t\t\t501\tperson\tname\n").repeated(1000000);
    // Written just so that measure can report a size: parse works on text in memory, which is
    // already part of the baseline.
    const QString file = writeInput(QStringLiteral("Fields.csv"), text);
    measure(state, file, [&] {
        TFields fields;
        // No other parse result counts as a refusal here, so a table rejected for a different
        // reason is reported as an error.
        return fields.parse(text) == TFieldsParse::tooLarge;
    });
}

} // namespace

// One iteration each, here and below: it stops the library from repeating slow reads to steady the
// timing, and peak_MB then comes from a single read. Inputs are built before the timed loop.
BENCHMARK(BM_CsvLineOf8MbSeparators)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_CsvLineOf64MbSeparators)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_CsvLineOf64MbText)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_OdsHugeRepeatCounts)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_XlsxSharedStringsBomb)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_FieldTableOfAMillionLines)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PlanXlsxOfOneFarCell)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PlanCsvOfAWideLineAnd5000Short)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PlanCsvOfAWideLineAndAMillionShort)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_CsvWideFirstLineThen20kLines)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_CsvWideFirstLineThenAMillionLines)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_CsvOneRowOverTheLimit)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_CsvAMillionDistinctRows)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_XlsxOneRowOverTheLimit)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_TableOf20MbBinary)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Kwd200kEmptyLines)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_KwdAMillionShortLines)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_KwdHeaderThen10MbBinary)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Xml20000DistinctTagNames)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Xml500000DistinctTagNames)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_XmlDeclarationThen30MbOfLessThan)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Xml31MbOfElements)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PlanCsvOneRowOverTheLimit)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PlanXlsxOneRowOverTheLimit)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PlanXlsxOfAWideRowAnd5000Short)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_KwdOneLineOverTheLimit)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PlanCsvOfAMillionRows)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Pis100Mb)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Pis93MbWithoutFormatLine)->Unit(benchmark::kMillisecond)->Iterations(1);
// Supplies main, which runs what is registered above; --benchmark_filter picks single cases, and
// inputs of the others are then not generated.
BENCHMARK_MAIN();
