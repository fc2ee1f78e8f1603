#pragma once
// Makes writes beyond a file size fail (EFBIG) for the lifetime of the guard, so that tests
// can provoke a short write on an ordinary file.
#include <csignal>
#include <sys/resource.h>

namespace clavora::test {

class ScopedFileSizeLimit {
public:
    explicit ScopedFileSizeLimit(rlim_t bytes) {
        m_prevHandler = std::signal(SIGXFSZ, SIG_IGN);
        m_ok = ::getrlimit(RLIMIT_FSIZE, &m_prev) == 0;
        if (m_ok) {
            struct rlimit lim = m_prev;
            lim.rlim_cur = bytes;
            m_ok = ::setrlimit(RLIMIT_FSIZE, &lim) == 0;
        }
    }
    ~ScopedFileSizeLimit() {
        if (m_ok) ::setrlimit(RLIMIT_FSIZE, &m_prev);
        std::signal(SIGXFSZ, m_prevHandler);
    }
    ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
    ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;
    bool ok() const { return m_ok; }

private:
    struct rlimit m_prev {};
    void (*m_prevHandler)(int) = nullptr;
    bool m_ok = false;
};

} // namespace clavora::test
