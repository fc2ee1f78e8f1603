// No booking is lost: saves that fail midway leave the file as it was, a station never writes
// an image older than the file, damaged files are never taken for databases, and several real
// processes changing one database at once lose nothing.
#include "database/RunProofUnit.h"
#include "MiniDBTestFixture.h"
#include "database/MiniDBInternal.h"
#include "SecondProcess.h"

#include "platform/SystemInfo.h"
#include "support/FileSizeLimit.h"
#include "support/FolderDigest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <functional>
#include <map>
#include <unistd.h>

using namespace clavora;
using namespace clavora::platform;

namespace {

using test::adaFile;
using test::crlfLines;

class MiniDBSafety : public test::MiniDBFixture {
protected:
    // A second station on the same files in this process.
    std::unique_ptr<TMiniDB> openSecond() {
        auto second = std::make_unique<TMiniDB>();
        EXPECT_TRUE(second->openDB(dir.path(), QStringLiteral("Client"), "Clavora"));
        return second;
    }
    // The value of a "name=value" line of a file's bytes; '' when none.
    static QByteArray lineValue(const QByteArray& bytes, const QByteArray& name) {
        for (const QByteArray& line : bytes.split('\n'))
            if (line.startsWith(name + '=')) return line.mid(name.size() + 1).trimmed();
        return QByteArray();
    }
    QStringList tempFiles() const {
        return QDir(dir.path()).entryList({QStringLiteral("*.tmp")}, QDir::Files | QDir::Hidden);
    }
    // One booking as the transfer page makes it: the access lock, a reload, a change of the
    // item's name, the save. Answers the reload's result.
    static TReloadResult book(TMiniDB& on, int64_t id, const QByteArray& name) {
        const TAccessTicket access = on.lockAccess();
        if (!access) return rlNoAccess;
        const TReloadResult r = on.reloadDB();
        on.setItemField(id, "n", name);
        EXPECT_TRUE(on.flushCacheAndSaveDB());
        return r;
    }
    // Takes the access lock as another station of this program does (through the queue) and
    // gives it back.
    void anotherStationHoldsTheLock(const std::function<void()>& meanwhile = {}) {
        TAccessProtection other(wpf());
        int32_t ticket = 0;
        ASSERT_TRUE(TAccessProtection::Start(&other, nullptr, ticket));
        if (meanwhile) meanwhile();
        TAccessProtection::Stop(&other, ticket);
    }
};

// ---------------------------------------------------------------------------------------------
// A save that fails midway

TEST_F(MiniDBSafety, AFailedSaveLeavesTheFileAsItWasInEitherMethod) {
    for (const bool withoutBak : {false, true}) {
        SCOPED_TRACE(withoutBak ? "without .bak" : "with .bak");
        db = std::make_unique<TMiniDB>();
        resetAccessProtections();
        QByteArray big;
        for (int i = 1; i <= 3000; ++i) big += "i=" + QByteArray::number(i) + ",c=4,n=" + QByteArray(40, 'k') + "\r\n";
        ASSERT_TRUE(openWith(crlfLines({"\x01", "LastID=3000"}) + big));
        db->setSaveWithoutBak(withoutBak);
        ASSERT_FALSE(db->isModified());
        QFile::remove(file(QStringLiteral("Client.ada.bak")));
        const QByteArray before = bytes();

        db->setSaveAfterWriteBack(false);
        db->setItemField(1, "n", "changed");
        ASSERT_TRUE(db->flushCache());
        {
            test::ScopedFileSizeLimit limit(4096); // the write stops after 4 KB
            ASSERT_TRUE(limit.ok());
            EXPECT_EQ(db->saveDB(), rFileWriteErr);
        }
        EXPECT_EQ(bytes(), before) << "the file is untouched";
        EXPECT_TRUE(db->isModified());
        EXPECT_TRUE(tempFiles().isEmpty()) << tempFiles().join(',').toStdString();

        {
            ScopedFailingDiskSync failing; // written but not on the disk
            EXPECT_EQ(db->saveDB(), rFileWriteErr);
        }
        EXPECT_EQ(bytes(), before) << "a failed sync fails the save";
        EXPECT_TRUE(tempFiles().isEmpty());

        EXPECT_EQ(db->saveDB(), rOk);
        EXPECT_FALSE(db->isModified());
        EXPECT_EQ(saved(1, "n"), encodeStoredValue(QStringLiteral("changed")));
        EXPECT_EQ(QFileInfo::exists(file(QStringLiteral("Client.ada.bak"))), !withoutBak);
        if (!withoutBak) {
            EXPECT_EQ(test::readAll(file(QStringLiteral("Client.ada.bak"))), before);
        }
        db->setSaveAfterWriteBack(true);
        db.reset();
        QFile::remove(file(QStringLiteral("Client.ada.bak")));
    }
}

// A save tells its steps in order, the new file in place before the last; a save that fails
// stops at its failed step; a copy written elsewhere tells nothing; a scope gives back the one
// told before.
TEST_F(MiniDBSafety, ASaveTellsItsStepsInOrderAndStopsAtAFailedOne) {
    QByteArray data = crlfLines({"\x01", "LastID=2000"});
    for (int i = 1; i <= 2000; ++i) data += "i=" + QByteArray::number(i) + ",c=4,n=" + QByteArray(40, 'k') + "\r\n";
    ASSERT_TRUE(openWith(data));
    db->setSaveAfterWriteBack(false);
    struct Step {
        int32_t done, of;
        bool fileAsBefore;
    };
    std::vector<Step> steps;
    QByteArray before = bytes();
    int earlierTold = 0;
    const TSaveProgressScope earlier(*db, [&](int32_t, int32_t) { ++earlierTold; });
    const auto save = [&](const std::function<TStandardResult()>& how) {
        steps.clear();
        before = bytes();
        const TSaveProgressScope scope(*db, [&](int32_t done, int32_t of) {
            steps.push_back({done, of, bytes() == before});
        });
        return how();
    };

    db->setItemField(1, "n", "changed");
    ASSERT_TRUE(db->flushCache());
    ASSERT_EQ(save([&] { return db->saveDB(); }), rOk);
    ASSERT_EQ(steps.size(), size_t(TMiniDB::kSaveSteps + 1));
    for (size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(steps[i].done, static_cast<int32_t>(i));
        EXPECT_EQ(steps[i].of, TMiniDB::kSaveSteps);
        EXPECT_EQ(steps[i].fileAsBefore, steps[i].done < TMiniDB::kSaveSteps - 1) << "the new file in place, then the end";
    }

    db->setItemField(2, "n", "changed");
    ASSERT_TRUE(db->flushCache());
    {
        test::ScopedFileSizeLimit limit(4096); // the write stops after 4 KB
        ASSERT_TRUE(limit.ok());
        EXPECT_EQ(save([&] { return db->saveDB(); }), rFileWriteErr);
    }
    ASSERT_FALSE(steps.empty());
    EXPECT_EQ(steps.back().done, 0) << "the file was not written";
    EXPECT_EQ(bytes(), before);

    ASSERT_EQ(save([&] { return db->saveDB(); }), rOk);
    EXPECT_EQ(steps.back().done, TMiniDB::kSaveSteps);
    ASSERT_TRUE(save([&] { return db->saveCopyAs(file(QStringLiteral("Copy.ada"))) ? rOk : rErr; }) == rOk);
    EXPECT_TRUE(steps.empty()) << "nothing to save, and the copy is no save of the file";

    EXPECT_EQ(earlierTold, 0);
    db->setItemField(3, "n", "changed");
    ASSERT_TRUE(db->flushCache());
    ASSERT_EQ(db->saveDB(), rOk);
    EXPECT_EQ(earlierTold, TMiniDB::kSaveSteps + 1) << "the scope gave back the one told before";
    db->setSaveAfterWriteBack(true);
}

// ---------------------------------------------------------------------------------------------
// Never an image older than the file

TEST_F(MiniDBSafety, ASaveWritesEveryLineOnceWithItsLineEndWhateverTheFileHeld) {
    // Long runs of unchanged lines go from the file's bytes straight to the new file; lines
    // ended by a CR alone, LFs inside lines, empty lines, changed and new lines must still come
    // out as every line once, each followed by CR LF.
    auto run = [](int from, int to) {
        QByteArray out;
        for (int i = from; i <= to; ++i)
            out += "i=" + QByteArray::number(i) + ",c=4,n=" + QByteArray(40, 'k') + "\r\n";
        return out;
    };
    const QByteArray data = crlfLines({"\x01", "LastID=5000"}) + run(1, 3000) + "i=3001,c=4,n=cr\r" +
                            "\r\n\r\n" + "i=3002,c=4,n=a\nb\r\n" + run(3003, 4500) + "i=4501,c=4,n=lf\n\r\n" +
                            run(4502, 5000);
    for (const int change : {0, 1, 1500, 3001, 3002, 4501, 5000}) {
        SCOPED_TRACE(change);
        db = std::make_unique<TMiniDB>();
        resetAccessProtections();
        ASSERT_TRUE(openWith(data));
        if (change > 0) db->setItemField(change, "n", "changed");
        const int64_t made = db->newItem(rcPerson);
        ASSERT_GT(made, 0);
        ASSERT_TRUE(db->flushCacheAndSaveDB());
        const QByteArray saved = bytes();
        EXPECT_EQ(saved, db->lines().toFileBytes());
        EXPECT_TRUE(saved.endsWith("\r\n"));
        EXPECT_FALSE(saved.contains("\r\n\r\n"));
        EXPECT_EQ(saved.count('\r'), db->lines().count());
        // Read again, the file holds the same items.
        auto second = openSecond();
        EXPECT_EQ(second->lines().toFileBytes(), saved);
        EXPECT_EQ(second->getItemField(4500, "n"), db->getItemField(4500, "n"));
        EXPECT_EQ(second->getItemField(3002, "n"), db->getItemField(3002, "n"));
        if (change > 0) {
            EXPECT_EQ(second->getItemField(change, "n"), "changed");
        }
        EXPECT_EQ(second->classOfItem(made), rcPerson);
    }
}

TEST_F(MiniDBSafety, ManyLinesMadeHereAreWrittenAndTakenIntoOneBlockOnlyWhenEveryLineStaysAsItWas) {
    // Over a megabyte of new lines: the save gathers them into one block that the image then
    // reads its lines from; a header value ending in a CR would not come back as it was, and
    // the lines then stay where they were.
    for (const bool withCR : {false, true}) {
        SCOPED_TRACE(withCR ? "a line ending in a CR" : "plain lines");
        db = std::make_unique<TMiniDB>();
        resetAccessProtections();
        ASSERT_TRUE(openWith(adaFile(1, {"i=1,c=5,n=first"})));
        // A value ending in a CR keeps the number of lines when read again, not the line.
        if (withCR) {
            ASSERT_EQ(db->setFileValue("Odd", "a\r"), rOk);
        }
        {
            TUpdateBracket bracket(*db);
            for (int i = 0; i < 12000; ++i) {
                const int64_t id = db->newItem(rcKey);
                db->setItemField(id, "r", "Bemerkung " + QByteArray(60, 'x') + QByteArray::number(i));
            }
            ASSERT_TRUE(bracket.commit());
        }
        const QByteArray first = bytes();
        EXPECT_GT(first.size(), 1 << 20);
        EXPECT_EQ(first, db->lines().toFileBytes());
        if (withCR) {
            EXPECT_EQ(db->getFileValue("Odd"), "a\r");
        }
        // The next save writes the changed line apart and the rest from the block.
        db->setItemField(5000, "n", "changed");
        ASSERT_TRUE(db->flushCacheAndSaveDB());
        const QByteArray second = bytes();
        EXPECT_EQ(second, db->lines().toFileBytes());
        EXPECT_EQ(db->getItemField(5000, "n"), "changed");
        EXPECT_EQ(db->getItemField(12001, "r"), "Bemerkung " + QByteArray(60, 'x') + "11999");
        auto other = openSecond();
        EXPECT_EQ(other->getItemField(5000, "n"), "changed");
        EXPECT_EQ(other->getItemField(1, "n"), db->getItemField(1, "n"));
        EXPECT_EQ(other->countActiveItemsOfClass(rcKey), 12000);
    }
}

// Counts the write calls and pieces of the saves while it lives, each call passed on to
// writev, or to the given writer.
class CountingSaveWrites {
public:
    explicit CountingSaveWrites(minidb_detail::TSaveWritev pass = {}) : m_pass(std::move(pass)) {
        m_before = minidb_detail::setSaveWritev([this](int fd, const iovec* pieces, int count) {
            ++calls;
            this->pieces += count;
            return m_pass ? m_pass(fd, pieces, count) : ::writev(fd, pieces, count);
        });
    }
    ~CountingSaveWrites() { minidb_detail::setSaveWritev(std::move(m_before)); }
    CountingSaveWrites(const CountingSaveWrites&) = delete;
    CountingSaveWrites& operator=(const CountingSaveWrites&) = delete;
    void reset() { calls = pieces = 0; }

