#pragma once

// How much of the thread's stack deep evaluation may still use, so that nesting ends with a message
// instead of a crash.
namespace orv {

// The lowest stack address that deep work started from here may reach, keeping `reserve` bytes
// below it for the deepest leaf (a built-in's library, the arithmetic parser). Null when the
// thread's stack cannot be known: callers then rely on their counts alone.
const char* stack_floor_below_here(unsigned long reserve);

// True while the caller's frame is still above `floor` (stacks grow down on every platform the
// program runs on).
inline bool stack_above(const char* floor) {
    return !floor || static_cast<const char*>(__builtin_frame_address(0)) > floor;
}

} // namespace orv
