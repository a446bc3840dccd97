#pragma once

#include <QDialog>

#include <string>
#include <vector>

// The list of loaded FEC with their statistics.
namespace orv {

// "Liste des FEC avec statistiques": one entry per loaded FEC and version; not modal, so the
// user can keep it beside the main window while working.
class FecListWindow : public QDialog {
  public:
    FecListWindow(const std::vector<std::string>& labels, QWidget* parent);
};

} // namespace orv
