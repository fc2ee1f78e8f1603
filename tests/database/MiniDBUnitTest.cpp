/*
 * Pins down the behaviour of TMiniDB, a database kept in one text file, and of the comma-text and
 * stored-value functions under it. A typical test writes exact file bytes, opens them, works
 * through item fields, and then compares the file, the index and the recorded messages. An edit
 * passes through three stages: the buffer of the current item, the image of lines in memory, and
 * the file on disk. Many tests check at which stage a change stands and which call moves it on.
 * Others play a second station by rewriting the file, holding it open or locking it from another
 * process.
 */
#include "support/TestPaths.h"
#include "database/AccessProtectUnit.h"
#include "database/ItemLockUnit.h"
#include "database/MiniDBUnit.h"
#include "foundation/BasicsUnit.h"
#include "foundation/LngUnit.h"
#include "foundation/SLUnit.h"
#include "foundation/StrToolsUnit.h"
#include "platform/Clock.h"
#include "platform/FileStamp.h"
#include "platform/MessagePump.h"
#include "platform/OsFile.h"
#include "platform/Presenter.h"
#include "support/TestSupport.h"

#include "MiniDBTestFixture.h"
#include "SecondProcess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace clavora;
using namespace clavora::platform;

namespace {

// The exact bytes of a database without items: five lines, each ended by CR LF. LastID is 0
// because no ID has been given out, so the first new item gets 1.
const QByteArray kHeader = QByteArray("\x01\r\nLastID=0\r\nFileTitle=\r\nAppName=Clavora\r\nAppOptions=\r\n");

using test::crlfLines;

// Adds nothing to the shared fixture and only gives the tests their suite name. The db, dir, clock
// and shown objects and helpers such as openWith(), rewrite() and bytes() are inherited.
class MiniDB : public test::MiniDBFixture {};

// ---------------------------------------------------------------------------------------------
// The file format

TEST_F(MiniDB, NewFileGetsTheHeaderAndIsWrittenOnlyAtTheFirstSave) {
    ASSERT_TRUE(db->openDB(dir.path(), QStringLiteral("Client"), "Clavora"));
    EXPECT_TRUE(db->isNewFile());
    EXPECT_EQ(db->lines().toFileBytes(), kHeader);
    EXPECT_FALSE(QFileInfo::exists(file())) << "nothing is written before a change";
    EXPECT_EQ(db->reloadDB(), rlUnchanged);

    const int64_t id = db->newItem(rcBuilding);
    EXPECT_EQ(id, 1);
    EXPECT_TRUE(db->flushCacheAndSaveDB());
    // The shifted time holds a blank (and may hold a double quote): the field is quoted.
    QByteArray cd = encodeStoredValue(clock.utcNow().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
    // Inside a quoted field a double quote is written twice, so the expected text has to double it
    // as well. Without this the test would fail for those times whose shifted form happens to hold
    // a quote.
    cd.replace("\"", "\"\"");
    // The quotes enclose the whole field, name included, and not just the value. The cu field
    // holds the acting user's ID, which is 0 here because no user was set.
    EXPECT_EQ(bytes(), crlfLines({"\x01", "LastID=1", "FileTitle=", "AppName=Clavora",
                                  "AppOptions=", "i=1,c=2,\"cd=" + cd + "\",cu=" + scrambleChars("0")}));
    EXPECT_FALSE(db->isModified());
}

// An item's class is answered from the index without taking the item up: the edited item stays
// the current one with its change, a changed class is seen at once, a missing item has none.
TEST_F(MiniDB, AnItemsClassIsToldWithoutTakingItUp) {
    ASSERT_TRUE(db->openDB(dir.path(), QStringLiteral("Client"), "Clavora"));
    const int64_t building = db->newItem(rcBuilding);
    const int64_t door = db->newItem(rcDoor);
    ASSERT_TRUE(db->flushCacheAndSaveDB());
    ASSERT_TRUE(db->setItemField(door, "n", "Tor"));
    EXPECT_EQ(db->getItemClass(building), rcBuilding);
    EXPECT_EQ(db->getItemClass(door), rcDoor);
    // Takes the building into the edit buffer, which ends the edit of the door. The new class is
    // still unsaved at this point, yet the next check must already see it.
    ASSERT_TRUE(db->setItemField(building, "c", QByteArray::number(int(rcCylinder))));
    EXPECT_EQ(db->getItemClass(building), rcCylinder);
    EXPECT_EQ(db->getItemClass(door), rcDoor);
    EXPECT_EQ(db->getItemClass(building), rcCylinder) << "written back, the index holds it";
    EXPECT_EQ(db->getItemClass(0), 0);
    // With two items LastID is 2, so this asks for ID 12, well beyond the end of the index. The
    // answer is 0 and not a failure.
    EXPECT_EQ(db->getItemClass(door + 10), 0);
    EXPECT_TRUE(db->flushCacheAndSaveDB());
    EXPECT_EQ(db->getItemName(door), QByteArray("Tor"));
}

TEST_F(MiniDB, MissingFolderThatCannotBeMadeFailsTheOpen) {
    // A plain file stands where the path needs a folder, so "plain/sub" cannot be created by any
    // means.
    ASSERT_TRUE(test::writeAll(file(QStringLiteral("plain")), "x"));
    EXPECT_FALSE(db->openDB(dir.filePath(QStringLiteral("plain/sub")), QStringLiteral("Client"), "Clavora"));
    EXPECT_FALSE(db->isLoaded());
    EXPECT_EQ(countStatus("DB.reloadDB()"), 1);
}

// Each case loads a small file and checks four things per item: class, active flag, line and the
// resulting LastID. The cases share one loop, so a new loading rule needs only a new row.
TEST_F(MiniDB, LoadingAndIndexingRules) {
    // The line is the zero-based position in the loaded lines, counted after empty lines were
    // dropped. In the first case "i=1,c=2" is the sixth line of the file but has position 2,
    // behind the marker line and LastID.
    struct Expect {
        int64_t id;
        int cls;
        bool active;
        int line; // -1: no item
    };
    // lastID is the number the database works with, lastIDHeader the text found in the header
    // after loading. They agree even where the file said otherwise: LastID=10 with an item 12
    // gives 12 and "12", and "abc" with an item 2 gives 2 and "2". An ID such as 9999999999, too
    // large for 32 bits, counts as no ID and does not raise LastID.
    const struct Case {
        const char* what;
        QByteArray file;
        int32_t lastID;
        QByteArray lastIDHeader;
        std::vector<Expect> items;
    } cases[] = {
        {"empty lines are dropped",
         QByteArray("\x01\r\n\r\nLastID=3\r\n\r\n\r\ni=1,c=2\r\n\r\n"),
         3,
         "3",
         {{1, 2, true, 2}, {2, 0, false, -1}}},
        {"the later of two lines with one ID wins",
         crlfLines({"\x01", "LastID=2", "i=1,c=2", "i=2,c=3", "i=1,c=4,v=0"}),
         2,
         "2",
         {{1, 4, false, 4}, {2, 3, true, 3}}},
        {"an ID above LastID repairs the header",
         crlfLines({"\x01", "LastID=10", "i=12,c=3", "i=4,c=3"}),
         12,
         "12",
         {{12, 3, true, 2}, {4, 3, true, 3}, {11, 0, false, -1}}},
        {"only v exactly 0 marks deleted",
         crlfLines(
             {"\x01", "LastID=5", "i=1,c=5,v=0", "i=2,c=5,v=00", "i=3,c=5,v=", "i=4,c=5", "i=5,c=5,V=0"}),
         5,
         "5",
         {{1, 5, false, 2}, {2, 5, true, 3}, {3, 5, true, 4}, {4, 5, true, 5}, {5, 5, false, 6}}},
        {"a class outside 0..255 or not a number indexes as 0",
         crlfLines({"\x01", "LastID=4", "i=1,c=300", "i=2,c=x", "i=3,c=-1", "i=4,c=255"}),
         4,
         "4",
         {{1, 0, true, 2}, {2, 0, true, 3}, {3, 0, true, 4}, {4, 255, true, 5}}},
        {"lines without a usable ID and the first two lines are no items",
         crlfLines({"i=1,c=2", "i=2,c=2", "Name=x", "i=x,c=2", "i=0,c=2", "i=-3,c=2", "i=3,c=5",
                    "i=9999999999,c=1"}),
         3,
         "3",
         {{1, 0, false, -1}, {2, 0, false, -1}, {3, 5, true, 6}}},
        {"quoted fields and the other fields in any order",
         crlfLines({"\x01", "LastID=2", "\"i=2\",\"n=a b\",\"c=7\"", "i=1 x=1 ,c=3"}),
         2,
         "2",
         {{1, 3, true, 3}, {2, 7, true, 2}}},
        {"only a line that begins with its ID field is an item",
         crlfLines({"\x01", "LastID=2", "i=1,c=2", "FileTitle=x\ni=1,c=5", "c=7,i=2", "n=x,\"i=2\""}),
         2,
         "2",
         {{1, 2, true, 2}, {2, 0, false, -1}}},
        {"a CR alone ends a line, an LF alone does not",
         QByteArray("\x01\rLastID=2\ri=1,c=2\n,i=2,c=4\r\ni=2,c=6\r\n"),
         2,
         "2",
         {{1, 2, true, 2}, {2, 6, true, 3}}},
        {"a LastID that is no number reads as 0",
         crlfLines({"\x01", "LastID=abc", "i=2,c=1"}),
         2,
         "2",
         {{2, 1, true, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new object and cleared access protections for each case keep the state of one file
        // from leaking into the next.
        db = std::make_unique<TMiniDB>();
        resetAccessProtections();
        ASSERT_TRUE(openWith(c.file));
        EXPECT_EQ(db->loadState(), lsNormal);
        EXPECT_EQ(db->lastID(), c.lastID);
        EXPECT_EQ(db->getFileValue("LastID"), c.lastIDHeader);
        // The index has one slot for each ID from 0 to LastID, used or not. LastID=12 with just
        // two items therefore gives 13 slots.
        EXPECT_EQ(db->indexSize(), c.lastID + 1);
        for (const Expect& e : c.items) {
            SCOPED_TRACE(e.id);
            EXPECT_EQ(db->classOfItem(e.id), e.cls);
            EXPECT_EQ(db->isItemActive(e.id), e.active);
            EXPECT_EQ(db->lineOfItem(e.id), e.line);
        }
        EXPECT_FALSE(db->isModified()) << "a repaired header is written with the next save";
    }
}

// Checks reading and saving on a complete sample file that mixes header values, encoded, legacy
// and raw fields. The main promise is that a save rewrites the changed item alone.
TEST_F(MiniDB, SampleFileFieldsAndRoundTrip) {
    const QString sample = ::clavora::test::fixturePath(QStringLiteral("database/Sample.ada"));
    const QByteArray original = test::readAll(sample);
    ASSERT_FALSE(original.isEmpty());
    ASSERT_TRUE(openWith(original));
    EXPECT_EQ(db->lastID(), 6);
    EXPECT_EQ(db->lines().count(), 12) << "the empty line is dropped";
    EXPECT_EQ(db->getFileValue("keysystemnames"), "Main");
    EXPECT_EQ(db->getFileValue("FileTitle"), "Sample");

    EXPECT_EQ(db->getItemName(2), "Müller & Sohn") << "the later line of ID 2";
    EXPECT_EQ(db->getItemFieldW(2, "n"), QStringLiteral("Müller & Sohn"));
    EXPECT_EQ(db->getItemFieldR(2), "line 1\r\nline 2");
    EXPECT_EQ(db->getItemName(3), "Grüße") << "a legacy Windows-1252 value";
    EXPECT_FALSE(db->isItemActive(3));
    EXPECT_EQ(db->getActiveItemName(3), "");
    EXPECT_EQ(db->getItemField(4, "l5"), "2;3") << "link fields are raw";
    EXPECT_EQ(db->getItemKeySystem(4), 7);
    EXPECT_EQ(db->getItemClass(6), 0) << "class 300";
    EXPECT_EQ(db->getItemField(6, "c"), "300");
    EXPECT_EQ(db->getIniValue(1, "Title"), "A b");
    EXPECT_EQ(db->getIniValue(0, "lang"), "de") << "ID 0 is the settings item";

    // A change of one item leaves every other line as it was, byte for byte.
    db->setItemField(4, "n", "Key B");
    EXPECT_TRUE(db->flushCacheAndSaveDB());
    const QByteArray saved = bytes();
    // Splitting at LF leaves the CR at the end of each piece, so an empty line shows up as a lone
    // "\r". It has to be taken out of the expected side because loading dropped it; otherwise all
    // later positions would be off by one.
    QByteArrayList before = original.split('\n');
    QByteArrayList after = saved.split('\n');
    before.removeAll("\r"); // the empty line
    ASSERT_EQ(before.size(), after.size());
    for (int i = 0; i < before.size(); ++i) {
        // Position 8 is the line of item 4, the one that was changed. Its fields keep their order,
        // n and ks are stored shifted, and the link field l5 stays readable.
        if (i == 8) {
            EXPECT_EQ(after[i],
                      "i=4,c=4,n=" + scrambleChars("Key B") + ",l5=2;3,ks=" + scrambleChars("7") + "\r");
        } else {
            EXPECT_EQ(after[i], before[i]) << i;
        }
    }
    EXPECT_EQ(test::readAll(file(QStringLiteral("Client.ada.bak"))), original);

    // The next saves keep the state before each as ".bak"; the older copy goes after the save
    // and leaves nothing beside the file once the database is closed.
    db->setItemField(4, "n", "Key C");
    EXPECT_TRUE(db->flushCacheAndSaveDB());
    EXPECT_EQ(test::readAll(file(QStringLiteral("Client.ada.bak"))), saved);
    const QByteArray third = bytes();
    db->setItemField(4, "n", "Key D");
    EXPECT_TRUE(db->flushCacheAndSaveDB());
    EXPECT_EQ(test::readAll(file(QStringLiteral("Client.ada.bak"))), third);
    // The database must be closed and released before the folder is listed, since the older backup
    // copy may still be waiting for its removal until then. The pattern asks for a further dot
    // after "ada", so the database file itself is not in the list.
    EXPECT_EQ(db->closeDB(), rOk);
    db.reset();
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("Client.ada.*")}, QDir::Files),
              QStringList{QStringLiteral("Client.ada.bak")});
}

// Header names are compared without regard to case. Setting a value replaces the line in place and
// takes over the caller's spelling, so "FileTitle=T" becomes "filetitle=New". The bytes are
// compared without a save call in between, which shows that setFileValue() saves by itself.
TEST_F(MiniDB, HeaderValues) {
    ASSERT_TRUE(openWith(
        crlfLines({"\x01", "LastID=1", "FileTitle=T", "AppName=Clavora", "AppOptions=", "i=1,c=2"})));
    EXPECT_EQ(db->getFileValue("apptitle"), "");
    EXPECT_EQ(db->getFileValue("APPNAME"), "Clavora");
    EXPECT_EQ(db->getFileValue(QByteArray(31, 'a')), "") << "names of more than 30 characters";
    EXPECT_EQ(db->setFileValue("KeysystemNames", "A;B"), rOk);
    EXPECT_EQ(db->setFileValue("filetitle", "New"), rOk);
    EXPECT_EQ(bytes(), crlfLines({"\x01", "LastID=1", "filetitle=New", "AppName=Clavora",
                                  "AppOptions=", "i=1,c=2", "KeysystemNames=A;B"}))
        << "a new name is appended after the items";
}

TEST_F(MiniDB, ZeroByteOpensInState3AndIsNeverSavedOver) {
    // The length 13 is given because the text holds a zero byte: 11 characters up to the "a", the
    // zero, and the "b". Without it the array would end at the zero and the file would be an
    // ordinary one.
    const QByteArray data = crlfLines({"\x01", "LastID=1", QByteArray("i=1,c=2,n=a\0b", 13)});
    EXPECT_FALSE(openWith(data));
    EXPECT_EQ(db->loadState(), lsWrongFormat);
    EXPECT_TRUE(db->hasDatabaseError());
    EXPECT_GE(shown.requests.size(), 1u);
    EXPECT_TRUE(shown.requests.front().message.contains(file()));
    EXPECT_EQ(db->classOfItem(1), 2) << "the lines are loaded all the same";

    // In this load state both ways of writing are refused with rDataError. Closing still reports
    // rOk, but leaves the file as it was and makes no backup.
    EXPECT_EQ(db->setFileValue("X", "1"), rDataError);
    EXPECT_EQ(db->saveDB(), rDataError);
    EXPECT_EQ(db->closeDB(), rOk);
    EXPECT_EQ(bytes(), data);
    EXPECT_FALSE(QFileInfo::exists(file(QStringLiteral("Client.ada.bak"))));
}

// openDB() is given a title without extension and finds the file itself. Only the .adaX file
// exists here, so the extension and the full file name must both follow it.
TEST_F(MiniDB, AdaXIsChosenOnlyWhenTheAdaIsMissing) {
    ASSERT_TRUE(
        test::writeAll(file(QStringLiteral("Client.adaX")), crlfLines({"\x01", "LastID=1", "i=1,c=2"})));
    ASSERT_TRUE(db->openDB(dir.path(), QStringLiteral("Client"), "Clavora"));
    EXPECT_EQ(db->extension(), QStringLiteral(".adaX"));
    EXPECT_EQ(db->fileName(), file(QStringLiteral("Client.adaX")));
    EXPECT_EQ(db->classOfItem(1), 2);
}

// ---------------------------------------------------------------------------------------------
// Stored field values

TEST_F(MiniDB, StoredFormOfFieldValues) {
    ASSERT_TRUE(openWith(crlfLines({"\x01", "LastID=1", "i=1,c=5"})));
    // A value with a line break, an ampersand or a character outside ASCII is stored with a
    // leading \x1e and decimal references; other text, commas and quotes included, stays as it is.
    // References count UTF-16 units, so a character beyond the basic plane takes two: U+1F511
    // becomes 55357 and 56593. The whole is then shifted by scrambleChars().
    const struct {
        QString value;
        QByteArray ascii; // before the shift
    } cases[] = {
        {QStringLiteral("Bär"), QByteArray("\x1e"
                                           "B&#228;r")},
        {QStringLiteral("a&b"), QByteArray("\x1e"
                                           "a&#38;b")},
        {QStringLiteral("Main"), QByteArray("Main")},
        {QStringLiteral("x,y \"z\""), QByteArray("x,y \"z\"")},
        {QStringLiteral("Zeile\r\nzwei"), QByteArray("\x1e"
                                                     "Zeile&#13;&#10;zwei")},
        {QString::fromUtf8("\xF0\x9F\x94\x91"), QByteArray("\x1e&#55357;&#56593;")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.toStdString());
        EXPECT_EQ(encodeStoredValue(c.value), scrambleChars(c.ascii));
        EXPECT_EQ(decodeStoredValue(scrambleChars(c.ascii)), c.value.toUtf8());
        db->setItemFieldW(1, "n", c.value);
        EXPECT_EQ(db->getItemName(1), c.value.toUtf8());
        EXPECT_EQ(db->getItemFieldW(1, "n"), c.value);
        // Through the file and back.
        EXPECT_TRUE(db->flushCacheAndSaveDB());
        // A second object opens the same file, so the value compared here has really passed
        // through the disk and does not come from the buffer or image of the first.
        TMiniDB other;
        ASSERT_TRUE(other.openDB(dir.path(), QStringLiteral("Client"), "Clavora"));
        EXPECT_EQ(other.getItemFieldW(1, "n"), c.value);
        // The line is split into fields before the search, because a shifted value with a blank,
        // comma or quote stands quoted in the file and would not be found as plain text.
        QByteArrayList fields = commaTextToFields(other.lines().at(other.lineOfItem(1)));
        EXPECT_TRUE(fields.contains("n=" + scrambleChars(c.ascii)));
    }
    // Text without the \x1e marker is read as Windows-1252, where \xfc is ü and \xdf is ß. The
    // literal is broken before the "e" because that is a hex digit and would be taken into the
    // escape.
    EXPECT_EQ(decodeStoredText("Gr\xfc\xdf"
                               "e"),
              "Grüße");
    EXPECT_EQ(decodeStoredText("a&b"), "a&b") << "an ampersand that is no reference";
}

// Follows one item through the setters. Their result tells whether the item changed, so false can
// mean an unchanged value as well as a missing item.
TEST_F(MiniDB, RawFieldsAndSetterRules) {
    ASSERT_TRUE(openWith(crlfLines({"\x01", "LastID=2", "i=1,c=4,n=" + scrambleChars("A"), "i=2,c=5"})));
    EXPECT_TRUE(db->setItemField(1, "l5", "2;7"));
    EXPECT_TRUE(db->setItemField(1, "v", "0"));
    EXPECT_FALSE(db->isItemActive(1));
    EXPECT_EQ(db->getItemCommaText(1), "i=1,c=4,n=" + scrambleChars("A") + ",l5=2;7,v=0");
    // A missing item gives no value at all, which keeps it apart from an item with an empty text.
    EXPECT_EQ(db->getItemCommaText(9), std::nullopt);

    EXPECT_TRUE(db->deleteItemField(1, "V"));
    EXPECT_TRUE(db->isItemActive(1)) << "removing v makes the item active again";

    EXPECT_FALSE(db->setItemField(1, "r", "")) << "an empty value adds nothing";
    EXPECT_FALSE(db->hasItemField(1, "r"));
    // Setting an empty value keeps the field but empties it, and the name takes the new spelling
    // "N". Removing a field altogether needs deleteItemField().
    EXPECT_TRUE(db->setItemField(1, "N", ""));
    EXPECT_EQ(db->getItemCommaText(1), "i=1,c=4,N=,l5=2;7") << "an existing key keeps its line with an empty value";
    EXPECT_FALSE(db->setItemField(1, "n", "")) << "unchanged";

    EXPECT_TRUE(db->setItemFieldInt(1, "cnt", 42));
    EXPECT_EQ(db->getItemFieldInt(1, "cnt"), 42);
    EXPECT_EQ(db->getItemFieldInt(1, "l5"), 0) << "not a number";
    db->setItemKeySystem(1, 1005);
    EXPECT_EQ(db->getItemKeySystem(1), 1005);
    EXPECT_EQ(db->getItemKeySystemInt(1), 1005);
    // A negative key system is stored as given but read as 0 by both getters. Setting 0 through
    // setItemKeySystem() removes the field instead of storing a zero.
    db->setItemField(1, "ks", "-4");
    EXPECT_EQ(db->getItemKeySystem(1), 0);
    EXPECT_EQ(db->getItemKeySystemInt(1), 0);
    db->setItemKeySystem(1, 0);
    EXPECT_FALSE(db->hasItemField(1, "ks"));

    // The conditional setters one after another: cnt holds 42 and is kept, total is missing and
    // gets 5, an empty value is not written, an equal value changes nothing, and 6 replaces 5.
    EXPECT_FALSE(db->setItemFieldIfEmpty(1, "cnt", "5"));
    EXPECT_TRUE(db->setItemFieldIfEmpty(1, "total", "5"));
    EXPECT_FALSE(db->setItemFieldIfNotEmpty(1, "total", ""));
    EXPECT_FALSE(db->setItemFieldIfDifferent(1, "total", "5"));
    EXPECT_TRUE(db->setItemFieldIfDifferent(1, "total", "6"));
    EXPECT_EQ(db->getItemFieldByChar(1, 'N'), "");
    db->setItemField(1, "n", "Nä");
    EXPECT_EQ(db->getItemFieldByChar(1, 'n'), "Nä");

    // The text 300 stays in the field, but the class is 0 because it lies outside 0..255. This is
    // the same rule as for a class read from a file.
    db->setItemField(2, "c", "300");
    EXPECT_EQ(db->getItemClass(2), 0);
    EXPECT_EQ(db->classOfItem(2), 0);
    EXPECT_EQ(db->getItemField(2, QByteArray(31, 'k')), "");
    EXPECT_EQ(db->getItemField(0, "n"), "");
    EXPECT_EQ(db->getItemField(99, "n"), "");
    EXPECT_FALSE(db->setItemField(99, "n", "x"));

    // A TCodePageString is taken in its own code page.
    db->setItemField(2, "n", TCodePageString(QByteArray("\xe4"), kCpAnsi));
    EXPECT_EQ(db->getItemName(2), "ä");

    TStringList fields;
    // The copied list holds the fields in stored form, with markers and shift, while
    // getItemAsText() below gives the decoded text. Code that moves fields between items must not
    // mix the two.
    ASSERT_TRUE(db->copyItemFieldsTo(2, fields));
    EXPECT_EQ(fields.count(), 3);
    EXPECT_EQ(fields.get(2), "n=" + scrambleChars("\x1e&#228;"));
    EXPECT_EQ(db->getItemAsText(2, true), "i=2\r\nc=300\r\nn=ä\r\n");
}

TEST_F(MiniDB, IniValuesAndTheSettingsItem) {
    ASSERT_TRUE(openWith(crlfLines({"\x01", "LastID=1", "i=1,c=1,n=" + scrambleChars("admin")})));
    // Asking with false does not create the settings item: the result is 0 as long as there is
    // none. The write through ID 0 below creates it with the next free ID, which is 2.
    EXPECT_EQ(db->getSettingsItemID(false), 0);
    EXPECT_TRUE(db->setIniValue(0, "Lang", "de")) << "the settings item is made when missing";
    const int64_t settings = db->getSettingsItemID(false);
    EXPECT_EQ(settings, 2);
    EXPECT_EQ(db->classOfItem(settings), rcSettings);
    EXPECT_FALSE(db->getItemField(settings, "GUID").isEmpty());
    db->setIniValue(settings, "Title", "A b");
    // The ini field is itself a comma text inside the item's line, so "Title=A b" is quoted within
    // the value because of its blank.
    EXPECT_EQ(db->getItemField(settings, "ini"), "Lang=de,\"Title=A b\"");
    EXPECT_EQ(db->getIniValue(0, "title"), "A b");

    // The user's own value first; nobody logged in reads the settings item through ID 0.
    EXPECT_EQ(db->getUserIniValue("Lang"), "de") << "nobody logged in";
    // User 1 has no Lang value of its own yet, so the lookup falls back to the settings item. Once
    // "en" is set on the user, that value comes first.
    db->setActingUserID(1);
    EXPECT_EQ(db->getUserIniValue("Lang"), "de");
    db->setIniValue(1, "Lang", "en");
    EXPECT_EQ(db->getUserIniValue("Lang"), "en");

    EXPECT_TRUE(db->setIniValueAndSave(1, "Lang", "fr"));
    TMiniDB other;
    ASSERT_TRUE(other.openDB(dir.path(), QStringLiteral("Client"), "Clavora"));
    EXPECT_EQ(other.getIniValue(1, "Lang"), "fr");
    EXPECT_EQ(other.getIniValue(0, "Lang"), "de");
}

TEST_F(MiniDB, SaveMethod) {
    ASSERT_TRUE(openWith(crlfLines({"\x01", "LastID=1", "i=1,c=2"})));
    EXPECT_FALSE(db->getSaveWithoutBak());
    db->setItemField(1, "n", "a");
    EXPECT_TRUE(db->flushCacheAndSaveDB());
    EXPECT_TRUE(QFileInfo::exists(file(QStringLiteral("Client.ada.bak"))));

    db->setSaveWithoutBak(true);
    // The choice is kept in the file, in the settings item, so other stations that open the same
    // file save in the same way.
    EXPECT_EQ(db->getItemField(db->getSettingsItemID(false), "SaveMethod"), "1");
    // The first save left this backup behind. It has to go now, or the check after the next save
    // could not tell an old backup from a new one.
    QFile::remove(file(QStringLiteral("Client.ada.bak")));
    db->setItemField(1, "n", "b");
    EXPECT_TRUE(db->flushCacheAndSaveDB());
    EXPECT_FALSE(QFileInfo::exists(file(QStringLiteral("Client.ada.bak")))) << "saved directly";
    EXPECT_TRUE(db->lines().toFileBytes() == bytes());

    // Another object reads the method from the settings item.
    TMiniDB other;
    ASSERT_TRUE(other.openDB(dir.path(), QStringLiteral("Client"), "Clavora"));
    EXPECT_TRUE(other.getSaveWithoutBak());
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("*.tmp")}, QDir::Files).size(), 0);
}

