#include "database/MiniDBUnit.h"

#include "database/MiniDBInternal.h"

#include "database/AccessProtectUnit.h"
#include "database/Base32Unit.h"
#include "database/HistoryUnit.h"
#include "database/ItemLockUnit.h"
#include "database/TimeBackUnit.h"
#include "foundation/FileCtrl2.h"
#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "foundation/SLUnit.h"
#include "foundation/StrToolsUnit.h"
#include "foundation/WideSLUnit.h"
#include "platform/Clock.h"
#include "platform/DateTimeValue.h"
#include "platform/GlobalResets.h"
#include "platform/MemoryAdvice.h"
#include "platform/OsFile.h"
#include "platform/Presenter.h"
#include "platform/SystemInfo.h"
#include "platform/Win1252.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>
#include <new>
#include <utility>

#include <cerrno>
#include <csignal>
#include <cctype>
#include <future>
#include <system_error>
#include <sys/uio.h>
#include <unistd.h>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#endif

// The item database: the lines of the file, loading and indexing, reloading, and saving.

namespace clavora {

using namespace minidb_detail;

// ---------------------------------------------------------------------------------------------
// TAdaLineList

namespace {
// Blocks of changed lines start small (most images change a few lines) and grow up to a size
// whose allocation no longer matters beside the lines it holds; from there on they are backed
// by huge pages (fresh memory is touched at every line written, and a fault per 4 KiB page
// costs more than the line).
constexpr qsizetype kMinBlock = qsizetype(16) << 10;
constexpr qsizetype kMaxBlock = qsizetype(8) << 20;
// Lines left behind in the blocks are gathered away once they pass this and the live ones.
constexpr qint64 kGatherAbove = qint64(1) << 20;
} // namespace

TAdaLineList::TAdaLineList(const TAdaLineList& other)
    : m_spans(other.m_spans), m_blocks(other.m_blocks), m_blockUsed(other.m_blockUsed), m_lastBlockOwn(false),
      m_apartLive(other.m_apartLive), m_apartDead(other.m_apartDead), m_bytes(other.m_bytes) {}

TAdaLineList& TAdaLineList::operator=(const TAdaLineList& other) {
    if (this != &other) *this = TAdaLineList(other);
    return *this;
}

TAdaLineList::TAdaLineList(TAdaLineList&& other) noexcept
    : m_spans(std::move(other.m_spans)), m_blocks(std::move(other.m_blocks)),
      m_blockUsed(std::exchange(other.m_blockUsed, 0)),
      m_lastBlockOwn(std::exchange(other.m_lastBlockOwn, false)),
      m_apartLive(std::exchange(other.m_apartLive, 0)), m_apartDead(std::exchange(other.m_apartDead, 0)),
      m_bytes(std::move(other.m_bytes)) {
    other.m_spans.clear();
    other.m_blocks.clear();
}

TAdaLineList& TAdaLineList::operator=(TAdaLineList&& other) noexcept {
    if (this == &other) return *this;
    m_spans = std::move(other.m_spans);
    m_blocks = std::move(other.m_blocks);
    m_blockUsed = std::exchange(other.m_blockUsed, 0);
    m_lastBlockOwn = std::exchange(other.m_lastBlockOwn, false);
    m_apartLive = std::exchange(other.m_apartLive, 0);
    m_apartDead = std::exchange(other.m_apartDead, 0);
    m_bytes = std::move(other.m_bytes);
    other.m_spans.clear();
    other.m_blocks.clear();
    return *this;
}

QByteArrayView TAdaLineList::at(int32_t i) const {
    if (i < 0 || i >= count()) return QByteArrayView();
    const Span& s = m_spans[static_cast<size_t>(i)];
    const QByteArray& block = s.block == kFileBlock ? m_bytes : m_blocks[static_cast<size_t>(s.block)];
    return QByteArrayView(block.constData() + s.offset, s.length);
}

TSharedLine TAdaLineList::sharedLine(int32_t i) const {
    if (i < 0 || i >= count()) return TSharedLine();
    const Span& s = m_spans[static_cast<size_t>(i)];
    return TSharedLine(s.block == kFileBlock ? m_bytes : m_blocks[static_cast<size_t>(s.block)], s.offset,
                       s.length);
}

char* TAdaLineList::takeRoom(qsizetype size, Span& span) {
    const qsizetype room =
        m_lastBlockOwn && !m_blocks.empty() ? m_blocks.back().size() - m_blockUsed : qsizetype(0);
    if (room < size) {
        const qsizetype last = m_blocks.empty() ? 0 : m_blocks.back().size();
        const qsizetype grown =
            m_apartLive >= kMaxBlock / 8 ? kMaxBlock : std::clamp(2 * last, kMinBlock, kMaxBlock);
        m_blocks.push_back(platform::uninitializedBuffer(std::max(size, grown)));
        m_blockUsed = 0;
        m_lastBlockOwn = true;
    }
    // Written past every line of the block (see m_blocks): through the shared data, without
    // the copy a write through a shared QByteArray would make.
    char* at = const_cast<char*>(m_blocks.back().constData()) + m_blockUsed;
    span = Span{m_blockUsed, static_cast<int32_t>(size), static_cast<int32_t>(m_blocks.size() - 1)};
    m_blockUsed += size;
    m_apartLive += size;
    return at;
}

void TAdaLineList::dropApart(const Span& span) {
    if (span.block == kFileBlock) return;
    m_apartLive -= span.length;
    m_apartDead += span.length;
}

void TAdaLineList::gatherApartLines() {
    const qsizetype live = m_apartLive;
    QByteArray block =
        platform::uninitializedBuffer(live + std::clamp<qsizetype>(live, kMinBlock, kMaxBlock));
    char* o = block.data();
    qsizetype used = 0;
    for (Span& s : m_spans) {
        if (s.block == kFileBlock) continue;
        std::memcpy(o + used, m_blocks[static_cast<size_t>(s.block)].constData() + s.offset,
                    static_cast<size_t>(s.length));
        s = Span{used, s.length, 0};
        used += s.length;
    }
    // Blocks an undo image still shares stay with it.
    m_blocks.clear();
    m_blocks.push_back(std::move(block));
    m_blockUsed = used;
    m_lastBlockOwn = true;
    m_apartLive = used;
    m_apartDead = 0;
}

char* TAdaLineList::replaceLine(int32_t i, qsizetype size) {
    if (i < 0 || i >= count()) return nullptr;
    Span& s = m_spans[static_cast<size_t>(i)];
    if (s.block != kFileBlock && size <= s.length) {
        // A line nothing else shares (no undo image, no copy of the list holds its block) takes
        // its new text where the old one was.
        QByteArray& block = m_blocks[static_cast<size_t>(s.block)];
        if (block.isDetached()) {
            m_apartLive -= s.length - size;
            m_apartDead += s.length - size;
            s.length = static_cast<int32_t>(size);
            return block.data() + s.offset;
        }
    }
    // The old line stays in place until the room for the new one is taken: an allocation that
    // fails leaves the line as it was.
    if (m_apartDead > kGatherAbove && m_apartDead > m_apartLive) gatherApartLines();
    Span fresh{};
    char* at = takeRoom(size, fresh);
    dropApart(m_spans[static_cast<size_t>(i)]);
    m_spans[static_cast<size_t>(i)] = fresh;
    return at;
}

void TAdaLineList::setLine(int32_t i, const QByteArray& text) {
    char* o = replaceLine(i, text.size());
    if (o && !text.isEmpty()) std::memcpy(o, text.constData(), static_cast<size_t>(text.size()));
}

int32_t TAdaLineList::append(const QByteArray& text) {
    Span span{};
    char* o = takeRoom(text.size(), span);
    if (!text.isEmpty()) std::memcpy(o, text.constData(), static_cast<size_t>(text.size()));
    m_spans.push_back(span);
    return count() - 1;
}

void TAdaLineList::clear() {
    m_spans.clear();
    m_spans.shrink_to_fit();
    m_blocks.clear();
    m_blockUsed = 0;
    m_lastBlockOwn = false;
    m_apartLive = 0;
    m_apartDead = 0;
    m_bytes.clear();
}

namespace {

// The marks of 32 bytes from p on, bit j for p[j]: CR, NUL, and "=" after "v" or "V" (the pair
// (p[j - 1], p[j]); p[-1] is read, so the caller starts past the buffer's first byte).
struct TByteMarks {
    uint32_t cr = 0;
    uint32_t nul = 0;
    uint32_t vPair = 0;
};

// The same for the n bytes from at on (n <= 32) of the buffer that starts at base, byte by byte:
// no read outside the buffer.
TByteMarks byteMarksPlain(const char* base, qsizetype at, qsizetype n) {
    TByteMarks m;
    for (qsizetype j = 0; j < n; ++j) {
        const char c = base[at + j];
        const uint32_t bit = uint32_t(1) << j;
        if (c == kCR) m.cr |= bit;
        if (c == '\0') m.nul |= bit;
        if (c == '=' && at + j > 0 && (base[at + j - 1] | 0x20) == 'v') m.vPair |= bit;
    }
    return m;
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
__attribute__((always_inline)) inline TByteMarks byteMarks16x2(const char* p) {
    TByteMarks m;
    for (int half = 0; half < 2; ++half) {
        const char* q = p + 16 * half;
        const __m128i at = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
        const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q - 1));
        const __m128i v = _mm_cmpeq_epi8(_mm_or_si128(before, _mm_set1_epi8(0x20)), _mm_set1_epi8('v'));
        const int shift = 16 * half;
        m.cr |= uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(at, _mm_set1_epi8(kCR)))) << shift;
        m.nul |= uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(at, _mm_setzero_si128()))) << shift;
        m.vPair |= uint32_t(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(at, _mm_set1_epi8('=')), v)))
                   << shift;
    }
    return m;
}

