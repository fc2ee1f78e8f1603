/*
 * Runs GoogleTest cases on the holder text of an item, the "own" field whose lines are separated
 * by ";" and whose fields are separated by "|", from parsing one line to merging a list into a
 * file that another workstation has changed. The HolderLines and HolderList tests need no
 * database. The Holders tests share a fixture that opens a database, fills it with persons, a
 * cabinet, a key and a bunch, and collects messages in shown. A typical test sets a raw text,
 * calls the holder functions, then compares the image in memory, the links on both sides and the
 * file as a second reader sees it. Services, type names and the record of reported lines outlive a
 * single test, so SetUp resets them.
 */
#include "database/HolderUnit.h"
#include "database/AccessProtectUnit.h"
#include "database/ItemListUnit.h"
#include "database/ItemLockUnit.h"
#include "database/MiniDBUnit.h"
#include "foundation/BasicsUnit.h"
#include "foundation/LngUnit.h"
#include "foundation/SLUnit.h"
#include "platform/Clock.h"
#include "platform/MessagePump.h"
#include "platform/Presenter.h"
#include "support/TestSupport.h"

#include "MiniDBTestFixture.h"

#include "SecondProcess.h"
#include "support/FileSizeLimit.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <optional>

#include <functional>

#include <sys/stat.h>

using namespace clavora;
using namespace clavora::platform;

namespace {

// Left without anchors, so that it can be joined into longer patterns. It accepts upper-case hex
// digits only, within braces.
const QString kGuidPattern =
    QStringLiteral("\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}");

// Anchors the pattern at both ends, so a line with an extra field or stray text behind the GUID
// fails instead of matching in part.
bool matchesWhole(const QString& pattern, const QString& text) {
    return QRegularExpression(QRegularExpression::anchoredPattern(pattern)).match(text).hasMatch();
}

// A line with every field, GUID and document fields included.
const QString kFullLine =
    QStringLiteral("E7=2|2024-05-01|2024-06-01|rem|D-1|K-9|P1|13:28:09|8|{G1}|2024-05-02|{PDF1}");

// Fixture with one key that receives most of the holder lines and with possible holders of several
// classes. Many tests write the persons' IDs 7 and 8 literally into holder texts such as "E7=1",
// so the order in which SetUp creates items must not change.
class Holders : public test::MiniDBTestBase {
protected:
    void SetUp() override {
        MiniDBTestBase::SetUp();
        // A failed ASSERT in the base SetUp leaves just that function, so the failure has to be
        // asked for here before db is used.
        if (HasFatalFailure()) return;
        // Lines already reported are remembered across lists. Without the reset, a test could miss
        // the message it expects because an earlier one had already reported the same line.
        resetReportedHolderLines();
        resetOwnerTypeNames();
        resetHolderServices();
        ASSERT_TRUE(db->openDB(dir.path(), QStringLiteral("Client"), "Clavora"));
        // Items 1 to 6 are buildings, so that the persons' IDs are 7 and 8.
        for (int i = 1; i <= 6; ++i) newItem(rcBuilding, "B");
        person7 = newItem(rcPerson, "Anna");
        person8 = newItem(rcPerson, "Bernd");
        cabinet = newItem(rcKeyCabinet, "Schrank");
        key = newItem(rcKey, "K1");
        bunch = newItem(rcKeyBunch, "Bund");
        // Guards the literal IDs in the test texts: if the numbering shifted, "E7" would name
        // another item and later failures would be hard to read.
        ASSERT_EQ(person7, 7);
        ASSERT_EQ(person8, 8);
        // Saved here because several tests open the same files through a second TMiniDB or a
        // second program, which see what is on disk and not this image.
        EXPECT_TRUE(db->flushCacheAndSaveDB());
        ASSERT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("Client.ada"))));
        // Drops whatever opening and filling the database has shown, so that tests can count
        // messages from zero.
        shown.shown.clear();
        shown.requests.clear();
    }
    // The services must go back to their defaults here: some tests install lambdas that capture
    // the fixture or a local counter, and these would dangle once the test is over.
    void TearDown() override {
        MiniDBTestBase::TearDown();
        resetHolderServices();
        resetOwnerTypeNames();
    }

    // Creates and names an item without saving it. A test that needs the item on disk relies on a
    // later save, such as the one in setOwn.
    int64_t newItem(int cls, const char* name) {
        const int64_t id = db->newItem(cls);
        db->setItemField(id, "n", name);
        return id;
    }
    // Stores the holder text as given, past the holder functions: no link is made, no GUID is
    // added and nothing is sorted. It saves at once, so that other readers of the file see the
    // text.
    void setOwn(int64_t id, const QString& text) {
        db->setItemFieldW(id, "own", text);
        EXPECT_TRUE(db->flushCacheAndSaveDB());
    }
    QString own(int64_t id) { return db->getItemFieldW(id, "own"); }
    // Link fields are named "l" plus the class number of the linked items, so the persons of a key
    // stand in "l5" and the keys of a person in "l4". Several IDs are joined by ";".
    QByteArray links(int64_t id, int kind) { return db->getItemField(id, "l" + QByteArray::number(kind)); }
    // The holder text as another program reading the file sees it.
    QString ownOnDisk(int64_t id) {
        // A second database object reads the files afresh, so the result shows what was really
        // saved even where db's own image differs.
        TMiniDB other;
        if (!other.openDB(dir.path(), QStringLiteral("Client"), "Clavora"))
            return QStringLiteral("<not opened>");
        // A marker instead of an empty text, since several tests expect an empty holder field and
        // would otherwise pass when the file could not be opened.
        return other.getItemFieldW(id, "own");
    }
    int statusEntries(const char* where) const {
        int n = 0;
        for (int i = 0; i < globalStatusList()->count(); ++i)
            n += globalStatusList()->entry(i)->Where == where;
        return n;
    }
    // Changes the holder entry of the fixture's key. With find set, an existing entry is looked
    // for and a new one is made if none fits; without it, a new line is added even for the same
    // holder. A date of 0 becomes the test's current day, 2026-03-14.
    bool write(QString& guid, const THolderRef& owner, int32_t change, PackedDate date = 0, bool find = true,
               const QString& docNumber = QString(), const QString& guidText = QString()) {
        const THolderWriteResult r = writeHolderEntry(*db, {.itemID = key,
                                                            .findExisting = find,
                                                            .owner = owner,
                                                            .quantityChange = change,
                                                            .date = date,
                                                            .docNumber = docNumber,
                                                            .guidText = guidText});
        // Copied on failure as well, so that tests can check that a refused write hands back no
        // GUID.
        guid = r.guid;
        return r.ok;
    }

    int64_t person7 = 0, person8 = 0, cabinet = 0, key = 0, bunch = 0;
};

// ---------------------------------------------------------------------------------------------
// Owner types and single lines

TEST(HolderLines, OwnerTypeLettersAndHolderClasses) {
    // Just persons and bunches have a holder class, 5 and 14. For the other types it is 0, which
    // means that a holder line of that type makes no link.
    const struct {
        OwnerType type;
        char letter;
        int holderClass;
    } cases[] = {
        {owUnknown, 'A', 0}, {owManu, 'B', 0}, {owStandardStorage, 'C', 0}, {owAStorage, 'D', 0},
        {owAPerson, 'E', 5}, {owLost, 'F', 0}, {owDamaged, 'G', 0},         {owBunch, 'H', 14},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ownerTypeLetter(c.type), QChar(c.letter));
        EXPECT_EQ(holderClassOfType(c.type), c.holderClass);
        // The key is the type letter followed by the ID: a person with ID 12 gives "E12", and
        // parsing "E12=1" must lead back to the same type, ID and key.
        const QString key = ownerKey(c.type, 12);
        EXPECT_EQ(key, QString(QChar(c.letter)) + QStringLiteral("12"));
        TOwnerInfo entry;
        ASSERT_EQ(parseOwnerLine(&entry, key + QStringLiteral("=1"), 3, 0, true), rOk) << c.letter;
        EXPECT_EQ(entry.OwnerType, c.type);
        EXPECT_EQ(entry.HolderID, 12);
        EXPECT_EQ(entry.Key, key);
    }
}