// ---------------------------------------------------------------------------------------------
// Reloading, the edit buffer and the write-back

TEST_F(MiniDB, ReloadOnlyWhenTheFileChanged) {
    ASSERT_TRUE(openWith(crlfLines({"\x01", "LastID=1", "i=1,c=2"})));
    // The counter is compared with its value here and not with a fixed number, so the test does
    // not depend on how often opening loads the file.
    const int32_t loads = db->reloadCounter();
    EXPECT_EQ(db->reloadDB(), rlUnchanged);
    EXPECT_EQ(db->reloadCounter(), loads);

    rewrite(crlfLines({"\x01", "LastID=2", "i=1,c=2", "i=2,c=3"}));
    EXPECT_EQ(db->reloadDB(), rlLoaded);
    EXPECT_EQ(db->reloadCounter(), loads + 1);
    EXPECT_EQ(db->classOfItem(2), 3);
    EXPECT_FALSE(db->isDBFileLocked()) << "the lock is given back after the load";

    // Same size, later time: loaded again.
    rewrite(crlfLines({"\x01", "LastID=2", "i=1,c=2", "i=2,c=4"}));
    EXPECT_EQ(db->reloadDB(), rlLoaded);
    EXPECT_EQ(db->classOfItem(2), 4);

    TMiniDB closed;
    EXPECT_EQ(closed.reloadDB(), rlNotOpened);
}

