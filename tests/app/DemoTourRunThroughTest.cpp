// The demo tour in the real main window: a new data folder gets demo data at the first step,
// the tour runs to its end, a language change shows the step again in the new language, the
// persons page's box is put back, and nothing of the demo reaches any file of the data folder
// (database, change journal and its month snapshot, year journal, settings).
#include "admin/AdminHooksInstallUnit.h"
#include "admin/DemoDataUnit.h"
#include "admin/DemoTourUnit.h"
#include "app/RunThroughFixture.h"
#include "handover/FrameHistoryUnit.h"
#include "handover/FrameKeysUnit.h"
#include "handover/FrameTransferUnit.h"
#include "support/FolderDigest.h"
#include "support/LngTestSupport.h"
#include "support/TestPaths.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>

namespace clavora::test {
namespace {

class DemoTourRunThrough : public AdminRunThroughFixture {
protected:
    void SetUp() override {
        AdminRunThroughFixture::SetUp();
        PgmSet().PgmFolder = sourceRootDir() + QLatin1Char('/');
    }
    void TearDown() override {
        freeDemoTour();
        resetDemoTourTexts();
        AdminRunThroughFixture::TearDown();
    }
    void registerPages() override {
        RunThroughFixture::registerPages();
        registerHandoverPages();
        registerKeysPage();
        registerTransferPage();
    }
    ScopedPgmParams params{{QStringLiteral("datapath=") + dir.path(), QStringLiteral("window=small")}};
};

TEST_F(DemoTourRunThrough, NewDatabaseGetsDemoDataTheTourRunsToItsEndAndNothingIsSaved) {
    ASSERT_NO_FATAL_FAILURE(startLoggedIn());
    ASSERT_NE(LoadLngFile(GlobalLngEnv(), programLanguageFile()), nullptr);
    ASSERT_TRUE(form()->retextAll(kLangGerman));
    // Only the lock, the queue of waiting journal lines and the run's own lock file may change
    // while the program runs.
    const QRegularExpression runFiles(QStringLiteral("\\.wp[fq]$|(^|/)~run-[^/]*\\.lck$"));
    (void)historyLog().flushAll(true, true);
    const QStringList filesBefore = folderDigest(dir.path(), runFiles);

    form()->runMenuCommand(QStringLiteral("DemoTour1"));
    TDemoTour* tour = demoTour();
    ASSERT_NE(tour, nullptr);
    EXPECT_TRUE(tour->panelShown());
    EXPECT_EQ(tour->step(), 1);
    EXPECT_TRUE(tour->textLines().value(0).startsWith(QStringLiteral("Willkommen")))
        << tour->textLines().join(QLatin1Char('|')).toStdString() << " / "
        << PgmSet().PgmFolder.toStdString();
    EXPECT_FALSE(tour->framed());

    tour->NextBtn->click(); // step 1: keys page, demo data
    EXPECT_EQ(form()->currentPage(), pgKeys);
    EXPECT_TRUE(isDemoDatabase());
    TItemList keys, persons;
    db().fillActiveItemsOfClass(rcKey, keys);
    db().fillActiveItemsOfClass(rcPerson, persons);
    EXPECT_GT(keys.count(), 0);
    EXPECT_LE(keys.count(), 15);
    EXPECT_GT(persons.count(), 0);

    tour->NextBtn->click(); // step 2: the list framed
    EXPECT_TRUE(tour->framed());
    const QRect panel = tour->panelGeometry();
    EXPECT_LE(std::abs(panel.center().x() - form()->width() / 2), 1) << "centred";
    QWidget* list = form()->pageFrame(pgKeys)->widget()->findChild<QWidget*>(QStringLiteral("ListingFrame"));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(tour->framedArea().topLeft(), list->mapTo(form(), QPoint(0, 0)));

    // Resizing keeps the panel centred and the frame on its target.
    form()->resize(form()->width() + 120, form()->height() + 60);
    QCoreApplication::processEvents();
    EXPECT_LE(std::abs(tour->panelGeometry().center().x() - form()->width() / 2), 1);
    EXPECT_EQ(tour->framedArea().topLeft(), list->mapTo(form(), QPoint(0, 0)));

    while (tour->step() < 6) tour->NextBtn->click();
    // Step 5 shown; the language changes: step 5 again, in English.
    const QStringList german = tour->textLines();
    ASSERT_TRUE(form()->retextAll(kLangEnglish));
    EXPECT_EQ(tour->step(), 6);
    EXPECT_NE(tour->textLines(), german);
    EXPECT_TRUE(tour->textLines().value(0).startsWith(QStringLiteral("Here the issue")));
    EXPECT_EQ(tour->EndBtn->text(), QStringLiteral("End tour"));

    QCheckBox* allDoors =
        form()->pageFrame(pgPersons)->widget()->findChild<QCheckBox*>(QStringLiteral("ShowAllDoorsCheck"));
    ASSERT_NE(allDoors, nullptr);
    const bool allDoorsBefore = allDoors->isChecked();
    while (tour->step() < 9) tour->NextBtn->click();
    EXPECT_EQ(form()->currentPage(), pgPersons);
    EXPECT_TRUE(allDoors->isChecked()) << "ticked for step 8";
    while (tour->step() < kDemoTourSteps) tour->NextBtn->click();
    EXPECT_EQ(tour->step(), kDemoTourSteps);
    EXPECT_TRUE(tour->panelShown()) << "the closing text";
    EXPECT_FALSE(tour->NextBtn->isEnabled());
    EXPECT_TRUE(tour->EndBtn->isDefault());
    EXPECT_EQ(allDoors->isChecked(), allDoorsBefore) << "put back at the end";
    EXPECT_TRUE(lastMessage().size() > 0) << "the demo state was told";
    tour->EndBtn->click();
    EXPECT_FALSE(tour->panelShown());
    (void)historyLog().flushAll(true, true);
    const QStringList filesAfterTour = folderDigest(dir.path(), runFiles);
    EXPECT_EQ(filesAfterTour.join(u'\n').toStdString(), filesBefore.join(u'\n').toStdString());

    // The demo never reaches a file, not even when the program ends.
    closeProgram();
    const QStringList filesAfterEnd = folderDigest(dir.path(), runFiles);
    EXPECT_EQ(filesAfterEnd.join(u'\n').toStdString(), filesBefore.join(u'\n').toStdString());
    TMiniDB fresh;
    ASSERT_TRUE(fresh.openDB(dir.path(), QStringLiteral("Data"), "Clavora"));
    TItemList storedKeys, storedPersons;
    fresh.fillActiveItemsOfClass(rcKey, storedKeys);
    fresh.fillActiveItemsOfClass(rcPerson, storedPersons);
    EXPECT_EQ(storedKeys.count(), 0);
    EXPECT_EQ(storedPersons.count(), 0);
}

// Each step between the welcome and the end frames what its text speaks of (the page, the
// tabs, the menu included); the cylinders step shows a cylinder; Esc ends the tour.
TEST_F(DemoTourRunThrough, EveryStepFramesItsAreaAndEscEndsTheTour) {
    ASSERT_NO_FATAL_FAILURE(startLoggedIn());
    ASSERT_NE(LoadLngFile(GlobalLngEnv(), programLanguageFile()), nullptr);
    ASSERT_TRUE(form()->retextAll(kLangEnglish));
    form()->runMenuCommand(QStringLiteral("DemoTour1"));
    TDemoTour* tour = demoTour();
    ASSERT_NE(tour, nullptr);
    EXPECT_FALSE(tour->framed()) << "the welcome frames nothing";
    for (int step = 1; step <= 12; ++step) {
        tour->NextBtn->click();
        ASSERT_EQ(tour->step(), step + 1);
        EXPECT_TRUE(tour->framed()) << "step " << step;
        EXPECT_GT(tour->framedArea().width(), 0) << "step " << step;
        EXPECT_GT(tour->framedArea().height(), 0) << "step " << step;
        // Every bar inside the window, the menu bar's frame too.
        const QRect window(QPoint(0, 0), form()->size());
        for (const QFrame* bar : tour->FrameBars)
            EXPECT_TRUE(window.contains(bar->geometry())) << "step " << step << ": " << bar->geometry().x() << ","
                                                          << bar->geometry().y();
        // A bar crossing the panel lies behind it: the text is never cut.
        const QObjectList order = form()->children();
        for (const QFrame* bar : tour->FrameBars) {
            if (bar->geometry().intersects(tour->Panel->geometry())) {
                EXPECT_GT(order.indexOf(tour->Panel), order.indexOf(bar)) << "step " << step;
            }
        }
        if (step == 11) {
            TPageFrame* cylinders = form()->pageFrame(pgCylinders);
            ASSERT_NE(cylinders, nullptr);
            EXPECT_NE(cylinders->currentItem(), 0) << "a cylinder is shown";
        }
    }
    ASSERT_TRUE(tour->panelShown());
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    QTest::keyClick(focus, Qt::Key_Escape);
    EXPECT_FALSE(tour->panelShown()) << "Esc ended the tour";
    EXPECT_FALSE(tour->framed());
}

} // namespace
} // namespace clavora::test
