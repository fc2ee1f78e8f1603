// The locking-plan import run on plans written by the test as .xlsx and .csv: the records, links
// and counts of a six-door plan with three group keys and a co-locking column, a second import
// that finds them again (with and without adding counts), a run stopped by two doors with one
// position or a cancel that keeps what it wrote and says so, the naming modes' needs, the tilted grid that
// must be recognised again, another workstation saving meanwhile and a save that fails.
#include "import/PlanImportSessionUnit.h"

#include "import/ImportRunUnit.h"

#include "PlanImportFixture.h"
#include "PlanSheetFixture.h"
#include "output/ExcelUnit.h"
#include "platform/OsFile.h"
#include "support/FolderDigest.h"
#include "support/SecondProcess.h"
#include "support/TestSupport.h"

#include "domain/UnitCV100Globals.h"

#include <QFile>
#include <QScopeGuard>

namespace clavora::test {
namespace {

class PlanImportRun : public PlanImportFixture {
protected:
    void SetUp() override {
        PlanImportFixture::SetUp();
        ASSERT_TRUE(words.load(TPlanVocabulary::filePath(sourceRootDir())));
        words.setLanguage(7);
    }
    TSheetTexts sixDoorPlan() const { return sixDoorPlanSheet(words); }
    QString writePlan(const TSheetTexts& sheet, const char* name) const {
        const QString path = dir.filePath(QLatin1String(name));
        EXPECT_TRUE(writeSheetFile(sheet, path, sfByExtension, QStringLiteral("Plan")).ok);
        return path;
    }
    // The plan loaded and recognised.
    TPlanImportSession load(const QString& path) {
        TPlanImportSession s;
        EXPECT_TRUE(s.loadSheet(path));
        EXPECT_TRUE(s.recognize(words, manual));
        EXPECT_TRUE(s.importReady);
        return s;
    }
    TPlanImportResult import(const TPlanImportSession& s, const TPlanImportOptions& options = {}) {
        return runPlanImport(s.grid, s.plan, options, nullptr);
    }
    bool anyMessageContains(const QString& part) const {
        for (const QString& m : messages())
            if (m.contains(part)) return true;
        return false;
    }

