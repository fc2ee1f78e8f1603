/*
 * Checks how import profiles are written, parsed and applied to a session, and how two table
 * columns are joined. The parser tests work on bytes alone, while the session tests put profiles
 * and tables into the fixture's folder and load them through the same calls an import uses.
 * Refusals are checked from both sides: the message shown or logged, and the setup that must keep
 * its earlier columns. The unattended tests set the global log paths and import path before they
 * run, because results are read back from those files.
 */
#include "import/ImportProfileUnit.h"

#include "ImportFixture.h"
#include "import/ConcatCellsUnit.h"
#include "import/ImportSessionUnit.h"
#include "output/ExcelUnit.h"
#include "support/RandomBytes.h"

#include <QDir>
#include <QFileInfo>

namespace clavora::test {
namespace {

TEST(ImportProfileFile, WritesTheLinesByteForByte) {
    TImportProfile p;
    p.dataFileName = QStringLiteral("/data/persons.csv");
    p.containsColumnHeader = true;
    p.dateFormat = QStringLiteral("DD.MM.YYYY");
    p.primaryContentClass = 5;
    p.removeUnlistedPersons = true;
    p.keySystemId = 2;
    p.buildingId = 17;
    // The list keeps its order and gets a semicolon after each entry, the last one too. Both 0 and
    // 2147483647 are written as they stand, so a column's position in the table survives saving.
    p.fields = {166, 0, 2147483647, 169};
    EXPECT_EQ(writeImportProfile(p), QByteArray("DataFileName=/data/persons.csv\r\n"
                                                "ContainsColumnHeader=1\r\n"
                                                "DateFormat=DD.MM.YYYY\r\n"
                                                "PrimaryContentClass=5\r\n"
                                                "RemoveUnlistedPersons=1\r\n"
                                                "KeySystemID=2\r\n"
                                                "BuildingID=17\r\n"
                                                "Fields=166;0;2147483647;169;\r\n"));
    // Only persons carry the option; without a table and a date format their lines go.
    p.primaryContentClass = 4;
    // removeUnlistedPersons stays true here, so its line disappears from the output because of
    // content class 4 and not because the flag was reset.
    p.dataFileName.clear();
    p.dateFormat.clear();
    p.containsColumnHeader = false;
    EXPECT_EQ(writeImportProfile(p),
              QByteArray("ContainsColumnHeader=0\r\nPrimaryContentClass=4\r\nKeySystemID=2\r\n"
                         "BuildingID=17\r\nFields=166;0;2147483647;169;\r\n"));
    // A name outside ASCII: the byte-order mark, then the name in UTF-8.
    p.dataFileName = QString::fromUtf8("/data/Gebäude/a.csv");
    // The ASCII profiles above carry no byte-order mark. One letter outside ASCII in the table
    // name is enough to bring it in, and the reader has to skip it before the first key.
    const QByteArray bytes = writeImportProfile(p);
    // The literal is split after \xBF because a hex escape takes in every hex digit that follows,
    // and the D of DataFileName is one.
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"
                                 "DataFileName=/data/Geb\xC3\xA4ude/a.csv\r\n"));
    const TImportProfile back = parseImportProfile(bytes);
    EXPECT_EQ(back.dataFileName, p.dataFileName);
    EXPECT_EQ(back.fields, p.fields);
    EXPECT_EQ(back.primaryContentClass, 4);
    // Comparing the bytes again also covers the lines not checked one by one above, such as the
    // building and the key system.
    EXPECT_EQ(writeImportProfile(back), bytes) << "read and written again, the same bytes";
}

