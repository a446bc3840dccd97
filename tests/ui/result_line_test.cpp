// The result line: what each kind of value shows, the highlight, the options, copy, reuse and
// insertion of the last result.

#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QTest>

#include "engine/display.h"
#include "ui/input_box.h"
#include "ui/qt_text.h"
#include "ui_test_main.h"
#include "ui_test_support.h"

namespace orv::test {

namespace {

const QColor red = Qt::red;
// This is the darker green, with 128 for its middle component; Qt::green has 255 and would not
// compare equal.
const QColor green(0x00, 0x80, 0x00);
const QColor black = Qt::black;

// A mouse click also emits clicked(), which setChecked() does not, so the window reacts as it does
// to a user.
void toggle(const WindowFixture& f, const char* option) {
    auto* box = f.find<QCheckBox>(option);
    // A wide check box reacts near its indicator, at the left edge.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
}

// Clicks a box only when its state differs from the wanted one, so the callers need not know how
// the options start.
void set_options(const WindowFixture& f, bool two_decimals, bool thousands) {
    if (f.find<QCheckBox>("use_two_decimals")->isChecked() != two_decimals)
        toggle(f, "use_two_decimals");
    if (f.find<QCheckBox>("use_thousand_separator")->isChecked() != thousands)
        toggle(f, "use_thousand_separator");
}

// Returns the columns marked in the input box, counted from 0; an empty list means no highlight.
std::vector<long> highlighted(const WindowFixture& f) {
    return f.find<InputBox>("text_input")->highlighted_columns();
}

} // namespace

// Results reach the line in three ways here: through a formula evaluated in the window, through
// maj_affichage_resultat called with a message, and through show_result with a hand-made update.
// The slots then check the text, its colour, the highlighted columns and the state of the buttons.
// Each result stays available after its display, which is what redisplay, copy and insertion rely
// on.
class ResultLineTest : public WindowTest {
    Q_OBJECT

  private slots:
    void shows_each_kind_of_value_data() {
        QTest::addColumn<QString>("formula");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("zéro") << "0"
                              << "Résultat : 0.0" << black;
        QTest::newRow("faux") << "1>2"
                              << "Résultat : False" << black;
        // The thousands are grouped with spaces without any option being touched, so the separator
        // is on from the start.
        QTest::newRow("entier") << "1234567"
                                << "Résultat : 1 234 567.0" << black;
        // The formula begins and ends with a quote and is therefore taken as one text, not as a
        // comparison giving True. Its inner quotes are dropped, which leaves abc=abc between the
        // outer ones.
        QTest::newRow("texte à guillemets intérieurs") << "\"abc\"=\"abc\""
                                                       << "Résultat (texte) : \"abc=abc\"" << black;
        QTest::newRow("erreur")
            << "(1+2"
            << "Erreur : Parenthèse ouvrante sans parenthèse fermante correspondante." << red;
        // An empty formula counts as information, in green, and not as an error.
        QTest::newRow("formule vide") << ""
                                      << "Info : Formule non renseignée" << green;
    }
    void shows_each_kind_of_value() {
        QFETCH(QString, formula);
        QFETCH(QString, line);
        QFETCH(QColor, colour);
        f->evaluate(formula);
        QCOMPARE(f->result_line(), line);
        QCOMPARE(f->window->result_colour(), colour);
    }

    void markup_is_shown_as_typed() {
        f->evaluate("\"<b>gras</b>\"");
        auto* line = f->find<QLabel>("result_label");
        QCOMPARE(line->text(), QString("Résultat (texte) : \"<b>gras</b>\""));
        // By default a QLabel guesses the format and would show the tags as bold type; plain text
        // keeps them visible.
        QCOMPARE(line->textFormat(), Qt::PlainText);
    }

