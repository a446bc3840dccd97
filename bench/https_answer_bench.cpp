// Memory of one large web answer: a 50 MiB body from the local HTTPS test server, once with its
// length announced and once in chunks without one (as a broken proxy sends it), through the
// client the register built-ins use. The peak resident set is reset before each request
// (/proc/self/clear_refs), so each figure is that request's own peak above what the program
// held before it.
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

#include "company/detail/https_client.h"
#include "company/register_servers.h"

namespace {

long status_kib(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0) return std::stol(line.substr(line.find(':') + 1));
    return -1;
}

void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

void large_answer(benchmark::State& state, const char* how) {
    const RegisterServers& servers = register_servers();
    orv::HttpsOptions options;
    options.extra_ca_file = servers.ca_file.string();
    const long size = 50L << 20;
    for (auto _ : state) {
        reset_peak();
        const long before = status_kib("VmRSS:");
        orv::HttpsRequest request;
        request.url = servers.trusted_base() + "/octets/" + std::to_string(size) + "/" + how;
        orv::HttpsResponse r = orv::https_request(request, options);
        const long peak = status_kib("VmHWM:");
        if (!r.answered || static_cast<long>(r.body.size()) != size)
            state.SkipWithError("réponse incomplète");
        state.counters["peak_above_start_MiB"] = (peak - before) / 1024.0;
        state.counters["peak_per_answer_byte"] = (peak - before) * 1024.0 / size;
    }
}

} // namespace

BENCHMARK_CAPTURE(large_answer, with_length, "longueur")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(large_answer, in_chunks, "morceaux")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
