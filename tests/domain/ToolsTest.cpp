/*
 * Runs the bulk tools against a small real database and checks what they leave behind: mass
 * deletion, key handovers, link repairs, merging, generating records, and the filters for one
 * building. A test builds records with item() and link(), queues an answer where the tool asks
 * first, calls the tool with the shared hooks, and then reads fields, links, journal lines,
 * messages, shown pages and refresh counts. The recording classes stand in for the return service,
 * the wait panel and the filter target, so that the order of events can be checked after the run.
 * An answer has to be queued before the tool call that consumes it, and the rights start fully
 * granted, so a test takes away what it wants refused.
 */
#include "database/AccessProtectUnit.h"
#include "DomainFixture.h"

#include "database/HistoryUnit.h"
#include "database/MiniDBUnit.h"
#include "domain/OnlyThisHouseUnit.h"
#include "domain/MassDeleteUnit.h"
#include "domain/LinkRepairUnit.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UserAuthUnit.h"
#include "foundation/LngUnit.h"
#include "foundation/LogFilesUnit.h"
#include "foundation/SLUnit.h"
#include "support/LngTestSupport.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace clavora::test {
namespace {

// Records the returns a deletion books, and whether the record was still there at that moment.
class RecordingReturns final : public TKeyReturnService {
public:
    // activeThen is read while the call is running. After the run the record may be deleted, so
    // this copy is what shows that the return was booked first.
    struct Call {
        int64_t id;
        QString remark;
        bool activeThen;
    };
    // The call is recorded before failAll decides the answer, so a refused return still leaves its
    // entry and a test can see that it was attempted.
    bool returnKeyCopies(int64_t key, const QString& remark) override {
        keyCalls.push_back({key, remark, mainDB().isItemActive(key)});
        return !failAll;
    }
    bool returnAllKeysOfPerson(int64_t person, const QString& remark) override {
        personCalls.push_back({person, remark, mainDB().isItemActive(person)});
        return !failAll;
    }
    // Does not look at failAll. It reports a fixed number of entries per key, which makes the
    // tool's total predictable: with the default of 2, one key gives 2 and two keys give 4.
    int32_t returnHolderEntriesOfKey(int64_t key, const QString& remark) override {
        entryCalls.push_back({key, remark, mainDB().isItemActive(key)});
        return entriesPerKey;
    }
    std::vector<Call> keyCalls, personCalls, entryCalls;
    bool failAll = false;
    int32_t entriesPerKey = 2;
};

// A wait panel that asks to stop after a number of positions.
class StoppingProgress final : public TToolProgress {
public:
    // stopAfter is the number of position reports that pass without a stop; the one after them
    // triggers it.
    explicit StoppingProgress(int stopAfter) : m_stopAfter(stopAfter) {}
    void begin(int32_t) override { ++begun; }
    void setPosition(int32_t p) override { positions.push_back(p); }
    // The answer depends on the reports received so far, not on the position values. With a limit
    // of 2 the third report makes the size 3, and 3 > 2 asks for the stop. It stays true from then
    // on.
    bool cancelRequested() override { return static_cast<int>(positions.size()) > m_stopAfter; }
    void end() override { ++ended; }
    std::vector<int32_t> positions;
    int begun = 0, ended = 0;

private:
    int m_stopAfter;
};

// A wait panel that notes how many messages had been shown when it went away.
class MessageCountingProgress final : public TToolProgress {
public:
    // Keeps a reference, not a copy, so that end() reads the live counts. The presenter has to
    // outlive the panel.
    explicit MessageCountingProgress(const platform::RecordingPresenter& shown) : m_shown(shown) {}
    void begin(int32_t) override { open = true; }
    void setPosition(int32_t) override {}
    bool cancelRequested() override { return false; }
    // Takes its counts only when a begin() came before, and clears the flag afterwards. A stray or
    // repeated end() therefore adds nothing, and the lists hold one entry per panel that was
    // really opened.
    void end() override {
        if (open) {
            messagesAtEnd.push_back(m_shown.requests.size());
            shownAtEnd.push_back(static_cast<size_t>(m_shown.shown.size()));
        }
        open = false;
    }
    bool open = false;
    std::vector<size_t> messagesAtEnd; // dialogs shown by then
    std::vector<size_t> shownAtEnd;    // dialogs and plain messages shown by then

private:
    const platform::RecordingPresenter& m_shown;
};

// Common ground for the tool tests: a journal in the test's own folder, full rights, and hooks
// that write into pages and refreshes. The journal functions work on state outside this object, so
// it is reset both before and after a test.
class SpecialToolsTest : public DomainFixture {
protected:
    void SetUp() override {
        // The base comes first because dir and db(), used right below, belong to it.
        DomainFixture::SetUp();
        resetHistoryUnit();
        setHistoryDataFolder(dir.path());
        setHistoryLogSubfolder(QStringLiteral("Log"));
        setHistoryDatabase(&db());
        // Start with all rights, so that a refusal in a test comes from the right that this test
        // removed.
        userAuth().setAll(UaYesAll);
        // Both hooks capture this and only record. The tests compare the pages in the order they
        // were asked for and count how often a refresh came.
        hooks.showPage = [this](int page) { pages.push_back(page); };
        hooks.refreshAllPages = [this] { ++refreshes; };
    }
    void TearDown() override {
        // The journal lets go of the database before the base fixture is taken down, otherwise it
        // would keep a pointer to a database that is no longer there.
        setHistoryDatabase(nullptr);
        resetHistoryUnit();
        DomainFixture::TearDown();
    }