// The buffer holds one item at a time. Taking up item 2 first writes the changed item 1 into the
// image, and outside an update bracket this also saves the file, as the last comparison shows.
TEST_F(MiniDB, ReadingAnotherItemWritesTheEditedOneBack) {
    ASSERT_TRUE(openWith(crlfLines({"\x01", "LastID=2", "i=1,c=5", "i=2,c=5"})));
    const QByteArray original = bytes();
    db->setItemField(1, "n", "Anna");
    EXPECT_TRUE(db->isCurrentChanged());
    EXPECT_EQ(bytes(), original) << "the edit stays in the buffer";
    EXPECT_EQ(db->getItemName(1), "Anna");
    EXPECT_EQ(db->getItemName(2), "") << "reading item 2 ends the edit of item 1";
    EXPECT_FALSE(db->isCurrentChanged());
    EXPECT_EQ(db->currentID(), 2);
    EXPECT_EQ(bytes(), crlfLines({"\x01", "LastID=2", "i=1,c=5,n=" + scrambleChars("Anna"), "i=2,c=5"}));
}

// Inside a bracket write-backs go only as far as the image. The save is made up for when the
// nesting count returns to 0, once for all changes together.
TEST_F(MiniDB, UpdateBracketSavesOnceAtTheOutermostEnd) {
    ASSERT_TRUE(openWith(crlfLines({"\x01", "LastID=2", "i=1,c=5", "i=2,c=5"})));
    const int before = saves();
    db->beginUpdate();
    db->beginUpdate();
    db->setItemField(1, "n", "A");
    db->setItemField(2, "n", "B");
    // Reading item 1 pushes the edit of item 2 out of the buffer, so both changes are in the image
    // before the bracket ends.
    db->getItemName(1);
    db->endUpdate();
    EXPECT_EQ(saves(), before) << "inner end";
    EXPECT_EQ(db->saveDB(), rOk);
    EXPECT_EQ(saves(), before) << "saveDB inside a bracket writes nothing";
    db->endUpdate();
    EXPECT_EQ(saves(), before + 1);
    db->endUpdate(); // one more than begun: stays at 0
    EXPECT_EQ(db->updateNesting(), 0);
    EXPECT_EQ(saves(), before + 1) << "nothing left to save";

    // Without a bracket each write-back saves.
    db->setItemField(1, "n", "A2");
    // Taking up item 2 writes item 1 back and saves, and releasing item 2 does the same for the
    // second edit. With the one save of the bracket this makes before + 3.
    db->setItemField(2, "n", "B2");
    db->releaseCurrentItem();
    EXPECT_EQ(saves(), before + 3);
}

