// The locking-plan import reached from the real main window's menu: a plan sheet loaded,
// recognised, continued to the options and imported; a range definition made through the
// grid's context menu and kept in the data folder; a tilted grid that keeps Import disabled
// until it is recognised again; the window in English.
#include "app/MenuLetters.h"
#include "app/RunThroughFixture.h"
#include "domain/UserAuthUnit.h"
#include "foundation/ProcessUtilsUnit.h"
#include "import/ImportHooksInstallUnit.h"
#include "import/ImportPlanDefUnit.h"
#include "import/ImportPlanUnit.h"
#include "import/PlanSheetFixture.h"
#include "support/FolderDigest.h"
#include "support/LngTestSupport.h"
#include "support/LoginTestSupport.h"
#include "support/TestPaths.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace clavora::test {
namespace {

class LockingPlanImportRunThrough : public RunThroughFixture {
protected:
    void SetUp() override {
        RunThroughFixture::SetUp();
        m_oldPgm = PgmSet().PgmFolder;
        PgmSet().PgmFolder = sourceRootDir() + u'/';
        installImportHooks();
        ASSERT_TRUE(words.load(TPlanVocabulary::filePath(sourceRootDir())));
        words.setLanguage(kLangGerman);
        planFile = dir.filePath(QStringLiteral("plan.xlsx"));
        ASSERT_TRUE(writeSheetFile(sixDoorPlanSheet(words), planFile, sfByExtension, QStringLiteral("Plan")).ok);
    }
    void TearDown() override {
        freePlanImportForm();
        installImportHooks(nullptr);
        PgmSet().PgmFolder = m_oldPgm;
        RunThroughFixture::TearDown();
    }
    void start() {
        ASSERT_NO_FATAL_FAILURE(startAsAdmin());
        // The plan's header words are German.
        ASSERT_NE(LoadLngFile(GlobalLngEnv(), programLanguageFile()), nullptr);
        GlobalLngEnv()->setLanguage(kLangGerman, kLangEnglish);
    }
    void withPlanWindow(const std::function<void(TImportPlanForm&)>& inside) {
        withModalWindow<TImportPlanForm>("ImportPlan1", inside);
    }
    void loadPlan(TImportPlanForm& w) {
        w.chooseOpenFile = [this](const QString&, const QString&) { return planFile; };
        QTest::mouseClick(w.OpenBtn, Qt::LeftButton);
    }
    int32_t activeCount(int cls) {
        (void)db().reloadDB();
        return db().countActiveItemsOfClass(cls);
    }

