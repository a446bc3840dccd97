#pragma once

#include <QDialog>

#include "base/frontend.h"

// The window "Calcul en cours" shown over long work.
class QLabel;
class QProgressBar;
class QPushButton;

namespace orv {

// "Calcul en cours": the step of a long calculation, how far it went when that is known, and
// "Interrompre". Modal, so that the window takes no other input while the work goes on.
class ProgressWindow : public QDialog {
    Q_OBJECT

  public:
    explicit ProgressWindow(QWidget* parent);

    void show_report(const ProgressReport& report);
    bool stop_asked() const { return stop_asked_; }

  public slots:
    // Échap and the title bar's close button stop the calculation as the button does; the
    // window stays until the calculation has ended.
    void reject() override;

  private:
    QLabel* step_ = nullptr;
    QProgressBar* bar_ = nullptr;
    QPushButton* stop_ = nullptr;
    bool stop_asked_ = false;
};

} // namespace orv