    TPlanVocabulary words;
    TIndiDefList manual;
};

TEST_F(PlanImportRun, SixDoorPlanGivesRecordsLinksAndCounts) {
    const TPlanImportSession s = load(writePlan(sixDoorPlan(), "plan.xlsx"));
    EXPECT_EQ(s.plan.FirstMatrixCol, 11);
    const TPlanImportResult r = import(s);
    ASSERT_EQ(r.status, TPlanImportStatus::Done) << messages().join(u'|').toStdString();
    EXPECT_EQ(r.rowsDone, 6);
    EXPECT_FALSE(anyMessageContains(ImportPlanUnit::GetTextFmt(30, QString()).left(20)));
    EXPECT_EQ(count(rcDoor), 6);
    EXPECT_EQ(count(rcCylinder), 6);
    EXPECT_EQ(count(rcKey), 4 + 3) << "four single keys, three group keys, no key for the co-locking column";
    EXPECT_EQ(count(rcGroup), 2) << "each GS key without a group row gets a group of its name";

    // Cylinder names: lock number, two blanks and the lengths.
    const struct {
        const char* name;
        const char* len;
        const char* ccnt;
    } cylinders[] = {
        {"1  30 / 35", "30 / 35", "1"}, {"2  30 / 30", "30 / 30", "1"}, {"3", "", "1"},
        {"4  40 / -", "40 / -", "2"},   {"5  30 / 35", "30 / 35", "1"}, {"6  30 / 35", "30 / 35", "1"}};
    std::vector<int64_t> cyl;
    for (const auto& c : cylinders) {
        cyl.push_back(one(rcCylinder, QString::fromUtf8(c.name)));
        EXPECT_EQ(f(cyl.back(), "len"), QString::fromUtf8(c.len)) << c.name;
        EXPECT_EQ(f(cyl.back(), "ccnt"), QString::fromUtf8(c.ccnt)) << c.name;
        EXPECT_FALSE(db().hasItemField(cyl.back(), "imptotal"));
    }
    const int64_t entrance = one(rcDoor, QStringLiteral("Eingang"));
    EXPECT_EQ(f(entrance, "pos"), QStringLiteral("1"));
    EXPECT_EQ(f(entrance, "rom"), QStringLiteral("Foyer"));
    EXPECT_TRUE(linked(entrance, cyl[0]));
    EXPECT_EQ(f(cyl[0], "k603"), QStringLiteral("1"));

    const int64_t es1 = one(rcKey, QStringLiteral("ES 1"));
    const int64_t es2 = one(rcKey, QStringLiteral("ES 2"));
    const int64_t es5 = one(rcKey, QStringLiteral("ES 5"));
    EXPECT_EQ(f(es1, "kt"), QStringLiteral("1"));
    EXPECT_EQ(f(es2, "total"), QStringLiteral("4")) << "counts of one key added over its rows";
    EXPECT_TRUE(linked(cyl[0], es1));
    EXPECT_TRUE(linked(cyl[1], es2) && linked(cyl[2], es2));

    // GS keys lock through their groups; the GHS key without a group has no row links.
    const int64_t gs1 = one(rcKey, QStringLiteral("GS 1"));
    const int64_t group1 = one(rcGroup, QStringLiteral("GS 1"));
    EXPECT_EQ(f(gs1, "kt"), QStringLiteral("2"));
    EXPECT_EQ(f(gs1, "total"), QStringLiteral("2"));
    EXPECT_EQ(f(group1, "k702"), QStringLiteral("GS 1"));
    EXPECT_TRUE(linked(group1, gs1));
    for (const size_t i : {0u, 1u, 3u, 5u}) EXPECT_TRUE(linked(group1, cyl[i])) << i;
    EXPECT_FALSE(linked(group1, cyl[2]));
    const int64_t master = one(rcKey, QStringLiteral("Haupt"));
    EXPECT_EQ(f(master, "kt"), QStringLiteral("5"));
    TItemList links;
    db().getItemLinks(master, rcCylinder, links);
    EXPECT_EQ(links.count(), 0);

    // The co-locking column: the I rows' single keys lock the M and Z rows' cylinders.
    EXPECT_TRUE(named(rcKey, QStringLiteral("ML")).empty());
    EXPECT_EQ(f(cyl[1], "k605"), QStringLiteral("M"));
    EXPECT_EQ(f(cyl[2], "k605"), QStringLiteral("Z"));
    for (const int64_t k : {es1, es5})
        for (const size_t i : {1u, 2u}) EXPECT_TRUE(linked(k, cyl[i]));
    EXPECT_FALSE(linked(es5, cyl[0]));

    // Everything reached the file in the one save.
    const auto fresh = reopen();
    EXPECT_EQ(fresh->countActiveItemsOfClass(rcCylinder), 6);
    EXPECT_EQ(fresh->countActiveItemsOfClass(rcGroup), 2);
}

TEST_F(PlanImportRun, CsvAndXlsxOfOnePlanGiveOneGrid) {
    const TPlanImportSession x = load(writePlan(sixDoorPlan(), "plan.xlsx"));
    const TPlanImportSession c = load(writePlan(sixDoorPlan(), "plan.csv"));
    ASSERT_EQ(c.grid.rowCount(), x.grid.rowCount());
    ASSERT_EQ(c.grid.colCount(), x.grid.colCount());
    for (int32_t r = 0; r < x.grid.rowCount(); ++r)
        for (int32_t col = 0; col < x.grid.colCount(); ++col)
            EXPECT_EQ(c.grid.cell(col, r), x.grid.cell(col, r)) << col << "/" << r;
    EXPECT_EQ(c.plan.FieldColumns, x.plan.FieldColumns);
    EXPECT_EQ(c.plan.FieldRows, x.plan.FieldRows);
}

TEST_F(PlanImportRun, ASecondImportFindsTheRecordsAgain) {
    const TPlanImportSession s = load(writePlan(sixDoorPlan(), "plan.xlsx"));
    const struct {
        bool addToOld;
        const char* es2Total;
        const char* cylinder4Count;
    } cases[] = {{false, "4", "2"}, {true, "8", "4"}};
    ASSERT_EQ(import(s).status, TPlanImportStatus::Done);
    for (const auto& c : cases) {
        // The first import set 4 and 2; without adding the second sets them again.
        TPlanImportOptions o;
        o.addToOldCount = c.addToOld;
        ASSERT_EQ(import(s, o).status, TPlanImportStatus::Done);
        EXPECT_EQ(count(rcDoor), 6) << c.addToOld;
        EXPECT_EQ(count(rcCylinder), 6);
        EXPECT_EQ(count(rcKey), 7);
        EXPECT_EQ(count(rcGroup), 2);
        EXPECT_EQ(f(one(rcKey, QStringLiteral("ES 2")), "total"), QString::fromUtf8(c.es2Total));
        EXPECT_EQ(f(one(rcCylinder, QStringLiteral("4  40 / -")), "ccnt"),
                  QString::fromUtf8(c.cylinder4Count));
    }
}

TEST_F(PlanImportRun, ExistingCylindersAreFoundByLockNumberAndLength) {
    const int64_t old = item(rcCylinder, {{"n", "1"}, {"ks", "1"}, {"len", "30/35"}});
    const int64_t otherSystem = item(rcCylinder, {{"n", "2  30 / 30"}, {"ks", "2"}, {"len", "30 / 30"}});
    ASSERT_EQ(db().saveDB(), rOk);
    ASSERT_EQ(import(load(writePlan(sixDoorPlan(), "plan.xlsx"))).status, TPlanImportStatus::Done);
    EXPECT_EQ(count(rcCylinder), 2 + 5) << "the first row's cylinder was found, the other key system's not";
    EXPECT_TRUE(linked(old, one(rcDoor, QStringLiteral("Eingang"))));
    EXPECT_EQ(f(old, "ccnt"), QStringLiteral("1"));
    EXPECT_FALSE(linked(otherSystem, one(rcDoor, QStringLiteral("B\u00FCro 1"))));
}

TEST_F(PlanImportRun, ACylinderThatTakesNoKeysLeavesTheKeysToItsDoor) {
    const int64_t noKeys =
        item(rcCylinder, {{"n", "1  30 / 35"}, {"ks", "1"}, {"len", "30 / 35"}, {"dnl", "2;4"}});
    ASSERT_EQ(db().saveDB(), rOk);
    ASSERT_EQ(import(load(writePlan(sixDoorPlan(), "plan.xlsx"))).status, TPlanImportStatus::Done);
    const int64_t entrance = one(rcDoor, QStringLiteral("Eingang"));
    EXPECT_TRUE(linked(entrance, noKeys)) << "the door still gets its cylinder";
    EXPECT_TRUE(linked(entrance, one(rcKey, QStringLiteral("ES 1"))));
    EXPECT_TRUE(linked(entrance, one(rcKey, QStringLiteral("GS 1")))) << "a marked group key locks the door";
    TItemList keys;
    db().getItemLinks(noKeys, rcKey, keys);
    EXPECT_EQ(keys.count(), 0);
    db().getItemLinks(noKeys, rcGroup, keys);
    EXPECT_EQ(keys.count(), 0);
}

TEST_F(PlanImportRun, ADuplicatePositionStopsTheRunButKeepsWhatWasWritten) {
    item(rcDoor, {{"n", "Alt A"}, {"pos", "3"}});
    item(rcDoor, {{"n", "Alt B"}, {"pos", "3"}});
    ASSERT_EQ(db().saveDB(), rOk);
    const TPlanImportSession s = load(writePlan(sixDoorPlan(), "plan.xlsx"));
    TPlanImportOptions o;
    o.seekByPos = true;
    const TPlanImportResult r = import(s, o);
    EXPECT_EQ(r.status, TPlanImportStatus::Incomplete);
    EXPECT_EQ(r.rowsDone, 2);
    // The duplicate's error names the position and both doors, then from which row nothing was
    // taken; the closing notice follows as after a full run.
    const QStringList shownTexts = messages();
    ASSERT_GE(shownTexts.size(), 2);
    const QString error = shownTexts[shownTexts.size() - 2];
    EXPECT_TRUE(error.startsWith(ImportPlanUnit::GetTextFmt(2, QStringLiteral("3")) + u'\r'))
        << error.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral("Alt A")) && error.contains(QStringLiteral("Alt B")));
    EXPECT_TRUE(error.endsWith(ImportPlanUnit::GetTextFmt(30, QStringLiteral("7"))));
    EXPECT_TRUE(lastMessage().startsWith(ImportUnit::GetText(2))) << "the closing notice";
    // The rows before it are saved with their counts; the matrix was not imported.
    const auto fresh = reopen();
    EXPECT_EQ(fresh->countActiveItemsOfClass(rcDoor), 2 + 2);
    EXPECT_EQ(fresh->countActiveItemsOfClass(rcCylinder), 2);
    EXPECT_EQ(fresh->countActiveItemsOfClass(rcGroup), 0);
    EXPECT_EQ(f(one(rcKey, QStringLiteral("ES 1")), "total"), QStringLiteral("2"));
}

