#include "ui/progress_window.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

#include "ui/qt_text.h"

namespace orv {

ProgressWindow::ProgressWindow(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("progress_window"));
    setWindowTitle(QStringLiteral("Calcul en cours"));
    setWindowModality(Qt::ApplicationModal);
    auto* rows = new QVBoxLayout(this);
    step_ = new QLabel(this);
    step_->setObjectName(QStringLiteral("progress_step"));
    step_->setMinimumWidth(280);
    bar_ = new QProgressBar(this);
    bar_->setObjectName(QStringLiteral("progress_bar"));
    stop_ = new QPushButton(QStringLiteral("Interrompre"), this);
    stop_->setObjectName(QStringLiteral("progress_stop"));
    stop_->setAutoDefault(false);
    rows->addWidget(step_);
    rows->addWidget(bar_);
    rows->addWidget(stop_, 0, Qt::AlignRight);
    connect(stop_, &QPushButton::clicked, this, &ProgressWindow::reject);
}

void ProgressWindow::show_report(const ProgressReport& report) {
    step_->setText(to_qstring(report.step));
    if (report.share < 0) {
        // A bar that moves to and fro: the end is not known.
        bar_->setRange(0, 0);
    } else {
        bar_->setRange(0, 1000);
        bar_->setValue(static_cast<int>(std::lround(report.share * 1000)));
    }
}

void ProgressWindow::reject() {
    if (stop_asked_) return;
    stop_asked_ = true;
    // The calculation ends at its next check, a few hundredths of a second away.
    hide();
}

} // namespace orv
