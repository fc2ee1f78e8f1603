#pragma once
// zlib one-call compression and decompression of the program file's data sections.
#include <QByteArray>
#include <cstdint>

namespace clavora {

class TGrowingMem;

constexpr int kZCompressLevel = 9;
// Decompression gives up after this many output sizes.
constexpr int kDecompressMaxAttempts = 31;
// No decompressed block grows beyond this many bytes (a damaged stream cannot ask for more).
constexpr int64_t kMaxDecompressedSize = 0x7FFFFFFF;
// Without a size hint, Decompress reaches at most this many times the stream's length
// (6 for the first attempt, 2 for each further one).
constexpr int64_t kDecompressReach = 6 + 2 * (kDecompressMaxAttempts - 1);

// Appends the zlib stream (level 9) of the sourceLength bytes at source to buffer.
// sourceLength / 4 + sourceLength + 32 bytes are reserved first, then the buffer is cut to the
// real length, or back to its old length on failure. False and compressedLength 0 for no source,
// no buffer, a length of 0 or below, or a failure.
bool CompressAppend(const char* source, int64_t sourceLength, TGrowingMem* buffer, int64_t& compressedLength);

// The zlib stream (level 9) of source; false (dest empty) when compression fails.
bool Compress(QByteArray& dest, const QByteArray& source);

// Decompresses a zlib stream of unknown decompressed size: empty source gives true and empty
// output; otherwise the first output size is 6 * n (n = source size), and each attempt whose
// output was too small adds 2 * n, for at most 31 attempts. Any other failure empties dest and
// gives false; a failed memory request also sets the program's out-of-memory flag.
bool Decompress(QByteArray& dest, const QByteArray& source);

// The same with a size hint: the first output size is sizeHint when it is above n. attempts
// (when given) receives the number of output sizes tried.
bool DecompressWithHint(QByteArray& dest, const QByteArray& source, int64_t sizeHint,
                        int* attempts = nullptr);

} // namespace clavora
