/*
 * Exercises three pieces of the foundation code: text conversion between wide strings, ASCII
 * character references and code pages; the wide string list; and the temporary folder that a
 * running program keeps for itself. The conversion tests are tables of input and expected output,
 * often checking the returned flag together with the text, since the flag tells whether anything
 * was converted. The folder tests share process-wide state, so their fixture resets it around each
 * test and fixes the clock to make names predictable. One of them starts a second process, because
 * two runs holding folders at once cannot be shown within one.
 */
#include "foundation/WideSLUnit.h"
#include "foundation/OwnedObjectUnit.h"
#include "platform/Clock.h"
#include "platform/OsFile.h"
#include "support/TestSupport.h"
#include "support/doubles/ManualClock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace clavora;
using namespace clavora::platform;
using clavora::test::readAll;
using clavora::test::writeAll;

namespace {

// The settings of the item database and of the log files.
bool encodeForDatabase(const QString& s, QByteArray& out) {
    // The first set adds characters to escape, here '&', so that literal ampersands survive
    // decoding. The second set lists control characters to leave alone; it is empty, so even a tab
    // becomes "&#9;". The final true puts the 0x1E mark in front of escaped text.
    return wideToAsciiCharRefs(s, makeCharSet({'&'}), TAnsiCharSet(), out, true);
}
// Log text keeps '&' readable, which makes the encoding ambiguous: a literal "&#65;" in a message
// looks the same as an escaped character. The set keeps tab, CR, LF and 0x1E as they are, and no
// mark is written.
bool encodeForLog(const QString& s, QByteArray& out) {
    return wideToAsciiCharRefs(s, TAnsiCharSet(), makeCharSet({9, 13, 10, 30}), out, false);
}

QStringList items(const TWStringList& l) {
    QStringList out;
    for (int i = 0; i < l.count(); ++i) out << l.getW(i);
    return out;
}

// Gives the list an object to carry; the test compares it by address.
class Tag : public TObject {};

} // namespace

TEST(CharRefs, DatabaseSettingsRoundTrip) {
    struct Case {
        QString text;
        QByteArray encoded;
        bool escaped;
    };
    // A character beyond 65535 is written as its two UTF-16 halves: U+1F600 gives 0xD83D and
    // 0xDE00, hence 55357 and 56832. The literal for "a&b" is split after \x1e because the
    // following 'a' is a hex digit and would be read as part of the escape.
    const Case cases[] = {
        {QStringLiteral("Gr\u00FC\u00DFe"), "\x1eGr&#252;&#223;e", true},
        {QStringLiteral("a&b"),
         "\x1e"
         "a&#38;b",
         true},
        {QStringLiteral("plain text"), "plain text", false},
        {QStringLiteral("tab\there"), "\x1etab&#9;here", true},
        {QString::fromUcs4(U"x\U0001F600"), "\x1ex&#55357;&#56832;", true},
        {QStringLiteral("\u010D\r"), "\x1e&#269;&#13;", true},
    };
    for (const Case& c : cases) {
        QByteArray enc;
        EXPECT_EQ(encodeForDatabase(c.text, enc), c.escaped) << c.encoded.constData();
        EXPECT_EQ(enc, c.encoded);
        QString back;
        EXPECT_EQ(asciiCharRefsToWide(enc, back), c.escaped);
        // When nothing was escaped the decoder returns false and its output is no use, so the
        // encoded bytes are themselves the text. asciiCharRefsToWideOrPlain makes this choice for
        // the caller.
        EXPECT_EQ(c.escaped ? back : QString::fromLatin1(enc), c.text);
        EXPECT_EQ(asciiCharRefsToWideOrPlain(TCodePageString(enc, kCpAnsi)), c.text);
    }
    // The old content proves that the output is cleared for empty input, not left as it was.
    QByteArray enc = "stale";
    EXPECT_FALSE(encodeForDatabase(QString(), enc));
    EXPECT_TRUE(enc.isEmpty());
}

