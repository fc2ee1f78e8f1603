// The doors' and cylinders' lists printed with their own column sets, without the dialog: the
// records of each choice, the title from the class word and the date, the columns ticked, and
// a failed write that is reported but never taken for a refused choice.
#include "output/RecordListPrintUnit.h"

#include "domain/DomainFixture.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UnitCV100Vocabulary.h"
#include "foundation/ParamsUnit.h"
#include "domain/UserAuthUnit.h"
#include "output/ExcelUnit.h"
#include "output/HtmlToPdfUnit.h"
#include "output/ListPrintProgressUnit.h"
#include "output/PrintSelectUnit.h"
#include "output/PrintSettingsUnit.h"
#include "output/RecordTablesUnit.h"
#include "output/TableUnit.h"
#include "support/TestPaths.h"

#include "shell/ContentFormUnit.h"
#include "shell/BasicsWinUnit.h"
#include "shell/WindowFrameUnit.h"

#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QFileInfo>
#include <QTimer>
#include <gtest/gtest.h>

namespace clavora {
namespace {

// Each test gets the same small plant: one building with two doors linked to it, field definitions
// parsed from the source tree's Fields.csv, and a fixed clock. Column sets, field definitions and
// the callbacks some tests install outlive a single test, so whatever a test changes there has to
// be put back.
class RecordListPrint : public test::DomainFixture {
protected:
    void SetUp() override {
        DomainFixture::SetUp();
        QFile f(test::sourceRootDir() + QStringLiteral("/System/Fields.csv"));
        // A fatal failure in SetUp makes gtest skip the test body but still run TearDown, so the
        // resets there must also cope with a half-built fixture.
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        ASSERT_EQ(fieldDefinitions().parse(fieldsTextToUtf8(f.readAll())), TFieldsParse::ok);
        house = item(rcBuilding, {{"n", "Werk Nord"}});
        lager = item(rcDoor, {{"n", "Lager"}, {"romn", "1.07"}});
        // Record texts are UTF-8 bytes: C3 BC is the u with umlaut that the spreadsheet check
        // further down expects as U+00FC.
        buero = item(rcDoor, {{"n", "B\xC3\xBC" "ro"}, {"romn", "2.01"}});
        link(lager, house);
        link(buero, house);
        db().rebuildTextCache();
        // Fixed so that the expected titles can end in the literal 2026-05-04; the format member
        // supplies the yyyy-MM-dd pattern.
        clock.setNow(QDateTime(QDate(2026, 5, 4), QTime(9, 0)));
    }
    void TearDown() override {
        // Tests set hidden flags directly in the sets that recordListColumns hands out, so without
        // this reset one test's ticks would decide the next test's columns.
        resetListColumnSets();
        resetFieldDefinitions();
        DomainFixture::TearDown();
    }
    TRecordListPrint request() const {
        TRecordListPrint r;
        r.cls = rcDoor;
        r.shown = lager;
        // The reverse of the creation order in SetUp, so output sorted by record id would fail the
        // list order check.
        r.listed = {buero, lager};
        return r;
    }
    // Returns the cell texts of one row in column order. Row 0 holds the captions and data starts
    // at row 1; a row the table does not have gives an empty list instead of a crash.
    static QList<QByteArray> rowTexts(const TTable& table, int32_t row) {
        QList<QByteArray> texts;
        const TTableRow* r = table.item(row);
        for (int32_t c = 0; r && c < r->Count(); ++c) texts.append(r->getCellText(c));
        return texts;
    }
    int64_t house = 0, lager = 0, buero = 0;
    ScopedDateFormat format{QStringLiteral("yyyy-MM-dd")};
};

// Runs the output with a writer that only records what it is handed, so the table and titles can
// be checked without producing a document.
TEST_F(RecordListPrint, EachChoiceWritesItsRecordsUnderItsTitle) {
    TTableCols* columns = recordListColumns(rcDoor);
    ASSERT_NE(columns, nullptr);
    EXPECT_EQ(recordListColumns(rcCylinder), cylinderListColumns());
    EXPECT_EQ(recordListColumns(rcPerson), personListColumns());
    // A class without a printable list yields null, so callers must check the pointer before using
    // the set.
    EXPECT_EQ(recordListColumns(rcKey), nullptr);

    // Option 0 prints the one shown record, option 1 the listed ones. With shown at 0, option 0
    // still succeeds and writes a table holding just its caption row, hence the empty names.
    const struct Case {
        const char* what;
        int64_t shown;
        uint8_t option;
        std::vector<QByteArray> names; // first cell of each data row
        QString title;
    } cases[] = {
        {"the shown door", lager, 0, {"Lager"}, classWord(rcDoor, false).Text + QStringLiteral(" 2026-05-04")},
        {"no door shown: captions only", 0, 0, {}, classWord(rcDoor, false).Text + QStringLiteral(" 2026-05-04")},
        {"the listed doors in list order", lager, 1, {"B\xC3\xBC" "ro", "Lager"},
         classWord(rcDoor, true).Text + QStringLiteral(" 2026-05-04")},
    };
    for (const Case& c : cases) {
        TRecordListPrint r = request();
        r.shown = c.shown;
        TPrintOrder order;
        order.whatOption = c.option;
        std::vector<QByteArray> written;
        QList<QByteArray> captions;
        QByteArray tableTitle;
        // The table is copied out inside the writer because it is only lent for the call; the
        // checks follow once runRecordListOutput has returned.
        const TStandardResult result = runRecordListOutput(r, order, *columns, [&](TTable& table, TPrintOrder&) {
            captions = rowTexts(table, 0);
            tableTitle = table.title;
            // Starts at 1 to skip the caption row: for the listed doors the table has three rows,
            // and two names are collected.
            for (int32_t i = 1; i < table.Count(); ++i) written.push_back(table.item(i)->getCellText(0));
            return TTableOutput{true, {}};
        });
        EXPECT_EQ(result, rOk) << c.what;
        EXPECT_EQ(written, c.names) << c.what;
        EXPECT_EQ(captions.size(), columns->visibleCount()) << c.what;
        // Two titles are in play: the heading put into the order carries no date and is the same
        // for one door or many, while the table's own title has the singular or plural class word
        // plus the date.
        EXPECT_EQ(order.valuesSampler().title, UnitCV100::GetText(5)) << "the heading: " << c.what;
        EXPECT_EQ(QString::fromUtf8(tableTitle), c.title) << c.what;
    }
    // Each class's heading: the word for what is listed, without the date.
    EXPECT_EQ(recordListHeading(rcPerson), sharedWords().personWord.Text);
    EXPECT_EQ(recordListHeading(rcDoor), QStringLiteral("T\u00FCren"));
    EXPECT_EQ(recordListHeading(rcCylinder), wordLockCylinders().Text);
}

// The persons list is written with the person columns the user ticked.
TEST_F(RecordListPrint, ThePersonsListHasThePersonColumns) {
    const int64_t eva = item(rcPerson, {{"n", "Roth, Eva"}, {"Abt", "Technik"}});
    TTableCols* columns = recordListColumns(rcPerson);
    ASSERT_NE(columns, nullptr);
    // The test looks for two different cells, the name and the Abt value, so a set with a single
    // visible column could not satisfy it.
    ASSERT_GT(columns->visibleCount(), 1);
    // Builds the table directly, without an order or a writer. One id gives two rows: captions,
    // then the person.
    const std::unique_ptr<TTable> table = recordListTable(rcPerson, {eva}, *columns);
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->Count(), 2);
    EXPECT_EQ(rowTexts(*table, 0).size(), columns->visibleCount());
    // Looks for the text anywhere in the row, so reordering the person columns does not break the
    // test.
    EXPECT_TRUE(rowTexts(*table, 1).contains("Roth, Eva"));
    EXPECT_TRUE(rowTexts(*table, 1).contains("Technik"));
}

TEST_F(RecordListPrint, TickedColumnsAreTheTablesColumnsAndAFailedWriteIsReportedOnce) {
    // A reference to the shared set, not a copy: the flags changed below apply to every later run
    // in this test.
    TTableCols& columns = *recordListColumns(rcDoor);
    // The room number off, the floor on, as the dialog's ticks leave the set.
    for (int32_t i = 0; i < columns.Count(); ++i) {
        TTableCol* col = columns.item(i);
        // Columns are found by caption, not by position. Captions are stored as UTF-8, so the
        // vocabulary text is converted before comparing.
        if (col->caption == UnitCV100::GetText(121).toUtf8()) col->hidden = true;
        if (col->caption == UnitCV100::GetText(88).toUtf8()) col->hidden = false;
    }
    TPrintOrder order;
    order.whatOption = 0;
    QList<QByteArray> row;
    ASSERT_EQ(runRecordListOutput(request(), order, columns,
                                  [&](TTable& table, TPrintOrder&) {
                                      // Option 0 with the request's shown door makes row 1 the
                                      // Lager record, whose room number 1.07 would appear here if
                                      // its column were still visible.
                                      row = rowTexts(table, 1);
                                      return TTableOutput{true, {}};
                                  }),
              rOk);
    EXPECT_FALSE(row.contains("1.07")) << "an unticked column stays out";
    // The building's name is not stored on the door; it reaches the row through the link made in
    // SetUp.
    EXPECT_TRUE(row.contains("Werk Nord"));

    // This is the fixture's log of messages shown to the user, not the shown record of a request.
    // Comparing its size before and after proves that each failure adds exactly one message.
    const size_t before = shown.requests.size();
    EXPECT_EQ(
        runRecordListOutput(request(), order, columns, [](TTable&, TPrintOrder&) { return TTableOutput{}; }),
        rOk)
        << "a failed write is not a refused choice";
    ASSERT_EQ(shown.requests.size(), before + 1);
    EXPECT_EQ(lastMessage(), UnitCV100::GetText(29));
    EXPECT_EQ(runRecordListOutput(request(), order, columns,
                                  [](TTable&, TPrintOrder&) {
                                      return TTableOutput{false, QStringLiteral("kaputt")};
                                  }),
              rOk);
    ASSERT_EQ(shown.requests.size(), before + 2);
    // The writer's error text is joined to the general message by a carriage return.
    EXPECT_EQ(lastMessage(), UnitCV100::GetText(29) + QStringLiteral("\rkaputt"))
        << "the writer's error follows";

    // Every field unticked: nothing is written, and the user is told why.
    {
        // The flags are remembered because the set is used again below; left all hidden, the last
        // check could fail for want of columns instead of for its option.
        std::vector<bool> wasHidden;
        for (int32_t i = 0; i < columns.Count(); ++i) {
            wasHidden.push_back(columns.item(i)->hidden);
            columns.item(i)->hidden = true;
        }
        TTableCols& none = columns;
        bool wrote = false;
        const size_t shownBefore = shown.requests.size();
        // With no visible column the run ends before the writer is called. The result differs from
        // rOk, and the user has already been given the reason.
        EXPECT_EQ(runRecordListOutput(request(), order, none,
                                      [&](TTable&, TPrintOrder&) {
                                          wrote = true;
                                          return TTableOutput{true, {}};
                                      }),
                  rErr_Handled);
        EXPECT_FALSE(wrote);
        ASSERT_EQ(shown.requests.size(), shownBefore + 1) << "not a silent OK";
        EXPECT_EQ(lastMessage(), QStringLiteral("Es ist kein Feld zum Drucken gew\u00E4hlt."));
        for (int32_t i = 0; i < columns.Count(); ++i) columns.item(i)->hidden = wasHidden[static_cast<size_t>(i)];
    }

    // Only 0 and 1 are valid choices here; 2 has to be refused with rErr before the writer runs.
    order.whatOption = 2;
    bool called = false;
    EXPECT_EQ(runRecordListOutput(request(), order, columns,
                                  [&](TTable&, TPrintOrder&) {
                                      called = true;
                                      return TTableOutput{true, {}};
                                  }),
              rErr);
    EXPECT_FALSE(called) << "no other choice writes anything";
}

// A list the user stops (the long list's wait panel cancelled, no spreadsheet file chosen) is
// no failure: only a write that failed says "Fehler beim Drucken"; a cancelled print says that
// nothing was written.
TEST_F(RecordListPrint, OnlyAFailedWriteIsToldAsAPrintingError) {
    TRecordListPrint r = request();
    // The loop runs kLongDocumentRows + 1 times and the request already lists two doors, so the
    // list is safely past the limit.
    for (int i = 0; i <= kLongDocumentRows; ++i)
        r.listed.push_back(item(rcDoor, {{"n", QByteArray("T ") + QByteArray::number(i)}}));
    db().rebuildTextCache();
    // The user cancels at the wait panel's first look.
    setConversionProgress([](int32_t) { return false; });
    // The first two cases go through the real writeTableThroughOrder, the last two return a fixed
    // result. An empty told means that the user must see no message.
    const struct {
        const char* what;
        int32_t format;
        TRecordListWriter write;
        QString told;
    } cases[] = {
        {"a long list cancelled on its wait panel", 3,
         [](TTable& table, TPrintOrder& o) { return writeTableThroughOrder(table, QStringLiteral("T"), o, nullptr); },
         listPrintCancelledText()},
        {"a spreadsheet without a file", kOutputSpreadsheet,
         [](TTable& table, TPrintOrder& o) { return writeTableThroughOrder(table, QStringLiteral("T"), o, nullptr); },
         QString()},
        {"written", 3, [](TTable&, TPrintOrder&) { return TTableOutput{true, {}}; }, QString()},
        {"failed", 3, [](TTable&, TPrintOrder&) { return TTableOutput{false, QString()}; }, UnitCV100::GetText(29)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TPrintOrder order;
        order.whatOption = 1;
        order.outputFormat = c.format;
        // Emptied for each case so that lastMessage cannot return the text of the case before.
        shown.requests.clear();
        // All four outcomes return rOk, cancelled and failed ones included; what tells them apart
        // is the message.
        EXPECT_EQ(runRecordListOutput(r, order, *recordListColumns(rcDoor), c.write), rOk);
        EXPECT_EQ(lastMessage(), c.told);
    }
    setConversionProgress({});
}

// The whole way as the doors card takes it: the dialog with the listed doors chosen, a field
// unticked, the spreadsheet written with the ticked columns.
TEST_F(RecordListPrint, TheDialogExportsTheListedDoorsWithTheTickedFields) {
    const QString file = dir.filePath(QStringLiteral("Tueren.xlsx"));
    setSpreadsheetFileChooser([&file](const QString&) { return file; });
    // Replaces the real opener and reports success, so the test does not launch a program for the
    // written file.
    setUrlOpener([](const QString&, bool) { return true; });
    userAuth().Rights[UserCanPrint] = UaYesAll;
    TContentForm form;
    form.resize(1000, 800);
    form.show();
    auto* timer = new QTimer(&form);
    timer->setInterval(10);
    QStringList offered;
    // printRecordListWithDialog does not return until its dialog is closed, so the dialog is
    // operated from this timer, which fires while that call is still waiting.
    QObject::connect(timer, &QTimer::timeout, &form, [&form, timer, &offered] {
        TWindowFrame* w = form.topWindowFrame();
        // The window may not be up yet, or not yet waiting for input; in that case the next tick
        // tries again.
        if (!w || !w->waiting()) return;
        // Stopped before the click so that the dialog is operated only once.
        timer->stop();
        // Records each choice as its text, then + or - for enabled or disabled, then * if checked.
        // The listed doors are expected as their text followed by +*.
        for (QRadioButton* b : w->findChildren<QRadioButton*>())
            if (b->objectName().startsWith(QStringLiteral("WhatOption"))) offered << b->text() + (b->isEnabled() ? "+" : "-") + (b->isChecked() ? "*" : "");
        auto* fields = w->findChild<QListWidget*>(QStringLiteral("FieldsCheckListBox"));
        for (int i = 0; i < fields->count(); ++i)
            if (fields->item(i)->text() == UnitCV100::GetText(121)) fields->item(i)->setCheckState(Qt::Unchecked);
        w->OkBtn->click();
    });
    timer->start();
    TRecordListPrint r = request();
    // Without a shown door the first choice must be disabled and the listed doors preselected,
    // which the offered texts confirm.
    r.shown = 0;
    r.shownChoice = QStringLiteral("nur die angezeigte T\u00FCr");
    r.listedChoice = QStringLiteral("die in der Liste angezeigten T\u00FCren");
    r.preselectSpreadsheet = true;
    EXPECT_TRUE(printRecordListWithDialog(r, &form));
    // The callbacks are removed before the first ASSERT: a fatal failure returns at once and would
    // leave the chooser holding a reference to the local file name.
    setSpreadsheetFileChooser({});
    setUrlOpener({});
    userAuth().Rights[UserCanPrint] = UaNotDef;
    EXPECT_EQ(offered, (QStringList{r.shownChoice + QStringLiteral("-"), r.listedChoice + QStringLiteral("+*")}));
    const TSheetReadResult sheet = readSpreadsheetFile(file);
    ASSERT_TRUE(sheet.ok) << sheet.error.toStdString();
    // One caption row plus the two listed doors.
    ASSERT_EQ(sheet.sheet.rows.size(), 3);
    EXPECT_FALSE(sheet.sheet.rows[0].contains(UnitCV100::GetText(121))) << "the unticked field";
    EXPECT_EQ(sheet.sheet.rows[1].value(0), QStringLiteral("B\u00FCro"));
    EXPECT_EQ(sheet.sheet.rows[2].value(0), QStringLiteral("Lager"));
}

// A spreadsheet that could not be written is reported, and nothing is offered or opened after it.
TEST_F(RecordListPrint, AFailedWriteThroughTheDialogOpensNothingAfterIt) {
    // The parent folder does not exist, so the path can be chosen but the file cannot be created.
    const QString file = dir.filePath(QStringLiteral("no-such-folder/Tueren.xlsx"));
    setSpreadsheetFileChooser([&file](const QString&) { return file; });
    QStringList opened;
    // Records every address instead of opening it, so the test can prove that none was requested.
    setUrlOpener([&opened](const QString& url, bool) {
        opened << url;
        return true;
    });
    userAuth().Rights[UserCanPrint] = UaYesAll;
    TContentForm form;
    form.resize(1000, 800);
    form.show();
    auto* timer = new QTimer(&form);
    timer->setInterval(10);
    int windows = 0;
    // Unlike in the test above, the timer keeps running after the click, so a second dialog would
    // be counted and closed too instead of blocking the test.
    QObject::connect(timer, &QTimer::timeout, &form, [&form, &windows] {
        TWindowFrame* w = form.topWindowFrame();
        if (!w || !w->waiting()) return;
        ++windows;
        w->OkBtn->click();
    });
    timer->start();
    TRecordListPrint r = request();
    r.shown = 0;
    r.shownChoice = QStringLiteral("nur die angezeigte T\u00FCr");
    r.listedChoice = QStringLiteral("die in der Liste angezeigten T\u00FCren");
    r.preselectSpreadsheet = true;
    // The result is true although nothing was written: the user confirmed the dialog, and a failed
    // write does not count as a refusal.
    EXPECT_TRUE(printRecordListWithDialog(r, &form));
    timer->stop();
    setSpreadsheetFileChooser({});
    setUrlOpener({});
    userAuth().Rights[UserCanPrint] = UaNotDef;
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_EQ(windows, 1) << "the print dialog only, no after-PDF dialog";
    EXPECT_TRUE(opened.isEmpty()) << opened.join(u' ').toStdString();
}

} // namespace
} // namespace clavora
