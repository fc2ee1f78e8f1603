/*
 * Runs the shell's file services against real files and databases in a temporary folder: finding,
 * copying and opening receipts, collecting a person's documents from the journal, copying records
 * into client databases, renaming departments and writing desktop shortcuts. The fixtures build on
 * one another, and their SetUp calls run from the base down, so a derived fixture can rely on the
 * folders and globals set before it. Messages a service would show land in the shared recorder
 * "shown"; a test queues the user's answer there first and afterwards checks what was asked.
 * Globals such as the URL opener and the receipt finder outlive a test body, so they are put back
 * at its end or in TearDown.
 */
#include "ShellServicesFixture.h"

#include "database/AccessProtectUnit.h"
#include "database/HistoryUnit.h"
#include "database/MandantUnit.h"
#include "domain/UserAuthUnit.h"
#include "foundation/ProcessUtilsUnit.h"
#include "foundation/SLUnit.h"
#include "foundation/WideSLUnit.h"
#include "database/HolderUnit.h"
#include "domain/UnitCV100Globals.h"
#include "shell/BasicsWinUnit.h"
#include "shell/LoginSessionUnit.h"
#include "shell/UnitCV100WinFiles.h"
#include "platform/Registry.h"
#include "support/LoginTestSupport.h"

#include <QDir>
#include <QFile>

