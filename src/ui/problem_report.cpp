#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QWindow>

#include <exception>

#include "base/file_io.h"
#include "base/settings.h"
#include "base/unicode.h"
#include "mail/support_report.h"
#include "session/operations.h"
#include "ui/dialogs.h"
#include "ui/main_window.h"
#include "ui/qt_text.h"
#include "ui/support_info.h"

// The window's half of the problem report: the capture and the comment. The mail itself is the
// core's.

namespace orv {

namespace {

// The screen area covered by the window's inside, as the user left it. Where the platform
// cannot read the screen back (offscreen), the window draws itself into the same rectangle.
QPixmap window_capture(QWidget& window) {
    const QPoint origin = window.mapToGlobal(QPoint(0, 0));
    QScreen* screen = window.screen();
    QPixmap shot;
    if (screen && QGuiApplication::platformName() != QLatin1String("offscreen"))
        shot = screen->grabWindow(0, origin.x() - screen->geometry().x(),
                                  origin.y() - screen->geometry().y(), window.width(),
                                  window.height());
    if (shot.isNull()) shot = window.grab();
    return shot;
}

// Written beside its target and renamed over it, so an earlier capture is replaced whole.
bool save_capture(const QPixmap& shot, const std::filesystem::path& target) {
    const std::filesystem::path temporary = temporary_path_for(target);
    if (shot.isNull() || !shot.save(path_to_qstring(temporary), "JPEG")) return false;
    std::error_code ec;
    std::filesystem::rename(temporary, target, ec);
    if (ec) std::filesystem::remove(temporary, ec);
    return !ec;
}

} // namespace

void MainWindow::signaler_un_probleme() {
    const Workspace ws = session_.begin_operation();
    const Settings& settings = ws.settings;
    if (auto missing = support_settings_missing(settings, settings_path())) {
        show_information(this, QStringLiteral("Signalement"), to_qstring(*missing));
        return;
    }
    try {
        const std::filesystem::path root = ws.root;
        const std::filesystem::path capture = root / NomFichier_capture;
        if (!save_capture(window_capture(*this), capture)) {
            show_error(this, QStringLiteral("Erreur"),
                       QStringLiteral("Une erreur inattendue s'est produite : la capture d'écran "
                                      "n'a pas pu être enregistrée"));
            return;
        }
        std::error_code ec;
        if (!std::filesystem::is_regular_file(capture, ec)) {
            show_error(this, QStringLiteral("Erreur"),
                       QStringLiteral("Erreur : Le fichier n'a pas été trouvé ; mél non envoyé."));
            return;
        }
        // A comment that could not be sent is offered again rather than typed a second time.
        std::optional<QString> comment =
            ask_line(this, QStringLiteral("Bogue ou suggestion"),
                     QStringLiteral("Veuillez décrire le problème ou la suggestion :"),
                     unsent_comment_, true);
        ProblemReport report;
        report.comment =
            comment && !comment->isEmpty() ? comment->toStdString() : "Aucun commentaire fourni.";
        report.expression = to_utf8(input_text());
        report.system_description = infos_sed();
        const auto [available, fec] = mesure_memoire(session_);
        report.memory = memory_lines(available, fec);
        const Text outcome = orv::signaler_un_probleme(root, settings, report);
        unsent_comment_ = outcome == report_sent_text ? QString() : comment.value_or(QString());
        show_information(this, QStringLiteral("Signalement"), to_qstring(outcome));
    } catch (const std::exception& e) {
        show_error(this, QStringLiteral("Erreur"),
                   QStringLiteral("Une erreur inattendue s'est produite : ") +
                       QString::fromUtf8(e.what()));
    }
}

} // namespace orv
