/*
 * Builds a fixed-size, non-modal window with a drop-down list of the given labels and a closing
 * button. The labels are copied into the list once, in the constructor, so later changes to the
 * vector do not show.
 */
#include "ui/fec_list_window.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace orv {

FecListWindow::FecListWindow(const std::vector<std::string>& labels, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("fec_list_window"));
    setWindowTitle(QStringLiteral("Liste des FEC avec statistiques"));
    // The window deletes itself when closed: it must be created with new, and a pointer kept
    // elsewhere no longer holds after that.
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    setFixedSize(600, 400);

    auto* layout = new QVBoxLayout(this);
    // The list's 580 pixels and these margins make up the window's 600 exactly.
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(0);
    auto* label = new QLabel(QStringLiteral("Sélectionnez un FEC pour voir les statistiques :"));
    label->setTextFormat(Qt::PlainText);
    label->setFont(QFont(QStringLiteral("Arial"), 12));
    label->setContentsMargins(0, 10, 0, 10);
    layout->addWidget(label, 0, Qt::AlignHCenter);

    auto* list = new QComboBox;
    list->setObjectName(QStringLiteral("fec_list"));
    list->setEditable(false);
    // With the policy below, the preferred width comes from this length and not from the labels,
    // and the 580 maximum then caps it.
    list->setMinimumContentsLength(100);
    list->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    list->setMaximumWidth(580);
    for (const std::string& l : labels) list->addItem(QString::fromUtf8(l.c_str()));
    // Must follow the filling, because a combo box selects its first entry as soon as one is
    // added.
    list->setCurrentIndex(-1);
    layout->addSpacing(5);
    layout->addWidget(list, 0, Qt::AlignHCenter);
    layout->addSpacing(5);

    auto* close = new QPushButton(QStringLiteral("Fermer"));
    close->setObjectName(QStringLiteral("fec_list_close"));
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    layout->addSpacing(20);
    layout->addWidget(close, 0, Qt::AlignHCenter);
    layout->addSpacing(20);
    layout->addStretch(1);
}

} // namespace orv
