/*
 * Tests where the program looks for its ini file, how settings are read and written, the stores
 * kept in the registry, and how the data folder is chosen or created. The fixture builds a
 * temporary folder tree and points the ini roots and both registry hives into it, with a manual
 * clock and a recording presenter. Stores are global and stay loaded, so tests that swap files
 * underneath them call ResetIniStores to force a new load. PgmSet().DataPath decides which file
 * the data-folder store reads, while start options take precedence over both stores.
 */
#include "foundation/IniPathsUnit.h"
#include "foundation/BasicsUnit.h"
#include "foundation/FileCtrl2.h"
#include "foundation/ParamsUnit.h"
#include "foundation/ProcessUtilsUnit.h"
#include "foundation/RegistryUnit.h"
#include "platform/Clock.h"
#include "platform/OsFile.h"
#include "platform/Presenter.h"
#include "platform/Registry.h"
#include "support/TestSupport.h"
#include "support/doubles/ManualClock.h"
#include "support/doubles/RecordingPresenter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

using namespace clavora;
using namespace clavora::platform;
using clavora::test::readAll;
using clavora::test::writeAll;

namespace {

// Both regWrite and PgmSet().RegistryKey use this key, so what a test writes is what the stores
// read.
const QString kProductKey = QStringLiteral("\\Software\\TARVO\\Clavora");

// A folder tree standing for the program folder (exe/), the user's configuration folder
// (home/) and the first system configuration folder (etc/), with the registry hives in them.
class IniPathsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        for (const char* f : {"exe", "home/Tarvo/Clavora", "etc/Tarvo/Clavora"})
            ASSERT_TRUE(QDir(root()).mkpath(f));
        // The roots come with and without a closing slash; both forms have to work.
        roots = std::make_unique<ScopedIniRoots>(TIniRoots{p("exe/"), p("home"), p("etc/")});
        hives = std::make_unique<ScopedRegistryFiles>(RegistryFiles{
            p("home/Tarvo/Clavora/registry-user.ini"), p("etc/Tarvo/Clavora/registry-machine.ini"), true});
        PgmSet().RegistryKey = kProductKey;
        // With no data path the data-folder store stays unloaded until a test names a folder.
        PgmSet().DataPath.clear();
        // Comes after the redirection, so that the next load reads from the temporary tree.
        ResetIniStores();
        SetIniSessionModes({});
        resetGlobalStatusList();
    }
    // Stores, session modes and the status list are global and would leak into the next test. The
    // scoped members are undone later, when the fixture is destroyed.
    void TearDown() override {
        ResetIniStores();
        SetIniSessionModes({});
        resetGlobalStatusList();
    }
    QString root() const { return tmp.path(); }
    QString p(const QString& rel) const { return root() + u'/' + rel; }
    QString p(const char* rel) const { return p(QString::fromLatin1(rel)); }
    // A failed ASSERT leaves only this helper; the calling test runs on.
    void file(const char* rel, const QByteArray& content) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(p(rel)).absolutePath()));
        ASSERT_TRUE(writeAll(p(rel), content));
    }
    // Writes straight to the hive, past the stores, and so can play the part of another running
    // instance.
    static void regWrite(bool machine, const QString& name, const QString& value) {
        Registry reg(machine ? RegistryHive::LocalMachine : RegistryHive::CurrentUser);
        ASSERT_TRUE(reg.openKey(kProductKey, true));
        ASSERT_TRUE(reg.writeString(name, value));
    }

    // Declared first and so destroyed last, after the guards that point into the folder. In the
    // same way clock and shown outlive the guards that refer to them.
    QTemporaryDir tmp;
    ScopedPgmSet pgmSet;
    // Starts with no options, since an option would hide the ini value under test.
    ScopedPgmParams params{QStringList()};
    ManualClock clock;
    ScopedClock clockGuard{clock};
    RecordingPresenter shown;
    ScopedPresenter presenterGuard{shown};
    // Built in SetUp, once the temporary folder is known to be valid.
    std::unique_ptr<ScopedIniRoots> roots;
    std::unique_ptr<ScopedRegistryFiles> hives;
};

