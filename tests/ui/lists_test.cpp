// The lists "Fonctions" and "Constantes": their order and what choosing an entry does.

#include <QComboBox>
#include <QTest>

#include "ui/input_box.h"
#include "ui/qt_text.h"
#include "ui/window_text.h"
#include "ui_test_main.h"
#include "ui_test_support.h"

namespace orv::test {

namespace {

// Checks the sort on its own, then the two lists as the window fills and uses them. Rows of
// strings go through this conversion to the core's Text, so that sorted_for_list() can be called
// directly and its result compared. The window tests pick an entry to see it inserted, and restart
// the program on a prepared constants file to see the order at start.
std::vector<Text> texts(const QStringList& list) {
    std::vector<Text> out;
    for (const QString& s : list) out.push_back(to_text(s));
    return out;
}

} // namespace

class ListsTest : public WindowTest {
    Q_OBJECT

  private slots:
    void sort_by_lower_cased_code_points_data() {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QStringList>("sorted");
        QTest::newRow("casse ignorée") << QStringList{"b", "A", "c"} << QStringList{"A", "b", "c"};
        // Case is folded to lower before comparing: "[" is 0x5B, "_" is 0x5F and "b" is 0x62. With
        // capitals kept, "B" at 0x42 would come first.
        QTest::newRow("crochet et souligné avant les lettres")
            << QStringList{"AB", "A_B", "A[x]"} << QStringList{"A[x]", "A_B", "AB"};
        // Code points decide, not the rules of a language: "é" is U+00E9, beyond "z" at U+007A.
        QTest::newRow("accents après z")
            << QStringList{"école", "zèbre", "Eau"} << QStringList{"Eau", "zèbre", "école"};
        // All three compare equal, so the sort has to be stable.
        QTest::newRow("égaux une fois en minuscules: ordre gardé")
            << QStringList{"abc", "ABC", "Abc"} << QStringList{"abc", "ABC", "Abc"};
        QTest::newRow("vide") << QStringList{} << QStringList{};
    }
    void sort_by_lower_cased_code_points() {
        QFETCH(QStringList, entries);
        QFETCH(QStringList, sorted);
        QCOMPARE(sorted_for_list(texts(entries)), texts(sorted));
    }

    void choosing_an_entry_inserts_it_at_the_cursor() {
        auto* list = f->find<QComboBox>("function_combobox");
        QVERIFY(list->count() > 0);
        f->evaluate("2");
        f->window->set_input_text(U"1+");
        // Taken after the text is set, so the comparison at the end covers only the effect of
        // choosing the entry.
        const QString label = f->input_label();
        auto* box = f->find<InputBox>("text_input");
        box->moveCursor(QTextCursor::End);
        const int index = list->count() - 1;
        const QString entry = list->itemText(index);
        list->setCurrentIndex(index);
        // setCurrentIndex() does not emit activated(), which Qt keeps for a choice made by the
        // user, so the signal is emitted by hand.
        emit list->activated(index);
        QCOMPARE(to_qstring(f->window->input_text()), "1+" + entry);
        QCOMPARE(f->result_line(), QString());
        QCOMPARE(list->currentText(), entry);
        QCOMPARE(f->input_label(), label);
    }

    void lists_are_sorted_at_start() {
        f->workspace.write_file("Données ORV/CONSTANTES_ET_FONCTIONS.ORV",
                                "zeta=1\nAlpha=2\nbeta=3\nZ_f[x]=x\na_f[y]=y\n");
        f->restart();
        QStringList constants = entries(f->find<QComboBox>("constantes_combobox"));
        QCOMPARE(constants, (QStringList{"Alpha", "beta", "zeta"}));
        QStringList functions = entries(f->find<QComboBox>("function_combobox"));
        // Compared by position, since the list holds other functions too. Lower-casing matters
        // here: "Z" at 0x5A would otherwise precede "a" at 0x61.
        QVERIFY(functions.indexOf("a_f[y]") < functions.indexOf("Z_f[x]"));
        QCOMPARE(f->find<QComboBox>("constantes_combobox")->currentIndex(), 0);
        std::vector<Text> as_texts = texts(functions);
        // Sorting the list again must change nothing, which checks the order of all its entries at
        // once.
        QCOMPARE(sorted_for_list(as_texts), as_texts);
    }
};

static Registration<ListsTest> registration("ListsTest");

} // namespace orv::test

#include "lists_test.moc"
