// Inputs written to break the evaluator: deep nests, doubling texts, endless files, requests
// nested in one another, memory running out. Each must end with a French message.
#include <gtest/gtest.h>

#include <pthread.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <new>
#include <string>

#include "base/file_io.h"
#include "engine/request_steps.h"
#include "engine/sequence.h"
#include "engine/text_cap.h"
#include "engine/text_form.h"
#include "support/session_fixture.h"

using namespace orv;
using orv::testing::WorkspaceTest;

namespace {

std::u32string nest(std::u32string_view open, std::u32string_view inner, std::u32string_view close,
                    size_t levels) {
    std::u32string out;
    out.reserve(levels * (open.size() + close.size()) + inner.size());
    for (size_t k = 0; k < levels; ++k) out += open;
    out += inner;
    for (size_t k = 0; k < levels; ++k) out += close;
    return out;
}

bool ends_with(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

const std::string depth_cause = "trop d'appels imbriqués (plus de 400 niveaux).";
const std::string text_cause = "le texte construit dépasserait 10000000 caractères.";

struct LimitsTest : WorkspaceTest {};

} // namespace

TEST_F(LimitsTest, DeepNestsEndWithTheDepthCauseInAShortMessage) {
    const struct {
        std::u32string expression;
        std::string start;
    } cases[] = {
        // 100 000 levels: the arguments are views into the text, never copies per level.
        {nest(U"ABS[", U"1", U"]", 100000), "Erreur résolution argument ABS[ABS[ABS["},
        {nest(U"SI[1;", U"1", U";0]", 400), "Erreur dans la condition SI : 1"},
        {nest(U"ET[1;", U"1", U"]", 450), "Erreur dans l'évaluation de l'argument ET[1;ET[1;"},
        {nest(U"CAR[", U"65", U"]", 401), "Erreur résolution argument Erreur résolution"},
    };
    for (const auto& c : cases) {
        const std::string line = evaluate(c.expression);
        EXPECT_TRUE(line.starts_with(c.start)) << line.substr(0, 200);
        EXPECT_TRUE(ends_with(line, depth_cause)) << line.substr(0, 400);
        EXPECT_LT(line.size(), 400u) << line.substr(0, 400);
    }
    // A nest within the budget still works, and the cause of one request does not leak into the
    // next.
    EXPECT_EQ(evaluate(nest(U"ABS[", U"-3", U"]", 390)), "Résultat : 3.0");
    EXPECT_EQ(evaluate(U"CAR[ABS[\"x\"]]"),
              "Erreur résolution argument Erreur syntaxe argument fonction ABS de la fonction CAR");
}

TEST_F(LimitsTest, EveryBuiltTextHasOneCap) {
    write_file(constants_file(), "Double[t]=t+t\nCote[t]=t t\n");
    // s holds 5 000 002 characters once its quotes are merged: any doubling passes the cap.
    const char32_t* cases[] = {
        U"REPCAR[\"ab\";2500000]:DRC[s]:s+s",
        U"REPCAR[\"ab\";2500000]:DRC[s]:s s",
        U"REPCAR[\"ab\";2500000]:DRC[s]:Double[s]",
        U"REPCAR[\"ab\";2500000]:DRC[s]:Cote[s]",
        U"REPCAR[\"ab\";500000]:DRC[s]:BOUCLE_COMPTEUR[I;1;5;1;s+s:DRC[s]]",
    };
    for (const char32_t* c : cases) {
        const std::string line = evaluate(c);
        EXPECT_TRUE(ends_with(line, text_cause)) << to_utf8(c) << " -> " << line.substr(0, 300);
        EXPECT_EQ(frontend.kind, DisplayUpdate::Kind::Error);
        session.eval.variables_temporaires = VariableTexts{};
    }
    // Below the cap the same texts are built, and REPCAR keeps its own message for the same cap.
    EXPECT_EQ(evaluate(U"\"ab\":DRC[s]:BOUCLE_COMPTEUR[I;1;3;1;s+s:DRC[s]]:NBCAR[s]"),
              "Résultat : 25.0");
    EXPECT_EQ(evaluate(U"REPCAR[\"ab\";3000000]"),
              "Erreur : REPCAR : Le texte répété dépasserait 10000000 caractères");
}

TEST_F(LimitsTest, FilesReadWholeHaveASizeCap) {
    for (const char32_t* c : {U"EXP_LANCER[\"/dev/zero\"]", U"EXP_CHARGER[\"/dev/zero\"]"}) {
        const std::string line = evaluate(c);
        EXPECT_NE(line.find("le fichier dépasse la taille maximale de 64 Mio"), std::string::npos)
            << line;
        EXPECT_EQ(frontend.kind, DisplayUpdate::Kind::Error) << line;
    }
    // A constants file past the cap is not read: the request goes on without it.
    FileContent big = read_whole_file("/dev/zero", 1 << 20);
    EXPECT_FALSE(big.ok);
    EXPECT_EQ(to_utf8(big.error), "le fichier dépasse la taille maximale de 1 Mio lue en une fois");
}

TEST_F(LimitsTest, OneDepthBudgetAcrossNestedRequests) {
    // Each request nests 250 calls around a request of the same file: the chain of 32 requests
    // would need 8 000 levels.
    const std::u32string self = nest(U"ABS[", U"EXP_LANCER[\"soi.EXP\"]", U"]", 250);
    write_file("soi.EXP", to_utf8(self));
    const std::string line = evaluate(self);
    EXPECT_EQ(frontend.kind, DisplayUpdate::Kind::Error);
    EXPECT_TRUE(ends_with(line, depth_cause)) << line;
    EXPECT_EQ(session.nested_requests(), 0);
    EXPECT_EQ(session.eval.calls.depth, 0);
    EXPECT_EQ(evaluate(U"1+1"), "Résultat : 2.0");
}

namespace {

// Runs the work on a thread whose stack is `bytes` long. The stack is ours: given only a size,
// the C library may hand the thread a larger stack cached from an earlier thread (the FEC
// loader's), and the nest would then fit.
void on_small_stack(size_t bytes, void (*work)(void*), void* arg) {
    struct Job {
        void (*work)(void*);
        void* arg;
    } job{work, arg};
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    bytes = (bytes + page - 1) / page * page;
    std::unique_ptr<void, void (*)(void*)> stack(std::aligned_alloc(page, bytes), std::free);
    ASSERT_NE(stack, nullptr);
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstack(&attr, stack.get(), bytes);
    pthread_t thread;
    ASSERT_EQ(pthread_create(
                  &thread, &attr,
                  [](void* p) -> void* {
                      auto* j = static_cast<Job*>(p);
                      j->work(j->arg);
                      return nullptr;
                  },
                  &job),
              0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
}

} // namespace

TEST_F(LimitsTest, AShortStackEndsWithTheDepthMessageNotACrash) {
    // 399 levels are within the count, but not within 128 KiB of stack above the reserve: the
    // stack itself stops the nest first.
    struct Run {
        LimitsTest* test;
        std::string line;
    } run{this, {}};
    on_small_stack(
        evaluation_stack_reserve + (size_t{128} << 10),
        [](void* p) {
            auto* r = static_cast<Run*>(p);
            r->line = r->test->evaluate(nest(U"ABS[", U"1", U"]", 399));
        },
        &run);
    EXPECT_TRUE(ends_with(run.line, depth_cause)) << run.line;
}

namespace {

// A window whose question runs out of memory: the seam for a failed allocation anywhere in a
// request.
struct OutOfMemoryFrontend : ScriptedFrontend {
    std::optional<Text> ask_text(const Text&, const Text&, const Text&) override {
        throw std::bad_alloc();
    }
};

} // namespace

TEST_F(LimitsTest, OutOfMemoryEndsTheRequestWithItsStateAsBefore) {
    EXPECT_EQ(evaluate(U"5:DRC[a]"), "Résultat : 5.0");
    OutOfMemoryFrontend oom;
    oom.input = U"7:DRC[a]:DRC[b]:ENTVAR[\"x\";c]";
    bouton_evaluer(session, oom);
    EXPECT_TRUE(oom.line.starts_with(U"Erreur : mémoire insuffisante pour terminer le calcul"))
        << to_utf8(oom.line);
    EXPECT_EQ(oom.kind, DisplayUpdate::Kind::Error);
    EXPECT_EQ(text_form_utf8(*session.eval.variables_temporaires.find(U"a")), "5");
    EXPECT_FALSE(session.eval.variables_temporaires.contains(U"b"));
    EXPECT_EQ(text_form_utf8(session.eval.last_valid_result), "5");
    EXPECT_EQ(session.eval.calls.depth, 0);
    EXPECT_EQ(evaluate(U"a+1"), "Résultat : 6.0");
}

TEST(ConstantsResolution, OneScanKeepsTheOrderRules) {
    // What replacing each name over the whole text, in the map's order, gives.
    auto by_name = [](std::u32string_view text, const VariableMap& map) {
        Text out(text);
        for (const auto& [name, value] : map) out = replace_whole_word(out, name, text_form(value));
        return out;
    };
    VariableMap map;
    map.set(U"a", Text(U"b c"));
    map.set(U"b", BigInt(2));
    map.set(U"c", Text(U"a b"));
    map.set(U"e", BigInt(5));
    map.set(U"big", 1e20);
    const char32_t* texts[] = {U"a+b*c", U"c a", U"1e+20 e big", U"ab a_b a1 \"a\" (a)",
                               U"",      U"é a"};
    for (const char32_t* t : texts)
        EXPECT_EQ(replace_variables(t, map), by_name(t, map)) << to_utf8(t);

    // A name that is not a word falls back to the same rule.
    map.set(U"x y", BigInt(9));
    EXPECT_EQ(replace_variables(U"x y+a", map), by_name(U"x y+a", map));
}

TEST(ConstantsResolution, TenThousandConstantsAndRegisters) {
    VariableTexts loaded;
    for (int i = 0; i < 10000; ++i)
        loaded.set(U"v" + from_ascii(std::to_string(i)), from_ascii(std::to_string(i)));
    loaded.set(U"somme", U"v1+v9999");
    for (int i = 1; i <= 20000; ++i) loaded.set(U"RM" + from_ascii(std::to_string(i)), U"v2");
    Resolution r = resolve_variables(loaded);
    ASSERT_TRUE(r.ok) << to_utf8(r.message);
    EXPECT_EQ(text_form_utf8(*r.resolved.find(U"somme")), "10000");
    EXPECT_EQ(text_form_utf8(*r.resolved.find(U"RM20000")), "2");
    // A constant still sees only those before it.
    loaded.set(U"avant", U"apres");
    loaded.set(U"apres", U"1");
    EXPECT_FALSE(resolve_variables(loaded).ok);
}
