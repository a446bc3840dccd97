// What the result line, the buttons and the files show after the operations that replace the
// formula or end a calculation; where saving starts; the parameters of an inserted call; the
// sizes that must not change or cut; the shortcuts and their tips.

#include <QAbstractItemView>
#include <QClipboard>
#include <QFileDialog>
#include <QLineEdit>
#include <QTest>

#include <functional>
#include <vector>

#include "ui/elided_label.h"
#include "ui/input_box.h"
#include "ui/qt_text.h"
#include "ui_test_main.h"
#include "ui_test_support.h"

namespace orv::test {

namespace {

// One key press, or typed text when `text` is set.
struct Key {
    // When text is set, press() types it and ignores both key and modifiers.
    int key = 0;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    QString text{};
};

} // namespace
} // namespace orv::test

// The macro has to stand at global scope, hence the namespaces closed above and reopened below.
// Without it a QList<Key> could not be a column of test data.
Q_DECLARE_METATYPE(orv::test::Key)

namespace orv::test {
namespace {

// Qt marks a line break inside a selection with U+2029; it is turned into '\n' so that the result
// compares with ordinary strings.
QString selected(const InputBox* box) {
    return box->textCursor().selectedText().replace(QChar::ParagraphSeparator, '\n');
}

} // namespace

class WindowTrapsTest : public WindowTest {
    Q_OBJECT

    InputBox* box() const { return f->find<InputBox>("text_input"); }
    QString box_text() const { return to_qstring(f->window->input_text()); }
    // Reads the five buttons as one state: true when all are enabled, false when all are disabled.
    // A mixture also gives false, with a warning so that it can be told apart in the log.
    bool memo_enabled() const {
        bool all = true, none = true;
        for (int n = 1; n <= 5; ++n) {
            const bool on =
                f->button(qPrintable(QStringLiteral("memo_button_%1").arg(n)))->isEnabled();
            all &= on;
            none &= !on;
        }
        if (!all && !none) qWarning("M1 à M5 dans des états différents");
        return all;
    }
    // The target is chosen afresh at each press. While the completion list is open it receives the
    // keys, and once an entry has been chosen the following ones go to the box, as they would for
    // a person typing.
    void press(const Key& k) const {
        QAbstractItemView* popup = box()->completion_popup();
        QWidget* target = popup->isVisible() ? static_cast<QWidget*>(popup) : box();
        if (!k.text.isEmpty())
            QTest::keyClicks(target, k.text);
        else
            QTest::keyClick(target, Qt::Key(k.key), k.modifiers);
    }
    static QString expressions(const char* file) {
        return QStringLiteral("Expressions/") + QString::fromLatin1(file);
    }

