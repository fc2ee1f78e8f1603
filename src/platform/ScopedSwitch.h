#pragma once
// A test seam that is switched on for a scope: the setter takes the new setting and answers
// the previous one, which the end of the scope puts back.

namespace clavora::platform {

template <bool (*Set)(bool)> class ScopedSwitch {
public:
    explicit ScopedSwitch(bool on = true) : m_prev(Set(on)) {}
    ~ScopedSwitch() { Set(m_prev); }
    ScopedSwitch(const ScopedSwitch&) = delete;
    ScopedSwitch& operator=(const ScopedSwitch&) = delete;

private:
    bool m_prev;
};

} // namespace clavora::platform
