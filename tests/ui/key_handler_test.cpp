// Which key presses in the formula box make the shown result stale.

#include <QTest>

#include "ui/input_box.h"
#include "ui/qt_text.h"
#include "ui_test_main.h"
#include "ui_test_support.h"

namespace orv::test {

// Starts from a fresh result, sends one key to the formula box and checks that the window either
// keeps everything tied to that result or drops it all. The keys() table says which outcome each
// key must have, and show_a_result() sets up the same starting state for every row. The remaining
// tests type into the box directly: they check that the save buttons follow the text, that
// Ctrl+Entrée evaluates without editing, and that a no-break space survives the way to the core.
class KeyHandlerTest : public WindowTest {
    Q_OBJECT

    // A result on the line, "Copier le résultat" and M1 to M5 enabled, the expression unchanged.
    void show_a_result() {
        // The text is set by the program and evaluated by a click, so no key press is involved and
        // the name keeps no star. Typing "1+1" would have marked it modified before the test
        // began.
        f->window->set_input_text(U"1+1");
        f->click("evaluer_button");
        QCOMPARE(f->result_line(), QString("Résultat : 2.0"));
        QVERIFY(f->button("copy_button")->isEnabled());
        QCOMPARE(f->input_label(), QString("Expression / Formule de calcul (EXP_SANS_NOM) :"));
    }

  private slots:
    void keys_data() {
        QTest::addColumn<int>("key");
        // Keys and modifiers are stored as plain int and cast back in keys(), where QFETCH finds
        // each column by its name.
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("clears");
        const int none = Qt::NoModifier;
        QTest::newRow("Up") << int(Qt::Key_Up) << none << false;
        QTest::newRow("Down") << int(Qt::Key_Down) << none << false;
        QTest::newRow("Left") << int(Qt::Key_Left) << none << false;
        QTest::newRow("Right") << int(Qt::Key_Right) << none << false;
        QTest::newRow("Shift") << int(Qt::Key_Shift) << none << false;
        QTest::newRow("Control") << int(Qt::Key_Control) << none << false;
        QTest::newRow("Alt") << int(Qt::Key_Alt) << none << false;
        // Home and End clear the result although they only move the cursor, unlike the arrows.
        // What counts is which key is pressed, not whether the text changes.
        QTest::newRow("Home") << int(Qt::Key_Home) << none << true;
        QTest::newRow("End") << int(Qt::Key_End) << none << true;
        // Échap only ever stops work in progress: pressed as a calculation ends, it leaves the
        // calculation's message on the line.
        QTest::newRow("Escape") << int(Qt::Key_Escape) << none << false;
        QTest::newRow("F5") << int(Qt::Key_F5) << none << true;
        // Selecting everything changes no text either, yet the result goes. The Control key
        // pressed alone, above, leaves it.
        QTest::newRow("Ctrl+A") << int(Qt::Key_A) << int(Qt::ControlModifier) << true;
        QTest::newRow("lettre") << int(Qt::Key_X) << none << true;
        QTest::newRow("Entrée") << int(Qt::Key_Return) << none << true;
    }
    void keys() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, clears);
        show_a_result();
        QTest::keyClick(f->find<InputBox>("text_input"), Qt::Key(key),
                        Qt::KeyboardModifiers(modifiers));
        if (!clears) {
            QCOMPARE(f->result_line(), QString("Résultat : 2.0"));
            QVERIFY(f->button("copy_button")->isEnabled());
            // One memory button stands for the five here; the clearing branch below checks each of
            // them.
            QVERIFY(f->button("memo_button_3")->isEnabled());
            QCOMPARE(f->input_label(), QString("Expression / Formule de calcul (EXP_SANS_NOM) :"));
            return;
        }
        QCOMPARE(f->result_line(), QString());
        QCOMPARE(f->window->result_colour(), QColor(Qt::black));
        QVERIFY(!f->button("copy_button")->isEnabled());
        for (int n = 1; n <= 5; ++n)
            QVERIFY(!f->button(qPrintable(QStringLiteral("memo_button_%1").arg(n)))->isEnabled());
        // The star appears even for rows such as Home or F5, which leave "1+1" as it was: the key
        // press marks the expression, with no comparison of texts.
        QCOMPARE(f->input_label(), QString("Expression / Formule de calcul (EXP_SANS_NOM*) :"));
    }

    void save_buttons_follow_the_text_after_the_key() {
        QVERIFY(!f->button("sauver_exp_button")->isEnabled());
        QVERIFY(!f->button("sauversous_exp_button")->isEnabled());
        f->type("x");
        QVERIFY(f->button("sauver_exp_button")->isEnabled());
        QVERIFY(f->button("sauversous_exp_button")->isEnabled());
        // Backspace empties the box again, and the buttons must go off at once. Judged before the
        // key took effect, they would still see "x" here, and would have seen an empty box when
        // "x" was typed.
        QTest::keyClick(f->find<InputBox>("text_input"), Qt::Key_Backspace);
        QCOMPARE(to_qstring(f->window->input_text()), QString());
        QVERIFY(!f->button("sauver_exp_button")->isEnabled());
        QVERIFY(!f->button("sauversous_exp_button")->isEnabled());
    }

    void control_enter_evaluates_without_a_line_break_data() {
        QTest::addColumn<int>("key");
        // Qt gives the main Return key and the keypad's Enter different codes, so each needs its
        // own row.
        QTest::newRow("Entrée") << int(Qt::Key_Return);
        QTest::newRow("Entrée du pavé") << int(Qt::Key_Enter);
    }
    void control_enter_evaluates_without_a_line_break() {
        QFETCH(int, key);
        f->type("2+2");
        QTest::keyClick(f->find<InputBox>("text_input"), Qt::Key(key), Qt::ControlModifier);
        QCOMPARE(f->result_line(), QString("Résultat : 4.0"));
        // The text has to be compared as well: a line break added to the formula might not show in
        // the result.
        QCOMPARE(to_qstring(f->window->input_text()), QString("2+2"));
        QVERIFY(f->button("copy_button")->isEnabled());
    }

    void typed_text_reaches_the_core_as_typed() {
        f->type("\"a\u00a0b\"");
        // Qt's toPlainText() turns U+00A0 into an ordinary space, so a formula read that way would
        // fail this comparison.
        QCOMPARE(f->window->input_text(), Text(U"\"a\u00a0b\""));
    }
};

static Registration<KeyHandlerTest> registration("KeyHandlerTest");

} // namespace orv::test

#include "key_handler_test.moc"