TEST(CharRefs, LogSettingsKeepAmpersandAndControlCharacters) {
    QByteArray enc;
    EXPECT_FALSE(encodeForLog(QStringLiteral("a&b\tc\r\n\x1e"), enc));
    EXPECT_EQ(enc, QByteArray("a&b\tc\r\n\x1e"));
    EXPECT_TRUE(encodeForLog(QStringLiteral("Ko\u010Dka\x01"), enc));
    EXPECT_EQ(enc, QByteArray("Ko&#269;ka&#1;"));
    EXPECT_FALSE(enc.contains('\r')); // 269 & 0xFF would be a CR
    // This variant escapes '&' as the database settings do, but writes no mark.
    EXPECT_TRUE(wideToAsciiCharRefsAmp(QStringLiteral("a&\u00FC"), enc));
    EXPECT_EQ(enc, QByteArray("a&#38;&#252;"));
}

TEST(CharRefs, DecodingReadsOnlyCompleteReferencesBelow65536) {
    struct Case {
        QByteArray in;
        bool result;
        QString out;
    };
    // The result is true once a reference was decoded or the 0x1E mark was found, so a lone mark
    // gives true with empty text. Values up to 65535 fit one UTF-16 unit; 70000 does not and stays
    // as text. An unreadable reference such as "&#6 5;" is copied and scanning goes on, so "&#66;"
    // behind it still becomes "B". With several "&#" before a ";", the last of them starts the
    // reference.
    const Case cases[] = {
        {"&#x41;", true, QStringLiteral("A")},
        {"&#65;", true, QStringLiteral("A")},
        {"&#65", false, QStringLiteral("&#65")},
        {"&#70000;", false, QStringLiteral("&#70000;")},
        {"&#;", false, QStringLiteral("&#;")},
        {"&#x;", false, QStringLiteral("&#x;")},
        {"&#6 5;x&#66;", true, QStringLiteral("&#6 5;xB")},
        {"&amp;", false, QStringLiteral("&amp;")},
        {"\x1e", true, QString()},
        {"\x1eplain", true, QStringLiteral("plain")},
        {"&#65535;", true, QString(QChar(0xFFFF))},
        {"&#0;", true, QString(QChar(0))},
        // Several "&#" before one ";", and "&#" behind the last ";".
        {"&#&#65;", true, QStringLiteral("&#A")},
        {"&#1&#2&#66;", true, QStringLiteral("&#1&#2B")},
        {"&#65;&#66&#", true, QStringLiteral("A&#66&#")},
        {"&#6&#7&#", false, QStringLiteral("&#6&#7&#")},
    };
    for (const Case& c : cases) {
        QString out;
        EXPECT_EQ(asciiCharRefsToWide(c.in, out), c.result) << c.in.constData();
        EXPECT_EQ(out, c.out) << c.in.constData();
    }
    QString out = QStringLiteral("stale");
    // A false result leaves the output empty, not filled with the input; a caller that wants the
    // plain text must take it from the input.
    EXPECT_FALSE(asciiCharRefsToWide("no refs", out));
    EXPECT_TRUE(out.isEmpty());
    EXPECT_EQ(asciiCharRefsToWideOrPlain(TCodePageString(QByteArray("Gr\xFC"), kCpAnsi)),
              QStringLiteral("Gr\u00FC"));

    // Works in place on text that is already wide: existing non-ASCII characters stay, hexadecimal
    // references are read too, and the unfinished one at the end is kept.
    QString w = QStringLiteral("\u00FC &#x263A; &#65");
    EXPECT_TRUE(decodeCharRefsW(w));
    EXPECT_EQ(w, QStringLiteral("\u00FC \u263A &#65"));
    w = QStringLiteral("a & b");
    EXPECT_FALSE(decodeCharRefsW(w));
    EXPECT_EQ(w, QStringLiteral("a & b"));
}

