// The expression row: RAZ EXP and its question, Charger, Lancer, Sauver, Sauver sous, Editer,
// each with its dialogs scripted.

#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QTest>

#include "ui/qt_text.h"
#include "ui_test_main.h"
#include "ui_test_support.h"

namespace orv::test {

namespace {

// Answers Yes to a message box and leaves any other widget alone. It is queued after a file
// choice, for the question about an existing file.
DialogScript::Handler confirm_replace() {
    return [](QWidget* w) {
        if (auto* box = qobject_cast<QMessageBox*>(w)) box->button(QMessageBox::Yes)->click();
    };
}

// The two pointers are copied into the handler, so the strings must still exist when the dialog
// appears. Callers pass locals of a slot that is blocked in the click at that moment.
DialogScript::Handler message(QString* title, QString* text) {
    return [=](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (!box) return;
        *title = box->windowTitle();
        *text = box->text();
        box->accept();
    };
}

} // namespace

// Most tests read the outcome from the input label: the name in parentheses is the file's base
// name, or EXP_SANS_NOM when there is none, and an asterisk after it means unsaved changes.
class ExpressionRowTest : public WindowTest {
    Q_OBJECT

    QString expressions(const QString& name) const {
        // An empty name gives the folder with a final slash, which the loading test removes before
        // comparing.
        return QString::fromStdString((f->workspace.path() / "Expressions").string()) + "/" + name;
    }

    // Types the formula and saves it as Expressions/NAME.EXP through "Sauver EXP sous...".
    void save_as(const QString& formula, const QString& name) {
        f->type(formula);
        f->dialogs.expect(choose_file(expressions(name)));
        f->click("sauversous_exp_button");
        // Besides checking the save, this fixes the starting state for the caller: named and
        // unmodified, so "Budget.EXP" shows as "(Budget)" without an asterisk.
        QCOMPARE(f->input_label(),
                 "Expression / Formule de calcul (" + QFileInfo(name).completeBaseName() + ") :");
    }

  private slots:
    // Qt Test calls init() before every test and every data row, so each one starts with an empty
    // Expressions folder. The base init() comes first because the next line needs the workspace.
    void init() {
        WindowTest::init();
        std::filesystem::create_directory(f->workspace.path() / "Expressions");
    }

    void raz_exp_of_unmodified_expression_asks_nothing() {
        // The text is set by the program and not typed, and the expression counts as unmodified.
        // No handler is queued, as no question is expected.
        f->window->set_input_text(U"1+1");
        f->click("evaluer_button");
        QVERIFY(f->button("copy_button")->isEnabled());
        f->click("raz_exp_button");
        QCOMPARE(to_qstring(f->window->input_text()), QString());
        QCOMPARE(f->result_line(), QString());
        QVERIFY(!f->button("copy_button")->isEnabled());
        // After clearing, the memory button stays enabled, unlike after an edit that makes the
        // result stale.
        QVERIFY(f->button("memo_button_1")->isEnabled());
        QCOMPARE(f->input_label(), QString("Expression / Formule de calcul (EXP_SANS_NOM) :"));
    }

    // The last two columns give what Budget.EXP and Autre.EXP must hold afterwards; "<absent>" is
    // the text read_file() gives for a file that is not there.
    void raz_exp_question_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QByteArray>("budget");
        QTest::addColumn<QByteArray>("other");
        // Budget.EXP starts as 100+1, and typing 0 makes the box 100+10. Saving overwrites it,
        // saving under another name leaves it alone and puts 100+10 in Autre.EXP, and the other
        // two answers write nothing.
        QTest::newRow("Sauver") << "Sauver" << QByteArray("100+10") << QByteArray("<absent>");
        QTest::newRow("Sauver sous")
            << "Sauver sous..." << QByteArray("100+1") << QByteArray("100+10");
        QTest::newRow("Ne pas enregistrer")
            << "Ne pas enregistrer" << QByteArray("100+1") << QByteArray("<absent>");
        QTest::newRow("fermée") << QString() << QByteArray("100+1") << QByteArray("<absent>");
    }
    void raz_exp_question() {
        QFETCH(QString, answer);
        QFETCH(QByteArray, budget);
        QFETCH(QByteArray, other);
        save_as("100+1", "Budget.EXP");
        f->type("0");
        QCOMPARE(f->input_label(), QString("Expression / Formule de calcul (Budget*) :"));

        QString title;
        if (answer.isEmpty())
            f->dialogs.expect(cancel(&title));
        else
            f->dialogs.expect(press_button(answer, &title));
        // This answer opens a second dialog after the question, so its handler has to be queued
        // second.
        if (answer == "Sauver sous...") f->dialogs.expect(choose_file(expressions("Autre.EXP")));
        f->click("raz_exp_button");

        QCOMPARE(title, QString("Enregistrer l'expression en cours ?"));
        QCOMPARE(f->workspace.read_file("Expressions/Budget.EXP"), budget);
        QCOMPARE(f->workspace.read_file("Expressions/Autre.EXP"), other);
        // The box is emptied for all four answers: closing the question does not cancel the
        // clearing.
        QCOMPARE(to_qstring(f->window->input_text()), QString());
        QCOMPARE(f->input_label(), QString("Expression / Formule de calcul (EXP_SANS_NOM) :"));
        QVERIFY(!f->button("sauver_exp_button")->isEnabled());
    }