TEST(ImportProfileFile, ReadsKeysInAnyOrderAndCase) {
    // The lines end in a bare \n here, the keys are in mixed case, and Other is a key the format
    // does not have. None of this may make the reader lose a value.
    const TImportProfile p = parseImportProfile("fields=1;x;3\nBUILDINGNAME=Werk B\nprimarycontentclass=-4\n"
                                                "RemoveUnlistedPersons=2\nOther=1\n");
    // The entry x becomes 0 instead of being dropped. Dropping it would move 3 from the third
    // column to the second and fill the wrong field.
    EXPECT_EQ(p.fields, (std::vector<int64_t>{1, 0, 3}));
    ASSERT_TRUE(p.buildingName.has_value());
    EXPECT_EQ(*p.buildingName, QStringLiteral("Werk B"));
    EXPECT_EQ(p.primaryContentClass, 0) << "not above 0";
    EXPECT_FALSE(p.removeUnlistedPersons) << "only 1 ticks the option";
    // A key missing from the text leaves its flag false, which tells "not given" apart from a
    // given number.
    EXPECT_FALSE(p.hasKeySystemId);
    EXPECT_FALSE(p.hasBuildingId);
}

// Bytes that are no text of the format are no profile: random bytes, text with control
// characters, bytes that are no UTF-8, text without one key of the format.
TEST(ImportProfileFile, BytesThatAreNoProfileAreDamaged) {
    const QByteArray random = randomBytes(1024 * 1024, 2463534242u);
    // Empty input counts as damaged, while a single known key is enough for a valid profile even
    // beside unknown ones. A tab is allowed although other control characters are not. The case
    // with a NUL gives its length explicitly, since a QByteArray built from a plain literal would
    // stop at that byte.
    const struct {
        QByteArray bytes;
        bool damaged;
    } cases[] = {
        {random, true},
        {QByteArray(), true},
        {"just some text\r\nno keys here\r\n", true},
        {QByteArray("Fields=1;\r\n\0\x01", 12), true},
        {"DataFileName=Geb\xE4ude.csv\r\nFields=1;\r\n", true}, // not UTF-8
        {"\xEF\xBB\xBF" "DataFileName=Geb\xC3\xA4ude.csv\r\nFields=1;\r\n", false},
        {"Other=1\r\nBuildingName=Werk B\r\n", false},
        {"fields=1;\tx;3", false},
    };
    for (const auto& c : cases) {
        // The trace shows the first 40 bytes in hex, because the raw input may hold NULs and
        // unprintable bytes.
        SCOPED_TRACE(c.bytes.left(40).toHex().constData());
        const TImportProfile p = parseImportProfile(c.bytes);
        EXPECT_EQ(p.damaged, c.damaged);
        if (c.damaged) {
            // Some damaged cases do contain a readable Fields line. It must not be handed on, or a
            // caller could import with half a profile.
            EXPECT_FALSE(p.hasFields);
            EXPECT_TRUE(p.fields.empty());
        }
    }
}

// Field numbers no field can have are named, whatever their size; a number too large for any
// number does not become 0 unseen. More fields than a sheet has columns are refused as well.
TEST(ImportProfileFile, FieldNumbersOutsideTheRangeAreNamed) {
    // The valid range ends at 2147483647, which is 2^31 - 1, so 2147483648 is the first number too
    // large. The list mixes both sides of that limit with a negative number, a word and a number
    // beyond 64 bits.
    const TImportProfile p =
        parseImportProfile("Fields=166;99999999999999999999999;-1;2147483648;0;2147483647;x;4711;\r\n");
    EXPECT_EQ(p.badFields, (QStringList{"99999999999999999999999", "-1", "2147483648"}));
    // Eight entries give eight columns. The three bad numbers and the x each leave a 0 in their
    // place, so 4711 is still the eighth column.
    EXPECT_EQ(p.fields, (std::vector<int64_t>{166, 0, 0, 0, 0, 2147483647, 0, 4711}));
    EXPECT_TRUE(parseImportProfile("Fields=166;0;2147483647;\r\n").badFields.isEmpty());
    // An entry that is no number stands as an ignored column and is named as such.
    const TImportProfile text = parseImportProfile("Fields=166;abc;169;\r\n");
    EXPECT_EQ(text.fields, (std::vector<int64_t>{166, 0, 169}));
    // Words are collected apart from numbers out of range: abc goes to textFields, while the x in
    // the longer list above did not appear in badFields.
    EXPECT_EQ(text.textFields, QStringList{QStringLiteral("abc")});

    QByteArray wide = "Fields=";
    // The loop includes its upper limit and so writes one entry more than a sheet has columns.
    for (int i = 0; i <= kMaxSheetCols; ++i) wide += "1;";
    const TImportProfile tooMany = parseImportProfile(wide);
    // Each entry is 1 and valid by itself. It is the excess that puts the whole list into
    // badFields and leaves fields empty, rather than cutting it off at the limit.
    EXPECT_EQ(tooMany.badFields.size(), kMaxSheetCols + 1);
    EXPECT_TRUE(tooMany.fields.empty());
}

