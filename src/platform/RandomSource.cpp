/*
 * Fills buffers with random bytes from a replaceable global source, by default the operating
 * system's. The system source works through a fixed block of words, so a request of any size needs
 * no heap buffer of its own.
 */
#include "platform/RandomSource.h"
#include "platform/GlobalResets.h"

#include <QRandomGenerator>
#include <array>
#include <cstring>

namespace clavora::platform {

bool SystemRandomSource::fill(void* buffer, qsizetype count) {
    if (!buffer || count < 1) return false;
    auto* out = static_cast<unsigned char*>(buffer);
    std::array<quint32, 64> words;
    QRandomGenerator* gen = QRandomGenerator::system();
    while (count > 0) {
        // At most 256 bytes a round: 300 bytes take rounds of 256 and 44.
        const qsizetype chunk = qMin<qsizetype>(count, sizeof(words));
        // Rounds up to whole words: 10 bytes draw 3 words, of which 10 of the 12 bytes are copied.
        gen->fillRange(words.data(), (chunk + 3) / 4);
        std::memcpy(out, words.data(), static_cast<size_t>(chunk));
        out += chunk;
        count -= chunk;
    }
    words.fill(0); // do not leave key material on the stack
    return true;
}

namespace {
SystemRandomSource g_systemSource;
RandomSource* g_source = nullptr;
} // namespace

RandomSource& randomSource() {
    return g_source ? *g_source : g_systemSource;
}

RandomSource* setRandomSource(RandomSource* s) {
    RandomSource* prev = g_source;
    g_source = s;
    return prev;
}

namespace {
// Back to the real system source after each test.
const GlobalResetRegistrar g_reset("platform.RandomSource", [] { setRandomSource(nullptr); });
} // namespace

} // namespace clavora::platform
