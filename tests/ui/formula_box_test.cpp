// The formula box's colours, its bracket pairs and its completion list, and the key handler's
// rules with the list open.

#include <QAbstractItemView>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

#include "base/workspace_paths.h"
#include "ui/formula_highlighter.h"
#include "ui/input_box.h"
#include "ui/qt_text.h"
#include "ui_test_main.h"
#include "ui_test_support.h"

namespace orv::test {

namespace {

// The format the highlighter gave the character at `position` of the document.
QTextCharFormat format_at(QTextDocument* document, int position) {
    const QTextBlock block = document->findBlock(position);
    // Format ranges in a block's layout count from the start of that block, so the document
    // position is converted first. In the two-line text row of colours_data, the "c" is at
    // position 6, its block starts at 6, and the offset is 0.
    const int offset = position - block.position();
    // A syntax highlighter puts its formats in the block's layout and leaves the document's own
    // character formats alone, so they have to be read here. Each range is half-open: one with
    // start 2 and length 3 covers offsets 2, 3 and 4.
    for (const QTextLayout::FormatRange& r : block.layout()->formats())
        if (offset >= r.start && offset < r.start + r.length) return r.format;
    // A character in no range gets a default format, whose background style is Qt::NoBrush. The
    // bracket test relies on that to tell that a mark is absent.
    return {};
}

// One letter per character, as the core's tests write them: B built-in, F user function,
// C constant, U unknown name, N number, T text, S separator, M comment, K bracket, "." nothing,
// and "\n" kept.
QString classes(QTextDocument* document) {
    const QString text = document->toPlainText();
    // A letter's index is cast to TokenKind below, so this order has to follow the enumerators'
    // values. Moving a kind without moving its letter would change what every expected string
    // means.
    static const QString letters = QStringLiteral("BFCUNTSMK");
    QString out;
    for (int k = 0; k < text.size(); ++k) {
        if (text.at(k) == QLatin1Char('\n')) {
            out += QLatin1Char('\n');
            continue;
        }
        const QTextCharFormat f = format_at(document, k);
        QChar letter = QLatin1Char('.');
        for (int kind = 0; kind < letters.size(); ++kind) {
            // Only foreground, weight and italics are compared, so a background laid over a
            // character does not change its letter. There is no break: if two kinds looked the
            // same, the later letter would win.
            const QTextCharFormat want = FormulaHighlighter::format_of(TokenKind(kind));
            if (f.foreground() == want.foreground() && f.fontWeight() == want.fontWeight() &&
                f.fontItalic() == want.fontItalic())
                letter = letters.at(kind);
        }
        out += letter;
    }
    return out;
}

// Reads the popup's own model, so the result is what the list offers at that moment, in its order.
// Call it again after each key, as the returned strings do not follow later filtering.
QStringList shown(QAbstractItemView* popup) {
    QStringList out;
    for (int row = 0; row < popup->model()->rowCount(); ++row)
        out << popup->model()->index(row, 0).data().toString();
    return out;
}

} // namespace

// Each test drives the window through the fixture f. Tests that need MARGE or TVA call
// write_user_names() before they enter any text, since those names are otherwise not defined here.
class FormulaBoxTest : public WindowTest {
    Q_OBJECT

    InputBox* box() const { return f->find<InputBox>("text_input"); }

    // A user function and a constant in the data folder, as the lists read them.
    void write_user_names() {
        f->workspace.write_file(constants_file(),
                                QByteArray("TVA = 20%\nMARGE[prix;coût] = prix*2\n"));
        // Has to come after the write: the window is already open, and this makes it take up the
        // names just stored.
        f->window->refresh_comboboxes();
    }