    // The a=Del lines of the journal.
    int deletionLines() { return static_cast<int>(journalLinesOf("a=Del").size()); }
    // The journal's lines that start so.
    QByteArrayList journalLinesOf(const QByteArray& start) {
        (void)historyLog().flushAll(true, true);
        TStringList lines;
        findHistoryLinesAllYears(0, 0, &lines);
        QByteArrayList out;
        for (int i = 0; i < lines.count(); ++i)
            if (lines.get(i).startsWith(start)) out << lines.get(i);
        return out;
    }
    bool active(int64_t id) const { return mainDB().isItemActive(id); }
    // The next confirmation is answered Yes (unattended runs answer No).
    void yes() { shown.queueAnswer(platform::mrYes); }

public:
    // These members are public because the lambdas in RefusalsChangeNothing reach them through a
    // SpecialToolsTest reference. Each TEST_F body belongs to a derived class, and C++ does not
    // allow a derived class to use protected members through a reference to its base.
    TToolHooks hooks;
    RecordingReturns returns;
    std::vector<int> pages;
    int refreshes = 0;
};

// The department is compared without its outer blanks and without regard to case, and a partial
// match is enough: "  einKAUF " finds both "Einkauf Nord" and "einkauf", but not "Verkauf". That
// gives the count of 2.
TEST_F(SpecialToolsTest, PersonsOfADepartmentReturnTheirKeysAndGo) {
    const int64_t a = item(rcPerson, {{"n", "Anna"}, {"Abt", "Einkauf Nord"}});
    const int64_t b = item(rcPerson, {{"n", "Bernd"}, {"Abt", "einkauf"}});
    const int64_t c = item(rcPerson, {{"n", "Carl"}});
    const int64_t d = item(rcPerson, {{"n", "Dora"}, {"Abt", "Verkauf"}});
    const int64_t key = item(rcKey, {{"n", "K1"}});
    link(a, key);

    TMassDeleteRequest request;
    request.entityWords = QStringLiteral("Personen");
    request.cls = rcPerson;
    request.page = sdpPersons;
    request.department = QStringLiteral("  einKAUF ");
    yes();
    const TToolResult r = massDelete(request, returns, hooks);

    EXPECT_EQ(r.status, TToolStatus::Done);
    EXPECT_EQ(r.count, 2);
    EXPECT_FALSE(active(a));
    EXPECT_FALSE(active(b));
    EXPECT_TRUE(active(c)) << "a person without department stays";
    EXPECT_TRUE(active(d));
    EXPECT_FALSE(db().isLinkedTo(key, rcPerson, a)) << "the key no longer names the person";
    ASSERT_EQ(returns.personCalls.size(), 2u);
    for (const auto& call : returns.personCalls) {
        EXPECT_TRUE(call.activeThen) << "returns come before the deletion";
        // The request carries no remark, so the tool puts in its own text, number 21 for persons.
        // Keys get number 20 in the same situation.
        EXPECT_EQ(call.remark, MassDeleteUnit::specialDeleteText(21));
    }
    EXPECT_EQ(deletionLines(), 2);
    EXPECT_EQ(pages, std::vector<int>{sdpPersons});
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(lastMessage(), QStringLiteral("Es wurden 2 Personen gel\u00F6scht."));
    EXPECT_FALSE(db().isModified()) << "one save at the end";
}

// Runs three deletions on one database, so the journal lines and the shown pages add up from step
// to step.
TEST_F(SpecialToolsTest, DoorsOfABuildingAndKeysOfAKeySystem) {
    const int64_t b1 = item(rcBuilding, {{"n", "Haus 1"}});
    const int64_t b2 = item(rcBuilding, {{"n", "Haus 2"}});
    const int64_t d1 = item(rcDoor, {{"n", "T1"}});
    const int64_t d2 = item(rcDoor, {{"n", "T2"}});
    const int64_t d3 = item(rcDoor, {{"n", "T3"}});
    const int64_t d4 = item(rcDoor, {{"n", "T4"}});
    link(d1, b1);
    link(d2, b2);
    // The order of these two links matters. A door belongs to the building it was linked to first,
    // so d4 counts for b2 and survives the deletion for b1 although it is linked to b1 too.
    link(d4, b2);
    link(d4, b1); // first building link is b2
    // The last value is the building. Only d1 has b1 as its first building, d2 and d4 belong to
    // b2, and d3 has no building at all, hence a count of 1.
    TMassDeleteRequest doors{QStringLiteral("T\u00FCren"), rcDoor, sdpDoors, 0, {}, {}, b1};
    yes();
    EXPECT_EQ(massDelete(doors, returns, hooks).count, 1);
    EXPECT_FALSE(active(d1));
    EXPECT_TRUE(active(d2) && active(d3) && active(d4));
    EXPECT_FALSE(db().isLinkedTo(b1, rcDoor, d1));
    // Doors are not handed out, so deleting them must not book any return.
    EXPECT_TRUE(returns.keyCalls.empty() && returns.personCalls.empty());

    const int64_t k1 = item(rcKey, {{"n", "K1"}, {"ks", "1"}});
    const int64_t k2 = item(rcKey, {{"n", "K2"}, {"ks", "2"}});
    const int64_t k3 = item(rcKey, {{"n", "K3"}, {"ks", "1"}});
    const int64_t cyl = item(rcCylinder, {{"n", "Z1"}, {"ks", "1"}});
    link(k1, cyl);
    // Here the fourth value is the key system and the fifth the remark passed on to the returns.
    // Key system 1 selects k1 and k3; k2 is in key system 2.
    TMassDeleteRequest keys{QStringLiteral("Schl\u00FCssel/Nord"), rcKey, sdpKeys, 1, QStringLiteral("weg"), {}, 0};
    yes();
    const TToolResult r = massDelete(keys, returns, hooks);
    EXPECT_EQ(r.count, 2);
    EXPECT_FALSE(active(k1));
    EXPECT_FALSE(active(k3));
    EXPECT_TRUE(active(k2));
    // The cylinder shares key system 1 but is of another class, so it stays and only loses its
    // link to the deleted k1.
    EXPECT_FALSE(db().hasLinksOfClass(cyl, rcKey));
    ASSERT_EQ(returns.keyCalls.size(), 2u);
    EXPECT_TRUE(returns.keyCalls[0].activeThen);
    EXPECT_EQ(returns.keyCalls[0].remark, QStringLiteral("weg"));
    EXPECT_EQ(lastMessage(), QStringLiteral("Es wurden 2 Schl\u00FCssel/Nord gel\u00F6scht."));
    // One door from the first run and two keys from the second make 3 lines.
    EXPECT_EQ(deletionLines(), 3);
    EXPECT_EQ(pages, (std::vector<int>{sdpDoors, sdpKeys}));

    // The keys without a key system, and only they.
    const int64_t loose = item(rcKey, {{"n", "Lose"}});
    // The key system is 0 and the closing flag is set, which selects the keys that have no key
    // system. Of those left, loose fits, while k2 with key system 2 does not.
    TMassDeleteRequest withoutSystem{QStringLiteral("Schl\u00FCssel/-"), rcKey, sdpKeys, 0, {}, {}, 0, true};
    yes();
    EXPECT_EQ(massDelete(withoutSystem, returns, hooks).count, 1);
    EXPECT_FALSE(active(loose));
    EXPECT_TRUE(active(k2));
}

// The return service answers false here. The tool must still have called it once, with the default
// remark, and must still delete the key and count it.
TEST_F(SpecialToolsTest, AFailedReturnDoesNotStopTheDeletion) {
    const int64_t k = item(rcKey, {{"n", "K"}});
    returns.failAll = true;
    TMassDeleteRequest keys{QStringLiteral("Schl\u00FCssel"), rcKey, sdpKeys, 0, {}, {}, 0};
    yes();
    const TToolResult r = massDelete(keys, returns, hooks);
    EXPECT_EQ(r.count, 1);
    EXPECT_FALSE(active(k));
    ASSERT_EQ(returns.keyCalls.size(), 1u);
    EXPECT_EQ(returns.keyCalls[0].remark, MassDeleteUnit::specialDeleteText(20));
}

// Covers two tools in a row: first the persons who hold nothing are deleted, then the handovers of
// the keys are taken back while the keys themselves stay.
TEST_F(SpecialToolsTest, PersonsWithoutKeysAndKeyHandovers) {
    const int64_t withKey = item(rcPerson, {{"n", "A"}});
    const int64_t withBunch = item(rcPerson, {{"n", "B"}});
    const int64_t alone = item(rcPerson, {{"n", "C"}});
    const int64_t key = item(rcKey, {{"n", "K"}, {"ks", "3"}});
    item(rcKey, {{"n", "L"}, {"ks", "4"}});
    const int64_t bunch = item(rcKeyBunch, {{"n", "Bund"}});
    link(withKey, key);
    // A key bunch counts like a key, so this person must not be treated as one without keys.
    link(withBunch, bunch);

    yes();
    TToolResult r = deletePersonsWithoutKeys(hooks);
    EXPECT_EQ(r.count, 1);
    EXPECT_FALSE(active(alone));
    EXPECT_TRUE(active(withKey) && active(withBunch));
    // Somebody without keys has nothing to give back, so this tool works without the return
    // service; it does not even take it as a parameter.
    EXPECT_TRUE(returns.personCalls.empty());
    EXPECT_EQ(lastMessage(), QStringLiteral("Es wurden 1 Personen gel\u00F6scht."));
    EXPECT_EQ(deletionLines(), 1);

    yes();
    r = deleteAllKeyIssuances(3, QStringLiteral("Inventur"), returns, hooks);
    // The count is the sum of entries, not of keys: one key in key system 3 times entriesPerKey 2.
    EXPECT_EQ(r.count, 2) << "the entries returned of the one key of key system 3";
    ASSERT_EQ(returns.entryCalls.size(), 1u);
    EXPECT_EQ(returns.entryCalls[0].id, key);
    EXPECT_TRUE(active(key));
    yes();
    // Key system 0 means no restriction here. Both keys are visited, and 2 keys times 2 entries
    // give 4.
    r = deleteAllKeyIssuances(0, {}, returns, hooks);
    EXPECT_EQ(r.count, 4);
}

// Runs a table of tools, each with exactly one right missing. No answer is queued, and Denied
// rather than NotConfirmed shows that the rights are checked before the question is asked.
TEST_F(SpecialToolsTest, RefusalsChangeNothing) {
    struct Case {
        const char* name;
        TUserAuthIndex deniedRight;
        // Takes the fixture as an argument, so the table can be built before the records exist and
        // each entry uses the hooks and returns of the running test.
        std::function<TToolResult(SpecialToolsTest&)> run;
    };
    auto persons = [](SpecialToolsTest& t) {
        TMassDeleteRequest r{QStringLiteral("Personen"), rcPerson, sdpPersons, 0, {}, {}, 0};
        return massDelete(r, t.returns, t.hooks);
    };
    auto keys = [](SpecialToolsTest& t) {
        TMassDeleteRequest r{QStringLiteral("Schl\u00FCssel"), rcKey, sdpKeys, 0, {}, {}, 0};
        return massDelete(r, t.returns, t.hooks);
    };
    const std::vector<Case> cases = {
        {"persons without key-system right", UserCanEditSystems, persons},
        {"persons without person right", UserCanEditPersons, persons},
        {"persons without return right", UserCanKeyReturn, persons},
        {"keys without key right", UserCanEditKeys, keys},
        {"persons without keys, no key-system right", UserCanEditSystems,
         [](SpecialToolsTest& t) { return deletePersonsWithoutKeys(t.hooks); }},
        {"handovers without return right", UserCanKeyReturn,
         [](SpecialToolsTest& t) { return deleteAllKeyIssuances(0, {}, t.returns, t.hooks); }},
        {"cylinders from doors without door right", UserCanEditDoors,
         [](SpecialToolsTest& t) { return extractCylindersFromDoors(t.hooks); }},
        {"key-door conversion without key-system right", UserCanEditSystems,
         [](SpecialToolsTest& t) { return convertAllKeyDoorLinks(t.hooks); }},
        {"purge without user right", UserCanEditUsers,
         [](SpecialToolsTest& t) { return purgeDeletedRecords(t.hooks); }},
    };
    const int64_t person = item(rcPerson, {{"n", "P"}});
    const int64_t key = item(rcKey, {{"n", "K"}});
    // The door has a key system and a typed cylinder, so the extraction would find work here if it
    // were not refused. An untouched cyl field is therefore a real result.
    const int64_t door = item(rcDoor, {{"n", "T"}, {"ks", "1"}, {"cyl", "Z"}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Grant everything again first. Without this the rights denied in earlier rounds would
        // pile up, and a refusal could no longer be traced to the right named in the case.
        userAuth().setAll(UaYesAll);
        userAuth().Rights[c.deniedRight] = UaNo;
        const size_t before = shown.requests.size();
        const int32_t lastID = db().lastID();
        EXPECT_EQ(c.run(*this).status, TToolStatus::Denied);
        ASSERT_EQ(shown.requests.size(), before + 1) << "the refusal only, no confirmation";
        EXPECT_EQ(shown.requests.back().type, platform::DialogType::Error);
        EXPECT_TRUE(active(person) && active(key));
        EXPECT_TRUE(db().hasItemField(door, "cyl"));
        // An unchanged last ID shows that no record was created, which the checks on the existing
        // records could not reveal.
        EXPECT_EQ(db().lastID(), lastID);
        EXPECT_TRUE(returns.personCalls.empty() && returns.keyCalls.empty() && returns.entryCalls.empty());
    }
    EXPECT_EQ(refreshes, 0);
    EXPECT_EQ(deletionLines(), 0);
}

// Goes through four obstacles with the same request: the question is cancelled, an input is open,
// another station is editing the record, and another holder has the file lock. The person has to
// survive them all, and no deletion may reach the journal.
TEST_F(SpecialToolsTest, CancelledConfirmationAndBlockedDatabaseChangeNothing) {
    const int64_t p = item(rcPerson, {{"n", "P"}});
    TMassDeleteRequest request{QStringLiteral("Personen"), rcPerson, sdpPersons, 0, {}, {}, 0};
    shown.queueAnswer(platform::mrCancel);
    EXPECT_EQ(massDelete(request, returns, hooks).status, TToolStatus::NotConfirmed);
    EXPECT_TRUE(active(p));

    hooks.inputActive = [] { return true; };
    yes();
    EXPECT_EQ(massDelete(request, returns, hooks).status, TToolStatus::InputActive);
    EXPECT_TRUE(active(p));
    hooks.inputActive = nullptr;

    // Another workstation edits a record.
    TShellGlobals station;
    // The name is changed before the reservation is made, so that the hold belongs to OTHER@HOST
    // and looks foreign to the tool, which runs under kOwnStation.
    setStationName("OTHER@HOST");
    // Declared outside the block, because the reservation has to last beyond the switch of globals
    // and still be held while the tool runs.
    TItemEditReservation held;
    {
        TUseShellGlobals use(station);
        ASSERT_TRUE(mainDB().openDB(dir.path(), QStringLiteral("Data"), "Clavora"));
        held = mainDB().reserveForEdit(p, false);
        ASSERT_TRUE(held);
    }
    setStationName(kOwnStation);
    // The refusal comes after the wait panel is gone, not over it.
    MessageCountingProgress panel(shown);
    hooks.progress = &panel;
    yes();
    EXPECT_EQ(massDelete(request, returns, hooks).status, TToolStatus::Blocked);
    EXPECT_TRUE(active(p));
    EXPECT_TRUE(returns.personCalls.empty());
    EXPECT_EQ(shown.requests.back().type, platform::DialogType::Error);
    // When the panel closed, all dialogs but the last had been shown, and the last one is the
    // error. If the error came up over the open panel, the recorded number would be one higher.
    EXPECT_EQ(panel.messagesAtEnd, std::vector<size_t>{shown.requests.size() - 1});
    // Switch back to the other station to release the hold, since the reservation was made under
    // its name and its globals. It is released before that station's database is closed.
    setStationName("OTHER@HOST");
    {
        TUseShellGlobals use(station);
        held.saveAndRelease();
        ASSERT_EQ(mainDB().closeDB(), rOk);
    }
    setStationName(kOwnStation);

    // The file lock held elsewhere.
    {
        // A separate protection object takes the lock on the data file, so the tool meets a file
        // in use, not a reserved record. The ticket from Start is needed again for Stop.
        TAccessProtection holder(dir.filePath(QStringLiteral("Data.wpf")));
        int32_t ticket = 0;
        ASSERT_TRUE(TAccessProtection::Start(&holder, nullptr, ticket));
        yes();
        // The panel is reused from the step before, so its lists are emptied to let the expected
        // values start from zero. The dialog requests are kept and compared by difference instead.
        panel.messagesAtEnd.clear();
        panel.shownAtEnd.clear();
        const size_t shownBefore = shown.requests.size();
        shown.shown.clear();
        EXPECT_EQ(massDelete(request, returns, hooks).status, TToolStatus::Blocked);
        EXPECT_EQ(shown.requests.size() - shownBefore, 1u) << "the question, and no error box";
        // Told once, by the tool, in the words of every wait for another workstation: another
        // station's hold is no file that cannot be written.
        ASSERT_EQ(shown.shown.size(), 2) << shown.shown.join(u'|').toStdString();
        EXPECT_EQ(shown.shown.last(), AccessProtectUnit::GetText(3));
        // One entry at the moment the panel closed, namely the question. The message followed as
        // the second, after the panel had gone.
        EXPECT_EQ(panel.shownAtEnd, std::vector<size_t>{1}) << "after the wait panel is gone";
        TAccessProtection::Stop(&holder, ticket);
    }
    hooks.progress = nullptr;
    EXPECT_TRUE(active(p));
    EXPECT_EQ(deletionLines(), 0);
}

// A stop in the middle of a run is not undone: what was deleted until then stays deleted, gets its
// journal lines and is saved to the file.
TEST_F(SpecialToolsTest, CancelInTheRunKeepsWhatWasDoneAndSavesIt) {
    std::vector<int64_t> persons;
    for (int i = 0; i < 20; ++i)
        persons.push_back(item(rcPerson, {{"n", QByteArray("P") + QByteArray::number(i)}}));
    StoppingProgress progress(2);
    hooks.progress = &progress;
    yes();
    const TToolResult r = deletePersonsWithoutKeys(hooks);
    EXPECT_EQ(r.status, TToolStatus::Cancelled);
    // With 20 persons the tool reports at every fourth record. The third report, at 8, exceeds the
    // limit of 2 and stops the run before record 8 is touched, so records 0 to 7 are gone.
    EXPECT_EQ(progress.positions, (std::vector<int32_t>{0, 4, 8}));
    EXPECT_EQ(r.count, 8) << "records 0..7 deleted before the stop at 8";
    int gone = 0;
    for (const int64_t p : persons) gone += !active(p);
    EXPECT_EQ(gone, 8);
    // The panel must be closed once after a stop too, not only after a complete run.
    EXPECT_EQ(progress.ended, 1);
    EXPECT_FALSE(db().isModified());
    EXPECT_EQ(deletionLines(), 8);

    // The file holds the state: a second database object reads it.
    TMiniDB other;
    ASSERT_TRUE(other.openDB(dir.path(), QStringLiteral("Data"), "Clavora"));
    EXPECT_EQ(other.countActiveItemsOfClass(rcPerson), 12);
    (void)other.closeDB();
}

// Doors with equal cylinder name and length share one new cylinder. Z-A with 30/30 serves d1 and
// d2, Z-A with 35/30 becomes a second one for d4, and d3 is passed over because it has no key
// system. The result is 2.
TEST_F(SpecialToolsTest, CylindersFromDoorEntries) {
    const int64_t d1 = item(rcDoor, {{"n", "T1"}, {"ks", "1"}, {"cyl", "Z-A"}, {"len", "30/30"}, {"pos", "oben"}});
    const int64_t d2 = item(rcDoor, {{"n", "T2"}, {"ks", "1"}, {"cyl", "Z-A"}, {"len", "30/30"}});
    const int64_t d3 = item(rcDoor, {{"n", "T3"}, {"cyl", "Z-B"}}); // no key system
    const int64_t d4 = item(rcDoor, {{"n", "T4"}, {"ks", "1"}, {"cyl", "Z-A"}, {"len", "35/30"}});
    yes();
    const TToolResult r = extractCylindersFromDoors(hooks);
    EXPECT_EQ(r.count, 2);
    const int64_t c1 = db().getOnlyLinkedItem(d1, rcCylinder);
    ASSERT_NE(c1, 0);
    EXPECT_EQ(db().getOnlyLinkedItem(d2, rcCylinder), c1) << "same name and length share one cylinder";
    EXPECT_NE(db().getOnlyLinkedItem(d4, rcCylinder), c1);
    EXPECT_EQ(db().getItemField(c1, "n"), "Z-A");
    // Only d1 had a position, and the shared cylinder took it over; the missing entry on d2 did
    // not keep the two doors apart.
    EXPECT_EQ(db().getItemField(c1, "pos"), "oben");
    EXPECT_EQ(db().getItemKeySystem(c1), 1);
    EXPECT_TRUE(db().isLinkedTo(c1, rcDoor, d2));
    // The values move instead of being copied. Once the cylinder carries them, the door must no
    // longer have its own, or the same data would exist twice.
    EXPECT_FALSE(db().hasItemField(d1, "cyl") || db().hasItemField(d1, "len") || db().hasItemField(d1, "ks"));
    EXPECT_FALSE(db().hasLinksOfClass(d3, rcCylinder));
    EXPECT_TRUE(db().hasItemField(d3, "cyl"));
    EXPECT_EQ(lastMessage(), QStringLiteral("Es wurden 2 neue Zylinder extrahiert."));
    EXPECT_EQ(pages, std::vector<int>{sdpCylinders});
}

// A link from a key to a door is replaced by one to the door's cylinder, but only if the door has
// exactly one, since otherwise the choice would be open. Keys that also belong to a group are
// skipped altogether.
TEST_F(SpecialToolsTest, KeyDoorLinksBecomeKeyCylinderLinks) {
    const int64_t key = item(rcKey, {{"n", "K"}, {"ks", "1"}});
    const int64_t groupKey = item(rcKey, {{"n", "G"}, {"ks", "1"}});
    const int64_t group = item(rcGroup, {{"n", "Gr"}});
    const int64_t oneCyl = item(rcDoor, {{"n", "T1"}});
    const int64_t twoCyl = item(rcDoor, {{"n", "T2"}});
    const int64_t c1 = item(rcCylinder, {{"n", "Z1"}, {"ks", "1"}});
    const int64_t c2 = item(rcCylinder, {{"n", "Z2"}, {"ks", "1"}});
    const int64_t c3 = item(rcCylinder, {{"n", "Z3"}, {"ks", "1"}});
    link(oneCyl, c1);
    link(twoCyl, c2);
    link(twoCyl, c3);
    link(key, oneCyl);
    link(key, twoCyl);
    link(groupKey, group);
    link(groupKey, oneCyl);
    yes();
    const TToolResult r = convertAllKeyDoorLinks(hooks);
    // Counts keys, not links. Only the first key changed, and of its two door links one was
    // converted.
    EXPECT_EQ(r.count, 1);
    EXPECT_TRUE(db().isLinkedTo(key, rcCylinder, c1));
    // Links are kept at both ends, so the way back from the cylinder to the key is checked
    // separately.
    EXPECT_TRUE(db().isLinkedTo(c1, rcKey, key));
    EXPECT_FALSE(db().isLinkedTo(key, rcDoor, oneCyl));
    EXPECT_TRUE(db().isLinkedTo(key, rcDoor, twoCyl)) << "a door with two cylinders keeps its link";
    EXPECT_TRUE(db().isLinkedTo(groupKey, rcDoor, oneCyl)) << "a key with groups is left";
    EXPECT_EQ(lastMessage(), QStringLiteral("Bei 1 Schl\u00FCsseln wurden die Zuordnungen aktualisiert."));
}

// Runs several repairs on one database: links filed under the wrong class, links to deleted
// buildings, and doors moved from one building to another. The door from the first part is used
// again later and counts in the move.
TEST_F(SpecialToolsTest, LinkRepairs) {
    // Misfiled link kinds.
    const int64_t key = item(rcKey, {{"n", "K"}});
    const int64_t door = item(rcDoor, {{"n", "T"}});
    const int64_t cyl = item(rcCylinder, {{"n", "Z"}});
    // The key's link to the door is filed under the cylinder class, which is the damage to be
    // found. The next link is filed correctly and must be left alone, so the expected number is 1.
    db().addOneWayLink(key, door, rcCylinder);
    db().addOneWayLink(key, cyl, rcCylinder);
    db().releaseCurrentItem();
    // With false the function only counts, which allows asking for the damage without changing
    // anything. The repair afterwards files the link under the class its target really has.
    EXPECT_EQ(repairLinkKinds(rcKey, rcCylinder, false), 1);
    EXPECT_TRUE(db().isLinkedTo(key, rcCylinder, door)) << "counting changes nothing";
    EXPECT_EQ(repairKeyCylinderLinkKinds(hooks).count, 1);
    EXPECT_FALSE(db().isLinkedTo(key, rcCylinder, door));
    EXPECT_TRUE(db().isLinkedTo(key, rcDoor, door));
    EXPECT_TRUE(db().isLinkedTo(key, rcCylinder, cyl));
    EXPECT_EQ(lastMessage(), QStringLiteral("1 connections have been fixed."));
    const int32_t refreshesBefore = refreshes;
    EXPECT_EQ(repairKeyCylinderLinkKinds(hooks).count, 0);
    EXPECT_EQ(lastMessage(), QStringLiteral("No incorrect connections found."));
    EXPECT_EQ(refreshes, refreshesBefore) << "a clean database runs no frame";

    // Dead building links and moving doors.
    const int64_t b1 = item(rcBuilding, {{"n", "H1"}});
    const int64_t b2 = item(rcBuilding, {{"n", "H2"}});
    const int64_t gone = item(rcBuilding, {{"n", "H3"}});
    const int64_t d1 = item(rcDoor, {{"n", "D1"}});
    const int64_t d2 = item(rcDoor, {{"n", "D2"}});
    link(d1, b1);
    link(d2, gone);
    link(door, b1);
    ASSERT_TRUE(db().deleteItem(gone));
    db().releaseCurrentItem();
    // deleteItem removed the link both ways; put a dead one back one way.
    linkOneWay(d2, gone);
    EXPECT_EQ(removeDeadBuildingLinks(rcDoor, true, hooks), 1);
    EXPECT_FALSE(db().hasLinksOfClass(d2, rcBuilding));
    // Source and target are the same building, which is answered with -1. That keeps it apart from
    // 0, which would mean that there were no doors to move.
    EXPECT_EQ(moveDoorsToBuilding(b1, b1, hooks), -1);
    // The doors of b1 are d1 and the door from the first part, so 2 are moved. Both the doors'
    // links and the list at the building have to follow.
    EXPECT_EQ(moveDoorsToBuilding(b1, b2, hooks), 2);
    EXPECT_TRUE(db().isLinkedTo(d1, rcBuilding, b2) && db().isLinkedTo(b2, rcDoor, d1));
    EXPECT_FALSE(db().hasLinksOfClass(b1, rcDoor));
    // A source of 0 stands for doors without a building. Only d2 is one, because its dead link was
    // removed above; the other two are in b2 by now.
    EXPECT_EQ(moveDoorsToBuilding(0, b1, hooks), 1) << "the door without building";
    EXPECT_TRUE(db().isLinkedTo(d2, rcBuilding, b1));
}

// The last argument decides what happens to a record with several links: true keeps the first and
// removes the rest, false removes them all. A record with a single link, like p2, is left alone
// either way.
TEST_F(SpecialToolsTest, KeepSingleLinks) {
    const int64_t p1 = item(rcPerson, {{"n", "P1"}});
    const int64_t p2 = item(rcPerson, {{"n", "P2"}});
    const int64_t f1 = item(rcFloor, {{"n", "E1"}});
    const int64_t f2 = item(rcFloor, {{"n", "E2"}});
    link(p1, f1);
    link(p1, f2);
    link(p2, f2);
    {
        // Keeping the first of several.
        const int32_t removed = keepSingleLinks(rcPerson, rcFloor, true);
        EXPECT_EQ(removed, 1) << "p1's second link";
        TItemList l;
        db().getItemLinks(p1, rcFloor, l);
        EXPECT_EQ(ids(l), std::vector<int64_t>{f1});
        EXPECT_TRUE(db().isLinkedTo(f1, rcPerson, p1));
        // The floor's link back to the person has to go too, while the same floor keeps its link
        // to p2.
        EXPECT_FALSE(db().isLinkedTo(f2, rcPerson, p1));
        EXPECT_TRUE(db().isLinkedTo(p2, rcFloor, f2) && db().isLinkedTo(f2, rcPerson, p2));
    }
    // The first pass left p1 with f1 only. This makes it two links again, so that the second mode
    // has something to work on.
    link(p1, f2);
    EXPECT_EQ(keepSingleLinks(rcPerson, rcFloor, false), 2) << "p1 counted once, its f2 link removed";
    EXPECT_FALSE(db().hasLinksOfClass(p1, rcFloor));
    EXPECT_FALSE(db().hasLinksOfClass(f1, rcPerson));
    EXPECT_TRUE(db().isLinkedTo(p2, rcFloor, f2));
    EXPECT_EQ(keepSingleLinks(rcPerson, rcPerson, false), 0);
}

// Keys are merged if key system, locking number and links agree, and the first one found takes the
// copies of the others. Cylinders must agree in length as well, but different doors do not keep
// them apart.
TEST_F(SpecialToolsTest, MergingKeysAndCylindersOfEqualLocking) {
    const int64_t cab1 = item(rcKeyCabinet, {{"n", "S1"}});
    const int64_t cab2 = item(rcKeyCabinet, {{"n", "S2"}});
    const int64_t a = item(rcKey, {{"n", "A"}, {"n2", "x"}, {"ks", "1"}, {"k603", "101"}, {"total", "3"}, {"cnt", "2"}});
    const int64_t b = item(rcKey, {{"n", "B"}, {"ks", "1"}, {"k603", "101"}, {"total", "4"}, {"cnt", "1"}});
    const int64_t c = item(rcKey, {{"n", "C"}, {"ks", "1"}, {"k603", "101"}, {"total", "1"}, {"cnt", "1"}});
    // Agrees with a in key system and locking number, but the own field is filled, and such a key
    // must not disappear into another.
    const int64_t held = item(rcKey, {{"n", "D"}, {"ks", "1"}, {"k603", "101"}, {"total", "1"}, {"cnt", "1"}, {"own", "P"}});
    link(a, cab1);
    link(b, cab1);
    link(c, cab2); // another cabinet: stays apart
    TToolResult r = mergeKeysOfEqualLocking(1, hooks);
    EXPECT_EQ(r.count, 1);
    EXPECT_FALSE(active(b));
    EXPECT_TRUE(active(c) && active(held));
    // The copies are added up: total 3 + 4 = 7, and cnt 2 + 1 = 3.
    EXPECT_EQ(db().getItemField(a, "total"), "7");
    EXPECT_EQ(db().getItemField(a, "cnt"), "3");
    // A merged key stands for several names, so it takes the locking number as its name and loses
    // the second name. Key c, which was not merged, keeps its name.
    EXPECT_EQ(db().getItemField(a, "n"), "101");
    EXPECT_FALSE(db().hasItemField(a, "n2"));
    EXPECT_EQ(db().getItemField(c, "n"), "C");

    const int64_t z1 = item(rcCylinder, {{"n", "Z1"}, {"ks", "1"}, {"k603", "7"}, {"len", "30/30"}, {"ccnt", "2"}});
    // The length is compared without blanks, so "30 / 30" equals "30/30". This cylinder has no
    // ccnt, only a total of 3.
    const int64_t z2 = item(rcCylinder, {{"n", "Z2"}, {"ks", "1"}, {"k603", "7"}, {"len", "30 / 30"}, {"total", "3"}});
    const int64_t z3 = item(rcCylinder, {{"n", "Z3"}, {"ks", "1"}, {"k603", "7"}, {"len", "35/30"}, {"ccnt", "1"}});
    const int64_t d1 = item(rcDoor, {{"n", "T1"}});
    const int64_t d2 = item(rcDoor, {{"n", "T2"}});
    link(d1, z1);
    link(d2, z2);
    r = mergeCylindersOfKeySystem(1, hooks);
    EXPECT_EQ(r.count, 1);
    EXPECT_FALSE(active(z2));
    EXPECT_TRUE(active(z3));
    // Where ccnt is missing the total is used in its place: 2 from z1 and 3 from z2 give 5.
    EXPECT_EQ(db().getItemField(z1, "ccnt"), "5");
    // The surviving cylinder inherits the door of the one removed, and the door has to point to
    // the survivor in turn.
    EXPECT_TRUE(db().isLinkedTo(z1, rcDoor, d2) && db().isLinkedTo(d2, rcCylinder, z1));
    EXPECT_TRUE(db().isLinkedTo(z1, rcDoor, d1));
    // The new name is the locking number, two blanks and the length.
    EXPECT_EQ(db().getItemField(z1, "n"), "7  30/30");
}

// Several lockings mixed in one key system: each key merges only into the first of its own
// locking number and links, whatever lies between them; a cylinder likewise by its length too.
TEST_F(SpecialToolsTest, MergingSortsMixedLockingsEachIntoItsFirst) {
    const int64_t cab = item(rcKeyCabinet, {{"n", "S"}});
    // Uses the same number for total and cnt, so a sum that went into the wrong key shows at once.
    const auto key = [this](const char* name, const char* locking, const char* total) {
        return item(rcKey, {{"n", name}, {"ks", "1"}, {"k603", locking}, {"total", total}, {"cnt", total}});
    };
    const int64_t a1 = key("A1", "1", "1");
    const int64_t b1 = key("B1", "2", "2");
    const int64_t a2 = key("A2", "1", "3");
    const int64_t a3 = key("A3", "1", "4");
    const int64_t b2 = key("B2", "2", "5");
    const int64_t apart = key("A4", "1", "6");
    link(apart, cab); // other links: its own class
    const TToolResult r = mergeKeysOfEqualLocking(1, hooks);
    // The count is of records removed: a2 and a3 go into a1, b2 into b1. The totals are then 1 + 3
    // + 4 = 8 and 2 + 5 = 7, while the key with the cabinet keeps its 6.
    EXPECT_EQ(r.count, 3);
    EXPECT_TRUE(active(a1) && active(b1) && active(apart));
    EXPECT_FALSE(active(a2) || active(a3) || active(b2));
    EXPECT_EQ(db().getItemField(a1, "total"), "8");
    EXPECT_EQ(db().getItemField(b1, "total"), "7");
    EXPECT_EQ(db().getItemField(apart, "total"), "6");

    const auto cyl = [this](const char* name, const char* locking, const char* length) {
        return item(rcCylinder, {{"n", name}, {"ks", "1"}, {"k603", locking}, {"len", length}, {"ccnt", "1"}});
    };
    const int64_t z1 = cyl("Z1", "7", "30/30");
    const int64_t y1 = cyl("Y1", "7", "35/30");
    const int64_t z2 = cyl("Z2", "7", "30 / 30");
    const int64_t y2 = cyl("Y2", "7", "35/30");
    const int64_t x1 = cyl("X1", "8", "30/30");
    // Z2 goes into Z1 and Y2 into Y1. X1 has the length of Z1 but another locking number, so it
    // stays alone.
    EXPECT_EQ(mergeCylindersOfKeySystem(1, hooks).count, 2);
    EXPECT_TRUE(active(z1) && active(y1) && active(x1));
    EXPECT_FALSE(active(z2) || active(y2));
    EXPECT_EQ(db().getItemField(z1, "ccnt"), "2");
    EXPECT_EQ(db().getItemField(y1, "ccnt"), "2");
}

// A name made earlier in the same run counts as existing: two cylinders of one name give one key.
TEST_F(SpecialToolsTest, GeneratingMakesEachNameOncePerRun) {
    const int64_t z1 = item(rcCylinder, {{"n", "Gleich"}, {"ks", "4"}});
    const int64_t z2 = item(rcCylinder, {{"n", "gleich"}, {"ks", "4"}});
    const int64_t other = item(rcCylinder, {{"n", "Gleich"}, {"ks", "5"}});
    EXPECT_EQ(newKeysLikeCylinders(4, true, hooks).count, 1);
    EXPECT_TRUE(db().hasLinksOfClass(z1, rcKey));
    EXPECT_FALSE(db().hasLinksOfClass(z2, rcKey));
    EXPECT_FALSE(db().hasLinksOfClass(other, rcKey)) << "another key system";
    const int64_t k1 = item(rcKey, {{"n", "Doppelt"}, {"ks", "4"}});
    const int64_t k2 = item(rcKey, {{"n", "DOPPELT"}, {"ks", "4"}});
    EXPECT_EQ(newCylindersLikeKeys(4, hooks).count, 1) << "Doppelt once; Gleich exists";
    EXPECT_TRUE(db().hasLinksOfClass(k1, rcCylinder));
    EXPECT_FALSE(db().hasLinksOfClass(k2, rcCylinder));
}

// The closing message counts the records made, one in the singular, in either language.
TEST_F(SpecialToolsTest, GeneratingSaysHowManyRecordsWereMade) {
    const struct {
        uint8_t language;
        const char* one;
        const char* two;
    } cases[] = {
        {kLangGerman, "Es wurde 1 neuer Datensatz angelegt.", "Es wurden 2 neue Datens\xC3\xA4tze angelegt."},
        {kLangEnglish, "1 new record has been created.", "2 new records have been created."},
    };
    ResetGlobalLngEnv();
    ASSERT_NE(LoadLngFile(GlobalLngEnv(), programLanguageFile()), nullptr);
    // Each language gets a key system of its own, 11 and then 12. Otherwise the records of the
    // first round would count as existing names in the second, and the numbers would no longer
    // fit.
    int64_t system = 10;
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.language));
        GlobalLngEnv()->setLanguage(c.language, c.language);
        ++system;
        item(rcCylinder, {{"n", "Z1"}, {"ks", QByteArray::number(system)}});
        ASSERT_EQ(newKeysLikeCylinders(system, true, hooks).count, 1);
        EXPECT_EQ(lastMessage(), QString::fromUtf8(c.one)) << "keys like the cylinders";
        item(rcKey, {{"n", "K2"}, {"ks", QByteArray::number(system)}});
        item(rcKey, {{"n", "K3"}, {"ks", QByteArray::number(system)}});
        // The key Z1 made just before is in this key system too, but a cylinder of that name
        // exists, so only K2 and K3 lead to new records.
        ASSERT_EQ(newCylindersLikeKeys(system, hooks).count, 2);
        EXPECT_EQ(lastMessage(), QString::fromUtf8(c.two)) << "cylinders like the keys";
        item(rcKey, {{"n", "K4"}, {"ks", QByteArray::number(system)}});
        ASSERT_EQ(newCylindersLikeKeys(system, hooks).count, 1);
        EXPECT_EQ(lastMessage(), QString::fromUtf8(c.one)) << "cylinders like the keys";
    }
    // The language settings are global and would otherwise carry over into tests that expect the
    // default messages.
    ResetGlobalLngEnv();
}

