// The windows of the extended search, the record picker and the info window, offscreen.
#include "ShellServicesFixture.h"

#include "foundation/ProcessUtilsUnit.h"
#include "shell/BasicsWinUnit.h"
#include "shell/ContactFormUnit.h"
#include "shell/ContactUnit.h"
#include "shell/ObjectSelUnit.h"
#include "shell/SeekUnit.h"
#include "shell/SubsystemHooksUnit.h"
#include "support/ColumnFit.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

namespace clavora::test {
namespace {

// Runs fn once the modal dialog's loop runs.
void whileShown(std::function<void()> fn) {
    // A zero timer fires from an event loop, so fn waits until the dialog's own loop starts. Call
    // this before the blocking call that opens the dialog; placed after it, fn would come too late
    // to operate the window.
    QTimer::singleShot(0, std::move(fn));
}

// Clicks the middle of column 1 in the given model row. Row 0 is the title row, so the first entry
// is row 1. The cell's place comes from visualRect, so the view has to be laid out by then.
void clickRow(QTableView* view, int row, bool twice = false) {
    const QRect cell = view->visualRect(view->model()->index(row, 1));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
    // The plain click has already gone to the same cell, as with a real mouse, so the double-click
    // lands on a row that was clicked before.
    if (twice) QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, cell.center());
}

// Gives each search test two records that "keller" finds by different routes: the door through its
// room, as its name is "Nord 1", and the person through the start of the name.
class SearchWindowTest : public ShellServicesFixture {
protected:
    void SetUp() override {
        ShellServicesFixture::SetUp();
        door = item(rcDoor, {{"n", "Nord 1"}, {"rom", "Keller"}});
        person = item(rcPerson, {{"n", "Kellermann"}});
    }
    int64_t door = 0;
    int64_t person = 0;
};

TEST_F(SearchWindowTest, TypingAndEnterListsTheHits) {
    TFindForm form;
    form.show();
    form.prepareShow();
    EXPECT_FALSE(form.SeekBtn->isEnabled());
    // Typed as key events into the combo's inner line edit, so the button's change of state comes
    // from the typing itself.
    QTest::keyClicks(form.SeekCombo->lineEdit(), QStringLiteral("keller"));
    EXPECT_TRUE(form.SeekBtn->isEnabled());
    QTest::keyClick(form.SeekCombo->lineEdit(), Qt::Key_Return);

    ASSERT_EQ(form.hits().size(), 2u);
    // cell takes the column first, then the row: (1, 0) is the title of column 1 and (2, 1) the
    // found-at text of the first hit. The texts carry one leading blank in the grid.
    EXPECT_EQ(form.grid().cell(1, 0), QStringLiteral(" Name"));
    EXPECT_EQ(form.grid().cell(1, 1), QStringLiteral(" Nord 1"));
    // The found-at text runs through name and room, with two blanks after each value; the first
    // blank is the grid's own.
    EXPECT_EQ(form.grid().cell(2, 1), QStringLiteral(" Nord 1  Keller  "));
    EXPECT_EQ(form.grid().cell(1, 2), QStringLiteral(" Kellermann"));
    EXPECT_TRUE(form.GotoBtn->isEnabled()) << "the first hit is current";
    EXPECT_EQ(form.chosenHit(), (TSingleIssueRef{door}));
    EXPECT_EQ(form.SeekCombo->itemText(0), QStringLiteral("keller")) << "the query joins the list";

    // A double-click on the title row does nothing.
    clickRow(form.Grid, 0, true);
    EXPECT_TRUE(form.isVisible());
    // The click made the title row current, and no hit belongs to it, so there is nothing to go
    // to.
    EXPECT_FALSE(form.GotoBtn->isEnabled());

    // Nothing found: an empty grid, the focus back in the box.
    form.SeekCombo->setEditText(QStringLiteral("nirgends"));
    form.SeekBtnClick();
    EXPECT_TRUE(form.hits().empty());
    EXPECT_FALSE(form.GotoBtn->isEnabled());
    EXPECT_EQ(form.grid().cell(1, 1), QString());
    // "keller" and "nirgends": a query joins the list even when it finds nothing.
    EXPECT_EQ(form.SeekCombo->count(), 2);
}

// A long name stands whole in the Name column while the dialog has room beside it; the
// found-at column ends at the grid's right edge.
TEST_F(SearchWindowTest, TheNameColumnShowsALongNameWholeBesideRoomToSpare) {
    (void)item(rcPerson, {{"n", "Kellermann-M\u00FCller-L\u00FCdenscheidt, Karl-Theodor Maximilian"}});
    TFindForm form;
    form.resize(900, 460);
    form.show();
    // Column widths depend on the real size of the viewport, so the window must be exposed before
    // they are measured.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    form.prepareShow();
    form.SeekCombo->setEditText(QStringLiteral("keller"));
    form.SeekBtnClick();
    // The two records of SetUp and the long name added here.
    ASSERT_EQ(form.hits().size(), 3u);
    // Lets pending layout events run before the column widths are read.
    QCoreApplication::processEvents();
    EXPECT_EQ(cutColumns(form.Grid, {0, 1}, 10000), "");
    // Left edge plus width of the last column equals the viewport's width: no gap remains at the
    // right and nothing reaches past it.
    EXPECT_EQ(form.Grid->columnViewportPosition(2) + form.Grid->columnWidth(2), form.Grid->viewport()->width());
}

TEST_F(SearchWindowTest, EnterOnAHitGoesToItsRecordThroughThePageHost) {
    whileShown([] {
        TFindForm* form = findForm();
        // A failing ASSERT here leaves the lambda, not the test around it.
        ASSERT_TRUE(form);
        QTest::keyClicks(form->SeekCombo->lineEdit(), QStringLiteral("keller"));
        QTest::keyClick(form->SeekCombo->lineEdit(), Qt::Key_Return);
        // After the search the first hit, the door in row 1, is current; one step down reaches the
        // person in row 2, which Return then chooses.
        QTest::keyClick(form->Grid, Qt::Key_Down);
        QTest::keyClick(form->Grid, Qt::Key_Return);
    });
    EXPECT_TRUE(showExtendedSearch(services));
    EXPECT_EQ(host.current, pgPersons);
    EXPECT_EQ(host.page(pgPersons)->current, person);

    // The dialog is kept with its earlier queries; a double-click chooses too.
    whileShown([] {
        TFindForm* form = findForm();
        ASSERT_TRUE(form);
        EXPECT_EQ(form->SeekCombo->itemText(0), QStringLiteral("keller"));
        // Nothing is typed this time; the search is run from the kept dialog, and row 1 is the
        // door again.
        form->SeekBtnClick();
        clickRow(form->Grid, 1, true);
    });
    EXPECT_TRUE(showExtendedSearch(services));
    EXPECT_EQ(host.current, pgDoors);
    EXPECT_EQ(host.page(pgDoors)->current, door);

    whileShown([] { findForm()->CancelBtn->click(); });
    EXPECT_FALSE(showExtendedSearch(services));
}

// Keeps what the search hands to the print of a list.
class RecordingListPrint final : public TOutputHooks {
public:
    bool printList(const QList<QStringList>& rows, const QString& title, QWidget* owner) override {
        printed << rows;
        titles << title;
        // Sampled during the call, because the dialog is shown again afterwards and its state then
        // would prove nothing.
        dialogVisibleMeanwhile = findForm() && findForm()->isVisible();
        (void)owner;
        return true;
    }
    QList<QList<QStringList>> printed;
    QStringList titles;
    // Starts at the value the test rejects, so it takes a real call of printList to turn it false.
    bool dialogVisibleMeanwhile = true;
};

TEST_F(SearchWindowTest, TheHitsArePrintedAndTheSearchGoesOn) {
    auto hooks = std::make_unique<RecordingListPrint>();
    // Taken before the pointer is moved into the hooks; the test reads the recorder through it
    // until the hooks are removed at the end.
    RecordingListPrint& print = *hooks;
    installOutputHooks(std::move(hooks));
    whileShown([] {
        TFindForm* form = findForm();
        ASSERT_TRUE(form);
        EXPECT_FALSE(form->PrintBtn->isEnabled()) << "nothing to print before a search";
        QTest::keyClicks(form->SeekCombo->lineEdit(), QStringLiteral("keller"));
        QTest::keyClick(form->SeekCombo->lineEdit(), Qt::Key_Return);
        ASSERT_TRUE(form->PrintBtn->isEnabled());
        form->PrintBtn->click();
    });
    // Shown again after the print, with the same hits: a hit is chosen there.
    QTimer again;
    // The dialog disappears for the print and returns at a moment the test can't know, so a
    // repeating timer looks for it instead of a single shot.
    again.setInterval(10);
    QObject::connect(&again, &QTimer::timeout, [&again, &print] {
        TFindForm* form = findForm();
        // Before the print the dialog is visible too, so visibility alone is not enough: a list
        // must have been printed and the dialog be back. Otherwise the next tick tries again.
        if (print.printed.isEmpty() || !form || !form->isVisible()) return;
        // Stopped before the double-click, so that no later tick chooses a second time.
        again.stop();
        EXPECT_EQ(form->hits().size(), 2u);
        clickRow(form->Grid, 2, true);
    });
    again.start();
    EXPECT_TRUE(showExtendedSearch(services));
    EXPECT_EQ(host.current, pgPersons);
    ASSERT_EQ(print.printed.size(), 1);
    EXPECT_FALSE(print.dialogVisibleMeanwhile) << "the print window is not blocked by the search";
    const QList<QStringList>& rows = print.printed.first();
    // The title row and the two hits.
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0], (QStringList{SeekUnit::GetText(1), UnitCV100::GetText(2), SeekUnit::GetText(3)}));
    EXPECT_EQ(rows[1].value(1), QStringLiteral("Nord 1"));
    EXPECT_EQ(rows[1].value(2), QStringLiteral("Nord 1 Keller")) << "the found-at text in one line";
    EXPECT_EQ(rows[2].value(1), QStringLiteral("Kellermann"));
    EXPECT_TRUE(print.titles.first().endsWith(QStringLiteral(": keller")));
    // The hooks outlive the test body, so the recorder is taken out before other tests print.
    installOutputHooks(nullptr);
}

