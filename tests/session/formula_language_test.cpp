/*
 * Checks what the editing box needs to know about formulas: the class of each piece of text, the
 * matching bracket, the names to offer while typing and where the typed name starts. Most tests
 * pass a hand-made set of names to functions that work on plain text and positions, with no
 * session. Positions count code points from 0, and a cursor stands before the character at its
 * position. The last test builds the names from a session and its constants file instead.
 */
#include <gtest/gtest.h>

#include "base/unicode.h"
#include "session/formula_language.h"
#include "support/session_fixture.h"

using namespace orv;
using namespace orv::testing;

namespace {

// One set with built-ins, a user function and two constants, enough to reach each kind of known
// name.
FormulaNames sample_names() {
    return formula_names(
        {U"ARRONDI[nombre;nb_décimales]", U"SI[condition;si_vrai;si_faux]", U"NBCAR[texte]"},
        {U"MARGE[prix;coût]"}, {{U"TVA", U"20%"}, {U"RM1", U"12"}});
}

// One letter per code point: B built-in, F user function, C constant, U unknown name, N number,
// T text, S separator, M comment, K bracket, "." nothing.
std::string classes(std::u32string_view text, const FormulaNames& names, bool in_text = false) {
    // Starts as all points, so whatever no token covers, such as operators and spaces, stays a
    // point.
    std::string out(text.size(), '.');
    for (const FormulaToken& t : formula_tokens(text, names, in_text).tokens) {
        // Indexed by the numeric value of the token's kind: the letters must stay in the order of
        // that enumeration, and a new kind needs its letter here.
        static constexpr char letters[] = "BFCUNTSMK";
        for (size_t k = t.start; k < t.start + t.length; ++k)
            out[k] = letters[static_cast<int>(t.kind)];
    }
    return out;
}

} // namespace

TEST(FormulaLanguage, EachPieceOfAFormulaHasItsClass) {
    const FormulaNames names = sample_names();
    // In "1 000,5+x" the space between thousands has no class while the comma belongs to the
    // number. Separators inside quotes are plain text, and a quote inside a comment opens no text:
    // in 1§a"b:c the ":" still ends the comment. Case counts, so Tva is unknown although TVA is a
    // constant.
    const struct {
        std::u32string_view text;
        const char* expected;
    } cases[] = {
        {U"ARRONDI[1,5;2]", "BBBBBBBKNNN.NK"},
        {U"MARGE[100;TVA]*RM1", "FFFFFKNNN.CCCK.CCC"},
        {U"1 000,5+x", "N.NNNNN.U"},
        {U"\"a:b§c\"&2", "TTTTTTT.N"},
        {U"1+2§ note: 3", "N.NSMMMMMS.N"},
        {U"1§a\"b:c", "NSMMMSU"},
        {U"1§a§2", "NSMSN"}, // the "§" that ends a comment opens none
        {U"(TVA)", "KCCCK"},
        {U"\"ouvert", "TTTTTTT"},
        {U"éte+Tva", "UUU.UUU"},
        {U"SI[NBCAR[\"a\"]>1;\"oui\";\"non\"]", "BBKBBBBBKTTTK.N.TTTTT.TTTTTK"},
    };
    for (const auto& c : cases) EXPECT_EQ(classes(c.text, names), c.expected) << to_utf8(c.text);
}

TEST(FormulaLanguage, ATextOpenOnOneLineGoesOnAtTheNext) {
    const FormulaNames names = sample_names();
    EXPECT_TRUE(formula_tokens(U"1&\"abc", names).open_text);
    // The flag returned for one line is handed in for the next, so the text goes on up to its
    // closing quote and TVA after it is a constant again.
    EXPECT_EQ(classes(U"de\"+TVA", names, true), "TTT.CCC");
    EXPECT_FALSE(formula_tokens(U"de\"+TVA", names, true).open_text);
    EXPECT_TRUE(formula_tokens(U"tout", names, true).open_text);
    // A comment's quote opens nothing.
    EXPECT_FALSE(formula_tokens(U"1§ \"note", names).open_text);
}

TEST(FormulaLanguage, BracketPairsSkipQuotedTexts) {
    // The bracket under the cursor or just before it is matched. In F["]";1] the quoted "]" at 3
    // is skipped, so the pair is 1 and 7. A bracket left open, or closed by one of the other
    // shape, has no pair.
    const struct {
        std::u32string_view text;
        size_t cursor;
        std::optional<std::pair<size_t, size_t>> pair;
    } cases[] = {
        {U"SI[a;(b)]", 2, std::pair<size_t, size_t>{2, 8}}, // on "["
        {U"SI[a;(b)]", 9, std::pair<size_t, size_t>{2, 8}}, // just after "]"
        {U"SI[a;(b)]", 6, std::pair<size_t, size_t>{5, 7}}, // after "(", before "b"
        {U"SI[a;(b)]", 4, std::nullopt},
        {U"F[\"]\";1]", 1, std::pair<size_t, size_t>{1, 7}},
        {U"F[1", 1, std::nullopt},
        {U"(1]", 0, std::nullopt},
        {U"", 0, std::nullopt},
    };
    for (const auto& c : cases) {
        auto got = bracket_pair_at(c.text, c.cursor);
        SCOPED_TRACE(to_utf8(c.text) + " @" + std::to_string(c.cursor));
        // Past this check both are set or both are empty, so a found pair has an expected one to
        // compare with.
        ASSERT_EQ(got.has_value(), c.pair.has_value());
        if (got) {
            EXPECT_EQ(std::make_pair(got->first, got->second), *c.pair);
        }
    }
}

