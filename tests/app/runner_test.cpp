/*
 * Drives the built executable through --eval, --run and --batch, and checks standard output,
 * standard error and exit status together. eval puts the options ahead of the expression; raw is
 * eval with two-decimal display and thousands grouping turned off. In these tests status 0 goes
 * with a result or an Info line, 1 with a failed calculation, an unreadable file or unwritable
 * output, and 2 with a wrong command line.
 */
#include <gtest/gtest.h>

#include "support/test_support.h"

namespace {

struct RunnerTest : TempDirTest {
    ProgramRun eval(const std::string& expression, std::vector<std::string> options = {}) {
        std::vector<std::string> argv{ORVANE_BIN};
        argv.insert(argv.end(), options.begin(), options.end());
        argv.push_back("--eval");
        argv.push_back(expression);
        return run_program(argv);
    }
    ProgramRun raw(const std::string& expression) {
        return eval(expression, {"--no-two-decimals", "--no-thousands-separator"});
    }
};

} // namespace

// The arithmetic itself is the engine's; these rows show what the runner adds to it: the typed
// forms rewritten (decimal comma, "\", "^") and the result line as the display writes it.
TEST_F(RunnerTest, ArithmeticAsTyped) {
    // The typed text is shown after C++ escapes: "7,5\\2" is 7,5\2, the remainder of 7.5 by 2, so
    // 1.5. With several steps parted by ":", only the last is shown: 1+2:3*4 gives 12. Info lines
    // still end with status 0.
    const struct {
        const char* typed;
        const char* line;
    } cases[] = {
        {"6/3", "Résultat : 2.0"},
        {"7,5\\2", "Résultat : 1.5"},
        {"2^100", "Résultat : 1267650600228229401496703205376"},
        {"0,1+0,2", "Résultat : 0.30000000000000004"},
        {"1==1,0", "Résultat : True"},
        {"\"abc\"", "Résultat (texte) : \"abc\""},
        {"\"abc\"==\"abc\"", "Résultat : True"},
        {"\"abc\"=\"abc\"", "Résultat (texte) : \"abc=abc\""},
        {"\"abc\"+\"xyz\"", "Résultat (texte) : \"abc+xyz\""},
        {"\"Total : \"12", "Résultat (texte) : \"Total : 12\""},
        {"\"10\"<\"9\"", "Résultat : True"},
        {"5==\"5\"", "Résultat : False"},
        {"5<\"5\"", "Résultat (texte) : \"5<5\""},
        {"\"C:\\Users\\x\"==\"C:\\Users\\x\"", "Résultat (texte) : \"C:\\Users\\x==C:\\Users\\x\""},
        {"\"a\\tb\"==\"a\\tb\"", "Résultat : True"},
        {"\"\"", "Résultat (texte) : \"\""},
        {"1+2:3*4", "Résultat : 12"},
        {"1 000,5*2", "Résultat : 2001.0"},
        {"2\n+3", "Résultat : 5"},
        {"1+2§ commentaire\n4", "Résultat : 4"},
        {"1+2§ commentaire", "Info :  "},
        {"été+1", "Info : Nom variable ou fonction invalide"},
        {"   \n ", "Info : Formule non renseignée"},
    };
    for (const auto& c : cases) {
        ProgramRun r = raw(c.typed);
        EXPECT_EQ(r.out, std::string(c.line) + "\n") << c.typed;
        EXPECT_EQ(r.status, 0) << c.typed;
    }
}

