/*
 * Runs the functions for data folder, documents, logs, registry and manual address against a
 * temporary folder and compares the returned paths with what is on disk. The fixture redirects ini
 * search, registry and data path into that folder before a test. Tests then change the shared
 * state behind PgmSet() and shellGlobals() to choose a case, and call the function under test.
 * Expected time stamps come from the fixture's clock, so whole log lines and file names can be
 * compared exactly.
 */
#include "DomainFixture.h"

#include "database/HistoryUnit.h"
#include "database/MandantUnit.h"
#include "database/MiniDBUnit.h"
#include "domain/UnitCV100DataFolder.h"
#include "domain/UnitCV100Globals.h"
#include "foundation/IniPathsUnit.h"
#include "foundation/KeySettingsUnit.h"
#include "foundation/LngUnit.h"
#include "foundation/ParamsUnit.h"
#include "foundation/ProcessUtilsUnit.h"
#include "foundation/RegistryUnit.h"
#include "support/LngTestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QUuid>

namespace clavora::test {
namespace {

// The data folder is the temporary folder; ini search and registry live in it too.
class DataFolderTest : public DomainFixture {
protected:
    // The folder "exe" is made first because the ini root set next points to it. The two overrides
    // are held by pointer, so TearDown can end them at a chosen moment instead of leaving it to
    // member destruction.
    void SetUp() override {
        DomainFixture::SetUp();
        ResetIniStores();
        ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("exe")));
        roots = std::make_unique<ScopedIniRoots>(TIniRoots{path("exe/"), QString(), QString()});
        hives = std::make_unique<platform::ScopedRegistryFiles>(
            platform::RegistryFiles{path("registry-user.ini"), QString(), false});
        setDataFolder(dir.path());
    }
    void TearDown() override {
        // The base is torn down while ini search and registry still point into the temporary
        // folder, so anything it does there stays inside. The overrides then end in reverse order
        // of their creation, and the ini stores are reset last, once the redirected root is gone.
        DomainFixture::TearDown();
        hives.reset();
        roots.reset();
        ResetIniStores();
    }
    // A trailing slash in rel is kept, and the tests depend on it: folders are compared as text,
    // so path("docs") and path("docs/") are different values.
    QString path(const char* rel) const { return dir.path() + QLatin1Char('/') + QString::fromUtf8(rel); }
    QString data() const { return dir.path() + QLatin1Char('/'); }

    // Tests overwrite PgmSet() directly. As a member this is destroyed only after TearDown has
    // run, so the settings of the test stay in force until then.
    ScopedPgmSet keep;
    std::unique_ptr<ScopedIniRoots> roots;
    std::unique_ptr<platform::ScopedRegistryFiles> hives;
};

TEST_F(DataFolderTest, AnOpenDatabaseIsAnsweredAtOnce) {
    // The unchanged counter is the proof that no second load took place; the return value alone
    // would also be true after a reload.
    const int32_t reloads = db().reloadCounter();
    EXPECT_TRUE(openMainDatabase());
    EXPECT_EQ(db().reloadCounter(), reloads);
}

TEST_F(DataFolderTest, WithoutDataFolderTheClientsRootIsOpened) {
    // Two things have to go to reach the fallback: the data path, and the database the fixture has
    // already opened. The second state brings a main database that is not loaded.
    PgmSet().DataPath.clear();
    TShellGlobals other;
    TUseShellGlobals use(other);
    EXPECT_FALSE(openMainDatabase()) << "no clients root anywhere";
    EXPECT_FALSE(mainDB().isLoaded());

    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("clients")));
    gClientsRoot() = path("clients/");
    gCurrentClient() = TMandantInfoRec{"North", "North", {}, {}, {}, false, false};
    ASSERT_TRUE(openMainDatabase());
    // Opening through the clients root also stores that root as the data path. The database title
    // is "Data-" plus the client's name, here "Data-North", and the journal takes over the same
    // folder.
    EXPECT_EQ(PgmSet().DataPath, path("clients/"));
    EXPECT_EQ(mainDB().folder() + mainDB().title(), path("clients/Data-North"));
    EXPECT_EQ(historyDataFolder(), path("clients/"));
    EXPECT_EQ(historyFilePrefix(), QStringLiteral("Log-North "));
}

