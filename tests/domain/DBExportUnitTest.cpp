/*
 * Exports the open database to a new file under different option sets and checks what the file
 * still holds. Two tests need no database: they check how a choice becomes an option number and a
 * file name, and which person fields the options leave. The others build a small site, call
 * exportDatabase and then reopen the result as a second database or search its content for
 * personal values. Record IDs are the same in the export, so the IDs kept by the fixture address
 * the records on both sides.
 */
#include "domain/DBExportUnit.h"

#include "DomainFixture.h"
#include "database/MandantUnit.h"
#include "domain/UnitCV100Passwords.h"
#include "domain/UserAuthUnit.h"
#include "foundation/LngUnit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace clavora::test {
namespace {

// The site has two halves, north and south, each with a building, a door, a cylinder and a key
// linked in a chain. The persons are spread so that a rule about buildings gives each of them a
// different reason to stay or go. Changing a link here changes what the building test proves.
class DBExportTest : public DomainFixture {
protected:
    // The base class must run first because it provides the database used here. All rights are
    // granted before any export, since exportDatabase answers Denied to a user without the right.
    void SetUp() override {
        DomainFixture::SetUp();
        userAuth().setAll(UaYesAll);
        north = item(rcBuilding, {{"n", "Haus Nord"}});
        south = item(rcBuilding, {{"n", "Haus Sued"}});
        // doorNowhere is the one door that gets no link to a building. It covers the case in which
        // a building filter has nothing to compare with.
        doorNorth = item(rcDoor, {{"n", "T-101"}});
        doorSouth = item(rcDoor, {{"n", "T-201"}});
        doorNowhere = item(rcDoor, {{"n", "T-000"}});
        link(doorNorth, north);
        link(doorSouth, south);
        cylNorth = item(rcCylinder, {{"n", "Z-101"}});
        cylSouth = item(rcCylinder, {{"n", "Z-201"}});
        link(cylNorth, doorNorth);
        link(cylSouth, doorSouth);
        keyNorth = item(rcKey, {{"n", "S-1"}});
        keySouth = item(rcKey, {{"n", "S-2"}});
        link(keyNorth, doorNorth);
        link(keySouth, doorSouth);

        anna = item(rcPerson, {{"n", "Anna Berg"},
                               {"Abt", "Einkauf"},
                               {"Nr", "P-4711"},
                               {"r", "Allergie gegen N\xC3\xBCsse"},
                               {"Firm", "Berg GmbH"},
                               {"Tel", "+49 170 5551234"},
                               {"eMail", "anna.berg@example.org"},
                               {"Adr", "Lindenweg 7"},
                               {"Room", "Zimmer 12b"},
                               {"Out", "2031-07"},
                               {"ext", "1"}});
        link(anna, north);
        carl = item(rcPerson, {{"n", "Carl Dorn"}, {"Abt", "Technik"}, {"Nr", "P-0815"}});
        link(carl, south);
        link(carl, keyNorth); // holds a key to a door of the north building
        gerd = item(rcPerson, {{"n", "Gerd Hahn"}, {"r", "Vertretung fuer Dorn"}});
        link(gerd, south);
        link(gerd, keySouth);
        // A deleted person is still a record with a name in it. Erika checks that the export
        // treats such records as well, not just the active ones.
        erika = item(rcPerson, {{"n", "Erika Fuchs"}, {"Abt", "Archiv"}});
        ASSERT_TRUE(db().deleteItem(erika));
        db().releaseCurrentItem();
        // Both the name and the path of this linked file contain Anna's name, so cleaning the
        // person record alone would leave her name in the export.
        contract = item(rcLinkedFile, {{"n", "Vertrag Anna Berg.pdf"}, {"f", "/docs/Anna Berg/Vertrag.pdf"}});
        link(anna, contract);

        // Holder line of the key: E and the holder's ID, then parts separated by bars. Counted
        // from 0, part 3 is a remark naming the holder, 4 and 6 are document references, 5 is K7,
        // and 9 to 11 are a GUID, a date and another GUID. The export without persons has to empty
        // some parts and leave others in place.
        db().setItemField(
            keyNorth, "own",
            QByteArray("E") + QByteArray::number(carl) +
                "=1|2024-01-02||Ausgabe an Carl Dorn pers\xC3\xB6nlich|Q-2024-17|K7|prot-55|10:00|0|"
                "{11111111-2222-3333-4444-555555555555}|2024-01-02|{66666666-7777-8888-9999-000000000000}");
        // A shorter holder line that stops after part 4, so the export also meets an entry without
        // the later parts.
        db().setItemField(keySouth, "own",
                          QByteArray("E") + QByteArray::number(gerd) +
                              "=1|2024-02-03||bei Gerd Hahn im Spind|Q-2024-18");
        db().releaseCurrentItem();
        admin = item(rcUser, {{"n", "aberg"}, {"nice", "Zentrale Verwaltung"}});
        ASSERT_TRUE(setUserPassword(db(), admin, QStringLiteral("geheim-1234")));
        db().releaseCurrentItem();
        ASSERT_EQ(db().saveDB(), rOk);
    }

