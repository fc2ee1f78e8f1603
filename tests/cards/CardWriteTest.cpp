// The card write protocol between two workstations on one data folder.
#include "cards/CardWriteUnit.h"
#include "domain/DomainFixture.h"

#include <gtest/gtest.h>

namespace clavora::test {
namespace {

// Plays two workstations in one process: the fixture's database is the own station, and a second
// set of shell globals with its own database is the other. A test changes sides by setting the
// station name and putting TUseShellGlobals in scope, after which mainDB() means the other
// database. The name is not tied to that scope and has to be set back by hand.
class CardWriteTest : public DomainFixture {
protected:
    // Opens the other workstation's database on the same folder (its own shared state).
    void openOther() {
        setStationName("OTHER@HOST");
        TUseShellGlobals use(other);
        ASSERT_TRUE(mainDB().openDB(dir.path(), QStringLiteral("Data"), "Clavora"));
        setStationName(kOwnStation);
    }
    void TearDown() override {
        setStationName("OTHER@HOST");
        {
            TUseShellGlobals use(other);
            // The reservation is given up before the database it came from is closed, and under
            // the name of the station that made it.
            held = {};
            (void)mainDB().closeDB();
        }
        setStationName(kOwnStation);
        DomainFixture::TearDown();
    }
    TShellGlobals other;
    TItemEditReservation held;
};

TEST_F(CardWriteTest, CommittedWriteIsSavedAndSeenByTheOtherWorkstation) {
    const int64_t b = item(rcBuilding, {{"n", "Haus A"}});
    ASSERT_EQ(db().saveDB(), rOk);
    openOther();
    {
        TCardWrite w(db());
        ASSERT_TRUE(w);
        ASSERT_TRUE(w.reserve({b}));
        db().setItemField(b, "n", "Haus B");
        EXPECT_TRUE(w.commit());
    }
    EXPECT_FALSE(db().isModified());
    setStationName("OTHER@HOST");
    TUseShellGlobals use(other);
    // The other database was opened before the change and still has "Haus A" in memory until it
    // reloads.
    mainDB().reloadDB();
    EXPECT_EQ(mainDB().getItemField(b, "n"), "Haus B");
    setStationName(kOwnStation);
}

TEST_F(CardWriteTest, RecordHeldElsewhereIsRefusedWithTheStationNamed) {
    const int64_t b = item(rcBuilding, {{"n", "Haus A"}});
    ASSERT_EQ(db().saveDB(), rOk);
    openOther();
    setStationName("OTHER@HOST");
    {
        TUseShellGlobals use(other);
        // Kept in the fixture's member because a local reservation would end with this block,
        // before the own station tries its write.
        held = mainDB().reserveForEdit(b, false);
        ASSERT_TRUE(held);
    }
    setStationName(kOwnStation);
    TCardWrite w(db());
    ASSERT_TRUE(w);
    EXPECT_FALSE(w.reserve({b}));
    // One refused record turns the whole write false, so the commit below is refused too.
    EXPECT_FALSE(w);
    EXPECT_TRUE(w.blockingStation().startsWith("OTHER"));
    EXPECT_TRUE(lastMessage().contains(QStringLiteral("OTHER"))) << lastMessage().toStdString();
    EXPECT_FALSE(w.commit());
}

TEST_F(CardWriteTest, LockHeldElsewhereRefusesTheWholeWrite) {
    TAccessProtection holder(dir.filePath(QStringLiteral("Data.wpf")));
    int32_t ticket = 0;
    ASSERT_TRUE(TAccessProtection::Start(&holder, nullptr, ticket));
    {
        // Emptied first so that the exact comparison below counts only the messages of this write:
        // the failed start tells the user, and the refused reserve adds nothing.
        shown.shown.clear();
        TCardWrite w(db());
        EXPECT_FALSE(w);
        EXPECT_FALSE(w.reserve({1}));
        EXPECT_EQ(shown.shown, QStringList{AccessProtectUnit::GetText(3)}) << "told once";
    }
    TAccessProtection::Stop(&holder, ticket);
}

TEST_F(CardWriteTest, ReservationsMadeHereAreFreedButAHeldEditStays) {
    const int64_t a = item(rcBuilding, {{"n", "A"}});
    const int64_t b = item(rcBuilding, {{"n", "B"}});
    ASSERT_EQ(db().saveDB(), rOk);
    // This reservation lives until the end of the test, so it outlasts the write below, which
    // reserves the same record again from the same station.
    TItemEditReservation editing = db().reserveForEdit(a, false);
    ASSERT_TRUE(editing);
    {
        TCardWrite w(db());
        ASSERT_TRUE(w.reserve({a, b}));
        EXPECT_TRUE(w.commit());
    }
    // The other workstation can take b now, but not a, which this card still edits.
    openOther();
    setStationName("OTHER@HOST");
    {
        TUseShellGlobals use(other);
        TItemEditReservation rb = mainDB().reserveForEdit(b, false);
        EXPECT_TRUE(rb);
        TItemEditReservation ra = mainDB().reserveForEdit(a, false);
        EXPECT_FALSE(ra);
    }
    setStationName(kOwnStation);
}

} // namespace
} // namespace clavora::test