TEST_F(DataFolderTest, JournalOfTheUnnamedClient) {
    // Called directly because the fixture's database is already open. With no client name the
    // prefix is plain "Log", without the hyphen and the trailing space that "Log-North " has.
    afterMainDatabaseOpened();
    EXPECT_EQ(historyDataFolder(), data());
    EXPECT_EQ(historyFilePrefix(), QStringLiteral("Log"));
}

TEST_F(DataFolderTest, DocumentFolders) {
    EXPECT_EQ(documentsFolder(), data() + QStringLiteral("Documents/"));
    // An empty sub folder name gives an empty path even with creation asked for, so the documents
    // folder itself is not returned by mistake.
    EXPECT_TRUE(documentsSubFolder(QString(), true).isEmpty());
    const QString year = QString::number(GetCurrentYear());
    // The first argument picks the folder for attached files, the second asks for creation.
    // Without creation the path is still returned, but nothing appears on disk, not even the
    // parent checked below.
    EXPECT_EQ(yearDocumentsFolder(true, false),
              data() + QStringLiteral("Documents/") + year + " attached files/");
    EXPECT_FALSE(QDir(data() + QStringLiteral("Documents")).exists());
    EXPECT_EQ(yearDocumentsFolder(false, true), data() + QStringLiteral("Documents/") + year + '/');
    EXPECT_TRUE(QDir(yearDocumentsFolder(false, false)).exists());
    EXPECT_TRUE(documentsSubFolder(QString(), false).isEmpty()) << "even when the folder exists";

    // A folder set here replaces "Documents" below the data path. It is given without a trailing
    // slash and the result still has one between "docs" and "2025".
    shellGlobals().documentsFolder = path("docs");
    EXPECT_EQ(documentsSubFolder(QStringLiteral("2025"), false), path("docs/2025/"));
    // A plain file stands where the folder would have to be, so creating "blocker/2025" must fail.
    // The failure shows as an empty path.
    writeAll(path("blocker"), "x");
    shellGlobals().documentsFolder = path("blocker");
    EXPECT_TRUE(documentsSubFolder(QStringLiteral("2025"), true).isEmpty()) << "cannot be made";
    // Both sources of the documents folder are emptied, so no path can be formed and the result is
    // empty rather than a relative "Documents/".
    PgmSet().DataPath.clear();
    shellGlobals().documentsFolder.clear();
    EXPECT_TRUE(documentsFolder().isEmpty());
}

// The folder of files copied in is named in the language shown; a folder of the year made by a
// workstation in the other language is found and used.
TEST_F(DataFolderTest, TheFolderOfAttachedFilesFollowsTheLanguageAndIsFoundInEither) {
    ResetGlobalLngEnv();
    ASSERT_NE(LoadLngFile(GlobalLngEnv(), programLanguageFile()), nullptr);
    const QString docs = data() + QStringLiteral("Documents/") + QString::number(GetCurrentYear());
    const QString english = docs + QStringLiteral(" attached files/");
    const QString german = docs + QStringLiteral(" angeh\u00E4ngte Dateien/");
    // The first two rows start with no folder and expect the name in the language shown. The last
    // two start with the folder of the other language, which must be reused: German shown with "
    // attached files" present still gives the English path.
    const struct Case {
        uint8_t language;
        const QString* existing; // made before; nullptr: none
        const QString* expected;
    } cases[] = {
        {kLangGerman, nullptr, &german},   {kLangEnglish, nullptr, &english},
        {kLangGerman, &english, &english}, {kLangEnglish, &german, &german},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.language) << ' ' << (c.existing ? *c.existing : QString()).toStdString());
        // Both folders are removed because the previous row leaves one behind, which would be
        // found and used in place of the name under test.
        QDir(english).removeRecursively();
        QDir(german).removeRecursively();
        if (c.existing) {
            ASSERT_TRUE(QDir().mkpath(*c.existing));
        }
        GlobalLngEnv()->setLanguage(c.language, c.language == kLangGerman ? kLangEnglish : kLangGerman);
        EXPECT_EQ(yearDocumentsFolder(true, true), *c.expected);
        EXPECT_TRUE(QFileInfo(*c.expected).isDir());
        // Pointers are compared, not texts, which works because the table's expected values point
        // at these two strings. The check makes sure no second folder was created beside the
        // expected one.
        EXPECT_EQ(QFileInfo::exists(c.expected == &english ? german : english), false) << "one folder of the year";
    }
    ResetGlobalLngEnv();
}