    void sauver_exp_of_unnamed_expression_asks_for_a_file() {
        f->type("2+2");
        QString title;
        f->dialogs.expect(cancel(&title));
        f->click("sauver_exp_button");
        QVERIFY(!title.isEmpty());
        // Cancelling the file choice saves nothing, so the asterisk stays and saving remains
        // possible.
        QCOMPARE(f->input_label(), QString("Expression / Formule de calcul (EXP_SANS_NOM*) :"));
        QVERIFY(f->button("sauver_exp_button")->isEnabled());
    }

    void sauver_sous_writes_the_trimmed_text() {
        f->type("1+2");
        // The two Return keys make the box "1+2" followed by two line breaks; both files below
        // must hold just "1+2".
        QTest::keyClick(f->find<QWidget>("text_input"), Qt::Key_Return);
        QTest::keyClick(f->find<QWidget>("text_input"), Qt::Key_Return);
        QStringList filters;
        f->dialogs.expect([&](QWidget* w) {
            filters = qobject_cast<QFileDialog*>(w)->nameFilters();
            // Chosen without an extension, yet the file read back below is Budget.EXP: the
            // extension is added on saving.
            choose_file(expressions("Budget"))(w);
        });
        f->click("sauversous_exp_button");
        QCOMPARE(filters, QStringList{"Fichiers expression (*.EXP)"});
        QCOMPARE(f->workspace.read_file("Expressions/Budget.EXP"), QByteArray("1+2"));
        QCOMPARE(f->workspace.read_file("Données ORV/EXPRESSION_EN_COURS.EXP"), QByteArray("1+2"));
        QCOMPARE(f->input_label(), QString("Expression / Formule de calcul (Budget) :"));
        QVERIFY(!f->button("sauver_exp_button")->isEnabled());
        QVERIFY(f->button("sauversous_exp_button")->isEnabled());
    }

    void sauver_sous_asks_before_replacing() {
        f->workspace.write_file("Expressions/Budget.EXP", "ancien");
        f->type("3*3");
        f->dialogs.expect(choose_file(expressions("Budget.EXP")));
        // Queued second, because the question about replacing the file comes once its name has
        // been chosen.
        f->dialogs.expect(confirm_replace());
        f->click("sauversous_exp_button");
        QCOMPARE(f->workspace.read_file("Expressions/Budget.EXP"), QByteArray("3*3"));
    }

    void sauver_exp_of_named_expression_writes_without_asking() {
        save_as("5", "Cinq.EXP");
        f->type("+1");
        // No handler is queued for this click: an expression that has a name is written straight
        // to its file.
        f->click("sauver_exp_button");
        QCOMPARE(f->workspace.read_file("Expressions/Cinq.EXP"), QByteArray("5+1"));
        QCOMPARE(f->input_label(), QString("Expression / Formule de calcul (Cinq) :"));
    }

    void charger_exp_loads_and_names() {
        f->workspace.write_file("Expressions/Calcul.EXP", "2+2\n*3");
        QString title, folder;
        QStringList filters;
        f->dialogs.expect([&](QWidget* w) {
            auto* dialog = qobject_cast<QFileDialog*>(w);
            folder = dialog->directory().absolutePath();
            filters = dialog->nameFilters();
            choose_file(expressions("Calcul.EXP"), &title)(w);
        });
        f->click("charger_exp_button");
        QCOMPARE(title, QString("Sélectionner le fichier Expression à traiter"));
        // The dialog must open in the Expressions folder; chopped(1) takes off the final slash
        // that the helper adds.
        QCOMPARE(folder, expressions("").chopped(1));
        QCOMPARE(filters, (QStringList{"Fichiers expression (*.EXP)", "Tous les fichiers (*)"}));
        QCOMPARE(to_qstring(f->window->input_text()), QString("2+2\n*3"));
        QCOMPARE(f->input_label(), QString("Expression / Formule de calcul (Calcul) :"));
        QCOMPARE(f->workspace.read_file("Données ORV/EXPRESSION_EN_COURS.EXP"),
                 QByteArray("2+2\n*3"));
    }

