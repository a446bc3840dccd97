// FEC_SQL_EXPORT, FEC_EXPORT_E258_CAISSE_SLDQUOTID and FEC_RENUMECR on one generated FEC (the
// file in ORVANE_FEC_BENCH_FILE, loaded once through fec_charger; the working directory must hold
// "Exports" and "Données ORV", as bench/fec_sql_vs_copy.sh prepares them). Each SQL query runs
// through the virtual table and through the plain copy that a per-call database would make.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "base/unicode.h"
#include "fec/export/table_text.h"
#include "fec/fec_store.h"
#include "fec/load/fec_loader.h"
#include "fec/renum/fec_cash.h"
#include "fec/renum/fec_renum.h"
#include "fec/sql/fec_sql.h"
#include "support/evaluator.h"

namespace {

const char* bench_file() { return std::getenv("ORVANE_FEC_BENCH_FILE"); }

// Loaded once for every benchmark of this program.
orv::Session& loaded_session() {
    static std::unique_ptr<orv::Evaluator> e;
    if (!e) {
        e = std::make_unique<orv::Evaluator>();
        orv::Context ctx = e->context();
        orv::fec_charger(e->session.fec, ctx, orv::from_utf8(bench_file()), orv::Text(U"\"v1\""));
    }
    return e->session;
}

orv::EvalResult no_marks(std::u32string_view) { return {orv::Value(orv::Text()), 0, true}; }

void run_sql(benchmark::State& state, const char* query, orv::SqlSource source) {
    if (!bench_file()) {
        state.SkipWithError("ORVANE_FEC_BENCH_FILE n'est pas défini");
        return;
    }
    const orv::FecTable& table = orv::multifec_of(loaded_session().fec);
    for (auto _ : state) {
        orv::SqlExportOutcome r = orv::fec_sql_export(table, orv::from_utf8(query),
                                                      "Exports/sql_bench.TXT", no_marks, source);
        if (!r.ok) {
            state.SkipWithError(orv::to_utf8(r.message).c_str());
            return;
        }
    }
    state.counters["lignes"] = static_cast<double>(table.rows());
}

// One account on one day: the generated file's busiest bank account at a date of its year.
constexpr const char* selective_query =
    "\"SELECT * FROM fec WHERE CompteNum = '51200000' AND EcritureDateComptable = '15/01/2023'\"";
constexpr const char* group_by_query =
    "\"SELECT CompteNum, COUNT(*), SUM(Débit), SUM(Crédit), SUM(Solde) FROM fec GROUP BY "
    "CompteNum\"";

void BM_SqlSelective_VirtualTable(benchmark::State& s) {
    run_sql(s, selective_query, orv::SqlSource::virtual_table);
}
void BM_SqlSelective_PlainCopy(benchmark::State& s) {
    run_sql(s, selective_query, orv::SqlSource::plain_copy);
}
void BM_SqlGroupBy_VirtualTable(benchmark::State& s) {
    run_sql(s, group_by_query, orv::SqlSource::virtual_table);
}
void BM_SqlGroupBy_PlainCopy(benchmark::State& s) {
    run_sql(s, group_by_query, orv::SqlSource::plain_copy);
}

// Every query of the file in ORVANE_FEC_SQL_QUERIES (one a line, written as FEC_SQL_EXPORT takes
// it, double quotes included), its result written to Exports/sql_query_<line>.TXT: the results of
// two builds can then be compared byte for byte.
void BM_SqlQueryFile(benchmark::State& state) {
    const char* list = std::getenv("ORVANE_FEC_SQL_QUERIES");
    if (!bench_file() || !list) {
        state.SkipWithError("ORVANE_FEC_BENCH_FILE ou ORVANE_FEC_SQL_QUERIES n'est pas défini");
        return;
    }
    std::vector<std::string> queries;
    std::ifstream in(list);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) queries.push_back(line);
    const orv::FecTable& table = orv::multifec_of(loaded_session().fec);
    for (auto _ : state) {
        for (size_t k = 0; k < queries.size(); ++k) {
            const std::string out = "Exports/sql_query_" + std::to_string(k + 1) + ".TXT";
            orv::SqlExportOutcome r = orv::fec_sql_export(table, orv::from_utf8(queries[k]), out,
                                                          no_marks, orv::SqlSource::virtual_table);
            if (!r.ok) std::ofstream(out) << orv::to_utf8(r.message) << "\n";
        }
    }
    state.counters["requêtes"] = static_cast<double>(queries.size());
}

void BM_CaisseSoldesQuotidiens(benchmark::State& state) {
    if (!bench_file()) {
        state.SkipWithError("ORVANE_FEC_BENCH_FILE n'est pas défini");
        return;
    }
    const orv::FecTable& table = orv::multifec_of(loaded_session().fec);
    for (auto _ : state) {
        orv::CashBalances b = orv::soldes_quotidiens_caisse(table);
        orv::TableTextOptions options;
        options.latin1 = false;
        orv::export_table_text(*b.rows, nullptr, "Exports/caisse_bench.TXT", options);
        state.counters["soldes"] = static_cast<double>(b.rows->rows());
    }
}

void BM_RenumEcr(benchmark::State& state) {
    if (!bench_file()) {
        state.SkipWithError("ORVANE_FEC_BENCH_FILE n'est pas défini");
        return;
    }
    for (auto _ : state) {
        orv::RenumFailure failure;
        if (!orv::RENUM_FEC_ouvrir_fichier(std::filesystem::current_path(), bench_file(),
                                           failure)) {
            state.SkipWithError(failure.reason.c_str());
            return;
        }
    }
}

BENCHMARK(BM_SqlSelective_VirtualTable)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_SqlSelective_PlainCopy)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SqlGroupBy_VirtualTable)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SqlGroupBy_PlainCopy)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SqlQueryFile)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CaisseSoldesQuotidiens)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RenumEcr)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