__attribute__((target("avx2"), always_inline)) inline TByteMarks byteMarks32(const char* p) {
    const __m256i at = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i before = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p - 1));
    const __m256i v =
        _mm256_cmpeq_epi8(_mm256_or_si256(before, _mm256_set1_epi8(0x20)), _mm256_set1_epi8('v'));
    TByteMarks m;
    m.cr = uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(at, _mm256_set1_epi8(kCR))));
    m.nul = uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(at, _mm256_setzero_si256())));
    m.vPair =
        uint32_t(_mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpeq_epi8(at, _mm256_set1_epi8('=')), v)));
    return m;
}
#endif

// The steps of 32 bytes from at on while a whole step fits, each with a mark handed to
// onMarks(at, marks) in order; gives where they stopped. Every call is inlined into the loop.
template <class OnMarks>
qsizetype scanStepsPlain(const char* d, qsizetype at, qsizetype n, OnMarks& onMarks) {
    for (; at + 32 <= n; at += 32) {
        const TByteMarks m = byteMarksPlain(d, at, 32);
        if ((m.cr | m.nul | m.vPair) != 0) onMarks(at, m);
    }
    return at;
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
template <class OnMarks> qsizetype scanStepsSse2(const char* d, qsizetype at, qsizetype n, OnMarks& onMarks) {
    for (; at + 32 <= n; at += 32) {
        const TByteMarks m = byteMarks16x2(d + at);
        if ((m.cr | m.nul | m.vPair) != 0) onMarks(at, m);
    }
    return at;
}

template <class OnMarks>
__attribute__((target("avx2"))) qsizetype scanStepsAvx2(const char* d, qsizetype at, qsizetype n,
                                                        OnMarks& onMarks) {
    for (; at + 32 <= n; at += 32) {
        const TByteMarks m = byteMarks32(d + at);
        if ((m.cr | m.nul | m.vPair) != 0) onMarks(at, m);
    }
    return at;
}
#endif

// One pass over the bytes: onMarks(at, marks) takes the marks of the bytes from at on, in order.
template <class OnMarks> void scanByteMarks(const char* d, qsizetype n, OnMarks onMarks) {
    qsizetype at = 0;
    // The first 32 bytes plainly (no byte before them), the middle in steps, the rest plainly.
    if (n > 0) {
        const qsizetype first = std::min<qsizetype>(n, 32);
        onMarks(at, byteMarksPlain(d, 0, first));
        at = first;
    }
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    static const bool avx2 = __builtin_cpu_supports("avx2");
    at = avx2 ? scanStepsAvx2(d, at, n, onMarks) : scanStepsSse2(d, at, n, onMarks);
#else
    at = scanStepsPlain(d, at, n, onMarks);
#endif
    if (at < n) onMarks(at, byteMarksPlain(d, at, n - at));
}

} // namespace

bool TAdaLineList::assignFileBytes(const QByteArray& bytes, TFileScan* scan) {
    clear();
    if (scan) *scan = TFileScan();
    const char* d = bytes.constData();
    const qsizetype n = bytes.size();
    try {
        // One pass with room for lines of 64 bytes on average (item lines are longer; a file of
        // shorter lines lets the vector grow as usual); huge pages for the spans of large files.
        m_spans.reserve(std::min<size_t>(static_cast<size_t>(n) / 64 + 16, static_cast<size_t>(kMaxLines)));
        platform::adviseHugePages(m_spans.data(), m_spans.capacity() * sizeof(Span));
        // Splits at every CR (one LF right after it skipped), keeping each non-empty line; the
        // same pass notes NUL bytes and the lines that hold a "v=" pair.
        qsizetype pos = 0; // where the current line starts
        bool tooMany = false;
        bool zeros = false;
        std::vector<int32_t>* vLines = scan ? &scan->linesWithVPair : nullptr;
        auto onMarks = [&](qsizetype at, TByteMarks m) __attribute__((always_inline)) {
            zeros = zeros || m.nul != 0;
            uint32_t events = m.cr | (vLines ? m.vPair : 0);
            while (events != 0 && !tooMany) {
                const int j = std::countr_zero(events);
                events &= events - 1;
                const qsizetype where = at + j;
                if (!((m.cr >> j) & 1)) {
                    // A "v=" pair: both bytes lie in the current line (the byte before a line's
                    // first is a CR or LF), which ends later and is kept, being not empty.
                    const auto line = static_cast<int32_t>(m_spans.size());
                    if (vLines->empty() || vLines->back() != line) vLines->push_back(line);
                    continue;
                }
                if (where > pos) {
                    if (m_spans.size() >= static_cast<size_t>(kMaxLines)) {
                        tooMany = true;
                        return;
                    }
                    m_spans.push_back(Span{pos, static_cast<int32_t>(where - pos), kFileBlock});
                }
                pos = where + 1;
                if (pos < n && d[pos] == '\n') ++pos;
            }
        };
        scanByteMarks(d, n, onMarks);
        if (!tooMany && pos < n) {
            if (m_spans.size() >= static_cast<size_t>(kMaxLines))
                tooMany = true;
            else
                m_spans.push_back(Span{pos, static_cast<int32_t>(n - pos), kFileBlock});
        }
        if (tooMany) {
            clear();
            if (scan) *scan = TFileScan();
            return false;
        }
        if (scan) scan->zeros = zeros;
    } catch (const std::bad_alloc&) {
        clear();
        if (scan) *scan = TFileScan();
        return false;
    }
    m_bytes = bytes;
    return true;
}

QByteArray TAdaLineList::getValue(QByteArrayView name) const {
    if (name.isEmpty() || name.size() > kMaxNameLength) return QByteArray();
    const int32_t n = count();
    for (int32_t i = 0; i < n; ++i) {
        const QByteArrayView line = at(i);
        if (hasNamePrefix(line, name)) return line.sliced(name.size() + 1).toByteArray();
    }
    return QByteArray();
}

int32_t TAdaLineList::indexOfName(QByteArrayView name) const {
    if (name.isEmpty()) return -1;
    const int32_t n = count();
    for (int32_t i = 0; i < n; ++i)
        if (nameEquals(at(i), name)) return i;
    return -1;
}

bool TAdaLineList::setValueX(QByteArrayView name, const QByteArray& value) {
    if (name.isEmpty()) return false;
    const int32_t i = indexOfName(name);
    if (i >= 0) {
        const QByteArrayView line = at(i);
        if (line.sliced(line.indexOf('=') + 1) == QByteArrayView(value)) return false;
        setLine(i, name.toByteArray() + '=' + value);
        return true;
    }
    if (value.isEmpty()) return false;
    append(name.toByteArray() + '=' + value);
    return true;
}

qint64 TAdaLineList::fileSize() const {
    qint64 total = 0;
    for (const Span& s : m_spans) total += s.length + 2;
    return total;
}

