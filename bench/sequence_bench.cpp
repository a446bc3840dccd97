// Sequences per second through the whole sequence evaluator (scan, rewriting, arithmetic).
#include <benchmark/benchmark.h>

#include "../tests/support/scripted_frontend.h"
#include "engine/sequence.h"

namespace {

void BM_TenThousandSequences(benchmark::State& state) {
    orv::Text text;
    for (int k = 0; k < 10000; ++k) text += U"(1234,5*3+TVA)/7\\2:";
    orv::Session session;
    orv::ScriptedFrontend frontend;
    orv::VariableMap variables;
    variables.set(U"TVA", 0.2);
    orv::FunctionMap functions;
    for (auto _ : state) {
        orv::Context ctx = context();
        auto r = orv::evaluate_expression(ctx, text, variables, functions);
        benchmark::DoNotOptimize(r);
    }
    state.SetItemsProcessed(state.iterations() * 10000);
    state.counters["sequences/s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * 10000, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TenThousandSequences)->Unit(benchmark::kMillisecond);

} // namespace