namespace clavora::test {
namespace {

// Makes an empty file together with its missing parent folders; a file already there is truncated
// by WriteOnly. The function has to return void for ASSERT_TRUE to compile, and a failed assertion
// leaves touch only, not the test that called it.
void touch(const QString& path) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}

// Puts the documents folder below the test's temporary folder. Nothing is created in SetUp: the
// folder appears with the first file a test touches in it.
class ShellFilesTest : public ShellServicesFixture {
protected:
    void SetUp() override {
        ShellServicesFixture::SetUp();
        // Set after the base SetUp, so that this value is the one in force. The trailing slash
        // belongs to the value.
        shellGlobals().documentsFolder = dir.filePath(QStringLiteral("Docs/"));
    }
    // The rest is appended as it stands, so an empty rest gives the documents folder itself, which
    // is how the receipt test clears it.
    QString docs(const QString& rest) const { return dir.filePath(QStringLiteral("Docs/") + rest); }
};

// The name is searched as plain text within the file names of the year folders, and the years come
// from the two dates. {XzY} is a decoy beside {X*Y}: read as a pattern, {X?Y} would match both
// files, yet nothing may be found.
TEST_F(ShellFilesTest, ReceiptsAreFoundByTheirLiteralName) {
    touch(docs(QStringLiteral("2023/2023-04-01 10.00 #A {ABC}.pdf")));
    touch(docs(QStringLiteral("2024/2024-01-02 09.00 #B {X*Y}.pdf")));
    touch(docs(QStringLiteral("2024/2024-01-02 09.00 #B {XzY}.pdf")));

    struct Case {
        QString name, dateA, dateB, expected;
    };
    // In the first case folder 2024 holds no {ABC}, so the search goes on to 2023 from the second
    // date. In the second case the date is in May and the file from April: only the year of a date
    // counts, not its day.
    const std::vector<Case> cases = {
        {"{ABC}", "2024-01-01", "2023-04-01", docs("2023/2023-04-01 10.00 #A {ABC}.pdf")}, // second year
        {"{abc}", "2023-05-05", "", docs("2023/2023-04-01 10.00 #A {ABC}.pdf")},           // case ignored
        {"{X*Y}", "2024-01-01", "", docs("2024/2024-01-02 09.00 #B {X*Y}.pdf")},           // star is a star
        {"*", "2024-01-01", "", ""},                                                       // no wildcard
        {"{X?Y}", "2024-01-01", "", ""},
        {"../2023/2023-04-01 10.00 #A {ABC}", "2024-01-01", "", ""}, // path separator refused
        {"{ABC}", "../20", "..\\2", ""},                             // year must be four digits
        {"", "2023-01-01", "", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(findReceiptFile(c.name, c.dateA, c.dateB, false), c.expected) << c.name.toStdString();
    // The searches above passed false as last argument, so even the failed ones must have stayed
    // silent; the next call passes true and gets its one message.
    EXPECT_TRUE(shown.requests.empty());
    EXPECT_EQ(findReceiptFile(QStringLiteral("{none}"), QStringLiteral("2024"), QString(), true), QString());
    EXPECT_EQ(shown.requests.size(), 1u) << "not found, shown once";
}

TEST_F(ShellFilesTest, FilesAreCopiedUnderTheirOwnNamesWithoutOverwriting) {
    touch(docs(QStringLiteral("a.pdf")));
    touch(docs(QStringLiteral("b.pdf")));
    QDir().mkpath(docs(QStringLiteral("sub")));
    const QString target = dir.filePath(QStringLiteral("Target"));
    touch(target + QStringLiteral("/b.pdf"));
    const QStringList files{docs(QStringLiteral("a.pdf")), docs(QStringLiteral("b.pdf")),
                            docs(QStringLiteral("missing.pdf")), docs(QStringLiteral("sub"))};
    // The result counts the files that were not copied. Of the four, only a.pdf goes through:
    // b.pdf exists in the target, missing.pdf does not exist and sub is a folder, which makes 3.
    EXPECT_EQ(copyFilesToFolder(files, target), 3);
    EXPECT_TRUE(QFileInfo::exists(target + QStringLiteral("/a.pdf")));
    EXPECT_EQ(QFileInfo(target + QStringLiteral("/b.pdf")).size(), 0) << "not overwritten";
    EXPECT_FALSE(QFileInfo::exists(target + QStringLiteral("/sub")));
}

// The receipt of a holding: found by the document GUID in the year folders of its dates, and
// opened only when it is a regular file inside the documents folder (a link leading out of it
// is refused and said); a program file only after a Yes; without one the user may make a new
// one.
TEST_F(ShellFilesTest, AHoldingsReceiptIsOpenedOnlyFromInsideTheDocumentsFolder) {
    const QString guid = QStringLiteral("{D0C00000-0000-0000-0000-000000000001}");
    // The outside file carries the same GUID in its name, so a search through a linked year folder
    // does find it. What must stop it is the check of where it really lies, not a failed search.
    const QString outside = dir.filePath(QStringLiteral("Elsewhere/2025-01-01 10.00 #9 ") + guid + QStringLiteral(".pdf"));
    touch(outside);
    // This one lies in the parent of the documents folder, so a check against the data folder
    // alone would let it pass.
    touch(dir.filePath(QStringLiteral("Data.pdf")));
    QStringList opened;
    // The replacement records the path instead of starting a viewer and reports success. It refers
    // to locals of this test, so the previous opener has to be back in place before they go out of
    // scope.
    const TUrlOpener previous = setUrlOpener([&](const QString& path, bool local) {
        EXPECT_TRUE(local) << "a receipt is a local file, never a URL";
        opened << path;
        return true;
    });
    // Setup says what lies where the receipt is expected; Shown says which message, if any, the
    // user must see for it.
    enum Setup { Plain, Missing, LinkOut, LinkToDataFolder, YearFolderLinkOut, LinkInside, Program };
    enum Shown { Nothing, AskNew, Refused, AskProgram };
    struct Case {
        const char* what;
        Setup setup;
        Shown shown;
        // The button the user presses; 0 means that no question is expected and no answer is
        // queued.
        int answer;
        TReceiptShow result;
    };
    // LinkInside is opened while the other links are refused: being a link is no reason for
    // refusal, only a target outside the documents folder is.
    const Case cases[] = {
        {"found", Plain, Nothing, 0, TReceiptShow::Opened},
        {"missing, make a new one", Missing, AskNew, platform::mrYes, TReceiptShow::MakeNew},
        {"missing, cancelled", Missing, AskNew, platform::mrCancel, TReceiptShow::NotOpened},
        {"link out of the data folder", LinkOut, Refused, 0, TReceiptShow::NotOpened},
        {"link to the data folder's own files", LinkToDataFolder, Refused, 0, TReceiptShow::NotOpened},
        {"year folder linked elsewhere", YearFolderLinkOut, Refused, 0, TReceiptShow::NotOpened},
        {"link within the documents folder", LinkInside, Nothing, 0, TReceiptShow::Opened},
        {"program file, No", Program, AskProgram, platform::mrNo, TReceiptShow::NotOpened},
        {"program file, Yes", Program, AskProgram, platform::mrYes, TReceiptShow::Opened},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // All cases use the same GUID, so a file or link left from the case before would be found
        // again. The folder is therefore emptied and 2025 made anew.
        QDir(docs(QString())).removeRecursively();
        QDir().mkpath(docs(QStringLiteral("2025")));
        QString expected = docs(QStringLiteral("2025/2025-03-01 10.00 #1 ") + guid + QStringLiteral(".pdf"));
        switch (c.setup) {
        case Plain: touch(expected); break;
        case Missing: break;
        // QFile::link takes the target first and the name of the link second.
        case LinkOut: ASSERT_TRUE(QFile::link(outside, expected)); break;
        case LinkToDataFolder: ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("Data.pdf")), expected)); break;
        case YearFolderLinkOut:
            // The year folder made above has to go first, because a link cannot be created under a
            // name that is taken. The expected path is then the outside file as seen through the
            // link, still spelled as if it were in the documents folder.
            QDir(docs(QStringLiteral("2025"))).removeRecursively();
            ASSERT_TRUE(QFile::link(QFileInfo(outside).path(), docs(QStringLiteral("2025"))));
            expected = docs(QStringLiteral("2025/") + QFileInfo(outside).fileName());
            break;
        case LinkInside:
            touch(docs(QStringLiteral("kept/original.pdf")));
            ASSERT_TRUE(QFile::link(docs(QStringLiteral("kept/original.pdf")), expected));
            break;
        case Program:
            // An empty file like the plain one, so its name is all that can mark it as a program.
            // The name starts with no date either: the GUID alone is enough to find it.
            expected = docs(QStringLiteral("2025/run ") + guid + QStringLiteral(".sh"));
            touch(expected);
            break;
        }
        TOwnerInfo holding;
        holding.DocGUID = guid;
        // The two dates lead to the year folders 2025 and 2024. Only 2025 exists here, so an
        // absent year folder must not disturb the search.
        holding.DocDate = QStringLiteral("2025-03-01");
        holding.Date = QStringLiteral("2024-12-30");
        opened.clear();
        shown.requests.clear();
        if (c.answer != 0) shown.queueAnswer(c.answer);
        EXPECT_EQ(showReceiptOfHolding(holding, &services), c.result);
        // An assertion that ends the test, because the lines below read requests[0] and need it to
        // exist.
        ASSERT_EQ(shown.requests.size(), c.shown == Nothing ? 0u : 1u);
        if (c.shown == AskNew) {
            EXPECT_EQ(shown.requests[0].message, GetLngTextCr(97) + u'\r' + UnitCV100::GetText(153));
        } else if (c.shown == Refused || c.shown == AskProgram) {
            EXPECT_TRUE(shown.requests[0].message.contains(expected)) << "names the file";
        }
        const bool opens = c.result == TReceiptShow::Opened;
        // absoluteFilePath does not resolve links, so for LinkInside the opener must get the path
        // of the link and not that of kept/original.pdf. In the refused and cancelled cases the
        // list has to stay empty.
        EXPECT_EQ(opened, opens ? QStringList{QFileInfo(expected).absoluteFilePath()} : QStringList());
        // The wait message must be gone on all these ways out, including the refusals.
        EXPECT_FALSE(services.isWaitMessageShown());
    }
    setUrlOpener(previous);
}