QByteArray TAdaLineList::toFileBytes() const {
    QByteArray out;
    out.reserve(fileSize());
    const int32_t n = count();
    for (int32_t i = 0; i < n; ++i) {
        out += at(i);
        out += "\r\n";
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// Loading

TStandardResult TMiniDB::readAdaFile(TAdaLineList& target, std::vector<int32_t>* vLines) {
    if (m_fileName.isEmpty()) {
        statusMsg(slFatal, rParametersErr, "DB.loadFromADA()");
        return rParametersErr;
    }
    ++m_fileReads;
    platform::OsFile file;
    if (!file.open(m_fileName, platform::FileAccess::Read, platform::FileShare::DenyWrite,
                   platform::FileCreate::OpenExisting)) {
        if (file.lastError() == ENOENT) return rFileNotFound;
        statusMsg(slError, rCannotOpenFile, "DB.loadFromADA()", "FileOpen() failed");
        return rCannotOpenFile;
    }
    const qint64 size = file.size();
    if (size < 0) {
        statusMsg(slFatal, rFileReadErr, "DB.loadFromADA()", "FileSize() failed");
        return rFileReadErr;
    }
    if (size >= kMaxFileSize) {
        statusMsg(slFatal, rInvalidLength, "DB.loadFromADA()", "file too large: " + QByteArray::number(size));
        return rInvalidLength;
    }
    QByteArray data;
    try {
        // Filled at once by the read below: huge pages spare most of its page faults.
        data = platform::uninitializedBuffer(static_cast<qsizetype>(size));
    } catch (const std::bad_alloc&) {
        statusMsg(slFatal, rOutOfMemoryErr, "DB.loadFromADA()");
        return rOutOfMemoryErr;
    }
    qint64 got = 0;
    while (got < size) {
        const qint64 r = file.read(data.data() + got, size - got);
        if (r <= 0) break;
        got += r;
    }
    if (got != size) {
        statusMsg(slFatal, rFileReadErr, "DB.loadFromADA()",
                  "FileRead() bytes read = " + QByteArray::number(got));
        return rFileReadErr;
    }
    file.close();
    // A database file always ends with its line end; an empty one, or one cut short by a crash
    // or written with other line ends, is damaged and must never be taken as a database.
    if (size == 0) {
        statusMsg(slFatal, rFileEmpty, "DB.loadFromADA()", "the file is empty");
        return rFileEmpty;
    }
    if (size < 2 || data[size - 2] != kCR || data[size - 1] != '\n') {
        statusMsg(slFatal, rNoCrLfFound, "DB.loadFromADA()", "the file does not end with CR LF");
        return rNoCrLfFound;
    }
    TAdaLineList::TFileScan scan;
    if (!target.assignFileBytes(data, &scan)) {
        statusMsg(slFatal, rInvalidLength, "DB.loadFromADA()", "too many lines");
        return rInvalidLength;
    }
    if (vLines) *vLines = std::move(scan.linesWithVPair);
    return scan.zeros ? rDataContainsZeros : rOk;
}

TStandardResult TMiniDB::loadFromADA() {
    TAdaLineList staged;
    const TStandardResult r = readAdaFile(staged);
    switch (r) {
    case rOk:
        m_lines = std::move(staged);
        m_haveLines = true;
        break;
    case rFileNotFound:
        m_lines.clear();
        m_haveLines = true;
        break;
    case rDataContainsZeros:
        m_lines = std::move(staged);
        m_haveLines = true;
        m_loadState = lsWrongFormat;
        statusMsg(slFatal, rFileReadErr, "DB.loadFromADA()", "SaveDisabled=TRUE");
        showDBErrorBox(getDBStateText());
        break;
    case rInvalidLength:
    case rFileEmpty:
    case rNoCrLfFound:
        // Too large, too many lines, empty or cut short: a damaged file, never saved over.
        m_loadState = lsWrongFormat;
        statusMsg(slFatal, rFileReadErr, "DB.loadFromADA()", "SaveDisabled=TRUE");
        break;
    default:
        // Could not be read now (held by another program, read error): the lines stay.
        break;
    }
    return r;
}

namespace {

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// Whether the 16 (or 32) pairs (p[k - 1], p[k]) from k on hold "v=" or "V=".
inline bool vFieldIn16(const char* p, qsizetype k) {
    const __m128i at = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k));
    const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k - 1));
    const __m128i v = _mm_cmpeq_epi8(_mm_or_si128(before, _mm_set1_epi8(0x20)), _mm_set1_epi8('v'));
    return _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(at, _mm_set1_epi8('=')), v)) != 0;
}

__attribute__((target("avx2"))) bool vFieldIn32(const char* p, qsizetype k) {
    const __m256i at = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + k));
    const __m256i before = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + k - 1));
    const __m256i v =
        _mm256_cmpeq_epi8(_mm256_or_si256(before, _mm256_set1_epi8(0x20)), _mm256_set1_epi8('v'));
    return _mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpeq_epi8(at, _mm256_set1_epi8('=')), v)) != 0;
}

// Steps of 32 pairs; the last step overlaps the one before.
__attribute__((target("avx2"))) bool containsVFieldAvx2(const char* p, qsizetype n) {
    for (qsizetype k = 1; k + 32 < n; k += 32)
        if (vFieldIn32(p, k)) return true;
    return vFieldIn32(p, n - 32);
}
#endif

// True when the bytes hold "v=" or "V=" anywhere.
bool containsVField(const char* p, qsizetype n) {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2 && n > 32) return containsVFieldAvx2(p, n);
    if (n > 16) {
        for (qsizetype k = 1; k + 16 < n; k += 16)
            if (vFieldIn16(p, k)) return true;
        return vFieldIn16(p, n - 16);
    }
#endif
    for (qsizetype k = 1; k < n; ++k)
        if (p[k] == '=' && (p[k - 1] | 0x20) == 'v') return true;
    return false;
}

// The common item line: "i=<digits>,c=<digits>" (1 to 10 digits each) followed by "," or the
// line's end, and no "v=" (any case) anywhere in it. Its first two fields are then the item's
// I and C fields, and it has no V field: every field, quoted or not, shows its key in the
// line's bytes as written, so a V field would show as "v=". Gives the ID and the class number
// (0 above 255) as the field parse of the index reads them; false for any other line.
bool quickItemLine(QByteArrayView line, int64_t& id, uint8_t& cls, bool mayHoldVPair = true) {
    const char* p = line.data();
    const qsizetype n = line.size();
    qsizetype k = 2;
    auto readNumber = [p, n, &k](int64_t& value) {
        const qsizetype start = k;
        value = 0;
        for (; k < n && p[k] >= '0' && p[k] <= '9'; ++k) {
            if (k - start == 10) return false;
            value = value * 10 + (p[k] - '0');
        }
        return k > start;
    };
    if (n < 5 || upperAscii(p[0]) != 'I' || p[1] != '=') return false;
    if (!readNumber(id) || k + 2 >= n || p[k] != ',' || upperAscii(p[k + 1]) != 'C' || p[k + 2] != '=')
        return false;
    k += 3;
    int64_t c = 0;
    if (!readNumber(c) || (k < n && p[k] != ',')) return false;
    if (mayHoldVPair && containsVField(p, n)) return false;
    cls = c <= 255 ? static_cast<uint8_t>(c) : uint8_t(0);
    return true;
}

