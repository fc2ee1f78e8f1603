// The doors card's rules on a real database: the name within the building, the key-system
// questions, the cylinder typed by name, the keys that fit a door through the one-way group
// hierarchy, the mutual edit lock with the cylinders card, the categories and the journal.
#include "cards/CardsFixture.h"
#include "cards/DoorsCardServiceUnit.h"
#include "domain/UnitCV100Globals.h"
#include "shell/ContactUnit.h"
#include "support/SecondProcess.h"

#include <gtest/gtest.h>

namespace clavora::test {
namespace {

// Exercises a TDoorsCardService on the fixture's database: records are put in place with item()
// and link() or through save(), one service call runs, and then the returned status is compared
// with what is really stored. A save with id 0 makes a door and returns its id, which later steps
// need for renaming, loading or deleting it. Messages and questions end up in the shared `shown`
// list, so its size is noted before a call and its last request read after it. An answer has to be
// set with yes() or answerWithEscape before the call that asks, as the question is met inside that
// call.
class DoorsCardServiceTest : public CardsFixture {
protected:
    // Sets name and building and leaves the other fields at the defaults of TDoorFields; building
    // 0 means a door without a building.
    static TDoorFields door(const QString& name, int64_t building = 0) {
        TDoorFields f;
        f.name = name;
        f.building = building;
        return f;
    }
    TDoorsCardService service;
};

TEST_F(DoorsCardServiceTest, TheNameIsUniqueWithinTheBuilding) {
    const int64_t a = item(rcBuilding, {{"n", "Haus A"}});
    const int64_t b = item(rcBuilding, {{"n", "Haus B"}});
    // The id is kept because one row of the table saves this door again under its own name, which
    // must not count as a duplicate of itself.
    const int64_t first = service.save(0, door(QStringLiteral("101"), a)).id;
    ASSERT_GT(first, 0);
    struct Case {
        const char* what;
        int64_t id;
        const char* name;
        int64_t building;
        TCardStatus expected;
    } cases[] = {
        {"same building", 0, " 101 ", a, TCardStatus::DuplicateName},
        {"other building", 0, "101", b, TCardStatus::Ok},
        {"unchanged door saved again", first, "101", a, TCardStatus::Ok},
        {"moved into the building of a twin", 0, "102", a, TCardStatus::Ok},
        {"empty name", 0, "  ", a, TCardStatus::NameMissing},
    };
    // The rows run in order on one database, so each accepted row leaves its door behind; the door
    // 101 made in the second building is needed after the loop. Names are compared without the
    // blanks around them: " 101 " clashes with "101", and a name of two blanks counts as missing.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TCardServiceResult r = service.save(c.id, door(QString::fromUtf8(c.name), c.building));
        EXPECT_EQ(r.status, c.expected);
        // Only the duplicate has its message checked: the card's text 6, then a carriage return
        // that starts a new line, then the request to change the name.
        if (c.expected == TCardStatus::DuplicateName) {
            EXPECT_EQ(lastMessage(),
                      FrameDoors2Unit::GetText(6) + QStringLiteral("\rBitte den Namen ändern!"));
        }
    }
    // Renaming the door of B to the name of a door in A's building is fine; moving it into A is not.
    const int64_t inB = db().findItemByName(QStringLiteral("101"), rcDoor, first);
    // Two doors are now called 101. The lookup is given `first` so that it finds the other one,
    // and the building check at the end confirms that it is the door in b.
    ASSERT_GT(inB, 0);
    EXPECT_EQ(service.save(inB, door(QStringLiteral("101"), a)).status, TCardStatus::DuplicateName);
    // A refused move must leave the old link in place; a service that linked the new building
    // before checking the name would fail here.
    EXPECT_EQ(db().getFirstLinkedItem(inB, rcBuilding), b);
}

TEST_F(DoorsCardServiceTest, TheBuildingsOwnKeySystemIsAskedAndChecked) {
    const int64_t own = item(rcBuilding, {{"n", "Eigen"}, {"ks", "1001"}});
    const int64_t plain = item(rcBuilding, {{"n", "Fremd"}, {"ks", "3"}});
    TDoorFields f = door(QStringLiteral("T1"));
    f.keySystem = 1001; // the building's own key system without a building
    EXPECT_EQ(service.save(0, f).status, TCardStatus::NoKeySystem);
    // The refusal has to come before anything is stored, so the count of doors is still zero.
    EXPECT_EQ(db().countActiveItemsOfClass(rcDoor), 0);

    // A building with a key system of its own, combined with a door that has none chosen, is the
    // combination that makes the service ask.
    f.building = own;
    f.keySystem = 0;
    // Both answers save the door: Escape (Cancel) saves nothing and says nothing more.
    shown.answerWithEscape = true;
    // Noted before the call so that exactly one request can be proved: the question itself and no
    // message after it.
    const size_t asked = shown.requests.size();
    EXPECT_EQ(service.save(0, f).status, TCardStatus::NotConfirmed);
    shown.answerWithEscape = false;
    EXPECT_EQ(shown.requests.size(), asked + 1);
    EXPECT_EQ(platform::buttonResults(shown.requests.back()),
              (QList<int>{platform::mrYes, platform::mrNo, platform::mrCancel}));
    EXPECT_EQ(db().countActiveItemsOfClass(rcDoor), 0);
    // Sets the answer for the next question, so it must stand before the save. The fields are the
    // same as in the cancelled attempt; only the answer makes the difference.
    yes(); // take the building's own key system
    const int64_t d1 = service.save(0, f).id;
    ASSERT_GT(d1, 0);
    // A building's own key system is stored on the door as the building's id plus 1001, which
    // keeps the systems of different buildings apart: building 7 would give 1008. The bare 1001 in
    // the fields is only the choice "at the building".
    EXPECT_EQ(db().getItemKeySystem(d1), own + 1001);

    // "At the building" for a building that is no key system of its own: the building's key
    // system is taken and named; only a building without any says that it has none.
    const int64_t none = item(rcBuilding, {{"n", "Leer"}});
    const struct {
        const char* name;
        int64_t building;
        int64_t keySystem;
        QString said;
    } cases[] = {
        {"T2", plain, 3, UnitCV100::GetTextFmt(40, keySystemName(3))},
        {"T3", none, 0, UnitCV100::GetText(41) + u'\r' + UnitCV100::GetText(39)},
        {"T4", own, own + 1001, QString()},
    };
    // Each round asks for 1001 and gets what the building offers: T2 ends with 3 and a message
    // naming that system, T3 with 0 and the message that there is none, T4 with the building's own
    // number and no message. Every one of them is saved, so these messages inform and do not
    // refuse.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        f.name = QString::fromLatin1(c.name);
        f.building = c.building;
        // Set again in each round together with name and building, because `f` is shared and still
        // carries the values of the steps before.
        f.keySystem = 1001;
        const size_t asked = shown.requests.size();
        const int64_t d = service.save(0, f).id;
        ASSERT_GT(d, 0);
        EXPECT_EQ(db().getItemKeySystem(d), c.keySystem);
        if (c.said.isEmpty()) {
            EXPECT_EQ(shown.requests.size(), asked) << "the building's own key system is taken unasked";
        } else {
            ASSERT_EQ(shown.requests.size(), asked + 1);
            EXPECT_EQ(shown.requests.back().message, c.said);
        }
    }
}

