/*
 * Builds the modal About window from the text, link and address it is given, and returns once the
 * person has closed it.
 */
#include "ui/about_window.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/link_label.h"

namespace orv {

void show_about_window(QWidget* main_window, const AboutContent& content) {
    QDialog window(main_window);
    window.setObjectName(QStringLiteral("a_propos_de"));
    window.setWindowTitle(QStringLiteral("À propos de..."));
    window.setFixedSize(400, 400);
    window.setModal(true);

    // The window lives on the stack; the layout makes it the parent of the widgets added, which
    // are destroyed with it.
    auto* layout = new QVBoxLayout(&window);
    auto* text = new QLabel(content.text);
    text->setTextFormat(Qt::PlainText);
    text->setObjectName(QStringLiteral("about_text"));
    text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(text);
    auto* link = new LinkLabel(content.link_text, content.address);
    link->setObjectName(QStringLiteral("about_link"));
    layout->addWidget(link);
    auto* close = new QPushButton(QStringLiteral("Fermer"));
    QObject::connect(close, &QPushButton::clicked, &window, &QDialog::accept);
    layout->addWidget(close, 0, Qt::AlignHCenter);
    layout->addStretch();

    if (main_window) {
        const QRect main = main_window->geometry();
        // 200 is half the fixed size: a main window at x 100, 1000 wide, puts this one at 100 +
        // 500 - 200 = 400.
        window.move(main.x() + main.width() / 2 - 200, main.y() + main.height() / 2 - 200);
    }
    window.exec();
}

} // namespace orv
