// The settings page on a database in a temporary folder: every setting in its store as another
// program start reads it, the write under the lock against a second process and a failing disk,
// the refused data folders, and the page itself (its pages, the template page, unchanged pages
// writing nothing).
#include "admin/SettingsFrameUnit.h"
#include "admin/SettingsUnit.h"
#include "database/MandantUnit.h"
#include "domain/DomainFixture.h"
#include "domain/UnitCV100DataFolder.h"
#include "foundation/ParamsUnit.h"
#include "domain/UnitCV100Settings.h"
#include "domain/UserAuthUnit.h"
#include "foundation/IniPathsUnit.h"
#include "foundation/ProcessUtilsUnit.h"
#include "shell/LoginSessionUnit.h"
#include "shell/ShellServicesFixture.h"
#include "support/FileSizeLimit.h"
#include "support/LngTestSupport.h"
#include "support/LoginTestSupport.h"
#include "support/doubles/RecordingProcessLauncher.h"
#include "support/SecondProcess.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>

#include <map>
#include <tuple>

namespace clavora::test {
namespace {

// Fixture for tests of the settings logic and of the settings page. It builds on a database in a
// temporary folder and grants the user full rights, which single tests then take away. Tests act
// through the save functions or the page's widgets, then check three places: the file, read back
// through stored() or a separate TMiniDB, the flags in force in this run, and the values
// loadDatabaseSettings() returns. User rights, shell globals and ini stores are shared by the
// whole process, so a test that changes them has to put them back.
class SettingsTest : public DomainFixture {
protected:
    // Rights are granted after the base set-up, so a test that wants a refusal has to lower
    // Rights[UserCanSettings] itself.
    void SetUp() override {
        DomainFixture::SetUp();
        userAuth().setAll(UaYesAll);
    }
    // The authorisation object outlives the test, so it is replaced by a fresh one here; otherwise
    // a right lowered in one test would still be lowered in the next.
    void TearDown() override {
        userAuth() = TUserAuth();
        DomainFixture::TearDown();
    }
    // The settings record's field as another program start reads it from the file.
    QByteArray stored(const char* field, bool ini = false) {
        // A second TMiniDB on the same folder and title has its own memory, so the answer comes
        // from the file and not from changes that db() merely holds.
        TMiniDB fresh;
        EXPECT_TRUE(fresh.openDB(db().folder(), db().title(), "Clavora"));
        // Without a settings record the answer is an empty array, the same as for an empty field.
        // An isEmpty() check on the result therefore does not tell these two cases apart.
        const int64_t id = fresh.getSettingsItemID(false);
        if (id <= 0) return {};
        // The ini flag picks a key inside the record's ini values, as for "stic"; the other
        // settings read through this helper are plain fields of the record.
        return ini ? fresh.getIniValue(id, field) : fresh.getItemField(id, field);
    }
    // Settings stores, the data path and the registry in the test's folder.
    ScopedProgramSettings program{dir.path()};
};

TEST_F(SettingsTest, EveryDatabaseSettingLandsInTheSettingsRecordAndComesBack) {
    // Read before the test stores anything, so these are the values used when no setting has been
    // saved: start tab 4 and no minimum stock.
    const TDatabaseSettings defaults = loadDatabaseSettings();
    EXPECT_EQ(defaults.startTab, 4);
    EXPECT_FALSE(defaults.minStockKeys);

    TDatabaseSettings s;
    s.minStockKeys = true;
    s.startTab = 5;
    // Five different numbers, so that a mix-up of two rules would show: the first one comes back
    // as PwLen 8 and the last one as PwSpc 4.
    s.passwordRules = {8, 1, 2, 3, 4};
    // The first argument is the state the change started from, the second the wanted state; the
    // difference between the two decides what is written.
    ASSERT_EQ(saveDatabaseSettings(loadDatabaseSettings(), s), TSettingsSave::Saved);
    // The save method has its own setter and is not part of the save above. The member is then set
    // by hand so that the comparison of the whole structure at the end matches.
    ASSERT_TRUE(setSaveWithoutBackup(true));
    s.saveWithoutBak = true;
    EXPECT_EQ(stored("MinStkKeys"), "1");
    EXPECT_EQ(stored("stic", true), "5");
    EXPECT_EQ(stored("PwLen"), "8");
    EXPECT_EQ(stored("PwSpc"), "4");
    EXPECT_EQ(stored("SaveMethod"), "1");
    EXPECT_TRUE(minStockKeysSet()) << "in force at once";
    EXPECT_EQ(getStickerSetting(&db()), 5) << "the first page after the next login";
    EXPECT_EQ(loadDatabaseSettings(), s);

    // Switched off again: the flags are gone from the record, not left as stale values.
    s.minStockKeys = false;
    // Empty braces set the five rules to zero. Unlike the two flags, a zero rule stays in the
    // record as the text "0", which the PwLen check below relies on.
    s.passwordRules = {};
    ASSERT_EQ(saveDatabaseSettings(loadDatabaseSettings(), s), TSettingsSave::Saved);
    ASSERT_TRUE(setSaveWithoutBackup(false));
    s.saveWithoutBak = false;
    EXPECT_TRUE(stored("MinStkKeys").isEmpty());
    EXPECT_TRUE(stored("SaveMethod").isEmpty());
    EXPECT_EQ(stored("PwLen"), "0");
    EXPECT_FALSE(minStockKeysSet());
    EXPECT_EQ(loadDatabaseSettings(), s);
}

TEST_F(SettingsTest, PasswordRuleTextsThatAreNotNumbersCountAsZero) {
    // Blanks around a number are ignored, so " 12 " gives 12. A sign, a decimal point or a
    // trailing letter spoils the whole text: "4x" gives 0 and not 4, "1.5" gives 0 and not 1.
    const std::vector<std::pair<const char*, int>> cases = {{"7", 7},   {" 12 ", 12}, {"0", 0},   {"", 0},
                                                            {"abc", 0}, {"-3", 0},    {"1.5", 0}, {"4x", 0}};
    for (const auto& [text, value] : cases)
        EXPECT_EQ(passwordRuleValue(QString::fromLatin1(text)), value) << text;
}

TEST_F(SettingsTest, KeyCutsSwitchTheLocksmithDatabaseOnAndOff) {
    TDatabaseSettings s = loadDatabaseSettings();
    EXPECT_FALSE(s.keyCut);
    s.keyCut = true;
    // One save does two things here: it sets LmDbUse in the settings record and creates
    // Locksmith.ada in the data folder.
    ASSERT_EQ(saveDatabaseSettings(loadDatabaseSettings(), s), TSettingsSave::Saved);
    EXPECT_EQ(stored("LmDbUse"), "1");
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("Locksmith.ada"))));
    EXPECT_TRUE(loadDatabaseSettings().keyCut);

    s.keyCut = false;
    ASSERT_EQ(saveDatabaseSettings(loadDatabaseSettings(), s), TSettingsSave::Saved);
    EXPECT_TRUE(stored("LmDbUse").isEmpty());
    // Closed may mean that there is no locksmith object or that there is one with nothing loaded;
    // the condition accepts both.
    EXPECT_FALSE(shellGlobals().locksmithDB && shellGlobals().locksmithDB->isLoaded());
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("Locksmith.ada")))) << "its records stay";

    // This time the file already exists, so switching on has to open it instead of creating it.
    s.keyCut = true;
    ASSERT_EQ(saveDatabaseSettings(loadDatabaseSettings(), s), TSettingsSave::Saved);
    EXPECT_TRUE(loadDatabaseSettings().keyCut) << "opened again";
}

