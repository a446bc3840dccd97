#include <gtest/gtest.h>

#include "base/invariant.h"

// The checked build keeps NDEBUG undefined so that a broken invariant stops the tests and the
// fuzzers where it happens; the release build compiles the checks out.
#ifdef NDEBUG
TEST(InvariantDeathTest, BrokenInvariantStopsTheProgram) {
    GTEST_SKIP() << "NDEBUG defined: ORV_ASSERT checks nothing in this build";
}
#else
TEST(InvariantDeathTest, BrokenInvariantStopsTheProgram) {
    const std::size_t dictionary_size = 3;
    const std::size_t code = 3;
    EXPECT_DEATH(ORV_ASSERT(code < dictionary_size),
                 "invariant_test\\.cpp:[0-9]+: invariant broken: code < dictionary_size");
}
#endif

TEST(Invariant, HoldingInvariantLetsTheProgramGoOn) {
    const std::size_t dictionary_size = 3;
    const std::size_t code = 2;
    ORV_ASSERT(code < dictionary_size);
    SUCCEED();
}