    TPlanVocabulary words;
    QString planFile;
    QString m_oldPgm;
};

TEST_F(LockingPlanImportRunThrough, APlanIsImportedFromTheMainMenu) {
    start();
    withPlanWindow([&](TImportPlanForm& w) {
        EXPECT_FALSE(form()->isVisible()) << "the main window steps aside";
        EXPECT_EQ(w.InfoLabel->text(), ImportPlanUnit::GetText(4));
        EXPECT_FALSE(w.ImportBtn->isEnabled());
        loadPlan(w);
        EXPECT_EQ(w.Grid->model()->rowCount(), 10);
        EXPECT_EQ(w.Grid->model()->headerData(10, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("K"));
        // The matrix cell's hint names its role.
        EXPECT_TRUE(w.Grid->model()->index(4, 10).data(Qt::ToolTipRole).toString().contains(QStringLiteral("Matrix")));
        EXPECT_TRUE(w.ContinueBtn->isVisible());
        EXPECT_FALSE(w.ImportBtnPanel->isVisible());
        QTest::mouseClick(w.ContinueBtn, Qt::LeftButton);
        EXPECT_TRUE(w.ImportBtnPanel->isVisible());
        EXPECT_EQ(w.InfoLabel->text(), ImportPlanUnit::GetText(6));
        EXPECT_EQ(w.CylNameCombo->count(), 6);
        ASSERT_TRUE(w.ImportBtn->isEnabled());
        QTest::mouseClick(w.ImportBtn, Qt::LeftButton);
        EXPECT_FALSE(w.isVisible()) << "a finished import closes the window";
    });
    EXPECT_TRUE(form()->isVisible());
    EXPECT_TRUE(lastMessage().contains(QStringLiteral("Vollst\u00E4ndigkeit"))) << lastMessage().toStdString();
    EXPECT_EQ(activeCount(rcDoor), 6);
    EXPECT_EQ(activeCount(rcCylinder), 6);
    EXPECT_EQ(activeCount(rcGroup), 2);
    // The definitions went to the data folder at closing.
    EXPECT_TRUE(QFile::exists(planDefinitionsFile(dir.path())));
    // Opened again, the grid is empty.
    withPlanWindow([&](TImportPlanForm& w) { EXPECT_EQ(w.Grid->model()->rowCount(), 0); });
}

TEST_F(LockingPlanImportRunThrough, RangeDefinitionsAndTiltingNeedANewRecognition) {
    start();
    withPlanWindow([&](TImportPlanForm& w) {
        loadPlan(w);
        ASSERT_TRUE(w.ImportBtn->isEnabled());
        // Tilted, every field is absent and Import stays off.
        w.setCurrentGridCell(1, 1);
        w.action("Tilt1")->trigger();
        EXPECT_FALSE(w.ImportBtn->isEnabled());
        EXPECT_EQ(w.session().plan.FieldColumns[pcfDoor], -1);
        // Tilted back, Import stays off until a definition makes the recognition run again.
        w.action("Tilt1")->trigger();
        EXPECT_FALSE(w.ImportBtn->isEnabled());

        // The range dialog on the cell B4 (the door title): its title is taken for "Raum".
        bool dialogSeen = false;
        QTimer::singleShot(0, &w, [&] {
            auto* d = qobject_cast<TImportPlanDefForm*>(QApplication::activeModalWidget());
            ASSERT_NE(d, nullptr);
            dialogSeen = true;
            EXPECT_EQ(d->Box1->count(), kPlanColumnFieldCount);
            EXPECT_EQ(d->Box2->count(), kPlanKeyRowFieldCount);
            // No field chosen: an error, the dialog stays.
            QTest::mouseClick(d->OkBtn, Qt::LeftButton);
            EXPECT_TRUE(d->isVisible());
            d->TitleRadio->setChecked(true);
            d->Box1->setCurrentRow(pcfRoom);
            QTest::mouseClick(d->OkBtn, Qt::LeftButton);
            EXPECT_FALSE(d->isVisible());
        });
        w.setCurrentGridCell(2, 4);
        w.defineRange = [&w](int32_t col, int32_t row, const QString& text) {
            return runRangeDefinitionDialog(&w, col, row, text, planDefinitions());
        };
        w.action("CellContainsWhat1")->trigger();
        EXPECT_TRUE(dialogSeen);
        EXPECT_TRUE(w.ImportBtn->isEnabled());
        EXPECT_EQ(w.session().plan.FieldColumns[pcfRoom], 2) << "the manual title wins";
        EXPECT_EQ(planDefinitions().definitionKindAt(2, 4), kPlanColumnField);
    });
    // The definition is saved at closing and loaded by the next program run.
    TIndiDefList stored;
    ASSERT_TRUE(stored.loadFromFile(planDefinitionsFile(dir.path())).ok);
    ASSERT_EQ(stored.Records.size(), 1u);
    EXPECT_EQ(stored.Records[0].Index, pcfRoom);
    EXPECT_EQ(stored.Records[0].TitleText, words.words(ppDoor).section(u'\n', 0, 0));
}

// Opening and closing the window without a change writes nothing into the data folder, nor
// does a sheet that is refused as empty (0 bytes, or no cell of text): it is told and is no
// load. The closing, while the main window steps aside, never ends the program.
TEST_F(LockingPlanImportRunThrough, OpeningAndClosingLeavesTheDataFolderAlone) {
    start();
    const QTemporaryDir outside;
    const QString empty = outside.filePath(QStringLiteral("empty.csv"));
    const QString blank = outside.filePath(QStringLiteral("blank.csv"));
    ASSERT_TRUE(test::writeAll(empty, QByteArray()));
    ASSERT_TRUE(test::writeAll(blank, QByteArray(";;\r\n ;\r\n")));
    const QRegularExpression runFiles(QStringLiteral("\\.wp[fq]$"));
    const QStringList before = folderDigest(dir.path(), runFiles);
    const int lastClosed = lastWindowClosedDuring([&] {
        withPlanWindow([](TImportPlanForm&) {});
        for (const QString& file : {empty, blank})
            withPlanWindow([&](TImportPlanForm& w) {
                const qsizetype shownBefore = shown.shown.size();
                w.chooseOpenFile = [&file](const QString&, const QString&) { return file; };
                QTest::mouseClick(w.OpenBtn, Qt::LeftButton);
                ASSERT_EQ(shown.shown.size(), shownBefore + 1) << file.toStdString();
                EXPECT_TRUE(shown.shown.last().contains(QDir::toNativeSeparators(file)));
                EXPECT_FALSE(w.ImportBtn->isEnabled());
            });
    });
    EXPECT_EQ(lastClosed, 0) << "closing the window would have ended the program";
    EXPECT_TRUE(form()->isVisible());
    const QStringList after = folderDigest(dir.path(), runFiles);
    EXPECT_EQ(after.join(u'\n').toStdString(), before.join(u'\n').toStdString());
    EXPECT_FALSE(QFile::exists(planDefinitionsFile(dir.path())));
}

// A user whose keys right is limited to his cabinets could never run a plan import (a plan
// writes keys of every cabinet): the command says so when it is chosen, before the window opens
// and before any sheet is loaded or option set; nothing is written.
TEST_F(LockingPlanImportRunThrough, ACabinetLimitedUserIsRefusedBeforeTheWindowOpens) {
    const int64_t cabinet = item(rcKeyCabinet, {{"n", "Schrank A"}});
    (void)makeLoginUserWithAllRights(db(), "Anna", QStringLiteral("secret"));
    const int64_t u = makeLoginUser(db(), "Ulla", QStringLiteral("ulla"));
    TUserAuthsArray rights{};
    rights.fill(UaYesAll);
    rights[UserCan_Last_AllesVerboten] = UaNo;
    rights[UserCanEditKeys] = UaAssignedCabinet;
    db().setItemField(u, "rg", rightsToString(u, rights));
    db().releaseCurrentItem();
    link(u, cabinet);
    ASSERT_EQ(db().saveDB(), rOk);
    startProgram();
    TFrameLogin* login = loginPage();
    ASSERT_NE(login, nullptr);
    login->loginNameCombo()->setCurrentIndex(login->loginNameCombo()->findText(QStringLiteral("Ulla")));
    logIn(QStringLiteral("ulla"));
    ASSERT_TRUE(isLoggedIn());
    ASSERT_NE(LoadLngFile(GlobalLngEnv(), programLanguageFile()), nullptr);
    for (const uint8_t lang : {kLangGerman, kLangEnglish}) {
        SCOPED_TRACE(int(lang));
        GlobalLngEnv()->setLanguage(lang, lang == kLangGerman ? kLangEnglish : kLangGerman);
        const QRegularExpression runFiles(QStringLiteral("\\.wp[fq]$"));
        const QStringList before = folderDigest(dir.path(), runFiles);
        const size_t messages = shown.requests.size();
        bool windowOpened = false;
        QTimer::singleShot(0, form(), [&] {
            if (auto* w = qobject_cast<TImportPlanForm*>(QApplication::activeModalWidget())) {
                windowOpened = true;
                w->reject();
            }
        });
        form()->runMenuCommand(QStringLiteral("ImportPlan1"));
        QCoreApplication::processEvents();
        EXPECT_FALSE(windowOpened);
        EXPECT_EQ(shown.requests.size(), messages + 1) << "one message";
        EXPECT_EQ(lastMessage(), UnitCV100::GetText(145));
        EXPECT_TRUE(form()->isVisible());
        const QStringList after = folderDigest(dir.path(), runFiles);
        EXPECT_EQ(after.join(u'\n').toStdString(), before.join(u'\n').toStdString());
    }
    GlobalLngEnv()->setLanguage(kLangGerman, kLangEnglish);
}

TEST_F(LockingPlanImportRunThrough, TheWindowSpeaksEnglish) {
    start();
    GlobalLngEnv()->setLanguage(kLangEnglish, kLangGerman);
    withPlanWindow([&](TImportPlanForm& w) {
        EXPECT_EQ(w.windowTitle(), QStringLiteral("Import locking plan"));
        EXPECT_EQ(w.ImportBtn->text(), QStringLiteral("Run import"));
        EXPECT_EQ(w.InfoLabel->text(), QStringLiteral("Please load a table file."));
        EXPECT_EQ(w.CylNameCombo->itemText(0), QStringLiteral("Locking number + length  (recommended)"));
    });
    // Every title and item of its menu has a letter of its own, in both languages.
    for (const uint8_t lang : {kLangEnglish, kLangGerman}) {
        SCOPED_TRACE(int(lang));
        GlobalLngEnv()->setLanguage(lang, lang == kLangGerman ? kLangEnglish : kLangGerman);
        withPlanWindow([&](TImportPlanForm& w) {
            const QStringList faults = menuLetterFaults(w.findChild<QMenuBar*>());
            EXPECT_TRUE(faults.isEmpty()) << faults.join(u'|').toStdString();
            EXPECT_EQ(w.findChild<QMenu*>(QStringLiteral("File1"))->title(),
                      lang == kLangGerman ? QStringLiteral("&Datei") : QStringLiteral("&File"));
        });
    }
    GlobalLngEnv()->setLanguage(kLangGerman, kLangEnglish);
}

} // namespace
} // namespace clavora::test
