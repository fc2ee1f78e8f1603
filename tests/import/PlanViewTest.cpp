// The locking-plan window over a small key system: the go-to buttons and their answers, the
// column menu and the stored column code, the options, the go-to commands and their messages,
// and the window in English.
#include "import/PlanUnit.h"

#include "PlanViewFixture.h"
#include "domain/UnitCV100KeySystems.h"
#include "domain/UserAuthUnit.h"
#include "output/ExcelUnit.h"
#include "output/OutputHooksInstallUnit.h"
#include "shell/BasicsWinUnit.h"
#include "support/LngFormTestSupport.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace clavora::test {
namespace {

// The tests open the plan window through open, work in the live form inside a callback and judge
// the rest once the window is gone: the answer it closed with, the stored column code or the
// exported sheet. The fixture supplies the database, the temporary folder and the ids of the
// doors, cylinders and keys. Cells are looked up through the form's matrix by these ids, because
// columns and rows move when options change. Positions are given as column first, then row.
class PlanViewTest : public PlanViewFixture {
protected:
    void SetUp() override {
        PlanViewFixture::SetUp();
        loadKeySystemNames();
    }
    // Opens the view, lets act work in it and answers what it closed with.
    static int64_t open(const std::function<void(TPlanForm&)>& act) {
        // A form still visible after act answers 0, so tests that only look at the window drop the
        // value. A button that closed the form has hidden it, and its result is passed on.
        return showPlanView([&](TPlanForm& f) {
            act(f);
            return f.isVisible() ? 0 : f.result();
        });
    }
};

TEST_F(PlanViewTest, GotoButtonsCloseWithTheItemOfTheCurrentCell) {
    struct Case {
        const char* button;
        int64_t expected;
    };
    // One cell carries three ids: the door and the cylinder of its row and the key of its column.
    // The button pressed picks which one comes back; EscBtn gives none of them.
    const Case cases[] = {{"GotoDoorBtn", entrance}, {"GotoCylBtn", central}, {"GotoKeyBtn", house1}, {"EscBtn", 0}};
    for (const Case& c : cases) {
        const int64_t got = open([&](TPlanForm& f) {
            // A click on the cell of the key in the entrance's row.
            const QRect cell = f.Grid->cellRect(f.matrix().columnOfKey(house1), f.matrix().rowOfCylinder(central));
            // An id without a column or row would leave no cell to click. The ASSERT leaves only
            // the callback, so the window then answers 0 and the comparison after it still runs.
            ASSERT_FALSE(cell.isEmpty());
            QTest::mouseClick(f.Grid->viewport(), Qt::LeftButton, {}, cell.center());
            EXPECT_TRUE(f.GotoDoorBtn->isEnabled());
            QTest::mouseClick(f.findChild<QPushButton*>(QString::fromLatin1(c.button)), Qt::LeftButton);
        });
        EXPECT_EQ(got, c.expected) << c.button;
    }
    // The go-to buttons are off on header cells; the choice survives a rebuild.
    (void)open([&](TPlanForm& f) {
        // Column 0, row 1 lies in the header: key captions fill rows 0 and 1, and the column
        // titles stand in row 2.
        f.setCurrentCell(0, 1);
        EXPECT_FALSE(f.GotoDoorBtn->isEnabled());
        EXPECT_FALSE(f.GotoKeyBtn->isEnabled());
        f.setCurrentCell(f.matrix().columnOfKey(house1), f.matrix().rowOfCylinder(central));
        // Checking this box adds key columns and so may shift house1. The check below therefore
        // compares ids, not the position set before.
        f.ESKeysCheck->setChecked(true);
        EXPECT_EQ(f.targets(), (TPlanTargets{entrance, central, house1}));
        EXPECT_TRUE(f.GotoCylBtn->isEnabled());
    });
}

TEST_F(PlanViewTest, ColumnChoiceFollowsTheSettingsRecord) {
    ASSERT_TRUE(db().setIniValueAndSave(0, "PlanView", "AB;older"));
    (void)open([&](TPlanForm& f) {
        EXPECT_EQ(f.matrix().columnOf[pcDoor], 1) << "only the part before ';' counts";
        // -1 stands for a column that is not shown.
        EXPECT_EQ(f.matrix().columnOf[pcCylinder], -1);
        EXPECT_TRUE(f.action("ViewDoor1")->isChecked());
        f.action("ViewRoomNr1")->trigger();
        EXPECT_EQ(f.matrix().columnOf[pcRoomNumber], 2);
        f.action("SortDoor1")->trigger();
        EXPECT_TRUE(f.action("SortDoor1")->isChecked());
        EXPECT_EQ(f.matrix().rows.back().Door, 0) << "rows without door last";
    });
    (void)db().reloadDB();
    // The database was reloaded just before, so this value comes from the stored record. The two
    // actions turned AB into ABMK, and the part after the semicolon is gone. The next line checks
    // the copy held by the program.
    EXPECT_EQ(db().getIniValue(0, "PlanView"), "ABMK");
    EXPECT_EQ(planViewCodeInMemory(), "ABMK");
    // The choice holds for the run; the window of the next opening shows it.
    (void)open([&](TPlanForm& f) { EXPECT_EQ(f.matrix().columnOf[pcRoomNumber], 2); });
}

TEST_F(PlanViewTest, OptionsAndGotoCommands) {
    (void)open([&](TPlanForm& f) {
        EXPECT_GE(f.matrix().columnOfKey(unused), 0);
        f.UnusedKeysCheck->setChecked(false);
        EXPECT_EQ(f.matrix().columnOfKey(unused), -1) << "key columns without marks go";
        f.UnusedKeysCheck->setChecked(true);
        EXPECT_GE(f.matrix().columnOfKey(unused), 0);

        // The key single has a column only while ESKeysCheck is on, so this refusal must be tested
        // before the box is checked. Each message is compared right after its command, before
        // another can take its place.
        EXPECT_FALSE(f.gotoKeyColumn(single));
        EXPECT_EQ(lastMessage(), PlanUnit::GetText(11));
        f.ESKeysCheck->setChecked(true);
        EXPECT_TRUE(f.gotoKeyColumn(single));
        EXPECT_EQ(f.matrix().grid.currentCol(), f.matrix().columnOfKey(single));
        EXPECT_FALSE(f.gotoCylinderRow(foreignCyl));
        EXPECT_EQ(lastMessage(), PlanUnit::GetText(12));

        f.action("CoLocking1")->trigger();
        EXPECT_EQ(lastMessage(), PlanUnit::GetText(13));
        f.action("Central1")->trigger();
        EXPECT_EQ(f.matrix().grid.currentRow(), f.matrix().rowOfCylinder(central));
        EXPECT_EQ(f.targets().cylinder, central);

        // A key system without records: the panel says so.
        f.KeysystemCombo->setCurrentIndex(f.KeysystemCombo->findData(3));
        // The combo entry is found by its data, the number of the key system, not by its position.
        // Number 1 is chosen again afterwards because the building filter below needs rows.
        EXPECT_TRUE(f.noResultsPanel->isVisible());
        EXPECT_EQ(f.noResultsPanel->text(), PlanUnit::GetText(4));
        EXPECT_FALSE(f.GotoKeyBtn->isEnabled());
        f.KeysystemCombo->setCurrentIndex(f.KeysystemCombo->findData(1));
        EXPECT_FALSE(f.noResultsPanel->isVisible());
        // A building limits the rows to its doors.
        f.HouseCombo->setCurrentIndex(f.HouseCombo->findData(QVariant::fromValue<qlonglong>(other)));
        // An ASSERT, because front() on an empty list is undefined.
        ASSERT_EQ(f.matrix().rows.size(), 1u);
        EXPECT_EQ(f.matrix().rows.front().Door, store);
    });
}

TEST_F(PlanViewTest, ExportWritesTheWholeGrid) {
    installOutputHooks();
    userAuth().setAll(UaYesAll);
    const QString file = dir.path() + QStringLiteral("/Plan.xlsx");
    // The click on the export button does not return while the file dialog is open. The timer
    // therefore looks for the dialog every 10 ms from within the dialog's own event loop, and it
    // has to be started before the click.
    QTimer answer;
    answer.setInterval(10);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (auto* d = qobject_cast<QFileDialog*>(openCommonDialog())) {
            // Stopped first, so that no later tick answers the dialog a second time.
            answer.stop();
            d->selectFile(file);
            // accept() is protected in QFileDialog but public in QDialog, hence the cast.
            static_cast<QDialog*>(d)->accept();
        }
    });
    TPlanMatrix shown;
    (void)open([&](TPlanForm& f) {
        answer.start();
        QTest::mouseClick(f.ExportBtn, Qt::LeftButton);
        // Copied, so that the positions can still be looked up after the window has closed.
        shown = f.matrix();
    });
    const TSheetReadResult read = readSpreadsheetFile(file);
    ASSERT_TRUE(read.ok) << read.error.toStdString();
    EXPECT_EQ(read.sheet.text(0, 2), u"Pos");
    // The sheet keeps the column and row numbers of the grid, so the matrix positions serve for
    // reading it.
    const int keyCol = shown.columnOfKey(house1);
    const int row = shown.rowOfCylinder(central);
    EXPECT_EQ(read.sheet.text(keyCol, 1), u"HS1");
    EXPECT_EQ(read.sheet.text(keyCol, 0), u"4");
    EXPECT_EQ(read.sheet.text(keyCol, row), u"Z");
    EXPECT_EQ(read.sheet.text(shown.columnOf[pcCylinder], row), u"Z-Haupt");
}

TEST_F(PlanViewTest, WindowSpeaksEnglish) {
    TEnglishProgram english;
    ASSERT_TRUE(english.loaded());
    (void)open([&](TPlanForm& f) {
        EXPECT_EQ(germanTextsLeft(&f), "");
        EXPECT_EQ(f.windowTitle(), u" Locking plan");
        EXPECT_EQ(f.matrix().grid.cell(0, 2), u" Pos");
        // The ampersand marks the shortcut letter; it is removed so that only the wording counts.
        EXPECT_EQ(f.action("Search1")->text().remove(u'&'), u"Search ...");
        f.action("CoLocking1")->trigger();
        EXPECT_EQ(lastMessage(), u"No co-locking was found in this view.");
    });
}

} // namespace
} // namespace clavora::test
