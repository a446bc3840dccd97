// The window as it opens: title, size, rows in order, start states, nothing cut off.

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QTest>

#include "ui/input_box.h"
#include "ui_test_main.h"
#include "ui_test_support.h"

namespace orv::test {

class LayoutTest : public WindowTest {
    Q_OBJECT

    QRect place(const char* name) const {
        // Positions are mapped to the window's coordinates so that widgets with different parents
        // can be compared. A missing name stops the whole run here, before a null pointer is used.
        QWidget* w = f->find(name);
        if (!w) qFatal("élément introuvable : %s", name);
        return QRect(w->mapTo(f->window.get(), QPoint(0, 0)), w->size());
    }

  private slots:
    void title_and_fixed_size() {
        QCOMPARE(f->window->windowTitle(), QString("Orvane (ORV) v1.21beta du 29/12/2024"));
        QCOMPARE(f->window->size(), QSize(680, 570));
        // With the minimum and the maximum both equal to the size, the window cannot be resized.
        QCOMPARE(f->window->minimumSize(), QSize(680, 570));
        QCOMPARE(f->window->maximumSize(), QSize(680, 570));
    }

    // Each row runs start_states once, on a window of its own, since init() is called again for
    // every row. The first column is the object name, which also serves as the row's tag.
    void start_states_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("enabled");
        auto row = [](const char* name, const char* text, bool enabled) {
            QTest::newRow(name) << QString(name) << QString::fromUtf8(text) << enabled;
        };
        row("evaluer_button", "EVALUER", true);
        row("reuse_button", "Réutiliser le résultat()", true);
        row("insert_result_button", "Insérer le dernier résultat", false);
        row("raz_exp_button", "RAZ EXP", true);
        row("charger_exp_button", "Charger EXP", true);
        row("lancer_exp_button", "Lancer EXP", true);
        row("editer_exp_button", "Editer EXP", true);
        row("sauver_exp_button", "Sauver EXP", false);
        row("sauversous_exp_button", "Sauver EXP sous...", false);
        row("copy_button", "Copier le résultat", false);
        row("clear_log_button", "Effacer le journal", true);
        row("view_log_button", "Afficher le journal", true);
        row("view_sortie_txt_button", "Afficher sortie texte", true);
        row("edit_variables_button", "Éditer les constantes et fonctions personnalisées", true);
        row("fec_list_button", "Liste des FEC", true);
        row("edit_fec_jx_button", "Éditer les journaux FEC", true);
        row("raz_m_button", "RAZ M", true);
        row("about_button", "À propos de...", true);
        row("report_button", "Signaler un problème", true);
        // For n = 3 this adds memo_button_3 with the text M3 and recall_button_3 with RM3. All ten
        // start disabled, in keeping with the absent result and the registers shown as "(Vide)".
        for (int n = 1; n <= 5; ++n) {
            const QByteArray m = "memo_button_" + QByteArray::number(n);
            const QByteArray rm = "recall_button_" + QByteArray::number(n);
            QTest::newRow(m) << QString(m) << QStringLiteral("M%1").arg(n) << false;
            QTest::newRow(rm) << QString(rm) << QStringLiteral("RM%1").arg(n) << false;
        }
    }
    void start_states() {
        QFETCH(QString, name);
        QFETCH(QString, text);
        QFETCH(bool, enabled);
        auto* b = f->window->findChild<QAbstractButton*>(name);
        QVERIFY(b);
        QCOMPARE(b->text(), text);
        QCOMPARE(b->isEnabled(), enabled);
    }

