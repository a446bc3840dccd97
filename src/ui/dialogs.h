#pragma once

#include <QLabel>
#include <QString>
#include <QUrl>

#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "engine/frontend.h"

class QApplication;
class QWidget;

namespace orv {

// Qt's own dialogs (file choice, standard buttons) in French, when the translations are installed.
void install_french_translations(QApplication& app);

// A label that opens its address in the default browser: blue, with a hand cursor.
class LinkLabel : public QLabel {
    Q_OBJECT

  public:
    LinkLabel(const QString& text, const QUrl& address, QWidget* parent = nullptr);
    QUrl address() const { return address_; }

  signals:
    void clicked();

  protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    QUrl address_;
};

// Opens an address in the system's default web browser; false when nothing could open it.
bool open_in_browser(const QUrl& address);

// What opens addresses: the system's browser unless a test puts another in its place. An empty
// function brings the system's back.
using BrowserOpener = std::function<bool(const QUrl&)>;
void set_browser_opener(BrowserOpener opener);

// The question asked before an unsaved expression is cleared: 150 high, 300 wide or as wide as
// its title needs, centred on the main window. Closing it by its title bar answers as "Ne pas
// enregistrer".
SaveChoice ask_save_choice(QWidget* main_window, const QString& title, const QString& question);

struct AboutContent {
    QString text;
    QString link_text;
    QUrl address;
};
// The About window: modal, 400 × 400, placed from the main window's position and size.
void a_propos_de(QWidget* main_window, const AboutContent& content);

// A one-line answer, or with `several_lines` a box of several lines; nothing when the person
// cancels.
std::optional<QString> ask_line(QWidget* parent, const QString& title, const QString& prompt,
                                const QString& initial, bool several_lines = false);

void show_warning(QWidget* parent, const QString& title, const QString& text);
void show_error(QWidget* parent, const QString& title, const QString& text);
void show_information(QWidget* parent, const QString& title, const QString& text);

std::optional<std::filesystem::path> choose_open_file(QWidget* parent, const QString& title,
                                                      const std::filesystem::path& initial_dir,
                                                      const std::vector<FileFilter>& filters);
// Asks before an existing file is replaced; a name typed without extension gets `default_suffix`.
std::optional<std::filesystem::path> choose_save_file(QWidget* parent, const QString& title,
                                                      const std::filesystem::path& initial_dir,
                                                      const QString& proposed_name,
                                                      const QString& default_suffix,
                                                      const std::vector<FileFilter>& filters);

} // namespace orv
