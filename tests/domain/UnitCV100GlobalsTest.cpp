/*
 * Checks the program's shared state and the small functions around it: numbered texts, number
 * parsing and key system names. Names are looked up in whichever state is current, so a second
 * state can stand in for a while and must leave the first untouched. The last test starts a helper
 * process, because it is about what happens when a program ends.
 */
#include "DomainFixture.h"

#include "database/MiniDBUnit.h"
#include "domain/UnitCV100.h"
#include "support/TestSupport.h"

#include <QProcess>

namespace clavora::test {
namespace {

TEST(UnitCV100Texts, GermanSourceTextsWithLineBreaksAndArguments) {
    EXPECT_EQ(UnitCV100::GetText(1), QStringLiteral("Schließanlage"));
    // The line break inside a text is a single CR, not CR LF.
    EXPECT_EQ(UnitCV100::GetText(32), QStringLiteral("Bitte beenden Sie zuerst diese Eingabe\r(z.B. durch Speichern oder Abbrechen)."));
    EXPECT_EQ(UnitCV100::GetTextFmt(13, QStringLiteral("Nord")), QStringLiteral("Die Angabe \"Nord\" ist kein bekanntes Gebäude."));
    EXPECT_EQ(UnitCV100::GetText(154), QStringLiteral("Export läuft ..."));
    EXPECT_TRUE(UnitCV100::GetText(57).isEmpty());
}

TEST(SmallHelpers, SemicolonTextToItemListKeepsPositive32BitNumbers) {
    TItemList list;
    // The 99 must vanish: the function replaces the list instead of adding to it. From the text
    // only 3 and 17 remain, as 4294967296 is 2^32 and does not fit into 32 bits.
    list.add(99);
    semicolonTextToItemList("3;x;-4;;17;4294967296", list);
    EXPECT_EQ(std::vector<int64_t>(list.begin(), list.end()), (std::vector<int64_t>{3, 17}));
    EXPECT_EQ(list.capacity(), list.count());
}

TEST(SmallHelpers, PositiveInt64OrZero) {
    EXPECT_EQ(positiveInt64OrZero("12"), 12);
    // Unlike in the list above, numbers beyond 32 bits are accepted here. The whole text must be a
    // number, so "1x" gives 0 and not 1.
    EXPECT_EQ(positiveInt64OrZero("9000000000"), 9000000000LL);
    for (const char* bad : {"", "0", "-3", "x", "1x"}) EXPECT_EQ(positiveInt64OrZero(bad), 0) << bad;
}

class ShellGlobalsTest : public DomainFixture {};

TEST_F(ShellGlobalsTest, KeySystemNamesOfSlotsAndBuildings) {
    shellGlobals().keySystemNames[3] = QStringLiteral("North");
    // The hall has a key system entry of its own, yet the lookup by base plus id must return the
    // building's name. The base with no id added names nothing.
    const int64_t hall = item(rcBuilding, {{"n", "Hall"}, {"ks", "1001"}});
    const int64_t key = item(rcKey, {{"n", "K"}, {"ks", "3"}});
    EXPECT_EQ(keySystemName(3), QStringLiteral("North"));
    EXPECT_EQ(keySystemName(kBuildingKeySystemBase + hall), QStringLiteral("Hall"));
    for (int64_t none : {int64_t(0), int64_t(501), kBuildingKeySystemBase, kAllKeySystems})
        EXPECT_TRUE(keySystemName(none).isEmpty()) << none;
    EXPECT_EQ(keySystemNameOfItem(key), QStringLiteral("North"));
}

TEST_F(ShellGlobalsTest, ASecondStateStandsForAnotherWorkstation) {
    shellGlobals().keySystemNames[1] = QStringLiteral("Mine");
    TShellGlobals other;
    {
        // The other state counts only inside this block; when it ends, the former state with its
        // loaded database is current again.
        TUseShellGlobals use(other);
        EXPECT_TRUE(keySystemName(1).isEmpty());
        EXPECT_FALSE(mainDB().isLoaded());
    }
    EXPECT_EQ(keySystemName(1), QStringLiteral("Mine"));
    EXPECT_TRUE(mainDB().isLoaded());
}

// A program that only makes the shared state and ends: its database leaves the engine's lists
// at the end of the process, which must still be there (the sanitizers of the test build
// report a use after free as a failing run).
TEST(ShellGlobalsExit, AProgramThatOnlyMakesTheSharedStateEndsCleanly) {
    QProcess helper;
    helper.start(helperPath(QStringLiteral("shared_state_exit_helper")), QStringList());
    ASSERT_TRUE(helper.waitForStarted(20000));
    ASSERT_TRUE(helper.waitForFinished(60000));
    // Read before the checks, so that a failure shows the helper's own error output. Exit status
    // and exit code are checked separately, since a crash is not reported as a normal exit.
    const QByteArray errors = helper.readAllStandardError();
    EXPECT_EQ(helper.exitStatus(), QProcess::NormalExit) << errors.constData();
    EXPECT_EQ(helper.exitCode(), 0) << errors.constData();
    EXPECT_EQ(helper.readAllStandardOutput().trimmed(), QByteArray("0"));
    EXPECT_FALSE(errors.contains("Sanitizer")) << errors.constData();
}

} // namespace
} // namespace clavora::test
