// The stock overview: categories, minimum stock and its colours, cylinder stock, keys in several
// cabinets and with several holders, the sums, what the user may not see, and the window on the
// offscreen platform.
#include "handover/HandoverHooksInstallUnit.h"
#include "handover/KeyBoxUnit.h"
#include "handover/StockOverviewUnit.h"

#include "database/HolderUnit.h"
#include "domain/DomainFixture.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UnitCV100KeySystems.h"
#include "domain/UserAuthUnit.h"
#include "shell/SubsystemHooksUnit.h"
#include "shell/WaitPanelUnit.h"
#include "support/ExportRecording.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

namespace clavora::test {
namespace {

// Holds one small stock of keys and cylinders against which every test in the fixture compares
// hand-computed results. The items are chosen so that each rule has one that meets it and one that
// just misses it. The table tests go through build(), which works on db() directly. The window
// tests save the database first and then drive the real form inside the callback given to
// openKeyBoxForm. That form outlives its closing, so these tests delete it at their end.
class StockOverview : public DomainFixture {
protected:
    // The base SetUp comes first because item() and link() need its database. With all rights
    // granted, a missing row comes from the filter or the scope, unless a test narrows the rights
    // itself.
    void SetUp() override {
        DomainFixture::SetUp();
        userAuth().setAll(UaYesAll);
        cabA = item(rcKeyCabinet, {{"n", "Schrank A"}});
        cabB = item(rcKeyCabinet, {{"n", "Schrank B"}});
        p1 = item(rcPerson, {{"n", "Anna"}});
        p2 = item(rcPerson, {{"n", "Bert"}});
        p3 = item(rcPerson, {{"n", "Cora"}});
        // Equal to its minimum, below it, plenty, and one without name.
        atMin = item(
            rcKey, {{"n", "Alpha"}, {"cnt", "2"}, {"total", "3"}, {"min", "2"}, {"ks", "1"}, {"k603", "A1"}});
        below = item(rcKey, {{"n", "Beta"}, {"cnt", "1"}, {"total", "4"}, {"min", "2"}, {"ks", "2"}});
        // The minimum "x" is no number, so this key must count neither as below its minimum nor
        // get a colour, although its stock is 0.
        plenty = item(
            rcKey, {{"n", "Gamma"}, {"cnt", "0"}, {"total", "5"}, {"min", "x"}, {"ks", "1"}, {"k603", "G7"}});
        // Without "n", "min", "ks" and "k603" this key shows how missing fields are treated: it
        // sorts as an empty name, belongs to no minimum list and drops out once a locking number
        // is sought.
        nameless = item(rcKey, {{"cnt", "3"}, {"total", "3"}});
        link(atMin, cabA);
        link(atMin, cabB);
        // The two links carry different hooks, 12 and 3, so a test can tell which cabinet a row
        // stands for, and a single row has no one hook to show.
        db().setLinkSetting(atMin, cabA, "po", "12");
        db().setLinkSetting(atMin, cabB, "po", "3");
        link(below, cabA);
        // Gamma: issued to three persons, one of them twice, one lost, one defect.
        for (const int64_t p : {p1, p2, p3}) link(plenty, p);
        // Entries are separated by semicolons. One arg() call fills both places of %2, so the
        // second person gets two entries, both with "gelb", and the remarks of one holder can be
        // seen to agree. The E entries name the persons issued to, F stands for the loss and G for
        // the defect.
        db().setItemFieldW(
            plenty, "own",
            QStringLiteral("E%1=1|2026-01-01|||;E%2=1|2026-01-01||gelb|;E%2=1|2026-01-02||gelb|;"
                           "E%3=1|2026-01-03|||;F%1=1|2026-01-04;G0=1|2026-01-05")
                .arg(p1)
                .arg(p2)
                .arg(p3));
        // A cylinder with two pieces in three doors.
        cyl = item(rcCylinder, {{"n", "Zyl"}, {"total", "2"}, {"len", "30/35"}});
        // Three doors use one piece each of a total of 2, which gives a stock of 2 - 3 = -1. The
        // negative figure is wanted: it tests the colour, the category of available cylinders and
        // the sums.
        for (int i = 0; i < 3; ++i) link(cyl, item(rcDoor, {{"n", "T"}}));
        cylOk = item(rcCylinder, {{"n", "Zyl2"}, {"total", "4"}, {"len", "40/45"}});
    }

