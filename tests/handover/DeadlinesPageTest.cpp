// The return-deadline page: the horizon read from its box, the due holdings in the order of
// their deadlines with their cells, the jumps a holding allows, the count the login asks for,
// and the page itself on the offscreen platform.
#include "handover/DeadlinesServiceUnit.h"
#include "handover/FrameLimitsUnit.h"
#include "handover/HandoverHooksInstallUnit.h"

#include "database/HolderUnit.h"
#include "domain/DomainFixture.h"
#include "domain/UnitCV100DisplayTexts.h"
#include "domain/UserAuthUnit.h"
#include "shell/MainFormUnit.h"
#include "shell/SubsystemHooksUnit.h"
#include "shell/UnitCV100Win.h"
#include "support/ExportRecording.h"

#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QHeaderView>
#include <QTableWidget>
#include <gtest/gtest.h>

namespace clavora::test {
namespace {

// Today is 2026-03-14 on the fixture's clock.
class Deadlines : public DomainFixture {
protected:
    // On the fixture's day the date in Weg's Out field has passed. This makes his holding due
    // although it has no deadline, unlike the cabinet's in fillHoldings(). Abt and Nr show up
    // behind the name, as in Meier (Lager/7).
    void SetUp() override {
        DomainFixture::SetUp();
        meier = item(rcPerson, {{"n", "Meier"}, {"Abt", "Lager"}, {"Nr", "7"}});
        huber = item(rcPerson, {{"n", "Huber"}, {"Abt", "B\xC3\xBCro"}});
        leaving = item(rcPerson, {{"n", "Weg"}, {"Abt", "Lager"}, {"Out", "2026-03-01"}});
        cab = item(rcKeyCabinet, {{"n", "Schrank"}});
        k1 = item(rcKey, {{"n", "K1"}});
        k2 = item(rcKey, {{"n", "K2"}});
        bunch = item(rcKeyBunch, {{"n", "Bund"}});
    }
    // The hooks are taken out before the base class tears down, so a hook set by one test cannot
    // count in the next, where 0 without a hook is expected.
    void TearDown() override {
        installHandoverHooks(nullptr);
        DomainFixture::TearDown();
    }
    void setOwn(int64_t id, const QString& text) { db().setItemFieldW(id, "own", text); }
    // QString::arg() fills the lowest place marker left, so the ids go in by position: the first
    // to %1, the second to %2.
    QString p(const char* pattern, std::initializer_list<int64_t> ids) {
        QString s = QString::fromUtf8(pattern);
        for (const int64_t id : ids) s = s.arg(id);
        return s;
    }
    // A common layout: holdings with equal deadlines on several items, one without deadline of
    // a leaving person, one not due at all.
    void fillHoldings() {
        // An entry reads owner type and id, quantity, date of issue, deadline, remark, a place
        // left empty here, and copy, with semicolons between entries. The first one is thus one
        // piece, copy C1, held by Meier since 2026-01-01, due on 2026-03-10, with the remark
        // "erste".
        setOwn(k1, p("E%1=1|2026-01-01|2026-03-10|erste||C1;E%2=1|2026-01-02|2026-03-01", {meier, huber}));
        setOwn(k2, p("E%1=2|2026-01-03|2026-03-10;C%2=1|2026-01-04;E%3=1|2026-01-05", {meier, cab, leaving}));
        setOwn(bunch, p("E%1=1|2026-01-06|2026-03-10;E%2=1|2026-01-07|2026-03-20", {meier, huber}));
    }

