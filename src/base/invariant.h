#pragma once

// Checks of our own invariants (a dictionary code inside its dictionary, a bracket's partner, a
// column number the virtual table declared). A broken one is a bug of ours, never a fault of the
// user's input, so it stops the program where it happened. They are active wherever NDEBUG is not
// defined (the sanitizer build, Debug builds) and cost nothing in the release build, so they must
// never stand in for a check that the user's input needs.

#include <cstdio>
#include <cstdlib>

namespace orv::detail {
[[noreturn]] inline void invariant_broken(const char* condition, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: invariant broken: %s\n", file, line, condition);
    std::abort();
}
} // namespace orv::detail

#ifdef NDEBUG
// sizeof keeps the condition's names used without evaluating anything.
#define ORV_ASSERT(condition) static_cast<void>(sizeof(static_cast<bool>(condition)))
#else
#define ORV_ASSERT(condition)                                                                      \
    ((condition) ? static_cast<void>(0)                                                            \
                 : ::orv::detail::invariant_broken(#condition, __FILE__, __LINE__))
#endif