TEST_F(SettingsTest, AnotherProcessSavingTheSettingsRecordMeanwhileLosesNothing) {
    // The writer helper works on "Client.ada"; the settings record is one of its first items.
    ASSERT_EQ(db().closeDB(), rOk);
    ASSERT_TRUE(db().openDB(dir.path(), QStringLiteral("Client"), "Clavora"));
    TDatabaseSettings s;
    s.startTab = 3;
    // Saving first makes sure the settings record exists before the two keys are added. That gives
    // it a low id, and the check further down that it is at most 3 confirms that the helper wrote
    // to it as well.
    ASSERT_EQ(saveDatabaseSettings(loadDatabaseSettings(), s), TSettingsSave::Saved);
    const int64_t settings = db().getSettingsItemID(false);
    ASSERT_GT(settings, 0);
    item(rcKey, {{"n", "K1"}});
    item(rcKey, {{"n", "K2"}});
    // The keys have to be in the file before the helper starts, because another process cannot see
    // what this one holds in memory.
    ASSERT_TRUE(db().flushCacheAndSaveDB());

    SecondProcess writer(QStringLiteral("minidb_writer_helper"),
                         {QStringLiteral("count"), dir.path(), QStringLiteral("7"), QStringLiteral("4"),
                          QStringLiteral("3"), QStringLiteral("lock")});
    ASSERT_TRUE(writer.started());
    // The helper reports its work in one line: a first word, then parts of the form id:count. The
    // line is taken before finish() waits for the exit code.
    const QByteArray raisedLine = writer.line();
    ASSERT_EQ(writer.finish(), 0);
    // The first word is skipped by mid(1), and each further part is split at the colon. A part
    // "2:5" becomes raised[2] = 5, the value expected in field c7 of item 2.
    std::map<int64_t, int> raised;
    for (const QByteArray& part : raisedLine.split(' ').mid(1))
        raised[part.split(':').value(0).toLongLong()] = part.split(':').value(1).toInt();

    s.minStockKeys = true;
    s.passwordRules.length = 6;
    // db() was last written before the helper ran, so its memory may lag behind the file. The save
    // has to build on the file's present content; writing back the old memory would wipe out the
    // helper's raises.
    ASSERT_EQ(saveDatabaseSettings(loadDatabaseSettings(), s), TSettingsSave::Saved);
    TMiniDB fresh;
    ASSERT_TRUE(fresh.openDB(dir.path(), QStringLiteral("Client"), "Clavora"));
    // Items 1 to 3 include the settings record itself, so one item has to carry both the helper's
    // c7 and the settings just saved. An id missing from the report would be expected as 0, since
    // the map creates it with that value.
    for (int64_t id = 1; id <= 3; ++id)
        EXPECT_EQ(fresh.getItemFieldInt(id, "c7"), raised[id]) << "their raises stay, item " << id;
    EXPECT_LE(settings, 3) << "the settings record is among the items they wrote";
    EXPECT_EQ(fresh.getItemField(settings, "MinStkKeys"), "1");
    EXPECT_EQ(fresh.getItemFieldInt(settings, "PwLen"), 6);
    // The start tab was stored before the helper ran and not touched since; it has to survive both
    // writers.
    EXPECT_EQ(fresh.getIniValue(settings, "stic"), "3");
}

