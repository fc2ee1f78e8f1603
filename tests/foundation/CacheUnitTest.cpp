/*
 * Checks how TGrowingMem and TGrowingString grow, fail and convert text. A buffer has an allocated
 * and a used length, and the expected numbers follow exactly from the step passed to the
 * constructor, so a change to the growth rule shows up here. The string cases check the same
 * lengths and add a code page per buffer, into which appended text is converted. The out-of-memory
 * case also depends on the flag in PgmSet(), which lies outside the buffers and must be cleared
 * between attempts.
 */
#include "foundation/CacheUnit.h"
#include "foundation/ProcessUtilsUnit.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

using namespace clavora;

namespace {

QByteArray used(const TGrowingMem& m) {
    return m.usedBytes().toByteArray();
}

// Used and free bytes must add up to the allocation, also after freeBuffer(), where all three are
// 0.
void expectConsistent(const TGrowingMem& m) {
    EXPECT_EQ(m.usedLength() + m.freeSpace(), m.allocatedLength());
}

} // namespace

// A first append allocates the step plus the bytes it needs. A step of 0 or below counts as 1000,
// so -5 with two bytes gives 1002. appendByte() asks for 4 bytes although it stores one, hence
// 1004, and 14 with step 10.
TEST(CacheUnit, FirstGrowthIsStepPlusNeed) {
    const struct {
        const char* what;
        int64_t step;
        std::function<bool(TGrowingMem&)> append;
        int64_t allocated;
        QByteArray content;
    } cases[] = {
        {"appendByte", 0, [](TGrowingMem& m) { return m.appendByte('x'); }, 1004, "x"},
        {"appendRaw", 0, [](TGrowingMem& m) { return m.appendRaw("x"); }, 1001, "x"},
        {"appendBytes", -5, [](TGrowingMem& m) { return m.appendBytes("xy", 2); }, 1002, "xy"},
        {"appendTwo", 0, [](TGrowingMem& m) { return m.appendTwo("ab", "cde"); }, 1005, "abcde"},
        {"appendThree", 10, [](TGrowingMem& m) { return m.appendThree("a", "", "bc"); }, 13, "abc"},
        {"appendByte step 10", 10, [](TGrowingMem& m) { return m.appendByte('x'); }, 14, "x"},
    };
    for (const auto& c : cases) {
        TGrowingMem m(c.step);
        // The constructor only notes the step; memory comes with the first append.
        EXPECT_EQ(m.allocatedLength(), 0);
        ASSERT_TRUE(c.append(m)) << c.what;
        EXPECT_EQ(m.allocatedLength(), c.allocated) << c.what;
        EXPECT_EQ(used(m), c.content) << c.what;
        expectConsistent(m);
    }
}

TEST(CacheUnit, GrowsOnlyWhenTheFreeSpaceIsTooSmall) {
    TGrowingMem m(4);
    ASSERT_TRUE(m.appendRaw("abcdef"));
    // 6 bytes needed plus step 4; the step is what remains free.
    EXPECT_EQ(m.allocatedLength(), 10);
    EXPECT_EQ(m.freeSpace(), 4);
    ASSERT_TRUE(m.appendRaw("ghijk")); // 5 > 4 free: grows by step + all 5, the free 4 kept
    EXPECT_EQ(m.allocatedLength(), 19);
    EXPECT_EQ(m.freeSpace(), 8);
    ASSERT_TRUE(m.appendRaw("lmnopqrs")); // exactly fits
    EXPECT_EQ(m.allocatedLength(), 19);
    EXPECT_EQ(m.freeSpace(), 0);
    ASSERT_TRUE(m.appendByte('t'));
    EXPECT_EQ(m.allocatedLength(), 27); // 19 + step 4 + 4
    EXPECT_EQ(used(m), "abcdefghijklmnopqrst");
    expectConsistent(m);

    // Appending a piece of its own content survives the reallocation.
    TGrowingMem self(1);
    self.appendRaw("0123456789");
    // 11 bytes are allocated and 1 is free, so the next append has to reallocate while its source
    // is the buffer's own content. With enough free space the case would prove nothing.
    ASSERT_LT(self.freeSpace(), 10);
    ASSERT_TRUE(self.appendRaw(self.usedBytes()));
    EXPECT_EQ(used(self), "01234567890123456789");
}

