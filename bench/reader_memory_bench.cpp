// Peak memory of the import readers against the size of the file they read, on large and
// hostile files: the plan import's sheet, the table import's sheet (also named by a profile), the
// stock count sheet, KWD files and XML files. A process that reads one of them keeps at most the
// file's size plus 50 MB at its peak, Qt's start included.
//
// Each input is read by a fresh process (this program started again with "--read <reader>
// <file>"): it starts Qt's core application, reads the file once and tells its peaks. A peak is
// the process's own, so no input read before and no input made by the benchmark counts.
//
// Counters:
//   file_MB    size of the input file
//   start_MB   the reading process's resident memory after Qt's start, before the read
//   growth_MB  the process's peak during the read beyond start_MB
//   process_MB the whole process's peak (start and read)
//   beyond_MB  process_MB less the file's size (the aim: at most 50)
//   above      1 when beyond_MB passes 50 (the run then fails, naming the input)
//   refused    1 when the reader refused the input or marked it damaged
#include "BenchSupport.h"
#include "admin/StockCountUnit.h"
#include "import/ImportKwd2015Unit.h"
#include "import/ImportProfileUnit.h"
#include "import/ImportSessionUnit.h"
#include "import/PlanImportSessionUnit.h"
#include "import/XmlUnit.h"
#include "output/ExcelUnit.h"
#include "output/ZipArchiveUnit.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

using namespace clavora;

using bench::residentPeakMb;
using bench::hostileFixture;

namespace {

// The limit of a reading process beyond the file's size.
constexpr double kAllowedBeyondMb = 50;

// The inputs that passed the limit, named at the run's end.
std::vector<std::string>& aboveLimit() {
    static std::vector<std::string> names;
    return names;
}

// What a reading process tells: whether the reader refused the input, its resident memory
// after Qt's start and its peak (MB).
struct TReadPeaks {
    bool ok = false;
    bool refused = false;
    double startMb = 0;
    double peakMb = 0;
};

// Starts this program again to read the file with the reader (the peaks are that process's
// own) and waits for it.
TReadPeaks readInFreshProcess(const char* reader, const QString& file) {
    TReadPeaks peaks;
    int out[2];
    if (::pipe(out) != 0) return peaks;
    const QByteArray path = QFile::encodeName(file);
    const pid_t child = ::fork();
    if (child < 0) return peaks;
    if (child == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::close(out[0]);
        ::close(out[1]);
        char* const args[] = {const_cast<char*>("reader_memory_bench"), const_cast<char*>("--read"),
                              const_cast<char*>(reader), const_cast<char*>(path.constData()), nullptr};
        ::execv("/proc/self/exe", args);
        ::_exit(127);
    }
    ::close(out[1]);
    std::string said;
    char buffer[256];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        said.append(buffer, static_cast<size_t>(n));
    }
    ::close(out[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    int refused = 0;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
        std::sscanf(said.c_str(), "%d %lf %lf", &refused, &peaks.startMb, &peaks.peakMb) == 3) {
        peaks.ok = true;
        peaks.refused = refused != 0;
    }
    return peaks;
}

// The file read by the reader in a fresh process, against the size of sizeOf (the file itself
// unless the file only names the one read, as a profile does).
void measureRead(benchmark::State& state, const char* reader, const QString& file, const QString& sizeOf = {}) {
    TReadPeaks peaks;
    for (auto _ : state) {
        peaks = readInFreshProcess(reader, file);
        if (!peaks.ok) {
            state.SkipWithError("the reading process failed");
            return;
        }
    }
    const double fileMb = double(QFile(sizeOf.isEmpty() ? file : sizeOf).size()) / (1024.0 * 1024.0);
    const double beyond = peaks.peakMb - fileMb;
    state.counters["file_MB"] = fileMb;
    state.counters["start_MB"] = peaks.startMb;
    state.counters["growth_MB"] = peaks.peakMb - peaks.startMb;
    state.counters["process_MB"] = peaks.peakMb;
    state.counters["beyond_MB"] = beyond;
    state.counters["above"] = beyond > kAllowedBeyondMb ? 1 : 0;
    state.counters["refused"] = peaks.refused ? 1 : 0;
    if (beyond > kAllowedBeyondMb)
        aboveLimit().push_back(std::string(reader) + " reading " + QFileInfo(file).fileName().toStdString());
}

QTemporaryDir& folder() {
    static QTemporaryDir dir;
    return dir;
}

// The file is made once per name (the generators are slow for the largest inputs).
QString input(const QString& name, const std::function<QByteArray()>& bytes) {
    const QString path = folder().filePath(name);
    if (QFile::exists(path)) return path;
    const QByteArray b = bytes();
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(b) != b.size()) std::abort();
    return path;
}