    // The exports go to a folder of their own, apart from the open database, so a listing of it
    // shows just what the export and the test put there.
    QString target(const QString& name) const { return QDir(out.path()).filePath(name); }

    // A second database object on the exported file.
    std::unique_ptr<TMiniDB> openExport(const QString& file) {
        // A helper that returns a value cannot use ASSERT, so a failed open is recorded as a
        // failure and the caller still gets the object.
        auto copy = std::make_unique<TMiniDB>();
        EXPECT_TRUE(copy->openDBFile(file, "Clavora")) << file.toStdString();
        return copy;
    }

    // Every personal value of the fixture that shows in the file: in its bytes as they stand, in
    // the stored form of a field, or in any decoded field of any line.
    static QStringList personalValuesIn(const QString& file, const QStringList& values) {
        QFile f(file);
        // An unreadable file must not look like one without personal values. The marker makes the
        // list non-empty, so the comparison with an empty list fails.
        if (!f.open(QIODevice::ReadOnly)) return {QStringLiteral("<unreadable>")};
        const QByteArray bytes = f.readAll();
        QByteArray decoded;
        for (const QByteArray& line : bytes.split('\r')) {
            for (const QByteArray& field : commaTextToFields(line.trimmed())) {
                const qsizetype eq = field.indexOf('=');
                // Only the first equals sign separates key and value, so a holder line keeps its
                // own inner one. For n=Anna Berg, eq is 1 and mid(2) gives the name. The line feed
                // stops the end of one value and the start of the next from forming a false match.
                decoded += decodeStoredValue(eq < 0 ? field : field.mid(eq + 1)) + '\n';
            }
        }
        QStringList found;
        for (const QString& v : values) {
            // A value may stand in the file as plain UTF-8, in its stored encoding, or inside a
            // longer encoded field that shows it only after decoding. One hit is enough, and
            // collecting the values lets a failed test name them.
            if (bytes.contains(v.toUtf8()) || bytes.contains(encodeStoredValue(v)) ||
                decoded.contains(v.toUtf8()))
                found << v;
        }
        return found;
    }

    // These are searched as substrings, so a distinctive piece is enough: 5551234 finds the phone
    // number however its prefix is written. The names of the user record are left out because
    // users stay in the export unless their own option is set.
    const QStringList personal{QStringLiteral("Anna Berg"),
                               QStringLiteral("Einkauf"),
                               QStringLiteral("P-4711"),
                               QString::fromUtf8("Allergie gegen N\xC3\xBCsse"),
                               QStringLiteral("Berg GmbH"),
                               QStringLiteral("5551234"),
                               QStringLiteral("anna.berg@example.org"),
                               QStringLiteral("Lindenweg 7"),
                               QStringLiteral("Zimmer 12b"),
                               QStringLiteral("2031-07"),
                               QStringLiteral("Carl Dorn"),
                               QStringLiteral("Technik"),
                               QStringLiteral("P-0815"),
                               QStringLiteral("Gerd Hahn"),
                               QStringLiteral("Vertretung"),
                               QStringLiteral("Erika Fuchs"),
                               QStringLiteral("Archiv"),
                               QStringLiteral("Vertrag"),
                               QStringLiteral("Spind"),
                               QStringLiteral("Q-2024-17"),
                               QStringLiteral("prot-55"),
                               QStringLiteral("11111111-2222"),
                               QStringLiteral("66666666-7777")};