TEST(CacheUnit, RejectedAppendsLeaveTheBufferAlone) {
    TGrowingMem m;
    // A null pointer with a length and a negative length are refused, while a length of 0 succeeds
    // without allocating.
    EXPECT_FALSE(m.appendBytes(nullptr, 1));
    EXPECT_FALSE(m.appendBytes("a", -1));
    EXPECT_TRUE(m.appendBytes("a", 0));
    EXPECT_TRUE(m.appendRaw(QByteArray()));
    EXPECT_EQ(m.allocatedLength(), 0);
    EXPECT_NE(m.dataPtr(), nullptr); // an empty string's storage
    // Positions count from 1, and with nothing allocated even the first is out of range.
    EXPECT_EQ(m.bytePtr(1), nullptr);
}

TEST(CacheUnit, LackOfMemorySetsTheFlagAndKeepsTheContent) {
    ScopedPgmSet keep;
    // Cleared before each attempt, since a flag left set by an earlier failure would satisfy the
    // next check by itself.
    PgmSet().OutOfMemory = false;
    TGrowingMem m(8);
    m.appendRaw("abc");
    const int64_t before = m.allocatedLength();
    // 8 + 3 = 11 bytes are already allocated, so adding the int64_t maximum exceeds the type's
    // range.
    EXPECT_FALSE(m.grow(std::numeric_limits<int64_t>::max()));
    EXPECT_TRUE(PgmSet().OutOfMemory);

    PgmSet().OutOfMemory = false;
    // Only one real byte stands behind the huge length, so the append has to fail before it reads
    // the source. The 3 used bytes plus maximum - 2 are one more than int64_t can hold.
    static const char big[1] = {0};
    EXPECT_FALSE(m.appendBytes(big, std::numeric_limits<int64_t>::max() - 2));
    EXPECT_TRUE(PgmSet().OutOfMemory);
    EXPECT_EQ(m.allocatedLength(), before);
    EXPECT_EQ(used(m), "abc");

    PgmSet().OutOfMemory = false;
    // reserve() takes a total, not an addition, so this request is the maximum itself; it must
    // fail just the same and keep the content.
    EXPECT_FALSE(m.reserve(std::numeric_limits<int64_t>::max()));
    EXPECT_TRUE(PgmSet().OutOfMemory);
    EXPECT_EQ(used(m), "abc");
}

TEST(CacheUnit, ReserveGrowAssignAndClear) {
    TGrowingMem m(100);
    // reserve() and grow() work exactly and leave out the step of 100: 50 in total, then 50 + 5 =
    // 55. grow() with 0 or less succeeds and changes nothing.
    EXPECT_TRUE(m.reserve(50));
    EXPECT_EQ(m.allocatedLength(), 50);
    EXPECT_TRUE(m.reserve(20)); // never shortens
    EXPECT_EQ(m.allocatedLength(), 50);
    EXPECT_TRUE(m.grow(0));
    EXPECT_TRUE(m.grow(-3));
    EXPECT_TRUE(m.grow(5));
    EXPECT_EQ(m.allocatedLength(), 55);
    EXPECT_EQ(m.freeSpace(), 55);

    EXPECT_TRUE(m.assignRaw("hello")); // fits: the buffer stays
    EXPECT_EQ(m.allocatedLength(), 55);
    EXPECT_EQ(used(m), "hello");
    const QByteArray longer(60, 'z');
    EXPECT_TRUE(m.assignRaw(longer)); // too small: length + step
    EXPECT_EQ(m.allocatedLength(), 160);
    EXPECT_EQ(used(m), longer);
    // Assigning nothing sets the used length to 0 but keeps the memory, so the next append starts
    // at position 1 again.
    EXPECT_TRUE(m.assignRaw(QByteArray()));
    EXPECT_EQ(m.usedLength(), 0);
    EXPECT_EQ(m.allocatedLength(), 160);

    m.appendRaw("abc");
    EXPECT_EQ(*m.bytePtr(1), 'a');
    EXPECT_EQ(m.bytePtr(1), m.dataPtr());
    EXPECT_EQ(*m.bytePtr(3), 'c');
    // The limit is the allocated length, so a non-null pointer does not mean the byte is in use:
    // here 3 of 160 are.
    EXPECT_NE(m.bytePtr(160), nullptr); // up to the allocated length
    EXPECT_EQ(m.bytePtr(161), nullptr);
    EXPECT_EQ(m.bytePtr(0), nullptr);

    m.clearKeepBuffer();
    EXPECT_EQ(m.usedLength(), 0);
    EXPECT_EQ(m.freeSpace(), 160);
    m.freeBuffer();
    EXPECT_EQ(m.allocatedLength(), 0);
    EXPECT_EQ(m.freeSpace(), 0);
    expectConsistent(m);
}

