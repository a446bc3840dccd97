#pragma once

#include <QLabel>
#include <QString>
#include <QUrl>

// The links of the window and of the About window.
namespace orv {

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

} // namespace orv
