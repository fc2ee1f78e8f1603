/*
 * Exercises the link from a building record to another database: storing it, resolving its text to
 * a file or folder, and starting a second program instance on the target. When a user is logged
 * in, the jump also writes a token file and passes its path as an argument;
 * consumeAutoLoginToken() then checks that file against the target database and accepts it once.
 * The process launcher is replaced by a recording one, so the start arguments can be read back
 * from its requests. Files, symbolic links and a pipe are real ones in temporary folders.
 */
#include "domain/ExtraDbLinkUnit.h"

#include "DomainFixture.h"
#include "database/TimeBackUnit.h"
#include "domain/UserAuthUnit.h"
#include "foundation/LngUnit.h"
#include "foundation/ProcessUtilsUnit.h"
#include "platform/ProcessLauncher.h"
#include "support/doubles/RecordingProcessLauncher.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>

namespace clavora::test {
namespace {

using platform::LaunchRequest;
using platform::RecordingProcessLauncher;
using platform::ScopedProcessLauncher;

class ExtraDbLinkTest : public DomainFixture {
protected:
    void SetUp() override {
        DomainFixture::SetUp();
        // Grants the rights that storing a link needs; the refusal test takes them away again for
        // its last case.
        userAuth().setAll(UaYesAll);
        ASSERT_TRUE(other.isValid());
        otherFile = QFileInfo(other.filePath(QStringLiteral("Data Ost.ada"))).absoluteFilePath();
        QFile f(otherFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("\x01\r\nLastID=0\r\n");
        f.close();
        // canonicalFilePath() gives an empty string for a file that does not exist, so the path is
        // resolved only after the file is written. The expectations compare resolved paths, and
        // the temporary folder may itself lie behind a symbolic link.
        otherFile = QFileInfo(otherFile).canonicalFilePath();
        dataFolder = QFileInfo(dir.path()).canonicalFilePath() + u'/';
        building = item(rcBuilding, {{"n", "Lager"}});
    }

    QTemporaryDir other;
    QString otherFile;
    QString dataFolder;
    int64_t building = 0;
};

TEST_F(ExtraDbLinkTest, TheLinkIsStoredOnlyWhenItChangesAndRemovedByAnEmptyText) {
    EXPECT_EQ(getOtherDB(building), QString());
    EXPECT_EQ(setOtherDB(building, otherFile), TOtherDBWrite::Written);
    EXPECT_EQ(getOtherDB(building), otherFile);
    {
        // Its own database object reads the folder afresh, which proves that the link was saved
        // and not just held in memory.
        TMiniDB reader; // what the file holds
        ASSERT_TRUE(reader.openDB(dir.path(), QStringLiteral("Data"), "Clavora"));
        EXPECT_EQ(reader.getItemFieldW(building, "otherDB"), otherFile);
    }
    const int32_t changes = db().changeCounter();
    EXPECT_EQ(setOtherDB(building, otherFile), TOtherDBWrite::Unchanged);
    // ID 0 stands for no record and counts as nothing to change, not as an error.
    EXPECT_EQ(setOtherDB(0, otherFile), TOtherDBWrite::Unchanged);
    EXPECT_EQ(db().changeCounter(), changes) << "nothing written";
    EXPECT_EQ(setOtherDB(building, QString()), TOtherDBWrite::Written);
    // An empty text removes the whole field instead of leaving an empty value in the record.
    EXPECT_FALSE(db().hasItemField(building, "otherDB"));
    EXPECT_TRUE(shown.requests.empty()) << lastMessage().toStdString();
}

TEST_F(ExtraDbLinkTest, RefusalsLeaveTheLinkAsItWas) {
    // This is the value that must outlast each of the three refusals below.
    ASSERT_EQ(setOtherDB(building, QStringLiteral("/a/b.ada")), TOtherDBWrite::Written);

    // Another workstation edits the record.
    TShellGlobals station;
    setStationName("OTHER@HOST");
    // Lives outside the inner scopes because the reservation must last across both switches of
    // station. Declared after station, it is also destroyed before it.
    TItemEditReservation held;
    {
        TUseShellGlobals use(station);
        ASSERT_TRUE(mainDB().openDB(dir.path(), QStringLiteral("Data"), "Clavora"));
        held = mainDB().reserveForEdit(building, false);
        ASSERT_TRUE(held);
    }
    setStationName(kOwnStation);
    // The own name and state are active again here, so the reservation counts as one held by
    // somebody else.
    EXPECT_EQ(setOtherDB(building, QStringLiteral("/c/d.ada")), TOtherDBWrite::Reserved);
    EXPECT_FALSE(shown.requests.empty()) << "the rejection is shown";
    setStationName("OTHER@HOST");
    {
        TUseShellGlobals use(station);
        // Runs under the name and state that made the reservation, and before closeDB(), while the
        // record's database is still open.
        held.saveAndRelease();
        mainDB().releaseCurrentItem();
        ASSERT_EQ(mainDB().closeDB(), rOk);
    }
    setStationName(kOwnStation);

    // The access lock held elsewhere.
    {
        TAccessProtection holder(dir.filePath(QStringLiteral("Data.wpf")));
        int32_t ticket = 0;
        ASSERT_TRUE(TAccessProtection::Start(&holder, nullptr, ticket));
        // Cleared so that the comparison below covers just the message of the next call.
        shown.shown.clear();
        EXPECT_EQ(setOtherDB(building, QStringLiteral("/c/d.ada")), TOtherDBWrite::Blocked);
        EXPECT_EQ(shown.shown, QStringList{AccessProtectUnit::GetText(3)}) << "told once";
        TAccessProtection::Stop(&holder, ticket);
    }

    // No right to edit buildings.
    userAuth().setAll(UaNo);
    const size_t before = shown.requests.size();
    EXPECT_EQ(setOtherDB(building, QStringLiteral("/c/d.ada")), TOtherDBWrite::Denied);
    EXPECT_EQ(shown.requests.size(), before + 1);

    // Takes in what the other station may have saved, so the check is not limited to the copy in
    // memory.
    db().reloadDB();
    EXPECT_EQ(getOtherDB(building), QStringLiteral("/a/b.ada"));
}

TEST(ExtraDbLinkText, TrimmingAndTheJumpButton) {
    EXPECT_EQ(trimmedLinkText(QStringLiteral("\t /x/y.ada \r\n")), QStringLiteral("/x/y.ada"));
    // Blanks do not count: this text has six characters but only two after trimming, which is too
    // short, while the three of "abc" are enough.
    EXPECT_FALSE(canJumpTo(QStringLiteral("  ab  ")));
    EXPECT_FALSE(canJumpTo(QString()));
    EXPECT_TRUE(canJumpTo(QStringLiteral(" abc")));
}

// Stored paths are resolved and checked before a second instance is given them.
TEST_F(ExtraDbLinkTest, PathsAreResolvedAndChecked) {
    ASSERT_TRUE(QDir(dataFolder).mkpath(QStringLiteral("Filiale/Sub")));
    QFile inner(dataFolder + QStringLiteral("Filiale/Data.ada"));
    ASSERT_TRUE(inner.open(QIODevice::WriteOnly));
    inner.close();
    // Both links lie inside the data folder while their targets lie outside it, so comparing the
    // path text alone would not notice that they lead out.
    ASSERT_TRUE(QFile::link(otherFile, dataFolder + QStringLiteral("Filiale/out.ada")));
    ASSERT_TRUE(QFile::link(other.path(), dataFolder + QStringLiteral("Filiale/outdir")));
    // A pipe exists but is no regular file, and opening it for reading can block until somebody
    // writes to it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(dataFolder + QStringLiteral("pipe.ada")).constData(), 0600), 0);
    const QString otherFolder = QFileInfo(other.path()).canonicalFilePath() + u'/';

    using K = TOtherDBKind;
    // The kind None has two forms: refused is true for a relative path that leaves the data folder
    // and for the pipe, and false for an empty or missing target. Steps with ".." are allowed as
    // long as the result stays inside. The same link out.ada is refused when given relatively but
    // followed to its target when given absolutely. Folder results end with a slash.
    const struct {
        const char* what;
        QString text;
        K kind;
        QString path;
        bool refused;
    } cases[] = {
        {"absolute file", otherFile, K::DataFile, otherFile, false},
        {"absolute folder, blanks trimmed", QStringLiteral("  ") + other.path() + QStringLiteral(" "),
         K::DataFolder, otherFolder, false},
        {"backslashes", QString(otherFile).replace(u'/', u'\\'), K::DataFile, otherFile, false},
        {"relative file", QStringLiteral("Filiale\\Data.ada"), K::DataFile,
         dataFolder + QStringLiteral("Filiale/Data.ada"), false},
        {"relative folder", QStringLiteral("Filiale/Sub/../Sub"), K::DataFolder,
         dataFolder + QStringLiteral("Filiale/Sub/"), false},
        {"relative out by ..", QStringLiteral("../x.ada"), K::None, QString(), true},
        {"relative out through a link", QStringLiteral("Filiale/out.ada"), K::None, QString(), true},
        {"relative folder link out", QStringLiteral("Filiale/outdir"), K::None, QString(), true},
        {"absolute link: its target", dataFolder + QStringLiteral("Filiale/out.ada"), K::DataFile, otherFile,
         false},
        {"missing", dataFolder + QStringLiteral("nothing.ada"), K::None, QString(), false},
        {"a pipe", dataFolder + QStringLiteral("pipe.ada"), K::None, QString(), true},
        {"empty", QStringLiteral("   "), K::None, QString(), false},
    };
    for (const auto& c : cases) {
        const TOtherDBTarget t = resolveOtherDB(c.text, dataFolder);
        EXPECT_EQ(t.kind, c.kind) << c.what;
        EXPECT_EQ(t.path, c.path) << c.what;
        EXPECT_EQ(t.refused, c.refused) << c.what;
    }
    // The file exists, but without a data folder a relative text has no base to be checked
    // against.
    EXPECT_TRUE(resolveOtherDB(QStringLiteral("Filiale/Data.ada"), QString()).refused) << "no data folder";
}

TEST_F(ExtraDbLinkTest, TheJumpStartsTheProgramWithArgumentsAndASingleUseToken) {
    const int64_t user = item(rcUser, {{"n", "meier"}, {"GUID", "0002.MEIER"}, {"pw", "salt"}, {"pw2", "hash"}});
    ASSERT_EQ(db().saveDB(), rOk);
    db().setActingUserID(user);
    ScopedPgmSet keepPgmSet;
    PgmSet().ExePath = QStringLiteral("/opt/clavora/clavora");
    RecordingProcessLauncher launcher;
    ScopedProcessLauncher scopedLauncher{launcher};

    // A path with blanks is one argument; the user is named only through the token file.
    EXPECT_EQ(jumpToOtherDB(QStringLiteral("  ") + otherFile), TOtherDBJump::Started);
    ASSERT_EQ(launcher.requests.size(), 1u);
    const LaunchRequest& r = launcher.requests[0];
    EXPECT_EQ(r.program, QStringLiteral("/opt/clavora/clavora"));
    ASSERT_EQ(r.arguments.size(), 4);
    // Cuts off the option name, which has 10 characters; the later mid(10) calls do the same.
    const QString tokenFile = r.arguments[2].mid(QStringLiteral("autoLogin=").size());
    EXPECT_EQ(r.arguments,
              (QStringList{QStringLiteral("window=small"), QStringLiteral("datafile=") + otherFile,
                           QStringLiteral("autoLogin=") + tokenFile, QStringLiteral("multistart")}));
    // Other processes can often read a command line, so neither the user's name nor the stored pw2
    // value may appear in it.
    for (const QString& a : r.arguments) {
        EXPECT_FALSE(a.contains(QLatin1String(";;")));
        EXPECT_FALSE(a.contains(QLatin1String("meier")));
        EXPECT_FALSE(a.contains(QLatin1String("hash")));
    }
    int64_t loggedIn = 0;
    EXPECT_TRUE(consumeAutoLoginToken(tokenFile, db(), loggedIn));
    EXPECT_EQ(loggedIn, user);
    EXPECT_FALSE(consumeAutoLoginToken(tokenFile, db(), loggedIn)) << "single use";

    // A data folder.
    launcher.requests.clear();
    EXPECT_EQ(jumpToOtherDB(other.path()), TOtherDBJump::Started);
    ASSERT_EQ(launcher.requests.size(), 1u);
    EXPECT_EQ(launcher.requests[0].arguments[1],
              QStringLiteral("datapath=") + QFileInfo(other.path()).canonicalFilePath() + u'/');

    // A start that fails leaves no token behind.
    launcher.requests.clear();
    // The launcher still records the request when it reports failure, so the path of the token
    // file can be taken from it below.
    launcher.result = false;
    EXPECT_EQ(jumpToOtherDB(otherFile), TOtherDBJump::StartFailed);
    ASSERT_EQ(launcher.requests.size(), 1u);
    EXPECT_FALSE(QFileInfo::exists(launcher.requests[0].arguments[2].mid(10)));

    // Nothing there: phrase 7, nothing started.
    launcher.requests.clear();
    EXPECT_EQ(jumpToOtherDB(dataFolder + QStringLiteral("fehlt.ada")), TOtherDBJump::NotFound);
    EXPECT_EQ(lastMessage(), GetLngTextCr(7));
    // A path that leads out of the data folder gives the same result to the caller as a missing
    // file.
    EXPECT_EQ(jumpToOtherDB(QStringLiteral("../../etc")), TOtherDBJump::NotFound);
    EXPECT_TRUE(launcher.requests.empty());

    // Nobody logged in: no login option.
    db().setActingUserID(0);
    launcher.result = true;
    EXPECT_EQ(jumpToOtherDB(otherFile), TOtherDBJump::Started);
    // The login option is left out entirely, not passed empty, so three arguments remain instead
    // of four.
    EXPECT_EQ(launcher.requests.back().arguments,
              (QStringList{QStringLiteral("window=small"), QStringLiteral("datafile=") + otherFile,
                           QStringLiteral("multistart")}));
}

// Record IDs are counted per database: in the other one the same number is another person.
TEST_F(ExtraDbLinkTest, TheJumpTokenLogsInOnlyTheUserWhoJumped) {
    const int64_t clerk =
        item(rcUser, {{"n", "Clerk"}, {"GUID", "0002.CLERK"}, {"pw", "salt"}, {"pw2", "clerk hash"}});
    ASSERT_EQ(db().saveDB(), rOk);
    db().setActingUserID(clerk);
    ScopedPgmSet keepPgmSet;
    PgmSet().ExePath = QStringLiteral("/opt/clavora/clavora");
    RecordingProcessLauncher launcher;
    ScopedProcessLauncher scopedLauncher{launcher};
    // Makes a new jump for each call, since a token file is gone after its first use. Argument 2
    // holds the token only while a user is logged in.
    auto jumpToken = [&] {
        launcher.requests.clear();
        EXPECT_EQ(jumpToOtherDB(otherFile), TOtherDBJump::Started);
        return launcher.requests.empty() ? QString() : launcher.requests[0].arguments[2].mid(10);
    };

    // The other database: its administrator under the clerk's number, the clerk copied there
    // under a later one.
    TMiniDB b;
    ASSERT_TRUE(b.openDB(other.path() + u'/', QStringLiteral("Data"), "Clavora"));
    auto addUser = [&b](const char* name, const QByteArray& guid, const QByteArray& pw2) {
        const int64_t id = b.newItem(rcUser);
        b.setItemField(id, "n", name);
        b.setItemField(id, "GUID", guid);
        b.setItemField(id, "pw", "salt");
        b.setItemField(id, "pw2", pw2);
        b.releaseCurrentItem();
        return id;
    };
    while (b.newItem(rcPerson) < clerk - 1) b.releaseCurrentItem();
    // The loop above creates filler persons until one has the ID clerk - 1, and that last one
    // never reaches the loop body, so it is released here. The next record then gets the clerk's
    // number. With clerk = 2 and IDs starting at 1, the first filler gets 1, the test 1 < 1 ends
    // the loop, and the administrator gets 2.
    b.releaseCurrentItem();
    const int64_t admin = addUser("Admin", "0002.ADMIN", "admin hash");
    ASSERT_EQ(admin, clerk);
    // Same GUID and same pw2 as in the first database, but a different ID: a login by number would
    // pick the administrator, one by GUID picks this record.
    const int64_t copy = addUser("Clerk", "0002.CLERK", "clerk hash");

    int64_t user = -1;
    QString why;
    EXPECT_TRUE(consumeAutoLoginToken(jumpToken(), b, user, &why)) << why.toStdString();
    EXPECT_EQ(user, copy) << "the clerk himself, found by his GUID";

    // A token another program user of this account could write: right name, right folder.
    const QString runFolder = QFileInfo(jumpToken()).absolutePath();
    // Each file carries the same token in its name and in its first line, and only its owner can
    // read it. The cases therefore differ just in the lines that follow.
    auto forged = [&](const QByteArray& content) {
        const QByteArray token(32, 'F');
        const QString path = runFolder + QStringLiteral("/AutoLogin_") + QString::fromLatin1(token) + ".tok";
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("token=" + token + "\r\n" + content);
        f.close();
        ::chmod(QFile::encodeName(path).constData(), 0600);
        return path;
    };
    struct Case {
        const char* what;
        // A function, not a finished path, so that the file is made when its case runs and after
        // the case's preparation.
        std::function<QString()> token;
        std::function<void()> before;
    };
    // The order matters, because the last two cases change b for good: the copy first gets another
    // pw2 and is then deleted.
    const Case cases[] = {
        {"an ID alone", [&] { return forged("user=" + QByteArray::number(clerk) + "\r\n"); }, {}},
        {"the GUID without the proof", [&] { return forged("user=2\r\nguid=0002.ADMIN\r\n"); }, {}},
        {"the GUID with a made-up proof",
         [&] { return forged("user=2\r\nguid=0002.ADMIN\r\nproof=" + QByteArray(64, '0') + "\r\n"); }, {}},
        {"the clerk's password changed there", jumpToken,
         [&] {
             // Only the record in b changes. The jump starts from the first database, where the
             // clerk still has the old pw2, so the two no longer agree.
             b.setItemField(copy, "pw2", "new hash");
             b.releaseCurrentItem();
         }},
        {"the clerk is not in that database", jumpToken, [&] { b.deleteItem(copy); }},
    };
    for (const Case& c : cases) {
        // The first three cases have no preparation, and calling an empty std::function throws.
        if (c.before) c.before();
        const QString token = c.token();
        // Set to -1 so that the 0 expected below must come from the refusing call itself and is
        // not left over from an earlier case.
        user = -1;
        EXPECT_FALSE(consumeAutoLoginToken(token, b, user, &why)) << c.what;
        EXPECT_EQ(user, 0) << c.what;
        EXPECT_FALSE(QFileInfo::exists(token)) << c.what << ": read once, then gone";
    }
    (void)b.closeDB();
}

} // namespace
} // namespace clavora::test
