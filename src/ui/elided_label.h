#pragma once

#include <QLabel>

// The result line's label.
namespace orv {

// A one-line label that keeps its whole text (for copying and reading back) but, when the text
// is wider than the label, shows its start cut with "…" rather than losing both ends.
class ElidedLabel : public QLabel {
    Q_OBJECT

  public:
    explicit ElidedLabel(const QString& text = QString(), QWidget* parent = nullptr);

    // The text as drawn: the whole text when it fits, else its start followed by "…".
    QString shown_text() const;

  protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace orv
