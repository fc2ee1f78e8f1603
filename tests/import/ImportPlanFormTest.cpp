// The locking-plan import window: its caption, the colours of the selected cell, where its file
// dialogs start, and the range-definition dialog that keeps its radio buttons between showings.
#include "import/ImportPlanUnit.h"

#include "PlanImportFixture.h"
#include "PlanSheetFixture.h"
#include "import/ImportPlanDefUnit.h"
#include "import/PlanImportSessionUnit.h"
#include "output/ExcelUnit.h"
#include "foundation/ProcessUtilsUnit.h"
#include "shell/UnitCV100WinFiles.h"

#include <QApplication>
#include <QAction>
#include <QImage>
#include <QMainWindow>
#include <QRadioButton>
#include <QTableView>
#include <QTimer>

namespace clavora::test {
namespace {

class ImportPlanFormTest : public PlanImportFixture {
protected:
    void SetUp() override {
        PlanImportFixture::SetUp();
        PgmSet().PgmFolder = sourceRootDir() + QLatin1Char('/');
        // The vocabulary has to be loaded before the sheet is written, because the sheet is built
        // from it.
        ASSERT_TRUE(loadLockingPlanVocabulary());
        planFile = dir.filePath(QStringLiteral("plan.xlsx"));
        ASSERT_TRUE(writeSheetFile(sixDoorPlanSheet(lockingPlanVocabulary()), planFile, sfByExtension,
                                   QStringLiteral("Plan"))
                        .ok);
    }
    ScopedPgmSet pgmSet;
    QString planFile;
};

TEST_F(ImportPlanFormTest, CaptionSelectedCellAndDialogStarts) {
    TImportPlanForm w;
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Schlie\u00DFplan importieren")) << "no leading blank";

    // Collects dialogStart() at the moment each dialog would open, so the list follows the order
    // of the clicks.
    QStringList starts;
    // Stands in for the file dialog and picks the plan, so the first open click really loads it.
    w.chooseOpenFile = [&](const QString&, const QString&) {
        starts << w.dialogStart();
        return planFile;
    };
    // An empty name means the user cancelled: nothing is saved and the remembered paths stay as
    // they are.
    w.chooseSaveFile = [&](const QString&, const QString&) {
        starts << w.dialogStart();
        return QString();
    };
    planDefinitions().LastSheetFile = dir.filePath(QStringLiteral("earlier.xlsx"));
    planDefinitions().LastDefFile = dir.filePath(QStringLiteral("defs/plan.pis"));
    w.openBtnClick();
    w.saveTableAsClick();
    w.saveDefsAsClick();
    // From here on opening is cancelled too, so the last two clicks only report where they would
    // start.
    w.chooseOpenFile = [&](const QString&, const QString&) {
        starts << w.dialogStart();
        return QString();
    };
    w.loadDefsClick();
    w.openBtnClick();
    // The first open starts at the remembered sheet. Saving the table then proposes the opened
    // plan.xlsx as plan.csv, both definition dialogs start at the remembered definition file, and
    // the second open starts at the plan, which has replaced earlier.xlsx.
    EXPECT_EQ(starts,
              QStringList({dir.filePath(QStringLiteral("earlier.xlsx")),
                           dir.filePath(QStringLiteral("plan.csv")), dir.filePath(QStringLiteral("defs/plan.pis")),
                           dir.filePath(QStringLiteral("defs/plan.pis")), planFile}));

    // The selected cell: white text on $C56A31, over the colour of a data cell.
    w.resize(900, 600);
    w.show();
    const int32_t row = w.session().plan.FirstDataRow;
    ASSERT_GT(row, 0);
    w.setCurrentGridCell(2, row);
    const QModelIndex index = w.Grid->currentIndex();
    ASSERT_TRUE(index.isValid());
    const QRect cell = w.Grid->visualRect(index);
    const QImage image = w.Grid->viewport()->grab().toImage();
    // $C56A31 lists blue, green, red, while QColor takes red first, hence 0x31, 0x6A, 0xC5. The
    // pixel lies two in from the right edge to keep clear of the cell's text.
    EXPECT_EQ(image.pixelColor(cell.right() - 2, cell.center().y()), QColor(0x31, 0x6A, 0xC5));
    w.hide();
}

// F1 opens the manual's page below the maker's web address, through the opener that honours a
// block on internet links; minimising the window minimises the whole program.
TEST_F(ImportPlanFormTest, HelpOpensTheManualPageAndMinimisingTakesTheProgram) {
    QMainWindow main;
    TImportPlanForm w(&main);
    // With links blocked no browser starts; the address ends up in the last message, where the
    // test can read it.
    gWebLinksEnabled() = false;
    w.action("HelpPage1")->trigger();
    EXPECT_TRUE(lastMessage().endsWith(QStringLiteral("https://clavora.example.org/schliessplan-erfassen.html")))
        << lastMessage().toStdString();
    EXPECT_EQ(w.action("HelpPage1")->shortcut(), QKeySequence(Qt::Key_F1));

    main.show();
    w.show();
    // Only the form is minimised here, so the state of main must come from the form passing it on
    // to its parent.
    w.setWindowState(Qt::WindowMinimized);
    EXPECT_TRUE(main.isMinimized());
}

TEST_F(ImportPlanFormTest, TheRangeDialogKeepsItsRadioButtons) {
    QWidget owner;
    TIndiDefList definitions;
    std::vector<TImportPlanDefForm*> seen;
    for (int showing = 0; showing < 2; ++showing) {
        // The dialog call blocks until it closes, so the timer is queued beforehand and fires
        // inside the dialog's own event loop.
        QTimer::singleShot(0, &owner, [&] {
            auto* d = qobject_cast<TImportPlanDefForm*>(QApplication::activeModalWidget());
            ASSERT_NE(d, nullptr);
            seen.push_back(d);
            // Set in the first showing only, so a checked button in the second must come from the
            // kept dialog. It survives even though the dialog was rejected.
            if (seen.size() == 1) d->NothingRadio->setChecked(true);
            d->reject();
        });
        EXPECT_FALSE(runRangeDefinitionDialog(&owner, 2, 3, QStringLiteral("T\u00FCr"), definitions));
    }
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], seen[1]) << "made once";
    EXPECT_TRUE(seen[1]->NothingRadio->isChecked()) << "the choice of the last showing";
}

} // namespace
} // namespace clavora::test