TEST(CacheUnit, GetTextCutsTheBufferToTheCollectedBytes) {
    TGrowingString fresh(0, kCodePageUtf8);
    EXPECT_TRUE(fresh.getText().isEmpty());

    TGrowingString s(0, kCodePageUtf8);
    s.append("abc", kCodePageUtf8);
    // Has to be read before getText(), which cuts the 1000 + 3 bytes down to the 3 in use and
    // leaves no free space for the next append.
    EXPECT_EQ(s.allocatedLength(), 1003);
    const QByteArray text = s.getText();
    EXPECT_EQ(text, "abc");
    EXPECT_EQ(s.codePage(), kCodePageUtf8);
    EXPECT_EQ(s.allocatedLength(), 3);
    EXPECT_EQ(s.freeSpace(), 0);
    // The handed-out text is not changed by later appends.
    s.append("d", kCodePageUtf8);
    EXPECT_EQ(text, "abc");
    EXPECT_EQ(s.getText(), "abcd");
    EXPECT_EQ(TGrowingString(0, 0).codePage(), kCodePageAnsi);
}

// The ANSI bytes are those of Windows-1252, where 0xE4 is a umlaut and 0x80 the euro sign; the
// table does not hold for an ANSI code page that differs there. Bytes change only when neither
// side is raw and the code pages differ.
TEST(CacheUnit, AppendConvertsIntoTheBufferCodePage) {
    const QByteArray aUmlautAnsi("\xE4");
    const QByteArray aUmlautUtf8("\xC3\xA4");
    const struct {
        uint16_t buffer;
        QByteArray bytes;
        uint16_t source;
        QByteArray expected;
    } cases[] = {
        {kCodePageUtf8, aUmlautAnsi, kCodePageAnsi, aUmlautUtf8},
        {kCodePageUtf8, aUmlautAnsi, kCodePageDefault, aUmlautUtf8}, // 0 is the system default
        {kCodePageAnsi, aUmlautUtf8, kCodePageUtf8, aUmlautAnsi},
        {kCodePageUtf8, aUmlautUtf8, kCodePageUtf8, aUmlautUtf8},
        {kCodePageRaw, aUmlautAnsi, kCodePageAnsi, aUmlautAnsi},                        // a raw buffer copies
        {kCodePageUtf8, aUmlautAnsi, kCodePageRaw, aUmlautAnsi},                        // raw text is copied
        {kCodePageAnsi, QByteArray("\xE2\x82\xAC"), kCodePageUtf8, QByteArray("\x80")}, // euro sign
    };
    for (const auto& c : cases) {
        TGrowingString s(0, c.buffer);
        ASSERT_TRUE(s.append(c.bytes, c.source));
        EXPECT_EQ(s.getText(), c.expected) << c.buffer << " <- " << c.source;
    }
}

TEST(CacheUnit, AppendWideAndAppendPart) {
    // Windows-1252 has both characters as single bytes, C4 and 80, while UTF-8 takes two and three
    // bytes.
    const QString text = QStringLiteral("\u00C4\u20AC");
    TGrowingString raw(0, kCodePageRaw);
    raw.appendWide(text); // raw counts as UTF-8
    EXPECT_EQ(raw.getText(), text.toUtf8());
    TGrowingString ansi(0, 0);
    ansi.appendWide(text);
    EXPECT_EQ(ansi.getText(), QByteArray("\xC4\x80"));

    TGrowingString part(0, kCodePageUtf8);
    // Start 2 and count 3 give "bcd"; the next call adds "ef" because only two bytes are left from
    // position 5.
    part.appendPart("abcdef", 2, 3, kCodePageUtf8);  // 1-based
    part.appendPart("abcdef", 5, 10, kCodePageUtf8); // cut at the end
    part.appendPart("abcdef", 0, 1, kCodePageUtf8);  // position before the start counts as 1
    // A start behind the last byte and a count of 0 both add nothing, so the umlaut directly
    // follows the "a".
    part.appendPart("abcdef", 7, 1, kCodePageUtf8);
    part.appendPart("abcdef", 1, 0, kCodePageUtf8);
    part.appendPart("\xE4", 1, 1, kCodePageAnsi); // converted like append
    EXPECT_EQ(part.getText(), QByteArray("bcdefa\xC3\xA4"));
}