// Cancels when the run reaches the position (the run asks every eighth step).
class CancelAt final : public TToolProgress {
public:
    explicit CancelAt(int32_t at) : m_at(at) {}
    void begin(int32_t) override {}
    void setPosition(int32_t position) override { m_position = position; }
    bool cancelRequested() override { return m_position >= m_at; }
    void end() override {}
    int32_t m_at, m_position = 0;
};

// A cancel keeps and saves what was written, books its counts, says so (in the row pass with the
// row from which nothing was taken) and ends with the closing notice.
TEST_F(PlanImportRun, ACancelKeepsWhatWasWrittenAndEndsWithTheClosingNotice) {
    const TPlanImportSession s = load(writePlan(sixDoorPlan(), "plan.xlsx"));
    const struct {
        int32_t at;
        int32_t rowsDone;
        bool rowNote;
        int doors;
        const char* es1Total;
    } cases[] = {
        {0, 0, true, 0, nullptr}, // before the first row: nothing written, so the next case starts clean
        {8, 6, false, 6, "2"},    // in the matrix pass: every row is in
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.at);
        CancelAt cancel(c.at);
        const auto shownBefore = messages().size();
        const TPlanImportResult r = runPlanImport(s.grid, s.plan, {}, &cancel);
        EXPECT_EQ(r.status, TPlanImportStatus::Incomplete);
        EXPECT_EQ(r.rowsDone, c.rowsDone);
        const QStringList shownTexts = messages().mid(shownBefore);
        ASSERT_EQ(shownTexts.size(), 2) << shownTexts.join(u'|').toStdString();
        EXPECT_TRUE(shownTexts[0].startsWith(ImportPlanUnit::GetText(31)));
        EXPECT_EQ(shownTexts[0].contains(ImportPlanUnit::GetTextFmt(30, s.grid.cell(0, s.plan.FirstDataRow))),
                  c.rowNote);
        EXPECT_TRUE(shownTexts[1].startsWith(ImportUnit::GetText(2))) << "the closing notice";
        const auto fresh = reopen();
        EXPECT_EQ(fresh->countActiveItemsOfClass(rcDoor), c.doors);
        if (c.es1Total) {
            EXPECT_EQ(f(one(rcKey, QStringLiteral("ES 1")), "total"), QLatin1String(c.es1Total));
        }
    }
}