TEST_F(IniPathsTest, SearchOrderFindsEachPlaceFirstWhenPresent) {
    struct Step {
        const char* file;
        bool flagAfter; // ini-in-program-folder after the search
    } steps[] = {
        {"exe/Clavora.ini", true},
        {"home/Tarvo/Clavora/Clavora.ini", true}, // unchanged by the application-data file
        {"etc/Tarvo/Clavora/Clavora.ini", true},
        {"user/Prog.ini", false},       // beside "Exec" of the current user
        {"machine/Clavora.ini", false}, // beside "Exec" of the local machine
    };
    // All five files exist at the start. Each round removes the one just found, which uncovers the
    // next place in the order.
    for (const Step& s : steps) file(s.file, "Lng=de\r\n");
    // The ini takes the folder and base name of the "Exec" program: user/Prog.exe leads to
    // user/Prog.ini, and machine\Clavora to machine/Clavora.ini.
    regWrite(false, QStringLiteral("Exec"), p("user/Prog.exe"));
    regWrite(true, QStringLiteral("Exec"), p("machine\\Clavora")); // no extension, stored '\'

    for (const Step& s : steps) {
        EXPECT_EQ(findIniFile(), p(s.file)) << s.file;
        EXPECT_EQ(IniInProgramFolder(), s.flagAfter) << s.file;
        EXPECT_EQ(iniFolder(), QFileInfo(p(s.file)).absolutePath() + u'/') << s.file;
        ASSERT_TRUE(QFile::remove(p(s.file)));
    }
    // With nothing left to find, the path and folder are empty and the flag is false.
    EXPECT_EQ(findIniFile(), QString());
    EXPECT_EQ(iniFolder(), QString());
    EXPECT_FALSE(IniInProgramFolder());

    // An unknown special folder is skipped.
    file("etc/Tarvo/Clavora/Clavora.ini", "");
    // Replaces the fixture's roots until the end of the test. With an empty home root the search
    // goes on to etc.
    ScopedIniRoots noHome(TIniRoots{p("exe/"), QString(), p("etc")});
    EXPECT_EQ(findIniFile(), p("etc/Tarvo/Clavora/Clavora.ini"));
}

TEST_F(IniPathsTest, ProgramStoreIsLoadedOnceAndAMissingFileCountsAsLoaded) {
    file("home/Tarvo/Clavora/Clavora.ini", "Lng=de\r\n");
    EXPECT_EQ(getProgramIniFileName(), p("home/Tarvo/Clavora/Clavora.ini"));
    // This first read loads the store, and the key matches whatever its case.
    EXPECT_EQ(getOptionOrIniValue(false, QStringLiteral("lng")), QStringLiteral("de"));
    // Once loaded, later changes of the file are not seen.
    file("home/Tarvo/Clavora/Clavora.ini", "Lng=en\r\n");
    EXPECT_EQ(getOptionOrIniValue(false, QStringLiteral("Lng")), QStringLiteral("de"));

    // The data-folder store: no data folder yet, nothing loaded; a missing file is an empty store.
    EXPECT_EQ(getIniFileStore(true).state(), TSettingsStore::ssNotLoaded);
    // Setting the path is enough for the next call to load the store. The folder data/ does not
    // exist, yet the state is ssLoaded and the file name is set.
    PgmSet().DataPath = p("data/");
    EXPECT_EQ(getIniFileStore(true).state(), TSettingsStore::ssLoaded);
    EXPECT_EQ(getIniFileStore(true).fileName(), p("data/Clavora.ini"));
}

