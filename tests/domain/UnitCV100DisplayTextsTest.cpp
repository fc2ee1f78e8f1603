/*
 * Checks how database records become the texts shown to the user. A name builder yields the name
 * with its second name, and a text builder per item class adds details such as key system,
 * department or building. The mode passed along is the separator character that decides how the
 * addition is attached. The fixture installs the builders through the main database setup, and the
 * last tests check that initUnitCV100 does the same for databases created later.
 */
#include "DomainFixture.h"

#include "database/MiniDBUnit.h"
#include "domain/UnitCV100DisplayTexts.h"
#include "domain/UnitCV100Globals.h"
#include "foundation/ParamsUnit.h"
#include "foundation/ProcessUtilsUnit.h"

namespace clavora::test {
namespace {

TEST(AppendExtraBySeparator, BracketsOtherCharactersAndNothing) {
    // An opening bracket is set off by two blanks and gets its closing partner. Other characters
    // join the two texts as they are. Separator 0 or an empty extra leaves the main text alone,
    // without a stray bracket.
    struct Case {
        const char* extra;
        uint8_t separator;
        const char* expected;
    } cases[] = {
        {"North", '(', "Main  (North)"},
        {"North", '[', "Main  [North]"},
        {"North", '\t', "Main\tNorth"},
        {"North", '/', "Main/North"},
        {"North", 0, "Main"},
        {"", '(', "Main"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(appendExtraBySeparator("Main", c.extra, c.separator), QByteArray(c.expected))
            << c.separator;
}

// The builders installed at start on a main database, with a hall, key system 3 "North" and a
// cylinder in it.
class DisplayTextsTest : public DomainFixture {
protected:
    void SetUp() override {
        DomainFixture::SetUp();
        setMainDBSetup(installDisplayBuilders);
        // The name belongs to slot 3, and records refer to it by number: the cylinder's "ks" of 3
        // is what makes its text end in "North".
        shellGlobals().keySystemNames[3] = QStringLiteral("North");
        hall = item(rcBuilding, {{"n", "Hall"}});
        cylinder = item(rcCylinder, {{"n", "Z1"}, {"ks", "3"}});
    }
    void TearDown() override {
        // The setup is global and would otherwise be applied to main databases of later tests as
        // well.
        setMainDBSetup(nullptr);
        DomainFixture::TearDown();
    }
    // The item's text in the mode through builder (nullptr: the one installed for its class).
    QByteArray text(int64_t id, uint8_t mode, TTextBuilder builder) {
        // A class has a single text builder, so a given one is swapped in for this one call and
        // the former put back. Without that, later table rows with nullptr would run the wrong
        // builder.
        const int cls = db().getItemClass(id);
        const TTextBuilder installed = builder ? db().swapTextBuilder(cls, builder) : nullptr;
        const QByteArray result = db().buildItemText(id, false, mode);
        if (builder) db().setTextBuilder(cls, installed);
        return result;
    }

    int64_t hall = 0;
    int64_t cylinder = 0;
};

TEST_F(DisplayTextsTest, TextsOfEveryBuilderFromOneTable) {
    using Fields = std::initializer_list<std::pair<const char*, QByteArray>>;
    const auto key = [&](Fields f) { return item(rcKey, f); };
    const auto person = [&](Fields f) { return item(rcPerson, f); };
    const auto door = [&](Fields f) { return item(rcDoor, f); };

    const int64_t main = key({{"n", "Main"}, {"n2", "M1"}, {"ks", "3"}, {"k603", "A-17"}, {"area", "Nord"}});
    // A building can act as a key system: its number is the base plus the building's item id, and
    // the text then shows the building's name, here "Hall".
    const int64_t hallKs = key({{"n", "Hk"}, {"ks", QByteArray::number(kBuildingKeySystemBase + hall)}});
    // An empty, a zero and a non-numeric key system must all read as none, so these three keys
    // show the name without brackets.
    const int64_t noKs = key({{"n", "Main"}, {"ks", ""}});
    const int64_t zeroKs = key({{"n", "Main"}, {"ks", "0"}});
    const int64_t textKs = key({{"n", "Main"}, {"ks", "x3"}});
    const int64_t umlaut = key({{"n", "Tür, Süd"}, {"n2", "\"B\" 2"}, {"ks", "3"}});
    const int64_t miller = person({{"n", "Miller"}, {"Abt", "Sales"}, {"Nr", "17"}, {"Firm", "ACME"}});
    const int64_t onlyNr = person({{"n", "Miller"}, {"Nr", "17"}});
    const int64_t onlyDept = person({{"n", "Miller"}, {"Abt", "Sales"}});
    const int64_t nameless = person({{"Abt", "Sales"}, {"Nr", "17"}});
    const int64_t door4 = door({{"n", "Door 4"}, {"flr", "2"}});
    // The same door is linked to a building and a cylinder. Its builders pick by class: one shows
    // "Hall / 2", the other "Z1 : North".
    link(door4, hall);
    link(door4, cylinder);
    const int64_t loose = door({{"n", "Door 4"}, {"flr", "2"}});
    const int64_t noFloor = door({{"n", "Door 4"}});
    link(noFloor, hall);
    const int64_t group = item(rcGroup, {{"n", "G1"}, {"ks", "3"}});

    // Missing parts take their punctuation with them: without a department "Sales/17" shrinks to
    // "17", and a door without a building shows "(2)" rather than "( / 2)". A person without a
    // name gives an empty text whatever else is filled in.
    struct Case {
        int64_t id;
        // Person texts treat the mode differently from key texts: '[' and even 0 still give round
        // brackets after one blank. In the forms that put department or number first, TAB changes
        // nothing either.
        uint8_t mode;
        TTextBuilder builder;
        const char* expected;
    } cases[] = {
        {main, '(', nullptr, "Main [M1]  (North)"},
        {main, '\t', nullptr, "Main [M1]\tNorth"},
        {main, '(', keyTextWithLockingNumber, "Main [M1]  (A-17)"},
        {main, '[', keyTextWithArea, "Main [M1]  [Nord]"},
        {hallKs, '(', nullptr, "Hk  (Hall)"},
        {noKs, '(', nullptr, "Main"},
        {zeroKs, '(', nullptr, "Main"},
        {textKs, '(', nullptr, "Main"},
        {umlaut, '(', nullptr, "Tür, Süd [\"B\" 2]  (North)"},
        {miller, '(', nullptr, "Miller (Sales/17)"},
        {miller, '\t', nullptr, "Miller\tSales/17"},
        {miller, 0, nullptr, "Miller (Sales/17)"},
        {onlyNr, '(', nullptr, "Miller (17)"},
        {onlyDept, '\t', nullptr, "Miller\tSales"},
        {miller, '(', personTextDeptNameNumber, "Sales: Miller (17)"},
        {miller, '\t', personTextNumberNameDept, "17: Miller (Sales)"},
        {onlyNr, '(', personTextDeptNameNumber, "Miller (17)"},
        {onlyDept, '(', personTextNumberNameDept, "Miller (Sales)"},
        {nameless, '(', personTextDeptNameNumber, ""},
        {nameless, '(', personTextNumberNameDept, ""},
        {miller, '[', personTextNameFirm, "Miller (ACME)"},
        {door4, '(', nullptr, "Door 4  (Hall / 2)"},
        {door4, '\t', nullptr, "Door 4\tHall / 2"},
        {loose, '(', nullptr, "Door 4  (2)"},
        {noFloor, '(', nullptr, "Door 4  (Hall)"},
        {door4, '(', doorTextWithCylinderAndKeySystem, "Door 4  (Z1 : North)"},
        {loose, '(', doorTextWithCylinderAndKeySystem, "Door 4"},
        {cylinder, '(', nullptr, "Z1  (North)"},
        {cylinder, '(', textWithLockingNumber, "Z1"},
        {group, '(', nullptr, "G1  (North)"},
        {hall, '(', nullptr, "Hall"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(text(c.id, c.mode, c.builder), QByteArray(c.expected)) << c.id << " mode " << int(c.mode);

    // The long-text cache is built with TAB.
    EXPECT_EQ(db().getCachedText(main, false), "Main [M1]\tNorth");
    // The name cache includes the second name but no key system, so it is not simply a copy of the
    // text cache.
    EXPECT_EQ(db().getCachedName(main), "Main [M1]");
}

TEST_F(DisplayTextsTest, SecondNameOnlyWithAName) {
    // A second name without a first gives an empty name, not a lone "[M1]".
    const int64_t noName = item(rcKey, {{"n2", "M1"}});
    const int64_t bunch = item(rcKeyBunch, {{"n", "Bund"}, {"n2", "B"}});
    const int64_t door = item(rcDoor, {{"n", "D"}, {"n2", "x"}});
    EXPECT_EQ(db().getCachedName(noName), "");
    EXPECT_EQ(db().getCachedName(bunch), "Bund [B]");
    EXPECT_EQ(db().getCachedName(door), "D") << "doors show their name alone";
}

TEST_F(DisplayTextsTest, TheBuilderSeesTheEditedRecordAndTheCardSwapRebuildsTheCache) {
    const int64_t key = item(rcKey, {{"n", "Main"}, {"ks", "3"}, {"k603", "7"}});
    EXPECT_EQ(db().getCachedText(key, false), "Main\tNorth");
    // Exchanging the builder has to make cached texts invalid; otherwise the next read would still
    // return "Main\tNorth".
    db().setTextBuilder(rcKey, keyTextWithLockingNumber);
    EXPECT_EQ(db().getCachedText(key, false), "Main\t7");
    db().setItemField(key, "k603", "8");
    // The edit is still held in the current record at this point. The refresh has to build from
    // that record, so the cache shows 8 before the record is released.
    db().refreshCurrentItemCaches();
    EXPECT_EQ(db().getCachedText(key, false), "Main\t8");
    db().releaseCurrentItem();
}

TEST(InitUnitCV100, IdentityRemindModeAndBuildersOfEveryNewMainDatabase) {
    ScopedPgmSet keep;
    // Title, slot 5 and the list of created items are given other contents first, so the checks
    // below show that the initialisation really sets or clears them.
    PgmSet().Title.clear();
    ScopedPgmParams params({QStringLiteral("-Remind")});
    shellGlobals().keySystemNames[5] = QStringLiteral("old");
    shellGlobals().createdItems.add(3);

    initUnitCV100();
    EXPECT_EQ(PgmSet().Title, QStringLiteral("Clavora"));
    EXPECT_EQ(PgmSet().Version, QStringLiteral("2025-09"));
    EXPECT_EQ(PgmSet().RegistryKey, QStringLiteral("\\Software\\TARVO\\Clavora"));
    EXPECT_TRUE(shellGlobals().remindMode);
    EXPECT_TRUE(shellGlobals().keySystemNames[5].isEmpty());
    EXPECT_EQ(shellGlobals().createdItems.count(), 0);
    EXPECT_EQ(mainDB().nameBuilder(rcKey), &nameWithSecondName);

    // This state is created after the initialisation, so its database can have the builders only
    // through the installed setup. Buildings get no text builder, which is why their text is the
    // bare name.
    TShellGlobals other;
    EXPECT_EQ(other.mainDB->nameBuilder(rcCylinder), &nameWithSecondName);
    EXPECT_EQ(other.mainDB->textBuilder(rcDoor), &doorTextWithBuildingAndFloor);
    EXPECT_EQ(other.mainDB->textBuilder(rcPerson), &personTextNameDeptNumber);
    EXPECT_EQ(other.mainDB->textBuilder(rcGroup), &textWithKeySystem);
    EXPECT_EQ(other.mainDB->textBuilder(rcBuilding), nullptr);
    setMainDBSetup(nullptr);
}

TEST(InitUnitCV100, NoRemindModeWithoutTheOption) {
    ScopedPgmSet keep;
    // The parameter resembles the option but has no hyphen and a longer ending, so a loose
    // comparison would wrongly switch the mode on.
    ScopedPgmParams params({QStringLiteral("reminder")});
    initUnitCV100();
    EXPECT_FALSE(shellGlobals().remindMode);
    setMainDBSetup(nullptr);
}

} // namespace
} // namespace clavora::test
