// Sequences per second through the whole sequence evaluator (scan, rewriting, arithmetic).
#include <benchmark/benchmark.h>

#include "engine/frontend.h"
#include "engine/sequence.h"

namespace {

struct NullFrontend : orv::Frontend {
    void show_result(const orv::DisplayUpdate&) override {}
    void set_result_buttons_enabled(bool) override {}
    void set_insert_button_enabled(bool) override {}
    orv::Text input_text() override { return {}; }
    void set_input_text(const orv::Text&) override {}
    std::optional<orv::Text> ask_text(const orv::Text&, const orv::Text&,
                                      const orv::Text&) override {
        return {};
    }
    std::optional<std::filesystem::path>
    choose_open_file(const orv::Text&, const std::filesystem::path&,
                     const std::vector<orv::FileFilter>&) override {
        return {};
    }
    std::optional<std::filesystem::path>
    choose_save_file(const orv::Text&, const std::filesystem::path&,
                     const std::vector<orv::FileFilter>&) override {
        return {};
    }
    void show_message(orv::MessageKind, const orv::Text&, const orv::Text&) override {}
    orv::SaveChoice ask_save_choice(const orv::Text&, const orv::Text&) override {
        return orv::SaveChoice::dont_save;
    }
    orv::EditorRun run_text_editor(const std::filesystem::path&, orv::EditorUse) override {
        return {};
    }
};

void BM_TenThousandSequences(benchmark::State& state) {
    orv::Text text;
    for (int k = 0; k < 10000; ++k) text += U"(1234,5*3+TVA)/7\\2:";
    orv::Session session;
    NullFrontend frontend;
    orv::VariableMap variables;
    variables.set(U"TVA", 0.2);
    orv::FunctionMap functions;
    for (auto _ : state) {
        orv::Context ctx{session, frontend};
        auto r = orv::evaluate_expression(ctx, text, variables, functions);
        benchmark::DoNotOptimize(r);
    }
    state.SetItemsProcessed(state.iterations() * 10000);
    state.counters["sequences/s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * 10000, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TenThousandSequences)->Unit(benchmark::kMillisecond);

} // namespace