// Follows one key system through several runs, in which the records made by one run count as
// existing for the next. The flag of newKeysLikeCylinders chooses the source of the name: true
// takes the cylinder's name, false its locking number.
TEST_F(SpecialToolsTest, GeneratingKeysAndCylinders) {
    const int64_t z1 = item(rcCylinder, {{"n", "Z1"}, {"ks", "2"}, {"k603", "55"}});
    const int64_t z2 = item(rcCylinder, {{"n", "Z2"}, {"ks", "2"}});
    item(rcKey, {{"n", "Z2"}, {"ks", "2"}});
    item(rcCylinder, {{"n", "Z9"}, {"ks", "3"}});
    TToolResult r = newKeysLikeCylinders(2, true, hooks);
    EXPECT_EQ(r.count, 1) << "a key named Z2 exists already";
    const int64_t k = db().getOnlyLinkedItem(z1, rcKey);
    ASSERT_NE(k, 0);
    EXPECT_EQ(db().getItemField(k, "n"), "Z1");
    EXPECT_EQ(db().getItemField(k, "k603"), "55");
    EXPECT_EQ(db().getItemKeySystem(k), 2);
    EXPECT_FALSE(db().hasLinksOfClass(z2, rcKey));
    r = newKeysLikeCylinders(2, false, hooks);
    EXPECT_EQ(r.count, 1) << "only Z1 has a locking number";
    r = newKeysLikeCylinders(2, false, hooks);
    EXPECT_EQ(r.count, 0) << "the key named 55 exists now";

    const int64_t lone = item(rcKey, {{"n", "Solo"}, {"ks", "2"}});
    r = newCylindersLikeKeys(2, hooks);
    // Four keys are in key system 2 now: Z1, Z2, 55 and Solo. Cylinders called Z1 and Z2 exist,
    // which leaves two to be made.
    EXPECT_EQ(r.count, 2) << "Solo and the key named 55";
    const int64_t soloCylinder = db().getOnlyLinkedItem(lone, rcCylinder);
    EXPECT_EQ(db().getItemField(soloCylinder, "n"), "Solo");

    // Every record the tools made has its "New" line, as one made on its card.
    const QByteArrayList made = journalLinesOf("a=New");
    // The runs made 1, 1, 0 and 2 records, 4 in all. The records set up through item() add no
    // lines of this kind.
    ASSERT_EQ(made.size(), 4) << made.join('\n').constData();
    const auto hasLine = [&made](int cls, int64_t id) {
        // The closing semicolon belongs to the search text. Without it the ID 1 would also be
        // found in a line for 12.
        const QByteArray ref = "o=c=" + QByteArray::number(cls) + ";i=" + QByteArray::number(id) + ";";
        return std::any_of(made.begin(), made.end(), [&ref](const QByteArray& line) { return line.contains(ref); });
    };
    EXPECT_TRUE(hasLine(rcKey, k)) << made.join('\n').constData();
    EXPECT_TRUE(hasLine(rcCylinder, soloCylinder));
}

