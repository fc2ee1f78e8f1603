/*
 * Keeps item names and texts in parallel vectors indexed by item ID, with a byte per slot whose
 * bits say which entry is valid. Invalidating only clears bits; the old bytes stay until
 * overwritten. Changing a builder clears the entries it could affect.
 */
#include "database/MiniDBCaches.h"

#include <algorithm>

namespace clavora {

void TItemNameCache::setNameBuilder(int cls, TNameBuilder builder, std::span<const uint8_t> classes) {
    if (!isClassNumber(cls)) return;
    m_nameBuilders[static_cast<size_t>(cls)] = builder;
    // Names of the class change, and texts (of any class) may show them.
    const size_t n = std::min(m_valid.size(), classes.size());
    for (size_t i = 1; i < n; ++i) {
        if (classes[i] == cls)
            m_valid[i] = 0;
        else
            m_valid[i] &= static_cast<uint8_t>(~kTextValid);
    }
}

TTextBuilder TItemNameCache::swapTextBuilder(int cls, TTextBuilder builder,
                                             std::span<const uint8_t> classes) {
    // The same nullptr comes back when the class had no builder.
    if (!isClassNumber(cls)) return nullptr;
    const TTextBuilder previous = m_textBuilders[static_cast<size_t>(cls)];
    m_textBuilders[static_cast<size_t>(cls)] = builder;
    invalidateTextsOfClass(cls, classes);
    return previous;
}

void TItemNameCache::grow(size_t size) {
    if (m_valid.capacity() == 0) {
        // First use after a load: room for the items made next as well.
        m_names.reserve(size + 100);
        m_texts.reserve(size + 100);
        m_valid.reserve(size + 100);
    }
    m_names.resize(size);
    m_texts.resize(size);
    // Resized last: growTo compares against this size, so a failed allocation above is retried on
    // the next call.
    m_valid.resize(size, 0);
}

void TItemNameCache::reserveMore(size_t more) {
    // Reserving here would make the capacity nonzero, and grow would then skip its 100 spare
    // slots.
    if (m_valid.capacity() == 0) return;
    m_names.reserve(m_names.size() + more);
    m_texts.reserve(m_texts.size() + more);
    m_valid.reserve(m_valid.size() + more);
}

void TItemNameCache::putEmpty(int64_t id) {
    m_names[slot(id)].clear();
    m_texts[slot(id)].clear();
    m_valid[slot(id)] = kNameValid | kTextValid;
}

void TItemNameCache::invalidateTextsOfClass(int cls, std::span<const uint8_t> classes) {
    if (!isClassNumber(cls)) return;
    const size_t n = std::min(m_valid.size(), classes.size());
    // A byte of 3 becomes 1, so the name stays valid. Slot 0 is skipped because IDs start at 1.
    for (size_t i = 1; i < n; ++i)
        if (classes[i] == cls) m_valid[i] &= static_cast<uint8_t>(~kTextValid);
}

void TItemNameCache::invalidateAllTexts() {
    for (uint8_t& v : m_valid) v &= static_cast<uint8_t>(~kTextValid);
}

void TItemNameCache::clear() {
    // Fresh vectors: the room is given again at the first use.
    m_names = std::vector<QByteArray>();
    m_texts = std::vector<QByteArray>();
    // This returns the capacity to 0, which grow takes as first use; m_valid.clear() would keep
    // it.
    m_valid = std::vector<uint8_t>();
}

} // namespace clavora
