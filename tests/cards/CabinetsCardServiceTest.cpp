// The cabinets card's rules on a real database: the name rule, the users linked both ways, the
// refusal to delete a cabinet that keeps keys or bunches, the key list (hooks in natural order,
// "ct / tl" and its fallback, the search) and who sees it.
#include "cards/CabinetsCardServiceUnit.h"
#include "cards/CardsFixture.h"
#include "shell/ContactUnit.h"

#include <gtest/gtest.h>

namespace clavora::test {
namespace {

// Exercises TCabinetsCardService on items built through the fixture, from saving and deleting a
// cabinet to listing what hangs in it. Hook and counts belong to the link between an item and a
// cabinet, and the service falls back to the key's own counts only under certain conditions. The
// rows from keyRows are then handed to fillKeysGrid, so order and text are settled before the grid
// sees them.
class CabinetsCardServiceTest : public CardsFixture {
protected:
    static TCabinetFields named(const QString& name) {
        TCabinetFields f;
        f.name = name;
        return f;
    }
    // Hangs an item in a cabinet. The values go on this link, not on the item, so one key can have
    // a different hook in each cabinet. A null argument leaves its setting unset, which is how the
    // tests reach the fallback for missing counts.
    void keep(int64_t item, int64_t cabinet, const char* hook, const char* ct = nullptr,
              const char* tl = nullptr) {
        link(item, cabinet);
        if (hook) db().setLinkSetting(item, cabinet, "po", hook);
        if (ct) db().setLinkSetting(item, cabinet, "ct", ct);
        if (tl) db().setLinkSetting(item, cabinet, "tl", tl);
    }
    TCabinetsCardService service;
};

TEST_F(CabinetsCardServiceTest, FieldsUsersAndTheNameRule) {
    TCabinetFields f = named(QStringLiteral("Schrank 1"));
    f.panels = QStringLiteral(" 40 ");
    f.remark = QStringLiteral("oben, links\nzweite Zeile");
    const int64_t anna = item(rcUser, {{"n", "Anna"}});
    TItemList users;
    users.add(anna);
    const int64_t cab = service.save(0, f, users).id;
    ASSERT_GT(cab, 0);
    EXPECT_EQ(db().getItemFieldW(cab, "pan"), QStringLiteral("40"));
    EXPECT_EQ(service.load(cab).remark, f.remark);
    // Asked from the user's end, although the list was handed over with the cabinet.
    EXPECT_TRUE(db().isLinkedTo(anna, rcKeyCabinet, cab)) << "users linked both ways";
    // Leaving out the user list means "not edited", not "empty"; otherwise a save of the fields
    // alone would drop every user.
    ASSERT_TRUE(service.save(cab, service.load(cab)).ok());
    EXPECT_EQ(ids(service.usersOf(cab)), std::vector<int64_t>{anna}) << "users not edited stay";
    // Both spellings match "Schrank 1", since case and outer blanks do not count.
    for (const char* twin : {"schrank 1", "  SCHRANK 1 "}) {
        EXPECT_EQ(service.save(0, named(QString::fromUtf8(twin))).status, TCardStatus::DuplicateName);
        EXPECT_EQ(lastMessage(), FrameCabinetUnit::GetText(2) + QStringLiteral("\rBitte den Namen ändern!"));
    }
    TCabinetFields renamed = service.load(cab);
    renamed.name = QStringLiteral("Schrank A");
    ASSERT_TRUE(service.save(cab, renamed).ok());
    yes();
    ASSERT_TRUE(service.deleteRecord(cab).ok());
    // Saving a cabinet, new or renamed, writes no journal line; its deletion does.
    EXPECT_EQ(journal("New").size(), 0);
    EXPECT_EQ(journal("Ren").size(), 0);
    EXPECT_EQ(journal("Del").size(), 1);
}

TEST_F(CabinetsCardServiceTest, ACabinetThatKeepsABunchIsNotDeleted) {
    const int64_t cab = item(rcKeyCabinet, {{"n", "S"}});
    const int64_t bunch = item(rcKeyBunch, {{"n", "Bund"}});
    link(bunch, cab);
    EXPECT_EQ(service.deleteRecord(cab).status, TCardStatus::InUse);
    EXPECT_EQ(lastMessage(), FrameCabinetUnit::GetText(4));
    EXPECT_TRUE(db().isItemActive(cab));
    // Once the bunch is deleted it no longer holds the cabinet back, so the same call now goes
    // through.
    db().deleteItem(bunch);
    yes();
    EXPECT_TRUE(service.deleteRecord(cab).ok());
}

TEST_F(CabinetsCardServiceTest, KeyRowsHooksCountsAndSearch) {
    const int64_t cab = item(rcKeyCabinet, {{"n", "S"}});
    const int64_t other = item(rcKeyCabinet, {{"n", "T"}});
    const int64_t k10 = item(rcKey, {{"n", "Keller"}, {"cnt", "1"}, {"total", "2"}});
    const int64_t k2 = item(rcKey, {{"n", "Dach"}});
    const int64_t kA1 = item(rcKey, {{"n", "Archiv"}, {"cnt", "4"}, {"total", "4"}});
    const int64_t bunch = item(rcKeyBunch, {{"n", "Bund"}});
    keep(k10, cab, "10");    // only cabinet, no link values: its own counts
    keep(k2, cab, "2", "3"); // ct 3 without tl
    keep(kA1, cab, "A1");    // two cabinets without link values: no count
    // This second cabinet is what silences the count: the key's own 4 of 4 cannot be assigned to
    // either place, so the row stays empty.
    keep(kA1, other, "1");
    keep(bunch, cab, "7", "12", "15");
    db().rebuildTextCache();
    const auto rows = service.keyRows(cab, {}, kAllKeySystems);
    ASSERT_EQ(rows.size(), 4u);
    // Numbers in hooks compare by value: 2, 7, 10, then A1. Plain text order would put "10" before
    // "2".
    EXPECT_EQ(rows[0].hook, QStringLiteral("2"));
    EXPECT_EQ(rows[1].hook, QStringLiteral("7"));
    EXPECT_EQ(rows[2].hook, QStringLiteral("10"));
    EXPECT_EQ(rows[3].hook, QStringLiteral("A1"));
    // Each text starts with a tab and ends with a blank. A one-character total has three blanks
    // before it and a two-digit one has a single blank; "?" stands in for a missing total.
    EXPECT_EQ(rows[0].count, QStringLiteral("\t3 /   ? "));
    EXPECT_EQ(rows[1].count, QStringLiteral("\t12 / 15 "));
    EXPECT_EQ(rows[2].count, QStringLiteral("\t1 /   2 "));
    EXPECT_EQ(rows[3].count, QString());

    EXPECT_EQ(service.keyRows(cab, QStringLiteral("Kel"), kAllKeySystems).size(), 1u);
    // This phrase switches the search off: no item name contains it, yet all four rows come back.
    EXPECT_EQ(service.keyRows(cab, QStringLiteral("alle anzeigen"), kAllKeySystems).size(), 4u);
    // A key system none of these items belongs to empties the list, the bunch included.
    EXPECT_EQ(service.keyRows(cab, {}, 3).size(), 0u);

    // The grid starts with two rows and is resized to five, one heading and four items. Data
    // begins at row 1, where rowObject gives the item's id.
    TStringGridModel grid(3, 2, 0, 1);
    service.fillKeysGrid(grid, rows);
    EXPECT_EQ(grid.rowCount(), 5);
    EXPECT_EQ(grid.rowObject(1), k2);
    EXPECT_EQ(grid.cell(0, 1), QStringLiteral(" 2"));
}

TEST_F(CabinetsCardServiceTest, WhoSeesTheKeysOfACabinet) {
    const int64_t cab = item(rcKeyCabinet, {{"n", "S"}});
    const int64_t member = item(rcUser, {{"n", "Mitglied"}, {"saco", "y"}});
    const int64_t restricted = item(rcUser, {{"n", "Fremd"}, {"saco", "y"}});
    const int64_t free = item(rcUser, {{"n", "Frei"}});
    // Both users with "saco" set are alike except for this link, so the link alone decides that
    // one sees the keys and the other does not. Without "saco" no link is needed, and user id 0 is
    // let through as well.
    link(member, cab);
    struct Case {
        int64_t user;
        bool sees;
    } cases[] = {{0, true}, {member, true}, {restricted, false}, {free, true}};
    for (const Case& c : cases) EXPECT_EQ(service.keysVisibleTo(cab, c.user), c.sees) << c.user;
}

} // namespace
} // namespace clavora::test