  private slots:
    void colours_data() {
        QTest::addColumn<QString>("formula");
        QTest::addColumn<QString>("expected");
        // The comma belongs to the number, giving NNN for "1,5", while the semicolon between
        // arguments has no format and gives a dot.
        QTest::newRow("appel") << "ARRONDI[1,5;2]"
                               << "BBBBBBBKNNN.NK";
        QTest::newRow("personnel") << "MARGE[100;TVA]"
                                   << "FFFFFKNNN.CCCK";
        // Within quotes, ":" and "§" lose their role as separators: all seven characters, quotes
        // included, are text.
        QTest::newRow("texte") << "\"a:b§c\"&2"
                               << "TTTTTTT.N";
        // The comment runs from "§" to ":", both shown as S, with five M for the space and "note".
        // After the colon the formula resumes, so 3 is a number again.
        QTest::newRow("commentaire") << "1+2§ note: 3"
                                     << "N.NSMMMMMS.N";
        QTest::newRow("inconnu") << "x+RM1"
                                 << "U.UUU";
        // A text still open at the line break goes on in the next block, so the highlighter has to
        // carry that state from one line to the next.
        QTest::newRow("texte sur deux lignes") << "1&\"ab\ncd\"+TVA"
                                               << "N.TTT\nTTT.CCC";
        // Unlike a text, a comment with no closing ":" ends with its line, and the 2 below is an
        // ordinary number.
        QTest::newRow("commentaire d'une ligne") << "1§a\n2"
                                                 << "NSM\nN";
    }
    void colours() {
        QFETCH(QString, formula);
        QFETCH(QString, expected);
        // Defined before the text is set, so that MARGE and TVA are already known when the formula
        // is coloured.
        write_user_names();
        f->window->set_input_text(to_text(formula));
        QCOMPARE(classes(box()->document()), expected);
    }

    void the_bracket_under_the_cursor_and_its_pair_are_marked() {
        f->window->set_input_text(U"SI[1;(2)]");
        const QColor mark = FormulaHighlighter::matching_bracket_format().background().color();
        QTextCursor cursor = box()->textCursor();
        // In "SI[1;(2)]" the outer brackets are at 2 and 8 and the inner ones at 5 and 7. Position
        // 2 puts the cursor just before the outer opening bracket.
        cursor.setPosition(2);
        // textCursor() returns a copy, so moving it has no effect on the box until it is set back.
        box()->setTextCursor(cursor);
        QCOMPARE(format_at(box()->document(), 2).background().color(), mark);
        QCOMPARE(format_at(box()->document(), 8).background().color(), mark);
        // The inner bracket stays unmarked, which shows that the pair is found by nesting and not
        // by taking the nearest bracket.
        QVERIFY(format_at(box()->document(), 5).background().style() == Qt::NoBrush);
        // Moved off the brackets: no mark left.
        cursor.setPosition(4);
        // Position 4 lies between "1" and ";", so there is no bracket on either side of the
        // cursor.
        box()->setTextCursor(cursor);
        QVERIFY(format_at(box()->document(), 2).background().style() == Qt::NoBrush);
        QVERIFY(format_at(box()->document(), 8).background().style() == Qt::NoBrush);
        // Colouring is no edit of the formula.
        QTest::qWait(20);
        // The wait lets pending events run first. Had recolouring counted as a change, the name
        // would read EXP_SANS_NOM* here.
        QCOMPARE(f->input_label(), QString("Expression / Formule de calcul (EXP_SANS_NOM) :"));
    }

    void typing_a_names_first_letters_offers_it() {
        write_user_names();
        f->type("1+ar");
        QAbstractItemView* popup = box()->completion_popup();
        QVERIFY(popup->isVisible());
        // Matching ignores case and looks at the name being typed, "ar", not at the whole formula
        // "1+ar".
        QCOMPARE(shown(popup), QStringList({"ARRONDI[nombre;nb_décimales]"}));
        // Entrée chooses the entry, as the list "Fonctions" inserts it, without a line break.
        QTest::keyClick(popup, Qt::Key_Return);
        QVERIFY(!popup->isVisible());
        // The entry replaces the two letters typed and keeps what stands before them; a plain
        // insertion would have given "1+arARRONDI[…]".
        QCOMPARE(to_qstring(f->window->input_text()), QString("1+ARRONDI[nombre;nb_décimales]"));
    }

    void the_users_names_come_with_their_parameters_and_values() {
        write_user_names();
        f->type("MA");
        QCOMPARE(shown(box()->completion_popup()), QStringList({"MARGE[prix;coût]"}));
        // Tab chooses the entry just as Entrée does.
        QTest::keyClick(box()->completion_popup(), Qt::Key_Tab);
        QCOMPARE(to_qstring(f->window->input_text()), QString("MARGE[prix;coût]"));
        f->window->set_input_text({});
        f->type("tv");
        QCOMPARE(shown(box()->completion_popup()), QStringList({"TVA = 20%"}));
        QTest::keyClick(box()->completion_popup(), Qt::Key_Return);
        // A constant is listed with its value, but only its name goes into the formula. A function
        // keeps its parameters, as above.
        QCOMPARE(to_qstring(f->window->input_text()), QString("TVA"));
    }

