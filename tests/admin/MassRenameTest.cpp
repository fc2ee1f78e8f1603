/*
 * Tests the tools that rename many records at once: persons to last name first, cylinders and keys
 * after their number, and names cut at a given word. The first test calls the naming functions
 * directly; they return the new name, or an empty optional for a name that stays. The other tests
 * run the whole tools on the fixture's database, with the answers to their questions queued
 * beforehand, and compare status and count with the names, the saved names and the journal.
 * Declined, denied, blocked and cancelled runs are covered too, as is the lock held against
 * another program.
 */
#include "admin/MassRenameUnit.h"
#include "support/FolderDigest.h"
#include "admin/AdminToolFixture.h"

#include "domain/UnitCV100Globals.h"
#include "domain/UnitCV100Vocabulary.h"

#include <optional>
#include <vector>

namespace clavora::test {
namespace {

using namespace MassRenameUnit;

// Stands for a name that is left alone. An optional equals nullopt only when it is empty, so a
// rule that handed back the unchanged name as a value would fail these checks.
const std::optional<QString> keeps = std::nullopt;
std::optional<QString> becomes(const char* utf8) { return QString::fromUtf8(utf8); }

TEST(MassRenameRules, EachRuleGivesTheNewNameOrKeepsTheOld) {
    struct Person {
        const char* name;
        std::optional<QString> expected;
    };
    // The name is split at its first space: "Anna Maria Berg" gives "Anna" and "Maria Berg",
    // joined as "Maria Berg, Anna". Extra spaces around the rest are trimmed. A name stays when
    // either part is empty, as with " Anna Berg" and "Anna ", or when it already has a comma.
    for (const Person& c : std::vector<Person>{
             {"Anna Berg", becomes("Berg, Anna")},
             {"Anna Maria Berg", becomes("Maria Berg, Anna")},
             {"Anna  Berg ", becomes("Berg, Anna")},
             {"M\xC3\xBCller", keeps},
             {"von Berg, Ute", keeps},
             {"Berg, Anna", keeps},
             {" Anna Berg", keeps},
             {"Anna ", keeps},
             {"", keeps},
         })
        EXPECT_EQ(personLastFirst(QString::fromUtf8(c.name)), c.expected) << c.name;

    EXPECT_EQ(cylinderName(QStringLiteral(" 12 "), QStringLiteral("30/35")), becomes("12  30/35"));
    // Only the number is trimmed. The two separating spaces and the length's own leading space
    // make three here.
    EXPECT_EQ(cylinderName(QStringLiteral("12"), QStringLiteral(" 30/35")), becomes("12   30/35"))
        << "the length as stored";
    // Without a length the separator goes as well. Without a number there is no new name, even
    // though a length is present.
    EXPECT_EQ(cylinderName(QStringLiteral("12"), QString()), becomes("12"));
    EXPECT_EQ(cylinderName(QStringLiteral("  "), QStringLiteral("30/35")), keeps);

    struct Key {
        TKeyNaming rule;
        const char* number;
        const char* name;
        std::optional<QString> expected;
    };
    // Under each rule tried here a blank number keeps the name. With a number but a blank name the
    // result is the number alone, with no space left over.
    for (const Key& c : std::vector<Key>{
             {TKeyNaming::Number, " A1 ", "Haupteingang", becomes("A1")},
             {TKeyNaming::NumberThenName, "A1", "Haupteingang", becomes("A1 Haupteingang")},
             {TKeyNaming::NameThenNumber, "A1", "Haupteingang", becomes("Haupteingang A1")},
             {TKeyNaming::NumberThenName, "A1", "", becomes("A1")},
             {TKeyNaming::NameThenNumber, "A1", " ", becomes("A1")},
             {TKeyNaming::Number, "", "Haupteingang", keeps},
             {TKeyNaming::NumberThenName, " ", "Haupteingang", keeps},
             {TKeyNaming::NameThenNumber, "", "Haupteingang", keeps},
         })
        EXPECT_EQ(keyName(c.rule, QString::fromUtf8(c.number), QString::fromUtf8(c.name)), c.expected)
            << static_cast<int>(c.rule) << ' ' << c.number << ' ' << c.name;

    struct Cut {
        const char* name;
        const char* word;
        std::optional<QString> expected;
    };
    // The cut is made at the first match and drops everything from there on: "Lager - Nord - Ost"
    // cut at " - " leaves "Lager", not "Lager - Nord". Case matters, the remainder is trimmed, and
    // a cut that would leave nothing keeps the name.
    for (const Cut& c : std::vector<Cut>{
             {"B\xC3\xBCro 12 (alt)", "(alt)", becomes("B\xC3\xBCro 12")},
             {"B\xC3\xBCro 12 (alt)", "B\xC3\xBCro", keeps},
             {"B\xC3\xBCro 12 (alt)", "(ALT)", keeps},
             {"B\xC3\xBCro 12 (alt) (alt)", "(alt)", becomes("B\xC3\xBCro 12")},
             {"Lager - Nord - Ost", " - ", becomes("Lager")},
             {"Lager", "", keeps},
         })
        EXPECT_EQ(nameCutAtWord(QString::fromUtf8(c.name), QString::fromUtf8(c.word)), c.expected)
            << c.name << " / " << c.word;
}

class MassRenameTest : public AdminToolFixture {
protected:
    // Returns the rename entries of all runs so far, not just of the last one, so tests with
    // several runs compare running totals.
    std::vector<QByteArray> renameLines() { return journalLines("Ren"); }
};

TEST_F(MassRenameTest, PersonsAreRenamedSavedOnceAndJournalledAndASecondRunChangesNothing) {
    const int64_t anna = item(rcPerson, {{"n", "Anna Maria Berg"}});
    const int64_t mueller = item(rcPerson, {{"n", "M\xC3\xBCller"}});
    const int64_t ute = item(rcPerson, {{"n", "von Berg, Ute"}});
    const int64_t jan = item(rcPerson, {{"n", "Jan \xC3\x96zt\xC3\xBCrk"}});
    // This name and "Karl Key" would both change under the person rule. They stay only because one
    // record is deleted and the other is of another class.
    const int64_t gone = item(rcPerson, {{"n", "Gone Person"}});
    ASSERT_TRUE(db().deleteItem(gone));
    const int64_t key = item(rcKey, {{"n", "Karl Key"}});
    ASSERT_TRUE(db().saveDB());

    yes();
    const TToolResult r = renamePersonsLastFirst(hooks);
    EXPECT_EQ(r.status, TToolStatus::Done);
    // Anna and Jan change; Müller is a single word and Ute's name already has a comma.
    EXPECT_EQ(r.count, 2);
    EXPECT_EQ(shown.requests.front().message,
              QStringLiteral("Alle Datens\u00E4tze (%1) jetzt umbenennen?").arg(sharedWords().personWord.Text));
    EXPECT_EQ(name(anna), QStringLiteral("Maria Berg, Anna"));
    EXPECT_EQ(name(jan), QString::fromUtf8("\xC3\x96zt\xC3\xBCrk, Jan"));
    EXPECT_EQ(name(mueller), QString::fromUtf8("M\xC3\xBC" "ller"));
    EXPECT_EQ(name(ute), QStringLiteral("von Berg, Ute"));
    EXPECT_EQ(name(gone), QStringLiteral("Gone Person")) << "deleted persons stay";
    EXPECT_EQ(name(key), QStringLiteral("Karl Key")) << "other classes stay";
    EXPECT_FALSE(db().isModified()) << "one save at the end";
    EXPECT_EQ(savedName(anna), QStringLiteral("Maria Berg, Anna"));
    EXPECT_EQ(refreshes, 1);
    const std::vector<QByteArray> lines = renameLines();
    ASSERT_EQ(lines.size(), 2u);
    // The semicolon after the ID makes the match exact: an ID that merely begins with the same
    // digits does not pass.
    EXPECT_TRUE(lines[0].contains("c=5;i=" + QByteArray::number(anna) + ";")) << lines[0].constData();
    EXPECT_TRUE(lines[0].contains("oldName=Anna Maria Berg")) << lines[0].constData();

    yes();
    const TToolResult again = renamePersonsLastFirst(hooks);
    EXPECT_EQ(again.status, TToolStatus::Done);
    EXPECT_EQ(again.count, 0) << "the new names hold a comma";
    // Still the two lines of the first run, as a name that stays is not journalled.
    EXPECT_EQ(renameLines().size(), 2u);
}

TEST_F(MassRenameTest, CylindersAndKeysAreNamedAfterTheirLockingNumber) {
    // c1 has a number and a length, c2 only a number, c3 only a length. So c3 must keep both its
    // names, while c1 loses the second one along with the rename.
    const int64_t c1 = item(rcCylinder, {{"n", "Z alt"}, {"n2", "zweit"}, {"k603", " 12 "}, {"len", "30/35"}});
    const int64_t c2 = item(rcCylinder, {{"n", "Z2"}, {"k603", "13"}});
    const int64_t c3 = item(rcCylinder, {{"n", "ohne"}, {"n2", "bleibt"}, {"len", "30/30"}});
    const int64_t k1 = item(rcKey, {{"n", "Haupteingang"}, {"k603", "A1"}});
    const int64_t k2 = item(rcKey, {{"n", "Ohne Nummer"}});
    // Carries a number just as a key does, so it would become "B9 Bund" if the key run took in
    // bunches.
    const int64_t bunch = item(rcKeyBunch, {{"n", "Bund"}, {"k603", "B9"}});

    yes();
    const TToolResult cyl = renameCylindersByNumber(hooks);
    EXPECT_EQ(cyl.count, 2);
    EXPECT_EQ(name(c1), QStringLiteral("12  30/35"));
    EXPECT_TRUE(db().getItemField(c1, "n2").isEmpty()) << "the second name goes";
    EXPECT_EQ(name(c2), QStringLiteral("13"));
    EXPECT_EQ(name(c3), QStringLiteral("ohne"));
    EXPECT_EQ(db().getItemField(c3, "n2"), QByteArray("bleibt")) << "a cylinder without number is not touched";

    yes();
    const TToolResult keys = renameKeysByNumber(TKeyNaming::NumberThenName, hooks);
    EXPECT_EQ(keys.count, 1);
    EXPECT_EQ(name(k1), QStringLiteral("A1 Haupteingang"));
    EXPECT_EQ(name(k2), QStringLiteral("Ohne Nummer"));
    EXPECT_EQ(name(bunch), QStringLiteral("Bund")) << "key bunches are not touched";
    EXPECT_FALSE(db().isModified());
    EXPECT_EQ(savedName(c1), QStringLiteral("12  30/35"));
    // Two cylinders and one key. Clearing the second name of c1 adds no rename entry of its own.
    EXPECT_EQ(renameLines().size(), 3u);
}

// Cutting names at a word asks first, naming how many names change (a record listed twice
// counts once), and says how many did; a word that shortens no name is told and runs nothing.
TEST_F(MassRenameTest, RemovingANamePartAsksAndSaysHowManyNamesChange) {
    const int64_t a = item(rcDoor, {{"n", "B\xC3\xBCro 12 (alt)"}});
    const int64_t b = item(rcDoor, {{"n", "(alt)"}});
    const int64_t c = item(rcKey, {{"n", "Lager (alt) 2"}});
    const int64_t d = item(rcKey, {{"n", "Neu"}});
    ASSERT_TRUE(db().saveDB());

    const TToolResult none = removeNamePart({a, c}, QString(), hooks);
    EXPECT_EQ(none.count, 0);
    EXPECT_EQ(refreshes, 0) << "an empty search word does not run";

    // The baseline for both the words that shorten nothing and the declined run, so it is taken
    // before either and after the setup was saved.
    const FolderDigest before = folderDigest(dir.path());
    const std::pair<std::vector<int64_t>, const char*> noneShortened[] = {
        {{a, b, c, d}, "(neu)"}, // in no name
        {{b, d}, "(alt)"},       // "(alt)" would become empty
        {{d}, "Neu"},            // so would "Neu"
    };
    for (const auto& [ids, word] : noneShortened) {
        // Emptied for each word so that the size check counts only this run's message.
        shown.requests.clear();
        const TToolResult nothing = removeNamePart(ids, QString::fromUtf8(word), hooks);
        EXPECT_EQ(nothing.count, 0) << word;
        ASSERT_EQ(shown.requests.size(), 1u) << word;
        EXPECT_EQ(shown.requests.front().message,
                  QStringLiteral("Kein Name der aktuellen Ansicht l\u00E4sst sich ab \"%1\" k\u00FCrzen.")
                      .arg(QString::fromUtf8(word)));
    }
    EXPECT_EQ(refreshes, 0);
    EXPECT_EQ(folderDigest(dir.path()), before) << "a word that shortens no name writes nothing";

    shown.requests.clear();
    shown.queueAnswer(platform::mrNo);
    EXPECT_EQ(removeNamePart({a, c}, QStringLiteral("(alt)"), hooks).status, TToolStatus::NotConfirmed);
    EXPECT_EQ(folderDigest(dir.path()), before) << "No changes nothing";

    shown.requests.clear();
    yes();
    // Six entries name four records. a and c are listed twice but count once, b would become empty
    // and d lacks the word, which leaves 2.
    const TToolResult r = removeNamePart({a, b, a, c, d, c}, QStringLiteral("(alt)"), hooks);
    EXPECT_EQ(r.status, TToolStatus::Done);
    EXPECT_EQ(r.count, 2);
    ASSERT_EQ(shown.requests.size(), 2u) << "the question and what was done";
    EXPECT_EQ(shown.requests.front().message,
              QStringLiteral("2 Namen der aktuellen Ansicht ab \"(alt)\" k\u00FCrzen?"));
    EXPECT_EQ(shown.requests.back().message, QStringLiteral("2 Namen wurden gek\u00FCrzt."));
    EXPECT_EQ(name(a), QString::fromUtf8("B\xC3\xBCro 12"));
    EXPECT_EQ(name(b), QStringLiteral("(alt)")) << "a name that would become empty stays";
    // The "2" behind the word goes too, since the cut keeps only what stands before it.
    EXPECT_EQ(name(c), QStringLiteral("Lager"));
    EXPECT_EQ(name(d), QStringLiteral("Neu"));
    EXPECT_FALSE(db().isModified());
    EXPECT_EQ(renameLines().size(), 2u);
}

TEST_F(MassRenameTest, DeclinedDeniedOrBlockedRunsChangeNothing) {
    const int64_t p = item(rcPerson, {{"n", "Anna Berg"}});

    // Cancel ends the run with the same status as No.
    shown.queueAnswer(platform::mrCancel);
    EXPECT_EQ(renamePersonsLastFirst(hooks).status, TToolStatus::NotConfirmed);

    userAuth().setAll(UaYesAll);
    userAuth().Rights[UserCanEditPersons] = UaNo;
    EXPECT_EQ(renamePersonsLastFirst(hooks).status, TToolStatus::Denied);
    EXPECT_EQ(removeNamePart({p}, QStringLiteral("Berg"), hooks).status, TToolStatus::Denied)
        << "the editing right of the listed records is needed";
    // The rights have to be back before the next run, which would otherwise end as Denied instead
    // of meeting the record held elsewhere.
    userAuth().setAll(UaYesAll);

    // A fatal check inside the helper leaves only the helper; the macro makes it stop the test as
    // well.
    ASSERT_NO_FATAL_FAILURE(holdElsewhere(p));
    yes();
    EXPECT_EQ(renamePersonsLastFirst(hooks).status, TToolStatus::Blocked);
    ASSERT_NO_FATAL_FAILURE(releaseElsewhere());

    EXPECT_EQ(name(p), QStringLiteral("Anna Berg"));
    EXPECT_TRUE(renameLines().empty());
}

TEST_F(MassRenameTest, AnotherProgramIsRefusedTheDatabaseWhileTheRunWorks) {
    const int64_t key = item(rcKey, {{"n", "Tor"}, {"k603", "7"}});
    QByteArray during;
    // The callback tries the lock while the run is under way and leaves the outcome in during,
    // which it captures by reference.
    CheckingProgress progress([&] { during = otherProgramGetsLock(); });
    // Only the address is stored, so progress has to live until the run has returned.
    hooks.progress = &progress;
    yes();
    EXPECT_EQ(renameKeysByNumber(TKeyNaming::NameThenNumber, hooks).count, 1);
    EXPECT_EQ(during, "refused");
    EXPECT_EQ(otherProgramGetsLock(), "locked") << "the file is given back after the run";
    EXPECT_EQ(savedName(key), QStringLiteral("Tor 7"));
}

TEST_F(MassRenameTest, CancelKeepsAndSavesWhatWasRenamed) {
    std::vector<int64_t> keys;
    // The numbers run from 100 to 119, so keys[i] is to become 100 + i and each saved name can be
    // traced to its key.
    for (int i = 0; i < 20; ++i)
        keys.push_back(item(rcKey, {{"n", "K"}, {"k603", QByteArray::number(100 + i)}}));
    StoppingProgress progress(1);
    hooks.progress = &progress;
    yes();
    const TToolResult r = renameKeysByNumber(TKeyNaming::Number, hooks);
    EXPECT_EQ(r.status, TToolStatus::Cancelled);
    // Indexes 0 to 7 are renamed, the last of them to "107", while index 8 keeps "K". Cancelling
    // does not roll back what was done.
    EXPECT_EQ(r.count, 8) << "stopped before the 9th key";
    EXPECT_EQ(savedName(keys[7]), QStringLiteral("107"));
    EXPECT_EQ(savedName(keys[8]), QStringLiteral("K"));
    EXPECT_EQ(renameLines().size(), 8u);
}

} // namespace
} // namespace clavora::test
