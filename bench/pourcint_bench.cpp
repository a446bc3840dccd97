// CALC_POURCINT on a generated group of 10 000 entities and 30 000 holdings (three holders per
// entity, the mother included, cross-holdings everywhere): the solve alone, and the whole call
// from the holdings file to the output file.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

#include "base/unicode.h"
#include "company/detail/ownership.h"

using namespace orv;

namespace {

constexpr int entities = 10000;

std::string name_of(int k) {
    char text[16];
    std::snprintf(text, sizeof text, "E%05d", k);
    return text;
}

// "group": the shape of a real group, a tree of majority holdings (each entity held 50 to 90 % by
// its parent) with two minority holdings per entity from entities near its parent (siblings,
// cousins, sometimes its own subsidiaries: cross-holdings) and three subsidiaries holding shares
// of the mother. "random": every holder drawn from the whole group, the worst case, where one
// cycle runs through nearly every entity.
std::string generated_holdings(bool random_holders) {
    std::mt19937 rng(42);
    std::uniform_int_distribution<int> anywhere(1, entities - 1);
    std::uniform_real_distribution<double> majority(0.5, 0.9), minority(0.01, 0.05),
        any_share(0.01, 0.3);
    std::string text;
    auto line = [&](int holder, int held, double fraction) {
        char value[32];
        std::snprintf(value, sizeof value, "%.4f", fraction);
        text += name_of(holder) + ";" + name_of(held) + ";" + value + "\n";
    };
    for (int held = 0; held < entities; ++held) {
        for (int h = 0; h < 3; ++h) {
            if (random_holders) {
                int holder = anywhere(rng);
                if (holder == held) holder = (holder + 1) % entities;
                line(holder, held, any_share(rng));
            } else if (held == 0) {
                line(anywhere(rng), 0, minority(rng));
            } else if (h == 0) {
                line((held - 1) / 3, held, majority(rng));
            } else {
                const int parent = (held - 1) / 3;
                std::uniform_int_distribution<int> near(std::max(0, parent - 20),
                                                        std::min(entities - 1, parent + 20));
                int holder = near(rng);
                if (holder == held || holder == parent) holder = (holder + 1) % entities;
                line(holder, held, minority(rng));
            }
        }
    }
    return text;
}

void BM_interests_solve(benchmark::State& state) {
    const HoldingsRead read = read_holdings(generated_holdings(state.range(0) == 1), U"groupe.TXT");
    if (read.failure) state.SkipWithError("lecture");
    for (auto _ : state) {
        InterestsResult r = compute_interests(read.holdings, U"E00000");
        if (r.failure) state.SkipWithError(to_utf8(*r.failure).c_str());
        benchmark::DoNotOptimize(r.rows.data());
    }
    state.counters["holdings"] = double(read.holdings.size());
}
// Argument 0: the group's shape; 1: random holders (worst case).
BENCHMARK(BM_interests_solve)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly();

void BM_calc_pourcint_file_to_file(benchmark::State& state) {
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / "orvane-pourcint-bench";
    std::filesystem::create_directories(root / "Exports");
    std::ofstream(root / "groupe.TXT", std::ios::binary) << generated_holdings(false);
    for (auto _ : state) {
        std::optional<Text> failure =
            calc_pourcint("groupe.TXT", U"E00000", "Exports/interets.TXT", root);
        if (failure) state.SkipWithError(to_utf8(*failure).c_str());
    }
    std::filesystem::remove_all(root);
}
BENCHMARK(BM_calc_pourcint_file_to_file)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly();

} // namespace
