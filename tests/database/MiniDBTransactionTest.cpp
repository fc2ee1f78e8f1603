// The update bracket is a transaction: a bracket that ends without a successful commit leaves
// the image as it was when it began, and nothing of it reaches the file with a later save.
#include "MiniDBTestFixture.h"
#include "SecondProcess.h"

#include <algorithm>
#include <functional>
#include <map>

#include "database/TimeBackUnit.h"
#include "platform/OsFile.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

using namespace clavora;
using namespace clavora::platform;

namespace {

using test::adaFile;

QByteArray enc(const char* text) {
    return encodeStoredValue(QString::fromUtf8(text));
}

const QByteArray kStart = adaFile(3, {"i=1,c=5,n=" + enc("Meier") + ",l4=2", "i=2,c=4,n=" + enc("K1") + ",l5=1",
                                      "i=3,c=6,n=" + enc("Z1")}) +
                          "FileTitle=Titel\r\n";

class MiniDBTransaction : public test::MiniDBFixture {
protected:
    // The file a second database object in another folder writes when it makes only the given
    // change on the starting file: what this database's file must hold after the same change.
    QByteArray fileAfterOnly(const std::function<void(TMiniDB&)>& change) {
        QTemporaryDir other;
        EXPECT_TRUE(test::writeAll(other.filePath(QStringLiteral("Client.ada")), kStart));
        TMiniDB fresh;
        EXPECT_TRUE(fresh.openDB(other.path(), QStringLiteral("Client"), "Clavora"));
        change(fresh);
        EXPECT_TRUE(fresh.flushCacheAndSaveDB());
        (void)fresh.closeDB();
        return test::readAll(other.filePath(QStringLiteral("Client.ada")));
    }

    // Everything the image tells about the items and the header.
    struct Image {
        QByteArray lines;
        int32_t lastID;
        std::vector<int64_t> keys, persons, cylinders;
        QByteArray names;
        bool modified;
        bool operator==(const Image&) const = default;
    };
    Image image() {
        Image i{db->lines().toFileBytes(), db->lastID(), {}, {}, {}, {}, db->isModified()};
        TItemList list;
        db->fillActiveItemsOfClass(rcKey, list);
        i.keys = ids(list);
        db->fillActiveItemsOfClass(rcPerson, list);
        i.persons = ids(list);
        db->fillItemsOfClass(rcCylinder, list);
        i.cylinders = ids(list);
        for (int64_t id = 1; id <= db->lastID() + 2; ++id)
            i.names += db->getCachedName(id) + '|' + db->getLinkField(id, rcKey) + '|' +
                       db->getLinkField(id, rcPerson) + ';';
        return i;
    }