TEST_F(IniPathsTest, FailedLoadIsTriedAgainAndNeverWrittenOver) {
    file("exe/Clavora.ini", "Lng=de\r\n");
    {
        // DenyAll keeps the store from opening the file until the holder goes out of scope.
        OsFile holder; // another program holds the file
        ASSERT_TRUE(holder.open(p("exe/Clavora.ini"), FileAccess::ReadWrite, FileShare::DenyAll,
                                FileCreate::OpenExisting));
        EXPECT_EQ(getOptionOrIniValue(false, QStringLiteral("Lng")), QString());
        EXPECT_EQ(ProgramIniStore().state(), TSettingsStore::ssLoadFailed);
        // After a failed load the store does not know the file's lines, so writing it out would
        // lose them. The write is refused.
        EXPECT_FALSE(setIniValue(false, QStringLiteral("Lng"), QStringLiteral("fr")));
    }
    EXPECT_EQ(readAll(p("exe/Clavora.ini")), QByteArray("Lng=de\r\n"));
    // Unlike a missing file, a failed load is not final: this read loads again and finds the
    // value.
    EXPECT_EQ(getOptionOrIniValue(false, QStringLiteral("Lng")), QStringLiteral("de"));
}

TEST_F(IniPathsTest, IniPathValuesAreCleanedAndMadeAbsolute) {
    // Expanded here to learn the name of whoever runs the test, for use in the expected paths.
    QString user = QStringLiteral("*UserName*");
    ExpandUserNamePlaceholder(user);
    const QString exe = p("exe/");
    // Blanks and control characters are cut from the ends, then one pair of quotes and the blanks
    // inside it, and "\" becomes "/". So "Data\Sub\" in quotes turns into Data/Sub/ and is then
    // put behind exe/. A quote on one side only stays part of the name.
    struct Case {
        QByteArray stored;
        QString expected;
    } cases[] = {
        {"/srv/data", QStringLiteral("/srv/data")},
        {"  \"  /srv/data  \"\t", QStringLiteral("/srv/data")},
        {"\t\x01/srv/x\x02 ", QStringLiteral("/srv/x")},
        {"rel/data", exe + QStringLiteral("rel/data")},
        {"\"Data\\Sub\\\"", exe + QStringLiteral("Data/Sub/")},
        {"/home/*username*/d", QStringLiteral("/home/") + user + QStringLiteral("/d")},
        {"\"\"", QString()},
        {"\"only-left", exe + QStringLiteral("\"only-left")},
        {"//server/share", QStringLiteral("//server/share")},
        {"\\\\server\\share", QStringLiteral("//server/share")},
        {"C:\\Data", exe + QStringLiteral("C:/Data")}, // there are no drive letters
    };
    for (const Case& c : cases) {
        // Without this the store would still hold the values of the previous case.
        ResetIniStores();
        file("exe/Clavora.ini",
             "DATAPATH=" + c.stored + "\r\nDocPath=" + c.stored + "\r\nOther=" + c.stored + "\r\n");
        PgmSet().DataPath = p("exe/"); // the data-folder store reads the same file
        EXPECT_EQ(getOptionOrIniValue(false, QStringLiteral("DataPath")), c.expected) << c.stored.constData();
        EXPECT_EQ(getOptionOrIniValue(true, QStringLiteral("DOCPATH")), c.expected) << c.stored.constData();
        // "Other" is not a path key, so the same text comes back untouched, blanks and quotes
        // included.
        EXPECT_EQ(getOptionOrIniValue(true, QStringLiteral("Other")), QString::fromLatin1(c.stored))
            << c.stored.constData();
    }
    // A relative path is taken against the folder of the ini file that holds it.
    ResetIniStores();
    // With this file gone, the search moves on to the ini under home/.
    ASSERT_TRUE(QFile::remove(p("exe/Clavora.ini")));
    file("home/Tarvo/Clavora/Clavora.ini", "DataPath=Daten\r\n");
    file("data/Clavora.ini", "DocPath=docs\r\n");
    PgmSet().DataPath = p("data/");
    // DataPath is read from the program ini even when the data-folder store is asked, so "Daten"
    // is taken against the home folder and not against data/.
    EXPECT_EQ(getOptionOrIniValue(true, QStringLiteral("DataPath")), p("home/Tarvo/Clavora/Daten"));
    EXPECT_EQ(getOptionOrIniValue(true, QStringLiteral("DocPath")), p("data/docs"));
    // DocPath stands only in the data-folder ini, and the program store does not fall back to it.
    EXPECT_EQ(getOptionOrIniValue(false, QStringLiteral("DocPath")), QString());
    EXPECT_EQ(getOptionOrIniValue(false, QString()), QString());
}

