// The memory area: M store, RM recall, RAZ M, and the lists back in file order afterwards.

#include <QComboBox>
#include <QLabel>
#include <QTest>

#include "session/operations.h"
#include "ui/input_box.h"
#include "ui/qt_text.h"
#include "ui_test_main.h"
#include "ui_test_support.h"

namespace orv::test {

namespace {

// Turns the engine's Text list into a QStringList, keeping order and duplicates, so that QCOMPARE
// can set it against the entries of a list box.
QStringList as_list(const std::vector<Text>& texts) {
    QStringList out;
    for (const Text& t : texts) out << to_qstring(t);
    return out;
}

} // namespace

// The slots check two sides of one state: the lines of MEMOIRES.ORV and what the labels, recall
// buttons and list boxes show. A slot that needs file content writes it first and then restarts
// the window, which reads it on start.
class MemoryTest : public WindowTest {
    Q_OBJECT

    QString label(int n) const {
        return f->find<QLabel>(qPrintable(QStringLiteral("memory_label_%1").arg(n)))->text();
    }
    QPushButton* recall(int n) const {
        return f->button(qPrintable(QStringLiteral("recall_button_%1").arg(n)));
    }
    // Splitting on the newline gives one more, empty, element when the text ends with a newline,
    // and one empty element for an empty file. The tests therefore compare a leading slice with
    // mid() and not the whole list.
    QStringList memory_lines() const {
        return QString::fromUtf8(f->workspace.read_file("Données ORV/MEMOIRES.ORV")).split('\n');
    }
    QStringList constants() const { return entries(f->find<QComboBox>("constantes_combobox")); }
    QStringList functions() const { return entries(f->find<QComboBox>("function_combobox")); }

  private slots:
    void first_start_creates_an_empty_file() {
        QCOMPARE(f->workspace.read_file("Données ORV/MEMOIRES.ORV"), QByteArray());
        for (int n = 1; n <= 5; ++n) {
            QVERIFY(!recall(n)->isEnabled());
            QCOMPARE(label(n), QString("(Vide)"));
        }
    }

    void store_then_lists_follow_the_file() {
        f->workspace.write_file("Données ORV/CONSTANTES_ET_FONCTIONS.ORV",
                                "zeta=1\nAlpha=2\nZ_f[x]=x\na_f[y]=y\n");
        f->restart();
        // On start the constants are sorted: Alpha comes before zeta although the file has zeta
        // first. The same list after a store, below, is in file order.
        QCOMPARE(constants(), (QStringList{"Alpha", "zeta"}));
        f->evaluate("12,5");
        f->click("memo_button_3");
        // Register n is line n of the file, so storing in 3 leaves two empty lines before it. The
        // comma typed in 12,5 is stored as a point.
        QCOMPARE(memory_lines().mid(0, 5), (QStringList{"", "", "12.5", "", ""}));
        QVERIFY(recall(3)->isEnabled());
        QCOMPARE(label(3), QString("12.5"));
        QVERIFY(!recall(2)->isEnabled());
        // The store reloads the lists: zeta is back ahead of Alpha, and the register just filled
        // joins the constants, after those of the file, as RM3.
        QCOMPARE(constants(), (QStringList{"zeta", "Alpha", "RM3"}));
        QCOMPARE(functions(), as_list(load_functions_from_file(*f->session)));
        QCOMPARE(functions().mid(0, 2), (QStringList{"Z_f[x]", "a_f[y]"}));
    }

    void store_keeps_other_lines() {
        // The sixth line belongs to no register and must survive a store. The first line is longer
        // than the value that replaces it, so leftover digits would show.
        f->workspace.write_file("Données ORV/MEMOIRES.ORV", "123456789\n\n\n\n\n6\n");
        f->restart();
        f->evaluate("7");
        f->click("memo_button_1");
        QCOMPARE(memory_lines().mid(0, 6), (QStringList{"7", "", "", "", "", "6"}));
        QCOMPARE(label(1), QString("7"));
    }

    void recall_inserts_at_the_cursor() {
        f->workspace.write_file("Données ORV/MEMOIRES.ORV", "123\n\n1234,5\n");
        f->restart();
        QVERIFY(recall(1)->isEnabled());
        QVERIFY(!recall(2)->isEnabled());
        // The label shows the line as it stands in the file, comma included, and the recall below
        // inserts the same characters.
        QCOMPARE(label(3), QString("1234,5"));
        f->evaluate("2");
        f->window->set_input_text(U"1+");
        auto* box = f->find<InputBox>("text_input");
        // Recall inserts at the cursor, so the cursor is put after the plus sign to make 1+1234,5
        // the expected text.
        box->moveCursor(QTextCursor::End);
        // Kept to show that a recall leaves the expression's name as it was, without a mark of
        // change.
        const QString name = f->input_label();
        f->click("recall_button_3");
        QCOMPARE(to_qstring(f->window->input_text()), QString("1+1234,5"));
        QCOMPARE(f->result_line(), QString());
        QCOMPARE(f->input_label(), name);
    }

    void raz_m_empties_every_register() {
        f->workspace.write_file("Données ORV/MEMOIRES.ORV", "1\n2\n3\n4\n5\n");
        f->restart();
        QCOMPARE(constants(), (QStringList{"RM1", "RM2", "RM3", "RM4", "RM5"}));
        f->click("raz_m_button");
        // Emptying leaves five bare newlines, not a file of zero length, so every register still
        // has its line.
        QCOMPARE(f->workspace.read_file("Données ORV/MEMOIRES.ORV"), QByteArray("\n\n\n\n\n"));
        for (int n = 1; n <= 5; ++n) {
            QVERIFY(!recall(n)->isEnabled());
            QCOMPARE(label(n), QString("(Vide)"));
        }
        QCOMPARE(constants(), QStringList{});
        QCOMPARE(functions(), as_list(load_functions_from_file(*f->session)));
    }

    void store_buttons_follow_the_result() {
        // The unclosed parenthesis makes the evaluation fail, which must leave nothing to store.
        // The valid formula after it enables the button, and storing does not use the result up:
        // store and copy both stay enabled.
        f->evaluate("(1");
        QVERIFY(!f->button("memo_button_2")->isEnabled());
        f->evaluate("1");
        QVERIFY(f->button("memo_button_2")->isEnabled());
        f->click("memo_button_2");
        QVERIFY(f->button("memo_button_2")->isEnabled());
        QVERIFY(f->button("copy_button")->isEnabled());
    }
};

static Registration<MemoryTest> registration("MemoryTest");

} // namespace orv::test

#include "memory_test.moc"
