// The journal and text-output buttons, and the buttons that open the data files in the editor.

#include <QCheckBox>
#include <QComboBox>
#include <QMessageBox>
#include <QTest>

#include "ui_test_main.h"
#include "ui_test_support.h"

namespace orv::test {

namespace {

// An editor that only writes down which file it was given.
const char* recording_editor =
    "Editeur_texte = ['/bin/sh', '-c', 'printf \"%s\" \"$1\" > ouvert.txt', 'sh']\n";

} // namespace

// The slots click the buttons of the row and then look at the files in the workspace. Where an
// editor is needed, the settings name a small shell command in its place, so that what the window
// passed to it can be read back or its edit foreseen.
class OutputRowTest : public WindowTest {
    Q_OBJECT

    void toggle_logging() {
        auto* box = f->find<QCheckBox>("enable_logging");
        // The click lands six pixels from the left edge, at half height, where the indicator is;
        // the middle of a wide box may not react.
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
    }

  private slots:
    void journal_follows_its_option() {
        f->evaluate("2+2");
        // The journal is on from the start: this line is written before the option is touched. The
        // first toggle therefore switches it off and the second switches it on again.
        QCOMPARE(f->workspace.read_file("Données ORV/JOURNALISATION.ORV"), QByteArray("2+2 = 4\n"));
        toggle_logging();
        f->evaluate("3");
        QCOMPARE(f->workspace.read_file("Données ORV/JOURNALISATION.ORV"), QByteArray("2+2 = 4\n"));
        toggle_logging();
        f->evaluate("1/4");
        // The new line goes after the old one, the 3 evaluated in between is absent, and the
        // result is written with a decimal comma: 1/4 = 0,25.
        QCOMPARE(f->workspace.read_file("Données ORV/JOURNALISATION.ORV"),
                 QByteArray("2+2 = 4\n1/4 = 0,25\n"));
    }

    void effacer_le_journal_data() {
        QTest::addColumn<bool>("journal_exists");
        QTest::newRow("journal écrit") << true;
        QTest::newRow("journal absent") << false;
    }
    void effacer_le_journal() {
        QFETCH(bool, journal_exists);
        // In the second row nothing has been evaluated, so the button is clicked without any
        // journal line to clear; the file must read as empty in both cases.
        if (journal_exists) f->evaluate("1+1");
        f->click("clear_log_button");
        QCOMPARE(f->workspace.read_file("Données ORV/JOURNALISATION.ORV"), QByteArray());
    }

    void view_buttons_open_their_file_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("file");
        QTest::newRow("journal") << "view_log_button"
                                 << "Données ORV/JOURNALISATION.ORV";
        QTest::newRow("sortie texte") << "view_sortie_txt_button"
                                      << "Exports/SORTIE_TXT.TXT";
    }
    void view_buttons_open_their_file() {
        QFETCH(QString, button);
        QFETCH(QString, file);
        // In the shell command the last word, sh, becomes $0, so the path that the window appends
        // arrives as $1. It is printed without a newline, which lets endsWith match the bare file
        // name below.
        f->workspace.write_settings(recording_editor);
        auto* on_top = f->find<QCheckBox>("stay_on_top");
        // Stay-on-top is switched on first, to check at the end that opening the editor has not
        // lost the window flag.
        QTest::mouseClick(on_top, Qt::LeftButton, {}, QPoint(6, on_top->height() / 2));
        f->click(qPrintable(button));
        // The file is read right after the click, so the editor must have finished by the time the
        // click returns. The comparison takes the end of the path, whatever directory comes before
        // it.
        QVERIFY2(QString::fromUtf8(f->workspace.read_file("ouvert.txt")).endsWith(file),
                 f->workspace.read_file("ouvert.txt").constData());
        QVERIFY(f->window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    }

    void edit_variables_creates_the_file_and_refreshes_the_lists() {
        // This editor appends a line to the file it is given, standing for a user who adds a
        // constant and saves.
        f->workspace.write_settings(
            "Editeur_texte = ['/bin/sh', '-c', 'printf \"Nouvelle=1\\n\" >> \"$1\"', 'sh']\n");
        QCOMPARE(entries(f->find<QComboBox>("constantes_combobox")), QStringList{});
        f->click("edit_variables_button");
        // The file did not come from the test: the button writes the starting content, then the
        // editor adds Nouvelle=1 at the end. That last line proves the file existed before the
        // editor ran.
        QCOMPARE(f->workspace.read_file("Données ORV/CONSTANTES_ET_FONCTIONS.ORV"),
                 QByteArray("' Ce fichier contient les constantes et fonctions\n"
                            "TxTVA_TN=20%\nTxTVA_TR=TxTVA_TN/2\n"
                            "Calcul_TTC[Base;Taux]=Base*(1+Taux)\nFonctionA[x]=x^2\n"
                            "FonctionB[y]=FonctionA[y]+10\nNouvelle=1\n"));
        // The lists were empty of constants before the click and now follow the file's order, with
        // the editor's addition last. No restart is needed.
        QCOMPARE(entries(f->find<QComboBox>("constantes_combobox")),
                 (QStringList{"TxTVA_TN", "TxTVA_TR", "Nouvelle"}));
        QCOMPARE(entries(f->find<QComboBox>("function_combobox")).mid(0, 3),
                 (QStringList{"Calcul_TTC[Base;Taux]", "FonctionA[x]", "FonctionB[y]"}));
        // The engine must know the new values too, not just the lists: 1 + 20% gives 1.2.
        f->evaluate("Nouvelle+TxTVA_TN");
        QCOMPARE(f->result_line(), QString("Résultat : 1.2"));
    }

    void editor_that_cannot_start_is_reported() {
        f->workspace.write_settings("Editeur_texte = '/nulle/part/editeur'\n");
        QString title;
        // The handler is registered before the click because the message box opens during it.
        // Accepting the box lets the click return.
        f->dialogs.expect([&](QWidget* w) {
            title = w->windowTitle();
            qobject_cast<QMessageBox*>(w)->accept();
        });
        f->click("view_log_button");
        QCOMPARE(title, QString("Erreur"));
    }
};

static Registration<OutputRowTest> registration("OutputRowTest");

} // namespace orv::test

#include "output_row_test.moc"