TEST_F(DataFolderTest, ReceiptFileNames) {
    // The 59 seconds show that the time is cut, not rounded: the file name says 14.05.
    const QDateTime when(QDate(2025, 3, 4), QTime(14, 5, 59));
    const QUuid guid = QUuid::fromString(QStringLiteral("{6f1c2a3b-0000-4000-8000-00000000abcd}"));
    // Characters not allowed in file names become underscores one by one, so "A/B" turns into
    // "A_B". Blanks around a name are trimmed before that, which leaves seven underscores in the
    // third row. A blank first name drops out together with its "#", and the GUID is written in
    // capitals.
    struct Case {
        const char* name1;
        const char* name2;
        bool docx;
        const char* file;
    } cases[] = {
        {"A/B", "K:1", false, "2025-03-04 14.05 #A_B K_1 {6F1C2A3B-0000-4000-8000-00000000ABCD}.pdf"},
        {"   ", "K1", true, "2025-03-04 14.05 K1 {6F1C2A3B-0000-4000-8000-00000000ABCD}.docx"},
        {" *?\"<>|\\ ", "", false, "2025-03-04 14.05 #_______ {6F1C2A3B-0000-4000-8000-00000000ABCD}.pdf"},
    };
    for (const Case& c : cases) {
        const TDocumentFilePath p =
            makeDocumentFilePath(QString::fromUtf8(c.name1), QString::fromUtf8(c.name2), when, guid, c.docx);
        EXPECT_EQ(p.path, data() + QStringLiteral("Documents/2025/") + QString::fromUtf8(c.file)) << c.name1;
        EXPECT_EQ(p.guid, guid);
    }
    // Making a file path also creates the folder, and its year comes from the given moment, not
    // from the current date.
    EXPECT_TRUE(QDir(data() + QStringLiteral("Documents/2025")).exists());
    // A name of 80 characters is cut to 50. The " {" directly behind it also shows that an empty
    // second name leaves no extra blank.
    const QString longName(80, QLatin1Char('x'));
    EXPECT_TRUE(
        makeDocumentFilePath(longName, QString(), when, guid, false)
            .path.contains(QStringLiteral(" #") + QString(50, QLatin1Char('x')) + QStringLiteral(" {")));

    // A new moment and GUID are given back.
    const TDocumentFilePath made =
        makeDocumentFilePath(QStringLiteral("A"), QString(), QDateTime(), QUuid(), false);
    EXPECT_FALSE(made.guid.isNull());
    EXPECT_EQ(made.when, clock.now());
    EXPECT_TRUE(made.path.contains(made.guid.toString(QUuid::WithBraces).toUpper()));
    EXPECT_TRUE(
        made.path.contains(clock.now().toString(QStringLiteral("yyyy-MM-dd hh.mm")) + QStringLiteral(" #A")));
}