// ---------------------------------------------------------------------------------------------
// The record picker

TEST(PickerRowsTest, IdTextsAndRows) {
    // Each digit missing from three is replaced by two blanks: 5 lacks two and gets four blanks,
    // 42 lacks one and gets two, 123 gets none. Longer IDs stay as they are.
    EXPECT_EQ(pickIdText(5), QStringLiteral("    5"));
    EXPECT_EQ(pickIdText(42), QStringLiteral("  42"));
    EXPECT_EQ(pickIdText(123), QStringLiteral("123"));
    EXPECT_EQ(pickIdText(5000000000LL), QStringLiteral("5000000000")) << "64-bit IDs";
    const TPickRows rows = pickRowsFromList({{QStringLiteral("Haus"), 42}, {QStringLiteral("Anbau"), 7}});
    EXPECT_EQ(rows.firstTitle, QStringLiteral(" ID"));
    EXPECT_EQ(rows.secondTitle, QStringLiteral(" Name"));
    // The list's order is kept, 42 before 7, and each row carries its plain ID beside the padded
    // text.
    EXPECT_EQ(rows.rows, (std::vector<TPickRow>{{QStringLiteral("  42"), QStringLiteral(" Haus"), 42},
                                                {QStringLiteral("    7"), QStringLiteral(" Anbau"), 7}}));
}