// A single key is linked to a cylinder with the same locking number in the same key system, so c1
// fits and c2 in key system 2 does not. The second part removes a direct door link that a cylinder
// already covers.
TEST_F(SpecialToolsTest, SingleKeysAndRedundantLinks) {
    const int64_t single = item(rcKey, {{"n", "E"}, {"ks", "1"}, {"k603", "9"}, {"kt", "x"}});
    const int64_t group = item(rcKey, {{"n", "G"}, {"ks", "1"}, {"k603", "9"}, {"kt", "3"}});
    const int64_t c1 = item(rcCylinder, {{"n", "Z1"}, {"ks", "1"}, {"k603", "9"}});
    const int64_t c2 = item(rcCylinder, {{"n", "Z2"}, {"ks", "2"}, {"k603", "9"}});
    TToolResult r = linkSingleKeysByLockingNumber(hooks);
    EXPECT_EQ(r.count, 1);
    EXPECT_TRUE(db().isLinkedTo(single, rcCylinder, c1));
    EXPECT_FALSE(db().isLinkedTo(single, rcCylinder, c2));
    // The unusable entry "x" was treated as that of a single key and is now written as "1". The
    // key with "3" is not single and gets no link.
    EXPECT_EQ(db().getItemField(single, "kt"), "1");
    EXPECT_FALSE(db().hasLinksOfClass(group, rcCylinder));
    EXPECT_EQ(lastMessage(), MassDeleteUnit::specialDeleteTextFmt(15, QStringLiteral("1")));

    const int64_t door = item(rcDoor, {{"n", "T"}});
    link(door, c1);
    link(single, door); // the key reaches the door through its cylinder already
    r = removeRedundantLinks(hooks);
    EXPECT_EQ(r.count, 1);
    EXPECT_FALSE(db().isLinkedTo(single, rcDoor, door));
    EXPECT_TRUE(db().isLinkedTo(single, rcCylinder, c1));
}