TEST_F(SettingsTest, ASaveThatFailsMidwayStoresNothingAndPutsNothingInForce) {
    // The names alone come to more than 18000 characters (300 times at least 61), which makes the
    // database far larger than the limit of 4096 set below, so writing it breaks off partway.
    for (int i = 0; i < 300; ++i) item(rcKey, {{"n", QByteArray(60, 'k') + QByteArray::number(i)}});
    ASSERT_TRUE(db().flushCacheAndSaveDB());
    const QString file = db().folder() + db().title() + db().extension();
    // The whole file is kept as bytes, so a half-written or shortened file would show as well as a
    // changed setting.
    const QByteArray before = readAll(file);
    TDatabaseSettings s;
    s.minStockKeys = true;
    s.startTab = 2;
    {
        // The limit holds for this block alone. It has to be gone before the checks, so that
        // nothing after it fails for the same reason.
        ScopedFileSizeLimit limit(4096);
        ASSERT_TRUE(limit.ok());
        EXPECT_EQ(saveDatabaseSettings(loadDatabaseSettings(), s), TSettingsSave::Refused);
    }
    EXPECT_EQ(readAll(file), before) << "the file is as it was";
    EXPECT_FALSE(minStockKeysSet());
    EXPECT_NE(loadDatabaseSettings().startTab, 2) << "the thrown-away write left nothing in memory";
}

TEST_F(SettingsTest, OnlyTheSettingsThePageChangedAreWrittenOverAnotherStationsChange) {
    TDatabaseSettings s;
    s.startTab = 3;
    s.passwordRules = {6, 0, 1, 0, 0};
    ASSERT_EQ(saveDatabaseSettings(loadDatabaseSettings(), s), TSettingsSave::Saved);
    const int64_t settings = db().getSettingsItemID(false);
    ASSERT_GT(settings, 0);
    TSettingsFrame frame;
    // Loading fixes the values the page later compares its fields with: start tab 3 and password
    // length 6. The other station's changes come after this point.
    frame.loadSettings(false);

    // While the page is open another station sharpens the password length and switches the
    // save method.
    for (const auto& [field, value] : {std::pair{"PwLen", "9"}, std::pair{"SaveMethod", "1"}}) {
        // Each field is changed by a separate process, which gets the record's id and reports
        // "saved" once done. Waiting for that and for its exit puts both changes in the file
        // before the page saves.
        SecondProcess station(QStringLiteral("station_save_helper"),
                              {dir.path(), db().title(), QStringLiteral("OTHER"), QString::number(settings),
                               QString::fromLatin1(field), QString::fromLatin1(value)});
        ASSERT_TRUE(station.started());
        ASSERT_EQ(station.line(), "saved") << field;
        ASSERT_EQ(station.finish(), 0);
    }

    // This page changes another rule of the same group and the minimum stock only.
    frame.PwCapEd->setText(QStringLiteral("2"));
    frame.MinStoreKeysCheck->setChecked(true);
    // The page still shows length 6 while the file holds 9. As 6 is also what the page loaded, the
    // length counts as unchanged and is not written, so the 9 stays. Comparing with the file
    // instead would have put the 6 back.
    ASSERT_TRUE(frame.saveDatabaseSettings());
    EXPECT_EQ(stored("PwLen"), "9") << "the other station's length stays";
    EXPECT_EQ(stored("SaveMethod"), "1") << "and its save method";
    EXPECT_EQ(stored("PwCap"), "2");
    EXPECT_EQ(stored("MinStkKeys"), "1");
    EXPECT_EQ(stored("stic", true), "3");

    // Closing after that writes nothing more.
    const QString file = db().folder() + db().title() + db().extension();
    const QByteArray after = readAll(file);
    // After a successful save the page has to compare with what it just stored, so a second call
    // finds no difference and the bytes stay the same.
    ASSERT_TRUE(frame.saveDatabaseSettings());
    EXPECT_EQ(readAll(file), after);
}

TEST_F(SettingsTest, WithoutTheSettingsRightNothingIsWrittenAndTheRefusalIsShown) {
    const QString file = db().folder() + db().title() + db().extension();
    ASSERT_TRUE(db().flushCacheAndSaveDB());
    const QByteArray before = readAll(file);
    const TDatabaseSettings loaded = loadDatabaseSettings();
    // A copy of the loaded state with two differences; passing the pair keeps the test independent
    // of what a later load would return.
    TDatabaseSettings changed = loaded;
    changed.minStockKeys = true;
    changed.passwordRules.length = 12;
    userAuth().Rights[UserCanSettings] = UaNo;
    const size_t messages = shown.requests.size();
    // Equal states end the save before the right is asked. Closing the page without a change thus
    // brings no message, even for a user without the right.
    EXPECT_EQ(saveDatabaseSettings(loaded, loaded), TSettingsSave::Saved) << "nothing to write, nothing asked";
    EXPECT_EQ(shown.requests.size(), messages);
    EXPECT_EQ(saveDatabaseSettings(loaded, changed), TSettingsSave::Denied);
    EXPECT_EQ(shown.requests.size(), messages + 1) << "the right's refusal is shown";
    EXPECT_EQ(readAll(file), before);
    EXPECT_FALSE(minStockKeysSet());

    userAuth().Rights[UserCanSettings] = UaYesAll;
    // A read-only session refuses the write although the right is back in full. The flag is shared
    // by the process, so it is cleared again right after the call.
    shellGlobals().readOnly = true;
    EXPECT_EQ(saveDatabaseSettings(loaded, changed), TSettingsSave::Denied) << "a read-only session";
    shellGlobals().readOnly = false;
    EXPECT_EQ(readAll(file), before);
}