TEST_F(MiniDB, WriteBackLandsInTheCurrentStateOfTheFile) {
    ASSERT_TRUE(openWith(crlfLines({"\x01", "LastID=2", "i=1,c=5", "i=2,c=5"})));
    db->setItemField(1, "n", "mine");
    // Another station adds item 3 meanwhile.
    rewrite(crlfLines({"\x01", "LastID=3", "i=1,c=5", "i=2,c=5", "i=3,c=5,n=" + scrambleChars("theirs")}));
    // The write-back first takes in the newer file and then places the line of item 1 in it. If it
    // wrote the older image instead, item 3 of the other station would be lost.
    EXPECT_TRUE(db->flushCache());
    EXPECT_EQ(db->getItemName(3), "theirs");
    EXPECT_EQ(bytes(), crlfLines({"\x01", "LastID=3", "i=1,c=5,n=" + scrambleChars("mine"), "i=2,c=5",
                                  "i=3,c=5,n=" + scrambleChars("theirs")}));
}

// Reading item 1 leaves its fields in the buffer. A reload must make them invalid, or the second
// read would still answer "old" from the buffer.
TEST_F(MiniDB, AnUnchangedBufferIsReadAgainAfterAReload) {
    ASSERT_TRUE(openWith(crlfLines({"\x01", "LastID=1", "i=1,c=5,n=" + scrambleChars("old")})));
    EXPECT_EQ(db->getItemName(1), "old");
    rewrite(crlfLines({"\x01", "LastID=1", "i=1,c=5,n=" + scrambleChars("new")}));
    EXPECT_EQ(db->reloadDB(), rlLoaded);
    EXPECT_EQ(db->getItemName(1), "new");
}

