/*
 * Checks how the tab-separated field table becomes field definitions and how those definitions
 * fetch values from database records. The first group parses literal text into local TFields
 * objects and looks at line counts, columns, searches, listing and decoding; the shipped table is
 * then checked for consistency. The second group works on the shared fieldDefinitions(), filled
 * from a file or with parse(), and resolves field names and dotted paths against a small set of
 * linked records. Since that table is shared, tests that fill it call resetFieldDefinitions()
 * afterwards, so that later tests do not inherit it.
 */
#include "domain/ListFieldsUnit.h"

#include "DomainFixture.h"
#include "foundation/ParamsUnit.h"
#include "foundation/ProcessUtilsUnit.h"
#include "foundation/SLUnit.h"
#include "support/TestPaths.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace clavora::test {
namespace {

// The nine titles up to ID are enough for parse(); the cases below show that Object and Attribute
// may be missing or named otherwise. The line break at the end lets tests append data lines
// directly.
const QByteArray kHead = "Class\tClassName\tRefClass\tField\tDB Field\tCheck\tDocVar\tStatus\tID\tObject\tAttribute\n";

// Returns the table of the source tree as UTF-8 without a byte-order mark. If the file cannot be
// opened the result is empty, which parse() answers with tooFewLines, so the callers' assertions
// fail instead of passing on no data.
QByteArray shippedTable() {
    QFile f(sourceRootDir() + QStringLiteral("/System/Fields.csv"));
    return f.open(QIODevice::ReadOnly) ? fieldsTextToUtf8(f.readAll()) : QByteArray();
}

// ---------------------------------------------------------------------------------------------
// Reading the table

TEST(FieldsCsv, HeaderAndLineCountDecide) {
    struct Case {
        const char* name;
        QByteArray text;
        TFieldsParse expected;
        int32_t count;
    };
    // The expected count includes entry 0, the placeholder in the header's place: a header and one
    // line give 2. In the mixed case CR, LF and CRLF each end one line and the trailing blank line
    // is not counted, so 1 + 3 = 4. The limit counts the header too: kMaxFieldLines - 1 data lines
    // just fit, one more is refused. A refused table leaves a count of 0, not a partly filled
    // list.
    const Case cases[] = {
        {"empty", "", TFieldsParse::tooFewLines, 0},
        {"header only", kHead, TFieldsParse::tooFewLines, 0},
        {"header and a line", kHead + "5\tPerson\t0\tName\tn\t\t\t\t501\tperson\tname\n", TFieldsParse::ok, 2},
        {"extra header columns",
         "Class\tClassName\tRefClass\tField\tDB Field\tCheck\tDocVar\tStatus\tID\tMore\tStill more\n1\t\t\tX\tn\n",
         TFieldsParse::ok, 2},
        {"header with quoted and padded fields",
         "\"Class\"\t ClassName \tRefClass\tField\tDB Field\tCheck\tDocVar\tStatus\tID\n1\n", TFieldsParse::ok, 2},
        {"other first column", "Klasse\tClassName\tRefClass\tField\tDB Field\tCheck\tDocVar\tStatus\tID\n1\n",
         TFieldsParse::wrongHeader, 0},
        {"short header", "Class\tClassName\tRefClass\n1\n", TFieldsParse::wrongHeader, 0},
        {"CRLF lines", "Class\tClassName\tRefClass\tField\tDB Field\tCheck\tDocVar\tStatus\tID\r\n1\r\n2\r\n",
         TFieldsParse::ok, 3},
        {"CR lines", "Class\tClassName\tRefClass\tField\tDB Field\tCheck\tDocVar\tStatus\tID\r1\r2\r",
         TFieldsParse::ok, 3},
        {"mixed line ends", kHead + "1\r2\n3\r\n\r\n", TFieldsParse::ok, 4},
        {"at the line limit", kHead + QByteArray("1\n").repeated(kMaxFieldLines - 1), TFieldsParse::ok,
         int32_t(kMaxFieldLines)},
        {"one line more", kHead + QByteArray("1\n").repeated(kMaxFieldLines), TFieldsParse::tooLarge, 0},
        {"a million lines", kHead + QByteArray("1\r").repeated(1000000), TFieldsParse::tooLarge, 0},
        {"one huge line", kHead + QByteArray(kMaxFieldsBytes, '\t'), TFieldsParse::tooLarge, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TFields fields;
        EXPECT_EQ(fields.parse(c.text), c.expected);
        EXPECT_EQ(fields.count(), c.count);
    }
}

TEST(FieldsCsv, ColumnsBecomeDefinitions) {
    TFields fields;
    // The five lines build on each other, because an empty Object cell takes its word from the
    // line before. Reordering them changes the expected paths.
    ASSERT_EQ(fields.parse(kHead + "4\tKey\t6\t\"Schlüssel\"\t(ks)\tchk\tvar\tReadOnly, Virtual\t405\tKey\tKeySystem\n"
                                   "300\tx\tabc\tY\tn\t\t\tobsolete writeonly\t70000\t\tNAME\n"
                                   "3\t\t\tZ\tn\t\t\tsomething\t12\t-\tname\n"
                                   "3\t\t\tW\tr\t\t\t\tx1\t\tremark\n"
                                   "2\t\t\tV\tn\t\t\t\t7\thouse\tname\n"),
              TFieldsParse::ok);
    ASSERT_EQ(fields.count(), 6);
    const TField& zero = *fields.item(0);
    // Entry 0 stands for the header line and carries these flags itself, so real definitions start
    // at index 1.
    EXPECT_TRUE(zero.obsolete && zero.readOnly && zero.isVirtual);
    EXPECT_TRUE(zero.name.isEmpty() && zero.path.isEmpty());

    const TField& a = *fields.item(1);
    EXPECT_EQ(a.cls, 4);
    EXPECT_EQ(a.refClass, 6);
    EXPECT_EQ(a.name, QStringLiteral("Schlüssel"));
    EXPECT_EQ(a.dbField, "(ks)");
    EXPECT_EQ(a.check, "chk");
    EXPECT_EQ(a.docVar, "var");
    // Status words may be separated by a comma or a blank, and their case does not matter:
    // "ReadOnly, Virtual" here, "obsolete writeonly" on the next line.
    EXPECT_TRUE(a.readOnly && a.isVirtual);
    EXPECT_FALSE(a.obsolete || a.writeOnly);
    EXPECT_EQ(a.id, 405);
    // The path is the object word, a dot and the attribute, all in lower case: Key and KeySystem
    // give key.keysystem.
    EXPECT_EQ(a.path, "key.keysystem");

    // Numbers out of range become 0; an empty object word keeps the line before's.
    const TField& b = *fields.item(2);
    EXPECT_EQ(b.cls, 0);
    EXPECT_EQ(b.refClass, 0);
    // 70000 is above the 16-bit maximum of 65535. It must become 0; merely cut to 16 bits it would
    // turn into 4464, a plausible but wrong ID.
    EXPECT_EQ(b.id, 0);
    EXPECT_TRUE(b.obsolete && b.writeOnly);
    EXPECT_EQ(b.path, "key.name");

    // "-" clears the object word: no path, and the next line without a word has none either.
    EXPECT_TRUE(fields.item(3)->path.isEmpty());
    // The cell does contain "name", but without an object word the attribute is dropped along with
    // the path. The other columns are still read, hence the ID 12.
    EXPECT_TRUE(fields.item(3)->attribute.isEmpty());
    EXPECT_EQ(fields.item(3)->id, 12);
    // An unknown status word such as "something" sets no flag and does not reject the line.
    EXPECT_FALSE(fields.item(3)->obsolete || fields.item(3)->readOnly);
    EXPECT_TRUE(fields.item(4)->path.isEmpty());
    EXPECT_EQ(fields.item(5)->path, "house.name");
}

TEST(FieldsCsv, SearchesFindTheFirstMatchFromEntryOne) {
    TFields fields;
    ASSERT_EQ(fields.parse(kHead + "5\t\t\tName\tn\t\t\t\t0\tperson\tname\n"
                                   "5\t\t\tName2\tN\t\t\t\t9\t\tname\n"
                                   "4\t\t\tBestand\t(cnt)\t\t\t\t9\tkey\tinstock\n"),
              TFieldsParse::ok);
    EXPECT_EQ(fields.findById(0), fields.item(1)); // the placeholder is never found
    // Entries 2 and 3 both have ID 9; the earlier one wins.
    EXPECT_EQ(fields.findById(9), fields.item(2));
    EXPECT_EQ(fields.findById(77), nullptr);
    EXPECT_EQ(fields.findByPath("person.name"), fields.item(1));
    // The placeholder's path is empty too, so an empty search text must not end up at entry 0.
    EXPECT_EQ(fields.findByPath(""), nullptr);
    EXPECT_EQ(fields.findByClassAndAttribute(5, "name"), fields.item(1));
    EXPECT_EQ(fields.findByClassAndAttribute(4, "name"), nullptr);
    // Case is ignored and the first match wins, so "N" yields entry 1 with "n" although entry 2 is
    // spelled exactly "N".
    EXPECT_EQ(fields.findByClassAndDbField(5, "N"), fields.item(1));
    // The parentheses around a DB field may be left out of the search: CNT finds (cnt).
    EXPECT_EQ(fields.findByClassAndDbField(4, "CNT"), fields.item(3));
    EXPECT_EQ(fields.findByClassAndDbField(4, "(cnt)"), fields.item(3));
    EXPECT_EQ(fields.findByClassAndDbField(5, "cnt"), nullptr);
}

TEST(FieldsCsv, ListingLeavesOutFlaggedDefinitions) {
    TFields fields;
    ASSERT_EQ(fields.parse(kHead + "5\t\t\tA\tn\n5\t\t\tB\tx\t\t\tobsolete\n5\t\t\tC\tx\t\t\twriteonly\n"
                                   "5\t\t\tD\tx\t\t\tvirtual\n5\t\t\tE\tx\t\t\treadonly\n4\t\t\tF\tn\n"),
              TFieldsParse::ok);
    struct Case {
        int cls;
        bool obs, wo, virt, ro;
        int32_t expected;
    };
    // Class 0 stands for all classes. With no flag set it lists A and F, which makes 2; with all
    // flags set it lists the six data lines, and the placeholder stays out although it is flagged
    // itself. Class 5 gives A alone, then A and B once obsolete ones are admitted.
    const Case cases[] = {{5, false, false, false, false, 1}, {5, true, false, false, false, 2},
                          {5, true, true, true, true, 5},     {0, false, false, false, false, 2},
                          {0, true, true, true, true, 6},     {4, true, true, true, true, 1}};
    for (const Case& c : cases) {
        TStringList list;
        EXPECT_EQ(fields.listFieldNames(c.cls, c.obs, c.wo, c.virt, c.ro, list), c.expected) << c.cls;
        EXPECT_EQ(list.count(), c.expected);
    }
}

TEST(FieldsCsv, TextIsDecodedByItsMark) {
    EXPECT_EQ(fieldsTextToUtf8("\xEF\xBB\xBFK\xC3\xA4"), QByteArray("K\xC3\xA4"));
    EXPECT_EQ(fieldsTextToUtf8("K\xE4"), QByteArray("K\xC3\xA4")); // Windows-1252
    // The length is passed explicitly because UTF-16 text contains zero bytes; without it the
    // array would end at the first one. FF FE marks little-endian, FE FF in the next line
    // big-endian.
    EXPECT_EQ(fieldsTextToUtf8(QByteArray("\xFF\xFEK\x00\xE4\x00", 6)), QByteArray("K\xC3\xA4"));
    EXPECT_EQ(fieldsTextToUtf8(QByteArray("\xFE\xFF\x00K\x00\xE4", 6)), QByteArray("K\xC3\xA4"));
}

TEST(FieldsCsv, ShippedTableIsWellFormed) {
    TFields fields;
    ASSERT_EQ(fields.parse(shippedTable()), TFieldsParse::ok);
    ASSERT_GT(fields.count(), 50);
    QSet<uint16_t> ids;
    QSet<QByteArray> paths;
    for (int32_t i = 1; i < fields.count(); ++i) {
        const TField& d = *fields.item(i);
        SCOPED_TRACE(d.name.toStdString());
        EXPECT_GT(d.cls, 0);
        EXPECT_GT(d.id, 0);
        // findById() returns the first match, so a second definition with the same ID could not be
        // reached through it. The same holds for paths and findByPath() below.
        EXPECT_FALSE(ids.contains(d.id)) << d.id;
        ids.insert(d.id);
        if (!d.path.isEmpty()) {
            EXPECT_FALSE(paths.contains(d.path)) << d.path.constData();
            paths.insert(d.path);
            // The object word must name the class given in the Class column; class 14 is exempt
            // from this.
            EXPECT_EQ(classOfWord(QString::fromUtf8(d.objectWord)) == d.cls || d.cls == 14, true);
        }
        // This field takes its value from a linked record, so the class to look for has to be
        // given.
        if (d.dbField == "(LonelyRef)") {
            EXPECT_GT(d.refClass, 0);
        }
    }
    // Every path the default record tables ask for is defined.
    for (const char* p : {"person.name", "person.dept", "person.number", "person.address", "person.phone",
                          "person.email", "person.remark", "person.extid", "person.ownsitems", "key.name",
                          "key.lockid", "key.area", "key.keysystem", "key.level", "key.instock", "key.total",
                          "key.remark", "door.name", "door.house", "door.floor", "door.roomno", "door.room",
                          "door.lock", "door.remark", "lock.name", "lock.keysystem", "lock.lockid", "lock.type",
                          "lock.pos", "lock.length", "lock.total", "lock.remark"})
        EXPECT_NE(fields.findByPath(p), nullptr) << p;
}

// Singular, plural, case and surrounding blanks make no difference, and several words may share a
// class, such as issue, handover and transfers for 15. Unknown words give 0. That includes "item",
// although field expressions accept it as a prefix for the record itself.
TEST(FieldsCsv, ClassWords) {
    const std::pair<const char*, int> cases[] = {
        {"key", 4},        {"keys", 4},       {"Keys", 4},     {" KEY ", 4},   {"cyl", 6},  {"cylinders", 6},
        {"lock", 6},       {"locks", 6},      {"door", 3},     {"house", 2},   {"houses", 2}, {"depot", 8},
        {"person", 5},     {"persons", 5},    {"user", 1},     {"issue", 15},  {"issued", 15}, {"handover", 15},
        {"transfers", 15}, {"keysystem", 9}, {"lockgroup", 7}, {"s", 0},       {"", 0},     {"name", 0},
        {"building", 0},   {"item", 0},
    };
    for (const auto& [word, cls] : cases) EXPECT_EQ(classOfWord(QString::fromUtf8(word)), cls) << word;
}

// ---------------------------------------------------------------------------------------------
// Values of records

// Loading the table from the program folder: a file of fewer than two lines loads nothing and
// says nothing; one without byte-order mark loads and the user is told; one with it loads
// quietly.
class FieldsFile : public DomainFixture {};

TEST_F(FieldsFile, ATooShortFileLoadsNothingSilentlyAndOneWithoutMarkIsToldOnce) {
    ScopedPgmSet keep;
    // Both folders point to the fixture's folder, so that the file written below is the one
    // loaded.
    PgmSet().ExeFolder = PgmSet().PgmFolder = dir.path() + QLatin1Char('/');
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("System")));
    const QByteArray table = shippedTable();
    ASSERT_FALSE(table.isEmpty());
    struct Case {
        const char* what;
        QByteArray bytes;
        bool loads;
        bool told;
    };
    // shippedTable() returns its text without a mark, so the plain bytes serve as the unmarked
    // file and the mark is put in front by hand for the last case.
    const Case cases[] = {
        {"header only", QByteArray("\xEF\xBB\xBF") + kHead, false, false},
        {"without mark", table, true, true},
        {"with mark", QByteArray("\xEF\xBB\xBF") + table, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile f(dir.filePath(QStringLiteral("System/Fields.csv")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.bytes);
        f.close();
        // Drops what the previous case loaded; otherwise the count checked below could come from
        // an earlier file.
        resetFieldDefinitions();
        // Messages pile up over the cases, so the check compares with the number before loading.
        const size_t before = shown.requests.size();
        EXPECT_EQ(fieldDefinitions().loadFieldsCsv(false), c.loads);
        EXPECT_EQ(shown.requests.size(), before + (c.told ? 1 : 0));
        if (c.told) {
            EXPECT_EQ(lastMessage(), QStringLiteral("Fields.csv without BOM"));
        }
        EXPECT_EQ(fieldDefinitions().count() >= 2, c.loads);
    }
    resetFieldDefinitions();
}

// Records for the value tests. The door is linked to the house and the cylinder, the key to the
// cylinder, and the person to the house and the key. Key and door have no direct link: a path such
// as key.door has to pass through the cylinder.
class FieldValues : public DomainFixture {
protected:
    void SetUp() override {
        DomainFixture::SetUp();
        // Parsing the text directly avoids the file and the message about a missing mark. If this
        // assertion fails, the test body does not run.
        ASSERT_EQ(fieldDefinitions().parse(shippedTable()), TFieldsParse::ok);
        house = item(2, {{"n", "Werk Nord"}, {"Adr", "Hafenweg 3"}});
        door = item(3, {{"n", "Lager"}, {"romn", "1.07"}, {"flr", "EG"}});
        cylinder = item(6, {{"n", "Z-17"}, {"k603", "Z17"}, {"len", "30/35"}});
        key = item(4, {{"n", "S-4"}, {"k603", "S4"}, {"kt", "2"}, {"total", "5"}, {"cnt", "3"}});
        person = item(5, {{"n", "Berg, Ida"}, {"Abt", "Technik"}, {"Nr", "0815"}, {"r", "erste\n\n zweite "}});
        link(door, house);
        link(door, cylinder);
        link(key, cylinder);
        link(person, house);
        link(person, key);
    }
    void TearDown() override {
        resetFieldDefinitions();
        DomainFixture::TearDown();
    }

public:
    // Public because the case tables below form pointers such as &FieldValues::person inside
    // classes derived from this one, which C++ refuses for protected members.
    int64_t house = 0, door = 0, cylinder = 0, key = 0, person = 0;
};

TEST_F(FieldValues, ComputedAndStoredFields) {
    struct Case {
        const char* dbField;
        int linkClass;
        QString expected;
    };
    // A name in parentheses can ask for a computed value: (r) joins the remark's lines and blanks
    // into "erste zweite". (DbID) is case-sensitive, so (dbid) gives nothing. (LonelyRef) with
    // class 6 stays empty, because the person reaches the cylinder only by way of the key.
    const Case cases[] = {
        {"n", 0, QStringLiteral("Berg, Ida")},
        {"Abt", 0, QStringLiteral("Technik")},
        {"missing", 0, QString()},
        {"(r)", 0, QStringLiteral("erste zweite")},
        {"(DbID)", 0, QString::number(0)}, // replaced below by the record ID
        {"(dbid)", 0, QString()},
        {"(LonelyRef)", 2, QStringLiteral("Werk Nord")},
        {"(LonelyRef)", 6, QString()},
        {"(OwnsItems)", 0, QStringLiteral("S-4")},
        {"(unknown)", 0, QString()},
        {"", 0, QString()},
    };
    for (const Case& c : cases) {
        const QString expected = QByteArray(c.dbField) == "(DbID)" ? QString::number(person) : c.expected;
        EXPECT_EQ(fieldValueOfItem(person, c.dbField, c.linkClass), expected) << c.dbField;
    }
    EXPECT_EQ(fieldValueOfItem(0, "n", 0), QString());
    EXPECT_EQ(fieldValueOfItem(key, "(total)", 0), QStringLiteral("5"));
    EXPECT_EQ(fieldValueOfItem(key, "(n12)", 0), QStringLiteral("S-4"));
}

TEST_F(FieldValues, ExpressionsAndPaths) {
    struct Case {
        const char* expression;
        // Pointer to one of the fixture's record members; the loop reads the ID from the running
        // test through this->*.
        int64_t FieldValues::*record;
        QString expected;
    };
    // A path ending in a class word gives that record's display name, and further words follow the
    // links: door.lock.lockid goes from the door to its cylinder and reads Z17. Without a context,
    // person.name asked of the key stays empty even though a person is linked to it.
    const Case cases[] = {
        {"person.name", &FieldValues::person, QStringLiteral("Berg, Ida")},
        {"item.name", &FieldValues::person, QStringLiteral("Berg, Ida")},
        {".name", &FieldValues::person, QStringLiteral("Berg, Ida")},
        {"Person.Dept", &FieldValues::person, QStringLiteral("Technik")},
        {"name", &FieldValues::person, QStringLiteral("Berg, Ida")},
        {"person.house", &FieldValues::person, QStringLiteral("Werk Nord")},
        {"person.house.address", &FieldValues::person, QStringLiteral("Hafenweg 3")},
        {"door.lock.lockid", &FieldValues::door, QStringLiteral("Z17")},
        {"door.lock.length", &FieldValues::door, QStringLiteral("30/35")},
        {"door.lock", &FieldValues::door, QStringLiteral("Z-17")},
        {"door.house", &FieldValues::door, QStringLiteral("Werk Nord")},
        {"door", &FieldValues::door, QStringLiteral("Lager")}, // the record itself: its display name
        {"key.lockid", &FieldValues::key, QStringLiteral("S4")},
        {"key.door.roomno", &FieldValues::key, QStringLiteral("1.07")},
        {"key.door", &FieldValues::key, QStringLiteral("Lager")},
        {"key.house.name", &FieldValues::key, QStringLiteral("Werk Nord")},
        {"key.door.house.name", &FieldValues::key, QStringLiteral("Werk Nord")},
        {"person.name", &FieldValues::key, QString()}, // another class and no context
        {"key.nothing", &FieldValues::key, QString()},
        {"", &FieldValues::key, QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(resolveFieldExpression(QString::fromUtf8(c.expression), this->*c.record, nullptr), c.expected)
            << c.expression;
}

TEST_F(FieldValues, ContextItemsServeOtherClasses) {
    TContextItems context;
    context.set(5, person);
    context.set(3, door);
    // The key is not a person, so the value comes from the record the context holds for class 5.
    // Nothing is set for depots, so depot.name below stays empty.
    EXPECT_EQ(resolveFieldExpression(QStringLiteral("person.number"), key, &context), QStringLiteral("0815"));
    EXPECT_EQ(resolveFieldExpression(QStringLiteral("key.door.floor"), key, &context), QStringLiteral("EG"));
    EXPECT_EQ(resolveFieldExpression(QStringLiteral("depot.name"), key, &context), QString());
    const TField* number = fieldDefinitions().findByPath("person.number");
    ASSERT_NE(number, nullptr);
    // Values are text: the leading zero of 0815 must survive.
    EXPECT_EQ(number->valueOf(person), QStringLiteral("0815"));
}

TEST_F(FieldValues, CaptionsUseTheClassWordForNames) {
    const TField* name = fieldDefinitions().findByPath("key.name");
    const TField* lockid = fieldDefinitions().findByPath("key.lockid");
    ASSERT_TRUE(name && lockid);
    EXPECT_FALSE(fieldCaption(name, false).isEmpty());
    // Only the difference is checked for the name field, not its wording; the flag must change the
    // caption.
    EXPECT_NE(fieldCaption(name, false), fieldCaption(name, true));
    EXPECT_EQ(fieldCaption(lockid, false), QStringLiteral("Schließung"));
    EXPECT_EQ(fieldCaption(nullptr, false), QString());
}

} // namespace
} // namespace clavora::test
