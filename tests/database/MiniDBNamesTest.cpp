/*
 * These tests cover how items are named, listed and found. Loading a database fills a name and a
 * text for each item, either from the plain "n" field or from a builder function registered for
 * the item's class; changes to the name or class refresh the entries, while changes to other
 * fields wait for an explicit refresh. The later tests read the same index by class, by name and
 * by field, and check how deleted items, gaps in the IDs and odd input are treated. Test data is
 * made by item() and file(), and reloads are provoked by rewriting the file with a later time.
 */
#include "database/AccessProtectUnit.h"
#include "database/ItemListUnit.h"
#include "database/ItemLockUnit.h"
#include "database/MiniDBUnit.h"
#include "foundation/BasicsUnit.h"
#include "foundation/SLUnit.h"
#include "platform/Clock.h"
#include "platform/FileStamp.h"
#include "platform/MessagePump.h"
#include "platform/Presenter.h"
#include "support/TestSupport.h"

#include "MiniDBTestFixture.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <vector>

using namespace clavora;
using namespace clavora::platform;

namespace {

// One item line in stored form: "i" and "c" raw, the other fields encoded.
QByteArray item(int64_t id, int cls, std::initializer_list<std::pair<const char*, QString>> fields = {},
                bool deleted = false) {
    // The ID and class are written as plain digits, the extra fields in encoded form. A link field
    // therefore cannot go through the list and is appended by the caller instead.
    QByteArrayList parts{"i=" + QByteArray::number(id), "c=" + QByteArray::number(cls)};
    // "v=0" is what marks an item as deleted; an active item gets no "v" field at all.
    if (deleted) parts.append("v=0");
    for (const auto& [key, value] : fields) parts.append(QByteArray(key) + '=' + encodeStoredValue(value));
    return fieldsToCommaText(parts);
}

// The header takes five lines, which the line count in ReserveCapacityKeepsLengths relies on.
// LastID stays 0 whatever the items are, so the next free ID has to come from the records
// themselves.
QByteArray file(std::initializer_list<QByteArray> items) {
    QByteArray out = "\x01\r\nLastID=0\r\nFileTitle=\r\nAppName=Clavora\r\nAppOptions=\r\n";
    for (const QByteArray& l : items) out += l + "\r\n";
    return out;
}

// The "=" belongs to the prefix, so asking for "n" does not pick up "n2". A missing field and an
// empty one both give an empty result.
QByteArray storedField(const QByteArrayList& fields, const char* key) {
    const QByteArray prefix = QByteArray(key) + '=';
    for (const QByteArray& f : fields)
        if (f.startsWith(prefix)) return decodeStoredValue(f.mid(prefix.size()));
    return QByteArray();
}

// Name with the second name in brackets.
QByteArray nameWithSecond(TMiniDB&, int64_t, const QByteArrayList& fields, int) {
    const QByteArray n = storedField(fields, "n");
    const QByteArray n2 = storedField(fields, "n2");
    return n2.isEmpty() ? n : n + " [" + n2 + "]";
}

// Display name, the mode's character, the cached name of the first building link.
QByteArray doorWithBuilding(TMiniDB& db, int64_t id, const QByteArrayList& fields, uint8_t mode) {
    QByteArray building;
    // Link fields are raw, so the digits are read straight after the three characters "l2=". Of
    // "1;7" only the 1 is used; a door without the field keeps an empty building name.
    for (const QByteArray& f : fields)
        if (f.startsWith("l2=")) building = db.getCachedName(f.mid(3).split(';').front().toLongLong());
    // The text is put together from cached names, here also that of another item, so names have to
    // be in place before texts are built. The mode character separates the parts: a tab in cached
    // texts, or whatever buildItemText was given.
    return db.getCachedName(id) + char(mode) + building;
}

// A door without a floor still ends in the separator, which is why texts such as "B" plus a tab
// are expected below.
QByteArray doorWithFloor(TMiniDB& db, int64_t id, const QByteArrayList& fields, uint8_t mode) {
    return db.getCachedName(id) + char(mode) + storedField(fields, "flr");
}

std::vector<int64_t> ids(const TItemList& list) {
    return std::vector<int64_t>(list.begin(), list.end());
}

class MiniDBNames : public test::MiniDBTestBase {
protected:
    QString path() const { return dir.filePath(QStringLiteral("Client.ada")); }
    bool openWith(const QByteArray& data) {
        return test::writeAll(path(), data) && db->openDB(dir.path(), QStringLiteral("Client"), "Clavora");
    }
    // Another station's save: new content with a later last-write time.
    void rewrite(const QByteArray& data) {
        // The new time is set two seconds past the old one because two writes in quick succession
        // could otherwise carry the same stamp, and the reload would have no change to notice.
        const FileStamp before = fileStamp(path());
        ASSERT_TRUE(test::writeAll(path(), data));
        setModificationTimeNs(path(), before.mtimeNs + 2000000000LL);
    }
};

// A building (1), keys (2, 3 deleted), a door linked to the building (4), a person without
// a name (5).
QByteArray sample() {
    // The tests count on these IDs: 5 is the highest, key 3 is deleted, and ",l2=1" is appended as
    // raw text to tie door 4 to building 1.
    return file({item(1, rcBuilding, {{"n", "Nord"}, {"n2", "A"}}), item(2, rcKey, {{"n", "Main"}}),
                 item(3, rcKey, {{"n", "Old"}}, true), item(4, rcDoor, {{"n", "Tür 1"}}) + ",l2=1",
                 item(5, rcPerson)});
}

// ---------------------------------------------------------------------------------------------
// Caches

TEST_F(MiniDBNames, NamesAndTextsFromBuildersOrTheNameField) {
    // Registered before opening, so the load already uses both builders.
    db->setNameBuilder(rcBuilding, nameWithSecond);
    db->setTextBuilder(rcDoor, doorWithBuilding);
    ASSERT_TRUE(openWith(sample()));

    EXPECT_EQ(db->getCachedName(1), "Nord [A]");
    EXPECT_EQ(db->getCachedName(4), "Tür 1");
    EXPECT_EQ(db->getCachedName(3), "Old") << "deleted items keep their names";
    EXPECT_EQ(db->getCachedNameIfActive(3), "");
    EXPECT_EQ(db->getCachedNameIfActive(2), "Main");
    // The door's text contains the building's name as its own builder made it, second name
    // included.
    EXPECT_EQ(db->getCachedText(4, false), "Tür 1\tNord [A]");
    EXPECT_EQ(db->getCachedText(2, false), "Main") << "without text builder the text is the name";
    EXPECT_EQ(db->getCachedText(3, true), "");
    EXPECT_EQ(db->getCachedText(3, false), "Old");
    // Built with the character passed in, so "(" stands where the cached text has a tab.
    EXPECT_EQ(db->buildItemText(4, true, '('), "Tür 1(Nord [A]");
    EXPECT_EQ(db->buildItemText(3, true, '('), "");
    // Zero, a negative ID, the first ID past the end and one far beyond it must all give empty
    // results rather than reach outside the caches.
    for (const int64_t id : {int64_t(0), int64_t(-1), int64_t(6), int64_t(1000)}) {
        EXPECT_EQ(db->getCachedName(id), "") << id;
        EXPECT_EQ(db->getCachedText(id, false), "") << id;
        EXPECT_EQ(db->buildItemText(id, false, 9), "") << id;
    }
    // An item made without a name.
    const int64_t made = db->newItem(rcKey);
    EXPECT_EQ(db->getCachedName(made), "");
    EXPECT_EQ(db->getCachedText(made, false), "");
    EXPECT_EQ(db->getCachedText(5, false), "");
}

// The load fills both caches; later field changes show only where the caller refreshes the
// entries, and a new item stays without name and text until it is named or refreshed.
TEST_F(MiniDBNames, LoadFillsBothCachesAndNewItemsStayEmpty) {
    db->setTextBuilder(rcDoor, doorWithFloor);
    ASSERT_TRUE(openWith(sample()));
    db->setItemField(4, "flr", "EG");
    EXPECT_EQ(db->getCachedText(4, false), "Tür 1\t") << "the text of the load stays";
    db->updateTextCacheEntry(4);
    EXPECT_EQ(db->getCachedText(4, false), "Tür 1\tEG");

    // A new door has neither name nor text, not even the separator its builder would add. Only the
    // explicit refresh runs the builder, giving the empty name, a tab and "OG".
    const int64_t made = db->newItem(rcDoor);
    db->setItemField(made, "flr", "OG");
    EXPECT_EQ(db->getCachedName(made), "");
    EXPECT_EQ(db->getCachedText(made, false), "") << "never refreshed";
    db->updateTextCacheEntry(made);
    EXPECT_EQ(db->getCachedText(made, false), "\tOG");

    // A later load builds the texts again from what the file holds.
    EXPECT_TRUE(db->flushCacheAndSaveDB());
    // The same bytes with a later time: the reload sees a changed file, while the contents must be
    // those just saved. This is why the edits are flushed first.
    rewrite(test::readAll(path()));
    EXPECT_EQ(db->reloadDB(), rlLoaded);
    EXPECT_EQ(db->getCachedText(4, false), "Tür 1\tEG");
    EXPECT_EQ(db->getCachedText(made, false), "\tOG");
}

// An edit is left pending in item 5 while names, texts and searches run over other items. Had any
// of them loaded its item into the buffer, the current ID would have moved and the edit been
// written back.
TEST_F(MiniDBNames, ReadingNamesLeavesTheEditBufferAlone) {
    ASSERT_TRUE(openWith(sample()));
    db->setItemField(5, "r", "remark");
    ASSERT_TRUE(db->isCurrentChanged());
    const QByteArray before = test::readAll(path());
    EXPECT_EQ(db->getCachedName(2), "Main");
    EXPECT_EQ(db->getCachedText(1, false), "Nord");
    EXPECT_EQ(db->findItemByName(QStringLiteral("main"), rcKey, 0), 2);
    // Class 0 searches all classes.
    EXPECT_EQ(db->findItemByField(0, "n", "Nord", true), 1);
    EXPECT_EQ(db->currentID(), 5);
    EXPECT_TRUE(db->isCurrentChanged());
    EXPECT_EQ(test::readAll(path()), before) << "nothing was written back";
}

TEST_F(MiniDBNames, CachesFollowRenamesClassChangesAndReloads) {
    db->setNameBuilder(rcBuilding, nameWithSecond);
    db->setTextBuilder(rcDoor, doorWithFloor);
    ASSERT_TRUE(openWith(sample()));
    // Fill the entries first so that the refresh is what is tested.
    for (int64_t id = 1; id <= 5; ++id) {
        // Results are ignored; the calls only make sure there are entries that could go stale.
        db->getCachedName(id);
        db->getCachedText(id, false);
    }

    // Renames, still in the buffer and after the write-back.
    db->setItemField(2, "n", "Haupt");
    EXPECT_EQ(db->getCachedName(2), "Haupt");
    // Editing item 1 moves the buffer away from item 2, so the check of item 2 below shows that
    // its new name survives the write-back.
    db->setItemField(1, "n2", "B");
    EXPECT_EQ(db->getCachedName(1), "Nord [B]");
    EXPECT_EQ(db->getCachedName(2), "Haupt");
    db->deleteItemField(1, "n2");
    EXPECT_EQ(db->getCachedName(1), "Nord");
    db->setItemField(4, "n", "Tür 2");
    // The name is part of the text, so a rename refreshes the text as well, without a call from
    // the test.
    EXPECT_EQ(db->getCachedText(4, false), "Tür 2\t");
    EXPECT_TRUE(db->flushCacheAndSaveDB());
    EXPECT_EQ(db->getCachedName(2), "Haupt");

    // Other fields leave the entries as they are until the caller refreshes them.
    db->setItemField(4, "flr", "EG");
    EXPECT_EQ(db->getCachedText(4, false), "Tür 2\t");
    db->updateTextCacheEntry(4);
    EXPECT_EQ(db->getCachedText(4, false), "Tür 2\tEG");

    // A new class brings its own builder.
    db->setItemField(2, "n2", "X");
    // The "n2" set on a key had no effect on its name. As class 2 the item is a building, whose
    // builder adds the brackets at once.
    db->setItemField(2, "c", "2");
    EXPECT_EQ(db->getCachedName(2), "Haupt [X]");
    EXPECT_TRUE(db->flushCacheAndSaveDB());

    // Another station renames the building; a reload brings the new name and text.
    rewrite(file({item(1, rcBuilding, {{"n", "Süd"}}), item(2, rcKey, {{"n", "Main"}}),
                  item(4, rcDoor, {{"n", "Tür 1"}, {"flr", "OG"}})}));
    EXPECT_EQ(db->reloadDB(), rlLoaded);
    EXPECT_EQ(db->getCachedName(1), "Süd");
    EXPECT_EQ(db->getCachedName(2), "Main");
    EXPECT_EQ(db->getCachedText(4, false), "Tür 1\tOG");
    EXPECT_EQ(db->getCachedName(5), "") << "item 5 is gone from the file";

    // An edit kept over a reload keeps showing its name.
    db->setItemField(2, "n", "Edited");
    rewrite(file({item(1, rcBuilding, {{"n", "Süd"}}), item(2, rcKey, {{"n", "Main"}}),
                  item(3, rcKey, {{"n", "New"}})}));
    // The file again says "Main" for item 2, but its edit is still pending and wins, while the
    // untouched item 3 takes its name from the file.
    EXPECT_EQ(db->reloadDB(), rlLoaded);
    EXPECT_EQ(db->getCachedName(2), "Edited");
    EXPECT_EQ(db->getCachedName(3), "New");

    EXPECT_EQ(db->closeDB(), rOk);
    EXPECT_EQ(db->getCachedName(1), "");
}

TEST_F(MiniDBNames, ExplicitEntryUpkeep) {
    db->setNameBuilder(rcBuilding, nameWithSecond);
    ASSERT_TRUE(openWith(sample()));
    // The class and fields passed in decide the result, not the record: item 2 is a key but gets
    // the building's form "X [Y]". The record itself stays as it was.
    db->updateNameCacheEntry(
        2, rcBuilding,
        {"n=" + encodeStoredValue(QStringLiteral("X")), "n2=" + encodeStoredValue(QStringLiteral("Y"))});
    EXPECT_EQ(db->getCachedName(2), "X [Y]");
    db->updateNameCacheEntry(2, rcKey, {"n=" + encodeStoredValue(QStringLiteral("Plain"))});
    EXPECT_EQ(db->getCachedName(2), "Plain");
    // Reading a field makes item 2 the current item, which the refresh in the next call works on.
    // It brings back "Main" from the record over the names set by hand.
    db->getItemField(2, "n");
    db->refreshCurrentItemCaches();
    EXPECT_EQ(db->getCachedName(2), "Main");
    EXPECT_EQ(db->getCachedText(2, false), "Main");
    db->clearCacheEntries(2);
    EXPECT_EQ(db->getCachedName(2), "");
    EXPECT_EQ(db->getCachedText(2, false), "");
    // Texts are built from the cached name and not from the "n" field, so after the clearing there
    // is nothing to show until the name is refreshed too.
    db->updateTextCacheEntry(2);
    EXPECT_EQ(db->getCachedText(2, false), "") << "the text follows the cleared name";
}

TEST_F(MiniDBNames, TextBuildersRecomputeTheirClass) {
    ASSERT_TRUE(openWith(file({item(1, rcDoor, {{"n", "A"}, {"flr", "EG"}}), item(2, rcDoor, {{"n", "B"}}),
                               item(3, rcDoor, {{"n", "C"}, {"flr", "UG"}}, true),
                               item(4, rcCylinder, {{"n", "Z"}, {"flr", "x"}})})));
    const char* const names[] = {"A", "B", "C", "Z"};
    for (int64_t id = 1; id <= 4; ++id) EXPECT_EQ(db->getCachedText(id, false), names[id - 1]);

    // The database is already loaded, so setting a builder has to rebuild the texts of all doors
    // at once, while cylinder 4 keeps its text although it has a floor.
    db->setTextBuilder(rcDoor, doorWithFloor);
    EXPECT_EQ(db->getCachedText(1, false), "A\tEG");
    EXPECT_EQ(db->getCachedText(2, false), "B\t");
    EXPECT_EQ(db->getCachedText(3, false), "C\tUG") << "deleted items included";
    EXPECT_EQ(db->getCachedText(4, false), "Z") << "other classes untouched";

    // Swapping returns the builder that was in use, so that a caller can put it back, and rebuilds
    // the texts like setting does. These doors have no building link, hence the bare separator.
    EXPECT_EQ(db->swapTextBuilder(rcDoor, doorWithBuilding), &doorWithFloor);
    EXPECT_EQ(db->getCachedText(1, false), "A\t");
    // Without a builder the text falls back to the name alone.
    EXPECT_EQ(db->swapTextBuilder(rcDoor, nullptr), &doorWithBuilding);
    EXPECT_EQ(db->getCachedText(1, false), "A");
    EXPECT_EQ(db->textBuilder(rcDoor), nullptr);
    // A class number out of range gives no builder instead of reading past the table.
    EXPECT_EQ(db->textBuilder(300), nullptr);
    db->setTextBuilder(-1, doorWithFloor); // ignored
}

// ---------------------------------------------------------------------------------------------
// Enumeration

TEST_F(MiniDBNames, EnumerationIsAscendingAndCountsByClass) {
    // Lines out of ID order, a gap at 6, deleted items of several classes, a header-less
    // LastID beyond the last item.
    ASSERT_TRUE(openWith(file({item(7, rcKey, {{"n", "K7"}}), item(2, rcKey, {{"n", "K2"}}, true),
                               item(3, rcDoor, {{"n", "D3"}}), item(1, rcKey, {{"n", "K1"}}),
                               item(5, rcKey, {}, true), item(4, rcDoor, {{"n", "D4"}}, true),
                               "i=8,c=x,n=" + encodeStoredValue(QStringLiteral("odd"))})));
    struct Case {
        int cls;
        // Includes the deleted items, always in ascending ID order whatever the order of the lines
        // in the file.
        std::vector<int64_t> all;
        std::vector<int64_t> active;
    };
    // Item 8 has the unreadable class "x" and is therefore listed under class 0. Class 300 is out
    // of range and gives empty lists.
    const Case cases[] = {{rcKey, {1, 2, 5, 7}, {1, 7}},
                          {rcDoor, {3, 4}, {3}},
                          {rcPerson, {}, {}},
                          {0, {8}, {8}},
                          {300, {}, {}}};
    for (const Case& c : cases) {
        TItemList list;
        list.add(99);
        EXPECT_TRUE(db->fillItemsOfClass(c.cls, list));
        EXPECT_EQ(ids(list), c.all) << c.cls;
        EXPECT_EQ(list.capacity(), list.count());
        EXPECT_EQ(ids(*db->newItemListOfClass(c.cls)), c.all) << c.cls;
        EXPECT_TRUE(db->fillActiveItemsOfClass(c.cls, list));
        EXPECT_EQ(ids(list), c.active) << c.cls;
        EXPECT_EQ(db->countActiveItemsOfClass(c.cls), static_cast<int32_t>(c.active.size())) << c.cls;
        // Class 0 is the exception: item 8 is active and listed there, yet the search for a first
        // item gives 0.
        EXPECT_EQ(db->firstActiveItemOfClass(c.cls), c.active.empty() || c.cls == 0 ? 0 : c.active.front());
        if (c.cls <= 255) {
            // The hint is the number of all items of the class, deleted ones included: 4 for the
            // keys, although only 2 are active.
            EXPECT_EQ(db->classCountHint(c.cls), static_cast<int32_t>(c.all.size())) << c.cls;
        }
    }
    EXPECT_EQ(db->classCountHint(rcBuilding), -1) << "never enumerated";
    // Raising works only on a hint that exists: -1 stays -1, whereas the 4 of the keys becomes 5.
    db->raiseClassCountHint(rcBuilding);
    EXPECT_EQ(db->classCountHint(rcBuilding), -1);
    db->raiseClassCountHint(rcKey);
    EXPECT_EQ(db->classCountHint(rcKey), 5);

    TItemList all;
    EXPECT_TRUE(db->fillAllItems(all, false));
    // Item 8 is left out here because its class cannot be read, and 6 because there is no such
    // item.
    EXPECT_EQ(ids(all), (std::vector<int64_t>{1, 2, 3, 4, 5, 7}));
    EXPECT_TRUE(db->fillAllItems(all, true));
    EXPECT_EQ(ids(all), (std::vector<int64_t>{1, 3, 7}));

    TItemList mixed;
    for (const int64_t id : {7, 2, 0, 3, 6, 42, 7}) mixed.add(id);
    // Item 7 stands in the list twice and counts twice, item 3 once; 2 is deleted and 0, 6 and 42
    // do not exist.
    EXPECT_EQ(db->countActiveItemsInList(mixed), 3);

    TStringList names;
    names.add("stale");
    db->fillStringsWithClassNames(names, rcKey);
    ASSERT_EQ(names.count(), 2);
    EXPECT_EQ(names.get(0), "K1");
    // Each string carries the item's ID in its object slot, so a selected name leads back to the
    // item.
    EXPECT_EQ(itemIDFromObject(names.getObject(0)), 1);
    EXPECT_EQ(names.get(1), "K7");
    EXPECT_EQ(itemIDFromObject(names.getObject(1)), 7);

    // Items made later join in ascending order.
    const int64_t made = db->newItem(rcKey);
    // The ID follows the highest one found in the records, 8, and fills neither the gap at 6 nor
    // starts from the header's 0.
    EXPECT_EQ(made, 9);
    TItemList keys;
    db->fillActiveItemsOfClass(rcKey, keys);
    EXPECT_EQ(ids(keys), (std::vector<int64_t>{1, 7, 9}));
    // Setting "v" to "0" through the field deletes the item for the count, leaving keys 1 and 9.
    db->setItemField(7, "v", "0");
    EXPECT_EQ(db->countActiveItemsOfClass(rcKey), 2);
}

TEST_F(MiniDBNames, EmptyIndexGivesEmptyListsAndHintZero) {
    TItemList list;
    list.add(1);
    EXPECT_TRUE(db->fillItemsOfClass(rcKey, list)) << "nothing open";
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(list.capacity(), 0);
    // An enumeration that found nothing leaves 0, which differs from the -1 of a class never
    // enumerated.
    EXPECT_EQ(db->classCountHint(rcKey), 0);
    EXPECT_EQ(db->firstActiveItemOfClass(rcKey), 0);
    EXPECT_EQ(db->getCachedName(1), "");

    // No data file was written by this test, and opening must still succeed and give an empty
    // index.
    ASSERT_TRUE(db->openDB(dir.path(), QStringLiteral("Client"), "Clavora"));
    EXPECT_TRUE(db->fillActiveItemsOfClass(rcDoor, list));
    EXPECT_EQ(list.capacity(), 0);
    EXPECT_EQ(db->classCountHint(rcDoor), 0);
}

TEST_F(MiniDBNames, ReserveCapacityKeepsLengths) {
    ASSERT_TRUE(openWith(sample()));
    EXPECT_EQ(db->getCachedName(2), "Main");
    const int32_t size = db->indexSize();
    db->reserveCapacity(1000);
    // A smaller request than before must neither shrink the storage nor cut off entries.
    db->reserveCapacity(3);
    EXPECT_EQ(db->indexSize(), size);
    // Five header lines and five items; reserved room does not count as lines.
    EXPECT_EQ(db->lines().count(), 10);
    // Inside the bracket the 200 new items are not saved one by one.
    db->beginUpdate();
    for (int i = 0; i < 200; ++i) db->newItem(rcKey);
    db->endUpdate();
    EXPECT_EQ(db->lastID(), 205);
    EXPECT_EQ(db->getCachedName(2), "Main");
    EXPECT_EQ(db->getCachedName(205), "");
    // The 200 new keys and key 2; key 3 is deleted.
    EXPECT_EQ(db->countActiveItemsOfClass(rcKey), 201);
}

// ---------------------------------------------------------------------------------------------
// Finding items

TEST_F(MiniDBNames, FindItemByName) {
    // Items 3 and 4 differ only in case, so the lowest ID wins unless it is excluded. Only the
    // searched name is trimmed, which leaves " Pad " out of reach of any search.
    ASSERT_TRUE(openWith(file({item(1, rcKey, {{"n", "MAIN"}}, true), item(2, rcDoor, {{"n", "Main"}}),
                               item(3, rcKey, {{"n", "MAIN"}}), item(4, rcKey, {{"n", "main"}}),
                               item(5, rcKey, {{"n", "Tür"}}), item(6, rcKey, {{"n", " Pad "}})})));
    struct Case {
        const char* name;
        int cls;
        // An ID the search passes over, with 0 passing over none.
        int64_t excluded;
        int64_t expected;
    };
    const Case cases[] = {
        {" Main ", rcKey, 0, 3},  // trimmed, upper case, the deleted item 1 skipped
        {"Main", rcKey, 3, 4},    // the excluded ID skipped
        {"main", rcDoor, 0, 2},   // by class
        {"TÜR", rcKey, 0, 5},     // beyond ASCII
        {"Pad", rcKey, 0, 0},     // the stored name is compared as it is
        {"Mai", rcKey, 0, 0},     //
        {"Main", rcPerson, 0, 0}, //
    };
    for (const Case& c : cases)
        EXPECT_EQ(db->findItemByName(QString::fromUtf8(c.name), c.cls, c.excluded), c.expected) << c.name;
}

TEST_F(MiniDBNames, FindItemByFieldAndInList) {
    ASSERT_TRUE(openWith(file({item(1, rcKey, {{"bc", "abc"}}, true), item(2, rcDoor, {{"bc", "Abc"}}),
                               item(3, rcKey, {{"bc", "ABC"}}), item(4, rcKey, {{"bc", "straße"}}),
                               item(5, rcKey, {{"bc", "abc"}})})));
    struct Case {
        int cls;
        const char* value;
        bool exact;
        int64_t expected;
    };
    // Exact search compares case, so "abc" skips 2 and 3 and the deleted 1 and finds 5; the loose
    // search stops at 2. Loose comparison also goes beyond single letters, as "STRASSE" matches
    // "straße".
    const Case cases[] = {{0, "abc", true, 5},     {0, "abc", false, 2},         {rcKey, "abc", false, 3},
                          {rcKey, "ABC", true, 3}, {rcKey, "STRASSE", false, 4}, {rcKey, "Straße", true, 0},
                          {rcDoor, "x", false, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(db->findItemByField(c.cls, "bc", c.value, c.exact), c.expected) << c.value << c.exact;

    TItemList list;
    // The list is searched in its own order, and the ID 0 at its start must be passed over without
    // ending the search.
    for (const int64_t id : {0, 4, 1, 3}) list.add(id);
    EXPECT_EQ(db->findItemInListByField(list, "bc", "abc"), 1) << "deleted items count in lists";
    EXPECT_EQ(db->findItemInListByField(list, "bc", "ABC"), 3);
    // Item 2 holds exactly this value but is not in the list, so nothing is found.
    EXPECT_EQ(db->findItemInListByField(list, "bc", "Abc"), 0);
    // The 4 searched for is the class of the keys. Items 1 and 3 are keys too, but item 4 comes
    // first in the list.
    EXPECT_EQ(db->findItemInListByField(list, "c", "4"), 4) << "raw fields are read raw";
}

TEST_F(MiniDBNames, ItemNamesText) {
    ASSERT_TRUE(openWith(
        file({item(1, rcKey, {{"n", "n1"}}), item(2, rcKey), item(3, rcKey, {{"n", "n2"}}),
              item(4, rcKey, {{"n", "n3"}}), item(5, rcKey, {{"n", "n4"}}), item(6, rcKey, {{"n", "n5"}})})));
    // Item 2 has no name and takes up no place in the text.
    TItemList list;
    for (int64_t id = 1; id <= 6; ++id) list.add(id);
    // The limit is passed by one: 2 lets three names through before the dots, and 0 lets one
    // through. With 4 all five names fit, so no dots follow.
    EXPECT_EQ(db->getItemNamesText(list, 2), "\rn1\rn2\rn3\r...");
    EXPECT_EQ(db->getItemNamesText(list, 4), "\rn1\rn2\rn3\rn4\rn5");
    EXPECT_EQ(db->getItemNamesText(list, 0), "\rn1\r...");
    EXPECT_EQ(db->getItemNamesText(TItemList(), 2), "");
}

TEST_F(MiniDBNames, DuplicateOutsideIdentifiers) {
    ASSERT_TRUE(openWith(file(
        {item(1, rcKey, {{"n", "A"}, {"extID", "X1"}}), item(2, rcKey, {{"n", "B"}}),
         item(3, rcDoor, {{"n", "C"}, {"extID", "X2"}}, true), item(4, rcKey, {{"n", "D"}, {"extID", "X1"}}),
         item(5, rcKey, {{"n", "E"}, {"extID", "X2"}}), item(6, rcKey, {{"n", "F"}, {"extID", "X1"}})})));
    // Each later holder is reported against the first one, so F is paired with A and not with D.
    // Deleted items and other classes count as well: key E clashes with the deleted door C. Item B
    // has no identifier and is not reported.
    EXPECT_EQ(db->reportDuplicateExtIDs(), "Ext.ID. X1 :   D  <=>  A\r"
                                           "Ext.ID. X2 :   E  <=>  C\r"
                                           "Ext.ID. X1 :   F  <=>  A\r");
}

} // namespace