    // Every kind of change a bracket can make.
    void changeEverything() {
        db->setItemField(1, "n", "Huber");       // a field, written back below
        const int64_t made = db->newNamedItem(rcKey, "K2", "");
        db->linkItems(made, 1, rcKey, rcPerson); // links both ways
        db->deleteItem(3);                       // deleted: "v=0"
        (void)db->setFileValue("FileTitle", "anders");
        (void)db->setFileValue("NewValue", "neu");
        db->newNamedItem(rcCylinder, "Z2", "");
        db->setItemField(2, "n", "K1 neu"); // left in the buffer, not written back
    }
};

TEST_F(MiniDBTransaction, ABracketThrownAwayLeavesTheImageAndTheFileAsTheyWere) {
    ASSERT_TRUE(openWith(kStart));
    const Image before = image();
    const QByteArray fileBefore = bytes();
    db->beginUpdate();
    changeEverything();
    ASSERT_TRUE(db->isModified());
    ASSERT_TRUE(db->isCurrentChanged());
    db->rollbackUpdate();

    EXPECT_EQ(db->updateNesting(), 0);
    EXPECT_EQ(image(), before);
    EXPECT_EQ(db->getItemName(1), "Meier");
    EXPECT_EQ(db->getItemName(2), "K1");
    EXPECT_TRUE(db->isItemActive(3));
    EXPECT_EQ(db->lineOfItem(4), -1);
    EXPECT_EQ(db->classOfItem(4), 0);
    EXPECT_EQ(db->findItemByName(QStringLiteral("K2"), rcKey, 0), 0);
    EXPECT_EQ(db->getFileValue("FileTitle"), "Titel");
    EXPECT_EQ(db->lines().indexOfName("NewValue"), -1);
    EXPECT_FALSE(db->isModified());
    EXPECT_EQ(bytes(), fileBefore) << "nothing was saved";

    // A later change takes the IDs the bracket gave up, and its save writes nothing else.
    const int64_t later = db->newNamedItem(rcDoor, "T1", "");
    EXPECT_EQ(later, 4);
    ASSERT_TRUE(db->flushCacheAndSaveDB());
    EXPECT_EQ(bytes(), fileAfterOnly([](TMiniDB& fresh) { fresh.newNamedItem(rcDoor, "T1", ""); }));
}

// An end without an open bracket keeps the count at 0 and saves, each time, what waits.
TEST_F(MiniDBTransaction, AnEndWithoutABracketSavesAndKeepsTheCountAtZero) {
    ASSERT_TRUE(openWith(kStart));
    db->setItemField(1, "n", "Huber");
    EXPECT_TRUE(db->commitUpdate());
    EXPECT_EQ(db->updateNesting(), 0);
    EXPECT_EQ(bytes(), fileAfterOnly([](TMiniDB& fresh) { fresh.setItemField(1, "n", "Huber"); }));
    db->setItemField(3, "n", "Z9");
    db->endUpdate();
    EXPECT_EQ(db->updateNesting(), 0);
    EXPECT_FALSE(db->isModified());
    EXPECT_EQ(bytes(), fileAfterOnly([](TMiniDB& fresh) {
                  fresh.setItemField(1, "n", "Huber");
                  fresh.setItemField(3, "n", "Z9");
              }));
    // A bracket opened afterwards is a normal outermost one.
    db->beginUpdate();
    EXPECT_EQ(db->updateNesting(), 1);
    EXPECT_TRUE(db->commitUpdate());
    EXPECT_EQ(db->updateNesting(), 0);
}

TEST_F(MiniDBTransaction, TheGuardThrowsAwayUnlessCommittedAndAnInnerBracketIsASavepoint) {
    ASSERT_TRUE(openWith(kStart));
    const Image before = image();
    {
        TUpdateBracket outer(*db);
        db->setItemField(1, "n", "Outer");
        const int64_t a = db->newNamedItem(rcKey, "A", "");
        {
            TUpdateBracket inner(*db);
            db->setItemField(1, "n", "Inner");
            db->newNamedItem(rcKey, "B", "");
            db->linkItems(a, 1, rcKey, rcPerson);
            (void)db->setFileValue("FileTitle", "inner");
        } // thrown away: only the inner changes go
        EXPECT_EQ(db->updateNesting(), 1);
        EXPECT_EQ(db->getItemName(1), "Outer");
        EXPECT_EQ(db->getItemName(a), "A");
        EXPECT_EQ(db->findItemByName(QStringLiteral("B"), rcKey, 0), 0);
        EXPECT_EQ(db->getLinkField(1, rcKey), "2");
        EXPECT_EQ(db->getFileValue("FileTitle"), "Titel");
        EXPECT_EQ(db->lastID(), a);
        {
            TUpdateBracket inner(*db);
            db->setItemField(a, "r", "kept");
            EXPECT_TRUE(inner.commit()) << "an inner commit hands its changes to the outer bracket";
        }
        EXPECT_TRUE(db->isModified());
    } // the outer bracket is thrown away with what the inner one handed to it
    EXPECT_EQ(image(), before);

    {
        TUpdateBracket outer(*db);
        db->setItemField(1, "n", "Saved");
        {
            TUpdateBracket inner(*db);
            db->newNamedItem(rcKey, "Gone", "");
        }
        EXPECT_TRUE(outer.commit());
        EXPECT_FALSE(outer.commit()) << "a closed bracket commits nothing";
    }
    EXPECT_FALSE(db->isModified());
    EXPECT_EQ(bytes(), fileAfterOnly([](TMiniDB& fresh) { fresh.setItemField(1, "n", "Saved"); }));
}

TEST_F(MiniDBTransaction, ACommitWhoseSaveFailsThrowsTheBracketAwayButKeepsEarlierChanges) {
    ASSERT_TRUE(openWith(kStart));
    const QByteArray fileBefore = bytes();
    // A change from before the bracket, not saved yet, waits for the next save.
    db->setSaveAfterWriteBack(false);
    db->setItemField(3, "r", "earlier");
    ASSERT_TRUE(db->flushCache());
    db->setSaveAfterWriteBack(true);
    const Image before = image();
    {
        TUpdateBracket bracket(*db);
        changeEverything();
        ScopedFailingDiskSync failing;
        EXPECT_FALSE(bracket.commit());
    }
    EXPECT_EQ(bytes(), fileBefore);
    EXPECT_EQ(image(), before);
    EXPECT_EQ(db->getItemField(3, "r"), "earlier");
    EXPECT_EQ(shown.requests.size(), 1u) << "the failed save is told once";
    ASSERT_EQ(db->saveDB(), rOk);
    EXPECT_EQ(bytes(), fileAfterOnly([](TMiniDB& fresh) { fresh.setItemField(3, "r", "earlier"); }));

    // The legacy end of a bracket commits as well.
    db->beginUpdate();
    db->setItemField(2, "n", "K9");
    {
        ScopedFailingDiskSync failing;
        db->endUpdate();
    }
    EXPECT_EQ(db->getItemName(2), "K1");
    EXPECT_FALSE(db->isModified());
}

TEST_F(MiniDBTransaction, AReloadInsideTheBracketIsFollowedByTheUndo) {
    ASSERT_TRUE(openWith(kStart));
    db->beginUpdate();
    db->setItemField(1, "n", "mine");
    const int64_t mine = db->newNamedItem(rcKey, "mine", "");
    ASSERT_EQ(mine, 4);
    db->setItemField(mine, "r", "x"); // written back: the item is in the image
    db->selectItem(1);
    // Another station saves meanwhile: it changes item 2, and gives ID 4 to an item of its own.
    {
        auto second = std::make_unique<TMiniDB>();
        ASSERT_TRUE(second->openDB(dir.path(), QStringLiteral("Client"), "Clavora"));
        second->setItemField(2, "n", "theirs");
        ASSERT_EQ(second->newNamedItem(rcDoor, "their door", ""), 4);
        ASSERT_TRUE(second->flushCacheAndSaveDB());
    }
    const QByteArray theirFile = bytes();
    db->setItemField(3, "n", "reloaded");
    ASSERT_TRUE(db->flushCache()); // the write-back reloads: the made item moves to ID 5
    EXPECT_EQ(db->findItemByName(QStringLiteral("mine"), rcKey, 0), 5);
    db->rollbackUpdate();

    EXPECT_EQ(db->getItemName(1), "Meier");
    EXPECT_EQ(db->getItemName(2), "theirs") << "the other station's state stays";
    EXPECT_EQ(db->getItemName(3), "Z1");
    EXPECT_EQ(db->getItemName(4), "their door");
    EXPECT_EQ(db->lineOfItem(5), -1);
    EXPECT_EQ(db->lastID(), 4);
    EXPECT_FALSE(db->isModified());
    db->setItemField(1, "r", "later");
    ASSERT_TRUE(db->flushCacheAndSaveDB());
    QByteArray expected = theirFile;
    const QByteArray line1 = "i=1,c=5,n=" + enc("Meier") + ",l4=2";
    expected.replace(line1, line1 + ",r=" + enc("later"));
    EXPECT_EQ(bytes(), expected);
}

TEST_F(MiniDBTransaction, AnotherProcessSavingDuringTheBracketKeepsItsStateWhenTheBracketIsThrownAway) {
    ASSERT_TRUE(openWith(kStart));
    db->beginUpdate();
    db->setItemField(1, "n", "mine");
    const int64_t made = db->newNamedItem(rcKey, "mine", "");
    db->selectItem(2);
    // A real second process raises counters of items 1 to 3 and saves meanwhile.
    test::SecondProcess writer(QStringLiteral("minidb_writer_helper"),
                               {QStringLiteral("count"), dir.path(), QStringLiteral("7"), QStringLiteral("3"),
                                QStringLiteral("3"), QStringLiteral("lock")});
    ASSERT_TRUE(writer.started());
    ASSERT_EQ(writer.finish(), 0);
    const QByteArray theirs = bytes();
    db->setItemField(3, "n", "mine too");
    ASSERT_TRUE(db->flushCache()); // the write-back reads their save first
    db->rollbackUpdate();

    EXPECT_EQ(db->lines().toFileBytes(), theirs) << "the image is their file, nothing of the bracket";
    EXPECT_EQ(db->lineOfItem(made), -1);
    EXPECT_FALSE(db->isModified());
    db->setItemField(2, "r", "later");
    ASSERT_TRUE(db->flushCacheAndSaveDB());
    const QByteArray after = bytes();
    EXPECT_EQ(after.size(), theirs.size() + QByteArray(",r=" + enc("later")).size());
    EXPECT_EQ(db->getItemName(1), "Meier");
    int raised = 0;
    for (int64_t id = 1; id <= 3; ++id) raised += db->getItemFieldInt(id, "c7");
    EXPECT_EQ(raised, 3) << "their counters stay";
}

TEST_F(MiniDBTransaction, TheTimeTravelJournalDropsTheLinesOfABracketThrownAway) {
    ASSERT_TRUE(openWith(kStart));
    TTimeTravelJournal* journal = attachTimeTravelJournal(*db, dir.path());
    ASSERT_NE(journal, nullptr);
    auto journalBytes = [&] {
        QByteArray all;
        QDirIterator it(dir.path(), {QStringLiteral("*.tbl")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) all += test::readAll(it.next());
        return all;
    };
    const QByteArray before = journalBytes();
    {
        TUpdateBracket outer(*db);
        db->setItemField(1, "n", "kept");
        {
            TUpdateBracket inner(*db);
            db->setItemField(2, "n", "dropped");
            db->selectItem(1);
        }
        {
            ScopedFailingDiskSync failing;
            EXPECT_FALSE(outer.commit());
        }
    }
    EXPECT_EQ(journalBytes(), before) << "no line names a state that no file holds";
    {
        TUpdateBracket outer(*db);
        db->setItemField(1, "n", "kept");
        {
            TUpdateBracket inner(*db);
            db->setItemField(2, "n", "dropped");
            db->selectItem(1);
        }
        EXPECT_TRUE(outer.commit());
    }
    const QByteArray after = journalBytes();
    EXPECT_TRUE(after.contains(encodeStoredValue(QStringLiteral("kept"))));
    EXPECT_FALSE(after.contains(encodeStoredValue(QStringLiteral("dropped")))) << "only the saved change";
}

// A bracket of many records keeps its change-journal lines for a while after the file is in
// place: its save tells that last step in parts, in order, and its end once the lines are kept.
TEST_F(MiniDBTransaction, ABracketsSaveTellsTheJournalsKeepingInParts) {
    std::vector<QByteArray> lines;
    for (int i = 1; i <= 3000; ++i) lines.push_back("i=" + QByteArray::number(i) + ",c=4,n=" + enc("K"));
    QByteArray data = test::crlfLines({"\x01", "LastID=3000"});
    for (const QByteArray& line : lines) data += line + "\r\n";
    ASSERT_TRUE(openWith(data));
    ASSERT_NE(attachTimeTravelJournal(*db, dir.path()), nullptr);
    std::vector<std::pair<int32_t, int32_t>> steps;
    {
        const TSaveProgressScope scope(*db, [&](int32_t done, int32_t of) { steps.emplace_back(done, of); });
        TUpdateBracket bracket(*db);
        for (int64_t id = 1; id <= 3000; ++id) db->setItemField(id, "n", "changed");
        ASSERT_TRUE(bracket.commit());
    }
    ASSERT_GE(steps.size(), size_t(TMiniDB::kSaveSteps + 1));
    EXPECT_EQ(steps.back(), std::make_pair(TMiniDB::kSaveSteps, TMiniDB::kSaveSteps));
    std::vector<double> told;
    for (const auto& [done, of] : steps) told.push_back(double(done) / of);
    EXPECT_TRUE(std::is_sorted(told.begin(), told.end())) << "never back";
    const double fileInPlace = double(TMiniDB::kSaveSteps - 1) / TMiniDB::kSaveSteps;
    const auto parts = std::count_if(told.begin(), told.end(), [&](double t) { return t > fileInPlace && t < 1.0; });
    EXPECT_GE(parts, 4) << "the change journal's keeping of 3,000 lines is told in parts";
}

// A line written again inside a bracket may take its old place; one an undo image or a copy of
// the lines still holds never does.
TEST_F(MiniDBTransaction, LinesWrittenAgainGoBackExactlyAndCopiesKeepTheirLines) {
    ASSERT_TRUE(openWith(kStart));
    const Image before = image();
    const QByteArray fileBefore = bytes();
    db->setSaveAfterWriteBack(false);
    auto writeBack = [&](int64_t id, const QByteArray& name) {
        db->setItemField(id, "n", name);
        ASSERT_TRUE(db->flushCache());
    };

    // Many writes of one record in one bracket: longer, shorter, equal, in turn.
    const QByteArray texts[] = {"Meier-Lüdenscheid", "M", "Meyer", "Maier", "Meier und Söhne", "X"};
    db->beginUpdate();
    for (int round = 0; round < 50; ++round)
        for (const QByteArray& t : texts) writeBack(1, t + QByteArray::number(round % 3));
    EXPECT_EQ(db->getItemName(1), "X1");
    db->rollbackUpdate();
    EXPECT_EQ(image(), before);
    EXPECT_EQ(db->getItemName(1), "Meier");

    // An inner bracket notes the outer bracket's line: a shorter text must not overwrite it.
    db->beginUpdate();
    writeBack(1, "Outer long name");
    db->beginUpdate();
    writeBack(1, "In");
    writeBack(1, "I2");
    db->rollbackUpdate();
    EXPECT_EQ(db->getItemName(1), "Outer long name");
    db->rollbackUpdate();
    EXPECT_EQ(image(), before);

    // Written, saved, written again and thrown away: the saved state comes back.
    {
        TUpdateBracket bracket(*db);
        writeBack(1, "Saved long name");
        EXPECT_TRUE(bracket.commit());
    }
    const QByteArray fileSaved = bytes();
    EXPECT_EQ(fileSaved,
              fileAfterOnly([](TMiniDB& fresh) { fresh.setItemField(1, "n", "Saved long name"); }));
    {
        TUpdateBracket bracket(*db);
        writeBack(1, "Short");
        writeBack(1, "S2");
    }
    EXPECT_EQ(db->getItemName(1), "Saved long name");
    EXPECT_EQ(bytes(), fileSaved);
    EXPECT_NE(bytes(), fileBefore);

    // A copy of the lines shares their bytes: neither list's later writes show in the other.
    TAdaLineList copy = db->lines();
    const int32_t line1 = db->lineOfItem(1);
    const int32_t line2 = db->lineOfItem(2);
    const QByteArray copied1 = copy.line(line1);
    const QByteArray copied2 = copy.line(line2);
    writeBack(1, "S");
    copy.setLine(line2, "i=2,c=4,n=copy");
    (void)copy.append("copy line");
    db->newNamedItem(rcKey, "K9", "");
    ASSERT_TRUE(db->flushCache());
    EXPECT_EQ(copy.line(line1), copied1);
    EXPECT_EQ(copy.line(copy.count() - 1), "copy line");
    EXPECT_EQ(db->getItemName(1), "S");
    EXPECT_EQ(db->lines().line(line2), copied2);
    EXPECT_NE(db->lines().line(db->lines().count() - 1), "copy line");
}

// Thousands of writes of one record leave their old texts behind; the list gathers its lines
// so that its memory stays near what they hold, and every state still goes back or is saved.
TEST_F(MiniDBTransaction, ManyLongerWritesOfOneRecordKeepMemoryBoundedAndGoBackOrSave) {
    ASSERT_TRUE(openWith(kStart));
    const Image before = image();
    db->setSaveAfterWriteBack(false);
    auto longName = [](int i) {
        return QByteArray(400 + i % 200, static_cast<char>('a' + i % 26)) + QByteArray::number(i);
    };
    auto writeMany = [&](TUpdateBracket& bracket, bool keep) {
        db->setItemField(3, "n", "Z1 new");
        for (int i = 0; i < 12000; ++i) {
            db->setItemField(1, "n", longName(i));
            ASSERT_TRUE(db->flushCache());
            ASSERT_LT(db->lines().apartBytes(), qint64(4) << 20) << "write " << i;
        }
        EXPECT_EQ(db->getItemName(1), longName(11999));
        EXPECT_EQ(db->getItemName(3), "Z1 new");
        if (keep) {
            EXPECT_TRUE(bracket.commit());
        }
    };
    {
        TUpdateBracket bracket(*db);
        writeMany(bracket, false);
    }
    EXPECT_EQ(image(), before);
    {
        TUpdateBracket bracket(*db);
        writeMany(bracket, true);
    }
    EXPECT_EQ(bytes(), fileAfterOnly([&](TMiniDB& fresh) {
                  fresh.setItemField(3, "n", "Z1 new");
                  fresh.setItemField(1, "n", longName(11999));
              }));
    db->beginUpdate();
    db->setItemField(1, "n", "Meier");
    db->setItemField(3, "n", "Z1");
    ASSERT_TRUE(db->flushCache());
    EXPECT_TRUE(db->commitUpdate());
    EXPECT_EQ(image().lines, before.lines);
}

// Writes of the change journal, counted per item.
class CountingObserver final : public TWriteBackObserver {
public:
    void itemWrittenBack(TMiniDB&, int64_t id, const QByteArray& line) override {
        ++writes[id];
        last[id] = line;
    }
    std::map<int64_t, int> writes;
    std::map<int64_t, QByteArray> last;
};

// Inside a bracket, an operation that goes back and forth between records (a key, its holder,
// its cabinet, for every key of a booking) writes each record back once, when the bracket
// ends; what every reader sees meanwhile, and the file afterwards, are as if each step had been
// written back at once.
TEST_F(MiniDBTransaction, RecordsChangedInTurnInsideABracketAreWrittenBackOnceAtItsEnd) {
    ASSERT_TRUE(openWith(kStart));
    CountingObserver journal;
    db->setWriteBackObserver(&journal);
    const auto steps = [](TMiniDB& d) {
        for (int i = 0; i < 300; ++i) {
            d.setItemFieldInt(1, "cnt", i);
            d.addOneWayLink(1, 100 + i, rcKey);
            d.setItemFieldInt(2, "cnt", -i);
            d.setItemField(3, "n", "Z" + QByteArray::number(i));
        }
    };
    {
        TUpdateBracket bracket(*db);
        steps(*db);
        EXPECT_EQ(db->itemsSetAside(), 2) << "the person and the key wait, the cylinder is current";
        EXPECT_TRUE(journal.writes.empty()) << "nothing was written back yet";
        // Readers that do not select the record see its changes.
        EXPECT_EQ(db->findItemByName(QStringLiteral("Z299"), rcCylinder, 0), 3);
        EXPECT_EQ(db->findItemByField(rcPerson, "cnt", "299", true), 1);
        EXPECT_EQ(db->getCachedName(3), "Z299");
        EXPECT_EQ(db->countLinksOfClass(1, rcKey), 301);
        ASSERT_TRUE(bracket.commit());
    }
    EXPECT_EQ(db->itemsSetAside(), 0);
    EXPECT_FALSE(db->isCurrentChanged());
    EXPECT_EQ((std::map<int64_t, int>{{1, 1}, {2, 1}, {3, 1}}), journal.writes) << "one journal line per record";
    EXPECT_EQ(bytes(), fileAfterOnly(steps));
    db->setWriteBackObserver(nullptr);
}

// The key system is read without selecting the record: a record waiting in a bracket, the
// current one and one changed before the bracket each give theirs, and the current record stays
// the one being edited.
TEST_F(MiniDBTransaction, TheKeySystemIsReadWithoutSelectingTheRecord) {
    ASSERT_TRUE(openWith(kStart));
    db->setItemKeySystem(2, 7);
    ASSERT_TRUE(db->flushCacheAndSaveDB());
    TUpdateBracket bracket(*db);
    db->setItemKeySystem(1, 4);
    db->setItemKeySystem(3, 6); // 1 waits, 3 is current
    ASSERT_EQ(db->itemsSetAside(), 1);
    ASSERT_EQ(db->currentID(), 3);
    EXPECT_EQ(db->getItemKeySystem(1), 4);
    EXPECT_EQ(db->getItemKeySystemInt(1), 4);
    EXPECT_EQ(db->getItemKeySystem(2), 7);
    EXPECT_EQ(db->getItemKeySystem(3), 6);
    EXPECT_EQ(db->getItemKeySystem(99), 0) << "no such record";
    EXPECT_EQ(db->currentID(), 3);
    EXPECT_EQ(db->itemsSetAside(), 1);
    ASSERT_TRUE(bracket.commit());
    EXPECT_EQ(db->getItemKeySystem(1), 4);
    EXPECT_EQ(db->getItemKeySystem(3), 6);
}

// A savepoint thrown away puts the waiting records back as they were when it began, their
// class and deletion in the index too; the bracket around it keeps its own changes.
TEST_F(MiniDBTransaction, AnInnerBracketThrownAwayRestoresTheRecordsThatWaitAsTheyWereWhenItBegan) {
    ASSERT_TRUE(openWith(kStart));
    TUpdateBracket outer(*db);
    db->setItemField(1, "n", "outer");
    db->setItemField(2, "n", "K1 outer");
    db->selectItem(3); // 1 and 2 wait
    ASSERT_EQ(db->itemsSetAside(), 2);
    {
        TUpdateBracket inner(*db);
        db->setItemField(1, "n", "inner");
        db->deleteItem(2);
        db->setItemField(1, "r", "inner too");
        const int64_t made = db->newNamedItem(rcKey, "made inside", "");
        db->setItemField(made, "r", "x");
        db->selectItem(3);
        EXPECT_FALSE(db->isItemActive(2));
    }
    EXPECT_EQ(db->itemsSetAside(), 2);
    EXPECT_TRUE(db->isItemActive(2));
    EXPECT_EQ(db->classOfItem(2), rcKey);
    EXPECT_EQ(db->getCachedName(1), "outer");
    EXPECT_EQ(db->getItemFieldR(1), "");
    EXPECT_EQ(db->getItemName(2), "K1 outer");
    EXPECT_EQ(db->findItemByName(QStringLiteral("made inside"), rcKey, 0), 0);
    ASSERT_TRUE(outer.commit());
    EXPECT_EQ(bytes(), fileAfterOnly([](TMiniDB& d) {
                  d.setItemField(1, "n", "outer");
                  d.setItemField(2, "n", "K1 outer");
              }));
}

// More records than are kept aside: the one kept longest goes back first, each record's last
// state reaches the file, and a bracket thrown away still leaves nothing.
TEST_F(MiniDBTransaction, MoreRecordsThanKeptAsideGoBackOldestFirstAndAllOrNothingStays) {
    ASSERT_TRUE(openWith(kStart));
    std::vector<int64_t> made;
    {
        TUpdateBracket bracket(*db);
        for (int i = 0; i < 200; ++i) made.push_back(db->newNamedItem(rcKey, "K" + QByteArray::number(i), ""));
        ASSERT_TRUE(bracket.commit());
    }
    const QByteArray saved = bytes();
    const auto steps = [&made](TMiniDB& d) {
        for (int round = 0; round < 3; ++round)
            for (const int64_t id : made) d.setItemFieldInt(id, "cnt", round * 1000 + int32_t(id));
    };
    for (const bool keep : {false, true}) {
        CountingObserver journal;
        db->setWriteBackObserver(&journal);
        TUpdateBracket bracket(*db);
        steps(*db);
        EXPECT_LE(size_t(db->itemsSetAside()), TMiniDB::kMaxSetAside);
        for (const int64_t id : made)
            EXPECT_EQ(db->findItemByField(rcKey, "cnt", QByteArray::number(2000 + id), true), id);
        if (keep) {
            ASSERT_TRUE(bracket.commit());
            EXPECT_EQ(journal.writes.size(), made.size());
        } else {
            bracket.rollback();
            EXPECT_EQ(db->findItemByField(rcKey, "cnt", QByteArray::number(2000 + made.front()), true), 0);
            EXPECT_EQ(bytes(), saved);
        }
        db->setWriteBackObserver(nullptr);
    }
    for (const int64_t id : made) EXPECT_EQ(db->getItemFieldInt(id, "cnt"), 2000 + id);
    EXPECT_FALSE(db->isModified());
}

// Another station saves while records wait: its save is read before they are written, and
// both reach the file; a record it changed too gets this station's state over its own, as
// any edit does.
TEST_F(MiniDBTransaction, RecordsWaitingWhileAnotherProcessSavesGoOverItsSave) {
    ASSERT_TRUE(openWith(kStart));
    TUpdateBracket bracket(*db);
    db->setItemField(1, "n", "mine");
    const int64_t made = db->newNamedItem(rcKey, "mine", "");
    db->setItemField(made, "r", "x");
    db->setItemField(3, "r", "mine too");
    db->selectItem(2); // the new key and item 3 wait (the new key's making wrote item 1 back)
    ASSERT_EQ(db->itemsSetAside(), 2);
    test::SecondProcess writer(QStringLiteral("minidb_writer_helper"),
                               {QStringLiteral("count"), dir.path(), QStringLiteral("7"), QStringLiteral("3"),
                                QStringLiteral("3"), QStringLiteral("lock")});
    ASSERT_TRUE(writer.started());
    ASSERT_EQ(writer.finish(), 0);
    ASSERT_NE(db->reloadDB(), rlReadError);
    EXPECT_EQ(db->itemsSetAside(), 0) << "the reload wrote them back into the newer state";
    EXPECT_EQ(db->getItemName(1), "mine");
    EXPECT_EQ(db->getItemFieldR(3), "mine too");
    ASSERT_TRUE(bracket.commit());

    TMiniDB fresh;
    ASSERT_TRUE(fresh.openDB(dir.path(), QStringLiteral("Client"), "Clavora"));
    EXPECT_EQ(fresh.getItemName(1), "mine");
    EXPECT_EQ(fresh.findItemByName(QStringLiteral("mine"), rcKey, 0), made);
    EXPECT_EQ(fresh.getItemFieldR(3), "mine too");
    EXPECT_EQ(fresh.getItemFieldInt(2, "c7"), 1) << "their change of a record this station did not change stays";
    (void)fresh.closeDB();
}

} // namespace
