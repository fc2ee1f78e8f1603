/*
 * Checks how the client register, a CSV file in the clients root, is read, written and edited, and
 * how client data paths, the current client and the root itself are worked out. A test typically
 * writes raw bytes to a temporary folder, calls the unit, and compares the records read or the
 * bytes written back. The unit keeps the root, the second register's path, the loaded list and the
 * current client in globals reached through functions such as gClientsRoot(). They must therefore
 * be reset between tests and set before the calls that read them. Time and messages come from
 * doubles, so folder names and message texts can be compared literally.
 */
#include "database/MandantUnit.h"
#include "database/TimeBackUnit.h"

#include "foundation/CryUnit.h"
#include "foundation/IniPathsUnit.h"
#include "foundation/ParamsUnit.h"
#include "foundation/ProcessUtilsUnit.h"
#include "foundation/RegistryUnit.h"
#include "platform/Clock.h"
#include "platform/Presenter.h"
#include "platform/Registry.h"
#include "support/TestSupport.h"
#include "support/doubles/ManualClock.h"
#include "support/doubles/RecordingPresenter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <tuple>

using namespace clavora;
using namespace clavora::platform;
using clavora::test::readAll;
using clavora::test::writeAll;

namespace {

// Fills just the fields that the tests vary. text2, text3 and fromSecondRegister keep their
// defaults, so a test that needs them sets them on the result.
TMandantInfoRec client(const QByteArray& name, const QByteArray& text1, const QString& path,
                       bool sandbox = false) {
    TMandantInfoRec r;
    r.name = name;
    r.text1 = text1;
    r.path = path;
    r.sandbox = sandbox;
    return r;
}

// Gives each test its own folder, clock, presenter, registry files and ini roots. TearDown() runs
// before the members are destroyed, so the unit is reset while the temporary folder and the scoped
// replacements still exist.
class Mandant : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        // The reset has to come before the root is set, because it forgets a known root;
        // ClientsRootSearchOrder relies on the same effect between its searches.
        resetMandantUnit();
        ResetIniStores();
        // The trailing slash is part of the value: the tests append names such as "Data-North"
        // directly.
        root = tmp.path() + "/clients/";
        ASSERT_TRUE(QDir().mkpath(root));
        gClientsRoot() = root;
        PgmSet().RegistryKey = QStringLiteral("\\Software\\TARVO\\Clavora");
    }
    void TearDown() override {
        resetMandantUnit();
        ResetIniStores();
    }
    // The register addressed by the flag false. The flag true addresses the file named by
    // gMultiSubscriberPath().
    QString registerFile() const { return root + "automaticRegister.csv"; }

    // Declaration order matters from here on. The later initialisers use tmp.path(), and each
    // scoped replacement is built after the double it is given, so it is also destroyed before it.
    QTemporaryDir tmp;
    QString root;
    // The time stands still unless a test moves it; 10:00:05 is what SandboxFolderAndRegistration
    // expects to find as "10.00.05" in the folder name.
    ManualClock clock{QDateTime(QDate(2026, 3, 14), QTime(10, 0, 5))};
    ScopedClock useClock{clock};
    RecordingPresenter presenter;
    ScopedPresenter usePresenter{presenter};
    ScopedPgmSet keepPgmSet;
    ScopedRegistryFiles registry{RegistryFiles{tmp.path() + "/registry-user.ini", QString(), false}};
    ScopedIniRoots iniRoots{TIniRoots{tmp.path() + "/exe/", tmp.path() + "/home/", tmp.path() + "/common/"}};
    ScopedPgmParams noOptions{QStringList()};
};

