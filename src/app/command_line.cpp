#include "app/command_line.h"

#include <ostream>
#include <string_view>

#include "base/product.h"

namespace orv {

const char* help_text() {
    return "Utilisation :\n"
           "  orvane                         ouvre la fenêtre\n"
           "  orvane --eval \"EXPRESSION\"     évalue une expression et affiche le résultat\n"
           "  orvane --run FICHIER           évalue le texte entier d'un fichier\n"
           "  orvane --batch                 évalue chaque ligne de l'entrée standard\n"
           "  orvane --help                  affiche cette aide\n"
           "  orvane --version               affiche le nom et la version\n"
           "Options (avant ou après --eval, --run, --batch) :\n"
           "  --no-two-decimals              option « Deux décimales » décochée\n"
           "  --no-thousands-separator       option « Séparateur de milliers » décochée\n"
           "  --no-journal                   option « Journalisation des calculs » décochée\n"
           "Chaque résultat est écrit sur la sortie standard comme la ligne de résultat de la\n"
           "fenêtre ; après une erreur, la première ligne de l'expression et un ^ sous le\n"
           "caractère fautif sont écrits sur la sortie d'erreur.\n"
           "Code de sortie : 0 résultat ou information, 1 erreur, 2 erreur d'utilisation.\n"
           "Environnement : ORVANE_CONFIG (fichier de réglages), ORVANE_TRACE (traces de\n"
           "diagnostic sur la sortie d'erreur).\n";
}

std::optional<int> answer_information_option(int argc, char** argv, std::ostream& out) {
    if (argc != 2) return std::nullopt;
    const std::string_view a = argv[1];
    if (a == "--help" || a == "-h") {
        out << help_text() << std::flush;
        return 0;
    }
    if (a == "--version") {
        out << Appli << ' ' << Version << '\n' << std::flush;
        return 0;
    }
    return std::nullopt;
}

} // namespace orv
