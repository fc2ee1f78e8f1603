// A link stands in both records it joins: every command that links or unlinks asks the right
// of every record it writes, the partner as well as the record it was started on. One table of
// (command, user) → refused with one message and every file of the data folder unchanged, or
// done. The users: "Clerk" (keys only of his cabinet "Schrank A"; doors, persons and key
// systems for all), "Doorman" (doors only), "Fitter" (key systems only) and "Keyman" (keys and
// key systems for all, no doors).
#include "admin/KsToolUnit.h"
#include "cards/BuildingsCardServiceUnit.h"
#include "cards/CabinetsCardServiceUnit.h"
#include "cards/CylindersCardServiceUnit.h"
#include "cards/DoorsCardServiceUnit.h"
#include "cards/GroupsCardServiceUnit.h"
#include "cards/LinkingFrameUnit.h"
#include "database/HistoryUnit.h"
#include "domain/LinkRepairUnit.h"
#include "domain/LinkRightsUnit.h"
#include "domain/UnitCV100DisplayTexts.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UnitCV100Vocabulary.h"
#include "domain/UserAuthUnit.h"
#include "handover/DoubleLockUnit.h"
#include "handover/KeysCardServiceUnit.h"
#include "import/ImportRunUnit.h"
#include "admin/RightsFixture.h"
#include "support/FileSizeLimit.h"
#include "support/FolderDigest.h"
#include "support/SecondProcess.h"

#include <functional>

namespace clavora::test {
namespace {

class LinkCommandsRights : public RightsFixture {
protected:
    void SetUp() override {
        RightsFixture::SetUp();
        installDisplayBuilders(db());
        keySystem = item(rcKeySystem, {{"n", "Anlage"}, {"k103", "Anlage"}});
        cabB = item(rcKeyCabinet, {{"n", "Schrank B"}});
        keyB = item(rcKey, {{"n", "KB"}, {"cnt", "2"}, {"total", "2"}});
        link(keyB, cabB);
        building = item(rcBuilding, {{"n", "Werk Nord"}});
        door = item(rcDoor, {{"n", "Lager"}});
        doorOfB = item(rcDoor, {{"n", "Tor"}});
        link(doorOfB, keyB);
        cylinder = item(rcCylinder, {{"n", "Z1"}, {"k603", "7"}});
        cylinderOfB = item(rcCylinder, {{"n", "Z2"}});
        link(cylinderOfB, keyB);
        group = item(rcGroup, {{"n", "G1"}});
        for (const int64_t id : {key, keyB, cylinder, cylinderOfB, group}) db().setItemKeySystem(id, keySystem);
        // A key and a cylinder of one locking in the numbered key system "Anlage Nord", for the
        // locking functions import.
        shellGlobals().keySystemNames[1] = QStringLiteral("Anlage Nord");
        keyOfLocking = item(rcKey, {{"n", "KL"}, {"k603", "9"}});
        cylinderOfLocking = item(rcCylinder, {{"n", "Z9"}, {"k603", "9"}});
        for (const int64_t id : {keyOfLocking, cylinderOfLocking}) db().setItemKeySystem(id, 1);
        db().setItemField(key, "k603", "7");
        db().releaseCurrentItem();

        TUserAuthsArray all{};
        all.fill(UaYesAll);
        all[UserCan_Last_AllesVerboten] = UaNo;
        admin = user("Admin", all);
        TUserAuthsArray limited{};
        limited.fill(UaNo);
        limited[UserCanEditKeys] = UaAssignedCabinet;
        for (const TUserAuthIndex r : {UserCanEditSystems, UserCanEditPersons, UserCanEditDoors})
            limited[r] = UaYesAll;
        clerk = user("Clerk", limited);
        link(clerk, cab);
        TUserAuthsArray doorsOnly{};
        doorsOnly.fill(UaNo);
        doorsOnly[UserCanEditDoors] = UaYesAll;
        doorman = user("Doorman", doorsOnly);
        TUserAuthsArray systemsOnly{};
        systemsOnly.fill(UaNo);
        systemsOnly[UserCanEditSystems] = UaYesAll;
        fitter = user("Fitter", systemsOnly);
        TUserAuthsArray noDoors = systemsOnly;
        noDoors[UserCanEditKeys] = UaYesAll;
        keyman = user("Keyman", noDoors);

        // The two keys are paired; the pair is parted in the table.
        ASSERT_EQ(addDoubleLock(db(), key, keyB, QStringLiteral("Tresor")), dlDone);
        ASSERT_TRUE(db().flushCacheAndSaveDB());
    }
    // The refusal of a link into that record: the rights message and the record it concerns.
    QString linkRefusal(int64_t record, const char* word) {
        return UnitCV100::GetText(42) + u'\r' +
               LinkRightsUnit::GetTextFmt(1, classWord(db().getItemClass(record), false).Text + u' ' +
                                                 QString::fromUtf8(word));
    }
    static TItemList listOf(std::initializer_list<int64_t> ids) {
        TItemList l;
        for (const int64_t id : ids) l.add(id);
        return l;
    }
    // Every file of the data folder but the access lock's queue and the workstation list, which
    // a command that took the lock and gave it back leaves changed.
    FolderDigest dataFiles() {
        (void)dataFolder();
        return folderDigest(dir.path(), QRegularExpression(QStringLiteral("\\.wp[fq]$")));
    }
    // The link fields of a record as memory holds them.
    QStringList linksOf(int64_t id) {
        QStringList out;
        for (const int kind : {rcUser, rcDoor, rcKey, rcPerson, rcCylinder, rcGroup, rcDoubleLock})
            out << QString::fromUtf8(db().getLinkField(id, kind));
        return out;
    }

