/*
 * Tests two tools that rewrite many records in one run: moveKeySystem changes the key system
 * number in the "ks" field, and assignKeysToCabinet changes which cabinet keys are linked to. Each
 * test builds its own records and saves them, then runs the tool through the shared hooks and
 * compares status, count, fields and links. The runs within one test build on each other, so a
 * later count depends on what the earlier runs left behind.
 */
#include "admin/KsToolUnit.h"
#include "admin/AdminToolFixture.h"

#include "database/ItemListUnit.h"
#include "domain/UnitCV100Globals.h"

namespace clavora::test {
namespace {

using namespace KsToolUnit;

class KsToolTest : public AdminToolFixture {
protected:
    QByteArray ks(int64_t id) { return db().getItemField(id, "ks"); }
    int64_t cabinetOf(int64_t key) { return db().getFirstLinkedItem(key, rcKeyCabinet); }
    // Reads the link from the cabinet's side, while cabinetOf reads it from the key's; a link
    // removed on one side only shows up as a mismatch between the two.
    std::vector<int64_t> keysIn(int64_t cabinet) {
        TItemList list;
        db().getItemLinks(cabinet, rcKey, list);
        return {list.begin(), list.end()};
    }
};

TEST_F(KsToolTest, MovingAKeySystemTouchesBuildingsDoorsKeysCylindersAndGroupsOnly) {
    const int64_t building = item(rcBuilding, {{"n", "Haus"}, {"ks", "1"}});
    const int64_t door = item(rcDoor, {{"n", "T"}, {"ks", "1"}});
    const int64_t key = item(rcKey, {{"n", "K"}, {"ks", "1"}});
    const int64_t cyl = item(rcCylinder, {{"n", "Z"}, {"ks", "1"}});
    const int64_t group = item(rcGroup, {{"n", "G"}, {"ks", "1"}});
    const int64_t person = item(rcPerson, {{"n", "P"}, {"ks", "1"}});
    const int64_t cabinet = item(rcKeyCabinet, {{"n", "S"}, {"ks", "1"}});
    const int64_t bunch = item(rcKeyBunch, {{"n", "B"}, {"ks", "1"}});
    const int64_t gone = item(rcKey, {{"n", "Weg"}, {"ks", "1"}});
    const int64_t other = item(rcKey, {{"n", "Anders"}, {"ks", "2"}});
    const int64_t none = item(rcDoor, {{"n", "Ohne"}});
    // The record stays readable after deletion, so its old "ks" can still be checked below.
    ASSERT_TRUE(db().deleteItem(gone));
    ASSERT_TRUE(db().saveDB());

    yes();
    const TToolResult r = moveKeySystem(1, 3, hooks);
    EXPECT_EQ(r.status, TToolStatus::Done);
    // Five of the eleven records: the deleted key, the person, the cabinet and the bunch also
    // carry "1" but are left out, "Anders" has "2" and "Ohne" has no number.
    EXPECT_EQ(r.count, 5);
    EXPECT_EQ(shown.requests.front().message, ksToolText(4));
    for (const int64_t id : {building, door, key, cyl, group}) EXPECT_EQ(savedField(id, "ks"), QByteArray("3")) << id;
    for (const int64_t id : {person, cabinet, bunch, gone}) EXPECT_EQ(ks(id), QByteArray("1")) << id;
    EXPECT_EQ(ks(other), QByteArray("2"));
    // The test does not save after the run, so an unmodified database means the tool saved its own
    // changes.
    EXPECT_FALSE(db().isModified());

    // "-" as the old key system takes the records without one; "-" as the new one empties it.
    yes();
    // 0 stands for "no key system"; only the door "Ohne" lacks the field, hence 1.
    EXPECT_EQ(moveKeySystem(0, 4, hooks).count, 1);
    EXPECT_EQ(savedField(none, "ks"), QByteArray("4"));
    yes();
    // The five records moved to 3 above; "Ohne" is at 4 by now and stays there.
    EXPECT_EQ(moveKeySystem(3, 0, hooks).count, 5);
    // Moving to 0 removes the field instead of storing "0".
    EXPECT_FALSE(db().hasItemField(key, "ks"));

    // Drops the questions of the earlier runs, so that the check below sees this run alone.
    shown.requests.clear();
    // "Anders" still has "2", so a run that did not stop at equal numbers would count 1.
    EXPECT_EQ(moveKeySystem(2, 2, hooks).count, 0);
    EXPECT_TRUE(shown.requests.empty()) << "equal key systems: nothing, no question";
}

// The keys list shows each key with its key system's name: after the move it names the new one.
QByteArray keyWithKeySystem(TMiniDB& db, int64_t id, const QByteArrayList&, uint8_t) {
    return db.getItemField(id, "n") + " (" + keySystemName(db.getItemKeySystem(id)).toUtf8() + ')';
}

TEST_F(KsToolTest, TheListsNameTheNewKeySystemAfterTheMove) {
    shellGlobals().keySystemNames[1] = QStringLiteral("Alt");
    shellGlobals().keySystemNames[3] = QStringLiteral("Neu");
    const TTextBuilder before = db().textBuilder(rcKey);
    db().setTextBuilder(rcKey, keyWithKeySystem);
    const int64_t key = item(rcKey, {{"n", "K"}, {"ks", "1"}});
    ASSERT_TRUE(db().saveDB());
    // Reading the text once fills the cache with the old name; the check after the move then
    // proves that the cached text was renewed.
    EXPECT_EQ(db().getCachedText(key, true), "K (Alt)");
    yes();
    ASSERT_EQ(moveKeySystem(1, 3, hooks).count, 1);
    EXPECT_EQ(db().getCachedText(key, true), "K (Neu)");
    db().setTextBuilder(rcKey, before);
}

TEST_F(KsToolTest, TheKeySystemMoverIsRefusedWhileAnotherStationEditsOrTheFileIsHeld) {
    const int64_t key = item(rcKey, {{"n", "K"}, {"ks", "1"}});
    ASSERT_TRUE(db().saveDB());
    // A failed ASSERT inside a helper leaves only the helper; this wrapper ends the test as well.
    ASSERT_NO_FATAL_FAILURE(holdElsewhere(key));
    yes();
    EXPECT_EQ(moveKeySystem(1, 2, hooks).status, TToolStatus::Blocked);
    ASSERT_NO_FATAL_FAILURE(releaseElsewhere());
    EXPECT_EQ(ks(key), QByteArray("1"));

    shown.queueAnswer(platform::mrCancel);
    EXPECT_EQ(moveKeySystem(1, 2, hooks).status, TToolStatus::NotConfirmed);
    userAuth().Rights[UserCanEditSystems] = UaNo;
    EXPECT_EQ(moveKeySystem(1, 2, hooks).status, TToolStatus::Denied);
    userAuth().setAll(UaYesAll);

    QByteArray during;
    // The callback tries the lock from another program while the tool is running; if it were never
    // called, "during" would stay empty and the check below would fail.
    CheckingProgress progress([&] { during = otherProgramGetsLock(); });
    // The hooks hold just a pointer to this local object, so it has to outlive the run.
    hooks.progress = &progress;
    yes();
    EXPECT_EQ(moveKeySystem(1, 2, hooks).count, 1);
    EXPECT_EQ(during, "refused");
    EXPECT_EQ(otherProgramGetsLock(), "locked");
    EXPECT_EQ(savedField(key, "ks"), QByteArray("2"));
}

TEST_F(KsToolTest, KeysOfAKeySystemAreHungIntoACabinet) {
    const int64_t c1 = item(rcKeyCabinet, {{"n", "Schrank 1"}});
    const int64_t c2 = item(rcKeyCabinet, {{"n", "Schrank 2"}});
    const int64_t free1 = item(rcKey, {{"n", "K1"}, {"ks", "1"}});
    const int64_t hung = item(rcKey, {{"n", "K2"}, {"ks", "1"}});
    const int64_t otherSystem = item(rcKey, {{"n", "K3"}, {"ks", "2"}});
    const int64_t gone = item(rcKey, {{"n", "K4"}, {"ks", "1"}});
    link(hung, c1);
    ASSERT_TRUE(db().deleteItem(gone));
    ASSERT_TRUE(db().saveDB());

    yes();
    // With true, keys that already hang in a cabinet are passed over. Unlike moveKeySystem, this
    // tool includes deleted keys.
    const TToolResult orphans = assignKeysToCabinet(1, c2, true, hooks);
    EXPECT_EQ(orphans.count, 2) << "the free key and the deleted one";
    EXPECT_EQ(shown.requests.front().message, cabinetToolText(1));
    EXPECT_EQ(cabinetOf(free1), c2);
    EXPECT_EQ(cabinetOf(gone), c2);
    EXPECT_EQ(cabinetOf(hung), c1) << "a key in a cabinet keeps it";
    EXPECT_EQ(cabinetOf(otherSystem), 0);
    EXPECT_FALSE(db().isModified());

    yes();
    // With false, all three keys of system 1 count, including the two that already hang in c2.
    EXPECT_EQ(assignKeysToCabinet(1, c2, false, hooks).count, 3);
    EXPECT_EQ(cabinetOf(hung), c2);
    EXPECT_TRUE(keysIn(c1).empty()) << "unlinked both ways";

    yes();
    // Cabinet 0 takes the keys out of their cabinet without hanging them elsewhere.
    EXPECT_EQ(assignKeysToCabinet(1, 0, false, hooks).count, 3);
    EXPECT_EQ(cabinetOf(hung), 0);
    EXPECT_TRUE(keysIn(c2).empty());

    // A second database object reads the folder anew, so the result comes from the file and not
    // from the memory of db().
    TMiniDB fresh;
    ASSERT_TRUE(fresh.openDB(dir.path(), QStringLiteral("Data"), "Clavora"));
    EXPECT_EQ(fresh.getFirstLinkedItem(free1, rcKeyCabinet), 0) << "the file has the last run";
}

} // namespace
} // namespace clavora::test