TEST(TextDecoding, DeclaredCharacterSetsAndMarks) {
    struct Case {
        QByteArray bytes;
        int codePage;
    };
    // A declaration with an unknown name is passed over and the search continues, as "charset=foo"
    // shows. Without a declaration or mark, bytes that form valid UTF-8 give 65001 and others give
    // 0, meaning undecided. In the last case 3,990 filler bytes and the 8 of "charset=" leave two
    // bytes for the name, so it cannot be recognised.
    const Case cases[] = {
        {"<meta http-equiv=\"Content-Type\" content=\"text/html; Charset = iso-8859-2\">", 28592},
        {"<meta charset='windows-1250'><p>x</p>", 1250},
        {"<?xml version=\"1.0\" encoding=\"UTF-16\"?><a/>", 1200},
        {"<?xml version=\"1.0\" encoding=\"utf-8\"?><a/>", 65001},
        {"charset=foo; later charset=iso-8859-15; here", 28605},
        {"charset=iso-8859-15 here", 28590}, // blanks are dropped: "ISO-8859-15HERE" does not read
        {"charset=ISO-8859-x and more text", 28590},
        {"\xEF\xBB\xBFplain", 65001},
        {QByteArray("\xFF\xFEp\0", 4), 1200},
        {"no declaration Gr\xC3\xBC\xC3\x9F"
         "e",
         65001},
        {"no declaration Gr\xFC\xDF"
         "e",
         0},
        {"charset=", 0}, // fewer than 10 bytes
        {QByteArray(4000, ' ') + "charset=windows-1250 beyond", 0},
        {QByteArray(3990, 'x') + "charset=windows-1250", 0}, // name cut at the 4,000th byte
    };
    for (const Case& c : cases)
        EXPECT_EQ(detectCodePage(c.bytes), c.codePage) << c.bytes.right(60).constData();
    EXPECT_EQ(charsetNameToCodePage("WINDOWS-"), 0);
    EXPECT_EQ(charsetNameToCodePage("UTF-7"), 65000);
    EXPECT_EQ(charsetNameToCodePage("KOI8-R"), 0);
    EXPECT_TRUE(looksLikeUtf8("\xC3\xBC"));
    // The same two bytes in reverse order begin with a continuation byte, which cannot start a
    // UTF-8 character.
    EXPECT_FALSE(looksLikeUtf8("\xBC\xC3"));
}

TEST(TextDecoding, DecodeTextToWide) {
    struct Case {
        TCodePageString text;
        QString wide;
    };
    // The strings are all tagged as ANSI, but a declaration, a mark or valid UTF-8 content
    // outweighs the tag; the tag decides for "Gr\xFC", which has none of these. Marks are removed
    // from the result. The UTF-16 case has seven bytes: after the mark, 4B 00 and 0D 01 give two
    // characters, and the odd last byte is dropped.
    const Case cases[] = {
        {TCodePageString(QByteArray("charset=iso-8859-2 \xB1"), kCpAnsi),
         QStringLiteral("charset=iso-8859-2 \u0105")},
        {TCodePageString(QByteArray("charset=windows-1250 \x9A"), kCpAnsi),
         QStringLiteral("charset=windows-1250 \u0161")},
        {TCodePageString(QByteArray("charset=utf-8 \xC3\xBC"), kCpAnsi),
         QStringLiteral("charset=utf-8 \u00FC")},
        {TCodePageString(QByteArray("Gr\xC3\xBC"), kCpAnsi), QStringLiteral("Gr\u00FC")},
        {TCodePageString(QByteArray("Gr\xFC"), kCpAnsi), QStringLiteral("Gr\u00FC")},
        {TCodePageString(QByteArray("\xEF\xBB\xBFK\xC4\x8D"), kCpAnsi), QStringLiteral("K\u010D")},
        {TCodePageString(QByteArray("\xFF\xFEK\0\x0D\x01z", 7), kCpAnsi), QStringLiteral("K\u010D")},
    };
    for (const Case& c : cases) {
        QString out;
        decodeTextToWide(out, c.text);
        EXPECT_EQ(out, c.wide) << c.text.bytes.toHex().constData();
    }
    QString out;
    // A code page of 0 means the string's own tag is used; the calls below pass another value,
    // which overrides the tag.
    codePageToWide(out, TCodePageString(QByteArray("\x9A"), 1250), 0);
    EXPECT_EQ(out, QStringLiteral("\u0161"));
    codePageToWide(out, TCodePageString(QByteArray("\xC5\xA1"), kCpAnsi), 65001);
    EXPECT_EQ(out, QStringLiteral("\u0161"));
    codePageToWide(out, TCodePageString(QByteArray("\xB1"), kCpAnsi), 28592);
    EXPECT_EQ(out, QStringLiteral("\u0105"));
}