    TToolHooks hooks;
    int64_t keySystem = 0, cabB = 0, keyB = 0, building = 0, door = 0, doorOfB = 0, cylinder = 0,
            cylinderOfB = 0, keyOfLocking = 0, cylinderOfLocking = 0, group = 0, admin = 0, clerk = 0, doorman = 0, fitter = 0, keyman = 0;
};

TEST_F(LinkCommandsRights, EveryLinkCommandAsksTheRightOfEveryRecordItWrites) {
    const QString noRight = UnitCV100::GetText(42);
    const QString notForAll = UnitCV100::GetText(145);
    // An import names the right it lacks, and the cabinets where the user's right ends.
    const QString importNoKeysRight = ImportUnit::GetText(82).arg(rightCaption(UserCanEditKeys));
    const QString importKeysNotForAll = ImportUnit::GetText(88).arg(rightCaption(UserCanEditKeys));
    const QString intoKeyB = linkRefusal(keyB, "KB");
    const QString intoKey = linkRefusal(key, "K1");
    const QString intoDoor = linkRefusal(door, "Lager");
    const QString intoDoorOfB = linkRefusal(doorOfB, "Tor");
    const QString intoDoorman = linkRefusal(doorman, "Doorman");
    const QStringList keyBLinks = linksOf(keyB);

    TDoorsCardService doors;
    TKeysCardService keys;
    TCylindersCardService cylinders;
    TGroupsCardService groups;
    TBuildingsCardService buildings;
    TCabinetsCardService cabinets;

    // The doors card's new door handed a key by "gleichnamige Tür erstellen ..." of the keys list.
    const auto doorForKey = [&](int64_t k, const char* name) {
        TDoorFields f;
        f.name = QString::fromUtf8(name);
        return doors.save(0, f, k).ok();
    };
    // A card's save with one link list edited.
    const auto withList = [](TCardSaveRequest r, int kind, TItemList links) {
        r.links.push_back({kind, std::move(links), false, false});
        return r;
    };
    const auto keyWithDoors = [&](int64_t k, TItemList doorsWished) {
        TKeyLinks links;
        links.doors = TCardLinkList{rcDoor, std::move(doorsWished), false, false};
        return keys.save(k, keys.load(k), links).ok();
    };
    const auto cylinderWithKeys = [&](int64_t c, TItemList wished) {
        return cylinders.save(withList(TCylindersCardService::request(c, cylinders.load(c)), rcKey, wished)).ok();
    };
    const auto groupWithKeys = [&](TItemList wished) {
        TGroupLinks links;
        links.keys = std::move(wished);
        return groups.save(group, groups.load(group), links).ok();
    };
    const auto buildingWithDoors = [&](TItemList wished) {
        return buildings.save(withList(TBuildingsCardService::request(building, buildings.load(building)), rcDoor,
                                       wished))
            .ok();
    };
    // The link frame's own save, the partner ticked as a card ticks a record it hands over.
    const auto frameTicks = [&](int64_t record, int kind, int64_t partner) {
        TLinkingFrame frame;
        frame.initFrame();
        frame.LinkClass = kind;
        frame.setItem(record, 0);
        frame.setEditMode();
        frame.startEdit(partner);
        return frame.saveLinks(record, db().getItemClass(record));
    };
    // A table of locking functions links each key to the cylinders of its locking.
    const auto lockingImport = [&] {
        const TImportSetup s = tableSetup(kContentLockingFunctions, "6801;6802;6803",
                                          {"Schlie\xC3\x9F" "anlage|Schl\xC3\xBCssel|Zylinder", "Anlage Nord|9|9"});
        return runImport(s, false, false).ok();
    };
    const auto unpair = [&](int64_t a, int64_t b) {
        return !isUnpairDenied(db(), a, b) && removeDoubleLock(db(), a, b) == dlDone;
    };

    const struct Case {
        const char* what;
        int64_t who;
        std::function<bool()> run; // true: done
        QString refusal;           // '' : done
    } cases[] = {
        // A door of the same name as a key: the door's save links the key.
        {"door for the key of another cabinet", clerk, [&] { return doorForKey(keyB, "KB"); }, intoKeyB},
        {"door for a key, doors right only", doorman, [&] { return doorForKey(key, "K1"); }, intoKey},
        {"door for a key, key systems right only", fitter, [&] { return doorForKey(key, "K1"); }, noRight},
        // The keys card's doors: the doors are written.
        {"key of his cabinet links a door", doorman, [&] { return keyWithDoors(key, listOf({door})); }, noRight},
        {"key links a door without the doors right", keyman, [&] { return keyWithDoors(key, listOf({door})); },
         intoDoor},
        {"key drops its door without the doors right", keyman, [&] { return keyWithDoors(keyB, {}); }, intoDoorOfB},
        {"a general master key drops its doors without the doors right", keyman,
         [&] {
             TKeyFields f = keys.load(keyB);
             f.keyType = kKeyTypeMaster;
             return keys.save(keyB, f).ok();
         },
         intoDoorOfB},
        // The cylinders and groups cards' keys: each key added or dropped is written.
        {"cylinder links the key of another cabinet", clerk,
         [&] { return cylinderWithKeys(cylinder, listOf({keyB})); }, intoKeyB},
        {"cylinder drops the key of another cabinet", clerk,
         [&] { return cylinderWithKeys(cylinderOfB, {}); }, intoKeyB},
        {"cylinder links a key, key systems right only", fitter,
         [&] { return cylinderWithKeys(cylinder, listOf({key})); }, intoKey},
        {"cylinder links a key, doors right only", doorman,
         [&] { return cylinderWithKeys(cylinder, listOf({key})); }, noRight},
        {"link frame: a cylinder ticks the key of another cabinet", clerk,
         [&] { return frameTicks(cylinder, rcKey, keyB); }, intoKeyB},
        {"group links the key of another cabinet", clerk, [&] { return groupWithKeys(listOf({keyB})); }, intoKeyB},
        // The buildings card's doors, the cabinets card's users.
        {"building links a door, key systems right only", fitter,
         [&] { return buildingWithDoors(listOf({door})); }, intoDoor},
        {"cabinet gets a user, without the users right", clerk,
         [&] {
             return cabinets.save(cab, cabinets.load(cab), listOf({clerk, doorman})).ok();
         },
         intoDoorman},
        // A copy is linked to the original's partners.
        {"copy of a door of a key of another cabinet", clerk, [&] { return doors.duplicateRecord(doorOfB).ok(); },
         intoKeyB},
        {"copy of a door of a key, doors right only", doorman,
         [&] { return doors.duplicateRecord(doorOfB).ok(); }, intoKeyB},
        {"copy of a cylinder of a key of another cabinet", clerk,
         [&] { return cylinders.duplicateRecord(cylinderOfB).ok(); }, intoKeyB},
        // Pasted links: the target's doors, cylinders and groups.
        {"pasting links onto a key, doors right only", doorman,
         [&] { return keys.pasteLinks(keyB, key).ok(); }, intoKey},
        {"pasting links onto the key of another cabinet", clerk,
         [&] { return keys.pasteLinks(key, keyB).ok(); }, intoKeyB},
        {"pasting links onto a key without the doors right", keyman,
         [&] { return keys.pasteLinks(keyB, key).ok(); }, intoDoorOfB},
        // Parting a double lock writes both keys.
        {"parting his key from the key of another cabinet", clerk, [&] { return unpair(key, keyB); }, intoKeyB},
        // Tools that link: every class they write.
        {"new cylinders like the keys, keys right for his cabinet only", clerk,
         [&] { return newCylindersLikeKeys(keySystem, hooks).status == TToolStatus::Done; }, notForAll},
        {"new cylinders like the keys, key systems right only", fitter,
         [&] { return newCylindersLikeKeys(keySystem, hooks).status == TToolStatus::Done; }, noRight},
        {"merging cylinders, key systems right only", fitter,
         [&] { return mergeCylindersOfKeySystem(keySystem, hooks).status == TToolStatus::Done; }, noRight},
        {"removing redundant links, keys right for his cabinet only", clerk,
         [&] { return removeRedundantLinks(hooks).status == TToolStatus::Done; }, notForAll},
        {"merging similar keys without the doors right", keyman,
         [&] { return mergeKeyWithSimilar(keySystem, hooks).status == TToolStatus::Done; }, noRight},
        {"key doors made cylinder links without the doors right", keyman,
         [&] { return convertAllKeyDoorLinks(hooks).status == TToolStatus::Done; }, noRight},
        // A table import that links keys to cylinders writes the keys.
        {"locking functions import, key systems right only", fitter, lockingImport, importNoKeysRight},
        {"locking functions import, keys right for his cabinet only", clerk, lockingImport, importKeysNotForAll},
        // What the rights allow is done.
        {"door for the key of his cabinet", clerk, [&] { return doorForKey(key, "K1"); }, {}},
        {"key of his cabinet links a door", clerk, [&] { return keyWithDoors(key, listOf({door})); }, {}},
        {"cylinder links the key of his cabinet", clerk, [&] { return cylinderWithKeys(cylinder, listOf({key})); },
         {}},
        {"building links a door", clerk, [&] { return buildingWithDoors(listOf({door})); }, {}},
        {"copy of a door of the key of his cabinet", clerk,
         [&] { return doors.duplicateRecord(door).ok(); }, {}},
        {"the administrator parts the keys", admin, [&] { return unpair(key, keyB); }, {}},
        {"locking functions import with the keys and key systems rights", keyman, lockingImport, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        loginAs(c.who);
        const FolderDigest before = dataFolder();
        const size_t messages = shown.requests.size();
        const bool done = c.run();
        if (c.refusal.isEmpty()) {
            EXPECT_TRUE(done) << lastMessage().toStdString();
            EXPECT_NE(dataFolder(), before);
            continue;
        }
        EXPECT_FALSE(done);
        EXPECT_EQ(shown.requests.size(), messages + 1) << "one message";
        if (shown.requests.size() > messages) {
            EXPECT_EQ(shown.requests.back().message, c.refusal);
        }
        const FolderDigest after = dataFolder();
        EXPECT_EQ(after, before) << "every file of the data folder as it was\n"
                                 << folderDigestDifference(before, after).toStdString();
    }
    // Key B was never written: only the administrator parted it from K1.
    QStringList expected = keyBLinks;
    expected.last().clear();
    EXPECT_EQ(linksOf(keyB), expected);
    EXPECT_EQ(linksOf(cylinder).at(2), QString::number(key)) << "the cylinder got K1 only";
    EXPECT_EQ(linksOf(cylinderOfLocking).at(2), QString::number(keyOfLocking)) << "the import linked KL";
}

// A command asks the records it writes before the access lock and again on the state the lock
// reloaded: a link another workstation (a real second program) made in between is refused
// with one message naming the record, and nothing of the data folder changes.
TEST_F(LinkCommandsRights, ALinkMadeAtAnotherWorkstationMeanwhileIsAskedUnderTheLock) {
    const int64_t k3 = item(rcKey, {{"n", "K3"}});
    const int64_t k4 = item(rcKey, {{"n", "K4"}});
    const int64_t k5 = item(rcKey, {{"n", "K5"}});
    link(k4, cab);
    link(k5, cab);
    ASSERT_EQ(addDoubleLock(db(), key, k5, QString()), dlDone);
    ASSERT_TRUE(db().flushCacheAndSaveDB());
    const auto pair = [](int64_t a, char sign, int64_t b) {
        return QString::number(a) + QLatin1Char(sign) + QString::number(b);
    };
    TKeysCardService keys;
    TDoorsCardService doors;

    const struct Case {
        const char* what;
        int64_t who;
        QStringList otherLinks; // what the other workstation links ('+') and parts ('-')
        std::function<bool()> run;
        QString refusal;
    } cases[] = {
        {"pasting links: the source got a door", keyman, {pair(key, '+', door)},
         [&] { return keys.pasteLinks(key, k3).ok(); }, linkRefusal(door, "Lager")},
        {"pasting links: the target went to another cabinet", clerk, {pair(k4, '-', cab), pair(k4, '+', cabB)},
         [&] { return keys.pasteLinks(key, k4).ok(); }, linkRefusal(k4, "K4")},
        {"a copy of a door: the door got the key of another cabinet", clerk, {pair(door, '+', keyB)},
         [&] { return doors.duplicateRecord(door).ok(); }, linkRefusal(keyB, "KB")},
        {"parting a double lock: a key went to another cabinet", clerk, {pair(k5, '-', cab), pair(k5, '+', cabB)},
         [&] { return !isUnpairDenied(db(), key, k5) && removeDoubleLock(db(), key, k5) == dlDone; },
         linkRefusal(k5, "K5")},
        {"a door named like the key: the key went to another cabinet", clerk,
         {pair(key, '-', cab), pair(key, '+', cabB)},
         [&] {
             TDoorFields f;
             f.name = QStringLiteral("K1");
             return doors.save(0, f, key).ok();
         },
         linkRefusal(key, "K1")},
    };
    // Each case writes other records: what one case's other workstation linked does not
    // refuse the next one before its lock.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        loginAs(c.who);
        // The command's first check passes on the state this workstation has read.
        {
            SecondProcess other(QStringLiteral("card_write_helper"),
                                QStringList{dir.path(), QStringLiteral("Data"), QStringLiteral("OTHER@PC"),
                                            QStringLiteral("links")} +
                                    c.otherLinks);
            ASSERT_EQ(other.line(), "linked");
            EXPECT_EQ(other.finish(), 0);
        }
        const FolderDigest before = dataFiles();
        const size_t messages = shown.requests.size();
        EXPECT_FALSE(c.run());
        ASSERT_EQ(shown.requests.size(), messages + 1) << "one message";
        EXPECT_EQ(shown.requests.back().message, c.refusal);
        const FolderDigest after = dataFiles();
        EXPECT_EQ(after, before) << "every file of the data folder as the other workstation left it\n"
                                 << folderDigestDifference(before, after).toStdString();
    }
}

// A paste or a copy whose save fails midway keeps nothing: neither the file nor the image.
TEST_F(LinkCommandsRights, APasteOrACopyWhoseSaveFailsKeepsNothing) {
    const int64_t k3 = item(rcKey, {{"n", "K3"}});
    link(door, keyB);
    ASSERT_TRUE(db().flushCacheAndSaveDB());
    TKeysCardService keys;
    TDoorsCardService doors;
    const struct Case {
        const char* what;
        std::function<bool()> run;
    } cases[] = {
        {"pasting links", [&] { return keys.pasteLinks(keyB, k3).ok(); }},
        {"a copy of a door", [&] { return doors.duplicateRecord(door).ok(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QStringList k3Links = linksOf(k3), keyBLinks = linksOf(keyB), doorLinks = linksOf(door);
        const int64_t last = db().lastID();
        const FolderDigest before = dataFiles();
        bool done = true;
        {
            ScopedFileSizeLimit limit(1024);
            ASSERT_TRUE(limit.ok());
            done = c.run();
        }
        EXPECT_FALSE(done) << "a failed save is never reported as success";
        EXPECT_EQ(dataFiles(), before);
        EXPECT_EQ(linksOf(k3), k3Links) << "the image has no link the file lacks";
        EXPECT_EQ(linksOf(keyB), keyBLinks);
        EXPECT_EQ(linksOf(door), doorLinks);
        EXPECT_TRUE(db().getItemClass(last + 1) == 0 || !db().isItemActive(last + 1)) << "no copy kept";
    }
}

// Which records a link asks: the partners of their own right, not what holds the record.
TEST_F(LinkCommandsRights, APlaceOrAPartOfTheRecordTakesTheLinkWithTheRecordsRight) {
    const struct Row {
        int own, partner;
        std::optional<TUserAuthIndex> right;
    } rows[] = {
        {rcDoor, rcKey, UserCanEditKeys},          {rcCylinder, rcKey, UserCanEditKeys},
        {rcGroup, rcKey, UserCanEditKeys},         {rcKey, rcDoor, UserCanEditDoors},
        {rcBuilding, rcDoor, UserCanEditDoors},    {rcBuilding, rcPerson, UserCanEditPersons},
        {rcKeyCabinet, rcUser, UserCanEditUsers},  {rcKey, rcCylinder, UserCanEditSystems},
        {rcKey, rcGroup, UserCanEditSystems},      {rcDoubleLock, rcKey, UserCanEditKeys},
        {rcDoor, rcCylinder, std::nullopt},        {rcDoor, rcBuilding, std::nullopt},
        {rcPerson, rcBuilding, std::nullopt},      {rcKey, rcKeyCabinet, std::nullopt},
        {rcUser, rcKeyCabinet, std::nullopt},      {rcKey, rcKeyCopy, std::nullopt},
        {rcDoor, rcLinkedFile, std::nullopt},      {rcDoorSymbol, rcFloorPlan, std::nullopt},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(QStringLiteral("%1 -> %2").arg(r.own).arg(r.partner).toStdString());
        EXPECT_EQ(linkRightOf(r.own, r.partner), r.right);
    }
}

// The partners a list change writes: added, then dropped, each once, never the record itself;
// a one-way list none.
TEST_F(LinkCommandsRights, TheChangedPartnersAreTheAddedAndTheDropped) {
    const int64_t d2 = item(rcDoor, {{"n", "D2"}});
    link(key, door);
    link(key, doorOfB);
    const struct Row {
        const char* what;
        int64_t record;
        std::vector<int64_t> wished;
        bool oneWay;
        std::vector<int64_t> partners;
    } rows[] = {
        {"unchanged", key, {door, doorOfB}, false, {}},
        {"one added, one dropped", key, {doorOfB, d2}, false, {d2, door}},
        {"all dropped", key, {}, false, {door, doorOfB}},
        {"the record itself and twice", key, {key, d2, d2, door, doorOfB}, false, {d2}},
        {"one way", key, {d2}, true, {}},
        {"a record not made yet", 0, {door, d2}, false, {door, d2}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        TItemList wished;
        for (const int64_t id : r.wished) wished.add(id);
        EXPECT_EQ(changedLinkPartners(db(), r.record, rcDoor, wished, r.oneWay), r.partners);
    }
}

} // namespace
} // namespace clavora::test
