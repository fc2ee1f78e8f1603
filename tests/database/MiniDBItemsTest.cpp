/*
 * Checks how items are created, deleted, erased, purged, duplicated and imported, both through the
 * open database and in the file it writes. Each test opens a small file built by adaFile, whose
 * first argument becomes LastID, and calls db. It then compares the getters, which also see edits
 * still in memory, with saved() and savedLine(), which look at the file. New items and field edits
 * can wait in memory, so a test flushes before it looks for them in the file. Several tests end by
 * asking that no file lock or reservation of this station is left.
 */
#include "MiniDBTestFixture.h"

#include "database/Base32Unit.h"
#include "database/ItemListUnit.h"
#include "foundation/SLUnit.h"
#include "platform/DateTimeValue.h"

using namespace clavora;
using namespace clavora::test;

namespace {

class MiniDBItems : public MiniDBFixture {
protected:
    // Gives one field ready to be joined into an item line with commas. The value is encoded first
    // and the whole "key=value" then quoted as comma text where needed, so a blank or comma in a
    // name cannot split the line into further fields.
    static QByteArray field(const QByteArray& key, const QString& value) {
        return fieldsToCommaText({key + '=' + encodeStoredValue(value)});
    }
};

TEST_F(MiniDBItems, NewItemsAndItemsWithAGivenID) {
    ASSERT_TRUE(openWith(adaFile(2, {"i=1,c=4", "i=2,c=4"})));
    EXPECT_EQ(db->newNamedItem(rcKey, "Main", "A-1"), 3);
    EXPECT_EQ(db->newNamedItem(rcKey, "Side", ""), 4);
    EXPECT_EQ(db->getItemName(3), "Main");
    EXPECT_EQ(db->getItemField(3, "n2"), "A-1");
    EXPECT_FALSE(db->hasItemField(4, "n2"));
    EXPECT_EQ(db->getCachedName(3), "Main");
    // Class 0 makes no item, and the returned 0 tells the caller so.
    EXPECT_EQ(db->newNamedItem(0, "x", ""), 0);

    // LastID is 4 here, so ID 10 leaves a gap: LastID jumps to 10, and IDs 5 to 9 exist in the
    // index without a line, which lineOfItem reports as -1.
    EXPECT_TRUE(db->createItemWithID(10, rcDoor));
    EXPECT_EQ(db->lastID(), 10);
    EXPECT_EQ(db->classOfItem(10), rcDoor);
    EXPECT_TRUE(db->isItemActive(10));
    for (int64_t between = 5; between < 10; ++between) EXPECT_EQ(db->lineOfItem(between), -1) << between;
    const int32_t lines = db->lines().count();
    EXPECT_TRUE(db->createItemWithID(1, rcKey)) << "exists already";
    EXPECT_EQ(db->lines().count(), lines);
    EXPECT_FALSE(db->createItemWithID(0, rcKey));
    EXPECT_FALSE(db->createItemWithID(11, 0));
    EXPECT_FALSE(db->createItemWithID(int64_t(1) << 40, rcKey)) << "far beyond the file";
    EXPECT_EQ(db->newItem(rcKey), 11) << "IDs go on from the highest";
    EXPECT_TRUE(db->flushCacheAndSaveDB());
    EXPECT_TRUE(bytes().startsWith(QByteArray("\x01\r\nLastID=11\r\n")));
    EXPECT_EQ(savedLine(10), "i=10,c=3");
}

// The order inside newItem matters: taking the ID before the write-back would give 3, which the
// other station has used by then, and the reload would drop a line added too early.
TEST_F(MiniDBItems, ANewItemComesAfterTheWriteBackOfTheEditedOne) {
    ASSERT_TRUE(openWith(adaFile(2, {"i=1,c=4", "i=2,c=4"})));
    // The database takes ownership of the observer, so the reference is bound before the move and
    // may be used only while db keeps it.
    auto owned = std::make_unique<RecordingObserver>();
    RecordingObserver& journal = *owned;
    db->setWriteBackObserver(std::move(owned));
    // Another station saves while this one edits item 1: the write-back reloads.
    TMiniDB second;
    ASSERT_TRUE(second.openDB(dir.path(), QStringLiteral("Client"), "Clavora"));
    ASSERT_EQ(second.newNamedItem(rcDoor, "Other", ""), 3);
    ASSERT_TRUE(second.flushCacheAndSaveDB());
    db->setItemField(1, "n", "Mine");

    const int64_t id = db->newItem(rcKey);
    EXPECT_EQ(id, 4) << "the ID counts on from the file as reloaded";
    // The write-back of item 1 saved: the file holds no line of the new item yet.
    ASSERT_EQ(journal.calls.size(), 1u);
    EXPECT_EQ(journal.calls[0].id, 1);
    EXPECT_EQ(saved(1, "n"), encodeStoredValue(QStringLiteral("Mine")));
    EXPECT_TRUE(savedFields(id).isEmpty());
    // LastID stays 3 in the file although ID 4 is given out: the new item and the raised LastID
    // exist only in memory until the flush below.
    EXPECT_TRUE(bytes().contains("\r\nLastID=3\r\n"));
    EXPECT_EQ(db->getItemClass(id), rcKey) << "the reload did not drop the new item";
    EXPECT_EQ(db->getItemName(3), "Other");

    EXPECT_TRUE(db->flushCacheAndSaveDB());
    EXPECT_EQ(journal.calls.back().line, savedLine(id)) << "its first saved line is journaled";
}

// Name builder for the tests. The fields arrive in stored form, so the value behind "n=" has to be
// decoded; a key such as "n2" does not match, as the "=" must follow the n directly.
QByteArray keyName(TMiniDB&, int64_t, const QByteArrayList& fields, int) {
    for (const QByteArray& f : fields)
        if (f.startsWith("n=")) return "Key " + decodeStoredValue(f.mid(2));
    return "Key";
}

TEST_F(MiniDBItems, AnItemGivenAnotherClassByCreateItemWithIDShowsItsNewName) {
    db->setNameBuilder(rcKey, keyName);
    ASSERT_TRUE(openWith(adaFile(2, {"i=1,c=5," + field("n", "Pat")})));
    // Both texts are read before the class changes so that they are cached. Without these reads
    // the test could not tell a refreshed cache from one filled for the first time.
    EXPECT_EQ(db->getCachedName(1), "Pat");
    EXPECT_EQ(db->getCachedText(1, false), "Pat");
    EXPECT_TRUE(db->createItemWithID(1, rcKey));
    EXPECT_EQ(db->getCachedName(1), "Key Pat");
    EXPECT_EQ(db->getCachedText(1, false), "Key Pat");
}

TEST_F(MiniDBItems, DeletingUnlinksAndMarksButKeepsKeyCopyLinks) {
    // The number in a link field matches the class of the items it lists: l5=3 in item 1 points to
    // item 3 of class 5, and l4=1 there points back. Item 4 of class 66 is linked with item 3
    // through l66 and l5 in the same way.
    ASSERT_TRUE(
        openWith(adaFile(4, {"i=1,c=4,l5=3", "i=3,c=5,l4=1,l66=4," + field("n", "Pat"), "i=4,c=66,l5=3"})));
    const int before = saves();
    EXPECT_TRUE(db->deleteItem(3));
    // Unlinking item 1 and marking item 3 go to the file in one save.
    EXPECT_EQ(saves(), before + 1);
    EXPECT_EQ(saved(1, "l5"), "");
    EXPECT_EQ(saved(4, "l5"), "3") << "identified copies keep their holder";
    EXPECT_EQ(saved(3, "l66"), "4");
    EXPECT_EQ(saved(3, "v"), "0");
    EXPECT_FALSE(db->isItemActive(3));
    EXPECT_EQ(db->getItemName(3), "Pat") << "the fields stay";
    // ID 0 counts as nothing to delete and succeeds, while ID 2 lies within LastID but has no line
    // and fails.
    EXPECT_TRUE(db->deleteItem(0));
    EXPECT_FALSE(db->deleteItem(2)) << "no such item";

    db->deleteItemField(3, "v");
    db->releaseCurrentItem();
    EXPECT_TRUE(db->isItemActive(3)) << "deleting can be undone";
}

TEST_F(MiniDBItems, ErasingLeavesATombstoneAndTheIDIsNeverGivenAgain) {
    ASSERT_TRUE(
        openWith(adaFile(4, {"i=1,c=4,l5=3", "i=3,c=5,l4=1,l66=4," + field("n", "Pat"), "i=4,c=66,l5=3"})));
    db->setActingUserID(7);
    // Fills the name cache, so that the empty name expected after erasing shows the cached entry
    // was dropped.
    EXPECT_EQ(db->getCachedName(3), "Pat");
    EXPECT_TRUE(db->eraseItem(3));
    // Worked out after the erase, which matches only because the fixture's clock stands still
    // until advanceMs moves it.
    const QByteArray utc = FloatToBase32(platform::toDateTimeValue(clock.utcNow()));
    // The whole line is replaced: name and links are gone, co holds the former class 5, and ui the
    // acting user.
    EXPECT_EQ(savedLine(3), "i=3,c=99,v=0,co=5,utc=" + utc + ",ui=7");
    EXPECT_EQ(saved(1, "l5"), "");
    EXPECT_EQ(saved(4, "l5"), "") << "erasing removes key-copy links too";
    EXPECT_EQ(db->classOfItem(3), rcErased);
    EXPECT_FALSE(db->isItemActive(3));
    EXPECT_EQ(db->getCachedName(3), "");
    EXPECT_EQ(db->getCachedText(3, false), "");
    EXPECT_EQ(db->newItem(rcPerson), 5);

    // Erasing a tombstone again keeps its former class, time and user.
    clock.advanceMs(3600 * 1000);
    // Another user and a later time make a rewritten tombstone visible: it would carry ui=8, a new
    // utc, or co=99 in place of co=5.
    db->setActingUserID(8);
    EXPECT_TRUE(db->eraseItem(3));
    EXPECT_TRUE(db->flushCacheAndSaveDB());
    EXPECT_EQ(savedLine(3), "i=3,c=99,v=0,co=5,utc=" + utc + ",ui=7");
    EXPECT_TRUE(db->eraseItem(0));
    EXPECT_FALSE(db->eraseItem(2));
}

TEST_F(MiniDBItems, PurgingErasesDeletedItemsOnceAndLeavesTombstonesAsTheyAre) {
    // Its utc and ui differ from what a purge would write now, so an unchanged line proves it was
    // left alone. It also carries v=0, hence the deleted mark alone cannot decide what is purged.
    const QByteArray tombstone = "i=3,c=99,v=0,co=5,utc=ABC,ui=2";
    ASSERT_TRUE(
        openWith(adaFile(4, {"i=1,c=4", "i=2,c=4,v=0," + field("n", "Old"), tombstone, "i=4,c=5,v=0"})));
    db->setActingUserID(9);
    const int before = saves();
    // Items 2 and 4 count; the tombstone 3 does not.
    EXPECT_EQ(db->purgeDeletedItems(true), 2);
    EXPECT_EQ(saves(), before + 1) << "written once, at the end";
    const QByteArray utc = FloatToBase32(platform::toDateTimeValue(clock.utcNow()));
    EXPECT_EQ(savedLine(2), "i=2,c=99,v=0,co=4,utc=" + utc + ",ui=9");
    EXPECT_EQ(savedLine(3), tombstone);
    EXPECT_EQ(savedLine(4), "i=4,c=99,v=0,co=5,utc=" + utc + ",ui=9");
    EXPECT_EQ(savedLine(1), "i=1,c=4");
    EXPECT_TRUE(db->saveAfterWriteBack());
    EXPECT_TRUE(db->itemsLock()->ownEntry().isEmpty());
    EXPECT_FALSE(db->isDBFileLocked());

    const QByteArray file = bytes();
    EXPECT_EQ(db->purgeDeletedItems(true), 0) << "tombstones are not erased again";
    EXPECT_EQ(bytes(), file);
    EXPECT_TRUE(shown.requests.empty());
}

TEST_F(MiniDBItems, PurgingWhileAnotherStationEditsShowsThatStation) {
    ASSERT_TRUE(openWith(adaFile(2, {"i=1,c=4", "i=2,c=4,v=0"})));
    // The reserved item 1 is not the one to be purged, yet the purge is refused as a whole.
    otherStationReserves({"1"});
    const QByteArray file = bytes();
    EXPECT_EQ(db->purgeDeletedItems(true), 0);
    EXPECT_TRUE(shown.requests.empty()) << "silent";
    EXPECT_EQ(db->purgeDeletedItems(false), 0);
    ASSERT_EQ(shown.requests.size(), 1u);
    EXPECT_EQ(lastMessage(), MiniDBUnit::GetText(20) + '\r' + MiniDBUnit::GetTextFmt(19, QStringLiteral("bernd@pc2")));
    EXPECT_EQ(bytes(), file);
    EXPECT_FALSE(db->isDBFileLocked());
    EXPECT_EQ(db->itemsLock()->allCount(), 0);
}

TEST_F(MiniDBItems, DuplicatingCopiesTheRecordWithoutItsIdentity) {
    // Item 1 has fields of each kind: some are left out of the copy (bc, GUID, extID, own), some
    // are set anew (cnt, cd), some are kept (total, ks). Its links to the door are copied, those
    // to the person and to item 4 are not.
    ASSERT_TRUE(openWith(
        adaFile(5, {"i=1,c=4," + field("n", "Main") + "," + field("bc", "123") + "," +
                        field("GUID", "0001.AB") + "," + field("extID", "E1") + "," + field("own", "x") +
                        "," + field("cnt", "3") + "," + field("total", "5") + "," + field("ks", "7") + "," +
                        field("cd", "2020-01-01 00:00:00") + ",l3=2,l5=3,l10=4",
                    "i=2,c=3,l4=1,l6=5", "i=3,c=5,l4=1", "i=4,c=14,l11=1",
                    "i=5,c=6," + field("n", "Cyl") + ",l3=2"})));
    db->setActingUserID(4);
    // The second argument adds the copy suffix to the name, the third takes a cylinder's doors
    // along. The doors of a key are copied even with false.
    const int64_t copy = db->duplicateItem(1, true, false);
    ASSERT_EQ(copy, 6);
    EXPECT_EQ(db->getItemName(copy), "Main *Kopie*");
    EXPECT_EQ(db->getCachedName(copy), "Main *Kopie*");
    for (const char* gone : {"bc", "GUID", "extID", "own", "l5", "l10", "l11"})
        EXPECT_EQ(saved(copy, gone), "(absent)") << gone;
    EXPECT_EQ(db->getItemField(copy, "cnt"), "5") << "the count starts at the total";
    EXPECT_EQ(db->getItemField(copy, "total"), "5");
    EXPECT_EQ(db->getItemKeySystem(copy), 7);
    EXPECT_EQ(db->getItemField(copy, "cd"),
              clock.utcNow().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")).toLatin1())
        << "the copy's own creation comes first";
    EXPECT_EQ(db->getItemField(copy, "cu"), "4");
    EXPECT_EQ(saved(copy, "l3"), "2");
    EXPECT_EQ(saved(2, "l4"), "1;6") << "links are copied both ways";
    EXPECT_EQ(saved(3, "l4"), "1") << "persons stay with the original";
    EXPECT_EQ(saved(4, "l11"), "1");
    EXPECT_EQ(db->getItemName(1), "Main");
    EXPECT_FALSE(db->isDBFileLocked());
    EXPECT_TRUE(db->itemsLock()->ownEntry().isEmpty());

    // A cylinder's doors only when asked.
    const int64_t plain = db->duplicateItem(5, false, false);
    EXPECT_EQ(db->getItemName(plain), "Cyl");
    EXPECT_EQ(saved(plain, "l3"), "(absent)");
    const int64_t withDoors = db->duplicateItem(5, false, true);
    EXPECT_EQ(saved(withDoors, "l3"), "2");
    // The first copy was made without doors, so its ID is missing from the list between 5 and the
    // second copy.
    EXPECT_EQ(saved(2, "l6"), "5;" + QByteArray::number(withDoors));

    EXPECT_EQ(db->duplicateItem(0, true, false), 0);
    EXPECT_EQ(db->duplicateItem(99, true, false), 0);
}

TEST_F(MiniDBItems, ADuplicateRefusedByAReservationMakesNoItem) {
    ASSERT_TRUE(openWith(adaFile(2, {"i=1,c=4,l3=2", "i=2,c=3,l4=1"})));
    // Copying item 1 would have to add a back link to door 2, so the reservation of item 2 is
    // enough to refuse the duplicate. LastID stays 2: no ID is used up.
    otherStationReserves({"2"});
    const QByteArray file = bytes();
    EXPECT_EQ(db->duplicateItem(1, true, false), 0);
    EXPECT_EQ(db->lastID(), 2);
    EXPECT_EQ(bytes(), file);
    EXPECT_FALSE(db->isDBFileLocked());
}

TEST_F(MiniDBItems, CopyingLinksAndCountsNeedsTheSameKeySystem) {
    ASSERT_TRUE(openWith(
        adaFile(7, {"i=1,c=4," + field("ks", "7") + "," + field("total", "4") + ",l3=5,l6=6,l7=7,l5=8",
                    "i=2,c=4," + field("ks", "8"), "i=3,c=4," + field("cnt", "2"), "i=5,c=3,l4=1",
                    "i=6,c=6,l4=1", "i=7,c=7,l4=1"})));
    const QByteArray file = bytes();
    // Key systems 7 and 8 differ, so nothing is written. Item 3 below has none and takes over 7
    // from the source.
    EXPECT_FALSE(db->copyLinksAndCounts(1, 2));
    EXPECT_EQ(bytes(), file);
    EXPECT_FALSE(db->copyLinksAndCounts(1, 1));

    EXPECT_TRUE(db->copyLinksAndCounts(1, 3));
    EXPECT_EQ(db->getItemKeySystem(3), 7);
    EXPECT_EQ(db->getItemField(3, "total"), "4");
    // The 4 of the source's total is added to the 2 already there, giving 6.
    EXPECT_EQ(db->getItemField(3, "cnt"), "6");
    EXPECT_EQ(saved(3, "l3"), "5");
    EXPECT_EQ(saved(3, "l6"), "6");
    EXPECT_EQ(saved(3, "l7"), "7");
    // Links to persons are not among those copied.
    EXPECT_EQ(saved(3, "l5"), "(absent)");
    EXPECT_EQ(saved(5, "l4"), "1;3");
    EXPECT_EQ(saved(7, "l4"), "1;3");
}

TEST_F(MiniDBItems, GUIDsFindAndImportItems) {
    ASSERT_TRUE(openWith(adaFile(3, {"i=1,c=4," + field("GUID", "0001.AB"), "i=2,c=5," + field("GUID", "X-2"),
                                     "i=3,c=4," + field("GUID", "0002.FF") + ",l3=1"})));
    // Class 0 accepts an item of whatever class. "X-2" with class 4 finds nothing because item 2
    // has class 5. "0002.FF" leads to item 2 first, whose GUID differs, so the search has to go on
    // to item 3.
    const struct {
        QByteArray guid;
        int cls;
        int64_t id;
    } cases[] = {
        {"0001.AB", 5, 1}, // through the ID before the dot, whatever the class
        {"X-2", 0, 2},     {"X-2", 4, 0},     {"0002.FF", 4, 3}, // the ID before the dot is another's
        {"", 0, 0},        {"nowhere", 0, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(db->findItemByGUID(c.guid, c.cls), c.id) << c.guid.constData();

    // The ID and GUID among the fields must lose against LastID + 1 = 4 and the GUID passed to the
    // call.
    TStringList fields;
    fields.add("i=99");
    fields.add(field("n", "Imported"));
    fields.add("l3=1");
    fields.add(field("GUID", "other"));
    const int64_t id = db->importItemByGUID(rcKey, "NEW-1", fields);
    EXPECT_EQ(id, 4);
    EXPECT_EQ(db->getItemName(id), "Imported");
    EXPECT_EQ(db->getItemField(id, "GUID"), "NEW-1");
    EXPECT_EQ(saved(id, "l3"), "(absent)") << "links do not come from outside";

    TStringList again;
    again.add(field("n", "Renamed"));
    // The GUID is known now, so the import updates item 4 instead of making a fifth.
    EXPECT_EQ(db->importItemByGUID(rcKey, "NEW-1", again), id);
    EXPECT_EQ(db->getItemName(id), "Renamed");
    EXPECT_EQ(db->lastID(), 4);

    // Replacing keeps the identity and the links.
    TStringList replacement;
    replacement.add(field("n", "Three"));
    // A class in the replacement is ignored: the saved line below still has c=4.
    replacement.add("c=5");
    EXPECT_TRUE(db->replaceItemFields(replacement, 3));
    EXPECT_EQ(savedLine(3), "i=3,c=4," + field("GUID", "0002.FF") + "," + field("n", "Three") + ",l3=1");
    EXPECT_EQ(db->getCachedName(3), "Three");
    EXPECT_FALSE(db->replaceItemFields(replacement, 9));
    EXPECT_FALSE(db->isDBFileLocked());
    EXPECT_TRUE(db->itemsLock()->ownEntry().isEmpty());
}

} // namespace