TEST_F(RunnerTest, ErrorsShowTheirPositionUnderTheFirstLine) {
    // The caret column counts from 0 in the typed text: in (10+10)%2 the % is at 7, hence seven
    // spaces. For 1/0 the position is 3, just past the end, so no caret is drawn; in 1/0:2 the
    // same position falls on the colon.
    const struct {
        const char* typed;
        const char* line;
        const char* caret; // nullptr: the position lies beyond the first line
    } cases[] = {
        {"10%3", "Erreur : Un chiffre ne peut pas suivre immédiatement le signe % : %3", "  ^"},
        {"(10+10)%2", "Erreur : Un chiffre ne peut pas suivre immédiatement le signe % : %2",
         "       ^"},
        {"1/0", "Erreur de syntaxe : division by zero avec 1/0", nullptr},
        {"1/0:2", "Erreur de syntaxe : division by zero avec 1/0", "   ^"},
        {"ABS [5]", "Erreur : variable inconnue : ABS.", "^"},
        {"A;B", "Erreur : variable inconnue : A.", "^"},
        {"_X", "Erreur : caractère inattendu : _.", "^"},
        {"1+2:Inconnue[]", "Erreur : Fonction non définie : Inconnue", "^"},
        {"SI[1;(2;3]",
         "Erreur : Crochet fermant alors qu'une parenthèse ouvrante non fermée est présente.",
         "         ^"},
        {"(1)(", "Erreur : Parenthèse ouvrante sans parenthèse fermante correspondante.", "   ^"},
        {"a\"b", "Erreur : Guillemet ouvert non fermé.", "^"},
    };
    for (const auto& c : cases) {
        ProgramRun r = raw(c.typed);
        EXPECT_EQ(r.out, std::string(c.line) + "\n") << c.typed;
        EXPECT_EQ(r.status, 1) << c.typed;
        std::string first_line = std::string(c.typed).substr(0, std::string(c.typed).find('\n'));
        // Standard error holds the first line typed, then the caret line if there is one. Without
        // a caret, the typed line must stand alone.
        std::string expected_err = first_line + "\n" + (c.caret ? std::string(c.caret) + "\n" : "");
        EXPECT_EQ(r.err, expected_err) << c.typed;
    }
    // For these only the kind of error and the status are fixed, not the rest of the message. 1=1
    // is among them because numbers are compared with ==.
    for (const char* malformed : {"007", "1=1", "1<>2", "1,5,2", "()", "0^-1", "2²"}) {
        ProgramRun r = raw(malformed);
        EXPECT_TRUE(r.out.starts_with("Erreur de syntaxe : ")) << malformed << " " << r.out;
        EXPECT_EQ(r.status, 1);
    }
}

TEST_F(RunnerTest, DisplayOptions) {
    // eval without options keeps the default display. A number as large as 2^100 then takes
    // exponent form, where raw shows all its digits.
    EXPECT_EQ(eval("2^100").out, "Résultat : 1.2676506002282294e+30\n");
    EXPECT_EQ(eval("1234,5").out, "Résultat : 1 234.5\n");
    // Turning grouping off also changes the decimals shown: 1234.50 here, against 1 234.5 above.
    EXPECT_EQ(eval("1234,5", {"--no-thousands-separator"}).out, "Résultat : 1234.50\n");
    EXPECT_EQ(eval("0", {}).out, "Résultat : 0.0\n");
}

TEST_F(RunnerTest, HostileInputsEndWithAMessage) {
    // The bracket inputs would exhaust the stack of a parser that recursed without limit, and the
    // process would die without a message. The two powers ask for numbers far too large to
    // compute.
    std::string deep_brackets(200000, '(');
    std::string nested_calls;
    for (int k = 0; k < 10000; ++k) nested_calls += "F[";
    nested_calls += std::string(10000, ']');
    // Ends at 1000001 characters: the first 1 plus 500000 times "+1", which makes the 500001
    // expected below.
    std::string long_sum = "1";
    while (long_sum.size() < 1'000'000) long_sum += "+1";
    // Balanced, and worth 1, yet it must be refused as well: the depth is what counts here, not a
    // missing bracket.
    std::string deep_parens = std::string(100000, '(') + "1" + std::string(100000, ')');
    for (const std::string& input : {std::string("10^10^10"), deep_brackets, nested_calls,
                                     deep_parens, std::string("2^(2^24)")}) {
        // Too long for one command-line argument: go through a file.
        write_file("input.txt", input);
        ProgramRun r = run_program({ORVANE_BIN, "--run", "input.txt"});
        EXPECT_EQ(r.status, 1) << input.substr(0, 20);
        EXPECT_TRUE(r.out.starts_with("Erreur")) << input.substr(0, 20) << ": " << r.out;
    }
    write_file("sum.txt", long_sum);
    ProgramRun sum = run_program(
        {ORVANE_BIN, "--no-two-decimals", "--no-thousands-separator", "--run", "sum.txt"});
    // Length alone is no reason to refuse: this flat sum is far longer than the nested inputs
    // above and must still give its value.
    EXPECT_EQ(sum.out, "Résultat : 500001\n");
    // A million signs in a row are read without recursion.
    write_file("signs.txt", std::string(1'000'000, '-') + "1");
    // The number of minus signs is even, so they cancel out and leave 1.
    EXPECT_EQ(run_program({ORVANE_BIN, "--run", "signs.txt"}).out, "Résultat : 1.0\n");
}