// The bar goes on through the save of the import: the file's writing and the journal's keeping
// of the records written.
TEST_F(PlanImportRun, TheBarGoesOnThroughTheSave) {
    const TPlanImportSession s = load(writePlan(sixDoorPlan(), "plan.xlsx"));
    ASSERT_TRUE(db().flushCacheAndSaveDB());
    const QByteArray fileBefore = dbFileBytes();
    RecordingToolProgress panel;
    panel.probe = [&] { return dbFileBytes() == fileBefore; };
    ASSERT_EQ(runPlanImport(s.grid, s.plan, {}, &panel).status, TPlanImportStatus::Done);
    ASSERT_NE(dbFileBytes(), fileBefore);
    expectSaveOnTheBar(panel);
}

TEST_F(PlanImportRun, NamingModesNeedTheirColumns) {
    TSheetTexts plan = sixDoorPlan();
    // Without the lengths, only the modes that need no length can run.
    for (int32_t row = 0; row < plan.rows.size(); ++row) plan.setText(4, row, {}), plan.setText(5, row, {});
    const TPlanImportSession s = load(writePlan(plan, "nolength.xlsx"));
    const struct {
        int mode;
        bool ok;
    } cases[] = {{pcnLockNoAndLength, false},
                 {pcnDoorName, true},
                 {pcnLockNoAndDoor, true},
                 {pcnCylinderColumn, false},
                 {pcnCylinderColumnAndLength, false},
                 {pcnNoCylinders, true}};
    for (const auto& c : cases) EXPECT_EQ(planNamingHasColumns(s.plan, c.mode), c.ok) << c.mode;
    TPlanImportOptions o;
    o.cylNaming = pcnLockNoAndLength;
    EXPECT_EQ(import(s, o).status, TPlanImportStatus::MissingColumn);
    EXPECT_EQ(lastMessage(), ImportPlanUnit::GetText(17));
    EXPECT_EQ(count(rcDoor), 0);
    // Lock number and door name.
    o.cylNaming = pcnLockNoAndDoor;
    ASSERT_EQ(import(s, o).status, TPlanImportStatus::Done);
    EXPECT_EQ(one(rcCylinder, QStringLiteral("4  Lager")) != 0, true);
}

TEST_F(PlanImportRun, SplitLockNumbersAndKeyTypes) {
    const struct {
        const char* text;
        int32_t number;
        const char* rest;
    } splits[] = {{"12  30 / 35", 12, "30.35"}, {"12", 12, ""}, {"A 1", -1, "1"}, {"", -1, ""}};
    for (const auto& c : splits) {
        const TLockNumberParts p = splitLockNumber(QString::fromUtf8(c.text));
        EXPECT_EQ(p.number, c.number) << c.text;
        EXPECT_EQ(p.rest, QString::fromUtf8(c.rest)) << c.text;
    }
    const struct {
        const char* text;
        int32_t type;
    } types[] = {{"E", 1}, {"ES 3", 1}, {"GS", 2}, {"GHS", 5}, {"I", 8},
                 {"Z", 8}, {"M", 9},    {"gs", 0}, {"GSX", 0}};
    for (const auto& c : types) EXPECT_EQ(planKeyTypeFromText(QString::fromUtf8(c.text)), c.type) << c.text;
    EXPECT_EQ(planCylinderLength("30", "35", true, true), QStringLiteral("30 / 35"));
    EXPECT_EQ(planCylinderLength("", "", true, true), QString());
    EXPECT_EQ(planCylinderLength("", "35", true, true), QStringLiteral("- / 35"));
    EXPECT_EQ(planCylinderLength("", "35", false, true), QStringLiteral("- / 35"));
    EXPECT_EQ(planCylinderLength("40", "", false, false), QStringLiteral("40"));
    EXPECT_EQ(planCylinderLength("0", "0", true, true), QString());
}

TEST_F(PlanImportRun, ATiltedGridMustBeRecognisedAgain) {
    TPlanImportSession s = load(writePlan(sixDoorPlan(), "plan.xlsx"));
    const QString corner = s.grid.cell(2, 5);
    ASSERT_TRUE(s.tilt(1, 1).isEmpty());
    EXPECT_FALSE(s.importReady);
    for (const int32_t c : s.plan.FieldColumns) EXPECT_EQ(c, -1);
    EXPECT_EQ(s.grid.cell(5, 2), corner) << "mirrored on the diagonal";
    // Tilted back, the plan is found again once recognised.
    ASSERT_TRUE(s.tilt(1, 1).isEmpty());
    EXPECT_FALSE(s.importReady);
    EXPECT_TRUE(s.recognize(words, manual));
    EXPECT_TRUE(s.importReady);
}