TEST_F(DoorsCardServiceTest, ATypedCylinderNameMakesOrFindsTheCylinder) {
    // Name and length are the same as those typed below, which is what lets the save link this
    // record instead of making a second one.
    const int64_t known = item(rcCylinder, {{"n", "Z-7"}, {"ks", "3"}, {"len", "30/30"}});
    TDoorFields f = door(QStringLiteral("Eingang"));
    f.keySystem = 3;
    f.cylinderName = QStringLiteral("Z-7");
    f.cylinderLength = QStringLiteral("30/30");
    f.cylinderPosition = QStringLiteral("12");
    const int64_t d = service.save(0, f).id;
    ASSERT_GT(d, 0);
    EXPECT_EQ(db().getFirstLinkedItem(d, rcCylinder), known) << "name and length match: linked";
    // Links are checked from both ends, since a link can exist in one direction only and the
    // cylinders card starts from the cylinder.
    EXPECT_TRUE(db().isLinkedTo(known, rcDoor, d));
    // The position typed on the door card is written to the linked cylinder, not to the door.
    EXPECT_EQ(db().getItemFieldW(known, "pos"), QStringLiteral("12"));
    // While a cylinder record is linked, the door keeps no cylinder name and no key system of its
    // own, so the two records cannot contradict each other.
    EXPECT_FALSE(db().hasItemField(d, "cyl"));
    EXPECT_FALSE(db().hasItemField(d, "ks"));

    f.cylinderName = QStringLiteral("Neu-1"); // matches none: a cylinder is made
    ASSERT_TRUE(service.save(d, f).ok());
    const int64_t made = db().getFirstLinkedItem(d, rcCylinder);
    ASSERT_NE(made, known);
    EXPECT_EQ(db().getItemClass(made), rcCylinder);
    EXPECT_EQ(db().getItemFieldW(made, "n"), QStringLiteral("Neu-1"));
    // The new cylinder takes its key system from the door's fields, here 3.
    EXPECT_EQ(db().getItemKeySystem(made), 3);
    EXPECT_FALSE(db().isLinkedTo(known, rcDoor, d)) << "the door keeps one cylinder";
    // `known` was put in place by item() and has no entry here, so the two entries belong to the
    // two records that save() made.
    EXPECT_EQ(journal("New").size(), 2) << "the door and the cylinder made for it";
    EXPECT_TRUE(
        journal("New").back().contains("o=c=6;i=" + QByteArray::number(static_cast<qlonglong>(made)) + ";"));

    f.cylinderName = QStringLiteral("-"); // no cylinder record: name and length on the door
    f.cylinderLength = QStringLiteral("35/40");
    ASSERT_TRUE(service.save(d, f).ok());
    // A single "-" unlinks the cylinder and is not stored as a name. The length moves to the door,
    // and the key system 3 is still found for it although no cylinder carries it any more.
    EXPECT_FALSE(db().hasLinksOfClass(d, rcCylinder));
    EXPECT_FALSE(db().hasItemField(d, "cyl"));
    EXPECT_EQ(db().getItemFieldW(d, "len"), QStringLiteral("35/40"));
    EXPECT_EQ(db().getItemKeySystem(d), 3);

    f.keySystem = 0; // a cylinder made without key system is told before the lock
    f.cylinderName = QStringLiteral("Ohne");
    // The count is taken before the save so that an older message cannot pass for the new one;
    // which text it was is then read from the last request.
    const int infos = static_cast<int>(shown.requests.size());
    ASSERT_TRUE(service.save(d, f).ok());
    ASSERT_GT(static_cast<int>(shown.requests.size()), infos);
    EXPECT_EQ(shown.requests.back().message, FrameDoors2Unit::GetText(11));
    EXPECT_EQ(db().getItemKeySystem(db().getFirstLinkedItem(d, rcCylinder)), 0);
}