TEST_F(IniPathsTest, StartOptionsWinOverTheIni) {
    file("home/Tarvo/Clavora/Clavora.ini", "DataPath=/ini/data\r\nLng=de\r\n");
    QString user = QStringLiteral("*UserName*");
    ExpandUserNamePlaceholder(user);
    // Covers the forms -name=value and name:value, and a key whose case differs from the one asked
    // for.
    ScopedPgmParams options({QStringLiteral("-datapath=rel/opt"), QStringLiteral("DocPath:/d/*UserName*"),
                             QStringLiteral("lng= en ")});
    // A relative path from an option is taken against the program folder, although the ini in use
    // lies under home/.
    EXPECT_EQ(getOptionOrIniValue(false, QStringLiteral("DataPath")), p("exe/rel/opt"));
    EXPECT_EQ(getOptionOrIniValue(true, QStringLiteral("DocPath")), QStringLiteral("/d/") + user);
    // Lng is not a path, so its blanks survive.
    EXPECT_EQ(getOptionOrIniValue(false, QStringLiteral("Lng")), QStringLiteral(" en "));
}

// A relative data folder typed on the command line names a folder seen from where the program
// was started: made absolute at start when it is there; one that is not there keeps the
// program-folder rule.
TEST_F(IniPathsTest, RelativeStartPathsAreMadeAbsoluteAgainstTheStartFolder) {
    // Both files lie below work/, the start folder in this test, and not below the program folder
    // exe/.
    file("work/clients/Data.ada", "x");
    file("work/other/Client.ada", "x");
    // Existing folders come out absolute with a closing slash, existing files without one.
    // "..\work\clients" is resolved from work/ and leads back to work/clients/. Missing and
    // absolute paths stay as typed, and so does Lng, although a folder called "clients" exists.
    const struct {
        QString option;
        QString key, expected;
    } cases[] = {
        {"datapath=clients", "DataPath", p("work/clients/")},
        {"-DataPath= ./clients/ ", "DataPath", p("work/clients/")},
        {"datapath=..\\work\\clients", "DataPath", p("work/clients/")},
        {"datafile=other/Client.ada", "DataFile", p("work/other/Client.ada")},
        {"datapath=missing", "DataPath", QStringLiteral("missing")},
        {"datapath=/abs/data", "DataPath", QStringLiteral("/abs/data")},
        {"lng=clients", "Lng", QStringLiteral("clients")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option.toStdString());
        ScopedPgmParams options({c.option});
        makeStartOptionPathsAbsolute(PgmParams(), p("work"));
        // Trimmed because the blanks around an option value are not the point here.
        EXPECT_EQ(PgmParams().getParamValue(c.key).trimmed(), c.expected);
    }
    // Then the data folder is the one meant, whatever the program's folder.
    ScopedPgmParams options({QStringLiteral("datapath=clients")});
    makeStartOptionPathsAbsolute(PgmParams(), p("work"));
    // Already absolute, so the program-folder rule, which would give exe/clients, no longer
    // applies.
    EXPECT_EQ(getOptionOrIniValue(false, QStringLiteral("DataPath")), p("work/clients/"));
    EXPECT_EQ(getDataFolder(false), p("work/clients/"));
}