  private slots:
    // Each row: what the person does, then the box, the result line, "Copier le résultat", M1 to
    // M5 and the files.
    void what_stays_on_the_line() {
        using Step = std::function<void(WindowFixture&)>;
        // The usual starting point: a successful calculation, whose 1300 must then be kept,
        // replaced or withdrawn by the action under test.
        const Step result = [](WindowFixture& w) { w.evaluate("1000+300"); };
        struct Row {
            const char* name;
            Step before;
            Step action;
            QString box;
            QString line;
            bool copy;
            bool memo;
            // One line per register: after M3 stores 1300, "\n\n1300\n\n\n" is two empty lines,
            // the value, then two more empty lines. An empty value stands for a file that exists
            // without content, since read_file() answers "<absent>" for a missing one.
            QByteArray memories; // "MEMOIRES.ORV"
        };
        const std::vector<Row> rows = {
            {"erreur : M1 à M5 restent éteints", result,
             [](WindowFixture& w) { w.evaluate("1+ZZZ"); }, "1+ZZZ",
             "Erreur : variable inconnue : ZZZ.", true, false, ""},
            {"message Info : M1 à M5 restent éteints", result,
             [](WindowFixture& w) {
                 // Queued before the evaluation, because the dialog opens while the click on
                 // EVALUER is still being processed.
                 w.dialogs.expect(cancel());
                 w.evaluate("EXP_SELECT[\"\"]");
             },
             "EXP_SELECT[\"\"]", "Info : Fonction EXP_SELECT : Aucun fichier EXP sélectionné.",
             true, false, ""},
            // Even asked directly, the register refuses the error, and the next request works.
            {"M3 après une erreur, puis 1+1", [](WindowFixture& w) { w.evaluate("1+ZZZ"); },
             [](WindowFixture& w) {
                 // The direct call goes past the disabled button, which a simulated click could
                 // not do.
                 w.window->on_store(3);
                 w.evaluate("1+1");
             },
             "1+1", "Résultat : 2.0", true, true, ""},
            {"M3 après un résultat", result, [](WindowFixture& w) { w.click("memo_button_3"); },
             "1000+300", "Résultat : 1 300.0", true, true, "\n\n1300\n\n\n"},
            {"Charger EXP", result,
             [](WindowFixture& w) {
                 // The typed formula is offered for saving first; the person declines.
                 w.dialogs.expect(cancel());
                 // Handlers are used in the order they were queued, so this one answers the second
                 // dialog. The path is absolute and does not depend on the folder the dialog opens
                 // in.
                 w.dialogs.expect(choose_file(QString::fromStdString(
                     (w.workspace.path() / "Expressions/Budget.EXP").string())));
                 w.click("charger_exp_button");
             },
             "2*3", "", false, true, ""},
            {"Editer EXP", result, [](WindowFixture& w) { w.click("editer_exp_button"); },
             "1000+300", "", false, true, ""},
            {"EXP_CHARGER", result,
             [](WindowFixture& w) { w.evaluate("EXP_CHARGER[\"Expressions/Budget.EXP\"]"); }, "2*3",
             "Info : Expression chargée. (fonction EXP_CHARGER).", false, false, ""},
            // The value shown belongs to the formula that ran, not to the one now in the box.
            {"EXP_CHARGER puis un calcul", result,
             [](WindowFixture& w) { w.evaluate("EXP_CHARGER[\"Expressions/Budget.EXP\"]:5+5"); },
             "2*3", "Résultat : 10.0", false, false, ""},
            {"RAZ EXP", result,
             [](WindowFixture& w) {
                 w.dialogs.expect(press_button("Ne pas enregistrer"));
                 w.click("raz_exp_button");
             },
             "", "", false, true, ""},
            // Échap as a calculation ends: its message stays.
            {"Échap après un calcul",
             [](WindowFixture& w) {
                 std::filesystem::create_directory(w.workspace.path() / "Exports");
             },
             [](WindowFixture& w) {
                 w.evaluate("SORTIE_TXT[\"x\"]");
                 QTest::keyClick(w.find<InputBox>("text_input"), Qt::Key_Escape);
             },
             "SORTIE_TXT[\"x\"]", "Info : SORTIE_TXT : ligne ajoutée : x", true, false, ""},
        };
        // The rows share one test function, so init() and cleanup() surround the whole loop and
        // each row has to make its own fixture.
        for (const Row& row : rows) {
            // The previous working directory comes back before the next one is made.
            f.reset();
            // Without the reset above, the new fixture would be built before the old one was
            // destroyed, and the old destructor would then move the process out of the new
            // directory.
            f = std::make_unique<WindowFixture>();
            f->workspace.write_file("Expressions/Budget.EXP", "2*3");
            row.before(*f);
            row.action(*f);
            const QString name = QString::fromUtf8(row.name);
            // cleanup() sees only the fixture of the last row, so the dialogs of each row are
            // checked here, before that fixture is dropped.
            QVERIFY2(f->dialogs.all_answered() && f->dialogs.unexpected().isEmpty(),
                     qPrintable(name));
            // The row's name is added to both sides so that a failed comparison tells which row it
            // came from.
            QCOMPARE(box_text() + " / " + name, row.box + " / " + name);
            QCOMPARE(f->result_line() + " / " + name, row.line + " / " + name);
            QVERIFY2(f->button("copy_button")->isEnabled() == row.copy, qPrintable(name));
            QVERIFY2(memo_enabled() == row.memo, qPrintable(name));
            QCOMPARE(f->workspace.read_file("Données ORV/MEMOIRES.ORV"), row.memories);
            // Loading, clearing or evaluating must leave the saved expression as it was.
            QCOMPARE(f->workspace.read_file("Expressions/Budget.EXP"), QByteArray("2*3"));
        }
    }