// A person with a handover in the journal and its stored receipt in the documents folder.
class HistoryDocumentsTest : public ShellFilesTest {
protected:
    void SetUp() override {
        ShellFilesTest::SetUp();
        clock.setNow(QDateTime(QDate(2025, 5, 2), QTime(9, 30)));
        // The history unit keeps its state outside the fixture. It is reset before the folders are
        // set, so that nothing from an earlier test is mixed in, and again in TearDown.
        resetHistoryUnit();
        setHistoryDataFolder(dir.path());
        setHistoryLogSubfolder(QStringLiteral("Log"));
        // Keeps the temporary folders of the run below the test's own folder until TearDown resets
        // them.
        setInstanceTempBase(dir.filePath(QStringLiteral("Temp")));
        // The name holds a path separator and a step to the parent folder. Used unchanged as a
        // folder name, it would lead somewhere else.
        person = item(5, {{"n", "Meier/../x"}});
        // The journal links the person to the receipt in two steps: this entry names the person as
        // dest and carries kLig, and the logHistoryPdf call below ties kPdf to the same kLig.
        // Without a common kLig the receipt could not be traced to the person.
        THistoryEntry e(historyTransferKind(tmIssue));
        e.set("d", "2025-05-02");
        e.set("o", historyObjectRef(rcKey, 3, "Main key"));
        e.set("dest", historyObjectRef(rcPerson, person, "Meier"));
        e.set("lig", kLig);
        writeHistoryLine("2025", e.commaText(), true);
        // Only the journal knows the receipt so far. No file is made here, so the finder comes
        // back empty until a test touches one.
        logHistoryPdf(kLig, kPdf, "2025-05-02", "1", tmIssue);
    }
    void TearDown() override {
        // A test may have installed a finder that refers to its own locals, which are gone by now,
        // so it is dropped before anything else is taken down.
        setHandoverPdfFinder({});
        resetHistoryUnit();
        resetInstanceTemp();
        ShellFilesTest::TearDown();
    }
    static inline const QByteArray kLig = "{11111111-2222-3333-4444-555555555555}";
    static inline const QByteArray kPdf = "{A1111111-2222-3333-4444-555555555555}";
    int64_t person = 0;
};