// An item line begins with its ID field ("i=", any case, possibly quoted); a header line that
// merely holds an "i=" field elsewhere is no item. Gives the ID, the class (0 when missing,
// not a number or above 255) and whether the item is active ("v" exactly "0" marks deleted).
// mayHoldVPair false: the line is known to hold no "v=" or "V=" pair.
bool parseItemLine(QByteArrayView line, int64_t& id, uint8_t& cls, bool& active, bool mayHoldVPair = true) {
    active = true;
    // Most item lines take the quick way; the others are split into their fields.
    if (quickItemLine(line, id, cls, mayHoldVPair)) return true;
    QByteArrayView iv, cv, vv;
    bool haveI = false, haveC = false, haveV = false, first = true, isItem = true;
    QByteArray unquoted[3];
    forEachCommaField(line, [&](const char* p, qsizetype len, bool quoted) {
        const bool firstField = first;
        first = false;
        const bool keyed = len >= 2 && p[1] == '=';
        const char k = keyed ? upperAscii(p[0]) : '\0';
        if (firstField && k != 'I') {
            isItem = false;
            return false;
        }
        int slot = k == 'I' ? 0 : (k == 'C' ? 1 : (k == 'V' ? 2 : -1));
        if (slot < 0) return true;
        bool& have = slot == 0 ? haveI : (slot == 1 ? haveC : haveV);
        if (have) return true; // the first field of a key counts
        have = true;
        QByteArrayView value(p + 2, len - 2);
        if (quoted && value.contains('"')) {
            unquoted[slot] = fieldBytes(p + 2, len - 2, true);
            value = unquoted[slot];
        }
        (slot == 0 ? iv : (slot == 1 ? cv : vv)) = value;
        return !(haveI && haveC && haveV);
    });
    if (!isItem || !haveI || !parseDecimal(iv, id)) return false;
    cls = haveC ? classOr0(cv) : uint8_t(0);
    active = !(haveV && vv == QByteArrayView("0"));
    return true;
}

} // namespace

std::optional<TItemLineHead> itemLineHead(QByteArrayView line) {
    TItemLineHead head;
    if (!parseItemLine(line, head.id, head.cls, head.active)) return std::nullopt;
    return head;
}

// The index of the lines, filled in line order (the later line of an ID wins); the arrays are
// sized by the header's LastID and grow when a higher ID shows up.
bool TMiniDB::buildIndex(TAdaLineList& lines, int32_t& lastID, Index& index, QString& problem,
                         const std::vector<int32_t>* vLines) const {
    const int32_t n = lines.count();
    const int64_t limit =
        std::min<int64_t>(std::numeric_limits<int32_t>::max() - 1, int64_t(4) * n + kIdSlackBeyondLines);
    int64_t headerLast = 0;
    if (!parseDecimal(lines.getValue("LastID"), headerLast) || headerLast < 0) headerLast = 0;
    if (headerLast > limit) {
        problem =
            QStringLiteral("LastID=%1 lies far beyond the %2 lines of the file.").arg(headerLast).arg(n);
        return false;
    }
    const size_t headerSize = static_cast<size_t>(headerLast) + 1;
    index.line.clear();
    index.line.reserve(headerSize);
    platform::adviseHugePages(index.line.data(), index.line.capacity() * sizeof(int32_t));
    index.line.assign(headerSize, -1);
    index.cls.assign(headerSize, 0);
    index.active.assign(headerSize, 0);
    int64_t maxID = headerLast;
    // The lines known to hold a "v=" pair, met in order; without the list every line is looked at.
    auto nextV = vLines ? vLines->begin() : std::vector<int32_t>::const_iterator();
    for (int32_t i = 2; i < n; ++i) {
        int64_t id = 0;
        uint8_t cls = 0;
        bool active = true;
        bool mayHoldVPair = true;
        if (vLines) {
            while (nextV != vLines->end() && *nextV < i) ++nextV;
            mayHoldVPair = nextV != vLines->end() && *nextV == i;
        }
        if (!parseItemLine(lines.at(i), id, cls, active, mayHoldVPair)) continue;
        if (id < 1 || id > std::numeric_limits<int32_t>::max()) continue;
        if (id > limit) {
            problem = QStringLiteral("Item ID %1 in line %2 lies far beyond the %3 lines of the file.")
                          .arg(id)
                          .arg(i + 1)
                          .arg(n);
            return false;
        }
        if (id > maxID) {
            maxID = id;
            const size_t size = static_cast<size_t>(id) + 1;
            index.line.resize(size, -1);
            index.cls.resize(size, 0);
            index.active.resize(size, 0);
        }
        const size_t at = static_cast<size_t>(id);
        index.line[at] = i;
        index.cls[at] = cls;
        index.active[at] = active ? 1 : 0;
    }
    lastID = static_cast<int32_t>(maxID);
    if (maxID > headerLast) lines.setValueX("LastID", QByteArray::number(lastID));
    return true;
}

TReloadResult TMiniDB::reloadDB() {
    if (!m_loaded) {
        statusMsg(slFatal, rParametersErr, "DB.reloadDB()");
        return rlNotOpened;
    }
    if (m_haveLines && !m_imageStale && checkedInThisHold()) return rlUnchanged;
    m_checkedInHold.reset();
    const platform::FileStamp now = platform::fileStamp(m_fileName);
    if (!now.exists) {
        if (m_newFile) {
            // Nobody can make the file while this hold lasts either.
            m_checkedInHold = currentHold();
            return rlUnchanged;
        }
        if (m_stamp.exists && m_haveLines) {
            // The file this image came from is gone: keep the image, save nothing over it.
            m_imageStale = true;
            reportReadFailure(rFileNotFound, MiniDBUnit::GetText(16));
            return rlReadError;
        }
        if (!QDir().mkpath(m_folder)) {
            statusMsg(slFatal, rCannotCreateFolder, "DB.reloadDB()");
            return rlNoAccess;
        }
    } else if (fileMatchesImage(now)) {
        m_checkedInHold = currentHold();
        return rlUnchanged;
    }

    TAdaLineList staged;
    std::vector<int32_t> vLines; // the lines of the file read that hold a "v=" pair
    TStandardResult r = rOk;
    platform::FileStamp readStamp;
    std::optional<THoldMark> readHold;
    {
        const TAccessTicket access = lockAccess();
        if (!access) return rlNoAccess;
        r = readAdaFile(staged, &vLines);
        if (r == rOk) {
            readStamp = platform::fileStamp(m_fileName);
            readHold = currentHold();
        }
    }
    const quint64 readDigest =
        r == rOk && platform::isAmbiguousStamp(readStamp) ? TContentDigest::of(staged.takenFileBytes()) : 0;

    TReloadResult result = rlLoaded;
    switch (r) {
    case rOk:
        break;
    case rFileNotFound:
        result = rlNewFile;
        staged.clear();
        break;
    case rDataContainsZeros:
        m_databaseError = true;
        m_loadState = lsWrongFormat;
        // Shown once for the load and once for the reload, as the program always did.
        statusMsg(slFatal, rFileReadErr, "DB.loadFromADA()", "SaveDisabled=TRUE");
        showDBErrorBox(getDBStateText());
        showDBErrorBox(getDBStateText());
        result = rlReadError;
        break;
    case rInvalidLength:
        reportLoadProblem(MiniDBUnit::GetText(15));
        return rlReadError;
    case rFileEmpty:
        reportLoadProblem(MiniDBUnit::GetText(13));
        return rlReadError;
    case rNoCrLfFound:
        reportLoadProblem(MiniDBUnit::GetText(14));
        return rlReadError;
    default:
        // Not readable now (another program holds it, a read error): the image in memory
        // stays as it was, and the next reload tries again.
        m_imageStale = m_haveLines;
        reportReadFailure(r, ResultText(r));
        return rlReadError;
    }

    int32_t lastID = 0;
    Index index;
    if (staged.isEmpty()) {
        staged.append(QByteArray(1, '\x01'));
        staged.append(QByteArrayLiteral("LastID=0"));
        staged.append(QByteArrayLiteral("FileTitle="));
        staged.append("AppName=" + m_appName);
        staged.append(QByteArrayLiteral("AppOptions="));
        index.line.assign(1, -1);
        index.cls.assign(1, 0);
        index.active.assign(1, 0);
        m_newFile = result == rlNewFile;
    } else {
        QString problem;
        if (!buildIndex(staged, lastID, index, problem, r == rOk ? &vLines : nullptr)) {
            reportLoadProblem(problem);
            return rlReadError;
        }
        m_newFile = false;
    }

    // This station's written-back but unsaved changes stay: they go over the new state.
    // Open brackets note the file's newer state as the one to go back to.
    if (!m_savepoints.empty()) adjustUndoToReload(staged, index, lastID);
    const bool pending = m_haveLines && (!m_pendingItems.empty() || !m_pendingHeaderNames.empty());
    if (pending) reapplyPendingChanges(staged, index, lastID);

    m_lines = std::move(staged);
    m_haveLines = true;
    m_index = std::move(index);
    m_lastID = lastID;
    m_modified = pending;
    m_settingsItemID = 0;
    if (r == rOk) {
        noteImageStamp(readStamp, readDigest, readHold);
        m_checkedInHold = readHold; // no longer current once that ticket was the last
    }
    m_imageStale = false;
    m_readFailureShown = false;
    ++m_reloadCounter;
    ++m_changeCounter;
    // An unchanged buffer may hold an older state of its item: it is read again on next use.
    // A changed one is an edit in progress and is written back into the new image.
    if (!m_currentChanged) {
        m_buffer.clear();
        m_currentID = 0;
    }
    m_nameCache.clear();
    // The load pass builds both caches: every item's name, then every long text (whose
    // builders may read the names).
    fillCachesOfLoad();
    return result;
}

