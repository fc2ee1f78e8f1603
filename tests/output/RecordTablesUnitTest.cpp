/*
 * Turns small sets of linked records into tables and checks what leaves them as cell texts, HTML
 * and output jobs. The fixture loads the field definitions, makes records of five classes and
 * links them; a test then hands record ids and a column set to a list object and reads the rows of
 * the table it makes. Where output is tested, lambdas take the place of the shared output routes
 * and note what they are handed. The lambdas hold references to a test's locals, so the routes
 * have to be reset before another test prints. Column sets and field definitions are shared in the
 * same way and dropped after each test.
 */
#include "output/RecordTablesUnit.h"

#include "database/MiniDBUnit.h"
#include "domain/DomainFixture.h"
#include "domain/UserAuthUnit.h"
#include "domain/UnitCV100Vocabulary.h"
#include "foundation/ParamsUnit.h"
#include "foundation/SLUnit.h"
#include "output/KeyListPrintUnit.h"
#include "output/PrintSettingsUnit.h"
#include "output/TableUnit.h"
#include "shell/ContentFormUnit.h"
#include "shell/WindowFrameUnit.h"
#include "support/TestPaths.h"

#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

namespace clavora {
namespace {

class RecordTables : public test::DomainFixture {
protected:
    void SetUp() override {
        DomainFixture::SetUp();
        // The definitions come before the records and column sets that rely on them. A failed
        // ASSERT here skips the test body but still runs TearDown, so the resets there have to
        // cope with a half-built fixture.
        QFile f(test::sourceRootDir() + QStringLiteral("/System/Fields.csv"));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        ASSERT_EQ(fieldDefinitions().parse(fieldsTextToUtf8(f.readAll())), TFieldsParse::ok);
        // The first argument is the record class: person is made with 5, the number the list test
        // below sets as cls.
        house = item(2, {{"n", "Werk Nord"}});
        door = item(3, {{"n", "Lager"}, {"romn", "1.07"}});
        cylinder = item(6, {{"n", "Z-17"}, {"k603", "Z17"}, {"len", "30/35"}});
        key = item(4, {{"n", "S-4"}, {"k603", "S4"}, {"total", "5"}});
        person = item(5, {{"n", "Berg, Ida"}, {"Abt", "Technik"}, {"Nr", "0815"}, {"r", "Vertretung"}});
        // The links feed the columns that reach into other records: door to house fills
        // door.house, door to cylinder fills the door.lock columns, and person to key fills the
        // last visible column of the person list.
        link(door, house);
        link(door, cylinder);
        link(person, key);
    }
    void TearDown() override {
        // These three outlive a single test. They are cleared before the base fixture goes, in the
        // reverse of SetUp, where the base came first.
        resetListColumnSets();
        resetTableOutputRoutes();
        resetFieldDefinitions();
        DomainFixture::TearDown();
    }
    static QList<QByteArray> rowTexts(const TTable& table, int32_t row) {
        QList<QByteArray> texts;
        const TTableRow* r = table.item(row);
        // A null row ends the loop at once and gives an empty list, so a missing row shows up as a
        // failed size check instead of a crash.
        for (int32_t c = 0; r && c < r->Count(); ++c) texts.append(r->getCellText(c));
        return texts;
    }
    int64_t house = 0, door = 0, cylinder = 0, key = 0, person = 0;
};

// The third number is the one that shapes a table: the person set has 9 columns but 5 visible
// ones, and so the rows made from it in the tests below have five cells.
TEST_F(RecordTables, DefaultSetsBindTheirPathsAndHideWhatIsNotShown) {
    struct Case {
        const TTableCols* set;
        int32_t columns;
        int32_t visible;
    };
    const Case cases[] = {{personListColumns(), 9, 5},
                          {keyListColumns(), 8, 5},
                          {doorListColumns(), 11, 3},
                          {cylinderListColumns(), 8, 4}};
    for (const Case& c : cases) {
        ASSERT_NE(c.set, nullptr);
        EXPECT_EQ(c.set->Count(), c.columns);
        EXPECT_EQ(c.set->visibleCount(), c.visible);
        // Hidden columns need a caption too, because the print dialog offers them by it.
        for (int32_t i = 0; i < c.set->Count(); ++i) EXPECT_FALSE(c.set->item(i)->caption.isEmpty()) << i;
    }
    // Made once: the same set again.
    EXPECT_EQ(personListColumns(), cases[0].set);
    // The positions count hidden columns as well, so a column inserted before them shifts the
    // indexes used here.
    const TTableCols& keys = *keyListColumns();
    EXPECT_TRUE(keys.item(5)->alignRight && keys.item(6)->alignRight);
    EXPECT_FALSE(keys.item(0)->alignRight);
    // door.lock.lockid has no definition of its own: the column is named by its path.
    const TTableCols& doors = *doorListColumns();
    EXPECT_EQ(doors.item(6)->fieldRef, 0);
    EXPECT_EQ(doors.item(6)->name, "door.lock.lockid");
    EXPECT_GT(doors.item(0)->fieldRef, 0);
}

TEST_F(RecordTables, AddFieldKeepsCaptionAndVisibility) {
    TTableCols cols;
    // The path identifies a column. Adding person.phone again returns the same pointer, and after
    // the four calls of this test the set still holds one column.
    TTableCol* a = addFieldColumn(cols, "person.phone", QString(), false);
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(a->hidden);
    // A call that brings a caption overwrites both caption and visibility, so hidden turns from
    // true to false here.
    EXPECT_EQ(addFieldColumn(cols, "person.phone", QStringLiteral("Tel."), true), a);
    EXPECT_FALSE(a->hidden);
    EXPECT_EQ(a->caption, "Tel.");
    // A column with a caption keeps its visibility.
    EXPECT_EQ(addFieldColumn(cols, "person.phone", QString(), false), a);
    EXPECT_FALSE(a->hidden);
    // Without a path no column is made, even when a caption is given; the result is null and the
    // set stays as it was.
    EXPECT_EQ(addFieldColumn(cols, "", QStringLiteral("x"), true), nullptr);
    EXPECT_EQ(cols.Count(), 1);
}

TEST_F(RecordTables, TableOfChosenRecordsAndColumns) {
    TStringList lines;
    // Each line carries its record id packed into the object pointer. The group line has a null
    // object and is passed over, so two lines give one record, and addItems still reports success.
    lines.addObject(TCodePageString(QStringLiteral("Berg")), itemIDToObject(person));
    lines.addObject(TCodePageString(QStringLiteral("(group line)")), nullptr);
    TDsInfoList list;
    list.cls = 5;
    EXPECT_TRUE(list.addItems(lines));
    ASSERT_EQ(list.count(), 1);
    const auto table = list.makeTable(*personListColumns());
    ASSERT_NE(table, nullptr);
    // Row 0 holds the captions and the records follow from row 1, so one record makes two rows.
    ASSERT_EQ(table->Count(), 2);
    EXPECT_EQ(table->item(0)->rowKind, rkHeader);
    const QList<QByteArray> row = rowTexts(*table, 1);
    // Hidden columns give no cell at all rather than an empty one, so the cell index counts
    // visible columns: 9 defined, 5 cells.
    ASSERT_EQ(row.size(), 5);
    EXPECT_EQ(row[0], "Berg, Ida");
    EXPECT_EQ(row[1], "Technik");
    EXPECT_EQ(row[2], "0815");
    EXPECT_EQ(row[3], "Vertretung");
    EXPECT_EQ(row[4], "S-4");

    TDsInfoList doors;
    doors.add(door);
    TTableCols cols;
    // Captions given here replace those of the definitions and come back as the header row.
    addFieldColumn(cols, "door.name", QStringLiteral("Tür"), true);
    addFieldColumn(cols, "door.house", QStringLiteral("Haus"), true);
    addFieldColumn(cols, "door.lock.lockid", QStringLiteral("Schließung"), true);
    addFieldColumn(cols, "door.lock.length", QStringLiteral("Länge"), true);
    const auto doorTable = doors.makeTable(cols);
    ASSERT_NE(doorTable, nullptr);
    EXPECT_EQ(rowTexts(*doorTable, 0), (QList<QByteArray>{"Tür", "Haus", "Schließung", "Länge"}));
    // Three of the four cells are read through links. The lock id is the cylinder's k603 value
    // Z17, not its name Z-17, which tells the two fields apart.
    EXPECT_EQ(rowTexts(*doorTable, 1), (QList<QByteArray>{"Lager", "Werk Nord", "Z17", "30/35"}));
}

// The keys a person holds stand one a line in the list: in the table each line ends with CR LF,
// which the list's HTML shows as a line break (a list of several keys is no wider than its
// widest key), and a field of one line stays as it is.
TEST_F(RecordTables, AFieldOfSeveralLinesKeepsItsLinesInTheList) {
    // This second key is linked on top of the fixture's S-4, so the last column has two names to
    // show.
    const int64_t second = item(4, {{"n", "S-5"}, {"k603", "S5"}});
    link(person, second);
    db().rebuildTextCache();
    TDsInfoList list;
    list.add(person);
    const auto table = list.makeTable(*personListColumns());
    ASSERT_NE(table, nullptr);
    const QList<QByteArray> row = rowTexts(*table, 1);
    ASSERT_EQ(row.size(), 5);
    EXPECT_EQ(row[0], "Berg, Ida");
    EXPECT_EQ(row[4], "S-4\r\nS-5");
    const QByteArray html = table->htmlTableToString("class=\"ListStyle\"");
    // One CR LF pair has to become a single break; treating CR and LF separately would put an
    // empty line between the keys.
    EXPECT_TRUE(html.contains("<td>S-4<br>S-5</td>")) << html.constData();
}

// A remark typed one item a line prints one a line (the lists on screen show it on one line);
// blank lines before and after it are left out, those between kept.
TEST_F(RecordTables, ARemarkKeepsItsLinesInAPrintedList) {
    // The input mixes CR LF, a lone LF and a lone CR, and each has to come out as CR LF. The
    // blanks around the first text line are cut as well, while the empty line after it stays and
    // gives two CR LF in a row.
    const int64_t other = item(5, {{"n", "Roth, Eva"},
                                   {"r", "\r\n  Vertretung bis Mai \r\n\r\nSchl\xC3\xBCssel 3 <abgeben>\nTor\rHof\r\n\r\n"}});
    TDsInfoList list;
    list.add(other);
    const auto table = list.makeTable(*personListColumns());
    ASSERT_NE(table, nullptr);
    const QList<QByteArray> row = rowTexts(*table, 1);
    ASSERT_EQ(row.size(), 5);
    EXPECT_EQ(row[3], "Vertretung bis Mai\r\n\r\nSchl\xC3\xBCssel 3 <abgeben>\r\nTor\r\nHof");
    const QByteArray html = table->htmlTableToString("class=\"ListStyle\"");
    // The angle brackets typed in the remark are escaped while the breaks made from line ends
    // remain real tags, so escaping must not be applied to the breaks.
    EXPECT_TRUE(html.contains("<td>Vertretung bis Mai<br><br>Schl\xC3\xBCssel 3 &lt;abgeben&gt;<br>Tor<br>Hof</td>"))
        << html.constData();
    EXPECT_EQ(remarkLines(person), QStringLiteral("Vertretung"));
}

TEST_F(RecordTables, AllColumnsHiddenGiveEmptyRows) {
    TTableCols cols;
    // An empty caption with visibility false makes a new column that starts hidden, which leaves
    // this set without a visible one.
    addFieldColumn(cols, "key.name", QString(), false);
    TDsInfoList list;
    // Duplicates are not merged: the same id added twice gives two rows, three with the header.
    // The rows are there although none of them has a cell.
    list.add(key);
    list.add(key);
    const auto table = list.makeTable(cols);
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->Count(), 3);
    for (int32_t r = 0; r < 3; ++r) EXPECT_EQ(table->item(r)->Count(), 0);
}

TEST_F(RecordTables, OutputGoesToTheExportFileOrTheTemplate) {
    int spreadsheets = 0, templated = 0, opened = 0;
    // The table is lent to the route just for the call, so this pointer is compared with null
    // afterwards and not read.
    const TTable* lent = nullptr;
    // The result of the route decides the result of the print call. This one writes nothing and
    // looks at the ending of the file name alone.
    tableOutputRoutes().spreadsheet = [&](const TTable&, const QString& file) {
        ++spreadsheets;
        return file.endsWith(QStringLiteral(".xlsx"));
    };
    tableOutputRoutes().templated = [&](TPrintOrder& order) {
        ++templated;
        // The cast gives null for an object of another type, so the later check also proves that a
        // TTable was handed over.
        lent = dynamic_cast<const TTable*>(order.valuesSampler().listObject());
        return true;
    };
    tableOutputRoutes().open = [&](const QString&) { ++opened; };
    TDsInfoList list;
    list.add(key);

    TPrintOrder exportOrder;
    exportOrder.exportFile = QStringLiteral("/tmp/keys.xlsx");
    EXPECT_TRUE(list.printOrExport(*keyListColumns(), exportOrder, true));
    EXPECT_EQ(spreadsheets, 1);
    EXPECT_EQ(templated + opened, 0); // no template and nothing opened with an export file

    // Without an export file the same list takes the other road: the templated route once, then
    // the open route once, since the third argument is true.
    TPrintOrder printOrder;
    EXPECT_TRUE(list.printOrExport(*keyListColumns(), printOrder, true));
    EXPECT_EQ(templated, 1);
    EXPECT_EQ(opened, 1);
    EXPECT_NE(lent, nullptr);
    EXPECT_EQ(printOrder.outcome, 3);
    EXPECT_EQ(printOrder.valuesSampler().listObject(), nullptr); // given back

    // With the lambdas gone none of them takes the table, and the call has to report false instead
    // of a success.
    resetTableOutputRoutes();
    TPrintOrder unrouted;
    EXPECT_FALSE(list.printOrExport(*keyListColumns(), unrouted, false));
}

// The cabinet's key list goes out as the card shows it, under the cabinet's name; an output
// that fails is no success.
TEST_F(RecordTables, TheCabinetListIsTitledWithTheCabinetAndKeepsTheGridsRows) {
    TCabinetListPrint list;
    list.cabinet = 5;
    list.cabinetName = QStringLiteral("Haupt");
    // The leading blanks, the tab and the trailing blank have to arrive unchanged: the comparisons
    // below are exact, so trimming a cell on the way would fail them.
    list.rows = {{QStringLiteral(" Haken"), QStringLiteral(" Schl\u00FCssel"), QStringLiteral(" Anzahl")},
                 {QStringLiteral(" 2"), QStringLiteral(" Dach"), QStringLiteral("\t3 / 5 ")}};
    QString title;
    std::vector<QStringList> rows;
    bool fail = false;
    // The texts are copied out inside the route, while the table is still lent to the order.
    tableOutputRoutes().templated = [&](TPrintOrder& order) {
        title = order.valuesSampler().title;
        const auto* table = dynamic_cast<const TTable*>(order.valuesSampler().listObject());
        for (int32_t r = 0; table && r < table->Count(); ++r) {
            QStringList cells;
            for (int32_t c = 0; c < 3; ++c) {
                // The column comes first in this call, the reverse of the loop order. A missing
                // cell is noted as an empty text, so it shows as a difference from the expected
                // row.
                const TTableCell* cell = table->getCellAt(c, r);
                cells << (cell ? QString::fromUtf8(cell->getText()) : QString());
            }
            rows.push_back(cells);
        }
        // The flag is read at the time of the call, so the same lambda serves the good runs and
        // the failing one.
        return !fail;
    };
    tableOutputRoutes().open = [](const QString&) {};
    TPrintOrder order;
    order.whatOption = kCabinetListKeys;
    EXPECT_EQ(runCabinetListOutput(list, order), rOk);
    EXPECT_EQ(title, QStringLiteral("Haupt"));
    // The row list is not cleared between runs, so this count holds for the first run; later runs
    // append to it.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], list.rows[0]);
    EXPECT_EQ(rows[1], list.rows[1]);

    // Blanks alone count as no name.
    list.cabinetName = QStringLiteral("  ");
    TPrintOrder unnamed;
    unnamed.whatOption = kCabinetListKeys;
    EXPECT_EQ(runCabinetListOutput(list, unnamed), rOk);
    EXPECT_EQ(title, UnitCV100::GetText(60)) << "a cabinet without a name is titled with the word for it";

    fail = true;
    TPrintOrder failing;
    failing.whatOption = kCabinetListKeys;
    EXPECT_EQ(runCabinetListOutput(list, failing), rErr);
    resetTableOutputRoutes();
}

// The key list and the holders list each go out under their title and heading: the holders
// list under "Besitzer-Liste" and the date, its table under the key's name; the key lists keep
// the word for keys (singular for the shown key) and the date as the table's title and show
// the plural word as their heading, the keys on a bunch a heading that names the bunch.
TEST_F(RecordTables, EachChoiceOfTheKeysCardsListsGoesOutUnderItsTitle) {
    // The second name appears in the list object nowhere, yet the expected heading ends in
    // [Hausmeister], so the heading has to be read from the record.
    const int64_t bunch = item(rcKeyBunch, {{"n", "Bund 7"}, {"n2", "Hausmeister"}});
    TKeyListPrint list;
    list.shownRecord = bunch;
    list.shownIsBunch = true;
    list.shownName = QStringLiteral("Bund 7");
    // One key in either list gives two rows with the captions. The holder rows bring their caption
    // line along and come to two as well.
    list.listedKeys = {key};
    list.bunchKeys = {key};
    list.holderRows = {{QStringLiteral("Besitzer"), QStringLiteral("Anzahl")},
                       {QStringLiteral("Berg, Ida"), QStringLiteral("1")}};
    QString title, tableTitle;
    int32_t rows = 0;
    tableOutputRoutes().templated = [&](TPrintOrder& order) {
        title = order.valuesSampler().title;
        const auto* table = dynamic_cast<const TTable*>(order.valuesSampler().listObject());
        tableTitle = table ? QString::fromUtf8(table->title) : QString();
        rows = table ? table->Count() : 0;
        // What a list template's heading shows.
        EXPECT_EQ(order.valuesSampler().getValue(QStringLiteral("doc.title"), {}).value, title);
        return true;
    };
    tableOutputRoutes().open = [](const QString&) {};
    const QString date = u' ' + PackedDateToText(GetLocalPackedDate());
    struct Case {
        uint8_t option;
        QString title;
        QString tableTitle;
        int32_t rows;
    };
    const Case cases[] = {
        {kKeyListShown, classWord(rcKey, true).Text, classWord(rcKey, false).Text + date, 2},
        {kKeyListListed, classWord(rcKey, true).Text, classWord(rcKey, true).Text + date, 2},
        {kKeyListBunch, QStringLiteral("am Bund enthaltene Schl\u00FCssel Bund 7 [Hausmeister]"),
         classWord(rcKey, true).Text + date, 2},
        {kKeyListHolders, QStringLiteral("Besitzer-Liste") + date,
         QStringLiteral("Besitzer des Schl\u00FCssels Bund 7"), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.option));
        // Clearing the texts keeps a run that never reaches the route from passing on those of the
        // case before.
        title.clear();
        tableTitle.clear();
        TPrintOrder order;
        order.whatOption = c.option;
        EXPECT_EQ(runKeyListOutput(list, order), rOk);
        EXPECT_EQ(title, c.title);
        EXPECT_EQ(tableTitle, c.tableTitle);
        EXPECT_EQ(rows, c.rows) << "the captions and one row";
    }
    TPrintOrder other;
    // An option that is none of the four above is refused with an error.
    other.whatOption = 13;
    EXPECT_EQ(runKeyListOutput(list, other), rErr);
    resetTableOutputRoutes();
}

