/*
 * Checks that buffers from uninitializedBuffer have the size asked for, end in a zero byte and can
 * be filled, from empty up to 5 MiB. It also checks that adviseHugePages changes nothing a caller
 * could notice, even on ranges it cannot use.
 */
#include "platform/MemoryAdvice.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace clavora::platform;

TEST(MemoryAdvice, BuffersOfAnySizeAreWholeAndTheHintNeverHarms) {
    for (const qsizetype size : {qsizetype(0), qsizetype(1), qsizetype(4096), qsizetype(5) << 20}) {
        SCOPED_TRACE(size);
        QByteArray b = uninitializedBuffer(size);
        ASSERT_EQ(b.size(), size);
        EXPECT_EQ(b.constData()[size], '\0');
        std::memset(b.data(), 'x', static_cast<size_t>(size));
        EXPECT_EQ(b.count('x'), size);
    }
    // Ranges that hold no whole huge page, and none at all, are left alone.
    char small[64] = {};
    adviseHugePages(small + 1, sizeof small - 1);
    adviseHugePages(nullptr, std::size_t(1) << 30);
    // The range starts 3 bytes in and is 3 MiB plus 4 bytes long, so it is no whole number of
    // pages.
    QByteArray odd = uninitializedBuffer((qsizetype(3) << 20) + 7);
    adviseHugePages(odd.data() + 3, static_cast<std::size_t>(odd.size() - 3));
    std::memset(odd.data(), 'y', static_cast<size_t>(odd.size()));
    EXPECT_EQ(odd.count('y'), odd.size());
}