class PickerTest : public ShellServicesFixture {};

TEST_F(PickerTest, DoorsOfOneFloor) {
    const int64_t house = item(rcBuilding, {{"n", "Haus"}});
    // Created before T01, so the expected order below comes from the names and not from the order
    // of creation.
    const int64_t b = item(rcDoor, {{"n", "T02"}, {"flr", "EG"}, {"romn", " 12 "}, {"rom", "Flur"}});
    const int64_t a = item(rcDoor, {{"n", "T01"}, {"flr", "EG"}});
    const int64_t upstairs = item(rcDoor, {{"n", "T10"}, {"flr", "OG"}});
    const int64_t elsewhere = item(rcDoor, {{"n", "T03"}, {"flr", "EG"}});
    // Each door left out of the result fails one condition: T10 is linked to the house but on
    // another floor, T03 is on the right floor but not linked.
    for (const int64_t d : {a, b, upstairs}) link(d, house);
    (void)elsewhere;
    const TPickRows rows = doorOnFloorRows(house, QStringLiteral("EG"));
    EXPECT_EQ(rows.secondTitle, QStringLiteral(" Raum"));
    EXPECT_EQ(rows.rows, (std::vector<TPickRow>{{QStringLiteral("T01"), QStringLiteral(" "), a},
                                                {QStringLiteral("T02"), QStringLiteral(" 12  Flur"), b}}));
    EXPECT_TRUE(doorOnFloorRows(house, QStringLiteral("eg")).rows.empty()) << "the floor text exactly";
    EXPECT_EQ(pickFromRows(TPickRows{}, false), 0) << "no rows: nothing is shown";
    EXPECT_EQ(objectSelWin(), nullptr);
    // A floor without doors shows its empty list; the answer is 0 even after OK.
    int shownRows = -1;
    whileShown([&] {
        TObjectSelWin* win = objectSelWin();
        ASSERT_TRUE(win);
        shownRows = win->Grid->model()->rowCount();
        // Accepts the dialog directly, without a chosen row.
        win->accept();
    });
    EXPECT_EQ(pickDoorOnFloor(house, QStringLiteral("DG")), 0);
    EXPECT_EQ(shownRows, 2) << "the title row and one empty row";
}

