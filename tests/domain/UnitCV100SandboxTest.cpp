/*
 * Checks the making and removal of sandbox copies of a client's data folder, and the blanking of
 * one record's lines in the monthly time-travel files. The sandbox tests create a copy, read it
 * back from the client register and make it the current client, because removal takes no argument
 * and works on the current client. The cleanup tests put month files in place, by hand or through
 * an attached journal, erase one record and look at the bytes left. The fixtures work on
 * process-wide state such as the current client, the clients root and the termination flag, so
 * that state is set or reset around each of their tests.
 */
#include "DomainFixture.h"

#include "database/HistoryUnit.h"
#include "database/MandantUnit.h"
#include "database/MiniDBUnit.h"
#include "database/TimeBackUnit.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UnitCV100Sandbox.h"
#include "foundation/IniPathsUnit.h"
#include "foundation/ParamsUnit.h"
#include "foundation/ProcessUtilsUnit.h"
#include "foundation/RegistryUnit.h"
#include "platform/AppTermination.h"
#include "platform/Registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>

#include <fcntl.h>
#include <unistd.h>

namespace clavora::test {
namespace {

class SandboxTest : public DomainFixture {
protected:
    void SetUp() override {
        DomainFixture::SetUp();
        resetMandantUnit();
        root = dir.path() + "/";
        gClientsRoot() = root;
        // A default record stands for the client whose data lies in the root itself: the cleanup
        // tests find its TimeTravel folder directly below root. An empty gCurrentClient() means no
        // client at all.
        gCurrentClient() = TMandantInfoRec();
        PgmSet().RegistryKey = QStringLiteral("\\Software\\TARVO\\Clavora");
    }
    void TearDown() override {
        // One test ends with the termination flag set. Left on, it would make the month walk of a
        // later test stop after its first month.
        platform::setApplicationTerminating(false);
        resetMandantUnit();
        resetHistoryUnit();
        DomainFixture::TearDown();
    }
    // The sandbox client the register holds (none when there is none).
    std::optional<TMandantInfoRec> registeredSandbox() {
        // The result of the load is dropped; what counts is the entries it leaves in the list, and
        // the first one marked as sandbox is returned.
        TMandantInfosArray clients;
        (void)loadClientRegister(false, clients);
        for (const TMandantInfoRec& c : clients)
            if (c.sandbox) return c;
        return std::nullopt;
    }
    // Creates missing parent folders, replaces an existing file and succeeds only if all bytes
    // were accepted. The file is closed when f goes out of scope, so the content is on disk for
    // the code under test.
    static bool put(const QString& path, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
    }
    // The marker text keeps an absent file apart from an empty one. Two absent files compare
    // equal, so comparing two get() results says nothing about existence.
    static QByteArray get(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    QString root;
    QTemporaryDir outside;
    ScopedPgmSet keepPgmSet;
    // Members are built before SetUp() runs, when root is still empty, so the initialisers use
    // dir.path(). The base class has already made dir by then.
    platform::ScopedRegistryFiles registry{
        platform::RegistryFiles{dir.path() + "/registry-user.ini", QString(), false}};
    ScopedIniRoots iniRoots{TIniRoots{dir.path() + "/exe/", dir.path() + "/home/", dir.path() + "/common/"}};
};

// A sandbox holds the saved database and the journal files, is registered as the last-used
// client and goes away completely at its removal.
TEST_F(SandboxTest, CreatedCopiedRegisteredAndRemoved) {
    setHistoryDataFolder(root);
    setHistoryLogSubfolder(QStringLiteral("Log"));
    // This line gives the data folder its one .alg journal, which the copy is checked for below.
    writeHistoryLine("2026", QByteArray("a=Login"), false);
    item(rcPerson, {{"n", "Anna"}});
    // The sandbox is compared with Data.ada on disk, so the new person has to be saved before the
    // copy is made.
    ASSERT_TRUE(db().saveDB() == rOk);

    ASSERT_TRUE(createSandbox());
    const std::optional<TMandantInfoRec> sandbox = registeredSandbox();
    ASSERT_TRUE(sandbox);
    const QString folder = clientDataPath(*sandbox);
    // The folder name carries the creation time, with dots between hours, minutes and seconds. An
    // exact match works because the fixture's clock is set, not running.
    EXPECT_EQ(folder, root + "Sandbox 2026-03-14 10.00.00/");
    EXPECT_TRUE(QFileInfo(folder + kSandboxMarkerFileName).isFile());
    EXPECT_EQ(get(folder + "Data.ada"), get(root + "Data.ada"));
    const QStringList journals = QDir(root).entryList({"*.alg"}, QDir::Files);
    ASSERT_EQ(journals.size(), 1);
    EXPECT_EQ(get(folder + journals[0]), get(root + journals[0]));
    EXPECT_EQ(readRegString(false, "LastSubscriber").toStdString(), ("\t" + folder).toStdString());

    // removeSandbox() acts on the current client, so the copy has to be made current first.
    gCurrentClient() = *sandbox;
    EXPECT_TRUE(removeSandbox());
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_FALSE(registeredSandbox());
    // The original data outlives the removal of its copy. It also shows that the comparison of the
    // two Data.ada files was not one of two absent files.
    EXPECT_TRUE(QFileInfo::exists(root + "Data.ada"));
}

TEST_F(SandboxTest, NoSandboxWithoutAnOpenDatabase) {
    ASSERT_TRUE(db().closeDB() == rOk);
    EXPECT_FALSE(createSandbox());
    EXPECT_FALSE(registeredSandbox());
}

// Only a folder the program made as a sandbox is ever deleted, whatever the register says.
TEST_F(SandboxTest, RemovalRefusesEveryOtherFolder) {
    ASSERT_TRUE(createSandbox());
    const TMandantInfoRec made = *registeredSandbox();
    const QString madeFolder = clientDataPath(made);
    // A folder elsewhere that even carries a marker; a link to it in the root.
    const QString away = outside.path() + "/Sandbox away/";
    // This folder has the right kind of name and a marker file; its place outside the root is the
    // one thing against it.
    ASSERT_TRUE(put(away + kSandboxMarkerFileName, "x"));
    ASSERT_TRUE(QFile::link(outside.path() + "/Sandbox away", root + "Sandbox link"));
    ASSERT_TRUE(put(root + "Sandbox by hand/notes.txt", "keep"));
    ASSERT_TRUE(put(root + "Projects/" + kSandboxMarkerFileName, "x"));
    ASSERT_TRUE(put(madeFolder + "Sandbox inner/" + kSandboxMarkerFileName, "x"));

    struct Case {
        const char* name;
        QString path;
        bool sandbox;
        QString mustStay;
    };
    // Each case breaks a different condition: marker file present, folder in the root, no link,
    // the word Sandbox in the name, directly below the root, client flagged as sandbox. The last
    // case uses the genuine folder and clears just the flag.
    const std::vector<Case> cases = {
        {"a folder in the root not made as sandbox", root + "Sandbox by hand", true,
         root + "Sandbox by hand/notes.txt"},
        {"a folder outside the root", away, true, away + kSandboxMarkerFileName},
        {"a link in the root to a folder outside", root + "Sandbox link", true,
         away + kSandboxMarkerFileName},
        {"a path without the word", root + "Projects", true, root + "Projects/" + kSandboxMarkerFileName},
        {"a folder below a sandbox", madeFolder + "Sandbox inner", true, madeFolder + "Sandbox inner"},
        {"a client not marked as sandbox", madeFolder, false, madeFolder + kSandboxMarkerFileName},
    };
    for (const Case& c : cases) {
        // Starting from the genuine record each time keeps one case's path and flag out of the
        // next.
        TMandantInfoRec client = made;
        client.path = c.path;
        client.sandbox = c.sandbox;
        gCurrentClient() = client;
        EXPECT_FALSE(removeSandbox()) << c.name;
        EXPECT_TRUE(QFileInfo::exists(c.mustStay)) << c.name;
        // A refusal must leave the register alone too: the entry of the genuine sandbox is still
        // there.
        EXPECT_TRUE(registeredSandbox()) << c.name;
    }
    // QFileInfo::exists() follows links, so the link itself needs its own check beside that of its
    // target.
    EXPECT_TRUE(QFileInfo(root + "Sandbox link").isSymLink());
    EXPECT_EQ(get(root + "Sandbox by hand/notes.txt"), "keep");
}

// Links inside a sandbox are removed as links; what they point to stays.
TEST_F(SandboxTest, RemovalDoesNotFollowLinksOut) {
    ASSERT_TRUE(createSandbox());
    const TMandantInfoRec made = *registeredSandbox();
    const QString folder = clientDataPath(made);
    const QString target = outside.path() + "/precious/";
    ASSERT_TRUE(put(target + "a.txt", "A"));
    ASSERT_TRUE(put(outside.path() + "/single.txt", "S"));
    ASSERT_TRUE(QFile::link(outside.path() + "/precious", folder + "dirlink"));
    ASSERT_TRUE(put(folder + "sub/x.txt", "x"));
    ASSERT_TRUE(QFile::link(outside.path() + "/single.txt", folder + "sub/filelink"));
    // QFileInfo::exists() reports false for a link without a target. A removal that passed over
    // such entries would leave the folder non-empty and could not delete it.
    ASSERT_TRUE(QFile::link(outside.path() + "/gone", folder + "dangling"));

    gCurrentClient() = made;
    EXPECT_TRUE(removeSandbox());
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_EQ(get(target + "a.txt"), "A");
    EXPECT_EQ(get(outside.path() + "/single.txt"), "S");
}

// ---------------------------------------------------------------------------------------------
// Time-travel cleanup

TEST(RemoveItemLines, OnlyTheRecordsOwnLinesAreBlanked) {
    QTemporaryDir tmp;
    const QString file = tmp.path() + "/2026-03.ada";
    struct Case {
        const char* name;
        QByteArray before;
        QByteArray after;
    };
    // For record 12 the text of a line goes but its line end stays, so "i=12,c=5,n=Anna\r\n"
    // becomes "\r\n". The number must match as a whole, which keeps i=120, and a mere reference
    // such as l5=12 does not count. In the third case \n and a lone \r both end a line, and the
    // unterminated last line leaves nothing behind.
    const std::vector<Case> cases = {
        {"snapshot lines", "LastID=130\r\ni=12,c=5,n=Anna\r\ni=120,c=5,n=Bob\r\ni=1,c=1,l5=12\r\n",
         "LastID=130\r\n\r\ni=120,c=5,n=Bob\r\ni=1,c=1,l5=12\r\n"},
        {"journal lines", "\1\r\n5A;12;1\ti=12,c=5,n=A\r\n5B;120;1\ti=120,c=5\r\n5C;3;1\ti=3,c=4,l5=12\r\n",
         "\1\r\n\r\n5B;120;1\ti=120,c=5\r\n5C;3;1\ti=3,c=4,l5=12\r\n"},
        {"other line ends and a last line without one", "i=12,a\ni=2,b\ri=12,c", "\ni=2,b\r"},
        {"nothing to do", "i=120,c=5\r\ni=1,c=1\r\n", "i=120,c=5\r\ni=1,c=1\r\n"},
    };
    for (const Case& c : cases) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.before);
        // Closing writes out Qt's buffer; the function opens the file by its path and would
        // otherwise miss the bytes.
        f.close();
        EXPECT_TRUE(removeItemLinesFromFile(file, 12)) << c.name;
        QFile r(file);
        ASSERT_TRUE(r.open(QIODevice::ReadOnly));
        EXPECT_EQ(r.readAll(), c.after) << c.name;
    }
    // A missing file and an empty path hold nothing to blank and count as success. Failure is kept
    // for something that exists but cannot be read.
    EXPECT_TRUE(removeItemLinesFromFile(tmp.path() + "/missing.ada", 12));
    EXPECT_TRUE(removeItemLinesFromFile(QString(), 12));
    EXPECT_FALSE(removeItemLinesFromFile(tmp.path(), 12)) << "a folder cannot be read";
}

class TimeTravelCleanupTest : public SandboxTest {
protected:
    // Builds the path from the month text, whose first four characters name the year folder:
    // "2026-03" and ".ada" give TimeTravel/2026/2026-03.ada below root.
    QString month(const char* yyyy_mm, const char* ext) const {
        return root + "TimeTravel/" + QString(yyyy_mm).left(4) + "/" + yyyy_mm + ext;
    }
};

// Every month from tomorrow's UTC month back to January 2004 is cleaned; months without files
// are passed over; messages run after every file.
TEST_F(TimeTravelCleanupTest, EveryMonthFromTomorrowBackTo2004) {
    // The last evening of March in UTC: tomorrow is in April.
    clock.setNow(QDateTime(QDate(2026, 3, 31), QTime(23, 30), QTimeZone::utc()).toLocalTime());
    const QByteArray ada = "LastID=130\r\ni=12,c=5,n=Anna\r\ni=120,c=5,n=Bob\r\n";
    const QByteArray tbl = "\1\r\n5A;12;1\ti=12,c=5,n=A\r\n5B;120;1\ti=120,c=5\r\n";
    for (const char* m : {"2026-04", "2026-03", "2004-01"}) {
        ASSERT_TRUE(put(month(m, ".ada"), ada));
        ASSERT_TRUE(put(month(m, ".tbl"), tbl));
    }
    // One month before the walk's last one, with the same content, to show where it ends.
    ASSERT_TRUE(put(month("2003-12", ".ada"), ada));
    const int callsBefore = pump.calls();

    EXPECT_TRUE(eraseItemFromTimeTravel(12));
    for (const char* m : {"2026-04", "2026-03", "2004-01"}) {
        EXPECT_EQ(get(month(m, ".ada")), "LastID=130\r\n\r\ni=120,c=5,n=Bob\r\n") << m;
        EXPECT_EQ(get(month(m, ".tbl")), "\1\r\n\r\n5B;120;1\ti=120,c=5\r\n") << m;
    }
    EXPECT_EQ(get(month("2003-12", ".ada")), ada) << "before the first month";
    const int months = (2026 - 2004) * 12 + 4;
    // The walk covers 22 * 12 + 4 = 268 months with two files each, so 536 message calls are
    // expected. Months without files count as well, since just three of them have any here.
    EXPECT_EQ(pump.calls() - callsBefore, 2 * months);
    EXPECT_FALSE(QFileInfo::exists(root + "TimeTravel/2025")) << "nothing made for missing months";
}

TEST_F(TimeTravelCleanupTest, NothingToDoAndEndingProgram) {
    const QByteArray ada = "i=12,c=5\r\n";
    ASSERT_TRUE(put(month("2026-03", ".ada"), ada));
    ASSERT_TRUE(put(month("2025-01", ".ada"), ada));
    // Record number 0 and an absent client both mean there is nothing to erase, which is success,
    // and the files stay as they are.
    EXPECT_TRUE(eraseItemFromTimeTravel(0));
    gCurrentClient().reset();
    EXPECT_TRUE(eraseItemFromTimeTravel(12)) << "no client: no time-travel folder";
    EXPECT_EQ(get(month("2026-03", ".ada")), ada);

    gCurrentClient() = TMandantInfoRec();
    // The flag takes effect after work has begun: the walk starts at the newest month, blanks it,
    // then stops and returns false because older months were not reached.
    platform::setApplicationTerminating(true);
    EXPECT_FALSE(eraseItemFromTimeTravel(12));
    EXPECT_EQ(get(month("2026-03", ".ada")), "\r\n") << "the first month was done";
    EXPECT_EQ(get(month("2025-01", ".ada")), ada) << "the walk ended";
}

// Another workstation holding the database's access lock may be appending to a journal: the
// file is not rewritten under its hands.
TEST_F(TimeTravelCleanupTest, AFileIsRewrittenOnlyUnderTheAccessLock) {
    const QByteArray ada = "i=12,c=5\r\n";
    ASSERT_TRUE(put(month("2026-03", ".ada"), ada));
    const QByteArray lockFile = QFile::encodeName(root + "Data.wpf");
    const int fd = ::open(lockFile.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    ASSERT_GE(fd, 0);
    // Zeroed start and length, counted from SEEK_SET, lock the whole file however long it grows.
    // Locks of this kind also require l_pid to be 0.
    struct flock fl = {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    // An open-file-description lock belongs to the descriptor's open file, not to the process. It
    // therefore conflicts with a lock the code under test takes in this same process, which a
    // plain F_SETLK lock would not.
    ASSERT_EQ(::fcntl(fd, F_OFD_SETLK, &fl), 0);
    EXPECT_FALSE(eraseItemFromTimeTravel(12));
    EXPECT_EQ(get(month("2026-03", ".ada")), ada);
    ::close(fd);
    // Closing the only descriptor released the lock, so the same call now goes through.
    EXPECT_TRUE(eraseItemFromTimeTravel(12));
    EXPECT_EQ(get(month("2026-03", ".ada")), "\r\n");
}

// The database's own journal: its buffered lines reach the file before the cleanup, and later
// lines go on after the blanked ones.
TEST_F(TimeTravelCleanupTest, TheOpenJournalIsWrittenAndLetGoFirst) {
    TTimeTravelJournal* journal = attachTimeTravelJournal(db(), root);
    ASSERT_TRUE(journal);
    const int64_t anna = item(rcPerson, {{"n", "Anna"}});
    const int64_t bob = item(rcPerson, {{"n", "Bob"}});
    ASSERT_TRUE(db().saveDB() == rOk);
    const QString tbl = month("2026-03", ".tbl");
    // The tab in front and the comma behind make this match the record's own journal entries and
    // not a longer number that begins with the same digits.
    const QByteArray annaKey = "\ti=" + QByteArray::number(anna) + ",";
    ASSERT_TRUE(get(tbl).contains(annaKey));

    EXPECT_TRUE(eraseItemFromTimeTravel(anna));
    const QByteArray cleaned = get(tbl);
    const QByteArray bobKey = "\ti=" + QByteArray::number(bob) + ",";
    EXPECT_FALSE(cleaned.contains(annaKey));
    EXPECT_TRUE(cleaned.contains(bobKey));

    db().setItemField(bob, "n", "Bobby");
    db().releaseCurrentItem();
    ASSERT_TRUE(db().saveDB() == rOk);
    const QByteArray after = get(tbl);
    // The cleaned content must still be an exact prefix. A journal that went on writing at its old
    // position would leave a gap or overwrite lines.
    EXPECT_TRUE(after.startsWith(cleaned)) << "appended after the blanked lines";
    EXPECT_EQ(after.count(bobKey), cleaned.count(bobKey) + 1);
    EXPECT_FALSE(after.contains(annaKey));
}

} // namespace
} // namespace clavora::test