// Three results have to be told apart: rOk fills the entry, rNoErr means a readable line that the
// caller did not ask for, and rDataError a line that cannot be read. Loading a list depends on
// this, as a skipped line makes it partial while an unreadable one is kept verbatim.
TEST(HolderLines, ParsingRules) {
    // In the row with "2024-05-01 13:28:09" the time field keeps "13:28:09" alone. A cabinet given
    // as "x" or "-4" is read as 0, and a quantity is kept as text, negative sign included.
    const struct Case {
        const char* line;
        bool withLost;
        int64_t filter;
        TStandardResult result;
        int64_t holder;
        const char* quantity;
        const char* date;
        const char* time;
        int64_t cabinet;
    } cases[] = {
        {"E12=1|2024-05-01", true, 0, rOk, 12, "1", "2024-05-01", "", 0},
        {"=1|2024", true, 0, rDataError, 0, "", "", "", 0},       // "=" at position 1
        {"E=1|2024", true, 0, rDataError, 0, "", "", "", 0},      // "=" at position 2
        {"no equal sign", true, 0, rDataError, 0, "", "", "", 0}, // no "=" at all
        {"F7=1", false, 0, rNoErr, 0, "", "", "", 0},             // lost, not wanted
        {"G0=1", false, 0, rNoErr, 0, "", "", "", 0},             // damaged, not wanted
        {"F7=1", true, 0, rOk, 7, "1", "", "", 0},
        {"E7=1", true, 8, rNoErr, 0, "", "", "", 0}, // another holder
        {"E8=1", true, 8, rOk, 8, "1", "", "", 0},
        {"Cx=5|||||||||", true, 0, rOk, 0, "5", "", "", 0}, // ID not a number
        {"E3=-2|d||||||2024-05-01 13:28:09|x", true, 0, rOk, 3, "-2", "d", "13:28:09", 0},
        {"E3=1|||||||1328|9", true, 0, rOk, 3, "1", "", "", 9},      // a time without ":"
        {"E3=1|||||||9:05|-4", true, 0, rOk, 3, "1", "", "9:05", 0}, // ":" early stays
    };
    for (const Case& c : cases) {
        TOwnerInfo entry;
        const TStandardResult r = parseOwnerLine(&entry, QString::fromUtf8(c.line), 55, c.filter, c.withLost);
        EXPECT_EQ(r, c.result) << c.line;
        // Skipped and unreadable lines make no promise about the entry's fields, so these are
        // compared for rOk alone.
        if (r != rOk) continue;
        // The item ID comes from the caller's argument, as the line itself does not hold it.
        EXPECT_EQ(entry.ItemID, 55) << c.line;
        EXPECT_EQ(entry.Line, QString::fromUtf8(c.line));
        EXPECT_EQ(entry.HolderID, c.holder) << c.line;
        EXPECT_EQ(entry.Quantity, QString::fromUtf8(c.quantity)) << c.line;
        EXPECT_EQ(entry.Date, QString::fromUtf8(c.date)) << c.line;
        EXPECT_EQ(entry.Time, QString::fromUtf8(c.time)) << c.line;
        EXPECT_EQ(entry.CabinetID, c.cabinet) << c.line;
        EXPECT_EQ(entry.Action, 0);
    }
    EXPECT_EQ(parseOwnerLine(nullptr, QStringLiteral("E1=1"), 1, 0, true), rObjectNIL);

    TOwnerInfo full;
    // Covers the full field order: quantity, date, deadline, remark, document number, copy ID,
    // protocol ID, time, cabinet, GUID, document date and document GUID.
    ASSERT_EQ(parseOwnerLine(&full, kFullLine, 1, 0, true), rOk);
    EXPECT_EQ(full.Deadline, "2024-06-01");
    EXPECT_EQ(full.Remark, "rem");
    EXPECT_EQ(full.DocNumber, "D-1");
    EXPECT_EQ(full.CopyID, "K-9");
    EXPECT_EQ(full.ProtocolID, "P1");
    EXPECT_EQ(full.CabinetID, 8);
    EXPECT_EQ(full.GUID, "{G1}");
    EXPECT_EQ(full.DocDate, "2024-05-02");
    EXPECT_EQ(full.DocGUID, "{PDF1}");
}

// The two flags of buildOwnerLine are independent: the first gives the entry a GUID if it has
// none, the second stores the finished text in entry.Line.
TEST(HolderLines, BuildingWritesTwelveFieldsAndCutsTrailingBars) {
    TOwnerInfo entry;
    ASSERT_EQ(parseOwnerLine(&entry, QStringLiteral("E12=1|2024-05-01"), 1, 0, true), rOk);
    QString line;
    buildOwnerLine(entry, line, false, false);
    // The cabinet is written as "0" even when there is none, so cutting trailing bars stops there.
    // The empty GUID, document date and document GUID behind it leave no trace.
    EXPECT_EQ(line, "E12=1|2024-05-01|||||||0");
    EXPECT_EQ(entry.Line, "E12=1|2024-05-01") << "not stored unless asked";

    buildOwnerLine(entry, line, true, true);
    EXPECT_TRUE(
        matchesWhole(QStringLiteral("E12=1\\|2024-05-01\\|\\|\\|\\|\\|\\|\\|0\\|") + kGuidPattern, line))
        << line.toStdString();
    EXPECT_EQ(entry.Line, line);
    // Other code finds a holding by its GUID, so building the line again must keep the one already
    // given.
    const QString guid = entry.GUID;
    buildOwnerLine(entry, line, true, true);
    EXPECT_EQ(entry.GUID, guid) << "a GUID is given once";

    // Every field round-trips; fields beyond the twelfth are kept as read.
    for (const QString& text : {kFullLine, kFullLine + QStringLiteral("|later|field")}) {
        TOwnerInfo e;
        ASSERT_EQ(parseOwnerLine(&e, text, 1, 0, true), rOk);
        // The text must come back unchanged, including "|later|field", the thirteenth and
        // fourteenth fields, which would otherwise be lost on the first save.
        buildOwnerLine(e, line, true, false);
        EXPECT_EQ(line, text);
    }

    // Separators in any field are replaced, so that the line reads back as written; the key is
    // made from type and ID when empty.
    TOwnerInfo made;
    // No Key is set, so "H5" has to be derived from the type letter and the ID.
    made.OwnerType = owBunch;
    made.HolderID = 5;
    made.Quantity = QStringLiteral("1");
    made.Remark = QStringLiteral("a;b|c");
    made.DocNumber = QStringLiteral("7|8");
    made.CopyID = QStringLiteral("x;y");
    buildOwnerLine(made, line, false, true);
    // ";" becomes "," and "|" becomes "/". Had "7|8" kept its bar, reading the line back would
    // give document number "7" and copy ID "8", and each later field would move by one, putting
    // the cabinet's "0" into the GUID.
    EXPECT_EQ(line, "H5=1|||a,b/c|7/8|x,y|||0");
    TOwnerInfo back;
    ASSERT_EQ(parseOwnerLine(&back, line, 1, 0, true), rOk);
    EXPECT_EQ(back.DocNumber, "7/8");
    EXPECT_EQ(back.CabinetID, 0);
}

// Both functions treat an empty text as "leave as it is" and a leading U+00FF as "drop the old
// value". They differ in what follows that character: a remark takes it as its new text, while a
// plain field ignores it and ends up empty.
TEST(HolderLines, RemarkAndFieldRules) {
    const QString ff(QChar(0x00FF));
    // A new remark is joined with " / " unless it already stands there as a whole word. "key" adds
    // nothing to "lost key today", but "ke" is added to "lost key" because it matches just a part
    // of a word.
    const struct {
        QString text, remark, expected;
    } remarks[] = {
        {"", "old", "old"},
        {"new", "", "new"},
        {"new", "old", "old / new"},
        {"key", "lost key today", "lost key today"}, // already there as a word
        {"ke", "lost key", "lost key / ke"},         // only a part of a word
        {ff + "fresh", "old", "fresh"},
        {"a;b|c", "", "a,b/c"},
    };
    for (const auto& c : remarks) {
        QString remark = c.remark;
        appendHolderRemark(c.text, remark);
        EXPECT_EQ(remark, c.expected) << c.text.toStdString();
    }
    const struct {
        QString text, field, expected;
    } fields[] = {{"", "K1", "K1"}, {ff, "K1", ""}, {ff + "x", "K1", ""}, {"K2;3", "K1", "K2,3"}};
    for (const auto& c : fields) {
        QString field = c.field;
        sanitizeHolderField(c.text, field);
        EXPECT_EQ(field, c.expected) << c.text.toStdString();
    }
}

// ---------------------------------------------------------------------------------------------
// Lists

TEST(HolderList, LookupsAndStableSort) {
    // Stored as A1, B2, C3, C0 with the dates 2024-03-01, 2024-01-01, 2024-01-01 and 2024-02-01,
    // the list sorts to B2, C3, C0, A1. B2 and C3 share a date and must keep their stored order.
    TOwnersInfoList list;
    ASSERT_TRUE(loadOwnersFromText(
        &list,
        QStringLiteral(
            "E7=1|2024-03-01||||A1;E7=1|2024-01-01|2025-01-01||D1|B2||||{G2};E7=1|2024-01-01||||C3;"
            "C0=5|2024-02-01"),
        9, 0, true));
    EXPECT_EQ(list.Status, rOk);
    ASSERT_EQ(list.Count(), 4);
    // Sorted by date, equal dates in their stored order.
    EXPECT_EQ(list.item(0)->CopyID, "B2");
    EXPECT_EQ(list.item(1)->CopyID, "C3");
    EXPECT_EQ(list.item(2)->Key, "C0");
    EXPECT_EQ(list.item(3)->CopyID, "A1");
    // The back pointer is what lets an entry take itself out of its list when it is deleted, as
    // checked further down.
    for (int i = 0; i < list.Count(); ++i) EXPECT_EQ(list.item(i)->ownerList(), &list);

    EXPECT_EQ(list.findByGuid("{G2}"), list.item(0));
    // The search compares the text as it was read, not a rebuilt line: this one still lacks the
    // "0" for the cabinet that buildOwnerLine would add.
    EXPECT_EQ(list.findByLine(QStringLiteral("E7=1|2024-01-01||||C3")), list.item(1));
    // An empty text finds nothing rather than some entry.
    EXPECT_EQ(list.findByLine(QString()), nullptr);
    EXPECT_TRUE(list.hasKey("C0"));
    EXPECT_FALSE(list.hasKey("E8"));
    // Two E7 entries have this date. Document number "D1" picks B2; a number that neither has
    // leads to C3, which carries none. Without date and number the last E7 entry in the list, A1,
    // is taken.
    EXPECT_EQ(list.findBestEntry("E7", "2024-01-01", "D1"), list.item(0));
    EXPECT_EQ(list.findBestEntry("E7", "2024-01-01", "none"), list.item(1));
    EXPECT_EQ(list.findBestEntry("E7", "", ""), list.item(3));
    EXPECT_EQ(list.findBestEntry("E8", "", ""), nullptr);

    // B2 alone has a deadline. The others count as equal and keep their order, so C3 moves to the
    // front.
    list.sortByDeadline();
    EXPECT_EQ(list.item(3)->CopyID, "B2") << "the only deadline sorts last";
    EXPECT_EQ(list.item(0)->CopyID, "C3");

    EXPECT_TRUE(list.anyWithoutGuid());
    // Returns whether an entry was given a GUID, so the second call, with nothing left to do,
    // returns false.
    EXPECT_TRUE(list.ensureGuids());
    EXPECT_FALSE(list.anyWithoutGuid());
    EXPECT_FALSE(list.ensureGuids());

    // An entry freed on its own leaves the list; a clone belongs to none.
    auto copy = list.item(0)->clone();
    EXPECT_EQ(copy->ownerList(), nullptr);
    EXPECT_EQ(copy->Line, list.item(0)->Line);
    // Deleting the entry directly shortens the list from 4 to 3. Were it left in the list, the
    // list would hold a dangling pointer.
    delete list.item(0);
    EXPECT_EQ(list.Count(), 3);
    TOwnersInfoList other;
    // An entry belongs to one list at a time: adding it to another takes it out of the first, so
    // the count falls from 3 to 2 and the back pointer changes.
    other.addEntry(list.item(0));
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(other.item(0)->ownerList(), &other);
}

