// Every request resolves the whole constants file and the registers first: 10 000 constants
// "vI=I", and a registers file of 20 000 lines, each value scanned once for the names it holds.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "base/unicode.h"
#include "base/workspace_paths.h"
#include "engine/request_steps.h"
#include "session/operations.h"
#include "support/scripted_frontend.h"

namespace {

// The map is filled before the timed loop, so only resolve_variables is measured; DoNotOptimize
// keeps its unused result from being optimized away.
void BM_ResolveTenThousandConstants(benchmark::State& state) {
    orv::VariableTexts loaded;
    for (int i = 0; i < 10000; ++i)
        loaded.set(U"v" + orv::from_ascii(std::to_string(i)), orv::from_ascii(std::to_string(i)));
    for (auto _ : state) benchmark::DoNotOptimize(orv::resolve_variables(loaded));
}
BENCHMARK(BM_ResolveTenThousandConstants)->Unit(benchmark::kMillisecond);

// The whole request "1+1", files read included.
void request_with(benchmark::State& state, const std::string& constants,
                  const std::string& registers) {
    namespace fs = std::filesystem;
    // The process id keeps two runs at the same time from sharing, and at the end deleting, one
    // folder.
    const fs::path root = fs::temp_directory_path() / ("orvane_consts_" + std::to_string(getpid()));
    fs::create_directories(root);
    orv::Session session(root);
    // Must come before the two writes: an ofstream creates no missing directory, and its failure
    // would go unnoticed here.
    orv::ensure_data_folder(session.begin_operation());
    // Each stream is a temporary, closed at the end of its own statement, so both files are
    // complete on disk before the first request.
    std::ofstream(root / orv::constants_file(), std::ios::binary) << constants;
    std::ofstream(root / orv::memory_file(), std::ios::binary) << registers;
    orv::ScriptedFrontend frontend;
    frontend.input = U"1+1";
    for (auto _ : state) {
        orv::bouton_evaluer(session, frontend);
        // Emptied at each turn so that the results kept by the frontend do not pile up over the
        // iterations.
        frontend.shown.clear();
    }
    // Checked once, after the loop: it is the last request's line that is compared.
    if (frontend.line != U"Résultat : 2.0") state.SkipWithError("the request failed");
    fs::remove_all(root);
}

void BM_RequestWithTenThousandConstants(benchmark::State& state) {
    std::string file;
    for (int i = 0; i < 10000; ++i)
        file += "v" + std::to_string(i) + "=" + std::to_string(i) + "\n";
    request_with(state, file, "");
}
BENCHMARK(BM_RequestWithTenThousandConstants)->Unit(benchmark::kMillisecond);

void BM_RequestWithTwentyThousandRegisters(benchmark::State& state) {
    std::string file;
    // The lines run from "0,5" to "19999,5", so no two registers hold the same value.
    for (int i = 0; i < 20000; ++i) file += std::to_string(i) + ",5\n";
    request_with(state, "", file);
}
BENCHMARK(BM_RequestWithTwentyThousandRegisters)->Unit(benchmark::kMillisecond);

} // namespace