// Gives each test a saved building and a prepared session. Tests that must prove something was
// really read from a file create a second TImportSession, which has none of the first one's setup.
class ImportSession : public ImportFixture {
protected:
    void SetUp() override {
        ImportFixture::SetUp();
        house = item(rcBuilding, {{"n", "Werk B"}});
        ASSERT_TRUE(db().flushCacheAndSaveDB());
        session.prepare();
    }
    // Returns the full path of the new file. The file is closed when f goes out of scope, so the
    // bytes are on disk before the caller loads it. The check is an EXPECT because a googletest
    // ASSERT can only be used in a function returning void.
    QString write(const QString& name, const QByteArray& bytes) {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    TImportSession session;
    int64_t house = 0;
};

// UTF-16 cut off within a character or holding a surrogate half alone is a damaged profile.
TEST(ImportProfileFile, DamagedUtf16IsNoProfile) {
    // Little-endian UTF-16 with its byte-order mark: 2 bytes for the mark and 18 for the nine
    // characters of "Fields=1;", which makes 20. The length must be given because of the NULs, and
    // the literal is split before the 1 so that \0 and 1 are not read as one octal escape.
    const QByteArray whole("\xFF\xFE"
                           "F\0i\0e\0l\0d\0s\0=\0"
                           "1\0;\0",
                           20);
    EXPECT_FALSE(parseImportProfile(whole).damaged);
    EXPECT_EQ(parseImportProfile(whole).fields, std::vector<int64_t>{1});
    // The three endings are a single byte that leaves an odd length of 21, the high surrogate D800
    // with nothing after it, and the low surrogate DD1E with no high half before it, followed by
    // an ordinary 2.
    for (const QByteArray& bytes : {whole + 'x', whole + QByteArray("\x00\xD8", 2),
                                    whole + QByteArray("\x1E\xDD"
                                                       "2\0",
                                                       4)}) {
        const TImportProfile p = parseImportProfile(bytes);
        EXPECT_TRUE(p.damaged);
        EXPECT_FALSE(p.hasFields);
    }
}

TEST_F(ImportSession, ProfilesRoundTripWithTheirTable) {
    QDir(dir.path()).mkdir(QString::fromUtf8("Übergaben"));
    const QString table = write(QString::fromUtf8("Übergaben/p.csv"), "Name;Abteilung\r\nMeier;Technik\r\n");
    ASSERT_TRUE(session.loadTableFile(table, false));
    session.setup.contentClass = rcPerson;
    // 4711 is an ID the field table lacks. It stands between two known ones to show that it keeps
    // its column and does not shift 169.
    session.setup.columns = columnsFromIds(QStringLiteral("166;4711;169"));
    session.setup.building = house;
    session.setup.dateFormat = session.dateFormats.value(0);
    session.setup.options.removeUnlisted = true;
    const QString profile = dir.filePath(QStringLiteral("persons.ipo"));
    ASSERT_TRUE(session.saveProfile(profile));
    QFile f(profile);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().startsWith("\xEF\xBB\xBF"
                                       "DataFileName="));