// With two cylinders linked, the name and length typed on the card are not applied, yet the save
// still succeeds. Applying them would either overwrite the first cylinder or replace both links by
// one.
TEST_F(DoorsCardServiceTest, ADoorWithSeveralCylindersKeepsThemAll) {
    const int64_t d = item(rcDoor, {{"n", "Doppel"}});
    const int64_t c1 = item(rcCylinder, {{"n", "Z1"}, {"len", "30"}});
    const int64_t c2 = item(rcCylinder, {{"n", "Z2"}, {"len", "40"}});
    link(d, c1);
    link(d, c2);
    TDoorFields f = service.load(d).fields;
    // The card shows the first linked cylinder, so Z1 is the record that would be changed by
    // mistake; its length is checked below for that reason.
    EXPECT_EQ(f.cylinderName, QStringLiteral("Z1"));
    f.cylinderName = QStringLiteral("Anders");
    f.cylinderLength = QStringLiteral("99");
    ASSERT_TRUE(service.save(d, f).ok());
    EXPECT_EQ(db().countLinksOfClass(d, rcCylinder), 2);
    EXPECT_EQ(db().getItemFieldW(c1, "len"), QStringLiteral("30"));
    EXPECT_EQ(db().countActiveItemsOfClass(rcCylinder), 2) << "no cylinder made";
}