TEST_F(PickerTest, EnterConfirmsOnlyAfterARowWasChosen) {
    // The second ID doesn't fit in 32 bits, so choosing it shows that the answer comes back whole.
    const TChoiceList list{{QStringLiteral("Haus"), 42}, {QStringLiteral("Anbau"), 5000000000LL}};
    bool stillOpenAfterEnter = false;
    whileShown([&] {
        TObjectSelWin* win = objectSelWin();
        ASSERT_TRUE(win);
        EXPECT_FALSE(win->OkBtn->isEnabled());
        EXPECT_TRUE(win->AllBtn->isEnabled());
        QTest::keyClick(win->Grid, Qt::Key_Return);
        // Noted inside the loop, since the window is closed by the time the test can check it.
        stillOpenAfterEnter = win->isVisible();
        clickRow(win->Grid, 2);
        EXPECT_TRUE(win->OkBtn->isEnabled());
        QTest::keyClick(win->Grid, Qt::Key_Return);
    });
    EXPECT_EQ(pickFromList(list, true), 5000000000LL);
    EXPECT_TRUE(stillOpenAfterEnter);

    whileShown([] { objectSelWin()->AllBtn->click(); });
    EXPECT_EQ(pickFromList(list, true), kPickedAll);
    whileShown([] {
        EXPECT_FALSE(objectSelWin()->AllBtn->isEnabled());
        clickRow(objectSelWin()->Grid, 1);
        // A row is chosen at this point, yet cancelling still answers 0.
        objectSelWin()->ESCBtn->click();
    });
    EXPECT_EQ(pickFromList(list, false), 0);
    whileShown([] { clickRow(objectSelWin()->Grid, 1, true); });
    EXPECT_EQ(pickFromList(list, false), 42);
    // No whileShown is armed here: an empty list has to answer at once, even with the choice of
    // all allowed, or the test would hang.
    EXPECT_EQ(pickFromList({}, true), 0);
}