    int calls = 0;
    int pieces = 0;

private:
    minidb_detail::TSaveWritev m_pass, m_before;
};

TEST_F(MiniDBSafety, ASaveWritesTheFileInFewLargePiecesWhateverMadeTheImage) {
    // Items made here (too few to be taken into one block, or with a header line that keeps
    // them from it), a file whose every seventh line changed, and one changed field: the file
    // goes out in one or two calls of a few pieces each, and holds every line once.
    struct Case {
        const char* name;
        int madeHere;
        bool oddHeader;
        int changeEvery;
    };
    const Case cases[] = {{"made here", 12000, false, 0},
                          {"made here, half a megabyte", 6000, false, 0},
                          {"made here, not taken into one block", 12000, true, 0},
                          {"every seventh line changed", 0, false, 7},
                          {"one field changed", 0, false, 0}};
    QByteArray fileLines = crlfLines({"\x01", "LastID=12000"});
    for (int i = 1; i <= 12000; ++i)
        fileLines +=
            "i=" + QByteArray::number(i) + ",c=4,n=" + QByteArray(60, 'k') + QByteArray::number(i) + "\r\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        db = std::make_unique<TMiniDB>();
        resetAccessProtections();
        if (c.madeHere) {
            ASSERT_TRUE(openWith(adaFile(1, {"i=1,c=5,n=first"})));
            if (c.oddHeader) {
                ASSERT_EQ(db->setFileValue("Odd", "a\r"), rOk);
            }
            TUpdateBracket bracket(*db);
            for (int i = 0; i < c.madeHere; ++i) {
                const int64_t id = db->newItem(rcKey);
                db->setItemField(id, "r", "Bemerkung " + QByteArray(60, 'x') + QByteArray::number(i));
            }
            CountingSaveWrites count;
            ASSERT_TRUE(bracket.commit());
            EXPECT_LE(count.calls, 2);
            EXPECT_LE(count.pieces, 4);
            // The next save of one changed line as well.
            count.reset();
            db->setItemField(5000, "n", "changed");
            ASSERT_TRUE(db->flushCacheAndSaveDB());
            EXPECT_LE(count.calls, 2);
            EXPECT_LE(count.pieces, 6);
        } else {
            ASSERT_TRUE(openWith(fileLines));
            TUpdateBracket bracket(*db);
            for (int i = 1; i <= 12000; i += c.changeEvery > 0 ? c.changeEvery : 12000)
                db->setItemField(i == 1 ? 6000 : i, "n", "changed " + QByteArray::number(i));
            CountingSaveWrites count;
            ASSERT_TRUE(bracket.commit());
            EXPECT_LE(count.calls, 2);
            EXPECT_LE(count.pieces, 6);
        }
        const QByteArray saved = bytes();
        EXPECT_GT(saved.size(), 500000);
        EXPECT_EQ(saved, db->lines().toFileBytes());
        auto other = openSecond();
        EXPECT_EQ(other->countActiveItemsOfClass(rcKey), c.madeHere > 0 ? c.madeHere : 12000);
        EXPECT_EQ(other->getItemField(5000, "n"), db->getItemField(5000, "n"));
        EXPECT_EQ(other->getItemField(6000, "n"), db->getItemField(6000, "n"));
        // A header value ending in a CR does not read back as it was: only there may the
        // lines read again differ.
        if (!c.oddHeader) {
            EXPECT_EQ(other->lines().toFileBytes(), saved);
        }
    }
}