// Writes each call as a label and a number into one list, so a single comparison covers which
// filters were set, with what value and in what order.
class RecordingFilters final : public TBuildingFilterTarget {
public:
    void filterDoorsByBuilding(int64_t b) override { calls.push_back("doors:" + std::to_string(b)); }
    void filterKeysByKeySystem(int64_t k) override { calls.push_back("keysKs:" + std::to_string(k)); }
    void filterCylindersByKeySystem(int64_t k) override { calls.push_back("cylsKs:" + std::to_string(k)); }
    void filterKeysByBuilding(int64_t b) override { calls.push_back("keys:" + std::to_string(b)); }
    void filterCylindersByBuilding(int64_t b) override { calls.push_back("cyls:" + std::to_string(b)); }
    void filterPersonsByBuilding(int64_t b) override { calls.push_back("persons:" + std::to_string(b)); }
    std::vector<std::string> calls;
};

TEST_F(SpecialToolsTest, RestrictionToOneBuilding) {
    const int64_t own = item(rcBuilding, {{"n", "H1"}, {"ks", "1001"}});
    const int64_t none = item(rcBuilding, {{"n", "H2"}});
    const std::string o = std::to_string(own);
    RecordingFilters target;
    int asked = 0;
    bool enabledSeen = true;
    // Plays the dialog: it ticks the key system only if that box is enabled, adds the persons and
    // confirms. The flag is kept, so the test can see what the dialog was offered.
    TOnlyThisHouseAsk ask = [&](TOnlyThisHouseChoice& c, bool ksEnabled) {
        ++asked;
        enabledSeen = ksEnabled;
        c.keySystem = ksEnabled ? true : c.keySystem;
        c.persons = true;
        return true;
    };
    // Without a building there is nothing to restrict to, so the call fails before the dialog is
    // opened.
    EXPECT_FALSE(showOnlyThisHouse(0, true, ask, target));
    EXPECT_EQ(asked, 0);

    ASSERT_TRUE(showOnlyThisHouse(own, true, ask, target));
    // The key system filters get kBuildingKeySystemBase plus the building's ID, while the other
    // filters get the ID itself.
    const std::string ks = std::to_string(kBuildingKeySystemBase + own);
    EXPECT_EQ(target.calls, (std::vector<std::string>{"doors:" + o, "keysKs:" + ks, "cylsKs:" + ks, "keys:" + o,
                                                       "cyls:" + o, "persons:" + o}));

    // Without key system the box is cleared and disabled; its tick returns afterwards.
    target.calls.clear();
    ASSERT_TRUE(showOnlyThisHouse(none, true, ask, target));
    EXPECT_FALSE(enabledSeen);
    EXPECT_FALSE(onlyThisHouseChoice().keySystem);
    // Six filters less the two for the key system leave doors, keys, cylinders and persons.
    EXPECT_EQ(target.calls.size(), 4u);
    // Set directly on the choice that is kept between calls, as if the user had ticked it. It
    // takes effect only when the second argument is false.
    onlyThisHouseChoice().dontAskAgain = true;
    asked = 0;
    ASSERT_TRUE(showOnlyThisHouse(own, false, ask, target));
    EXPECT_EQ(asked, 0) << "a double click applies the last choice";
    EXPECT_TRUE(onlyThisHouseChoice().keySystem) << "the remembered tick is back";
    ASSERT_TRUE(showOnlyThisHouse(own, true, ask, target));
    EXPECT_EQ(asked, 1) << "the menu item asks anyway";

    // If the dialog is cancelled the call returns false.
    EXPECT_FALSE(showOnlyThisHouse(own, true, [](TOnlyThisHouseChoice&, bool) { return false; }, target));
    resetOnlyThisHouseForm();
    EXPECT_TRUE(onlyThisHouseChoice().doors && onlyThisHouseChoice().keys);
    EXPECT_FALSE(onlyThisHouseChoice().keySystem || onlyThisHouseChoice().persons ||
                 onlyThisHouseChoice().dontAskAgain);
}

