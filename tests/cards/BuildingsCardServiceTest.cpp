// The buildings card's rules on a real database: saves, journal, duplicates, parents, delete,
// floors, and a building held at another workstation.
#include "cards/BuildingsCardServiceUnit.h"
#include "cards/CardsFixture.h"
#include "foundation/BasicsUnit.h"

#include <gtest/gtest.h>

namespace clavora::test {
namespace {

// Drives TBuildingsCardService without a form: each test prepares items through the fixture or
// fills a TBuildingFields, calls the service, and compares the returned status with what the
// database, the journal and the last message show. Passing id 0 to save creates a building,
// another id updates that one. Where the service asks for confirmation, the answer has to be
// queued before the call. Refusals are tested as carefully as successes, usually by showing that
// item counts, field values or journal lines did not move.
class BuildingsCardServiceTest : public CardsFixture {
protected:
    static TBuildingFields named(const QString& name, const QString& name2 = {}) {
        TBuildingFields f;
        f.name = name;
        f.name2 = name2;
        return f;
    }
    // Counts active items only, so a refused save shows as an unchanged number and a deleted
    // building drops out.
    int buildings() { return db().countActiveItemsOfClass(rcBuilding); }
    TBuildingsCardService service;
};

TEST_F(BuildingsCardServiceTest, NewAndRenamedBuildingsAreWrittenAndJournaled) {
    // The outer blanks are deliberate: name and address must come back trimmed, while the remark
    // keeps its blanks and line break.
    TBuildingFields f = named(QStringLiteral("  Haus A "));
    f.address = QStringLiteral(" Weg 1 ");
    f.remark = QStringLiteral("  zwei\nZeilen ");
    f.keySystem = 1001;
    const TCardServiceResult made = service.save(0, f);
    ASSERT_TRUE(made.ok());
    const int64_t b = made.id;
    EXPECT_EQ(db().getItemFieldW(b, "n"), QStringLiteral("Haus A"));
    EXPECT_EQ(db().getItemFieldW(b, "Adr"), QStringLiteral("Weg 1"));
    EXPECT_EQ(db().getItemFieldW(b, "r"), QStringLiteral("  zwei\nZeilen ")); // remarks as typed
    EXPECT_EQ(db().getItemKeySystem(b), 1001);
    // The save has to reach the file by itself; a pending change here would mean the caller still
    // had to write it.
    EXPECT_FALSE(db().isModified());
    ASSERT_EQ(journal("New").size(), 1);
    EXPECT_TRUE(journal("New")[0].contains("i=" + QByteArray::number(b)));

    // Only the second name changes: the display name does, so a rename is journaled.
    TBuildingFields g = service.load(b);
    // Starting from the loaded fields sends name, address and remark back unchanged, so the new
    // display name, "Haus A" becoming "Haus A [Nord]", comes from name2 alone. Key system 0 means
    // none: the field "ks" is removed, not stored as 0.
    g.name2 = QStringLiteral("Nord");
    g.keySystem = 0;
    ASSERT_TRUE(service.save(b, g).ok());
    EXPECT_EQ(db().getCachedName(b), "Haus A [Nord]");
    EXPECT_FALSE(db().hasItemField(b, "ks"));
    const QByteArrayList renames = journal("Ren");
    ASSERT_EQ(renames.size(), 1);
    EXPECT_TRUE(renames[0].contains("oldName=")) << renames[0].toStdString();

    // Saved unchanged: no further line.
    ASSERT_TRUE(service.save(b, service.load(b)).ok());
    // The counts are totals for the whole test, so 1 is still the line written by the step above.
    EXPECT_EQ(journal("Ren").size(), 1);
    EXPECT_EQ(journal("New").size(), 1);
}

TEST_F(BuildingsCardServiceTest, ADuplicateDisplayNameOrAMissingNameWritesNothing) {
    // The cases run in order on one database and build on each other. Two buildings exist at the
    // start and the two Ok cases add one each, so it ends with four. "Haus A" with "Nord" passes
    // because the display name is compared, not the first name alone.
    struct Case {
        const char* name;
        const char* name2;
        TCardStatus expected;
    } cases[] = {
        {"haus   a", "", TCardStatus::DuplicateName}, // match keys: case and blank runs
        {"Haus A", "Nord", TCardStatus::Ok},          {"Haus B", "Nord", TCardStatus::DuplicateName},
        {"Haus B", "Süd", TCardStatus::Ok},           {"   ", "Nord", TCardStatus::NameMissing},
    };
    item(rcBuilding, {{"n", "Haus A"}});
    item(rcBuilding, {{"n", "Haus B"}, {"n2", "Nord"}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Read anew in each pass, because an earlier Ok case has already raised the number.
        const int before = buildings();
        const TCardServiceResult r =
            service.save(0, named(QString::fromUtf8(c.name), QString::fromUtf8(c.name2)));
        EXPECT_EQ(r.status, c.expected);
        EXPECT_EQ(buildings(), before + (c.expected == TCardStatus::Ok ? 1 : 0));
        if (c.expected == TCardStatus::DuplicateName) {
            EXPECT_EQ(lastMessage(), FrameBuildings2Unit::GetText(2) + QLatin1Char('\r') +
                                         QStringLiteral("Bitte den Namen ändern!"));
            EXPECT_TRUE(r.focusName());
        }
    }
    // Renaming a building to its own name is no duplicate.
    const int64_t a = db().findItemByName(QStringLiteral("Haus A"), rcBuilding, 0);
    // The duplicate check must leave out the building being saved, or every unchanged save would
    // collide with itself.
    EXPECT_TRUE(service.save(a, service.load(a)).ok());
}

TEST_F(BuildingsCardServiceTest, OneLevelOfPartsWithLinksBothWays) {
    // Campus becomes the parent, Flügel its part, and Annex stays free, which gives the three
    // roles compared below.
    const int64_t a = service.save(0, named(QStringLiteral("Campus"))).id;
    const int64_t c = service.save(0, named(QStringLiteral("Annex"))).id;
    TBuildingFields part = named(QStringLiteral("Flügel"));
    part.parent = a;
    const int64_t b = service.save(0, part).id;
    ASSERT_GT(b, 0);
    EXPECT_EQ(db().getParentItem(b), a);
    // The relation is stored at both ends. The part names its parent and the parent lists the
    // part, so a change of parent has to update both.
    EXPECT_TRUE(db().isLinkedTo(a, TMiniDB::kLinkChildren, b));

    // A parent offers only "-"; a part keeps "-" and its parent; a free building lists the
    // top-level buildings but itself.
    EXPECT_EQ(service.editParentChoices(a), (TChoiceList{{QStringLiteral("-"), 0}}));
    EXPECT_EQ(service.editParentChoices(b),
              (TChoiceList{{QStringLiteral("-"), 0}, {QStringLiteral("Campus"), a}}));
    // Flügel is missing from the list because it is already a part; offering it would allow a
    // second level.
    EXPECT_EQ(service.editParentChoices(c),
              (TChoiceList{{QStringLiteral("-"), 0}, {QStringLiteral("Campus"), a}}));
    // Neither a parent under another building nor a part moved elsewhere nor a part as parent.
    EXPECT_FALSE(service.isParentAllowed(a, c));
    // The building comes first, the proposed parent second. A part cannot go straight from Campus
    // to Annex; its way out is "-", as tested below.
    EXPECT_FALSE(service.isParentAllowed(b, c));
    EXPECT_FALSE(service.isParentAllowed(c, b));
    // save enforces the rule itself and does not rely on the choices offered, so a forbidden
    // parent sent anyway is refused and the stored one stays 0.
    TBuildingFields bad = service.load(a);
    bad.parent = c;
    EXPECT_EQ(service.save(a, bad).status, TCardStatus::Invalid);
    EXPECT_EQ(db().getParentItem(a), 0);

    // "-" lets the part leave its parent.
    TBuildingFields leave = service.load(b);
    leave.parent = 0;
    ASSERT_TRUE(service.save(b, leave).ok());
    EXPECT_EQ(db().getParentItem(b), 0);
    // Flügel was the only part, so Campus must have no child link left; a leftover would still
    // make it count as a parent.
    EXPECT_FALSE(db().hasLinksOfClass(a, TMiniDB::kLinkChildren));
}

TEST_F(BuildingsCardServiceTest, DeleteIsRefusedWhileDoorsAreAssignedAndAsksFirst) {
    const int64_t withDoor = item(rcBuilding, {{"n", "Haus T"}});
    link(item(rcDoor, {{"n", "T1"}}), withDoor);
    const int64_t oneWay = item(rcBuilding, {{"n", "Haus E"}});
    // Looking only at the building's own links would miss this door, so the check has to work from
    // the door's side too.
    linkOneWay(item(rcDoor, {{"n", "E1"}}), oneWay); // the door names the building only
    const int64_t withPerson = item(rcBuilding, {{"n", "Haus P"}});
    const int64_t person = item(rcPerson, {{"n", "Anna"}});
    link(person, withPerson);
    // With everything written here, the later isModified check speaks only of the deletion.
    ASSERT_EQ(db().saveDB(), rOk);

    // No answer is queued for these calls: the refusal is expected before any question.
    for (const int64_t b : {withDoor, oneWay}) {
        const TCardServiceResult r = service.deleteRecord(b);
        EXPECT_EQ(r.status, TCardStatus::InUse);
        EXPECT_EQ(lastMessage(), FrameBuildings2Unit::GetText(5));
        EXPECT_TRUE(db().isItemActive(b));
    }

    shown.queueAnswer(platform::mrNo);
    EXPECT_EQ(service.deleteRecord(withPerson).status, TCardStatus::NotConfirmed);
    EXPECT_TRUE(db().isItemActive(withPerson));
    EXPECT_TRUE(journal("Del").isEmpty());

    // An assigned person does not block the deletion as a door does. The link is removed at the
    // person's end too, so nothing there points to the deleted building.
    shown.queueAnswer(platform::mrYes);
    ASSERT_TRUE(service.deleteRecord(withPerson).ok());
    EXPECT_FALSE(db().isItemActive(withPerson));
    EXPECT_FALSE(db().hasLinksOfClass(person, rcBuilding));
    EXPECT_EQ(journal("Del").size(), 1);
    EXPECT_FALSE(db().isModified());

    // Gone already: told so, nothing asked.
    const size_t asked = shown.requests.size();
    EXPECT_EQ(service.deleteRecord(withPerson).status, TCardStatus::Deleted);
    // Exactly one more request is the notice itself; a confirmation question would have made it
    // two.
    EXPECT_EQ(shown.requests.size(), asked + 1);
    EXPECT_EQ(lastMessage(), FrameBuildings2Unit::GetText(4));
}

TEST_F(BuildingsCardServiceTest, FloorsAreMadeOnceByNameAndNeedTheRightAndAWritableDatabase) {
    const int64_t a = item(rcBuilding, {{"n", "Haus A"}});
    const int64_t b = item(rcBuilding, {{"n", "Haus B"}});
    // The name is trimmed before it is stored, so "  1. OG " becomes "1. OG".
    const TFloorResult made = service.createFloor(a, QStringLiteral("  1. OG "));
    ASSERT_TRUE(made.result.ok());
    ASSERT_FALSE(made.existed);
    const int64_t floor = made.result.id;
    EXPECT_EQ(db().getItemClass(floor), rcFloor);
    EXPECT_EQ(db().getItemFieldW(floor, "n"), QStringLiteral("1. OG"));
    EXPECT_TRUE(db().isLinkedTo(floor, rcBuilding, a));
    EXPECT_EQ(ids(service.floorsOf(a)), std::vector<int64_t>{floor});

    // The same name at another building (case ignored) makes nothing.
    const TFloorResult again = service.createFloor(b, QStringLiteral("1. og"));
    // Finding an existing floor still counts as ok; only existed tells the caller that nothing was
    // created.
    EXPECT_TRUE(again.result.ok());
    EXPECT_TRUE(again.existed);
    EXPECT_EQ(db().countActiveItemsOfClass(rcFloor), 1);
    // Floor names are unique across buildings, and the existing floor is not linked to the second
    // building either.
    EXPECT_EQ(service.floorsOf(b).count(), 0);

    // Without the right, and on a read-only database, nothing is made.
    userAuth().Rights[UserCanEditSystems] = UaNo;
    EXPECT_EQ(service.createFloor(a, QStringLiteral("EG")).result.status, TCardStatus::Denied);
    // The right is restored first, so that the next Denied can come only from the read-only flag.
    userAuth().Rights[UserCanEditSystems] = UaYesAll;
    shellGlobals().readOnly = true;
    EXPECT_EQ(service.createFloor(a, QStringLiteral("EG")).result.status, TCardStatus::Denied);
    shellGlobals().readOnly = false;
    EXPECT_EQ(db().countActiveItemsOfClass(rcFloor), 1);
}

TEST_F(BuildingsCardServiceTest, ReadOnlyListsAndExportMark) {
    const int64_t b = item(rcBuilding, {{"n", "Haus A"}});
    const int64_t door = item(rcDoor, {{"n", "T1"}});
    const int64_t gone = item(rcDoor, {{"n", "T2"}});
    const int64_t person = item(rcPerson, {{"n", "Anna"}});
    link(door, b);
    link(gone, b);
    link(person, b);
    // Deleted after linking, so doorsOf has to leave out an inactive door that once belonged to
    // the building.
    db().deleteItem(gone);
    EXPECT_EQ(ids(service.doorsOf(b)), std::vector<int64_t>{door});
    EXPECT_EQ(ids(service.personsOf(b)), std::vector<int64_t>{person});

    // The return value is the mark after the call, not success: unmarking returns false, and id 0
    // cannot be marked at all.
    EXPECT_FALSE(TBuildingsCardService::setMarkedForExport(0, true));
    EXPECT_TRUE(TBuildingsCardService::setMarkedForExport(b, true));
    EXPECT_TRUE(TBuildingsCardService::setMarkedForExport(b, true)); // checked twice stays marked
    EXPECT_FALSE(TBuildingsCardService::setMarkedForExport(b, false));
    EXPECT_FALSE(TBuildingsCardService::isMarkedForExport(b));
}

TEST_F(BuildingsCardServiceTest, ABuildingEditedAtAnotherWorkstationCanBeNeitherSavedNorDeletedHere) {
    const int64_t b = item(rcBuilding, {{"n", "Haus A"}});
    // The building must be in the file before the other workstation can reserve it.
    ASSERT_EQ(db().saveDB(), rOk);
    atOther([&](TMiniDB& other) {
        // otherHeld lives in the fixture, so the reservation outlasts this lambda and stays in
        // force until it is emptied further down.
        otherHeld = other.reserveForEdit(b, false);
        ASSERT_TRUE(otherHeld);
    });

    TBuildingFields f = service.load(b);
    f.name = QStringLiteral("Haus Z");
    const TCardServiceResult saved = service.save(b, f);
    EXPECT_EQ(saved.status, TCardStatus::Blocked);
    EXPECT_TRUE(lastMessage().contains(QStringLiteral("OTHER"))) << lastMessage().toStdString();

    // Yes is queued so that the refusal cannot be mistaken for a declined confirmation.
    shown.queueAnswer(platform::mrYes);
    EXPECT_EQ(service.deleteRecord(b).status, TCardStatus::Blocked);
    EXPECT_TRUE(lastMessage().contains(QStringLiteral("OTHER"))) << lastMessage().toStdString();

    const TCardEditStart edit = service.startEdit(b);
    EXPECT_EQ(edit.result.status, TCardStatus::Blocked);
    // A blocked start hands out no reservation, so there is nothing to release afterwards.
    EXPECT_FALSE(edit.reservation);

    // Reloading makes the checks below look at the file, not at what the refused calls may have
    // left in memory.
    db().reloadDB();
    EXPECT_TRUE(db().isItemActive(b));
    EXPECT_EQ(db().getItemFieldW(b, "n"), QStringLiteral("Haus A"));
    EXPECT_TRUE(journal("Ren").isEmpty());
    EXPECT_TRUE(journal("Del").isEmpty());

    // Once the other workstation lets go, the edit goes through and the other sees it.
    atOther([&](TMiniDB&) { otherHeld = {}; });
    TCardEditStart mine = service.startEdit(b);
    ASSERT_TRUE(mine.ok());
    ASSERT_TRUE(service.save(b, f).ok());
    // Assigning an empty reservation gives it up before the other workstation looks at the saved
    // name.
    mine.reservation = {};
    atOther([&](TMiniDB& other) { EXPECT_EQ(other.getItemFieldW(b, "n"), QStringLiteral("Haus Z")); });
}

TEST_F(BuildingsCardServiceTest, AnEditOfABuildingDeletedMeanwhileIsRefused) {
    const int64_t b = item(rcBuilding, {{"n", "Haus A"}});
    db().deleteItem(b);
    ASSERT_EQ(db().saveDB(), rOk);
    const TCardEditStart edit = service.startEdit(b);
    EXPECT_EQ(edit.result.status, TCardStatus::Deleted);
    EXPECT_FALSE(edit.reservation);
    EXPECT_EQ(lastMessage(), FrameBuildings2Unit::GetText(1));
    userAuth().Rights[UserCanEditSystems] = UaNo;
    EXPECT_EQ(service.mayCreate().status, TCardStatus::Denied);
    // save checks the right itself, so skipping mayCreate does not get a building written.
    EXPECT_EQ(service.save(0, named(QStringLiteral("Neu"))).status, TCardStatus::Denied);
    EXPECT_EQ(buildings(), 0);
}

TEST_F(BuildingsCardServiceTest, EverySaveLeavesItsLineInTheStatusLog) {
    const auto saveLines = [] {
        int n = 0;
        const TStatusMsgList* log = globalStatusList();
        for (int i = 0; i < log->count(); ++i) n += log->entry(i)->Where == "User clicked SAVE Building";
        return n;
    };
    // The status log is global and may already hold such lines, so only the difference counts.
    const int before = saveLines();
    ASSERT_TRUE(service.save(0, named(QStringLiteral("Haus A"))).ok());
    EXPECT_EQ(service.save(0, named(QStringLiteral("Haus A"))).status, TCardStatus::DuplicateName);
    EXPECT_EQ(saveLines(), before + 2) << "also a save that is refused";
}

} // namespace
} // namespace clavora::test