// Checks that damaged text survives a read and a write. The list sets aside what it cannot parse
// and appends it again when the text is built, so nothing a user might still want to repair gets
// lost.
TEST_F(Holders, RoundTripKeepsAnUnreadableLineVerbatimAndReportsItOnce) {
    const QString text =
        QStringLiteral("E7=2|2026-01-01|||||||0|{G1};broken line;C0=5|2025-01-01|||||||0|{G2};") +
        QStringLiteral("439-1||13:28:09|2");
    setOwn(key, text);

    auto list = createOwnersInfoList(*db, key, 0, true);
    EXPECT_EQ(list->Status, rDataError);
    // Unreadable lines alone do not make the list partial, since they are carried along and a save
    // would drop nothing.
    EXPECT_FALSE(list->isPartial());
    EXPECT_EQ(list->Count(), 2);
    EXPECT_EQ(list->unreadableLines(), QStringList({"broken line", "439-1||13:28:09|2"}));
    // The readable entries come first, sorted by date, so C0 of 2025 moves before E7 of 2026. The
    // unreadable lines follow in the order in which they were read.
    EXPECT_EQ(list->toText(),
              "C0=5|2025-01-01|||||||0|{G2};E7=2|2026-01-01|||||||0|{G1};broken line;439-1||13:28:09|2");

    // Reported once: a status entry, the error file in the data folder, one message.
    EXPECT_EQ(statusEntries("HolderUnit.loadOwnersFromText()"), 1);
    const QString errorFile = dir.filePath(QStringLiteral("Error OwnerList.txt"));
    // The known harmless remnant is kept but not reported as damage.
    EXPECT_EQ(test::readAll(errorFile), "broken line\r");
    // One request for the whole read although two lines could not be parsed: the known remnant
    // still leads to rDataError but does not show up in the message.
    ASSERT_EQ(shown.requests.size(), 1u);
    EXPECT_TRUE(shown.requests[0].message.startsWith("Error in data line.\r"));
    EXPECT_TRUE(shown.requests[0].message.endsWith("Error OwnerList.txt"));
    EXPECT_EQ(shown.requests[0].inputText, "broken line\r");
    EXPECT_FALSE(shown.requests[0].inputEditable);
    EXPECT_EQ(shown.requests[0].escapeResult, platform::mrOk) << "a message: Escape closes it";
    // The status has to come out the same on a second read. Just the reporting is suppressed for a
    // line already reported.
    auto again = createOwnersInfoList(*db, key, 0, true);
    EXPECT_EQ(again->Status, rDataError);
    EXPECT_EQ(shown.requests.size(), 1u);
    EXPECT_EQ(statusEntries("HolderUnit.loadOwnersFromText()"), 1);

    // A change written back keeps the unreadable lines as they were.
    QString guid;
    // This write reads, changes and rebuilds the whole text, so the set-aside lines pass through a
    // complete load and save.
    ASSERT_TRUE(write(guid, {owAPerson, person8}, 1));
    const QString written = ownOnDisk(key);
    EXPECT_TRUE(written.endsWith(";broken line;439-1||13:28:09|2")) << written.toStdString();
    EXPECT_TRUE(written.contains(QStringLiteral("E8=1|2026-03-14|||||||0|") + guid));
    EXPECT_TRUE(written.contains("E7=2|2026-01-01|||||||0|{G1}"));

    // Clearing the record of reported lines makes the same text count as new, which also shows
    // that the earlier silence came from that record.
    resetReportedHolderLines();
    createOwnersInfoList(*db, key, 0, true);
    EXPECT_EQ(shown.requests.size(), 2u) << "reported again after a reset";
}

// The harmless remnant alone: kept on write-back, no error file and no message.
TEST_F(Holders, TheKnownHarmlessRemnantIsNotReported) {
    setOwn(key, QStringLiteral("E7=2|2026-01-01|||||||0|{G1};439-1||13:28:09|2"));
    auto list = createOwnersInfoList(*db, key, 0, true);
    EXPECT_EQ(list->Count(), 1);
    EXPECT_EQ(list->unreadableLines(), QStringList({"439-1||13:28:09|2"}));
    EXPECT_TRUE(shown.requests.empty());
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("Error OwnerList.txt"))));
    EXPECT_TRUE(list->toText().endsWith(";439-1||13:28:09|2"));
}

// Parts with nothing between two ";" are skipped without counting as damage: ";E7=1;;" gives one
// entry and rOk. An item without holders has an empty text, which is a valid empty list.
TEST_F(Holders, EmptyPartsAreNoLines) {
    TOwnersInfoList list(db.get());
    EXPECT_TRUE(loadOwnersFromText(&list, QString(), key, 0, true));
    EXPECT_EQ(list.Status, rOk);
    EXPECT_EQ(list.Count(), 0);
    EXPECT_TRUE(loadOwnersFromText(&list, QStringLiteral(";E7=1;;"), key, 0, true));
    EXPECT_EQ(list.Status, rOk);
    EXPECT_EQ(list.Count(), 1);
    EXPECT_TRUE(shown.requests.empty());
    // A missing list is refused through the return value, even though the text is empty and would
    // have loaded.
    EXPECT_FALSE(loadOwnersFromText(nullptr, QString(), key, 0, true));
}

// A list loaded with a holder filter or without lost lines holds a part of the text. Saving it
// would delete the lines left out, so saveToItem has to refuse and leave the field alone.
TEST_F(Holders, PartialListIsNeverSaved) {
    const QString text = QStringLiteral("E7=1|2026-01-01|||||||0|{G1};F7=1|2026-01-02|||||||0|{G2}");
    setOwn(key, text);

    auto withoutLost = createOwnersInfoList(*db, key, 0, false);
    EXPECT_EQ(withoutLost->Status, rDataIncomplete);
    EXPECT_EQ(withoutLost->Count(), 1);
    // A real change is made first, so that the refusal cannot be mistaken for a save skipped
    // because nothing differs.
    withoutLost->item(0)->Quantity = QStringLiteral("3");
    EXPECT_FALSE(withoutLost->saveToItem());
    ASSERT_EQ(shown.requests.size(), 1u);
    EXPECT_EQ(shown.requests[0].message, "Cannot save incomplete Owner List.");
    EXPECT_EQ(own(key), text);

    // Person 8 holds nothing here, so the list is empty. If it were saved, both stored lines would
    // be lost.
    auto filtered = createOwnersInfoList(*db, key, person8, true);
    EXPECT_EQ(filtered->Count(), 0);
    EXPECT_FALSE(filtered->saveToItem());
    EXPECT_EQ(own(key), text);

    // Skipped lines and an unreadable one: still a partial view, still not saved.
    setOwn(key, text + QStringLiteral(";junk"));
    auto mixed = createOwnersInfoList(*db, key, 0, false);
    // The unreadable line sets rDataError, which hides rDataIncomplete in Status. A caller that
    // looked at Status alone would miss the skipped line, hence the separate isPartial.
    EXPECT_EQ(mixed->Status, rDataError);
    EXPECT_TRUE(mixed->isPartial());
    EXPECT_FALSE(mixed->saveToItem());
    EXPECT_EQ(ownOnDisk(key), text + QStringLiteral(";junk"));

    // The complete list saves; an unchanged text is not written again.
    auto all = createOwnersInfoList(*db, key, 0, true);
    // Stores exactly the text the list would produce, so the save that follows has no difference
    // to write.
    setOwn(key, all->toText());
    const auto stamp = db->fileStampOfImage();
    EXPECT_TRUE(all->saveToItem());
    // An unchanged modification time proves that the file was not rewritten, which a comparison of
    // the contents could not show.
    EXPECT_EQ(db->fileStampOfImage().mtimeNs, stamp.mtimeNs);
    EXPECT_FALSE(TOwnersInfoList().saveToItem()) << "no database";
}

// ---------------------------------------------------------------------------------------------
// Writing holder entries

TEST_F(Holders, QuantityZeroDropsTheLineAndTheLastLinkGoes) {
    // Two hand-outs of the same key to the same person become two lines with their own GUIDs, but
    // they share one link between key and person.
    QString first, second;
    ASSERT_TRUE(write(first, {owAPerson, person7}, 2, MakePackedDate(2026, 3, 1), false, "D1"));
    EXPECT_TRUE(matchesWhole(kGuidPattern, first));
    EXPECT_EQ(own(key), QStringLiteral("E7=2|2026-03-01|||D1||||0|") + first);
    EXPECT_EQ(links(key, rcPerson), QByteArray::number(person7));
    EXPECT_EQ(links(person7, rcKey), QByteArray::number(key));
    ASSERT_TRUE(write(second, {owAPerson, person7}, 1, MakePackedDate(2026, 3, 2), false, "D2"));
    EXPECT_NE(first, second);

    // The first entry reaches 0: it goes, the link stays for the second one.
    QString guid;
    // Found by its GUID, the first entry goes from 2 to 0 and its line is dropped. The write
    // succeeds but returns an empty GUID, because there is no entry left to name.
    ASSERT_TRUE(write(guid, {owAPerson, person7}, -2, 0, true, QString(), first));
    EXPECT_TRUE(guid.isEmpty());
    EXPECT_EQ(own(key), QStringLiteral("E7=1|2026-03-02|||D2||||0|") + second);
    // The link has to stay as long as another line of the same holder remains, here the one with
    // document number D2.
    EXPECT_EQ(links(key, rcPerson), QByteArray::number(person7));

    // Found by holder and document number; the last entry goes and so does the link, both ways.
    ASSERT_TRUE(write(guid, {owAPerson, person7}, -1, 0, true, "D2"));
    // The link is stored once on each item, so both fields have to be emptied; a leftover on one
    // side would be a one-way link.
    EXPECT_TRUE(own(key).isEmpty());
    EXPECT_TRUE(links(key, rcPerson).isEmpty());
    EXPECT_TRUE(links(person7, rcKey).isEmpty());
    EXPECT_TRUE(ownOnDisk(key).isEmpty());

    // A negative quantity is written as such; a bunch holder is linked under its class.
    ASSERT_TRUE(write(guid, {owBunch, bunch}, -1));
    // No line of the bunch exists, so the search finds nothing and a change of -1 starts a new
    // line at -1 instead of being refused.
    EXPECT_TRUE(own(key).startsWith(QStringLiteral("H%1=-1|2026-03-14|").arg(bunch)));
    EXPECT_EQ(links(key, rcKeyBunch), QByteArray::number(bunch));
    EXPECT_EQ(links(bunch, rcKey), QByteArray::number(key));
    // Storage entries link nothing.
    ASSERT_TRUE(write(guid, {owStandardStorage, cabinet}, 5));
    // The storage type has holder class 0, so the cabinet's ID in the line leads to no link even
    // though that item exists.
    EXPECT_TRUE(links(key, rcKeyCabinet).isEmpty());
}