QByteArray xlsxOfRows(const QByteArray& rows) {
    TZipWriter w;
    w.add(QStringLiteral("xl/workbook.xml"), "<workbook/>");
    w.add(QStringLiteral("xl/sharedStrings.xml"), "<sst/>");
    w.add(QStringLiteral("xl/worksheets/sheet1.xml"), "<worksheet><sheetData>" + rows + "</sheetData></worksheet>");
    return *w.toBytes();
}

// ----- the sheets ------------------------------------------------------------------------------

constexpr int32_t kRows = kMaxSheetRows - 1;

// 1,048,575 short rows of three cells (9.0 MB).
QString millionRowsCsv() {
    return input(QStringLiteral("rows.csv"), [] { return QByteArray("ab;cd;ef\n").repeated(kRows); });
}
// The same number of rows, each of other texts: a running number, a number of two digits and a
// letter (12.8 MB).
QString millionDistinctRowsCsv() {
    return input(QStringLiteral("distinct.csv"), [] {
        QByteArray text;
        text.reserve(qsizetype(kRows) * 13);
        for (int32_t r = 1; r <= kRows; ++r)
            text += QByteArray::number(r) + ';' + QByteArray::number(r % 100) + ";x\n";
        return text;
    });
}
QString millionRowsXlsx() {
    return input(QStringLiteral("rows.xlsx"), [] {
        QByteArray rows;
        rows.reserve(qsizetype(kRows) * 120);
        for (int32_t r = 1; r <= kRows; ++r)
            rows += "<row r=\"" + QByteArray::number(r) +
                    "\"><c t=\"inlineStr\"><is><t>ab</t></is></c><c t=\"inlineStr\"><is><t>cd</t></is></c>"
                    "<c t=\"inlineStr\"><is><t>ef</t></is></c></row>";
        return xlsxOfRows(rows);
    });
}
// Rows of very different widths: a wide one of 2,000 cells after every 100 narrow ones.
QByteArray raggedRows() {
    QByteArray out;
    for (int32_t r = 1; r <= 14000; ++r) {
        const int cells = r % 100 == 0 ? 2000 : 1 + r % 3;
        for (int c = 0; c < cells; ++c) out += c + 1 == cells ? "z\n" : ";";
    }
    return out;
}
QString raggedCsv() {
    return input(QStringLiteral("ragged.csv"), [] { return raggedRows().repeated(4); });
}
QString raggedXlsx() {
    const QString path = folder().filePath(QStringLiteral("ragged.xlsx"));
    if (QFile::exists(path)) return path;
    TSheetTexts sheet;
    for (int32_t r = 0; r < 14000; ++r)
        (void)sheet.setText((r + 1) % 100 == 0 ? 1999 : (r + 1) % 3, r, QStringLiteral("z"));
    if (!writeSheetFile(sheet, path, sfXlsx, QStringLiteral("T")).ok) std::abort();
    return path;
}
QString profileNaming(const QString& name, const QString& table) {
    return input(name, [&] {
        TImportProfile p;
        p.dataFileName = table;
        p.primaryContentClass = 0;
        p.fields = {0, 0, 0};
        return writeImportProfile(p);
    });
}

bool planRefused(const QString& file) {
    TPlanImportSession session;
    return !session.loadSheet(file);
}
bool tableRefused(const QString& file) {
    TImportSession session;
    return !session.loadTableFile(file, true);
}
bool profileRefused(const QString& file) {
    TImportSession session;
    return !session.loadImportProfile(file, true, true);
}
bool stockRefused(const QString& file) {
    return !readInventorySheet(file).ok;
}