    // A message whose first six letters spell erreur, in any mix of capitals, is shown unchanged
    // in red. Any other message gets the Info prefix and turns green: Erreu has five letters and
    // falls on that side.
    void error_flag_decides_by_first_six_letters_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("capitales") << "ERREUR : tout en capitales"
                                   << "ERREUR : tout en capitales" << red;
        QTest::newRow("mélange") << "eRrEuR x"
                                 << "eRrEuR x" << red;
        QTest::newRow("info") << "Formule non renseignée"
                              << "Info : Formule non renseignée" << green;
        QTest::newRow("presque") << "Erreu"
                                 << "Info : Erreu" << green;
    }
    void error_flag_decides_by_first_six_letters() {
        QFETCH(QString, message);
        QFETCH(QString, line);
        QFETCH(QColor, colour);
        // The message goes straight to the display function, so the engine's own wording plays no
        // part in the test.
        maj_affichage_resultat(f->session->options, *f->window, to_text(message), 0, true);
        QCOMPARE(f->result_line(), line);
        QCOMPARE(f->window->result_colour(), colour);
    }

    void error_highlights_first_line_column_data() {
        QTest::addColumn<QString>("formula");
        QTest::addColumn<std::vector<long>>("columns");
        // Columns count from 0: in (1+2 the unmatched parenthesis is at 0, in 1+2) it is at 3.
        QTest::newRow("position 0") << "(1+2" << std::vector<long>{0};
        QTest::newRow("position 3") << "1+2)" << std::vector<long>{3};
        // The faulty parenthesis is on the second line, and an error there marks nothing. The next
        // row is a valid formula, which marks nothing either.
        QTest::newRow("sur la deuxième ligne") << "1+\n2)" << std::vector<long>{};
        QTest::newRow("au-delà du texte") << "1+2" << std::vector<long>{};
    }
    void error_highlights_first_line_column() {
        QFETCH(QString, formula);
        QFETCH(std::vector<long>, columns);
        f->window->set_input_text(to_text(formula));
        f->click("evaluer_button");
        QCOMPARE(highlighted(*f), columns);
    }

    void direct_positions_past_the_first_line_tag_nothing() {
        f->window->set_input_text(U"ab\ncd");
        DisplayUpdate update;
        update.kind = DisplayUpdate::Kind::Error;
        update.line = U"Erreur : x";
        update.reset_highlight = true;
        // The first line, ab, has columns 0 and 1. Of the four positions just 1 falls inside it: 2
        // and 3 lie past its end and -1 before its start, so these must be ignored and not carried
        // over to the second line.
        update.highlight = {1, 2, 3, -1};
        f->window->show_result(update);
        QCOMPARE(highlighted(*f), std::vector<long>{1});
    }

    void result_removes_highlight_and_info_keeps_it() {
        f->evaluate("(1+2");
        QCOMPARE(highlighted(*f), std::vector<long>{0});
        QVERIFY(!f->button("copy_button")->isEnabled());
        QVERIFY(!f->button("memo_button_1")->isEnabled());

        // An info message changes the line but neither the highlight nor the buttons: after an
        // error copy stays disabled, and after the valid result further down it stays enabled.
        maj_affichage_resultat(f->session->options, *f->window, Text(U"CALCULS EN COURS"), 0, true);
        QCOMPARE(f->result_line(), QString("Info : CALCULS EN COURS"));
        QCOMPARE(highlighted(*f), std::vector<long>{0});
        QVERIFY(!f->button("copy_button")->isEnabled());

        f->evaluate("1+2");
        // A new result, unlike an info message, clears the old highlight.
        QCOMPARE(highlighted(*f), std::vector<long>{});
        QVERIFY(f->button("copy_button")->isEnabled());
        maj_affichage_resultat(f->session->options, *f->window, Text(U"message"), 0, true);
        QVERIFY(f->button("copy_button")->isEnabled());
        QVERIFY(f->button("memo_button_5")->isEnabled());
    }

    void highlight_follows_its_character_while_editing() {
        f->evaluate("1+2)");
        auto* box = f->find<InputBox>("text_input");
        QTextCursor cursor = box->textCursor();
        cursor.setPosition(0);
        box->setTextCursor(cursor);
        // The parenthesis was marked at column 3. Typing 9 at the start gives 91+2) and pushes it
        // to column 4, and the mark must move with it.
        f->type("9");
        QCOMPARE(highlighted(*f), std::vector<long>{4});
    }