TEST_F(IniPathsTest, SetIniValueWritesTheStoreFile) {
    file("exe/Clavora.ini", "DataPath=/d\r\nLng=de\r\n");
    ASSERT_TRUE(QDir().mkpath(p("data")));
    PgmSet().DataPath = p("data/");
    // An empty key is refused.
    EXPECT_FALSE(setIniValue(false, QString(), QStringLiteral("x")));

    // DataPath always goes to the program ini; other keys to the chosen store.
    EXPECT_TRUE(setIniValue(true, QStringLiteral("DATAPATH"), QStringLiteral("/e")));
    // data/Clavora.ini does not exist yet; this write creates it.
    EXPECT_TRUE(setIniValue(true, QStringLiteral("SomeViews"), QStringLiteral("1")));
    EXPECT_TRUE(setIniValue(false, QStringLiteral("Lng"), QString())); // removes the line
    // The line keeps the spelling "DataPath" from the file, although the key was passed as
    // DATAPATH.
    EXPECT_EQ(readAll(p("exe/Clavora.ini")), QByteArray("DataPath=/e\r\n"));
    EXPECT_EQ(readAll(p("data/Clavora.ini")), QByteArray("SomeViews=1\r\n"));

    // The value that is there already: true without writing.
    ASSERT_TRUE(QFile::remove(p("data/Clavora.ini")));
    // The store in memory still holds the value, so the missing file reveals whether anything was
    // written: a write would bring it back.
    EXPECT_TRUE(setIniValue(true, QStringLiteral("someviews"), QStringLiteral("1")));
    EXPECT_FALSE(QFile::exists(p("data/Clavora.ini")));

    // Sandbox and time travel: true, nothing changes.
    for (int mode = 0; mode < 2; ++mode) {
        // Each pass sets one of the two modes and leaves the other hook empty.
        TIniSessionModes modes;
        (mode == 0 ? modes.Sandbox : modes.TimeTravel) = [] { return true; };
        SetIniSessionModes(modes);
        EXPECT_TRUE(setIniValue(false, QStringLiteral("Lng"), QStringLiteral("fr")));
        // The Lng line was removed above, so an empty result shows that "fr" was not kept in
        // memory either.
        EXPECT_EQ(getOptionOrIniValue(false, QStringLiteral("Lng")), QString());
        EXPECT_EQ(readAll(p("exe/Clavora.ini")), QByteArray("DataPath=/e\r\n"));
    }
    SetIniSessionModes({});

    // A file that cannot be written: false.
    ResetIniStores();
    file("plain", "x");
    // "plain" is a file, so nothing can be created below it.
    PgmSet().DataPath = p("plain/");
    EXPECT_FALSE(setIniValue(true, QStringLiteral("AltBlocking"), QStringLiteral("1")));
    EXPECT_EQ(readAll(p("plain")), QByteArray("x"));
}

TEST_F(IniPathsTest, WithoutAnyIniOnlyDataPathCreatesOneBesideTheProgram) {
    // Another key is refused, and not kept in memory either.
    EXPECT_FALSE(setIniValue(false, QStringLiteral("Lng"), QStringLiteral("de")));
    EXPECT_FALSE(QFile::exists(p("exe/Clavora.ini")));
    EXPECT_EQ(getOptionOrIniValue(false, QStringLiteral("Lng")), QString());
    // DataPath is the one key that may create the program ini, since it tells the program where
    // its data is.
    EXPECT_TRUE(setIniValue(false, QStringLiteral("DataPath"), QStringLiteral("/srv/data")));
    EXPECT_EQ(readAll(p("exe/Clavora.ini")), QByteArray("DataPath=/srv/data\r\n"));
    // The value is readable at once and without a reset.
    EXPECT_EQ(getOptionOrIniValue(false, QStringLiteral("DATAPATH")), QStringLiteral("/srv/data"));
    EXPECT_EQ(findIniFile(), p("exe/Clavora.ini"));

    // A program folder that cannot take the file.
    ResetIniStores();
    ASSERT_TRUE(QFile::remove(p("exe/Clavora.ini")));
    file("plain", "x");
    // The program folder is now a plain file, so even DataPath cannot be stored.
    ScopedIniRoots blocked(TIniRoots{p("plain/"), p("home"), p("etc")});
    EXPECT_FALSE(setIniValue(false, QStringLiteral("DataPath"), QStringLiteral("/srv/data")));
}

