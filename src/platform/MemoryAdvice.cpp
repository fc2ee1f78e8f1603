#include "platform/MemoryAdvice.h"

#include <cstdint>

#include <sys/mman.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace clavora::platform {

namespace {
constexpr std::uintptr_t kHugePage = std::uintptr_t(2) << 20;
} // namespace

void adviseHugePages(void* data, std::size_t size) {
#ifdef MADV_HUGEPAGE
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    if (!data || size < kHugePage || begin > UINTPTR_MAX - size) return;
    const std::uintptr_t first = (begin + kHugePage - 1) & ~(kHugePage - 1);
    const std::uintptr_t last = (begin + size) & ~(kHugePage - 1);
    if (last <= first) return;
    // Refusals (no huge page support, a kernel without the advice) change nothing.
    (void)::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
    (void)data;
    (void)size;
#endif
}

QByteArray uninitializedBuffer(qsizetype size) {
    QByteArray buffer(size, Qt::Uninitialized);
    adviseHugePages(buffer.data(), static_cast<std::size_t>(buffer.size()));
    return buffer;
}

void returnFreedMemory() {
#if defined(__GLIBC__)
    (void)::malloc_trim(0);
#endif
}

namespace {
int g_largeBlockReuse = 0; // nesting depth
} // namespace

ScopedLargeBlockReuse::ScopedLargeBlockReuse() {
#if defined(__GLIBC__)
    if (g_largeBlockReuse++ > 0) return;
    (void)::mallopt(M_MMAP_THRESHOLD, 64 * 1024 * 1024);
    (void)::mallopt(M_TRIM_THRESHOLD, 128 * 1024 * 1024);
#endif
}

ScopedLargeBlockReuse::~ScopedLargeBlockReuse() {
#if defined(__GLIBC__)
    if (--g_largeBlockReuse > 0) return;
    // The allocator's documented defaults.
    (void)::mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    (void)::mallopt(M_TRIM_THRESHOLD, 128 * 1024);
    (void)::malloc_trim(0);
#endif
}

namespace {
int g_bulkFree = 0; // nesting depth
} // namespace

ScopedBulkFree::ScopedBulkFree() {
#if defined(__GLIBC__)
    if (g_bulkFree++ > 0) return;
    // No quick lists: every small block is merged at its free.
    (void)::mallopt(M_MXFAST, 0);
#endif
}

ScopedBulkFree::~ScopedBulkFree() {
#if defined(__GLIBC__)
    if (--g_bulkFree > 0) return;
    // The allocator's documented default.
    (void)::mallopt(M_MXFAST, 64 * static_cast<int>(sizeof(std::size_t)) / 4);
#endif
}

} // namespace clavora::platform