// IDs go on from LastID, not from the highest item present: with LastID=7 and only item 3 the next
// one is 8. This keeps the IDs of vanished items from being given out again.
TEST_F(MiniDB, NewItemsCountOnFromLastID) {
    ASSERT_TRUE(openWith(crlfLines({"\x01", "LastID=7", "i=3,c=5"})));
    db->setActingUserID(3);
    EXPECT_EQ(db->newItem(rcKey), 8);
    EXPECT_EQ(db->newItem(rcKey), 9);
    // A new item needs a class from 1 to 255. A refused call returns 0 and uses up no ID, so the
    // header below still ends at 9.
    EXPECT_EQ(db->newItem(0), 0);
    EXPECT_EQ(db->newItem(256), 0);
    EXPECT_EQ(db->getItemField(8, "cu"), "3");
    EXPECT_TRUE(db->isItemActive(9));
    const QByteArray guid = db->ensureItemGUID(9);
    EXPECT_TRUE(guid.startsWith("0009.")) << guid.constData();
    // Four characters, the dot and 16 more make 21. A second call returns the same value, while
    // one passed in by the caller replaces it.
    EXPECT_EQ(guid.size(), 4 + 1 + 16);
    EXPECT_EQ(db->ensureItemGUID(9), guid) << "kept";
    EXPECT_EQ(db->ensureItemGUID(9, "given"), "given");
    EXPECT_TRUE(db->flushCacheAndSaveDB());
    EXPECT_TRUE(bytes().startsWith(QByteArray("\x01\r\nLastID=9\r\n")));
}

