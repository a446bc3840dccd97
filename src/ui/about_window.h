#pragma once

#include <QString>
#include <QUrl>

class QWidget;

// The window "À propos de...".
namespace orv {

struct AboutContent {
    QString text;
    QString link_text;
    QUrl address;
};
// Modal, 400 × 400, placed from the main window's position and size.
void show_about_window(QWidget* main_window, const AboutContent& content);

} // namespace orv
