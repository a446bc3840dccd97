#include "ui/window_app.h"

#include <QApplication>
#include <QEvent>
#include <QIcon>
#include <QTimer>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "base/process_times.h"
#include "session/session.h"
#include "ui/main_window.h"
#include "ui/translations.h"

namespace orv {

namespace {

bool set(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

// The developers' measure of the start (bench/window_start.sh): with ORVANE_FIRST_PAINT=1 the
// program writes how long it took to its first paint of the main window on standard error and
// ends there.
class FirstPaintProbe : public QObject {
  public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !seen_) {
            seen_ = true;
            // Once this paint is done, not before.
            QTimer::singleShot(0, [] {
                std::fprintf(stderr, "premier affichage : %.3f s\n", seconds_since_process_start());
                QApplication::quit();
            });
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    bool seen_ = false;
};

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
    FirstPaintProbe probe;
    if (set("ORVANE_FIRST_PAINT")) window.installEventFilter(&probe);
    window.show();
    return app.exec();
}

} // namespace orv
