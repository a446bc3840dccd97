#include "base/heap.h"

#include <cstdlib>
#include <vector>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace orv {

// A load builds a few hundred megabytes out of large temporaries. Handing each one back to the
// system, as the allocator does by default for large blocks, makes the next one fault in fresh
// zeroed pages again; kept in the heap, they are reused as they are. The heap is grown once up
// front. No huge pages on it: a 2 MB page is resident as soon as one byte of it is written, and
// the partly filled ends of the load's columns then cost more memory than the faults they save.
// `give_back_free_heap` gives the free part back after each step.
#if defined(__SANITIZE_ADDRESS__)
#define ORV_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORV_ADDRESS_SANITIZER 1
#endif
#endif

void prepare_heap_for_large_work() {
#ifdef ORV_ADDRESS_SANITIZER
    // The sanitizer's allocator ignores these settings, and would only fill the blocks.
    return;
#endif
    constexpr size_t block_bytes = size_t(16) << 20, heap_bytes = size_t(512) << 20;
#ifdef __GLIBC__
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_TOP_PAD, 64 << 20);
#endif
    std::vector<void*> blocks;
    blocks.reserve(heap_bytes / block_bytes);
    for (size_t got = 0; got < heap_bytes; got += block_bytes)
        if (void* b = std::malloc(block_bytes)) blocks.push_back(b);
    for (void* b : blocks) std::free(b);
}

void give_back_free_heap() {
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

} // namespace orv
