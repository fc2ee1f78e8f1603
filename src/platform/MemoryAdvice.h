#pragma once
// Hints about large buffers. A buffer that is filled at once (a file read whole) costs one
// page fault per 4 KiB page when it is first touched; backed by huge pages it costs one per
// 2 MiB, which matters most on virtual machines, where a fault is expensive.
#include <QByteArray>

#include <cstddef>

namespace clavora::platform {

// Asks the system to back the whole 2 MiB pages inside [data, data + size) with huge pages
// when they are first touched. A hint only: nothing happens for a smaller range, where the
// system declines it, or for pages already touched.
void adviseHugePages(void* data, std::size_t size);

// An uninitialised buffer of size bytes (its terminating zero set) with the huge page hint
// given for its storage. Throws std::bad_alloc as QByteArray does.
QByteArray uninitializedBuffer(qsizetype size);

// Gives memory the program freed back to the system where the allocator keeps it otherwise
// (after a large list was dropped). Nothing where the allocator offers no such call.
void returnFreedMemory();

// While one lives (on the interface thread), freeing millions of small blocks one after the
// other (a long document's layout let go) takes about half the time: each block is merged with
// its free neighbours as it is freed, while they are still in the processor's cache, instead of
// being collected in the allocator's quick lists and merged later in rounds that reach every
// one of them again. At its end the allocator keeps its standard behaviour; what was freed goes
// back to the system at the next returnFreedMemory().
class ScopedBulkFree {
public:
    ScopedBulkFree();
    ~ScopedBulkFree();
    ScopedBulkFree(const ScopedBulkFree&) = delete;
    ScopedBulkFree& operator=(const ScopedBulkFree&) = delete;
};

// While one lives (on the interface thread), blocks of up to 64 MiB come from the program's heap
// and freed memory stays there up to 128 MiB, instead of every large block being mapped from the
// system and handed back when freed: the PDF writer takes and frees two 16 MiB buffers for every
// page, whose memory would otherwise be faulted in anew page after page. At its end the
// allocator keeps its standard thresholds (fixed from then on) and the memory freed goes back.
class ScopedLargeBlockReuse {
public:
    ScopedLargeBlockReuse();
    ~ScopedLargeBlockReuse();
    ScopedLargeBlockReuse(const ScopedLargeBlockReuse&) = delete;
    ScopedLargeBlockReuse& operator=(const ScopedLargeBlockReuse&) = delete;
};

} // namespace clavora::platform
