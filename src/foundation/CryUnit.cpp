/*
 * Enciphers byte strings and log lines with a keyed substitution table and reverses this with the
 * inverse table. Two seeds are expanded into a key, the key fills both tables, and each pass looks
 * a byte up in the column named by a neighbouring byte. The line functions wrap this in a check
 * value and hex text. One global cipher is built on first request from the global parameters and
 * is keyed again when these change. Parameters must be set before the key, because setting them
 * drops it.
 */
#include "foundation/CryUnit.h"

#include "foundation/StrToolsUnit.h"
#include "platform/GlobalResets.h"

#include <array>
#include <numeric>
#include <vector>

namespace clavora {

namespace {

TCryParams g_params;
std::unique_ptr<TCustomerCry> g_logCipher;

constexpr uint16_t kFree = 1024;
constexpr int kMinKeyLength = 16;
// The searches of the key setup are periodic: the base column's state (sum,
// counter, key position) repeats after 65536 * key length tries, the column
// choice within one step after lcm(key length, 255) tries. A search that has not
// found a free value by then never will (for column choice this happens with key
// lengths that share a factor with 255), so it takes the lowest free value
// instead of running forever. Searches that end are not changed.

inline uint8_t byteOf(uint32_t v, unsigned k) {
    // The index counts modulo 4 from the lowest byte: byteOf(0x11223344, 5) is byte 1, 0x33.
    return static_cast<uint8_t>(v >> (8 * (k & 3)));
}

} // namespace

const TCryParams& cryParams() {
    return g_params;
}

void setCryParams(const TCryParams& params) {
    g_params = params;
    if (g_logCipher) {
        // Must come before the keying: it clears the ready flag, without which unchanged seeds
        // would make setKeyFromSeeds return early with tables built from the old parameters.
        g_logCipher->setParams(params);
        g_logCipher->setKeyFromSeeds(params.logSeed1, params.logSeed2);
    }
}

void resetCryParams() {
    setCryParams(TCryParams());
}

TCustomerCry& logCipher() {
    if (!g_logCipher) {
        g_logCipher = std::make_unique<TCustomerCry>(g_params);
        g_logCipher->setKeyFromSeeds(g_params.logSeed1, g_params.logSeed2);
    }
    // Later parameter changes key this same object again, so a reference kept by a caller stays
    // valid.
    return *g_logCipher;
}

// ---- TCrypt ----

TCrypt::TCrypt(const TCryParams& params) : m_params(params) {}
TCrypt::~TCrypt() = default;

void TCrypt::setCryptParams(const TCryParams& params) {
    m_params = params;
    m_keyed = false;
    m_key.clear();
    m_keySum = 0;
    m_tables.reset();
}

bool TCrypt::setKey(const QByteArray& key) {
    return setKey(reinterpret_cast<const uint8_t*>(key.constData()), key.size());
}

bool TCrypt::setKey(const uint8_t* key, qsizetype count) {
    if (!key) count = 0;
    // 1. Key bytes and key sum.
    if (count >= kMinKeyLength) {
        m_key = QByteArray(reinterpret_cast<const char*>(key), count);
    } else {
        m_key.resize(kMinKeyLength);
        for (int i = 0; i < kMinKeyLength; ++i) {
            // Short material is repeated, and adding the position and the count keeps "ab" and
            // "abab" from giving the same key. Empty material yields 0x5A, 0x7F, 0xA4 and so on,
            // in steps of 37 modulo 256.
            const uint8_t m = count > 0 ? key[i % count] : 0x5A;
            m_key[i] = static_cast<char>(m + i * 37 + count);
        }
    }
    const auto* k = reinterpret_cast<const uint8_t*>(m_key.constData());
    const int len = static_cast<int>(m_key.size());
    uint8_t sum = 0;
    for (int j = 0; j < len; ++j) sum = static_cast<uint8_t>(sum + k[j]);
    m_keySum = sum;

    // 2. The work table, all cells free.
    std::vector<uint16_t> work(256 * 256, kFree);
    auto cell = [&work](int r, int c) -> uint16_t& { return work[static_cast<size_t>(r) * 256 + c]; };

    // 3. Column 0: a permutation of 0..255 taken from the key.
    std::array<bool, 256> used{};
    uint8_t acc = 0;
    uint8_t counter = m_params.counterStart;
    int p = 0;
    std::vector<uint8_t> suffixSum(static_cast<size_t>(len) + 1, 0); // key[p] + ... + key[len - 1]
    // For key bytes 1, 2, 3 the sums are 6, 5, 3, 0. A try starting at p = 1 then adds 2 * counter
    // + 5 without a loop over the key.
    for (int j = len - 1; j >= 0; --j) suffixSum[j] = static_cast<uint8_t>(suffixSum[j + 1] + k[j]);
    const int64_t maxBaseTries = int64_t(65536) * len;
    for (int row = 0; row < 256; ++row) {
        int64_t tries = 0;
        for (;;) {
            // counter + key[j] added for j = len - 1 down to p, in one step.
            acc = static_cast<uint8_t>(acc + (len - p) * counter + suffixSum[p]);
            // The start position moves on with each try, the counter only after a clash. Changing
            // this order changes the table, and lines enciphered before could no longer be read.
            p = (p + 1) % len;
            if (!used[acc]) break;
            if (++tries >= maxBaseTries) {
                // A free value exists, because at most 255 are taken when a row is being filled.
                acc = 0;
                while (used[acc]) ++acc;
                break;
            }
            ++counter;
        }
        used[acc] = true;
        cell(row, 0) = acc;
    }

    // 4. Columns 1..255: column 0 rotated by the step, placed at a key-chosen free column.
    const int64_t maxColumnTries = std::lcm(int64_t(len), int64_t(255));
    // Runs on across all columns and is not restarted per step, so each choice also depends on how
    // many tries came before.
    int64_t t = 0;
    for (int i = 1; i < 256; ++i) {
        int column = -1;
        for (int64_t tries = 0; tries < maxColumnTries; ++tries) {
            ++t;
            // The remainder by 255 plus 1 gives 1 to 255, so column 0, the source of all
            // rotations, is never chosen.
            const int candidate =
                static_cast<int>((k[(i + m_params.columnOffset + t) % len] + t + m_keySum) % 255 + 1);
            // Columns are filled as a whole, so row 0 shows whether the entire column is free.
            if (cell(0, candidate) == kFree) {
                column = candidate;
                break;
            }
        }
        if (column < 0) {
            column = 1;
            while (cell(0, column) != kFree) ++column;
        }
        // In step 3, row 254 takes the value of row 1 in column 0. As each column has a different
        // rotation, every byte value occurs once in each row and once in each column.
        for (int r = 0; r < 256; ++r) cell(r, column) = cell((r + i) % 256, 0);
    }

    // 5. The tables.
    if (!m_tables) m_tables = std::make_unique<Tables>();
    for (int r = 0; r < 256; ++r) {
        for (int c = 0; c < 256; ++c) {
            const auto e = static_cast<uint8_t>(cell(r, c));
            m_tables->E[r][c] = e;
            // Each column of E is a permutation, so this writes every cell of D exactly once.
            m_tables->D[e][c] = static_cast<uint8_t>(r);
        }
    }
    m_keyed = true;
    return true;
}

uint8_t TCrypt::encipherCell(int row, int column) const {
    return m_tables ? m_tables->E[row & 255][column & 255] : 0;
}

uint8_t TCrypt::decipherCell(int row, int column) const {
    return m_tables ? m_tables->D[row & 255][column & 255] : 0;
}

void TCrypt::encipherBytes(uint8_t* b, qsizetype n) const {
    if (!b || n < 1 || !m_tables) return;
    const auto& E = m_tables->E;
    b[0] = E[b[0]][m_keySum];
    if (n == 1) return;
    // The column is the already enciphered byte before, so a change in one byte carries on to the
    // end.
    for (qsizetype k = 1; k < n; ++k) b[k] = E[b[k]][b[k - 1]];
    b[n - 1] = E[b[n - 1]][m_keySum ^ m_params.chainMask];
    // Runs from the end, using the byte behind in its final form, which carries the change back to
    // the start.
    for (qsizetype k = n - 2; k >= 0; --k) b[k] = E[b[k]][b[k + 1]];
}

void TCrypt::decipherBytes(uint8_t* b, qsizetype n) const {
    if (!b || n < 1 || !m_tables) return;
    const auto& D = m_tables->D;
    if (n >= 2) {
        // Undoes the backward pass from the front, while b[k + 1] still holds the value that
        // served as column. Any other order would look up the wrong column.
        for (qsizetype k = 0; k <= n - 2; ++k) b[k] = D[b[k]][b[k + 1]];
        b[n - 1] = D[b[n - 1]][m_keySum ^ m_params.chainMask];
        // Undoes the forward pass from the end for the same reason: b[k - 1] must still be
        // enciphered when b[k] is restored.
        for (qsizetype k = n - 1; k >= 1; --k) b[k] = D[b[k]][b[k - 1]];
    }
    b[0] = D[b[0]][m_keySum];
}

// ---- TCustomerCry ----

TCustomerCry::TCustomerCry(const TCryParams& params) : TCrypt(params) {}

void TCustomerCry::setParams(const TCryParams& params) {
    setCryptParams(params);
    m_ready = false;
    m_seed1 = 0;
    m_seed2 = 0;
}

bool TCustomerCry::setKeyFromSeeds(uint32_t seed1, uint32_t seed2) {
    if (m_ready && seed1 == m_seed1 && seed2 == m_seed2) return true;
    // The seeds are kept as passed, before any replacement, so a repeated call with 0 is
    // recognised too.
    m_seed1 = seed1;
    m_seed2 = seed2;
    const TCryParams& prm = params();

    uint32_t s1 = seed1 != 0 ? seed1 : prm.defaultSeed;
    // A second seed equal to the first counts as missing. The mask keeps the shift below 32,
    // beyond which it would be undefined.
    uint32_t s2 = (seed2 == 0 || seed2 == s1) ? (s1 >> (prm.secondSeedShift & 31)) : seed2;

    // With the default addend of 48 the length lies between 48 and 558.
    const int len = byteOf(s1, 0) + prm.keyLengthAddend + byteOf(s2, 1);
    std::vector<uint8_t> key(static_cast<size_t>(len));
    const int half = len / 2;
    const int twoThirds = len * 2 / 3;
    // The last third builds on bytes already made: with len 60, half is 30 and twoThirds 40, so
    // byte 45 draws on byte 15.
    for (int i = 0; i < len; ++i) {
        const auto u = static_cast<unsigned>(i);
        uint32_t v;
        if (i < half)
            v = (u * 29u + byteOf(s1, u)) ^ (static_cast<uint32_t>(byteOf(s2, u >> 2)) << (u & 1));
        else if (i < twoThirds)
            v = ((byteOf(s1, u + 1) ^ (u << 3)) + byteOf(s2, u) + (u >> 2));
        else
            v = (key[static_cast<size_t>(i - half)] + byteOf(s2, u + 2)) ^ (u * 13u) ^
                (byteOf(s1, u >> 1) >> 1);
        key[static_cast<size_t>(i)] = static_cast<uint8_t>(v);
    }
    unsigned idx = 0;
    // The running sum of seed 1 bytes picks the seed 2 byte; with bytes 1, 2 the index goes 0, 1,
    // 3. Its overflow is harmless, as only the low two bits count.
    for (int i = 0; i < len; ++i) {
        key[static_cast<size_t>(i)] ^= byteOf(s2, idx);
        idx += byteOf(s1, static_cast<unsigned>(i));
    }

    m_ready = setKey(key.data(), static_cast<qsizetype>(key.size()));
    return m_ready;
}

bool TCustomerCry::encipherString(QByteArray& text) const {
    if (!m_ready) return false;
    if (text.isEmpty()) return true;
    // The non-const data() detaches the array first, so other copies sharing its bytes are not
    // altered.
    encipherBytes(reinterpret_cast<uint8_t*>(text.data()), text.size());
    return true;
}

bool TCustomerCry::decipherString(QByteArray& text) const {
    if (!m_ready) return false;
    if (text.isEmpty()) return true;
    decipherBytes(reinterpret_cast<uint8_t*>(text.data()), text.size());
    return true;
}

// ---- enciphered log lines ----

bool encipherLine(const TCustomerCry& cry, const QByteArray& plain, QByteArray& line) {
    // Emptied first so that a failure leaves no old text; plain and line must therefore be
    // different objects.
    line.clear();
    QByteArray bytes = appendCheckValue(plain);
    if (!cry.encipherString(bytes)) return false;
    line = "z=" + strToHex(bytes);
    return true;
}

bool decipherLine(const TCustomerCry& cry, const QByteArray& line, QByteArray& plain) {
    plain.clear();
    if (!line.startsWith("z=")) return false;
    // In "z=AB12,rest" the comma is at 6, which leaves four hex digits.
    qsizetype end = line.indexOf(',', 2);
    if (end < 0) end = line.size();
    if (end - 2 < 1) return false;
    QByteArray bytes = hexToStr(line.constData() + 2, end - 2);
    // The check value can be tested only after deciphering. All of this works on a local copy, and
    // plain is set only on success.
    if (bytes.isEmpty() || !cry.decipherString(bytes) || !verifyAndStripCheckValue(bytes)) return false;
    plain = bytes;
    return true;
}

namespace {
// The built-in fixed numbers and log cipher.
const platform::GlobalResetRegistrar g_reset("foundation.CryUnit", [] {
    resetCryParams();
});
} // namespace

} // namespace clavora
