// What a person meets in daily use: the highlight while typing on, edits made without keys, the
// lists under the wheel, long texts, the window while an editor is open, the file dialogs' words.

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractProxyModel>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLocale>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include "ui/browser.h"
#include "ui/elided_label.h"
#include "ui/fec_list_window.h"
#include "ui/input_box.h"
#include "ui/qt_text.h"
#include "ui_test_main.h"
#include "ui_test_support.h"

namespace orv::test {

namespace {

// The text under each "error" tag of the box.
QStringList tagged_texts(const InputBox* box) {
    // Every extra selection counts as a tag here, whatever its format, so a highlight of another
    // kind would also change this list and fail the comparisons made with it.
    QStringList out;
    for (const auto& selection : box->extraSelections()) out << selection.cursor.selectedText();
    return out;
}

// A positive count turns the wheel down and a negative one up: Qt counts 120 units for one
// ordinary notch and gives a downward turn a negative value, so 1 becomes -120 and -1 becomes
// +120.
void scroll(QWidget* widget, int notches) {
    const QPointF centre = QRectF(widget->rect()).center();
    QWheelEvent wheel(centre, widget->mapToGlobal(centre), QPoint(), QPoint(0, -120 * notches),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    // sendEvent() delivers the event before it returns and does not take ownership of it, so the
    // event can live on the stack and callers can check the effect at once.
    QApplication::sendEvent(widget, &wheel);
}

} // namespace

// Qt Test runs each private slot as a test, except that a slot ending in _data only fills the rows
// for the slot it is named after, which then runs once per row and reads its values with QFETCH.
// The helpers stay outside the slots section so that they are not run as tests.
class DailyUseTest : public WindowTest {
    Q_OBJECT

    InputBox* box() const { return f->find<InputBox>("text_input"); }
    // Reads the session's flag itself. Tests set it to false by hand after evaluating, so that a
    // true value can only come from the step under test.
    bool modified() const { return f->session->workspace.expression_modifiee; }

    // The state expected after an edit that follows an evaluation: no result, nothing to copy or
    // memorise, expression modified. A failing check returns from this helper only and not from
    // the calling slot, so callers keep it as their last statement.
    void expect_stale_result() const {
        QCOMPARE(f->result_line(), QString());
        QVERIFY(!f->button("copy_button")->isEnabled());
        for (int n = 1; n <= 5; ++n)
            QVERIFY(!f->button(qPrintable(QStringLiteral("memo_button_%1").arg(n)))->isEnabled());
        QVERIFY(modified());
        // The flag and the asterisk in the label are checked separately, because the flag could be
        // set without the label being refreshed.
        QVERIFY(f->input_label().contains('*'));
    }

  private slots:
    // In home_moves, -1 means typing at the end of the text; any other value is the number of
    // Right presses after Home. For "(1+2", 1 puts the caret just after the parenthesis and 0 just
    // before it.
    void typed_text_stays_outside_the_error_tag_data() {
        QTest::addColumn<QString>("formula");
        QTest::addColumn<int>("home_moves");
        QTest::addColumn<QString>("typed");
        QTest::newRow("à la fin") << "SI[1;(2;3]" << -1 << "+5";
        QTest::newRow("après le caractère fautif") << "(1+2" << 1 << "7";
        QTest::newRow("avant le caractère fautif") << "(1+2" << 0 << "7";
    }
    void typed_text_stays_outside_the_error_tag() {
        QFETCH(QString, formula);
        QFETCH(int, home_moves);
        QFETCH(QString, typed);
        f->evaluate(formula);
        QCOMPARE(f->window->result_colour(), QColor(Qt::red));
        // Exactly one tag on one character is required before typing starts. Without that, two
        // empty lists would compare equal at the end and the test would prove nothing.
        const QStringList before = tagged_texts(box());
        QCOMPARE(before.size(), 1);
        QCOMPARE(before.front().size(), 1);
        if (home_moves < 0) {
            QTest::keyClick(box(), Qt::Key_End);
        } else {
            QTest::keyClick(box(), Qt::Key_Home);
            for (int k = 0; k < home_moves; ++k) QTest::keyClick(box(), Qt::Key_Right);
        }
        QTest::keyClicks(box(), typed);
        // A tag that grew with the typing would now read "(7" in the second row and "7(" in the
        // third, instead of "(".
        QCOMPARE(tagged_texts(box()), before);
    }