// Take-backs with a queue: the key's side of an ended link goes at once, the holder's waits
// for the flush, which leaves the holder's other links in their order; a line that stays ends
// no link, and a write that fails hands nothing on.
TEST_F(Holders, TakeBacksWithAQueueLeaveTheHoldersSideToItsFlush) {
    std::vector<int64_t> keys{key, newItem(rcKey, "K2"), newItem(rcKey, "K3"), newItem(rcKey, "K4")};
    // Gives the key out with a positive quantity, adding a new line, and takes it back with a
    // negative one, looking for the line to reduce. With a queue the removal of the holder's side
    // is postponed; with nullptr both sides change at once.
    const auto change = [&](int64_t item, int32_t quantity, THolderUnlinks* queue) {
        return writeHolderEntry(*db, {.itemID = item,
                                      .findExisting = quantity < 0,
                                      .owner = {owAPerson, person7},
                                      .quantityChange = quantity,
                                      .holderUnlinks = queue});
    };
    for (const int64_t k : keys) ASSERT_TRUE(change(k, 1, nullptr).ok);
    // K2 gets a second line but still a single link, which is why its ID stands once in the
    // expected list.
    ASSERT_TRUE(change(keys[1], 1, nullptr).ok); // K2 held twice
    // The holder's list is in the order in which the keys were given out. The later checks depend
    // on it, as a flush must close the gaps without reordering the rest.
    const QByteArray all = QByteArray::number(keys[0]) + ';' + QByteArray::number(keys[1]) + ';' +
                           QByteArray::number(keys[2]) + ';' + QByteArray::number(keys[3]);
    ASSERT_EQ(links(person7, rcKey), all);

    THolderUnlinks queue;
    {
        // The take-backs and the flush share one bracket, so the keys' sides and the holder's side
        // are committed together.
        TUpdateBracket bracket(*db);
        ASSERT_TRUE(change(keys[2], -1, &queue).ok);
        ASSERT_TRUE(change(keys[0], -1, &queue).ok);
        ASSERT_TRUE(change(keys[1], -1, &queue).ok) << "one of two copies back: the link stays";
        // With 0 the next holder write fails, and -1 turns this off again. The failed take-back of
        // K4 must leave no entry in the queue; otherwise the flush would cut K4 from the person's
        // list while the key still names the person.
        setHolderWritesBeforeFailure(0);
        EXPECT_FALSE(change(keys[3], -1, &queue).ok);
        setHolderWritesBeforeFailure(-1);
        EXPECT_TRUE(links(keys[0], rcPerson).isEmpty()) << "the key's side at once";
        EXPECT_TRUE(links(keys[2], rcPerson).isEmpty());
        EXPECT_EQ(links(keys[3], rcPerson), QByteArray::number(person7));
        EXPECT_EQ(links(person7, rcKey), all) << "the holder's side waits";
        EXPECT_FALSE(queue.empty());
        EXPECT_TRUE(queue.flush(*db));
        EXPECT_TRUE(queue.empty());
        ASSERT_TRUE(bracket.commit());
    }
    // K3 and K1 were returned in that order. What remains is K2, which still has one copy out, and
    // K4, whose take-back failed, in their original order.
    EXPECT_EQ(links(person7, rcKey), QByteArray::number(keys[1]) + ';' + QByteArray::number(keys[3]));
    EXPECT_EQ(links(keys[1], rcPerson), QByteArray::number(person7));
    EXPECT_TRUE(queue.flush(*db)) << "an empty queue changes nothing";
    EXPECT_EQ(links(person7, rcKey), QByteArray::number(keys[1]) + ';' + QByteArray::number(keys[3]));
}

// Keys of two persons and a bunch taken back in an interleaved order: each holder's list loses
// exactly its keys taken back and keeps the others in their order. A flush that cannot write
// says so and leaves every holder's side as it was; a holder the file no longer has has no side
// to remove, which is no failure.
TEST_F(Holders, AFlushReportsWhetherTheHoldersSidesWereWritten) {
    const THolderRef holders[] = {{owAPerson, person7}, {owAPerson, person8}, {owBunch, bunch}};
    std::vector<int64_t> keys;
    // Thirty keys are dealt out in turn, ten to each holder, so that neighbouring writes concern
    // different holders and the queue has to sort them out by holder.
    for (int i = 0; i < 30; ++i) keys.push_back(newItem(rcKey, "K"));
    const auto change = [&](int64_t item, const THolderRef& owner, int32_t quantity, THolderUnlinks* queue) {
        return writeHolderEntry(*db, {.itemID = item,
                                      .findExisting = quantity < 0,
                                      .owner = owner,
                                      .quantityChange = quantity,
                                      .holderUnlinks = queue});
    };
    const auto holderOf = [&](size_t i) { return holders[i % 3]; };
    const auto listOf = [&](const THolderRef& h) { return links(h.HolderId, rcKey); };
    for (size_t i = 0; i < keys.size(); ++i) ASSERT_TRUE(change(keys[i], holderOf(i), 1, nullptr).ok);
    QByteArray before[3];
    // Key indexes 0, 4, 8 up to 28 stay out. The first person thus keeps 0, 12 and 24, the second
    // 4, 16 and 28, and the bunch 8 and 20; the other 22 keys go back.
    QByteArrayList kept[3];
    for (size_t h = 0; h < 3; ++h) before[h] = listOf(holders[h]);
    // Every key but each fourth goes back, the last ones first.
    for (size_t i = 0; i < keys.size(); i += 4) kept[i % 3].append(QByteArray::number(keys[i]));

    const auto takeBackAll = [&](THolderUnlinks& queue) {
        // The test comes before the decrement, so the unsigned index runs from 29 down to 0
        // without wrapping around. Going backwards makes the order of return differ from the order
        // in the holders' lists.
        for (size_t i = keys.size(); i-- > 0;) {
            if (i % 4 != 0) {
                ASSERT_TRUE(change(keys[i], holderOf(i), -1, &queue).ok);
            }
        }
    };
    {
        SCOPED_TRACE("the write fails");
        TUpdateBracket bracket(*db);
        THolderUnlinks queue;
        takeBackAll(queue);
        // Armed after the take-backs, so that these succeed and the flush is the write that fails.
        setHolderWritesBeforeFailure(0);
        EXPECT_FALSE(queue.flush(*db));
        setHolderWritesBeforeFailure(-1);
        // The queue is empty after a failed flush too, so flushing again would not repeat the
        // work. The caller has to roll back, as is done here.
        EXPECT_TRUE(queue.empty());
        for (size_t h = 0; h < 3; ++h) EXPECT_EQ(listOf(holders[h]), before[h]) << h;
        // Takes back the keys' sides, which were already changed. Without it, keys and holders
        // would disagree about who holds what.
        bracket.rollback();
    }
    for (size_t h = 0; h < 3; ++h) ASSERT_EQ(listOf(holders[h]), before[h]);
    {
        SCOPED_TRACE("written");
        TUpdateBracket bracket(*db);
        THolderUnlinks queue;
        takeBackAll(queue);
        EXPECT_TRUE(queue.flush(*db));
        ASSERT_TRUE(bracket.commit());
    }
    // Opened after the commit, so the checks below read the saved file rather than the image that
    // made the changes.
    TMiniDB fresh;
    ASSERT_TRUE(fresh.openDB(dir.path(), QStringLiteral("Client"), "Clavora"));
    for (size_t h = 0; h < 3; ++h)
        EXPECT_EQ(fresh.getItemField(holders[h].HolderId, "l" + QByteArray::number(rcKey)), kept[h].join(';'))
            << h;
    for (size_t i = 0; i < keys.size(); ++i)
        EXPECT_EQ(fresh.getLinkField(keys[i], holderClassOfType(holderOf(i).Kind)).isEmpty(), i % 4 != 0)
            << i;

    // A key held by a person whose record is not in the file.
    const int64_t nobody = db->lastID() + 50;
    // The ID lies beyond the last one given out. Line and link field are written by hand, so the
    // key names a holder that has no record of its own.
    setOwn(key, ownerKey(owAPerson, nobody) + QStringLiteral("=1|2026-03-14"));
    db->setItemField(key, "l" + QByteArray::number(rcPerson), QByteArray::number(nobody));
    ASSERT_TRUE(db->flushCacheAndSaveDB());
    THolderUnlinks queue;
    TUpdateBracket bracket(*db);
    ASSERT_TRUE(change(key, {owAPerson, nobody}, -1, &queue).ok);
    // The missing record is not noticed when the unlink is queued. It is the flush that finds no
    // holder's side and passes over it.
    EXPECT_FALSE(queue.empty());
    EXPECT_TRUE(queue.flush(*db));
    ASSERT_TRUE(bracket.commit());
    EXPECT_TRUE(links(key, rcPerson).isEmpty());
}

