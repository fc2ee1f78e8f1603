/*
 * Checks the byte format that TCommandStr writes and reads, the list TCommandList makes of it, and
 * the helpers that take record data apart. A record is a four-byte header with command, subvalue
 * and a 16-bit length, low byte first, and then its data. Commands 252 to 254 are control records
 * that carry high length bytes or the group for what follows. Most tests append records, compare
 * the raw bytes and read them back with readNext() or parse(). Reading moves forward through the
 * string, and once a record with data has been read, appends are refused until reset().
 */
#include "foundation/CommandStrUnit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace clavora;

namespace {

// Takes int so that values above 127 can be listed without a narrowing error; zero bytes are kept,
// where a plain C string would end.
QByteArray bytesOf(std::initializer_list<int> values) {
    QByteArray b;
    for (int v : values) b.append(static_cast<char>(v));
    return b;
}

// Within 256 bytes, i * 7 gives each byte value once, and i / 256 shifts the next block by one, so
// a block that is skipped or read twice is noticed: b[0] is 0, b[256] is 1.
QByteArray pattern(int size) {
    QByteArray b(size, '\0');
    for (int i = 0; i < size; ++i) b[i] = static_cast<char>((i * 7 + i / 256) & 0xFF);
    return b;
}

struct Read {
    int command, group, subValue;
    QByteArray data;
};

// Continues from the current read position and stops at the first result other than crRecordRead,
// so a second call does not start over. If a record had data, s takes no more appends afterwards.
std::vector<Read> readAll(TCommandStr& s) {
    std::vector<Read> out;
    TCommandRec rec;
    while (s.readNext(rec) == crRecordRead)
        out.push_back({rec.Command, rec.Group, rec.SubValue, commandRecDataToString(rec)});
    return out;
}

} // namespace

TEST(CommandStrUnit, LongRecordsCarryTheirHighLengthBytes) {
    // 70,000 = 1 * 65,536 + 4,464: group record, 253 with 1, then the length field 4,464.
    TCommandStr s;
    const QByteArray data = pattern(70000);
    ASSERT_TRUE(s.addCommand(3, 17, 5, data));
    EXPECT_EQ(s.bytes().left(12), bytesOf({254, 3, 0, 0, 253, 1, 0, 0, 17, 5, 0x70, 0x11}));
    // Three headers of four bytes: group, high length byte and the record itself.
    EXPECT_EQ(s.size(), 12 + 70000);
    TCommandRec rec;
    // One call passes over both control records and puts their group and high length byte into
    // rec.
    ASSERT_EQ(s.readNext(rec), crRecordRead);
    EXPECT_EQ(rec.Command, 17);
    EXPECT_EQ(rec.Group, 3);
    EXPECT_EQ(rec.SubValue, 5);
    EXPECT_EQ(rec.Length, 70000);
    EXPECT_EQ(commandRecDataToString(rec), data);
    EXPECT_EQ(s.readNext(rec), crEndOfData);

    // 20,000,000 = 0x01312D00: 252 with 1 and 253 with 0x31 (49); group 0 writes no group.
    TCommandStr big;
    const QByteArray large(20000000, 'z');
    ASSERT_TRUE(big.addCommand(0, 1, 0, large));
    // 252 carries bits 24 to 31 of the length and 253 bits 16 to 23; the remaining 0x2D00 is
    // stored as 00 2D.
    EXPECT_EQ(big.bytes().left(12), bytesOf({252, 1, 0, 0, 253, 49, 0, 0, 1, 0, 0x00, 0x2D}));
    ASSERT_EQ(big.readNext(rec), crRecordRead);
    EXPECT_EQ(rec.Length, 20000000);
    EXPECT_EQ(std::memcmp(rec.Data, large.constData(), large.size()), 0);

    // A length that is a multiple of 65,536 has only the high bytes; below 65,536 none.
    TCommandStr exact;
    // 0x1000000 is 1 * 16,777,216. Its middle byte is 0, so the 253 record is left out as well.
    ASSERT_TRUE(exact.addCommand(0, 2, 0, QByteArray(0x1000000, 'q')));
    EXPECT_EQ(exact.bytes().left(8), bytesOf({252, 1, 0, 0, 2, 0, 0, 0}));
    TCommandStr small;
    // 65,535 is the largest length that fits the 16-bit field alone.
    ASSERT_TRUE(small.addCommand(0, 2, 0, QByteArray(65535, 'q')));
    EXPECT_EQ(small.bytes().left(4), bytesOf({2, 0, 0xFF, 0xFF}));
}