    // A second session starts without the first one's setup, so each value checked below must have
    // come from the profile and its table.
    TImportSession other;
    other.prepare();
    ASSERT_TRUE(other.loadImportProfile(profile, true, false));
    EXPECT_EQ(other.setup.fileName, table);
    // The heading row counts as a line, so one heading and one person make two.
    EXPECT_EQ(other.setup.lines.size(), 2);
    EXPECT_EQ(other.setup.contentClass, rcPerson);
    EXPECT_EQ(other.setup.building, house);
    EXPECT_TRUE(other.setup.options.removeUnlisted);
    ASSERT_EQ(other.setup.columns.size(), 3u);
    EXPECT_EQ(other.setup.columns[1].field, nullptr) << "an unknown ID shows as ignored";
    EXPECT_EQ(other.setup.columns[2].field->id, 169);

    // Only a profile without any column is refused; one whose content is still "Bitte wählen"
    // is saved as it stands.
    other.setup.contentClass = 0;
    EXPECT_TRUE(other.saveProfile(dir.filePath(QStringLiteral("unchosen.ipo"))));
    // Without columns the save is refused before anything is written, so no empty file is left
    // behind.
    other.setup.columns.clear();
    EXPECT_FALSE(other.saveProfile(dir.filePath(QStringLiteral("empty.ipo"))));
    EXPECT_EQ(lastMessage(), ImportUnit::GetText(24));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("empty.ipo"))));
    EXPECT_EQ(other.setup.dateFormat, session.setup.dateFormat);
}

TEST_F(ImportSession, ProfilesWithoutTableRelativeTablesAndBadFiles) {
    write(QStringLiteral("k.csv"), "Schlüssel\r\nK5\r\n");
    // The table is named without a folder. It must be looked for beside the profile, not in the
    // current directory of the process.
    const QString relative =
        write(QStringLiteral("rel.ipo"), "DataFileName=k.csv\r\nContainsColumnHeader=0\r\n"
                                         "PrimaryContentClass=4\r\nFields=147;\r\n");
    ASSERT_TRUE(session.loadImportProfile(relative, true, false));
    EXPECT_EQ(session.setup.lines.size(), 2) << "the table beside the profile";
    EXPECT_FALSE(session.setup.headlines);

    TImportSession bare;
    bare.prepare();
    // A profile that names no table still sets the columns and leaves the lines empty.
    const QString noTable = write(QStringLiteral("bare.ipo"), "PrimaryContentClass=3\r\nFields=135;\r\n");
    ASSERT_TRUE(bare.loadImportProfile(noTable, false, false));
    EXPECT_TRUE(bare.setup.lines.isEmpty());
    EXPECT_EQ(bare.setup.columns.size(), 1u);

    // Taken before two refusals, each of which must show exactly one message. The text in x.txt
    // would parse as a profile, so it is the file's name that gets it refused.
    const int shownBefore = static_cast<int>(shown.requests.size());
    EXPECT_FALSE(bare.loadImportProfile(write(QStringLiteral("x.txt"), "Fields=1;"), false, false));
    EXPECT_EQ(lastMessage(), UnitCV100::GetText(91) + u'\r' + dir.filePath(QStringLiteral("x.txt")));
    EXPECT_FALSE(bare.loadTableFile(write(QStringLiteral("t.xml"), "<a/>"), false)) << "no table kind";
    EXPECT_EQ(static_cast<int>(shown.requests.size()), shownBefore + 2);
    EXPECT_EQ(bare.setup.columns.size(), 1u) << "a refused profile changes nothing";

    // A damaged profile and a binary table are refused, the binary table with its own message.
    EXPECT_FALSE(bare.loadImportProfile(write(QStringLiteral("odd.ipo"), QByteArray("\xFF\xFE"
                                                                                    "F\0=",
                                                                                    5)),
                                        false, false));
    EXPECT_EQ(bare.setup.columns.size(), 1u);
    // The length of 8 carries the NUL and the two control bytes after the readable first line
    // "a;b". The .csv ending alone does not make the file a table.
    const QString binary = write(QStringLiteral("bin.csv"), QByteArray("a;b\r\n\0\x01\x02", 8));
    EXPECT_FALSE(bare.loadTableFile(binary, false));
    EXPECT_EQ(lastMessage(), ImportUnit::GetText(48) + u'\r' + binary);
}