TEST_F(SettingsTest, KeyCutsAreSwitchedOnOnlyWithAnOpenLocksmithDatabase) {
    // The settings record names a locksmith file outside the data folder: it is never opened.
    QTemporaryDir outside;
    // The file name is put in the record as a local 8-bit path to another temporary folder; the
    // file itself is not created, so its absence later shows that it was not made either.
    const QByteArray foreign = QFile::encodeName(outside.filePath(QStringLiteral("Locksmith.ada")));
    ASSERT_TRUE(writeSettingsRecord(db(), [&](TMiniDB& d, int64_t settings) {
        d.setItemField(settings, "LmDbFn", foreign);
    }));
    TSettingsFrame frame;
    frame.loadSettings(false);
    ASSERT_FALSE(frame.KeyCutCheck->isChecked());
    frame.KeyCutCheck->setChecked(true);
    frame.MinStoreKeysCheck->setChecked(true);
    // The result is false although part of the page was stored: the key cuts are dropped because
    // their database cannot be opened, while the minimum stock is still written.
    EXPECT_FALSE(frame.saveDatabaseSettings());
    EXPECT_TRUE(lastMessage().contains(QStringLiteral("Bestiftung"))) << lastMessage().toStdString();
    EXPECT_TRUE(stored("LmDbUse").isEmpty()) << "the switch is not stored without its database";
    EXPECT_EQ(stored("LmDbFn"), foreign) << "the file name is left as it was";
    EXPECT_EQ(stored("MinStkKeys"), "1") << "the page's other change is stored";
    EXPECT_FALSE(shellGlobals().locksmithDB && shellGlobals().locksmithDB->isLoaded());
    EXPECT_FALSE(QFileInfo::exists(QString::fromLocal8Bit(foreign)));
    // The box is set back after the refusal, so that the page agrees with the record and the next
    // save does not try the same switch again.
    EXPECT_FALSE(frame.KeyCutCheck->isChecked()) << "the page shows it off";
    EXPECT_FALSE(loadDatabaseSettings().keyCut);

    // A save that fails midway leaves the locksmith database closed and the switch off.
    ASSERT_TRUE(writeSettingsRecord(db(), [](TMiniDB& d, int64_t settings) { d.deleteItemField(settings, "LmDbFn"); }));
    TDatabaseSettings s = loadDatabaseSettings();
    s.keyCut = true;
    // Switching on and off once leaves a Locksmith.ada that exists but is closed. The failing save
    // below then starts from a file it could open, so a failure there comes from the write and not
    // from the locksmith file.
    ASSERT_EQ(saveDatabaseSettings(loadDatabaseSettings(), s), TSettingsSave::Saved);
    s.keyCut = false;
    ASSERT_EQ(saveDatabaseSettings(loadDatabaseSettings(), s), TSettingsSave::Saved);
    ASSERT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("Locksmith.ada"))));
    for (int i = 0; i < 300; ++i) item(rcKey, {{"n", QByteArray(60, 'k') + QByteArray::number(i)}});
    ASSERT_TRUE(db().flushCacheAndSaveDB());
    s.keyCut = true;
    s.startTab = 2;
    {
        ScopedFileSizeLimit limit(4096);
        ASSERT_TRUE(limit.ok());
        // The switch needs the locksmith database open, yet the record cannot be written. What was
        // opened for this save has to be closed again, or the run would use a database that the
        // record calls switched off.
        EXPECT_EQ(saveDatabaseSettings(loadDatabaseSettings(), s), TSettingsSave::Refused);
    }
    EXPECT_FALSE(shellGlobals().locksmithDB && shellGlobals().locksmithDB->isLoaded());
    EXPECT_TRUE(stored("LmDbUse").isEmpty());
    EXPECT_FALSE(loadDatabaseSettings().keyCut);
}

TEST_F(SettingsTest, DataFoldersInsideSandboxOrBackupAreRefusedCaseSensitively) {
    // The words are looked for anywhere in the path, so "MyBackups" is refused for "Backup", while
    // lower-case spellings pass and give an empty word. If both words occur, "Sandbox" is the one
    // named, even when "Backup" comes first in the path.
    const std::vector<std::pair<const char*, const char*>> cases = {{"/srv/clavora/Sandbox/Data", "Sandbox"},
                                                                    {"/srv/Backup/2026", "Backup"},
                                                                    {"/srv/Backup/Sandbox", "Sandbox"},
                                                                    {"/srv/MyBackups", "Backup"},
                                                                    {"/srv/backup/data", ""},
                                                                    {"/srv/sandbox", ""},
                                                                    {"/srv/clavora/Data", ""}};
    for (const auto& [path, word] : cases)
        EXPECT_EQ(refusedDataFolderWord(QString::fromLatin1(path)), QString::fromLatin1(word)) << path;

    QTemporaryDir other;
    const QString refused = other.path() + QStringLiteral("/Backup/Data");
    // The stored data path is read before the attempt, so the check holds whatever the test's
    // settings contain at the start.
    const QString before = getOptionOrIniValue(false, QStringLiteral("DataPath"));
    EXPECT_FALSE(openDataFolderElsewhere(refused));
    EXPECT_TRUE(lastMessage().contains(QStringLiteral("Backup"))) << lastMessage().toStdString();
    EXPECT_EQ(getOptionOrIniValue(false, QStringLiteral("DataPath")), before) << "nothing stored";
}