    void options_start_checked_but_on_top() {
        // The three arrays are read with the same index, so an option must sit at the same place
        // in each. Their order is also the expected order from left to right.
        const char* names[] = {"use_two_decimals", "use_thousand_separator", "stay_on_top",
                               "enable_logging"};
        const char* texts[] = {"Deux décimales", "Séparateur de milliers",
                               "Afficher l'appli en premier plan", "Journalisation des calculs"};
        const bool checked[] = {true, true, false, true};
        int previous_x = -1;
        for (int k = 0; k < 4; ++k) {
            auto* box = f->find<QCheckBox>(names[k]);
            QCOMPARE(box->text(), QString::fromUtf8(texts[k]));
            QCOMPARE(box->isChecked(), checked[k]);
            // The comparison is strict, so two boxes placed one under the other at the same x
            // fail.
            QVERIFY(place(names[k]).x() > previous_x);
            previous_x = place(names[k]).x();
        }
        // The unchecked box alone would not prove this: the window's own flag is tested as well.
        QVERIFY(!f->window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    }

    void labels_at_start() {
        QCOMPARE(f->input_label(), QString("Expression / Formule de calcul (EXP_SANS_NOM) :"));
        QCOMPARE(f->result_line(), QString());
        for (int n = 1; n <= 5; ++n)
            QCOMPARE(f->find<QLabel>(qPrintable(QStringLiteral("memory_label_%1").arg(n)))->text(),
                     QString("(Vide)"));
    }

    void evaluer_is_yellow_and_bold() {
        QPushButton* b = f->button("evaluer_button");
        QCOMPARE(b->palette().color(QPalette::Button), QColor(Qt::yellow));
        QVERIFY(b->font().bold());
        QCOMPARE(b->font().pointSize(), 10);
    }

    void rows_run_top_down_in_order() {
        // One widget stands for each row, from the top of the window to the bottom. Adding a row
        // to the window does not break the test, but moving one of these does.
        const char* order[] = {
            "text_input_label",  "text_input",   "use_two_decimals", "evaluer_button",
            "raz_exp_button",    "result_label", "copy_button",      "edit_variables_button",
            "function_combobox", "memo_button_1"};
        int previous_bottom = -1;
        for (const char* name : order) {
            QRect r = place(name);
            // QRect::bottom() is the last pixel line inside the rectangle. A widget with top 10
            // and height 20 has bottom 29, so the next may start at 30 without a gap, while 29
            // would be an overlap.
            QVERIFY2(r.top() > previous_bottom, name);
            previous_bottom = r.bottom();
        }
        QVERIFY(place("constantes_combobox").left() > place("function_combobox").right());
    }

    void memory_area_columns() {
        for (int n = 1; n <= 5; ++n) {
            QRect m = place(qPrintable(QStringLiteral("memo_button_%1").arg(n)));
            QRect rm = place(qPrintable(QStringLiteral("recall_button_%1").arg(n)));
            QRect label = place(qPrintable(QStringLiteral("memory_label_%1").arg(n)));
            QVERIFY(rm.left() > m.right());
            QVERIFY(label.left() > rm.right());
            if (n > 1) {
                QRect above = place(qPrintable(QStringLiteral("memo_button_%1").arg(n - 1)));
                // The extra 1 turns the inclusive bottom into a gap in pixels: a button with top
                // 400 and height 25 ends at 424, and with the next one at 430 the result is 430 -
                // 424 - 1 = 5.
                QCOMPARE(m.top() - above.bottom() - 1, 5);
            }
        }
        QVERIFY(place("raz_m_button").left() > place("memory_label_1").right());
    }

    void support_corner_stacks_up_from_the_bottom_right() {
        QRect link = place("link_label");
        QRect report = place("report_button");
        QRect about = place("about_button");
        QVERIFY(about.bottom() < report.top());
        QVERIFY(report.bottom() < link.top());
        // The limits follow from the fixed size of 680 by 570: the link must reach at least y =
        // 540 and x = 650, within about 30 pixels of the corner.
        QVERIFY(link.bottom() >= 570 - 30);
        QVERIFY(link.right() >= 680 - 30);
        QCOMPARE(f->find<QLabel>("link_label")->cursor().shape(), Qt::PointingHandCursor);
    }

    void input_box_is_five_lines_of_eighty() {
        auto* box = f->find<InputBox>("text_input");
        QFontMetrics metrics(box->font());
        QVERIFY(box->viewport()->width() >= 80 * metrics.horizontalAdvance(QLatin1Char('0')));
        // Together the two height checks demand five whole lines and refuse a sixth. With a line
        // spacing of 15, the viewport may be 75 to 89 pixels high. The viewport is measured rather
        // than the box, as frame and scroll bars take room from the text.
        QVERIFY(box->viewport()->height() >= 5 * metrics.lineSpacing());
        QVERIFY(box->viewport()->height() < 6 * metrics.lineSpacing());
    }

    void lists_are_read_only() {
        QVERIFY(!f->find<QComboBox>("function_combobox")->isEditable());
        QVERIFY(!f->find<QComboBox>("constantes_combobox")->isEditable());
    }

    void nothing_is_cut_off() {
        const QRect inside = f->window->rect();
        for (QWidget* w : f->window->findChildren<QWidget*>()) {
            // Hidden widgets and separate top-level windows take no room in this window, so their
            // rectangles say nothing about clipping.
            if (!w->isVisible() || w->isWindow()) continue;
            // The direct children of a combo box are its own inner parts and are not judged one by
            // one; the combo box itself still is.
            if (w->parentWidget() && qobject_cast<QComboBox*>(w->parentWidget())) continue;
            QRect r(w->mapTo(f->window.get(), QPoint(0, 0)), w->size());
            QVERIFY2(inside.contains(r),
                     qPrintable(w->objectName() + " " + w->metaObject()->className()));
            // Lying inside the window is not enough for a button: one narrower than its size hint
            // would cut its own text.
            auto* b = qobject_cast<QAbstractButton*>(w);
            if (b)
                QVERIFY2(b->sizeHint().width() <= b->width(),
                         qPrintable(QStringLiteral("%1 : %2 > %3")
                                        .arg(b->text())
                                        .arg(b->sizeHint().width())
                                        .arg(b->width())));
        }
    }

    void result_line_is_boxed_and_centred_data() {
        QTest::addColumn<QString>("formula");
        QTest::newRow("au départ") << QString();
        QTest::newRow("résultat") << "1+1";
        QTest::newRow("longue erreur") << "1+2)*Erreur";
    }
    void result_line_is_boxed_and_centred() {
        QFETCH(QString, formula);
        // The first row has no formula and skips the evaluation, so the line is checked exactly as
        // the window opens.
        if (!formula.isEmpty()) f->evaluate(formula);
        auto* line = f->find<QLabel>("result_label");
        QVERIFY(line->styleSheet().contains("border: 2px solid"));
        QCOMPARE(line->alignment(), Qt::AlignCenter);
        QRect r = place("result_label");
        QVERIFY(f->window->rect().contains(r));
        // 640 of the window's 680 pixels is a lower bound; the exact width is compared in
        // WindowTrapsTest.
        QVERIFY(r.width() >= 2 * 320);
        // The middle of a 680 pixel window is 340. Integer division and the inclusive right edge
        // need the small tolerance: left 2 and width 676 give right 677 and a centre of 339, one
        // pixel off.
        QVERIFY(qAbs((r.left() + r.right()) / 2 - 340) <= 2);
    }
};

// Built before main() runs, this object adds the class to the list that main() walks; the name is
// what the first argument is compared with.
static Registration<LayoutTest> registration("LayoutTest");

} // namespace orv::test

#include "window_layout_test.moc"
