/*
 * Writes small constants files into the workspace folder and compares the variable and function
 * maps that the loader builds from them. One test loads single lines, and the others load whole
 * files to see which source wins for a name and how lines are split. They share load(), which
 * reads the temporary variables in eval at that moment, so a test has to set those before calling
 * it.
 */
#include "base/unicode.h"
#include "engine/engine_builtins.h"
#include "support/workspace_fixture.h"
#include "workspace/constants_file.h"
#include "workspace/loader.h"

using namespace orv;
using namespace orv::testing;

namespace {

struct ConstantsFileTest : WorkspaceFolderTest {
    LoadedMaps load(const std::string& constants) {
        write_file(constants_file(), constants);
        return load_variables_and_functions(ws(), eval.variables_temporaires);
    }
};

// The count comes first because joined names alone can't tell one empty parameter from none: `F[]`
// gives "1:", while an empty list would give "0:".
std::string params_of(const UserFunction& f) {
    std::string out = std::to_string(f.params.size()) + ":";
    for (size_t k = 0; k < f.params.size(); ++k) out += (k ? "|" : "") + to_utf8(f.params[k]);
    return out;
}

} // namespace

TEST_F(ConstantsFileTest, EachLineIsAConstantAFunctionOrNothing) {
    const struct {
        const char* line;
        const char* constant; // name=value text, or nullptr
        const char* function; // name(params)=formula, or nullptr
    } cases[] = {
        {"   ' TxTVA_TN=1", nullptr, nullptr},
        {"TxTVA_TN=20%", "TxTVA_TN=20%", nullptr},
        {"Taux = 5,5", "Taux=5.5", nullptr},
        {"F[ a ; b ] = a+b", nullptr, "F(2:a|b)=a+b"},
        {"F[]=1", nullptr, "F(1:)=1"},
        {"A = B==1", "A=B==1", nullptr},
        {"X", nullptr, nullptr},
        {"", nullptr, nullptr},
        {"Nom=\"Dupont, Jean\"", "Nom=\"Dupont. Jean\"", nullptr},
        {"\tG[x;y;z]=x,5*y", nullptr, "G(3:x|y|z)=x.5*y"},
        // "[" without "]": a constant for the loader.
        {"H[x=1", "H[x=1", nullptr},
    };
    for (const auto& c : cases) {
        LoadedMaps maps = load(std::string(c.line) + "\n");
        std::string constants;
        // Joining the whole map into one string makes an unexpected extra entry fail the
        // comparison too, not just a wrong value.
        for (const auto& [name, text] : maps.variables)
            constants += to_utf8(name) + "=" + to_utf8(text);
        EXPECT_EQ(constants, c.constant ? c.constant : "") << c.line;
        std::string functions;
        // Names in fonctions_de_base2() are skipped so that only functions defined by the line
        // under test are compared.
        for (const auto& [name, f] : maps.functions)
            if (!fonctions_de_base2().contains(name))
                functions += to_utf8(name) + "(" + params_of(f) + ")=" + to_utf8(f.formula);
        EXPECT_EQ(functions, c.function ? c.function : "") << c.line;
    }
}

TEST_F(ConstantsFileTest, LaterSourcesReplaceEarlierNames) {
    write_file(memory_file(), "1\n\n3\n");
    eval.variables_temporaires.set(U"RM3", U"33");
    eval.variables_temporaires.set(U"T", U"7");
    LoadedMaps maps = load("A=1\nA=2\nRM1=5\nT=8\nRSP_FS[x]=x\n");
    std::string order;
    for (const auto& [name, text] : maps.variables)
        order += to_utf8(name) + "=" + to_utf8(text) + " ";
    // Memory replaces the constant RM1=5, and temporaries replace both T=8 and the 3 from memory.
    // A replaced name keeps its first position, so T stays ahead of RM3, which the constants file
    // doesn't define.
    EXPECT_EQ(order, "A=2 RM1=1 T=7 RM3=33 ");
    // ASSERT ends the test on a missing entry, because the next line dereferences the pointer.
    ASSERT_TRUE(maps.functions.find(U"RSP_FS"));
    EXPECT_EQ(to_utf8(maps.functions.find(U"RSP_FS")->formula), "x");
}

TEST_F(ConstantsFileTest, AnyLineEndAndAByteOrderMarkAreAccepted) {
    // The literal is split after \xBF because a hex escape takes every hex digit that follows, so
    // an adjoining "A" would become part of it.
    LoadedMaps maps = load("\xEF\xBB\xBF"
                           "A=1\r\nB=2\rC=3\nD=4");
    std::string names;
    for (const auto& [name, text] : maps.variables) names += to_utf8(name) + to_utf8(text);
    EXPECT_EQ(names, "A1B2C3D4");
}