TEST(TWStringListTest, SortedListsWithDuplicatesSetToErrorKeepOneCopy) {
    TWStringList l;
    l.setSorted(true);
    l.setDuplicates(dupError);
    EXPECT_EQ(l.add(QStringLiteral("Müller")), 0);
    EXPECT_EQ(l.add(QStringLiteral("Bauer")), 0);
    EXPECT_EQ(l.add(QStringLiteral("Zeller")), 2);
    EXPECT_EQ(l.add(QStringLiteral("MÜLLER")), 1); // equal ignoring case: the existing index
    EXPECT_EQ(items(l), (QStringList{"Bauer", "Müller", "Zeller"}));
    EXPECT_EQ(l.indexOfW(QStringLiteral("zeller")), 2);
    EXPECT_EQ(l.indexOfW(QStringLiteral("Meier")), -1);

    // From here on the list accepts equal lines and compares by case, so the second "Müller" is
    // stored next to the first and a search for "müller" finds nothing.
    l.setCaseSensitive(true);
    l.setDuplicates(dupAccept);
    l.add(QStringLiteral("Müller"));
    EXPECT_EQ(l.count(), 4);
    int i = -1;
    EXPECT_TRUE(l.find(QStringLiteral("Müller"), i));
    EXPECT_EQ(l.getW(i), QStringLiteral("Müller"));
    EXPECT_EQ(l.indexOfW(QStringLiteral("müller")), -1);
    // Reading outside the list gives an empty string or a null object, not an error.
    EXPECT_EQ(l.getW(9), QString());
    EXPECT_EQ(l.getObject(-1), nullptr);
    EXPECT_EQ(l.get(1), QStringLiteral("Müller").toUtf8());
}

TEST(TWStringListTest, CapacityGrowsByTheClassicRule) {
    TWStringList l;
    QList<int> caps;
    for (int i = 0; i < 120; ++i) {
        const int before = l.capacity();
        l.add(QString::number(i));
        if (l.capacity() != before) caps << l.capacity();
    }
    // Growth depends on the capacity reached: up to 8 it adds 4, up to 64 it adds 16, above that a
    // quarter, rounded down. So 60 becomes 76, 76 + 19 gives 95, 95 + 23 gives 118 and 118 + 29
    // gives 147.
    EXPECT_EQ(caps, (QList<int>{4, 8, 12, 28, 44, 60, 76, 95, 118, 147}));
    TWStringList other;
    other.add(QStringLiteral("x"));
    // The list now holds 121 lines, still below 147, so adding a whole list must not reallocate
    // either.
    l.addStrings(other);
    EXPECT_EQ(l.capacity(), 147);
    l.setCapacity(10); // below count: ignored
    EXPECT_EQ(l.capacity(), 147);
}

TEST(TWStringListTest, WholeTextWriteByMark) {
    struct Case {
        const char* what;
        QByteArray bytes;
        QStringList lines;
    };
    // The literal has 15 UTF-16 units, hence 30 bytes without its terminator. It mixes the kinds
    // of line break: "\r\n" and "\n\r" count as one break, "\r\r" and "\n\n" as two with an empty
    // line between. The break at the end adds no further line.
    const QByteArray u16 = QByteArray("\xFF\xFE", 2) +
                           QByteArray(reinterpret_cast<const char*>(u"a\r\nb\n\rc\r\rd\n\ne\u010D\r"), 30);
    // The UTF-32LE mark begins with the same FF FE as UTF-16LE; the two zero bytes behind it tell
    // them apart, and such text yields no lines.
    const Case cases[] = {
        {"UTF-16LE", u16, {"a", "b", "c", "", "d", "", "e\u010D"}},
        {"UTF-8", "\xEF\xBB\xBFx\ny\r\n\xC3\xBC", {"x", "y", "\u00FC"}},
        {"no mark",
         "Gr\xFC\xDF"
         "e\r\nx\n\ny",
         {"Gr\u00FC\u00DFe", "x", "", "y"}},
        {"UTF-16BE", "\xFE\xFF\0a", {}},
        {"UTF-32LE", QByteArray("\xFF\xFE\0\0a\0\0\0", 8), {}},
        {"empty", QByteArray(), {}},
    };
    for (const Case& c : cases) {
        TWStringList l;
        // Setting the text must replace this line even when the new text yields no lines at all.
        l.add(QStringLiteral("old"));
        l.setText(c.bytes);
        EXPECT_EQ(items(l), c.lines) << c.what;
    }
    // A sorted list takes text without mark as well.
    TWStringList sorted;
    sorted.setSorted(true);
    sorted.setText("b\r\na\r\n");
    EXPECT_EQ(items(sorted), (QStringList{"a", "b"}));
    // Joining ends every line with CR LF, the last one included.
    EXPECT_EQ(sorted.textW(), QStringLiteral("a\r\nb\r\n"));
}

