#pragma once
// The names and caches of the item database: the builders of every record class, the cached
// display name and long text of every item ID, and the class count hints. The database
// computes names and texts from the items' fields and stores them here.
#include <QByteArray>
#include <QByteArrayList>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace clavora {

class TMiniDB;

// Name builder of a record class: the display name (UTF-8) of the item from its fields (the
// stored field lines "key=value", as in the record buffer) and its class.
using TNameBuilder = QByteArray (*)(TMiniDB& db, int64_t id, const QByteArrayList& fields, int cls);
// Text builder of a record class: the longer text (UTF-8) of the item in a mode; the long-text
// cache uses mode 9 (TAB before the detail), most direct requests mode 40 ("(").
using TTextBuilder = QByteArray (*)(TMiniDB& db, int64_t id, const QByteArrayList& fields, uint8_t mode);

// Entries are addressed by item ID; the accessors of one entry expect a slot that exists
// (growTo first). Class arrays given to the invalidations are the index's, by item ID.
class TItemNameCache {
public:
    static bool isClassNumber(int cls) { return cls >= 0 && cls <= 255; }

    // ----- builders (nullptr: none); setting one drops the entries that may show its result

    TNameBuilder nameBuilder(int cls) const {
        return isClassNumber(cls) ? m_nameBuilders[static_cast<size_t>(cls)] : nullptr;
    }
    TTextBuilder textBuilder(int cls) const {
        return isClassNumber(cls) ? m_textBuilders[static_cast<size_t>(cls)] : nullptr;
    }
    // Names and texts of the class's items, and the texts of every other item.
    void setNameBuilder(int cls, TNameBuilder builder, std::span<const uint8_t> classes);
    // The texts of the class's items; the previous builder.
    TTextBuilder swapTextBuilder(int cls, TTextBuilder builder, std::span<const uint8_t> classes);

    // ----- slots

    size_t size() const { return m_valid.size(); }
    // Slots 0..size-1 exist afterwards; new slots are invalid.
    void growTo(size_t size) {
        if (m_valid.size() < size) grow(size);
    }
    // Room for more slots; nothing before the first growth, which sizes the caches itself.
    void reserveMore(size_t more);

    // ----- entries

    bool hasName(int64_t id) const { return (m_valid[slot(id)] & kNameValid) != 0; }
    bool hasText(int64_t id) const { return (m_valid[slot(id)] & kTextValid) != 0; }
    const QByteArray& name(int64_t id) const { return m_names[slot(id)]; }
    const QByteArray& text(int64_t id) const { return m_texts[slot(id)]; }
    void putName(int64_t id, const QByteArray& name) {
        m_names[slot(id)] = name;
        m_valid[slot(id)] |= kNameValid;
    }
    void putText(int64_t id, const QByteArray& text) {
        m_texts[slot(id)] = text;
        m_valid[slot(id)] |= kTextValid;
    }
    // Both entries valid and empty.
    void putEmpty(int64_t id);

    // ----- invalidation

    // Both entries of one ID (IDs below 1 or beyond the slots: nothing).
    void invalidate(int64_t id) {
        if (id >= 1 && slot(id) < m_valid.size()) m_valid[slot(id)] = 0;
    }
    void invalidateText(int64_t id) { m_valid[slot(id)] &= static_cast<uint8_t>(~kTextValid); }
    void invalidateTextsOfClass(int cls, std::span<const uint8_t> classes);
    void invalidateAllTexts();
    // Every entry, and the slots with their room; builders and count hints stay.
    void clear();

    // ----- class count hints (-1: not known)

    int32_t classCountHint(int cls) const {
        return isClassNumber(cls) ? m_classCountHints[static_cast<size_t>(cls)] : -1;
    }
    void setClassCountHint(int cls, int32_t count) {
        if (isClassNumber(cls)) m_classCountHints[static_cast<size_t>(cls)] = count;
    }
    // Raises a known hint by one.
    void raiseClassCountHint(int cls) {
        if (isClassNumber(cls) && m_classCountHints[static_cast<size_t>(cls)] >= 0)
            ++m_classCountHints[static_cast<size_t>(cls)];
    }

private:
    enum : uint8_t { kNameValid = 1, kTextValid = 2 };
    static size_t slot(int64_t id) { return static_cast<size_t>(id); }
    void grow(size_t size);

    static constexpr std::array<int32_t, 256> unknownCountHints() {
        std::array<int32_t, 256> hints{};
        hints.fill(-1);
        return hints;
    }

    std::array<TNameBuilder, 256> m_nameBuilders{};
    std::array<TTextBuilder, 256> m_textBuilders{};
    // Entry n of names/texts is valid when its bit in valid[n] is set.
    std::vector<QByteArray> m_names;
    std::vector<QByteArray> m_texts;
    std::vector<uint8_t> m_valid;
    std::array<int32_t, 256> m_classCountHints = unknownCountHints();
};

} // namespace clavora
