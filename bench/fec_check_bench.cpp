// FEC_CONTROLER on one file, its list and workbook included, as the user calls it. The file comes
// from ORVANE_FEC_BENCH_FILE; the working directory must hold "Exports" (bench/fec_check.sh
// prepares both and compares the counts with the pandas version of the rules).

#include <benchmark/benchmark.h>

#include <cstdlib>

#include "base/unicode.h"
#include "engine/text_form.h"
#include "support/evaluator.h"

namespace {

void BM_FecControler(benchmark::State& state) {
    const char* file = std::getenv("ORVANE_FEC_BENCH_FILE");
    if (!file) {
        state.SkipWithError("ORVANE_FEC_BENCH_FILE n'est pas défini");
        return;
    }
    for (auto _ : state) {
        orv::Evaluator e;
        orv::EvalResult r = e.eval(orv::from_utf8("FEC_CONTROLER[\"" + std::string(file) + "\"]"));
        if (r.error) {
            state.SkipWithError(orv::text_form_utf8(r.value).c_str());
            return;
        }
    }
}
BENCHMARK(BM_FecControler)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
