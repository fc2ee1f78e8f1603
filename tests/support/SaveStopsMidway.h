// A database save whose write stops midway, as on a full disk: the first write call writes half
// of its first piece, every later call fails with ENOSPC. While it lives it counts the calls.
#pragma once

#include "database/MiniDBInternal.h"

#include <algorithm>
#include <cerrno>
#include <sys/uio.h>

namespace clavora::test {

class ScopedSaveStoppingMidway {
public:
    ScopedSaveStoppingMidway() {
        m_before = minidb_detail::setSaveWritev([this](int fd, const iovec* pieces, int) -> ssize_t {
            if (++calls > 1) {
                errno = ENOSPC;
                return -1;
            }
            iovec half = pieces[0];
            half.iov_len = std::max<size_t>(1, half.iov_len / 2);
            return ::writev(fd, &half, 1);
        });
    }
    ~ScopedSaveStoppingMidway() { minidb_detail::setSaveWritev(std::move(m_before)); }
    ScopedSaveStoppingMidway(const ScopedSaveStoppingMidway&) = delete;
    ScopedSaveStoppingMidway& operator=(const ScopedSaveStoppingMidway&) = delete;

    int calls = 0;

private:
    minidb_detail::TSaveWritev m_before;
};

} // namespace clavora::test