    void saving_starts_in_expressions_data() {
        QTest::addColumn<bool>("folder_exists");
        QTest::addColumn<QString>("loaded"); // loaded first through "Charger EXP"
        QTest::addColumn<QString>("proposed");
        QTest::newRow("dossier absent") << false << QString() << "EXP_SANS_NOM";
        QTest::newRow("après un chargement ailleurs") << true << "Autres/Budget.EXP"
                                                      << "Budget.EXP";
        QTest::newRow("après un chargement ici") << true << expressions("Stock.EXP") << "Stock.EXP";
    }
    void saving_starts_in_expressions() {
        QFETCH(bool, folder_exists);
        QFETCH(QString, loaded);
        QFETCH(QString, proposed);
        const auto folder = f->workspace.path() / "Expressions";
        // In the first row the folder is not made, so the is_directory check below can pass only
        // if the save command creates it.
        if (folder_exists) std::filesystem::create_directory(folder);
        if (!loaded.isEmpty()) {
            // write_file() makes the parent folder too, which is how "Autres" comes to exist.
            f->workspace.write_file(loaded.toStdString(), "7");
            f->dialogs.expect(choose_file(
                QString::fromStdString((f->workspace.path() / loaded.toStdString()).string())));
            f->click("charger_exp_button");
            QCOMPARE(box_text(), QString("7"));
        }
        // The save button starts disabled when nothing has been typed, and a simulated click on a
        // disabled button does nothing.
        f->type("+1");
        QString directory, name;
        // The handler writes to local variables through references, which works because it runs
        // before click() returns. It reads the folder and the name first, then rejects the dialog
        // so that no file is saved.
        f->dialogs.expect([&](QWidget* w) {
            auto* dialog = qobject_cast<QFileDialog*>(w);
            if (!dialog) return;
            directory = dialog->directory().absolutePath();
            name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text();
            dialog->reject();
        });
        f->click("sauversous_exp_button");
        QVERIFY(std::filesystem::is_directory(folder));
        // canonical() resolves symbolic links, so a temporary directory reached through one still
        // compares equal. It throws on a missing path, so the folder is verified first.
        QCOMPARE(directory, QString::fromStdString(std::filesystem::canonical(folder).string()));
        QCOMPARE(name, proposed);
    }

    void parameters_of_an_inserted_call_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QList<Key>>("keys");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("selection");
        const Key enter{Qt::Key_Return}, tab{Qt::Key_Tab}, back{Qt::Key_Backtab},
            down{Qt::Key_Down}, escape{Qt::Key_Escape};
        // Only the letters "arr" are replaced by the call; the "1+" typed before them must
        // survive.
        const QString call = "1+ARRONDI[nombre;nb_décimales]";
        QTest::newRow("Bas puis Entrée sur une seule entrée")
            << "1+arr" << QList<Key>{down, enter} << call << "nombre";
        QTest::newRow("Tab choisit l'entrée") << "1+arr" << QList<Key>{tab} << call << "nombre";
        QTest::newRow("Tab passe au paramètre suivant")
            << "1+arr" << QList<Key>{enter, tab} << call << "nb_décimales";
        QTest::newRow("Maj+Tab revient")
            << "1+arr" << QList<Key>{enter, tab, back} << call << "nombre";
        // Enter inserts the call with "nombre" selected, the first Tab selects "nb_décimales" and
        // the second moves past the bracket, where "*2" lands. A tab character put into the box
        // would show up in the compared text.
        QTest::newRow("Tab après le dernier sort de l'appel, sans tabulation")
            << "1+arr" << QList<Key>{enter, tab, tab, Key{0, {}, "*2"}} << call + "*2"
            << "";
        // Typing replaces the selected "nombre", and Tab must still find the second parameter
        // although the text before it has changed length.
        QTest::newRow("saisie, puis Tab") << "1+arr" << QList<Key>{enter, Key{0, {}, "12,345"}, tab}
                                          << "1+ARRONDI[12,345;nb_décimales]"
                                          << "nb_décimales";
        QTest::newRow("Échap laisse le texte")
            << "1+arr" << QList<Key>{enter, escape} << call << "";
        QTest::newRow("un seul paramètre") << "nbc" << QList<Key>{enter} << "NBCAR[chaîne]"
                                           << "chaîne";
    }
    void parameters_of_an_inserted_call() {
        QFETCH(QString, typed);
        QFETCH(QList<Key>, keys);
        QFETCH(QString, text);
        QFETCH(QString, selection);
        f->type(typed);
        // Without an open list, press() would send the first key to the box and the row would test
        // something else.
        QVERIFY(box()->completion_popup()->isVisible());
        for (const Key& k : keys) press(k);
        QCOMPARE(box_text(), text);
        QCOMPARE(selected(box()), selection);
        QVERIFY(!box()->completion_popup()->isVisible());
    }