    void replacing_the_text_drops_the_highlight() {
        f->evaluate("(1+2");
        QCOMPARE(highlighted(*f), std::vector<long>{0});
        // The new text has a character at column 0 as well, so a mark kept by position would show
        // up here.
        f->window->set_input_text(U"abc");
        QCOMPARE(highlighted(*f), std::vector<long>{});
    }

    void builtin_info_stays_after_the_evaluation() {
        // The directory is created in the current directory before the formula asks for a line to
        // be written.
        std::filesystem::create_directory("Exports");
        f->evaluate("SORTIE_TXT[\"ligne\"]");
        // The message shown by the function during the evaluation must remain; the end of the
        // evaluation must not put a result over it.
        QCOMPARE(f->result_line(), QString("Info : SORTIE_TXT : ligne ajoutée : ligne"));
        QCOMPARE(f->window->result_colour(), green);
    }

    // Both options start on, and the separator wins over the two decimals: 1 234.5 and not 1
    // 234.50. Switching the decimals off thus changes nothing, switching the separator off gives
    // 1234.5, and switching the decimals on again gives 1234.50.
    void options_redisplay_a_number() {
        f->evaluate("1234,5");
        QCOMPARE(f->result_line(), QString("Résultat : 1 234.5"));
        toggle(*f, "use_two_decimals");
        QCOMPARE(f->result_line(), QString("Résultat : 1 234.5"));
        toggle(*f, "use_thousand_separator");
        QCOMPARE(f->result_line(), QString("Résultat : 1234.5"));
        toggle(*f, "use_two_decimals");
        QCOMPARE(f->result_line(), QString("Résultat : 1234.50"));
        QCOMPARE(f->window->result_colour(), black);
    }

    // A text ignores the options as long as one of them is on. When both are off it is redisplayed
    // in raw form, and the mention (texte) disappears.
    void options_leave_a_text_until_both_are_off() {
        f->evaluate("\"abc\"");
        const QString shown = QStringLiteral("Résultat (texte) : \"abc\"");
        QCOMPARE(f->result_line(), shown);
        toggle(*f, "use_two_decimals");
        QCOMPARE(f->result_line(), shown);
        toggle(*f, "use_thousand_separator");
        QCOMPARE(f->result_line(), QString("Résultat : \"abc\""));
    }

    void option_redisplay_keeps_the_colour() {
        f->evaluate("2");
        // The error message covers the line, but the last result is still 2. The option brings
        // that number back, while the colour stays the red of the message.
        maj_affichage_resultat(f->session->options, *f->window, Text(U"Erreur : x"), 0, true);
        toggle(*f, "use_two_decimals");
        QCOMPARE(f->result_line(), QString("Résultat : 2.0"));
        QCOMPARE(f->window->result_colour(), red);
    }

    void copy_turns_points_into_commas_data() {
        QTest::addColumn<QString>("formula");
        QTest::addColumn<bool>("two_decimals");
        QTest::addColumn<bool>("thousands");
        QTest::addColumn<QString>("copied");
        // The line reads 1 234 567.0; the copy drops the spaces and turns the point into a comma,
        // so that 1234567,0 comes out.
        QTest::newRow("milliers") << "1234567" << true << true << "1234567,0";
        QTest::newRow("deux décimales") << "-0,3" << true << false << "-0,30";
        // The same conversion applies to a text, inside its quotes too: a.b c becomes a,bc.
        QTest::newRow("texte") << "\"a.b c\"" << true << true << "\"a,bc\"";
        // With both options off all the digits of the double are copied, and 0,1+0,2 shows its
        // rounding error.
        QTest::newRow("brut") << "0,1+0,2" << false << false << "0,30000000000000004";
    }
    void copy_turns_points_into_commas() {
        QFETCH(QString, formula);
        QFETCH(bool, two_decimals);
        QFETCH(bool, thousands);
        QFETCH(QString, copied);
        set_options(*f, two_decimals, thousands);
        f->evaluate(formula);
        // A known content is placed first, so that a copy that does nothing cannot pass thanks to
        // an earlier one.
        QApplication::clipboard()->setText("avant");
        f->click("copy_button");
        QCOMPARE(QApplication::clipboard()->text(), copied);
    }