    QTemporaryDir out;
    int64_t north = 0, south = 0, doorNorth = 0, doorSouth = 0, doorNowhere = 0, cylNorth = 0, cylSouth = 0;
    int64_t keyNorth = 0, keySouth = 0, anna = 0, carl = 0, gerd = 0, erika = 0, contract = 0, admin = 0;
};

TEST(DBExportOptions, ChoicesGiveTheOptionBitsAndTheExtension) {
    using C = TDBExportChoice;
    // The values are sums of bits. The four anonymising boxes give 1, 2, 4 and 8, together 15;
    // leaving persons out adds 16, which makes 31 whether or not anonymising is ticked. Dropping
    // users is 32 and adding one is 64, together 96. Anonymising with no box ticked yields no
    // option number at all, which differs from 0, the plain copy.
    const struct {
        const char* what;
        TDBExportChoice choice;
        std::optional<uint16_t> options;
    } cases[] = {
        {"defaults: without persons", C{}, 31},
        {"without persons, not anonymised", C{false, C::WithoutPersons, false}, 31},
        {"all persons, all four boxes", C{false, C::WithPersons}, 15},
        {"all persons plain", C{false, C::WithPersons, false}, 0},
        {"anonymise without a box", C{false, C::WithPersons, true, false, false, false, false}, std::nullopt},
        {"names only", C{false, C::WithPersons, true, true, false, false, false}, 1},
        {"remarks and number", C{false, C::WithPersons, true, false, false, true, true}, 12},
        {"building persons, marked buildings", C{true, C::OnlyBuildingPersons, false}, 384},
        {"users out, new user", C{false, C::WithPersons, false, true, true, true, true, true, true}, 96},
    };
    for (const auto& c : cases) EXPECT_EQ(exportOptionsOf(c.choice), c.options) << c.what;

    // Options 0 give the extension ada, other values adaX, and an extension already there is
    // replaced. A dot in a folder name does not count: /x.y/Export gets adaX appended and is not
    // cut at x.
    EXPECT_EQ(exportFileName(QStringLiteral("/x/Data.ada"), 0), QStringLiteral("/x/Data.ada"));
    EXPECT_EQ(exportFileName(QStringLiteral("/x/Data.ada"), 31), QStringLiteral("/x/Data.adaX"));
    EXPECT_EQ(exportFileName(QStringLiteral("/x/Data.adaX"), 0), QStringLiteral("/x/Data.ada"));
    EXPECT_EQ(exportFileName(QStringLiteral("/x.y/Export"), 1), QStringLiteral("/x.y/Export.adaX"));
    EXPECT_EQ(exportFileName(QStringLiteral("/x/Kopie.txt"), 0), QStringLiteral("/x/Kopie.ada"));
}

TEST(DBExportOptions, PersonFieldsKeptAreTheNonPersonalOnesAndWhatTheOptionsLeave) {
    // With all four boxes set (15) the name field is still kept, because names are replaced by
    // running ones, not removed. Keys are compared closely: ext stays but extID goes, and l2 stays
    // while l and lx go.
    for (const char* key : {"i", "c", "v", "cd", "cu", "GUID", "ext", "l2", "l4", "L51", "n"})
        EXPECT_TRUE(isPersonFieldKept(key, 15)) << key;
    for (const char* key : {"Abt", "Nr", "r", "Firm", "Tel", "eMail", "Adr", "Room", "Out", "Insp", "extID",
                            "bc", "ini", "o12", "l", "lx"})
        EXPECT_FALSE(isPersonFieldKept(key, 15)) << key;
    // Abt goes with bit 2, Nr with 4 and r with 8, so 7, which is 1 + 2 + 4, still leaves the
    // remark. Firm has no box of its own and goes even when just the names are replaced.
    EXPECT_TRUE(isPersonFieldKept("Abt", 1));
    EXPECT_TRUE(isPersonFieldKept("Nr", 2));
    EXPECT_TRUE(isPersonFieldKept("r", 7));
    EXPECT_FALSE(isPersonFieldKept("Firm", 1));
}

TEST_F(DBExportTest, WithoutPersonsErasesThemAndTheFileHoldsNoPersonalValue) {
    // Without persons gives 31 and the last true adds 32 for the users, so 63.
    const uint16_t options = *exportOptionsOf(
        {false, TDBExportChoice::WithoutPersons, true, true, true, true, true, true}); // and without users
    ASSERT_EQ(options, 63);
    EXPECT_EQ(exportDatabase(target(QStringLiteral("Weitergabe.ada")), options, {}, {}),
              TDBExportResult::Done);
    const QString file = target(QStringLiteral("Weitergabe.adaX"));
    ASSERT_TRUE(QFileInfo::exists(file));
    EXPECT_FALSE(QFileInfo::exists(target(QStringLiteral("Weitergabe.ada"))));
    // The folder is listed before the copy is opened, because an open database can have lock files
    // beside it and those would spoil this check.
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files), QStringList{"Weitergabe.adaX"})
        << "no lock or backup files";

    QStringList values = personal;
    values << QStringLiteral("aberg") << QStringLiteral("Zentrale Verwaltung");
    EXPECT_EQ(personalValuesIn(file, values), QStringList());

    auto copy = openExport(file);
    // Erasing empties a record and changes its class but keeps its place, so the IDs and links of
    // the remaining records stay valid.
    for (const int64_t p : {anna, carl, gerd, erika, contract, admin}) {
        EXPECT_EQ(copy->getItemClass(p), rcErased) << p;
        EXPECT_FALSE(copy->hasItemField(p, "n")) << p;
    }
    for (const int64_t kept : {north, south, doorNorth, doorSouth, cylNorth, keyNorth, keySouth})
        EXPECT_TRUE(copy->isItemActive(kept)) << kept;
    // Parts 3, 4 and 6 are emptied but their bars remain, so K7 is still part 5 and 10:00 part 7.
    // Parts 9 to 11 are cut off with their bars. The ID after E stays although it now points to an
    // erased record.
    EXPECT_EQ(copy->getItemField(keyNorth, "own"),
              "E" + QByteArray::number(carl) + "=1|2024-01-02||||K7||10:00|0")
        << "quantity and dates stay, remarks and document references go";
    EXPECT_FALSE(copy->isLinkedTo(keyNorth, rcPerson, carl));

    // The open database is untouched.
    EXPECT_EQ(db().getItemField(anna, "n"), "Anna Berg");
    EXPECT_TRUE(db().isItemActive(admin));
    EXPECT_TRUE(shown.requests.empty()) << lastMessage().toStdString();
}

