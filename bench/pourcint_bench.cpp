// CALC_POURCINT on a generated group of 10 000 entities and 30 000 holdings (three holders per
// entity, the mother included, cross-holdings everywhere): the solve alone, and the whole call
// from the holdings file to the output file.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

#include "company/ownership.h"
#include "engine/unicode.h"

using namespace orv;

namespace {

constexpr int entities = 10000;

std::string name_of(int k) {
    char text[16];
    std::snprintf(text, sizeof text, "E%05d", k);
    return text;
}

std::string generated_holdings() {
    std::mt19937 rng(42);
    std::uniform_int_distribution<int> pick(0, entities - 1);
    std::uniform_real_distribution<double> share(0.01, 0.3);
    std::string text;
    for (int held = 0; held < entities; ++held) {
        for (int h = 0; h < 3; ++h) {
            int holder = pick(rng);
            if (holder == held) holder = (holder + 1) % entities;
            char fraction[32];
            std::snprintf(fraction, sizeof fraction, "%.4f", share(rng));
            text += name_of(holder) + ";" + name_of(held) + ";" + fraction + "\n";
        }
    }
    return text;
}

void BM_interests_solve(benchmark::State& state) {
    const HoldingsRead read = read_holdings(generated_holdings(), U"groupe.TXT");
    if (read.failure) state.SkipWithError("lecture");
    for (auto _ : state) {
        InterestsResult r = compute_interests(read.holdings, U"E00000");
        if (r.failure) state.SkipWithError(to_utf8(*r.failure).c_str());
        benchmark::DoNotOptimize(r.rows.data());
    }
    state.counters["holdings"] = double(read.holdings.size());
}
BENCHMARK(BM_interests_solve)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();

void BM_calc_pourcint_file_to_file(benchmark::State& state) {
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / "orvane-pourcint-bench";
    std::filesystem::create_directories(root / "Exports");
    std::ofstream(root / "groupe.TXT", std::ios::binary) << generated_holdings();
    for (auto _ : state) {
        std::optional<Text> failure =
            calc_pourcint("groupe.TXT", U"E00000", "Exports/interets.TXT", root);
        if (failure) state.SkipWithError(to_utf8(*failure).c_str());
    }
    std::filesystem::remove_all(root);
}
BENCHMARK(BM_calc_pourcint_file_to_file)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly();

} // namespace
