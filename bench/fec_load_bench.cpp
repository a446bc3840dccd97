// Loading a FEC through fec_charger, processed text file and workbook included, as FEC_CHARGER
// does. The file comes from ORVANE_FEC_BENCH_FILE; the working directory must hold "Exports"
// (bench/fec_vs_pandas.sh prepares both and compares with the pandas reference).

#include <benchmark/benchmark.h>

#include <cstdlib>

#include "base/unicode.h"
#include "fec/fec_loader.h"
#include "fec/fec_store.h"
#include "support/evaluator.h"

namespace {

void BM_FecCharger(benchmark::State& state) {
    const char* file = std::getenv("ORVANE_FEC_BENCH_FILE");
    if (!file) {
        state.SkipWithError("ORVANE_FEC_BENCH_FILE n'est pas défini");
        return;
    }
    for (auto _ : state) {
        orv::Evaluator e;
        orv::Context ctx = e.context();
        orv::CallResult r =
            orv::fec_charger(e.session.fec, ctx, orv::from_utf8(file), orv::Text(U"\"v1\""));
        if (r.error) {
            state.SkipWithError(orv::to_utf8(std::get<orv::Text>(r.value)).c_str());
            return;
        }
        const orv::FecTable& table = orv::multifec_of(e.session.fec);
        state.counters["lignes"] = static_cast<double>(table.rows());
        state.counters["octets_par_ligne"] =
            static_cast<double>(table.memory_bytes()) / static_cast<double>(table.rows());
        state.counters["table_Mio"] = orv::mesure_memoire(e.session.fec).second;
    }
}
BENCHMARK(BM_FecCharger)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
