#include "ui/link_label.h"

#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>

#include "ui/browser.h"

namespace orv {

LinkLabel::LinkLabel(const QString& text, const QUrl& address, QWidget* parent)
    : QLabel(text, parent), address_(address) {
    setTextFormat(Qt::PlainText);
    setStyleSheet(QStringLiteral("color: blue;"));
    setCursor(Qt::PointingHandCursor);
}

void LinkLabel::mouseReleaseEvent(QMouseEvent* event) {
    QLabel::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
    if (!open_in_browser(address_)) {
        // Without a browser the address is the one thing the person can still use: shown so
        // that it can be selected and copied.
        QMessageBox box(QMessageBox::Critical, QStringLiteral("Erreur"),
                        QStringLiteral("Aucun navigateur n'a pu ouvrir l'adresse :\n") +
                            address_.toString(),
                        QMessageBox::Ok, window());
        box.setObjectName(QStringLiteral("browser_error"));
        box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        box.button(QMessageBox::Ok)->setText(QStringLiteral("OK"));
        box.exec();
    }
    emit clicked();
}

} // namespace orv