TEST_F(DataFolderTest, FindDocumentFileInTwoFoldersFilesOnly) {
    const QString first = documentsSubFolder(QStringLiteral("Forms"), true);
    const QString second = documentsSubFolder(QStringLiteral("Common"), true);
    // This folder lies in the place searched first and its name fits the pattern. The search has
    // to pass over it and go on to the file in the second folder.
    ASSERT_TRUE(QDir(first).mkpath(QStringLiteral("Issue.d")));
    writeAll(second + QStringLiteral("Form Issue.docx"), "x");
    writeAll(second + QStringLiteral("Other.docx"), "x");
    EXPECT_EQ(
        findDocumentFile(QStringLiteral("Issue"), QStringLiteral("Forms"), QStringLiteral("Common"), true),
        second + QStringLiteral("Form Issue.docx"));
    // With a matching file in both folders the first folder wins. Before this line the hit was
    // "Form Issue.docx", as text in front of the searched name is allowed.
    writeAll(first + QStringLiteral("Issue.pdf"), "x");
    EXPECT_EQ(
        findDocumentFile(QStringLiteral("Issue"), QStringLiteral("Forms"), QStringLiteral("Common"), true),
        first + QStringLiteral("Issue.pdf"));
    EXPECT_TRUE(shown.requests.empty());

    // The last argument decides whether a failed search is reported. With false the result is just
    // empty; with true one message follows, carrying the full search pattern as its input text.
    EXPECT_TRUE(
        findDocumentFile(QStringLiteral("Return"), QStringLiteral("Forms"), QString(), false).isEmpty());
    EXPECT_TRUE(shown.requests.empty());
    EXPECT_TRUE(
        findDocumentFile(QStringLiteral("Return"), QStringLiteral("Forms"), QString(), true).isEmpty());
    ASSERT_EQ(shown.requests.size(), 1u);
    EXPECT_TRUE(shown.requests.back().message.contains(UnitCV100::GetText(43)));
    EXPECT_EQ(shown.requests.back().inputText, first + QStringLiteral("*Return.*"));
}

TEST_F(DataFolderTest, PlainLogLines) {
    // The folders "logs/sub" do not exist yet, so writing the first line has to create them.
    shellGlobals().errorLogFile = path("logs/sub/errors.log");
    shellGlobals().successLogFile = path("ok.log");
    writeErrorLog(QStringLiteral("Import\tfailed"), QStringLiteral("line 1\r\nline 2"));
    writeErrorLog_fileNotLoaded(QStringLiteral("/x/y.csv"));
    writeErrorLog(QString(), QStringLiteral("no text: no line"));
    // An empty second text keeps its column: the line ends with a tab before CR LF.
    writeSuccessLog(QStringLiteral("Saved"), QString());
    const QString stamp = clock.now().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    EXPECT_EQ(QString::fromUtf8(readAll(path("logs/sub/errors.log"))),
              stamp + QStringLiteral("\tError\tImport failed\tline 1  line 2\r\n") + stamp +
                  QStringLiteral("\tError\tFile could not be loaded:\t/x/y.csv\r\n"));
    EXPECT_EQ(QString::fromUtf8(readAll(path("ok.log"))), stamp + QStringLiteral("\tOK\tSaved\t\r\n"));

    // Switched off, or a name that is no absolute path: nothing is written.
    shellGlobals().successLogFile.clear();
    writeSuccessLog(QStringLiteral("Saved"), QString());
    appendLogFileLine(QStringLiteral("relative.log"), QStringLiteral("OK"), QStringLiteral("x"), QString());
    EXPECT_FALSE(QFile::exists(QStringLiteral("relative.log")));
}

