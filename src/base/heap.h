#pragma once

// The allocator's settings for work that builds hundreds of megabytes of temporaries (a FEC
// load): the C library's own calls, which a port to another system replaces here.

namespace orv {

// Grows the heap once and keeps large freed blocks in it, so that the next temporaries reuse
// pages already faulted in.
void prepare_heap_for_large_work();
// Hands the heap's free pages back to the system.
void give_back_free_heap();

} // namespace orv
