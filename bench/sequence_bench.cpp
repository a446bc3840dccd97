// Sequences per second through the whole sequence evaluator (scan, rewriting, arithmetic).
#include <benchmark/benchmark.h>

#include "support/evaluator.h"

namespace {

void BM_TenThousandSequences(benchmark::State& state) {
    orv::Text text;
    // Each copy ends with ":", the separator between sequences; the text is built once, before
    // timing.
    for (int k = 0; k < 10000; ++k) text += U"(1234,5*3+TVA)/7\\2:";
    // One evaluator serves all the iterations, so TVA is set only once.
    orv::Evaluator e;
    e.variables.set(U"TVA", 0.2);
    for (auto _ : state) {
        auto r = e.eval(text);
        benchmark::DoNotOptimize(r);
    }
    // Totals over the whole run: 5 iterations count as 50 000 sequences, which kIsRate then
    // divides by the elapsed time.
    state.SetItemsProcessed(state.iterations() * 10000);
    state.counters["sequences/s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * 10000, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TenThousandSequences)->Unit(benchmark::kMillisecond);

} // namespace