TEST_F(PlanImportRun, ATiltThatWouldMakeTooManyCellsIsRefused) {
    // One row 6000 cells wide: tilted at its middle, the half to the right becomes 3000 rows
    // and the row moves 3000 columns to the right - a grid of 9 million cells.
    QStringList wide;
    for (int c = 1; c <= 6000; ++c) wide << u' ' + QString::number(c);
    TPlanImportSession s;
    s.grid = TPlanGrid::fromSheet({wide});
    s.plan.Marks = buildMarkMatrix(s.grid);
    const QString refusal = s.tilt(3001, 1);
    EXPECT_EQ(refusal, ImportPlanUnit::GetText(34).arg(s.grid.cell(3001, 0) + s.grid.cell(0, 1),
                                                       QString::number(kMaxSheetCells)));
    EXPECT_TRUE(refusal.contains(QStringLiteral("8388608"))) << refusal.toStdString();
    EXPECT_EQ(s.grid.colCount(), 6001) << "the grid stays as it was";
    EXPECT_EQ(s.grid.rowCount(), 2);
    EXPECT_EQ(s.grid.cell(3001, 1), QStringLiteral(" 3001"));
    EXPECT_EQ(s.plan.Marks.size(), 6001u);

    // A tilt off the diagonal of a small grid is still made: (c, r) goes to (3 + r - 1, 1 + c - 3),
    // the cells left of column 3 are dropped.
    s.grid = TPlanGrid::fromSheet({{" a", " b", " c", " d"}, {" e", " f", " g", " h"}});
    ASSERT_TRUE(s.tilt(3, 1).isEmpty());
    EXPECT_EQ(s.grid.colCount() - 1, 4);
    EXPECT_EQ(s.grid.rowCount() - 1, 2);
    EXPECT_EQ(s.grid.cell(3, 1), QStringLiteral(" c"));
    EXPECT_EQ(s.grid.cell(4, 1), QStringLiteral(" g"));
    EXPECT_EQ(s.grid.cell(3, 2), QStringLiteral(" d"));
    EXPECT_EQ(s.grid.cell(4, 2), QStringLiteral(" h"));
    EXPECT_EQ(s.grid.cell(1, 1).trimmed(), QString());
}

// The grid keeps only the cells that are there; a sheet whose rectangle (widest row by all
// rows) would pass the cell limit is refused naming its farthest cell, the grid as it was: one
// cell at XFD1048576 once asked for 17 G cells.
TEST_F(PlanImportRun, ASheetOfFarApartCellsIsRefusedNotMade) {
    TPlanImportSession s;
    s.grid = TPlanGrid::fromSheet({{" a"}});
    EXPECT_FALSE(
        s.loadSheet(fixturePath(QStringLiteral("import/hostile/plan_xlsx_far_cell_1128_bytes.xlsx"))));
    EXPECT_EQ(s.loadRefusal,
              ImportPlanUnit::GetText(35).arg(QStringLiteral("XFD1048576"), QString::number(kMaxSheetCells)));
    EXPECT_EQ(s.grid.cell(1, 1), QStringLiteral(" a")) << "the grid stays as it was";

    // A CSV of one line of 16,384 fields and 5,000 short lines.
    const QString wide = dir.filePath(QStringLiteral("wide.csv"));
    ASSERT_TRUE(test::writeAll(wide, QByteArray(16383, ';') + "\n" + QByteArray("a;b\n").repeated(5000)));
    EXPECT_FALSE(s.loadSheet(wide));
    // Refused where the rectangle passed the limit: the 513th row.
    EXPECT_TRUE(s.loadRefusal.contains(QStringLiteral("XFD513"))) << s.loadRefusal.toStdString();

    // Within the limit it is read, each row holding only its own cells.
    ASSERT_TRUE(test::writeAll(wide, QByteArray(16383, ';') + "\n" + QByteArray("a;b\n").repeated(400)));
    ASSERT_TRUE(s.loadSheet(wide));
    EXPECT_TRUE(s.loadRefusal.isEmpty());
    EXPECT_EQ(s.grid.colCount(), 16385);
    EXPECT_EQ(s.grid.rowCount(), 402);
    EXPECT_EQ(s.grid.cell(16384, 0), QStringLiteral("XFD"));
    EXPECT_EQ(s.grid.cell(2, 401), QStringLiteral(" b"));
    EXPECT_EQ(s.grid.cell(0, 401), QStringLiteral("401"));
    EXPECT_EQ(s.grid.cell(3, 401), QString());
    EXPECT_EQ(s.grid.cell(16384, 401), QString());
    s.grid.setCell(16384, 401, QStringLiteral(" z"));
    EXPECT_EQ(s.grid.cell(16384, 401), QStringLiteral(" z"));
}

