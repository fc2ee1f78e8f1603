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
#include "platform/Win1252.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

#include <cerrno>
#include <unistd.h>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#endif

// The item database: the lines of the file, loading and indexing, and reloading (saving:
// MiniDBSave.cpp).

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
    // Items set aside inside the bracket are written back first, so that they go over it too.
    // Open brackets note the file's newer state as the one to go back to.
    if (!m_setAside.empty()) (void)writeBackSetAside();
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

} // namespace clavora