TEST(TWStringListTest, EditingKeepsObjectsAndRaisesEventsOncePerUpdate) {
    Tag t;
    TWStringList l;
    int changing = 0, changed = 0;
    l.onChanging = [&] { ++changing; };
    l.onChange = [&] { ++changed; };
    // The three additions inside the bracket raise no events of their own; the counters show one
    // onChanging and one onChange for the whole group.
    l.beginUpdate();
    l.addObject(QStringLiteral("a"), &t);
    l.add(QStringLiteral("b"));
    l.add(QStringLiteral("c"));
    l.endUpdate();
    EXPECT_EQ(changing, 1);
    EXPECT_EQ(changed, 1);

    // The target is the index after removal: "a" leaves position 0 and ends at 2, and its object
    // goes with it.
    l.move(0, 2);
    EXPECT_EQ(items(l), (QStringList{"b", "c", "a"}));
    EXPECT_EQ(l.getObject(2), &t);
    l.exchange(0, 2);
    EXPECT_EQ(items(l), (QStringList{"a", "c", "b"}));
    // An index out of range makes exchange, deleteAt and insert do nothing. The list has three
    // lines here, so 5 and 7 are ignored, as is 9 below.
    l.exchange(0, 5);
    l.deleteAt(7);
    l.insert(1, TCodePageString(QByteArray("\xFC"), kCpAnsi));
    l.insert(9, TCodePageString(QByteArray("x")));
    EXPECT_EQ(items(l), (QStringList{"a", "\u00FC", "c", "b"}));

    TStringList eight;
    eight.add(TCodePageString(QByteArray("\x80"), kCpAnsi));
    // Lines from an 8-bit list are decoded by their code page on the way in, so byte 0x80 arrives
    // as the euro sign.
    l.addStrings(eight);
    EXPECT_EQ(l.getW(4), QStringLiteral("\u20AC"));

    TWStringList sorted;
    sorted.setSorted(true);
    sorted.add(QStringLiteral("x"));
    sorted.add(QStringLiteral("y"));
    sorted.move(0, 1);                                  // never loses the line
    sorted.insert(0, TCodePageString(QByteArray("z"))); // 8-bit insert: unsorted lists only
    EXPECT_EQ(items(sorted), (QStringList{"x", "y"}));
}

// ---------------------------------------------------------------------------------------------
// Per-run temporary folder

namespace {

// Gives each test an empty base folder, a fixed time and a fresh state of the process-wide
// temporary folder. Member order matters: useClock refers to clock and so must be declared after
// it, to be destroyed first.
class InstanceTempTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(base.isValid());
        resetInstanceTemp();
        setInstanceTempBase(base.path());
    }
    void TearDown() override {
        // The folder has to be removed before the reset, because the reset closes the marker and
        // forgets the folder without deleting it.
        removeInstanceTempFolder();
        resetInstanceTemp();
    }
    // Lists entries by name alone, so links to folders are counted as well as real ones.
    QStringList runFolders() const {
        return QDir(base.path())
            .entryList(QStringList{QStringLiteral("*InstanceTemp {*")}, QDir::Dirs | QDir::NoDotAndDotDot,
                       QDir::Name);
    }

    QTemporaryDir base;
    // The date becomes the start of the folder name. The time shows in generated names: 10:00 is
    // 36,000,000 milliseconds after midnight, and the first name is 36000001.
    ManualClock clock{QDateTime(QDate(2026, 3, 14), QTime(10, 0))};
    ScopedClock useClock{clock};
};

} // namespace

