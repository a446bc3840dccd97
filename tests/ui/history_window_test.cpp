// "Historique" on a journal of a few hundred requests: opening, filtering, inserting, copying,
// and the same history stepped through from the box.

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTreeView>

#include "ui/history_window.h"
#include "ui/input_box.h"
#include "ui/qt_text.h"
#include "ui_test_main.h"
#include "ui_test_support.h"

namespace orv::test {

namespace {

constexpr int journal_requests = 300;

// Request k of the earlier runs, oldest first: sums, multi-line formulas and comparisons with
// the journal's own separator inside.
QString earlier_expression(int k) {
    switch (k % 3) {
    case 0:
        return QStringLiteral("%1+%1").arg(k);
    case 1:
        return QStringLiteral("SI[%1 = %1;\n\"a = b\";0]").arg(k);
    default:
        return QStringLiteral("%1/4").arg(k);
    }
}

QString earlier_result(int k) {
    switch (k % 3) {
    case 0:
        return QString::number(2 * k);
    case 1:
        return QStringLiteral("\"a = b\"");
    default:
        return QString::number(k / 4.0, 'f', 2).replace('.', ',');
    }
}

} // namespace

class HistoryWindowTest : public WindowTest {
    Q_OBJECT

    InputBox* box() const { return f->find<InputBox>("text_input"); }
    HistoryWindow* history() const { return f->window->history_window(); }
    int rows() const { return history()->list()->model()->rowCount(); }
    QString cell(int row, int column) const {
        auto* model = history()->list()->model();
        return model->data(model->index(row, column)).toString();
    }

  private slots:
    void init() {
        WindowTest::init();
        QByteArray journal;
        for (int k = 0; k < journal_requests; ++k)
            journal += (earlier_expression(k) + " = " + earlier_result(k) + "\n").toUtf8();
        f->workspace.write_file("Données ORV/JOURNALISATION.ORV", journal);
        f->evaluate("2+2");
        f->evaluate("1000+300");
    }

    void control_h_lists_this_run_then_the_journal_newest_first() {
        QTest::keyClick(box(), Qt::Key_H, Qt::ControlModifier);
        QVERIFY(history() && history()->isVisible());
        QCOMPARE(history()->windowTitle(), QString("Historique"));
        QCOMPARE(rows(), journal_requests + 2);
        QCOMPARE(cell(0, 0), QString("1000+300"));
        QCOMPARE(cell(0, 1), QString("Résultat : 1 300.0"));
        QCOMPARE(cell(0, 2).size(), 8);
        QCOMPARE(cell(1, 0), QString("2+2"));
        // The earlier runs' requests have no time; a multi-line one shows its first line and
        // the whole in its tooltip.
        const int last = journal_requests - 1; // 299: a sum
        QCOMPARE(cell(2, 0), earlier_expression(last));
        QCOMPARE(cell(2, 2), QString());
        QCOMPARE(cell(3, 0), QString("SI[298 = 298; …"));
        auto* model = history()->list()->model();
        QCOMPARE(model->data(model->index(3, 0), Qt::ToolTipRole).toString(),
                 earlier_expression(298));
        QCOMPARE(cell(rows() - 1, 0), earlier_expression(0));
    }

    void typing_filters_and_entree_inserts() {
        f->window->open_history();
        QTest::keyClicks(history()->filter(), "a = b");
        QCOMPARE(rows(), journal_requests / 3);
        QTest::keyClicks(history()->filter(), "\"");
        QCOMPARE(rows(), journal_requests / 3);
        history()->filter()->clear();
        QTest::keyClicks(history()->filter(), "SI[1");
        // SI[1, SI[10, SI[13, … SI[199: the requests 1, 10 to 19 and 100 to 199 of the form.
        QCOMPARE(rows(), 1 + 4 + 34);
        QTest::keyClick(history()->filter(), Qt::Key_Down);
        QCOMPARE(history()->list()->currentIndex().row(), 1);
        const QString chosen = history()
                                   ->list()
                                   ->model()
                                   ->data(history()->list()->model()->index(1, 0), Qt::ToolTipRole)
                                   .toString();
        QTest::keyClick(history()->filter(), Qt::Key_Return);
        QTRY_VERIFY(!history());
        QCOMPARE(to_qstring(f->window->input_text()), chosen);
        QVERIFY(chosen.contains('\n'));
        // Marked modified and the result gone, as after typing.
        QCOMPARE(f->result_line(), QString());
        QVERIFY(!f->button("copy_button")->isEnabled());
        QCOMPARE(f->input_label(), QString("Expression / Formule de calcul (EXP_SANS_NOM*) :"));
        QVERIFY(f->button("sauver_exp_button")->isEnabled());
    }

