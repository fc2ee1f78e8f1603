/*
 * Tests how a software user's rights are stored, loaded at login and asked for. A rights string
 * holds one byte per right, coded together with the user's ID; loadUserRights decodes it into the
 * rights object in the shell globals, which isDenied, isDeniedFor, isDeniedForAny,
 * allowedForCabinet and grants then consult. The answer also depends on the load state of the
 * database, the read-only switch and the cabinets linked to the user and the key. The recording
 * presenter of the fixture keeps every message, so the tests check both the answer and what was
 * shown. A user must be stored before login, since the rights are read at that moment.
 */
#include "DomainFixture.h"

#include "database/MiniDBUnit.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UserAuthUnit.h"
#include "foundation/LngUnit.h"
#include "foundation/StrToolsUnit.h"

#include <string>
#include <vector>

namespace clavora::test {
namespace {

const QString kDecryptError = QStringLiteral("Error in setUserAuthsArray() / decrypt");

// "2213..." : one digit per right, missing digits UaNotDef.
TUserAuthsArray rights(const char* digits) {
    // In these digits 1 is UaNo, 2 is UaYesAll and 3 is UaAssignedCabinet. "22" grants the first
    // two rights and leaves the other eleven undefined; digits beyond the array are ignored.
    TUserAuthsArray a;
    a.fill(UaNotDef);
    for (size_t i = 0; digits[i] && i < a.size(); ++i)
        a[i] = static_cast<TUserAuthorisation>(digits[i] - '0');
    return a;
}

// Turns rights back into the digit form, so a failed comparison prints a readable string.
std::string digits(const TUserAuthsArray& a) {
    std::string s;
    for (TUserAuthorisation v : a) s += static_cast<char>('0' + v);
    return s;
}

// Codes raw bytes directly, so that short, overlong and out-of-range contents can be made, which
// rightsToString with its fixed array cannot produce.
QByteArray coded(uint32_t id, const QByteArray& plain) {
    QByteArray out;
    idBoundEncode(out, id, plain, false);
    return out;
}

class UserAuthTest : public DomainFixture {
protected:
    // A software user, with a rights string when digits are given.
    int64_t user(const char* name, const char* rightDigits = nullptr) {
        // The record has to exist first, because the rights string is bound to the ID it gets
        // here.
        const int64_t id = item(rcUser, {{"n", name}});
        if (rightDigits) {
            db().setItemField(id, "rg", rightsToString(id, rights(rightDigits)));
            db().releaseCurrentItem();
            // The field is written directly, so the note that rights are in use is set by hand.
            // Without digits it stays as it was, which the first login rule below relies on.
            userRightsInUse() = true;
        }
        return id;
    }
    // Loading the rights alone does not say who is working, so the acting user is set as well, and
    // before the rights are loaded.
    void login(int64_t id) {
        db().setActingUserID(id);
        loadUserRights(id);
    }
    // Which of the rights 0..12 a silent check refuses, as "0"/"1" per right.
    std::string refusals(int64_t item = 0) {
        std::string s;
        // The silent check is used so that asking for all thirteen rights leaves no messages
        // behind that a later count would include.
        for (int r = 0; r < kUserAuthCount; ++r)
            s += userAuth().isDeniedFor(static_cast<TUserAuthIndex>(r), item, true) ? '1' : '0';
        return s;
    }
    int errorsShown() const {
        int n = 0;
        for (const auto& r : shown.requests) n += r.type == platform::DialogType::Error;
        return n;
    }
};

TEST(UserRightsString, DecodingTable) {
    struct Case {
        const char* name;
        QByteArray stored;
        std::string expected;
        bool error;
    };
    // The escapes are octal: "\2" is the value 2, and "\377" is 255. In the third row the bytes 2,
    // 4, 2, 255, 2 become "20202", so one bad byte costs only its own right and not those behind
    // it.
    const std::vector<Case> cases = {
        {"empty: nothing stored", "", "0000000000000", false},
        {"five bytes: rights 5 to 12 undefined", coded(7, QByteArray("\2\2\3\1\2", 5)), "2231200000000",
         false},
        {"a byte of 4 or more leaves the right undefined", coded(7, QByteArray("\2\4\2\377\2", 5)),
         "2020200000000", false},
        {"bytes after the 13th are ignored", coded(7, QByteArray(15, '\2')), "2222222222222", false},
        {"the bound ID is not checked", coded(99999, QByteArray("\3\2", 2)), "3200000000000", false},
        {"not decodable", "00000000XYZ", "0000000000000", true},
    };
    for (const Case& c : cases) {
        // A presenter of its own for each row, so an error shown for one row is not found again in
        // the next.
        platform::RecordingPresenter shown;
        platform::ScopedPresenter use(shown);
        // The ID 5 fits none of the strings, which were coded for 7 and 99999. They decode all the
        // same, because only the coding is checked here and not the owner.
        EXPECT_EQ(digits(setUserAuthsArray(5, c.stored)), c.expected) << c.name;
        EXPECT_EQ(shown.shown.contains(kDecryptError), c.error) << c.name;
    }
}

TEST(UserRightsString, EncodedRightsDecodeBackAndAreBoundToTheUser) {
    const TUserAuthsArray a = rights("2013232123121");
    // The ID lies above 32 bits on purpose: of 0x100000042 only 0x42 goes into the binding. The
    // decoding above it with ID 0 succeeds because a wrong owner is not refused there.
    const QByteArray stored = rightsToString(0x1'0000'0042LL, a);
    EXPECT_EQ(setUserAuthsArray(0, stored), a);
    QByteArray plain = stored;
    EXPECT_TRUE(idBoundDecode(0x42, plain, false)) << "bound to the low 32 bits of the ID";
    // idBoundDecode works on the text it is given, so the second try needs a fresh copy.
    plain = stored;
    EXPECT_FALSE(idBoundDecode(0x43, plain, false));
}

TEST(UserRightsString, TransferModesAndTheRightsThatGuardThem) {
    // Damage is guarded by the order right and finding by the loss right. Modes without a right of
    // their own map to the last index, which is never granted.
    const std::vector<std::pair<TransferModeType, TUserAuthIndex>> table = {
        {tmOrder, UserCanKeyOrder},
        {tmDamaged, UserCanKeyOrder},
        {tmIssue, UserCanKeyIssue},
        {tmReturn, UserCanKeyReturn},
        {tmLost, UserCanKeyLost},
        {tmFound, UserCanKeyLost},
        {tmNone, UserCan_Last_AllesVerboten},
        {tmNotDamaged, UserCan_Last_AllesVerboten},
        {tmReturnOverview, UserCan_Last_AllesVerboten},
        {tmShowPerson, UserCan_Last_AllesVerboten},
    };
    for (const auto& [mode, right] : table) EXPECT_EQ(authIndexOfTransferMode(mode), right) << int(mode);
    // No right covers "Defekt widerrufen" as a cabinet-scoped check: never allowed.
    TUserAuth all;
    // setAll skips the last index, as the check of Rights below shows: even granting everything
    // leaves it at UaNo.
    all.setAll(UaYesAll);
    EXPECT_FALSE(all.allowedForCabinet(authIndexOfTransferMode(tmNotDamaged), 0));
    EXPECT_EQ(all.Rights[UserCan_Last_AllesVerboten], UaNo);
}

// The rules after login give the stored rights their meaning.
TEST_F(UserAuthTest, LoginRules) {
    // Before any login every right is refused.
    EXPECT_EQ(refusals(), "1111111111111");
    EXPECT_FALSE(userRightsInUse());

    struct Case {
        const char* name;
        const char* other; // the other user's rights (nullptr: none stored)
        // A null pointer means that no rights string is stored for this user, which is not the
        // same as a string of undefined rights.
        const char* own;   // the logged-in user's rights
        std::string refused;
    };
    // Without own rights the result depends on the others. In the third row the other user has 1
    // at the places 4 and 9, so nobody holds the users and the settings right, and just these two
    // are granted to the one who logs in. In the last row the places with 0 or 1 are refused, 2
    // and 3 pass, and place 12 is refused although it holds 2.
    const std::vector<Case> cases = {
        {"no rights stored anywhere: everything but index 12", nullptr, nullptr, "0000000000001"},
        {"own rights missing, another holds every right: all refused", "2222222222222", nullptr,
         "1111111111111"},
        {"own rights missing, nobody holds users and settings: those two granted", "2222122221222", nullptr,
         "1111011110111"},
        {"own rights as stored, index 12 never", "2312231302122", "2312231302122", "0010001010101"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetShellGlobals();
        // This note would otherwise carry over from the row before and change what missing rights
        // mean.
        userRightsInUse() = false;
        // Each row opens a database in a folder named by its index, 0 to 3, so users stored by an
        // earlier row cannot count as other holders.
        ASSERT_TRUE(db().openDB(dir.path() + '/' + QString::number(&c - cases.data()), "Data", "Clavora"));
        if (c.other) user("Other", c.other);
        const int64_t me = user("Me", c.own);
        // Both users are stored before the login, because the rule for missing rights looks at
        // what the others hold.
        login(me);
        EXPECT_EQ(refusals(), c.refused);
        // Missing rights are a normal case and must not be reported as a decoding error.
        EXPECT_EQ(errorsShown(), 0);
    }
}

TEST_F(UserAuthTest, HiddenKeySystemsAndBuildingsComeFromTheUserRecord) {
    // The lists are stored as texts separated by semicolons, and a part that is no number, like
    // "x", is skipped.
    const int64_t me = item(rcUser, {{"n", "Me"}, {"cnvks", "3;7;x"}, {"cnvb", "12"}});
    // A leftover from an earlier user: the login must replace the list and not add to it.
    userAuth().HiddenBuildings.add(99);
    login(me);
    EXPECT_EQ(ids(userAuth().HiddenKeySystems), (std::vector<int64_t>{3, 7}));
    EXPECT_EQ(ids(userAuth().HiddenBuildings), (std::vector<int64_t>{12}));
}

// Each right refuses with its own message; the users right names who can help.
TEST_F(UserAuthTest, RefusalMessages) {
    const QString t42 = UnitCV100::GetText(42);
    const QString t65 = UnitCV100::GetText(65);
    const QString t66 = UnitCV100::GetText(66);
    const std::vector<std::pair<TUserAuthIndex, QString>> table = {
        {UserCanEditPersons, t42}, {UserCanEditKeys, t42}, {UserCanEditDoors, t42},
        {UserCanEditSystems, t42}, {UserCanSettings, t42}, {UserCanTextSettings, t42},
        {UserCanEditUsers, t42},   {UserCanKeyIssue, t65}, {UserCanKeyReturn, t65},
        {UserCanKeyLost, t65},     {UserCanKeyOrder, t65}, {UserCanPrint, t66},
    };
    // No user is stored yet, so the message of the users right is the plain text without names in
    // the table run.
    userAuth().setAll(UaNo);
    for (const auto& [right, text] : table) {
        shown.requests.clear();
        EXPECT_TRUE(userAuth().isDenied(right)) << right;
        ASSERT_EQ(shown.requests.size(), 1u) << right;
        EXPECT_EQ(shown.requests[0].message, text) << right;
        EXPECT_EQ(shown.requests[0].type, platform::DialogType::Error) << right;
    }
    shown.requests.clear();
    // The last index is refused like the others, but it has no message of its own, so nothing is
    // shown.
    EXPECT_TRUE(userAuth().isDenied(UserCan_Last_AllesVerboten));
    EXPECT_TRUE(shown.requests.empty());

    // With holders of the users right their names follow, one a line.
    user("Anna", "2222222222222");
    // Bert has 1 at place 4, the users right, so he is missing from the names below but still
    // listed among those who may issue keys.
    user("Bert", "2222122222222");
    user("Carl", "2222222222222");
    EXPECT_TRUE(userAuth().isDenied(UserCanEditUsers));
    // The names come after the message, an empty line and an introducing text. The line breaks are
    // single carriage returns.
    EXPECT_EQ(lastMessage(), t42 + "\r\r" + UnitCV100::GetText(64) + "\rAnna\rCarl");
    EXPECT_EQ(usersWithRight(UserCanKeyIssue), QStringLiteral("Anna\rBert\rCarl"));
}

TEST_F(UserAuthTest, AMissingRightsObjectRefusesWithoutMessage) {
    // The last argument asks for a message, and still none is shown when there is no rights
    // object.
    EXPECT_TRUE(isDeniedFor(nullptr, UserCanPrint, 0, false));
    EXPECT_TRUE(shown.requests.empty());
}

// A restricted database refuses every change with its state text, even a silent check; a
// read-only program refuses whatever the rights say, each right with its own message.
TEST_F(UserAuthTest, DatabaseStateAndReadOnly) {
    // Every right is granted first, so that a refusal below can come only from the state of the
    // database or the program.
    userAuth().setAll(UaYesAll);
    db().setLoadState(lsReadError);
    const QString stateText = db().getDBStateText();
    // Checked on its own, since an empty state text would make the comparison of the message below
    // say nothing.
    ASSERT_FALSE(stateText.isEmpty());
    EXPECT_TRUE(userAuth().isDeniedFor(UserCanEditKeys, 0, true));
    ASSERT_EQ(shown.requests.size(), 1u);
    EXPECT_EQ(shown.requests[0].message, stateText);
    EXPECT_EQ(shown.requests[0].type, platform::DialogType::Error);
    // Printing changes nothing, so a database with a read error does not refuse it. A past state
    // does, as the next step shows.
    EXPECT_FALSE(userAuth().isDeniedFor(UserCanPrint, 0, false)) << "printing stays possible";
    EXPECT_EQ(shown.requests.size(), 1u);

    // A right the user holds, refused by a read-only or past state: the right's own message.
    db().setLoadState(lsTimeTravel);
    EXPECT_TRUE(userAuth().isDenied(UserCanPrint)) << "a past state is read-only";
    EXPECT_EQ(lastMessage(), UnitCV100::GetText(66));

    db().setLoadState(lsNormal);
    shellGlobals().readOnly = true;
    shown.requests.clear();
    // A silent check stays silent when the program is read-only. This differs from the restricted
    // database above, which shows its state text even then.
    EXPECT_TRUE(userAuth().isDeniedFor(UserCanEditPersons, 0, true));
    EXPECT_TRUE(shown.requests.empty());
    EXPECT_TRUE(userAuth().isDenied(UserCanKeyIssue));
    EXPECT_EQ(lastMessage(), UnitCV100::GetText(65));
    EXPECT_TRUE(userAuth().isDenied(UserCanEditPersons));
    EXPECT_EQ(lastMessage(), UnitCV100::GetText(42));
    userAuth().Rights[UserCanKeyIssue] = UaNo;
    EXPECT_TRUE(userAuth().isDenied(UserCanKeyIssue));
    EXPECT_EQ(lastMessage(), UnitCV100::GetText(65)) << "a right not held is named as such";
    // The right is given back before the switch is turned off, so the last check proves that the
    // switch alone had caused the refusals.
    userAuth().Rights[UserCanKeyIssue] = UaYesAll;
    shellGlobals().readOnly = false;
    EXPECT_FALSE(userAuth().isDenied(UserCanKeyIssue));
}

// Keys in cabinets: a right for assigned cabinets covers only records kept in one of the
// user's cabinets.
TEST_F(UserAuthTest, CabinetScopedRights) {
    const int64_t mine = item(rcKeyCabinet, {{"n", "Mine"}});
    const int64_t other = item(rcKeyCabinet, {{"n", "Other"}});
    // Only the places 1 and 5, editing and issuing keys, hold 3 and so depend on the cabinet; the
    // other rights are UaNo.
    const int64_t me = user("Me", "1311131111111");
    // The user's cabinets are links between the user record and the cabinet records, made here
    // before the login.
    link(me, mine);
    login(me);
    const int64_t inMine = item(rcKey, {{"n", "A"}});
    const int64_t inNone = item(rcKey, {{"n", "B"}});
    const int64_t inOther = item(rcKey, {{"n", "C"}});
    const int64_t inBoth = item(rcKey, {{"n", "D"}});
    link(inMine, mine);
    link(inOther, other);
    // The foreign cabinet is linked first, to show that one of the user's cabinets among the links
    // is enough, whichever was linked first.
    link(inBoth, other);
    link(inBoth, mine);

    EXPECT_FALSE(userAuth().isDeniedFor(UserCanEditKeys, 0, true)) << "no record: the value alone";
    EXPECT_FALSE(userAuth().isDeniedFor(UserCanEditKeys, inMine, true));
    EXPECT_FALSE(userAuth().isDeniedFor(UserCanKeyIssue, inBoth, true));
    EXPECT_TRUE(userAuth().isDeniedFor(UserCanEditKeys, inNone, true));
    EXPECT_TRUE(userAuth().isDeniedFor(UserCanKeyIssue, inOther, true));
    EXPECT_TRUE(userAuth().isDeniedFor(UserCanKeyReturn, inMine, true)) << "UaNo stays refused";
    EXPECT_TRUE(shown.requests.empty());

    // The walk over a list stops at the first refusal with one message.
    TItemList keys;
    // The first key passes, the second is refused and the third would be refused too. One message
    // after the walk shows that it ended at the second.
    for (int64_t k : {inMine, inNone, inOther}) keys.add(k);
    EXPECT_TRUE(userAuth().isDeniedForAny(UserCanKeyIssue, &keys));
    ASSERT_EQ(shown.requests.size(), 1u);
    EXPECT_EQ(shown.requests[0].message, UnitCV100::GetText(65));
    TItemList allowed;
    for (int64_t k : {inMine, inBoth}) allowed.add(k);
    EXPECT_FALSE(userAuth().isDeniedForAny(UserCanKeyIssue, &allowed));
    // Without a list there is no record to look up, so UaAssignedCabinet counts as granted, as it
    // does for record 0.
    EXPECT_FALSE(userAuth().isDeniedForAny(UserCanKeyIssue, nullptr)) << "no list: the value alone";
    EXPECT_EQ(shown.requests.size(), 1u);

    struct Case {
        TUserAuthorisation value;
        int64_t cabinet;
        bool allowed;
    };
    // Cabinet 0 is refused under UaAssignedCabinet here, while isDeniedFor with record 0 grants
    // the same value. Callers must not treat the two zeros alike: one means no cabinet, the other
    // no particular record.
    for (const Case& c : std::vector<Case>{{UaAssignedCabinet, mine, true},
                                           {UaAssignedCabinet, other, false},
                                           {UaAssignedCabinet, 0, false},
                                           {UaYesAll, other, true},
                                           {UaYesAll, 0, true},
                                           {UaNo, mine, false},
                                           {UaNotDef, mine, false}}) {
        // The value is changed directly in the loaded rights; the user's cabinets from the login
        // stay in place.
        userAuth().Rights[UserCanKeyLost] = c.value;
        EXPECT_EQ(userAuth().allowedForCabinet(UserCanKeyLost, c.cabinet), c.allowed)
            << c.value << " " << c.cabinet;
    }
    TItemList none;
    // An empty list and a missing one both hold none of the user's cabinets. The message count
    // after them also covers the allowedForCabinet calls, which show nothing.
    EXPECT_FALSE(TUserAuth::hasAnyOfCabinets(&none));
    EXPECT_FALSE(TUserAuth::hasAnyOfCabinets(nullptr));
    EXPECT_TRUE(shown.requests.size() == 1u);
}

// The quiet check that greys buttons and menu items answers as the rights check would and
// never shows a word: every value of a right, no record, one in the user's cabinet and one in
// none, in a normal, a read-only, a past and a restricted database.
TEST_F(UserAuthTest, GrantsAnswersAsTheCheckWouldAndShowsNothing) {
    const int64_t mine = item(rcKeyCabinet, {{"n", "Mine"}});
    const int64_t me = user("Me", "1311131111111");
    link(me, mine);
    login(me);
    const int64_t inMine = item(rcKey, {{"n", "A"}});
    const int64_t inNone = item(rcKey, {{"n", "B"}});
    link(inMine, mine);
    enum class State { Normal, ReadOnly, Past, Restricted };
    // Four states, four values and three records give 48 combinations. The trace below names the
    // one that failed, since the checks themselves print only true or false.
    for (const State state : {State::Normal, State::ReadOnly, State::Past, State::Restricted})
        for (const TUserAuthorisation value : {UaNotDef, UaNo, UaYesAll, UaAssignedCabinet})
            for (const int64_t record : {int64_t(0), inMine, inNone}) {
                SCOPED_TRACE(testing::Message() << "state " << int(state) << ", value " << value << ", record "
                                                << record);
                // Both switches are set in each round, including back to normal, so no state of an
                // earlier round lasts into the next.
                shellGlobals().readOnly = state == State::ReadOnly;
                db().setLoadState(state == State::Past         ? lsTimeTravel
                                  : state == State::Restricted ? lsReadError
                                                               : lsNormal);
                userAuth().Rights[UserCanEditKeys] = value;
                shown.requests.clear();
                const bool granted = userAuth().grants(UserCanEditKeys, record);
                EXPECT_TRUE(shown.requests.empty()) << "nothing shown";
                // Outside the normal state nothing is granted, not even UaYesAll. In the normal
                // state UaAssignedCabinet is granted for record 0 and for the key in the user's
                // cabinet and refused only for the key in none.
                const bool expected = state == State::Normal &&
                                      (value == UaYesAll || (value == UaAssignedCabinet && record != inNone));
                EXPECT_EQ(granted, expected);
                // This comes after the check that nothing was shown, because isDeniedFor shows the
                // state text of a restricted database even when silent.
                EXPECT_EQ(granted, !userAuth().isDeniedFor(UserCanEditKeys, record, true));
            }
    shellGlobals().readOnly = false;
    db().setLoadState(lsNormal);
    EXPECT_FALSE(userAuth().grants(UserCan_Last_AllesVerboten));
    // The count itself is one past the last right and must be refused instead of read from the
    // array.
    EXPECT_FALSE(userAuth().grants(static_cast<TUserAuthIndex>(kUserAuthCount)));
}

} // namespace
} // namespace clavora::test
