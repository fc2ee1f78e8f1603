/*
 * Exercises the naming of numbered key systems: the names held in memory, their single header
 * value in the database file, the choice lists built from them, the numbers given to new names and
 * the records that belong to numbers. A typical test puts items into the database or names into
 * the in-memory slots, calls a function and compares memory with what a freshly opened database
 * reads from disk. Setting a slot changes memory only, so a name that was not saved is lost as
 * soon as the names are loaded again. Tests with two workstations swap the current globals for a
 * scope; the two sides meet only in the data folder.
 */
#include "DomainFixture.h"

#include "database/MiniDBUnit.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UnitCV100KeySystems.h"
#include "foundation/LngUnit.h"
#include "foundation/SLUnit.h"
#include "support/LngTestSupport.h"

#include <QFile>
#include <utility>
#include <vector>

namespace clavora::test {
namespace {

using Entries = std::vector<std::pair<QString, int64_t>>;

// Turns a list into pairs of text and number, so that one expectation can compare the whole list
// including its order.
Entries entries(const TStringList& list) {
    Entries out;
    for (int i = 0; i < list.count(); ++i)
        out.emplace_back(list.getWide(i), itemIDFromObject(list.getObject(i)));
    return out;
}

QString slot(int number) {
    return shellGlobals().keySystemNames[static_cast<size_t>(number)];
}
void setSlot(int number, const QString& name) {
    shellGlobals().keySystemNames[static_cast<size_t>(number)] = name;
}

class KeySystemsTest : public DomainFixture {
protected:
    void SetUp() override {
        DomainFixture::SetUp();
        // Must follow the fixture's set-up, because the names are read from the database. Each
        // test therefore starts with default names in slots 1 to 3 and nothing stored yet.
        loadKeySystemNames();
    }

