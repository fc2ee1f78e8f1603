#include "foundation/CacheUnit.h"
#include "foundation/ZCompressUnit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using namespace clavora;

namespace {

// Data of `total` bytes whose level-9 stream is exactly `packedSize` bytes: random bytes in
// front (they hardly compress), zeros behind.
QByteArray dataPackingTo(int total, int packedSize, QByteArray& packed) {
    for (unsigned seed = 1; seed < 20; ++seed) {
        std::mt19937 rng(seed);
        QByteArray noise(total, '\0');
        for (char& c : noise) c = static_cast<char>(rng() & 0xFF);
        auto make = [&](int r) { return noise.left(r) + QByteArray(total - r, '\0'); };
        // The packed size grows roughly with r: find where it reaches packedSize, then look
        // around that point for an exact hit.
        int lo = 0, hi = packedSize;
        while (lo < hi) {
            const int mid = (lo + hi) / 2;
            if (Compress(packed, make(mid)) && packed.size() < packedSize)
                lo = mid + 1;
            else
                hi = mid;
        }
        for (int r = std::max(0, lo - 30); r <= std::min(packedSize, lo + 30); ++r) {
            QByteArray data = make(r);
            if (Compress(packed, data) && packed.size() == packedSize) return data;
        }
    }
    packed.clear();
    return QByteArray();
}

} // namespace

TEST(ZCompressUnit, CompressRoundTrip) {
    std::mt19937 rng(7);
    QByteArray data(100000, '\0');
    for (char& c : data) c = static_cast<char>('a' + rng() % 16);
    QByteArray packed, back;
    ASSERT_TRUE(Compress(packed, data));
    EXPECT_LT(packed.size(), data.size() * 2 / 3);
    EXPECT_EQ(static_cast<uint8_t>(packed[0]), 0x78); // zlib header
    EXPECT_EQ(static_cast<uint8_t>(packed[1]), 0xDA); // level 9
    ASSERT_TRUE(Decompress(back, packed));
    EXPECT_EQ(back, data);

    EXPECT_FALSE(Compress(packed, QByteArray()));
    EXPECT_TRUE(packed.isEmpty());
}

TEST(ZCompressUnit, CompressAppendKeepsWhatIsThereAndReportsItsLength) {
    TGrowingMem buffer;
    ASSERT_TRUE(buffer.appendRaw("head"));
    const QByteArray data = QByteArray("Schl\xFCsselbund ").repeated(500);
    int64_t len = -1;
    ASSERT_TRUE(CompressAppend(data.constData(), data.size(), &buffer, len));
    ASSERT_GT(len, 0);
    EXPECT_EQ(buffer.usedLength(), 4 + len);
    EXPECT_GE(buffer.allocatedLength(), 4 + data.size() / 4 + data.size() + 32);
    QByteArray back;
    // Far more than 66 times: only with a size hint.
    const QByteArray stream = buffer.usedBytes().sliced(4).toByteArray();
    EXPECT_FALSE(Decompress(back, stream));
    ASSERT_TRUE(DecompressWithHint(back, stream, data.size()));
    EXPECT_EQ(back, data);
    EXPECT_EQ(buffer.usedBytes().first(4).toByteArray(), "head");

    const QByteArray before = buffer.usedBytes().toByteArray();
    struct Case {
        const char* source;
        int64_t length;
        TGrowingMem* buf;
    } cases[] = {{nullptr, 10, &buffer}, {"abc", 0, &buffer}, {"abc", -1, &buffer}, {"abc", 3, nullptr}};
    for (const Case& c : cases) {
        len = 99;
        EXPECT_FALSE(CompressAppend(c.source, c.length, c.buf, len));
        EXPECT_EQ(len, 0);
    }
    EXPECT_EQ(buffer.usedBytes(), before);
}

TEST(ZCompressUnit, DecompressGrowsTheOutputInStepsOfTwiceTheInput) {
    // 1,000 packed bytes: output sizes 6,000, 8,000, ... so 50,000 bytes need the 23rd attempt
    // and 66,000 the 31st, the last one; 66,001 bytes do not fit any more.
    struct Case {
        int total;
        bool ok;
        int attempts;
    } cases[] = {{5000, true, 1},   {6000, true, 1},   {6001, true, 2},
                 {50000, true, 23}, {66000, true, 31}, {66001, false, 31}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.total);
        QByteArray packed, out;
        const QByteArray data = dataPackingTo(c.total, 1000, packed);
        ASSERT_EQ(packed.size(), 1000);
        int attempts = 0;
        EXPECT_EQ(DecompressWithHint(out, packed, 0, &attempts), c.ok);
        EXPECT_EQ(attempts, c.attempts);
        EXPECT_EQ(out, c.ok ? data : QByteArray());
        // A size hint above the input size is the first output size.
        if (c.ok) {
            EXPECT_TRUE(DecompressWithHint(out, packed, c.total, &attempts));
            EXPECT_EQ(attempts, 1);
        }
    }
}

TEST(ZCompressUnit, DecompressRefusesDamagedStreams) {
    QByteArray packed, out = "old";
    ASSERT_TRUE(Compress(packed, QByteArray(5000, 'a')));
    const QByteArray bad[] = {QByteArray("not a zlib stream"), packed.left(packed.size() / 2),
                              QByteArray(packed).replace(2, 4, "\xFF\xFF\xFF\xFF"), packed.left(1)};
    for (const QByteArray& b : bad) {
        int attempts = 0;
        EXPECT_FALSE(DecompressWithHint(out, b, 0, &attempts));
        EXPECT_TRUE(out.isEmpty());
        EXPECT_LE(attempts, 31);
    }
    // Empty input: success with empty output.
    EXPECT_TRUE(Decompress(out, QByteArray()));
    EXPECT_TRUE(out.isEmpty());
}