TEST_F(HistoryDocumentsTest, ReceiptsNamedInTheJournalAreCopiedToANewTemporaryFolder) {
    // Id 0 stands for no record: the answer is an empty folder name, without any message.
    EXPECT_EQ(copyHistoryDocumentsToTemp(0, services), QString());
    EXPECT_TRUE(shown.requests.empty());

    // Without any receipt found: the information, no folder.
    installReceiptFinderForJournal();
    EXPECT_EQ(copyHistoryDocumentsToTemp(person, services), QString());
    ASSERT_EQ(shown.requests.size(), 1u);
    EXPECT_FALSE(services.isWaitMessageShown());

    // The finder needs both parts of this path: the folder 2025 from the logged date and the GUID
    // kPdf in the file name.
    const QString receipt = docs(QStringLiteral("2025/2025-05-02 09.30 #1 ") + QString::fromLatin1(kPdf) +
                                 QStringLiteral(".pdf"));
    touch(receipt);
    const QString folder = copyHistoryDocumentsToTemp(person, services);
    ASSERT_FALSE(folder.isEmpty());
    EXPECT_EQ(shown.requests.size(), 1u) << "no message on success";
    // The record's name is data: it names one folder inside this run's temporary folder.
    EXPECT_TRUE(QDir::cleanPath(folder).startsWith(QDir::cleanPath(getInstanceTempFolder(false)) + u'/'));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{QFileInfo(receipt).fileName()});
    EXPECT_NE(copyHistoryDocumentsToTemp(person, services), folder) << "a new folder each time";

    // The folder is named by the record's display name, not by its bare name field.
    db().setNameBuilder(rcPerson, [](TMiniDB&, int64_t, const QByteArrayList&, int) {
        return QByteArray("Meier [M1]");
    });
    const QString named = copyHistoryDocumentsToTemp(person, services);
    db().setNameBuilder(rcPerson, nullptr);
    // cleanPath takes off a trailing slash; with one, fileName would return an empty string.
    EXPECT_EQ(QFileInfo(QDir::cleanPath(named)).fileName(), QStringLiteral("Documents Meier [M1]"));
}

TEST_F(HistoryDocumentsTest, DocumentsOutsideTheDocumentsFolderAreNotHandedOut) {
    const QString outside = dir.filePath(QStringLiteral("secret.pdf"));
    touch(outside);
    // The finder answers with an existing file whatever it is asked for, so the empty result comes
    // from the check of its place, not from a file that was not found. The message counts it as 1
    // refused document.
    setHandoverPdfFinder([&](const QString&, const QByteArray&) { return outside; });
    EXPECT_EQ(copyHistoryDocumentsToTemp(person, services), QString());
    ASSERT_EQ(shown.requests.size(), 1u);
    EXPECT_EQ(shown.requests.back().message, GetLngTextFmt(284, QStringLiteral("1")));
}