// The holders list's dialog offers its one choice with the person list's columns.
TEST_F(RecordTables, TheHoldersListDialogOffersThePersonColumns) {
    userAuth().Rights[UserCanPrint] = UaYesAll;
    TKeyListPrint list;
    list.shownRecord = key;
    list.shownName = QStringLiteral("S-4");
    list.holderRows = {{QStringLiteral("Besitzer")}, {QStringLiteral("Berg, Ida")}};
    TContentForm form;
    form.resize(1000, 800);
    form.show();
    QStringList offered;
    bool fieldsShown = false;
    // The print call below does not return until its dialog is closed, so the dialog has to be
    // operated from a timer started beforehand.
    auto* timer = new QTimer(&form);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, &form, [&] {
        TWindowFrame* w = form.topWindowFrame();
        // Until the frame is there and waiting for input the tick does nothing, and the next one
        // tries again 10 ms later.
        if (!w || !w->waiting()) return;
        // Stopped before the click, so that no further tick works on a frame that is closing.
        timer->stop();
        // isHidden asks for the widget's own flag; isVisible would also depend on its parents
        // being shown.
        fieldsShown = !w->findChild<QWidget*>(QStringLiteral("FieldsBox"))->isHidden();
        const auto* fields = w->findChild<QListWidget*>(QStringLiteral("FieldsCheckListBox"));
        // The texts are copied before Cancel, as the list need not outlive the dialog.
        for (int i = 0; i < fields->count(); ++i) offered << fields->item(i)->text();
        w->CancelBtn->click();
    });
    timer->start();
    EXPECT_FALSE(printHolderListOf(list, &form));
    // Rights are shared state, so this one is put back before the first ASSERT that could leave
    // the test early.
    userAuth().Rights[UserCanPrint] = UaNotDef;
    QStringList persons;
    const TTableCols* columns = personListColumns();
    ASSERT_NE(columns, nullptr);
    // This runs over Count and not visibleCount: the dialog has to offer all nine columns, hidden
    // ones included, in the order of the set.
    for (int32_t i = 0; i < columns->Count(); ++i) persons << QString::fromUtf8(columns->item(i)->caption);
    EXPECT_TRUE(fieldsShown);
    EXPECT_EQ(offered, persons);
}

} // namespace
} // namespace clavora