TEST(CommandStrUnit, GroupsFollowTheGroupRecords) {
    TCommandStr s;
    s.reset(4);                              // a start group is written
    ASSERT_TRUE(s.addCommand(0, 1, 0, "a")); // group 0: stays in 4
    ASSERT_TRUE(s.addCommand(4, 2, 0, "b")); // same group: no record
    ASSERT_TRUE(s.addCommand(7, 3, 0, ""));  // new group
    // Changes the group ahead of the next record, so group 0 in the following call means 9.
    ASSERT_TRUE(s.setGroup(9));
    ASSERT_TRUE(s.addCommand(0, 4, 1, "dd"));
    ASSERT_TRUE(s.addCommand(7, 5, 2, "e")); // back to 7
    EXPECT_EQ(s.bytes(),
              bytesOf({254, 4,   0, 0, 1, 0, 1, 0, 'a', 2,   0,   1,   0, 'b', 254, 7, 0, 0, 3, 0,  0,
                       0,   254, 9, 0, 0, 4, 1, 2, 0,   'd', 'd', 254, 7, 0,   0,   5, 2, 1, 0, 'e'}));
    const std::vector<Read> r = readAll(s);
    const Read expected[] = {{1, 4, 0, "a"}, {2, 4, 0, "b"}, {3, 7, 0, ""}, {4, 9, 1, "dd"}, {5, 7, 2, "e"}};
    // Must stop the test on a mismatch, because the loop uses one index for both sequences.
    ASSERT_EQ(r.size(), std::size(expected));
    for (size_t i = 0; i < r.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(r[i].command, expected[i].command);
        EXPECT_EQ(r[i].group, expected[i].group);
        EXPECT_EQ(r[i].subValue, expected[i].subValue);
        EXPECT_EQ(r[i].data, expected[i].data);
    }
    // The string loaded from its bytes reads the same.
    TCommandStr copy;
    // bytes() still holds everything although s has been read to its end, and the copy starts at
    // the first record.
    copy.loadFrom(s.bytes());
    EXPECT_EQ(readAll(copy).size(), r.size());
}

TEST(CommandStrUnit, ACutOffTailYieldsTheCompleteRecordsBeforeTheCut) {
    TCommandStr s;
    ASSERT_TRUE(s.addCommand(1, 10, 0, "first"));
    ASSERT_TRUE(s.addCommand(2, 11, 0, pattern(70000)));
    ASSERT_TRUE(s.addCommand(0, 12, 0, ""));
    ASSERT_TRUE(s.addCommand(0, 13, 0, "last"));
    const QByteArray whole = s.bytes();
    // Ends of the records: 4 + 4 + 5, then 4 + 4 + 4 + 70,000, then 4, then 4 + 4.
    const int ends[] = {13, 13 + 70012, 13 + 70012 + 4, 13 + 70012 + 4 + 8};
    ASSERT_EQ(whole.size(), ends[3]);
    // The cuts lie at and beside the record ends and inside the control records: 4 leaves just the
    // first group record, and 25 ends after the second record's three headers with none of its
    // data.
    const int cuts[] = {0, 3, 4, 12, 13, 14, 20, 25, 70024, 70025, 70028, 70029, 70035, 70036, 70037};
    for (int cut : cuts) {
        if (cut > whole.size()) continue;
        SCOPED_TRACE(cut);
        TCommandStr part;
        part.loadFrom(whole.left(cut));
        TCommandList list;
        // A cut-off tail is no error for parse(), which returns true and lists what was complete.
        ASSERT_TRUE(list.parse(&part));
        int complete = 0;
        // A record counts when its last byte lies before the cut. At 70,028 the first two do,
        // ending at 13 and 70,025, but the third ends at 70,029.
        for (int e : ends) complete += e <= cut ? 1 : 0;
        ASSERT_EQ(list.Count(), complete);
        // The commands were numbered 10 to 13 in order, so the index gives the expected one.
        for (int i = 0; i < complete; ++i) EXPECT_EQ(list.item(i)->Rec.Command, 10 + i);
    }
    // A damaged high-length byte that claims 2 GiB or more reads as the end, not as a record.
    TCommandStr damaged;
    // 0x80 as the top byte means 2,147,483,648, one more than a signed 32-bit length can hold. The
    // intact record before it stays in the list.
    damaged.loadFrom(bytesOf({1, 0, 1, 0, 'x', 252, 0x80, 0, 0, 2, 0, 0, 0}));
    TCommandList list;
    ASSERT_TRUE(list.parse(&damaged));
    EXPECT_EQ(list.Count(), 1);
}

TEST(CommandStrUnit, ReadingDataLocksTheStringUntilReset) {
    TCommandStr s;
    ASSERT_TRUE(s.addCommand(0, 1, 0, ""));
    ASSERT_TRUE(s.addCommand(0, 2, 0, "data"));
    TCommandRec rec;
    ASSERT_EQ(s.readNext(rec), crRecordRead); // no data handed out yet
    EXPECT_EQ(rec.Data, nullptr);
    EXPECT_FALSE(s.dataHandedOut());
    // Reading a record without data leaves the string open, so an append between two reads is
    // allowed.
    EXPECT_TRUE(s.addCommand(0, 3, 0, "more"));
    ASSERT_EQ(s.readNext(rec), crRecordRead);
    EXPECT_TRUE(s.dataHandedOut());
    const QByteArray before = s.bytes();
    // The refusal covers setGroup() too, and neither call may leave a partial record behind.
    EXPECT_FALSE(s.addCommand(0, 4, 0, "x"));
    EXPECT_FALSE(s.setGroup(5));
    EXPECT_EQ(s.bytes(), before);
    s.reset();
    EXPECT_EQ(s.size(), 0);
    EXPECT_TRUE(s.addCommand(0, 4, 0, "x"));
    EXPECT_EQ(s.bytes(), bytesOf({4, 0, 1, 0, 'x'}));
}