    void copy_without_separator_copies_nothing() {
        f->evaluate("2");
        // Typing empties the result line, which leaves no separator after which a value could be
        // found. The copy is then called directly, without the button, and must leave the
        // clipboard as it was.
        f->type("x");
        QCOMPARE(f->result_line(), QString());
        QApplication::clipboard()->setText("avant");
        f->window->copy_to_clipboard();
        QCOMPARE(QApplication::clipboard()->text(), QString("avant"));
    }

    void reuse_wraps_the_formula_data() {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("after");
        QTest::newRow("simple") << "2+3"
                                << "(2+3)";
        // Blanks and newlines around the formula are removed before the parentheses are added; the
        // line break inside the formula, in the next row, is kept.
        QTest::newRow("blancs autour") << "  2+3 \n\n"
                                       << "(2+3)";
        QTest::newRow("deux lignes") << "1+\n2"
                                     << "(1+\n2)";
    }
    void reuse_wraps_the_formula() {
        QFETCH(QString, box);
        QFETCH(QString, after);
        const QString label = f->input_label();
        f->window->set_input_text(to_text(box));
        f->click("reuse_button");
        QCOMPARE(to_qstring(f->window->input_text()), after);
        // The wrapped formula is a change of the expression: it is marked, so that a load asks
        // before it is lost.
        QCOMPARE(f->input_label(), QString(label).replace(" (EXP_SANS_NOM)", " (EXP_SANS_NOM*)"));
    }

    void reuse_of_blank_box_shows_red_message_only() {
        f->evaluate("2");
        // The box holds nothing but blanks, while 2 remains the last result.
        f->find<InputBox>("text_input")->set_text(U"  \n ");
        const QString label = f->input_label();
        f->click("reuse_button");
        // This message has no Info prefix and is red, unlike the one for evaluating an empty
        // formula. The box, the name and the last result are left alone, so copy remains enabled.
        QCOMPARE(f->result_line(), QString("Formule non renseignée"));
        QCOMPARE(f->window->result_colour(), red);
        QCOMPARE(to_qstring(f->window->input_text()), QString("  \n "));
        QVERIFY(f->button("copy_button")->isEnabled());
        QCOMPARE(f->input_label(), label);
    }

    void insert_last_result_at_cursor_data() {
        QTest::addColumn<QString>("formula");
        QTest::addColumn<QString>("inserted");
        // What is inserted is the raw value with a decimal point and all its digits, not the
        // displayed form. The texts keep their quotes.
        QTest::newRow("double brut") << "0,1+0,2:"
                                     << "0.30000000000000004";
        QTest::newRow("vrai") << "1<2:"
                              << "True";
        QTest::newRow("texte") << "\"a b\":"
                               << "\"a b\"";
    }
    void insert_last_result_at_cursor() {
        QFETCH(QString, formula);
        QFETCH(QString, inserted);
        // Before the first evaluation there is no result to insert, so the button must be
        // disabled.
        QVERIFY(!f->button("insert_result_button")->isEnabled());
        f->evaluate(formula);
        QVERIFY(f->button("insert_result_button")->isEnabled());
        const QString line = f->result_line();
        const QString label = f->input_label();
        auto* box = f->find<InputBox>("text_input");
        // The text is replaced through the box itself, after the line and the name have been
        // noted; neither may change up to the end of the slot.
        box->set_text(U"x+y");
        QTextCursor cursor = box->textCursor();
        // Position 2 lies between the plus sign and y, so the value must land in the middle and
        // not at the end.
        cursor.setPosition(2);
        box->setTextCursor(cursor);
        f->click("insert_result_button");
        QCOMPARE(to_qstring(f->window->input_text()), "x+" + inserted + "y");
        QCOMPARE(f->result_line(), line);
        QCOMPARE(f->input_label(), label);
    }
};

static Registration<ResultLineTest> registration("ResultLineTest");

} // namespace orv::test

#include "result_line_test.moc"