    // The result line keeps one width whether it is empty, shows a result or a long error.
    void one_result_line_width() {
        auto* line = f->find<QLabel>("result_label");
        const int empty = line->width();
        f->evaluate("2+2");
        QCOMPARE(line->width(), empty);
        f->evaluate("1+UNE_VARIABLE_AU_NOM_TRES_LONG_QUI_NE_TIENT_PAS_DANS_LA_LIGNE_DE_RESULTAT_"
                    "NI_MEME_DANS_LA_FENETRE_ENTIERE");
        QCOMPARE(line->width(), empty);
        // In a window fixed at 680 pixels this makes 676. The two comparisons above show that
        // neither the short result nor the long error moved it.
        QCOMPARE(empty, f->window->width() - 4);
    }

    // A register's text uses the room beside it, and is cut only where it no longer fits.
    void register_labels_use_their_room() {
        f->evaluate("\"Facture 2024-117 fournisseur\"");
        f->click("memo_button_1");
        auto* label = f->find<ElidedLabel>("memory_label_1");
        QCOMPARE(label->text(), QString("\"Facture 2024-117 fournisseur\""));
        // Equal texts mean that nothing was shortened, so the label took enough of the room beside
        // its button.
        QCOMPARE(label->shown_text(), label->text());
        QVERIFY(label->width() >= 10 * label->fontMetrics().averageCharWidth());
        f->evaluate("\"" + QString(200, 'x') + "\"");
        f->click("memo_button_2");
        auto* long_label = f->find<ElidedLabel>("memory_label_2");
        // U+2026 is the ellipsis that ends a shortened text. The check after this one maps the
        // left edge of RAZ M into the label's parent, because geometry() is relative to that
        // parent.
        QVERIFY(long_label->shown_text().endsWith(QChar(0x2026)));
        // Nothing of the lower area is covered.
        QVERIFY(long_label->geometry().right() <
                f->button("raz_m_button")->mapTo(long_label->parentWidget(), QPoint(0, 0)).x());
    }

    void control_shift_c_copies_without_clearing() {
        f->evaluate("1234567");
        // Emptied first, so that text left by an earlier copy cannot satisfy the comparison.
        QApplication::clipboard()->clear();
        QTest::keyClick(box(), Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
        // The copied text differs from the displayed one: a decimal comma and no separators,
        // against "1 234 567.0" on the line.
        QCOMPARE(QApplication::clipboard()->text(), QString("1234567,0"));
        QCOMPARE(f->result_line(), QString("Résultat : 1 234 567.0"));
        QCOMPARE(box_text(), QString("1234567"));
        // With nothing to copy, nothing is copied.
        f->type("+1");
        // A known text is placed as a witness: had the shortcut copied even an empty string,
        // "avant" would be gone.
        QApplication::clipboard()->setText("avant");
        QTest::keyClick(box(), Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(QApplication::clipboard()->text(), QString("avant"));
    }

    void the_empty_box_and_every_button_explain_themselves() {
        QCOMPARE(box()->placeholderText(),
                 QString("Saisissez une formule — Ctrl+Entrée pour évaluer, Ctrl+Espace pour "
                         "compléter"));
        // The search covers every push button in the window, so a new one without a tip fails here
        // under its object name.
        for (auto* b : f->window->findChildren<QPushButton*>())
            QVERIFY2(!b->toolTip().isEmpty(), qPrintable(b->objectName()));
        QVERIFY(f->button("evaluer_button")->toolTip().contains("Ctrl+Entrée"));
        QVERIFY(f->button("copy_button")->toolTip().contains("Ctrl+Maj+C"));
        QVERIFY(box()->toolTip().contains("Ctrl+H"));
    }
};

static Registration<WindowTrapsTest> registration("WindowTrapsTest");

} // namespace orv::test

#include "window_traps_test.moc"