    void double_click_inserts_and_control_c_copies() {
        f->window->open_history();
        QTest::keyClicks(history()->filter(), "17/4");
        QCOMPARE(rows(), 1);
        QApplication::clipboard()->clear();
        QTest::keyClick(history()->filter(), Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), QString("4,25"));
        // This run's result is copied as "Copier le résultat" copies it.
        history()->filter()->clear();
        QTest::keyClick(history()->list(), Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), QString("1300,0"));
        QVERIFY(QTest::qWaitForWindowExposed(history()));
        QTreeView* list = history()->list();
        const QRect second = list->visualRect(list->model()->index(1, 0));
        // A double-click as the platform sends it: a click, then the second press.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second.center());
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, second.center());
        QCOMPARE(to_qstring(f->window->input_text()), QString("2+2"));
    }

    void the_context_menu_opens_it_too() {
        std::unique_ptr<QMenu> menu(box()->make_context_menu(QPoint(1, 1)));
        auto* action = menu->findChild<QAction*>(QStringLiteral("history_action"));
        QVERIFY(action);
        QCOMPARE(action->text(), QString("Historique…"));
        QCOMPARE(action->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_H));
        action->trigger();
        QVERIFY(history() && history()->isVisible());
        QCOMPARE(rows(), journal_requests + 2);
    }

    void control_up_and_down_step_through_it() {
        box()->setFocus();
        f->type("x");
        const QString draft = to_qstring(f->window->input_text());
        // The box shows "1000+300x": the newest request comes first.
        QTest::keyClick(box(), Qt::Key_Up, Qt::ControlModifier);
        QCOMPARE(to_qstring(f->window->input_text()), QString("1000+300"));
        QCOMPARE(f->result_line(), QString());
        QTest::keyClick(box(), Qt::Key_Up, Qt::ControlModifier);
        QCOMPARE(to_qstring(f->window->input_text()), QString("2+2"));
        QTest::keyClick(box(), Qt::Key_Up, Qt::ControlModifier);
        QCOMPARE(to_qstring(f->window->input_text()), earlier_expression(journal_requests - 1));
        QTest::keyClick(box(), Qt::Key_Down, Qt::ControlModifier);
        QTest::keyClick(box(), Qt::Key_Down, Qt::ControlModifier);
        QCOMPARE(to_qstring(f->window->input_text()), QString("1000+300"));
        // Past the newest, the text typed before stepping comes back.
        QTest::keyClick(box(), Qt::Key_Down, Qt::ControlModifier);
        QCOMPARE(to_qstring(f->window->input_text()), draft);
        QTest::keyClick(box(), Qt::Key_Down, Qt::ControlModifier);
        QCOMPARE(to_qstring(f->window->input_text()), draft);
        QCOMPARE(f->input_label(), QString("Expression / Formule de calcul (EXP_SANS_NOM*) :"));
    }

    // Journaling off: the journal is not read, and this run's requests are kept in memory only.
    void without_journaling_only_this_run() {
        const QByteArray journal = f->workspace.read_file("Données ORV/JOURNALISATION.ORV");
        QTest::mouseClick(f->find<QWidget>("enable_logging"), Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(!f->session->options.enable_logging);
        f->evaluate("7*6");
        f->window->open_history();
        QCOMPARE(rows(), 3);
        QCOMPARE(cell(0, 0), QString("7*6"));
        QCOMPARE(cell(2, 0), QString("2+2"));
        QCOMPARE(f->workspace.read_file("Données ORV/JOURNALISATION.ORV"), journal);
    }
};

static Registration<HistoryWindowTest> registration("HistoryWindowTest");

} // namespace orv::test

#include "history_window_test.moc"