// A file that is no profile, and a profile naming numbers no field can have, are refused with
// what is wrong, on the screen or, unattended, in the error log; the setup stays as it was.
TEST_F(ImportSession, ProfilesThatAreNoneOrNameImpossibleFieldsAreRefused) {
    // Loads a valid profile first, so that "unchanged" below means two columns and the person
    // class, not merely an empty setup.
    const QString good = write(QStringLiteral("good.ipo"), "PrimaryContentClass=5\r\nFields=166;169;\r\n");
    ASSERT_TRUE(session.loadImportProfile(good, true, false));
    ASSERT_EQ(session.setup.columns.size(), 2u);
    const QByteArray random = randomBytes(64 * 1024, 88172645u);
    QByteArray wide = "PrimaryContentClass=5\r\nFields=";
    // 60000 bad numbers would make an unreadable message. The report names the first five and ends
    // with "...".
    for (int i = 0; i < 60000; ++i) wide += "2147483648;";
    // Each message is the expected text before the file path is added. In words.ipo abc comes
    // before -1, yet the message reads "-1, abc": numbers out of range are listed first, then the
    // words.
    const struct {
        const char* name;
        QByteArray bytes;
        QString message;
    } cases[] = {
        {"random.ipo", random, ImportUnit::GetText(55)},
        {"numbers.ipo", "PrimaryContentClass=5\r\nFields=166;99999999999999999999999;-1;2147483648;\r\n",
         ImportUnit::GetTextFmt(56, QStringLiteral("99999999999999999999999, -1, 2147483648"))},
        {"words.ipo", "PrimaryContentClass=5\r\nFields=166;abc;-1;\r\n",
         ImportUnit::GetTextFmt(56, QStringLiteral("-1, abc"))},
        {"wide.ipo", wide,
         ImportUnit::GetTextFmt(56, QStringLiteral("2147483648, 2147483648, 2147483648, 2147483648, 2147483648, ..."))},
    };
    shellGlobals().errorLogFile = dir.filePath(QStringLiteral("error.log"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = write(QString::fromLatin1(c.name), c.bytes);
        EXPECT_FALSE(session.loadImportProfile(file, true, false));
        EXPECT_EQ(lastMessage(), c.message + u'\r' + file);
        EXPECT_EQ(session.setup.columns.size(), 2u) << "a refused profile changes nothing";
        EXPECT_EQ(session.setup.contentClass, rcPerson);
        // The same file is loaded again with the last argument true, the unattended way. The count
        // of shown messages must stand still while the reason goes to the log.
        const auto shownBefore = shown.requests.size();
        EXPECT_FALSE(session.loadImportProfile(file, true, true));
        EXPECT_EQ(shown.requests.size(), shownBefore);
        QFile err(dir.filePath(QStringLiteral("error.log")));
        ASSERT_TRUE(err.open(QIODevice::ReadOnly));
        EXPECT_TRUE(QString::fromUtf8(err.readAll()).contains(c.message));
    }
}

// The main window's import commands start from fixed column lists of field IDs; each ID names
// the field the column fills (its class, database field and link class).
TEST_F(ImportSession, PresetColumnListsNameTheirFields) {
    // An entry with "@" expects a field with a link class. For example, "@n" stands for database
    // field n with refClass not 0, and plain "n" for the same field name with refClass 0.
    const struct {
        int kind;
        const char* ids;
        std::vector<const char*> fields; // database field, "@n" for a linked record's name
    } presets[] = {
        {rcDoor, "135;136;137;139;144;145;141;", {"n", "@n", "flr", "romn", "rom", "pos", "r"}},
        {rcKey, "147;151;149;152;155;", {"n", "n2", "k603", "(ks)", "(total)"}},
        {rcPerson, "166;169;170;171;172;", {"n", "Abt", "Nr", "Firm", "@n"}},
        {rcHandover,
         "191;195;1002;184;188;187;181;182;196;",
         {"@n", "@n", "@n", "transcnt", "transdate", "deadline", "transtype", "backdate", "rem"}},
    };
    for (const auto& preset : presets) {
        SCOPED_TRACE(preset.ids);
        // The same session takes all the presets in turn, so each call has to replace the columns
        // of the one before. Appending would break the ID list and the count below.
        session.applyPreset(preset.kind);
        EXPECT_EQ(session.setup.contentClass, preset.kind);
        QString ids;
        for (const TImportColumn& c : session.setup.columns) ids += QString::number(c.profileId()) + u';';
        EXPECT_EQ(ids, QString::fromLatin1(preset.ids));
        // Stops the test on a differing count, since the loop below indexes the columns by the
        // length of the expected list.
        ASSERT_EQ(session.setup.columns.size(), preset.fields.size());
        for (size_t i = 0; i < preset.fields.size(); ++i) {
            const TField* f = session.setup.columns[i].field;
            ASSERT_NE(f, nullptr);
            EXPECT_EQ(f->cls, preset.kind);
            const QByteArray want(preset.fields[i]);
            EXPECT_EQ(want.startsWith('@') ? "@" + f->dbField : f->dbField, want) << i;
            EXPECT_EQ(want.startsWith('@'), f->refClass != 0) << i;
        }
    }
    // The return date of a handover row is the field the rows' date check asks for by ID.
    EXPECT_EQ(fieldDefinitions().findById(182)->dbField, QByteArray("backdate"));
}

// A profile naming an ID the field table lacks shows "(ignorieren)" for it and logs which; IDs
// that earlier tables gave the same fields still fill them.
TEST_F(ImportSession, ProfilesNameUnknownFieldIdsAndReadEarlierOnes) {
    // Four of the IDs are earlier ones: 1501 is read as 191, 1503 as 195, 1511 as 188 and 1512 as
    // 182. 2147483647 and 0 name no field and come back unchanged.
    const QString earlier = write(QStringLiteral("old.ipo"),
                                  "PrimaryContentClass=15\r\nFields=1501;1503;2147483647;1511;1512;0;\r\n");
    auto shownBefore = shown.requests.size();
    ASSERT_TRUE(session.loadImportProfile(earlier, true, false));
    EXPECT_EQ(shown.requests.size(), shownBefore) << "nothing to say";
    QString ids;
    for (const TImportColumn& c : session.setup.columns) ids += QString::number(c.profileId()) + u';';
    EXPECT_EQ(ids, QStringLiteral("191;195;2147483647;188;182;0;"));

    const QString odd =
        write(QStringLiteral("odd.ipo"), "PrimaryContentClass=5\r\nFields=166;4711;0;99999;169;\r\n");
    // Unlike a number outside the valid range, an unknown ID within it does not refuse the
    // profile. The load succeeds, and only the columns for 4711 and 99999 stay without a field.
    ASSERT_TRUE(session.loadImportProfile(odd, true, false));
    EXPECT_EQ(shown.requests.size(), shownBefore) << "no box: the columns say it";
    ASSERT_EQ(session.setup.columns.size(), 5u);
    EXPECT_EQ(session.setup.columns[1].field, nullptr);
    EXPECT_EQ(session.setup.columns[3].field, nullptr);
    EXPECT_EQ(session.setup.columns[4].field->id, 169);

    // Unattended, the same goes to the error log.
    shellGlobals().errorLogFile = dir.filePath(QStringLiteral("error.log"));
    shownBefore = shown.requests.size();
    ASSERT_TRUE(session.loadImportProfile(odd, true, true));
    EXPECT_EQ(shown.requests.size(), shownBefore);
    QFile err(dir.filePath(QStringLiteral("error.log")));
    ASSERT_TRUE(err.open(QIODevice::ReadOnly));
    // The 0 between the two unknown IDs is a deliberately ignored column and is not listed.
    EXPECT_TRUE(err.readAll().contains("4711, 99999"));
}

TEST_F(ImportSession, AutoImportRunsHeadlessAndLogs) {
    shellGlobals().successLogFile = dir.filePath(QStringLiteral("ok.log"));
    shellGlobals().errorLogFile = dir.filePath(QStringLiteral("error.log"));
    // The separator is the semicolon, so the comma in "Kurz, Karl" belongs to the name and does
    // not start a new column.
    write(QStringLiteral("p.csv"), "Name;Firma\r\nKurz, Karl;Tarvo\r\n");
    write(QStringLiteral("auto.ipo"),
          "DataFileName=p.csv\r\nContainsColumnHeader=1\r\nPrimaryContentClass=5\r\n"
          "Fields=166;171;\r\n");
    shellGlobals().importPath = dir.path();
    // This call has to come before the acting user is set, which then stays set for the rest of
    // the test. The profile is given by name only and is found through importPath.
    EXPECT_FALSE(runAutoImportProfile(session, QStringLiteral("auto.ipo"), true)) << "nobody logged in";
    QFile err(dir.filePath(QStringLiteral("error.log")));
    ASSERT_TRUE(err.open(QIODevice::ReadOnly));
    EXPECT_TRUE(err.readAll().contains("Login missing"));

    db().setActingUserID(item(rcUser, {{"n", "admin"}}));
    const auto shownBefore = shown.requests.size();
    EXPECT_TRUE(runAutoImportProfile(session, QStringLiteral("auto.ipo"), true));
    EXPECT_EQ(shown.requests.size(), shownBefore) << "no message box";
    QFile ok(dir.filePath(QStringLiteral("ok.log")));
    ASSERT_TRUE(ok.open(QIODevice::ReadOnly));
    EXPECT_TRUE(ok.readAll().contains("Import successful"));
    // Reads the person through a reopened database, so the check sees what was saved and not only
    // what the running session holds in memory.
    EXPECT_EQ(reopen()->getItemFieldW(findByName(rcPerson, QStringLiteral("Kurz, Karl")), "Firm"),
              QStringLiteral("Tarvo"));
}

TEST(ImportJoinColumns, JoinsTheColumnWithTheNextInEveryStyle) {
    const QList<QStringList> lines = {{"x", "Door 1", "Lobby"}, {"y", "Door 2", ""}, {"z", "", "Hall"}};
    struct Case {
        int style;
        const char* first;
        const char* third;
    };
    // Row 0 has text on both sides and row 2 only on the right. With an empty left cell, style 0
    // adds no space and gives "Hall", style 1 keeps its comma and gives ", Hall", and style 2
    // gives "[Hall]".
    for (const Case c : {Case{0, "Door 1 Lobby", "Hall"}, Case{1, "Door 1, Lobby", ", Hall"},
                         Case{2, "Door 1 [Lobby]", "[Hall]"}}) {
        // joinColumns changes the rows it is given, so each style starts from a new copy.
        // Otherwise the second style would join text that was already joined.
        TSheetRows l = lines;
        EXPECT_EQ(joinColumns(l, 1, c.style), 2);
        EXPECT_EQ(l[0][1], QString::fromLatin1(c.first));
        EXPECT_EQ(l[0][2], QStringLiteral("Lobby")) << "the right column keeps its text";
        EXPECT_EQ(l[1][1], QStringLiteral("Door 2")) << "an empty right cell keeps the cell";
        EXPECT_EQ(l[2][1], QString::fromLatin1(c.third));
    }
}

} // namespace
} // namespace clavora::test
