#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "base/unicode.h"
#include "engine/engine_builtins.h"
#include "engine/text_form.h"
#include "session/detail/builtin_table.h"
#include "support/evaluator.h"

using namespace orv;

namespace {

Text name_of(const Text& signature) { return signature.substr(0, signature.find(U'[')); }

} // namespace

TEST(BuiltinTable, EveryNameOnceAndEveryOfferedNameCallable) {
    Session session;
    std::set<std::u32string_view> names;
    for (const BuiltinEntry& entry : session.builtins().entries())
        EXPECT_TRUE(names.insert(entry.name).second) << to_utf8(entry.name);
    for (const Text& signature : session.catalogue()) {
        const Text name = name_of(signature);
        const BuiltinEntry* entry = session.builtins().find(name);
        EXPECT_TRUE((entry && entry->run) || fonctions_de_base2().contains(name))
            << to_utf8(signature);
    }
    // The list keeps its users' order, which is not quite alphabetical.
    const auto& list = session.catalogue();
    EXPECT_EQ(name_of(list.front()), U"ABS");
    auto rc = std::find(list.begin(), list.end(), Text(U"RC[nombre]"));
    ASSERT_NE(rc, list.end());
    EXPECT_EQ(name_of(*(rc + 1)), U"OU");
    // Whatever a family offers under a signature is in the list: the families' own tests see
    // their entries, not the list's order.
    for (const BuiltinEntry& entry : session.builtins().entries()) {
        if (entry.signature.empty()) continue;
        EXPECT_NE(std::find(list.begin(), list.end(), Text(entry.signature)), list.end())
            << to_utf8(entry.name);
    }
}

// A name the language reserves but that no family provides never reaches the user's functions.
TEST(BuiltinTable, AReservedNameWithoutFunctionSaysSo) {
    const BuiltinTable reserved_only = assemble_builtins({});
    EXPECT_TRUE(catalogue({}).empty());
    Evaluator e;
    e.functions.set(U"ENVOI_MEL", UserFunction{{U"x"}, U"x"});
    e.workspace = e.session.begin_operation();
    Context ctx{e.session.eval, e.session.options, e.frontend, reserved_only, e.workspace};
    CallResult r = evaluate_function(ctx, U"ENVOI_MEL", {U"1"}, e.functions, e.variables);
    EXPECT_TRUE(r.error);
    EXPECT_EQ(to_utf8(text_form(r.value)),
              "Erreur : La fonction ENVOI_MEL n'est pas disponible dans cette version.");
    // Names the language does not reserve still go to the user's functions.
    e.functions.set(U"Double", UserFunction{{U"x"}, U"x*2"});
    EXPECT_FALSE(evaluate_function(ctx, U"Double", {U"2"}, e.functions, e.variables).error);
}