TEST(CommandStrUnit, RefusesRecordsThatWouldNotReadBack) {
    TCommandStr s;
    ASSERT_TRUE(s.addCommand(0, 1, 0, "ok"));
    const QByteArray before = s.bytes();
    const char data[] = "abc";
    // Data and Length are the last two fields. The entry with 252 has valid data, so its command
    // alone is the reason for the refusal.
    const TCommandRec bad[] = {
        {5, 0, 0, data, -1},   // negative length
        {5, 0, 0, nullptr, 3}, // length without data
        {252, 0, 0, data, 3},  // control commands would be taken for length or group records
        {253, 0, 0, nullptr, 0}, {254, 0, 0, nullptr, 0},
    };
    for (const TCommandRec& r : bad) EXPECT_FALSE(s.appendRecord(r));
    EXPECT_EQ(s.bytes(), before);
    // 255 lies above the control commands and is an ordinary command.
    EXPECT_TRUE(s.appendRecord({255, 0, 0, nullptr, 0}));

    // Nothing written: end of data, and an empty list.
    TCommandStr empty;
    TCommandRec rec;
    EXPECT_EQ(empty.readNext(rec), crEndOfData);
    TCommandList list;
    EXPECT_TRUE(list.parse(&empty));
    EXPECT_EQ(list.Count(), 0);
    // A missing string is a failure, unlike a string without records.
    EXPECT_FALSE(list.parse(nullptr));
}

TEST(CommandStrUnit, DataHelpers) {
    // commandRecDataToStruct: data that begins with its own 16-bit size.
    struct Case {
        // S, the leading size, is read low byte first and counts its own two bytes. For 4, 0, a,
        // b, r, e it is 4, so four bytes are copied and "re" is the rest.
        QByteArray data;
        // A buffer smaller than S shortens the copy, but the rest still begins after S bytes: with
        // size 3 the 'b' ends up in neither.
        int bufferSize;
        bool ok;
        QByteArray copied, rest;
    } cases[] = {
        {bytesOf({4, 0, 'a', 'b', 'r', 'e'}), 8, true, bytesOf({4, 0, 'a', 'b'}), "re"},
        {bytesOf({4, 0, 'a', 'b'}), 8, true, bytesOf({4, 0, 'a', 'b'}), ""},
        {bytesOf({4, 0, 'a', 'b', 'r'}), 3, true, bytesOf({4, 0, 'a'}), "r"}, // buffer smaller than S
        {bytesOf({5, 0, 'a', 'b'}), 8, false, "", ""},                        // S above the length
        {bytesOf({1, 0, 'a'}), 8, false, "", ""},                             // S below 2
        {bytesOf({2}), 8, false, "", ""},                                     // shorter than 2
        {bytesOf({2, 0}), 1, false, "", ""},                                  // buffer below 2
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data.toHex().constData());
        TCommandRec rec{1, 0, 0, c.data.constData(), static_cast<int32_t>(c.data.size())};
        char buffer[8] = {};
        // Filled beforehand to show that the rest is overwritten on failure too, where it becomes
        // empty.
        QByteArray rest = "old";
        EXPECT_EQ(commandRecDataToStruct(rec, buffer, c.bufferSize, rest), c.ok);
        EXPECT_EQ(QByteArray(buffer, static_cast<int>(c.copied.size())), c.copied);
        EXPECT_EQ(rest, c.rest);
    }
    QByteArray rest;
    // A size of 2 with two bytes of data is valid, so only the null buffer can cause the refusal.
    TCommandRec rec{1, 0, 0, "\x02\x00", 2};
    EXPECT_FALSE(commandRecDataToStruct(rec, nullptr, 8, rest));

    // cutAtTab
    struct Cut {
        const char *text, *head, *rest;
    } cuts[] = {
        {"a\tb\tc", "a", "b\tc"}, {"abc", "abc", ""}, {"\tx", "", "x"}, {"x\t", "x", ""}, {"", "", ""}};
    for (const Cut& c : cuts) {
        // The split is at the first tab, which is dropped; without a tab the whole text becomes
        // the head. A trailing tab and no tab both leave an empty rest.
        QByteArray head, text = c.text;
        cutAtTab(head, text);
        EXPECT_EQ(head, c.head);
        EXPECT_EQ(text, c.rest);
        // The QString overload has to split exactly like the byte version, so it runs on the same
        // table.
        QString wideHead, wideText = QString::fromLatin1(c.text);
        cutAtTab(wideHead, wideText);
        EXPECT_EQ(wideHead, QString::fromLatin1(c.head));
        EXPECT_EQ(wideText, QString::fromLatin1(c.rest));
    }
}
