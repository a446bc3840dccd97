#include "ui/elided_label.h"

#include <QPainter>
#include <QStyle>

namespace orv {

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setTextFormat(Qt::PlainText);
}

QString ElidedLabel::shown_text() const {
    return fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
}

void ElidedLabel::paintEvent(QPaintEvent* event) {
    const QString shown = shown_text();
    if (shown == text()) {
        QLabel::paintEvent(event);
        return;
    }
    // The frame as the label draws it, then the cut text from the left edge, so that the
    // beginning (what the text is about) always shows.
    QFrame::paintEvent(event);
    QPainter painter(this);
    const Qt::Alignment vertical = alignment() & Qt::AlignVertical_Mask;
    style()->drawItemText(&painter, contentsRect(), int(Qt::AlignLeft | vertical), palette(),
                          isEnabled(), shown, foregroundRole());
}

} // namespace orv