TEST_F(DoorsCardServiceTest, TheKeysGridFollowsTheGroupsDownwardsMasterKeysAndBunches) {
    const int64_t d = item(rcDoor, {{"n", "Labor"}});
    const int64_t cyl = item(rcCylinder, {{"n", "ZL"}, {"ks", "4"}});
    link(d, cyl);
    const int64_t upper = item(rcGroup, {{"n", "Haus"}, {"ks", "4"}});
    const int64_t lower = item(rcGroup, {{"n", "Flur"}, {"ks", "4"}});
    // The path to the door runs from the key to `upper`, down to `lower`, on to the cylinder and
    // then to the door. As `lower` knows nothing of `upper`, a search that only follows the links
    // of `lower` would miss the key "GS Haus".
    linkOneWay(upper, lower); // the upper group lists the lower one only
    link(lower, cyl);
    const int64_t groupKey = item(rcKey, {{"n", "GS Haus"}, {"ks", "4"}, {"cnt", "2"}, {"total", "3"}});
    link(groupKey, upper);
    const int64_t single = item(rcKey, {{"n", "ES Labor"}, {"cnt", "0"}, {"total", "12"}});
    link(single, d);
    // No link leads from this key to the door. It differs from `notFitting` below in its kt value:
    // both have key system 4, but only this one is listed without a fitting group.
    const int64_t master = item(rcKey, {{"n", "GHS"}, {"ks", "4"}, {"kt", "5"}});
    const int64_t bunch = item(rcKeyBunch, {{"n", "Bund 1"}});
    // The bunch has no link to the door either; it is listed because it holds a key that fits.
    link(bunch, single);
    const int64_t other = item(rcKey, {{"n", "Fremd"}, {"ks", "4"}});
    link(other, lower); // a key of the lower group does not lock the upper group: still fits here
    const int64_t unrelated = item(rcGroup, {{"n", "Nebenan"}, {"ks", "4"}});
    const int64_t notFitting = item(rcKey, {{"n", "Nebenan-Key"}, {"ks", "4"}});
    link(notFitting, unrelated);
    // The records were stored directly, not through the service, so the cached texts are rebuilt
    // before the rows are read.
    db().rebuildTextCache();

    const std::vector<TDoorKeyRow> rows = service.keyRows(d);
    std::vector<int64_t> keys;
    for (const TDoorKeyRow& r : rows) keys.push_back(r.key);
    for (const int64_t k : {groupKey, single, master, bunch, other})
        EXPECT_NE(std::find(keys.begin(), keys.end(), k), keys.end()) << k;
    EXPECT_EQ(std::find(keys.begin(), keys.end(), notFitting), keys.end());
    // Five different ids were found above, so a size of five also proves that no key is listed
    // twice and nothing else slipped in. The order of the rows is not checked.
    EXPECT_EQ(keys.size(), 5u);
    // The total is padded to two characters so that the figures line up: 3 becomes " 3", while 12
    // stays as it is.
    for (const TDoorKeyRow& r : rows) {
        if (r.key == groupKey) {
            EXPECT_EQ(r.count, QStringLiteral("2 /  3"));
        }
        if (r.key == single) {
            EXPECT_EQ(r.count, QStringLiteral("0 / 12"));
        }
    }

    TStringGridModel grid(3, 2, 0, 1);
    service.fillKeysGrid(grid, rows);
    // Five keys and the heading row make six. The grid never drops below two rows, so no keys and
    // one key both give a row count of 2.
    EXPECT_EQ(grid.rowCount(), 6);
    EXPECT_EQ(grid.cell(0, 0), QStringLiteral(" ") + FrameDoors2Unit::GetText(1));
    service.fillKeysGrid(grid, {});
    EXPECT_EQ(grid.rowCount(), 2) << "one empty data row";
    service.fillKeysGrid(grid, {rows.front()});
    EXPECT_EQ(grid.rowCount(), 2);
    // Row 0 is the heading, so the first key's id belongs to row 1; this is how a grid row leads
    // back to its record.
    EXPECT_EQ(grid.rowObject(1), rows.front().key);
}