// Makes cylinders for doors that have a key system but no typed cylinder. With false the name
// comes from the door's key, with true from the door itself; the second run takes up the doors
// that the first had to leave.
TEST_F(SpecialToolsTest, CylindersForDoorsWithoutEntries) {
    const int64_t d1 = item(rcDoor, {{"n", "T1"}, {"ks", "1"}, {"len", "30/30"}, {"pos", "innen"}});
    const int64_t d2 = item(rcDoor, {{"n", "T2"}, {"ks", "1"}});
    const int64_t typed = item(rcDoor, {{"n", "T3"}, {"ks", "1"}, {"cyl", "Z"}});
    const int64_t noKs = item(rcDoor, {{"n", "T4"}});
    const int64_t twoKeys = item(rcDoor, {{"n", "T5"}, {"ks", "1"}});
    const int64_t taken = item(rcDoor, {{"n", "T6"}, {"ks", "1"}});
    const int64_t k1 = item(rcKey, {{"n", "K1"}, {"n2", "Nord"}});
    const int64_t k2 = item(rcKey, {{"n", "K2"}});
    const int64_t k3 = item(rcKey, {{"n", "K3"}});
    // Has the name that the key of the door "taken" would give, in the same key system. The tool
    // must neither make a second K3 nor attach this one to the door.
    const int64_t existing = item(rcCylinder, {{"n", "K3"}, {"ks", "1"}});
    link(d1, k1);
    link(twoKeys, k1);
    link(twoKeys, k2);
    link(taken, k3);

    // Named like keys: only doors with exactly one key whose name is not taken yet.
    TToolResult r = createCylindersForDoors(false, hooks);
    EXPECT_EQ(r.count, 1);
    const int64_t c1 = db().getOnlyLinkedItem(d1, rcCylinder);
    ASSERT_NE(c1, 0);
    EXPECT_EQ(db().getItemField(c1, "n"), "K1");
    // The cylinder is put together from two sources: both names come from the key, while key
    // system, length and position come from the door and are removed there.
    EXPECT_EQ(db().getItemField(c1, "n2"), "Nord");
    EXPECT_EQ(db().getItemKeySystem(c1), 1);
    EXPECT_EQ(db().getItemField(c1, "len"), "30/30");
    EXPECT_EQ(db().getItemField(c1, "pos"), "innen");
    EXPECT_TRUE(db().isLinkedTo(c1, rcDoor, d1));
    EXPECT_FALSE(db().hasItemField(d1, "len") || db().hasItemField(d1, "ks"));
    EXPECT_FALSE(db().hasLinksOfClass(twoKeys, rcCylinder) || db().hasLinksOfClass(taken, rcCylinder) ||
                 db().hasLinksOfClass(d2, rcCylinder));
    EXPECT_FALSE(db().hasLinksOfClass(existing, rcDoor));
    EXPECT_EQ(lastMessage(), QStringLiteral("Es wurden 1 neue Zylinder extrahiert."));
    EXPECT_EQ(pages, std::vector<int>{sdpCylinders});

    // Named like doors: the rest of the doors with a key system and no typed cylinder.
    r = createCylindersForDoors(true, hooks);
    // The remaining doors are d2, twoKeys and taken. d1 already has its cylinder, typed keeps its
    // entry, and noKs has no key system.
    EXPECT_EQ(r.count, 3);
    EXPECT_EQ(db().getItemField(db().getOnlyLinkedItem(d2, rcCylinder), "n"), "T2");
    EXPECT_EQ(db().getItemField(db().getOnlyLinkedItem(twoKeys, rcCylinder), "n"), "T5");
    EXPECT_NE(db().getOnlyLinkedItem(taken, rcCylinder), 0);
    EXPECT_FALSE(db().hasLinksOfClass(typed, rcCylinder)) << "typed cylinder data is the other tool's";
    EXPECT_FALSE(db().hasLinksOfClass(noKs, rcCylinder));
    EXPECT_FALSE(db().isModified());

    userAuth().Rights[UserCanEditSystems] = UaNo;
    const int32_t lastID = db().lastID();
    EXPECT_EQ(createCylindersForDoors(true, hooks).status, TToolStatus::Denied);
    EXPECT_EQ(db().lastID(), lastID);
}