TEST_F(PickerTest, BuildingsByName) {
    const int64_t z = item(rcBuilding, {{"n", "Zentrale"}});
    const int64_t a = item(rcBuilding, {{"n", "Anbau"}});
    // "Alt" would sort before "Anbau", so a deleted building that slipped into the list would
    // shift both rows.
    db().deleteItem(item(rcBuilding, {{"n", "Alt"}}));
    std::vector<int64_t> shownIds;
    whileShown([&] {
        TObjectSelWin* win = objectSelWin();
        // Starts at 1 to pass over the title row; rowObject gives the record ID behind a row.
        for (int row = 1; row < win->grid().rowCount(); ++row) shownIds.push_back(win->grid().rowObject(row));
        clickRow(win->Grid, 2);
        win->OkBtn->click();
    });
    EXPECT_EQ(pickBuilding(), z);
    EXPECT_EQ(shownIds, (std::vector<int64_t>{a, z}));
}

// ---------------------------------------------------------------------------------------------
// The info window

class InfoWindowTest : public ShellServicesFixture {
protected:
    void TearDown() override {
        // The opener set by a test refers to that test's local list, which is gone by now, so it
        // must not stay installed.
        setUrlOpener({});
        ShellServicesFixture::TearDown();
    }
};

TEST_F(InfoWindowTest, CountsAndFolders) {
    EXPECT_EQ(infoWindowCounts(), (TInfoCounts{0, 0, 0}));
    item(rcDoor);
    item(rcDoor);
    item(rcKey);
    db().deleteItem(item(rcKey));
    item(rcPerson);
    // Doors, keys and persons in this order; the deleted key is not counted.
    EXPECT_EQ(infoWindowCounts(), (TInfoCounts{2, 1, 1}));

    QStringList opened;
    // Notes the target in place of opening a folder on the desktop.
    setUrlOpener([&](const QString& target, bool) {
        opened << target;
        return true;
    });
    TContactForm form;
    form.fill();
    EXPECT_EQ(form.DoorsCountLabel->text(), QStringLiteral("2"));
    EXPECT_EQ(form.KeysCountLabel->text(), QStringLiteral("1"));
    EXPECT_TRUE(form.VersionLabel->text().endsWith(QStringLiteral(": 2025-09")));
    EXPECT_TRUE(form.ProductLabel->text().endsWith(QStringLiteral(" 2025")));
    EXPECT_EQ(form.PgmDirEd->text(), PgmSet().ExePath);

    form.DataDirEd->setText(QStringLiteral("relative/data"));
    form.OpenDataFolderBtn->click();
    EXPECT_TRUE(opened.isEmpty()) << "only a full path is opened";
    form.DataDirEd->setText(QStringLiteral(" /srv/clavora/ "));
    form.OpenDataFolderBtn->click();
    // The blanks around the path and the slash at its end are removed before it is opened.
    EXPECT_EQ(opened, (QStringList{QStringLiteral("/srv/clavora")}));

    form.copyMail1->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), UnitCV100::GetText(68));
}

TEST_F(InfoWindowTest, WithoutDatabaseTheCountsAreZero) {
    (void)db().closeDB();
    EXPECT_EQ(infoWindowCounts(), (TInfoCounts{0, 0, 0}));
    whileShown([] {
        // Looks through the top-level widgets for the visible form, as showInfoWindow hands none
        // out.
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* form = qobject_cast<TContactForm*>(w); form && form->isVisible()) {
                EXPECT_EQ(form->PersonsCountLabel->text(), QStringLiteral("0"));
                // Ends the dialog; without this click showInfoWindow would not return.
                form->Button1->click();
            }
        }
    });
    showInfoWindow();
}

} // namespace
} // namespace clavora::test