// The person's documents in the temporary folder: each file once (the same file named by two
// paths), two files of one name both, files outside the documents folder refused and told;
// the folder is the user's alone, shown with the two hints.
TEST_F(HistoryDocumentsTest, AllDocumentsOfAPersonAreCopiedOnceEachUnderFreeNames) {
    static const QByteArray pdfs[] = {"{A2222222-2222-3333-4444-555555555555}",
                                      "{A3333333-2222-3333-4444-555555555555}",
                                      "{A4444444-2222-3333-4444-555555555555}",
                                      "{A5555555-2222-3333-4444-555555555555}"};
    // The four further GUIDs hang on the same kLig as kPdf from SetUp, so the person's single
    // handover now has five documents.
    for (const QByteArray& pdf : pdfs) logHistoryPdf(kLig, pdf, "2025-05-02", "2", tmIssue);
    const QString first = docs(QStringLiteral("2024/receipt.pdf"));
    const QString second = docs(QStringLiteral("2025/receipt.pdf"));
    touch(first);
    touch(second);
    // Written again with content, because the two files share the name receipt.pdf and could not
    // be told apart if both were empty.
    QFile f(second);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("second");
    f.close();
    ASSERT_TRUE(QFile::link(first, docs(QStringLiteral("2025/alias.pdf"))));
    const QString outside = dir.filePath(QStringLiteral("secret.pdf"));
    touch(outside);
    // Five documents, two copies: kPdf brings the first file and pdfs[0] the second of the same
    // name; pdfs[1] reaches the first through the link and pdfs[2] names it directly, so neither
    // is copied again; pdfs[3] lies outside and is refused.
    const QMap<QString, QString> paths = {{QString::fromLatin1(kPdf), first},
                                          {QString::fromLatin1(pdfs[0]), second},
                                          {QString::fromLatin1(pdfs[1]), docs(QStringLiteral("2025/alias.pdf"))},
                                          {QString::fromLatin1(pdfs[2]), first},
                                          {QString::fromLatin1(pdfs[3]), outside}};
    setHandoverPdfFinder([&](const QString& pdf, const QByteArray&) { return paths.value(pdf); });
    QStringList opened;
    const TUrlOpener previous = setUrlOpener([&](const QString& path, bool) {
        opened << path;
        return true;
    });

    const QString folder = showAllDocumentsOf(person, services);
    ASSERT_FALSE(folder.isEmpty());
    QStringList copied = QDir(folder).entryList(QDir::Files);
    // Sorted by character code, a space comes before a dot, so "receipt (2).pdf" stands ahead of
    // "receipt.pdf" in the expected list.
    copied.sort();
    EXPECT_EQ(copied, (QStringList{QStringLiteral("receipt (2).pdf"), QStringLiteral("receipt.pdf")}))
        << "the linked alias is the first file again; the outside one is refused";
    QByteArrayList contents;
    for (const QString& name : copied) {
        QFile back(QDir(folder).filePath(name));
        ASSERT_TRUE(back.open(QIODevice::ReadOnly));
        contents << back.readAll();
    }
    // Which of the two files gets the plain name is left open, so the contents are compared as a
    // sorted set.
    std::sort(contents.begin(), contents.end());
    EXPECT_EQ(contents, (QByteArrayList{QByteArray(), QByteArray("second")})) << "both files, neither over the other";
    EXPECT_EQ(QFileInfo(folder).permissions() & (QFile::ReadOther | QFile::ReadGroup | QFile::ExeOther), 0)
        << "the folder is the user's alone";
    // The order matters: first the one refused file is reported, then the two hints about the
    // folder in a single message.
    ASSERT_EQ(shown.requests.size(), 2u);
    EXPECT_EQ(shown.requests[0].message, GetLngTextFmt(284, QStringLiteral("1")));
    EXPECT_EQ(shown.requests[1].message, GetLngTextCr(288) + u'\r' + GetLngTextCr(289));
    EXPECT_EQ(opened, QStringList{QDir::cleanPath(folder)}) << "the folder is shown";
    setUrlOpener(previous);
}

TEST_F(HistoryDocumentsTest, WithoutDocumentsNothingIsShownButTheInformation) {
    QStringList opened;
    const TUrlOpener previous = setUrlOpener([&](const QString& path, bool) {
        opened << path;
        return true;
    });
    // The journal names a receipt from SetUp but no file exists for it. The search therefore runs
    // in full and still ends without a folder to open.
    installReceiptFinderForJournal();
    EXPECT_EQ(showAllDocumentsOf(person, services), QString());
    ASSERT_EQ(shown.requests.size(), 1u);
    EXPECT_EQ(shown.requests[0].message, GetLngTextCr(97));
    EXPECT_TRUE(opened.isEmpty());
    setUrlOpener(previous);
}

// Client databases in their own folders below the clients root.
class CopyToClientsTest : public ShellServicesFixture {
protected:
    void SetUp() override {
        ShellServicesFixture::SetUp();
        // The root ends in a slash, like the folder paths the tests build for the clients.
        gClientsRoot() = dir.path() + QLatin1Char('/');
        TMandantInfosArray& reg = gClientRegister();
        addClientTitleEntry(reg);
        // The main client has an empty name and becomes the current one. Copies go to the other
        // entries of the register, so without addClient there is no target at all.
        reg.push_back(TMandantInfoRec{"", "Haupt", "", "", QString(), false, false});
        gCurrentClient() = reg.back();
        // Starts with all rights; a test that needs a refusal takes away the single right it is
        // about.
        userAuth().setAll(UaYesAll);
    }
    // A client whose database exists (with one record) unless empty is set.
    void addClient(const QByteArray& name, bool withDatabase) {
        const QString folder = dir.filePath(QStringLiteral("Clients/") + QString::fromLatin1(name));
        // The folder is made even for a client without a database, so that such a copy fails for
        // want of the database and not of the folder.
        QDir().mkpath(folder);
        TMandantInfoRec client{name, "Firma " + name, "", "", folder, false, false};
        gClientRegister().push_back(client);
        if (!withDatabase) return;
        TMiniDB other;
        // openDB also succeeds in a folder that is still empty and then starts a new database,
        // which saveDB writes to disk.
        ASSERT_TRUE(other.openDB(folder + QLatin1Char('/'), clientDataFolderName(client), "Clavora"));
        // One person is there from the start, so a count of 1 later means nothing was added and 2
        // means one record arrived.
        other.newNamedItem(rcPerson, "Schon da", "");
        ASSERT_EQ(other.saveDB(), rOk);
        ASSERT_EQ(other.closeDB(), rOk);
    }
    // Ends in a slash, since the callers append file names directly.
    QString clientFolder(const QByteArray& name) const {
        return dir.filePath(QStringLiteral("Clients/") + QString::fromLatin1(name) + QLatin1Char('/'));
    }
    // The record with the GUID in that client's database ('' when none) and its person count.
    QByteArray nameInClient(const QByteArray& name, const QByteArray& guid, int* persons = nullptr) {
        TMiniDB other;
        // EXPECT and not ASSERT, because an ASSERT returns without a value and would not compile
        // in a function that returns one.
        EXPECT_TRUE(
            other.openDB(clientFolder(name), QStringLiteral("Data-") + QString::fromLatin1(name), "Clavora"));
        const int64_t id = other.findItemByGUID(guid, rcPerson);
        // Counted whether or not the GUID was found, so a caller interested in the number alone
        // may pass a GUID that matches nothing.
        if (persons) *persons = other.countActiveItemsOfClass(rcPerson);
        const QByteArray n = id ? other.getItemName(id) : QByteArray();
        (void)other.closeDB();
        return n;
    }
};