TEST_F(RunnerTest, BatchRunAndUsage) {
    // One result per line, in order. The failing second line does not stop the others but sets the
    // final status to 1; its CR must not show in the message, and the empty third line gets an
    // answer of its own.
    ProgramRun batch = run_program({ORVANE_BIN, "--batch"}, "1+1\n1/0\r\n\n2*3\n");
    EXPECT_EQ(batch.out, "Résultat : 2.0\nErreur de syntaxe : division by zero avec 1/0\n"
                         "Info : Formule non renseignée\nRésultat : 6.0\n");
    EXPECT_EQ(batch.status, 1);

    // --run takes the whole file as one expression, unlike --batch: the two lines are steps of one
    // calculation, and only the last, 2*21, is shown.
    write_file("calc.txt", "1+1:\n2*21\n");
    ProgramRun run = run_program({ORVANE_BIN, "--no-two-decimals", "--run", "calc.txt"});
    EXPECT_EQ(run.out, "Résultat : 42.0\n");
    EXPECT_EQ(run.status, 0);

    EXPECT_TRUE(std::filesystem::is_directory(u8"Données ORV"));
}

TEST_F(RunnerTest, CommandLinesReadTheGnuWay) {
    const std::string help = "Essayez « orvane --help ».\n";
    // The rows fix how arguments are read. The word after --eval is its value even with a leading
    // dash, as in -1+3; after "--" nothing is an option any more; --help and --version win over
    // other arguments, even an unknown option before them. An unknown option is reported without
    // its value: --frobnicate, not --frobnicate=3.
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out; // a prefix of standard output
        std::string err; // the whole of standard error
    } cases[] = {
        {{"--eval=1+1"}, 0, "Résultat : 2.0\n", ""},
        {{"--no-journal", "--eval", "-1+3"}, 0, "Résultat : 2.0\n", ""},
        {{"--eval", "1+1", "--", "--no-journal"},
         2,
         "",
         "orvane : argument inattendu « --no-journal ». " + help},
        {{"--no-journal", "--eval", "1+1", "--"}, 0, "Résultat : 2.0\n", ""},
        {{"--eval", "1", "--help"}, 0, "Utilisation :", ""},
        {{"--x", "--version"}, 0, "Orvane (ORV) v", ""},
        {{"--x"}, 2, "", "orvane : option inconnue « --x ». " + help},
        {{"--eval=1", "--frobnicate=3"},
         2,
         "",
         "orvane : option inconnue « --frobnicate ». " + help},
        {{"-z"}, 2, "", "orvane : option inconnue « -z ». " + help},
        {{"--eval"}, 2, "", "orvane : l'option « --eval » demande un argument. " + help},
        {{"--batch=oui"}, 2, "", "orvane : l'option « --batch » ne prend pas d'argument. " + help},
        {{"--eval", "1", "--run", "a.txt"},
         2,
         "",
         "orvane : une seule des options --eval, --run et --batch à la fois. " + help},
        {{"--no-journal"}, 2, "", "orvane : indiquez --eval, --run ou --batch. " + help},
        {{"calcul.txt"}, 2, "", "orvane : argument inattendu « calcul.txt ». " + help},
        // A file that cannot be read is the request's failure, not a usage error.
        {{"--run", "missing.txt"},
         1,
         "",
         "Erreur : impossible de lire le fichier missing.txt : fichier ou dossier introuvable\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv{ORVANE_BIN};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        ProgramRun r = run_program(argv);
        const std::string shown = c.args.front() + (c.args.size() > 1 ? " " + c.args[1] : "");
        EXPECT_EQ(r.status, c.status) << shown;
        // An empty prefix would match any output, so these rows need a check that nothing was
        // printed.
        if (c.out.empty())
            EXPECT_EQ(r.out, "") << shown;
        else
            EXPECT_TRUE(r.out.starts_with(c.out)) << shown << ": " << r.out;
        EXPECT_EQ(r.err, c.err) << shown;
    }
    ProgramRun version = run_program({ORVANE_BIN, "--version"});
    // The leading line break requires the licence to start a line of its own after the version.
    EXPECT_NE(version.out.find("\nLicence GPL-3.0-or-later"), std::string::npos) << version.out;
}

TEST_F(RunnerTest, OutputThatCannotBeWrittenIsAnError) {
    // A full disk takes the result line: the script hears of it.
    for (const char* args : {"--no-journal --eval 1+1", "--help", "--version", "--batch"}) {
        // Writes to /dev/full fail as on a full disk. The program's path is passed as $0, so it
        // needs no quoting inside the script, while args is pasted in for the shell to split. exec
        // puts the program in the shell's place, so the status is its own. Of the four runs, only
        // --batch needs the two input lines.
        ProgramRun r = run_program(
            {"/bin/sh", "-c", std::string("exec \"$0\" ") + args + " > /dev/full", ORVANE_BIN},
            "1+1\n2+2\n");
        EXPECT_EQ(r.status, 1) << args;
        EXPECT_EQ(r.err, "orvane : impossible d'écrire sur la sortie standard : plus de place "
                         "sur le disque.\n")
            << args;
    }
}