void TMiniDB::markItemPending(int64_t id, bool made) {
    m_pendingItems.mark(id, made);
}

void TMiniDB::clearPendingChanges() {
    m_pendingItems.clear();
    m_pendingHeaderNames.clear();
}

void TMiniDB::reapplyPendingChanges(TAdaLineList& staged, Index& index, int32_t& lastID) {
    auto place = [&](int64_t id, const QByteArray& text) {
        int64_t parsedID = 0;
        uint8_t cls = 0;
        bool active = true;
        parseItemLine(text, parsedID, cls, active);
        if (id >= static_cast<int64_t>(index.line.size())) {
            const size_t size = static_cast<size_t>(id) + 1;
            index.line.resize(size, -1);
            index.cls.resize(size, 0);
            index.active.resize(size, 0);
        }
        const size_t at = static_cast<size_t>(id);
        if (index.line[at] >= 0)
            staged.setLine(index.line[at], text);
        else
            index.line[at] = staged.append(text);
        index.cls[at] = cls;
        index.active[at] = active ? 1 : 0;
        lastID = std::max<int32_t>(lastID, static_cast<int32_t>(id));
    };

    // Lines of the items made here come after the others: their IDs may have to move.
    TPendingItems items;
    std::vector<std::pair<int64_t, QByteArray>> madeLines;
    for (const int64_t id : m_pendingItems.ascending()) {
        const int32_t old = lineOfItem(id);
        if (old < 0 || old >= m_lines.count()) continue;
        const QByteArray text = m_lines.line(old);
        if (m_pendingItems.isMade(id)) {
            madeLines.emplace_back(id, text);
            continue;
        }
        place(id, text);
        items.mark(id, false);
    }
    for (auto& [id, text] : madeLines) {
        int64_t target = id;
        const bool taken =
            id < static_cast<int64_t>(index.line.size()) && index.line[static_cast<size_t>(id)] >= 0;
        if (taken) {
            // Another station gave this ID to an item of its own meanwhile.
            target = int64_t(lastID) + 1;
            QByteArrayList fields = commaTextToFields(text);
            if (!fields.isEmpty()) fields[0] = "i=" + QByteArray::number(target);
            text = fieldsToCommaText(fields);
            statusMsg(slError, rDuplicateID, "DB.reloadDB()",
                      "new item " + QByteArray::number(id) + " moved to ID " + QByteArray::number(target) +
                          ": another workstation gave its ID meanwhile");
            moveUndoItem(id, target);
            if (m_currentID == id) {
                m_currentID = target;
                const int i = bufferIndexOf("i");
                if (i >= 0) m_buffer[i] = "i=" + QByteArray::number(target);
            }
        }
        place(target, text);
        items.mark(target, true);
    }
    for (const QByteArray& name : m_pendingHeaderNames) staged.setValueX(name, m_lines.getValue(name));
    if (lastID > 0) staged.setValueX("LastID", QByteArray::number(lastID));
    m_pendingItems = std::move(items);
}

bool TMiniDB::fileMatchesImage(const platform::FileStamp& now) {
    if (!(now == m_stamp)) return false;
    if (!now.exists || !m_stampAmbiguous) return true;
    // The same stamp within one time-stamp tick: a write of the same size in that tick would
    // not show in it. Every writer saves under the access lock, so when nobody else asked for
    // the lock since the image was known to be the file (its own save, mostly) and no other
    // writer of this process wrote, the file is still the image.
    const std::optional<THoldMark> hold = currentHold();
    if (m_stampHold && m_stampHold->queueTicket && hold && hold->protection == m_stampHold->protection &&
        hold->writes == m_stampHold->writes &&
        hold->protection->onlyOwnHoldsSince(*m_stampHold->queueTicket)) {
        if (!platform::isAmbiguousStamp(now)) m_stampAmbiguous = false;
        return true;
    }
    // Else the content tells.
    ++m_fileReads;
    QFile file(m_fileName);
    if (!file.open(QIODevice::ReadOnly)) return false;
    TContentDigest digest;
    QByteArray chunk(TContentDigest::kBlock, Qt::Uninitialized);
    for (;;) {
        const qint64 n = file.read(chunk.data(), chunk.size());
        if (n < 0) return false;
        if (n == 0) break;
        digest.add(QByteArrayView(chunk.constData(), n));
    }
    if (digest.value() != m_stampDigest) return false;
    // Past the tick every later write shows in the stamp.
    if (!platform::isAmbiguousStamp(now)) m_stampAmbiguous = false;
    if (hold) m_stampHold = hold;
    return true;
}

std::optional<TMiniDB::THoldMark> TMiniDB::currentHold() const {
    const TAccessProtection* p = m_accessProtection.get();
    if (!p || !p->isOpen()) return std::nullopt;
    return THoldMark{p, p->releaseCount(), p->writeCount(), p->queueTicket()};
}

bool TMiniDB::checkedInThisHold() const {
    if (!m_checkedInHold) return false;
    const std::optional<THoldMark> now = currentHold();
    return now && now->protection == m_checkedInHold->protection &&
           now->releases == m_checkedInHold->releases && now->writes == m_checkedInHold->writes;
}

void TMiniDB::noteImageStamp(const platform::FileStamp& stamp, quint64 digest,
                             std::optional<THoldMark> hold) {
    m_stamp = stamp;
    m_stampAmbiguous = platform::isAmbiguousStamp(stamp);
    m_stampDigest = digest;
    m_stampHold = hold;
}

// ---------------------------------------------------------------------------------------------
// Saving
//
// Every save writes a temporary file beside the target, syncs it and renames it over the
// target in one step, then syncs the folder: the target holds the old or the new content at
// every moment, and a failed save leaves it as it was. With ".bak" the old file keeps a second
// name first. The temporary file's name carries the station and the process, so that a later
// open can remove what a process that stopped during a save left behind.

QString TMiniDB::saveTempName(const QString& target) {
    QByteArray station = QFile::encodeName(platform::computerName());
    for (char& c : station)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_') c = '_';
    if (station.isEmpty()) station = "station";
    return target + QStringLiteral(".~") + QString::fromLatin1(station) + QLatin1Char('.') +
           QString::number(::getpid()) + QStringLiteral(".tmp");
}

void TMiniDB::removeSaveLeftovers() {
    if (m_fileName.isEmpty()) return;
    const QFileInfo info(m_fileName);
    const QString own = QFileInfo(saveTempName(m_fileName)).fileName();
    // "<file>.~<station>." is common to every process of this station.
    const QString prefix = own.left(own.lastIndexOf(QLatin1Char('.'), own.size() - 5) + 1);
    const QStringList names =
        QDir(info.absolutePath())
            .entryList({prefix + QStringLiteral("*.tmp"), prefix + QStringLiteral("*.bak"),
                        prefix + QStringLiteral("*.new")},
                       QDir::Files);
    for (const QString& name : names) {
        bool ok = false;
        const qint64 pid = name.mid(prefix.size(), name.size() - prefix.size() - 4).toLongLong(&ok);
        if (!ok || pid <= 0) continue;
        const bool gone = pid == ::getpid() || (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH);
        if (!gone) continue;
        if (QFile::remove(info.absolutePath() + QLatin1Char('/') + name))
            statusMsg(slInfo, rOk, "DB.openDB()", "left-over save removed: " + QFile::encodeName(name));
    }
}