// Follows one entry through three writes and shows which fields a later write overwrites, extends
// or leaves alone. Fields that a call does not name, such as the protocol ID, keep their value.
TEST_F(Holders, WritingUpdatesTheFieldsOfTheFoundEntry) {
    QString guid;
    THolderWriteResult r = writeHolderEntry(*db, {.itemID = key,
                                                  .owner = {owAPerson, person7},
                                                  .quantityChange = 1,
                                                  .date = MakePackedDate(2026, 2, 10),
                                                  .deadline = MakePackedDate(2026, 6, 30),
                                                  .remark = "first",
                                                  .docNumber = "D1",
                                                  .copyID = "K-1",
                                                  .protocolID = "P1",
                                                  .timeText = QStringLiteral("14.03.2026\u00A009:15:00"),
                                                  .cabinetID = cabinet});
    ASSERT_TRUE(r.ok);
    guid = r.guid;
    auto list = createOwnersInfoList(*db, key, 0, true);
    ASSERT_EQ(list->Count(), 1);
    TOwnerInfo* e = list->item(0);
    EXPECT_EQ(e->GUID, guid);
    // The given text has a date and a no-break space before the time; the part after them is what
    // gets stored.
    EXPECT_EQ(e->Time, "09:15:00");
    EXPECT_EQ(e->Deadline, "2026-06-30");
    EXPECT_EQ(e->CabinetID, cabinet);

    // Found by GUID: the earlier date wins, the deadline is cleared, the remark grows, the
    // identifier is cleared, the time and cabinet stay.
    QString again;
    r = writeHolderEntry(*db, {.itemID = key,
                               .findExisting = true,
                               .owner = {owAPerson, person7},
                               .quantityChange = 1,
                               .date = MakePackedDate(2026, 2, 1),
                               .deadline = -1,
                               .remark = "second",
                               .copyID = QStringLiteral("\u00FF"),
                               .timeText = "10:00:00",
                               .guidText = guid});
    ASSERT_TRUE(r.ok);
    again = r.guid;
    EXPECT_EQ(again, guid);
    list = createOwnersInfoList(*db, key, 0, true);
    ASSERT_EQ(list->Count(), 1);
    e = list->item(0);
    // The change is added to the stored quantity: 1 + 1 gives 2.
    EXPECT_EQ(e->Quantity, "2");
    EXPECT_EQ(e->Date, "2026-02-01");
    // The -1 removed the deadline, just as U+00FF removed the copy ID below. An empty text could
    // not do that, because it means "leave as it is".
    EXPECT_EQ(e->Deadline, "");
    EXPECT_EQ(e->Remark, "first / second");
    EXPECT_EQ(e->CopyID, "");
    EXPECT_EQ(e->DocNumber, "D1");
    EXPECT_EQ(e->ProtocolID, "P1");
    EXPECT_EQ(e->Time, "09:15:00");
    EXPECT_EQ(e->CabinetID, cabinet);

    // A later date does not replace the earlier one.
    ASSERT_TRUE(writeHolderEntry(*db, {.itemID = key,
                                       .findExisting = true,
                                       .owner = {owAPerson, person7},
                                       .quantityChange = 1,
                                       .date = MakePackedDate(2026, 3, 1),
                                       .remark = "second",
                                       .guidText = guid})
                    .ok);
    list = createOwnersInfoList(*db, key, 0, true);
    EXPECT_EQ(list->item(0)->Date, "2026-02-01");
    // "second" was passed again but already stands in the remark as a word, so repeated writes do
    // not make it grow.
    EXPECT_EQ(list->item(0)->Remark, "first / second");

    r = writeHolderEntry(*db, {.itemID = 0, .owner = {owAPerson, person7}, .quantityChange = 1});
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.guid.isEmpty());
    // An item that does not exist gets nothing, and its holder no link.
    EXPECT_FALSE(writeHolderEntry(*db, {.itemID = 999, .owner = {owAPerson, person8}, .quantityChange = 1}).ok);
    // Refusing the item must come before the links are touched; otherwise the person would list a
    // key that has no line for them.
    EXPECT_TRUE(links(person8, rcKey).isEmpty());
    // Neither the successful nor the refused writes may leave a reservation of this station
    // behind, as that would block the item for others.
    EXPECT_TRUE(db->itemsLock()->ownEntry().isEmpty());
}

// Two separate obstacles are tried in turn: a reservation of the item by another station, then the
// access lock held by another program. Both must stop the write before the holder text or either
// side of the link has changed.
TEST_F(Holders, ReservedItemOrHeldLockChangesNothing) {
    // Another workstation edits the key: refused with its name, no link, no holder line.
    ASSERT_TRUE(test::writeAll(dir.filePath(QStringLiteral("Client.wpi")),
                               "OTHER@PC2=" + QByteArray::number(key) + "\r\n"));
    QString guid;
    EXPECT_FALSE(write(guid, {owAPerson, person7}, 1));
    EXPECT_TRUE(guid.isEmpty());
    EXPECT_TRUE(own(key).isEmpty());
    EXPECT_TRUE(links(key, rcPerson).isEmpty());
    EXPECT_TRUE(links(person7, rcKey).isEmpty());
    ASSERT_FALSE(shown.requests.empty());
    EXPECT_TRUE(shown.requests.back().message.contains("OTHER@PC2"));
    // The refusal happens after the access lock was taken, so it has to be given up on that path
    // too.
    EXPECT_FALSE(db->isDBFileLocked());
    // Clears the reservation, so that the next refusals can come from the access lock alone.
    ASSERT_TRUE(test::writeAll(dir.filePath(QStringLiteral("Client.wpi")), ""));

    // The access lock is held by another program: the blocked-access message, nothing written.
    test::SecondProcess other(QStringLiteral("access_lock_helper"),
                              {QStringLiteral("hold"), dir.filePath(QStringLiteral("Client.wpf"))});
    ASSERT_TRUE(other.started());
    // Waits until the helper really holds the lock. Without this, the write below could run before
    // the lock was taken and succeed.
    ASSERT_EQ(other.line(), "locked");
    int blocked = 0;
    THolderServices services;
    services.showFileAccessBlocked = [&blocked] { ++blocked; };
    setHolderServices(services);
    EXPECT_FALSE(write(guid, {owAPerson, person7}, 1));
    EXPECT_EQ(blocked, 1);
    EXPECT_TRUE(own(key).isEmpty());
    QString lineGuid;
    // Looking up a GUID may have to write one, so it needs the access lock as well and reports the
    // blocked access through the same service, raising the count to 2.
    EXPECT_FALSE(getOwnerLineGuid(*db, key, QStringLiteral("E7=1"), lineGuid));
    EXPECT_EQ(blocked, 2);
    // Without the shell's message: the box of its own, OK alone, which Escape closes.
    resetHolderServices();
    shown.requests.clear();
    EXPECT_FALSE(write(guid, {owAPerson, person7}, 1));
    ASSERT_EQ(shown.requests.size(), 1u);
    EXPECT_EQ(platform::buttonResults(shown.requests.back()), QList<int>{platform::mrOk});
    EXPECT_EQ(shown.requests.back().escapeResult, platform::mrOk);
}

TEST_F(Holders, AWriteChecksTheItemUnderTheLockWithoutRewritingTheLockList) {
    // The item is checked against the other stations' lines while the access lock is held from
    // the check to the save; the list itself is neither written nor synced for it.
    const QString wpi = dir.filePath(QStringLiteral("Client.wpi"));
    // The other station holds a different item, so the write is allowed, yet the list has contents
    // that must be compared.
    const QByteArray others = "OTHER@PC2=" + QByteArray::number(person8) + "\r\n";
    ASSERT_TRUE(test::writeAll(wpi, others));
    struct stat before {};
    ASSERT_EQ(::stat(QFile::encodeName(wpi).constData(), &before), 0);
    QString guid;
    ASSERT_TRUE(write(guid, {owAPerson, person7}, 1));
    EXPECT_FALSE(own(key).isEmpty());
    struct stat after {};
    ASSERT_EQ(::stat(QFile::encodeName(wpi).constData(), &after), 0);
    // A file replaced by a new one would have another inode, and one rewritten in place another
    // modification time. Together with the contents this covers both ways of touching the list.
    EXPECT_EQ(after.st_ino, before.st_ino) << "the list was not replaced";
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(test::readAll(wpi), others);
    EXPECT_TRUE(db->itemsLock()->ownEntry().isEmpty());
    EXPECT_FALSE(db->isDBFileLocked());
}

TEST_F(Holders, ACallersReservationIsKept) {
    // Held in an optional, so that the lock can be given up in the middle of the test. The write
    // below runs while the caller already has it.
    std::optional<TAccessTicket> access(db->lockAccess());
    ASSERT_TRUE(access->granted());
    QByteArray station;
    QByteArrayList entries{QByteArray::number(key)};
    ASSERT_TRUE(db->itemsLock()->setDBAccess(station, TItemsLock::actReserve, entries));
    QString guid;
    ASSERT_TRUE(write(guid, {owAPerson, person7}, 1));
    // The write finds the item reserved by its own station and must not release it afterwards,
    // because the caller still relies on that reservation.
    EXPECT_EQ(db->itemsLock()->ownEntry(), QByteArray::number(key));
    access.reset();

    // Without a reservation of the caller, the one made for the write is freed again.
    entries = {QByteArray::number(key)};
    ASSERT_TRUE(db->itemsLock()->setDBAccess(station, TItemsLock::actRelease, entries));
    ASSERT_TRUE(write(guid, {owAPerson, person7}, 1));
    EXPECT_TRUE(db->itemsLock()->ownEntry().isEmpty());
}

TEST_F(Holders, OwnerLineGuidIsGivenAndSaved) {
    // Neither line has a GUID yet. Asking for one of them gives GUIDs to both and saves the text
    // sorted by date, so C0 comes first.
    setOwn(key, QStringLiteral("E7=1|2026-01-01;C0=4|2025-01-01"));
    QString guid;
    ASSERT_TRUE(getOwnerLineGuid(*db, key, QStringLiteral("E7=1|2026-01-01"), guid));
    EXPECT_TRUE(matchesWhole(kGuidPattern, guid));
    const QString disk = ownOnDisk(key);
    EXPECT_TRUE(disk.contains(QStringLiteral("E7=1|2026-01-01|||||||0|") + guid)) << disk.toStdString();
    EXPECT_TRUE(matchesWhole(QStringLiteral("C0=4\\|2025-01-01\\|\\|\\|\\|\\|\\|\\|0\\|") + kGuidPattern +
                                 QStringLiteral(";E7=.*"),
                             disk));
    QString none;
    // A line that matches no entry is not an error: the call succeeds and the GUID stays empty, so
    // callers have to check both.
    ASSERT_TRUE(getOwnerLineGuid(*db, key, QStringLiteral("E9=1"), none));
    EXPECT_TRUE(none.isEmpty());
    EXPECT_TRUE(db->itemsLock()->ownEntry().isEmpty());
    // A line read before the lines got their GUIDs finds the holding it stands for.
    QString again;
    // By now the stored line is longer, with its cabinet and GUID, so comparing texts alone would
    // fail. The short text from an earlier read must still lead to its entry.
    ASSERT_TRUE(getOwnerLineGuid(*db, key, QStringLiteral("C0=4|2025-01-01"), again));
    EXPECT_TRUE(matchesWhole(kGuidPattern, again));
    EXPECT_NE(again, guid);
    EXPECT_TRUE(ownOnDisk(key).contains(again));
    QString first;
    ASSERT_TRUE(getOwnerLineGuid(*db, key, QStringLiteral("E7=1|2026-01-01"), first));
    EXPECT_EQ(first, guid) << "the same holding as the first time";
}