TEST_F(DoorsCardServiceTest, PersonTextsStopAfterAHundredCharacters) {
    struct Case {
        QStringList names;
        QString expected;
    } cases[] = {
        {{}, QString()},
        {{QStringLiteral("Anna")}, QStringLiteral("Anna")},
        {{QStringLiteral("Anna"), QStringLiteral("Bert")}, QStringLiteral("Anna; Bert")},
        {{QString(99, u'x'), QStringLiteral("Bert"), QStringLiteral("Carl")},
         QString(99, u'x') + QStringLiteral(";  ...")},
        {{QString(120, u'y')}, QString(120, u'y')},
    };
    // In the fourth row 99 characters and the separator "; " make 101, which is past the hundred,
    // so " ..." takes the place of Bert and Carl. The last row shows that a lone name of 120
    // characters is not cut: the limit decides whether another name follows, not how long one may
    // be.
    for (const Case& c : cases) EXPECT_EQ(TDoorsCardService::personsText(c.names), c.expected);
    EXPECT_EQ(TDoorsCardService::countText(QStringLiteral("1"), QStringLiteral("5")),
              QStringLiteral("1 /  5"));
    // Only the total is padded; the first figure is taken as it stands, even when negative.
    EXPECT_EQ(TDoorsCardService::countText(QStringLiteral("-1"), QStringLiteral("10")),
              QStringLiteral("-1 / 10"));
}

TEST_F(DoorsCardServiceTest, ADoorIsNotEditedWhileItsCylinderIs) {
    const int64_t d = item(rcDoor, {{"n", "Nord"}});
    const int64_t cyl = item(rcCylinder, {{"n", "ZN"}});
    link(d, cyl);
    int64_t edited = cyl;
    // The service learns through this callback which cylinder is being edited, with 0 for none. It
    // captures `edited` by reference, so changing the variable below changes the answer without
    // setting the callback again.
    service.cylinderInEdit = [&edited] { return edited; };
    EXPECT_FALSE(service.startEdit(d));
    EXPECT_EQ(lastMessage(), FrameDoors2Unit::GetText(10));
    edited = 0;
    EXPECT_TRUE(service.startEdit(d));
}

TEST_F(DoorsCardServiceTest, EveryChangeOfADoorIsJournalled) {
    const int64_t d = service.save(0, door(QStringLiteral("Alt"))).id;
    // Loading first keeps the other fields as stored, so the name is the only difference and the
    // save counts as a rename.
    TDoorFields f = service.load(d).fields;
    f.name = QStringLiteral("Neu");
    ASSERT_TRUE(service.save(d, f).ok());
    // Deleting asks for confirmation, so the answer has to be ready before the call.
    yes();
    ASSERT_TRUE(service.deleteRecord(d).ok());
    // One entry of each kind shows both that nothing is missed and that the rename is not also
    // entered as a new door.
    EXPECT_EQ(journal("New").size(), 1);
    EXPECT_EQ(journal("Ren").size(), 1);
    EXPECT_EQ(journal("Del").size(), 1);
}

TEST_F(DoorsCardServiceTest, AKeyHandedOverIsLinkedWithTheNewDoor) {
    const int64_t key = item(rcKey, {{"n", "Tor"}});
    // The third argument is the key that the new door is to be linked with; the link must exist
    // from both sides.
    const int64_t d = service.save(0, door(QStringLiteral("Tor")), key).id;
    ASSERT_GT(d, 0);
    EXPECT_TRUE(db().isLinkedTo(d, rcKey, key));
    EXPECT_TRUE(db().isLinkedTo(key, rcDoor, d));
}

