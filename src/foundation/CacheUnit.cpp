/*
 * Collects bytes or text in a QByteArray whose size is the allocated length, with the used bytes
 * at the front and free room behind. The appending methods here end in appendPieces, which checks
 * the room once through ensureFree and grow and then copies with putBytes. Used plus free must
 * equal the array's size after each call, since the room check trusts the free count alone. The
 * text class converts code pages first and then takes the same byte path.
 */
#include "foundation/CacheUnit.h"

#include "foundation/ProcessUtilsUnit.h"
#include "platform/CodePage.h"

#include <cstring>
#include <functional>
#include <limits>
#include <new>

namespace clavora {

namespace {

// Larger requests are treated as lack of memory without asking the allocator.
constexpr int64_t kMaxBufferLength = std::numeric_limits<qsizetype>::max() / 2;

// Maps 0 to 1252 so that a default and an explicit 1252 compare equal and no conversion is made
// between them.
uint16_t effectiveCodePage(uint16_t cp) {
    return cp == kCodePageDefault ? kCodePageAnsi : cp;
}

bool isConvertible(uint16_t cp) {
    return platform::isCodePageSupported(effectiveCodePage(cp));
}

} // namespace

// --- TGrowingMem -----------------------------------------------------------------------

TGrowingMem::TGrowingMem(int64_t growthStep) : m_step(growthStep > 0 ? growthStep : kDefaultGrowthStep) {}

bool TGrowingMem::grow(int64_t n) {
    if (n <= 0) return true;
    const int64_t length = m_data.size();
    // Compared by subtraction because length + n could itself overflow.
    if (n > kMaxBufferLength - length) {
        SetOutOfMemory();
        return false;
    }
    try {
        // Reserved exactly, so that the allocation follows our steps rather than doubling.
        m_data.reserve(length + n);
        m_data.resize(length + n);
    } catch (const std::bad_alloc&) {
        m_data.resize(length);
        SetOutOfMemory();
        return false;
    }
    m_free += n;
    return true;
}

bool TGrowingMem::reserve(int64_t n) {
    const int64_t length = m_data.size();
    if (n > length && !grow(n - length)) return false;
    // Here n is a total length, not extra room, so free is recomputed from the size.
    m_free = m_data.size() - m_used;
    return true;
}

bool TGrowingMem::ensureFree(int64_t count, int64_t growBy) {
    if (m_free >= count) return true;
    if (growBy > kMaxBufferLength - m_step) {
        SetOutOfMemory();
        return false;
    }
    // The caller's growBy must be at least count, or the new room may still be too small. With
    // step 1000 and an empty buffer, appendByte passes 4, so 1004 bytes are allocated and 1003
    // stay free after the write.
    return grow(m_step + growBy);
}

void TGrowingMem::putBytes(const char* data, int64_t count) {
    if (count <= 0) return;
    // The source may lie in this same buffer, hence memmove. The non-const data() detaches first
    // when the array is shared, so a text handed out by getText keeps its bytes.
    std::memmove(m_data.data() + m_used, data, static_cast<size_t>(count));
    m_used += count;
    m_free -= count;
}

bool TGrowingMem::appendPieces(std::initializer_list<QByteArrayView> pieces, int64_t growBy) {
    int64_t total = 0;
    bool inside = false;
    const char* begin = m_data.constData();
    const char* end = begin + m_data.size();
    for (QByteArrayView p : pieces) {
        total += p.size();
        // std::less gives a total order on pointers into unrelated storage.
        if (!p.isEmpty() && !std::less<const char*>()(p.data(), begin) &&
            std::less<const char*>()(p.data(), end))
            inside = true;
    }
    if (total == 0) return true;
    if (inside && m_free < total) {
        // A piece of our own buffer must survive the reallocation.
        QByteArray copy;
        copy.reserve(total);
        for (QByteArrayView p : pieces) copy.append(p);
        // The joined copy lies outside the buffer, so this call recurses only once.
        return appendPieces({QByteArrayView(copy)}, growBy < 0 ? total : growBy);
    }
    if (!ensureFree(total, growBy < 0 ? total : growBy)) return false;
    for (QByteArrayView p : pieces) putBytes(p.data(), p.size());
    return true;
}

bool TGrowingMem::appendBytes(const void* data, int64_t count) {
    if (!data || count < 0) return false;
    return appendPieces({QByteArrayView(static_cast<const char*>(data), count)});
}

bool TGrowingMem::appendRaw(QByteArrayView s) {
    return appendPieces({s});
}

bool TGrowingMem::appendByte(uint8_t b) {
    const char c = static_cast<char>(b);
    return appendPieces({QByteArrayView(&c, 1)}, 4);
}

bool TGrowingMem::appendTwo(QByteArrayView a, QByteArrayView b) {
    return appendPieces({a, b});
}

bool TGrowingMem::appendThree(QByteArrayView a, QByteArrayView b, QByteArrayView c) {
    return appendPieces({a, b, c});
}

bool TGrowingMem::assignRaw(QByteArrayView s) {
    if (s.isEmpty()) {
        clearKeepBuffer();
        return true;
    }
    const int64_t len = s.size();
    // A source longer than the whole buffer cannot be a part of it, so replacing m_data leaves s
    // valid. With step 1000, 300 bytes put into an empty buffer give 1300 allocated and 1000 free.
    if (len > m_data.size()) {
        // A fresh buffer of length + step; the old content stays when it cannot be had.
        TGrowingMem fresh(m_step);
        if (len > kMaxBufferLength - m_step) {
            SetOutOfMemory();
            return false;
        }
        if (!fresh.reserve(len + m_step)) return false;
        m_data = std::move(fresh.m_data);
    }
    m_used = 0;
    m_free = m_data.size();
    putBytes(s.data(), len);
    return true;
}

void TGrowingMem::clearKeepBuffer() {
    m_used = 0;
    m_free = m_data.size();
}

void TGrowingMem::freeBuffer() {
    m_data = QByteArray();
    m_used = 0;
    m_free = 0;
}

const char* TGrowingMem::bytePtr(int64_t n) const {
    // The limit is the allocated length, so a position past the used bytes still gives a pointer,
    // but to unspecified content.
    if (n < 1 || n > m_data.size()) return nullptr;
    return m_data.constData() + (n - 1);
}

// --- TGrowingString --------------------------------------------------------------------

TGrowingString::TGrowingString(int64_t growthStep, uint16_t codePage) : TGrowingMem(growthStep) {
    m_codePage = effectiveCodePage(codePage);
}

bool TGrowingString::append(QByteArrayView s, uint16_t sourceCodePage) {
    if (s.isEmpty()) return true;
    const uint16_t source = effectiveCodePage(sourceCodePage);
    // Raw is the highest 16-bit value, so "less than" means any real code page. For a UTF-8 buffer
    // and a 1252 source, the byte E9 is stored as C3 A9.
    if (m_codePage < kCodePageRaw && source != kCodePageRaw && source != m_codePage &&
        isConvertible(source) && isConvertible(m_codePage))
        return appendRaw(
            platform::unicodeToCodePage(platform::codePageToUnicode(s.data(), s.size(), source), m_codePage));
    return appendRaw(s);
}

bool TGrowingString::appendWide(const QString& text) {
    if (text.isEmpty()) return true;
    return appendRaw(
        platform::unicodeToCodePage(text, m_codePage == kCodePageRaw ? kCodePageUtf8 : m_codePage));
}

bool TGrowingString::appendPart(QByteArrayView s, int64_t position, int64_t count, uint16_t sourceCodePage) {
    // A position below 1 moves to 1 without shortening count.
    if (position < 1) position = 1;
    if (count <= 0 || position > s.size()) return true;
    // For 10 bytes, position 8 and count 5, three bytes are available and sliced(7, 3) stays in
    // range.
    const int64_t available = s.size() - (position - 1);
    return append(s.sliced(position - 1, std::min(count, available)), sourceCodePage);
}

QByteArray TGrowingString::getText() {
    m_data.truncate(m_used);
    // The result shares the cut buffer, and with no free room left the next non-empty append grows
    // it again.
    m_free = 0;
    return m_data;
}

} // namespace clavora