    void a_replaced_faulty_character_loses_its_tag() {
        f->evaluate("(1+2");
        QCOMPARE(tagged_texts(box()), QStringList{"("});
        QTextCursor cursor = box()->textCursor();
        // The first call puts both anchor and position at 0, and the second moves only the
        // position, which selects the "(". textCursor() returns a copy, so the selection takes
        // effect only once setTextCursor() hands it back.
        cursor.setPosition(0);
        cursor.setPosition(1, QTextCursor::KeepAnchor);
        box()->setTextCursor(cursor);
        QTest::keyClicks(box(), "[");
        QCOMPARE(to_qstring(f->window->input_text()), QString("[1+2"));
        // The text keeps its length, so a tag that merely held its place would now cover "[" and
        // show up in this list.
        QCOMPARE(tagged_texts(box()), QStringList{});
    }

    void paste_from_the_context_menu_follows_the_key_rules() {
        f->evaluate("25");
        QVERIFY(f->button("copy_button")->isEnabled());
        f->session->workspace.expression_modifiee = false;
        QApplication::clipboard()->setText("+100");
        box()->moveCursor(QTextCursor::End);
        // Calling the slot changes the text without any key event, so rules applied only in a key
        // handler would not see this edit.
        box()->paste();
        // Lets work queued by the edit run before the checks.
        QCoreApplication::processEvents();
        QCOMPARE(to_qstring(f->window->input_text()), QString("25+100"));
        expect_stale_result();
    }

    void undo_from_the_context_menu_follows_the_key_rules() {
        f->evaluate("25");
        f->session->workspace.expression_modifiee = false;
        // One undo must take back the whole formula that evaluate() entered, from "25" to an empty
        // box, and not just its last character.
        box()->undo();
        QCoreApplication::processEvents();
        QCOMPARE(to_qstring(f->window->input_text()), QString());
        expect_stale_result();
    }

    // The column holds the object name of the widget to use. The constants list is the only one
    // that is not a button, and the test branches on that name.
    void program_insertions_mark_the_expression_modified_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("Réutiliser le résultat()") << "reuse_button";
        QTest::newRow("Insérer le dernier résultat") << "insert_result_button";
        QTest::newRow("RM1") << "recall_button_1";
        QTest::newRow("liste Constantes") << "constantes_combobox";
    }
    void program_insertions_mark_the_expression_modified() {
        QFETCH(QString, how);
        // Five lines, of which only the first is filled. The RM1 row needs that value, since its
        // button must be enabled below, and the restart makes the window read the file.
        f->workspace.write_file("Données ORV/MEMOIRES.ORV", "42\n\n\n\n\n");
        f->restart();
        f->evaluate("2:");
        // Cleared after the evaluation, so that only the insertion can set it again.
        f->session->workspace.expression_modifiee = false;
        if (how == "constantes_combobox") {
            auto* list = f->find<QComboBox>("constantes_combobox");
            QVERIFY(list->count() > 0);
            // Stands for a person choosing the first entry, without opening the popup. Emitting
            // the signal does not itself change the list's current index.
            emit list->activated(0);
        } else {
            QVERIFY(f->button(qPrintable(how))->isEnabled());
            f->click(qPrintable(how));
        }
        QVERIFY(modified());
        QVERIFY(f->input_label().contains('*'));
        // The load now offers to save the formula before it is replaced.
        QString first;
        // The handlers are queued before the click, in the order the dialogs appear: first the
        // offer to save, whose title is kept, then the choice of a file to load. Both are
        // cancelled.
        f->dialogs.expect(cancel(&first));
        f->dialogs.expect(cancel());
        f->click("charger_exp_button");
        QCOMPARE(first, QString("Sauver l'expression sous"));
    }

    void the_wheel_over_a_closed_list_inserts_nothing_data() {
        QTest::addColumn<QString>("list");
        QTest::newRow("Fonctions") << "function_combobox";
        QTest::newRow("Constantes") << "constantes_combobox";
    }
    void the_wheel_over_a_closed_list_inserts_nothing() {
        QFETCH(QString, list);
        // Several entries in each list give the wheel somewhere to go; a list with a single entry
        // could pass without ignoring it.
        f->workspace.write_file("Données ORV/CONSTANTES_ET_FONCTIONS.ORV",
                                "TxA=1\nTxB=2\nTxC=3\nFonctionA[x]=x\nFonctionB[y]=y\n");
        f->restart();
        f->window->set_input_text(U"1+");
        auto* combo = f->find<QComboBox>(qPrintable(list));
        const int index = combo->currentIndex();
        // Two notches down and one up try both directions. The index alone could come back to its
        // starting point, so the text is compared too: any insertion on the way would remain in
        // it.
        scroll(combo, 1);
        scroll(combo, 1);
        scroll(combo, -1);
        QCOMPARE(to_qstring(f->window->input_text()), QString("1+"));
        QCOMPARE(combo->currentIndex(), index);
        // An arrow key opens the list instead of choosing.
        combo->setFocus();
        QTest::keyClick(combo, Qt::Key_Down);
        QCOMPARE(to_qstring(f->window->input_text()), QString("1+"));
        QVERIFY(combo->view()->isVisible());
        // An open popup grabs the mouse and keyboard, so it is closed before the test ends.
        combo->hidePopup();
    }

