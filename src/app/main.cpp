/*
 * Picks the runner or the graphical window, and returns the chosen one's result as the exit
 * status.
 */
#include <iostream>

#include "app/headless.h"
#include "ui/window_app.h"

int main(int argc, char** argv) {
    // Any argument selects the runner, which never creates a Qt object.
    if (argc > 1) return orv::run_command_line(argc, argv);
    // Asked before run_window, so that a missing display ends in a usable hint.
    if (!orv::display_available()) {
        std::cerr << "orvane : aucun affichage graphique disponible (ni DISPLAY ni "
                     "WAYLAND_DISPLAY).\n"
                     "Sans fenêtre, utilisez :\n"
                     "  orvane --eval \"EXPRESSION\"   évalue une expression\n"
                     "  orvane --run FICHIER         évalue le texte entier d'un fichier\n"
                     "  orvane --batch               évalue chaque ligne de l'entrée standard\n";
        // The same status that run_command_line gives a usage error.
        return 2;
    }
    return orv::run_window(argc, argv);
}