TEST_F(SettingsTest, DatabaseChoiceTakesAFolderWithADatabaseOrAnEmptyOneAndNothingElse) {
    QTemporaryDir root;
    const QString base = root.path();
    // Creates a folder below the temporary root, fills it with empty files of the given names and
    // returns its path. Empty files are enough, since the kind of a folder is judged here by file
    // names.
    auto make = [&](const QString& sub, const QStringList& files) {
        const QString folder = base + QLatin1Char('/') + sub;
        EXPECT_TRUE(QDir().mkpath(folder));
        for (const QString& f : files) {
            QFile out(folder + QLatin1Char('/') + f);
            EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        }
        return folder;
    };
    const QString current = PgmSet().DataPath;
    // A refused word outweighs the content: "Backup/2026" holds a Data.ada and is still refused. A
    // folder that does not exist yet counts as empty, and the extension adaX counts as a database
    // just like ada.
    const std::vector<std::tuple<QString, TDataFolderKind, const char*>> cases = {
        {make(QStringLiteral("withDb"), {QStringLiteral("Data.ada")}), TDataFolderKind::HoldsDatabase,
         "database"},
        {make(QStringLiteral("withDbX"), {QStringLiteral("Data.adaX")}), TDataFolderKind::HoldsDatabase,
         "adaX"},
        {make(QStringLiteral("empty"), {}), TDataFolderKind::Empty, "empty"},
        {base + QStringLiteral("/not/yet"), TDataFolderKind::Empty, "missing"},
        {make(QStringLiteral("photos"), {QStringLiteral("a.jpg")}), TDataFolderKind::Other, "other files"},
        {make(QStringLiteral("Backup/2026"), {QStringLiteral("Data.ada")}), TDataFolderKind::Refused,
         "backup"},
        {make(QStringLiteral("Sandbox"), {}), TDataFolderKind::Refused, "sandbox"},
        {current, TDataFolderKind::Current, "current"},
        {current + QStringLiteral("."), TDataFolderKind::Current, "current, other spelling"}};
    // The current folder is recognised by its meaning and not by its spelling; a path with an
    // added "." still has to give Current.
    for (const auto& [folder, kind, what] : cases) EXPECT_EQ(dataFolderKind(folder, current), kind) << what;

    // The program's ini lives in the test's folder, not beside the test program.
    ASSERT_TRUE(QDir().mkpath(base + QStringLiteral("/exe")));
    // The ini stores may already be loaded from other places, so they are reset after the roots
    // change; from then on reads and writes go to the exe folder made above.
    ScopedIniRoots roots(TIniRoots{base + QStringLiteral("/exe/"), QString(), QString()});
    ResetIniStores();
    // The launcher records each request instead of starting a program, which lets the test count
    // the starts and look at their arguments.
    platform::RecordingProcessLauncher launcher;
    platform::ScopedProcessLauncher scoped(launcher);
    const QString refusedBefore = getOptionOrIniValue(false, QStringLiteral("DataPath"));
    // Three refusals in a row: a folder with other files, one with a refused word and the folder
    // already in use. None of them may start the program or touch the stored path.
    EXPECT_FALSE(chooseDatabaseFolder(base + QStringLiteral("/photos")));
    EXPECT_TRUE(lastMessage().contains(base + QStringLiteral("/photos")));
    EXPECT_FALSE(chooseDatabaseFolder(base + QStringLiteral("/Backup/2026")));
    EXPECT_TRUE(lastMessage().contains(QStringLiteral("\"Backup\"")));
    EXPECT_FALSE(chooseDatabaseFolder(current));
    EXPECT_TRUE(launcher.requests.empty());
    EXPECT_EQ(getOptionOrIniValue(false, QStringLiteral("DataPath")), refusedBefore) << "nothing stored";

    // Taken: stored where the start reads the data path, the program started with the folder as
    // one argument.
    const QString chosen = base + QStringLiteral("/withDb; rm -rf x");
    // The new name contains blanks and a semicolon. If the folder went through a command line as
    // text it would fall apart there, so the check below looks for the complete "DataPath=" text
    // as a single list entry.
    ASSERT_TRUE(QDir().rename(base + QStringLiteral("/withDb"), chosen));
    ASSERT_TRUE(chooseDatabaseFolder(chosen));
    ASSERT_EQ(launcher.requests.size(), 1u);
    EXPECT_TRUE(launcher.requests[0].arguments.contains(QStringLiteral("DataPath=") + chosen));
    // Dropping the loaded stores forces the next read to come from the ini file, which shows that
    // the path was written and not just remembered.
    ResetIniStores();
    // Both paths are cleaned first, because the stored one may be spelled differently, for example
    // with a slash at the end.
    EXPECT_EQ(QDir::cleanPath(getOptionOrIniValue(false, QStringLiteral("DataPath"))),
              QDir::cleanPath(chosen));
    EXPECT_TRUE(QFileInfo::exists(base + QStringLiteral("/exe/Clavora.ini")));
}