// ---------------------------------------------------------------------------------------------
// The access lock and the sound forms of failures

TEST_F(MiniDB, LoadsAndSavesRunUnderTheAccessLock) {
    ASSERT_TRUE(openWith(crlfLines({"\x01", "LastID=1", "i=1,c=5"})));
    const QByteArray original = bytes();
    // The lock is held by a separate process, as another station would hold it. Waiting for its
    // line "locked" makes sure that it has the lock before the test goes on.
    test::SecondProcess other(QStringLiteral("access_lock_helper"),
                              {QStringLiteral("hold"), file(QStringLiteral("Client.wpf"))});
    ASSERT_TRUE(other.started());
    ASSERT_EQ(other.line(), "locked");

    // An unchanged file is seen before the lock is asked for: no waiting.
    const qint64 slept = clock.totalSleptMs();
    EXPECT_EQ(db->reloadDB(), rlUnchanged);
    EXPECT_EQ(clock.totalSleptMs(), slept);

    // Both records are cleared so that the checks below see just the messages of the refused save.
    shown.requests.clear();
    shown.shown.clear();
    db->setItemField(1, "n", "x");
    EXPECT_FALSE(db->flushCacheAndSaveDB()) << "the save was refused";
    EXPECT_TRUE(db->isModified());
    EXPECT_EQ(bytes(), original);
    // Told as another workstation writing with nothing lost: no failed save.
    ASSERT_FALSE(shown.shown.isEmpty());
    for (const QString& text : shown.shown) EXPECT_EQ(text, AccessProtectUnit::GetText(3));
    EXPECT_TRUE(shown.requests.empty()) << shown.requests.front().message.toStdString();

    // A changed file is not read while another station holds the lock.
    const QByteArray theirs = crlfLines({"\x01", "LastID=2", "i=1,c=5", "i=2,c=3"});
    rewrite(theirs);
    // The changed file was not loaded, so the old image with LastID=1 still answers and item 2 is
    // unknown.
    EXPECT_EQ(db->reloadDB(), rlNoAccess);
    EXPECT_EQ(db->classOfItem(2), 0);

    other.send("go");
    // Waiting for "released" is needed here; a reload right after sending "go" could still meet
    // the lock.
    EXPECT_EQ(other.line(), "released");
    EXPECT_EQ(db->reloadDB(), rlLoaded);
    EXPECT_EQ(db->classOfItem(2), 3);
    db->setItemField(1, "n", "x");
    EXPECT_TRUE(db->flushCacheAndSaveDB());
    EXPECT_FALSE(db->isModified());
    EXPECT_EQ(bytes(), crlfLines({"\x01", "LastID=2", "i=1,c=5,n=" + scrambleChars("x"), "i=2,c=3"}));
}

TEST_F(MiniDB, CopiesAndOpeningByPath) {
    ASSERT_TRUE(openWith(crlfLines({"\x01", "LastID=1", "i=1,c=5"})));
    db->setItemField(1, "n", "copy");
    // The pending edit is saved to the database itself before the copy is made, so both files hold
    // the same bytes and the copy is not ahead of its source.
    ASSERT_TRUE(db->saveCopyAs(file(QStringLiteral("Copy.ada"))));
    EXPECT_FALSE(db->isModified()) << "the edit was saved first";
    EXPECT_EQ(bytes(QStringLiteral("Copy.ada")), bytes());

    TMiniDB copy;
    ASSERT_TRUE(copy.openDBFile(file(QStringLiteral("Copy.ada")), "Clavora"));
    EXPECT_EQ(copy.title(), QStringLiteral("Copy"));
    EXPECT_EQ(copy.extension(), QStringLiteral(".ada"));
    EXPECT_EQ(copy.getItemName(1), "copy");
}