TEST_F(InstanceTempTest, TheRunFolderHoldsALockedMarker) {
    // With false the function just reports the folder and must not create one; true creates it.
    EXPECT_EQ(getInstanceTempFolder(false), QString());
    const QString folder = getInstanceTempFolder(true);
    // The base path is escaped because it may contain characters with a meaning in a regular
    // expression.
    const QRegularExpression form(QRegularExpression::escape(base.path() + u'/') +
                                  QStringLiteral("2026-03-14 InstanceTemp \\{[0-9A-F-]{36}\\}/$"));
    EXPECT_TRUE(form.match(folder).hasMatch()) << folder.toStdString();
    EXPECT_EQ(getInstanceTempFolder(false), folder);
    EXPECT_EQ(readAll(folder + QStringLiteral("FolderId.ini")), QByteArray("Folder.Id=InstanceTemp\r\n"));
    OsFile other;
    EXPECT_FALSE(other.open(folder + QStringLiteral("FolderId.ini"), FileAccess::ReadWrite,
                            FileShare::DenyAll, FileCreate::OpenExisting));
    // Tells a refusal by the lock from other failures to open, such as a missing file.
    EXPECT_TRUE(other.lockRefused());

    removeInstanceTempFolder();
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_EQ(getInstanceTempFolder(false), QString());
}

TEST_F(InstanceTempTest, FileNamesAndSubfolders) {
    QString a, b, c;
    newInstanceTempFileName(a, QStringLiteral(".pdf"));
    const QString folder = getInstanceTempFolder(false);
    EXPECT_EQ(a, folder + QStringLiteral("36000001.pdf"));
    // Occupies the next number, so the following call must skip to 36000003.
    writeAll(folder + QStringLiteral("36000002.tmp"), "taken");
    // An extension without its leading dot is not used; the file gets ".tmp" instead.
    newInstanceTempFileName(b, QStringLiteral("pdf"));
    EXPECT_EQ(b, folder + QStringLiteral("36000003.tmp"));

    // Outer blanks, ':' and '/' are dropped, so the name cannot lead into another folder. If the
    // cleaned name already exists, a number is added; if nothing is left, "Temp" and a number are
    // used.
    newInstanceTempSubfolder(c, QStringLiteral("  Plan: a/b  "));
    EXPECT_EQ(c, folder + QStringLiteral("Plan ab/"));
    EXPECT_TRUE(QFileInfo(c).isDir());
    newInstanceTempSubfolder(c, QStringLiteral("Plan ab"));
    EXPECT_EQ(c, folder + QStringLiteral("Plan ab 36000004/"));
    newInstanceTempSubfolder(c, QStringLiteral("  /  "));
    EXPECT_EQ(c, folder + QStringLiteral("Temp 36000005/"));
    // ".." consists of permitted characters but names the parent folder, which exists; the added
    // number turns it into an ordinary name inside the run folder.
    newInstanceTempSubfolder(c, QStringLiteral(".."));
    EXPECT_EQ(c, folder + QStringLiteral(".. 36000006/"));
    EXPECT_TRUE(QFileInfo(c).isDir());
}

