// Starts the real window in the current directory, types 1+1, presses EVALUER and saves what the
// screen shows of the window to the file named by the only argument.

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <clocale>
#include <cstdio>

#include "engine/eval_state.h"
#include "ui/dialogs.h"
#include "ui/input_box.h"
#include "ui/main_window.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "utilisation : orvane_screenshot FICHIER.png\n");
        return 2;
    }
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    orv::install_french_translations(app);

    orv::Session session;
    orv::MainWindow window(session);
    window.move(20, 20);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) return 1;

    auto* box = window.findChild<orv::InputBox*>("text_input");
    // The box may hold the current expression of an earlier run.
    window.set_input_text({});
    box->setFocus();
    QTest::keyClicks(box, "1+1");
    QTest::mouseClick(window.findChild<QPushButton*>("evaluer_button"), Qt::LeftButton);
    // Let the window repaint before the screen is read.
    QTest::qWait(300);
    const QString line = window.findChild<QLabel*>("result_label")->text();
    if (line != QStringLiteral("Résultat : 2.0")) {
        std::fprintf(stderr, "ligne de résultat inattendue : %s\n", qPrintable(line));
        return 1;
    }

    const QRect area = window.geometry();
    QPixmap shot = window.screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
    if (!shot.save(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "impossible d'écrire %s\n", argv[1]);
        return 1;
    }
    return 0;
}
