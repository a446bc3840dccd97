#pragma once

class QApplication;

// The language of Qt's own dialogs and of its locale.
namespace orv {

// Qt's own dialogs (file choice, standard buttons) in French, when the translations are installed.
void install_french_translations(QApplication& app);

} // namespace orv
