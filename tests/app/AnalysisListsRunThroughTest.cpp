// The three analysis lists opened from the real main window's menu: the keys-and-holders list
// going to a key, the detailed change log listing a change made in the running program and
// going to its record, the relations list listing a key's holders; and all three in English.
#include "admin/AdminHooksInstallUnit.h"
#include "admin/ChangeLogFormUnit.h"
#include "admin/KeysHoldersFrameUnit.h"
#include "admin/RelationsFormUnit.h"
#include "app/RunThroughFixture.h"
#include "domain/ListFieldsUnit.h"
#include "import/ImportFixture.h"
#include "domain/UnitCV100Vocabulary.h"
#include "domain/UserAuthUnit.h"
#include "output/ExcelUnit.h"
#include "output/OutputHooksInstallUnit.h"
#include "output/PrintSelectUnit.h"
#include "output/TableGridUnit.h"
#include "shell/BasicsWinUnit.h"
#include "output/TableUnit.h"
#include "shell/ContentFormUnit.h"
#include "shell/WindowFrameUnit.h"
#include "support/LngTestSupport.h"
#include "support/LoginTestSupport.h"
#include "support/TestPaths.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

namespace clavora::test {
namespace {

// Drives the three analysis lists through the real main window. Each test calls startAsAnna to
// save one key, its door and its holder and to log in, then opens a list with answer, which runs
// the menu command and hands the open window to a callback. The callback reads the grid and clicks
// buttons; the page that the main window shows is checked only after answer has returned. SetUp
// and TearDown install and reset the hooks, language and field definitions that the tests share.
class AnalysisListsRunThrough : public RunThroughFixture {
protected:
    void SetUp() override {
        RunThroughFixture::SetUp();
        ASSERT_NO_FATAL_FAILURE(loadShippedFieldDefinitions());
        installAdminHooks();
    }
    // Undoes SetUp and the language switch of the English test while the base fixture is still up,
    // so that the next test starts with German first and English second again.
    void TearDown() override {
        installAdminHooks(nullptr);
        GlobalLngEnv()->setLanguage(kLangGerman, kLangEnglish);
        resetFieldDefinitions();
        RunThroughFixture::TearDown();
    }
    // Runs the menu command; act is called with the window's content once it waits for the user.
    template <class Frame>
    bool answer(const char* command, const std::function<void(TWindowFrame*, Frame*)>& act) {
        return answerWindow<Frame>([&] { form()->runMenuCommand(QString::fromLatin1(command)); },
                                   [&](TWindowFrame* w, Frame* frame) {
                                       act(w, frame);
                                       // A button such as GotoBtn may already have ended the
                                       // window during act; only one that still waits is closed
                                       // here.
                                       if (w->waiting()) w->closeWith(kResultClosed);
                                   });
    }
    // Must run before any list is opened, since it fills bert, door and key. It contains fatal
    // assertions, which end only this function, so callers wrap it in ASSERT_NO_FATAL_FAILURE.
    void startAsAnna() {
        (void)makeUserWithAllRights();
        bert = item(rcPerson, {{"n", "Bert"}, {"Abt", "Lager"}});
        door = item(rcDoor, {{"n", "Eingang"}});
        key = item(rcKey, {{"n", "K-100"}});
        link(key, door);
        // The value joins the holder's id to a number and a date: with bert at 12 it reads
        // E12=1|2025-03-04.
        db().setItemField(key, "own",
                          "E" + QByteArray::number(static_cast<qlonglong>(bert)) + "=1|2025-03-04");
        db().releaseCurrentItem();
        link(key, bert);
        ASSERT_EQ(db().saveDB(), rOk);
        ASSERT_NO_FATAL_FAILURE(startAndLogIn());
    }
    // Texts of one column without the header, since reading starts at fixedRows. A null table
    // gives an empty list, so a comparison fails instead of crashing.
    static QStringList columnTexts(const TTable* t, int32_t c) {
        QStringList out;
        for (int32_t r = t ? t->fixedRows : 0; t && r < t->Count(); ++r)
            out << QString::fromUtf8(t->item(r)->getCellText(c));
        return out;
    }
    // A member, so the parameters are set before SetUp runs; dir belongs to the base fixture and
    // therefore exists by then.
    ScopedPgmParams params{{QStringLiteral("datapath=") + dir.path(), QStringLiteral("window=small")}};
    int64_t bert = 0, door = 0, key = 0;
};

TEST_F(AnalysisListsRunThrough, KeysAndHoldersGoesToTheKey) {
    ASSERT_NO_FATAL_FAILURE(startAsAnna());
    ASSERT_TRUE(
        answer<TKeysAndHoldersFrame>("KeysAndHoldersMenu1", [&](TWindowFrame*, TKeysAndHoldersFrame* f) {
            EXPECT_EQ(columnTexts(f->Grid->table(), khHolder), QStringList{QStringLiteral("Bert")});
            EXPECT_EQ(columnTexts(f->Grid->table(), khDoor), QStringList{QStringLiteral("Eingang")});
            // Choosing this view regroups the table: column 0 now holds the holder instead of the
            // key.
            f->HoldersRadio->setChecked(true);
            EXPECT_EQ(columnTexts(f->Grid->table(), 0), QStringList{QStringLiteral("Bert")});
            // Row 0 is the header, so row 1 is the only data row, the one just checked to be
            // Bert's.
            f->Grid->selectRow(1);
            f->GotoKeyBtn->click();
        }));
    EXPECT_EQ(form()->currentPage(), pgKeys);
}

TEST_F(AnalysisListsRunThrough, ChangeLogListsAChangeOfThisRun) {
    ASSERT_NO_FATAL_FAILURE(startAsAnna());
    // Bert was saved with Lager before the login; this second save in the running program is the
    // change that the log has to show.
    db().setItemField(bert, "Abt", "Technik");
    db().releaseCurrentItem();
    ASSERT_EQ(db().saveDB(), rOk);
    ASSERT_TRUE(answer<TChangeLogFrame>("ChangeLog1", [&](TWindowFrame*, TChangeLogFrame* f) {
        const TTable* t = f->Grid->table();
        ASSERT_NE(t, nullptr);
        EXPECT_TRUE(columnTexts(t, 3).contains(QStringLiteral("Bert")));
        // The row is found by the record id in sortId1, not by its text. With several matches the
        // last one wins; with none, row stays -1 and the assertion below stops the callback.
        int32_t row = -1;
        for (int32_t r = 1; r < t->Count(); ++r)
            if (t->item(r)->sortId1 == bert) row = r;
        ASSERT_GT(row, 0);
        // Gathers all cells of the row, so the check for the new value does not depend on which
        // column shows it.
        const QStringList texts = [&] {
            QStringList out;
            for (int32_t c = 0; c < t->item(row)->Count(); ++c)
                out << QString::fromUtf8(t->item(row)->getCellText(c));
            return out;
        }();
        EXPECT_TRUE(texts.contains(QStringLiteral("Technik"))) << texts.join(u'|').toStdString();
        f->Grid->selectRow(row);
        ASSERT_TRUE(f->GotoBtn->isEnabled());
        f->GotoBtn->click();
    }));
    EXPECT_EQ(form()->currentPage(), pgPersons);
}

TEST_F(AnalysisListsRunThrough, RelationsListTheKeysHolderAndDoor) {
    ASSERT_NO_FATAL_FAILURE(startAsAnna());
    ASSERT_TRUE(answer<TRelationsFrame>("Relations1", [&](TWindowFrame*, TRelationsFrame* f) {
        // The table is fetched only after this click, which produces the list.
        f->StartBtn->click();
        const TTable* t = f->Grid->table();
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(columnTexts(t, 0), QStringList{QStringLiteral("K-100")});
        EXPECT_TRUE(columnTexts(t, 1).contains(QStringLiteral("Bert")));
        f->Grid->selectRow(1);
        // The buttons follow the selected row: its door can be opened, while the missing cylinder
        // leaves the other button disabled.
        ASSERT_TRUE(f->GotoDoorBtn->isEnabled());
        EXPECT_FALSE(f->GotoCylBtn->isEnabled()) << "the door has no cylinder";
        f->GotoDoorBtn->click();
    }));
    EXPECT_EQ(form()->currentPage(), pgDoors);
}

// Both lists go out as spreadsheets straight into the file the user names, no print dialog
// between; the change log's without its header row and its date column.
TEST_F(AnalysisListsRunThrough, ListsAreExportedIntoTheFileTheUserNames) {
    ASSERT_NO_FATAL_FAILURE(startAsAnna());
    installOutputHooks();
    QString target;
    QStringList opened;
    // Captures target by reference, so each export goes to the path assigned last before its
    // click.
    setSpreadsheetFileChooser([&target](const QString&) { return target; });
    // Records the path and reports success, so no file manager is started by the test.
    setUrlOpener([&opened](const QString& path, bool) {
        opened << path;
        return true;
    });
    // A print dialog would wait for an answer and block the test. The timer looks for one every 20
    // ms, cancels and counts it, so that a wrong dialog shows up as a failed count at the end
    // rather than a hang.
    int dialogs = 0;
    QTimer printAnswer;
    printAnswer.setInterval(20);
    QObject::connect(&printAnswer, &QTimer::timeout, form(), [&] {
        TContentForm* content = form()->findChild<TContentForm*>();
        TWindowFrame* w = content ? content->topWindowFrame() : nullptr;
        auto* f = w && w->waiting() ? w->findChild<TPrintSelectFrame*>() : nullptr;
        if (!f) return;
        ++dialogs;
        w->closeWith(kResultCancel);
    });
    printAnswer.start();

    target = dir.filePath(QStringLiteral("keys.xlsx"));
    ASSERT_TRUE(answer<TKeysAndHoldersFrame>(
        "KeysAndHoldersMenu1", [](TWindowFrame*, TKeysAndHoldersFrame* f) { f->ExportBtn->click(); }));
    TSheetReadResult sheet = readSpreadsheetFile(target);
    ASSERT_TRUE(sheet.ok) << sheet.error.toStdString();
    // This export keeps its header: row 0 holds the word for keys and row 1 the first key.
    EXPECT_EQ(sheet.sheet.text(khKey, 0), classWord(rcKey, false).Text);
    EXPECT_EQ(sheet.sheet.text(khKey, 1), QStringLiteral("K-100"));
    EXPECT_EQ(sheet.sheet.text(khHolder, 1), QStringLiteral("Bert"));
    EXPECT_EQ(opened, QStringList{dir.path()}) << "the folder of the file is shown";

    db().setItemField(bert, "Abt", "Technik");
    db().releaseCurrentItem();
    ASSERT_EQ(db().saveDB(), rOk);
    target = dir.filePath(QStringLiteral("log.xlsx"));
    // Filled inside the callback and compared after the export. If an assertion ends the callback
    // early it stays empty, which the check below reports.
    QString user;
    ASSERT_TRUE(answer<TChangeLogFrame>("ChangeLog1", [&user](TWindowFrame*, TChangeLogFrame* f) {
        ASSERT_TRUE(f->ExportBtn->isEnabled());
        ASSERT_GT(f->Grid->table()->Count(), 1);
        // Row 1, column 1 on screen must become row 0, column 0 in the file, as the header row and
        // the date column are dropped.
        user = QString::fromUtf8(f->Grid->table()->item(1)->getCellText(1));
        f->ExportBtn->click();
    }));
    printAnswer.stop();
    sheet = readSpreadsheetFile(target);
    ASSERT_TRUE(sheet.ok) << sheet.error.toStdString();
    EXPECT_FALSE(user.isEmpty());
    EXPECT_EQ(sheet.sheet.text(0, 0), user) << "the first row's user comes first: no header, no date";
    EXPECT_EQ(dialogs, 0) << "an export opens no print dialog";
    // Both callbacks refer to local variables of this test and must not outlive it.
    setSpreadsheetFileChooser({});
    setUrlOpener({});
}

TEST_F(AnalysisListsRunThrough, TheListsSpeakEnglish) {
    ASSERT_NO_FATAL_FAILURE(startAsAnna());
    ASSERT_NE(LoadLngFile(GlobalLngEnv(), programLanguageFile()), nullptr);
    // Switched before the lists are opened, because the texts are read from windows created
    // afterwards. These callbacks click nothing, so answer closes each window.
    GlobalLngEnv()->setLanguage(kLangEnglish, kLangGerman);
    ASSERT_TRUE(
        answer<TKeysAndHoldersFrame>("KeysAndHoldersMenu1", [](TWindowFrame* w, TKeysAndHoldersFrame* f) {
            EXPECT_EQ(w->title(), QStringLiteral("Keys and holders"));
            EXPECT_EQ(f->ShowDefectCheck->text(), QStringLiteral("Show defective and lost keys"));
            EXPECT_EQ(f->CabCombo->itemText(0), QStringLiteral("all cabinets"));
            EXPECT_EQ(f->GotoPersonBtn->text(), QStringLiteral("Show person"));
        }));
    ASSERT_TRUE(answer<TChangeLogFrame>("ChangeLog1", [](TWindowFrame* w, TChangeLogFrame* f) {
        EXPECT_EQ(w->title(), QStringLiteral("Detailed editing log"));
        EXPECT_EQ(f->TwoLinesCheck->text(), QStringLiteral("show previous values (two lines)"));
        EXPECT_EQ(f->GotoBtn->text(), QStringLiteral("Show record"));
    }));
    ASSERT_TRUE(answer<TRelationsFrame>("Relations1", [](TWindowFrame* w, TRelationsFrame* f) {
        EXPECT_EQ(w->title(), QStringLiteral("List of relations/links"));
        EXPECT_EQ(f->StartBtn->text(), QStringLiteral("List"));
        EXPECT_EQ(f->GotoDoorBtn->text(), QStringLiteral("Show door"));
    }));
}

} // namespace
} // namespace clavora::test
