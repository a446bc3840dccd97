// "Calcul en cours": shown by a long calculation, and its "Interrompre" and Échap.

#include <QLabel>
#include <QProgressBar>
#include <QTest>

#include "ui/input_box.h"
#include "ui_test_main.h"
#include "ui_test_support.h"

namespace orv::test {

// The slots start a counter loop and check what its progress window shows and how it ends. A loop
// of a billion turns gives the window time to appear, and the handler that stops it is registered
// before the click because the evaluation runs inside that click. A short loop must finish without
// the window.
class ProgressWindowTest : public WindowTest {
    Q_OBJECT

  private slots:
    void interrompre_stops_a_long_loop() {
        QString title, step;
        // The value -1 cannot be mistaken for the bar's real maximum, should the handler not run.
        int bar_maximum = -1;
        // Everything needed is copied out before the button is pressed, since the window may be
        // gone once the click returns.
        f->dialogs.expect_progress([&](QWidget* w) {
            title = w->windowTitle();
            step = w->findChild<QLabel*>("progress_step")->text();
            bar_maximum = w->findChild<QProgressBar*>("progress_bar")->maximum();
            press_button("Interrompre")(w);
        });
        f->window->set_input_text(U"BOUCLE_COMPTEUR[i;1;1000000000;1;i*2]");
        QElapsedTimer clock;
        clock.start();
        f->click("evaluer_button");
        QCOMPARE(title, QString("Calcul en cours"));
        QVERIFY2(step.startsWith("Tour "), qPrintable(step));
        // The loop's share is known.
        QCOMPARE(bar_maximum, 1000);
        QCOMPARE(f->result_line(), QString("Erreur : calcul interrompu par l'utilisateur."));
        QCOMPARE(f->window->result_colour(), QColor(Qt::red));
        // After the interruption no modal window may remain, or the main window would stay
        // blocked.
        QVERIFY(QApplication::activeModalWidget() == nullptr);
        // The limit of 30 seconds, in milliseconds, separates a real stop from a loop that merely
        // ran on for a long time.
        QVERIFY(clock.elapsed() < 30000);
        // The window is itself again: the next calculation runs.
        f->evaluate("1+1");
        QCOMPARE(f->result_line(), QString("Résultat : 2.0"));
    }

    void echap_does_the_same() {
        // The key goes to the progress window itself and must give the same message as the button.
        f->dialogs.expect_progress([](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); });
        f->window->set_input_text(U"BOUCLE_COMPTEUR[i;1;1000000000;1;i]");
        f->click("evaluer_button");
        QCOMPARE(f->result_line(), QString("Erreur : calcul interrompu par l'utilisateur."));
    }

    void a_short_calculation_shows_no_window() {
        // No progress handler is registered here: a hundred turns must end before a window is due,
        // with the loop's own success message.
        f->evaluate("BOUCLE_COMPTEUR[i;1;100;1;i]");
        QCOMPARE(f->result_line(), QString("Info : BOUCLE_COMPTEUR : boucle compteur terminée avec "
                                           "succès."));
    }
};

static Registration<ProgressWindowTest> registration("ProgressWindowTest");

} // namespace orv::test

#include "progress_window_test.moc"