    void control_space_lists_every_name() {
        write_user_names();
        box()->setFocus();
        QTest::keyClick(box(), Qt::Key_Space, Qt::ControlModifier);
        // The box is empty, so no letters restrict the list. This copy is taken before T is
        // pressed and still holds the full list for the checks below.
        const QStringList all = shown(box()->completion_popup());
        QVERIFY(box()->completion_popup()->isVisible());
        QVERIFY(all.contains("ARRONDI[nombre;nb_décimales]"));
        QVERIFY(all.contains("MARGE[prix;coût]"));
        QVERIFY(all.contains("TVA = 20%"));
        // A single letter then narrows the open list.
        QTest::keyClick(box(), Qt::Key_T);
        for (const QString& entry : shown(box()->completion_popup()))
            QVERIFY2(entry.startsWith('T', Qt::CaseInsensitive), qPrintable(entry));
        // Ctrl+Espace itself left no space in the box; the text is just the letter typed
        // afterwards.
        QCOMPARE(to_qstring(f->window->input_text()), QString("t"));
    }

    // With the list open, a key press still makes the shown result stale, Ctrl+Entrée still
    // evaluates, and Échap closes the list.
    void the_key_handler_keeps_its_rules_with_the_list_open() {
        f->evaluate("1+1");
        QCOMPARE(f->result_line(), QString("Résultat : 2.0"));
        f->type("+ar");
        QVERIFY(box()->completion_popup()->isVisible());
        QCOMPARE(f->result_line(), QString());
        f->window->set_input_text(U"1+1");
        // Evaluating again brings back a valid result, so that the next steps have something to
        // make stale.
        f->click("evaluer_button");
        QVERIFY(f->button("copy_button")->isEnabled());

        QTextCursor end = box()->textCursor();
        // The cursor is placed explicitly so that "+ar" is added after the formula, wherever
        // setting the text left it.
        end.movePosition(QTextCursor::End);
        box()->setTextCursor(end);
        f->type("+ar");
        // The key is sent to the popup, not to the box, so this covers the way a shortcut travels
        // while the list is open.
        QTest::keyClick(box()->completion_popup(), Qt::Key_Return, Qt::ControlModifier);
        QVERIFY(!box()->completion_popup()->isVisible());
        // The formula was evaluated as it stood, with no entry inserted and no line break.
        QCOMPARE(to_qstring(f->window->input_text()), QString("1+1+ar"));
        // The message names "ar", so the raw letters were evaluated; choosing the entry would have
        // put ARRONDI there.
        QCOMPARE(f->result_line(), QString("Erreur : variable inconnue : ar."));

        f->window->set_input_text(U"2");
        f->click("evaluer_button");
        QVERIFY(f->button("copy_button")->isEnabled());
        end.movePosition(QTextCursor::End);
        box()->setTextCursor(end);
        f->type("+ar");
        QVERIFY(box()->completion_popup()->isVisible());
        QTest::keyClick(box()->completion_popup(), Qt::Key_Escape);
        QVERIFY(!box()->completion_popup()->isVisible());
        QCOMPARE(to_qstring(f->window->input_text()), QString("2+ar"));
        // Échap does not bring the old result back: typing "+ar" had already made it stale.
        QVERIFY(!f->button("copy_button")->isEnabled());
    }

    void choosing_an_entry_is_a_key_press_in_the_box() {
        f->evaluate("1+1");
        QVERIFY(f->button("copy_button")->isEnabled());
        // Emptied by the program and not by keys, so the box holds only "nbc" when the list opens.
        f->window->set_input_text({});
        f->type("nbc");
        QTest::keyClick(box()->completion_popup(), Qt::Key_Return);
        QCOMPARE(to_qstring(f->window->input_text()), QString("NBCAR[chaîne]"));
        QCOMPARE(f->result_line(), QString());
        QVERIFY(!f->button("copy_button")->isEnabled());
        QVERIFY(f->button("sauver_exp_button")->isEnabled());
        // The star marks the expression as modified, together with the cleared result, the
        // disabled copy button and the enabled save button.
        QCOMPARE(f->input_label(), QString("Expression / Formule de calcul (EXP_SANS_NOM*) :"));
    }
};

static Registration<FormulaBoxTest> registration("FormulaBoxTest");

} // namespace orv::test

#include "formula_box_test.moc"
