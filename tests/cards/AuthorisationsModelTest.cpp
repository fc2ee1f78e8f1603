// What the rights and restrictions dialogs read from and write to a user record.
#include "cards/AuthorisationsModelUnit.h"
#include "cards/CardsFixture.h"
#include "foundation/StrToolsUnit.h"

#include <gtest/gtest.h>

namespace clavora::test {
namespace {

// Checks the models behind the rights and restrictions dialogs by passing values through a saved
// user record. The fixture creates one user, whose id keys the encoding of the rights string. The
// rights tests build a model from an encoded string, change selections, then decode the result and
// compare bytes, where a byte is the selected index plus one. The restrictions test moves entries
// between visible and hidden lists, saves, and reads the fields back through a second database.
// The flag for rights being in use is shared state that decides how a missing string opens.
class AuthorisationsModelTest : public CardsFixture {
protected:
    void SetUp() override {
        CardsFixture::SetUp();
        user = item(rcUser, {{"n", "Anna"}});
        ASSERT_EQ(db().saveDB(), rOk);
    }
    void TearDown() override {
        // The flag outlives the test object, so it is put back here; otherwise the next test would
        // open empty strings at denied instead of allowed.
        userRightsInUse() = false;
        CardsFixture::TearDown();
    }
    QByteArray coded(const QByteArray& plain) const {
        QByteArray out;
        idBoundEncode(out, static_cast<uint32_t>(user), plain, false);
        return out;
    }
    // Decoding works in place on a copy. A failed decode marks the test as failed but does not
    // stop it.
    QByteArray decoded(const QByteArray& rights) const {
        QByteArray plain = rights;
        EXPECT_TRUE(idBoundDecode(static_cast<uint32_t>(user), plain, false)); // bound to this user
        return plain;
    }
    std::vector<int> selections(const TAuthorisationsModel& m) const {
        std::vector<int> s;
        for (int row = 0; row < kAuthorisationRows; ++row) s.push_back(m.selectedIndex(row));
        return s;
    }
    int64_t user = 0;
};

TEST_F(AuthorisationsModelTest, EachRowWritesItsOwnByteOfTheTwelveByteString) {
    // Every byte starts at 1, so a selection that wrote into a neighbour's byte would show up
    // there as another value.
    TAuthorisationsModel m(user, coded(QByteArray(12, '\1')));
    for (int row = 0; row < kAuthorisationRows; ++row) {
        const TAuthorisationRow& r = authorisationRows()[static_cast<size_t>(row)];
        SCOPED_TRACE(r.boxName);
        EXPECT_EQ(r.tag, r.right + 1);
        EXPECT_EQ(m.choices(row).size(), r.threeChoices ? 3 : 2);
        // Index -1 means nothing selected and must give byte 0; index 2 of a three-choice row
        // gives byte 3.
        for (int index = -1; index < m.choices(row).size(); ++index) {
            m.select(row, index);
            const QByteArray plain = decoded(m.rightsString());
            ASSERT_EQ(plain.size(), 12);
            for (int t = 1; t <= 12; ++t)
                EXPECT_EQ(static_cast<int>(plain[t - 1]), t == r.tag ? index + 1 : 1) << "byte " << t;
        }
        // Back to byte 1 before the next row, because the inner loop expects 1 in all bytes but
        // the row's own.
        m.select(row, 0);
    }
    // Indexes outside the box are ignored.
    m.select(0, 2);
    EXPECT_EQ(m.selectedIndex(0), 0);
}

// A right with nothing stored (a new user's, or a byte no box has) is denied: its box opens at
// "Nein", never blank.
TEST_F(AuthorisationsModelTest, OpeningShowsStoredValuesOrAllYesWhileNoRightsAreInUse) {
    // A readable string wins over the flag, even when it is short: bytes 1, 2, 3 open at indexes
    // 0, 1, 2, while 4 (beyond the choices), 0 and the seven missing bytes open at 0.
    struct Case {
        const char* what;
        QByteArray stored;
        bool inUse;
        std::vector<int> expected;
    } cases[] = {
        {"no string, none in use", {}, false, std::vector<int>(12, 1)},
        {"no string, in use", {}, true, std::vector<int>(12, 0)},
        {"undecodable, in use", "zz", true, std::vector<int>(12, 0)},
        {"undecodable, none in use", "zz", false, std::vector<int>(12, 1)},
        {"five bytes", coded(QByteArray("\1\2\3\4\0", 5)), false, {0, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        userRightsInUse() = c.inUse;
        const TAuthorisationsModel m(user, c.stored);
        EXPECT_EQ(selections(m), c.expected);
    }
    // A stored 3 on a two-choice right shows the three choices with the last selected.
    const TAuthorisationsModel m(user, coded(QByteArray("\1\1\3", 3)));
    EXPECT_EQ(m.choices(2).size(), 3);
    EXPECT_EQ(m.selectedIndex(2), 2);
    EXPECT_EQ(m.value(2), UaAssignedCabinet);
    // The third choice is added per row: row 0 with its stored 1 keeps two.
    EXPECT_EQ(m.choices(0).size(), 2);
}

TEST_F(AuthorisationsModelTest, AllYesAllNoAndColours) {
    userRightsInUse() = true;
    TAuthorisationsModel m(user, {});
    // A new user: every box at "Nein", and OK keeps every right denied.
    EXPECT_EQ(m.colour(0), kChoiceColourNo);
    EXPECT_EQ(decoded(m.rightsString()), QByteArray(12, '\1'));
    m.select(0, -1);
    EXPECT_EQ(m.colour(0), kChoiceColourNone);
    EXPECT_EQ(decoded(m.rightsString()).at(0), '\0'); // unselected: UaNotDef, denied
    m.setAllNo();
    EXPECT_EQ(decoded(m.rightsString()), QByteArray(12, '\1'));
    EXPECT_EQ(m.colour(5), kChoiceColourNo);
    m.setAllYes();
    EXPECT_EQ(decoded(m.rightsString()), QByteArray(12, '\2'));
    EXPECT_EQ(m.colour(5), kChoiceColourYes);
    // setAllYes picks index 1 in three-choice rows too, so the assigned-cabinet choice must be
    // selected separately.
    EXPECT_EQ(m.choices(1).size(), 3); // boxes keep their own choices
    m.select(1, 2);
    EXPECT_EQ(m.colour(1), kChoiceColourYes);
    // What the rights decode to after a login.
    const TUserAuthsArray rights = setUserAuthsArray(user, m.rightsString());
    EXPECT_EQ(rights[UserCanEditKeys], UaAssignedCabinet);
    // The twelve bytes do not reach this entry, so it stays undefined even after setAllYes.
    EXPECT_EQ(rights[UserCan_Last_AllesVerboten], UaNotDef);
}

TEST_F(AuthorisationsModelTest, ApplyWritesSacoAtOnce) {
    TAuthorisationsModel m(user, {});
    EXPECT_FALSE(m.onlyAssignedCabinets);
    m.onlyAssignedCabinets = true;
    ASSERT_TRUE(m.apply().has_value());
    // Nothing left to save shows that apply has written the change itself.
    EXPECT_FALSE(db().isModified());
    atOther([&](TMiniDB& other) { EXPECT_EQ(other.getItemField(user, "saco"), "y"); });
    // The rights string is empty here too, so the tick can only come back from the user record.
    TAuthorisationsModel again(user, {});
    EXPECT_TRUE(again.onlyAssignedCabinets);
    again.onlyAssignedCabinets = false;
    ASSERT_TRUE(again.apply().has_value());
    // Switching the restriction off removes the field instead of storing a second value.
    EXPECT_FALSE(db().hasItemField(user, "saco"));

    // Without the right to edit users nothing is written.
    userAuth().Rights[UserCanEditUsers] = UaNo;
    again.onlyAssignedCabinets = true;
    // The right is checked when apply runs: this model was built while editing was still allowed.
    EXPECT_FALSE(again.apply().has_value());
    EXPECT_FALSE(db().hasItemField(user, "saco"));
}

TEST_F(AuthorisationsModelTest, DotLeadersFillToTheWidth) {
    // Ten units a character: 8 letters, 2 spaces and 10 dots make 200, and the long text below is
    // already that wide.
    const auto width = [](const QString& t) { return static_cast<int>(t.size()) * 10; };
    EXPECT_EQ(padWithDotLeaders(QStringLiteral("Personen"), width),
              QStringLiteral("Personen  ..........")); // 20
    EXPECT_EQ(padWithDotLeaders(QStringLiteral("Personen  ....."), width),
              QStringLiteral("Personen  .........."));
    EXPECT_EQ(padWithDotLeaders(QStringLiteral("Ein sehr langer Text"), width),
              QStringLiteral("Ein sehr langer Text"));
}

TEST_F(AuthorisationsModelTest, RestrictionsMoveAndAreStoredForTheUser) {
    shellGlobals().keySystemNames[1] = QStringLiteral("Anlage1");
    shellGlobals().keySystemNames[2] = QStringLiteral("Anlage2");
    shellGlobals().keySystemNames[5] = QStringLiteral("Nord");
    const int64_t a = item(rcBuilding, {{"n", "Haus A"}});
    const int64_t b = item(rcBuilding, {{"n", "Haus B"}});
    db().setItemField(user, "cnvks", "2;7"); // 7 has no name
    db().setItemField(user, "cnvb", QByteArray::number(static_cast<qlonglong>(b)));
    db().releaseCurrentItem();
    ASSERT_EQ(db().saveDB(), rOk);

    TDisallowModel m(user);
    using P = TDisallowModel;
    EXPECT_EQ(m.visible(P::KeySystems), (std::vector<TDisallowEntry>{{"Anlage1", 1}, {"Nord", 5}}));
    EXPECT_EQ(m.hidden(P::KeySystems), (std::vector<TDisallowEntry>{{"Anlage2", 2}}));
    EXPECT_EQ(m.visible(P::Buildings), (std::vector<TDisallowEntry>{{"Haus A", a}}));
    EXPECT_EQ(m.hidden(P::Buildings), (std::vector<TDisallowEntry>{{"Haus B", b}}));

    // Only indexes 0 and 1 are visible, so 2 is refused and the model stays unchanged.
    EXPECT_FALSE(m.disallow(P::KeySystems, 2));
    EXPECT_FALSE(m.isDirty());
    ASSERT_TRUE(m.disallow(P::KeySystems, 0)); // Anlage1 goes to the end of the hidden list
    ASSERT_TRUE(m.allow(P::Buildings, 0));
    EXPECT_TRUE(m.isDirty());
    m.reload(); // "Rückgängig"
    EXPECT_FALSE(m.isDirty());
    EXPECT_EQ(m.hidden(P::KeySystems).size(), 1u);

    ASSERT_TRUE(m.disallow(P::KeySystems, 0));
    ASSERT_TRUE(m.allow(P::Buildings, 0));
    int refreshed = 0;
    m.onOwnChange = [&] { ++refreshed; };
    ASSERT_TRUE(m.save());
    EXPECT_FALSE(m.isDirty());
    EXPECT_EQ(refreshed, 0); // not the logged-in user
    atOther([&](TMiniDB& other) {
        // Hidden entries are stored in list order: 2 was there, 1 was appended, and the unnamed 7
        // is dropped by the save.
        EXPECT_EQ(other.getItemField(user, "cnvks"), "2;1");
        EXPECT_FALSE(other.hasItemField(user, "cnvb"));
    });

    // For the logged-in user the hidden lists of his rights follow at once.
    db().setActingUserID(user);
    // Index 0 of the hidden list is now Anlage2, so allowing it leaves only system 1 hidden.
    ASSERT_TRUE(m.allow(P::KeySystems, 0));
    ASSERT_TRUE(m.save());
    EXPECT_EQ(refreshed, 1);
    EXPECT_EQ(ids(userAuth().HiddenKeySystems), std::vector<int64_t>{1});
    db().setActingUserID(0);
}

} // namespace
} // namespace clavora::test
