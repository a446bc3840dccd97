// Starts the real window in the current directory, types 1+1, presses EVALUER and saves what the
// screen shows of the window to the first file named. With a second file, it also pictures the
// formula box's colours and its completion list; with a third, the window "Calcul en cours" of
// a long loop, which it then interrupts; with a fourth, the window "Historique" over a journal of
// earlier runs.

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <clocale>
#include <cstdio>

#include "engine/eval_state.h"
#include "ui/history_window.h"
#include "ui/input_box.h"
#include "ui/main_window.h"
#include "ui/progress_window.h"
#include "ui/translations.h"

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

// Requests of earlier runs put before this run's in the journal, then the window opened on them.
bool picture_history(orv::MainWindow& window, const char* file) {
    QFile journal(QStringLiteral("Données ORV/JOURNALISATION.ORV"));
    if (!journal.open(QIODevice::ReadOnly)) return false;
    const QByteArray this_run = journal.readAll();
    journal.close();
    const QByteArray earlier =
        "TVA = 0,2\n"
        "1 234,5*(1+TVA) = 1481,4\n"
        "ARRONDI[1481,4/12;2] = 123,45\n"
        "SI[NBCAR[\"FR76 3000 4000\"] = 14;\"IBAN court\";\"IBAN\"] = \"IBAN court\"\n"
        "VERIF_CLEF_SIREN[\"732829320\"] = True\n"
        "FEC_CHARGER[FEC_SELECT[\"\"];\"N\"] = \n"
        "BOUCLE_COMPTEUR[i;1;12;1;DRC[m;ARRONDI[1481,4/12;2]]]:\nm*12 = 1481,4\n"
        "(1 500-1 481,4)/1 500 = 0,0124\n";
    if (!journal.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    journal.write(earlier + this_run);
    journal.close();
    window.set_input_text({});
    auto* box = window.findChild<orv::InputBox*>("text_input");
    box->setFocus();
    QTest::keyClicks(box, "1481,4-1481,4/1,2");
    QTest::mouseClick(window.findChild<QPushButton*>("evaluer_button"), Qt::LeftButton);
    // What Ctrl+H runs: without a window manager the window may not be the active one.
    window.open_history();
    orv::HistoryWindow* history = window.history_window();
    if (!history || !QTest::qWaitForWindowExposed(history)) {
        std::fprintf(stderr, "la fenêtre Historique ne s'est pas ouverte\n");
        return false;
    }
    history->move(window.geometry().center() - history->rect().center());
    QTest::qWait(300);
    return save_screen(window.geometry().united(history->geometry()), file);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 5) {
        std::fprintf(stderr, "utilisation : orvane_screenshot FICHIER.png [COULEURS.png "
                             "[PROGRESSION.png [HISTORIQUE.png]]]\n");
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
    if (argc > 4 && !picture_history(window, argv[4])) return 1;
    return 0;
}