// A register as the program writes it reads and writes back byte for byte.
TEST_F(Mandant, RegisterRoundTripByteForByte) {
    // Bytes are Windows-1252, with 0xDF for the sharp s. The literal is split after \xDF because a
    // hex escape takes in as many hex digits as follow, and the next letter is an e. The file
    // starts with an empty line, which gives no entry: six lines make five clients.
    const QByteArray file = "\r\n"
                            "\tTitle\t\t\t\t0\r\n"
                            "North\tNord GmbH\tStra\xDF"
                            "e 1\tx\tData-North\t0\r\n"
                            "\tOriginal-Datenbank\t\t\t\t0\r\n"
                            "\xC9t\xE9.2\tSouth\t\t\t/srv/other/South/\t0\r\n"
                            "North\tNord GmbH SANDKASTEN\t\t\t/srv/Sandbox 2026-03-14 10.00.00/\t1\r\n";
    ASSERT_TRUE(writeAll(registerFile(), file));
    TMandantInfosArray clients;
    ASSERT_EQ(loadClientRegister(false, clients), rOk);
    ASSERT_EQ(clients.size(), 5u);
    EXPECT_EQ(clients[0], client("", "Title", ""));
    TMandantInfoRec north = client("North", "Nord GmbH", "Data-North");
    north.text2 = "Stra\xDF"
                  "e 1";
    north.text3 = "x";
    EXPECT_EQ(clients[1], north);
    EXPECT_EQ(clients[2], client("", "Original-Datenbank", ""));
    EXPECT_EQ(clients[3].name, QByteArray("\xC9t\xE9.2"));
    EXPECT_TRUE(clients[4].sandbox);
    // Without the removal, a save that did nothing would still pass the byte comparison below.
    ASSERT_TRUE(QFile::remove(registerFile()));
    ASSERT_TRUE(saveClientRegister(clients, false));
    EXPECT_EQ(readAll(registerFile()), file);
    // Here the line is text, no longer bytes, so the single byte 0xDF of text2 has become the
    // character that UTF-8 writes as C3 9F.
    EXPECT_EQ(clientRegisterLine(clients[1]), QString::fromUtf8("North\tNord GmbH\tStra\xC3\x9F"
                                                                "e 1\tx\tData-North\t0"));

    // A path Windows-1252 lacks makes the file UTF-8 with a mark, which reads back the same.
    clients[3].path = QString::fromUtf8("/srv/\xC4\x8D/");
    ASSERT_TRUE(saveClientRegister(clients, false));
    EXPECT_TRUE(readAll(registerFile()).startsWith("\xEF\xBB\xBF"));
    TMandantInfosArray again;
    ASSERT_EQ(loadClientRegister(false, again), rOk);
    // The records hold their texts as Windows-1252 bytes whichever encoding the file has, so text2
    // has to come back from the UTF-8 file with the one byte 0xDF.
    EXPECT_EQ(again, clients);
}

// Texts that look like CSV quoting come back from a save and a load unchanged, and do not
// disturb the fields after them; a second round trip writes the same bytes.
TEST_F(Mandant, AwkwardTextsSurviveTheRegister) {
    struct Case {
        const char* what;
        QByteArray text;
        QByteArray readBack; // '' when the text itself
    };
    // Quotes must be kept as plain characters, even unbalanced ones. In the last case TAB, CR and
    // LF would break the line format, so each becomes one blank: "a\tb\r\nc" gives one blank after
    // a and two after b.
    const std::vector<Case> cases = {
        {"leading double quote", "\"Nord\" GmbH", ""},
        {"leading single quote", "'s Hertogenbosch", ""},
        {"inner quotes", "Nord \"Alt\" 'x'", ""},
        {"unclosed quote", "\"Nord GmbH", ""},
        {"quotes only", "\"\"\"", ""},
        {"quote at the end", "'Nord'\"", ""},
        {"blanks inside", "Nord   Ost GmbH", ""},
        {"semicolons", "\"a;b\";c", ""},
        {"TAB and line break", "a\tb\r\nc", "a b  c"},
    };
    for (const Case& c : cases) {
        TMandantInfosArray clients;
        // The title takes index 0, which puts the record under test at 1 and the check record at
        // 2.
        addClientTitleEntry(clients);
        // The text goes into text1, text2 and the path. The plain text3 lies between them and the
        // sandbox flag comes last, so a field that is split or swallowed shows up as a shift in
        // the fields behind it.
        TMandantInfoRec rec = client("North", c.text, QString::fromLatin1(c.text));
        rec.text2 = c.text;
        rec.text3 = "after";
        rec.sandbox = true;
        clients.push_back(rec);
        // An unclosed quote or a surviving line break would run into the next line; this record
        // shows that it does not.
        clients.push_back(client("South", "South", "Data-South"));
        ASSERT_TRUE(saveClientRegister(clients, false)) << c.what;
        const QByteArray firstFile = readAll(registerFile());
        TMandantInfosArray back;
        ASSERT_EQ(loadClientRegister(false, back), rOk) << c.what;
        TMandantInfoRec expected = rec;
        const QByteArray text = c.readBack.isEmpty() ? c.text : c.readBack;
        expected.text1 = expected.text2 = text;
        expected.path = QString::fromLatin1(text);
        ASSERT_EQ(back.size(), 3u) << c.what;
        EXPECT_EQ(back[1], expected) << c.what;
        EXPECT_EQ(back[2], client("South", "South", "Data-South")) << c.what;
        ASSERT_TRUE(saveClientRegister(back, false)) << c.what;
        EXPECT_EQ(readAll(registerFile()), firstFile) << c.what;
    }
}

