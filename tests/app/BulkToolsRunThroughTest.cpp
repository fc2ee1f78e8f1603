// The bulk tools reached from the real main window's menu: stock-taking from the template the
// program writes, mass renaming of the listed keys, the database editor and the key-system
// tool through the special functions; and the dialogs in English.
#include "admin/AdminHooksInstallUnit.h"
#include "admin/FieldAdminFormUnit.h"
#include "admin/KsToolFormUnit.h"
#include "admin/MassRenameFormUnit.h"
#include "admin/StockCountUnit.h"
#include "cards/FrameCylsUnit.h"
#include "app/RunThroughFixture.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UserAuthUnit.h"
#include "handover/FrameKeysUnit.h"
#include "output/ExcelUnit.h"
#include "output/PrintSelectUnit.h"
#include "shell/BasicsWinUnit.h"
#include "shell/ToolsFormUnit.h"
#include "support/LngTestSupport.h"
#include "support/LoginTestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

namespace clavora::test {
namespace {

// Runs the admin bulk tools end to end: a test fills the database, starts the program, fires a
// menu command by name, then checks records and recorded messages. A command that opens a dialog
// returns only once that dialog is closed, so everything it will need is prepared beforehand:
// whenModal registers the code that works the dialog, queueAnswer supplies the reply to a
// question, and the chooser hooks supply a file path. The tests share `shown`, the record of
// messages, whose last entry or growth tells what a command said.
class BulkToolsRunThrough : public AdminRunThroughFixture {
protected:
    // The opener is replaced after the base set-up and reports success without opening anything,
    // so a file the program writes starts no outside application during the test.
    void SetUp() override {
        AdminRunThroughFixture::SetUp();
        previousOpener = setUrlOpener([](const QString&, bool) { return true; });
    }
    // The choosers capture locals of the test body by reference, and those are gone by now;
    // clearing them keeps a later call from reaching dead variables. The opener is process-wide as
    // well, so the previous one goes back.
    void TearDown() override {
        setUrlOpener(previousOpener);
        (void)setInventorySheetChooser(nullptr);
        (void)setSpreadsheetFileChooser(nullptr);
        AdminRunThroughFixture::TearDown();
    }
    // The keys card has to be registered here because the rename acts on the keys it lists, and
    // two tests fetch it as TFrameKeys.
    void registerPages() override {
        RunThroughFixture::registerPages();
        registerKeysPage();
    }
    TUrlOpener previousOpener;
    // Built with the fixture object, after the base's `dir` and before SetUp runs, so the data
    // path is already in force when a test starts the program.
    ScopedPgmParams params{{QStringLiteral("datapath=") + dir.path(), QStringLiteral("window=small")}};
};

TEST_F(BulkToolsRunThrough, StockIsCountedThroughTheTemplateTheMenuWrites) {
    // Three of five keys are in stock, so two are out. Counting 6 means three more than the stock,
    // and the total must grow by the same three: 5 + 3 = 8.
    const int64_t tor = item(rcKey, {{"n", "Tor"}, {"ks", "1"}, {"cnt", "3"}, {"total", "5"}});
    ASSERT_NO_FATAL_FAILURE(startAsAdmin());
    const QString file = dir.filePath(QStringLiteral("inventur.csv"));
    (void)setSpreadsheetFileChooser([&](const QString&) { return file; });
    form()->runMenuCommand(QStringLiteral("ExportInventoryTemplate1"));
    TSheetReadResult read = readSpreadsheetFile(file);
    ASSERT_TRUE(read.ok);
    // Rows count from 0 and the column comes first in text() and setText(): the single key system
    // stands in row 1, its name in column 0 and its count in column 3.
    ASSERT_EQ(read.sheet.lastRow(), 1);
    EXPECT_EQ(read.sheet.text(0, 1), keySystemName(1));
    ASSERT_TRUE(read.sheet.setText(3, 1, QStringLiteral("6")));
    // The changed sheet overwrites the template under the same path, which is the one the import
    // is given below.
    ASSERT_TRUE(writeSheetFile(read.sheet, file, sfCsv, QStringLiteral("T")).ok);

    (void)setInventorySheetChooser([&](const QString& suggested) {
        EXPECT_EQ(suggested, file) << "the last template is proposed";
        return file;
    });
    // Yes to the import, and Yes to the total that grows with a count above the stock.
    shown.queueAnswer(platform::mrYes);
    shown.queueAnswer(platform::mrYes);
    form()->runMenuCommand(QStringLiteral("ImportInventoryTaking1"));
    EXPECT_TRUE(form()->isVisible());
    // A second database object opened on the folder reads what was saved to disk, so the import
    // has to have stored its result and not just changed the running program's memory.
    TMiniDB fresh;
    ASSERT_TRUE(fresh.openDB(dir.path(), QStringLiteral("Data"), "Clavora"));
    EXPECT_EQ(fresh.getItemField(tor, "cnt"), QByteArray("6"));
    EXPECT_EQ(fresh.getItemField(tor, "total"), QByteArray("8"));
}

TEST_F(BulkToolsRunThrough, ListedKeysAreRenamedAndFieldsAndKeySystemsChangedFromTheMenu) {
    const int64_t a = item(rcKey, {{"n", "B\xC3\xBCro (alt)"}, {"ks", "1"}});
    const int64_t b = item(rcKey, {{"n", "Lager (alt)"}, {"ks", "1"}});
    ASSERT_NO_FATAL_FAILURE(startAsAdmin());
    ASSERT_NO_FATAL_FAILURE(clickTab(pgKeys));
    auto* keys = card<TFrameKeys>(pgKeys);
    ASSERT_NE(keys, nullptr);
    // The rename works on the listed keys, so both must be in the list before its result means
    // anything.
    ASSERT_EQ(ids(*keys->listedItemIds()).size(), 2u);

    whenModal<TRenameForm>([this](TRenameForm* f) {
        EXPECT_TRUE(f->DeletePartBtn->isEnabled()) << "the keys page lists records";
        // A word no name holds is told, and the dialog stays for another one.
        f->SeekEd->setText(QStringLiteral("(neu)"));
        f->DeletePartBtn->click();
        EXPECT_TRUE(f->isVisible());
        EXPECT_TRUE(lastMessage().contains(QStringLiteral("\"(neu)\""))) << lastMessage().toStdString();
        // The leading blank belongs to the search text: cutting it too leaves "Lager" and not
        // "Lager" with a trailing space.
        f->SeekEd->setText(QStringLiteral(" (alt)"));
        shown.queueAnswer(platform::mrYes);
        f->DeletePartBtn->click();
    });
    form()->runMenuCommand(QStringLiteral("MassRename1"));
    EXPECT_EQ(db().getItemFieldW(a, "n"), QString::fromUtf8("B\xC3\xBCro"));
    EXPECT_EQ(db().getItemFieldW(b, "n"), QStringLiteral("Lager"));
    EXPECT_EQ(lastMessage(), QStringLiteral("2 Namen wurden gek\u00FCrzt."));
    // The next showing starts without the last word.
    whenModal<TRenameForm>([](TRenameForm* f) {
        EXPECT_TRUE(f->SeekEd->text().isEmpty());
        f->EscBtn->click();
    });
    form()->runMenuCommand(QStringLiteral("MassRename1"));

    whenModal<TDBAdminForm>([](TDBAdminForm* f) {
        // Chosen by the record class stored with the entry, so the test does not depend on the
        // entry's wording or position.
        f->ClassCombo->setCurrentIndex(f->ClassCombo->findData(rcKey));
        f->SetRadio->setChecked(true);
        // Neither key was created with this field, so finding it afterwards proves that the tool
        // added it to both.
        f->DstCombo->setEditText(QStringLiteral("Ort"));
        f->SetValueEd->setText(QStringLiteral("Keller"));
        f->OkBtn->click();
    });
    form()->runMenuCommand(QStringLiteral("DBAdmin1"));
    EXPECT_EQ(db().getItemField(a, "Ort"), QByteArray("Keller"));
    EXPECT_EQ(db().getItemField(b, "Ort"), QByteArray("Keller"));

    whenModal<TSpecialDeleteForm>([this](TSpecialDeleteForm* f) {
        // The key-system tool opens from inside the special functions, so its handler must be
        // registered before the button click that opens it.
        whenModal<TKsToolForm>([this](TKsToolForm* k) {
            k->KsOldCombo->setCurrentIndex(k->KsOldCombo->findData(QVariant::fromValue<qlonglong>(1)));
            // The first entry stands for no key system: the checks below expect the field to be
            // gone from both keys, not to hold another number.
            k->KsNewCombo->setCurrentIndex(0);
            shown.queueAnswer(platform::mrYes);
            k->ChangeBtn->click();
        });
        f->button(QStringLiteral("ChangeKsBtn"))->click();
    });
    form()->runMenuCommand(QStringLiteral("SpecialFunctions1"));
    EXPECT_FALSE(db().hasItemField(a, "ks"));
    EXPECT_FALSE(db().hasItemField(b, "ks"));
    EXPECT_TRUE(lastMessage().startsWith(QStringLiteral("2 "))) << lastMessage().toStdString();
}

// A user who may not edit keys nor key systems finds the key bunch, retiring, the special
// functions and the mass rename offered; each is refused where the change would start, with
// the message the refused right gives, and nothing changes.
TEST_F(BulkToolsRunThrough, CommandsWithoutTheRightAreOfferedAndRefusedWithTheMessage) {
    const int64_t key = item(rcKey, {{"n", "Tor"}, {"ks", "1"}});
    const int64_t cylinder = item(rcCylinder, {{"n", "Z1"}, {"ks", "1"}, {"cnt", "2"}});
    const int64_t person = item(rcPerson, {{"n", "Berger"}});
    const int64_t anna = makeUserWithAllRights();
    {
        // Everything is granted first and then single rights are taken back, so a refusal can come
        // only from the rights set to No here.
        TUserAuthsArray rights{};
        rights.fill(UaYesAll);
        rights[UserCan_Last_AllesVerboten] = UaNo;
        rights[UserCanEditKeys] = UaNo;
        rights[UserCanEditSystems] = UaNo;
        db().setItemField(anna, "rg", rightsToString(anna, rights));
        db().releaseCurrentItem();
    }
    // Saved before the program starts, so that the login meets the reduced rights.
    ASSERT_EQ(db().saveDB(), rOk);
    ASSERT_NO_FATAL_FAILURE(startAndLogIn());
    // Asking for a denied right shows its message by itself. Taking the text from there gives the
    // later checks their expected wording without spelling it out.
    const auto refusalOf = [this](TUserAuthIndex right) {
        const size_t before = shown.requests.size();
        EXPECT_TRUE(userAuth().isDenied(right));
        EXPECT_EQ(shown.requests.size(), before + 1);
        return lastMessage();
    };
    const QString keysRefused = refusalOf(UserCanEditKeys);
    const QString systemsRefused = refusalOf(UserCanEditSystems);
    ASSERT_FALSE(keysRefused.isEmpty());
    ASSERT_FALSE(systemsRefused.isEmpty());
    // Triggers the command as its enabled menu item; the one message it shows.
    const auto run = [this](const char* command) -> QString {
        form()->updateMenuStates(); // as when its menu opens
        QAction* action = form()->menuAction(QString::fromLatin1(command));
        if (!action || !action->isVisible() || !action->isEnabled()) return QStringLiteral("<not offered>");
        const size_t before = shown.requests.size();
        action->trigger();
        if (shown.requests.size() != before + 1)
            return QStringLiteral("<%1 messages>").arg(shown.requests.size() - before);
        EXPECT_EQ(shown.requests.back().type, platform::DialogType::Error);
        return lastMessage();
    };

    ASSERT_NO_FATAL_FAILURE(clickTab(pgKeys));
    auto* keys = card<TFrameKeys>(pgKeys);
    ASSERT_NE(keys, nullptr);
    // A new key bunch is greyed like the card's New.
    EXPECT_EQ(run("NewBunch1"), QStringLiteral("<not offered>"));
    EXPECT_FALSE(keys->isEditing()) << "no new bunch started";

    ASSERT_NO_FATAL_FAILURE(clickTab(pgCylinders));
    auto* cyls = card<TFrameCyls>(pgCylinders);
    ASSERT_NE(cyls, nullptr);
    // Retiring acts on the cylinder shown, so the card must stand on it first.
    ASSERT_TRUE(cyls->gotoItem(cylinder));
    EXPECT_EQ(run("defectCyl1"), systemsRefused);

    // The dialogs open; their tools refuse.
    bool renameShown = false;
    // The flag proves that the dialog really opened; the same message would also appear if the
    // menu command itself had refused.
    whenModal<TRenameForm>([&](TRenameForm* f) {
        renameShown = true;
        f->RenameKeysBtn->click();
        // The refused click leaves the dialog open; without closing it the command would not
        // return.
        f->reject();
    });
    EXPECT_EQ(run("MassRename1"), systemsRefused);
    EXPECT_TRUE(renameShown);
    bool toolsShown = false;
    whenModal<TSpecialDeleteForm>([&](TSpecialDeleteForm* f) {
        toolsShown = true;
        // Berger holds no key, so this tool would have a person to delete if it went ahead.
        f->button(QStringLiteral("DeletePersonsWithoutKeysBtn"))->click();
        f->reject();
    });
    EXPECT_EQ(run("SpecialFunctions1"), systemsRefused);
    EXPECT_TRUE(toolsShown);

    EXPECT_TRUE(db().isItemActive(person));
    EXPECT_EQ(db().getItemField(cylinder, "cnt"), QByteArray("2"));
    EXPECT_EQ(db().getItemFieldW(key, "n"), QStringLiteral("Tor"));
}

TEST_F(BulkToolsRunThrough, TheDialogsSpeakEnglish) {
    ASSERT_NO_FATAL_FAILURE(startAsAdmin());
    ASSERT_NE(LoadLngFile(GlobalLngEnv(), programLanguageFile()), nullptr);
    // Switched before the commands run, so the dialogs they open take their texts in English.
    GlobalLngEnv()->setLanguage(kLangEnglish, kLangGerman);
    whenModal<TRenameForm>([](TRenameForm* f) {
        EXPECT_EQ(f->RenameKeysBtn->text(), QStringLiteral("Name by locking number"));
        EXPECT_EQ(f->KeysHowCombo->itemText(0), QStringLiteral("Locking number only"));
        f->reject();
    });
    form()->runMenuCommand(QStringLiteral("MassRename1"));
    whenModal<TDBAdminForm>([](TDBAdminForm* f) {
        EXPECT_EQ(f->SetRadio->text(), QStringLiteral("assign value"));
        f->reject();
    });
    form()->runMenuCommand(QStringLiteral("DBAdmin1"));
    // The language environment is global; German is put back because other tests compare German
    // messages.
    GlobalLngEnv()->setLanguage(kLangGerman, kLangEnglish);
}

} // namespace
} // namespace clavora::test
