// Loading a FEC through fec_charger, processed text file and workbook included, as FEC_CHARGER
// does. The file comes from ORVANE_FEC_BENCH_FILE; the working directory must hold "Exports"
// (bench/fec_vs_pandas.sh prepares both and compares with the pandas reference).

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>

#include "base/unicode.h"
#include "fec/fec_store.h"
#include "fec/load/fec_loader.h"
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
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        state.counters["pic_Mio"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
        // Exact figures for the scripts (the counters above are rounded for display).
        std::fprintf(stderr, "mesure lignes=%zu octets_par_ligne=%.2f table_Mio=%.1f pic_Kio=%ld\n",
                     table.rows(),
                     static_cast<double>(table.memory_bytes()) / static_cast<double>(table.rows()),
                     orv::mesure_memoire(e.session.fec).second, usage.ru_maxrss);
        // Where the table's bytes go, column by column, when asked.
        if (std::getenv("ORVANE_FEC_BENCH_COLUMNS"))
            for (const orv::Column& c : table.columns())
                std::fprintf(stderr, "%-24s %6.2f octets par ligne\n", c.name().c_str(),
                             static_cast<double>(c.memory_bytes()) /
                                 static_cast<double>(table.rows()));
    }
}
BENCHMARK(BM_FecCharger)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