TEST_F(MiniDBSafety, AWriteThatStopsMidwayLeavesTheFileAsItWasAndShortWritesLoseNoByte) {
    QByteArray data = crlfLines({"\x01", "LastID=4000"});
    for (int i = 1; i <= 4000; ++i)
        data += "i=" + QByteArray::number(i) + ",c=4,n=" + QByteArray(40, 'k') + "\r\n";
    ASSERT_TRUE(openWith(data));
    const QByteArray before = bytes();
    db->setSaveAfterWriteBack(false);
    for (int i = 1; i <= 4000; i += 3) db->setItemField(i, "n", "changed " + QByteArray::number(i));
    ASSERT_TRUE(db->flushCache());

    // Half of the first call's bytes reach the file, then the disk is full.
    {
        bool first = true;
        CountingSaveWrites full([&first](int fd, const iovec* pieces, int count) -> ssize_t {
            if (!std::exchange(first, false)) {
                errno = ENOSPC;
                return -1;
            }
            iovec half = pieces[0];
            half.iov_len = std::max<size_t>(1, half.iov_len / 2);
            (void)count;
            return ::writev(fd, &half, 1);
        });
        EXPECT_EQ(db->saveDB(), rFileWriteErr);
        EXPECT_GE(full.calls, 2);
    }
    EXPECT_EQ(bytes(), before) << "the file is untouched";
    EXPECT_TRUE(db->isModified());
    EXPECT_TRUE(tempFiles().isEmpty()) << tempFiles().join(',').toStdString();

    // Every call writes at most 1,000 bytes of what it was given: the save goes on from the
    // first byte not written.
    {
        CountingSaveWrites shortWrites([](int fd, const iovec* pieces, int count) -> ssize_t {
            std::vector<iovec> some;
            size_t left = 1000;
            for (int i = 0; i < count && left > 0; ++i) {
                iovec p = pieces[i];
                p.iov_len = std::min(p.iov_len, left);
                left -= p.iov_len;
                some.push_back(p);
            }
            return ::writev(fd, some.data(), static_cast<int>(some.size()));
        });
        EXPECT_EQ(db->saveDB(), rOk);
        EXPECT_GT(shortWrites.calls, 100);
    }
    EXPECT_FALSE(db->isModified());
    EXPECT_EQ(bytes(), db->lines().toFileBytes());
    auto other = openSecond();
    EXPECT_EQ(other->lines().toFileBytes(), bytes());
    EXPECT_EQ(other->getItemField(3997, "n"), "changed 3997");
    EXPECT_EQ(other->getItemField(3998, "n"), db->getItemField(3998, "n"));
    db->setSaveAfterWriteBack(true);
}

