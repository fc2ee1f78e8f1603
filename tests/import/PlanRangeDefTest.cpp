// Range definitions of the locking-plan import: editing one cell, the queries the recognition
// reads, and the .pis file byte for byte, with malformed files refused.
#include "import/PlanRangeDefUnit.h"
#include "output/ExcelUnit.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace clavora::test {
namespace {

// Tests the list of range definitions by itself, with no sheet to recognize. One test edits cells
// in memory and queries the result; the others keep .pis files in a temporary directory of their
// own, load them and compare records, paths and the outcome. Expected records give kind, field,
// title, then column and row of the data, then column and row of the title, with -1 for a position
// not set. The helpers move raw bytes, so encoding and line ends are checked exactly, and a file
// that cannot be opened reads as empty.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// ASSERT_TRUE inside a helper leaves only the helper, so after a failed open the test goes on with
// whatever the path held before. Old content has to be cut off because the table test writes case
// after case to one path, and a short case would otherwise keep the tail of a longer one.
void writeAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

TEST(PlanRangeDefs, EditingOneCell) {
    TIndiDefList list;
    // A title on an empty cell only frees the cell.
    list.defineDataAtCell(kPlanColumnField, pcfRoom, 3, 3);
    // The cell is taken from the room, whose record then has neither data nor title and is
    // dropped. The new title trims to nothing, so no door record is added in its place.
    list.defineTitleAtCell(kPlanColumnField, pcfDoor, 3, 3, QStringLiteral("  \t "));
    EXPECT_TRUE(list.Records.empty());

    // Title and data of one field make one record; defining again moves it.
    list.defineTitleAtCell(kPlanColumnField, pcfDoor, 2, 4, QStringLiteral(" Tür "));
    list.defineDataAtCell(kPlanColumnField, pcfDoor, 2, 9);
    // The second data cell replaces row 9 with row 5 in the same record and leaves the title at
    // row 4 alone.
    list.defineDataAtCell(kPlanColumnField, pcfDoor, 2, 5);
    ASSERT_EQ(list.Records.size(), 1u);
    EXPECT_EQ(list.Records[0], (TIndiDefRec{kPlanColumnField, pcfDoor, QStringLiteral("Tür"), 2, 5, 2, 4}));
    EXPECT_EQ(list.dataColumnOf(kPlanColumnField, pcfDoor), 2);
    EXPECT_EQ(list.titleTextOf(kPlanColumnField, pcfDoor), QStringLiteral("Tür"));
    EXPECT_EQ(list.definitionKindAt(2, 4), kPlanColumnField);
    // The data label comes back with a carriage return after it; the title label is absent because
    // the title stands one row higher, at 2/4.
    EXPECT_EQ(list.describeDefinitionsAt(2, 5, "D", "T"), QStringLiteral("D\r"));
    EXPECT_EQ(list.describeDefinitionsAt(-1, 5, "D", "T"), QString());

    list.removeDefinitionsAtCell(2, 5); // keeps the title
    ASSERT_EQ(list.Records.size(), 1u);
    EXPECT_EQ(list.dataColumnOf(kPlanColumnField, pcfDoor), -1);
    list.removeDefinitionsAtCell(2, 4); // nothing left: the record goes
    EXPECT_TRUE(list.Records.empty());

    // Only positions above 0 count; the extremes span the kinds separately.
    list.defineDataAtCell(kPlanColumnField, pcfPosition, 0, 7);
    list.defineDataAtCell(kPlanColumnField, pcfCylinder, 4, 6);
    list.defineDataAtCell(kPlanKeyRowField, pkfGroup, 9, 2);
    list.defineDataAtCell(kPlanKeyRowField, pkfGroupKey, 8, 1);
    list.addAutoTitle(kPlanKeyRowField, 7, 1);
    // Column and row are judged separately: the position data at 0/7 has no usable column but
    // still gives its row.
    EXPECT_EQ(list.dataColumnOf(kPlanColumnField, pcfPosition), -1);
    EXPECT_EQ(list.dataRowOf(kPlanColumnField, pcfPosition), 7);
    // The smaller of rows 7 and 6. The key-row data in rows 2 and 1 would win if the kinds were
    // mixed, just as column 4 would win over 9 and 8 in the next query.
    EXPECT_EQ(list.firstDataRowOfColumnFields(), 6);
    EXPECT_EQ(list.firstDataColumnOfKeyRowFields(), 8);
    EXPECT_EQ(list.lastTitleColumnOfKeyRowFields(), 7);
    // The only title belongs to the key rows, so the column fields have none to report.
    EXPECT_EQ(list.lastTitleRowOfColumnFields(), -1);
}

TEST(PlanRangeDefs, FileRoundTripByteForByte) {
    QTemporaryDir dir;
    TIndiDefList list;
    list.LastDefFile = QStringLiteral("C:\\Pläne\\Defs.pis");
    list.LastSheetFile = QStringLiteral("C:\\Pläne\\Plan.xlsx");
    list.defineTitleAtCell(kPlanColumnField, pcfDoor, 2, 4, QStringLiteral("Tür & Tor"));
    list.defineDataAtCell(kPlanKeyRowField, pkfGroupKey, 7, 1);
    // The TAB in this title separates values in the file, so it has to be written as a reference
    // or the numbers after it would shift by one.
    list.Records.push_back({9, 99, QStringLiteral("Ω\t"), 0, -5, 3, 2}); // no known field: kept as it is

    const QString path = dir.filePath(QStringLiteral("PlanImportSettings.pis"));
    ASSERT_TRUE(list.saveToFile(path));
    // Paths keep their umlaut as a single byte, while in titles it becomes a decimal reference,
    // which also carries characters such as Ω that have no single byte here. A plain & stays as it
    // is.
    EXPECT_EQ(readAll(path), QByteArray("\x01\r\n"
                                        "A\tLPIS\r\n"
                                        "P\tC:\\Pl\xe4ne\\Defs.pis\r\n"
                                        "E\tC:\\Pl\xe4ne\\Plan.xlsx\r\n"
                                        "C\t1\t2\tT&#252;r & Tor\t-1\t-1\t2\t4\r\n"
                                        "C\t2\t0\t\t7\t1\t-1\t-1\r\n"
                                        "C\t9\t99\t&#937;&#9;\t0\t-5\t3\t2\r\n"));
    TIndiDefList back;
    const TPlanDefLoadResult r = back.loadFromFile(path);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(back.Records, list.Records);
    EXPECT_EQ(back.LastDefFile, list.LastDefFile);
    EXPECT_EQ(back.LastSheetFile, list.LastSheetFile);

    // A save that cannot be written fails and leaves the old file alone.
    EXPECT_FALSE(list.saveToFile(dir.filePath(QStringLiteral("missing/folder/x.pis"))));
}

TEST(PlanRangeDefs, SaveAsNamesTheLastFileOnlyWhenTheSaveSucceeded) {
    QTemporaryDir dir;
    TIndiDefList list;
    // A name is set beforehand so that the failed save below can be seen to clear it, not merely
    // to leave it unset.
    list.LastDefFile = dir.filePath(QStringLiteral("before.pis"));
    list.defineDataAtCell(kPlanColumnField, pcfRoom, 3, 5);

    EXPECT_FALSE(list.saveAsDefinitionFile(dir.filePath(QStringLiteral("missing/folder/x.pis"))));
    EXPECT_TRUE(list.LastDefFile.isEmpty()) << "a failed save names no file";

    const QString path = dir.filePath(QStringLiteral("saved.pis"));
    ASSERT_TRUE(list.saveAsDefinitionFile(path));
    EXPECT_EQ(list.LastDefFile, path);
    // An unreadable file would pass this check too; the load that follows rules that out.
    EXPECT_FALSE(readAll(path).contains("\r\nP\t")) << "the saved file names no last definition file";
    TIndiDefList back;
    ASSERT_TRUE(back.loadFromFile(path).ok);
    EXPECT_EQ(back.Records, list.Records);
}

TEST(PlanRangeDefs, ReadingFilesAndRefusingMalformedOnes) {
    QTemporaryDir dir;
    const struct {
        const char* name;
        // The UTF-16 cases state their length because the zero bytes inside would end a plain C
        // string early.
        QByteArray bytes;
        bool ok;
        // What the list must hold after the load. Refusals differ: bytes that cannot be decoded
        // leave the old record in place, while a decoded text that is refused leaves the list
        // empty, even if it had C lines. In accepted files, missing or unreadable numbers become 0
        // and unknown lines are skipped. A kind of 257 or -255 must also become 0, since cutting
        // either to a byte would give 1, a valid kind.
        std::vector<TIndiDefRec> records;
    } cases[] = {
        {"tag with more after it",
         "A\tLPIS\tv2\r\nC\t1\t3\tRaum\t3\t5\t3\t4\r\n",
         true,
         {{1, 3, QStringLiteral("Raum"), 3, 5, 3, 4}}},
        {"short C line and unreadable numbers",
         "\x01\r\nA\tLPIS\r\nC\t2\r\nC\tx\t1\t\t7a\r\n  Q\tx\r\nCC\t1\r\n",
         true,
         {{2, 0, QString(), 0, 0, 0, 0}, {0, 1, QString(), 0, 0, 0, 0}}},
        // The grid's column 0 and row 0 hold the heads, so a sheet's last cell is its limit.
        {"kinds and cells at their limits",
         "A\tLPIS\r\nC\t255\t-7\t\t16384\t1048576\t-16384\t-1048576\r\n",
         true,
         {{255, -7, QString(), kMaxSheetCols, kMaxSheetRows, -kMaxSheetCols, -kMaxSheetRows}}},
        {"kinds beyond a byte and cells beyond the grid read as 0",
         "A\tLPIS\r\nC\t257\t1\tT\t16385\t1048577\t-16385\t2147483647\r\n"
         "C\t-255\t2\t\t-2147483648\t99999999999\t1\t-1048577\r\n",
         true,
         {{0, 1, QStringLiteral("T"), 0, 0, 0, 0}, {0, 2, QString(), 0, 0, 1, 0}}},
        {"a definition-file path holding a control character", "A\tLPIS\r\nP\tx\n\t2\r\n", false, {}},
        {"a sheet path holding a control character", "A\tLPIS\r\nE\tx\x01y\r\n", false, {}},
        {"UTF-16 of an odd length",
         QByteArray("\xFF\xFE"
                    "A\0\t\0L\0P\0I\0S\0\r",
                    15),
         false,
         {{1, 1, QStringLiteral("old"), 1, 1, 1, 1}}},
        {"UTF-16 with a surrogate half alone",
         QByteArray("\xFF\xFE"
                    "A\0\t\0L\0P\0I\0S\0\x00\xD8",
                    16),
         false,
         {{1, 1, QStringLiteral("old"), 1, 1, 1, 1}}},
        {"UTF-16 with a pair",
         QByteArray("\xFF\xFE"
                    "A\0\t\0L\0P\0I\0S\0\r\0\n\0C\0\t\0"
                    "1\0\t\0"
                    "0\0\t\0\x34\xD8\x1E\xDD",
                    34),
         true,
         {{1, 0, QStringLiteral("\U0001D11E"), 0, 0, 0, 0}}},
        {"hex and decimal references, a leading 30 dropped",
         "A\tLPIS\r\nC\t2\t0\t\x1e&#x46;&#228;rbung&amp;\t1\t1\t1\t1\r\n",
         true,
         {{2, 0, QStringLiteral("Färbung&amp;"), 1, 1, 1, 1}}},
        {"no format line", "\x01\r\nC\t1\t2\tT\xfcr\t2\t5\t2\t4\r\nE\tC:\\a.xlsx\r\n", false, {}},
        {"wrong format tag", "A\tLPISX\r\nC\t1\t2\t\t2\t5\t2\t4\r\n", false, {}},
        {"binary noise", "\xff\x13\x10garbage\x7f", false, {}},
    };
    for (const auto& c : cases) {
        const QString path = dir.filePath(QStringLiteral("case.pis"));
        writeAll(path, c.bytes);
        TIndiDefList list;
        // This record makes the three outcomes distinguishable: replaced by the file's records,
        // emptied, or left untouched.
        list.Records.push_back({1, 1, QStringLiteral("old"), 1, 1, 1, 1});
        const TPlanDefLoadResult r = list.loadFromFile(path);
        EXPECT_EQ(r.ok, c.ok) << c.name;
        // An error text must be present exactly when the load is refused.
        EXPECT_EQ(r.error.isEmpty(), c.ok) << c.name << " " << r.error.toStdString();
        EXPECT_EQ(list.Records, c.records) << c.name;
    }
    // A file beyond the size bound is not read: its first megabyte would have been good.
    const QString big = dir.filePath(QStringLiteral("big.pis"));
    // One C line is 17 bytes long, so the bound divided by 17, rounded down, plus one line already
    // exceeds it, even before the format line is counted.
    writeAll(
        big,
        "A\tLPIS\r\n" +
            QByteArray("C\t1\t2\tT\t3\t4\t5\t6\r\n").repeated(TIndiDefList::kMaxPlanDefFileBytes / 17 + 1));
    TIndiDefList bigList;
    bigList.Records.push_back({1, 1, QStringLiteral("old"), 1, 1, 1, 1});
    EXPECT_FALSE(bigList.loadFromFile(big).ok);
    EXPECT_EQ(bigList.Records.size(), 1u) << "the list stays as it was";

    // A title holding "%1" is written as it stands, the numbers after it in their places.
    TIndiDefList percent;
    // If the line were built with chained QString::arg calls, the 3 would land in the title's own
    // %1 and the later numbers would each miss their place.
    percent.Records.push_back({1, 2, QStringLiteral("Anteil %1"), 3, 4, 5, 6});
    ASSERT_TRUE(percent.saveToFile(dir.filePath(QStringLiteral("p.pis"))));
    TIndiDefList percentBack;
    ASSERT_TRUE(percentBack.loadFromFile(dir.filePath(QStringLiteral("p.pis"))).ok);
    EXPECT_EQ(percentBack.Records, percent.Records);

    // Paths read from a refused file stay.
    TIndiDefList list;
    writeAll(dir.filePath(QStringLiteral("e.pis")), "E\tC:\\a.xlsx\r\n");
    // The file has only an E line and no format line, so it is refused, yet its path has already
    // been taken over. A caller cannot rely on the paths being unchanged after a refusal.
    EXPECT_FALSE(list.loadFromFile(dir.filePath(QStringLiteral("e.pis"))).ok);
    EXPECT_EQ(list.LastSheetFile, QStringLiteral("C:\\a.xlsx"));

    // A path ends at its first TAB without the blanks before it, and so comes back alike when
    // the list is written and read again.
    writeAll(dir.filePath(QStringLiteral("t.pis")), "A\tLPIS\r\nP\tC:\\Pl\xE4ne \t2\r\nE\t x.xlsx  \tz\r\n");
    TIndiDefList tabbed;
    ASSERT_TRUE(tabbed.loadFromFile(dir.filePath(QStringLiteral("t.pis"))).ok);
    EXPECT_EQ(tabbed.LastDefFile, QStringLiteral("C:\\Pl\u00E4ne"));
    // Only blanks at the end are cut; the leading one belongs to the path, and the z behind the
    // TAB is ignored.
    EXPECT_EQ(tabbed.LastSheetFile, QStringLiteral(" x.xlsx"));
    ASSERT_TRUE(tabbed.saveToFile(dir.filePath(QStringLiteral("t2.pis"))));
    TIndiDefList tabbedBack;
    ASSERT_TRUE(tabbedBack.loadFromFile(dir.filePath(QStringLiteral("t2.pis"))).ok);
    EXPECT_EQ(tabbedBack.LastDefFile, tabbed.LastDefFile);
    EXPECT_EQ(tabbedBack.LastSheetFile, tabbed.LastSheetFile);

    // A missing file changes nothing and says why.
    const TPlanDefLoadResult missing = list.loadFromFile(dir.filePath(QStringLiteral("none.pis")));
    EXPECT_FALSE(missing.ok);
    EXPECT_FALSE(missing.error.isEmpty());
    // This path still comes from the refused e.pis above, so the check depends on the same list
    // being used for both loads.
    EXPECT_EQ(list.LastSheetFile, QStringLiteral("C:\\a.xlsx"));
}

} // namespace
} // namespace clavora::test