TEST_F(SpecialToolsTest, SimilarNamesFindTheirOnlyCandidate) {
    struct Case {
        const char* key;
        std::vector<const char*> candidates;
        int expected; // index into candidates, -1 for none
    };
    const std::vector<Case> cases = {
        {"A1", {"A1-B\u00FCro", "A12"}, 0},
        {"a1", {"A1"}, 0},
        {"A1", {"A12"}, -1},
        {"A1", {"A1 Nord", "A1 S\u00FCd"}, -1},
        {"A-1 / 2", {"a1_2x", "A 1_2"}, 1},
        {"A1", {"A\u00C41"}, -1},
        {"A1", {"A1\u00C4"}, 0}, // a non-ASCII letter ends the prefix
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        std::vector<int64_t> ids;
        for (const char* n : c.candidates) ids.push_back(item(rcKey, {{"n", QByteArray(n)}}));
        const QString name = QString::fromUtf8(c.key);
        // The comparison of normalized names is the second attempt, used only if the prefix search
        // finds nothing. "A-1 / 2" begins neither candidate, but without separators and case it
        // equals "A 1_2", while "a1_2x" has a letter too many.
        int64_t found = findUniqueNamePrefix(name, ids, 0);
        if (found == 0) found = findUniqueSameNormalizedName(name, ids, 0);
        EXPECT_EQ(found, c.expected < 0 ? 0 : ids[static_cast<size_t>(c.expected)]);
    }
    const int64_t self = item(rcKey, {{"n", "S1"}});
    // The last argument names the record to leave out. Without it the key would match its own name
    // and could be merged with itself.
    EXPECT_EQ(findUniqueNamePrefix(QStringLiteral("S1"), {self}, self), 0) << "never itself";
}