TEST_F(SettingsTest, HolderWordsOfferTheWordInUseThirdAndAreStoredInTheDataFolderIni) {
    // Without a word in use the six built-in words are offered. An unknown word such as "Bewohner"
    // is inserted at index 2 and makes it seven; a built-in word such as "Kunden" is not listed
    // twice.
    EXPECT_EQ(personsTermChoices(QString()),
              QStringList({"Mitarbeiter", "Mieter", "Kunden", "Personen", "Firmen", "Personal"}));
    EXPECT_EQ(personsTermChoices(QStringLiteral("Bewohner")),
              QStringList({"Mitarbeiter", "Mieter", "Bewohner", "Kunden", "Personen", "Firmen", "Personal"}));
    EXPECT_EQ(personsTermChoices(QStringLiteral("Kunden")).count(QStringLiteral("Kunden")), 1);

    // Blanks around the typed word are removed before it is stored, so " Mieter " is in force and
    // in the ini as "Mieter".
    ASSERT_EQ(takePersonsTerms(QStringLiteral(" Mieter "), QStringLiteral("Bereich")), TTermsTake::Taken);
    EXPECT_EQ(shellGlobals().personsTerm, QStringLiteral("Mieter"));
    ResetIniStores();
    EXPECT_EQ(getOptionOrIniValue(true, QStringLiteral("PersonsTerm")), QStringLiteral("Mieter"));
    EXPECT_EQ(getOptionOrIniValue(true, QStringLiteral("PersonsDeptTerm")), QStringLiteral("Bereich"));

    ASSERT_TRUE(setWebLinksAllowed(false));
    ASSERT_TRUE(setAltBlocking(true));
    ResetIniStores();
    // Web links are allowed unless the ini says "0". Allowing them again removes the value instead
    // of storing a "1", so the later read finds it empty.
    EXPECT_EQ(getOptionOrIniValue(true, QStringLiteral("WebLinks")), QStringLiteral("0"));
    EXPECT_TRUE(altBlockingOn());
    ASSERT_TRUE(setWebLinksAllowed(true));
    ASSERT_TRUE(setAltBlocking(false));
    ResetIniStores();
    EXPECT_TRUE(getOptionOrIniValue(true, QStringLiteral("WebLinks")).isEmpty());
    EXPECT_FALSE(altBlockingOn());
}

TEST_F(SettingsTest, SignaturePadSwitchIsKeptInTheLoggedInUsersRecord) {
    const int64_t user = item(rcUser, {{"n", "Anna"}});
    ASSERT_TRUE(db().flushCacheAndSaveDB());
    // The signature pad switch goes to the record of the acting user, so that user has to be set
    // before the setter is called.
    db().setActingUserID(user);
    ASSERT_TRUE(setSignaturePadAllowed(false));
    EXPECT_FALSE(shellGlobals().sigPadEnabled);
    TMiniDB fresh;
    ASSERT_TRUE(fresh.openDB(dir.path(), QStringLiteral("Data"), "Clavora"));
    // Off is stored as "0" and on as no value at all, so a user without an entry has the pad
    // enabled.
    EXPECT_EQ(fresh.getIniValue(user, "SigPad"), "0");
    ASSERT_TRUE(setSignaturePadAllowed(true));
    // The same object is opened once more, because its memory still holds the state from before
    // the second change.
    ASSERT_TRUE(fresh.openDB(dir.path(), QStringLiteral("Data"), "Clavora"));
    EXPECT_TRUE(fresh.getIniValue(user, "SigPad").isEmpty());

    // A switch that cannot be stored is not put in force either.
    for (int i = 0; i < 300; ++i) item(rcKey, {{"n", QByteArray(60, 'k') + QByteArray::number(i)}});
    ASSERT_TRUE(db().flushCacheAndSaveDB());
    {
        ScopedFileSizeLimit limit(4096);
        ASSERT_TRUE(limit.ok());
        // The setter reports the failed write, and the pad stays enabled as it was. Putting the
        // switch in force before the write succeeded would leave this run and the user's record in
        // disagreement.
        EXPECT_FALSE(setSignaturePadAllowed(false));
    }
    EXPECT_TRUE(shellGlobals().sigPadEnabled);
    db().setActingUserID(0);
}

// ---------------------------------------------------------------------------------------------
// The page

TEST_F(SettingsTest, PageShowsTheStoredValuesAndWritesTheChangedOnesOnClose) {
    TDatabaseSettings s;
    s.startTab = 3;
    s.passwordRules.digits = 2;
    s.passwordRules.length = 8;
    ASSERT_EQ(saveDatabaseSettings(loadDatabaseSettings(), s), TSettingsSave::Saved);
    TSettingsFrame frame;
    frame.loadSettings(false);
    EXPECT_EQ(frame.currentPage(), 0);
    EXPECT_EQ(frame.ListBox->count(), 4);
    // The box carries the start tab's number as item data, so the test compares data and not the
    // position in the list, which may differ from it.
    EXPECT_EQ(frame.StartTabCombo->currentData().toInt(), 3);
    EXPECT_EQ(frame.PwDigEd->text(), QStringLiteral("2"));
    EXPECT_EQ(frame.DataDirEd->text(), PgmSet().DataPath);
    // The folders are shown whole where there is room: each field asks for the width of its
    // path, yet a narrow page may give it less (the path whole in the tool tip).
    for (QLineEdit* folder : {frame.DataDirEd, frame.DocDirEd, frame.TempDirEd}) {
        SCOPED_TRACE(folder->objectName().toStdString());
        EXPECT_FALSE(folder->text().isEmpty());
        // The width of the path in the field's own font is the yardstick: the preferred width has
        // to exceed it and the smallest width has to stay below it. A minimum width of 0 leaves
        // the layout free to shrink the field.
        const int path = folder->fontMetrics().horizontalAdvance(folder->text());
        EXPECT_GT(folder->sizeHint().width(), path);
        EXPECT_LT(folder->minimumSizeHint().width(), path);
        EXPECT_EQ(folder->minimumWidth(), 0);
        EXPECT_EQ(folder->toolTip(), folder->text());
    }

    // Looking writes nothing.
    const QString file = db().folder() + db().title() + db().extension();
    const QByteArray before = readAll(file);
    // A save straight after loading also tests the way back: what the fields show has to read as
    // the same values that were loaded, or this call would write.
    ASSERT_TRUE(frame.saveDatabaseSettings());
    EXPECT_EQ(readAll(file), before);

    // Text that is not a number counts as zero, so "zehn" replaces the stored length 8 with "0"
    // and does not keep the old value.
    frame.PwLenEd->setText(QStringLiteral("zehn"));
    frame.PwCapEd->setText(QStringLiteral("3"));
    frame.MinStoreKeysCheck->setChecked(true);
    frame.StartTabCombo->setCurrentIndex(frame.StartTabCombo->findData(5));
    ASSERT_TRUE(frame.saveDatabaseSettings());
    EXPECT_EQ(stored("PwLen"), "0");
    EXPECT_EQ(stored("PwCap"), "3");
    EXPECT_EQ(stored("MinStkKeys"), "1");
    EXPECT_EQ(stored("stic", true), "5");
}