    // The default scope hides nothing. Each call computes a new table, so a change to the database
    // or the rights shows only in tables built after it.
    TStockTable build(const TStockFilter& f, const TStockScope& scope = {}) {
        return buildStockTable(db(), f, scope);
    }
    // Bunches are switched off here, so the expected lists and sums need to name only keys and
    // cylinders.
    static TStockFilter kind(int k) {
        TStockFilter f;
        f.kind = k;
        f.withBunches = false;
        return f;
    }
    // Takes an item only from its first row, so a key spread over several cabinets or holders
    // appears once. The table's order is kept, which lets the tests check the sorting as well.
    static std::vector<int64_t> items(const TStockTable& t) {
        std::vector<int64_t> out;
        for (const TStockRow& r : t.rows)
            if (r.firstOfItem) out.push_back(r.item);
        return out;
    }

    int64_t cabA = 0, cabB = 0, p1 = 0, p2 = 0, p3 = 0, atMin = 0, below = 0, plenty = 0, nameless = 0,
            cyl = 0, cylOk = 0;
};

// Stock decides most of the lists: Gamma with 0 and the cylinder with -1 are not available. Below
// minimum includes a stock equal to it, so Alpha with 2 of 2 is listed beside Beta with 1 of 2.
TEST_F(StockOverview, CategoriesSelectTheirItemsSortedByName) {
    // The nameless key sorts first (empty name).
    const struct {
        int kind;
        std::vector<int64_t> expected;
    } cases[] = {
        {skAllKeys, {nameless, atMin, below, plenty}},
        {skEmptyLine, {nameless, atMin, below, plenty}},
        {skAvailableKeys, {nameless, atMin, below}},
        {skBelowMinimum, {atMin, below}},
        {skIssuedKeys, {plenty}},
        {skLostKeys, {plenty}},
        {skDefectKeys, {plenty}},
        {skAllCylinders, {cyl, cylOk}},
        {skAvailableCylinders, {cylOk}},
        {skRetiredCylinders, {}},
    };
    // The kind is printed with a failure, as the loop goes on and the line alone would not tell
    // which category differs.
    for (const auto& c : cases) EXPECT_EQ(items(build(kind(c.kind))), c.expected) << c.kind;
    EXPECT_EQ(stockCategories(false).size(), 9u);
    EXPECT_EQ(stockCategories(true).size(), 10u);
}

TEST_F(StockOverview, MinimumAndStockCellsAreColouredByTheirRules) {
    TStockFilter f = kind(skAllKeys);
    // The minimum column exists only with this switch on; it then follows the stock cell, which is
    // column 4.
    f.minimumStockOn = true;
    const TStockTable t = build(f);
    ASSERT_EQ(t.columns.min, 5);
    // Returns a copy of the item's first row. The index is used unchecked, so the id must belong
    // to an item the filter lists.
    const auto row = [&](int64_t id) { return t.rows[size_t(t.firstRowOf(id))]; };
    EXPECT_FALSE(row(atMin).minColour.isValid()) << "listed below minimum, but equal is not coloured";
    // Beta has 1 in stock against a minimum of 2. The colour needs a stock truly below the
    // minimum, whereas the list of the category also takes an equal one.
    EXPECT_EQ(row(below).minColour, kStockNegativeColour);
    EXPECT_FALSE(row(plenty).minColour.isValid()) << "a minimum that is no number";
    EXPECT_EQ(row(atMin).stockColour, kStockPositiveColour);
    EXPECT_FALSE(row(plenty).stockColour.isValid()) << "nothing at stock 0";
    EXPECT_EQ(row(atMin).cells[4], stockCellText(QStringLiteral("2"), QStringLiteral("3")));

    const TStockTable cylinders = build(kind(skAllCylinders));
    const TStockRow& c = cylinders.rows[size_t(cylinders.firstRowOf(cyl))];
    // The cell shows the shortfall as it is, 2 pieces less 3 doors, and does not stop at 0.
    EXPECT_EQ(c.cells[4], stockCellText(QStringLiteral("-1"), QStringLiteral("2")));
    EXPECT_EQ(c.stockColour, kStockNegativeColour);
    EXPECT_EQ(cylinders.columns.min, -1) << "no minimum for cylinders";
}

TEST_F(StockOverview, SeveralCabinetsAndHoldersShowOnOneRowOrOnePerEntry) {
    // The placeholder for more than one cabinet or holder is built from the unit's own text, so
    // the test follows a change of its wording.
    const QString several = QStringLiteral("(") + KeyBoxUnit::GetText(11) + u')';
    TStockFilter f = kind(skAllKeys);
    TStockTable t = build(f);
    // This reference points into the rows of t, so it may be used only until t is assigned again
    // below.
    const TStockRow& one = t.rows[size_t(t.firstRowOf(atMin))];
    EXPECT_EQ(one.cells[t.columns.cabinet], several);
    EXPECT_TRUE(one.cells[t.columns.hook].isEmpty());
    EXPECT_EQ(t.rows[size_t(t.firstRowOf(below))].cells[t.columns.cabinet], QStringLiteral("Schrank A"));

    f.cabinetRows = true;
    t = build(f);
    const int first = t.firstRowOf(atMin);
    // Checks that the key's second row follows directly on its first, which the hook and stock
    // checks below rely on.
    ASSERT_EQ(t.rows[size_t(first + 1)].item, atMin);
    EXPECT_EQ(t.rows[size_t(first)].cells[t.columns.cabinet] + t.rows[size_t(first)].cells[t.columns.hook],
              QStringLiteral("Schrank A12"));
    EXPECT_EQ(t.rows[size_t(first + 1)].cells[t.columns.hook], QStringLiteral("3"));
    EXPECT_TRUE(t.rows[size_t(first + 1)].cells[4].isEmpty()) << "the stock only on the first row";
    EXPECT_EQ(t.items, 4) << "an item counts once";

    TStockFilter issued = kind(skIssuedKeys);
    t = build(issued);
    ASSERT_EQ(t.rows.size(), 1u);
    EXPECT_EQ(t.rows[0].cells[t.columns.holders], several);
    // A row that stands for several persons carries 0 as its holder, since no single one can be
    // named.
    EXPECT_EQ(t.rows[0].holder, 0);
    issued.holderRows = true;
    t = build(issued);
    // Three rows, not four: the second person's two entries share one row, and the loss and the
    // defect add none.
    ASSERT_EQ(t.rows.size(), 3u);
    std::vector<int64_t> holders;
    for (const TStockRow& r : t.rows) holders.push_back(r.holder);
    EXPECT_EQ(holders, (std::vector<int64_t>{p1, p2, p3}));
    EXPECT_EQ(t.rows[1].cells[t.columns.remark], QStringLiteral("gelb")) << "Bert's holdings agree";
}

TEST_F(StockOverview, QueriesScopeAndSums) {
    TStockFilter f = kind(skAllKeys);
    TStockTable t = build(f);
    // Totals 3 + 4 + 5 + 3; available 2 + 1 + 3. The nameless key counts too.
    EXPECT_EQ(t.items, 4);
    EXPECT_EQ(t.sumAll, 15);
    EXPECT_EQ(t.sumAvailable, 6);
    EXPECT_TRUE(t.sumText().contains(QStringLiteral("15")));

    // The lower-case "a1" finds "A1", so case does not matter. Gamma has another number, and the
    // two keys without one are left out.
    f.lockingNumber = QStringLiteral("a1");
    EXPECT_EQ(items(build(f)), std::vector<int64_t>{atMin}) << "keys without locking number are hidden";
    f.lockingNumber.clear();
    f.name = QStringLiteral("ga");
    EXPECT_EQ(items(build(f)), std::vector<int64_t>{plenty});
    f.name.clear();
    f.keySystem = 1;
    EXPECT_EQ(items(build(f)), (std::vector<int64_t>{atMin, plenty}));
    f.keySystem = kAllKeySystems;

    TStockScope hidden;
    hidden.hiddenKeySystems.add(1);
    t = build(f, hidden);
    EXPECT_EQ(items(t), (std::vector<int64_t>{nameless, below}));
    // Only the nameless key and Beta are outside key system 1, so the sum is 3 + 4 = 7 instead of
    // 15.
    EXPECT_EQ(t.sumAll, 7) << "what is hidden is not summed";

    TStockScope own;
    own.ownCabinetsOnly = true;
    EXPECT_TRUE(items(build(f, own)).empty()) << "a user without cabinets sees none";

    // A user who edits only the keys of his cabinets sees every key and the whole stock; his
    // view setting "only assigned cabinets" limits the list.
    const int64_t clerk = item(rcUser, {{"n", "Clerk"}});
    db().setActingUserID(clerk);
    // This right limits what the clerk may edit. The checks below make sure it does not also
    // narrow what he sees.
    userAuth().Rights[UserCanEditKeys] = UaAssignedCabinet;
    const TStockTable all = build(f);
    EXPECT_FALSE(stockScopeOf(userAuth()).ownCabinetsOnly);
    EXPECT_EQ(build(f, stockScopeOf(userAuth())).sumAll, all.sumAll);
    // The view setting is kept on the user's own record, and "y" alone turns the scope to his
    // cabinets; the rights are the same as before.
    db().setItemField(clerk, "saco", "y");
    EXPECT_TRUE(stockScopeOf(userAuth()).ownCabinetsOnly);
    // Resets the acting user, so the clerk's setting does not reach what follows.
    db().setActingUserID(0);

    // This local filter hides the fixture's cylinder of the same name until the end of the test.
    TStockFilter cyl = kind(skAllCylinders);
    // The point is accepted for the slash: "40.45" finds the stored "40/45".
    cyl.length = QStringLiteral("40.45");
    EXPECT_EQ(items(build(cyl)), std::vector<int64_t>{cylOk});
}

// A cylinder without a count is one cylinder, "ccnt" stands in for a missing "total": the cell
// and the sums show what the stock is counted from, never more available than in all.
TEST_F(StockOverview, CylinderFiguresFollowTheCountTheStockUses) {
    // With neither a count nor a door the cylinder is 1 of 1; the next one differs only by its
    // door, which takes that one piece and leaves 0 of 1.
    const int64_t bare = item(rcCylinder, {{"n", "Zyl3"}});
    const int64_t bareInDoor = item(rcCylinder, {{"n", "Zyl4"}});
    link(bareInDoor, item(rcDoor, {{"n", "T9"}}));
    const int64_t counted = item(rcCylinder, {{"n", "Zyl5"}, {"ccnt", "3"}});
    const TStockTable t = build(kind(skAllCylinders));
    const auto cell = [&](int64_t id) { return t.rows[size_t(t.firstRowOf(id))].cells[4]; };
    EXPECT_EQ(cell(bare), stockCellText(QStringLiteral("1"), QStringLiteral("1")));
    EXPECT_EQ(cell(bareInDoor), stockCellText(QStringLiteral("0"), QStringLiteral("1")));
    EXPECT_EQ(cell(counted), stockCellText(QStringLiteral("3"), QStringLiteral("3")));
    // Totals 2 + 4 + 1 + 1 + 3; available 4 + 1 + 3 (the cylinder in three doors is below 0).
    EXPECT_EQ(t.sumAll, 11);
    // A negative stock adds nothing and takes nothing away. Deducting the -1 would give 7 instead
    // of 8.
    EXPECT_EQ(t.sumAvailable, 8);
    EXPECT_LE(t.sumAvailable, t.sumAll);
}

TEST_F(StockOverview, CellTextsAndTheReloadLimit) {
    const struct {
        // The total is padded to three places, so "3" gets two extra spaces and "140" none, while
        // the stock is not padded. Empty text reads as 0.
        const char *stock, *total, *text;
    } cells[] = {{"2", "3", "2 von   3"},
                 {"", "", "0 von   0"},
                 {"12", "140", "12 von 140"},
                 {"-1", "2", "-1 von   2"}};
    for (const auto& c : cells)
        EXPECT_EQ(stockCellText(QString::fromLatin1(c.stock), QString::fromLatin1(c.total)),
                  QString::fromLatin1(c.text));
    const struct {
        // A last value of -1 is due at once. Otherwise more than 10 must have passed: 110 after
        // 100 is not due, 111 is. A now smaller than last, as 3 after 86399, is due as well.
        int last, now;
        bool due;
    } reloads[] = {{-1, 0, true}, {100, 105, false}, {100, 110, false}, {100, 111, true}, {86399, 3, true}};
    for (const auto& r : reloads) EXPECT_EQ(stockReloadDue(r.last, r.now), r.due) << r.last << " " << r.now;
}

// "Exportieren" writes the grid as shown into the file the user names, without a print dialog.
TEST_F(StockOverview, ExportWritesTheGridIntoTheFileTheUserNames) {
    ASSERT_TRUE(db().flushCacheAndSaveDB());
    ExportRecording recording;
    (void)openKeyBoxForm([&](TKeyBoxForm& form) -> int {
        EXPECT_TRUE(form.selectKind(skAllKeys));
        // The wait message stands over the stock overview, where the user looks.
        bool messageOnForm = false;
        // Looks for the panel while the export is writing, since it is gone afterwards. If the
        // hook never ran, the flag would stay false and the check below would fail.
        recording.hooks().whileWriting = [&] { messageOnForm = form.findChild<TWaitPanel*>() != nullptr; };
        recording.run(dir.filePath(QStringLiteral("bestand.csv")), [&] { form.ExportBtn->click(); });
        EXPECT_TRUE(messageOnForm);
        EXPECT_EQ(form.findChild<TWaitPanel*>(), nullptr) << "and goes with the export";
        const auto& out = recording.out();
        EXPECT_EQ(out.printed, 0);
        EXPECT_EQ(QFileInfo(out.file).fileName(), QStringLiteral("bestand.csv"));
        EXPECT_EQ(out.rows.size(), form.Grid->rowCount() + 1) << "the titles and every row";
        // A grid without rows fails the checks above; this guard keeps the cell access from
        // reaching for a row that is not there.
        if (out.rows.size() > 1) {
            EXPECT_EQ(out.rows[0].value(0), form.Grid->horizontalHeaderItem(0)->text());
            EXPECT_EQ(out.rows[1].value(0), form.Grid->item(0, 0)->text());
        }
        return 0;
    });
    // The form keeps its choices after closing, so it is removed here lest the next test start
    // with them.
    delete ensureKeyBoxForm();
}

// A click on a column title sorts the rows by it (numbers in natural order); the same click
// again turns the order round; the selected key stays selected.
TEST_F(StockOverview, AClickOnAColumnTitleSortsByIt) {
    ASSERT_TRUE(db().flushCacheAndSaveDB());
    (void)openKeyBoxForm([&](TKeyBoxForm& form) -> int {
        EXPECT_TRUE(form.selectKind(skAllKeys));
        // Reads the column afresh from the grid on each call, so it shows the order after the
        // latest click. Trimming keeps padding in the cells out of the comparison.
        const auto column = [&form](int c) {
            QStringList texts;
            for (int r = 0; r < form.Grid->rowCount(); ++r) texts << form.Grid->item(r, c)->text().trimmed();
            return texts;
        };
        const QStringList names = column(0);
        EXPECT_EQ(names, (QStringList{QString(), QStringLiteral("Alpha"), QStringLiteral("Beta"), QStringLiteral("Gamma")}));
        form.Grid->selectRow(names.indexOf(QStringLiteral("Beta")));
        // The signal is emitted directly in place of a mouse click, which makes the test
        // independent of where the title lies on the screen.
        emit form.Grid->horizontalHeader()->sectionClicked(0);
        EXPECT_EQ(column(0), (QStringList{QStringLiteral("Alpha"), QStringLiteral("Beta"), QStringLiteral("Gamma"), QString()}))
            << "empty cells last";
        emit form.Grid->horizontalHeader()->sectionClicked(0);
        // The second click reverses the whole list, so the empty name, last after the first click,
        // now leads.
        EXPECT_EQ(column(0), (QStringList{QString(), QStringLiteral("Gamma"), QStringLiteral("Beta"), QStringLiteral("Alpha")}));
        EXPECT_GE(form.Grid->currentRow(), 0);
        // With no current row, item() would return null, and reading its text would crash the test
        // instead of failing it.
        if (form.Grid->currentRow() >= 0) {
            EXPECT_EQ(form.Grid->item(form.Grid->currentRow(), 0)->text().trimmed(), QStringLiteral("Beta"));
        }
        return 0;
    });
    delete ensureKeyBoxForm();

    TStockTable t = build(kind(skAllKeys));
    // Gives Alpha "10" and the others "9". Compared as plain text "10" would come before "9", so
    // Alpha at the end proves that the numbers are compared by value.
    for (TStockRow& r : t.rows) r.cells[1] = r.item == atMin ? QStringLiteral("10") : QStringLiteral("9");
    sortStockRows(t, 1);
    EXPECT_EQ(t.rows.back().item, atMin) << "10 after 9";
}

// A column the user widens by dragging its divider keeps its width over the next search and the
// next "Show ..." choice of the same columns; another kind's columns start at their own widths.
TEST_F(StockOverview, ADraggedColumnWidthStaysOverTheNextSearch) {
    ASSERT_TRUE(db().flushCacheAndSaveDB());
    (void)openKeyBoxForm([&](TKeyBoxForm& form) -> int {
        form.resize(900, 500);
        EXPECT_TRUE(form.selectKind(skAllKeys));
        QHeaderView* titles = form.Grid->horizontalHeader();
        const int column = 0;
        // The divider is grabbed at the last pixel of the section: its start plus its width, less
        // one.
        const int divider = titles->sectionViewportPosition(column) + titles->sectionSize(column) - 1;
        const int y = titles->height() / 2;
        // The pointer travels 60 pixels from the divider, so the column must end exactly 60 wider.
        const int dragged = titles->sectionSize(column) + 60;
        // The mouse events go to the viewport, because that is the widget on which a header view
        // receives them.
        QTest::mousePress(titles->viewport(), Qt::LeftButton, {}, QPoint(divider, y));
        QTest::mouseMove(titles->viewport(), QPoint(divider + 30, y));
        QTest::mouseMove(titles->viewport(), QPoint(divider + 60, y));
        QTest::mouseRelease(titles->viewport(), Qt::LeftButton, {}, QPoint(divider + 60, y));
        EXPECT_EQ(form.Grid->columnWidth(column), dragged);
        // Taken after the drag and before the search, as the measure for a column the user has not
        // touched.
        const int fitted = form.Grid->columnWidth(1);
        form.SeekEd->setText(QStringLiteral("a"));
        EXPECT_EQ(form.Grid->columnWidth(column), dragged) << "after a search";
        form.SeekEd->clear();
        EXPECT_TRUE(form.selectKind(skAllKeys));
        EXPECT_EQ(form.Grid->columnWidth(column), dragged) << "after Show";
        EXPECT_EQ(form.Grid->columnWidth(1), fitted) << "the others fitted as before";
        EXPECT_TRUE(form.selectKind(skAllCylinders));
        EXPECT_NE(form.Grid->columnWidth(column), dragged) << "the cylinders' columns their own";
        return 0;
    });
    delete ensureKeyBoxForm();
}

TEST_F(StockOverview, TheWindowShowsACategoryAndGoesToTheChosenKey) {
    ASSERT_TRUE(db().flushCacheAndSaveDB());
    const int64_t shown = openKeyBoxForm([&](TKeyBoxForm& form) {
        EXPECT_TRUE(form.selectKind(skIssuedKeys));
        EXPECT_EQ(form.Grid->rowCount(), 1);
        EXPECT_EQ(form.Grid->item(0, 0)->text(), QStringLiteral("Gamma"));
        // Gamma is the only key listed, and its total is 5.
        EXPECT_TRUE(form.SumLabel->text().contains(QStringLiteral("5")));
        form.HoldersMultiLineCheck->setChecked(true);
        EXPECT_EQ(form.Grid->rowCount(), 3);
        form.Grid->selectRow(1);
        // With a row for each holder the selected row names one person, so there is someone to go
        // to.
        EXPECT_TRUE(form.GotoPersonBtn->isEnabled());
        EXPECT_TRUE(form.selectKind(skRetiredCylinders));
        // isHidden() asks for the panel's own state, whatever the visibility of the windows around
        // it.
        EXPECT_FALSE(form.noResultsPanel->isHidden());
        EXPECT_TRUE(form.selectKind(skIssuedKeys));
        // The new choice fills the grid again, so the row is selected anew. The holder check box
        // still applies, which makes row 1 the second person's.
        form.Grid->selectRow(1);
        // This answer makes openKeyBoxForm return the holder of the selected row, here p2.
        return TKeyBoxForm::kGotoPerson;
    });
    EXPECT_EQ(shown, p2);
    delete ensureKeyBoxForm();
}

// However the window closes, it lets go of its rows and the grid's cells (a large database's
// overview holds a hundred megabytes and more) and keeps the choices; opened again it lists
// anew what they select.
TEST_F(StockOverview, ClosingLetsGoOfTheRowsAndKeepsTheChoices) {
    ASSERT_TRUE(db().flushCacheAndSaveDB());
    // Each answer leaves the window in another way. All three rounds use the same form, which is
    // deleted only after the loop.
    for (const int answer : {2, int(TKeyBoxForm::kGotoPerson), int(TKeyBoxForm::kGotoKey)}) {
        SCOPED_TRACE(answer);
        size_t rows = 0;
        (void)openKeyBoxForm([&](TKeyBoxForm& form) {
            EXPECT_TRUE(form.selectKind(skIssuedKeys));
            form.HoldersMultiLineCheck->setChecked(true);
            // The count is copied out while the window is open, as the table is empty once it has
            // closed.
            rows = form.table().rows.size();
            EXPECT_EQ(form.Grid->rowCount(), int(rows));
            form.Grid->selectRow(1);
            return answer;
        });
        EXPECT_EQ(rows, 3u);
        // Gives back the form just closed, not a new one; otherwise the kept choices could not be
        // checked.
        TKeyBoxForm* form = ensureKeyBoxForm();
        EXPECT_TRUE(form->table().rows.empty());
        EXPECT_EQ(form->Grid->rowCount(), 0);
        EXPECT_EQ(form->selectedRow(), nullptr);
        EXPECT_EQ(form->filter().kind, skIssuedKeys) << "the choices stay";
        EXPECT_TRUE(form->filter().holderRows);
        (void)openKeyBoxForm([&](TKeyBoxForm& again) {
            EXPECT_EQ(again.table().rows.size(), rows) << "listed anew";
            EXPECT_EQ(again.Grid->rowCount(), int(rows));
            EXPECT_EQ(again.Grid->item(0, 0)->text(), QStringLiteral("Gamma"));
            return 2;
        });
    }
    delete ensureKeyBoxForm();
}

// The cards preset the overview through the hooks the handover installs: the kind of their
// records, the key system, the locking number and the length as given (two double quotes
// clear a box), the name search emptied; the window then lists only what the preset names.
TEST_F(StockOverview, ACardsPresetNarrowsTheWindowToWhatTheCardNames) {
    db().setItemField(cyl, "k603", "K1");
    db().setItemField(cylOk, "k603", "K2");
    ASSERT_TRUE(db().flushCacheAndSaveDB());
    loadKeySystemNames(); // key systems 1 to 3 by their default names
    // The preset below is called through handoverHooks(), so the hooks must be installed before
    // the loop.
    installHandoverHooks();
    const struct {
        const char* what;
        int cls;
        // The first case uses 0, which lists a cylinder that has no "ks" field. kAllKeySystems
        // instead sets no limit.
        int64_t keySystem;
        QString lockingNumber, length;
        int kind;
        // The texts the two boxes must show afterwards. Quoted values arrive with their quotes,
        // but a bare pair of quotes leaves the box empty.
        QString lockBox, lenBox;
        std::vector<int64_t> listed;
    } cases[] = {
        {"a cylinder's locking number",
         rcCylinder,
         0,
         QStringLiteral("\"K1\""),
         QString(),
         skAllCylinders,
         QStringLiteral("\"K1\""),
         QString(),
         {cyl}},
        {"a cylinder's length in every key system",
         rcCylinder,
         kAllKeySystems,
         QStringLiteral("\"\""),
         QStringLiteral("\"40/45\""),
         skAllCylinders,
         QString(),
         QStringLiteral("\"40/45\""),
         {cylOk}},
        {"a key's locking number in its key system",
         rcKey,
         1,
         QStringLiteral("\"A1\""),
         QString(),
         skAllKeys,
         QStringLiteral("\"A1\""),
         QString(),
         {atMin}},
    };
    for (const auto& c : cases) {
        // Puts a name in the search box first, so that finding it empty later proves the preset
        // cleared it. Left standing, "Zyl" would also hide the key of the last case.
        ensureKeyBoxForm()->SeekEd->setText(QStringLiteral("Zyl"));
        handoverHooks().presetKeyBoxFilters(c.cls, c.keySystem, 0, c.lockingNumber, c.length);
        (void)openKeyBoxForm([&](TKeyBoxForm& form) {
            EXPECT_EQ(form.filter().kind, c.kind) << c.what;
            EXPECT_EQ(form.filter().keySystem, c.keySystem) << c.what;
            EXPECT_TRUE(form.SeekEd->text().isEmpty()) << c.what;
            EXPECT_EQ(form.SeekLockEd->text(), c.lockBox) << c.what;
            EXPECT_EQ(form.SeekLenEd->text(), c.lenBox) << c.what;
            EXPECT_EQ(items(form.table()), c.listed) << c.what;
            return 2;
        });
    }
    delete ensureKeyBoxForm();
}

} // namespace
} // namespace clavora::test