// With the current client alone in the register there is nothing to write, yet the run counts as
// done: copied is true with a count of 0, and the closing message names that 0. Only a refusal
// sets copied to false.
TEST_F(CopyToClientsTest, ASingleClientGetsNoCopiesAndNoFailures) {
    const int64_t person = item(rcPerson, {{"n", "Meier"}});
    const TCopyToClientsResult result = copyRecordToOtherClientDBs(person, services);
    EXPECT_TRUE(result.copied);
    EXPECT_EQ(result.copiedCount, 0);
    EXPECT_TRUE(result.failed.isEmpty());
    EXPECT_EQ(lastMessage(), UnitCV100Win::GetTextFmt(10, QStringLiteral("0")));
    EXPECT_FALSE(db().getItemField(person, "GUID").isEmpty()) << "the record got its GUID";
}

TEST_F(CopyToClientsTest, EachClientIsWrittenUnderItsOwnLockAndMissingOnesFail) {
    addClient("B", true);
    addClient("C", false); // no database file: none is made
    addClient("D", true);
    const int64_t person = item(rcPerson, {{"n", "Meier"}, {"Abt", "Technik"}});

    // Another workstation holds D's access lock.
    TAccessProtection holder(clientFolder("D") + QStringLiteral("Data-D.wpf"));
    // The value belongs to this one lock: it goes through Start and has to be handed to Stop
    // unchanged.
    int32_t held = 0;
    ASSERT_TRUE(TAccessProtection::Start(&holder, nullptr, held));
    const TCopyToClientsResult result = copyRecordToOtherClientDBs(person, services);
    // Released before the checks, because the second copy further down expects to get into D.
    TAccessProtection::Stop(&holder, held);

    // Only B is written: C has no database and D is locked. One client that fails must not stop
    // the ones after it, and the failed list gives their titles in register order.
    EXPECT_EQ(result.copiedCount, 1);
    EXPECT_EQ(result.failed, (QStringList{"Firma C", "Firma D"}));
    EXPECT_TRUE(lastMessage().contains(QStringLiteral("Firma C\rFirma D"))) << lastMessage().toStdString();
    const QByteArray guid = db().getItemField(person, "GUID");
    int persons = 0;
    EXPECT_EQ(nameInClient("B", guid, &persons), "Meier");
    EXPECT_EQ(persons, 2) << "the record already there is kept";
    EXPECT_EQ(nameInClient("D", guid), QByteArray()) << "nothing written without the lock";
    EXPECT_FALSE(QFile::exists(clientFolder("C") + QStringLiteral("Data-C.ada")));

    // A second copy finds the record by its GUID instead of making another one.
    db().setItemField(person, "n", "Meier-Schulz");
    db().releaseCurrentItem();
    const TCopyToClientsResult again = copyRecordToOtherClientDBs(person, services);
    // B and D now, since D's lock is free; C still has no database. In B the count stays at 2
    // while the name changes, which shows that the record was updated in place.
    EXPECT_EQ(again.copiedCount, 2);
    EXPECT_EQ(nameInClient("B", guid, &persons), "Meier-Schulz");
    EXPECT_EQ(persons, 2);
}