    void the_window_keeps_working_while_the_editor_is_open() {
        // The editor lasts one second and the timer below fires after 100 ms, which leaves ample
        // time for it to be served while the script still runs.
        f->workspace.write_file("editeur.sh", "#!/bin/sh\nsleep 1\n");
        const auto script = f->workspace.path() / "editeur.sh";
        QFile::setPermissions(path_to_qstring(script),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // Must come before begin_operation(), because the operation works with the settings as
        // they are when it begins.
        f->workspace.write_settings("Editeur_texte = \"" + path_to_qstring(script) + "\"\n");
        // The editor runs in the middle of an operation, with the settings it read as it began.
        f->session->begin_operation();
        f->find<QCheckBox>("stay_on_top")->setChecked(true);
        f->workspace.write_file("texte.txt", "x");
        bool served = false;
        // Nothing runs the event loop between here and the check except run_text_editor(), so the
        // flag turns true only if that call handles events while it waits.
        QTimer::singleShot(100, [&] { served = true; });
        EditorRun run =
            f->window->run_text_editor(f->workspace.path() / "texte.txt", EditorUse::plain);
        // Checked first: an editor that never started could also leave the timer unserved, and the
        // next message would then blame the wrong cause.
        QVERIFY(run.started);
        QVERIFY2(served, "la fenêtre n'a rien traité pendant que l'éditeur était ouvert");
        QVERIFY(f->window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    }

    void a_long_result_line_shows_its_start() {
        DisplayUpdate update;
        update.kind = DisplayUpdate::Kind::Error;
        // The text ends in " fin" so that a line cut on the right visibly loses its tail, while
        // text() and the tooltip must still hold all of it.
        update.line = U"Erreur de syntaxe : " + Text(300, U'x') + U" fin";
        f->window->show_result(update);
        auto* line = f->find<ElidedLabel>("result_label");
        const QString whole = to_qstring(update.line);
        QCOMPARE(line->text(), whole);
        QVERIFY(line->shown_text().startsWith("Erreur de syntaxe :"));
        QVERIFY(line->shown_text().endsWith(QChar(0x2026)));
        QCOMPARE(line->toolTip(), whole);
        // The long text must not push the label beyond the window.
        QVERIFY(f->window->rect().contains(line->geometry()));
        // A short line still shows whole and centred.
        update.line = U"Résultat : 2";
        f->window->show_result(update);
        QCOMPARE(line->shown_text(), QString("Résultat : 2"));
    }

    void a_long_memory_value_is_cut_with_an_ellipsis() {
        // Longer than the whole width the labels may take.
        const QString value = "\"Dupont Jean-Pierre et associés, Lyon, Villeurbanne, Vénissieux, "
                              "Caluire-et-Cuire, Bron, Vaulx-en-Velin et Saint-Priest\"";
        // The value fills the first line of the file and the other four stay empty, which is why
        // the second label is expected to read "(Vide)".
        f->workspace.write_file("Données ORV/MEMOIRES.ORV", value.toUtf8() + "\n\n\n\n\n");
        f->restart();
        auto* label = f->find<ElidedLabel>("memory_label_1");
        QCOMPARE(label->text(), value);
        QVERIFY(label->shown_text().endsWith(QChar(0x2026)));
        // Without its last character, the ellipsis, the shown text must be a prefix of the value:
        // the cut is at the end, not in the middle.
        QVERIFY(value.startsWith(label->shown_text().chopped(1)));
        QCOMPARE(label->toolTip(), value);
        QCOMPARE(f->find<ElidedLabel>("memory_label_2")->shown_text(), QString("(Vide)"));
    }

    void a_link_no_browser_opens_shows_its_address() {
        f->workspace.write_settings("Adresse_page_infos = \"https://exemple.test/aide\"\n");
        f->restart();
        // Acts as a desktop where no browser opens. It is set through a free function and not on
        // the window, so it is reset before the first check: a failing check leaves the slot at
        // once and would skip a later reset.
        set_browser_opener([](const QUrl&) { return false; });
        QString title;
        QString text;
        bool selectable = false;
        f->dialogs.expect([&](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (!box) return;
            title = box->windowTitle();
            text = box->text();
            selectable = box->textInteractionFlags().testFlag(Qt::TextSelectableByMouse);
            box->accept();
        });
        QTest::mouseClick(f->find<QLabel>("link_label"), Qt::LeftButton);
        set_browser_opener({});
        QCOMPARE(title, QString("Erreur"));
        QVERIFY(text.contains("https://exemple.test/aide"));
        QVERIFY(selectable);
    }

    void every_control_says_what_it_does() {
        // findChildren() searches at every depth, so a button or list added anywhere in the window
        // needs a tooltip for this test to pass. A failure prints the object name.
        for (auto* b : f->window->findChildren<QAbstractButton*>())
            QVERIFY2(!b->toolTip().isEmpty(), qPrintable(b->objectName()));
        for (auto* list : f->window->findChildren<QComboBox*>())
            QVERIFY2(!list->toolTip().isEmpty(), qPrintable(list->objectName()));
        QVERIFY(f->button("evaluer_button")->toolTip().contains("Ctrl+Entrée"));
    }

    void ctrl_tab_leaves_the_box_and_keeps_the_key_rule() {
        f->evaluate("25");
        box()->setFocus();
        QVERIFY(box()->hasFocus());
        QTest::keyClick(box(), Qt::Key_Tab, Qt::ControlModifier);
        QVERIFY(!box()->hasFocus());
        QCOMPARE(to_qstring(f->window->input_text()), QString("25"));
        // Ctrl+Tab types nothing, yet it clears the result line as other keys do.
        QCOMPARE(f->result_line(), QString());
        // A plain Tab is still typed into the box.
        box()->setFocus();
        box()->moveCursor(QTextCursor::End);
        QTest::keyClick(box(), Qt::Key_Tab);
        QVERIFY(box()->hasFocus());
        QCOMPARE(to_qstring(f->window->input_text()), QString("25\t"));
    }

    void fec_list_window_is_600_by_400() {
        FecListWindow list({"FEC 1", "FEC 2"}, f->window.get());
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        QCOMPARE(list.size(), QSize(600, 400));
        // Equal minimum and maximum sizes are what stop the window from being resized.
        QCOMPARE(list.minimumSize(), QSize(600, 400));
        QCOMPARE(list.maximumSize(), QSize(600, 400));
    }

    void file_dialogs_speak_french() {
        // 500 bytes is small enough for the size to be shown in bytes, hence "octets" below, and
        // not in a larger unit.
        f->workspace.write_file("a.txt", QByteArray(500, 'x'));
        QStringList headers;
        QString folder_type;
        QString size;
        QString date;
        f->dialogs.expect([&](QWidget* w) {
            auto* dialog = qobject_cast<QFileDialog*>(w);
            if (!dialog) return;
            auto* files = dialog->findChild<QFileSystemModel*>();
            // The texts are read through the model the dialog's views show: the proxy if there is
            // one, otherwise the file model itself.
            QAbstractItemModel* shown = dialog->proxyModel();
            if (!shown) shown = files;
            if (files) {
                for (int c = 0; c < shown->columnCount(); ++c)
                    headers << shown->headerData(c, Qt::Horizontal).toString();
                const QString a_txt = path_to_qstring(f->workspace.path() / "a.txt");
                auto place = [&](const QModelIndex& source) {
                    return dialog->proxyModel() ? dialog->proxyModel()->mapFromSource(source)
                                                : source;
                };
                // QFileSystemModel reads folders in the background, so the row and its size may
                // not be there yet. QTRY_VERIFY keeps the event loop running while it waits for
                // them.
                QTRY_VERIFY(files->index(a_txt).isValid());
                QTRY_VERIFY(!files->data(files->index(a_txt, 1)).toString().isEmpty());
                // In QFileSystemModel, column 1 is the size and column 3 the date of last change.
                size = shown->data(place(files->index(a_txt, 1))).toString();
                date = shown->data(place(files->index(a_txt, 3))).toString();
                folder_type = files->type(files->index(path_to_qstring(f->workspace.path())));
            }
            dialog->reject();
        });
        f->window->choose_open_file(U"Ouvrir", f->workspace.path(), {});
        QCOMPARE(headers.value(0), QString("Nom"));
        QCOMPARE(folder_type, QString("Dossier"));
        QVERIFY2(size.contains("octets"), qPrintable(size));
        // The expected date is taken from the file itself and formatted for France, so the test
        // depends neither on the day it runs nor on the machine's own language.
        const QDateTime changed =
            QFileInfo(path_to_qstring(f->workspace.path() / "a.txt")).lastModified();
        QCOMPARE(date,
                 QLocale(QLocale::French, QLocale::France).toString(changed, QLocale::ShortFormat));
    }
};

// The class exists only in this source file, so it is handed to the test program by a static
// object.
static Registration<DailyUseTest> registration("DailyUseTest");

} // namespace orv::test

#include "daily_use_test.moc"
