// The software users card: the password rules and the placeholder, the own record without the
// right, names that differ only in case, the rights string kept until the save, the right
// nobody may lose, and the card against a user held by another process.
#include "cards/CardsFixture.h"
#include "cards/FrameUsersUnit.h"
#include "cards/ListingFrameUnit.h"
#include "cards/UsersCardServiceUnit.h"
#include "domain/UnitCV100Passwords.h"
#include "shell/LoginSessionUnit.h"
#include "support/FileSizeLimit.h"
#include "platform/Registry.h"
#include "support/LoginTestSupport.h"
#include "support/SecondProcess.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace clavora::test {
namespace {

// Covers three layers: the verdict on a typed password, the service that stores users and their
// login keys, and the card that drives it. The fixture creates Admin and Clerk and saves them, so
// tests can compare the file byte for byte to show that a refused step wrote nothing. Who acts is
// set through the database's acting user ID and the rights held in memory; tests that change the
// ID put it back to 0 at the end. The card tests extend the same fixture, so they work on the same
// two users.
TEST(UserPasswordRules, Verdicts) {
    const TPasswordRules none;
    TPasswordRules strict;
    // The samples are cut to fail on one point each: "Se1" has a capital and a digit but only 3 of
    // 8 characters, "Secretxyz" has 9 characters and a capital but no digit. "Secret12" has
    // exactly 8 and passes.
    strict.length = 8;
    strict.digits = 1;
    strict.capitals = 1;
    struct Case {
        const char* what;
        TUserPasswordEntry entry;
        TPasswordRules rules;
        TPasswordVerdict verdict;
    };
    const QString ph = unchangedPasswordPlaceholder();
    // The table also fixes the order of the checks. Boxes that cannot be typed in come out as
    // Unchanged even though "x" and "y" differ and break the rules. "x" against "y" in open boxes
    // gives RuleBroken, not NotRepeated, so the repetition counts only once the rules are met.
    const Case cases[] = {
        {"placeholder counts as unchanged", passwordEntryOf(true, ph, ph), strict, TPasswordVerdict::Unchanged},
        {"read-only boxes are unchanged", passwordEntryOf(false, "x", "y"), strict, TPasswordVerdict::Unchanged},
        {"plain password without rules", passwordEntryOf(true, "abc", "abc"), none, TPasswordVerdict::Accepted},
        {"an empty password without rules", passwordEntryOf(true, "", ""), none, TPasswordVerdict::Accepted},
        {"repetition differs", passwordEntryOf(true, "abc", "abd"), none, TPasswordVerdict::NotRepeated},
        {"leading blank refused even without rules", passwordEntryOf(true, " abc", " abc"), none,
         TPasswordVerdict::RuleBroken},
        {"trailing blank refused though rules met", passwordEntryOf(true, "Secret12 ", "Secret12 "), strict,
         TPasswordVerdict::RuleBroken},
        {"too short", passwordEntryOf(true, "Se1", "Se1"), strict, TPasswordVerdict::RuleBroken},
        {"no digit", passwordEntryOf(true, "Secretxyz", "Secretxyz"), strict, TPasswordVerdict::RuleBroken},
        {"rules met", passwordEntryOf(true, "Secret12", "Secret12"), strict, TPasswordVerdict::Accepted},
        {"rule checked before the repetition", passwordEntryOf(true, "x", "y"), strict,
         TPasswordVerdict::RuleBroken},
    };
    for (const Case& c : cases) EXPECT_EQ(judgePassword(c.entry, c.rules), c.verdict) << c.what;
    // Five characters would be too short for the strict rules above, so the placeholder has to be
    // recognised before any rule is applied. It starts with a control character, which keeps it
    // apart from ordinary typed text.
    EXPECT_EQ(ph.size(), 5);
    EXPECT_TRUE(ph.front() == QChar(15));
}

// Base for the service tests and, further down, for the card tests. The passwords are "a" for
// Admin and "c" for Clerk; later checks rely on the latter to show that an old password still
// works.
class UsersCardTest : public CardsFixture {
protected:
    void SetUp() override {
        CardsFixture::SetUp();
        admin = makeLoginUser(db(), "Admin", QStringLiteral("a"));
        clerk = makeLoginUser(db(), "Clerk", QStringLiteral("c"));
        // Without this save the two users would exist only in memory, and the file comparisons and
        // the second process would have nothing to find.
        ASSERT_EQ(db().saveDB(), rOk);
    }
    // Raw bytes of the stored field, so that a test can tell an untouched password from one that
    // was written again.
    QByteArray pw2(int64_t id) { return db().getItemField(id, "pw2"); }
    TUsersCardService service;
    int64_t admin = 0, clerk = 0;
};

// Two saves in a row: the first carries the placeholder in both boxes, the second a real password.
// Only the second may change the stored field.
TEST_F(UsersCardTest, SavingWithoutTouchingThePasswordKeepsIt) {
    const QByteArray before = pw2(clerk);
    const QString ph = unchangedPasswordPlaceholder();
    // The print name changes in the same save, which proves that the record was really written and
    // that the password was left out on purpose.
    ASSERT_TRUE(service.save(clerk, {"Clerk", "C. Lerk", "front desk"}, passwordEntryOf(true, ph, ph)).ok());
    EXPECT_EQ(pw2(clerk), before);
    EXPECT_EQ(db().getItemFieldW(clerk, "nice"), QStringLiteral("C. Lerk"));
    EXPECT_TRUE(checkUserPassword(clerk, QStringLiteral("c")));

    // Long enough and not hexadecimal, so that no random salt or hash can contain it.
    const QString fresh = QStringLiteral("Neues-Kennwort-zum-Test");
    ASSERT_TRUE(service.save(clerk, {"Clerk", "", ""}, passwordEntryOf(true, fresh, fresh)).ok());
    EXPECT_NE(pw2(clerk), before);
    EXPECT_TRUE(checkUserPassword(clerk, fresh));
    EXPECT_FALSE(db().getItemFieldW(clerk, "pw").contains(fresh));
    // The search covers the whole file, not just the password field, so a clear copy left in any
    // other place would be found too.
    EXPECT_FALSE(fileBytes().contains(fresh.toUtf8())) << "never stored in clear";
    EXPECT_FALSE(db().hasItemField(clerk, "nice")) << "an emptied print name is removed";
}

// The new name "Renamed" goes along with each bad password. If the name were stored before the
// password is judged, the last two checks would catch it.
TEST_F(UsersCardTest, RefusedPasswordsStoreNothing) {
    TPasswordRules rules;
    rules.length = 6;
    ASSERT_TRUE(setPasswordRules(rules));
    const QByteArray before = fileBytes();
    // "short" has 5 characters where 6 are required, so the rule refuses it. "longer1" and
    // "longer2" have 7 each and pass the rule, so that refusal can only come from the repetition,
    // as text 3 confirms.
    EXPECT_EQ(service.save(clerk, {"Renamed", "", ""}, passwordEntryOf(true, "short", "short")).status,
              TCardStatus::Invalid);
    EXPECT_EQ(service.save(clerk, {"Renamed", "", ""}, passwordEntryOf(true, "longer1", "longer2")).status,
              TCardStatus::Invalid);
    EXPECT_EQ(lastMessage(), FrameUsersUnit::GetText(3));
    EXPECT_EQ(fileBytes(), before);
    EXPECT_EQ(db().getItemFieldW(clerk, "n"), QStringLiteral("Clerk"));
}

TEST_F(UsersCardTest, NamesDifferingOnlyInCaseAreTheSame) {
    // ID 0 asks for a new user. "  cLERK " matches the existing "Clerk" only when both the blanks
    // around it and the case are ignored.
    const TCardServiceResult r = service.save(0, {"  cLERK ", "", ""}, {});
    EXPECT_EQ(r.status, TCardStatus::DuplicateName);
    // Only the beginning of the message is compared, so this check does not fix what follows the
    // text.
    EXPECT_TRUE(lastMessage().startsWith(FrameUsersUnit::GetText(2)));
}

TEST_F(UsersCardTest, OwnRecordNeedsNoRightButAnotherDoes) {
    TUserAuthsArray all{};
    all.fill(UaYesAll);
    db().setItemField(admin, "rg", rightsToString(admin, all)); // someone holds the right
    db().releaseCurrentItem();
    ASSERT_EQ(db().saveDB(), rOk);
    db().setActingUserID(clerk);
    // All rights are given first and one is taken away, so the refusals below can only hang on the
    // right to edit users.
    userAuth().setAll(UaYesAll);
    userAuth().Rights[UserCanEditUsers] = UaNo;
    {
        // The inner block ends the life of this edit start before the next one is tried, so the
        // two do not overlap.
        TCardEditStart own = service.startEdit(clerk);
        EXPECT_TRUE(own.ok());
    }
    EXPECT_FALSE(service.startEdit(admin).ok());
    EXPECT_EQ(service.save(admin, {"Admin2", "", ""}, {}).status, TCardStatus::Denied);
    // One's own record may be saved without the right, a new password included.
    EXPECT_TRUE(service.save(clerk, {"Clerk", "", ""}, passwordEntryOf(true, "mine", "mine")).ok());
    EXPECT_EQ(service.save(0, {"Third", "", ""}, {}).status, TCardStatus::Denied) << "a new user needs the right";
    db().setActingUserID(0);
}

TEST_F(UsersCardTest, ANewUserTakesTheSettingsOfItsMakerAndAGuid) {
    db().setActingUserID(admin);
    // The setting is stored with the maker's record. The new user can only get the value "2" by
    // taking it over from the acting user, since the save request does not mention it.
    ASSERT_TRUE(db().setIniValue(admin, "PersonName", "2"));
    ASSERT_EQ(db().saveDB(), rOk);
    const TCardServiceResult r = service.save(0, {"Neu", "", ""}, passwordEntryOf(true, "pw", "pw"));
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(db().getIniValue(r.id, "PersonName"), "2");
    EXPECT_FALSE(db().getItemField(r.id, "GUID").isEmpty());
    EXPECT_EQ(journal("New").size(), 1);
    db().setActingUserID(0);
}

// Settings are copied from the maker to a new user, and the login key is stored among them. A
// copied key would let the maker's key file open the new user's account as well, so this one field
// must stay behind.
TEST_F(UsersCardTest, AMakersLoginKeyStaysHisOwn) {
    // The key file goes beside the user's registry hive: here the test's folder.
    platform::ScopedRegistryFiles registry(platform::RegistryFiles{dir.filePath(QStringLiteral("registry-user.ini")), {}, false});
    db().setActingUserID(admin);
    const QString option = makeAutoLoginKey(admin);
    ASSERT_FALSE(option.isEmpty());
    // From position 10 on, the returned option is the path of the key file. Its content has a part
    // before the first semicolon and the key after it; only the key is kept, so that it can be
    // joined with different user IDs below.
    const QString key = QString::fromLatin1(test::readAll(option.mid(10)).trimmed()).section(QLatin1Char(';'), 1);
    ASSERT_FALSE(key.isEmpty());
    ASSERT_TRUE(db().setIniValue(admin, "PersonName", "2"));
    ASSERT_EQ(db().saveDB(), rOk);
    const TCardServiceResult r = service.save(0, {"Neu", "", ""}, passwordEntryOf(true, "pw", "pw"));
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(db().getIniValue(r.id, "PersonName"), "2") << "the other settings come along";
    EXPECT_TRUE(db().getIniValue(r.id, kAutoLoginKeyField).isEmpty());
    // The same key is tried with two IDs: with the new user's it gives 0, which means no login,
    // and with the maker's it gives the maker's ID. After the revocation the maker's own pair
    // gives 0 too.
    EXPECT_EQ(checkAutoLoginKey(db(), QStringLiteral("%1;%2").arg(r.id).arg(key)), 0);
    EXPECT_EQ(checkAutoLoginKey(db(), QStringLiteral("%1;%2").arg(admin).arg(key)), admin);
    ASSERT_TRUE(revokeAutoLoginKey(admin));
    EXPECT_EQ(checkAutoLoginKey(db(), QStringLiteral("%1;%2").arg(admin).arg(key)), 0);
    db().setActingUserID(0);
}

// A standing login key of another user is removed only with the right to edit users; one's
// own without it; a new password set on the card ends it too. A refusal writes nothing.
TEST_F(UsersCardTest, AnotherUsersLoginKeyGoesOnlyWithTheUsersRight) {
    platform::ScopedRegistryFiles registry(platform::RegistryFiles{dir.filePath(QStringLiteral("registry-user.ini")), {}, false});
    TUserAuthsArray all{};
    all.fill(UaYesAll);
    all[UserCan_Last_AllesVerboten] = UaNo;
    db().setItemField(admin, "rg", rightsToString(admin, all)); // someone holds the right
    db().releaseCurrentItem();
    ASSERT_EQ(db().saveDB(), rOk);
    // The key is made while its owner is the acting user. This changes who acts, so actAs has to
    // come afterwards.
    const auto keyFor = [this](int64_t user) {
        db().setActingUserID(user);
        EXPECT_FALSE(makeAutoLoginKey(user).isEmpty());
    };
    // Starts from full rights on each call, so that a right taken away in one case does not carry
    // over to the next.
    const auto actAs = [this](int64_t user, bool usersRight) {
        db().setActingUserID(user);
        userAuth().setAll(UaYesAll);
        userAuth().Rights[UserCan_Last_AllesVerboten] = UaNo;
        if (!usersRight) userAuth().Rights[UserCanEditUsers] = UaNo;
    };
    const struct Case {
        const char* what;
        int64_t actor;
        bool usersRight;
        int64_t owner;
        std::function<void()> meanwhile; // before the removal
        bool removed;
        // With 0 the wording is not compared; the loop still checks that a refusal showed exactly
        // one message.
        int said; // the text of the refusal shown; 0: the right's own
    } cases[] = {
        {"another's key without the right", clerk, false, admin, {}, false, 0},
        {"one's own key without the right", clerk, false, clerk, {}, true, 0},
        {"another's key with the right", admin, true, clerk, {}, true, 0},
        {"in a read-only session", admin, true, clerk, [] { shellGlobals().readOnly = true; }, false, 16},
        {"one's own key in a read-only session", clerk, false, clerk, [] { shellGlobals().readOnly = true; },
         false, 16},
        {"while a past state is shown", admin, true, clerk, [] { shellGlobals().timeTravelMode = true; },
         false, 16},
        {"while another station edits the user", admin, true, clerk,
         [this] { ASSERT_NO_FATAL_FAILURE(holdElsewhere(clerk)); }, false, 15},
    };
    for (const Case& c : cases) {
        keyFor(c.owner);
        actAs(c.actor, c.usersRight);
        // Runs after the key exists and before the file is read. In a read-only session the key
        // could not be made, and whatever this step changes must not be taken for the work of the
        // removal.
        if (c.meanwhile) c.meanwhile();
        const QByteArray before = fileBytes();
        const size_t messages = shown.requests.size();
        EXPECT_EQ(service.removeLoginKey(c.owner), c.removed) << c.what;
        EXPECT_EQ(service.hasLoginKey(c.owner), !c.removed) << c.what;
        if (!c.removed) {
            EXPECT_EQ(fileBytes(), before) << c.what;
            // Exactly one more message: a silent refusal fails here, and so does one that is
            // reported twice.
            EXPECT_EQ(shown.requests.size(), messages + 1) << c.what << ": the refusal is shown";
        }
        if (c.said != 0) {
            EXPECT_EQ(lastMessage(), FrameUsersUnit::GetText(c.said)) << c.what;
        }
        // Both flags are global and would outlive the case; the next round has to write a new key
        // first.
        shellGlobals().readOnly = false;
        shellGlobals().timeTravelMode = false;
        // Text 15 occurs only in the case where another process holds the clerk. It must let go
        // before the clerk can be saved further down.
        if (c.said == 15) {
            ASSERT_NO_FATAL_FAILURE(releaseElsewhere());
        }
    }
    // The administrator sets the clerk a new password: the clerk's key ends with it.
    keyFor(clerk);
    // The key made just above belongs to the clerk while the administrator acts, so the key ends
    // because of the new password, not because its owner removed it.
    actAs(admin, true);
    ASSERT_TRUE(service.save(clerk, {"Clerk", "", ""}, passwordEntryOf(true, "neu", "neu")).ok());
    EXPECT_FALSE(service.hasLoginKey(clerk));
    db().setActingUserID(0);
}

// The administrator gives up the right to edit users although nobody else holds it. The record
// stores what was chosen, but the right stays in force in memory, so that someone can still manage
// users.
TEST_F(UsersCardTest, TheLastUserRightIsNeverLost) {
    // A global switch, reached by reference; it is turned off again at the end so that later tests
    // do not run with it.
    userRightsInUse() = true;
    db().setActingUserID(admin);
    TUserAuthsArray rights{};
    rights.fill(UaYesAll);
    rights[UserCanEditUsers] = UaNo;
    // Pending rights wait in the service and reach the record only with the next save, which also
    // clears the changed state.
    service.setPendingRights(rightsToString(admin, rights));
    ASSERT_TRUE(service.save(admin, {"Admin", "", ""}, {}).ok());
    EXPECT_FALSE(service.rightsChanged()) << "stored by the save";
    // Both the coding and the decoding take the user's ID, so the string has to be read back with
    // the same ID it was made for.
    EXPECT_EQ(setUserAuthsArray(admin, db().getItemField(admin, "rg"))[UserCanEditUsers], UaNo);
    EXPECT_EQ(userAuth().Rights[UserCanEditUsers], UaYesAll) << "held again in memory";
    EXPECT_TRUE(service.rightsNote().contains(FrameUsersUnit::GetText(5)));
    EXPECT_TRUE(service.rightsNote().endsWith(FrameUsersUnit::GetText(7)));
    EXPECT_FALSE(service.rightsNote().contains(FrameUsersUnit::GetText(6))) << "settings are held";
    db().setActingUserID(0);
    userRightsInUse() = false;
}

// Goes through three attempts on one user: answered no, answered yes, and once more on the record
// already deleted. The last one is refused with its own status and text.
TEST_F(UsersCardTest, DeletingAsksByNameAndAnsweredNoKeepsTheUser) {
    no();
    EXPECT_EQ(service.deleteRecord(clerk).status, TCardStatus::NotConfirmed);
    EXPECT_EQ(lastMessage(), FrameUsersUnit::GetTextFmt(9, QStringLiteral("Clerk")));
    EXPECT_TRUE(db().isItemActive(clerk));
    yes();
    EXPECT_TRUE(service.deleteRecord(clerk).ok());
    EXPECT_FALSE(db().isItemActive(clerk));
    EXPECT_EQ(journal("Del").size(), 1);
    EXPECT_EQ(service.deleteRecord(clerk).status, TCardStatus::Deleted);
    EXPECT_EQ(lastMessage(), FrameUsersUnit::GetText(8));
}

TEST_F(UsersCardTest, AUserHeldByAnotherProcessCannotBeSaved) {
    SecondProcess other(QStringLiteral("card_write_helper"),
                        QStringList{dir.path(), QStringLiteral("Data"), QStringLiteral("OTHER@PC"),
                                    QStringLiteral("hold"), QString::number(clerk)});
    // Waits until the helper reports its hold. Without this the save below could run first and
    // succeed.
    ASSERT_EQ(other.line(), "held");
    const QByteArray before = fileBytes();
    EXPECT_EQ(service.save(clerk, {"Clerk", "", ""}, passwordEntryOf(true, "x", "x")).status,
              TCardStatus::Blocked);
    EXPECT_EQ(fileBytes(), before);
    EXPECT_FALSE(service.startEdit(clerk).ok());
    // The helper has to end before the last save; that this same save now succeeds shows that only
    // the hold stood in its way.
    EXPECT_EQ(other.finish(), 0);
    EXPECT_TRUE(service.save(clerk, {"Clerk", "", ""}, passwordEntryOf(true, "x", "x")).ok());
}

// The records are added and saved without a limit so that the file is larger than the 2048 bytes
// allowed afterwards, which makes the next save fail while writing.
TEST_F(UsersCardTest, ASaveThatFailsKeepsTheOldPassword) {
    for (int i = 0; i < 200; ++i) item(rcPerson, {{"n", QByteArray("Person ") + QByteArray::number(i)}});
    ASSERT_EQ(db().saveDB(), rOk);
    const QByteArray before = fileBytes();
    TCardServiceResult r;
    {
        // The limit applies only inside this block. The result is declared outside so that it can
        // be checked once files can be read and written normally again.
        ScopedFileSizeLimit limit(2048);
        r = service.save(clerk, {"Clerk", "", ""}, passwordEntryOf(true, "lost", "lost"));
    }
    EXPECT_EQ(r.status, TCardStatus::SaveFailed);
    EXPECT_EQ(fileBytes(), before);
    // The file alone is not enough: the new password must also be gone from the data in memory, or
    // "c" would no longer be accepted.
    EXPECT_TRUE(checkUserPassword(clerk, QStringLiteral("c")));
}

// Adds the card on top of the two saved users. It is shown because Qt reports a child widget as
// visible only when its parents are, and many checks here ask whether a button is visible.
class FrameUsersTest : public UsersCardTest {
protected:
    void SetUp() override {
        UsersCardTest::SetUp();
        card = std::make_unique<TFrameUsers>();
        card->show();
        card->initFrame();
        card->refreshList();
    }
    void TearDown() override {
        // The card goes first, while the database it works on is still there; the base takes that
        // down afterwards.
        card.reset();
        UsersCardTest::TearDown();
    }
    // Sends a command letter as the page would get it: E edits, N starts a new user, S saves, and
    // D is refused for users. The call goes through the base type, so access is judged by
    // TPageFrame and not by the card's own class.
    bool letter(char c) { return static_cast<TPageFrame&>(*card).letterCommand(QLatin1Char(c)); }
    std::unique_ptr<TFrameUsers> card;
};

TEST_F(FrameUsersTest, EditShowsThePlaceholderAndANewPasswordIsStored) {
    ASSERT_TRUE(card->gotoItem(clerk));
    EXPECT_TRUE(card->UserPW1Ed->text().isEmpty()) << "nothing shown while browsing";
    EXPECT_FALSE(letter('D')) << "no duplicate of users";
    ASSERT_TRUE(letter('E'));
    EXPECT_EQ(card->UserPW1Ed->text(), unchangedPasswordPlaceholder());
    EXPECT_EQ(card->UserPW1Ed->echoMode(), QLineEdit::Password);
    // The placeholder must go first. Otherwise the typed characters would be added to it, and the
    // result would no longer match the second box.
    card->UserPW1Ed->clear();
    QTest::keyClicks(card->UserPW1Ed, QStringLiteral("Geheim9"));
    card->UserPW2Ed->setText(QStringLiteral("Geheim9"));
    ASSERT_TRUE(letter('S'));
    EXPECT_EQ(card->editState(), csBrowsing);
    // Back in browsing the boxes are empty again, so neither the new password nor the placeholder
    // stays on screen.
    EXPECT_TRUE(card->UserPW1Ed->text().isEmpty());
    EXPECT_TRUE(checkUserPassword(clerk, QStringLiteral("Geheim9")));
}

TEST_F(FrameUsersTest, RightsOfANewUserNeedASaveFirstAndCancelDropsThem) {
    ASSERT_TRUE(card->gotoItem(clerk));
    ASSERT_TRUE(letter('N'));
    EXPECT_TRUE(card->UserPW1Ed->text().isEmpty()) << "a new user has no password to keep";
    EXPECT_TRUE(card->UserPW2Ed->text().isEmpty());
    // The new user has no record yet that rights could belong to, so the button refuses and says
    // why.
    EXPECT_FALSE(card->authorisationsBtnClick());
    EXPECT_EQ(lastMessage(), FrameUsersUnit::GetText(10));
    card->cancelEdit();

    ASSERT_TRUE(card->gotoItem(clerk));
    // Takes the place of the rights dialog: it fills in new rights and returns true, as if
    // confirmed. "coded" is no real rights string; it only has to differ from what is stored.
    card->editRights = [](int64_t, QByteArray& rights) {
        rights = "coded";
        return true;
    };
    ASSERT_TRUE(card->authorisationsBtnClick());
    EXPECT_EQ(card->editState(), csEditing) << "the dialog started the edit";
    card->cancelEdit();
    // Both places are checked after the cancel: the rights waiting in the service and the field of
    // the record.
    EXPECT_FALSE(card->users().rightsChanged());
    EXPECT_FALSE(db().hasItemField(clerk, "rg"));
}

// While the handover page waits for a clerk, "Übergabe" shows with a shown user while browsing,
// never while editing, and goes when the pick ends.
TEST_F(FrameUsersTest, TheHandoverButtonShowsOnlyWhileAClerkIsPicked) {
    ASSERT_TRUE(card->gotoItem(clerk));
    EXPECT_FALSE(card->TransferBtn->isVisible()) << "no pick: no button";
    card->beginPickForTransfer();
    EXPECT_TRUE(card->pickForTransfer());
    EXPECT_TRUE(card->TransferBtn->isVisible());
    EXPECT_EQ(card->TransferBtn->text(), QStringLiteral("\u00DCbergabe"));
    ASSERT_TRUE(letter('E'));
    EXPECT_FALSE(card->TransferBtn->isVisible()) << "an edit shows only its two buttons";
    card->cancelEdit();
    EXPECT_TRUE(card->TransferBtn->isVisible()) << "back when browsing again";
    // The pick is still running here, so the button goes only because no user is shown. It comes
    // back with the next one.
    card->clearCard();
    EXPECT_FALSE(card->TransferBtn->isVisible()) << "no user shown";
    ASSERT_TRUE(card->gotoItem(admin));
    EXPECT_TRUE(card->TransferBtn->isVisible());
    card->endPickForTransfer();
    EXPECT_FALSE(card->pickForTransfer());
    EXPECT_FALSE(card->TransferBtn->isVisible());
    // The click is called directly, since the hidden button could not be used; the handler has to
    // refuse by itself as well.
    EXPECT_FALSE(card->userTransferBtnClick()) << "nothing is handed over without a pick";
}

// The card offers the removal while it shows a user who has a key, asks, and then hides it.
TEST_F(FrameUsersTest, TheCardRemovesAShownUsersLoginKeyAfterAsking) {
    platform::ScopedRegistryFiles registry(platform::RegistryFiles{dir.filePath(QStringLiteral("registry-user.ini")), {}, false});
    ASSERT_TRUE(card->gotoItem(clerk));
    EXPECT_FALSE(card->LoginKeyRemoveBtn->isVisible()) << "no key: no button";
    db().setActingUserID(clerk);
    ASSERT_FALSE(makeAutoLoginKey(clerk).isEmpty());
    db().setActingUserID(admin);
    // The key was made without the card knowing. Leaving the record and coming back makes the card
    // work out its button again.
    ASSERT_TRUE(card->gotoItem(admin));
    ASSERT_TRUE(card->gotoItem(clerk));
    EXPECT_TRUE(card->LoginKeyRemoveBtn->isVisible());
    ASSERT_TRUE(letter('E'));
    EXPECT_FALSE(card->LoginKeyRemoveBtn->isVisible()) << "not while editing";
    card->cancelEdit();
    EXPECT_TRUE(card->LoginKeyRemoveBtn->isVisible());
    // A session that only looks (read-only, a past state) offers no removal.
    for (bool* looking : {&shellGlobals().readOnly, &shellGlobals().timeTravelMode}) {
        *looking = true;
        // The flag was set behind the card's back too, so the same way round by the other user is
        // needed before the button is judged.
        ASSERT_TRUE(card->gotoItem(admin));
        ASSERT_TRUE(card->gotoItem(clerk));
        EXPECT_FALSE(card->LoginKeyRemoveBtn->isVisible());
        *looking = false;
    }
    ASSERT_TRUE(card->gotoItem(admin));
    ASSERT_TRUE(card->gotoItem(clerk));
    EXPECT_TRUE(card->LoginKeyRemoveBtn->isVisible());
    no();
    // Answered no, the handler returns false and the key stays. Text 14 names the user, so it is
    // clear whose key is meant.
    EXPECT_FALSE(card->loginKeyRemoveBtnClick());
    EXPECT_EQ(lastMessage(), FrameUsersUnit::GetTextFmt(14, QStringLiteral("Clerk")));
    EXPECT_TRUE(card->users().hasLoginKey(clerk));
    yes();
    // This time a real mouse click, which also proves that the button is connected to the handler.
    QTest::mouseClick(card->LoginKeyRemoveBtn, Qt::LeftButton);
    EXPECT_FALSE(card->users().hasLoginKey(clerk));
    EXPECT_FALSE(card->LoginKeyRemoveBtn->isVisible());
    db().setActingUserID(0);
}

// The removal is offered only where it can succeed: one's own key without any right, another
// user's only with the right to edit users. Asked anyway where it cannot, the card gives the
// reason without asking first, and the key and the file stay as they were.
TEST_F(FrameUsersTest, TheRemovalIsOfferedOnlyWhereItCanSucceed) {
    platform::ScopedRegistryFiles registry(platform::RegistryFiles{dir.filePath(QStringLiteral("registry-user.ini")), {}, false});
    // Each key is made with its owner acting. Both users need one, or a hidden button could simply
    // mean that there is no key.
    for (const int64_t owner : {clerk, admin}) {
        db().setActingUserID(owner);
        ASSERT_FALSE(makeAutoLoginKey(owner).isEmpty());
    }
    const auto actAs = [this](int64_t user, TUserAuthorisation all) {
        db().setActingUserID(user);
        userAuth().setAll(all);
    };
    const struct Case {
        const char* what;
        int64_t actor;
        TUserAuthorisation rights;
        int64_t owner;
        bool offered;
    } cases[] = {
        {"another's key without any right", clerk, UaNo, admin, false},
        {"one's own key without any right", clerk, UaNo, clerk, true},
        {"another's key with the right to edit users", admin, UaYesAll, clerk, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        actAs(c.actor, c.rights);
        // Goes to the other user first, so that the next step is a real change of record under the
        // rights just set. For a key of the admin the way leads over the clerk, and the other way
        // round.
        ASSERT_TRUE(card->gotoItem(c.owner == clerk ? admin : clerk));
        ASSERT_TRUE(card->gotoItem(c.owner));
        EXPECT_EQ(card->LoginKeyRemoveBtn->isVisible(), c.offered);
    }
    // The last case left the administrator acting with full rights. The clerk without any right
    // now faces the admin's key, where the button is hidden and the handler has to refuse.
    actAs(clerk, UaNo);
    ASSERT_TRUE(card->gotoItem(admin));
    const QByteArray before = fileBytes();
    const size_t messages = shown.requests.size();
    EXPECT_FALSE(card->loginKeyRemoveBtnClick());
    ASSERT_EQ(shown.requests.size(), messages + 1) << "the reason only, no question before it";
    EXPECT_TRUE(lastMessage().startsWith(UnitCV100::GetText(42))) << lastMessage().toStdString();
    EXPECT_TRUE(card->users().hasLoginKey(admin));
    EXPECT_EQ(fileBytes(), before);
    db().setActingUserID(0);
}

} // namespace
} // namespace clavora::test