TEST_F(CopyToClientsTest, ARefusedMainLockCopiesNothing) {
    addClient("B", true);
    const int64_t person = item(rcPerson, {{"n", "Meier"}});
    // The lock of the main database, not of a client. B is free and could be written, so an empty
    // result shows that the main lock is a condition for the whole run.
    TAccessProtection holder(dir.filePath(QStringLiteral("Data.wpf")));
    int32_t held = 0;
    ASSERT_TRUE(TAccessProtection::Start(&holder, nullptr, held));
    // Cleared right before the call, so that the comparison below sees exactly one message.
    shown.shown.clear();
    const TCopyToClientsResult result = copyRecordToOtherClientDBs(person, services);
    TAccessProtection::Stop(&holder, held);
    EXPECT_FALSE(result.copied);
    EXPECT_EQ(shown.shown, QStringList{AccessProtectUnit::GetText(3)}) << "told once";
}

TEST_F(CopyToClientsTest, WithoutTheRightForTheClassNothingIsReadOrWritten) {
    addClient("B", true);
    const int64_t person = item(rcPerson, {{"n", "Meier"}});
    ASSERT_EQ(db().saveDB(), rOk);
    userAuth().Rights[UserCanEditPersons] = UaNo;
    const TCopyToClientsResult result = copyRecordToOtherClientDBs(person, services);
    EXPECT_FALSE(result.copied);
    EXPECT_EQ(result.copiedCount, 0);
    // A permitted copy gives the record a GUID even when there is no other client. Its absence
    // shows that the right is checked before the first change.
    EXPECT_TRUE(db().getItemField(person, "GUID").isEmpty()) << "the record itself is not changed";
    EXPECT_FALSE(shown.requests.empty()) << "the refusal is shown";
    // The GUID "none" matches no record; only the number of persons is wanted, and 1 is the record
    // the client started with.
    int persons = 0;
    (void)nameInClient("B", QByteArray("none"), &persons);
    EXPECT_EQ(persons, 1);
}

TEST_F(CopyToClientsTest, AUserCopyLeavesHisLoginKeyAndNeverStripsAClientsLastAdministrator) {
    // The key file goes beside the user's registry hive: here the test's folder.
    platform::ScopedRegistryFiles registry(platform::RegistryFiles{dir.filePath(QStringLiteral("registry-user.ini")), {}, false});
    addClient("B", true);
    addClient("C", true);
    // Here: a user without rights who holds a standing login key.
    const int64_t ute = makeLoginUser(db(), "Ute", QStringLiteral("u"));
    ASSERT_FALSE(makeAutoLoginKey(ute).isEmpty());
    // The GUID is what makes two records the same user across databases. Given to the
    // administrator in B below, it makes the copy meet that record instead of adding a new one.
    const QByteArray guid = db().getItemField(ute, "GUID");
    // In B she is its only user administrator; C has another one.
    auto addAdmin = [this](const QByteArray& client, const char* name, const QByteArray& withGuid) {
        // Opened, saved and closed within the helper, so that the copy later reads the finished
        // file.
        TMiniDB other;
        ASSERT_TRUE(other.openDB(clientFolder(client), QStringLiteral("Data-") + QString::fromLatin1(client), "Clavora"));
        const int64_t id = makeLoginUserWithAllRights(other, name, QStringLiteral("x"));
        if (!withGuid.isEmpty()) other.setItemField(id, "GUID", withGuid);
        other.releaseCurrentItem();
        ASSERT_EQ(other.saveDB(), rOk);
        ASSERT_EQ(other.closeDB(), rOk);
    };
    addAdmin("B", "Ute", guid);
    addAdmin("C", "Chef", QByteArray());
    const TCopyToClientsResult result = copyRecordToOtherClientDBs(ute, services);
    // In B the copy would replace the only user administrator by a user without rights, so B
    // fails. In C, Chef keeps that right and the copy goes through.
    EXPECT_EQ(result.copiedCount, 1);
    EXPECT_EQ(result.failed, QStringList{"Firma B"});

    // Results go out through pointers, because a lambda that uses ASSERT has to return void.
    auto userInClient = [this, &guid](const QByteArray& client, QByteArray* ini, bool* admin) {
        TMiniDB other;
        ASSERT_TRUE(other.openDB(clientFolder(client), QStringLiteral("Data-") + QString::fromLatin1(client), "Clavora"));
        const int64_t id = other.findItemByGUID(guid, rcUser);
        ASSERT_GT(id, 0);
        *ini = other.getIniValue(id, kAutoLoginKeyField);
        *admin = anyHolderOfRight(other, UserCanEditUsers) && !other.getItemField(id, "rg").isEmpty();
        (void)other.closeDB();
    };
    QByteArray ini; // her login key's hash there
    bool admin = false;
    userInClient("B", &ini, &admin);
    EXPECT_TRUE(admin) << "B keeps its only user administrator";
    // For C only the login key matters: the record has arrived there, but without the key that it
    // still has in the database it came from.
    userInClient("C", &ini, &admin);
    EXPECT_TRUE(ini.isEmpty()) << "the key stays in the record it was made in";
    EXPECT_FALSE(db().getIniValue(ute, kAutoLoginKeyField).isEmpty());
}