void BM_PlanCsvOfAMillionRows(benchmark::State& state) {
    const QString file = millionRowsCsv();
    measureRead(state, "plan", file);
}
void BM_PlanCsvOfAMillionDistinctRows(benchmark::State& state) {
    measureRead(state, "plan", millionDistinctRowsCsv());
}
void BM_PlanXlsxOfAMillionRows(benchmark::State& state) {
    const QString file = millionRowsXlsx();
    measureRead(state, "plan", file);
}
void BM_TableCsvOfAMillionRows(benchmark::State& state) {
    const QString file = millionRowsCsv();
    measureRead(state, "table", file);
}
void BM_TableCsvOfAMillionDistinctRows(benchmark::State& state) {
    measureRead(state, "table", millionDistinctRowsCsv());
}
void BM_TableXlsxOfAMillionRows(benchmark::State& state) {
    const QString file = millionRowsXlsx();
    measureRead(state, "table", file);
}
void BM_TableRaggedCsv(benchmark::State& state) {
    const QString file = raggedCsv();
    measureRead(state, "table", file);
}
void BM_TableRaggedXlsx(benchmark::State& state) {
    const QString file = raggedXlsx();
    measureRead(state, "table", file);
}
void BM_TableXlsxOfOneFarCell(benchmark::State& state) {
    const QString file = hostileFixture("plan_xlsx_far_cell_1128_bytes.xlsx");
    measureRead(state, "table", file);
}
void BM_ProfileNamingTheRaggedCsv(benchmark::State& state) {
    const QString file = profileNaming(QStringLiteral("ragged.ipo"), raggedCsv());
    measureRead(state, "profile", file, raggedCsv());
}
void BM_ProfileNamingTheFarCellXlsx(benchmark::State& state) {
    const QString table = folder().filePath(QStringLiteral("far.xlsx"));
    if (!QFile::exists(table)) QFile::copy(hostileFixture("plan_xlsx_far_cell_1128_bytes.xlsx"), table);
    const QString file = profileNaming(QStringLiteral("far.ipo"), table);
    measureRead(state, "profile", file, table);
}

// Count sheets: key, key system, stock, counted, and a long remark the check does not read.
QString countCsv(const QString& name, int rows, int remark) {
    return input(name, [&] {
        QByteArray text = "Schl\xC3\xBC" "ssel;Anlage;Bestand;Gez\xC3\xA4hlt;Bemerkung\n";
        const QByteArray note(remark, 'n');
        for (int r = 0; r < rows; ++r)
            text += "S" + QByteArray::number(r) + ";Anlage Nord;" + QByteArray::number(r % 7) + ";" +
                    QByteArray::number(r % 5) + ";" + note + "\n";
        return text;
    });
}
void BM_StockCsvWithABadCount(benchmark::State& state) {
    // A count that is no number in its last row: refused by the check.
    const QString file = input(QStringLiteral("stockbad.csv"), [] {
        QFile f(countCsv(QStringLiteral("stock25.csv"), 330000, 50));
        (void)f.open(QIODevice::ReadOnly);
        return f.readAll() + "S;Anlage Nord;1;x;\n";
    });
    measureRead(state, "stock", file);
}
void BM_StockCsvAccepted(benchmark::State& state) {
    const QString file = countCsv(QStringLiteral("stock20.csv"), 600000, 0);
    measureRead(state, "stock", file);
}
void BM_StockXlsxOfAMillionRows(benchmark::State& state) {
    const QString file = millionRowsXlsx();
    measureRead(state, "stock", file);
}
void BM_StockCsvOfAMillionRows(benchmark::State& state) {
    const QString file = millionRowsCsv();
    measureRead(state, "stock", file);
}

// ----- KWD -------------------------------------------------------------------------------------

// What the import reads before it writes: the lines, the cut check, the table and its lookups.
bool kwdRefused(const QString& file) {
    const std::optional<TKwdTextLines> lines = loadKwdFileLines(file);
    if (!lines) return true;
    (void)kwdLastLineCut(*lines);
    TKwdTable table;
    if (!table.parseKwdLines(*lines)) return true;
    (void)table.kwdPositionsUnique();
    (void)table.countKwdGroupLines();
    table.forEachKwdGroupClosing(QStringLiteral("G1"), [](const QString&) {});
    return false;
}
void kwd(benchmark::State& state, const QString& name, const std::function<QByteArray()>& bytes) {
    const QString file = input(name, bytes);
    measureRead(state, "kwd", file);
}
const QByteArray kKwdHead = "O,KWD,2015\r\nL,,,Anlage Nord\r\n";