// A refused or failed write leaves the store in memory as the file holds it, so that no
// later read gives a value that was never stored.
TEST_F(IniPathsTest, SetIniValueChangesMemoryOnlyWithTheFile) {
    // The first two cases fail because of the folders and files present, the last two through
    // failures switched on during the write.
    enum Trouble { NoProgramIni, DataFolderIsAFile, FailingSync, FailingRename };
    const struct {
        const char* what;
        Trouble trouble;
        bool dataFolderIni;
    } cases[] = {
        {"no program ini, not DataPath", NoProgramIni, false},
        {"data folder is a file", DataFolderIsAFile, true},
        {"sync of the new file fails", FailingSync, true},
        {"rename onto the ini fails", FailingRename, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from nothing. "data" may be left over as a folder or as a file, so both
        // ways of removing it are tried.
        ResetIniStores();
        QFile::remove(p("exe/Clavora.ini"));
        QDir(p("data")).removeRecursively();
        QFile::remove(p("data"));
        // Stays empty where the case has no ini; reading the missing file must then give nothing
        // as well.
        QByteArray before;
        if (c.trouble == DataFolderIsAFile) {
            file("data", "x");
        } else if (c.trouble != NoProgramIni) {
            before = "Lng=de\r\nAltBlocking=0\r\n";
            file(c.dataFolderIni ? "data/Clavora.ini" : "exe/Clavora.ini", before);
        }
        PgmSet().DataPath = p("data/");
        const QString iniFile = c.dataFolderIni ? p("data/Clavora.ini") : p("exe/Clavora.ini");
        const QString key = QStringLiteral("AltBlocking");
        // Reading first loads the store, so the later comparison shows whether the failed write
        // changed the loaded value.
        const QString old = getOptionOrIniValue(c.dataFolderIni, key);
        // Starts as true, so that only the result of setIniValue can satisfy the check below.
        bool written = true;
        {
            // Both guards are always created but only the one that fits the case is active. They
            // end with this block, so the checks and the second write run with a working disk.
            ScopedFailingDiskSync sync(c.trouble == FailingSync);
            ScopedFailingFileReplace rename(c.trouble == FailingRename);
            written = setIniValue(c.dataFolderIni, key, QStringLiteral("1"));
        }
        EXPECT_FALSE(written);
        EXPECT_EQ(getOptionOrIniValue(c.dataFolderIni, key), old);
        EXPECT_EQ(readAll(iniFile), before);
        // The next write that works stores the value in both.
        if (c.trouble == FailingSync || c.trouble == FailingRename) {
            // Shows that a failure leaves the store usable, with the other line still in place.
            EXPECT_TRUE(setIniValue(c.dataFolderIni, key, QStringLiteral("1")));
            EXPECT_EQ(readAll(iniFile), QByteArray("Lng=de\r\nAltBlocking=1\r\n"));
        }
    }
    // The first DataPath into a program folder that cannot take the file: nothing is kept.
    ResetIniStores();
    QFile::remove(p("exe/Clavora.ini"));
    file("plain", "x");
    ScopedIniRoots blocked(TIniRoots{p("plain/"), p("home"), p("etc")});
    EXPECT_FALSE(setIniValue(false, QStringLiteral("DataPath"), QStringLiteral("/srv/data")));
    EXPECT_EQ(getOptionOrIniValue(false, QStringLiteral("DataPath")), QString());
    // The store must not take on the name of a file that was never created.
    EXPECT_EQ(ProgramIniStore().fileName(), QString());
}

TEST_F(IniPathsTest, RegistryStoreIsReadAgainAfterFiveSeconds) {
    // The registry value "ini" holds the text of a whole ini file, and the store parses its lines.
    regWrite(false, QStringLiteral("ini"), QStringLiteral("WindowState=1\r\nLng=de\r\n"));
    EXPECT_EQ(getRegistryValue(QStringLiteral("windowstate")), QStringLiteral("1"));
    EXPECT_EQ(UserRegistryStore().fileName(), QStringLiteral("ini"));
    // Another instance changes the value.
    regWrite(false, QStringLiteral("ini"), QStringLiteral("WindowState=2\r\n"));
    // One millisecond short of the limit the old value still counts; on reaching the limit the
    // store is read again.
    clock.advanceMs(kRegistryStoreMaxAgeMs - 1);
    EXPECT_EQ(getRegistryValue(QStringLiteral("WindowState")), QStringLiteral("1"));
    clock.advanceMs(1);
    EXPECT_EQ(getRegistryValue(QStringLiteral("WindowState")), QStringLiteral("2"));
    // A jump of the wall clock (midnight, another day) does not matter.
    clock.setNow(QDateTime(QDate(2026, 3, 15), QTime(0, 0)));
    // The store's age follows elapsed time and not the date, so the new value 3 is not seen yet.
    regWrite(false, QStringLiteral("ini"), QStringLiteral("WindowState=3\r\n"));
    EXPECT_EQ(getRegistryValue(QStringLiteral("WindowState")), QStringLiteral("2"));
    // The machine store is read from its own hive.
    regWrite(true, QStringLiteral("ini"), QStringLiteral("Lng=it\r\n"));
    EXPECT_EQ(getRegistryStore(true).value(QStringLiteral("Lng")), QStringLiteral("it"));
}

TEST_F(IniPathsTest, SetRegistryValueWritesTheWholeStore) {
    regWrite(false, QStringLiteral("ini"), QStringLiteral("Lng=de\r\n"));
    EXPECT_EQ(getRegistryValue(QStringLiteral("Lng")), QStringLiteral("de"));
    // Another instance adds a value within the five seconds; it is kept.
    regWrite(false, QStringLiteral("ini"), QStringLiteral("Lng=de\r\nOther=1\r\n"));
    // The cached store knows only Lng. The registry has to be read again before writing, or
    // Other=1 would be lost.
    EXPECT_TRUE(setRegistryValue(QStringLiteral("WindowState"), QStringLiteral("2")));
    EXPECT_EQ(readRegString(false, QStringLiteral("ini")),
              QStringLiteral("Lng=de\r\nOther=1\r\nWindowState=2\r\n"));
    EXPECT_EQ(getRegistryValue(QStringLiteral("WindowState")), QStringLiteral("2"));

    TIniSessionModes sandbox;
    sandbox.Sandbox = [] { return true; };
    SetIniSessionModes(sandbox);
    // The sandbox reports success but leaves the value at 2.
    EXPECT_TRUE(setRegistryValue(QStringLiteral("WindowState"), QStringLiteral("3")));
    EXPECT_EQ(getRegistryValue(QStringLiteral("WindowState")), QStringLiteral("2"));
    SetIniSessionModes({});

    PgmSet().RegistryKey.clear();
    // Without a registry key there is no place to write to, and the call says so.
    EXPECT_FALSE(setRegistryValue(QStringLiteral("WindowState"), QStringLiteral("4")));
}

TEST_F(IniPathsTest, DataFolderIsCreatedOnlyBesideAProgramFolderIni) {
    EXPECT_EQ(getDataFolder(true), QString()); // no DataPath at all

    // Named by an application-data ini: never created.
    file("home/Tarvo/Clavora/Clavora.ini", "DataPath=" + p("newdata").toUtf8() + "\r\n");
    // With false the folder is only named, whether or not it exists. With true the result is empty
    // unless the folder is there or can be created.
    EXPECT_EQ(getDataFolder(false), p("newdata/"));
    EXPECT_EQ(getDataFolder(true), QString());
    EXPECT_FALSE(QFileInfo::exists(p("newdata")));
    ASSERT_TRUE(QDir().mkpath(p("newdata")));
    EXPECT_EQ(getDataFolder(true), p("newdata/"));

    // Named by the program-folder ini: made with its parents.
    ResetIniStores();
    // The path is relative to the ini's own folder, so all three levels are made below exe/.
    file("exe/Clavora.ini", "DataPath=deep/er/data\r\n");
    EXPECT_EQ(getDataFolder(true), p("exe/deep/er/data/"));
    EXPECT_TRUE(IniInProgramFolder());
    EXPECT_TRUE(QFileInfo(p("exe/deep/er/data")).isDir());
    // Neither the refusal nor the creation above may open a dialog.
    EXPECT_TRUE(shown.requests.empty());

    // A folder that cannot be made: status entry, error message, ''.
    ResetIniStores();
    file("plain", "x");
    // This ini lies in the program folder, so creation is tried, and it fails because "plain" is a
    // file.
    file("exe/Clavora.ini", "DataPath=" + p("plain/data").toUtf8() + "\r\n");
    EXPECT_EQ(getDataFolder(true), QString());
    const TStatusEntry* e = globalStatusList()->lastEntry();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->Level, slError);
    EXPECT_EQ(e->Code, rCannotCreateFolder);
    EXPECT_EQ(toWide(e->Detail), QStringLiteral("Cannot create DATA folder"));
    // The entry stores the file name as UTF-8, with the closing slash of a folder.
    EXPECT_EQ(QString::fromUtf8(e->FileName), p("plain/data/"));
    ASSERT_EQ(shown.requests.size(), 1u);
    EXPECT_EQ(shown.requests[0].type, DialogType::Error);
    // A carriage return separates the text from the path in the message.
    EXPECT_EQ(shown.requests[0].message, QStringLiteral("Cannot create DATA folder\r") + p("plain/data/"));
}

