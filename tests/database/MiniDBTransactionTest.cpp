// The update bracket is a transaction: a bracket that ends without a successful commit leaves
// the image as it was when it began, and nothing of it reaches the file with a later save.
#include "MiniDBTestFixture.h"

#include <functional>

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
    db->setItemField(3, "n", "reloaded"); // its write-back reloads: the made item moves to ID 5
    db->selectItem(1);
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

} // namespace