// A failed read is treated as passing: the old image goes on answering, saving is held back while
// that image is stale, and a later successful reload lifts the block.
TEST_F(MiniDB, AReloadThatCannotReadKeepsTheImageAndALaterReloadSucceeds) {
    ASSERT_TRUE(openWith(crlfLines({"\x01", "LastID=1", "i=1,c=5,n=" + scrambleChars("first")})));
    const QByteArray theirs =
        crlfLines({"\x01", "LastID=2", "i=1,c=5,n=" + scrambleChars("first"), "i=2,c=4"});
    rewrite(theirs);
    {
        // Another program holds the file open for writing.
        OsFile holder;
        // DenyAll keeps others from opening the file as long as the holder has it. The inner block
        // ends this before the file is compared and reloaded.
        ASSERT_TRUE(holder.open(file(), FileAccess::ReadWrite, FileShare::DenyAll, FileCreate::OpenExisting));
        shown.requests.clear();
        EXPECT_EQ(db->reloadDB(), rlReadError);
        EXPECT_EQ(db->reloadDB(), rlReadError);
        EXPECT_EQ(shown.requests.size(), 1u) << "reported once";
        EXPECT_TRUE(shown.requests.front().message.startsWith(MiniDBUnit::GetText(10)));
        EXPECT_EQ(db->loadState(), lsNormal) << "saving is not disabled for good";
        EXPECT_FALSE(db->hasDatabaseError());
        EXPECT_TRUE(db->isImageStale());
        EXPECT_EQ(db->getItemName(1), "first") << "the image stays";

        // The older image is not written over the newer file.
        db->setItemField(1, "n", "mine");
        // The flush succeeds because it moves the edit only into the image. It is saveDB() that
        // refuses, since writing the older image would wipe out item 2 of the newer file.
        EXPECT_TRUE(db->flushCache());
        EXPECT_EQ(db->saveDB(), rDataError);
        EXPECT_TRUE(db->isModified());
    }
    EXPECT_EQ(bytes(), theirs);
    EXPECT_EQ(db->reloadDB(), rlLoaded);
    EXPECT_FALSE(db->isImageStale());
    EXPECT_EQ(db->classOfItem(2), 4);
    db->setItemField(2, "n", "after");
    EXPECT_TRUE(db->flushCacheAndSaveDB());
    EXPECT_FALSE(db->isModified());
    EXPECT_TRUE(bytes().contains("i=2,c=4,n=" + scrambleChars("after")));
}

// A file that exists but cannot be read must not be taken for a new, empty one, since a save would
// then replace its content. The load state stays normal, so the same object can open it once the
// holder is closed.
TEST_F(MiniDB, AFileThatCannotBeReadAtOpenIsNoEmptyDatabase) {
    ASSERT_TRUE(test::writeAll(file(), crlfLines({"\x01", "LastID=1", "i=1,c=5"})));
    OsFile holder;
    ASSERT_TRUE(holder.open(file(), FileAccess::ReadWrite, FileShare::DenyAll, FileCreate::OpenExisting));
    EXPECT_FALSE(db->openDB(dir.path(), QStringLiteral("Client"), "Clavora"));
    EXPECT_EQ(db->loadState(), lsNormal);
    EXPECT_EQ(shown.requests.size(), 1u);
    holder.close();
    EXPECT_TRUE(db->openDB(dir.path(), QStringLiteral("Client"), "Clavora"));
    EXPECT_EQ(db->classOfItem(1), 5);
}

// A missing file gives the same outcome as an unreadable one: the image is kept and marked stale
// instead of being emptied.
TEST_F(MiniDB, AVanishedFileKeepsTheImage) {
    ASSERT_TRUE(openWith(crlfLines({"\x01", "LastID=1", "i=1,c=5"})));
    ASSERT_TRUE(QFile::remove(file()));
    EXPECT_EQ(db->reloadDB(), rlReadError);
    EXPECT_EQ(db->classOfItem(1), 5);
    EXPECT_TRUE(db->isImageStale());
}

TEST_F(MiniDB, AnIDFarBeyondTheLineCountFailsTheLoad) {
    const struct {
        const char* what;
        QByteArray file;
        const char* message;
    } cases[] = {
        {"item ID", crlfLines({"\x01", "LastID=2", "i=1,c=5", "i=2000000000,c=5"}),
         "Item ID 2000000000 in line 4"},
        {"header", crlfLines({"\x01", "LastID=2000000000", "i=1,c=5"}), "LastID=2000000000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        db = std::make_unique<TMiniDB>();
        resetAccessProtections();
        shown.requests.clear();
        EXPECT_FALSE(openWith(c.file));
        EXPECT_EQ(db->loadState(), lsWrongFormat);
        EXPECT_LE(db->indexSize(), 1) << "no arrays sized to the ID";
        ASSERT_EQ(shown.requests.size(), 1u);
        EXPECT_TRUE(shown.requests.front().message.contains(QLatin1String(c.message)))
            << shown.requests.front().message.toStdString();
        EXPECT_EQ(db->closeDB(), rOk);
        EXPECT_EQ(bytes(), c.file) << "never saved over";
    }

    // A damaged file met by a reload keeps the good image and disables saving.
    db = std::make_unique<TMiniDB>();
    resetAccessProtections();
    ASSERT_TRUE(openWith(crlfLines({"\x01", "LastID=1", "i=1,c=5"})));
    const QByteArray damaged = crlfLines({"\x01", "LastID=1", "i=1,c=5", "i=99999999,c=2"});
    rewrite(damaged);
    // Here the file was readable but its content is damaged, so saving is switched off, unlike
    // after a passing read error. The image keeps its two slots for LastID=1.
    EXPECT_EQ(db->reloadDB(), rlReadError);
    EXPECT_EQ(db->classOfItem(1), 5);
    EXPECT_EQ(db->indexSize(), 2);
    db->setItemField(1, "n", "x");
    EXPECT_FALSE(db->flushCacheAndSaveDB()) << "saving is disabled";
    EXPECT_EQ(bytes(), damaged);
}

// The edited item 2 no longer exists in the file when it is written back. The flush has to fail
// with a message and rDatasetNotFound; it neither drops the edit silently nor adds the record
// again.
TEST_F(MiniDB, AWriteBackWhoseRecordVanishedIsReported) {
    ASSERT_TRUE(openWith(crlfLines({"\x01", "LastID=2", "i=1,c=5", "i=2,c=5"})));
    db->setItemField(2, "n", "lost?");
    rewrite(crlfLines({"\x01", "LastID=1", "i=1,c=5"})); // an older copy put back
    shown.requests.clear();
    EXPECT_FALSE(db->flushCache());
    ASSERT_EQ(shown.requests.size(), 1u);
    EXPECT_TRUE(shown.requests.front().message.startsWith(MiniDBUnit::GetText(11)));
    EXPECT_GE(countStatus("DB.flushCache()"), 1);
    const TStatusEntry* last = globalStatusList()->lastEntry();
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->Code, rDatasetNotFound);
    EXPECT_EQ(bytes(), crlfLines({"\x01", "LastID=1", "i=1,c=5"}));
}

