// Every path that writes a record, a file of the data folder or a setting asks the logged-in
// user's right first, with the limit to his key cabinets: one table of (user, command, record)
// → refused with its message and every file of the data folder unchanged, or done.
#include "admin/ClientDataUnit.h"
#include "admin/KsToolUnit.h"
#include "admin/MassRenameUnit.h"
#include "admin/SettingsUnit.h"
#include "admin/StockCountUnit.h"
#include "cards/UsersCardServiceUnit.h"
#include "database/HistoryUnit.h"
#include "domain/UnitCV100DisplayTexts.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UserAuthUnit.h"
#include "foundation/ProcessUtilsUnit.h"
#include "handover/BarcodeUnit.h"
#include "handover/CabInLinesUnit.h"
#include "handover/DoubleLockUnit.h"
#include "handover/KeysCardServiceUnit.h"
#include "admin/RightsFixture.h"
#include "output/LinkedFilesFrameUnit.h"
#include "output/LinkedFilesUnit.h"
#include "support/FolderDigest.h"

#include <QDir>
#include <QTemporaryDir>
#include <functional>

namespace clavora::test {
namespace {

// Sets three users against two keys. The clerk's rights to keys and their handovers reach only to
// cab, while keyB lies only in cabB, so commands on keyB show the cabinet limit and those on key
// show what it lets through. The doorman holds the doors right alone. Of the three, only the
// administrator may edit users, which makes him the last holder of that right.
class RightsOnWritePaths : public RightsFixture {
protected:
    void SetUp() override {
        RightsFixture::SetUp();
        installDisplayBuilders(db());
        // The data path is the same folder that dataFolder() digests, so a file put there by a
        // command changes the digest.
        PgmSet().DataPath = dir.path() + u'/';
        ASSERT_TRUE(outside.isValid());
        cabB = item(rcKeyCabinet, {{"n", "Schrank B"}});
        keySystem = item(rcKeySystem, {{"n", "Anlage"}});
        keyB = item(rcKey, {{"n", "KB"}, {"cnt", "2"}, {"total", "2"}});
        link(keyB, cabB);
        // Both keys share one key system, so a cabinet tool run over that system would also reach
        // keyB, which the clerk may not edit.
        for (const int64_t k : {key, keyB}) db().setItemKeySystem(k, keySystem);
        building = item(rcBuilding, {{"n", "Werk Nord"}});

        TUserAuthsArray all{};
        all.fill(UaYesAll);
        admin = user("Admin", all);
        // Keys and their handovers only in his cabinet "Schrank A"; tools and persons for all.
        TUserAuthsArray limited{};
        // Starting from no rights, whatever is not raised below stays refused to the clerk, the
        // right to edit users included.
        limited.fill(UaNo);
        // These rights reach only as far as the cabinets linked to the user, which is why the
        // clerk is linked to cab once his record exists.
        for (const TUserAuthIndex r : {UserCanEditKeys, UserCanKeyIssue, UserCanKeyReturn})
            limited[r] = UaAssignedCabinet;
        for (const TUserAuthIndex r : {UserCanEditSystems, UserCanEditPersons, UserCanEditDoors})
            limited[r] = UaYesAll;
        clerk = user("Clerk", limited);
        link(clerk, cab);
        TUserAuthsArray doors{};
        doors.fill(UaNo);
        doors[UserCanEditDoors] = UaYesAll;
        doorman = user("Doorman", doors);

        // Written outside the data folder, so the source file is not part of the digest, whereas a
        // copy brought into the folder would be.
        const QString file = QDir(outside.path()).filePath(QStringLiteral("contract.pdf"));
        ASSERT_TRUE(writeAll(file, "contract"));
        // Each key gets an entry, the one the cases below address as 1. desc must be checked
        // before it is dereferenced, and a result of 0 or less would leave those cases without an
        // entry to refuse.
        for (const int64_t k : {key, keyB}) {
            const std::optional<TLinkedFileDesc> desc = describeFile(file);
            ASSERT_TRUE(desc);
            ASSERT_GT(
                addLinkedFile(db(), k, *desc, QStringLiteral("2026-12-14"), QStringLiteral("Vertrag"), false),
                0);
        }
        // The setup is written out before the first digest. Otherwise a later save of these
        // records could look like a write by a refused command.
        ASSERT_TRUE(db().flushCacheAndSaveDB());
    }

