/*
 * Packs and unpacks whole blocks with zlib's one-call functions, which need the output space up
 * front. Compression reserves a worst-case size and cuts the result to the real length;
 * decompression guesses a size and retries with a larger one while zlib reports too little room. A
 * failed allocation is caught here, sets the out-of-memory flag and ends in false.
 */
#include "foundation/ZCompressUnit.h"

#include "foundation/CacheUnit.h"
#include "foundation/ProcessUtilsUnit.h"

#include <zlib.h>

#include <algorithm>
#include <limits>
#include <new>

namespace clavora {

namespace {

const Bytef* zIn(const char* p) {
    return reinterpret_cast<const Bytef*>(p);
}
Bytef* zOut(char* p) {
    return reinterpret_cast<Bytef*>(p);
}

// Space that always holds the level-9 stream of n bytes (more than zlib's own bound).
int64_t compressReserve(int64_t n) {
    // For 100 bytes this gives 25 + 100 + 32 = 157.
    return n / 4 + n + 32;
}

} // namespace

bool Compress(QByteArray& dest, const QByteArray& source) {
    dest.clear();
    // Empty input fails here, while Decompress accepts an empty source as empty output.
    if (source.isEmpty()) return false;
    try {
        dest.resize(compressReserve(source.size()));
        // Goes in as the room available and comes back as the length written.
        uLongf len = static_cast<uLongf>(dest.size());
        if (compress2(zOut(dest.data()), &len, zIn(source.constData()), static_cast<uLong>(source.size()),
                      kZCompressLevel) == Z_OK) {
            dest.resize(static_cast<qsizetype>(len));
            return true;
        }
    } catch (const std::bad_alloc&) {
        SetOutOfMemory();
    }
    dest.clear();
    return false;
}

bool CompressAppend(const char* source, int64_t sourceLength, TGrowingMem* buffer,
                    int64_t& compressedLength) {
    compressedLength = 0;
    if (!source || sourceLength <= 0 || !buffer) return false;
    // uLong has 32 bits on some platforms, where the casts below would cut a longer length.
    if (static_cast<uint64_t>(sourceLength) > std::numeric_limits<uLong>::max()) return false;
    // The space is reserved in the buffer first; the stream is made beside it and copied in,
    // so that a failure leaves the buffer's content as it was.
    const int64_t need = compressReserve(sourceLength);
    if (!buffer->reserve(buffer->usedLength() + need)) return false;
    QByteArray packed;
    try {
        packed.resize(need);
    } catch (const std::bad_alloc&) {
        SetOutOfMemory();
        return false;
    }
    uLongf len = static_cast<uLongf>(need);
    if (compress2(zOut(packed.data()), &len, zIn(source), static_cast<uLong>(sourceLength),
                  kZCompressLevel) != Z_OK)
        return false;
    if (!buffer->appendBytes(packed.constData(), static_cast<int64_t>(len))) return false;
    compressedLength = static_cast<int64_t>(len);
    return true;
}

bool Decompress(QByteArray& dest, const QByteArray& source) {
    return DecompressWithHint(dest, source, 0);
}

bool DecompressWithHint(QByteArray& dest, const QByteArray& source, int64_t sizeHint, int* attempts) {
    dest.clear();
    if (attempts) *attempts = 0;
    const int64_t n = source.size();
    if (n == 0) return true;
    // A hint counts only when above n. With n = 100 and no hint the sizes run 600, 800, 1000 and
    // so on, up to 6600 at attempt 31; a hint of 1000 starts there and goes on with 1200.
    int64_t size = std::min(sizeHint > n ? sizeHint : 6 * n, kMaxDecompressedSize);
    try {
        for (int attempt = 1; attempt <= kDecompressMaxAttempts; ++attempt) {
            if (attempts) *attempts = attempt;
            dest.clear(); // no copy of the previous attempt's bytes into the larger block
            dest.resize(size);
            uLongf len = static_cast<uLongf>(size);
            const int rc =
                uncompress(zOut(dest.data()), &len, zIn(source.constData()), static_cast<uLong>(n));
            if (rc == Z_OK) {
                dest.resize(static_cast<qsizetype>(len));
                return true;
            }
            // Only a too small output is worth another attempt, and at the cap no larger one is
            // possible.
            if (rc != Z_BUF_ERROR || size >= kMaxDecompressedSize) break;
            size = std::min(size + 2 * n, kMaxDecompressedSize);
        }
    } catch (const std::bad_alloc&) {
        SetOutOfMemory();
    }
    dest.clear();
    return false;
}

} // namespace clavora