TEST_F(DBExportTest, AnonymisedPersonsKeepOnlyNonPersonalFieldsAndGetRunningNames) {
    const uint16_t options = exReplaceNames | exRemoveDept | exRemoveNumber | exRemoveRemarks;
    ASSERT_EQ(exportDatabase(target(QStringLiteral("anon.ada")), options, {}, {}), TDBExportResult::Done);
    const QString file = target(QStringLiteral("anon.adaX"));
    EXPECT_EQ(personalValuesIn(file, personal), QStringList());

    // Numbers follow the order in which the fixture created the persons. Erika uses up Person4
    // although she is deleted, and she stays deleted.
    auto copy = openExport(file);
    // Every person in list order, deleted ones included.
    EXPECT_EQ(copy->getItemField(anna, "n"), "Person1");
    EXPECT_EQ(copy->getItemField(carl, "n"), "Person2");
    EXPECT_EQ(copy->getItemField(gerd, "n"), "Person3");
    EXPECT_EQ(copy->getItemField(erika, "n"), "Person4");
    EXPECT_FALSE(copy->isItemActive(erika));
    EXPECT_EQ(copy->getItemField(anna, "ext"), "1");
    EXPECT_TRUE(copy->isLinkedTo(anna, rcBuilding, north)) << "links stay";
    EXPECT_TRUE(copy->isLinkedTo(carl, rcKey, keyNorth));
    EXPECT_EQ(copy->getItemClass(contract), rcErased) << "the person's linked file goes";
    EXPECT_EQ(copy->getItemField(admin, "n"), "aberg") << "users stay without their option";
}