TEST_F(ShellFilesTest, ADepartmentIsRenamedOnlyWithTheRightToEditPersons) {
    const int64_t a = item(rcPerson, {{"n", "Anna"}, {"Abt", "Technik"}});
    const int64_t b = item(rcPerson, {{"n", "Bert"}, {"Abt", "Verwaltung"}});
    // Saved first, so that the check at the end can tell whether the renaming left unsaved changes
    // behind.
    ASSERT_EQ(db().saveDB(), rOk);
    struct Case {
        TUserAuthorisation right;
        bool renamed;
    };
    // The refused case has to come first: after a successful renaming nobody would be left in
    // Technik for the other one.
    for (const Case c : {Case{UaNo, false}, Case{UaYesAll, true}}) {
        SCOPED_TRACE(int(c.right));
        userAuth().setAll(UaYesAll);
        userAuth().Rights[UserCanEditPersons] = c.right;
        shown.requests.clear();
        EXPECT_EQ(renameDepartment(QStringLiteral("Technik"), QStringLiteral("Labor"), services), c.renamed);
        EXPECT_EQ(db().getItemFieldW(a, "Abt"),
                  c.renamed ? QStringLiteral("Labor") : QStringLiteral("Technik"));
        // Bert is in another department and must keep it in both cases.
        EXPECT_EQ(db().getItemFieldW(b, "Abt"), QStringLiteral("Verwaltung"));
        EXPECT_EQ(shown.requests.empty(), c.renamed) << "a refusal is shown";
    }
    // Holds for both outcomes: a refusal changes nothing, and a successful renaming has saved its
    // own change.
    EXPECT_FALSE(db().isModified());
}

TEST(ShellShortcuts, DesktopEntriesQuoteEveryArgument) {
    // Two layers of escaping meet here. Quoting puts a backslash before a quote, a dollar sign or
    // a backslash, then the string value doubles the backslashes: the quote and the dollar sign
    // end up with two in front, and the single backslash in x\y becomes four. A percent sign is
    // doubled, as a single one would start a field code.
    EXPECT_EQ(
        desktopExecLine(QStringLiteral("/opt/c lavora/run"), {QStringLiteral("a\"b"), QStringLiteral("$HOME"),
                                                              QStringLiteral("50%"), QStringLiteral("x\\y")}),
        QStringLiteral("\"/opt/c lavora/run\" \"a\\\\\"b\" \"\\\\$HOME\" \"50%%\" \"x\\\\\\\\y\""));
    QTemporaryDir dir;
    // The suffix is recognised in any case, so Fristen.DESKTOP keeps its name and gets no second
    // suffix.
    ASSERT_TRUE(createShortcut(QStringLiteral("/bin/true"), {QStringLiteral("deadlines")}, dir.path(),
                               QStringLiteral("Fristen.DESKTOP")));
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("Fristen.DESKTOP"))));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("Fristen.DESKTOP.desktop"))));
    // A name with a path separator is refused, because the shortcut would land outside the given
    // folder.
    EXPECT_FALSE(createShortcut(QStringLiteral("/bin/true"), {}, dir.path(), QStringLiteral("../x")));
}

TEST(ShellNewInstance, DataPathIsStoredRelativeButPassedInFull) {
    ScopedPgmSet keep;
    PgmSet().PgmFolder = QStringLiteral("/opt/Clavora/");
    // The program folder is compared without regard to case: /opt/clavora/ matches /opt/Clavora/,
    // its 13 characters are cut off and Daten/A is left. A path outside, as in the next line, is
    // stored whole.
    EXPECT_EQ(dataPathToStore(QStringLiteral("/opt/clavora/Daten/A")), QStringLiteral("Daten/A"));
    EXPECT_EQ(dataPathToStore(QStringLiteral("/srv/Daten")), QStringLiteral("/srv/Daten"));
    // This path lies in the program folder and would be stored as Daten A, but the new instance
    // gets it in full. The space needs no quotes, since the path is one element of an argument
    // list.
    EXPECT_EQ(newInstanceArguments(QStringLiteral("/opt/Clavora/Daten A")),
              (QStringList{"wait:2", "multistart", "DataPath=/opt/Clavora/Daten A"}));
}

} // namespace
} // namespace clavora::test
