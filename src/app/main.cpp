#include <iostream>

#include "app/command_line.h"
#include "app/headless.h"
#include "ui/window_app.h"

int main(int argc, char** argv) {
    // Any argument selects the runner, which never creates a Qt object.
    if (auto status = orv::answer_information_option(argc, argv, std::cout)) return *status;
    if (argc > 1) return orv::run_headless(argc, argv);
    if (!orv::display_available()) {
        std::cerr << "orvane : aucun affichage graphique disponible (ni DISPLAY ni "
                     "WAYLAND_DISPLAY).\n"
                     "Sans fenêtre, utilisez :\n"
                     "  orvane --eval \"EXPRESSION\"   évalue une expression\n"
                     "  orvane --run FICHIER         évalue le texte entier d'un fichier\n"
                     "  orvane --batch               évalue chaque ligne de l'entrée standard\n";
        return 2;
    }
    return orv::run_window(argc, argv);
}