TEST_F(DBExportTest, EachAnonymisingBitRemovesOnlyItsFieldBesidesThePersonalRest) {
    ASSERT_EQ(exportDatabase(target(QStringLiteral("names.ada")), exReplaceNames, {}, {}),
              TDBExportResult::Done);
    auto copy = openExport(target(QStringLiteral("names.adaX")));
    EXPECT_EQ(copy->getItemField(anna, "n"), "Person1");
    EXPECT_EQ(copy->getItemField(anna, "Abt"), "Einkauf");
    EXPECT_EQ(copy->getItemField(anna, "Nr"), "P-4711");
    EXPECT_EQ(copy->getItemField(anna, "r"), "Allergie gegen N\xC3\xBCsse");
    // No box stands for these fields; they go as soon as names are replaced.
    for (const char* key : {"Firm", "Tel", "eMail", "Adr", "Room", "Out"})
        EXPECT_FALSE(copy->hasItemField(anna, key)) << key;
    // Closes the first export before the next one is written and opened.
    copy.reset();

    ASSERT_EQ(exportDatabase(target(QStringLiteral("dept.ada")), exRemoveDept, {}, {}),
              TDBExportResult::Done);
    copy = openExport(target(QStringLiteral("dept.adaX")));
    EXPECT_EQ(copy->getItemField(anna, "n"), "Anna Berg");
    EXPECT_FALSE(copy->hasItemField(anna, "Abt"));
    EXPECT_EQ(copy->getItemField(anna, "Nr"), "P-4711");
}

// Only the marked building: persons outside it dropped, unless a key of theirs reaches it;
// keys, cylinders, doors and buildings outside erased; a door without building stays.
TEST_F(DBExportTest, OnlyMarkedBuildingsAndTheirPersons) {
    // The toggle returns the new state, so true means the building is now marked.
    EXPECT_TRUE(toggleExportBuilding(north));
    // This choice gives 384 with none of the anonymising bits, so persons who stay keep their
    // names and fields.
    const uint16_t options = *exportOptionsOf({true, TDBExportChoice::OnlyBuildingPersons, false});
    ASSERT_EQ(exportDatabase(target(QStringLiteral("nord")), options, {}, {}), TDBExportResult::Done);
    auto copy = openExport(target(QStringLiteral("nord.adaX")));

    EXPECT_EQ(copy->getItemField(anna, "n"), "Anna Berg") << "in the building";
    // Carl is linked to the south building and stays only through the chain from keyNorth to
    // doorNorth to north. Gerd has the same links on the south side and is erased.
    EXPECT_EQ(copy->getItemField(carl, "n"), "Carl Dorn") << "holds a key to a door of it";
    EXPECT_EQ(copy->getItemClass(gerd), rcErased);
    EXPECT_EQ(copy->getItemClass(erika), rcErased);
    for (const int64_t gone : {south, doorSouth, cylSouth, keySouth})
        EXPECT_EQ(copy->getItemClass(gone), rcErased);
    for (const int64_t kept : {north, doorNorth, doorNowhere, cylNorth, keyNorth})
        EXPECT_TRUE(copy->isItemActive(kept)) << kept;
    EXPECT_TRUE(copy->getItemField(keyNorth, "own").contains("Carl Dorn"))
        << "the holder line of a person left unchanged stays whole";

    // The answer false shows that the mark was still set after the export. Clearing it here keeps
    // it from reaching later tests.
    EXPECT_FALSE(toggleExportBuilding(north));
    EXPECT_FALSE(isMarkedForExport(north));
}

