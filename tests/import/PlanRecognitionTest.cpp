// Locking plans found in a sheet: mark classes, the matrix block, the title row and column,
// the field columns and key rows in German and English header words, and the user's range
// definitions winning over what is found. The plans are built from the shipped vocabulary's
// own words, so they do not depend on its wording.
#include "import/PlanRecognitionUnit.h"

#include "foundation/LngUnit.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

namespace clavora::test {
namespace {

// The shipped vocabulary in one language.
std::unique_ptr<TPlanVocabulary> vocabulary(uint8_t lang) {
    auto v = std::make_unique<TPlanVocabulary>();
    EXPECT_TRUE(v->load(TPlanVocabulary::filePath(sourceRootDir())));
    v->setLanguage(lang);
    return v;
}

// The first header word the vocabulary gives for a phrase.
QString word(const TPlanVocabulary& v, int phrase) {
    const QString w = v.words(phrase).section(u'\n', 0, 0);
    EXPECT_FALSE(w.isEmpty()) << phrase;
    return w;
}

// A six-door plan with three group keys (sheet columns G..I): key names, types and counts
// beside the title column F, the door rows' titles in row 4, and the third key marked with
// I, M and Z. Cells carry the leading blank the sheet loader gives them.
TPlanGrid sixDoorPlan(const TPlanVocabulary& v, bool groupNumberRow) {
    std::vector<QStringList> rows = {
        {"", "", "", "", "", word(v, ppGroupKey), "GS 1", "GS 2", "GS 3"},
        groupNumberRow ? QStringList{"", "", "", "", "", "", "A1", "A2", "A3"}
                       : QStringList{"", "", "", "", "", word(v, ppKeyType), "GHS", "GS", "GS"},
        {"", "", "", "", "", word(v, ppGroupKeyCount), "2", "1", "3"},
        {word(v, ppPosition), word(v, ppDoor), word(v, ppRoom), word(v, ppCylinder), word(v, ppKeyCount), "", "", "", ""},
        {"1", "Eingang", "Foyer", "ZY-101", "2", "", "X", "x", "I"},
        {"2", "Büro 1", "Büro", "ZY-102", "1", "", "ja", "X", "M"},
        {"3", "Büro 2", "Büro", "ZY-103", "1", "", "X", "yes", "Z"},
        {"4", "Lager", "Lager", "ZY-104", "3", "", "true", "", ""},
        {"5", "Technik", "Keller", "ZY-105", "1", "", "X", "nein", "Z12"},
        {"6", "Archiv", "Keller", "ZY-106", "2", "", "X", "", "x"},
    };
    for (QStringList& r : rows)
        for (QString& c : r)
            if (!c.isEmpty()) c.prepend(u' ');
    return TPlanGrid::fromSheet(rows);
}

TEST(PlanMarks, ClassesOfCellTexts) {
    const struct {
        const char* text;
        uint8_t cls;
    } cases[] = {
        {"", kMarkEmpty},   {"FALSE", kMarkEmpty}, {"Nein", kMarkEmpty}, {"no", kMarkEmpty},
        {"x", kMarkPlain},  {"X", kMarkPlain},     {"o", kMarkPlain},    {"U", kMarkPlain},
        {"ja", kMarkPlain}, {"Yes", kMarkPlain},   {"true", kMarkPlain}, {"I", kMarkI},
        {"m", kMarkM},      {"Z", kMarkZ},         {"c", kMarkZ},        {"Z7", kMarkZ},
        {"z12", kMarkZ},    {"Z123456", kMarkZ},   {"Z1234567", kMarkOther}, {"ZA", kMarkOther},
        {"XX", kMarkOther}, {"1", kMarkOther},     {"-", kMarkOther},    {"TRUE12345", kMarkOther},
        {"Ä", kMarkOther},
    };
    for (const auto& c : cases) EXPECT_EQ(classifyPlanMark(QString::fromUtf8(c.text)), c.cls) << c.text;
    EXPECT_EQ(cleanPlanCell(QStringLiteral("  Büro\x0b  1   Nord ")), QStringLiteral("Büro 1 Nord"));
}

// Columns from C on; '.' empty, 'x' mark, 't' text.
TPlanGrid markGrid(const std::vector<const char*>& rows) {
    std::vector<QStringList> sheet;
    for (const char* r : rows) {
        QStringList line{QStringLiteral("A"), QStringLiteral("B")};
        for (const char* p = r; *p; ++p)
            line << (*p == 'x' ? QStringLiteral("X") : *p == 't' ? QStringLiteral("Text") : QString());
        sheet.push_back(line);
    }
    return TPlanGrid::fromSheet(sheet);
}

TEST(PlanMarks, MatrixAreaIsTheBlockOfLongRunsEndingRightmost) {
    const struct {
        const char* name;
        std::vector<const char*> rows;
        TMatrixRect expected;
    } cases[] = {
        {"block of three", {"ttt", "xx.", ".xx", "x.x", "xxx"}, {3, 2, 5, 5}},
        {"one mark column only", {"t", "x", ".", "x"}, {}},
        {"too few rows", {"xxx", "xxx"}, {}},
        // The text in column D stops its run: only the part around the lowest mark counts,
        // so D is short and the block is E..F.
        {"interrupted run", {"tttt", "xxxx", "xtxx", "xxxx", "x.xx", "xxxx"}, {5, 2, 6, 6}},
        // A short mark column at the right end is left out; the block ends at E.
        {"short column at the right", {"tttt", "xx.t", "xx.t", "xx.x", "xxxx"}, {3, 2, 5, 5}},
    };
    for (const auto& c : cases) {
        const TPlanGrid g = markGrid(c.rows);
        const TMatrixRect r = detectMatrixArea(buildMarkMatrix(g), g.colCount(), g.rowCount());
        EXPECT_EQ(r.Left, c.expected.Left) << c.name;
        if (c.expected.isValid()) {
            EXPECT_EQ(r.Top, c.expected.Top) << c.name;
            EXPECT_EQ(r.Right, c.expected.Right) << c.name;
            EXPECT_EQ(r.Bottom, c.expected.Bottom) << c.name;
        }
    }
}

TEST(PlanRecognition, SixDoorPlanInBothLanguages) {
    const struct {
        uint8_t lang;
        bool groupNumberRow;
    } cases[] = {{kLangGerman, false}, {kLangEnglish, false}, {kLangGerman, true}, {kLangEnglish, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "language " << int(c.lang) << " group row " << c.groupNumberRow);
        const auto v = vocabulary(c.lang);
        const TPlanGrid grid = sixDoorPlan(*v, c.groupNumberRow);
        const TPlanRecognition p = recognizePlan(grid, *v, TIndiDefList());
        ASSERT_TRUE(p.Recognized);
        EXPECT_EQ(p.TitleRow, 4);
        EXPECT_EQ(p.FirstDataRow, 5);
        EXPECT_EQ(p.TitleColumn, 6);
        EXPECT_EQ(p.FirstMatrixCol, 7);
        EXPECT_EQ(p.Matrix.Left, 7);
        EXPECT_EQ(p.Matrix.Right, 9);
        EXPECT_EQ(p.Matrix.Bottom, 10);

        std::array<int32_t, kPlanColumnFieldCount> cols;
        cols.fill(-1);
        cols[pcfPosition] = 1;
        cols[pcfDoor] = 2;
        cols[pcfRoom] = 3;
        cols[pcfCylinder] = 4;
        cols[pcfKeyCount] = 5;
        cols[pcfSingleKey] = 4; // counts without a single-key column: read from the cylinder column
        EXPECT_EQ(p.FieldColumns, cols);
        EXPECT_EQ(p.FieldRows[pkfGroupKey], 1);
        EXPECT_EQ(p.FieldRows[pkfKeyType], c.groupNumberRow ? -1 : 2);
        EXPECT_EQ(p.FieldRows[pkfGroupKeyCount], 3);
        EXPECT_EQ(p.FieldRows[pkfGroup], c.groupNumberRow ? 2 : -1);
        EXPECT_EQ(p.fieldIndexOfColumn(2), pcfDoor);
        EXPECT_EQ(p.fieldIndexOfRow(3), pkfGroupKeyCount);

        const auto mark = [&p](int col, int row) { return uint8_t(p.Marks[size_t(col)][row]); };
        EXPECT_EQ(mark(9, 5), kMarkI);
        EXPECT_EQ(mark(9, 6), kMarkM);
        EXPECT_EQ(mark(9, 7), kMarkZ);
        EXPECT_EQ(mark(9, 9), kMarkZ);
        EXPECT_EQ(mark(8, 9), kMarkEmpty);
        EXPECT_EQ(mark(7, 6), kMarkPlain);
        EXPECT_EQ(mark(1, 5), kMarkOther); // sheet column A never belongs to the matrix
        // Every found title is recorded where it stands.
        EXPECT_EQ(p.AutoTitles.definitionKindAt(2, 4), kPlanColumnField);
        EXPECT_EQ(p.AutoTitles.definitionKindAt(6, 1), kPlanKeyRowField);
    }
}

TEST(PlanRecognition, RangeDefinitionsWinOverWhatIsFound) {
    const auto v = vocabulary(kLangGerman);
    TPlanGrid plan = sixDoorPlan(*v, false);
    plan.setCell(6, 4, QStringLiteral(" Ebene"));

    // The door data lies in column C by hand, and "Ebene" names the floor.
    TIndiDefList manual;
    manual.defineDataAtCell(kPlanColumnField, pcfDoor, 3, 5);
    manual.defineTitleAtCell(kPlanColumnField, pcfFloor, 6, 4, plan.cell(6, 4));
    TPlanRecognition p = recognizePlan(plan, *v, manual);
    ASSERT_TRUE(p.Recognized);
    EXPECT_EQ(p.FieldColumns[pcfDoor], 3);
    EXPECT_EQ(p.FieldColumns[pcfFloor], 6);
    EXPECT_EQ(p.FirstDataRow, 5);

    // A sheet without known header words is found only through the user's definitions.
    TPlanGrid bare = plan;
    for (int32_t c = 1; c <= 6; ++c)
        for (int32_t r = 1; r <= 4; ++r) bare.setCell(c, r, QStringLiteral(" Spalte"));
    EXPECT_FALSE(recognizePlan(bare, *v, TIndiDefList()).Recognized);

    TIndiDefList byHand;
    byHand.defineDataAtCell(kPlanColumnField, pcfDoor, 2, 6);
    byHand.defineDataAtCell(kPlanKeyRowField, pkfGroupKey, 7, 1);
    p = recognizePlan(bare, *v, byHand);
    ASSERT_TRUE(p.Recognized);
    EXPECT_EQ(p.FirstDataRow, 6);
    EXPECT_EQ(p.FirstMatrixCol, 7);
    EXPECT_EQ(p.FieldColumns[pcfDoor], 2);
    EXPECT_EQ(p.FieldRows[pkfGroupKey], 1);
    EXPECT_EQ(p.FieldColumns[pcfPosition], -1);
}

// Definitions read from a damaged file (a kind beyond a byte, cells far beyond the sheet) are
// read as numbers that cannot be read: the plan is found as it is without them, with no
// arithmetic on the far rows and no kind 257 taken for kind 1.
TEST(PlanRecognition, DefinitionsOfAFileWithFarCellsChangeNothing) {
    const auto v = vocabulary(kLangGerman);
    const TPlanGrid plan = sixDoorPlan(*v, false);
    TIndiDefList damaged;
    ASSERT_TRUE(damaged
                    .parseLines({QStringLiteral("A\tLPIS"),
                                 QStringLiteral("C\t1\t%1\t\t-1\t-1\t1\t2147483647").arg(pcfPosition),
                                 QStringLiteral("C\t2\t%1\t\t-1\t2147483647\t-1\t-1").arg(pkfGroupKey),
                                 QStringLiteral("C\t257\t%1\t\t6\t5\t-1\t-1").arg(pcfDoor)})
                    .ok);
    const TPlanRecognition found = recognizePlan(plan, *v, TIndiDefList());
    const TPlanRecognition p = recognizePlan(plan, *v, damaged);
    ASSERT_TRUE(p.Recognized);
    EXPECT_EQ(p.TitleRow, found.TitleRow);
    EXPECT_EQ(p.FirstDataRow, found.FirstDataRow);
    EXPECT_EQ(p.FieldColumns, found.FieldColumns);
    EXPECT_EQ(p.FieldRows, found.FieldRows);
}

TEST(PlanRecognition, TitleRowRules) {
    const auto v = vocabulary(kLangGerman);
    const QString door = v->translate(QStringLiteral("Tür"));
    const QString pos = v->translate(QStringLiteral("Pos"));
    const struct {
        const char* name;
        std::vector<QStringList> rows;
        int32_t titleRow;
    } cases[] = {
        {"Pos. with its dot", {{"Plan"}, {pos + ".", door}, {"1", "A"}}, 2},
        {"Position through POSIT", {{"Positionen", door}, {"1", "A"}}, 1},
        {"header row without Pos", {{"Plan"}, {"Nr", door}, {"1", "A"}}, 2},
        {"SLA and ZYA below the title row",
         {{pos, door, ""}, {"", v->translate("SLA"), v->translate("ZYA")}, {"1", "A", "1"}}, 2},
        {"no header", {{"a", "b"}, {"1", "2"}}, -1},
    };
    for (const auto& c : cases) {
        const TPlanGrid g = TPlanGrid::fromSheet(c.rows);
        EXPECT_EQ(findTitleRow(g, *v, g.colCount() - 1), c.titleRow) << c.name;
    }
}

TEST(PlanRecognition, TitleColumnRules) {
    const auto v = vocabulary(kLangGerman);
    const QString groupKey = v->translate(QStringLiteral("Gruppenschlüssel"));
    // One list per sheet column, top to bottom; no matrix, so every cell is looked at.
    const struct {
        const char* name;
        std::vector<QStringList> columns;
        int32_t titleColumn;
    } cases[] = {
        {"a colouring column is the candidate", {{"x"}, {"Färbungen"}}, 2},
        {"the group-key word ends the search", {{"Verwender"}, {groupKey}, {"Anzahl", "Schlüssel"}}, 2},
        {"the last count column wins over the candidate",
         {{"Verwender"}, {"Anz.", "Schlüssel"}, {"Anzahl", "Bezeichnung"}, {"Anzahl"}}, 3},
        {"a different delivery address", {{"x"}, {"Abw. Lieferadresse:", "A1"}}, 2},
        {"numbering with a blank for the vertical tab", {{"Nummerierung übergeordneter Schlüssel >"}, {groupKey}}, 1},
        {"nothing", {{"a"}, {"b"}}, -1},
    };
    for (const auto& c : cases) {
        std::vector<QStringList> rows;
        for (size_t col = 0; col < c.columns.size(); ++col)
            for (qsizetype r = 0; r < c.columns[col].size(); ++r) {
                if (rows.size() <= size_t(r)) rows.resize(size_t(r) + 1);
                QStringList& row = rows[size_t(r)];
                while (row.size() <= qsizetype(col)) row << QString();
                row[qsizetype(col)] = c.columns[col][r];
            }
        EXPECT_EQ(findTitleColumn(TPlanGrid::fromSheet(rows), *v, TMatrixRect()), c.titleColumn) << c.name;
    }
}

TEST(PlanRecognition, VocabularyMissingOrPartial) {
    TPlanVocabulary v;
    EXPECT_FALSE(v.load(QStringLiteral("/nonexistent/LockingPlan.lng")));
    EXPECT_FALSE(v.isLoaded());
    EXPECT_EQ(v.words(ppDoor), QString());
    // Alternatives are taken exactly as they stand between the separators.
    v.loadText(QStringLiteral("// t;ID=3;\r\nDE=Tür| Raum |Zimmer\r\nEN=Door\r\n"));
    v.setLanguage(kLangGerman);
    EXPECT_EQ(v.words(ppDoor), QStringLiteral("Tür\n Raum \nZimmer"));
    // " Raum " never equals a cleaned cell "Raum"; "Zimmer" names the door.
    const TPlanGrid g = TPlanGrid::fromSheet(
        {{QStringLiteral("Raum"), QStringLiteral("Tür Nord"), QStringLiteral("Zimmer")}, {"1", "2", "3"}});
    const TPlanRecognition p = recognizePlan(g, v, TIndiDefList());
    ASSERT_TRUE(p.Recognized);
    EXPECT_EQ(p.TitleRow, 1);
    EXPECT_EQ(p.FieldColumns[pcfDoor], 3);
}

} // namespace
} // namespace clavora::test
