// The locking-plan matrix over a small key system: rows and their order, key columns, marks,
// the building filter, single and unused keys, the column code and the sizes.
#include "import/PlanMatrixUnit.h"

#include "PlanViewFixture.h"
#include "domain/UnitCV100Vocabulary.h"

#include <map>

namespace clavora::test {
namespace {

using PlanMatrixTest = PlanViewFixture;

// Cells are addressed as (column, row). With three information columns, 0 to 2 hold them, 3 is the
// label column for the key header rows, and the keys start at 4, which is why fixedCols is 4. A
// hidden column has -1 in columnOf.
TEST_F(PlanMatrixTest, DefaultColumnsHeadersAndKeyColumns) {
    const TPlanMatrix m = build(TPlanViewSettings::defaults());
    // An assertion rather than an expectation, because the fixed column indexes below only make
    // sense with exactly three information columns.
    ASSERT_EQ(m.infoColumns, 3);
    EXPECT_EQ(m.grid.fixedCols(), 4);
    EXPECT_EQ(m.grid.fixedRows(), 3);
    EXPECT_EQ(m.columnOf[pcPosition], 0);
    EXPECT_EQ(m.columnOf[pcCylinder], 1);
    EXPECT_EQ(m.columnOf[pcSingleKey], 2);
    EXPECT_EQ(m.columnOf[pcDoor], -1);
    EXPECT_EQ(m.grid.cell(0, 2), u" Pos");
    // The entity words of cylinders and keys name their columns.
    EXPECT_EQ(m.grid.cell(1, 2), u' ' + wordCylinder().Text);
    EXPECT_EQ(m.grid.cell(2, 2), u' ' + wordKey().Text);
    EXPECT_EQ(m.grid.cell(3, 0), u' ' + PlanUnit::GetText(2));
    EXPECT_EQ(m.grid.cell(3, 1), u' ' + wordKey().Text);
    // Keys of types 2..6 sorted by name; the single key and the other key system's key stay out.
    EXPECT_EQ(keyNames(m), (texts({" GHS", " GS1", " GS2", " GS3", " GS9", " HS1"})));
    // Header row 0 carries the number of keys and row 1 the key name, matching the two labels
    // checked in column 3.
    EXPECT_EQ(m.grid.cell(m.columnOfKey(house1), 0), u" 4");
    EXPECT_EQ(m.keyOfColumn(m.firstKeyColumn()), master);
    // Columns that belong to no key answer 0, so 0 can never be taken for a key id.
    EXPECT_EQ(m.keyOfColumn(m.labelColumn()), 0);
    EXPECT_FALSE(m.noResults);
    // The current cell starts on the first key column and the first plan row.
    EXPECT_EQ(m.grid.currentCol(), m.firstKeyColumn());
    EXPECT_EQ(m.grid.currentRow(), kPlanHeaderRows);
}

// Cylinder positions here are 2 (office), 3 (loose), 4 (store, from its door) and 10 (entrance).
// Compared as plain text, 10 would come before 2; padding the digit runs puts entrance last. With
// the door column shown, entrance sorts by its door position 2 and moves up to second.
TEST_F(PlanMatrixTest, RowsAndTheirOrderBySortChoice) {
    // Without the door column: cylinder position first (digit runs padded: 10 after 3), rows
    // without any position last; the door column turns it to door position first.
    const std::map<QString, std::pair<TPlanViewSettings, std::vector<int64_t>>> cases = {
        {"position", {withColumns({pcCylinder}), {office, -loose, store, entrance}}},
        {"position, door shown", {withColumns({pcDoor}), {office, entrance, -loose, store}}},
        {"door name, nameless last", {withColumns({pcDoor}, TPlanSort::Door), {office, entrance, store, -loose}}},
        {"room number, none last", {withColumns({pcRoomNumber}, TPlanSort::RoomNumber), {office, entrance, store, -loose}}},
    };
    for (const auto& [name, c] : cases) {
        const TPlanMatrix m = build(c.first);
        // doorsOf gives a row without a door as the negated cylinder id, so -loose is the row
        // listed from the loose cylinder itself.
        EXPECT_EQ(doorsOf(m), c.second) << name.toStdString();
        EXPECT_EQ(m.grid.rowCount(), kPlanHeaderRows + 4) << name.toStdString();
    }
    const TPlanMatrix m = build(TPlanViewSettings::defaults());
    ASSERT_EQ(m.rows.size(), 4u);
    // The record holds cylinder, door, and then 1 for a row made from a door or 0 for one made
    // from a cylinder. A missing side is 0, as in the two middle rows.
    EXPECT_EQ(m.rows[0], (TPlanRowRec{coLock, office, 1}));
    EXPECT_EQ(m.rows[1], (TPlanRowRec{loose, 0, 0})) << "a cylinder without door row is listed from itself";
    EXPECT_EQ(m.rows[2], (TPlanRowRec{0, store, 1})) << "a door of the key system without its cylinder";
    EXPECT_EQ(m.rows[3], (TPlanRowRec{central, entrance, 1})) << "the cylinder of the chosen key system";
}

TEST_F(PlanMatrixTest, MarksOfCentralCoLockingAndMasterKeys) {
    const TPlanMatrix m = build(withColumns({pcCylinder}));
    const auto mark = [&](int64_t door, int64_t cylinder, int64_t key) {
        // A row is matched on door and cylinder together. A missing row yields "?", which differs
        // from the empty mark, so the cases expecting no mark cannot pass just because their row
        // is absent.
        for (size_t i = 0; i < m.rows.size(); ++i)
            if (m.rows[i].Door == door && m.rows[i].Cylinder == cylinder)
                return m.grid.cell(m.columnOfKey(key), kPlanHeaderRows + static_cast<int>(i));
        return QStringLiteral("?");
    };
    struct Case {
        const char* what;
        int64_t door, cylinder, key;
        const char16_t* expected;
    };
    const Case cases[] = {
        {"central cylinder: its own key", entrance, central, house1, u"Z"},
        {"central cylinder: a key of its group", entrance, central, viaGroup, u"Z"},
        {"central cylinder: the master key", entrance, central, master, u"X"},
        {"co-locking: key not marked I", office, coLock, house1, u"X"},
        {"co-locking: key marked I", office, coLock, groupKey, u"M"},
        {"master key in a row it is not linked to", 0, loose, master, u"X"},
        {"door without cylinder: the door's own key", store, 0, doorKey, u"X"},
        {"no link, no mark", store, 0, house1, u""},
        {"unused key", office, coLock, unused, u""},
    };
    // The master key gets X in the central row, where the other linked keys get Z, and also in the
    // loose row without any link.
    for (const Case& c : cases) EXPECT_EQ(mark(c.door, c.cylinder, c.key), QString::fromUtf16(c.expected)) << c.what;
}

TEST_F(PlanMatrixTest, InformationColumnValues) {
    TPlanViewSettings all;
    all.shown.fill(true);
    // The query fields are key system, building (0 for no filter), single keys shown, and unused
    // keys shown.
    const TPlanMatrix m = build(all, {1, 0, true, true});
    // Rows by door position: office/coLock, entrance/central, loose, store.
    EXPECT_EQ(column(m, pcPosition), (texts({" 1", " 2", " 3", " 4"}))) << "door pos when shown";
    // Texts get a leading space, but an empty value stays empty rather than becoming a lone space.
    EXPECT_EQ(column(m, pcDoor), (texts({" Büro", " Eingang", "", " Lager"})));
    EXPECT_EQ(column(m, pcRoomNumber), (texts({" 1.05", " E01", "", ""})));
    // The room column joins number and name; office has only the number, so no separator is left
    // behind.
    EXPECT_EQ(column(m, pcRoom), (texts({" 1.05", " E01 Foyer", "", ""})));
    EXPECT_EQ(column(m, pcCylinder), (texts({" M-Büro", " Z-Haupt", " Lose", " Vorhang"})))
        << "without cylinder the door's cylinder text";
    EXPECT_EQ(column(m, pcLocking), (texts({"", " A1", "", ""})));
    EXPECT_EQ(column(m, pcCylinderCount), (texts({" 2", " 3", "", ""}))) << "total, else ccnt";
    EXPECT_EQ(column(m, pcType), (texts({"", " DZ", "", ""})));
    EXPECT_EQ(column(m, pcColour), (texts({"", " MS", "", ""})));
    EXPECT_EQ(column(m, pcLength), (texts({"", " 30/30", "", " 35/35"}))) << "cylinder's, else door's";
    EXPECT_EQ(column(m, pcSingleKey), (texts({"", "", " ES1", ""})));
    // This count belongs to the single key in the same row, so it is filled only where exactly one
    // such key is linked.
    EXPECT_EQ(column(m, pcKeyCount), (texts({"", "", " 2", ""})));
    // Without the door column the position is the cylinder's.
    EXPECT_EQ(column(build(withColumns({pcPosition})), pcPosition), (texts({" 2", " 3", " 4", " 10"})));

    // Two single keys: the first with ", ..." and no count.
    const int64_t second = item(rcKey, {{"n", "ES2"}, {"ks", "1"}, {"kt", "0"}, {"total", "5"}});
    // Loose now has two single keys. Index 2 below is its row, and the new key's total of 5 is
    // neither shown nor added to the first key's 2.
    link(second, loose);
    ASSERT_TRUE(db().flushCacheAndSaveDB());
    const TPlanMatrix two = build(all, {1, 0, true, true});
    EXPECT_EQ(column(two, pcSingleKey)[2], u" ES1, ...");
    EXPECT_EQ(column(two, pcKeyCount)[2], u"");
}

TEST_F(PlanMatrixTest, SingleKeysAndUnusedKeys) {
    TPlanQuery q{1, 0, true, true};
    EXPECT_EQ(keyNames(build(TPlanViewSettings::defaults(), q)),
              (texts({" GHS", " GS1", " GS2", " GS3", " GS9", " HS1", " ES1"})))
        << "single keys follow the others";
    // Only GS9 has no mark in any row, so dropping unused keys turns seven key columns into six,
    // and ES1 moves one column to the left.
    q.unusedKeys = false;
    const TPlanMatrix compact = build(TPlanViewSettings::defaults(), q);
    EXPECT_EQ(keyNames(compact), (texts({" GHS", " GS1", " GS2", " GS3", " HS1", " ES1"})));
    EXPECT_EQ(compact.grid.colCount(), compact.firstKeyColumn() + 6);
    // Plan row 1 is the loose cylinder, the one ES1 is linked to. A compaction that moved headers
    // but not marks would fail here.
    EXPECT_EQ(compact.grid.cell(compact.columnOfKey(single), kPlanHeaderRows + 1), u"X") << "marks move with their column";

    // Compacting a built matrix later gives the same as building it compact.
    q.unusedKeys = true;
    // compactKeyColumns changes the matrix in place, hence the non-const copy. Both texts and
    // stored values are compared, header rows included, so a column whose text moved without its
    // value is noticed.
    TPlanMatrix later = build(TPlanViewSettings::defaults(), q);
    compactKeyColumns(later);
    EXPECT_EQ(keyNames(later), keyNames(compact));
    for (int row = 0; row < compact.grid.rowCount(); ++row)
        for (int col = 0; col < compact.grid.colCount(); ++col) {
            EXPECT_EQ(later.grid.cell(col, row), compact.grid.cell(col, row)) << col << "," << row;
            EXPECT_EQ(later.grid.value(col, row), compact.grid.value(col, row)) << col << "," << row;
        }
}

TEST_F(PlanMatrixTest, BuildingFilterListsOnlyDoorsOfTheBuildingAndItsWings) {
    const TPlanMatrix m = build(withColumns({pcDoor}), {1, house, false, true});
    EXPECT_EQ(doorsOf(m), (std::vector<int64_t>{office, entrance})) << "no cylinder rows under a building filter";
    // The office door lies in the wing and is also found through the house, so the filter works
    // downwards: the wing alone does not bring in the entrance.
    EXPECT_EQ(doorsOf(build(withColumns({pcDoor}), {1, wing, false, true})), (std::vector<int64_t>{office}));
    EXPECT_EQ(doorsOf(build(withColumns({pcDoor}), {1, other, false, true})), (std::vector<int64_t>{store}));
}

TEST_F(PlanMatrixTest, NothingToShow) {
    const TPlanMatrix none = build(TPlanViewSettings::defaults(), {0, 0, false, true});
    EXPECT_TRUE(none.rows.empty());
    // noResults separates a query that found nothing from one that names no key system. In both
    // cases the grid keeps one blank cell area beyond its headers: one plan row here, one key
    // column below.
    EXPECT_FALSE(none.noResults) << "no key system: the grid stays empty";
    EXPECT_EQ(none.grid.rowCount(), kPlanHeaderRows + 1);
    const TPlanMatrix empty = build(TPlanViewSettings::defaults(), {3, 0, false, true});
    EXPECT_TRUE(empty.noResults);
    EXPECT_EQ(empty.grid.colCount(), empty.firstKeyColumn() + 1);
}

TEST_F(PlanMatrixTest, CurrentCellAndGotoTargets) {
    const TPlanMatrix first = build(TPlanViewSettings::defaults());
    // Targets are ordered door, cylinder, key, unlike the row record, which starts with the
    // cylinder. Plan row 3 is entrance with central.
    EXPECT_EQ(first.targetsAt(first.columnOfKey(house1), kPlanHeaderRows + 3), (TPlanTargets{entrance, central, house1}));
    EXPECT_EQ(first.targetsAt(0, 1), TPlanTargets{}) << "header cells open nothing";
    EXPECT_EQ(first.targetsAt(first.labelColumn(), kPlanHeaderRows + 1), (TPlanTargets{0, loose, 0}));

    // A rebuild keeps the key, and the row: by door for door rows, by cylinder for cylinder rows.
    const TPlanMatrix again = buildPlanMatrix(TPlanViewSettings::defaults(), {1, 0, false, true}, {entrance, 0, house1});
    EXPECT_EQ(again.grid.currentCol(), again.columnOfKey(house1));
    EXPECT_EQ(again.grid.currentRow(), kPlanHeaderRows + 3);
    const TPlanMatrix byCylinder = buildPlanMatrix(TPlanViewSettings::defaults(), {1, 0, false, true}, {0, loose, 0});
    EXPECT_EQ(byCylinder.grid.currentRow(), kPlanHeaderRows + 1);
    const TPlanMatrix doorRowNotByCylinder =
        buildPlanMatrix(TPlanViewSettings::defaults(), {1, 0, false, true}, {0, central, 0});
    // Central does sit in plan row 3, but without its door id the search finds nothing and the
    // current row falls back to the first plan row.
    EXPECT_EQ(doorRowNotByCylinder.grid.currentRow(), kPlanHeaderRows) << "a row made from a door answers to its door";

    // Unlike restoring the position, this lookup also finds a cylinder inside a row made from a
    // door.
    EXPECT_EQ(first.rowOfCylinder(central), kPlanHeaderRows + 3);
    EXPECT_EQ(first.rowOfCylinder(foreignCyl), -1);
    EXPECT_EQ(first.columnOfKey(single), -1);
    EXPECT_EQ(findCentralCylinderRow(first), kPlanHeaderRows + 3);
    EXPECT_FALSE(findCoLocking(first)) << "marks are M, not I";
    db().setItemField(coLock, "k605", "I");
    ASSERT_TRUE(db().flushCacheAndSaveDB());
    const TPlanMatrix withI = build(TPlanViewSettings::defaults());
    // The hit is the groupKey column in the first plan row, where office and coLock stand.
    EXPECT_EQ(findCoLocking(withI), (TPlanCell{withI.columnOfKey(groupKey), kPlanHeaderRows}));
}

TEST(PlanViewCode, CodesAndTheirColumns) {
    struct Case {
        const char* stored;
        std::vector<TPlanColumn> shown;
        TPlanSort sort;
        const char* code; // written back
    };
    const Case cases[] = {
        {"ACI", {pcPosition, pcCylinder, pcSingleKey}, TPlanSort::Position, "ACI"},
        {"AB;CDEFG", {pcPosition, pcDoor}, TPlanSort::Position, "AB"},
        {"MLK", {pcRoomNumber, pcRoom}, TPlanSort::Door, "LMK"},
        {"ABCDEFGHIJLM", {pcPosition, pcDoor, pcRoomNumber, pcRoom, pcCylinder, pcLocking, pcCylinderCount, pcType,
                          pcColour, pcLength, pcSingleKey, pcKeyCount},
         TPlanSort::Position, "ABCDEFGHIJLM"},
        {"", {}, TPlanSort::Position, ""},
    };
    for (const Case& c : cases) {
        // Reading stops at the semicolon, so "AB;CDEFG" shows two columns and is written back as
        // "AB". K selects the door order instead of a column and is written last, which turns
        // "MLK" into "LMK".
        const TPlanViewSettings s = applyPlanViewCode(c.stored);
        TPlanViewSettings expected;
        for (const TPlanColumn col : c.shown) expected.shown[col] = true;
        expected.sort = c.sort;
        // The settings are compared as read, before effective() is applied, so the empty code
        // really shows no column at all.
        EXPECT_EQ(s, expected) << c.stored;
        EXPECT_EQ(planViewCode(s), QByteArray(c.code)) << c.stored;
    }
    EXPECT_EQ(planViewCode(TPlanViewSettings::defaults()), "ACI");
    // What is shown: a hidden single key hides the count, and with nothing the cylinder shows.
    EXPECT_EQ(planViewCode(applyPlanViewCode("AJ").effective()), "A");
    EXPECT_EQ(planViewCode(applyPlanViewCode("K").effective()), "CK");
    TPlanViewSettings byRoom = applyPlanViewCode("AM");
    // A room number order is therefore lost on writing: "AM" reads back with the position order.
    byRoom.sort = TPlanSort::RoomNumber;
    EXPECT_EQ(planViewCode(byRoom), "AM") << "only the door order is kept in the code";
}

TEST_F(PlanMatrixTest, SizesFollowTextsWithinTheirLimits) {
    db().setItemField(loose, "n", QByteArray(200, 'W'));
    ASSERT_TRUE(db().flushCacheAndSaveDB());
    const TPlanMatrix m = build(TPlanViewSettings::defaults());
    TPlanSizeRules rules;
    // Five units per character replaces real font metrics, so the expected sizes can be worked out
    // by hand. The different zoom factors, 2 across and 3 down, expose a mix-up of the axes.
    rules.measure = [](const QString& s) { return static_cast<int>(s.size()) * 5; };
    rules.zoomX = [](int v) { return v * 2; };
    rules.zoomY = [](int v) { return v * 3; };
    const TPlanSizes s = autoSizePlanGrid(m, rules);
    ASSERT_EQ(s.colWidths.size(), static_cast<size_t>(m.grid.colCount()));
    EXPECT_EQ(s.colWidths[0], 4 * 5 + 36) << "widest of \" Pos\" and the positions";
    // The name of 200 characters plus its leading space measures 201 * 5 = 1005, which is cut to
    // 600 before the 36 is added, giving 636.
    EXPECT_EQ(s.colWidths[1], 600 + 36) << "capped at zoomX(300)";
    EXPECT_EQ(s.colWidths[static_cast<size_t>(m.labelColumn())], 48);
    EXPECT_EQ(s.colWidths.back(), 48);
    // Upright texts: "Stk" and the key word of the label column against the keys' texts.
    const auto upright = [](const QString& label, int keyTexts) {
        // Upright text makes the row height follow the text length. The longer of label and key
        // text counts, without the leading space: key names of three characters need at least 3 *
        // 5 + 54 = 69. The cast gives std::max two arguments of one type.
        return static_cast<int>(std::max(label.size(), static_cast<qsizetype>(keyTexts))) * 5 + 54;
    };
    EXPECT_EQ(s.rowHeights[0], upright(PlanUnit::GetText(2), 1));
    EXPECT_EQ(s.rowHeights[1], upright(wordKey().Text, 3));
    EXPECT_EQ(s.rowHeights[2], 72);
    EXPECT_EQ(s.rowHeights.back(), 72);
}

} // namespace
} // namespace clavora::test
