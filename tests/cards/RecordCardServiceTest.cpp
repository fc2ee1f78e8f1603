// The shared rules of the record cards, without widgets, between two workstations.
#include "cards/CardsFixture.h"
#include "cards/RecordCardServiceUnit.h"
#include "domain/UnitCV100Globals.h"

#include <gtest/gtest.h>

namespace clavora::test {
namespace {

// Runs the record card service against a database shared by two workstations. A test creates a
// record with building, which saves it so that the other station can find it, then calls the
// service here or, inside asOther, at the second station. Confirmations are answered beforehand
// with yes or no. Results are judged by the returned status, the messages shown, the journal lines
// and the bytes of the database file, so that a refusal can be shown to have written nothing.
class RecordCardServiceTest : public CardsFixture {
protected:
    int64_t building(const char* name) {
        const int64_t id = item(rcBuilding, {{"n", name}});
        EXPECT_EQ(db().saveDB(), rOk);
        return id;
    }
    // Counts confirmations only, so a refusal message that merely informs does not count as a
    // question.
    int questions() const {
        int n = 0;
        for (const auto& r : shown.requests) n += r.type == platform::DialogType::Confirmation;
        return n;
    }
    TRecordCardService service{rcBuilding, UserCanEditSystems};
};

TEST_F(RecordCardServiceTest, ARecordEditedAtOneStationCannotBeEditedOrDeletedAtTheOther) {
    const int64_t b = building("Haus A");
    openOther();
    // Must stay alive through the block below: both refusals there rest on the reservation it
    // holds until saveAndRelease.
    TCardEditStart editing = service.startEdit(b);
    ASSERT_TRUE(editing);

    asOther([&] {
        TRecordCardService otherService(rcBuilding, UserCanEditSystems);
        TCardEditStart refused = otherService.startEdit(b);
        EXPECT_FALSE(refused);
        EXPECT_TRUE(lastMessage().contains(QStringLiteral("TEST"))) << lastMessage().toStdString();

        // Without clearing, the message left by the refused edit could satisfy the check on the
        // delete. The prepared yes rules out a missing confirmation as the reason for the failure.
        shown.requests.clear();
        yes();
        EXPECT_EQ(otherService.deleteRecord(b).status, TCardStatus::Blocked);
        EXPECT_TRUE(lastMessage().contains(QStringLiteral("TEST"))) << lastMessage().toStdString();
        EXPECT_TRUE(mainDB().isItemActive(b));
    });
    EXPECT_TRUE(journalLines("a=Del").isEmpty());

    // Once the edit ends the other workstation may delete it, and this one sees it gone.
    editing.reservation.saveAndRelease();
    asOther([&] {
        TRecordCardService otherService(rcBuilding, UserCanEditSystems);
        yes();
        EXPECT_EQ(otherService.deleteRecord(b).status, TCardStatus::Ok);
    });
    (void)db().reloadDB();
    EXPECT_FALSE(db().isItemActive(b));
}

TEST_F(RecordCardServiceTest, ADeleteAnsweredNoLocksAndWritesNothing) {
    const int64_t b = building("Haus A");
    // Taken after building has saved, so any later difference would come from the delete.
    const QByteArray before = fileBytes();
    no();
    EXPECT_EQ(service.deleteRecord(b).status, TCardStatus::NotConfirmed);
    EXPECT_EQ(shown.requests.back().message, QStringLiteral("\"Haus A\" wirklich l\u00F6schen?"));
    EXPECT_EQ(fileBytes(), before);
    EXPECT_TRUE(db().isItemActive(b));
    // Together with the unchanged file this shows that no change is left waiting for a later save.
    EXPECT_FALSE(db().isModified());
    EXPECT_TRUE(journalLines("a=Del").isEmpty());
}

TEST_F(RecordCardServiceTest, ADeleteIsSavedAndJournaled) {
    const int64_t b = building("Haus A");
    yes();
    EXPECT_EQ(service.deleteRecord(b).status, TCardStatus::Ok);
    EXPECT_FALSE(db().isItemActive(b));
    EXPECT_FALSE(db().isModified());
    const QStringList lines = journalLines("a=Del");
    ASSERT_EQ(lines.size(), 1);
    // The closing semicolon matters: without it the ID 1 would also match a line for 12.
    EXPECT_TRUE(lines[0].contains(QStringLiteral("o=c=2;i=%1;").arg(b))) << lines[0].toStdString();
}

TEST_F(RecordCardServiceTest, RefusalsBeforeTheQuestionAskNothing) {
    // setUp prepares the case and returns the ID to delete. It runs inside the loop, not when the
    // table is built, so each case starts from the rights and messages reset there.
    struct Case {
        const char* name;
        std::function<int64_t()> setUp;
        TCardStatus status;
    };
    const std::vector<Case> cases = {
        {"no record", [] { return int64_t(0); }, TCardStatus::NoRecord},
        {"right denied",
         [this] {
             userAuth().Rights[UserCanEditSystems] = UaNo;
             return building("Haus R");
         },
         TCardStatus::Denied},
        {"deleted at the other station",
         [this] {
             // No reload follows at this station, so the service has to notice the other station's
             // deletion itself.
             const int64_t b = building("Haus D");
             openOther();
             asOther([&] { EXPECT_TRUE(mainDB().deleteItemWithLocks(b)); });
             return b;
         },
         TCardStatus::Deleted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Gives back the right taken by the "right denied" case; otherwise the next one would end
        // as Denied instead of Deleted.
        userAuth().setAll(UaYesAll);
        shown.requests.clear();
        const int64_t id = c.setUp();
        EXPECT_EQ(service.deleteRecord(id).status, c.status);
        EXPECT_EQ(questions(), 0);
    }
    // Belongs to the last case, the deleted record, as the messages are cleared in each round. A
    // case appended to the table would change what is checked here.
    EXPECT_EQ(lastMessage(), FrameMotherUnit::GetText(1));
}

TEST_F(RecordCardServiceTest, ADuplicateIsACopyWithItsJournalLine) {
    const int64_t b = building("Haus A");
    const int64_t copy = service.duplicateRecord(b).id;
    ASSERT_NE(copy, 0);
    EXPECT_NE(copy, b);
    EXPECT_TRUE(db().getItemField(copy, "n").contains("*Kopie*"));
    EXPECT_GE(shellGlobals().createdItems.indexOf(copy), 0);
    const QStringList lines = journalLines("a=New");
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].contains(QStringLiteral("o=c=2;i=%1;").arg(copy))) << lines[0].toStdString();
}

TEST_F(RecordCardServiceTest, SavingChecksTheNameAndJournalsNewAndRenamed) {
    const int64_t a = building("Haus A");
    // A new record.
    const TCardServiceResult made =
        service.save({0, QStringLiteral("  Haus B "), {{"r", QStringLiteral(" Notiz ")}}, {}});
    ASSERT_EQ(made.status, TCardStatus::Ok);
    // The name is trimmed, while other fields are stored as given: " Notiz " keeps its spaces.
    EXPECT_EQ(db().getItemField(made.id, "n"), "Haus B");
    EXPECT_EQ(db().getItemField(made.id, "r"), " Notiz ");
    EXPECT_EQ(journalLines("a=New").size(), 1);

    // A taken name (any case) is refused with the card's text and nothing is written.
    const QByteArray before = fileBytes();
    EXPECT_EQ(service.save({made.id, QStringLiteral("haus a"), {}, {}}).status, TCardStatus::DuplicateName);
    EXPECT_EQ(lastMessage(), service.duplicateNameText() + QLatin1Char('\r') + UnitCV100::GetText(119));
    EXPECT_EQ(fileBytes(), before);
    // Three blanks trim to nothing, so this counts as a missing name.
    EXPECT_EQ(service.save({a, QStringLiteral("   "), {}, {}}).status, TCardStatus::NameMissing);
    EXPECT_EQ(lastMessage(), UnitCV100::GetText(31));

    // A rename.
    ASSERT_EQ(service.save({a, QStringLiteral("Haus C"), {}, {}}).status, TCardStatus::Ok);
    // The refused rename to "haus a" left no line; only this one did.
    EXPECT_EQ(journalLines("a=Ren").size(), 1);
    EXPECT_FALSE(db().isModified());
}

TEST_F(RecordCardServiceTest, ASaveOfARecordHeldElsewhereIsRefused) {
    const int64_t b = building("Haus A");
    openOther();
    // Kept in a fixture member so that the reservation outlives the lambda.
    asOther([&] { otherHeld = mainDB().reserveForEdit(b, false); });
    ASSERT_TRUE(otherHeld);
    // Taken after the other station has reserved, so the comparison covers the refused save alone.
    const QByteArray before = fileBytes();
    EXPECT_EQ(service.save({b, QStringLiteral("Haus Z"), {}, {}}).status, TCardStatus::Blocked);
    EXPECT_TRUE(lastMessage().contains(QStringLiteral("OTHER"))) << lastMessage().toStdString();
    EXPECT_EQ(fileBytes(), before);
}

TEST_F(RecordCardServiceTest, ReactivationTakesTheLockReloadsAndReserves) {
    const int64_t b = building("Haus A");
    ASSERT_TRUE(db().deleteItemWithLocks(b));
    // Not deleted (any more): nothing to do.
    const int64_t active = building("Haus B");
    EXPECT_FALSE(service.reactivateRecord(active).ok());

    openOther();
    asOther([&] { otherHeld = mainDB().reserveForEdit(b, false); });
    EXPECT_EQ(service.reactivateRecord(b).status, TCardStatus::Blocked);
    EXPECT_FALSE(db().isItemActive(b));
    // Released inside asOther because the reservation belongs to that station. The same call that
    // was blocked above can then succeed.
    asOther([&] { otherHeld = {}; });

    EXPECT_EQ(service.reactivateRecord(b).status, TCardStatus::Ok);
    EXPECT_TRUE(db().isItemActive(b));
    asOther([&] {
        (void)mainDB().reloadDB();
        // Seen after a reload at the other station, so the reactivation was saved to the shared
        // file.
        EXPECT_TRUE(mainDB().isItemActive(b));
    });
}

} // namespace
} // namespace clavora::test
