#include <QBuffer>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QWindow>

#include "session/problem_report.h"
#include "ui/main_window.h"
#include "ui/message_boxes.h"
#include "ui/qt_text.h"

// The window's half of the problem report: the capture and the comment box. The steps, their
// messages and the mail are the session's.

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

class WindowReport : public ReportWindow {
  public:
    explicit WindowReport(QWidget& window) : window_(window) {}

    std::string capture_jpeg() override {
        const QPixmap shot = window_capture(window_);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        if (shot.isNull() || !buffer.open(QIODevice::WriteOnly) || !shot.save(&buffer, "JPEG"))
            return {};
        return bytes.toStdString();
    }

    std::optional<Text> ask_comment(const Text& title, const Text& prompt,
                                    const Text& offered) override {
        std::optional<QString> answer =
            ask_line(&window_, to_qstring(title), to_qstring(prompt), to_qstring(offered), true);
        if (!answer) return std::nullopt;
        return to_text(*answer);
    }

  private:
    QWidget& window_;
};

} // namespace

void MainWindow::signaler_un_probleme() {
    WindowReport window(*this);
    const ReportNotice notice =
        signalement_probleme(session_, input_text(), window, unsent_comment_);
    if (notice.error)
        show_error(this, to_qstring(notice.title), to_qstring(notice.text));
    else
        show_information(this, to_qstring(notice.title), to_qstring(notice.text));
}

} // namespace orv
