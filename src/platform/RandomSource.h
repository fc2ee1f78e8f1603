#pragma once
// The seam to the operating system's cryptographic random source, so tests can
// script the bytes or make the source fail.
#include <QtGlobal>

namespace clavora::platform {

class RandomSource {
public:
    virtual ~RandomSource() = default;
    // Fills count bytes; false when the source could not deliver them.
    virtual bool fill(void* buffer, qsizetype count) = 0;
};

// QRandomGenerator::system(): the operating system's cryptographic source.
class SystemRandomSource final : public RandomSource {
public:
    bool fill(void* buffer, qsizetype count) override;
};

// The source in use; never null.
RandomSource& randomSource();
// Installs a source (not owned); nullptr restores the system source. Returns the previous one.
RandomSource* setRandomSource(RandomSource* s);

// Installs a source for the lifetime of the guard.
class ScopedRandomSource {
public:
    explicit ScopedRandomSource(RandomSource& s) : m_prev(setRandomSource(&s)) {}
    ~ScopedRandomSource() { setRandomSource(m_prev); }
    ScopedRandomSource(const ScopedRandomSource&) = delete;
    ScopedRandomSource& operator=(const ScopedRandomSource&) = delete;

private:
    RandomSource* m_prev;
};

} // namespace clavora::platform
