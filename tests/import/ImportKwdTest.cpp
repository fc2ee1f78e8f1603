// KWD files: the delimiter the header declares, quoting, field numbers, the code page rule, the
// derivations (closings, key kinds, names, digits, features), and the import run: groups,
// cylinders with doors and buildings, merged key lines, links, bookings and the journal,
// notices shown once, and a second import that makes no duplicates.
#include "import/ImportKwdUnit.h"

#include "PlanImportFixture.h"
#include "import/BookingUnit.h"
#include "database/TimeBackUnit.h"
#include "domain/UnitCV100Vocabulary.h"
#include "foundation/LngUnit.h"
#include "support/FolderDigest.h"
#include "support/LngTestSupport.h"
#include "support/RandomBytes.h"
#include "support/domain/RecordingToolProgress.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTableWidget>

#include <algorithm>

namespace clavora::test {
namespace {

TKwdTextLines linesOf(const char* name) {
    const std::optional<TKwdTextLines> lines =
        loadKwdFileLines(fixturePath(QStringLiteral("import/") + QLatin1String(name)));
    EXPECT_TRUE(lines.has_value()) << name;
    return lines.value_or(TKwdTextLines());
}

TKwdTable tableOf(const TKwdTextLines& lines) {
    TKwdTable table;
    EXPECT_TRUE(table.parseKwdLines(lines));
    return table;
}

class KwdTable : public PlanImportFixture {};

TEST_F(KwdTable, CommaAndSemicolonFilesGiveEqualTables) {
    // The comma file is Windows-1252, the semicolon file UTF-8: both read the same text.
    const TKwdTable comma = tableOf(linesOf("plan-comma.kwd"));
    const TKwdTable semicolon = tableOf(linesOf("plan-semicolon.kwd"));
    EXPECT_EQ(comma.delimiter(), QChar(u','));
    EXPECT_EQ(semicolon.delimiter(), QChar(u';'));
    ASSERT_EQ(comma.lines().size(), semicolon.lines().size());
    for (size_t i = 0; i < comma.lines().size(); ++i) {
        EXPECT_EQ(comma.lines()[i].kind, semicolon.lines()[i].kind) << i;
        EXPECT_EQ(comma.lines()[i].fields, semicolon.lines()[i].fields) << i;
    }
    const TKwdLine& door = comma.lines()[9];
    ASSERT_EQ(door.kind, QChar(u'D'));
    EXPECT_EQ(door.base(), 200);
    EXPECT_EQ(TKwdTable::GetKwdField(door, 201), QStringLiteral("T\u00FCr 1"));
    EXPECT_EQ(TKwdTable::GetKwdField(door, 206), QStringLiteral("L=30/35, OF=MS"))
        << "a quoted delimiter stays";
    EXPECT_EQ(TKwdTable::GetKwdField(door, 218), QStringLiteral("HB"));
    EXPECT_EQ(TKwdTable::GetKwdField(door, 259), QString());
    EXPECT_TRUE(shown.requests.empty());
    EXPECT_EQ(TKwdTable::GetKwdField(door, 260), QString());
    EXPECT_EQ(lastMessage(), QStringLiteral("internal Error in GetKwdField-Method"));
}

TEST_F(KwdTable, WithoutADeclaringHeaderThereIsNoTable) {
    for (const QStringList& lines :
         {QStringList{QStringLiteral("L;x;y;z")}, QStringList{QStringLiteral("O;KDW;2015")},
          QStringList{QStringLiteral("X;KWD;2015")},
          QStringList{QStringLiteral("O\u20ACKWD\u20AC2015"), QStringLiteral("O;KWD;2015")}, QStringList()}) {
        TKwdTable table;
        EXPECT_FALSE(table.parseKwdLines(lines)) << lines.join(u'|').toStdString();
        EXPECT_TRUE(table.lines().empty());
    }
    // The first header decides; blanks and control characters around lines are trimmed.
    const TKwdTable table = tableOf({QStringLiteral("  O|KWD|1 "), QStringLiteral("O;KWD;2"), QString(),
                                     QStringLiteral("\tK|'a|b'|c\t")});
    ASSERT_EQ(table.lines().size(), 4u);
    EXPECT_TRUE(table.lines()[2].kind.isNull());
    EXPECT_EQ(table.lines()[3].fields[1], QStringLiteral("a|b"));
    EXPECT_EQ(table.lines()[3].fields[2], QStringLiteral("c"));
}

// Blank lines stay entries of their own (an entry's index is its line in the file), a line
// keeps only the fields it has, any first character is a line's kind, and a file that goes on
// with binary junk after its header is refused, naming the first bad line.
TEST_F(KwdTable, BlankLinesShortLinesAndJunk) {
    const std::optional<TKwdTextLines> blank =
        loadKwdFileLines(fixturePath(QStringLiteral("import/hostile/kwd_200k_empty_lines.kwd")));
    ASSERT_TRUE(blank.has_value());
    ASSERT_EQ(blank->size(), 200001) << "the header and every blank line";
    EXPECT_EQ(tableOf(*blank).lines().size(), 200001u);

    // CR LF, LF and CR each end one line; the break at the end starts none.
    const TKwdTable shortLines = tableOf(kwdTextLines("O;KWD\r\n\r\n  \r\nK;a\nD\rK;;;b;;;\r\n"));
    ASSERT_EQ(shortLines.lines().size(), 6u);
    for (const size_t blankLine : {1u, 2u}) {
        EXPECT_TRUE(shortLines.lines()[blankLine].kind.isNull()) << blankLine;
        EXPECT_EQ(shortLines.lines()[blankLine].lineNumber, static_cast<int32_t>(blankLine));
    }
    EXPECT_EQ(shortLines.lines()[3].fields.size(), 2) << "the kind and a";
    EXPECT_EQ(shortLines.lines()[4].fields.size(), 1);
    EXPECT_EQ(shortLines.lines()[5].lineNumber, 5);
    EXPECT_EQ(shortLines.lines()[5].fields.size(), 4) << "trailing empty fields are not kept";
    EXPECT_EQ(TKwdTable::GetKwdField(shortLines.lines()[5], 303), QStringLiteral("b"));
    EXPECT_EQ(TKwdTable::GetKwdField(shortLines.lines()[5], 359), QString());

    const TKwdTable oddKinds = tableOf(kwdTextLines("O;KWD\nk;a\nKa;b\n"));
    ASSERT_EQ(oddKinds.lines().size(), 3u);
    EXPECT_EQ(oddKinds.lines()[1].kind, QChar(u'k'));
    EXPECT_EQ(oddKinds.lines()[2].kind, QChar(u'K'));
    EXPECT_EQ(oddKinds.lines()[2].fields[1], QStringLiteral("b")) << "the kind's field is cut off";

    const struct {
        const char* name;
        QByteArray bytes;
        qsizetype badLine;
    } refused[] = {
        {"binary junk after the header", "O;KWD;2015\r\nK;a\r\n\x8f\x03\xfe\x01zz\r\n", 2},
        {"a control character in a line",
         QByteArray("O;KWD\nK;a\x01"
                    "b\n",
                    13),
         1},
        {"a NUL in a line", QByteArray("O;KWD\nK;a\0b\n", 13), 1},
        {"junk after a blank line", "O;KWD\n\nK;a\x02z\n", 2},
        // Control characters at both ends of a line hide no junk between them.
        {"junk between control characters",
         QByteArray("O;KWD\nK;T\xC3\xBCr\n\0\x01\x02\xff\xfe garbage \a\b\nK;b\n", 34), 2},
        {"a control character ending a line", "O;KWD\nK;a\x07\nK;b\n", 1},
        {"a line of control characters only", "O;KWD\n\x01\x02\nK;a\n", 1},
        {"a control character in the header", "O;KWD;2015\x08\nK;a\n", 0},
        {"an end-of-file mark before further lines", "O;KWD\nK;a\x1A\nK;b\n", 1},
    };
    for (const auto& c : refused) {
        TKwdTable table;
        EXPECT_FALSE(table.parseKwdLines(kwdTextLines(c.bytes))) << c.name;
        EXPECT_TRUE(table.lines().empty()) << c.name;
        EXPECT_EQ(table.badLine(), c.badLine) << c.name;
    }
    // Blanks and tabs make a line blank; end-of-file marks (Ctrl-Z) at the very end of the text,
    // after the last line or its break, are no junk.
    for (const QByteArray& taken : {QByteArray("O;KWD\n \t \nK;a\tb\n"), QByteArray("O;KWD\nK;a\r\n\x1A"),
                                    QByteArray("O;KWD\nK;a\x1A\x1A \t")}) {
        TKwdTable table;
        EXPECT_TRUE(table.parseKwdLines(kwdTextLines(taken))) << taken.toHex(' ').toStdString();
        EXPECT_EQ(kwdRefusedPrefix(taken), -1) << taken.toHex(' ').toStdString();
    }
    // Lines before the header are not records and are not judged.
    TKwdTable before;
    EXPECT_TRUE(before.parseKwdLines(kwdTextLines("exported by x\x01\nO;KWD\nK;a\n")));
    EXPECT_EQ(before.badLine(), -1);

    // More lines than the bound: the file is not read.
    QTemporaryDir dir;
    const QString many = dir.filePath(QStringLiteral("many.kwd"));
    QFile f(many);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("O;KWD\n" + QByteArray("K\n").repeated(kMaxKwdLines));
    f.close();
    EXPECT_FALSE(loadKwdFileLines(many).has_value());
}

// The file's bytes are judged before they are decoded, as the table judges the decoded lines:
// a file the table refuses is read only up to the line it refuses (the table names the same
// line), one it takes reads whole.
// Each line's text stands between its breaks, whichever break ends the line before it.
TEST_F(KwdTable, LinesAreCutBetweenTheirBreaks) {
    const struct {
        QByteArray bytes;
        QStringList lines;
    } cases[] = {
        {"a\r\n\r\nb\rc\nd", {"a", "", "b", "c", "d"}},
        {"\r\r\n\n\rx\r\n", {"", "", "", "", "x"}},
        {"\n\r\nyz", {"", "", "yz"}},
        {"", {}},
    };
    for (const auto& c : cases) {
        const TKwdTextLines lines = kwdTextLines(c.bytes);
        ASSERT_EQ(lines.size(), c.lines.size()) << c.bytes.toHex(' ').toStdString();
        for (qsizetype i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i], c.lines[i]) << i;
    }
    const TKwdTextLines listed{QStringLiteral("O;KWD"), QString(), QStringLiteral("K;\u00e4\r")};
    ASSERT_EQ(listed.size(), 3);
    EXPECT_EQ(listed[0], QStringLiteral("O;KWD"));
    EXPECT_EQ(listed[1], QString());
    EXPECT_EQ(listed[2], QStringLiteral("K;\u00e4\r")) << "a listed line is kept as it stands";
}

TEST_F(KwdTable, AFileTheTableRefusesIsRefusedOnItsBytes) {
    const QByteArray junk = test::randomBytes(64 * 1024, 88172645u);
    // Junk without a line that could begin a header.
    const QByteArray junkWithoutO = QByteArray(junk).replace('O', 'x');
    const struct {
        const char* name;
        QByteArray bytes;
        bool onBytes; // refused before decoding: read up to the refused line only
    } cases[] = {
        {"a plan", "O;KWD;2015\r\nK;Schl\xFCssel\r\n \r\n\tD;a\r\n\x1A", false},
        {"junk between control characters in a plan in UTF-8",
         QByteArray("O;KWD;2015\r\nK;Schl\xC3\xBCssel\r\n\0\x01\x02\xff\xfe garbage \a\b\r\nD;T\xC3\xBCr\r\n", 52),
         true},
        {"a plan in UTF-8", "O;KWD;2015\r\nK;Schl\xC3\xBCssel\r\n", false},
        {"junk before the header", "exported\x01by x\nO;KWD\nK;a\n", false},
        {"binary junk after the header", "O;KWD;2015\r\n" + junk, true},
        {"binary junk without a header", junkWithoutO, true},
        {"no header", "K;a\r\nD;b\r\n", true},
        {"a control character in a line", QByteArray("O;KWD\nK;a\x01" "b\n"), true},
        {"a lower-case kind, taken as a kind of its own", "O;KWD\nk;a\nK;b\n", false},
        {"a header with a delimiter beyond ASCII", "O\xE4KWD\xE4" "2015\nK\xE4" "a\n", false},
    };
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("plan.kwd"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(test::writeAll(file, c.bytes));
        const std::optional<TKwdTextLines> lines = loadKwdFileLines(file);
        ASSERT_TRUE(lines.has_value());
        TKwdTable decoded;
        const bool taken = decoded.parseKwdLines(kwdTextLines(c.bytes));
        TKwdTable loaded;
        EXPECT_EQ(loaded.parseKwdLines(*lines), taken);
        EXPECT_EQ(loaded.badLine(), decoded.badLine());
        const qsizetype whole = kwdTextLines(c.bytes).size();
        if (c.onBytes) {
            EXPECT_EQ(lines->size(), decoded.badLine() + 1) << "up to the refused line, of " << whole;
        } else {
            EXPECT_EQ(lines->size(), whole);
        }
    }
}

// The table and the judgement on the bytes take the same lines as a header: a delimiter that is
// a control character (but TAB) declares none, whichever of the two looks at it.
TEST_F(KwdTable, BothChecksAgreeOnTheHeader) {
    const struct {
        QByteArray header;
        QChar delimiter; // null: no header
    } cases[] = {
        {"O;KWD", u';'},
        {"O\tKWD", u'\t'},
        {QByteArray("O\0KWD", 5), QChar()},
        {"O\x01KWD", QChar()},
        {"O\x1FKWD", QChar()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.header.toHex(' ').toStdString());
        for (const QByteArray& rest : {QByteArray("\nK;a\n"), QByteArray("\nK;a\nK;\x02" "b\n")}) {
            const QByteArray bytes = c.header + rest;
            TKwdTable table;
            const bool taken = table.parseKwdLines(kwdTextLines(bytes));
            EXPECT_EQ(table.delimiter(), taken ? c.delimiter : QChar());
            const qsizetype prefix = kwdRefusedPrefix(bytes);
            if (c.delimiter.isNull()) {
                EXPECT_FALSE(taken);
                EXPECT_EQ(prefix, 0) << "no header";
                EXPECT_EQ(table.badLine(), -1);
            } else if (rest.contains('\x02')) {
                EXPECT_FALSE(taken);
                EXPECT_EQ(prefix, bytes.size()) << "refused at the junk line, its break kept";
                EXPECT_EQ(table.badLine(), 2);
            } else {
                EXPECT_TRUE(taken);
                EXPECT_EQ(prefix, -1);
            }
        }
    }
    // A header line that declares none does not hide a later one.
    TKwdTable table;
    const QByteArray later = QByteArray("O\0KWD\nO,KWD\nK,a\n", 16);
    EXPECT_TRUE(table.parseKwdLines(kwdTextLines(later)));
    EXPECT_EQ(table.delimiter(), QChar(u','));
    EXPECT_EQ(kwdRefusedPrefix(later), -1);
}

// A field opens a quote only where the quote closes before the delimiter or the line's end: an
// apostrophe that never closes is text ("'t Hof"), a double quote that never closes leaves the
// line open. A doubled quote is a quote inside the field, at its end too.
TEST_F(KwdTable, QuotesCloseBeforeTheDelimiterDoubledQuotesAreText) {
    const struct {
        const char* line;
        QStringList fields; // 301, 302, 303
        int openField;      // the place of the field left open, 0 for none
    } cases[] = {
        {"K;'t Hof;x", {"'t Hof", "x", ""}, 0},
        {"K;'t Hof", {"'t Hof", "", ""}, 0},
        {"K;O'Neil;'t;x", {"O'Neil", "'t", "x"}, 0},
        {"K;'a;b';c", {"a;b", "c", ""}, 0},
        {"K;'it''s';c", {"it's", "c", ""}, 0},
        {"K;\"Tor \"\"Nord\"\"\";x", {"Tor \"Nord\"", "x", ""}, 0},
        {"K;\"\";x;\"\"", {"", "x", ""}, 0},
        {"K;x;\"Nord\"\";y", {}, 2},
        {"K;x;\"Nord\"\"", {}, 2},
        {"K;\"Nord;x", {}, 1},
        {"K;x;y;\"101\"a", {}, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        TKwdTable table;
        ASSERT_TRUE(table.parseKwdLines({QStringLiteral("O;KWD"), QString::fromUtf8(c.line)}));
        EXPECT_EQ(table.openQuote().line, c.openField ? 1 : -1);
        EXPECT_EQ(table.openQuote().field, c.openField);
        if (c.openField) continue;
        const TKwdLine& key = table.lines()[1];
        EXPECT_EQ((QStringList{TKwdTable::GetKwdField(key, 301), TKwdTable::GetKwdField(key, 302),
                               TKwdTable::GetKwdField(key, 303)}),
                  c.fields);
    }
}

TEST_F(KwdTable, ClosingsKindsNamesDigitsAndFeatures) {
    const TKwdTable table =
        tableOf({QStringLiteral("O;KWD"), QStringLiteral("C;;;GHS;;;;;;;6"), QStringLiteral("C;;;G1;;;;;;;6"),
                 QStringLiteral("C;I1;;Z;;I"), QStringLiteral("C;M1;;M;;M"), QStringLiteral("E;I1;X"),
                 QStringLiteral("F;I1;M1"), QStringLiteral("D;a;;;;001"), QStringLiteral("D;b;;;;001")});
    QString designation, type;
    ASSERT_TRUE(table.findKwdClosing(QStringLiteral("GHS"), designation, type));
    EXPECT_EQ(type, QStringLiteral("GHS"));
    ASSERT_TRUE(table.findKwdClosing(QStringLiteral("G1"), designation, type));
    EXPECT_EQ(type, QStringLiteral("GS"));
    EXPECT_FALSE(table.findKwdClosing(QStringLiteral("nope"), designation, type));
    EXPECT_EQ(table.findMasterClosing(QStringLiteral("I1")), QStringLiteral("M1"));
    EXPECT_EQ(table.findMasterClosing(QStringLiteral("M1")), QString());
    EXPECT_FALSE(table.kwdPositionsUnique()) << "two cylinder lines at 001";

    // A closing whose record repeats is the first of its lines; the closings pointing at a
    // group stand once however often the group relates to itself.
    const TKwdTable repeated =
        tableOf({QStringLiteral("O;KWD"), QStringLiteral("C;C1;;Z1;;ES"), QStringLiteral("E;G1;C1"),
                 QStringLiteral("A;G1;a;D1;;GS"), QStringLiteral("E;G1;G1"), QStringLiteral("A;G1;b;D2;;GHS"),
                 QStringLiteral("F;C2;G1"), QStringLiteral("E;G1;G1"), QStringLiteral("C;G1;;D3;;M"),
                 QStringLiteral("E;G1;C3")});
    ASSERT_TRUE(repeated.findKwdClosing(QStringLiteral("G1"), designation, type));
    EXPECT_EQ(QStringList({designation, type}), QStringList({QStringLiteral("D1"), QStringLiteral("GS")}));
    QStringList closings;
    repeated.forEachKwdGroupClosing(QStringLiteral("G1"), [&](const QString& c) { closings << c; });
    EXPECT_EQ(closings, QStringList({QStringLiteral("C1"), QStringLiteral("C2"), QStringLiteral("C3")}));
    EXPECT_TRUE(repeated.kwdPositionsUnique());
    // Positions beyond the first sizes of the lookup: one met twice is found wherever it stands.
    QStringList doors = {QStringLiteral("O;KWD")};
    for (int i = 0; i < 100; ++i) doors << QStringLiteral("D;d;;;;%1").arg(i);
    EXPECT_TRUE(tableOf(doors).kwdPositionsUnique());
    doors << QStringLiteral("D;e;;;;57");
    EXPECT_FALSE(tableOf(doors).kwdPositionsUnique());

    const struct {
        const char* type;
        int kind;
    } kinds[] = {{"E", 1}, {"ES", 1}, {"GS", 2}, {"GHS", 5}, {"I", 8}, {"M", 9}, {"ESX", 0}, {"es", 0}, {"", 0}};
    for (const auto& k : kinds) EXPECT_EQ(kwdKeyKind(QLatin1String(k.type)), k.kind) << k.type;

    const struct {
        const char* in;
        const char* out;
    } digits[] = {{"A-0012", "12"}, {"000", "0"}, {"", ""}, {"x", ""}, {"0105", "105"}};
    for (const auto& d : digits) EXPECT_EQ(kwdDigitsOnly(QLatin1String(d.in)), QLatin1String(d.out)) << d.in;

    const TCylinderFeatures a = splitCylinderFeatures(QStringLiteral("L=30, OF=MS"));
    EXPECT_EQ(QStringList({a.length, a.surface, a.type}),
              QStringList({QStringLiteral("30"), QStringLiteral("MS"), QString()}));
    const TCylinderFeatures b = splitCylinderFeatures(QStringLiteral("X, l=30/35,, of=NI ,Y"));
    EXPECT_EQ(QStringList({b.length, b.surface, b.type}),
              QStringList({QStringLiteral("30/35"), QStringLiteral("NI"), QStringLiteral("X,Y")}));

    int counter = 2;
    QString name, second;
    makeKwdCylinderNames(QString(), QString(), QStringLiteral("GS12"), counter, name, second);
    EXPECT_EQ(name, QStringLiteral("Unbenannt3 GS12"));
    makeKwdCylinderNames(QStringLiteral("A"), QStringLiteral("A"), QString(), counter, name, second);
    EXPECT_EQ(QStringList({name, second}), QStringList({QStringLiteral("A"), QString()}));
    makeKwdCylinderNames(QString(), QStringLiteral("B"), QString(), counter, name, second);
    EXPECT_EQ(QStringList({name, second}), QStringList({QStringLiteral("B"), QString()}));
    EXPECT_EQ(counter, 3);
}

class ImportKwd : public PlanImportFixture {
protected:
    QStringList journalShown;
    bool import(const char* name) {
        return importKwdFile(fixture(name), [this](TBookingForm& form) {
            journalShown.clear();
            for (int r = 0; r < form.shownLineCount(); ++r) {
                QStringList cells;
                for (int c = 1; c < 7; ++c) cells << form.shownText(r, c);
                journalShown << cells.join(u'\t');
            }
            return 2;
        });
    }
};

TEST_F(ImportKwd, ThePlanBecomesRecordsLinksCountsAndAJournal) {
    ASSERT_TRUE(import("plan-comma.kwd"));
    const int64_t building = one(rcBuilding, QStringLiteral("Hauptbau"));
    const int64_t group = one(rcGroup, QStringLiteral("G1 Gruppe Nord"));
    EXPECT_EQ(f(group, "k701"), QStringLiteral("G1"));
    const int64_t ks = db().getItemKeySystem(group);
    EXPECT_EQ(keySystemName(ks), QStringLiteral("Anlage Nord"));

    const int64_t door1 = one(rcCylinder, QStringLiteral("T\u00FCr 1"));
    EXPECT_EQ(f(door1, "ccnt"), QStringLiteral("2"));
    EXPECT_EQ(f(door1, "k205"), QStringLiteral("001"));
    EXPECT_EQ(f(door1, "pos"), QStringLiteral("1"));
    EXPECT_EQ(f(door1, "len"), QStringLiteral("30/35"));
    EXPECT_EQ(f(door1, "ofl"), QStringLiteral("MS"));
    EXPECT_EQ(f(door1, "k603"), QStringLiteral("Z101"));
    EXPECT_EQ(f(door1, "k605"), QStringLiteral("ES"));
    const int64_t unnamed = one(rcCylinder, QStringLiteral("Unbenannt1 GS1"));
    EXPECT_EQ(db().countLinksOfClass(unnamed, rcDoor), 0) << "a cylinder without names gets no door";
    EXPECT_TRUE(named(rcCylinder, QStringLiteral("Alt")).empty()) << "status 30 is not imported";

    const int64_t door = one(rcDoor, QStringLiteral("EG T\u00FCr 1"));
    EXPECT_TRUE(linked(door, door1));
    EXPECT_TRUE(linked(door, building));
    EXPECT_EQ(db().getItemKeySystem(door), ks) << "a new door carries its key system";
    EXPECT_TRUE(linked(group, door1));
    EXPECT_TRUE(linked(group, one(rcCylinder, QStringLiteral("T\u00FCr 2"))));

    const int64_t keyA = one(rcKey, QStringLiteral("Schl\u00FCssel A"));
    EXPECT_EQ(f(keyA, "total"), QStringLiteral("6")) << "three lines of one key";
    EXPECT_EQ(f(keyA, "cnt"), QStringLiteral("6"));
    EXPECT_EQ(f(keyA, "k304"), QStringLiteral("101;102;")) << "each number stored with its \";\"";
    EXPECT_TRUE(linked(keyA, door1)) << "a key of a single closing opens its cylinders";
    const int64_t groupKey = one(rcKey, QStringLiteral("Gruppenschl\u00FCssel"));
    EXPECT_EQ(f(groupKey, "kt"), QStringLiteral("2"));
    EXPECT_TRUE(linked(groupKey, group));
    EXPECT_FALSE(linked(groupKey, door1)) << "a group's key is linked with the group, not the cylinders";
    EXPECT_TRUE(named(rcKey, QStringLiteral("Gesperrt")).empty());
    EXPECT_TRUE(named(rcKey, QStringLiteral("Fremd")).empty());

    // The notices: the unknown kind once (checking pass only), the orders, the key of an
    // unknown closing once, as a skipped line in the closing box.
    const QStringList m = messages();
    EXPECT_EQ(
        m.count(QStringLiteral("Unbekannte Satzart \"X\" gefunden.\rBitte senden Sie Ihre KWD-Datei zur "
                               "Pr\u00FCfung an TARVO.\rDer Import wird trotzdem fortgesetzt.")),
        1);
    EXPECT_EQ(m.count(QStringLiteral("Auftr\u00E4ge werden nicht importiert")), 1);
    const QString fremd = QStringLiteral("Zeile 19, Feld 317 (Feld 17 nach der Satzart \"K\"): die "
                                         "Schlie\u00DFung \"X9\" von \"Fremd\" steht nicht in der Datei.");
    EXPECT_EQ(std::count_if(m.begin(), m.end(), [&](const QString& box) { return box.contains(fremd); }), 1);
    EXPECT_TRUE(m.last().startsWith(QStringLiteral("Die Datei wurde verarbeitet."))) << m.last().toStdString();
    EXPECT_TRUE(m.last().endsWith(
        QStringLiteral("\r\rEine Zeile der KWD-Datei wurde \u00FCbersprungen:\r") + fremd));

    // The journal, saved and shown.
    const QStringList expected{
        QStringLiteral("Typ\tPosition\tBezeichnung\tNeu\tBuchung\tGesamt"),
        QStringLiteral("Zylinder\t001\tT\u00FCr 1\t2\t+2\t2"),
        QStringLiteral("Zylinder\t002\tT\u00FCr 2\t1\t+1\t1"),
        QStringLiteral("Zylinder\t003\tUnbenannt1 GS1\t3\t+3\t3"),
        QStringLiteral("Schl\u00FCssel\t101;102;\tSchl\u00FCssel A\t6\t+6\t6"), // the numbers as stored
        QStringLiteral("Schl\u00FCssel\t201;\tGruppenschl\u00FCssel\t1\t+1\t1"),
    };
    // The viewer names the classes in the interface's words and a key's numbers without the
    // closing ";"; the file keeps its words (in the interface's language, like its headings)
    // and the stored numbers.
    QStringList expectedShown;
    for (const QString& line : expected) {
        const QString type = line.section(u'\t', 0, 0);
        const QString word = type == QLatin1String("Zylinder")          ? wordCylinder().Text
                             : type == QStringLiteral("Schl\u00FCssel") ? wordKey().Text
                                                                        : type;
        QStringList cells = line.split(u'\t');
        cells[0] = word;
        if (word == wordKey().Text) cells[1] = shownKeyNumbers(cells[1]);
        expectedShown << cells.join(u'\t');
    }
    EXPECT_EQ(journalShown, expectedShown);
    const QStringList files = QDir(importJournalFolder(dir.path())).entryList({QStringLiteral("*.csv")});
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(loadImportJournal(QDir(importJournalFolder(dir.path())).filePath(files[0])), expected);
    EXPECT_EQ(reopen()->getItemField(keyA, "total"), "6");
}

TEST_F(ImportKwd, ASecondImportFindsEverythingAndBooksOnlyChanges) {
    ASSERT_TRUE(import("plan-comma.kwd"));
    const int32_t cylinders = count(rcCylinder), doors = count(rcDoor), keys = count(rcKey),
                  groups = count(rcGroup), buildings = count(rcBuilding);
    const int64_t keyA = one(rcKey, QStringLiteral("Schl\u00FCssel A"));
    db().setItemField(keyA, "total", "4");
    db().setItemField(keyA, "cnt", "3");
    ASSERT_TRUE(db().flushCacheAndSaveDB());

    ASSERT_TRUE(import("plan-semicolon.kwd"));
    EXPECT_EQ(count(rcCylinder), cylinders);
    EXPECT_EQ(count(rcDoor), doors);
    EXPECT_EQ(count(rcKey), keys);
    EXPECT_EQ(count(rcGroup), groups);
    EXPECT_EQ(count(rcBuilding), buildings);
    EXPECT_EQ(f(keyA, "total"), QStringLiteral("6"));
    EXPECT_EQ(f(keyA, "cnt"), QStringLiteral("5")) << "the stock follows the change of the total";
    EXPECT_EQ(journalShown, (QStringList{QStringLiteral("Typ\tPosition\tBezeichnung\tNeu\tBuchung\tGesamt"),
                                         wordKey().Text + QStringLiteral("\t101;102\tSchl\u00FCssel A\t\t+2\t6")}))
        << "the window shows the numbers without the closing \";\"";
}

// The key's lines merged: stored each number followed by ";" (the form keys imported earlier
// have), and so in the journal file; the bookings window shows the numbers without the closing
// ";".
TEST_F(ImportKwd, KeyNumbersAreJoinedOnceEachWhateverTheirOrder) {
    ASSERT_TRUE(import("plan-numbers.kwd"));
    const QStringList files = QDir(importJournalFolder(dir.path())).entryList({QStringLiteral("*.csv")});
    ASSERT_EQ(files.size(), 1);
    const std::optional<QStringList> saved =
        loadImportJournal(QDir(importJournalFolder(dir.path())).filePath(files[0]));
    ASSERT_TRUE(saved.has_value());
    const struct {
        const char* key;
        const char* stored;
        const char* shown;
        const char* total;
    } keys[] = {
        {"S1", "11;1;", "11;1", "2"}, // a number that ends another one is still its own
        {"S2", "1;11;", "1;11", "2"},
        {"S3", "12;2;", "12;2", "3"}, // a repeated number is joined once, its count still added
        {"S4", "1;01;", "1;01", "3"},
        {"S5", ";5;", "5", "2"},      // an empty number first stands as ";"
        {"S6", "5;", "5", "2"},       // after a number, an empty one is already there
        {"S7", ";", "", "2"},         // only empty numbers: one ";"
        {"S8", "7;", "7", "3"},       // one number on several lines
    };
    for (const auto& k : keys) {
        SCOPED_TRACE(k.key);
        const int64_t key = one(rcKey, QLatin1String(k.key));
        EXPECT_EQ(f(key, "k304"), QLatin1String(k.stored));
        EXPECT_EQ(f(key, "total"), QLatin1String(k.total));
        const auto line = [&](const char* numbers) {
            return u'\t' + QLatin1String(numbers) + u'\t' + QLatin1String(k.key) + u'\t' + QLatin1String(k.total) +
                   QStringLiteral("\t+") + QLatin1String(k.total) + u'\t' + QLatin1String(k.total);
        };
        EXPECT_TRUE(saved->contains(QStringLiteral("Schl\u00FCssel") + line(k.stored))) << saved->join(u'\n').toStdString();
        EXPECT_TRUE(journalShown.contains(wordKey().Text + line(k.shown))) << journalShown.join(u'\n').toStdString();
    }
}

TEST_F(ImportKwd, AGroupRelatedToItselfLocksTheClosingsPointingAtIt) {
    ASSERT_TRUE(import("plan-numbers.kwd"));
    const int64_t group = one(rcGroup, QStringLiteral("G2 Gruppe S\u00FCd"));
    const int64_t room1 = one(rcCylinder, QStringLiteral("Raum 1"));
    const int64_t room3 = one(rcCylinder, QStringLiteral("Raum 3"));
    EXPECT_TRUE(linked(group, room3)) << "C3 points at the group";
    EXPECT_FALSE(linked(group, room1));
    const int64_t groupKey = one(rcKey, QStringLiteral("GS"));
    EXPECT_TRUE(linked(groupKey, group));
    EXPECT_FALSE(linked(groupKey, room3));
}

TEST_F(ImportKwd, RecordsWithoutPositionOrIdentifierAreFoundByName) {
    ASSERT_TRUE(import("plan-numbers.kwd"));
    const int64_t group = one(rcGroup, QStringLiteral("G2 Gruppe S\u00FCd"));
    const int64_t room1 = one(rcCylinder, QStringLiteral("Raum 1"));
    const int64_t ks = db().getItemKeySystem(group);
    // The identifier and the position lost: the group is named as its identifier, the cylinder as before.
    ASSERT_TRUE(db().deleteItemField(group, "k701"));
    ASSERT_TRUE(db().setItemField(group, "n", "G2"));
    ASSERT_TRUE(db().deleteItemField(room1, "k205"));
    ASSERT_TRUE(db().flushCacheAndSaveDB());
    const int32_t cylinders = count(rcCylinder), groups = count(rcGroup), keys = count(rcKey);

    ASSERT_TRUE(import("plan-numbers.kwd"));
    EXPECT_EQ(count(rcCylinder), cylinders);
    EXPECT_EQ(count(rcGroup), groups);
    EXPECT_EQ(count(rcKey), keys);
    EXPECT_EQ(f(group, "k701"), QStringLiteral("G2")) << "found by its name, given its identifier";
    EXPECT_EQ(f(room1, "k205"), QStringLiteral("001")) << "found by its name, given its position";
    EXPECT_EQ(db().getItemKeySystem(room1), ks);
    EXPECT_TRUE(linked(one(rcKey, QStringLiteral("GS")), group));
}

TEST_F(ImportKwd, SharedPositionsMakeNewCylindersButNoDuplicateDoors) {
    ASSERT_TRUE(import("plan-shared-position.kwd"));
    EXPECT_EQ(named(rcCylinder, QStringLiteral("Raum 1")).size(), 2u);
    EXPECT_EQ(named(rcDoor, QStringLiteral("Raum 1")).size(), 1u);
    ASSERT_TRUE(import("plan-shared-position.kwd"));
    EXPECT_EQ(named(rcCylinder, QStringLiteral("Raum 1")).size(), 4u)
        << "positions that are not unique are not looked up";
    EXPECT_EQ(named(rcDoor, QStringLiteral("Raum 1")).size(), 1u) << "the door is found by its position";
}

// The building codes and the key system of an import stay for later imports of the program run
// into the same database: a file without "L" and "B" lines goes into the key system of the
// import before it and finds its buildings by their codes.
TEST_F(ImportKwd, LaterFilesKeepTheKeySystemAndBuildingCodesOfEarlierOnes) {
    ASSERT_TRUE(import("plan-semicolon.kwd"));
    const int64_t building = one(rcBuilding, QStringLiteral("Hauptbau"));
    const int64_t ks = db().getItemKeySystem(one(rcGroup, QStringLiteral("G1 Gruppe Nord")));
    const auto later = [this](const char* name, const char* door) {
        QFile file(dir.filePath(QLatin1String(name)));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("O;KWD;2015\r\nC;C5;;Z105;;ES;;;;;1\r\nD;") + door + ";;EG;;0" + door +
                   ";;;;;;;1;;;;;C5;HB\r\n");
        file.close();
        return importKwdFile(file.fileName(), [](TBookingForm&) { return 2; });
    };
    const struct {
        const char* file;
        const char* cylinder;
        bool forget; // a new program run
        bool sameSystemAndBuilding;
    } cases[] = {{"later.kwd", "51", false, true}, {"fresh.kwd", "52", true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        if (c.forget) resetKwdRunMemory();
        ASSERT_TRUE(later(c.file, c.cylinder));
        const int64_t cylinder = one(rcCylinder, QLatin1String(c.cylinder));
        const int64_t door = one(rcDoor, QStringLiteral("EG ") + QLatin1String(c.cylinder));
        EXPECT_TRUE(linked(door, cylinder));
        EXPECT_EQ(db().getItemKeySystem(cylinder) == ks, c.sameSystemAndBuilding);
        EXPECT_EQ(linked(door, building), c.sameSystemAndBuilding);
    }
}

TEST_F(ImportKwd, FilesThatAreNoKwdFilesImportNothing) {
    QFile file(dir.filePath(QStringLiteral("x.kwd")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("L;;;Anlage\r\nK;Schluessel;;;1;;;;;;;;1;;;;;C1\r\n");
    file.close();
    EXPECT_FALSE(importKwdFile(file.fileName()));
    EXPECT_EQ(lastMessage(), ImportKwdUnit::GetText(10));
    EXPECT_EQ(count(rcKey), 0);
    // Junk after the header in a file that also ends without its break: the junk line is named.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("O;KWD;2015\r\nL;;;Anlage\r\nK;a\x01\x02b\r\nK;Schluessel;;;1");
    file.close();
    EXPECT_FALSE(importKwdFile(file.fileName()));
    EXPECT_EQ(lastMessage(), ImportKwdUnit::GetTextFmt(18, QStringLiteral("3")));
    EXPECT_EQ(count(rcKey), 0);
    EXPECT_FALSE(importKwdFile(dir.filePath(QStringLiteral("missing.kwd"))));
    EXPECT_EQ(lastMessage(), QStringLiteral("Ladefehler!\rDer Importvorgang konnte nicht gestartet werden."));
    EXPECT_FALSE(QDir(importJournalFolder(dir.path())).exists());
}

// A file laid out otherwise than the reader reads it: one box names the line and the field the
// import found empty, and says that nothing was imported (in the interface's language); the data
// folder stays as it was.
TEST_F(ImportKwd, AMisshapedFileIsRefusedInOneBoxNamingTheLineAndTheField) {
    ResetGlobalLngEnv();
    ASSERT_NE(LoadLngFile(GlobalLngEnv(), programLanguageFile()), nullptr);
    const struct {
        const char* name;
        QByteArray bytes;
        uint8_t lang;
        QString message;
    } cases[] = {
        {"the key system's name one field early", "O;KWD;2015\r\nL;;Anlage Nord\r\nC;C1;;Z1;;ES;;;;;1\r\n",
         kLangGerman,
         QStringLiteral("Anlage ohne ID: Zeile 2, Feld 103 (Feld 3 nach der Satzart \"L\") ist leer.\r"
                        "Die KWD-Datei wurde nicht importiert.")},
        {"after a blank line, commas", "O,KWD,2015\r\n\r\nL,Anlage Nord\r\n", kLangEnglish,
         QStringLiteral("Key system without ID: line 3, field 103 (field 3 after the record kind \"L\") is "
                        "empty.\rThe KWD file was not imported.")},
        {"a group without identifier and designation",
         "O;KWD;2015\r\nL;;;Anlage Nord\r\nC;G1;;GS1;;GS;;;;;6\r\nA;;;GS1;;GS\r\n", kLangGerman,
         QStringLiteral("Schlie\u00DFgruppe ohne Namen: Zeile 4, Felder 701 und 702 (Feld 1 und 2 nach der "
                        "Satzart \"A\") sind leer.\rDie KWD-Datei wurde nicht importiert.")},
        {"the same in English", "O;KWD;2015\r\nL;;;Anlage Nord\r\nC;G1;;GS1;;GS;;;;;6\r\nA;;;GS1;;GS\r\n",
         kLangEnglish,
         QStringLiteral("Locking group without a name: line 4, fields 701 and 702 (fields 1 and 2 after the "
                        "record kind \"A\") are empty.\rThe KWD file was not imported.")},
    };
    QTemporaryDir outside;
    const QString file = outside.filePath(QStringLiteral("plan.kwd"));
    // The access lock's queue and the reservation list count the pass's turn: no data.
    const QRegularExpression turnFiles(QStringLiteral("\\.wp[fiq]$"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUserLanguage(c.lang, 2);
        GlobalLngEnv()->setLanguage(c.lang, kLangEnglish);
        ASSERT_TRUE(test::writeAll(file, c.bytes));
        ASSERT_TRUE(db().flushCacheAndSaveDB());
        const FolderDigest before = folderDigest(dir.path(), turnFiles);
        const qsizetype shownBefore = messages().size();
        EXPECT_FALSE(importKwdFile(file, [](TBookingForm&) { return 2; }));
        EXPECT_EQ(messages().mid(shownBefore), QStringList{c.message}) << "one box";
        EXPECT_EQ(folderDigest(dir.path(), turnFiles), before)
            << folderDigestDifference(before, folderDigest(dir.path(), turnFiles)).toStdString();
    }
    ResetGlobalLngEnv();
    ReadUserLanguage();
    EXPECT_EQ(count(rcGroup), 0);
}

// A line of text that is no record (its first word begins with a kind letter) is passed over
// and named, once, with its line, in the closing box; the records of the file are named never.
TEST_F(ImportKwd, NoteLinesAreNamed) {
    QFile file(dir.filePath(QStringLiteral("note.kwd")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("O;KWD;2015\r\nL;;;Anlage\r\nC;C1;;Z1;;ES;;;;;1\r\nDies ist eine Notiz zum Plan\r\n"
               "  Kontrolle: Herr Meier\r\nK;Schluessel;;;1;;;;;;;;1;;;;;C1\r\n");
    file.close();
    const qsizetype first = messages().size();
    EXPECT_TRUE(importKwdFile(file.fileName(), [](TBookingForm&) { return 0; }));
    const QStringList boxes = messages().mid(first);
    ASSERT_EQ(boxes.size(), 1) << boxes.join(u'|').toStdString();
    EXPECT_TRUE(boxes[0].endsWith(
        QStringLiteral("\r\r2 Zeilen der KWD-Datei wurden \u00FCbersprungen:\r"
                       "Zeile 4: nach dem ersten Zeichen fehlt das Trennzeichen, die Zeile ist kein Datensatz.\r"
                       "Zeile 5: nach dem ersten Zeichen fehlt das Trennzeichen, die Zeile ist kein Datensatz.")))
        << boxes[0].toStdString();
    EXPECT_EQ(count(rcKey), 1);
    const qsizetype before = messages().size();
    ASSERT_TRUE(import("plan-comma.kwd"));
    for (const QString& m : messages().mid(before))
        EXPECT_FALSE(m.contains(QStringLiteral("Trennzeichen"))) << m.toStdString();
}

// A file that ends inside a line (cut off in a copy or a download) is refused whole: nothing of
// it is written, not even its key system or buildings. Cut: a kind without its delimiter, a
// quoted field without its closing quote.
TEST_F(ImportKwd, AFileCutOffInsideALineIsRefusedWhole) {
    QFile whole(fixturePath(QStringLiteral("import/plan-comma.kwd")));
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray bytes = whole.readAll();
    ASSERT_TRUE(db().flushCacheAndSaveDB());
    const QByteArray before = dbFileBytes();
    for (const qsizetype cut : {bytes.indexOf("K,Schl") + 1, bytes.indexOf("D,,,,,003") + 1,
                                bytes.indexOf("\"L=30") + 4, bytes.indexOf("\"L=30") + 12}) {
        ASSERT_GT(cut, 1);
        ASSERT_LT(cut, bytes.size() - 2);
        QFile file(dir.filePath(QStringLiteral("cut.kwd")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes.left(cut));
        file.close();
        EXPECT_FALSE(importKwdFile(file.fileName(), [](TBookingForm&) { return 2; })) << cut;
        EXPECT_EQ(lastMessage(), ImportKwdUnit::GetText(17)) << cut;
        EXPECT_EQ(dbFileBytes(), before) << cut;
    }
    for (const int cls : {rcKeySystem, rcBuilding, rcCylinder, rcDoor, rcKey, rcGroup})
        EXPECT_EQ(count(cls), 0) << cls;
    // The same lines with their last line break go through.
    QFile file(dir.filePath(QStringLiteral("whole.kwd")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes + "  ");
    file.close();
    EXPECT_TRUE(importKwdFile(file.fileName(), [](TBookingForm&) { return 2; }));
    EXPECT_EQ(count(rcCylinder), 3);
}

// Many programs end a file's last line without a line break: a whole last line is taken, and
// the file imports as it does with the break.
TEST_F(ImportKwd, AWholeLastLineWithoutItsBreakIsTaken) {
    QFile whole(fixturePath(QStringLiteral("import/plan-comma.kwd")));
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    QByteArray bytes = whole.readAll();
    // The keys last, so that the last line is one with siblings of its kind.
    const qsizetype keys = bytes.indexOf("K,Schl");
    const qsizetype others = bytes.indexOf("X,1");
    bytes = bytes.left(keys) + bytes.mid(others) + bytes.mid(keys, others - keys);
    ASSERT_TRUE(bytes.endsWith("X9\r\n"));
    bytes.chop(2);
    QFile file(dir.filePath(QStringLiteral("nobreak.kwd")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    file.close();
    EXPECT_TRUE(importKwdFile(file.fileName(), [](TBookingForm&) { return 2; }));
    EXPECT_FALSE(messages().contains(ImportKwdUnit::GetText(17)));
    EXPECT_EQ(count(rcCylinder), 3);
    const QStringList m = messages();
    EXPECT_EQ(std::count_if(m.begin(), m.end(),
                            [](const QString& box) {
                                return box.contains(QStringLiteral("\"X9\" von \"Fremd\" steht nicht in der Datei."));
                            }),
              1)
        << "the last line is read to its end";
    EXPECT_EQ(named(rcKey, QStringLiteral("Schl\u00FCssel A")).size(), 1u);

    // The table's rule, line by line.
    const struct {
        const char* bytes;
        bool cut;
    } cases[] = {
        {"O;KWD\nK;a;b;c\nK;d;e;f", false},   {"O;KWD\nK;a;b;c\nK;d;e", false},
        {"O;KWD\nK;a;b;c\nS;x", false},       {"O;KWD\nS;a;\"b;c", true},
        {"O;KWD\nS;a;'b;c'", false},           {"O;KWD\nK;a;b;c\nK", true},
        {"O;KWD\nS;a;'t Hof;c", false},        {"O;KWD\nS;a;\"b\"\"", true},
        {"O;KWD\nS;a;\"b\"\"\"", false},
        {"O;KWD\nK;Schl;;;1;;;;;;;;1;;;;;C1", false}, {"O;KWD\nK;Schl;;;1;;;;;;;;1", false},
        {"O;KWD\nL;;;Nord", false},             {"O;KWD\nL;;", false},
        {"O;KWD\nK:a", true},                   {"O;KWD\nD;\"T\u00FCr", true},
        {"O;KWD\n\n", false},                   {"no header", false},
    };
    for (const auto& c : cases) EXPECT_EQ(kwdLastLineCut(kwdTextLines(c.bytes)), c.cut) << c.bytes;
}

// A last line without its break that is whole but short (its writer left trailing empty
// fields off) is imported; one that ends inside a quoted field is cut off and refused whole.
TEST_F(ImportKwd, AShortLastLineIsTakenALineEndingInsideQuotesIsNot) {
    const QByteArray closing = "C,C1,,Z101,,ES,,,,,1\r\nD,T\xFCr 1,,EG,,001,,,,,,,1,,,,,C1\r\n";
    const struct {
        const char* name;
        QByteArray system; // each case its own key system, made when the file is imported
        QByteArray last;
        bool imported;
        int doors;
    } cases[] = {
        {"a key line with its trailing empty fields left off", "Nord", closing + "K,Schl\xFCssel B,,,102,,,,,,,,2", true,
         1},
        {"the file's only door line, short", "S\xFC" "d", "D,T\xFCr 2,,EG,,002", true, 0},
        {"a door line ending inside quotes", "West", closing + "D,T\xFCr 3,,EG,,003,\"L=30/35, OF", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile file(dir.filePath(QStringLiteral("last.kwd")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("O,KWD,2015\r\nL,,,Anlage " + c.system + "\r\n" + c.last);
        file.close();
        const int systemsBefore = count(rcKeySystem);
        const int doorsBefore = count(rcDoor);
        EXPECT_EQ(importKwdFile(file.fileName(), [](TBookingForm&) { return 2; }), c.imported);
        EXPECT_EQ(messages().contains(ImportKwdUnit::GetText(17)), !c.imported);
        EXPECT_EQ(count(rcKeySystem) - systemsBefore, c.imported ? 1 : 0);
        EXPECT_EQ(count(rcDoor) - doorsBefore, c.doors);
    }
    const QStringList m = messages();
    EXPECT_TRUE(std::any_of(m.begin(), m.end(),
                            [](const QString& box) {
                                return box.contains(QStringLiteral(
                                    "Zeile 5, Feld 317 (Feld 17 nach der Satzart \"K\") ist leer: \"Schl\u00FCssel B\""));
                            }))
        << "the short key line is read to its end";
}

// An editor or a copy may end a file with Ctrl-Z: such end marks with nothing but blanks, tabs
// and line breaks after them are no junk, and the file imports whole; text after a Ctrl-Z makes
// it junk, and the file is refused whole, naming the line that holds it.
TEST_F(ImportKwd, EndMarksAreTakenOnlyWithNothingButBlanksAndBreaksAfterThem) {
    // Each case a key system of its own, so that each taken file makes its records anew.
    const auto head = [](int n) {
        return "O;KWD;2015\r\nL;;;Anlage " + QByteArray::number(n) +
               "\r\nC;C1;;Z1;;ES;;;;;1\r\nD;T1;;EG;;001;;;;;;;1;;;;;C1\r\nK;S1;;;1;;;;;;;;1;;;;;C1";
    };
    const QByteArray more = "K;S2;;;2;;;;;;;;1;;;;;C1\r\n";
    const struct {
        const char* name;
        QByteArray tail; // after the last key line's text
        int refusedLine; // the line named (from 1), 0 when the file is taken
    } cases[] = {
        {"a mark, CR LF", "\x1A\r\n", 0},
        {"a mark, LF", "\x1A\n", 0},
        {"a mark, CR", "\x1A\r", 0},
        {"a mark, no break", "\x1A", 0},
        {"a mark on a line of its own", "\r\n\x1A\r\n", 0},
        {"a mark, several breaks", "\x1A\r\n\r\n\n\r", 0},
        {"marks mixed with blanks and tabs", "\x1A \x1A\t\r\n \t\n\x1A \r\n\t", 0},
        {"marks on lines of their own among blank lines", "\r\n\r\n\x1A\r\n  \r\n\x1A\x1A\n", 0},
        {"a mark, a break, a record", "\x1A\r\n" + more, 5},
        {"a mark, text on its line", "\x1Ax\r\n", 5},
        {"a mark, a blank line, text", "\x1A\r\n \r\n\tS\r\n", 5},
        {"a mark on a line of its own, a record", "\r\n\x1A\r\n" + more, 6},
        {"a mark, a control character", "\x1A\r\n\x01\r\n", 5},
        {"a mark after a blank, a break, a record", "\r\n \x1A\n\n" + more, 6},
    };
    QTemporaryDir outside;
    const QString file = outside.filePath(QStringLiteral("plan.kwd"));
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray bytes = head(++n) + c.tail;
        ASSERT_TRUE(test::writeAll(file, bytes));
        const int keysBefore = count(rcKey);
        const int cylindersBefore = count(rcCylinder);
        ASSERT_TRUE(db().flushCacheAndSaveDB());
        const FolderDigest before = folderDigest(dir.path());
        EXPECT_EQ(importKwdFile(file, [](TBookingForm&) { return 2; }), c.refusedLine == 0);
        // The judgement on the bytes and the table's agree, for the whole bytes and for the
        // lines the reader keeps of a file it refuses.
        const std::optional<TKwdTextLines> loaded = loadKwdFileLines(file);
        ASSERT_TRUE(loaded.has_value());
        TKwdTable whole;
        TKwdTable fromFile;
        EXPECT_EQ(whole.parseKwdLines(kwdTextLines(bytes)), c.refusedLine == 0);
        EXPECT_EQ(fromFile.parseKwdLines(*loaded), c.refusedLine == 0);
        EXPECT_EQ(kwdRefusedPrefix(bytes) < 0, c.refusedLine == 0);
        if (c.refusedLine == 0) {
            EXPECT_EQ(count(rcKey) - keysBefore, 1);
            EXPECT_EQ(count(rcCylinder) - cylindersBefore, 1);
            EXPECT_FALSE(messages().contains(ImportKwdUnit::GetText(17)));
        } else {
            EXPECT_EQ(lastMessage(), ImportKwdUnit::GetTextFmt(18, QString::number(c.refusedLine)));
            EXPECT_EQ(whole.badLine(), c.refusedLine - 1);
            EXPECT_EQ(fromFile.badLine(), c.refusedLine - 1);
            EXPECT_EQ(folderDigest(dir.path()), before)
                << folderDigestDifference(before, folderDigest(dir.path())).toStdString();
        }
    }
}

// A line of binary junk among UTF-8 lines: its bytes beyond ASCII would make the whole file read
// as Windows-1252 (every umlaut garbled). The file is refused whole, naming the line, before
// anything is written; without the line the umlauts are kept.
TEST_F(ImportKwd, AJunkLineRefusesTheFileWholeAndKeepsTheUmlautsOfTheRest) {
    const QByteArray head = "O;KWD;2015\r\nL;;;Anlage S\xC3\xBC" "d\r\nB;;Hauptbau;HB\r\nC;C1;;Z1;;ES;;;;;1\r\n";
    const QByteArray junk("\0\x01\x02\xff\xfe garbage \a\b\r\n", 19);
    const QByteArray tail = "D;T\xC3\xBCr S\xC3\xBC" "d;;EG;;001;;;;;;;1;;;;;C1;HB\r\n"
                            "K;Schl\xC3\xBCssel \xC3\x84;;;101;;;;;;;;1;;;;;C1\r\n";
    ASSERT_TRUE(db().flushCacheAndSaveDB());
    const FolderDigest before = folderDigest(dir.path());
    QTemporaryDir outside; // the file lies outside the data folder
    const QString file = outside.filePath(QStringLiteral("plan.kwd"));
    ASSERT_TRUE(test::writeAll(file, head + junk + tail));
    EXPECT_FALSE(importKwdFile(file, [](TBookingForm&) { return 2; }));
    EXPECT_EQ(lastMessage(), ImportKwdUnit::GetTextFmt(18, QStringLiteral("5")));
    EXPECT_EQ(folderDigest(dir.path()), before) << folderDigestDifference(before, folderDigest(dir.path())).toStdString();

    ASSERT_TRUE(test::writeAll(file, head + tail));
    EXPECT_TRUE(importKwdFile(file, [](TBookingForm&) { return 2; }));
    EXPECT_EQ(keySystemName(db().getItemKeySystem(one(rcCylinder, QStringLiteral("T\u00FCr S\u00FCd")))),
              QStringLiteral("Anlage S\u00FCd"));
    EXPECT_EQ(count(rcDoor), 1);
    EXPECT_NE(one(rcKey, QStringLiteral("Schl\u00FCssel \u00C4")), 0);
}

// The wait panel moves over the whole of each pass: on from the lines to the linking, the
// writing of the links and the save, never back, and it reaches its end. The importing pass's
// save is a step of its own: told before the file is written, with the bar at the step's start
// well short of its end, and the bar reaches its end once the file is saved.
TEST_F(ImportKwd, TheProgressMovesOverTheWholePassAndReachesItsEnd) {
    class Recorder final : public TToolProgress {
    public:
        void begin(int32_t total) override { totals.push_back(total); }
        void setPosition(int32_t position) override { positions.push_back(position); }
        bool cancelRequested() override { return false; }
        void end() override {}
        std::vector<int32_t> totals;
        std::vector<int32_t> positions;
    };
    QByteArray text = "O;KWD;2015\r\nL;;;Anlage\r\nB;;Hauptbau;HB\r\n";
    for (int i = 0; i < 300; ++i) {
        const QByteArray n = QByteArray::number(i);
        text += "C;C" + n + ";;Z" + n + ";;ES;;;;;1\r\nD;T" + n + ";;EG;;P" + n + ";;;;;;;1;;;;;C" + n + ";HB\r\n" +
                "K;S" + n + ";;;" + n + ";;;;;;;;1;;;;;C" + n + "\r\n";
    }
    for (int g = 0; g < 300; g += 30) {
        text += "A;G" + QByteArray::number(g) + ";Gruppe;GS;;GS\r\n";
        for (int i = g; i < g + 30; ++i) text += "E;G" + QByteArray::number(g) + ";C" + QByteArray::number(i) + "\r\n";
    }
    const qsizetype lineCount = kwdTextLines(text).size();
    TKwdImport run(kwdTextLines(text));
    for (const bool checking : {true, false}) {
        SCOPED_TRACE(checking ? "checking" : "importing");
        Recorder progress;
        const QByteArray fileBefore = dbFileBytes();
        int savingTold = 0;
        size_t positionsBeforeSave = 0;
        ASSERT_TRUE(run.runKwdImport(checking, &progress, [&] {
            ++savingTold;
            positionsBeforeSave = progress.positions.size();
            EXPECT_EQ(dbFileBytes(), fileBefore) << "told before the file is written";
        }));
        EXPECT_EQ(savingTold, checking ? 0 : 1);
        if (!checking) {
            ASSERT_GT(positionsBeforeSave, 0u);
            const int32_t saveStep = progress.positions[positionsBeforeSave - 1];
            EXPECT_LE(saveStep, progress.totals.back() * 3 / 4) << "the save has a stretch of its own";
            EXPECT_GE(saveStep, progress.totals.back() / 2);
            EXPECT_GE(progress.positions.size(), positionsBeforeSave + 2) << "the save moves the bar in steps";
            EXPECT_NE(dbFileBytes(), fileBefore);
        }
        ASSERT_FALSE(progress.totals.empty());
        const int32_t total = progress.totals.back();
        ASSERT_GE(total, lineCount);
        ASSERT_FALSE(progress.positions.empty());
        EXPECT_TRUE(std::is_sorted(progress.positions.begin(), progress.positions.end()));
        EXPECT_EQ(progress.positions.back(), total);
        EXPECT_LE(*std::max_element(progress.positions.begin(), progress.positions.end()), total);
        if (!checking) {
            // The linking and the writing of the links move it on past the lines' part.
            const auto beyondLines = std::count_if(progress.positions.begin(), progress.positions.end(),
                                                   [&](int32_t p) { return p > total / 3 && p < total; });
            EXPECT_GE(beyondLines, 10);
        }
    }
    EXPECT_EQ(count(rcKey), 300);
}

// The importing pass's save moves the bar on while the file is written and while the change
// journal keeps the pass's lines; the closing step (the text cache, the bookings' journal) has
// a stretch of its own after the save, and the bar stands at its end before the panel closes:
// nothing is told to a panel that is gone, and the bar never goes back. An import that changes
// nothing reaches the end the same way.
TEST_F(ImportKwd, TheSaveAndTheClosingStepMoveTheBarToItsEndBeforeThePanelCloses) {
    QByteArray text = "O;KWD;2015\r\nL;;;Anlage\r\nB;;Hauptbau;HB\r\n";
    for (int i = 0; i < 600; ++i) {
        const QByteArray n = QByteArray::number(i);
        text += "C;C" + n + ";;Z" + n + ";;ES;;;;;1\r\nD;T" + n + ";;EG;;P" + n + ";;;;;;;1;;;;;C" + n + ";HB\r\n" +
                "K;S" + n + ";;;" + n + ";;;;;;;;1;;;;;C" + n + "\r\n";
    }
    ASSERT_NE(attachTimeTravelJournal(db(), dir.path()), nullptr);
    TKwdImport run(kwdTextLines(text));
    using Kind = test::RecordingToolProgress::Kind;
    for (const char* round : {"first import", "the same file again"}) {
        SCOPED_TRACE(round);
        test::RecordingToolProgress checkingPanel;
        ASSERT_TRUE(run.runKwdImport(true, &checkingPanel));
        test::RecordingToolProgress panel;
        const QByteArray fileBefore = dbFileBytes();
        panel.probe = [&] { return dbFileBytes() == fileBefore; };
        size_t eventsAtSave = 0;
        size_t eventsAtClosing = 0;
        size_t eventsAfterCache = 0;
        ASSERT_TRUE(run.runKwdImport(
            false, &panel, [&] { eventsAtSave = panel.events.size(); },
            [&](const std::function<void(double)>& done) {
                eventsAtClosing = panel.events.size();
                EXPECT_TRUE(panel.open) << "the panel stands through the closing step";
                done(0.5);
                eventsAfterCache = panel.events.size();
            }));
        ASSERT_GT(eventsAtSave, 0u);
        ASSERT_GT(eventsAtClosing, eventsAtSave);
        const int32_t total = panel.lastTotal();
        ASSERT_GT(total, 0);
        const std::vector<int32_t> positions = panel.positions();
        EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end())) << "never back";
        EXPECT_EQ(panel.positionsWhileClosed, 0) << "nothing told to a panel that is gone";
        ASSERT_GE(panel.events.size(), 2u);
        const auto& last = panel.events.back();
        const auto& beforeLast = panel.events[panel.events.size() - 2];
        EXPECT_EQ(last.kind, Kind::End);
        ASSERT_EQ(beforeLast.kind, Kind::Position) << "the end is the last thing told";
        EXPECT_EQ(beforeLast.value, total) << "the bar stands at its end when the panel closes";
        // The closing step starts short of the end, after the save, and moves the bar on.
        const auto lastPositionBefore = [&](size_t events) {
            for (size_t i = events; i-- > 0;)
                if (panel.events[i].kind == Kind::Position) return panel.events[i];
            return test::RecordingToolProgress::Event{Kind::Position, -1, false};
        };
        const auto closingFrom = lastPositionBefore(eventsAtClosing);
        EXPECT_LT(closingFrom.value, total) << "the closing step has a stretch of its own";
        EXPECT_GE(closingFrom.value, total * 8 / 10);
        const auto halfway = lastPositionBefore(eventsAfterCache);
        EXPECT_GT(halfway.value, closingFrom.value);
        EXPECT_LT(halfway.value, total);
        if (dbFileBytes() != fileBefore) {
            EXPECT_FALSE(closingFrom.probe) << "the closing step comes after the save";
            EXPECT_FALSE(beforeLast.probe) << "the end is reached once the file is saved";
            // Steps of the save while the file is still the old one, and steps once it is in
            // place while the change journal keeps the pass's lines, before the closing step.
            int whileWritten = 0;
            int whileKept = 0;
            for (size_t i = eventsAtSave; i < eventsAtClosing; ++i) {
                const auto& e = panel.events[i];
                if (e.kind != Kind::Position || e.value >= closingFrom.value) continue;
                ++(e.probe ? whileWritten : whileKept);
            }
            EXPECT_GE(whileWritten, 2) << "the bar moves while the file is written";
            EXPECT_GE(whileKept, 2) << "the bar moves while the change journal keeps the lines";
        }
    }
    EXPECT_EQ(count(rcKey), 600);
}

TEST_F(ImportKwd, AnotherWorkstationEditingRefusesTheImport) {
    const int64_t door = item(rcDoor, {{"n", "Fremd"}});
    ASSERT_TRUE(db().flushCacheAndSaveDB());
    ASSERT_NO_FATAL_FAILURE(holdElsewhere(door));
    EXPECT_FALSE(import("plan-comma.kwd"));
    ASSERT_NO_FATAL_FAILURE(releaseElsewhere());
    EXPECT_EQ(count(rcCylinder), 0);
    EXPECT_EQ(count(rcKey), 0);
    EXPECT_EQ(count(rcGroup), 0);
    EXPECT_EQ(count(rcBuilding), 0) << "the buildings wait for the lock too";
}

// The importing pass refused by another workstation closes its panel before the refusal shows:
// the panel is kept open for the closing step only once the pass has reached its save.
TEST_F(ImportKwd, ARefusedImportingPassClosesItsPanelBeforeTheRefusal) {
    TKwdImport run(linesOf("plan-comma.kwd"));
    ASSERT_TRUE(run.runKwdImport(true, nullptr));
    const int64_t door = item(rcDoor, {{"n", "Fremd"}});
    ASSERT_TRUE(db().flushCacheAndSaveDB());
    ASSERT_NO_FATAL_FAILURE(holdElsewhere(door));
    test::RecordingToolProgress panel;
    qsizetype boxesWhileOpen = -1;
    const qsizetype before = messages().size();
    struct EndProbe final : TToolProgress {
        test::RecordingToolProgress& inner;
        std::function<void()> atEnd;
        EndProbe(test::RecordingToolProgress& p, std::function<void()> f) : inner(p), atEnd(std::move(f)) {}
        void begin(int32_t total) override { inner.begin(total); }
        void setPosition(int32_t position) override { inner.setPosition(position); }
        bool cancelRequested() override { return false; }
        void end() override {
            if (inner.open) atEnd();
            inner.end();
        }
    } probe(panel, [&] { boxesWhileOpen = messages().size(); });
    EXPECT_FALSE(run.runKwdImport(false, &probe));
    ASSERT_NO_FATAL_FAILURE(releaseElsewhere());
    EXPECT_EQ(boxesWhileOpen, before) << "no box while the panel stood";
    EXPECT_GT(messages().size(), before) << "the refusal";
    EXPECT_FALSE(panel.open);
    EXPECT_EQ(count(rcCylinder), 0);
}

} // namespace
} // namespace clavora::test