namespace {

// The file's bytes of the lines in pieces, in order, without copying them: f(text, true) for a
// run of lines taken from the file that still stand one after the other in its bytes, their
// CR LF included, and f(text, false) for every other line alone, without its CR LF.
template <class F> void forEachFilePiece(const TAdaLineList& lines, F&& f) {
    const QByteArray& taken = lines.takenFileBytes();
    const char* base = taken.constData();
    const char* limit = base + taken.size();
    const char* runStart = nullptr; // [runStart, runEnd): file lines with their line ends
    const char* runEnd = nullptr;
    auto endRun = [&] {
        if (runStart) f(QByteArrayView(runStart, runEnd - runStart), true);
        runStart = nullptr;
    };
    const int32_t n = lines.count();
    for (int32_t i = 0; i < n; ++i) {
        const QByteArrayView line = lines.at(i);
        const char* p = line.data();
        // Lines changed since the file was read live apart from its bytes.
        const bool inFile = p && p >= base && p + line.size() + 2 <= limit && p[line.size()] == kCR &&
                            p[line.size() + 1] == '\n';
        if (!inFile) {
            endRun();
            f(line, false);
            continue;
        }
        if (!runStart || p != runEnd) {
            endRun();
            runStart = p;
        }
        runEnd = p + line.size() + 2;
    }
    endRun();
}

// The seam of the save's write calls (see MiniDBInternal.h); empty: ::writev.
TSaveWritev& saveWritev() {
    static TSaveWritev writer;
    return writer;
}
const platform::GlobalResetRegistrar kSaveWritevReset("MiniDBFile.saveWritev",
                                                      [] { saveWritev() = nullptr; });

// Writes a file from pieces of memory with writev, in few large pieces: long pieces (runs of
// lines that stand in the file's bytes as they are written) go out from where they are, and
// short ones (a line and its CR LF) are copied one after the other into blocks of the
// writer's own, so that a file of a hundred thousand changed lines is still a handful of
// pieces. The pieces added in place must stay where they are until finish().
class TGatherWriter {
public:
    // A piece at least this long is written from where it is; a shorter one is copied.
    static constexpr qsizetype kInPlace = qsizetype(64) << 10;

    // copied: about how many bytes will be copied (the size of the writer's block, at most 4 MiB).
    TGatherWriter(int fd, qsizetype copied)
        : m_fd(fd), m_stageSize(std::clamp(copied, qsizetype(4096), kStage)) {
        m_pieces.reserve(kBatch);
    }
    TGatherWriter(const TGatherWriter&) = delete;
    TGatherWriter& operator=(const TGatherWriter&) = delete;

    void add(QByteArrayView bytes) {
        if (bytes.size() >= kInPlace)
            addInPlace(bytes);
        else
            addCopy(bytes);
    }
    void addInPlace(QByteArrayView bytes) {
        if (bytes.isEmpty() || !m_ok) return;
        if (m_pieces.size() >= kBatch) write();
        m_pieces.push_back(iovec{const_cast<char*>(bytes.data()), static_cast<size_t>(bytes.size())});
        m_lastInStage = false;
    }
    void addCopy(QByteArrayView bytes) {
        const char* p = bytes.data();
        qsizetype n = bytes.size();
        while (n > 0 && m_ok) {
            if (m_used == m_stageSize) {
                // The block is full: what it holds goes out, and it takes the next bytes.
                write();
                if (!m_ok) return;
            }
            if (m_stage.isEmpty()) m_stage = platform::uninitializedBuffer(m_stageSize);
            const qsizetype take = std::min(n, m_stageSize - m_used);
            char* at = m_stage.data() + m_used;
            std::memcpy(at, p, static_cast<size_t>(take));
            // Bytes right after the last piece in the block lengthen that piece.
            if (!m_pieces.empty() &&
                static_cast<char*>(m_pieces.back().iov_base) + m_pieces.back().iov_len == at && m_used > 0 &&
                m_lastInStage) {
                m_pieces.back().iov_len += static_cast<size_t>(take);
            } else {
                if (m_pieces.size() >= kBatch) {
                    write();
                    if (!m_ok) return;
                    continue; // the block was emptied: copied again at its start
                }
                m_pieces.push_back(iovec{at, static_cast<size_t>(take)});
            }
            m_lastInStage = true;
            m_used += take;
            p += take;
            n -= take;
        }
    }
    // Writes what is left; false when any write failed (errno kept in error()).
    bool finish() {
        write();
        return m_ok;
    }
    int error() const { return m_error; }

private:
    static constexpr size_t kBatch = 1024; // the usual IOV_MAX
    static constexpr qsizetype kStage = qsizetype(4) << 20;

    ssize_t writeCall(const iovec* pieces, int count) {
        const TSaveWritev& seam = saveWritev();
        return seam ? seam(m_fd, pieces, count) : ::writev(m_fd, pieces, count);
    }
    void write() {
        size_t first = 0;
        while (m_ok && first < m_pieces.size()) {
            const int count = static_cast<int>(std::min(kBatch, m_pieces.size() - first));
            const ssize_t n = writeCall(m_pieces.data() + first, count);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                m_error = n < 0 ? errno : EIO;
                m_ok = false;
                break;
            }
            // A short write goes on from the first byte not written.
            size_t left = static_cast<size_t>(n);
            while (left > 0 && first < m_pieces.size()) {
                iovec& piece = m_pieces[first];
                if (left < piece.iov_len) {
                    piece.iov_base = static_cast<char*>(piece.iov_base) + left;
                    piece.iov_len -= left;
                    break;
                }
                left -= piece.iov_len;
                ++first;
            }
        }
        m_pieces.clear();
        m_used = 0; // the block's bytes are written: it takes new ones from its start
        m_lastInStage = false;
    }

    int m_fd;
    qsizetype m_stageSize;
    std::vector<iovec> m_pieces;
    QByteArray m_stage; // the copied pieces, one after the other
    qsizetype m_used = 0;
    bool m_lastInStage = false; // the last piece lies in m_stage
    bool m_ok = true;
    int m_error = 0;
};

// Brings the file to the disk, and beside it what syncBeside brings there, on a thread of its
// own: both waits for the disk overlap, and the file system commits them together. True when
// both reached the disk.
bool syncTogether(TFileHandle& file, const std::function<bool()>& syncBeside) {
    if (!syncBeside) return file.flush();
    std::future<bool> beside;
    try {
        beside = std::async(std::launch::async, syncBeside);
    } catch (const std::system_error&) {
        const bool besideOk = syncBeside(); // no thread to be had: one after the other
        return file.flush() && besideOk;
    }
    const bool own = file.flush();
    return beside.get() && own;
}

// The lines taken again from the bytes written for them, when that gives every line as it was
// (a line holding a CR, or an empty one, would not): their text is unchanged, only its place.
void adoptWrittenBytes(TAdaLineList& lines, const QByteArray& written) {
    TAdaLineList fresh;
    if (!fresh.assignFileBytes(written) || fresh.count() != lines.count()) return;
    for (int32_t i = 0; i < lines.count(); ++i)
        if (fresh.at(i) != lines.at(i)) return;
    lines = std::move(fresh);
}

} // namespace

bool TMiniDB::writeLinesToFile(const QString& path, TResultRec& rec,
                               const std::function<bool()>& syncBeside) {
    TFileHandle file;
    if (CreateFileForWriting(path, file) != rOk) {
        rec.Code = rCannotCreateFile;
        SetResultRecFileName(rec, path);
        statusMsg(slFatal, rCannotCreateFile, "DB.saveToADA()", QFile::encodeName(path));
        return false;
    }
    // Long runs of lines that stand in the file's bytes as they will be written go to the file
    // from where they are; every other line, and short runs, are copied one after the other
    // into the writer's blocks, so that the file goes out in a few large pieces whatever made
    // the image. When the lines kept apart make up much of the file (many changes, or items
    // made here), they are gathered once into a new block that becomes the image's bytes, so
    // that later saves find them in runs again and read them from one place.
    qsizetype total = 0;
    qsizetype apart = 0;
    qsizetype copied = 0;
    forEachFilePiece(m_lines, [&](QByteArrayView text, bool ended) {
        total += ended ? text.size() : text.size() + 2;
        if (!ended) apart += text.size() + 2;
        if (!ended || text.size() < TGatherWriter::kInPlace) copied += ended ? text.size() : text.size() + 2;
    });
    TContentDigest digest;
    TGatherWriter out(file.handle(), copied);
    bool ok = true;
    if (apart > (qsizetype(1) << 20) && apart > total / 4) {
        QByteArray block = platform::uninitializedBuffer(total);
        char* o = block.data();
        forEachFilePiece(m_lines, [&](QByteArrayView text, bool ended) {
            std::memcpy(o, text.data(), static_cast<size_t>(text.size()));
            o += text.size();
            if (ended) return;
            *o++ = kCR;
            *o++ = '\n';
        });
        out.addInPlace(block);
        ok = out.finish();
        digest.add(block);
        if (ok) adoptWrittenBytes(m_lines, block);
    } else {
        static constexpr char kCrLf[] = "\r\n";
        forEachFilePiece(m_lines, [&](QByteArrayView text, bool ended) {
            out.add(text);
            digest.add(text);
            if (ended) return;
            out.addCopy(QByteArrayView(kCrLf, 2));
            digest.add(QByteArrayView(kCrLf, 2));
        });
        ok = out.finish();
    }
    if (!ok) statusMsg(slFatal, rFileWriteErr, "DB.saveToADA()", "write failed");
    // A file that did not reach the disk is no save; nor is one whose companion did not.
    if (ok && !syncTogether(file, syncBeside)) {
        ok = false;
        statusMsg(slFatal, rFileWriteErr, "DB.saveToADA()", "sync to disk failed");
    }
    ok = file.close() && ok;
    if (!ok) {
        QFile::remove(path);
        rec.Code = rFileWriteErr;
        SetResultRecFileName(rec, path);
        return false;
    }
    m_lastWrittenDigest = digest.value();
    return true;
}