TEST_F(DBExportTest, NewUserWithPasswordAndAPlainCopy) {
    ASSERT_EQ(exportDatabase(target(QStringLiteral("plain")), 0, {}, {}), TDBExportResult::Done);
    QFile plain(target(QStringLiteral("plain.ada")));
    ASSERT_TRUE(plain.open(QIODevice::ReadOnly));
    EXPECT_EQ(plain.readAll(), db().lines().toFileBytes()) << "options 0: a plain copy";

    // Name and password are passed with blanks around them, and the checks below expect both
    // trimmed.
    ASSERT_EQ(exportDatabase(target(QStringLiteral("support")), exDropUsers | exAddUser,
                             QStringLiteral("  service "), QStringLiteral(" Neu-Start9 ")),
              TDBExportResult::Done);
    auto copy = openExport(target(QStringLiteral("support.adaX")));
    EXPECT_EQ(copy->getItemClass(admin), rcErased);
    const int64_t user = copy->findItemByName(QStringLiteral("service"), rcUser, 0);
    // The new user gets an ID after the existing records and does not reuse the erased user's
    // place.
    ASSERT_GT(user, admin);
    // The pw field holds the salt and pw2 the hash, so the expected hash can be computed only with
    // the salt read back from the copy.
    const QByteArray salt = copy->getItemField(user, "pw");
    EXPECT_EQ(copy->getItemField(user, "pw2"), hashPassword(QStringLiteral("Neu-Start9"), salt));
}

TEST_F(DBExportTest, RefusalsWriteNothing) {
    // An existing target.
    const QString existing = target(QStringLiteral("da.adaX"));
    {
        QFile f(existing);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("keep me");
    }
    // The request names da.ada, but options 31 turn it into da.adaX. The clash is therefore found
    // on the final name, and the message shows that name too.
    EXPECT_EQ(exportDatabase(target(QStringLiteral("da.ada")), 31, {}, {}), TDBExportResult::TargetExists);
    EXPECT_TRUE(lastMessage().contains(DBExportUnit::GetText(2)));
    EXPECT_TRUE(lastMessage().contains(GetLngTextFmt(111, QStringLiteral("da.adaX"))));
    QFile f(existing);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "keep me");

    // A user without the right.
    userAuth().setAll(UaNo);
    // Earlier refusals have already left messages, so the test compares the count before and
    // after.
    const size_t before = shown.requests.size();
    EXPECT_EQ(exportDatabase(target(QStringLiteral("neu.ada")), 0, {}, {}), TDBExportResult::Denied);
    EXPECT_EQ(shown.requests.size(), before + 1) << "the refusal is shown";
    // The right is given back so that the next export fails at writing and not at the check of
    // rights.
    userAuth().setAll(UaYesAll);

    // A copy that cannot be written: the partial file goes, the error is shown.
    {
        // A plain file stands where the target path needs a folder, so the export cannot create
        // its file there.
        QFile blocker(target(QStringLiteral("ein-file")));
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    EXPECT_EQ(exportDatabase(target(QStringLiteral("ein-file/x.ada")), 31, {}, {}), TDBExportResult::Failed);
    EXPECT_EQ(lastMessage(), UnitCV100::GetText(74));
    // Only the two files made by the test itself are left, which covers all three refusals at
    // once.
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files), (QStringList{"da.adaX", "ein-file"}));
}

// An export beside the open database shares its lock files: those stay.
TEST_F(DBExportTest, LockFilesThatWereThereBeforeStay) {
    const QString dataFolder = dir.path();
    ASSERT_TRUE(QFileInfo::exists(dataFolder + QStringLiteral("/Data.wpf")));
    // The lock list may or may not exist at this point, so its state is noted and compared
    // afterwards.
    const bool hadLockList = QFileInfo::exists(dataFolder + QStringLiteral("/Data.wpi"));
    // The name given is that of the open database, but options 31 lead to Data.adaX, so it is not
    // refused as existing. Both share the base name Data and with it the lock file names, so
    // clearing up after the export must spare files it did not create.
    ASSERT_EQ(exportDatabase(dataFolder + QStringLiteral("/Data.ada"), 31, {}, {}), TDBExportResult::Done);
    EXPECT_TRUE(QFileInfo::exists(dataFolder + QStringLiteral("/Data.adaX")));
    EXPECT_TRUE(QFileInfo::exists(dataFolder + QStringLiteral("/Data.wpf")));
    EXPECT_EQ(QFileInfo::exists(dataFolder + QStringLiteral("/Data.wpi")), hadLockList);
    EXPECT_EQ(db().getItemField(anna, "n"), "Anna Berg");
}

} // namespace
} // namespace clavora::test