void BM_KwdAMillionDoorLinesSharingPositions(benchmark::State& state) {
    kwd(state, QStringLiteral("doors.kwd"), [] {
        return kKwdHead + "C,C1,,Z101,,ES,,,,,1\r\n" + QByteArray("D,T1,,EG,,001,,,,,,,1,,,,,C1\r\n").repeated(1000000);
    });
}
void BM_Kwd300kClosingsInOneGroup(benchmark::State& state) {
    kwd(state, QStringLiteral("group.kwd"), [] {
        QByteArray text = kKwdHead + "A,G1,Gruppe,GS1,,GS\r\n";
        for (int i = 0; i < 300000; ++i) {
            const QByteArray id = QByteArray::number(i);
            text += "C,C" + id + ",,Z" + id + ",,ES,,,,,1\r\nE,G1,C" + id + "\r\n";
        }
        return text;
    });
}
void BM_KwdOne30MbLineOfQuotedFields(benchmark::State& state) {
    kwd(state, QStringLiteral("quoted.kwd"), [] { return kKwdHead + "K," + QByteArray("\"a,b\",").repeated(5000000); });
}
void BM_KwdOne30MbLineOfText(benchmark::State& state) {
    kwd(state, QStringLiteral("text.kwd"), [] { return kKwdHead + "K," + QByteArray(30000000, 'x'); });
}
void BM_KwdOne30MbLineOfDelimiters(benchmark::State& state) {
    kwd(state, QStringLiteral("delims.kwd"), [] { return kKwdHead + "K" + QByteArray(30000000, ','); });
}
void BM_KwdAMillionShortLines(benchmark::State& state) {
    kwd(state, QStringLiteral("short.kwd"), [] { return kKwdHead + QByteArray("K,\n").repeated(1000000); });
}
void BM_Kwd10MbWithoutHeader(benchmark::State& state) {
    kwd(state, QStringLiteral("noheader.kwd"), [] {
        QByteArray junk(10 * 1024 * 1024, Qt::Uninitialized);
        quint32 x = 88172645u;
        for (char& c : junk) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            c = static_cast<char>(x);
        }
        return junk.replace('O', 'x');
    });
}
void BM_KwdAMillionEmptyLines(benchmark::State& state) {
    kwd(state, QStringLiteral("empty.kwd"), [] { return kKwdHead + QByteArray("\r\n").repeated(1000000); });
}

// ----- XML -------------------------------------------------------------------------------------

bool xmlRefused(const QString& file) {
    TTarvoXmlFile xml;
    return xml.loadFromFile(file) != rOk || xml.hasError();
}
void xml(benchmark::State& state, const QString& name, const std::function<QByteArray()>& bytes) {
    const QString file = input(name, bytes);
    measureRead(state, "xml", file);
}
constexpr qsizetype k30Mb = 30 * 1024 * 1024;

void BM_XmlOne30MbAttribute(benchmark::State& state) {
    xml(state, QStringLiteral("attr.xml"), [] { return "<a b=\"" + QByteArray(k30Mb, 'x') + "\"/>"; });
}
void BM_Xml500000DistinctTagNames(benchmark::State& state) {
    xml(state, QStringLiteral("tags.xml"), [] {
        QByteArray x = "<r>";
        for (int i = 0; i < 500000; ++i) x += "<t" + QByteArray::number(i) + "/>";
        return x + "</r>";
    });
}
void BM_XmlManyTopLevelElements(benchmark::State& state) {
    xml(state, QStringLiteral("top.xml"), [] { return QByteArray("<a x=\"1\"/>").repeated(340000); });
}
void BM_XmlAMillionAttributes(benchmark::State& state) {
    xml(state, QStringLiteral("attrs.xml"), [] {
        QByteArray x = "<r";
        for (int i = 0; i < 1000000; ++i) x += " a" + QByteArray::number(i) + "=\"1\"";
        return x + "/>";
    });
}
void BM_Xml31MbOfText(benchmark::State& state) {
    xml(state, QStringLiteral("text.xml"), [] { return "<r>" + QByteArray(31 * 1024 * 1024, 'x') + "</r>"; });
}
void BM_Xml30MbOfGreaterThan(benchmark::State& state) {
    xml(state, QStringLiteral("gt.xml"), [] { return "<r>" + QByteArray(k30Mb, '>') + "</r>"; });
}
void BM_XmlUnclosedCdata(benchmark::State& state) {
    xml(state, QStringLiteral("cdata.xml"), [] { return "<r><![CDATA[" + QByteArray(k30Mb, 'x'); });
}
void BM_XmlUnclosedComment(benchmark::State& state) {
    xml(state, QStringLiteral("comment.xml"), [] { return "<r><!--" + QByteArray(k30Mb, 'x'); });
}
void BM_Xml30MbOfLessThan(benchmark::State& state) {
    xml(state, QStringLiteral("lt.xml"), [] { return QByteArray(k30Mb, '<'); });
}
void BM_XmlCharacterReferences(benchmark::State& state) {
    xml(state, QStringLiteral("refs.xml"), [] { return "<r>" + QByteArray("&#65;").repeated(2400000) + "</r>"; });
}
void BM_XmlUnclosed20MbAttribute(benchmark::State& state) {
    xml(state, QStringLiteral("open.xml"), [] { return "<a b=\"" + QByteArray(20 * 1024 * 1024, 'x'); });
}