QString TMiniDB::saveSideName(const QString& target, QLatin1String ending) {
    QString name = saveTempName(target);
    name.replace(name.size() - 4, 4, ending);
    return name;
}

// The state before the save stays as target + ".bak". The new backup is made under a name of
// its own first (a second name of the target, or a copy on a file system without second names)
// and then takes the name ".bak" in one step: a backup that cannot be made leaves the old one
// as it was. The old backup keeps a second name of its own while it is replaced, so that
// freeing a large file's blocks happens after the save, in the background, not under the lock.
bool TMiniDB::keepBackupOf(const QString& target, TResultRec& rec) {
    const QString bak = target + QStringLiteral(".bak");
    const QByteArray targetName = QFile::encodeName(target);
    const QByteArray bakName = QFile::encodeName(bak);
    const QString made = saveSideName(target, QLatin1String(".new"));
    const QByteArray madeName = QFile::encodeName(made);
    // The second name is tried at once: a save under the lock makes no call it can spare.
    bool linked = false;
    if (!minidb_detail::backupLinkFails()) {
        linked = ::link(targetName.constData(), madeName.constData()) == 0;
        if (!linked && errno == EEXIST) { // left by an earlier failure of this process
            (void)::unlink(madeName.constData());
            linked = ::link(targetName.constData(), madeName.constData()) == 0;
        }
    }
    if (!linked) {
        if (!QFileInfo(target).isFile()) return true; // no file yet: nothing to keep
        (void)::unlink(madeName.constData());         // left by an earlier failure of this process
    }
    if (!linked && (minidb_detail::backupCopyFails() || !QFile::copy(target, made))) {
        (void)::unlink(madeName.constData());
        rec.Code = rCannotCopyFile;
        SetResultRecFileName(rec, bak);
        statusMsg(slFatal, rCannotCopyFile, "DB.saveToADA()", "no backup could be made: " + bakName);
        return false;
    }
    // While the removal of the last save's old backup still runs, its name is taken and the old
    // backup is freed here instead: no wait, and that removal cannot touch this one.
    const QString aside = saveSideName(target, QLatin1String(".bak"));
    const QByteArray asideName = QFile::encodeName(aside);
    const bool keptAside = ::link(bakName.constData(), asideName.constData()) == 0;
    if (::rename(madeName.constData(), bakName.constData()) != 0) {
        (void)::unlink(madeName.constData());
        if (keptAside) (void)::unlink(asideName.constData()); // ".bak" still names it
        rec.Code = rCannotRenameFile;
        SetResultRecFileName(rec, bak);
        statusMsg(slFatal, rCannotRenameFile, "DB.saveToADA()", bakName);
        return false;
    }
    if (keptAside) minidb_detail::removeInBackground(aside);
    return true;
}

namespace minidb_detail {

namespace {
std::atomic<bool> gBackupLinkFails{false};
std::atomic<bool> gBackupCopyFails{false};

// The removals still running, by the name they remove.
struct TBackgroundRemovals {
    std::mutex mutex;
    std::map<QString, std::shared_future<void>> running;
};

// Never destroyed: a database closed by another static's destructor at the program's end
// still waits on its removal.
TBackgroundRemovals& backgroundRemovals() {
    static TBackgroundRemovals* const removals = new TBackgroundRemovals;
    return *removals;
}

// At the program's end nothing is left half removed.
struct TWaitAtProgramEnd {
    ~TWaitAtProgramEnd() { waitForBackgroundRemoval(); }
} const kWaitAtProgramEnd;

const platform::GlobalResetRegistrar kRemovalReset("MiniDBFile.backgroundRemoval", [] {
    waitForBackgroundRemoval();
    gBackupLinkFails = false;
    gBackupCopyFails = false;
});
} // namespace

void removeInBackground(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    std::shared_future<void> removal;
    try {
        removal = std::async(std::launch::async, [name] { (void)::unlink(name.constData()); }).share();
    } catch (const std::system_error&) {
        (void)::unlink(name.constData()); // no thread to be had: removed here
        return;
    }
    TBackgroundRemovals& r = backgroundRemovals();
    std::shared_future<void> replaced;
    {
        const std::lock_guard<std::mutex> guard(r.mutex);
        std::erase_if(r.running, [](const auto& entry) {
            return entry.second.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
        });
        std::shared_future<void>& slot = r.running[path];
        replaced = std::exchange(slot, std::move(removal));
    }
    // A removal of the same name that still ran ends here, outside the list's lock.
}

void waitForBackgroundRemoval(const QString& path) {
    TBackgroundRemovals& r = backgroundRemovals();
    std::shared_future<void> removal;
    {
        const std::lock_guard<std::mutex> guard(r.mutex);
        const auto it = r.running.find(path);
        if (it == r.running.end()) return;
        removal = it->second;
    }
    removal.wait();
    const std::lock_guard<std::mutex> guard(r.mutex);
    const auto it = r.running.find(path);
    if (it != r.running.end() && it->second.wait_for(std::chrono::seconds(0)) == std::future_status::ready)
        r.running.erase(it);
}

void waitForBackgroundRemoval() {
    TBackgroundRemovals& r = backgroundRemovals();
    std::map<QString, std::shared_future<void>> running;
    {
        const std::lock_guard<std::mutex> guard(r.mutex);
        running.swap(r.running);
    }
    for (const auto& [path, removal] : running) removal.wait();
}

bool backupLinkFails() {
    return gBackupLinkFails.load();
}
bool setFailingBackupLink(bool on) {
    return gBackupLinkFails.exchange(on);
}
bool backupCopyFails() {
    return gBackupCopyFails.load();
}
bool setFailingBackupCopy(bool on) {
    return gBackupCopyFails.exchange(on);
}

TSaveWritev setSaveWritev(TSaveWritev writer) {
    return std::exchange(saveWritev(), std::move(writer));
}

} // namespace minidb_detail

bool TMiniDB::replaceBackupWithCurrent() {
    if (m_fileName.isEmpty()) return false;
    if (!QFileInfo::exists(m_fileName + QStringLiteral(".bak"))) return true;
    TResultRec rec;
    InitResultRec(rec);
    return keepBackupOf(m_fileName, rec);
}