// A long run of write-backs (an import) leaves the status list bounded: the newest information
// entries stay, every error stays.
TEST_F(MiniDB, ALongRunOfWriteBacksKeepsTheStatusListBounded) {
    ASSERT_TRUE(db->openDB(dir.path(), QStringLiteral("Client"), "Clavora"));
    resetGlobalStatusList();
    const int cap = 10000, slack = 2048; // the newest information entries kept, and the room above
    const int records = cap * 3 / 2;
    // The bracket keeps the 15000 new items from causing a file save each. The write-backs still
    // happen and still enter the status list, which is what the test needs.
    db->beginUpdate();
    for (int i = 0; i < records; ++i) {
        const int64_t id = db->newItem(rcKey);
        ASSERT_GT(id, 0);
        db->setItemField(id, "n", QByteArray::number(i));
    }
    // The error is added between two long runs, so thousands of newer information entries follow
    // it. It must still be there when older information entries have been dropped.
    globalStatusList()->addMsg(slError, rErr, "elsewhere()", QByteArray("kept"), QString());
    // Switching between items 1 and 2 makes taking up one of them write back the edit of the
    // other, which fills the list without making new items.
    for (int i = 0; i < records / 2; ++i) db->setItemField(1 + i % 2, "n", QByteArray::number(i));
    db->endUpdate();
    const TStatusMsgList* list = globalStatusList();
    EXPECT_GE(countStatus("DB.flushCache()"), records / 2);
    EXPECT_EQ(countStatus("elsewhere()", "kept"), 1) << "an error outlives any number of information entries";
    // Entries from slWarning upwards are counted apart and added to the limit below, because the
    // limit holds for information entries and not for these.
    int severe = 0;
    for (int i = 0; i < list->count(); ++i) severe += list->entry(i)->Level >= slWarning;
    EXPECT_LE(list->count(), cap + slack + 1024 + 1 + severe);
    EXPECT_EQ(countStatus("TStatusMsgList"), 1) << "one count of the information entries let go";
    // After entries were dropped from the list, lastEntry() must still point to the entry at its
    // end and not to one that has moved or gone.
    EXPECT_EQ(list->lastEntry(), list->entry(list->count() - 1));
}

TEST_F(MiniDB, CloseWritesBackAndSaves) {
    ASSERT_TRUE(openWith(crlfLines({"\x01", "LastID=1", "i=1,c=5"})));
    db->beginUpdate();
    db->setItemField(1, "n", "x");
    db->endUpdate();
    db->setItemField(1, "n", "y");
    // With this switched off a write-back no longer saves by itself. The value "y" can reach the
    // file only because closeDB() writes the buffer back and then saves.
    db->setSaveAfterWriteBack(false);
    EXPECT_EQ(db->closeDB(), rOk);
    EXPECT_FALSE(db->isLoaded());
    EXPECT_EQ(db->lastID(), 0);
    EXPECT_EQ(db->indexSize(), 0);
    EXPECT_TRUE(db->fileName().isEmpty());
    EXPECT_TRUE(bytes().contains("n=" + scrambleChars("y")));
    EXPECT_EQ(accessProtectionCount(), 1) << "only the default protection is left";
}

// Sets the load state directly, without a file, and checks the text for it. No raw "#13#" may be
// left in a text, and GetTextFmt() must put its argument into the sentence.
TEST_F(MiniDB, StateTexts) {
    EXPECT_EQ(db->getDBStateText(), QString());
    db->setLoadState(lsReadError);
    EXPECT_TRUE(db->getDBStateText().startsWith(MiniDBUnit::GetText(7) + QLatin1Char('\r')));
    db->setLoadState(5);
    EXPECT_FALSE(db->getDBStateText().contains(QLatin1String("#13#")));
    db->setLoadState(lsTimeTravel);
    EXPECT_EQ(db->getDBStateText(), MiniDBUnit::GetText(17));
    db->setLoadState(lsNoDatabase);
    EXPECT_EQ(db->getDBStateText(), GetLngText(98));
    EXPECT_EQ(MiniDBUnit::GetTextFmt(5, QStringLiteral("PC1")),
              QStringLiteral("Ein betreffender Datensatz wird gerade am Arbeitsplatz PC1 geändert."));
}

TEST(MiniDBCommaText, FieldsAsThePlatformListSplitsThem) {
    // A blank separates fields like a comma, and blanks around a comma are dropped. An empty place
    // between or beside commas is an empty field, while an empty text has no fields at all. A
    // doubled quote stands for one, a missing closing quote is accepted, and text right after a
    // closing quote starts a new field: "ab"cd gives ab and cd.
    const struct {
        QByteArray text;
        QByteArrayList fields;
    } cases[] = {
        {"a,b", {"a", "b"}},
        {"a b", {"a", "b"}},
        {" a , b ", {"a", "b"}},
        {"a,", {"a", ""}},
        {",a", {"", "a"}},
        {"a,,b", {"a", "", "b"}},
        {"\"x,y\",z", {"x,y", "z"}},
        {"\"say \"\"hi\"\"\"", {"say \"hi\""}},
        {"\"open", {"open"}},
        {"\"ab\"cd", {"ab", "cd"}},
        {"", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(commaTextToFields(c.text), c.fields) << c.text.constData();

    // A field is quoted when it holds a blank, a quote or a control character; bytes above ASCII
    // are left bare. A single empty field is written as two quotes, since an empty text would be
    // read back as no field. In a longer list the comma already marks the empty place.
    const struct {
        QByteArrayList fields;
        QByteArray text;
    } out[] = {
        {{"i=1", "n=a b"}, "i=1,\"n=a b\""},
        {{"n=x\"y"}, "\"n=x\"\"y\""},
        {{"n=\x1e"
          "a"},
         "\"n=\x1e"
         "a\""},
        {{"n=\xe4", ""}, "n=\xe4,"},
        {{""}, "\"\""},
    };
    for (const auto& c : out) {
        EXPECT_EQ(fieldsToCommaText(c.fields), c.text);
        // Splitting must give back exactly the fields that were joined, or an item line would
        // change merely by being written and read again.
        EXPECT_EQ(commaTextToFields(c.text), c.fields);
    }
}

} // namespace