TEST_F(IniPathsTest, DefaultDataFolderBesideTheIni) {
    // A folder counts only if it holds Data.ada, and Data/ goes before DemoData/ when both do.
    struct Case {
        std::vector<const char*> files;
        const char* expected; // relative to the root, '' for none
    } cases[] = {
        {{}, ""},
        {{"DemoData/Data.ada"}, "DemoData/"},
        {{"DemoData/Data.ada", "Data/Data.ada"}, "Data/"},
        {{"Data/Other.ada"}, ""},
    };
    // The pass without an ini must come first, because the ini written in the second pass stays.
    // Without one the folders are looked for beside the program, with one beside the ini.
    for (const bool withIni : {false, true}) {
        const QString base = withIni ? QStringLiteral("home/Tarvo/Clavora/") : QStringLiteral("exe/");
        for (const Case& c : cases) {
            // Clears what the previous case left, since a remaining Data/Data.ada would win over
            // DemoData/.
            QDir(p(base + QStringLiteral("Data"))).removeRecursively();
            QDir(p(base + QStringLiteral("DemoData"))).removeRecursively();
            if (withIni) file("home/Tarvo/Clavora/Clavora.ini", "");
            for (const char* f : c.files) file((base + QString::fromLatin1(f)).toUtf8().constData(), "x");
            const QString expected = *c.expected ? p(base + QString::fromLatin1(c.expected)) : QString();
            EXPECT_EQ(getDefaultDataFolder(), expected) << withIni << c.expected;
        }
    }
}

} // namespace