bool TMiniDB::saveToADA(const QString& fileName, TResultRec& rec, platform::FileStamp* newStamp,
                        const TSaveCompanion* companion) {
    InitResultRec(rec);
    rec.FunctionName = QStringLiteral("saveToADA()");
    const QString target = fileName.isEmpty() ? m_fileName : fileName;
    if (target.isEmpty() || !m_haveLines) {
        rec.Code = rNoData;
        SetResultRecFileName(rec, target);
        return false;
    }
    const QString tmp = saveTempName(target);
    // Only a save of the own file tells its steps (a copy written elsewhere is no save of it).
    const bool ownFile = target == m_fileName && m_saveProgress;
    const auto tell = [&](int32_t done) {
        if (ownFile) m_saveProgress(done, kSaveSteps);
    };
    tell(0);
    // The companion is written first and reaches the disk in the same wait as the temporary
    // file: both are there before the rename.
    if (companion && companion->write && !companion->write()) {
        rec.Code = rFileWriteErr;
        SetResultRecFileName(rec, target);
        statusMsg(slFatal, rFileWriteErr, "DB.saveToADA()",
                  "the journal lines of the save could not be kept");
        return false;
    }
    if (!writeLinesToFile(tmp, rec, companion ? companion->sync : std::function<bool()>())) return false;
    tell(1);
    if (!getSaveWithoutBak() && !keepBackupOf(target, rec)) {
        QFile::remove(tmp);
        rec.FunctionName = QStringLiteral("saveToADA()");
        return false;
    }
    tell(2);
    if (::rename(QFile::encodeName(tmp).constData(), QFile::encodeName(target).constData()) != 0) {
        QFile::remove(tmp);
        rec.Code = rCannotRenameFile;
        SetResultRecFileName(rec, target);
        statusMsg(slFatal, rCannotRenameFile, "DB.saveToADA()", QFile::encodeName(target));
        return false;
    }
    // Other images of this file in this process no longer match it.
    if (m_accessProtection) m_accessProtection->noteWrite();
    // The new name is in place; the folder's entry reaches the disk as well.
    if (!platform::syncFolder(QFileInfo(target).absolutePath()))
        statusMsg(slError, rFileWriteErr, "DB.saveToADA()", "sync of the folder failed");
    if (newStamp) *newStamp = platform::fileStamp(target);
    statusMsg(slInfo, rOk, "DB.saveToADA()", "File saved: Ok");
    tell(3);
    return true;
}

TMiniDB::TSaveProgress TMiniDB::setSaveProgress(TSaveProgress progress) {
    return std::exchange(m_saveProgress, std::move(progress));
}

TStandardResult TMiniDB::saveDB() {
    if (m_updateNesting > 0) return rOk; // the outermost end of the bracket saves
    if (m_loadState != lsNormal) {
        statusMsg(slError, rErr, "DB.saveDB()", "(Saving is disabled)");
        return m_modified ? rDataError : rOk;
    }
    if (!m_modified) {
        statusMsg(slInfo, rFctCall, "DB.saveDB()", "(DB not modified)");
        return rOk;
    }
    ++m_changeCounter;
    if (!m_loaded || !m_haveLines || m_fileName.isEmpty()) {
        m_modified = false;
        statusMsg(slFatal, rNoData, "DB.saveDB()");
        return rNoData;
    }
    if (m_databaseError) {
        statusMsg(slFatal, rErr, "DB.saveDB()", "(DB Error)");
        showDBErrorBox(MiniDBUnit::GetText(7) + QLatin1Char(kCR) + m_fileName);
        return rDataError;
    }
    if (m_imageStale) {
        // The file changed on disk and could not be read: writing the older image over it
        // would lose another station's changes.
        statusMsg(slFatal, rErr, "DB.saveDB()", "(data in memory older than the file)");
        showDBErrorBox(MiniDBUnit::GetText(1) + QLatin1Char(kCR) + m_fileName + QLatin1Char(kCR) +
                       MiniDBUnit::GetText(10));
        return rDataError;
    }
    statusMsg(slInfo, rFctCall, "DB.saveDB()");
    // A refused lock is told by the lock ("Cannot write file" and the file), then as the failed
    // save it means.
    const TAccessTicket access(m_accessProtection, nullptr, TLockRefusal::ShowMessage);
    if (!access) {
        showSaveFailed();
        return rCannotCreateFile;
    }
    // Another station may have saved since this image was read: its state is read first and
    // this station's changes go over it again. An image older than the file is never written.
    if (!checkedInThisHold() && !fileMatchesImage(platform::fileStamp(m_fileName))) {
        const TReloadResult r = reloadDB();
        if (r >= rlNoAccess || m_imageStale || m_loadState != lsNormal) {
            statusMsg(slFatal, rErr, "DB.saveDB()", "(the changed file could not be read again)");
            return rDataError; // the reload told the user
        }
    }
    m_lines.setValueX("LastID", QByteArray::number(m_lastID));
    // Journal lines waiting for this save are kept in a pending file from before the rename
    // until they are appended; the file carries the save's token, so that the next start knows
    // whether the lines belong to a saved change (HistoryUnit.h).
    THistorySave journal(*this);
    // A failed save leaves the header as it was: its token names no save that happened.
    const int32_t tokensLine = m_lines.indexOfName("JournalSaves");
    const QByteArray tokensBefore = tokensLine >= 0 ? m_lines.line(tokensLine) : QByteArray();
    const bool tokensChanged =
        journal.active() &&
        m_lines.setValueX("JournalSaves", journal.tokensWith(m_lines.getValue("JournalSaves")));
    TResultRec rec;
    platform::FileStamp stamp;
    const TSaveCompanion pending{[&journal] { return journal.writePending(); },
                                 [&journal] { return journal.syncPending(); }};
    const bool ok = saveToADA(QString(), rec, &stamp, journal.active() ? &pending : nullptr);
    if (ok) journal.saved();
    if (!ok && tokensChanged) {
        if (tokensLine >= 0)
            m_lines.setLine(tokensLine, tokensBefore);
        else
            m_lines.removeLines({m_lines.indexOfName("JournalSaves")});
    }
    if (ok) {
        m_modified = false;
        clearPendingChanges();
        m_checkedInHold = currentHold();
        noteImageStamp(stamp, m_lastWrittenDigest, m_checkedInHold);
        m_newFile = false;
        // The end of a bracket tells the last step once the change journal has the bracket.
        if (m_saveProgress && m_savepoints.empty()) m_saveProgress(kSaveSteps, kSaveSteps);
        return rOk;
    }
    showDBErrorBox(MiniDBUnit::GetText(12) + QLatin1Char(kCR) + ResultRecText(rec));
    return rFileWriteErr;
}

bool TMiniDB::saveCopyAs(const QString& fileName) {
    if (!m_haveLines || fileName.isEmpty()) return false;
    // The copy is written from the image whether or not the own file could be saved.
    flushCache();
    (void)saveDB();
    TResultRec rec;
    const bool ok = saveToADA(fileName, rec);
    if (!ok) showDBErrorBox(ResultRecText(rec));
    return ok;
}

QByteArray TMiniDB::getFileValue(const QByteArray& name) const {
    if (!m_haveLines) return QByteArray();
    return m_lines.getValue(name);
}

TStandardResult TMiniDB::setFileValue(const QByteArray& name, const QByteArray& value) {
    if (!m_haveLines) return rNoData;
    flushCache();
    noteHeaderChange(name);
    // The change journal keeps header values too (it sees the image before the change).
    if (m_writeBackObserver && m_journalSkipID != kJournalSkipAll && m_lines.getValue(name) != value)
        m_writeBackObserver->fileValueChanging(*this, name, value);
    if (m_lines.setValueX(name, value) && std::find(m_pendingHeaderNames.begin(), m_pendingHeaderNames.end(),
                                                    name) == m_pendingHeaderNames.end())
        m_pendingHeaderNames.push_back(name);
    m_modified = true;
    return saveDB();
}

bool TMiniDB::getSaveWithoutBak() {
    if (m_saveMethod == 1) return false;
    if (m_saveMethod == 2) return true;
    // Read from the image as it is: no lock, no reload, no write-back while a save runs.
    int64_t id = m_settingsItemID > 0 && classOfItem(m_settingsItemID) == rcSettings ? m_settingsItemID : 0;
    for (int32_t i = 1; id == 0 && i < indexSize(); ++i)
        if (m_index.cls[static_cast<size_t>(i)] == rcSettings) id = i;
    const QByteArray method = id > 0 ? decodeStoredValue(peekRawField(id, "SaveMethod")) : QByteArray();
    m_saveMethod = method == "1" ? 2 : 1;
    return m_saveMethod == 2;
}

void TMiniDB::setSaveWithoutBak(bool withoutBak) {
    const bool stored = setSettingsField("SaveMethod", withoutBak ? QByteArrayLiteral("1") : QByteArray());
    // In force only once stored; else the method is read again from the image when asked.
    m_saveMethod = stored ? (withoutBak ? 2 : 1) : 0;
}

} // namespace clavora