// A key with a filled own field and no links takes over the data and links of the only key with a
// similar name in its key system. The pairs around A1, B1 and C1 show one merge and two reasons to
// do nothing.
TEST_F(SpecialToolsTest, MergingKeysWithSimilarNames) {
    const int64_t held = item(rcKey, {{"n", "A1"}, {"ks", "1"}, {"own", "Meier"}, {"total", "1"}, {"cnt", "0"}});
    const int64_t cand = item(rcKey, {{"n", "A1-B\u00FCro"}, {"n2", "x"}, {"ks", "1"}, {"k603", "77"},
                                      {"kt", "2"}, {"total", "5"}, {"cnt", "5"}});
    const int64_t other = item(rcKey, {{"n", "A12"}, {"ks", "1"}});
    const int64_t linked = item(rcKey, {{"n", "B1"}, {"ks", "1"}, {"own", "Kurz"}});
    const int64_t bCand = item(rcKey, {{"n", "B1 Ost"}, {"ks", "1"}});
    const int64_t twin = item(rcKey, {{"n", "C1"}, {"ks", "1"}, {"own", "X"}});
    const int64_t cNord = item(rcKey, {{"n", "C1 Nord"}, {"ks", "1"}});
    const int64_t cSued = item(rcKey, {{"n", "C1 S\u00FCd"}, {"ks", "1"}});
    // Its name would fit A1 as well. Only the different key system keeps it from being a second
    // candidate, which would stop the merge.
    const int64_t elsewhere = item(rcKey, {{"n", "A1 Fremd"}, {"ks", "2"}});
    const int64_t door = item(rcDoor, {{"n", "T"}});
    const int64_t cyl = item(rcCylinder, {{"n", "Z"}, {"ks", "1"}});
    const int64_t group = item(rcGroup, {{"n", "G"}});
    const int64_t door2 = item(rcDoor, {{"n", "T2"}});
    link(cand, door);
    link(cand, cyl);
    link(cand, group);
    link(linked, door2); // has links already: left alone

    const TToolResult r = mergeKeyWithSimilar(1, hooks);
    EXPECT_EQ(r.status, TToolStatus::Done);
    EXPECT_EQ(r.count, 1);
    EXPECT_FALSE(active(cand));
    EXPECT_TRUE(active(other) && active(bCand) && active(cNord) && active(cSued) && active(elsewhere));
    EXPECT_TRUE(active(twin)) << "two candidates: nothing happens";
    EXPECT_FALSE(db().hasLinksOfClass(twin, rcDoor));
    EXPECT_TRUE(db().isLinkedTo(held, rcDoor, door) && db().isLinkedTo(door, rcKey, held));
    EXPECT_TRUE(db().isLinkedTo(held, rcCylinder, cyl) && db().isLinkedTo(cyl, rcKey, held));
    EXPECT_TRUE(db().isLinkedTo(held, rcGroup, group));
    // The links are moved, not doubled: the door and the cylinder must no longer name the deleted
    // key.
    EXPECT_FALSE(db().isLinkedTo(door, rcKey, cand) || db().isLinkedTo(cyl, rcKey, cand));
    EXPECT_EQ(db().getItemField(held, "k603"), "77");
    EXPECT_EQ(db().getItemField(held, "kt"), "2");
    EXPECT_EQ(db().getItemFieldW(held, "n"), QStringLiteral("A1-B\u00FCro"));
    EXPECT_EQ(db().getItemField(held, "n2"), "x");
    EXPECT_EQ(db().getItemField(held, "own"), "Meier");
    EXPECT_EQ(db().getItemField(held, "total"), "5");
    // The total is taken from the candidate and not added up. The held key had 1 copy in total and
    // 0 present, so 1 is out, and 5 - 1 = 4 remain.
    EXPECT_EQ(db().getItemField(held, "cnt"), "4") << "the one copy issued stays issued";
    EXPECT_FALSE(db().hasLinksOfClass(linked, rcCylinder));
    EXPECT_TRUE(active(bCand));
    EXPECT_FALSE(db().isModified());
}

} // namespace
} // namespace clavora::test
