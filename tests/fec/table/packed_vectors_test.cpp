// The compact column stores give back exactly what they were given, whatever width or multiple
// they chose, including the values they have to keep aside.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "fec/packed_vectors.h"

namespace orv {
namespace {

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

std::vector<double> tricky_numbers() {
    const double inf = std::numeric_limits<double>::infinity();
    double other_nan = std::nan("7"); // a NaN whose bits differ from the column's first
    return {0.0,   -0.0, 1234.56, -1234.56, 0.1 + 0.2, -1.28, -1.27, 1e-5,        1e17,
            1e300, inf,  -inf,    NAN,      other_nan, -NAN,  0.055, 21474836.47, 0.01};
}

TEST(PackedVectors, NumbersComeBackBitForBit) {
    const std::vector<double> values = tricky_numbers();
    // Built at once (the multiple chosen from the values) and one value at a time.
    NumberVector bulk = NumberVector::of(values);
    NumberVector pushed;
    for (double d : values) pushed.push(d);
    for (size_t i = 0; i < values.size(); ++i) {
        EXPECT_TRUE(same_bits(bulk.get(i), values[i])) << i << " " << values[i];
        EXPECT_TRUE(same_bits(pushed.get(i), values[i])) << i << " " << values[i];
    }
}

TEST(PackedVectors, MultipleFollowsTheValues) {
    // Amounts in cents take 4 bytes; rates with four decimals 2; whole values 1.
    struct Case {
        std::vector<double> values;
        size_t bytes_per_value;
    };
    const Case cases[] = {
        {{1234.56, -99999.99, 0.0, 250000.01}, 4},
        {{0.2, 0.055, 0.021, 0.1}, 2},
        {{0.0, 1.0, -3.0, 100.0}, 1},
    };
    for (const Case& c : cases) {
        std::vector<double> many;
        for (int k = 0; k < 1000; ++k) many.insert(many.end(), c.values.begin(), c.values.end());
        NumberVector v = NumberVector::of(many);
        v.shrink();
        EXPECT_EQ(v.memory_bytes(), many.size() * c.bytes_per_value) << c.values[0];
        for (size_t i = 0; i < many.size(); ++i) ASSERT_TRUE(same_bits(v.get(i), many[i]));
    }
}

TEST(PackedVectors, TruncateAndResizeKeepTheRest) {
    NumberVector v;
    for (double d : {1.5, 1e300, 2.25, double(NAN), 3.0}) v.push(d);
    v.truncate(2);
    v.resize(4);
    v.push(1e300);
    const std::vector<double> expected = {1.5, 1e300, 0.0, 0.0, 1e300};
    ASSERT_EQ(v.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_TRUE(same_bits(v.get(i), expected[i])) << i;
}

TEST(PackedVectors, WholesWidenWithoutLosingEarlierValues) {
    const std::vector<int64_t> values = {0,     -1,        127,       -128,      128,       -32769,
                                         70000, INT32_MAX, INT32_MIN, INT64_MAX, INT64_MIN, 999999};
    IntVector pushed;
    for (int64_t v : values) pushed.push(v);
    IntVector bulk = IntVector::of(values);
    IntVector set;
    set.resize(values.size());
    for (size_t i = values.size(); i-- > 0;) set.set(i, values[i]);
    for (size_t i = 0; i < values.size(); ++i) {
        EXPECT_EQ(pushed[i], values[i]) << i;
        EXPECT_EQ(bulk[i], values[i]) << i;
        EXPECT_EQ(set[i], values[i]) << i;
    }
}

TEST(PackedVectors, CodesTakeTheWidthOfTheLargest) {
    struct Case {
        uint32_t largest;
        size_t bytes_per_code;
    };
    const Case cases[] = {{0, 0},     {255, 1},      {256, 2},
                          {65536, 3}, {1u << 24, 4}, {UINT32_MAX - 1, 4}};
    for (const Case& c : cases) {
        CodeVector codes;
        const std::vector<uint32_t> values = {0, c.largest / 2, c.largest, 0};
        for (uint32_t v : values) codes.push(v);
        codes.shrink();
        EXPECT_EQ(codes.memory_bytes(), values.size() * c.bytes_per_code) << c.largest;
        for (size_t i = 0; i < values.size(); ++i) EXPECT_EQ(codes.get(i), values[i]) << c.largest;
        CodeVector bulk;
        bulk.push_all(values.data(), values.size());
        codes.set(3, c.largest);
        for (size_t i = 0; i < values.size(); ++i) EXPECT_EQ(bulk.get(i), values[i]) << c.largest;
        EXPECT_EQ(codes.get(3), c.largest);
    }
}

// The loader stores each code plus one, 0 for a missing cell, and widens as it goes; the
// finished column gets the codes back, the missing cells as a mask, on the width they need.
// 130 codes up to 300, missing at the ends of the mask's words.
std::vector<uint32_t> blocks_of_lines() {
    std::vector<uint32_t> v;
    for (uint32_t i = 0; i < 130; ++i)
        v.push_back(i == 0 || i == 63 || i == 64 || i == 129 ? 0 : 1 + i * 7 % 300);
    return v;
}

TEST(PackedVectors, ShiftedCodesGiveBackCodesAndMissingCells) {
    struct Case {
        std::vector<uint32_t> shifted; // as stored while reading
        size_t bytes_per_code;         // once given back
    };
    const Case cases[] = {
        {{}, 0},
        {{0, 0, 0}, 0},                        // nothing but missing cells
        {{1, 0, 1, 1}, 0},                     // one text: every code is 0
        {{2, 1, 0, 256}, 1},                   // 256 texts fit one byte once shifted back
        {{257, 0, 1}, 2},                      // 257 do not
        {{65537, 0, 70000, 3}, 3},             // three bytes, kept in place
        {{1u << 24, 1, 0, (1u << 24) + 1}, 4}, // the widest
        {blocks_of_lines(), 2},                // missing cells on both sides of 64-line words
    };
    for (const Case& c : cases)
        for (bool bound_given : {false, true}) {
            CodeVector codes;
            // Reserved as the loader reserves, so that widening keeps the room.
            codes.reserve(c.shifted.size() + 100);
            for (uint32_t v : c.shifted) codes.push(v);
            std::vector<uint64_t> missing;
            if (bound_given)
                codes.take_missing(
                    missing,
                    c.shifted.empty() ? 0 : *std::max_element(c.shifted.begin(), c.shifted.end()));
            else
                codes.take_missing(missing);
            ASSERT_EQ(codes.size(), c.shifted.size());
            EXPECT_EQ(codes.memory_bytes(), c.shifted.size() * c.bytes_per_code)
                << c.shifted.size();
            const bool any_missing =
                std::find(c.shifted.begin(), c.shifted.end(), 0u) != c.shifted.end();
            EXPECT_EQ(missing.empty(), !any_missing);
            for (size_t i = 0; i < c.shifted.size(); ++i) {
                const bool is_missing = !missing.empty() && (missing[i >> 6] >> (i & 63) & 1);
                EXPECT_EQ(is_missing, c.shifted[i] == 0) << i;
                EXPECT_EQ(codes.get(i), c.shifted[i] == 0 ? 0 : c.shifted[i] - 1) << i;
            }
        }
}

} // namespace
} // namespace orv