TEST_F(MiniDBSafety, ASaveReadsAnotherStationsSaveFirstAndPutsItsOwnChangesOverIt) {
    const auto mine = encodeStoredValue(QStringLiteral("mine"));
    const auto theirs = encodeStoredValue(QStringLiteral("theirs"));
    struct Case {
        const char* what;
        std::function<void(TMiniDB&)> before; // this station's change, not saved yet
        std::function<void(TMiniDB&)> after;  // after the other station saved
        bool headerValue;                     // the change is the header value "Mine"
    };
    const Case cases[] = {
        {"a written-back item saved later",
         [](TMiniDB& d) {
             d.setSaveAfterWriteBack(false);
             d.setItemField(1, "n", "mine");
             ASSERT_TRUE(d.flushCache());
         },
         [](TMiniDB& d) { (void)d.saveDB(); }, false},
        {"a header value",
         [](TMiniDB& d) { d.reloadDB(); },
         [](TMiniDB& d) { (void)d.setFileValue("Mine", "1"); }, true},
        {"a save after a failed save, by closing",
         [](TMiniDB& d) {
             ScopedFailingDiskSync failing;
             d.setItemField(1, "n", "mine");
             d.releaseCurrentItem();
             ASSERT_TRUE(d.isModified());
         },
         [](TMiniDB& d) { (void)d.closeDB(); }, false},
        {"a reload between keeps the unsaved change",
         [](TMiniDB& d) {
             d.setSaveAfterWriteBack(false);
             d.setItemField(1, "n", "mine");
             ASSERT_TRUE(d.flushCache());
         },
         [](TMiniDB& d) {
             EXPECT_EQ(d.reloadDB(), rlLoaded);
             EXPECT_TRUE(d.isModified());
             EXPECT_EQ(d.getItemName(1), "mine") << "the reload kept this station's change";
             EXPECT_EQ(d.getItemName(2), "theirs");
             EXPECT_EQ(d.saveDB(), rOk);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        db = std::make_unique<TMiniDB>();
        resetAccessProtections();
        ASSERT_TRUE(openWith(adaFile(3, {"i=1,c=5", "i=2,c=5", "i=3,c=5"})));
        c.before(*db);
        {
            std::unique_ptr<TMiniDB> second = openSecond();
            second->setItemField(2, "n", "theirs");
            second->newNamedItem(rcDoor, "new", "");
            ASSERT_TRUE(second->flushCacheAndSaveDB());
            ASSERT_FALSE(second->isModified());
        }
        c.after(*db);
        EXPECT_FALSE(db->isModified());
        EXPECT_EQ(saved(2, "n"), theirs) << "the other station's change stays";
        EXPECT_EQ(saved(4, "c"), "3") << "and its new item";
        if (c.headerValue)
            EXPECT_TRUE(bytes().contains("\r\nMine=1\r\n"));
        else
            EXPECT_EQ(saved(1, "n"), mine);
        EXPECT_TRUE(bytes().startsWith("\x01\r\nLastID=4\r\n"));
        db.reset();
    }
}

TEST_F(MiniDBSafety, ClosingKeepsChangesThatCouldNotBeSavedYet) {
    ASSERT_TRUE(openWith(adaFile(1, {"i=1,c=5"})));
    db->setItemField(1, "n", "kept");
    {
        ScopedFailingDiskSync failing;
        EXPECT_EQ(db->closeDB(), rFileWriteErr);
        EXPECT_FALSE(db->openDB(dir.path(), QStringLiteral("Other"), "Clavora"))
            << "another database is not opened over unsaved changes";
    }
    EXPECT_TRUE(db->isLoaded()) << "the changes stay open for the next save";
    EXPECT_EQ(db->getItemName(1), "kept");
    EXPECT_EQ(db->closeDB(), rOk);
    EXPECT_FALSE(db->isLoaded());
    EXPECT_EQ(saved(1, "n"), encodeStoredValue(QStringLiteral("kept")));

    // A database whose saving is disabled closes without saving.
    ASSERT_TRUE(openWith(adaFile(1, {"i=1,c=5"})));
    db->setLoadState(lsTimeTravel);
    db->setItemField(1, "n", "never");
    db->releaseCurrentItem();
    EXPECT_EQ(db->closeDB(), rOk);
    EXPECT_FALSE(db->isLoaded());
}

// A lock another workstation holds is told once by the lock after its last try (another
// workstation is writing, nothing lost): neither a save nor the release of an edited record is
// reported as a failed save, and nothing is written until the lock is free.
TEST_F(MiniDBSafety, ALockHeldElsewhereIsToldOnceAndNeverAsAFailedSave) {
    ASSERT_TRUE(openWith(adaFile(1, {"i=1,c=5"})));
    db->setSaveAfterWriteBack(false);
    db->setItemField(1, "n", "x");
    ASSERT_TRUE(db->flushCache());
    test::SecondProcess holder(QStringLiteral("access_lock_helper"), {QStringLiteral("hold"), wpf()});
    ASSERT_TRUE(holder.started());
    ASSERT_EQ(holder.line(), QByteArray("locked"));
    shown.requests.clear();
    shown.shown.clear();
    const QString lockBox = AccessProtectUnit::GetText(3);
    EXPECT_EQ(db->saveDB(), rCannotCreateFile);
    EXPECT_TRUE(shown.requests.empty()) << lastMessage().toStdString();
    EXPECT_EQ(shown.shown, QStringList{lockBox});
    EXPECT_EQ(db->saveAndReleaseItem(1), rCannotCreateFile);
    EXPECT_TRUE(shown.requests.empty()) << lastMessage().toStdString();
    EXPECT_EQ(shown.shown, (QStringList{lockBox, lockBox}));
    EXPECT_EQ(db->itemsLeftReserved(), std::vector<int64_t>{1}) << "the release is owed, not lost";
    holder.send("go");
    EXPECT_EQ(holder.line(), QByteArray("released"));
    EXPECT_EQ(db->saveDB(), rOk);
    EXPECT_EQ(saved(1, "n"), encodeStoredValue(QStringLiteral("x")));
}

// A lock file that cannot be made (a folder that is not writable) is a write that failed: the
// lock's "Cannot write file" with the file, then the failed save.
TEST_F(MiniDBSafety, ALockFileThatCannotBeMadeIsToldAsAFailedSave) {
    ASSERT_TRUE(openWith(adaFile(1, {"i=1,c=5"})));
    db->setSaveAfterWriteBack(false);
    db->setItemField(1, "n", "x");
    ASSERT_TRUE(db->flushCache());
    // A directory where the lock file would be cannot be opened for writing.
    QFile::remove(wpf());
    ASSERT_TRUE(QDir().mkpath(wpf()));
    shown.requests.clear();
    shown.shown.clear();
    EXPECT_EQ(db->saveDB(), rCannotCreateFile);
    ASSERT_EQ(shown.shown.size(), 2);
    EXPECT_EQ(shown.shown[0], QStringLiteral("Cannot write file\r") + wpf());
    EXPECT_TRUE(shown.shown[1].startsWith(MiniDBUnit::GetText(1)));
    ASSERT_TRUE(QDir(wpf()).removeRecursively());
}

TEST_F(MiniDBSafety, AnItemMadeHereMovesWhenAnotherStationGaveItsIDMeanwhile) {
    ASSERT_TRUE(openWith(adaFile(1, {"i=1,c=5"})));
    db->setSaveAfterWriteBack(false);
    const int64_t mine = db->newNamedItem(rcKey, "mine", "");
    ASSERT_EQ(mine, 2);
    ASSERT_TRUE(db->flushCache());
    {
        std::unique_ptr<TMiniDB> second = openSecond();
        ASSERT_EQ(second->newNamedItem(rcDoor, "theirs", ""), 2);
        ASSERT_TRUE(second->flushCacheAndSaveDB());
    }
    EXPECT_EQ(db->saveDB(), rOk);
    EXPECT_EQ(saved(2, "n"), encodeStoredValue(QStringLiteral("theirs")));
    EXPECT_EQ(saved(3, "n"), encodeStoredValue(QStringLiteral("mine")));
    EXPECT_EQ(saved(3, "c"), "4");
    EXPECT_EQ(db->findItemByName(QStringLiteral("mine"), rcKey, 0), 3);
}

TEST_F(MiniDBSafety, ASameSizeChangeWithinOneTimeStampTickIsSeen) {
    ScopedWholeSecondFileStamps seconds;
    ASSERT_TRUE(openWith(adaFile(2, {"i=1,c=5,n=aaaa", "i=2,c=5"})));
    // Another station's save of the same size in the same second: a new inode.
    {
        std::unique_ptr<TMiniDB> second = openSecond();
        second->setItemField(1, "n", "bbbb");
        ASSERT_TRUE(second->flushCacheAndSaveDB());
    }
    EXPECT_EQ(db->reloadDB(), rlLoaded);
    EXPECT_EQ(db->getItemName(1), "bbbb");

    // Written in place with the same size and last-write time: only the content tells.
    changeClassInPlace(2);
    EXPECT_EQ(db->reloadDB(), rlLoaded);
    EXPECT_EQ(db->classOfItem(2), 6);
    EXPECT_EQ(db->reloadDB(), rlUnchanged);
}

// Inside one hold of the access lock the file is not looked at again, unless another writer of
// this process (which shares the lock) saved it; a hold that ended is never trusted.
TEST_F(MiniDBSafety, OneHoldOfTheLockTrustsTheImageOnlyWhileNobodyCouldWrite) {
    ScopedWholeSecondFileStamps seconds;
    ASSERT_TRUE(openWith(adaFile(3, {"i=1,c=5,n=aaaa", "i=2,c=5,n=bbbb", "i=3,c=5"})));
    std::unique_ptr<TMiniDB> second = openSecond();
    {
        const TAccessTicket access = db->lockAccess();
        ASSERT_TRUE(access.granted());
        ASSERT_EQ(db->reloadDB(), rlUnchanged);
        // The other station of this process saves while this one holds the lock.
        second->setItemField(1, "n", "cccc");
        ASSERT_TRUE(second->flushCacheAndSaveDB());
        db->setItemField(2, "n", "dddd");
        ASSERT_TRUE(db->flushCacheAndSaveDB());
        EXPECT_EQ(db->getItemName(1), "cccc");
    }
    EXPECT_EQ(saved(1, "n"), encodeStoredValue(QStringLiteral("cccc")));
    EXPECT_EQ(saved(2, "n"), encodeStoredValue(QStringLiteral("dddd")));

    // Between two holds another station, holding the lock, makes a same-size change in place
    // in the same second: the next hold looks.
    {
        const TAccessTicket access = db->lockAccess();
        ASSERT_TRUE(access.granted());
        ASSERT_EQ(db->reloadDB(), rlUnchanged);
    }
    anotherStationHoldsTheLock([&] { changeClassInPlace(3); });
    {
        const TAccessTicket access = db->lockAccess();
        ASSERT_TRUE(access.granted());
        EXPECT_EQ(db->reloadDB(), rlLoaded);
        EXPECT_EQ(db->classOfItem(3), 6);
        db->setItemField(3, "n", "eeee");
        ASSERT_TRUE(db->flushCacheAndSaveDB());
    }
    EXPECT_EQ(saved(3, "c"), "6");
    EXPECT_EQ(saved(3, "n"), encodeStoredValue(QStringLiteral("eeee")));
}

// A booking right after this station's own save reads nothing of the file: nobody else asked
// for the access lock since. Whatever makes that unsure has the content checked once more.
TEST_F(MiniDBSafety, AfterItsOwnSaveABookingReadsTheFileOnlyWhenAnotherMayHaveHeldTheLock) {
    ScopedWholeSecondFileStamps seconds; // the stamp of a save stays uncertain for seconds
    ASSERT_TRUE(openWith(adaFile(2, {"i=1,c=5", "i=2,c=5"})));
    const QString queueFile = file(QStringLiteral("Client.wpq"));
    int n = 0;
    auto next = [&n] { return "v" + QByteArray::number(++n); };
    const uint64_t afterOpen = db->fileReadCount();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(book(*db, 1, next()), rlUnchanged);
    EXPECT_EQ(db->fileReadCount(), afterOpen) << "what this station read and wrote is known";

    // Checks the next booking: the content is read when the stamp of the last save was still
    // uncertain (it is when it still is afterwards), and the one after it reads nothing again.
    auto checkedOnce = [&](int reads) {
        const FileStamp saved = db->fileStampOfImage();
        const uint64_t before = db->fileReadCount();
        EXPECT_EQ(book(*db, 1, next()), rlUnchanged);
        if (isAmbiguousStamp(saved)) {
            EXPECT_EQ(db->fileReadCount(), before + uint64_t(reads)) << "the content was checked";
        }
    };
    auto trustedAgain = [&] {
        const uint64_t before = db->fileReadCount();
        EXPECT_EQ(book(*db, 1, next()), rlUnchanged);
        EXPECT_EQ(db->fileReadCount(), before) << "trusted again";
    };
    const struct Case {
        const char* what;
        std::function<void()> between;
    } cases[] = {
        {"another station held the lock", [&] { anotherStationHoldsTheLock(); }},
        {"the queue's counter was reset", [&] { ASSERT_TRUE(test::writeLockQueueCounter(queueFile, 0)); }},
        {"the queue file was made anew", [&] { ASSERT_TRUE(QFile::remove(queueFile)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.between();
        checkedOnce(1);
        trustedAgain();
    }

    // Holds without the queue (its file cannot be opened) are never trusted, nor the first one
    // after them.
    ASSERT_TRUE(QFile::remove(queueFile));
    ASSERT_TRUE(QDir().mkdir(queueFile));
    checkedOnce(1);
    checkedOnce(1);
    ASSERT_TRUE(QDir().rmdir(queueFile));
    checkedOnce(1);
    trustedAgain();
    EXPECT_EQ(saved(1, "n"), encodeStoredValue(QStringLiteral("v") + QString::number(n)));
}

TEST(ContentDigest, DependsOnTheBytesNotOnHowTheyArrive) {
    constexpr qsizetype kBlock = minidb_detail::TContentDigest::kBlock;
    QRandomGenerator random(7);
    for (const qsizetype size : {qsizetype(0), qsizetype(1), kBlock - 1, kBlock, kBlock + 1, 3 * kBlock + 17}) {
        SCOPED_TRACE(size);
        QByteArray bytes(size, Qt::Uninitialized);
        for (char& c : bytes) c = static_cast<char>(random.bounded(256));
        const quint64 whole = minidb_detail::TContentDigest::of(bytes);
        for (const qsizetype piece :
             {qsizetype(7), qsizetype(31), qsizetype(33), qsizetype(1000), kBlock / 3, kBlock + 5}) {
            minidb_detail::TContentDigest pieces;
            for (qsizetype at = 0; at < size; at += piece) pieces.add(QByteArrayView(bytes).sliced(at, std::min(piece, size - at)));
            EXPECT_EQ(pieces.value(), whole) << piece;
        }
        if (size > 0) {
            QByteArray changed = bytes;
            changed[size / 2] = static_cast<char>(changed[size / 2] ^ 1);
            EXPECT_NE(minidb_detail::TContentDigest::of(changed), whole);
        }
        EXPECT_NE(minidb_detail::TContentDigest::of(bytes + '\0'), whole) << "the length counts";
    }
}

// A save makes its new backup before the old one goes: when neither a second name nor a copy of
// the file can be made, the save fails and the old backup stays.
TEST_F(MiniDBSafety, TheNewBackupIsMadeBeforeTheOldOneGoes) {
    const struct Case {
        const char* what;
        bool linkFails;
        bool copyFails;
        bool leftOver; // an earlier failed save of this process left its new backup
    } cases[] = {
        {"a second name", false, false, false},
        {"a copy where no second name can be made", true, false, false},
        {"neither", true, true, false},
        {"a second name over a new backup left by this process", false, false, true},
        {"a copy over a new backup left by this process", true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const bool saves = !c.copyFails;
        db = std::make_unique<TMiniDB>();
        resetAccessProtections();
        for (const QString& name : QDir(dir.path()).entryList(QDir::Files | QDir::Hidden))
            QFile::remove(file(name));
        ASSERT_TRUE(openWith(adaFile(1, {"i=1,c=5"})));
        const QByteArray first = bytes();
        db->setItemField(1, "n", "b");
        ASSERT_TRUE(db->flushCacheAndSaveDB());
        ASSERT_EQ(bytes(QStringLiteral("Client.ada.bak")), first);
        const QByteArray second = bytes();
        const FileStamp secondStamp = fileStamp(file());

        db->setSaveAfterWriteBack(false);
        db->setItemField(1, "n", "c");
        ASSERT_TRUE(db->flushCache());
        if (c.leftOver) {
            ASSERT_TRUE(
                test::writeAll(file(QStringLiteral("Client.ada.~") + QString::fromLatin1(runTag()) +
                                    QStringLiteral(".new")),
                               "partial"));
        }
        shown.requests.clear();
        {
            const minidb_detail::ScopedFailingBackupLink noLink(c.linkFails);
            const minidb_detail::ScopedFailingBackupCopy noCopy(c.copyFails);
            EXPECT_EQ(db->saveDB(), saves ? rOk : rFileWriteErr);
        }
        minidb_detail::waitForBackgroundRemoval();
        if (saves) {
            EXPECT_EQ(bytes(QStringLiteral("Client.ada.bak")), second);
            EXPECT_EQ(fileStamp(file(QStringLiteral("Client.ada.bak"))).inode == secondStamp.inode,
                      !c.linkFails)
                << "a second name of the file before, else a copy";
        } else {
            EXPECT_EQ(bytes(), second) << "the file is untouched";
            EXPECT_EQ(bytes(QStringLiteral("Client.ada.bak")), first) << "the old backup stays";
            EXPECT_TRUE(db->isModified());
            EXPECT_EQ(shown.requests.size(), 1u) << "the failed save is told";
        }
        EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("Client.ada*")}, QDir::Files | QDir::Hidden),
                  (QStringList{QStringLiteral("Client.ada"), QStringLiteral("Client.ada.bak")}))
            << "nothing half made is left beside them";
        if (!saves) {
            EXPECT_EQ(db->saveDB(), rOk) << "the next save makes up for it";
            EXPECT_EQ(bytes(QStringLiteral("Client.ada.bak")), second);
        }
        EXPECT_EQ(saved(1, "n"), encodeStoredValue(QStringLiteral("c")));
    }
}

// ---------------------------------------------------------------------------------------------
// Damaged files and leftovers

TEST_F(MiniDBSafety, DamagedFilesAreReportedAndNeverSavedOver) {
    const struct Case {
        const char* what;
        QByteArray file;
    } cases[] = {
        {"empty", QByteArray()},
        {"cut short", QByteArray("\x01\r\nLastID=2\r\ni=1,c=5\r\ni=2,c=")},
        {"LF line ends", QByteArray("\x01\nLastID=2\ni=1,c=5\ni=2,c=5\n")},
        {"cut after the CR", QByteArray("\x01\r\nLastID=2\r\ni=1,c=5\r")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        db = std::make_unique<TMiniDB>();
        resetAccessProtections();
        shown.requests.clear();
        ASSERT_TRUE(test::writeAll(file(), c.file));
        EXPECT_FALSE(db->openDB(dir.path(), QStringLiteral("Client"), "Clavora"));
        EXPECT_EQ(db->loadState(), lsWrongFormat);
        EXPECT_EQ(shown.requests.size(), 1u) << "reported once";
        EXPECT_EQ(db->closeDB(), rOk);
        EXPECT_EQ(bytes(), c.file) << "never saved over";
    }

    // A file cut short while this station holds a good image: the image stays, saving stops.
    db = std::make_unique<TMiniDB>();
    resetAccessProtections();
    ASSERT_TRUE(openWith(adaFile(2, {"i=1,c=5", "i=2,c=5"})));
    rewrite(QByteArray("\x01\r\nLastID=2\r\ni=1,c=5\r\ni="));
    db->setItemField(1, "n", "x");
    db->releaseCurrentItem();
    EXPECT_EQ(db->loadState(), lsWrongFormat);
    EXPECT_EQ(bytes(), QByteArray("\x01\r\nLastID=2\r\ni=1,c=5\r\ni="));
    EXPECT_EQ(db->classOfItem(2), 5);
}

// A save's left-overs go when the run that made them has ended, as its lock file shows, whatever
// computer it ran on; those of a run that still runs stay. Files of earlier versions (named by
// computer and process) go only when they are this computer's and the process is gone.
TEST_F(MiniDBSafety, LeftOversOfSavesOfRunsThatEndedAreRemovedAtTheNextOpen) {
    ASSERT_TRUE(test::writeAll(file(), adaFile(1, {"i=1,c=5"})));
    // A process that has ended.
    QProcess ended;
    ended.start(QStringLiteral("true"));
    ASSERT_TRUE(ended.waitForFinished(10000));
    const qint64 deadPid = ended.processId() > 0 ? ended.processId() : 999999;
    // A run that still runs, with its lock file in the folder.
    test::SecondProcess live(QStringLiteral("items_lock_helper"),
                             {file(QStringLiteral("Client.wpi")), file(QStringLiteral("Client.wpf")), QStringLiteral("run")});
    ASSERT_TRUE(live.started());
    const QByteArray liveStation = live.line();
    ASSERT_TRUE(liveStation.startsWith("station ")) << liveStation.constData();
    const QString liveTag = QString::fromLatin1(stationInstanceTag(liveStation.mid(8)));
    const QString own = QFileInfo(file()).fileName() + QStringLiteral(".~");
    const QString deadRun = QStringLiteral("AB12-%1-0000000A").arg(deadPid);
    const QString liveRunOfOurNumber = QStringLiteral("AB12-%1-0000000B").arg(::getppid());
    const struct {
        QString name;
        bool stays;
        const char* why;
    } cases[] = {
        {own + deadRun + QStringLiteral(".tmp"), false, "its run has ended"},
        {own + deadRun + QStringLiteral(".bak"), false, "an old backup its save set aside"},
        {own + deadRun + QStringLiteral(".new"), false, "a new backup it had not put in place"},
        {own + liveRunOfOurNumber + QStringLiteral(".tmp"), true,
         "no lock file, but a process of its number runs here: it may be making its file again"},
        {own + liveTag + QStringLiteral(".tmp"), true, "its run still runs"},
        {own + liveTag + QStringLiteral(".bak"), true, "its run still runs"},
        {own + computerName() + QLatin1Char('.') + QString::number(deadPid) + QStringLiteral(".tmp"), false,
         "an earlier version's file of a process that is gone"},
        {own + computerName() + QLatin1Char('.') + QString::number(::getppid()) + QStringLiteral(".tmp"), true,
         "an earlier version's file of a running process"},
        {own + QStringLiteral("otherpc.") + QString::number(deadPid) + QStringLiteral(".tmp"), true,
         "an earlier version's file of another computer cannot be asked"},
        {QStringLiteral("Notes.tmp"), true, "not a save's"},
    };
    for (const auto& c : cases) ASSERT_TRUE(test::writeAll(file(c.name), "partial"));

    ASSERT_TRUE(db->openDB(dir.path(), QStringLiteral("Client"), "Clavora"));
    for (const auto& c : cases) EXPECT_EQ(QFileInfo::exists(file(c.name)), c.stays) << c.why;
    live.send("quit");
    EXPECT_EQ(live.finish(), 0);
}

// A running station's save meets what a killed save left (a whole copy of the database) and
// removes it, not waiting for the next start; a running run's stays.
TEST_F(MiniDBSafety, ASaveRemovesTheLeftOversOfAKilledSave) {
    ASSERT_TRUE(test::writeAll(file(), adaFile(1, {"i=1,c=5"})));
    ASSERT_TRUE(db->openDB(dir.path(), QStringLiteral("Client"), "Clavora"));
    const QString own = QFileInfo(file()).fileName() + QStringLiteral(".~");
    test::SecondProcess killed(QStringLiteral("items_lock_helper"),
                               {file(QStringLiteral("Client.wpi")), file(QStringLiteral("Client.wpf")), QStringLiteral("run")});
    test::SecondProcess live(QStringLiteral("items_lock_helper"),
                             {file(QStringLiteral("Client.wpi")), file(QStringLiteral("Client.wpf")), QStringLiteral("run")});
    ASSERT_TRUE(killed.started() && live.started());
    const QString killedTmp = own + QString::fromLatin1(stationInstanceTag(killed.line().mid(8))) + QStringLiteral(".tmp");
    const QString liveTmp = own + QString::fromLatin1(stationInstanceTag(live.line().mid(8))) + QStringLiteral(".tmp");
    ASSERT_TRUE(test::writeAll(file(killedTmp), "a whole copy"));
    ASSERT_TRUE(test::writeAll(file(liveTmp), "a save under way"));
    killed.kill();

    db->setItemField(1, "n", "x");
    db->releaseCurrentItem();
    ASSERT_TRUE(db->flushCacheAndSaveDB());
    EXPECT_FALSE(QFileInfo::exists(file(killedTmp))) << "an ended run's save";
    EXPECT_TRUE(QFileInfo::exists(file(liveTmp))) << "a running run's save";
    live.send("quit");
    EXPECT_EQ(live.finish(), 0);
}

// A session that only looks (a jump into a linked database) writes nothing at its open and
// close: no lock file of its own, no other run's files or lines removed.
TEST_F(MiniDBSafety, ALookOnlyOpenWritesNothing) {
    ASSERT_TRUE(test::writeAll(file(), adaFile(1, {"i=1,c=5"})));
    const QString own = QFileInfo(file()).fileName() + QStringLiteral(".~");
    test::SecondProcess killed(QStringLiteral("items_lock_helper"),
                               {file(QStringLiteral("Client.wpi")), file(QStringLiteral("Client.wpf")), QStringLiteral("run")});
    ASSERT_TRUE(killed.started());
    const QByteArray station = killed.line().mid(8);
    killed.send("reserve 1");
    ASSERT_EQ(killed.line(), "ok");
    ASSERT_TRUE(test::writeAll(file(own + QString::fromLatin1(stationInstanceTag(station)) + QStringLiteral(".tmp")), "copy"));
    killed.kill();
    // Reading takes the access lock, whose own files record it.
    const QRegularExpression accessLock(QStringLiteral("\\.wp[fq]$"));
    const QStringList before = test::folderDigest(dir.path(), accessLock);

    setRunLooksOnly(true);
    ASSERT_TRUE(db->openDB(dir.path(), QStringLiteral("Client"), "Clavora"));
    EXPECT_EQ(db->classOfItem(1), 5);
    EXPECT_EQ(db->closeDB(), rOk);
    db.reset();
    setRunLooksOnly(false);
    const QStringList after = test::folderDigest(dir.path(), accessLock);
    EXPECT_EQ(after, before) << test::folderDigestDifference(before, after).toStdString();
}

// ---------------------------------------------------------------------------------------------
// Real processes at once

class MiniDBProcesses : public MiniDBSafety {
protected:
    // Runs the helpers to the end; their output by process.
    std::vector<QByteArray> runAll(const std::vector<QStringList>& argLists) {
        std::vector<std::unique_ptr<QProcess>> processes;
        for (const QStringList& args : argLists) {
            auto p = std::make_unique<QProcess>();
            p->start(test::helperPath(QStringLiteral("minidb_writer_helper")), args);
            EXPECT_TRUE(p->waitForStarted(10000));
            processes.push_back(std::move(p));
        }
        std::vector<QByteArray> out;
        cleanEnds.clear();
        for (auto& p : processes) {
            EXPECT_TRUE(p->waitForFinished(600000));
            out.push_back(p->readAllStandardOutput());
            cleanEnds.push_back(p->exitStatus() == QProcess::NormalExit && p->exitCode() == 0);
        }
        return out;
    }
    // Per process of the last runAll: it ended by itself with exit code 0.
    std::vector<bool> cleanEnds;
};

TEST_F(MiniDBProcesses, EightStationsRaisingCountersLoseNoChange) {
    constexpr int kProcesses = 8;
    constexpr int kChanges = 25;
    constexpr int kItems = 12;
    struct Mode {
        const char* protocol;
        bool wholeSeconds;
    };
    for (const Mode mode : {Mode{"lock", false}, Mode{"reserve", false}, Mode{"lock", true}, Mode{"reserve", true}}) {
        SCOPED_TRACE((QByteArray(mode.protocol) + (mode.wholeSeconds ? " whole seconds" : "")).constData());
        QByteArray file = crlfLines({"\x01", "LastID=" + QByteArray::number(kItems)});
        // Every counter is there from the start: most raises then keep the file's size.
        QByteArray counters;
        for (int p = 1; p <= kProcesses; ++p) counters += ",c" + QByteArray::number(p) + "=" + encodeStoredValue(QStringLiteral("0"));
        for (int i = 1; i <= kItems; ++i) file += "i=" + QByteArray::number(i) + ",c=4" + counters + "\r\n";
        db.reset();
        resetAccessProtections();
        ASSERT_TRUE(test::writeAll(this->file(), file));
        std::vector<QStringList> args;
        for (int p = 1; p <= kProcesses; ++p) {
            QStringList a = {QStringLiteral("count"), dir.path(), QString::number(p), QString::number(kChanges),
                             QString::number(kItems), QString::fromLatin1(mode.protocol)};
            if (mode.wholeSeconds) a << QStringLiteral("seconds");
            args.push_back(a);
        }
        const std::vector<QByteArray> out = runAll(args);
        db = std::make_unique<TMiniDB>();
        ASSERT_TRUE(db->openDB(dir.path(), QStringLiteral("Client"), "Clavora"));
        for (int p = 1; p <= kProcesses; ++p) {
            SCOPED_TRACE(p);
            const QByteArray& o = out[static_cast<size_t>(p - 1)];
            EXPECT_TRUE(o.contains("\nsaved")) << o.constData();
            std::map<int64_t, int> raised;
            for (const QByteArray& line : o.split('\n')) {
                if (!line.startsWith("raised")) continue;
                for (const QByteArray& pair : line.mid(7).split(' ')) {
                    const qsizetype colon = pair.indexOf(':');
                    if (colon > 0) raised[pair.left(colon).toLongLong()] = pair.mid(colon + 1).toInt();
                }
            }
            int total = 0;
            for (int64_t id = 1; id <= kItems; ++id) {
                EXPECT_EQ(db->getItemFieldInt(id, "c" + QByteArray::number(p)), raised[id]) << "item " << id;
                total += raised[id];
            }
            EXPECT_EQ(total, kChanges);
        }
        EXPECT_TRUE(tempFiles().isEmpty());
        db.reset();
    }
}

TEST_F(MiniDBProcesses, TwoStationsWritingWithoutTheLockLoseNoChange) {
    constexpr int kChanges = 40;
    ASSERT_TRUE(test::writeAll(file(), adaFile(2, {"i=1,c=5", "i=2,c=5"})));
    const std::vector<QByteArray> out =
        runAll({{QStringLiteral("mixed"), dir.path(), QStringLiteral("1"), QString::number(kChanges)},
                {QStringLiteral("mixed"), dir.path(), QStringLiteral("2"), QString::number(kChanges)}});
    ASSERT_TRUE(db->openDB(dir.path(), QStringLiteral("Client"), "Clavora"));
    for (int p = 1; p <= 2; ++p) {
        SCOPED_TRACE(p);
        EXPECT_TRUE(out[static_cast<size_t>(p - 1)].contains("saved\n")) << out[static_cast<size_t>(p - 1)].constData();
        EXPECT_FALSE(out[static_cast<size_t>(p - 1)].contains("unsaved"));
        for (int k = 1; k <= kChanges; ++k)
            EXPECT_EQ(db->getItemFieldInt(p, "f" + QByteArray::number(k)), k) << "change " << k;
        EXPECT_EQ(db->getFileValue("P" + QByteArray::number(p)), QByteArray::number(kChanges));
    }
}

// Two stations saving in turn, each ending right after its last save (through the program's end
// or with no clean-up at all): the file holds both last values, its ".bak" the state before the
// last save, whole, and an old copy set aside is the only thing a hard end can leave behind.
TEST_F(MiniDBProcesses, TheBackupIsTheStateBeforeTheLastSaveHoweverTheProcessesEnd) {
    constexpr int kChanges = 30;
    for (const char* end : {"exit", "_exit"}) {
        SCOPED_TRACE(end);
        db.reset();
        resetAccessProtections();
        for (const QString& name : QDir(dir.path()).entryList(QDir::Files | QDir::Hidden)) QFile::remove(file(name));
        ASSERT_TRUE(test::writeAll(file(), adaFile(1, {"i=1,c=5"})));
        const std::vector<QByteArray> out = runAll(
            {{QStringLiteral("saves"), dir.path(), QStringLiteral("1"), QString::number(kChanges), QString::fromLatin1(end)},
             {QStringLiteral("saves"), dir.path(), QStringLiteral("2"), QString::number(kChanges), QString::fromLatin1(end)}});
        for (const QByteArray& o : out) EXPECT_EQ(o, "saved\n");
        EXPECT_EQ(cleanEnds, (std::vector<bool>{true, true})) << "the end of the program closes the database cleanly";
        // Of two processes and sixty saves, one old copy each may be left by a hard end.
        QStringList asides = QDir(dir.path()).entryList({QStringLiteral("Client.ada.~*")}, QDir::Files | QDir::Hidden);
        if (QByteArray(end) == "exit") {
            EXPECT_TRUE(asides.isEmpty()) << asides.join(u',').toStdString();
        }
        EXPECT_LE(asides.size(), 2);
        for (const QString& name : asides) EXPECT_TRUE(name.endsWith(QStringLiteral(".bak"))) << name.toStdString();

        const QByteArray backup = bytes(QStringLiteral("Client.ada.bak"));
        ASSERT_TRUE(backup.startsWith("\x01\r\n") && backup.contains("i=1,c=5\r\n")) << backup.constData();
        QList<int> before{lineValue(backup, "S1").toInt(), lineValue(backup, "S2").toInt()};
        std::sort(before.begin(), before.end());
        EXPECT_EQ(before, (QList<int>{kChanges - 1, kChanges})) << "one save before the last";

        db = std::make_unique<TMiniDB>();
        ASSERT_TRUE(db->openDB(dir.path(), QStringLiteral("Client"), "Clavora"));
        EXPECT_EQ(db->getFileValue("S1"), QByteArray::number(kChanges));
        EXPECT_EQ(db->getFileValue("S2"), QByteArray::number(kChanges));
        EXPECT_TRUE(tempFiles().isEmpty());
    }
}

// Another station's write between two bookings of this one is read, whatever its stamp: a save
// through a new file, and a change in place of the same size and last-write time.
TEST_F(MiniDBProcesses, AnotherStationsWriteBetweenTwoOwnBookingsIsRead) {
    ScopedWholeSecondFileStamps seconds;
    ASSERT_TRUE(openWith(adaFile(3, {"i=1,c=5", "i=2,c=5", "i=3,c=5"})));
    ASSERT_EQ(book(*db, 1, "mine1"), rlUnchanged);
    EXPECT_EQ(runAll({{QStringLiteral("saves"), dir.path(), QStringLiteral("7"), QStringLiteral("1"),
                       QStringLiteral("exit")}}),
              std::vector<QByteArray>{"saved\n"});
    EXPECT_EQ(book(*db, 1, "mine2"), rlLoaded);
    EXPECT_EQ(lineValue(bytes(), "S7"), "1") << "its save stays";
    EXPECT_EQ(saved(1, "n"), encodeStoredValue(QStringLiteral("mine2")));

    // The other station changes a class in place while it holds the lock, as fast as it can
    // after this station's save, so that the file's stamp stays the same (whole seconds).
    test::SecondProcess patcher(QStringLiteral("access_lock_helper"),
                                {QStringLiteral("patch"), wpf(), file()});
    ASSERT_TRUE(patcher.started());
    ASSERT_EQ(patcher.line(), QByteArray("ready"));
    bool sameStamp = false;
    for (int attempt = 0; attempt < 5 && !sameStamp; ++attempt) {
        SCOPED_TRACE(attempt);
        (void)book(*db, 1, "mine" + QByteArray::number(attempt + 3));
        const FileStamp ours = fileStamp(file());
        patcher.send("i=2,c=" + QByteArray::number(5 + attempt) +
                     " i=2,c=" + QByteArray::number(6 + attempt));
        ASSERT_EQ(patcher.line(), QByteArray("patched"));
        sameStamp = fileStamp(file()) == ours;
        EXPECT_EQ(book(*db, 3, "mine"), rlLoaded);
        EXPECT_EQ(db->classOfItem(2), 6 + attempt);
        EXPECT_EQ(saved(2, "c"), QByteArray::number(6 + attempt)) << "nothing lost";
        EXPECT_EQ(saved(1, "n"), encodeStoredValue(QStringLiteral("mine%1").arg(attempt + 3)));
    }
    EXPECT_TRUE(sameStamp) << "one of five writes lands in the second of the save before it";
    patcher.send("end");
    EXPECT_EQ(patcher.finish(), 0);
}

TEST_F(MiniDBProcesses, AProcessKilledDuringSavesLeavesTheOldOrTheNewFile) {
    constexpr int kItems = 20000;
    QByteArray big = crlfLines({"\x01", "LastID=" + QByteArray::number(kItems), "Gen=0"});
    for (int i = 1; i <= kItems; ++i)
        big += "i=" + QByteArray::number(i) + ",c=4,n=" + QByteArray::number(i).rightJustified(8, 'k') + ",gen=0\r\n";
    ASSERT_TRUE(test::writeAll(file(), big));
    QRandomGenerator random(20261213);
    int64_t lastSeen = 0;
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        QProcess churn;
        churn.start(test::helperPath(QStringLiteral("minidb_writer_helper")), {QStringLiteral("churn"), dir.path()});
        ASSERT_TRUE(churn.waitForStarted(10000));
        // Let it save at least once, then stop it at a random moment.
        ASSERT_TRUE(churn.waitForReadyRead(60000));
        QThread::msleep(random.bounded(1, 120));
        ::kill(static_cast<pid_t>(churn.processId()), SIGKILL);
        churn.waitForFinished(10000);
        int64_t printed = 0;
        for (const QByteArray& line : churn.readAllStandardOutput().split('\n'))
            if (!line.isEmpty()) printed = line.toLongLong();

        db = std::make_unique<TMiniDB>();
        resetAccessProtections();
        ASSERT_TRUE(db->openDB(dir.path(), QStringLiteral("Client"), "Clavora"));
        ASSERT_EQ(db->loadState(), lsNormal);
        const int64_t gen = db->getFileValue("Gen").toLongLong();
        // The generation before the last it printed (a first save prints after the rename)
        // up to the one it was writing when stopped.
        EXPECT_GE(gen, printed);
        EXPECT_LE(gen, printed + 1);
        EXPECT_GE(gen, lastSeen);
        lastSeen = gen;
        EXPECT_EQ(db->countActiveItemsOfClass(rcKey), kItems);
        for (int64_t id = 1; id <= kItems; id += 997) {
            EXPECT_EQ(db->getItemFieldInt((id - 1) / 10 * 10 + 1, "gen"), gen) << "one state, not a mix";
        }
        EXPECT_TRUE(tempFiles().isEmpty()) << "the stopped process's partial save is gone";
        // The backup, where a save left one, is one whole earlier state as well.
        if (QFileInfo::exists(file(QStringLiteral("Client.ada.bak")))) {
            const QByteArray backup = bytes(QStringLiteral("Client.ada.bak"));
            const int64_t backupGen = lineValue(backup, "Gen").toLongLong();
            EXPECT_LE(backupGen, gen);
            EXPECT_GE(backupGen, gen - 1);
            EXPECT_EQ(backup.count("\r\ni="), kItems) << "every item, to the end";
            QSet<QByteArray> gens;
            for (const QByteArray& line : backup.split('\n'))
                if (line.startsWith("i=") && (line.mid(2, line.indexOf(',') - 2).toLongLong() - 1) % 10 == 0)
                    gens.insert(line.mid(line.indexOf(",gen=")));
            EXPECT_EQ(gens.size(), 1) << "one state, not a mix";
        }
        db.reset();
    }
}

} // namespace
