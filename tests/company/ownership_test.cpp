/*
 * Checks how holdings text becomes percentages of interest: read_holdings parses lines of holder,
 * held and fraction, compute_interests solves the group seen from a mother entity, and
 * interests_file_text lays out the rows. The hand-worked tables go through output_for, which
 * chains the three steps, so a row can fail in any of them. Randomly drawn groups and a 700-entity
 * cycle are instead compared number by number with a Python script run as a separate process and
 * handed the same holdings as JSON. Holdings that cannot be read or solved must come back as a
 * failure text, not as numbers.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <random>

#include "base/unicode.h"
#include "company/detail/ownership.h"
#include "support/test_support.h"

using namespace orv;

namespace {

// EXPECT_FALSE records a failed read without stopping the test, so the caller goes on with
// whatever holdings came back.
std::vector<Holding> holdings_of(const std::string& lines) {
    HoldingsRead read = read_holdings(lines, U"portefeuille.TXT");
    EXPECT_FALSE(read.failure) << (read.failure ? to_utf8(*read.failure) : "");
    return read.holdings;
}

// Success and failure share one string, so a table can expect either in the same column. The
// prefix "échec : " is added here and is not part of the message under test.
std::string output_for(const std::string& lines, const std::string& mother) {
    InterestsResult r = compute_interests(holdings_of(lines), from_utf8(mother));
    if (r.failure) return "échec : " + to_utf8(*r.failure);
    std::string text = interests_file_text(r.rows);
    // Drops the heading line, so the tables list entity rows only. Without a newline, find gives
    // npos, npos + 1 wraps to 0 and the whole text is kept.
    return text.substr(text.find('\n') + 1);
}

} // namespace

// An entity's interest is the sum, over its holders, of their interest times the fraction they
// hold; the mother starts from 1 less what is held in her. First row: B = 0.1 + 0.8 × 0.5 = 50 %.
// Third row: M = 1 − 0.3 = 70 %, A = 0.7 × 0.6 = 42 %, and Famille, held by nobody, gets 0.
TEST(Interests, WorkedExamples) {
    // Rows with a loop have to be solved as equations. Fourth row: A = 0.6 + 0.2 × B and B = 0.6 ×
    // A, so A = 0.6 / (1 − 0.12) = 68.182 %. Last row: M = 0.8 + 0.2 × A and A = 0.5 × M, so M =
    // 0.8 / 0.9 = 88.889 %.
    const struct {
        const char* holdings;
        const char* output;
    } rows[] = {
        {"M;A;0.8\nA;B;0.5\nM;B;0.1\n", "M;100.000%\nA;80.000%\nB;50.000%\n"},
        {"M;A;1.0\nA;M;0.1\n", "M;100.000%\nA;100.000%\n"},
        {"Famille;M;0.3\nM;A;0.6\n", "M;70.000%\nA;42.000%\nFamille;0.000%\n"},
        {"M;A;0.6\nA;B;0.6\nB;A;0.2\n", "M;100.000%\nA;68.182%\nB;40.909%\n"},
        {"M;A;0.5\nA;M;0.2\n", "M;88.889%\nA;44.444%\n"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(output_for(row.holdings, "M"), row.output) << row.holdings;
}

// Neither "X" nor "m" is named in its own lines, yet the two expect different refusals: "X" is a
// case of its own, while "m" also shows that the mother's name is compared with its case.
TEST(Interests, EdgeCases) {
    const struct {
        const char* holdings;
        const char* mother;
        const char* output;
    } rows[] = {
        // Reached and unreached entities, in code-point order after the mother.
        {"M;b;0.5\nM;a;0.25\nZ;Y;0.5\n", "M",
         "M;100.000%\nY;0.000%\nZ;0.000%\na;25.000%\nb;50.000%\n"},
        // Names differing by case are different; accented names after z.
        {"M;é;0.5\nM;e;0.1\nM;E;0.2\n", "M", "M;100.000%\nE;20.000%\ne;10.000%\né;50.000%\n"},
        // The last line of a pair wins.
        {"M;A;0.5\nM;A;0.6\n", "M", "M;100.000%\nA;60.000%\n"},
        // Quotes hold a ";" and a doubled quote; blank lines are skipped; CR LF ends lines.
        {"\"M;1\";\"A \"\"x\"\"\";0.5\r\n\r\n   \n\"M;1\";B;.25\r\n", "M;1",
         "M;1;100.000%\nA \"x\";50.000%\nB;25.000%\n"},
        // Digits-only names stay texts, leading zeros included.
        {"007;01;0.3\n", "007", "007;100.000%\n01;30.000%\n"},
        // Fractions above 1 and below 0 are used as they stand; no -0.000%.
        {"M;A;-0.000000001\nM;B;1.5\n", "M", "M;100.000%\nA;0.000%\nB;150.000%\n"},
        // The mother given as "X", or two entities owning each other whole: no inverse.
        {"M;A;0.5\n", "X",
         "échec : les participations ne déterminent pas les pourcentages d'intérêt : la matrice "
         "(I − D) n'est pas inversible, ou presque (par exemple deux entités qui se détiennent "
         "entièrement l'une l'autre). Aucun fichier écrit."},
        {"A;B;1\nB;A;1\nM;C;0.5\n", "M",
         "échec : les participations ne déterminent pas les pourcentages d'intérêt : la matrice "
         "(I − D) n'est pas inversible, ou presque (par exemple deux entités qui se détiennent "
         "entièrement l'une l'autre). Aucun fichier écrit."},
        {"M;A;0.5\n", "m",
         "échec : La société mère 'm' n'est pas présente dans la liste des entités."},
    };
    for (const auto& row : rows)
        EXPECT_EQ(output_for(row.holdings, row.mother), row.output) << row.holdings;
}

// The sign follows the rounded value: -1e-12 rounds to zero and loses its minus, while -0.5 keeps
// it. 0.0000049 is 0.00049 %, less than half of the last decimal shown, so it comes out as zero.
TEST(Interests, PercentText) {
    EXPECT_EQ(percent_text(0.6), "60.000%");
    EXPECT_EQ(percent_text(1.0 / 3), "33.333%");
    EXPECT_EQ(percent_text(-1e-12), "0.000%");
    EXPECT_EQ(percent_text(-0.5), "-50.000%");
    EXPECT_EQ(percent_text(0.0000049), "0.000%");
    EXPECT_EQ(percent_text(123.456789), "12345.679%");
}

// Messages carry the file name passed in and a line number counted from 1. The shortest rows show
// which check speaks first: "M;A" lacks its third field and counts as a bad number, while "M"
// alone is reported for its empty held name. "nan" is refused although C number parsers accept it.
TEST(HoldingsFile, ReadingFailures) {
    const struct {
        std::string bytes;
        const char* failure;
    } rows[] = {
        {"M;A;0,6\n", "certaines valeurs de la colonne 'Pourcentage' ne sont pas des nombres."},
        {"M;A;60%\n", "certaines valeurs de la colonne 'Pourcentage' ne sont pas des nombres."},
        {"M;A;\n", "certaines valeurs de la colonne 'Pourcentage' ne sont pas des nombres."},
        {"M;A\n", "certaines valeurs de la colonne 'Pourcentage' ne sont pas des nombres."},
        {"M;A;nan\n", "certaines valeurs de la colonne 'Pourcentage' ne sont pas des nombres."},
        {"M;A;0.5;x\n", "la ligne 1 du fichier 'portefeuille.TXT' compte plus de trois champs."},
        {"M;A;0.5\n;A;0.5\n",
         "la ligne 2 du fichier 'portefeuille.TXT' a un nom de détenteur ou de détenu vide."},
        {"M\n",
         "la ligne 1 du fichier 'portefeuille.TXT' a un nom de détenteur ou de détenu vide."},
        {"M;\"A;0.5\n", "guillemet non refermé dans le fichier 'portefeuille.TXT' (ligne 1)."},
        {"M;Soci\xE9t\xE9;0.5\n",
         "le fichier de participations 'portefeuille.TXT' n'est pas en UTF-8."},
    };
    for (const auto& row : rows) {
        HoldingsRead read = read_holdings(row.bytes, U"portefeuille.TXT");
        // Has to be fatal, because the next line dereferences the failure.
        ASSERT_TRUE(read.failure) << row.bytes;
        EXPECT_EQ(to_utf8(*read.failure), row.failure) << row.bytes;
    }
    // A byte-order mark is not part of the first name.
    EXPECT_EQ(holdings_of("\xEF\xBB\xBFM;A;0.5\n").front().holder, U"M");
}

// Random groups against numpy's dense inverse: cross-holdings, subsidiaries holding the mother,
// outside holders of the mother, repeated pairs, names that differ only by case or accent.
TEST(Interests, RandomGroupsAgreeWithNumpy) {
    // The fixed seed draws the same groups on every run with a given standard library, so a
    // failing group can be reproduced.
    std::mt19937 rng(20241229);
    const std::vector<std::string> pool = {
        "M",         "A",         "a", "B", "b", "É", "é", "Z", "Famille", "007", "7", "Holding SA",
        "Filiale 1", "Filiale 2", "C", "D", "E", "F", "G", "H", "I",       "J",   "K", "L"};
    nlohmann::json groups = nlohmann::json::array();
    std::vector<std::vector<Holding>> inputs;
    for (int g = 0; g < 300; ++g) {
        std::uniform_int_distribution<size_t> size(2, pool.size());
        std::vector<std::string> names(pool.begin(), pool.end());
        std::shuffle(names.begin() + 1, names.end(), rng); // "M" stays, as the mother
        // The size lies between 2 and the pool's own, so resize only cuts, and the last name is
        // never "M".
        names.resize(size(rng));
        // Built after the cut, because its upper bound is the last index kept. The two picks of a
        // line may coincide, so an entity can hold part of itself.
        std::uniform_int_distribution<size_t> pick(0, names.size() - 1);
        std::uniform_real_distribution<double> share(0.01, 1.0);
        std::uniform_int_distribution<int> count(1, int(names.size()) * 3);
        // Every held entity keeps at most 95 % named holders, so (I - D) stays invertible.
        std::map<std::string, double> budget;
        // The latest fraction drawn for each pair. A pair not met yet reads as 0, because
        // operator[] inserts a zero.
        std::map<std::pair<std::string, std::string>, double> kept;
        nlohmann::json lines = nlohmann::json::array();
        std::vector<Holding> holdings;
        for (int k = 0, n = count(rng); k < n; ++k) {
            const std::string& holder = names[pick(rng)];
            const std::string& held = names[pick(rng)];
            // A repeated pair replaces its earlier line, so its old fraction is given back first.
            // If A holds 0.60 and B 0.20 of an entity, a new line for A may reach 0.95 − 0.80 +
            // 0.60 = 0.75.
            double left = 0.95 - budget[held] + kept[{holder, held}];
            if (left <= 0.001) continue;
            // Rounding to four decimals can pass what is left by at most 0.00005, which the 5 %
            // margin absorbs.
            double fraction = std::round(share(rng) * left * 10000) / 10000;
            budget[held] += fraction - kept[{holder, held}];
            kept[{holder, held}] = fraction;
            lines.push_back({holder, held, fraction});
            holdings.push_back({from_utf8(holder), from_utf8(held), fraction});
        }
        // Skipping before either list grows keeps groups[g] and inputs[g] the same group, which
        // the comparison by index relies on.
        if (holdings.empty()) continue;
        groups.push_back({{"holdings", lines}, {"mother", "M"}});
        bool mother_named = false;
        for (const Holding& h : holdings) mother_named |= h.holder == U"M" || h.held == U"M";
        // A mother absent from the lines would be refused, so M is given half of the last name, in
        // both lists. Nobody holds M in this branch, so she is on no loop and the matrix stays
        // invertible even if that name is now held above 95 %.
        if (!mother_named) {
            groups.back()["holdings"].push_back({"M", names.back(), 0.5});
            holdings.push_back({U"M", from_utf8(names.back()), 0.5});
        }
        inputs.push_back(std::move(holdings));
    }
    // Keeps the test from passing for lack of groups to compare.
    ASSERT_GE(inputs.size(), 250u);
    // One process answers for all the groups: its output must be an array in the same order, each
    // element mapping entity names to interests.
    ProgramRun oracle =
        run_program({"/usr/bin/python3", std::string(ORVANE_TEST_SOURCES) + "/interests_oracle.py"},
                    groups.dump());
    ASSERT_EQ(oracle.status, 0) << oracle.err;
    nlohmann::json expected = nlohmann::json::parse(oracle.out);
    ASSERT_EQ(expected.size(), inputs.size());
    for (size_t g = 0; g < inputs.size(); ++g) {
        InterestsResult r = compute_interests(inputs[g], U"M");
        ASSERT_FALSE(r.failure) << groups[g].dump();
        // The loop below walks the returned rows, so without this count an entity missing from
        // them would go unnoticed.
        ASSERT_EQ(r.rows.size(), expected[g].size());
        EXPECT_EQ(r.rows.front().entity, U"M");
        for (const Interest& row : r.rows)
            EXPECT_NEAR(row.interest, expected[g][to_utf8(row.entity)].get<double>(), 1e-9)
                << groups[g].dump() << " " << to_utf8(row.entity);
    }
}

namespace {

// Starting at 1000 gives names of equal width for k below 9000, so their code-point order is also
// their numeric order.
std::string entity(int k) { return "E" + std::to_string(1000 + k); }

} // namespace

// One cycle through hundreds of entities, solved without the LU when that is safe: the same
// interests as numpy's dense inverse.
TEST(Interests, LargeCycleAgreesWithNumpy) {
    std::mt19937 rng(7);
    const int n = 700;
    // Each entity gets three holders of at most 0.3 each, so at most 0.9 is held in it and (I − D)
    // stays invertible.
    std::uniform_int_distribution<int> pick(0, n - 1);
    std::uniform_real_distribution<double> share(0.01, 0.3);
    nlohmann::json lines = nlohmann::json::array();
    std::vector<Holding> holdings;
    for (int held = 0; held < n; ++held)
        for (int h = 0; h < 3; ++h) {
            int holder = pick(rng);
            // A draw of the entity itself moves on to the next one, wrapping from 699 to 0, so
            // nobody holds itself.
            if (holder == held) holder = (holder + 1) % n;
            double fraction = std::round(share(rng) * 10000) / 10000;
            lines.push_back({entity(holder), entity(held), fraction});
            holdings.push_back({from_utf8(entity(holder)), from_utf8(entity(held)), fraction});
        }
    nlohmann::json groups = nlohmann::json::array({{{"holdings", lines}, {"mother", entity(0)}}});
    ProgramRun oracle =
        run_program({"/usr/bin/python3", std::string(ORVANE_TEST_SOURCES) + "/interests_oracle.py"},
                    groups.dump());
    ASSERT_EQ(oracle.status, 0) << oracle.err;
    nlohmann::json expected = nlohmann::json::parse(oracle.out)[0];
    InterestsResult r = compute_interests(holdings, from_utf8(entity(0)));
    ASSERT_FALSE(r.failure) << to_utf8(*r.failure);
    // Each entity is held by someone, so all 700 must appear in the rows, even those no line names
    // as a holder.
    ASSERT_EQ(r.rows.size(), size_t(n));
    for (const Interest& row : r.rows)
        EXPECT_NEAR(row.interest, expected[to_utf8(row.entity)].get<double>(), 1e-9);
}

// A ring of entities each holding all, or nearly all, of the next: no inverse, however large.
TEST(Interests, LargeSingularRingIsRefused) {
    // With 0.99999999999 the product around the 600 links is about 1 − 6e-9. An inverse exists on
    // paper, but this near-singular ring must be refused like the exact one.
    for (const std::string fraction : {"1", "0.99999999999"}) {
        // M has to be named in the lines, or the refusal could be about an absent mother instead
        // of the ring.
        std::string text = "M;" + entity(0) + ";0.5\n";
        // The remainder closes the ring: entity 599 holds entity 0.
        for (int k = 0; k < 600; ++k)
            text += entity(k) + ";" + entity((k + 1) % 600) + ";" + fraction + "\n";
        std::string shown = output_for(text, "M");
        EXPECT_TRUE(shown.starts_with("échec : les participations ne déterminent pas")) << shown;
    }
}