// Another start (or another station) stored the minimum stock: the login takes it, the page
// shows it, and unticking it stores it off; the keys page is re-captioned on each change.
TEST_F(SettingsTest, StoredMinimumStockIsShownAfterARestartAndCanBeSwitchedOff) {
    {
        // A second database object plays the other station. Its write reaches the file while db()
        // still holds the older state.
        TMiniDB other;
        ASSERT_TRUE(other.openDB(db().folder(), db().title(), "Clavora"));
        ASSERT_TRUE(writeSettingsRecord(other, [](TMiniDB& d, int64_t settings) {
            d.setItemField(settings, "MinStkKeys", QByteArrayLiteral("1"));
        }));
    }
    setMinStockKeysFlag(false); // a new run knows nothing yet
    // The reload brings the other station's write into db(). The login after it takes the minimum
    // stock flag from there, which is why the flag is cleared first.
    db().reloadDB();
    recordLogin({TLoginVerdict::LoggedInWithoutUser, 0, {}});
    EXPECT_TRUE(minStockKeysSet()) << "loaded at login";

    FakeHost host;
    TShellServices services{shown, host};
    setShellServices(&services);
    // The keys page is created beforehand, so that the host has a page whose re-captionings can be
    // counted; retexted is that counter.
    host.page(pgKeys);
    {
        TSettingsFrame frame;
        frame.loadSettings(false);
        EXPECT_TRUE(frame.MinStoreKeysCheck->isChecked());
        frame.MinStoreKeysCheck->setChecked(false);
        ASSERT_TRUE(frame.saveDatabaseSettings());
    }
    EXPECT_TRUE(stored("MinStkKeys").isEmpty());
    EXPECT_FALSE(minStockKeysSet());
    EXPECT_EQ(host.existing(pgKeys)->retexted, 1);

    // Also when this run assumed the flag on while nothing is stored: the page shows the file.
    setMinStockKeysFlag(true);
    {
        TSettingsFrame frame;
        // Loading the page sets the flag in force to the stored state, so it is already off before
        // the save is called and the save finds nothing to do.
        frame.loadSettings(false);
        EXPECT_FALSE(frame.MinStoreKeysCheck->isChecked());
        EXPECT_FALSE(minStockKeysSet());
        ASSERT_TRUE(frame.saveDatabaseSettings());
    }
    EXPECT_EQ(host.existing(pgKeys)->retexted, 1) << "unchanged: no re-captioning";
    // The services object and the host are local to this test, so the global pointer to them is
    // cleared before they go out of scope.
    setShellServices(nullptr);
}

// A data folder named at start that does not exist is made; one that cannot be made is named
// as missing, not as a file that cannot be written.
TEST_F(SettingsTest, AMissingDataFolderIsMadeOrNamedAsMissing) {
    // Two levels are missing here, "neu" and "Daten" below it, so the parent folder has to be made
    // as well.
    const QString missing = dir.filePath(QStringLiteral("neu/Daten"));
    ASSERT_TRUE(ensureDataFolderExists(missing));
    EXPECT_TRUE(QFileInfo(missing).isDir());
    EXPECT_TRUE(shown.requests.empty());

    const QString blocked = dir.filePath(QStringLiteral("datei"));
    // A plain file stands where the parent folder would have to be. No folder can be made below a
    // file, so the failure does not depend on access rights.
    ASSERT_TRUE(writeAll(blocked, "x"));
    EXPECT_FALSE(ensureDataFolderExists(blocked + QStringLiteral("/Daten")));
    ASSERT_EQ(shown.requests.size(), 1u);
    EXPECT_TRUE(shown.requests.back().message.contains(QStringLiteral("existiert nicht")));
    EXPECT_TRUE(shown.requests.back().message.contains(blocked + QStringLiteral("/Daten")));
}

// A documents folder that cannot be made is named as the concrete folder of the year, not as
// its pattern.
TEST_F(SettingsTest, AYearsDocumentsFolderThatCannotBeMadeIsNamed) {
    const QString savedPath = PgmSet().DataPath;
    const QString savedDocs = shellGlobals().documentsFolder;
    const QString blocked = dir.filePath(QStringLiteral("docs-file"));
    ASSERT_TRUE(writeAll(blocked, "x"));
    // The documents folder points at a plain file, so the year's subfolder cannot be made and
    // yearDocumentsFolder() returns an empty path.
    shellGlobals().documentsFolder = blocked;
    EXPECT_TRUE(yearDocumentsFolder(false, true).isEmpty());
    const QString text = documentsFolderRefusedText();
    // The message has to end with the real path including the year; in 2030, for instance, it
    // would end in "docs-file/2030/".
    EXPECT_TRUE(text.endsWith(blocked + u'/' + QString::number(GetCurrentYear()) + u'/'))
        << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("*Year*")));
    // Both values are shared by the process and are put back to what they were before the test.
    shellGlobals().documentsFolder = savedDocs;
    PgmSet().DataPath = savedPath;
}