// The reading process: Qt's core application started, the file read once by the reader;
// tells "refused start_MB peak_MB" on its output. Exit status 2 for an unknown reader.
int readOnce(int argc, char** argv) {
    const std::map<std::string, bool (*)(const QString&)> readers = {
        {"plan", planRefused}, {"table", tableRefused}, {"profile", profileRefused},
        {"stock", stockRefused}, {"kwd", kwdRefused},     {"xml", xmlRefused}};
    const auto reader = readers.find(argv[2]);
    if (reader == readers.end()) return 2;
    QCoreApplication app(argc, argv);
    const QString file = QFile::decodeName(argv[3]);
    const double start = residentPeakMb();
    const bool refused = reader->second(file);
    const double peak = residentPeakMb();
    std::printf("%d %.3f %.3f\n", refused ? 1 : 0, start, peak);
    return 0;
}

} // namespace

#define READER_BENCH(name) BENCHMARK(name)->Unit(benchmark::kMillisecond)->Iterations(1)
READER_BENCH(BM_PlanCsvOfAMillionRows);
READER_BENCH(BM_PlanCsvOfAMillionDistinctRows);
READER_BENCH(BM_PlanXlsxOfAMillionRows);
READER_BENCH(BM_TableCsvOfAMillionRows);
READER_BENCH(BM_TableCsvOfAMillionDistinctRows);
READER_BENCH(BM_TableXlsxOfAMillionRows);
READER_BENCH(BM_TableRaggedCsv);
READER_BENCH(BM_TableRaggedXlsx);
READER_BENCH(BM_TableXlsxOfOneFarCell);
READER_BENCH(BM_ProfileNamingTheRaggedCsv);
READER_BENCH(BM_ProfileNamingTheFarCellXlsx);
READER_BENCH(BM_StockCsvWithABadCount);
READER_BENCH(BM_StockCsvAccepted);
READER_BENCH(BM_StockXlsxOfAMillionRows);
READER_BENCH(BM_StockCsvOfAMillionRows);
READER_BENCH(BM_KwdAMillionDoorLinesSharingPositions);
READER_BENCH(BM_Kwd300kClosingsInOneGroup);
READER_BENCH(BM_KwdOne30MbLineOfQuotedFields);
READER_BENCH(BM_KwdOne30MbLineOfText);
READER_BENCH(BM_KwdOne30MbLineOfDelimiters);
READER_BENCH(BM_KwdAMillionShortLines);
READER_BENCH(BM_Kwd10MbWithoutHeader);
READER_BENCH(BM_KwdAMillionEmptyLines);
READER_BENCH(BM_XmlOne30MbAttribute);
READER_BENCH(BM_Xml500000DistinctTagNames);
READER_BENCH(BM_XmlManyTopLevelElements);
READER_BENCH(BM_XmlAMillionAttributes);
READER_BENCH(BM_Xml31MbOfText);
READER_BENCH(BM_Xml30MbOfGreaterThan);
READER_BENCH(BM_XmlUnclosedCdata);
READER_BENCH(BM_XmlUnclosedComment);
READER_BENCH(BM_Xml30MbOfLessThan);
READER_BENCH(BM_XmlCharacterReferences);
READER_BENCH(BM_XmlUnclosed20MbAttribute);

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--read") == 0) return readOnce(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    const int failed = bench::runBenchmarks();
    benchmark::Shutdown();
    for (const std::string& name : aboveLimit())
        std::fprintf(stderr, "ABOVE the file's size + %.0f MB: %s\n", kAllowedBeyondMb, name.c_str());
    return failed || !aboveLimit().empty() ? 1 : 0;
}