// A sheet whose cells hold nothing is told as an empty file is, and is no load.
TEST_F(PlanImportRun, ASheetWithoutCellsIsToldAndNotLoaded) {
    TPlanImportSession s;
    s.grid = TPlanGrid::fromSheet({{" a"}});
    const struct {
        const char* name;
        QByteArray bytes;
        bool refused;
    } cases[] = {
        {"blank.csv", ";;\r\n \t;\r\n\r\n", true},
        {"cell.csv", ";;\r\n;x\r\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = dir.filePath(QLatin1String(c.name));
        ASSERT_TRUE(test::writeAll(file, c.bytes));
        EXPECT_EQ(s.loadSheet(file), !c.refused);
        EXPECT_EQ(s.loadRefusal,
                  c.refused ? ImportPlanUnit::GetText(36).arg(QDir::toNativeSeparators(file)) : QString());
    }
    const QString blankXlsx = dir.filePath(QStringLiteral("blank.xlsx"));
    ASSERT_TRUE(writeSheetFile(TSheetTexts(), blankXlsx, sfByExtension, QStringLiteral("Plan")).ok);
    EXPECT_FALSE(s.loadSheet(blankXlsx));
    EXPECT_EQ(s.loadRefusal, ImportPlanUnit::GetText(36).arg(QDir::toNativeSeparators(blankXlsx)));
    EXPECT_EQ(s.grid.cell(2, 2), QStringLiteral(" x")) << "the grid of the last load stays";
}

TEST_F(PlanImportRun, AWrongDefinitionFileLeavesTheDefinitionsAsTheyWere) {
    TIndiDefList& defs = planDefinitions();
    defs.Records = {{1, 2, QStringLiteral("T\u00FCr"), 2, 5, 2, 4}, {2, 0, QString(), 7, 1, 0, 0}};
    defs.LastSheetFile = QStringLiteral("C:\\plans\\house.xlsx");
    defs.LastDefFile = QStringLiteral("C:\\plans\\house.pis");
    const QString stored = planDefinitionsFile(dir.path());
    ASSERT_TRUE(defs.saveToFile(stored));
    const QByteArray storedBytes = [&] {
        QFile f(stored);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    const std::vector<TIndiDefRec> records = defs.Records;

    // A damaged file (its format line lost) that names other paths, and a file that is not there.
    const QString damaged = dir.filePath(QStringLiteral("damaged.pis"));
    {
        QFile f(damaged);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("\x01\r\nP\tD:\\other.pis\r\nE\tD:\\other.xlsx\r\nC\t1\t3\tX\t1\t1\t1\t1\r\n");
    }
    for (const QString& file : {damaged, dir.filePath(QStringLiteral("none.pis"))}) {
        const TPlanDefLoadResult r = loadPlanDefinitionsFrom(file);
        EXPECT_FALSE(r.ok) << file.toStdString();
        EXPECT_FALSE(r.error.isEmpty());
        EXPECT_EQ(planDefinitions().Records, records) << file.toStdString();
        EXPECT_EQ(planDefinitions().LastSheetFile, QStringLiteral("C:\\plans\\house.xlsx"));
        EXPECT_EQ(planDefinitions().LastDefFile, QStringLiteral("C:\\plans\\house.pis"));
    }
    // Closing the window stores them again: the data folder's file is what it was.
    ASSERT_TRUE(planDefinitions().saveToFile(stored));
    QFile back(stored);
    ASSERT_TRUE(back.open(QIODevice::ReadOnly));
    EXPECT_EQ(back.readAll(), storedBytes);

    // A good file is taken whole and becomes the last definition file; it names no sheet, so
    // the last sheet stays.
    TIndiDefList other;
    other.Records = {{1, 4, QStringLiteral("Raum"), 3, 6, 3, 5}};
    const QString good = dir.filePath(QStringLiteral("good.pis"));
    ASSERT_TRUE(other.saveToFile(good));
    ASSERT_TRUE(loadPlanDefinitionsFrom(good).ok);
    EXPECT_EQ(planDefinitions().Records, other.Records);
    EXPECT_EQ(planDefinitions().LastDefFile, good);
    EXPECT_EQ(planDefinitions().LastSheetFile, QStringLiteral("C:\\plans\\house.xlsx"));
}

TEST_F(PlanImportRun, TheNotesForTheUserWaitUntilTheDatabaseIsGivenBack) {
    // Every dialog notes whether this station still holds the database file and what the data
    // file holds at that moment.
    struct Watching final : platform::Presenter {
        platform::RecordingPresenter& inner;
        TMiniDB& base;
        QString dataFile;
        std::vector<bool> lockedAt;
        std::vector<QByteArray> dataAt;
        Watching(platform::RecordingPresenter& shownTo, TMiniDB& db, QString file)
            : inner(shownTo), base(db), dataFile(std::move(file)) {}
        void note() {
            lockedAt.push_back(base.isDBFileLocked());
            QFile f(dataFile);
            dataAt.push_back(f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray());
        }
        void plainMessage(const QString& text) override {
            note();
            inner.plainMessage(text);
        }
        platform::MessageAnswer showMessage(const platform::MessageRequest& request) override {
            note();
            return inner.showMessage(request);
        }
    };
    const TPlanImportSession s = load(writePlan(sixDoorPlan(), "plan.xlsx"));
    const QString dataFile = dir.filePath(QStringLiteral("Data.wpq"));
    const QByteArray before = [&] {
        QFile f(dataFile);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    Watching watching(shown, db(), dataFile);
    TPlanImportResult r;
    {
        platform::ScopedPresenter scoped(watching);
        TPlanImportOptions options;
        options.informAboutNew = true;
        r = import(s, options);
    }
    ASSERT_EQ(r.status, TPlanImportStatus::Done) << messages().join(u'|').toStdString();
    ASSERT_EQ(r.doorsMade + r.cylindersMade, 12);
    QFile after(dataFile);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    const QByteArray saved = after.readAll();
    ASSERT_NE(saved, before);

    // One note per new door and cylinder, then the closing notice; each shown after the save,
    // with the database file given back.
    ASSERT_EQ(watching.lockedAt.size(), 13u) << messages().join(u'|').toStdString();
    EXPECT_TRUE(messages()[0].startsWith(ImportPlanUnit::GetText(27)));
    EXPECT_TRUE(messages()[1].startsWith(ImportPlanUnit::GetText(28)));
    for (size_t i = 0; i < watching.lockedAt.size(); ++i) {
        EXPECT_FALSE(watching.lockedAt[i])
            << "shown while the file was held: " << messages()[int(i)].toStdString();
        EXPECT_EQ(watching.dataAt[i], saved) << "shown before the save: " << messages()[int(i)].toStdString();
    }
}

TEST_F(PlanImportRun, EnumerationsBecomeRows) {
    const TPlanSplitResult split = splitPlanEnumerations(
        TPlanGrid::fromSheet({{" a", " ES 1-3, 5"}, {" b", " 7"}, {" c", " 9-999999999"}}), 2);
    EXPECT_TRUE(split.refusal.isEmpty());
    const TPlanGrid& g = split.grid;
    ASSERT_EQ(g.rowCount(), 1 + 4 + 1 + 1);
    EXPECT_EQ(g.cell(2, 2), QStringLiteral(" 2"));
    EXPECT_EQ(g.cell(1, 4), QStringLiteral(" a"));
    EXPECT_EQ(g.cell(2, 4), QStringLiteral(" 5"));
    EXPECT_EQ(g.cell(2, 6), QStringLiteral(" 9-999999999")) << "a range too long stays as it is";
}

TEST_F(PlanImportRun, ASplitThatWouldMakeTheSheetTooLongIsRefusedWhole) {
    // Each range is within its own limit; together they pass the sheet's.
    const QString range = QStringLiteral(" 1-9999");
    const auto sheet = [](int rows, const QString& text, int columns) {
        std::vector<QStringList> lines(static_cast<size_t>(rows), QStringList(columns, QStringLiteral(" x")));
        for (QStringList& line : lines) line[1] = text;
        return TPlanGrid::fromSheet(lines);
    };
    const QString manyRanges = QStringList(11, QStringLiteral("1-9999")).join(QStringLiteral(", "));
    const struct {
        const char* name;
        TPlanGrid grid;
        const char* cell; // '' when the split is done
    } cases[] = {
        {"ten cells of 9,999 entries", sheet(10, range, 2), ""},
        {"eleven cells of 9,999 entries", sheet(11, range, 2), "B11"},
        {"one cell of eleven ranges", sheet(1, manyRanges, 2), "B1"},
        {"five cells in a sheet 200 columns wide", sheet(5, range, 200), "B5"},
    };
    for (const auto& c : cases) {
        const TPlanSplitResult split = splitPlanEnumerations(c.grid, 2);
        if (*c.cell == 0) {
            EXPECT_TRUE(split.refusal.isEmpty()) << c.name;
            EXPECT_EQ(split.grid.rowCount(), 1 + 10 * 9999) << c.name;
            continue;
        }
        EXPECT_TRUE(split.refusal.contains(QStringLiteral(" ") + QLatin1String(c.cell) + u' '))
            << c.name << ": " << split.refusal.toStdString();
        EXPECT_EQ(split.grid.rowCount(), c.grid.rowCount()) << c.name << ": the grid stays as it was";
        EXPECT_EQ(split.grid.cell(2, 1), c.grid.cell(2, 1)) << c.name;
    }

    // Through the session: the refusal is the answer, grid and marks stay.
    TPlanImportSession s;
    s.grid = sheet(11, range, 2);
    s.plan.Marks = buildMarkMatrix(s.grid);
    const QString refusal = s.splitEnumerations(2);
    EXPECT_EQ(refusal, ImportPlanUnit::GetText(33).arg(QStringLiteral("B11"), QStringLiteral("100000")));
    EXPECT_EQ(s.grid.rowCount(), 12);
    EXPECT_EQ(s.plan.Marks.size(), 3u);
}

TEST_F(PlanImportRun, TheImportReadsTheMarksOfTheRecognisedPlan) {
    // The entrance row becomes two rows: every row below moves down, and the marks move with it.
    TSheetTexts sheet = sixDoorPlan();
    sheet.setText(0, 4, QStringLiteral("1, 7"));
    TPlanImportSession s = load(writePlan(sheet, "plan.xlsx"));
    ASSERT_TRUE(s.splitEnumerations(1).isEmpty());
    ASSERT_EQ(s.grid.rowCount(), 12);
    ASSERT_EQ(s.plan.Marks[11].size(), 12) << "marks for every row of the split grid";
    EXPECT_EQ(s.plan.Matrix.Bottom, 11) << "the matrix reaches the new last row";
    // A cell whose text changed after the recognition counts as the plan classed it: the Lager
    // row's "X" under GS 2 was seen, and stays a mark.
    s.grid.setCell(12, 9, QStringLiteral(" -"));
    ASSERT_EQ(import(s).status, TPlanImportStatus::Done) << messages().join(u'|').toStdString();

    const int64_t group1 = one(rcGroup, QStringLiteral("GS 1"));
    const int64_t group2 = one(rcGroup, QStringLiteral("GS 2"));
    const struct {
        const char* cylinder;
        bool inGroup1;
        bool inGroup2;
    } rows[] = {
        {"2  30 / 30", true, false},  {"3", false, true},          {"4  40 / -", true, true},
        {"5  30 / 35", false, false}, {"6  30 / 35", true, false},
    };
    for (const auto& r : rows) {
        const int64_t cylinder = one(rcCylinder, QString::fromUtf8(r.cylinder));
        EXPECT_EQ(linked(group1, cylinder), r.inGroup1) << r.cylinder;
        EXPECT_EQ(linked(group2, cylinder), r.inGroup2) << r.cylinder;
    }
}

TEST_F(PlanImportRun, AnotherStationsSaveMeanwhileIsKept) {
    ASSERT_EQ(db().saveDB(), rOk);
    const TPlanImportSession s = load(writePlan(sixDoorPlan(), "plan.xlsx"));
    {
        SecondProcess other(QStringLiteral("import_station_helper"),
                            {dir.path(), QStringLiteral("add"), QStringLiteral("Zweitplatz")});
        ASSERT_TRUE(other.started());
        ASSERT_TRUE(other.line().startsWith("saved "));
        EXPECT_EQ(other.finish(), 0);
    }
    ASSERT_EQ(import(s).status, TPlanImportStatus::Done);
    const auto fresh = reopen();
    EXPECT_EQ(fresh->countActiveItemsOfClass(rcPerson), 1);
    EXPECT_EQ(fresh->countActiveItemsOfClass(rcCylinder), 6);
}

// A plan makes doors, cylinders, keys and groups and links them to one another: the run needs
// the rights of every kind it writes. Without one of them it is refused with one message and
// every file of the data folder stays as it was; with all of them it runs.
TEST_F(PlanImportRun, APlanImportNeedsTheRightOfEveryKindItWrites) {
    const QString path = writePlan(sixDoorPlan(), "plan.xlsx");
    const TPlanImportSession s = load(path);
    const auto user = [&](const char* name, std::initializer_list<TUserAuthIndex> rights) {
        TUserAuthsArray granted{};
        granted.fill(UaNo);
        for (const TUserAuthIndex r : rights) granted[r] = UaYesAll;
        const int64_t id = item(rcUser, {{"n", name}});
        db().setItemField(id, "rg", rightsToString(id, granted));
        db().releaseCurrentItem();
        return id;
    };
    const struct Try {
        const char* who;
        int64_t id;
        bool runs;
    } tries[] = {
        {"keys and key systems, no doors", user("Keyman", {UserCanEditKeys, UserCanEditSystems}), false},
        {"doors and key systems, no keys", user("Doorman", {UserCanEditDoors, UserCanEditSystems}), false},
        {"keys, doors and key systems", user("Fitter", {UserCanEditKeys, UserCanEditDoors, UserCanEditSystems}),
         true},
    };
    ASSERT_EQ(db().saveDB(), rOk);
    const auto restore = qScopeGuard([this] {
        db().setActingUserID(0);
        userRightsInUse() = false;
    });
    for (const Try& t : tries) {
        SCOPED_TRACE(t.who);
        db().setActingUserID(t.id);
        userRightsInUse() = true;
        loadUserRights(t.id);
        const FolderDigest before = folderDigest(dir.path());
        const size_t shownBefore = shown.requests.size();
        const TPlanImportResult r = import(s);
        if (t.runs) {
            EXPECT_EQ(r.status, TPlanImportStatus::Done) << lastMessage().toStdString();
            EXPECT_EQ(count(rcDoor), 6);
            continue;
        }
        EXPECT_NE(r.status, TPlanImportStatus::Done);
        EXPECT_EQ(shown.requests.size(), shownBefore + 1) << "one message";
        EXPECT_EQ(lastMessage(), UnitCV100::GetText(42));
        const FolderDigest after = folderDigest(dir.path());
        EXPECT_EQ(after, before) << folderDigestDifference(before, after).toStdString();
        EXPECT_EQ(count(rcDoor), 0);
    }
}

TEST_F(PlanImportRun, AFailedSaveLeavesTheFileAsItWas) {
    item(rcPerson, {{"n", "Vorher"}});
    ASSERT_EQ(db().saveDB(), rOk);
    QFile file(dir.filePath(QStringLiteral("Data.ada")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();
    const TPlanImportSession s = load(writePlan(sixDoorPlan(), "plan.xlsx"));
    {
        platform::ScopedFailingDiskSync failing(true);
        EXPECT_EQ(import(s).status, TPlanImportStatus::SaveFailed);
    }
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
    EXPECT_FALSE(anyMessageContains(QStringLiteral("Vollst\u00E4ndigkeit"))) << "no closing notice";
    EXPECT_EQ(reopen()->countActiveItemsOfClass(rcCylinder), 0);
}

} // namespace
} // namespace clavora::test