TEST(FormulaLanguage, CompletionOffersNamesByTheirFirstLetters) {
    const FormulaNames names = sample_names();
    auto offered = [&](std::u32string_view prefix) {
        std::string out;
        for (const FormulaName& n : names.starting_with(prefix))
            out += (out.empty() ? "" : " ") + to_utf8(n.name);
        return out;
    };
    EXPECT_EQ(offered(U"ar"), "ARRONDI");
    EXPECT_EQ(offered(U"M"), "MARGE");
    EXPECT_EQ(offered(U"r"), "RM1");
    EXPECT_EQ(offered(U"x"), "");
    // An empty prefix offers all the names in alphabetical order, with the kinds mixed. The other
    // prefixes match whatever their case.
    EXPECT_EQ(offered(U""), "ARRONDI MARGE NBCAR RM1 SI TVA");

    // front() needs at least one match, which these prefixes have. Functions insert their name
    // with brackets and parameters; a constant inserts its name alone and shows its value in the
    // description.
    const auto arrondi = names.starting_with(U"arr").front();
    EXPECT_EQ(arrondi.insertion, U"ARRONDI[nombre;nb_décimales]");
    EXPECT_EQ(arrondi.kind, NameKind::builtin);
    const auto marge = names.starting_with(U"MA").front();
    EXPECT_EQ(marge.insertion, U"MARGE[prix;coût]");
    EXPECT_EQ(marge.kind, NameKind::user_function);
    const auto tva = names.starting_with(U"TV").front();
    EXPECT_EQ(tva.insertion, U"TVA");
    EXPECT_EQ(tva.description, U"TVA = 20%");
}

TEST(FormulaLanguage, TheNameBeingTypedEndsAtTheCursor) {
    EXPECT_EQ(name_start_before(U"1+ARR", 5), 2u);
    EXPECT_EQ(name_start_before(U"1+ARR", 4), 2u);
    // With no name before the cursor the start is the cursor itself, which gives an empty prefix.
    EXPECT_EQ(name_start_before(U"1+", 2), 2u);
    // A name cannot begin with a digit, so the 2 is left out and the name starts at 1.
    EXPECT_EQ(name_start_before(U"2TVA", 4), 1u);
    EXPECT_EQ(name_start_before(U"SI[a_b", 6), 3u);
}

// A built-in keeps its name against a user function of the same name, as the dispatcher does.
TEST(FormulaLanguage, BuiltinsComeBeforeTheUsersNames) {
    const FormulaNames names =
        formula_names({U"NBCAR[texte]"}, {U"NBCAR[x]", U"DOUBLE[x]"}, {{U"DOUBLE", U"2"}});
    EXPECT_EQ(names.kind_of(U"NBCAR"), NameKind::builtin);
    EXPECT_EQ(names.kind_of(U"DOUBLE"), NameKind::user_function);
    // Four declarations make two entries: the later duplicate is dropped, so completion offers
    // each name once.
    EXPECT_EQ(names.entries().size(), 2u);
}

struct FormulaNamesFromFiles : WorkspaceTest {};

TEST_F(FormulaNamesFromFiles, TheDataFolderGivesFunctionsConstantsAndRegisters) {
    // The spaces inside the brackets are dropped from the inserted text, and the value written 5,5
    // is described as 5.5.
    write_file(constants_file(), "Taux = 5,5\nMARGE[ prix ; coût ] = prix*(1+Taux)\n");
    // Set in the session only, not in the file, and still listed with the constants.
    session.eval.variables_temporaires.set(U"compteur", U"3");
    const FormulaNames names = formula_names(session);
    EXPECT_EQ(names.kind_of(U"ARRONDI"), NameKind::builtin);
    EXPECT_EQ(names.kind_of(U"MARGE"), NameKind::user_function);
    EXPECT_EQ(names.kind_of(U"Taux"), NameKind::constant);
    EXPECT_EQ(names.kind_of(U"compteur"), NameKind::constant);
    EXPECT_EQ(names.starting_with(U"MARGE").front().insertion, U"MARGE[prix;coût]");
    EXPECT_EQ(names.starting_with(U"Taux").front().description, U"Taux = 5.5");
}