// ---------------------------------------------------------------------------------------------
// Writing a list back while another workstation changes the same holders

namespace {

// Adds a holder line from a second program: another workstation on the same files.
QString addLineElsewhere(const QString& folder, int64_t item, int32_t type, int64_t holder, int quantity) {
    // A real second process, so that locks and file changes take effect between programs as they
    // do between workstations.
    test::SecondProcess other(QStringLiteral("holder_line_helper"),
                              {folder, QStringLiteral("Client"), QStringLiteral("OTHER@PC2"), QStringLiteral("add"),
                               QString::number(item), QString::number(type), QString::number(holder),
                               QString::number(quantity)});
    if (!other.started()) return QString();
    const QByteArray answer = other.line();
    other.finish();
    // The helper answers "ok " and the new GUID; the first three characters are cut off. An empty
    // result stands for a failed start or a refusal.
    return answer.startsWith("ok ") ? QString::fromLatin1(answer.mid(3)) : QString();
}

// True when the helper started, answered "ok" and ended with exit code 0, checked in that order,
// so a helper that did not start is not asked for a line.
bool removeLineElsewhere(const QString& folder, int64_t item, const QString& guid) {
    test::SecondProcess other(QStringLiteral("holder_line_helper"),
                              {folder, QStringLiteral("Client"), QStringLiteral("OTHER@PC2"),
                               QStringLiteral("remove"), QString::number(item), guid});
    return other.started() && other.line() == "ok" && other.finish() == 0;
}

} // namespace