TEST_F(InstanceTempTest, FoldersOfEndedRunsAreRemovedAndThoseInUseKept) {
    const QString crashed = getInstanceTempFolder(true);
    writeAll(crashed + QStringLiteral("scratch.pdf"), "x");
    resetInstanceTemp(); // as after a crash: marker closed, folder left
    // The reset also forgets the base, so it must be set again for the next folder to be made
    // beside the old one.
    setInstanceTempBase(base.path());

    // Another run still holds its marker.
    QDir(base.path()).mkdir(QStringLiteral("2026-03-13 InstanceTemp {busy}"));
    const QString busyMarker = base.path() + QStringLiteral("/2026-03-13 InstanceTemp {busy}/FolderId.ini");
    writeAll(busyMarker, "Folder.Id=InstanceTemp\r\n");
    OsFile busy;
    // Holds the marker the way a live run does, by denying others access; this open file is what
    // keeps the folder from being removed.
    ASSERT_TRUE(busy.open(busyMarker, FileAccess::ReadWrite, FileShare::DenyAll, FileCreate::OpenExisting));
    // A folder still being made by another run has no marker yet.
    QDir(base.path()).mkdir(QStringLiteral("2026-03-13 InstanceTemp {new}"));
    // A link of that name leading out of the base is never followed.
    QTemporaryDir outside;
    // The target has a marker nobody holds, so by its content it would pass for the folder of an
    // ended run.
    writeAll(outside.path() + QStringLiteral("/FolderId.ini"), "x");
    writeAll(outside.path() + QStringLiteral("/keep.txt"), "x");
    ASSERT_TRUE(QFile::link(outside.path(), base.path() + QStringLiteral("/2026-03-12 InstanceTemp {link}")));

    // Creating a new run folder is what triggers the clearing of old ones.
    const QString mine = getInstanceTempFolder(true);
    EXPECT_NE(mine, crashed);
    EXPECT_FALSE(QFileInfo::exists(crashed));
    EXPECT_TRUE(QFileInfo::exists(busyMarker));
    EXPECT_TRUE(QFileInfo::exists(outside.path() + QStringLiteral("/keep.txt")));
    EXPECT_TRUE(QFileInfo::exists(outside.path() + QStringLiteral("/FolderId.ini")));
    // The new folder, the busy one, the one without a marker and the link remain; the crashed one
    // is gone.
    EXPECT_EQ(runFolders().size(), 4);
}

TEST_F(InstanceTempTest, TwoRunsGetTheirOwnFolders) {
    QProcess other;
    // The helper prints its folder and holds it until a line arrives on its input; "crash" makes
    // it exit without removing the folder.
    other.start(test::helperPath(QStringLiteral("instance_temp_holder")),
                {base.path(), QStringLiteral("crash")});
    ASSERT_TRUE(other.waitForStarted(10000));
    ASSERT_TRUE(other.waitForReadyRead(10000));
    const QString theirs = QString::fromLocal8Bit(other.readLine()).trimmed();
    ASSERT_FALSE(theirs.isEmpty());

    const QString mine = getInstanceTempFolder(true);
    EXPECT_NE(mine, theirs);
    EXPECT_TRUE(QFileInfo(theirs).isDir()); // in use: kept

    // Releases the helper. Its exit code is 0 if it had obtained a folder.
    other.write("\n");
    other.closeWriteChannel();
    ASSERT_TRUE(other.waitForFinished(10000));
    EXPECT_EQ(other.exitCode(), 0);
    EXPECT_TRUE(QFileInfo(theirs).isDir()); // ended without cleaning up

    // Giving up our own folder first makes the next call begin a new one, and with it another
    // clearing pass, now that the helper's marker is free.
    removeInstanceTempFolder();
    getInstanceTempFolder(true);
    EXPECT_FALSE(QFileInfo::exists(theirs)); // the next run removes it
}

TEST_F(InstanceTempTest, BaseFolderChanges) {
    const QString before = instanceTempBase();
    // An empty base is ignored, and so is one that cannot be created: "/file/sub" would lie below
    // a regular file. The previous base stays in force in both cases.
    setInstanceTempBase(QString());
    EXPECT_EQ(instanceTempBase(), before);
    writeAll(base.path() + QStringLiteral("/file"), "x");
    setInstanceTempBase(base.path() + QStringLiteral("/file/sub"));
    EXPECT_EQ(instanceTempBase(), before);
    // A missing base folder is accepted if it can be made, and the stored path gets a trailing
    // slash.
    setInstanceTempBase(base.path() + QStringLiteral("/new"));
    EXPECT_EQ(instanceTempBase(), base.path() + QStringLiteral("/new/"));
    EXPECT_TRUE(getInstanceTempFolder(true).startsWith(base.path() + QStringLiteral("/new/")));
    // Drops the changed base as well as the folder. The folder on disk is left behind and goes
    // when the QTemporaryDir is destroyed.
    resetInstanceTemp();
    EXPECT_NE(instanceTempBase(), base.path() + QStringLiteral("/new/"));
}