    void lancer_exp_data() {
        QTest::addColumn<bool>("choose");
        QTest::addColumn<QString>("line");
        // The file computes 4 and the box 6, so the result tells which one ran. Cancelling the
        // choice evaluates the box instead.
        QTest::newRow("fichier choisi") << true << "Résultat : 4.0";
        QTest::newRow("aucun fichier") << false << "Résultat : 6.0";
    }
    void lancer_exp() {
        QFETCH(bool, choose);
        QFETCH(QString, line);
        f->workspace.write_file("Expressions/Calcul.EXP", "2+2");
        f->window->set_input_text(U"3+3");
        f->dialogs.expect(choose ? choose_file(expressions("Calcul.EXP")) : cancel());
        f->click("lancer_exp_button");
        QCOMPARE(f->result_line(), line);
    }

    void editer_exp_of_empty_box_only_warns() {
        QString title, text;
        f->dialogs.expect(message(&title, &text));
        f->click("editer_exp_button");
        QCOMPARE(title, QString("Avertissement"));
        QCOMPARE(text, QString("L'expression est vide !"));
        QCOMPARE(f->input_label(), QString("Expression / Formule de calcul (EXP_SANS_NOM) :"));
    }

    void editer_exp_takes_back_the_edited_text() {
        // The text is unescaped twice, by C++ and by TOML, so the shell sees \n inside the printf
        // format and writes a line break, and sees "$1" with its quotes. The argument after a -c
        // script becomes $0, hence the extra "sh": the file's path, added last, then arrives as
        // $1.
        f->workspace.write_settings("Editeur_texte = [\"/bin/sh\", \"-c\", \"printf 'edite\\\\n2' "
                                    "> \\\"$1\\\"\", \"sh\"]\n");
        save_as("1+1", "Budget.EXP");
        f->click("editer_exp_button");
        QCOMPARE(to_qstring(f->window->input_text()), QString("edite\n2"));
        // The edited text comes back under the same name but is not saved, hence the asterisk.
        QCOMPARE(f->input_label(), QString("Expression / Formule de calcul (Budget*) :"));
        QVERIFY(f->button("sauver_exp_button")->isEnabled());
    }

    void editer_exp_without_change_still_marks_modified() {
        save_as("1+1", "Budget.EXP");
        auto* on_top = f->find<QCheckBox>("stay_on_top");
        // Switched on before the editor opens, to check that the window still has the option once
        // the editor has closed.
        QTest::mouseClick(on_top, Qt::LeftButton, {}, QPoint(6, on_top->height() / 2));
        f->click("editer_exp_button");
        QCOMPARE(to_qstring(f->window->input_text()), QString("1+1"));
        QCOMPARE(f->input_label(), QString("Expression / Formule de calcul (Budget*) :"));
        QVERIFY(f->window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    }

    void editer_exp_reports_a_failed_editor() {
        // An editor that starts but ends with a non-zero status must be reported, and the text in
        // the box must survive.
        f->workspace.write_settings("Editeur_texte = [\"/bin/sh\", \"-c\", \"exit 3\"]\n");
        f->window->set_input_text(U"1+1");
        QString title, text;
        f->dialogs.expect(message(&title, &text));
        f->click("editer_exp_button");
        QCOMPARE(title, QString("Erreur"));
        QVERIFY2(text.startsWith("Une erreur s'est produite : "), qPrintable(text));
        QCOMPARE(to_qstring(f->window->input_text()), QString("1+1"));
    }

    void current_expression_comes_back_after_a_restart() {
        f->window->set_input_text(U"7*6");
        f->click("evaluer_button");
        // Clearing the box must not erase the expression kept by the evaluation: 7*6 is back after
        // the restart, without a name and unmodified.
        f->click("raz_exp_button");
        f->restart();
        QCOMPARE(to_qstring(f->window->input_text()), QString("7*6"));
        QCOMPARE(f->input_label(), QString("Expression / Formule de calcul (EXP_SANS_NOM) :"));
    }
};

static Registration<ExpressionRowTest> registration("ExpressionRowTest");

} // namespace orv::test

#include "expression_row_test.moc"