// The save method is stored on the box's click, not only when the window closes.
TEST_F(SettingsTest, SaveWithoutBackupIsStoredOnItsClick) {
    TSettingsFrame frame;
    frame.loadSettings(false);
    EXPECT_FALSE(frame.SaveWithoutBakCheck->isChecked());
    // Ticking the box in code triggers the same handling as a click. The save method is checked in
    // the file and in the open database, since the next write of this run already depends on it.
    frame.SaveWithoutBakCheck->setChecked(true);
    EXPECT_EQ(stored("SaveMethod"), "1");
    EXPECT_TRUE(db().getSaveWithoutBak());
    frame.SaveWithoutBakCheck->setChecked(false);
    EXPECT_TRUE(stored("SaveMethod").isEmpty());
    EXPECT_FALSE(db().getSaveWithoutBak());
    // Closing the window writes nothing more.
    const QString file = db().folder() + db().title() + db().extension();
    const QByteArray before = readAll(file);
    // The box's change is already stored, so the page's values and the record agree and the save
    // finds no difference.
    ASSERT_TRUE(frame.saveDatabaseSettings());
    EXPECT_EQ(readAll(file), before);
}

TEST_F(SettingsTest, TemplatesOpenTheirPageAndWithoutTheSettingsRightTheListIsLocked) {
    userAuth().Rights[UserCanSettings] = UaNo;
    TSettingsFrame frame;
    // With true the page opens on the templates, index 3 of the list; the locked list then keeps a
    // user without the right on that page.
    frame.loadSettings(true);
    EXPECT_EQ(frame.currentPage(), 3);
    EXPECT_EQ(frame.PageControl->currentWidget()->objectName(), QStringLiteral("TemplatesSheet4"));
    EXPECT_FALSE(frame.ListBox->isEnabled());
    EXPECT_TRUE(shown.requests.empty()) << "asked without a message";
    // The database settings are shown but cannot be typed: closing would refuse them.
    for (QWidget* w : std::initializer_list<QWidget*>{frame.MinStoreKeysCheck, frame.StartTabCombo, frame.PwLenEd,
                                                      frame.PwLowEd, frame.PwCapEd, frame.PwDigEd, frame.PwSpcEd,
                                                      frame.KeyCutCheck, frame.SaveWithoutBakCheck})
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();

    userAuth().Rights[UserCanSettings] = UaYesAll;
    // Loading again with the right restored has to enable what the first load disabled. It does
    // not go back to page 0, which is just where a new page starts.
    frame.loadSettings(false);
    EXPECT_TRUE(frame.ListBox->isEnabled());
    EXPECT_TRUE(frame.PwLenEd->isEnabled() && frame.StartTabCombo->isEnabled() && frame.MinStoreKeysCheck->isEnabled());
    EXPECT_EQ(frame.currentPage(), 3) << "the page chosen before stays";
    // Choosing a row in the list switches the shown sheet; the sheets are checked by object name,
    // as captions change with the language.
    frame.ListBox->setCurrentRow(2);
    EXPECT_EQ(frame.PageControl->currentWidget()->objectName(), QStringLiteral("ExtrasSheet3"));
}

TEST_F(SettingsTest, ATypedHolderWordIsOnlyTakenWithItsButton) {
    TSettingsFrame frame;
    frame.loadSettings(false);
    // The button is enabled while the typed word differs from the one in use. It is therefore off
    // after loading, on after typing, and off again once the word has been taken.
    EXPECT_FALSE(frame.PersonsTermTakeBtn->isEnabled());
    frame.PersonsTermCombo->setEditText(QStringLiteral("Bewohner"));
    EXPECT_TRUE(frame.PersonsTermTakeBtn->isEnabled());
    EXPECT_NE(shellGlobals().personsTerm, QStringLiteral("Bewohner"));
    // The handler is called directly, which tests the taking itself; until then the typed word is
    // just text in the box.
    frame.PersonsTermTakeBtnClick();
    EXPECT_EQ(shellGlobals().personsTerm, QStringLiteral("Bewohner"));
    EXPECT_FALSE(frame.PersonsTermTakeBtn->isEnabled());
}

TEST_F(SettingsTest, EveryMessageOfThePageHasItsEnglishText) {
    // The language file is loaded before the page is created, so its texts are available when the
    // page sets its captions.
    ASSERT_NE(LoadLngFile(GlobalLngEnv(), programLanguageFile()), nullptr);
    TSettingsFrame frame;
    frame.loadSettings(false);
    // An empty list of untranslated entries would also result if the table were not there at all.
    // The set collects the tables that were found, and the check after it rules that case out.
    QSet<QString> found;
    EXPECT_EQ(
        untranslatedTableEntries(GlobalLngEnv(), {QStringLiteral("SettingsUnit")}, kLangEnglish, &found),
        QStringList());
    EXPECT_TRUE(found.contains(QStringLiteral("SettingsUnit")));
    // The language changes while the page is open, and the list has to follow without a reload.
    // The second load after it makes sure that loading does not bring the German captions back.
    GlobalLngEnv()->setLanguage(kLangEnglish, kLangGerman);
    EXPECT_EQ(frame.ListBox->item(1)->text(), QStringLiteral("Files")) << "the list follows the language";
    frame.loadSettings(false);
    EXPECT_EQ(frame.ListBox->item(1)->text(), QStringLiteral("Files"));
    EXPECT_EQ(frame.MinStoreKeysCheck->text(),
              QStringLiteral("store a minimum stock for each key and warn when it is reached"));
    // The language environment is shared by the process; without this reset the following tests
    // would run with English texts and miss the German ones they look for.
    ResetGlobalLngEnv();
}

} // namespace
} // namespace clavora::test
