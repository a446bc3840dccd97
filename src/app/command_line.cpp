/*
 * Turns the program's arguments into a CommandLine and supplies the texts for help and version.
 * One pass of getopt_long collects the switches, the chosen mode and the first mistake; the final
 * mode is settled only after that pass, because a later word can still change the answer. Mistakes
 * are never printed or thrown: they come back as a ready line in usage_error with mode UsageError.
 * Parsing goes through getopt's global variables and may reorder argv, so two calls must not
 * overlap.
 */
#include "app/command_line.h"

#include <getopt.h>

#include <string_view>

#include "base/product.h"

namespace orv {

// Written by hand, not built from long_options: an option added to the table must be added here
// too.
const char* help_text() {
    return "Utilisation :\n"
           "  orvane                         ouvre la fenêtre\n"
           "  orvane --eval \"EXPRESSION\"     évalue une expression et affiche le résultat\n"
           "  orvane --run FICHIER           évalue le texte entier d'un fichier\n"
           "  orvane --batch                 évalue chaque ligne de l'entrée standard\n"
           "  orvane --help                  affiche cette aide\n"
           "  orvane --version               affiche le nom, la version et la licence\n"
           "Options (avant ou après --eval, --run, --batch) :\n"
           "  --no-two-decimals              option « Deux décimales » décochée\n"
           "  --no-thousands-separator       option « Séparateur de milliers » décochée\n"
           "  --no-journal                   option « Journalisation des calculs » décochée\n"
           "  --eval=EXPRESSION et --run=FICHIER s'écrivent aussi ainsi ; -- termine les options.\n"
           "Chaque résultat est écrit sur la sortie standard comme la ligne de résultat de la\n"
           "fenêtre ; après une erreur, la première ligne de l'expression et un ^ sous le\n"
           "caractère fautif sont écrits sur la sortie d'erreur.\n"
           "Code de sortie : 0 résultat ou information, 1 erreur, 2 erreur d'utilisation.\n"
           "Environnement : ORVANE_CONFIG (fichier de réglages), ORVANE_TRACE (traces de\n"
           "diagnostic sur la sortie d'erreur).\n";
}

std::string version_text() {
    return std::string(Appli) + ' ' + std::string(Version) +
           "\nLicence GPL-3.0-or-later : GNU GPL version 3 ou toute version ultérieure "
           "<https://gnu.org/licenses/gpl.html>.\n";
}

namespace {

// Long options only have values past any character, so that getopt's answers never mix them
// with the short -h.
enum OptionCode : int {
    // Must stay the smallest code: parse_command_line tells long options from characters by
    // testing optopt >= option_eval.
    option_eval = 256,
    option_run,
    option_batch,
    option_version,
    option_no_two_decimals,
    option_no_thousands_separator,
    option_no_journal,
};

// Each null flag makes getopt_long return the last field, which the switch below handles. The zero
// row ends the table. glibc also accepts unambiguous abbreviations, so a new name can make a short
// form ambiguous: "--no-t" already fits two rows.
const option long_options[] = {
    {"eval", required_argument, nullptr, option_eval},
    {"run", required_argument, nullptr, option_run},
    {"batch", no_argument, nullptr, option_batch},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, option_version},
    {"no-two-decimals", no_argument, nullptr, option_no_two_decimals},
    {"no-thousands-separator", no_argument, nullptr, option_no_thousands_separator},
    {"no-journal", no_argument, nullptr, option_no_journal},
    {nullptr, 0, nullptr, 0},
};

std::string option_name(int code) {
    if (code == 'h') return "-h";
    for (const option& o : long_options)
        if (o.name && o.val == code) return std::string("--") + o.name;
    return std::string("-") + static_cast<char>(code);
}

// The reason comes without a final period. The result is never empty, which lets the parser use an
// empty error as "no mistake so far".
std::string usage_line(const std::string& reason) {
    return "orvane : " + reason + ". Essayez « orvane --help ».\n";
}

// The word the user typed for an option getopt refused, without any "=value".
std::string typed_option(char** argv, int index) {
    // "--foo=3" gives "--foo"; without "=", find returns npos and substr keeps the whole word.
    std::string_view word = argv[index];
    return std::string(word.substr(0, word.find('=')));
}

} // namespace

CommandLine parse_command_line(int argc, char** argv) {
    CommandLine line;
    // No argument at all is the one way to get Window mode.
    if (argc <= 1) return line;
    std::string error;
    bool help = false;
    bool version = false;
    CommandLine::Mode mode = CommandLine::Mode::Window;
    opterr = 0; // the messages are ours, in French
    optind = 0; // a full restart of glibc's scan
    for (;;) {
        // The leading colon makes a missing argument come back as ':' instead of '?', so it gets
        // its own message.
        const int code = getopt_long(argc, argv, ":h", long_options, nullptr);
        if (code == -1) break;
        // Noted before the error test, so "--foo --help" still gives the help. In "--eval --help"
        // the second word is the expression, not an option.
        help |= code == 'h';
        version |= code == option_version;
        if (!error.empty()) continue; // the first mistake is the one reported
        switch (code) {
        case 'h':
        case option_version:
            break;
        case option_no_two_decimals:
            line.two_decimals = false;
            break;
        case option_no_thousands_separator:
            line.thousands_separator = false;
            break;
        case option_no_journal:
            line.journal = false;
            break;
        case option_eval:
        case option_run:
        case option_batch:
            // Window stands for "no mode chosen yet", so repeating --eval is refused too.
            if (mode != CommandLine::Mode::Window) {
                error = usage_line("une seule des options --eval, --run et --batch à la fois");
                break;
            }
            mode = code == option_eval  ? CommandLine::Mode::Eval
                   : code == option_run ? CommandLine::Mode::Run
                                        : CommandLine::Mode::Batch;
            // optarg is null for --batch, and a std::string cannot be assigned from null.
            if (optarg) line.argument = optarg;
            break;
        case ':':
            error = usage_line("l'option « " + option_name(optopt) + " » demande un argument");
            break;
        default: // '?': an unknown option, or a value given to a switch
            // glibc leaves in optopt the code of a long switch given a value, the character of an
            // unknown short option, or 0 for an unknown or ambiguous long one. In that last case
            // optind has already moved past the word, hence optind - 1.
            if (optopt >= option_eval)
                error =
                    usage_line("l'option « " + option_name(optopt) + " » ne prend pas d'argument");
            else if (optopt != 0)
                error = usage_line("option inconnue « -" +
                                   std::string(1, static_cast<char>(optopt)) + " »");
            else
                error = usage_line("option inconnue « " + typed_option(argv, optind - 1) + " »");
            break;
        }
    }
    // getopt_long moves plain words behind the options, so optind now points to the first of them:
    // "orvane foo --batch" reports "foo".
    if (error.empty() && optind < argc)
        error = usage_line("argument inattendu « " + std::string(argv[optind]) + " »");
    if (help || version) {
        // `--help` and `--version` answer even beside a mistake elsewhere on the line.
        line.mode = help ? CommandLine::Mode::Help : CommandLine::Mode::Version;
        return line;
    }
    // Reached with switches alone, such as "--no-journal".
    if (error.empty() && mode == CommandLine::Mode::Window)
        error = usage_line("indiquez --eval, --run ou --batch");
    if (!error.empty()) {
        // Switches and argument read before the mistake stay set, so mode has to be looked at
        // first.
        line.mode = CommandLine::Mode::UsageError;
        line.usage_error = error;
        return line;
    }
    line.mode = mode;
    return line;
}

} // namespace orv
