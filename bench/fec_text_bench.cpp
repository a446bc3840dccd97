// The processed text file alone: a FEC is read and derived once, then its table is written as
// FEC_CHARGER writes it, and as the other exports write a table (UTF-8, ";", every other line).
// The file comes from ORVANE_FEC_BENCH_FILE; the working directory must hold "Exports" and
// "Données ORV/FEC_JOURNAUX.ORV" (as for fec_load_bench). The files are written into
// ORVANE_TEXT_BENCH_OUT (default "Exports"), so that two builds' outputs can be compared.
// FEC_CHARGER writes its file once per process: `--benchmark_min_time=0.01` measures that one
// cold writing alone; repetitions measure the warm ones. ORVANE_TEXT_BENCH_COLUMNS=1 describes
// the columns met.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sys/resource.h>

#include "base/unicode.h"
#include "base/workspace_paths.h"
#include "fec/export/table_text.h"
#include "fec/load/fec_loader.h"
#include "support/evaluator.h"

namespace {

const orv::PreparedFec* prepared(benchmark::State& state) {
    static std::unique_ptr<orv::PreparedFec> fec;
    static std::string error;
    if (!fec && error.empty()) {
        const char* file = std::getenv("ORVANE_FEC_BENCH_FILE");
        if (!file) {
            error = "ORVANE_FEC_BENCH_FILE n'est pas défini";
        } else {
            orv::Evaluator e;
            orv::Context ctx = e.context();
            orv::PrepareOutcome p =
                orv::prepare_fec(ctx.workspace, orv::from_utf8(file), orv::Text(U"\"v1\""),
                                 ctx.workspace.at(orv::data_file(orv::NomFichier_FEC_JOURNAUX)));
            if (p.fec)
                fec = std::make_unique<orv::PreparedFec>(std::move(*p.fec));
            else
                error = orv::to_utf8(p.error);
        }
    }
    if (!fec) {
        state.SkipWithError(error.c_str());
        return nullptr;
    }
    // What the writing meets, column by column, when asked.
    static bool described = false;
    if (std::getenv("ORVANE_TEXT_BENCH_COLUMNS") && !described) {
        described = true;
        for (const orv::Column& c : fec->lines.columns()) {
            size_t missing = 0;
            for (size_t row = 0; row < c.size(); ++row) missing += c.is_missing(row);
            std::fprintf(stderr, "%-24s type %d%s, %u textes, %zu cellules vides\n",
                         c.name().c_str(), static_cast<int>(c.kind()), c.mixed() ? " mixte" : "",
                         c.dictionary().size(), missing);
        }
    }
    return fec.get();
}

std::filesystem::path output(const char* name) {
    const char* dir = std::getenv("ORVANE_TEXT_BENCH_OUT");
    return std::filesystem::path(dir ? dir : "Exports") / name;
}

void run(benchmark::State& state, const orv::TableTextOptions& options, bool every_other,
         const char* name) {
    const orv::PreparedFec* fec = prepared(state);
    if (!fec) return;
    std::vector<uint8_t> select;
    if (every_other) {
        select.resize(fec->lines.rows());
        for (size_t i = 0; i < select.size(); i += 2) select[i] = 1;
    }
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    for (auto _ : state) {
        orv::TableTextResult r = orv::export_table_text(fec->lines, every_other ? &select : nullptr,
                                                        output(name), options);
        if (!r.ok) {
            state.SkipWithError(orv::table_text_failure(r, output(name)).c_str());
            return;
        }
    }
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    // User and system time apart: the kernel's copy into the page cache is a fixed share.
    auto ms = [&](const timeval& a, const timeval& b) {
        return (static_cast<double>(b.tv_sec - a.tv_sec) * 1e3 +
                static_cast<double>(b.tv_usec - a.tv_usec) / 1e3) /
               static_cast<double>(state.iterations());
    };
    state.counters["lignes"] = static_cast<double>(fec->lines.rows());
    state.counters["utilisateur_ms"] = ms(before.ru_utime, after.ru_utime);
    state.counters["systeme_ms"] = ms(before.ru_stime, after.ru_stime);
}

void BM_ProcessedFile(benchmark::State& state) {
    orv::TableTextOptions options;
    options.separator = '\t';
    options.processed_file = true;
    run(state, options, false, "traite.txt");
}

void BM_OtherExport(benchmark::State& state) {
    orv::TableTextOptions options;
    options.latin1 = false;
    run(state, options, true, "export.txt");
}

BENCHMARK(BM_ProcessedFile)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_OtherExport)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

} // namespace
