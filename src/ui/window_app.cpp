#include "ui/window_app.h"

#include <QApplication>
#include <QIcon>

#include <clocale>
#include <cstdlib>

#include "session/session.h"
#include "ui/main_window.h"
#include "ui/translations.h"

namespace orv {

namespace {

bool set(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

} // namespace

bool display_available() {
#if defined(_WIN32) || defined(__APPLE__)
    return true;
#else
    return set("DISPLAY") || set("WAYLAND_DISPLAY") || set("QT_QPA_PLATFORM");
#endif
}

int run_window(int argc, char** argv) {
    QApplication app(argc, argv);
    // Desktops match the window to the menu entry the package installs (orvane.desktop) by this
    // name; the icon comes from the theme folders it installs the icon into.
    QGuiApplication::setDesktopFileName("orvane");
    QApplication::setWindowIcon(QIcon::fromTheme("orvane"));
    // The user's locale for everything but numbers: every number text of the core has a point,
    // and the C library's conversions must read it so whatever the user's language.
    std::setlocale(LC_ALL, "");
    std::setlocale(LC_NUMERIC, "C");
    install_french_translations(app);

    Session session(std::filesystem::current_path());
    MainWindow window(session);
    window.show();
    return app.exec();
}

} // namespace orv