// saveToItem must not simply write its own text, as that would undo what others saved since the
// list was read. It applies the changes made to this list to the lines now in the file. Each case
// changes the file between reading and saving and names what has to be present or absent
// afterwards.
TEST_F(Holders, ListWrittenBackKeepsTheLinesOfAnotherWorkstation) {
    const QString base = QStringLiteral("C0=5|2025-01-01|||||||0|{G2};E7=2|2026-01-01|||||||0|{G1}");
    const QString g1Changed = QStringLiteral("E7=2|2026-01-01|||D-9||||0|{G1}");
    const struct Case {
        const char* name;
        bool otherRemovesG1;                       // else it adds a line of person 8
        std::function<void(TOwnersInfoList&)> mine; // this list's change between read and write
        QStringList present;
        QStringList absent;
    } cases[] = {
        {"document number set", false,
         [](TOwnersInfoList& l) { l.findByGuid(QStringLiteral("{G1}"))->DocNumber = QStringLiteral("D-9"); },
         {g1Changed, QStringLiteral("C0=5|2025-01-01|||||||0|{G2}")},
         {QStringLiteral("E7=2|2026-01-01|||||||0|{G1}")}},
        {"line removed", false, [](TOwnersInfoList& l) { l.deleteEntry(l.findByGuid(QStringLiteral("{G1}"))); },
         {QStringLiteral("C0=5|2025-01-01|||||||0|{G2}")},
         {QStringLiteral("{G1}")}},
        {"line added", false,
         [](TOwnersInfoList& l) {
             auto e = std::make_unique<TOwnerInfo>();
             e->OwnerType = owDamaged;
             e->Quantity = QStringLiteral("1");
             // A GUID set in advance is kept by the save, so the expected line can be written out
             // literally.
             e->GUID = QStringLiteral("{NEW}");
             l.addEntry(std::move(e));
         },
         {QStringLiteral("G0=1||||||||0|{NEW}"), QStringLiteral("E7=2|2026-01-01|||||||0|{G1}"),
          QStringLiteral("C0=5|2025-01-01|||||||0|{G2}")},
         {}},
        {"nothing changed here", false, [](TOwnersInfoList&) {},
         {QStringLiteral("E7=2|2026-01-01|||||||0|{G1}"), QStringLiteral("C0=5|2025-01-01|||||||0|{G2}")},
         {}},
        // The line went elsewhere (its copies were returned there): it is not brought back.
        {"line changed here, removed there", true,
         [](TOwnersInfoList& l) { l.findByGuid(QStringLiteral("{G1}"))->DocNumber = QStringLiteral("D-9"); },
         {QStringLiteral("C0=5|2025-01-01|||||||0|{G2}")},
         {QStringLiteral("{G1}")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts each case from the same two lines and wipes what the other station added in the
        // case before.
        setOwn(key, base);
        auto list = createOwnersInfoList(*db, key, 0, true);
        ASSERT_EQ(list->Count(), 2);

        QString theirs;
        if (c.otherRemovesG1) {
            ASSERT_TRUE(removeLineElsewhere(dir.path(), key, QStringLiteral("{G1}")));
        } else {
            theirs = addLineElsewhere(dir.path(), key, owAPerson, person8, 3);
            ASSERT_TRUE(matchesWhole(kGuidPattern, theirs)) << theirs.toStdString();
        }
        // The order matters: the list was read first and the other station has already saved, so
        // this change is made on outdated data.
        c.mine(*list);
        EXPECT_TRUE(list->saveToItem());

        const QString disk = ownOnDisk(key);
        if (!theirs.isEmpty()) {
            EXPECT_TRUE(disk.contains(QStringLiteral("E8=3|")) && disk.contains(theirs)) << disk.toStdString();
            // The other workstation's link to its holder stays as well.
            TMiniDB reader;
            ASSERT_TRUE(reader.openDB(dir.path(), QStringLiteral("Client"), "Clavora"));
            // The merge must not treat person 8 as a holder without a line just because this list
            // never contained one, and so remove the link.
            EXPECT_TRUE(reader.isLinkedTo(key, rcPerson, person8));
        }
        for (const QString& p : c.present) EXPECT_TRUE(disk.contains(p)) << p.toStdString() << " in " << disk.toStdString();
        for (const QString& a : c.absent) EXPECT_FALSE(disk.contains(a)) << a.toStdString() << " in " << disk.toStdString();
        // Reloading shows that the image after the save was no different from the file, that is,
        // it also held the other station's line.
        db->reloadDB();
        EXPECT_EQ(disk, own(key)) << "the image is the file";
        EXPECT_TRUE(db->itemsLock()->ownEntry().isEmpty());
    }
}

// After a save, the list has to take the saved state as its new starting point. Otherwise its
// added line would still count as new and be added again by the next save.
TEST_F(Holders, ListWrittenTwiceAppliesItsChangesOnce) {
    setOwn(key, QStringLiteral("E7=2|2026-01-01|||||||0|{G1}"));
    auto list = createOwnersInfoList(*db, key, 0, true);
    const QString theirs = addLineElsewhere(dir.path(), key, owAPerson, person8, 1);
    ASSERT_FALSE(theirs.isEmpty());
    auto e = std::make_unique<TOwnerInfo>();
    e->OwnerType = owManu;
    e->Quantity = QStringLiteral("4");
    list->addEntry(std::move(e));
    ASSERT_TRUE(list->saveToItem());
    // The entry was added without a GUID and gets one in the save, which the list's own entry must
    // know so that the next save can find its line.
    const QString mine = list->item(list->Count() - 1)->GUID;
    ASSERT_FALSE(mine.isEmpty());

    // The same list changed and written again: its new line is not added a second time, the
    // other workstation's line stays.
    list->findByGuid(mine)->Quantity = QStringLiteral("6");
    // The quantity goes from 4 to 6 by changing the existing line, so the GUID appears once in the
    // file.
    ASSERT_TRUE(list->saveToItem());
    const QString disk = ownOnDisk(key);
    EXPECT_EQ(disk.count(mine), 1) << disk.toStdString();
    EXPECT_TRUE(disk.contains(QStringLiteral("B0=6|")));
    EXPECT_TRUE(disk.contains(theirs));
    EXPECT_TRUE(disk.contains(QStringLiteral("{G1}")));
}

TEST_F(Holders, ALineWithoutGuidNamedElsewhereKeepsThatName) {
    setOwn(key, QStringLiteral("E7=1|2026-01-01"));
    auto list = createOwnersInfoList(*db, key, 0, true);
    // Another workstation gives the line its GUID (and adds one of its own).
    TMiniDB other;
    // Lets a second database in this process act as another workstation. The own name is put back
    // before the list is saved, since that save has to run under this station.
    setStationName("OTHER@PC2");
    ASSERT_TRUE(other.openDB(dir.path(), QStringLiteral("Client"), "Clavora"));
    QString theirGuid;
    ASSERT_TRUE(getOwnerLineGuid(other, key, QStringLiteral("E7=1|2026-01-01"), theirGuid));
    setStationName(kOwnStation);
    ASSERT_FALSE(theirGuid.isEmpty());

    // The list's entry still has no GUID while the line in the file now does, so the two can be
    // matched by what the line held when it was read, not by GUID.
    list->item(0)->Remark = QStringLiteral("here");
    ASSERT_TRUE(list->saveToItem());
    EXPECT_EQ(ownOnDisk(key), QStringLiteral("E7=1|2026-01-01||here|||||0|") + theirGuid);
    // The entry takes over the GUID from the file. A GUID of its own would break any reference the
    // other station has already made to that line.
    EXPECT_EQ(list->item(0)->GUID, theirGuid);
}

// Two ways to fail are tried, a held lock and a save that breaks off. After both, the file must be
// as the other station left it, and the list must still know its change, so that a later attempt
// can carry it out.
TEST_F(Holders, AFailedWriteOfAListChangesNothingAndCanBeRepeated) {
    setOwn(key, QStringLiteral("E7=2|2026-01-01|||||||0|{G1}"));
    auto list = createOwnersInfoList(*db, key, 0, true);
    const QString theirs = addLineElsewhere(dir.path(), key, owAPerson, person8, 1);
    ASSERT_FALSE(theirs.isEmpty());
    const QString theirText = ownOnDisk(key);
    const QByteArray theirFile = test::readAll(dir.filePath(QStringLiteral("Client.ada")));
    list->findByGuid(QStringLiteral("{G1}"))->DocNumber = QStringLiteral("D-1");

    {
        // The access lock held by another program: refused, nothing written.
        test::SecondProcess holder(QStringLiteral("access_lock_helper"),
                                   {QStringLiteral("hold"), dir.filePath(QStringLiteral("Client.wpf"))});
        ASSERT_TRUE(holder.started());
        ASSERT_EQ(holder.line(), "locked");
        EXPECT_FALSE(list->saveToItem());
        // Compared byte by byte over the whole file, not just for the key's holder text.
        EXPECT_EQ(test::readAll(dir.filePath(QStringLiteral("Client.ada"))), theirFile);
    }
    {
        // The save breaks off: reported as failed, the file keeps what it held.
        const qint64 size = QFileInfo(dir.filePath(QStringLiteral("Client.ada"))).size();
        // Allows half the file's present size, so the save starts but cannot finish. The limit
        // lasts until the end of the block, and the final attempt runs without it.
        test::ScopedFileSizeLimit limit(static_cast<rlim_t>(size / 2));
        ASSERT_TRUE(limit.ok());
        EXPECT_FALSE(list->saveToItem());
        QString guid;
        EXPECT_FALSE(write(guid, {owDamaged, 0}, 1)) << "a holder entry whose save breaks off";
        EXPECT_TRUE(guid.isEmpty());
    }
    EXPECT_EQ(ownOnDisk(key), theirText);

    // Tried again, the change goes in once, next to the other workstation's line.
    ASSERT_TRUE(list->saveToItem());
    const QString disk = ownOnDisk(key);
    // The line occurs once, so the failed attempts neither marked the change as done nor applied
    // it in part.
    EXPECT_EQ(disk.count(QStringLiteral("{G1}")), 1) << disk.toStdString();
    EXPECT_TRUE(disk.contains(QStringLiteral("E7=2|2026-01-01|||D-1||||0|{G1}"))) << disk.toStdString();
    EXPECT_TRUE(disk.contains(theirs));
}

// ---------------------------------------------------------------------------------------------
// Print values and display texts

TEST_F(Holders, PrintValuesOfAnEntry) {
    // Fixes the output format, so that the expected dates do not depend on the settings of the
    // machine running the test.
    ScopedDateFormat dateFormat(QStringLiteral("dd.MM.yyyy"));
    THolderServices services;
    services.userPrintName = [] { return QStringLiteral("Admin"); };
    // Answers for this key in this cabinet alone. If the IDs were passed in the wrong order, the
    // hook would come out empty and the test would fail.
    services.cabinetPosition = [this](TMiniDB&, int64_t item, int64_t cab) {
        return item == key && cab == cabinet ? QStringLiteral("H-12") : QString();
    };
    setHolderServices(services);

    TOwnerInfo entry;
    // Quantity, date and deadline are empty on purpose, to show what is printed in their place:
    // "1", the current day and, if asked for, a default deadline.
    ASSERT_EQ(parseOwnerLine(&entry,
                             QStringLiteral("E%1=|||note|D9|K-7||10:00:00|%2|{G}").arg(person7).arg(cabinet),
                             key, 0, true),
              rOk);
    TQStringList values;
    values.add(TCodePageString("item.copyid=old"));
    TItemsByClass items;
    // Filled with -1 so that a slot set to 0 can be told from one that was not touched.
    items.fill(-1);
    // With true, a missing deadline is filled in: from 14.03.2026 it becomes 15.03.2027, a year
    // and a day later. With false, as in the last call, the value stays empty.
    fillHandoverPrintFields(*db, entry, true, values, items);
    EXPECT_EQ(items[rcKey], key);
    EXPECT_EQ(items[rcPerson], person7);
    EXPECT_EQ(items[rcKeyCabinet], cabinet);
    EXPECT_EQ(items[0], 0);
    const struct {
        const char* name;
        QString value;
    } expected[] = {
        {"item.copyid", "K-7"},
        {"handover.date", "14.03.2026"},
        {"handover.time", "10:00:00"},
        {"handover.returndeadline", "15.03.2027"},
        {"handover.user", "Admin"},
        {"handover.remark", "note"},
        {"handover.documentnumber", "D9"},
        {"handover.guid", "{G}"},
        {"handover.quantity", "1"},
        {"handover.hook", "H-12"},
        {"item.hook", "H-12"},
        {"handover.actionverb", "ausgegeben"},
    };
    for (const auto& e : expected) EXPECT_EQ(QString::fromUtf8(values.getValue(e.name)), e.value) << e.name;

    entry.Deadline = QStringLiteral("2026-04-01");
    entry.Action = tmReturn;
    entry.CopyID.clear();
    fillHandoverPrintFields(*db, entry, true, values, items);
    EXPECT_EQ(values.getValue("handover.returndeadline"), "01.04.2026");
    EXPECT_EQ(values.getValue("handover.actionverb"), "zurückgegeben");
    // The name must still be there with an empty value. Checking the value alone would not show
    // whether the old entry was replaced or removed.
    EXPECT_GE(values.indexOfName(TCodePageString("item.copyid")), 0);
    EXPECT_TRUE(values.getValue("item.copyid").isEmpty()) << "an empty value replaces the old one";

    entry.Deadline.clear();
    fillHandoverPrintFields(*db, entry, false, values, items);
    EXPECT_TRUE(values.getValue("handover.returndeadline").isEmpty());
}

TEST_F(Holders, DisplayTextsOfHolders) {
    // Indexed by owner type, so the order must follow the enum: index 5 is the name for lost
    // copies and index 7 the one for bunches. Type 8 lies behind the last name and gives "Type
    // Error".
    gOwnerTypeNames = {"unbekannt", "Hersteller", "Schrank", "Schrank",
                       "Besitzer",  "verloren",   "defekt",  "Bund"};
    const struct {
        THolderRef owner;
        QString expected;
    } cases[] = {
        {{owAPerson, person7}, "Anna"},
        {{owBunch, bunch}, "Bund"},
        {{owLost, person8}, "verloren von Bernd"},
        {{owLost, 0}, "verloren"},
        {{owManu, 0}, "Hersteller"},
        {{owDamaged, 0}, "defekt"},
        {{8, 0}, "Type Error"},
    };
    for (const auto& c : cases) {
        QString text;
        ownerDisplayText(*db, text, c.owner);
        EXPECT_EQ(text, c.expected) << c.owner.Kind;
    }
    db->setItemFieldW(person7, "n", QString(50, u'x'));
    QString text;
    ownerDisplayText(*db, text, {owAPerson, person7});
    // The limit is 40 characters with the ellipsis included: 50 are cut to 39 plus one, while a
    // name of exactly 40 stays whole.
    EXPECT_EQ(text, QString(39, u'x') + u'\u2026') << "a cut name ends with an ellipsis";
    db->setItemFieldW(person7, "n", QString(40, u'y'));
    ownerDisplayText(*db, text, {owAPerson, person7});
    EXPECT_EQ(text, QString(40, u'y')) << "a name that fits stays whole";
}

// ---------------------------------------------------------------------------------------------
// Queries

TEST_F(Holders, CountsAndCopyIdentifiers) {
    // Mixes the special cases: a copy ID in lower case, a storage line, a lost line, and a
    // quantity "x" that counts as 0.
    setOwn(key, QStringLiteral("E%1=2|2026-01-01||||k-1;C%2=5|2026-01-02;F%1=1|2026-01-03||||K-2;"
                               "E%3=x|2026-01-04;H%4=3|2026-01-05||||K-1")
                    .arg(person7)
                    .arg(cabinet)
                    .arg(person8)
                    .arg(bunch));
    // Person 7 counts 2, the lost copy 1, the unreadable quantity 0 and the bunch 3. The 5 in the
    // cabinet are in stock and left out.
    EXPECT_EQ(countCopiesOutOfStock(*db, key), 2 + 1 + 0 + 3);
    EXPECT_EQ(countHoldersOfType(*db, key, owAPerson, false), 2);
    EXPECT_EQ(countHoldersOfType(*db, key, owAPerson, true), 2);
    // The last argument switches from counting lines to adding up quantities: one storage line
    // holds 5 copies. For persons both ways happen to give 2, as 2 + 0 equals two lines.
    EXPECT_EQ(countHoldersOfType(*db, key, owStandardStorage, true), 5);
    EXPECT_EQ(countHoldersOfType(*db, key, owManu, false), 0);

    const auto persons = ownerIdsOfType(*db, key, owAPerson);
    ASSERT_EQ(persons->count(), 2);
    EXPECT_EQ(persons->get(0), person7);
    EXPECT_EQ(persons->get(1), person8);

    EXPECT_TRUE(hasHolderWithCopyId(*db, key, "K-1"));
    // The search ignores case, so "k-2" finds "K-2".
    EXPECT_TRUE(hasHolderWithCopyId(*db, key, "k-2")) << "lost lines count";
    EXPECT_FALSE(hasHolderWithCopyId(*db, key, "K-3"));
    // Lines without a copy ID exist here, yet an empty search text must not match them.
    EXPECT_FALSE(hasHolderWithCopyId(*db, key, ""));
    EXPECT_FALSE(hasHolderWithCopyId(*db, 0, "K-1"));

    QStringList ids{"K-2"};
    collectCopyIds(*db, key, ids);
    // New IDs are appended behind those already in the list, and "K-2" is not added twice. Unlike
    // the search above, this comparison respects case, so "k-1" and "K-1" both stay.
    EXPECT_EQ(ids, QStringList({"K-2", "k-1", "K-1"}));

    // A person with 2, a cabinet with 5 and a lost entry with 1 give 3.
    setOwn(key, QStringLiteral("E7=2;C8=5;F7=1"));
    EXPECT_EQ(countCopiesOutOfStock(*db, key), 3);
}

// The text has up to two parts: the number of holdings, shown from two upwards, and the copy IDs
// in brackets. One holding without an ID gives an empty text, and lines of other holders do not
// count, so "K9" does not appear.
TEST_F(Holders, CopyIdentifiersOfOneHolder) {
    const struct {
        QString own, expected;
    } cases[] = {
        {"E7=1|2026-01-01", ""},
        {"E7=1|2026-01-01||||K1;E8=1|2026-01-02||||K9", " (K1)"},
        {"E7=1|2026-01-01;E7=1|2026-01-02||||K2;E7=1|2026-01-03||||K3", " (#3) (K2, K3)"},
        // Holdings without an identifier are counted but add no empty identifier, wherever they stand.
        {"E7=1|2026-01-01||||K1;E7=1|2026-01-02", " (#2) (K1)"},
        {"E7=1|2026-01-01;E7=1|2026-01-02||||K1", " (#2) (K1)"},
        {"E7=1|2026-01-01||||K1;E7=1|2026-01-02;E7=1|2026-01-03||||K3", " (#3) (K1, K3)"},
    };
    // Phrase 13 of the language file names the count.
    AddLngText(GlobalLngEnv(), QStringLiteral("// count;ID=13;\r\nDE=#%1\r\nEN=#%1\r\n"));
    for (const auto& c : cases) {
        setOwn(key, c.own);
        QString text;
        holderCopyIdsText(*db, text, key, person7);
        EXPECT_EQ(text, c.expected) << c.own.toStdString();
    }
    // The phrase was added to the global language data and would otherwise stay there for later
    // tests.
    ResetGlobalLngEnv();
}

// Each line has a one-letter copy ID from A to I, so a result can be read as a word. A line is due
// when its deadline has been reached or when its holder has left, and the result is ordered by the
// hand-out date.
TEST_F(Holders, DueReturns) {
    const int64_t person9 = newItem(rcPerson, "Carla");
    const int64_t key2 = newItem(rcKey, "K2");
    const int64_t deletedKey = newItem(rcKey, "K3");
    db->setItemFieldW(person7, "Abt", "Lager");
    db->setItemFieldW(person7, "Out", "2026-03-10"); // has left
    db->setItemFieldW(person8, "Abt", "Büro");
    db->setItemFieldW(person9, "Abt", "");
    db->setItemField(deletedKey, "v", "0");
    setOwn(key, QStringLiteral(
                    "E%1=1|2026-01-01|2027-01-01|||A;F%1=1|2026-01-02|||||B;E%2=1|2026-01-03|2026-03-20|||C;"
                    "E%2=1|2026-01-04|2026-04-30|||D;E%3=1|2026-01-05|2026-03-01|||E")
                    .arg(person7)
                    .arg(person8)
                    .arg(person9));
    setOwn(key2,
           QStringLiteral("C%1=1|2026-01-06|2026-03-14|||F;E%2=1|2026-01-07||||G").arg(cabinet).arg(person8));
    setOwn(bunch, QStringLiteral("E%1=1|2026-01-08|2026-02-01|||H").arg(person8));
    setOwn(deletedKey, QStringLiteral("E%1=1|2026-01-09|2026-02-01|||I").arg(person8));

    auto ids = [](const TOwnersInfoList& list) {
        QString out;
        for (int i = 0; i < list.Count(); ++i) out += list.item(i)->CopyID;
        return out;
    };
    // Today, every department: the left person's non-lost copy, deadlines due by today.
    auto due = collectDueReturns(*db, 0, 0, QString());
    // A is due because person 7 left on 2026-03-10, although its deadline is in 2027; B is lost
    // and left out. E and H are overdue, and F falls due on the current day, which counts. C and D
    // are later, and G has no deadline.
    EXPECT_EQ(ids(*due), "AEFH");
    // The entries come from several items' lists but must belong to the returned one, which
    // outlives those lists.
    for (int i = 0; i < due->Count(); ++i) EXPECT_EQ(due->item(i)->ownerList(), due.get());
    // Ten days ahead.
    EXPECT_EQ(ids(*collectDueReturns(*db, 10, 0, QString())), "ACEFH");
    // A given date wins over the days.
    EXPECT_EQ(ids(*collectDueReturns(*db, 100, MakePackedDate(2026, 2, 15), QString())), "H");
    // A department filter skips persons of other departments and without one, not others.
    EXPECT_EQ(ids(*collectDueReturns(*db, 60, 0, QStringLiteral("büro"))), "CDFH");
    // The comparison ignores case, also for "ü" in the filter before. F is included because a
    // cabinet has no department that could exclude it.
    EXPECT_EQ(ids(*collectDueReturns(*db, 0, 0, QStringLiteral("LAGER"))), "AF");

    TMiniDB closed;
    // A database that was not opened gives an empty list rather than a null pointer, so callers
    // can loop over it unchecked.
    EXPECT_EQ(collectDueReturns(closed, 0, 0, QString())->Count(), 0);
}

// A deadline or leaving date of only a month or a year is due once the horizon reaches that
// month or year; one that reads as no date is never due.
TEST_F(Holders, PartialAndUnreadableDeadlinesAndLeavingDates) {
    struct Case {
        const char* text;
        PackedDate dueOn; // 0: never due
    };
    const Case cases[] = {
        {"2026-03-10", MakePackedDate(2026, 3, 10)},
        {"2026-03", MakePackedDate(2026, 3, 0)},
        {"2026-3", MakePackedDate(2026, 3, 0)},
        {"2024-02", MakePackedDate(2024, 2, 0)},
        {"2026", MakePackedDate(2026, 0, 0)},
        {"2026-12", MakePackedDate(2026, 12, 0)},
        {"2027", MakePackedDate(2027, 0, 0)},
        {" 2026-02 ", MakePackedDate(2026, 2, 0)},
        {"2026-13", 0},
        {"2026-00", 0},
        {"irgendwann", 0},
    };
    const int64_t key2 = newItem(rcKey, "K2");
    for (const Case& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(dueDateOfText(text), c.dueOn) << c.text;
        // As a deadline of a cabinet's copy, and as the leaving date of a person with no deadline.
        setOwn(key2, QStringLiteral("C%1=1|2026-01-01|%2|||D").arg(cabinet).arg(text));
        // The person's line below has no deadline, so L can become due through the leaving date
        // alone, and D through its deadline alone. Both must read the text in the same way.
        db->setItemFieldW(person8, "Out", text);
        setOwn(key, QStringLiteral("E%1=1|2026-01-01||||L").arg(person8));
        for (const PackedDate horizon :
             {MakePackedDate(2026, 3, 14), MakePackedDate(2026, 12, 5), MakePackedDate(2027, 1, 1)}) {
            // An unreadable date is 0 and would be smaller than any horizon, so it has to be ruled
            // out first, or it would be due at once.
            const bool due = c.dueOn > 0 && c.dueOn <= horizon;
            const auto list = collectDueReturns(*db, 0, horizon, QString());
            QString got;
            for (int i = 0; i < list->Count(); ++i) got += list->item(i)->CopyID;
            EXPECT_EQ(got, due ? QStringLiteral("LD") : QString()) << c.text << " by " << horizon;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Link repair

TEST_F(Holders, LinkRepairFollowsTheHolderText) {
    // The text names person 7 and the bunch, neither of which is linked yet. The link to person 8
    // set below has no more than a lost line behind it, so the repair makes two links and removes
    // one, which gives 3.
    setOwn(key, QStringLiteral("E%1=1;H%2=1;F%3=1").arg(person7).arg(bunch).arg(person8));
    db->setItemField(key, "l5", QByteArray::number(person8));
    db->setItemField(person8, "l4", QByteArray::number(key));
    // A field of the key that belongs to its link with person 8. It must disappear together with
    // the link.
    db->setItemField(key, "o" + QByteArray::number(person8), "x=1");

    // Person 7 and the bunch are linked, person 8 (only lost copies) is unlinked.
    EXPECT_EQ(repairHolderLinks(*db, key), 3);
    EXPECT_EQ(links(key, rcPerson), QByteArray::number(person7));
    EXPECT_EQ(links(person7, rcKey), QByteArray::number(key));
    EXPECT_EQ(links(key, rcKeyBunch), QByteArray::number(bunch));
    EXPECT_EQ(links(bunch, rcKey), QByteArray::number(key));
    EXPECT_TRUE(links(person8, rcKey).isEmpty());
    EXPECT_FALSE(db->hasItemField(key, "o" + QByteArray::number(person8)));
    // A second run finds nothing to do, which shows that the first one repaired both sides.
    EXPECT_EQ(repairHolderLinks(*db, key), 0);

    // A one-way link counts as a change; a bunch linked without holder entry stays.
    db->setItemField(person7, "l4", "");
    setOwn(key, QStringLiteral("E%1=1").arg(person7));
    // The key still names the person, and only the person's side is missing. Restoring one side
    // counts as one change, the same as making a whole link.
    EXPECT_EQ(repairHolderLinks(*db, key), 1);
    EXPECT_EQ(links(person7, rcKey), QByteArray::number(key));
    EXPECT_EQ(links(key, rcKeyBunch), QByteArray::number(bunch));

    // A holder that is no record is not linked.
    setOwn(key, QStringLiteral("E%1=1;E999=1").arg(person7));
    // Item 999 does not exist. It is passed over and not counted, and the valid link to person 7
    // remains as it was.
    EXPECT_EQ(repairHolderLinks(*db, key), 0);

    // Every key and bunch; messages run before every eighth item.
    setOwn(bunch, QStringLiteral("E%1=1").arg(person8));
    // The counter also includes earlier calls, so the difference is what gets compared.
    const int before = pump.calls();
    EXPECT_EQ(repairAllHolderLinks(*db), 1);
    EXPECT_EQ(links(bunch, rcPerson), QByteArray::number(person8));
    EXPECT_EQ(pump.calls() - before, 2);
}

} // namespace