// Reading: fields trimmed one by one, semicolon CSV, names checked from line 2 on, a title
// alone is no register, and file contents that cannot be trusted give no entries.
TEST_F(Mandant, LoadingRules) {
    struct Case {
        const char* what;
        QByteArray file;
        std::vector<QByteArray> names; // of the entries read, title first
    };
    const QByteArray name31(31, 'a');
    const QByteArray name32(32, 'a');
    // In the third case 31 characters are still accepted and 32 are not; "with blank" and "St/x"
    // fail on their characters and the empty line is skipped, which leaves the title, name31 and
    // "ok". In the last case a line with just a name is enough for an entry.
    const std::vector<Case> cases = {
        {"title alone", "\r\n\tTitle\t\t\t\t0\r\n", {}},
        {"blank fields", "\r\n \tTitle \r\n  Ost \t Text \t\t\t Data-Ost \t 1 \r\n", {"", "Ost"}},
        {"long and bad names",
         "\r\n\tT\r\n" + name31 + "\r\n" + name32 + "\r\nwith blank\r\nSt/x\r\n\r\nok\r\n",
         {"", name31, "ok"}},
        {"semicolons", "\r\n;Title;;;;0\r\nWest;\"West; GmbH\";;;Data-West;1\r\n", {"", "West"}},
        {"missing fields", "\r\n\tTitle\r\nSued\r\n", {"", "Sued"}},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(writeAll(registerFile(), c.file));
        TMandantInfosArray clients;
        // A file with nothing but a title also loads with rOk, so the result alone does not tell
        // whether there are clients.
        EXPECT_EQ(loadClientRegister(false, clients), rOk) << c.what;
        std::vector<QByteArray> names;
        for (const auto& e : clients) names.push_back(e.name);
        EXPECT_EQ(names, c.names) << c.what;
    }
    // The loop compares names only, so two of the files are loaded again for their other fields.
    // Here the quotes keep the semicolon inside text1 and are themselves removed.
    ASSERT_TRUE(writeAll(registerFile(), "\r\n;Title;;;;0\r\nWest;\"West; GmbH\";;;Data-West;1\r\n"));
    TMandantInfosArray west;
    loadClientRegister(false, west);
    ASSERT_EQ(west.size(), 2u);
    EXPECT_EQ(west[1].text1, QByteArray("West; GmbH"));
    EXPECT_EQ(west[1].path, QString("Data-West"));
    EXPECT_TRUE(west[1].sandbox);
    ASSERT_TRUE(writeAll(registerFile(), "\r\n \tTitle \r\n  Ost \t Text \t\t\t Data-Ost \t 1 \r\n"));
    TMandantInfosArray ost;
    loadClientRegister(false, ost);
    EXPECT_EQ(ost[0].text1, QByteArray("Title"));
    EXPECT_EQ(ost[1].text1, QByteArray("Text"));
    // The flag field is " 1 " in the file, so it must be trimmed before it is compared.
    EXPECT_TRUE(ost[1].sandbox);

    // Zeros in the file: no entries, and adding refuses to write over it.
    const QByteArray zeros = QByteArray("\r\n\tTitle\r\nA\0B\r\n", 15);
    // The array was built with its length, 15, because a QByteArray made from a plain literal ends
    // at the first zero byte and would lose the very content being tested.
    ASSERT_TRUE(writeAll(registerFile(), zeros));
    TMandantInfosArray none;
    EXPECT_EQ(loadClientRegister(false, none), rDataContainsZeros);
    EXPECT_TRUE(none.empty());
    // Adding means loading, changing and saving the whole file. If it went on after a failed load,
    // it would replace the clients it could not read with the new one alone.
    EXPECT_FALSE(addClientToRegister(client("New", "New", "Data-New"), false));
    EXPECT_EQ(readAll(registerFile()), zeros);
    TMandantInfosArray unused;
    // Without a root there is no register path, which is reported as a missing file.
    gClientsRoot().clear();
    EXPECT_EQ(loadClientRegister(false, unused), rFileNotFound);
}