// A log whose last line was torn (its writer was stopped mid-line): the next line starts a
// line of its own, the torn one stays as it was.
TEST_F(DataFolderTest, PlainLogLineAfterATornLastLine) {
    const QString stamp = clock.now().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    // The two endings need different repairs. A line without any end gets CR LF, while "half\r"
    // already has its CR and gets only the LF, so no empty line arises.
    for (const QByteArray& torn : {QByteArray("2026-01-01 10:00:00\tOK\tSav"), QByteArray("half\r")}) {
        SCOPED_TRACE(torn.constData());
        shellGlobals().successLogFile = path("ok.log");
        ASSERT_TRUE(writeAll(path("ok.log"), "first\r\n" + torn));
        writeSuccessLog(QStringLiteral("Saved"), QString());
        const QByteArray ended = torn.endsWith('\r') ? torn + "\n" : torn + "\r\n";
        EXPECT_EQ(QString::fromUtf8(readAll(path("ok.log"))),
                  QString::fromUtf8("first\r\n" + ended) + stamp + QStringLiteral("\tOK\tSaved\t\r\n"));
    }
}

TEST_F(DataFolderTest, RegistryValues) {
    SetPgmIdentity(PgmSet());
    // With this setting off the write is refused and "Ver" stays empty; with it on, the same call
    // stores both version and program name.
    SetIniInProgramFolder(false);
    EXPECT_FALSE(writeRegistryExecAndVer());
    EXPECT_TRUE(readRegString(false, QStringLiteral("Ver")).isEmpty());
    SetIniInProgramFolder(true);
    EXPECT_TRUE(writeRegistryExecAndVer());
    EXPECT_EQ(readRegString(false, QStringLiteral("Ver")), QStringLiteral("2025-09"));
    EXPECT_EQ(readRegString(false, QStringLiteral("Exec")), GetExeName());

    EXPECT_TRUE(writeLoginDate());
    EXPECT_EQ(shellGlobals().loginDate, MakePackedDate(clock.now().date().year(), clock.now().date().month(),
                                                       clock.now().date().day()));
    // The value is read back through the registry itself, not through the program's state, to
    // check that the date is stored as an integer holding the packed form.
    platform::Registry reg;
    ASSERT_TRUE(reg.openKeyReadOnly(PgmSet().RegistryKey));
    platform::RegistryValue v;
    ASSERT_TRUE(reg.readValue(QStringLiteral("LoginDate"), v));
    EXPECT_EQ(v.type, platform::regInteger);
    EXPECT_EQ(static_cast<PackedDate>(v.number), shellGlobals().loginDate);

    PgmSet().RegistryKey.clear();
    EXPECT_FALSE(writeLoginDate()) << "no key: skipped";
}

TEST_F(DataFolderTest, ProgramFilesMissingAndManualAddressByLanguage) {
    ResetGlobalLngEnv();
    // Language 12 takes the FR line and German the DE line. NL holds "x", which is not used as an
    // address, and language 6 has no line; both get the built-in address with their own language
    // code, not the English text.
    AddLngText(GlobalLngEnv(),
               QStringLiteral("// manual;ID=281;\r\nDE=https://m.example/de\r\nEN=https://m.example/en\r\n"
                              "FR=https://m.example/fr\r\nNL=x"));
    GlobalLngEnv()->setLanguage(12, kLangEnglish);
    // Zero means the language currently set, here 12. The 7 below gives the German text although
    // 12 is still set.
    showProgramFilesMissing(0);
    EXPECT_EQ(lastMessage(), ProgramFilesMissingText(12));
    showProgramFilesMissing(7);
    EXPECT_TRUE(lastMessage().startsWith(QStringLiteral("Einige Programmdateien")));
    EXPECT_EQ(manualPageAddress(), QStringLiteral("https://m.example/fr"));
    GlobalLngEnv()->setLanguage(kLangGerman, kLangEnglish);
    EXPECT_EQ(manualPageAddress(), QStringLiteral("https://m.example/de"));
    GlobalLngEnv()->setLanguage(19, kLangEnglish);
    EXPECT_EQ(manualPageAddress(), QStringLiteral("https://clavora.example.org/manual/nl/"));
    GlobalLngEnv()->setLanguage(6, kLangEnglish);
    EXPECT_EQ(manualPageAddress(), QStringLiteral("https://clavora.example.org/manual/da/"));
    ResetGlobalLngEnv();
}

} // namespace
} // namespace clavora::test