    QString dataFile() const { return dir.filePath(QStringLiteral("Data.ada")); }
    // The names as another program start would read them from the file.
    QStringList storedNames() {
        TMiniDB fresh;
        // A database object of its own reads the folder anew, so names that exist only in memory
        // cannot slip into the result. EXPECT is used because ASSERT cannot stand in a function
        // that returns a value.
        EXPECT_TRUE(fresh.openDB(dir.path(), QStringLiteral("Data"), "Clavora"));
        return keySystemNamesFromHeader(fresh.getFileValue(kKeySystemNamesHeader));
    }
    int64_t building(const char* name, bool ownKeySystem) {
        // With this field the building appears in the lists as a key system, numbered
        // kBuildingKeySystemBase plus its item ID; without the field it does not appear there.
        return ownKeySystem ? item(rcBuilding, {{"n", name}, {"ks", "1001"}})
                            : item(rcBuilding, {{"n", name}});
    }
};

// A second workstation: its own state with its own database object on the same folder.
struct Workstation {
    TShellGlobals globals;
    explicit Workstation(const QString& folder) {
        // The swap has to come before mainDB() is called, so that opening and loading act on this
        // struct's globals. It ends with the constructor, so a test needs its own swap for later
        // work as this workstation.
        TUseShellGlobals use(globals);
        EXPECT_TRUE(mainDB().openDB(folder, QStringLiteral("Data"), "Clavora"));
        loadKeySystemNames();
    }
};

// ---------------------------------------------------------------------------------------------
// Stored names

TEST_F(KeySystemsTest, StoredLinesGiveSlotsAndTheFirstThreeHaveDefaults) {
    EXPECT_EQ(db().getFileValue(kKeySystemNamesHeader), "-") << "a new database stores the empty list";
    EXPECT_EQ(storedNames(), QStringList());
    // The slots have names although the stored list is empty: loading fills the defaults in memory
    // and does not write them.
    EXPECT_EQ(slot(1), QStringLiteral("Anlage1"));
    EXPECT_EQ(slot(3), QStringLiteral("Anlage3"));

    // Named in memory only. Loading must clear slots beyond the stored lines, so this name has to
    // be gone afterwards.
    setSlot(9, QStringLiteral("Left over"));
    ASSERT_EQ(db().setFileValue(kKeySystemNamesHeader, keySystemNamesToHeader({"North", "South"})), rOk);
    // This door makes number 2 a number in use. "North" is loaded as well but no item has number
    // 1, so it stays out of the list checked at the end.
    item(rcDoor, {{"n", "D"}, {"ks", "2"}});
    loadKeySystemNames();
    EXPECT_EQ(slot(1), QStringLiteral("North"));
    EXPECT_EQ(slot(2), QStringLiteral("South"));
    EXPECT_EQ(slot(3), QStringLiteral("Anlage3"));
    EXPECT_TRUE(slot(4).isEmpty());
    EXPECT_TRUE(slot(9).isEmpty());
    EXPECT_EQ(entries(shellGlobals().allOfKeySystemList), (Entries{{"alle von South", 2}}))
        << "rebuilt after loading";
}

// The default names are stored in the language the database is made in and stay so when a
// later start speaks another; a name given already is kept.
TEST_F(KeySystemsTest, ANewDatabaseKeepsTheDefaultNamesOfItsLanguage) {
    // The language environment is shared, so the test resets it before loading the real language
    // file and again at the end; otherwise later tests would run with these texts.
    ResetGlobalLngEnv();
    ASSERT_NE(LoadLngFile(GlobalLngEnv(), programLanguageFile()), nullptr);
    GlobalLngEnv()->setLanguage(kLangEnglish, kLangEnglish);
    // The first line is empty and the third is missing, so defaults go to slots 1 and 3, while
    // slot 2 already has its name.
    ASSERT_EQ(db().setFileValue(kKeySystemNamesHeader, keySystemNamesToHeader({"", "North"})), rOk);
    loadKeySystemNames();
    ASSERT_TRUE(storeDefaultKeySystemNames());
    EXPECT_EQ(storedNames(), (QStringList{"System1", "North", "System3"}));

    GlobalLngEnv()->setLanguage(kLangGerman, kLangEnglish);
    // The file now names all three slots, so loading has no gap left to fill from the current
    // language.
    loadKeySystemNames();
    EXPECT_EQ(slot(1), QStringLiteral("System1"));
    EXPECT_EQ(slot(2), QStringLiteral("North"));
    EXPECT_EQ(slot(3), QStringLiteral("System3"));
    ResetGlobalLngEnv();
}

TEST_F(KeySystemsTest, WithoutAnOpenDatabaseOnlyTheDefaultsStand) {
    // No database has been opened for these globals. Loading still has to clear the old name in
    // slot 7 and put the three defaults in place.
    TShellGlobals unopened;
    TUseShellGlobals use(unopened);
    shellGlobals().keySystemNames[7] = QStringLiteral("Old");
    loadKeySystemNames();
    EXPECT_EQ(slot(2), QStringLiteral("Anlage2"));
    EXPECT_TRUE(slot(7).isEmpty());
    EXPECT_EQ(shellGlobals().allOfKeySystemList.count(), 0);
}

TEST_F(KeySystemsTest, HeaderFormRoundTrips) {
    // The awkward cases are the last two: "-" is the stored form of the empty list, so a single
    // name "-" needs another form, and a name that looks like a character escape must come back as
    // it was typed. Empty names between others must survive, since a name's position is its slot
    // number.
    const std::vector<QStringList> cases = {
        {},    {"North", "South"}, {"A", "", "", "B"}, {QStringLiteral("Süd & Nord"), QStringLiteral("Ω")},
        {"-"}, {"&#45;"},
    };
    for (const QStringList& names : cases) {
        const QByteArray stored = keySystemNamesToHeader(names);
        EXPECT_FALSE(stored.contains('\r') || stored.contains('\n')) << names.join('|').toStdString();
        EXPECT_EQ(keySystemNamesFromHeader(stored), names) << stored.toStdString();
    }
    EXPECT_EQ(keySystemNamesToHeader({}), "-");
    EXPECT_EQ(keySystemNamesFromHeader("Plain"), QStringList{"Plain"});
    // Byte FC is "ü" in Windows-1252 and is not valid UTF-8 here. The literal is split because a
    // hex escape takes in all hex digits that follow, and "d" is one.
    EXPECT_EQ(keySystemNamesFromHeader("S\xFC"
                                       "d"),
              QStringList{QStringLiteral("Süd")})
        << "an 8-bit value reads as Windows-1252";
}

TEST_F(KeySystemsTest, SavingStoresLinesUpToTheLastNameAsOneHeaderLine) {
    // Emptying every slot first, the defaults included, makes the stored length depend on the
    // three names below: the highest is in slot 7, so seven lines are expected, with the gaps kept
    // as empty ones.
    for (int n = 1; n <= kMaxKeySystemSlot; ++n) setSlot(n, {});
    setSlot(1, QStringLiteral("First"));
    // A line break kept inside a name would move all later names to wrong slots. CR and LF each
    // become one blank, which gives the two blanks in "Two  lines".
    setSlot(5, QStringLiteral("Two\r\nlines"));
    setSlot(7, QStringLiteral("Seventh"));
    ASSERT_TRUE(saveKeySystemNames());

    EXPECT_EQ(storedNames(), (QStringList{"First", "", "", "", "Two  lines", "", "Seventh"}));
    QFile file(dataFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // A count of one shows that saving replaces the header value instead of adding a second one.
    EXPECT_EQ(bytes.count("KeysystemNames="), 1);
    EXPECT_FALSE(bytes.contains("\nSeventh\r\n")) << "no name stands on a file line of its own";
}

// ---------------------------------------------------------------------------------------------
// Choice lists

TEST_F(KeySystemsTest, ChoicesPutAllAndNoneOnTopOfTheSortedKeySystems) {
    // Gives the two top entries known texts, the same in both languages, so the expected list does
    // not depend on the language.
    AddLngText(GlobalLngEnv(), QStringLiteral("// every;ID=186;\r\nDE=Alle\r\nEN=Alle\r\n\r\n"
                                              "// none;ID=185;\r\nDE=Keine\r\nEN=Keine\r\n"));
    setSlot(5, QStringLiteral("beta"));
    setSlot(6, QStringLiteral("Aula"));
    const int64_t aula = building("Aula", true);
    // A building without a key system of its own, and below it a deleted one with its own: neither
    // may appear in the choices.
    building("Plain", false);
    const int64_t gone = building("Gone", true);
    db().deleteItem(gone);
    TItemList hidden;
    hidden.add(2);

    TStringList list;
    // Filling must clear the list first. Eight entries are then expected: "Alle", "Keine", "-",
    // the two defaults left when number 2 is hidden, "Aula" twice and "beta".
    list.add("stale");
    fillKeySystemChoices(list, true, &hidden);
    Entries got = entries(list);
    // ASSERT, because the swap below reads elements 5 and 6 and a shorter list would put them out
    // of range.
    ASSERT_EQ(got.size(), 8u);
    // Equal texts stay both, in either order.
    if (got[5].second < got[6].second) std::swap(got[5], got[6]);
    EXPECT_EQ(got, (Entries{{"Alle", kAllKeySystems},
                            {"Keine", 0},
                            {"-", 0},
                            {"Anlage1", 1},
                            {"Anlage3", 3},
                            {"Aula", kBuildingKeySystemBase + aula},
                            {"Aula", 6},
                            {"beta", 5}}));
    // The list has to be left unsorted, or sorting would move the three top entries in among the
    // names.
    EXPECT_FALSE(list.sorted());

    fillKeySystemChoices(list, false);
    EXPECT_EQ(entries(list).front(), (std::pair<QString, int64_t>{"-", 0}));
    // Now nothing is hidden and the two top choices are off: "-", three defaults, "Aula" twice and
    // "beta" make seven.
    EXPECT_EQ(list.count(), 7);

    TStringList numbered;
    TItemList hideAula;
    // A building is hidden by its key system number, base included, and not by its bare item ID.
    hideAula.add(kBuildingKeySystemBase + aula);
    addBuildingKeySystems(numbered, &hideAula);
    EXPECT_EQ(numbered.count(), 0);
}

TEST_F(KeySystemsTest, AllOfListHoldsOnlyKeySystemsInUse) {
    setSlot(4, QStringLiteral("North"));
    const int64_t hall = building("Hall", true);
    item(rcDoor, {{"n", "D1"}, {"ks", "4"}});
    item(rcKey, {{"n", "K1"}, {"ks", "4"}});
    item(rcKey, {{"n", "K2"}, {"ks", "9"}});     // slot without a name
    item(rcDoor, {{"n", "D2"}, {"ks", "700"}});  // no key system
    item(rcCylinder, {{"n", "Z"}, {"ks", "1"}}); // cylinders do not count
    db().deleteItem(item(rcDoor, {{"n", "D3"}, {"ks", "2"}}));

    // Hall is listed though no door or key has its number, while a slot needs both a name and an
    // active door or key. North is used by a door and a key and still appears once.
    rebuildAllOfKeySystemList();
    EXPECT_EQ(entries(shellGlobals().allOfKeySystemList),
              (Entries{{"alle von Hall", kBuildingKeySystemBase + hall}, {"alle von North", 4}}));
}

// ---------------------------------------------------------------------------------------------
// Numbers for names

TEST_F(KeySystemsTest, NumberForNameFindsWithoutCaseOrNamesTheLowestEmptySlot) {
    setSlot(4, QStringLiteral("North"));
    const int64_t hall = building("Hall", true);
    // A known name is answered from memory: North is found although it was never stored, and the
    // look-up does not store it either.
    EXPECT_EQ(keySystemNumberForName(QStringLiteral("north")), 4);
    EXPECT_EQ(keySystemNumberForName(QStringLiteral("HALL")), kBuildingKeySystemBase + hall);
    EXPECT_EQ(keySystemNumberForName(QString()), 0);

    // The lock re-reads the stored names: slot 4 was named here only, so it is empty again.
    EXPECT_EQ(keySystemNumberForName(QStringLiteral("West")), 4);
    EXPECT_EQ(keySystemNumberForName(QStringLiteral("East")), 5);
    // Storing a new name writes the whole list, so the defaults in slots 1 to 3 now stand in the
    // file too.
    EXPECT_EQ(storedNames(), (QStringList{"Anlage1", "Anlage2", "Anlage3", "West", "East"}));
    EXPECT_TRUE(shown.requests.empty());
}

TEST_F(KeySystemsTest, NumberForNameGivesZeroWhenEverySlotIsNamed) {
    for (int n = 1; n <= kMaxKeySystemSlot; ++n) setSlot(n, QStringLiteral("KS%1").arg(n));
    ASSERT_TRUE(saveKeySystemNames());
    EXPECT_EQ(keySystemNumberForName(QStringLiteral("One more")), 0);
    // With all slots taken only new names are turned away; a name that exists is still found,
    // whatever its case.
    EXPECT_EQ(keySystemNumberForName(QStringLiteral("ks500")), 500);
}

TEST_F(KeySystemsTest, TwoWorkstationsNamingKeySystemsKeepBothNames) {
    // Must be built before "Alpha" is stored, so that its copy of the names is out of date when it
    // asks for a number.
    Workstation other(dir.path());
    EXPECT_EQ(keySystemNumberForName(QStringLiteral("Alpha")), 4);
    {
        TUseShellGlobals use(other.globals);
        // This workstation has not seen "Alpha": it must neither take slot 4 nor lose it.
        EXPECT_TRUE(slot(4).isEmpty());
        EXPECT_EQ(keySystemNumberForName(QStringLiteral("Beta")), 5);
        EXPECT_EQ(keySystemNumberForName(QStringLiteral("ALPHA")), 4) << "named once";
    }
    EXPECT_EQ(storedNames(), (QStringList{"Anlage1", "Anlage2", "Anlage3", "Alpha", "Beta"}));
    // "Beta" was written through the other database object, so this one has to read the file again
    // before the names are loaded from it.
    db().reloadDB();
    loadKeySystemNames();
    EXPECT_EQ(slot(5), QStringLiteral("Beta"));
}

TEST_F(KeySystemsTest, RefusedLockNamesNothingAndSaysSo) {
    // A second protection object on the same lock file plays the other workstation. It holds the
    // lock until Stop is called with its ticket, so the calls in between are refused.
    TAccessProtection holder(dir.filePath(QStringLiteral("Data.wpf")));
    int32_t ticket = 0;
    ASSERT_TRUE(TAccessProtection::Start(&holder, nullptr, ticket));

    EXPECT_EQ(keySystemNumberForName(QStringLiteral("Gamma")), 0);
    ASSERT_FALSE(shown.shown.isEmpty());
    EXPECT_EQ(shown.shown.last(), AccessProtectUnit::GetText(3)) << "another workstation writes";
    EXPECT_TRUE(slot(4).isEmpty()) << "no name kept that was never stored";
    EXPECT_EQ(findOrCreateKeySystemRecord(QStringLiteral("Gamma")), 0);
    EXPECT_EQ(ensureKeySystemRecord(7, QStringLiteral("Gamma")), 0);
    // Three calls have been refused by now, one for each function that needs the lock, hence three
    // equal messages.
    EXPECT_EQ(shown.shown, QStringList(3, AccessProtectUnit::GetText(3))) << "each refusal told once";
    EXPECT_TRUE(shown.requests.empty());
    TAccessProtection::Stop(&holder, ticket);

    EXPECT_EQ(storedNames(), QStringList());
    EXPECT_EQ(db().countActiveItemsOfClass(rcKeySystem), 0);
    EXPECT_EQ(keySystemNumberForName(QStringLiteral("Gamma")), 4) << "works once the lock is free";
}

// ---------------------------------------------------------------------------------------------
// Items and numbers in use

TEST_F(KeySystemsTest, ItemMatchesKeySystemThroughCylindersOwnFieldOrKeys) {
    const int64_t cylinder = item(rcCylinder, {{"ks", "3"}});
    const int64_t key = item(rcKey, {{"ks", "8"}});
    // Both doors have number 7 of their own. A linked cylinder replaces that number, so 7 no
    // longer matches and 3 does; a linked key adds to it, so 7 and 8 both match.
    const int64_t withCylinder = item(rcDoor, {{"ks", "7"}});
    link(withCylinder, cylinder);
    const int64_t withKey = item(rcDoor, {{"ks", "7"}});
    link(withKey, key);

    const struct {
        int64_t id;
        int64_t number;
        bool matches;
    } cases[] = {
        {withCylinder, 3, true}, {withCylinder, 7, false}, // cylinders decide
        {withKey, 7, true},      {withKey, 8, true},       {withKey, 3, false}, {cylinder, 3, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(itemMatchesKeySystem(c.id, c.number), c.matches) << c.id << " " << c.number;
}

TEST_F(KeySystemsTest, NumbersInUseCountActiveItemsAndTheDecimalForm) {
    const int64_t one = item(rcDoor, {{"ks", "1"}});
    const int64_t two = item(rcKey, {{"ks", "2"}});
    db().deleteItem(item(rcDoor, {{"ks", "3"}}));
    item(rcDoor, {{"ks", "04"}});

    EXPECT_TRUE(isKeySystemNumberUsed(1));
    EXPECT_FALSE(isKeySystemNumberUsed(3)) << "deleted";
    EXPECT_FALSE(isKeySystemNumberUsed(4)) << "\"04\" is not written in decimal";
    // The second argument limits the search to the items in this list: number 1 is used, but not
    // by the key in the list.
    TItemList onlyTwo;
    onlyTwo.add(two);
    EXPECT_FALSE(isKeySystemNumberUsed(1, &onlyTwo));
    EXPECT_TRUE(isKeySystemNumberUsed(2, &onlyTwo));
    EXPECT_EQ(firstFreeKeySystemNumber(), 3) << "slot 3 has a name and is free";

    TUpdateBracket bracket(db());
    // Numbers 1 and 2 are already taken by the door and the key above, so after this loop no
    // number is free and 0 is the answer.
    for (int n = 3; n <= kMaxKeySystemSlot; ++n) item(rcKey, {{"ks", QByteArray::number(n)}});
    ASSERT_TRUE(bracket.commit());
    EXPECT_EQ(firstFreeKeySystemNumber(), 0);
    db().deleteItem(one);
    EXPECT_EQ(firstFreeKeySystemNumber(), 1);
}

TEST_F(KeySystemsTest, ItemsOfClassInKeySystemOrBuilding) {
    const int64_t b1 = building("B1", false);
    const int64_t b2 = building("B2", false);
    const int64_t d1 = item(rcDoor, {{"ks", "4"}});
    const int64_t d2 = item(rcDoor, {{"ks", "4"}});
    const int64_t d3 = item(rcDoor, {{"ks", "5"}});
    item(rcKey, {{"ks", "4"}});
    linkOneWay(d1, b1);
    linkOneWay(d2, b2);
    linkOneWay(d2, b1);  // second building link
    db().deleteItem(d3); // deleting drops its links: linked again below
    linkOneWay(d3, b1);
    // This door is deleted but has number 4 and a link to B1, so it belongs in the full lists and
    // not in the active ones. The second door is missing from B1 since only its first building
    // link counts.
    db().setItemKeySystem(d3, 4);
    db().releaseCurrentItem();

    EXPECT_EQ(ids(itemsOfClassInKeySystem(rcDoor, 4)), (std::vector<int64_t>{d1, d2, d3}));
    EXPECT_EQ(ids(activeItemsOfClassInKeySystem(rcDoor, 4)), (std::vector<int64_t>{d1, d2}));
    EXPECT_EQ(ids(itemsOfClassInBuilding(rcDoor, b1)), (std::vector<int64_t>{d1, d3}));
    EXPECT_EQ(ids(activeItemsOfClassInBuilding(rcDoor, b1)), (std::vector<int64_t>{d1}));
    EXPECT_EQ(ids(activeItemsOfClassInBuilding(rcDoor, b2)), (std::vector<int64_t>{d2}));
}

// ---------------------------------------------------------------------------------------------
// Key-system records

TEST_F(KeySystemsTest, EnsureRecordMakesOneRecordPerNumber) {
    setSlot(4, QStringLiteral("North"));
    EXPECT_EQ(keySystemRecordOf(4), 0);
    // With an empty name the record takes the name of the slot, here "North".
    const int64_t record = ensureKeySystemRecord(4, {});
    ASSERT_GT(record, 0);
    EXPECT_EQ(db().getItemClass(record), rcKeySystem);
    EXPECT_EQ(db().getItemName(record), "North");
    EXPECT_EQ(db().getItemKeySystem(record), 4);
    EXPECT_FALSE(db().isModified()) << "saved";
    // The record is found by its number, so asking with another name does not make a second one.
    EXPECT_EQ(ensureKeySystemRecord(4, QStringLiteral("Other")), record);

    const int64_t named = ensureKeySystemRecord(6, QStringLiteral("Given"));
    EXPECT_EQ(db().getItemName(named), "Given");
    db().deleteItem(record);
    EXPECT_EQ(keySystemRecordOf(4), record) << "deleted records count";
}

TEST_F(KeySystemsTest, FindOrCreateRecordByImportName) {
    item(rcDoor, {{"ks", "1"}});
    const int64_t made = findOrCreateKeySystemRecord(QStringLiteral("Import A"));
    ASSERT_GT(made, 0);
    EXPECT_EQ(db().getItemKeySystem(made), 2) << "the first number no item uses";
    EXPECT_EQ(db().getItemName(made), "Import A");
    EXPECT_EQ(db().getItemField(made, "k103"), "Import A");
    // The number is chosen by what items use, not by empty slots. Slot 2 had the default name
    // "Anlage2", which the imported name replaces.
    EXPECT_EQ(slot(2), QStringLiteral("Import A"));
    EXPECT_EQ(storedNames().value(1), QStringLiteral("Import A"));
    EXPECT_EQ(findOrCreateKeySystemRecord(QStringLiteral("Import A")), made);
    EXPECT_EQ(findOrCreateKeySystemRecord(QString()), 0);

    TUpdateBracket bracket(db());
    // Starts at 3 because the door uses 1 and the record just made uses 2. With no number left the
    // import must be refused without leaving a record behind.
    for (int n = 3; n <= kMaxKeySystemSlot; ++n) item(rcKey, {{"ks", QByteArray::number(n)}});
    ASSERT_TRUE(bracket.commit());
    const int32_t records = db().countActiveItemsOfClass(rcKeySystem);
    EXPECT_EQ(findOrCreateKeySystemRecord(QStringLiteral("Import B")), 0);
    EXPECT_EQ(db().countActiveItemsOfClass(rcKeySystem), records) << "nothing made";
}

TEST_F(KeySystemsTest, TwoWorkstationsImportingKeySystemsKeepBoth) {
    Workstation other(dir.path());
    const int64_t a = findOrCreateKeySystemRecord(QStringLiteral("From A"));
    int64_t b = 0;
    int64_t again = 0;
    {
        TUseShellGlobals use(other.globals);
        b = findOrCreateKeySystemRecord(QStringLiteral("From B"));
        again = findOrCreateKeySystemRecord(QStringLiteral("From A"));
        // Read inside the scope, because the record was made in the other workstation's database;
        // the test's own database knows it only after the reload below.
        EXPECT_EQ(db().getItemKeySystem(b), 2) << "number 1 is used by A's record";
    }
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    EXPECT_NE(a, b);
    EXPECT_EQ(again, a) << "found, not made twice";
    EXPECT_EQ(storedNames().mid(0, 2), (QStringList{"From A", "From B"}));
    db().reloadDB();
    EXPECT_EQ(db().getItemField(b, "k103"), "From B");
}

} // namespace
} // namespace clavora::test