// A long title name is cut to 31 characters and then trimmed, so that saving and reading it
// again gives the same name; a control character inside becomes a blank once and stays one.
TEST_F(Mandant, LongTitleNamesReadBackAsTheyWereRead) {
    struct Case {
        const char* what;
        QByteArray field;    // name field of the title line
        QByteArray read;     // the name read
        QByteArray readBack; // after a save and a load
    };
    const QByteArray a30(30, 'a');
    const QByteArray a31(31, 'a');
    // In the first case the cut leaves 30 letters and the control character, and trimming drops
    // the latter: 30 remain. With 28 letters and three blanks the cut falls right after the
    // blanks, so 28 remain. Leading blanks do not count towards the 31: they go before the cut,
    // which then only removes the b. The plus sign in the last case ends the hex escape, which
    // would otherwise take in c and d.
    const std::vector<Case> cases = {
        {"control character at the cut", a30 + "\x01xyz", a30, a30},
        {"blank at the cut", a30 + " xyz", a30, a30},
        {"blanks before the cut", QByteArray(28, 'a') + "   xyz", QByteArray(28, 'a'), QByteArray(28, 'a')},
        {"cut after 31", a31 + "\x01", a31, a31},
        {"leading blanks", "  " + a31 + "b", a31, a31},
        {"control character inside", "ab\x01+cd", "ab\x01+cd", "ab +cd"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(writeAll(registerFile(),
                             "\r\n" + c.field + "\tTitle\t\t\t\t0\r\nNorth\tN\t\t\tData-North\t0\r\n"));
        TMandantInfosArray clients;
        ASSERT_EQ(loadClientRegister(false, clients), rOk) << c.what;
        ASSERT_EQ(clients.size(), 2u) << c.what;
        EXPECT_EQ(clients[0].name, c.read) << c.what;
        ASSERT_TRUE(saveClientRegister(clients, false)) << c.what;
        const QByteArray saved = readAll(registerFile());
        TMandantInfosArray back;
        ASSERT_EQ(loadClientRegister(false, back), rOk) << c.what;
        ASSERT_EQ(back.size(), 2u) << c.what;
        EXPECT_EQ(back[0].name, c.readBack) << c.what;
        EXPECT_EQ(back[1], clients[1]) << c.what;
        ASSERT_TRUE(saveClientRegister(back, false)) << c.what;
        // The first save may change a control character into a blank; from then on the bytes must
        // no longer change.
        EXPECT_EQ(readAll(registerFile()), saved) << c.what;
    }
}

// In a UTF-8 register a field that begins with U+FEFF keeps it (the file's own mark is gone by
// then): a save and a load give the same records, a control character turned into a blank
// once, and a second save the same bytes.
TEST_F(Mandant, AFieldThatBeginsWithAMarkCharacterKeepsIt) {
    const QByteArray mark = "\xEF\xBB\xBF";
    const QString feff(QChar(0xFEFF));
    struct Case {
        const char* what;
        QByteArray line; // a client line of a UTF-8 register
        QByteArray text1;
        QString path;
        QByteArray text1Back; // after a save and a load
    };
    // text1 is held in Windows-1252, which has no U+FEFF, so a question mark stands in for it,
    // while the path is a QString and keeps the character. A lone line feed does not end the line;
    // it is read into text1 and turns into a blank on saving. The byte FF is not valid UTF-8 and
    // becomes U+FFFD. The blank in " D" stays because the mark before it means it is not at the
    // edge of the field.
    const std::vector<Case> cases = {
        {"text", "Ai\t" + mark + "T\t\t\tData\t0", "?T", "Data", "?T"},
        {"line feed after it", "Ai\t" + mark + "\nT\t\t\tData\t0", "?\nT", "Data", "? T"},
        {"path", "Ai\tT\t\t\t" + mark + "Data\t0", "T", feff + "Data", "T"},
        {"two in a path", "Ai\tT\t\t\t" + mark + mark + "00\xFF\t0", "T", feff + feff + "00\uFFFD", "T"},
        {"blank after it", "Ai\tT\t\t\t" + mark + " D\t0", "T", feff + " D", "T"},
    };
    for (const Case& c : cases) {
        // The first mark belongs to the file and is consumed on loading; the ones inside c.line
        // are field content.
        ASSERT_TRUE(writeAll(registerFile(), mark + "\r\n\tTitle\t\t\t\t0\r\n" + c.line + "\r\n"));
        TMandantInfosArray clients;
        ASSERT_EQ(loadClientRegister(false, clients), rOk) << c.what;
        ASSERT_EQ(clients.size(), 2u) << c.what;
        TMandantInfoRec expected = client("Ai", c.text1, c.path);
        EXPECT_EQ(clients[1], expected) << c.what;
        ASSERT_TRUE(saveClientRegister(clients, false)) << c.what;
        const QByteArray saved = readAll(registerFile());
        TMandantInfosArray back;
        ASSERT_EQ(loadClientRegister(false, back), rOk) << c.what;
        ASSERT_EQ(back.size(), 2u) << c.what;
        // The round trip may alter text1 only. The path is compared with the value from the first
        // load.
        expected.text1 = c.text1Back;
        EXPECT_EQ(back[0], clients[0]) << c.what;
        EXPECT_EQ(back[1], expected) << c.what;
        ASSERT_TRUE(saveClientRegister(back, false)) << c.what;
        EXPECT_EQ(readAll(registerFile()), saved) << c.what;
    }
}

// A name is judged by length, at most 31, and byte by byte. Letters, digits, hyphen, dot and the
// bytes from C0 up pass in these cases, while BF, underscore, blank, TAB and both slashes do not.
// The empty name is valid, as the title and the original database use it, and ".." passes because
// it consists of allowed characters.
TEST_F(Mandant, ClientNameRules) {
    const struct {
        QByteArray name;
        bool valid;
    } cases[] = {
        {"", true},
        {"North-2.a", true},
        {QByteArray(31, 'Z'), true},
        {QByteArray(32, 'Z'), false},
        {"\xC0\xFF\xE9", true},
        {"\xBF", false},
        {"a b", false},
        {"a/b", false},
        {"a\\b", false},
        {"a_b", false},
        {"..", true},
        {"a\tb", false},
    };
    for (const auto& c : cases) EXPECT_EQ(isValidClientName(c.name), c.valid) << c.name.toStdString();
}

// Data paths are resolved against the clients root and checked: nothing leads out of the root
// from a relative path, also not through a link.
TEST_F(Mandant, DataPathsAreResolvedAndChecked) {
    ASSERT_TRUE(QDir().mkpath(tmp.path() + "/outside"));
    // The link lies inside the root but points outside it, so "link/Data" looks harmless as text
    // and can be refused only by following the link.
    ASSERT_TRUE(QFile::link(tmp.path() + "/outside", root + "link"));
    // Backslashes count as separators, and a leading one still means a path below the root:
    // "\\Data-North\\" gives Data-North/. A leading slash makes the path absolute, and such a path
    // may lie outside the root. "/" alone stands for the root of the clients, whereas "//" and
    // "/srv/..", which come down to the file system's root, are refused.
    const struct {
        QString path;
        QString expected; // relative to the root when not starting with '/'; '' refused
    } cases[] = {
        {"", "."},
        {"Data-North", "Data-North/"},
        {"\\Data-North\\", "Data-North/"},
        {"sub\\..\\Data-North", "Data-North/"},
        {"/srv/clients/South", "/srv/clients/South/"},
        {"/srv/a/../b/", "/srv/b/"},
        {"../outside", ""},
        {"..\\..\\etc", ""},
        {"link/Data", ""},
        {"Data*", ""},
        {QString("Da") + QChar(9) + "ta", ""},
        {"/", "."},
        {"//", ""},
        {"/srv/..", ""},
    };
    for (const auto& c : cases) {
        // Translates the short form of the table: empty stays empty for a refusal, a dot is the
        // root itself, a leading slash is taken as it stands, and the rest is put below the root.
        const QString want = c.expected.isEmpty()         ? QString()
                             : c.expected == u"."         ? root
                             : c.expected.startsWith('/') ? c.expected
                                                          : root + c.expected;
        EXPECT_EQ(clientDataPath(client("N", "", c.path)), want) << c.path.toStdString();
    }

    // The default folder is "Data", followed by a hyphen and the name if there is one. An invalid
    // name gives no folder at all instead of a changed one.
    EXPECT_EQ(clientDataFolderName(client("", "", "")), QString("Data"));
    EXPECT_EQ(clientDataFolderName(client("North", "", "")), QString("Data-North"));
    EXPECT_EQ(clientDataFolderName(client("a b", "", "")), QString());
    const TMandantInfoRec north = client("North", "", "Data-North");
    // Separators around the sub-path are dropped and the client's name is appended, so clients
    // that share a data folder still get separate subfolders. A client without a name gets no
    // suffix.
    EXPECT_EQ(clientDataSubPath(north, "\\TimeTravel\\"), root + "Data-North/TimeTravel-North/");
    EXPECT_EQ(clientDataSubPath(client("", "", ""), "TimeTravel"), root + "TimeTravel/");
    // The change journal of the time travel lies where the register names the sub-path.
    EXPECT_EQ(timeTravelFolderOf(clientDataPath(north), "North"), clientDataSubPath(north, "TimeTravel"));
    EXPECT_EQ(timeTravelFolderOf(root, ""), clientDataSubPath(client("", "", ""), "TimeTravel"));
    // Once its separators are dropped nothing is left of this sub-path, so the result is the data
    // folder itself, without a name suffix.
    EXPECT_EQ(clientDataSubPath(north, "\\"), root + "Data-North/");
    EXPECT_EQ(clientDataSubPath(north, "../x"), QString());
    EXPECT_EQ(clientDataSubPath(client("a/../..", "", "Data"), "TimeTravel"), QString());
    EXPECT_EQ(clientDataSubPath(client("N", "", "../x"), "TimeTravel"), QString());

    // Without a root a relative path has no base and gives an empty result, while an absolute one
    // still resolves.
    gClientsRoot().clear();
    EXPECT_EQ(clientDataPath(client("N", "", "Data-North")), QString());
    EXPECT_EQ(clientDataPath(client("N", "", "/srv/x")), QString("/srv/x/"));
    EXPECT_EQ(clientRegisterPath(false), QString());
}

// Two registers: the second file's clients carry its flag and go back only to it; each file
// keeps its title line.
TEST_F(Mandant, TwoRegisters) {
    const QString second = tmp.path() + "/shared/clients.csv";
    QDir().mkpath(tmp.path() + "/shared");
    gMultiSubscriberPath() = second;
    ASSERT_TRUE(writeAll(second, "\r\n\tShared title\t\t\t\t0\r\nHQ\tHead office\t\t\t/srv/hq\t0\r\n"));
    ASSERT_TRUE(writeAll(registerFile(), "\r\n\tTitle\t\t\t\t0\r\nLocal\tLocal\t\t\tData-Local\t0\r\n"));
    // A current client is set only so that the next check can show that reloading clears it.
    gCurrentClient() = client("X", "X", "");
    reloadClientRegister();
    EXPECT_FALSE(gCurrentClient().has_value());
    // This is a reference to the unit's own list, so the second reload further down shows through
    // it without a new call.
    TMandantInfosArray& reg = gClientRegister();
    // The second register is loaded first and its title becomes entry 0. The local file's title is
    // not added again, which leaves title, HQ and Local.
    ASSERT_EQ(reg.size(), 3u);
    EXPECT_EQ(reg[0].text1, QByteArray("Shared title"));
    EXPECT_TRUE(reg[0].fromSecondRegister);
    EXPECT_TRUE(reg[1].fromSecondRegister);
    EXPECT_FALSE(reg[2].fromSecondRegister);

    // Entry 0 is written as the title line whichever register is saved; the entries after it are
    // written only if their flag matches. HQ therefore does not get into the local file, but the
    // shared title does.
    ASSERT_TRUE(saveClientRegister(reg, false));
    EXPECT_EQ(readAll(registerFile()),
              QByteArray("\r\n\tShared title\t\t\t\t0\r\nLocal\tLocal\t\t\tData-Local\t0\r\n"));
    ASSERT_TRUE(saveClientRegister(reg, true));
    EXPECT_EQ(readAll(second),
              QByteArray("\r\n\tShared title\t\t\t\t0\r\nHQ\tHead office\t\t\t/srv/hq\t0\r\n"));

    // Without a second register, the original database is offered as well.
    gMultiSubscriberPath().clear();
    reloadClientRegister();
    ASSERT_EQ(reg.size(), 3u);
    // This entry is added by the reload and is not in the file, which holds only a title and Local
    // at this point. Its empty path resolves to the clients root.
    EXPECT_EQ(reg[2].text1, QByteArray("Original-Datenbank"));
    EXPECT_TRUE(reg[2].path.isEmpty());
}

// Adding and removing entries of a register file.
TEST_F(Mandant, AddAndRemoveClients) {
    // Removing succeeds when the client is absent afterwards, so a missing file counts as success,
    // as does an unlisted client further down.
    EXPECT_TRUE(removeClientFromRegister(client("A", "A", "Data-A"), false)); // no file
    ASSERT_TRUE(addClientToRegister(client("A", "Alpha", "Data-A"), false));
    EXPECT_EQ(readAll(registerFile()), QByteArray("\r\n\tTitle\t\t\t\t0\r\nA\tAlpha\t\t\tData-A\t0\r\n"));
    // Same name and path in other letter case: already there.
    EXPECT_FALSE(addClientToRegister(client("a", "other", "data-a"), false));
    ASSERT_TRUE(addClientToRegister(client("B", "Beta", root + "Data-B"), false));
    TMandantInfosArray clients;
    loadClientRegister(false, clients);
    ASSERT_EQ(clients.size(), 3u);
    int index = -1;
    // Paths are compared after resolving: the register holds the absolute root + "Data-B", and the
    // relative "Data-B" leads to the same folder. index then names the entry found, 2, after the
    // title and A.
    EXPECT_FALSE(addClientIfMissing(client("B", "", "Data-B"), clients, index)); // same absolute path
    EXPECT_EQ(index, 2);
    // A new client is appended to the list passed in and index gives its place. The file is not
    // touched: C does not appear in it below.
    EXPECT_TRUE(addClientIfMissing(client("C", "", ""), clients, index));
    EXPECT_EQ(index, 3);
    EXPECT_EQ(clientNameAndPath(&clients[3]), "C\t" + root);
    EXPECT_EQ(clientNameAndPath(nullptr), QString());

    EXPECT_TRUE(removeClientFromRegister(client("Z", "", "Data-Z"), false)); // not listed
    // Name and path decide which entry goes; the text is left empty here and does not matter.
    ASSERT_TRUE(removeClientFromRegister(client("A", "", "Data-A"), false));
    EXPECT_EQ(readAll(registerFile()),
              QByteArray("\r\n\tTitle\t\t\t\t0\r\nB\tBeta\t\t\t" + root.toUtf8() + "Data-B\t0\r\n"));
    ASSERT_TRUE(removeClientFromRegister(client("B", "", "Data-B"), false));
    EXPECT_FALSE(QFile::exists(registerFile())); // the last client gone: no register
}

// Spreadsheet registers are read through the installed reader and never written.
TEST_F(Mandant, SpreadsheetSecondRegister) {
    const QString sheet = tmp.path() + "/clients.xlsx";
    // The content only makes the file exist. The lines come from the reader installed below, and
    // without a reader the load fails with rCannotOpenFile.
    ASSERT_TRUE(writeAll(sheet, "PK"));
    gMultiSubscriberPath() = sheet;
    TMandantInfosArray clients;
    EXPECT_EQ(loadClientRegister(true, clients), rCannotOpenFile);
    setSpreadsheetLinesReader([](const QString&, TStringList& lines) {
        lines.clear();
        lines.add("");
        // Reader lines use the register's TAB layout but end with an extra TAB, which must not
        // disturb the sandbox flag before it.
        lines.add("\tSheet\t\t\t\t0\t");
        lines.add("S1\tOne\t\t\tData-S1\t1\t");
        return true;
    });
    ASSERT_EQ(loadClientRegister(true, clients), rOk);
    ASSERT_EQ(clients.size(), 2u);
    EXPECT_TRUE(clients[1].sandbox);
    EXPECT_TRUE(clients[1].fromSecondRegister);
    // The refusal goes by the extension, whatever its letter case, and shows one message per
    // attempt, hence three in all.
    for (const char* name : {"/clients.xlsx", "/clients.XLS", "/clients.ods"}) {
        gMultiSubscriberPath() = tmp.path() + name;
        EXPECT_FALSE(saveClientRegister(clients, true)) << name;
    }
    EXPECT_EQ(presenter.shown.size(), 3);
    EXPECT_EQ(presenter.shown.value(0), QString("An Excel file cannot be saved."));
    EXPECT_EQ(readAll(sheet), QByteArray("PK"));
}

// A sandbox folder per second; its registration names the current client's copy.
TEST_F(Mandant, SandboxFolderAndRegistration) {
    const QString folder = newSandboxFolder();
    EXPECT_EQ(folder, root + "Sandbox 2026-03-14 10.00.05/");
    EXPECT_TRUE(QFileInfo(folder).isDir());
    // The clock has not moved, so the same name comes up again. An existing folder is refused, so
    // that a sandbox never starts in one already in use.
    EXPECT_EQ(newSandboxFolder(), QString()); // exists already
    gCurrentClient() = client("North", "Nord", "Data-North");
    // Even if the current client comes from the second register, its sandbox copy is entered in
    // the first one, the file read next.
    gCurrentClient()->fromSecondRegister = true;
    ASSERT_TRUE(registerSandboxClient(folder));
    EXPECT_EQ(readAll(registerFile()), QByteArray("\r\n\tTitle\t\t\t\t0\r\nNorth\tNord SANDKASTEN\t\t\t" +
                                                  folder.toUtf8() + "\t1\r\n"));
    // The stored form is name, TAB and path, as clientNameAndPath() builds it.
    EXPECT_EQ(readRegString(false, "LastSubscriber"), "North\t" + folder);
    gClientsRoot().clear();
    EXPECT_EQ(newSandboxFolder(), QString());
}

// The root search order: options, settings, older layout, default folder, creation.
// Switching client switches the data folder: the data-folder ini and its key settings follow.
TEST_F(Mandant, SelectingAClientMovesTheDataFolderIniAndItsKeys) {
    ASSERT_TRUE(QDir().mkpath(root + "Data-North"));
    ASSERT_TRUE(QDir().mkpath(root + "Data-South"));
    ASSERT_TRUE(writeAll(root + "Data-North/Clavora.ini", "LogCipherSeed1=11\r\n"));
    ASSERT_TRUE(writeAll(root + "Data-South/Clavora.ini", "LogCipherSeed1=22\r\n"));
    const TMandantInfoRec north = client("North", "North", "Data-North");
    const TMandantInfoRec south = client("South", "South", "Data-South");
    // Going back to North shows that the settings are read anew at each switch: the seed must go
    // 11, 22, 11, which a value kept from the first or the previous selection would not give.
    for (const auto& [rec, seed, ini] : {std::tuple{north, 11u, QString("Data-North")},
                                        std::tuple{south, 22u, QString("Data-South")},
                                        std::tuple{north, 11u, QString("Data-North")}}) {
        SCOPED_TRACE(ini.toStdString());
        EXPECT_TRUE(selectClient(rec));
        EXPECT_EQ(gCurrentClient(), rec);
        EXPECT_EQ(PgmSet().DataPath, root + ini + '/');
        EXPECT_EQ(cryParams().logSeed1, seed);
        // Written through the ini store right after the switch, so a store still bound to the
        // previous folder would put the value into the wrong file; the checks after the loop look
        // for that.
        ASSERT_TRUE(setIniValue(true, "Views", rec.text1));
        EXPECT_TRUE(readAll(root + ini + "/Clavora.ini").contains("Views=" + rec.text1));
    }
    EXPECT_FALSE(readAll(root + "Data-South/Clavora.ini").contains("North"));
    EXPECT_FALSE(readAll(root + "Data-North/Clavora.ini").contains("South"));
    // A client whose path leaves the clients root is refused and changes nothing.
    EXPECT_FALSE(selectClient(client("Away", "Away", "../outside")));
    // The refusal must come before any state is changed, so client and data folder are still those
    // of the last successful selection.
    EXPECT_EQ(gCurrentClient(), north);
    EXPECT_EQ(PgmSet().DataPath, root + "Data-North/");
    // The seeds read above sit in shared state that SetUp() and TearDown() do not reset
    // themselves, so it is done here.
    resetCryParams();
}

TEST_F(Mandant, ClientsRootSearchOrder) {
    const QString exe = tmp.path() + "/exe/";
    const QString common = tmp.path() + "/common/";
    const QString home = tmp.path() + "/home/";
    QDir().mkpath(exe + "opt");
    writeAll(exe + "opt/Data.ada", "x");
    // Runs one search from a clean start and gives the root found, or an empty string on failure.
    // The reset is needed because a known root would end the search at once, and the options must
    // stay in scope until the search is done.
    auto find = [&](const QStringList& options, bool required, bool create) {
        resetMandantUnit();
        ScopedPgmParams params(options);
        return determineClientsRoot(required, create) ? gClientsRoot() : QString();
    };
    // A relative option counts from the program's folder. "opt" is accepted because it holds
    // Data.ada.
    EXPECT_EQ(find({"datapath=opt"}, true, false), exe + "opt/");
    // The "nodata" folder has no Data.ada, so with required set the search moves on to the
    // datafile option and takes the folder of that file.
    EXPECT_EQ(find({"datapath=nodata", "datafile=opt/Data.ada"}, true, false), exe + "opt/");
    // Without required, the datapath option is taken as it is, although this folder was never
    // created.
    EXPECT_EQ(find({"datapath=nodata"}, false, false), exe + "nodata/");
    EXPECT_EQ(find({"datafile=/no/such/Data.ada"}, true, false), QString());

    QDir().mkpath(home + "Tarvo/Clavora/Data");
    writeAll(home + "Tarvo/Clavora/Data/Data.ada", "x");
    EXPECT_EQ(find({}, true, false), home + "Tarvo/Clavora/Data/");
    QDir().mkpath(common + "Tarvo/Clavora/Data");
    writeAll(common + "Tarvo/Clavora/Data/Data.ada", "x");
    // Both folders hold data now, and the common one wins over the home one.
    EXPECT_EQ(find({}, true, false), common + "Tarvo/Clavora/Data/");
    // Only the files go and the folders stay, which shows next that an empty default folder is not
    // enough when data is required.
    QFile::remove(common + "Tarvo/Clavora/Data/Data.ada");
    QFile::remove(home + "Tarvo/Clavora/Data/Data.ada");

    // Nothing found: created under the first application data folder that takes a file.
    EXPECT_EQ(find({}, true, false), QString());
    // With the common folder gone, creation has to fall back to the home folder, whose Tarvo
    // folder is also removed so that it really has to be made.
    QDir(common).removeRecursively(); // the common folder is missing
    QDir(home + "Tarvo").removeRecursively();
    EXPECT_EQ(find({}, true, true), home + "Tarvo/Clavora/Data/");
    EXPECT_TRUE(gClientsRootCreated());
    EXPECT_TRUE(QFileInfo(home + "Tarvo/Clavora/Data").isDir());
    // A known root stays.
    EXPECT_TRUE(determineClientsRoot(true, false));
    EXPECT_EQ(gClientsRoot(), home + "Tarvo/Clavora/Data/");
}

} // namespace
