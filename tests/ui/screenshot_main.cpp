// Starts the real window in the current directory, types 1+1, presses EVALUER and saves what the
// screen shows of the window to the first file named. With a second file, it also pictures the
// formula box's colours and its completion list; with a third, the window "Calcul en cours" of
// a long loop, which it then interrupts.

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <clocale>
#include <cstdio>

#include "engine/eval_state.h"
#include "ui/dialogs.h"
#include "ui/input_box.h"
#include "ui/main_window.h"
#include "ui/progress_window.h"

namespace {

bool save_screen(const QRect& area, const char* file) {
    QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(),
                                                                area.height());
    if (shot.save(QString::fromLocal8Bit(file))) return true;
    std::fprintf(stderr, "impossible d'écrire %s\n", file);
    return false;
}

// A formula that shows every colour, then a name's first letters with the list open.
bool picture_formula_box(orv::MainWindow& window, orv::InputBox* box, const char* file) {
    QDir().mkpath(QStringLiteral("Données ORV"));
    QFile constants(QStringLiteral("Données ORV/CONSTANTES_ET_FONCTIONS.ORV"));
    if (!constants.open(QIODevice::WriteOnly)) return false;
    constants.write("TVA = 20%\nMARGE[prix;taux] = prix*(1+taux)\n");
    constants.close();
    window.refresh_comboboxes();
    window.set_input_text(U"SI[NBCAR[\"Total : \"]>3;ARRONDI[MARGE[1 234,5;TVA];2];0]"
                          U"§ prix de vente\n");
    box->setFocus();
    box->moveCursor(QTextCursor::End);
    QTest::keyClicks(box, "1+ar");
    QTest::qWait(300);
    QAbstractItemView* popup = box->completion_popup();
    if (!popup->isVisible()) {
        std::fprintf(stderr, "la liste de complétion ne s'est pas ouverte\n");
        return false;
    }
    return save_screen(window.geometry().united(popup->window()->geometry()), file);
}

bool picture_progress(orv::MainWindow& window, const char* file) {
    // Short enough for the bar to have moved when the picture is taken.
    window.set_input_text(U"BOUCLE_COMPTEUR[i;1;4000000;1;i*2]");
    bool saved = false;
    QTimer::singleShot(1500, [&] {
        auto* progress = window.findChild<orv::ProgressWindow*>("progress_window");
        if (!progress) return;
        progress->move(window.geometry().center() - progress->rect().center());
        QTest::qWait(200);
        saved = save_screen(window.geometry(), file);
        progress->findChild<QPushButton*>("progress_stop")->click();
    });
    QTest::mouseClick(window.findChild<QPushButton*>("evaluer_button"), Qt::LeftButton);
    QTest::qWait(300);
    if (!saved) std::fprintf(stderr, "la fenêtre de progression n'est pas apparue\n");
    return saved;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 4) {
        std::fprintf(stderr, "utilisation : orvane_screenshot FICHIER.png [COULEURS.png "
                             "[PROGRESSION.png]]\n");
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
    if (!save_screen(window.geometry(), argv[1])) return 1;
    if (argc > 2 && !picture_formula_box(window, box, argv[2])) return 1;
    if (argc > 3 && !picture_progress(window, argv[3])) return 1;
    return 0;
}