// The key is claimed after the door: held at another workstation, the door is saved without it,
// the key stays unlinked and the other workstation is named.
TEST_F(DoorsCardServiceTest, AKeyHeldElsewhereLeavesTheDoorSavedAndTheKeyUnlinked) {
    const int64_t key = item(rcKey, {{"n", "Tor"}});
    // The helper opens the database from the directory, so the key must be on disk before the
    // process starts.
    ASSERT_EQ(db().saveDB(), rOk);
    SecondProcess other(QStringLiteral("card_write_helper"),
                        QStringList{dir.path(), QStringLiteral("Data"), QStringLiteral("OTHER@PC"),
                                    QStringLiteral("hold"), QString::number(key)});
    // Waiting for this line makes sure that the lock exists before the save; without it the two
    // processes would race for the key.
    ASSERT_EQ(other.line(), "held");
    const TCardServiceResult r = service.save(0, door(QStringLiteral("Tor")), key);
    ASSERT_TRUE(r.ok()) << "the door is saved";
    EXPECT_FALSE(service.pendingKeyHeldBy().isEmpty());
    EXPECT_TRUE(lastMessage().contains(QStringLiteral("OTHER"))) << lastMessage().toStdString();
    // A second database object reads the files again, so the checks cover what was really written
    // and not the state this process has in memory.
    auto fresh = std::make_unique<TMiniDB>();
    ASSERT_TRUE(fresh->openDB(dir.path(), QStringLiteral("Data"), "Clavora"));
    EXPECT_EQ(fresh->getItemFieldW(r.id, "n"), QStringLiteral("Tor"));
    EXPECT_FALSE(fresh->isLinkedTo(r.id, rcKey, key));
    EXPECT_FALSE(fresh->isLinkedTo(key, rcDoor, r.id));
    fresh.reset();
    EXPECT_EQ(other.finish(), 0);
}

TEST_F(DoorsCardServiceTest, TheListNamesDoorsAsChosen) {
    const int64_t house = item(rcBuilding, {{"n", "Haus A"}});
    const int64_t d = item(rcDoor, {{"n", "Tor"}, {"flr", "EG"}});
    link(d, house);
    const int64_t cyl = item(rcCylinder, {{"n", "Z-Tor"}});
    link(d, cyl);
    struct Case {
        TDoorsCardService::TDoorListView view;
        const char* contains;
        const char* lacks;
    } cases[] = {
        {TDoorsCardService::dlvName, "Tor", "Haus"},
        {TDoorsCardService::dlvBuilding, "Haus A", "Z-Tor"},
        {TDoorsCardService::dlvCylinder, "Z-Tor", "Haus"},
    };
    for (const Case& c : cases) {
        // No cache rebuild follows the change, so the door's text must follow the chosen view by
        // itself. Each row also names a word of another view that must be gone.
        TDoorsCardService::setListView(c.view);
        EXPECT_EQ(TDoorsCardService::listView(), c.view);
        const QString text = QString::fromUtf8(db().getCachedText(d, true));
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.contains))) << text.toStdString();
        EXPECT_FALSE(text.contains(QString::fromUtf8(c.lacks))) << text.toStdString();
    }
    // The view is static and outlives the fixture; without this line later tests in the same
    // process would start with the cylinder view.
    TDoorsCardService::setListView(TDoorsCardService::dlvBuilding);
}

TEST_F(DoorsCardServiceTest, CategoriesNeedTheRightAndAreLinkedBothWays) {
    const int64_t d = item(rcDoor, {{"n", "Technik"}});
    const int64_t c1 = item(17, {{"n", "Brandschutz"}});
    const int64_t c2 = item(17, {{"n", "Flucht"}});
    TItemList wished;
    wished.add(c1);
    wished.add(c2);
    // The rights are taken away only after the records exist, so the refusal can come from
    // setCategories() alone.
    userAuth().setAll(UaNo);
    EXPECT_EQ(service.setCategories(d, wished).status, TCardStatus::Denied);
    EXPECT_FALSE(db().hasLinksOfClass(d, 17));
    userAuth().setAll(UaYesAll);
    ASSERT_TRUE(service.setCategories(d, wished).ok());
    EXPECT_EQ(ids(service.load(d).categories), (std::vector<int64_t>{c1, c2}));
    EXPECT_TRUE(db().isLinkedTo(c2, rcDoor, d));
    // The list passed replaces the whole set, so an empty one removes every category, and the back
    // links from the categories go with it.
    ASSERT_TRUE(service.setCategories(d, {}).ok());
    EXPECT_FALSE(db().hasLinksOfClass(d, 17));
    EXPECT_FALSE(db().isLinkedTo(c2, rcDoor, d));
}

} // namespace
} // namespace clavora::test
