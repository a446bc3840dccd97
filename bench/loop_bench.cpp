// Turns per second of BOUCLE_COMPTEUR: every turn reads the counter back from its text,
// evaluates the formula through the whole sequence evaluator and writes the exact number form.
#include <benchmark/benchmark.h>

#include "support/evaluator.h"

namespace {

void run_loop(benchmark::State& state, const orv::Text& loop, double turns) {
    orv::Evaluator e;
    for (auto _ : state) {
        e.variables = orv::VariableMap{};
        auto r = e.eval(loop);
        if (r.error) state.SkipWithError("the loop failed");
        benchmark::DoNotOptimize(r);
        e.frontend.shown.clear();
    }
    state.counters["turns/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * turns,
                                                   benchmark::Counter::kIsRate);
}

void BM_HundredThousandWholeTurns(benchmark::State& state) {
    run_loop(state, U"BOUCLE_COMPTEUR[I;1;100000;1;(I*3+1)/2-I\\7]", 100000);
}
BENCHMARK(BM_HundredThousandWholeTurns)->Unit(benchmark::kMillisecond);

// A step of 0,1: the counter's text is a 50-digit exact expansion from the second turn on.
void BM_HundredThousandDecimalTurns(benchmark::State& state) {
    run_loop(state, U"BOUCLE_COMPTEUR[I;0;9999,9;0,1;(I*3+1)/2-I\\7]", 100000);
}
BENCHMARK(BM_HundredThousandDecimalTurns)->Unit(benchmark::kMillisecond);

// The turn cap's case: every turn calls a user function, whose formula is read from the
// constants file's map and has its parameter replaced by the counter's text.
void BM_HundredThousandUserFunctionTurns(benchmark::State& state) {
    orv::Evaluator e;
    e.functions.set(U"Suivant", orv::UserFunction{{U"x"}, U"(x*3+1)/2-x\\7"});
    for (auto _ : state) {
        e.variables = orv::VariableMap{};
        auto r = e.eval(U"BOUCLE_COMPTEUR[I;1;100000;1;Suivant[I]]");
        if (r.error) state.SkipWithError("the loop failed");
        benchmark::DoNotOptimize(r);
        e.frontend.shown.clear();
    }
    state.counters["turns/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * 1e5,
                                                   benchmark::Counter::kIsRate);
}
BENCHMARK(BM_HundredThousandUserFunctionTurns)->Unit(benchmark::kMillisecond);

} // namespace