    ScopedPgmSet pgmSet;
    // Qt removes this folder and its content when the fixture is destroyed.
    QTemporaryDir outside;
    TToolHooks hooks;
    int64_t cabB = 0, keySystem = 0, keyB = 0, building = 0, admin = 0, clerk = 0, doorman = 0;
};

// The cases share one database and run in table order. Refused commands leave it as it was, so the
// cases that really write stand at the end, after the refusals that rely on the records from
// SetUp.
TEST_F(RightsOnWritePaths, EveryCommandAsksItsRightForItsRecordBeforeWriting) {
    const QString noRight = UnitCV100::GetText(42);
    const QString notForAll = UnitCV100::GetText(145);
    // An import names the right it lacks for the cabinets that are not the user's.
    const QString keysNotForAll = ImportUnit::GetText(88).arg(rightCaption(UserCanEditKeys));
    // One text serves both modes, sandbox and time travel.
    const QString sandboxText = UnitCV100::GetText(75);
    // The message ends with the name of the user who does hold the right. It has to follow the
    // name given to the administrator in SetUp.
    const QString usersRight =
        noRight + QStringLiteral("\r\r") + UnitCV100::GetText(64) + QStringLiteral("\rAdmin");
    // Both services are captured by reference and shared by the cases, so what one case leaves in
    // them is still there for the next.
    TKeysCardService keys;
    TUsersCardService users;
    // Called from inside the cases, so each model is built and filled after the login of the user
    // under test.
    const auto linkedFiles = [this](int64_t record) {
        TLinkedFilesModel m(db(), record);
        m.refresh();
        return m;
    };
    // The window's own check, as the main menu opens it.
    const auto copyFromWindow = [this](bool TShellGlobals::*mode) {
        // The pointer to member picks the flag to raise, so both modes share this code. The flag
        // is global: it must be up before the frame is built and down again before the next case,
        // hence the result is kept in copied rather than returned at once.
        shellGlobals().*mode = true;
        TLinkedFilesFrame frame(db(), key);
        frame.model().refresh();
        const bool copied = frame.model().copyToDataFolder(1);
        shellGlobals().*mode = false;
        return copied;
    };

    const struct Case {
        const char* what;
        int64_t who;
        // Run only after loginAs(c.who), not while the table is built, so each command meets the
        // rights of its own user.
        std::function<bool()> run; // true: done
        QString refusal;           // '' : done
    } cases[] = {
        // The barcode window: the edit right of the shown record's class, for keys its cabinet.
        {"barcode of a key in another cabinet", clerk,
         [&] { return saveBarcode(db(), keyB, QStringLiteral("CODE-0001")) == TBarcodeSaveResult::Saved; },
         noRight},
        {"barcode of a building with the doors right only", doorman,
         [&] {
             // The doors right for all does not extend to a building, which is a record of another
             // class.
             return saveBarcode(db(), building, QStringLiteral("CODE-0002")) == TBarcodeSaveResult::Saved;
         },
         noRight},
        {"barcode of a person without the persons right", doorman,
         [&] { return saveBarcode(db(), person, QStringLiteral("CODE-0003")) == TBarcodeSaveResult::Saved; },
         noRight},
        // The keys card on a key that lies only in cabinet B.
        {"keys card: edit", clerk, [&] { return keys.startEdit(keyB).ok(); }, noRight},
        {"keys card: save with a line of his own cabinet added", clerk,
         [&] {
             // The new fields claim a line in the clerk's own cabinet. The save must still be
             // refused: what decides is where the stored key lies, not where the edited fields
             // would put it.
             TKeyFields f = keys.load(keyB);
             f.name = QStringLiteral("Taken over");
             f.cabinets.push_back({cab, QStringLiteral("0"), QStringLiteral("0"), QString()});
             return keys.save(keyB, f).ok();
         },
         noRight},
        {"keys card: duplicate", clerk, [&] { return keys.duplicateRecord(keyB).ok(); }, noRight},
        {"keys card: delete", clerk, [&] { return keys.deleteRecord(keyB).ok(); }, noRight},
        {"double lock with a basket key of another cabinet", clerk,
         [&] {
             // The key that is shown is within the clerk's reach; the refusal comes from the
             // basket key, because the pairing concerns both.
             TItemList basket;
             basket.add(keyB);
             return pairWithBasket(db(), key, basket).made > 0;
         },
         noRight},
        // Tools and imports that may write keys of every cabinet.
        {"cabinet tool", clerk,
         [&] { return assignKeysToCabinet(keySystem, cab, false, hooks).status == TToolStatus::Done; },
         notForAll},
        {"import of keys", clerk,
         [&] {
             return runImport(
                        tableSetup(rcKey, "147;152", {"Schl\u00FCssel|Schlie\u00DFanlage", "K30|Anlage"}),
                        false, false)
                 .ok();
         },
         keysNotForAll},
        {"check of a key import (refused as its import is)", clerk,
         [&] {
             // Only the first flag differs from the import above. The check is held to the same
             // right as the run that writes.
             return runImport(
                        tableSetup(rcKey, "147;152", {"Schl\u00FCssel|Schlie\u00DFanlage", "K30|Anlage"}),
                        true, false)
                 .ok();
         },
         keysNotForAll},
        {"stock count of a key in another cabinet", clerk,
         [&] {
             return bookInventoryLines({{keyB, 0, 7, 2}}, QString(), hooks).status == TToolStatus::Done;
         },
         noRight},
        {"cutting a word from the name of such a key", clerk,
         [&] { return removeNamePart({keyB}, QStringLiteral("KB"), hooks).status == TToolStatus::Done; },
         noRight},
        // Linked files.
        {"linked file: delete the entry of such a key", clerk,
         [&] { return linkedFiles(keyB).deleteEntry(1); }, noRight},
        {"linked file: delete the entry of a key without the keys right", doorman,
         [&] { return linkedFiles(key).deleteEntry(1); }, noRight},
        {"linked file: copy into the data folder in a sandbox", admin,
         [&] { return copyFromWindow(&TShellGlobals::sandboxMode); }, sandboxText},
        {"linked file: copy into the data folder in time travel", admin,
         [&] { return copyFromWindow(&TShellGlobals::timeTravelMode); }, sandboxText},
        // Shared settings.
        {"holder words", clerk,
         [&] {
             // The clerk holds the persons right for all and is refused even so: these shared
             // words need more than that.
             return takePersonsTerms(QStringLiteral("Mieter"), QStringLiteral("Bereich")) ==
                    TTermsTake::Taken;
         },
         noRight},
        {"client data and running number", clerk,
         [&] {
             return saveMandantData(QStringLiteral("X"), QString(), QStringLiteral("1")) ==
                    TMandantSave::Saved;
         },
         noRight},
        // The user file keeps an administrator.
        {"the last administrator deletes himself", admin, [&] { return users.deleteRecord(admin).ok(); },
         FrameUsersUnit::GetText(12)},
        {"the last administrator strips himself", admin,
         [&] {
             // Just the right to edit users is taken away, so the refusal can be traced to that
             // one change.
             TUserAuthsArray less{};
             less.fill(UaYesAll);
             less[UserCanEditUsers] = UaNo;
             users.setPendingRights(rightsToString(admin, less));
             // The result is held back so that the pending rights are dropped before the case
             // returns. The service is shared, and they must not be carried into a later save.
             const bool saved = users.save(admin, users.load(admin), {}).ok();
             users.dropPendingRights();
             return saved;
         },
         FrameUsersUnit::GetTextFmt(13, QStringLiteral("Admin"))},
        {"a user without the right deletes the administrator", clerk,
         [&] { return users.deleteRecord(admin).ok(); }, usersRight},
        {"a user without the right copies his own record", clerk,
         [&] { return users.duplicateRecord(clerk).ok(); }, usersRight},
        {"nobody deletes his own record", clerk, [&] { return users.deleteRecord(clerk).ok(); },
         FrameUsersUnit::GetText(12)},
        // What the rights allow is done.
        {"barcode of a key in his cabinet",
         clerk,
         [&] { return saveBarcode(db(), key, QStringLiteral("CODE-0004")) == TBarcodeSaveResult::Saved; },
         {}},
        {"stock count of a key in his cabinet",
         clerk,
         [&] {
             // This booking asks its question first, so the yes has to be queued before the call.
             shown.queueAnswer(platform::mrYes);
             return bookInventoryLines({{key, 0, 4, 2}}, QStringLiteral("Buchen?"), hooks).status ==
                    TToolStatus::Done;
         },
         {}},
        {"keys card: duplicate a key of his cabinet",
         clerk,
         [&] { return keys.duplicateRecord(key).ok(); },
         {}},
        {"the administrator deletes another user",
         admin,
         [&] {
             // The yes is queued because deleting asks first; the refused deletions queue none, as
             // their single message is the refusal itself. This case comes last since earlier ones
             // log in as the doorman.
             shown.queueAnswer(platform::mrYes);
             return users.deleteRecord(doorman).ok();
         },
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        loginAs(c.who);
        // dataFolder() writes the journal out before it digests, so entries still pending from an
        // earlier case are not taken for a write by this one.
        const FolderDigest before = dataFolder();
        const size_t messages = shown.requests.size();
        const bool done = c.run();
        if (c.refusal.isEmpty()) {
            EXPECT_TRUE(done);
            // Also proves that the digest notices a write, without which the equality expected of
            // the refused cases would mean little.
            EXPECT_NE(dataFolder(), before);
            continue;
        }
        EXPECT_FALSE(done);
        // Counted from the earlier total, as the list is not cleared between cases. The check is
        // fatal because the next line needs a message to compare.
        ASSERT_EQ(shown.requests.size(), messages + 1) << "one message";
        EXPECT_EQ(shown.requests.back().message, c.refusal);
        EXPECT_EQ(dataFolder(), before) << "every file of the data folder as it was";
    }
    // The name is neither "Taken over" from the refused save nor cut by the refused rename.
    EXPECT_EQ(db().getItemFieldW(keyB, "n"), QStringLiteral("KB"));
    EXPECT_TRUE(db().isItemActive(keyB) && db().isItemActive(admin));
    // Read from the stored field, not from the rights in force, to show that the refused save left
    // the administrator's record alone.
    EXPECT_EQ(setUserAuthsArray(admin, db().getItemField(admin, "rg"))[UserCanEditUsers], UaYesAll);
}

// Who holds the right for all may give it away once another user holds it too.
TEST_F(RightsOnWritePaths, TheAdministratorStepsBackOnceAnotherHoldsTheRight) {
    loginAs(admin);
    TUsersCardService users;
    TUserAuthsArray less{};
    less.fill(UaYesAll);
    less[UserCanEditUsers] = UaNo;
    EXPECT_TRUE(isLastHolderOfRight(admin, UserCanEditUsers));
    // False because the clerk does not hold the right at all; being the last holder takes holding
    // it.
    EXPECT_FALSE(isLastHolderOfRight(clerk, UserCanEditUsers));

    TUserAuthsArray all{};
    all.fill(UaYesAll);
    // The clerk is given the right first. In the other order the administrator's save would be
    // refused, as the table above shows.
    users.setPendingRights(rightsToString(clerk, all));
    ASSERT_TRUE(users.save(clerk, users.load(clerk), {}).ok());
    EXPECT_FALSE(isLastHolderOfRight(admin, UserCanEditUsers));
    // The same service is used again, so the administrator's reduced rights are set only after the
    // clerk's save is through.
    users.setPendingRights(rightsToString(admin, less));
    ASSERT_TRUE(users.save(admin, users.load(admin), {}).ok());
    EXPECT_EQ(setUserAuthsArray(admin, db().getItemField(admin, "rg"))[UserCanEditUsers], UaNo);
    // The clerk is now the last holder, so the rule that kept the administrator in place applies
    // to him.
    EXPECT_TRUE(isLastHolderOfRight(clerk, UserCanEditUsers));
}

} // namespace
} // namespace clavora::test