    int64_t meier = 0, huber = 0, leaving = 0, cab = 0, k1 = 0, k2 = 0, bunch = 0;
};

TEST_F(Deadlines, TheHorizonComesFromTheChosenEntryOrATypedDate) {
    const QStringList choices = deadlineHorizonTexts();
    ASSERT_EQ(choices.size(), 4);
    const PackedDate march20 = MakePackedDate(2026, 3, 20);
    // The text and the index go in, the rest is expected. A date in the text wins over the entry,
    // even with index 3, and gives chosen -1, since no entry stands for it. Text that is no date
    // falls back to the entry, so "bald" with index 1 means 7 days; without a usable entry, at
    // index -1 or 3, it means today, entry 0.
    struct Case {
        const char* what;
        QString text;
        int index;
        int32_t days;
        PackedDate date;
        int chosen;
        QString box;
        QString notice;
    } cases[] = {
        {"today", choices[0], 0, 0, 0, 0, choices[0], FrameLimitsUnit::GetText(1)},
        {"7 days", choices[1], 1, 7, 0, 1, choices[1],
         QStringLiteral("bis in 7 Tagen keine Fristüberschreitung gefunden")},
        {"30 days", choices[2], 2, 30, 0, 2, choices[2],
         QStringLiteral("bis in 30 Tagen keine Fristüberschreitung gefunden")},
        {"a typed date", QStringLiteral("2026-03-20"), -1, 0, march20, -1, PackedDateToText(march20),
         QString()},
        {"today's sign", QStringLiteral("#"), 3, 0, MakePackedDate(2026, 3, 14), -1,
         PackedDateToText(MakePackedDate(2026, 3, 14)), QString()},
        {"no date, an entry chosen before", QStringLiteral("bald"), 1, 7, 0, 1, choices[1],
         QStringLiteral("bis in 7 Tagen keine Fristüberschreitung gefunden")},
        {"no date, no entry", QStringLiteral("bald"), -1, 0, 0, 0, choices[0], FrameLimitsUnit::GetText(1)},
        {"the typed-date entry without a date", choices[3], 3, 0, 0, 0, choices[0],
         FrameLimitsUnit::GetText(1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TDeadlineHorizon h = readDeadlineHorizon(c.text, c.index);
        EXPECT_EQ(h.days, c.days);
        EXPECT_EQ(h.date, c.date);
        EXPECT_EQ(h.chosenIndex, c.chosen);
        EXPECT_EQ(h.boxText, c.box);
        EXPECT_EQ(h.noResultText, c.notice);
    }
}

TEST_F(Deadlines, DueHoldingsAreSortedStablyByDeadlineWithTheirCells) {
    fillHoldings();
    const TTextBuilder before = db().textBuilder(rcPerson);
    TDeadlineHorizon today;
    const TDeadlineResult r = collectDeadlineRows(db(), today, QString());
    // The leaving person's holding without deadline first; equal deadlines keep keys by id,
    // then bunches; Huber's bunch due on the 20th is not due yet.
    std::vector<QString> order;
    for (const TDeadlineRow& row : r.rows) order.push_back(row.cells[0] + u'/' + row.cells[2]);
    // Weg has no deadline, Huber's is 1 March, and the other three share 10 March: there the order
    // of reading decides, K1 before K2 before the bunch. An unstable sort could swap these three.
    EXPECT_EQ(order, (std::vector<QString>{
                         QStringLiteral("K2/Weg (Lager)"), QStringLiteral("K1/Huber (Büro)"),
                         QStringLiteral("K1 (C1)/Meier (Lager/7)"), QStringLiteral("K2/Meier (Lager/7)"),
                         QStringLiteral("Bund/Meier (Lager/7)")}));
    const TDeadlineRow& first = r.rows[2];
    EXPECT_EQ(first.cells[1], QStringLiteral("1"));
    EXPECT_EQ(first.cells[3], IsoDateToDisplayDate(QStringLiteral("2026-01-01")));
    EXPECT_EQ(first.cells[4], IsoDateToDisplayDate(QStringLiteral("2026-03-10")));
    EXPECT_EQ(first.cells[5], QStringLiteral("erste"));
    EXPECT_EQ(first.holding->ItemID, k1);
    EXPECT_EQ(r.rows[3].cells[1], QStringLiteral("2"));
    EXPECT_EQ(db().textBuilder(rcPerson), before) << "the database's person text comes back";

    // A department keeps only its persons; the horizon moves with the days.
    EXPECT_EQ(collectDeadlineRows(db(), today, QStringLiteral("b\u00FCro")).count(), 1);
    // 30 days from 14 March reach 13 April, so Huber's bunch due on 20 March joins the five.
    TDeadlineHorizon month;
    month.days = 30;
    EXPECT_EQ(collectDeadlineRows(db(), month, QString()).count(), 6);
    TMiniDB closed;
    EXPECT_EQ(collectDeadlineRows(closed, month, QString()).count(), 0);
}

TEST_F(Deadlines, JumpsFollowTheHolding) {
    // The key jump asks only for an item id. The holder jump needs a holder id and a type that
    // stands for a person, which owLost does as well: lost by 5 allows it, lost by 0 does not. A
    // bunch or storage has an id too, but no person behind it.
    struct Case {
        int32_t type;
        int64_t holder;
        int64_t item;
        bool key, person;
    } cases[] = {
        {owAPerson, 5, 9, true, true}, {owLost, 5, 9, true, true},      {owLost, 0, 9, true, false},
        {owBunch, 5, 9, true, false},  {owAStorage, 5, 9, true, false}, {owAPerson, 5, 0, false, true},
    };
    for (const Case& c : cases) {
        TOwnerInfo h;
        h.OwnerType = c.type;
        h.HolderID = c.holder;
        h.ItemID = c.item;
        EXPECT_EQ(deadlineCanGotoKey(&h), c.key) << c.type;
        EXPECT_EQ(deadlineCanGotoHolder(&h), c.person) << c.type;
    }
    EXPECT_FALSE(deadlineCanGotoKey(nullptr));
    EXPECT_FALSE(deadlineCanGotoHolder(nullptr));
}

TEST_F(Deadlines, TheLoginCountsThroughTheHandoverHook) {
    // A deadline one day ahead shows the border: not counted on 14 March, counted on the 15th
    // itself, so a holding is due from the day of its deadline.
    setOwn(k1, p("E%1=1|2026-01-01|2026-03-15", {meier}));
    EXPECT_EQ(countOverdueDeadlines(), 0) << "no hook installed: nothing counted";
    installHandoverHooks();
    EXPECT_EQ(countOverdueDeadlines(), 0) << "due tomorrow";
    clock.advanceMs(24LL * 3600 * 1000);
    EXPECT_EQ(countOverdueDeadlines(), 1);
}

TEST_F(Deadlines, ThePageListsAndTellsWhenNothingIsDue) {
    TFrameLimits page;
    page.resize(900, 600);
    page.initFrame();
    // Nothing is held yet, so the first search has to show the notice and keep the print button
    // disabled; the same page then has to reverse both once there are rows.
    EXPECT_EQ(page.searchDeadlines(), 0);
    EXPECT_FALSE(page.LimitsNoResultsPanel->isHidden());
    EXPECT_EQ(page.LimitsNoResultsPanel->text(), FrameLimitsUnit::GetText(1));
    EXPECT_FALSE(page.LimitsPrintBtn->isEnabled());

    fillHoldings();
    EXPECT_EQ(page.searchDeadlines(), 5);
    EXPECT_TRUE(page.LimitsNoResultsPanel->isHidden());
    EXPECT_EQ(page.LimitsGrid->rowCount(), 5);
    EXPECT_EQ(page.LimitsGrid->item(2, 0)->text(), QStringLiteral("K1 (C1)"));
    EXPECT_TRUE(page.LimitsPrintBtn->isEnabled());
    EXPECT_FALSE(page.LimitsGotoKeyBtn->isEnabled()) << "nothing selected after a search";
    page.LimitsGrid->selectRow(1);
    EXPECT_TRUE(page.LimitsGotoKeyBtn->isEnabled());
    EXPECT_TRUE(page.LimitsGotoMaBtn->isEnabled());

    // A typed date is the horizon and is shown in display form; nothing due then.
    page.LimitsDaysCombo->setCurrentIndex(-1);
    // The date lies before every deadline and before Weg's leaving date of 1 March, so even his
    // holding without a deadline drops out.
    page.LimitsDaysCombo->setEditText(QStringLiteral("2026-02-01"));
    EXPECT_EQ(page.searchDeadlines(), 0);
    EXPECT_EQ(page.LimitsDaysCombo->currentText(), PackedDateToText(MakePackedDate(2026, 2, 1)));
    // Unlike the fixed horizons, a typed date has no notice text, so the panel is empty although
    // nothing was found.
    EXPECT_TRUE(page.LimitsNoResultsPanel->text().isEmpty());
    // Back to a fixed horizon.
    page.LimitsDaysCombo->setCurrentIndex(kHorizon30Days);
    EXPECT_EQ(page.searchDeadlines(), 6);
}

// Key and holder are never cut: they get what their texts need, also on a narrow page and when
// the search runs before the page shows (as the search after login does); the remark gets what
// is left.
TEST_F(Deadlines, KeyAndHolderColumnsShowTheirTexts) {
    // With a name this long, a key column left at a default width would be found out, which the
    // short K1 would not do.
    db().setItemField(k1, "n", "Schl\xC3\xBCssel Haupteingang Verwaltung Nord");
    db().releaseCurrentItem();
    fillHoldings();
    const struct {
        int width;
        bool shownBeforeSearch;
    } cases[] = {{1200, true}, {1200, false}, {400, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        SCOPED_TRACE(c.shownBeforeSearch);
        TFrameLimits page;
        page.resize(c.width, 600);
        if (c.shownBeforeSearch) page.show();
        page.initFrame();
        ASSERT_EQ(page.searchDeadlines(), 5);
        // In the case searched before showing, the page is first shown here, so the widths are
        // measured after this call; for a page already visible it does nothing.
        page.show();
        QTableWidget* grid = page.LimitsGrid;
        const QFontMetrics fm(grid->font());
        for (int r = 0; r < grid->rowCount(); ++r)
            for (const int col : {0, 2}) {
                const QString text = grid->item(r, col)->text();
                // Only the bare text is measured, without the cell's margins, so this is the lower
                // limit for a text that is not cut.
                EXPECT_GE(grid->columnWidth(col), fm.horizontalAdvance(text)) << text.toStdString();
            }
        const QFontMetrics hm(grid->horizontalHeader()->font());
        for (int col = 0; col < kDeadlineColumns; ++col)
            EXPECT_GE(grid->columnWidth(col), hm.horizontalAdvance(grid->horizontalHeaderItem(col)->text())) << col;
    }
}

// "Exportieren" writes the grid as shown into the file the user names; it never opens the print
// dialog, which stays with the print button.
TEST_F(Deadlines, ExportWritesTheGridIntoTheFileTheUserNames) {
    userAuth().setAll(UaYesAll);
    fillHoldings();
    TFrameLimits page;
    page.resize(900, 600);
    page.initFrame();
    ASSERT_EQ(page.searchDeadlines(), 5);
    ExportRecording recording;
    // run() takes the file name the user would give and the click to carry out; its record is read
    // through a reference, so the later print shows in it too.
    recording.run(dir.filePath(QStringLiteral("fristen.xlsx")), [&] { page.ExportBtn->click(); });
    const auto& out = recording.out();
    EXPECT_EQ(out.printed, 0);
    EXPECT_EQ(QFileInfo(out.file).fileName(), QStringLiteral("fristen.xlsx"));
    ASSERT_EQ(out.rows.size(), 6) << "the titles and every row";
    EXPECT_EQ(out.rows[0], deadlineColumnTitles());
    // Row r of the grid is row r + 1 of the export, behind the titles. A cell without an item is a
    // null pointer in Qt and counts as empty text; value() likewise gives an empty string past the
    // end of a row.
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < page.LimitsGrid->columnCount(); ++c)
            EXPECT_EQ(out.rows[r + 1].value(c), page.LimitsGrid->item(r, c) ? page.LimitsGrid->item(r, c)->text() : QString())
                << r << "/" << c;
    page.LimitsPrintBtn->click();
    EXPECT_EQ(out.printed, 1);
    EXPECT_FALSE(out.printedTitle.isEmpty()) << "the printed deadlines have their title";
    EXPECT_EQ(out.printedTitle, pageCaption(pgLimits));
    userAuth().setAll(UaNo);
}

} // namespace
} // namespace clavora::test
