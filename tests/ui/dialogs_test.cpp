// The window's own dialogs: the question before clearing, the About window, ENTVAR's input, the
// link and always-on-top.

#include <QAbstractButton>
#include <QComboBox>
#include <QDesktopServices>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "ui/qt_text.h"
#include "ui_test_main.h"
#include "ui_test_support.h"

namespace orv::test {

// Receives the addresses that the window asks the desktop to open.
class UrlCatcher : public QObject {
    Q_OBJECT

  public:
    // Kept in order of arrival, repeats included, so comparing with a list of one address also
    // shows that it was opened only once.
    QList<QUrl> opened;

  public slots:
    // QDesktopServices finds this slot by the name passed to setUrlHandler(), so the name "open"
    // and the QUrl parameter must stay in step with those calls.
    void open(const QUrl& url) { opened << url; }
};

// A modal dialog blocks the call that opens it, so each test queues its handler first, then
// triggers the dialog. Handlers mostly copy what they see into locals and close the dialog; the
// checks follow in the slot, because a check failing inside a handler would leave only the
// handler, with the dialog still open.
class DialogsTest : public WindowTest {
    Q_OBJECT

  private slots:
    void question_window_answers_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("choice");
        QTest::newRow("Sauver") << "Sauver" << int(SaveChoice::save);
        QTest::newRow("Sauver sous") << "Sauver sous..." << int(SaveChoice::save_as);
        QTest::newRow("Ne pas enregistrer") << "Ne pas enregistrer" << int(SaveChoice::dont_save);
        // An empty button text means closing the window without pressing anything, which must
        // count as not saving.
        QTest::newRow("fermée") << QString() << int(SaveChoice::dont_save);
    }
    void question_window_answers() {
        QFETCH(QString, button);
        QFETCH(int, choice);
        QString title, text;
        QSize size;
        QList<int> gaps;
        QPoint centre;
        bool inside = true;
        f->dialogs.expect([&](QWidget* w) {
            title = w->windowTitle();
            size = w->size();
            centre = w->geometry().center();
            text = w->findChild<QLabel*>()->text();
            QList<QAbstractButton*> buttons = w->findChildren<QAbstractButton*>();
            // findChildren() does not return the buttons by screen position, and the gaps below
            // make sense only from left to right.
            std::sort(buttons.begin(), buttons.end(),
                      [](auto* a, auto* b) { return a->x() < b->x(); });
            // QRect::right() is the last pixel inside the rectangle, hence the extra -1. A button
            // at x = 10 that is 80 wide has right() = 89; with the next one at 100, the gap is 100
            // - 89 - 1 = 10.
            for (int k = 1; k < buttons.size(); ++k)
                gaps << buttons[k]->x() - buttons[k - 1]->geometry().right() - 1;
            for (auto* b : buttons) {
                // Each button's rectangle is translated into the window's coordinates, since its
                // own position is relative to its parent. With &=, one button outside, or one too
                // narrow for its text, makes the flag false for good.
                inside &= w->rect().contains(QRect(b->mapTo(w, QPoint(0, 0)), b->size()));
                inside &= b->fontMetrics().horizontalAdvance(b->text()) < b->width();
            }
            if (button.isEmpty())
                w->close();
            else
                press_button(button)(w);
        });
        // Returns only after the handler above has closed the window, so the captured values are
        // filled in by the checks below.
        SaveChoice answer = f->window->ask_save_choice(U"Enregistrer l'expression en cours ?",
                                                       U"Voulez-vous enregistrer l'expression en "
                                                       U"cours ?");
        QCOMPARE(int(answer), choice);
        QCOMPARE(title, QString("Enregistrer l'expression en cours ?"));
        QCOMPARE(text, QString("Voulez-vous enregistrer l'expression en cours ?"));
        // 300 wide at least, and wide enough for the whole title beside a title bar's icon and
        // buttons.
        QCOMPARE(size.height(), 150);
        QVERIFY(size.width() >= 300);
        // With a title 260 pixels wide, for example, the window must be at least 410 wide.
        QVERIFY2(size.width() >= f->window->fontMetrics().horizontalAdvance(title) + 150,
                 qPrintable(QString::number(size.width())));
        // Two gaps also mean exactly three buttons.
        QCOMPARE(gaps, (QList<int>{10, 10}));
        QVERIFY(inside);
        // Within the width of a window frame.
        QVERIFY2((centre - f->window->geometry().center()).manhattanLength() <= 8,
                 qPrintable(QStringLiteral("%1,%2 / %3,%4")
                                .arg(centre.x())
                                .arg(centre.y())
                                .arg(f->window->geometry().center().x())
                                .arg(f->window->geometry().center().y())));
    }

    void about_window() {
        // Written without a restart: the About window must pick up these settings when it is
        // opened.
        f->workspace.write_settings(
            "Editeur_texte = \"true\"\nMention_droits = \"Droits d'essai\"\n"
            "Adresse_page_infos = \"https://exemple.test/infos\"\n"
            "Texte_lien_infos = \"Aide en ligne\"\n");
        QString title, text, link;
        QUrl opened;
        QSize size;
        QPoint position;
        bool modal = false;
        QStringList buttons;
        f->dialogs.expect([&](QWidget* w) {
            title = w->windowTitle();
            size = w->size();
            position = w->pos();
            modal = w->isModal() && QApplication::activeModalWidget() == w;
            text = w->findChild<QLabel*>("about_text")->text();
            for (auto* b : w->findChildren<QPushButton*>()) buttons << b->text();
            auto* link_label = w->findChild<QLabel*>("about_link");
            link = link_label->text();
            UrlCatcher catcher;
            // The catcher lives only inside this handler, so it is unregistered before it is
            // destroyed, and the address is copied out while it still exists.
            QDesktopServices::setUrlHandler("https", &catcher, "open");
            QTest::mouseClick(link_label, Qt::LeftButton);
            QDesktopServices::unsetUrlHandler("https");
            if (!catcher.opened.isEmpty()) opened = catcher.opened.front();
            press_button("Fermer")(w);
        });
        f->click("about_button");
        QCOMPARE(title, QString("À propos de..."));
        QCOMPARE(size, QSize(400, 400));
        const QRect main = f->window->geometry();
        // Centred on the main window: half of the dialog's 400 pixels is 200. A main window at x =
        // 100 and 800 wide puts it at 100 + 400 - 200 = 300.
        QCOMPARE(position,
                 QPoint(main.x() + main.width() / 2 - 200, main.y() + main.height() / 2 - 200));
        QVERIFY(modal);
        QCOMPARE(buttons, QStringList{"Fermer"});
        // value() gives an empty string beyond the end of the list, so the blank lines expected at
        // 3, 9 and 12 would also match missing ones; the check for 14 lines rules that out.
        const QStringList lines = text.split('\n');
        QCOMPARE(lines.value(0), QString("Orvane (ORV)"));
        QCOMPARE(lines.value(1), QString("v1.21beta du 29/12/2024"));
        QCOMPARE(lines.value(2), QString("Droits d'essai"));
        QCOMPARE(lines.value(3), QString());
        QCOMPARE(lines.value(4), QString("Informations système :"));
        // These values depend on the machine, so only their labels are checked, plus the unit for
        // the available memory.
        QVERIFY(lines.value(5).startsWith("Utilisateur : "));
        QVERIFY(lines.value(6).startsWith("Système d'exploitation : "));
        QVERIFY(lines.value(7).startsWith("Type de machine : "));
        QVERIFY(lines.value(8).startsWith("Processeur : "));
        QCOMPARE(lines.value(9), QString());
        QVERIFY(lines.value(10).startsWith("Mémoire disponible : "));
        QVERIFY(lines.value(10).endsWith(" Go"));
        // No FEC has been loaded in this test, so the amount is exactly zero.
        QCOMPARE(lines.value(11), QString("Mémoire occupée par les FEC : 0.00 Mo"));
        QCOMPARE(lines.value(12), QString());
        QCOMPARE(lines.value(13), QString("Infos et aide :"));
        QCOMPARE(lines.size(), 14);
        QCOMPARE(link, QString("Aide en ligne"));
        QCOMPARE(opened, QUrl("https://exemple.test/infos"));
    }

    void link_opens_the_information_page() {
        f->workspace.write_settings("Adresse_page_infos = \"https://exemple.test/aide\"\n");
        f->restart();
        UrlCatcher catcher;
        // Both schemes are caught, so the click cannot start a real browser whichever one the
        // window uses. They are released before the catcher goes out of scope.
        QDesktopServices::setUrlHandler("https", &catcher, "open");
        QDesktopServices::setUrlHandler("http", &catcher, "open");
        auto* link = f->find<QLabel>("link_label");
        QVERIFY(link->text().startsWith("Plus d'infos sur "));
        QTest::mouseClick(link, Qt::LeftButton);
        QDesktopServices::unsetUrlHandler("https");
        QDesktopServices::unsetUrlHandler("http");
        // The same address must be shown and opened, and the click must leave the label's text as
        // it was.
        QCOMPARE(link->text(), QString("Plus d'infos sur https://exemple.test/aide"));
        QCOMPARE(catcher.opened, QList<QUrl>{QUrl("https://exemple.test/aide")});
    }

    void entvar_answered_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("stored");
        // The stored text is not the typed one. The space in "1 500,50" is dropped, the comma
        // becomes a point and the final zero goes; 1234567 is kept to six significant digits; a
        // word gains quotation marks.
        QTest::newRow("virgule décimale") << "1 500,50"
                                          << "1500.5";
        QTest::newRow("six chiffres") << "1234567"
                                      << "1.23457e+06";
        QTest::newRow("mot") << "Dupont"
                             << "\"Dupont\"";
    }
    void entvar_answered() {
        QFETCH(QString, answer);
        QFETCH(QString, stored);
        QString title, prompt;
        f->dialogs.expect(answer_text(answer, &title, &prompt));
        f->evaluate("ENTVAR[\"Montant ?\";M]");
        QCOMPARE(title, QString("Saisie de la variable"));
        QCOMPARE(prompt, QString("Montant ?"));
        const Text* kept = f->session->eval.variables_temporaires.find(U"M");
        // find() gives a pointer, checked here before the next line dereferences it.
        QVERIFY(kept);
        QCOMPARE(to_qstring(*kept), stored);
        QVERIFY(f->result_line().startsWith("Résultat"));
    }

    void entvar_cancelled_keeps_the_variable() {
        // A known earlier value serves twice: the entry must open on it, and it must still be
        // there after the cancel.
        f->session->eval.variables_temporaires.set(U"M", U"7");
        QString shown;
        f->dialogs.expect([&](QWidget* w) {
            shown = w->findChild<QLineEdit*>()->text();
            cancel()(w);
        });
        f->evaluate("ENTVAR[\"Montant ?\";M]");
        QCOMPARE(to_qstring(*f->session->eval.variables_temporaires.find(U"M")), QString("7"));
        // The entry opened on the variable's current value.
        QCOMPARE(shown, QString("7"));
    }

    void always_on_top_follows_its_option() {
        auto* box = f->find<QWidget>("stay_on_top");
        // Clicks near the left edge, where the check mark is. A check box reacts only on its mark
        // and text, so the centre of a wide one could miss.
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
        QVERIFY(f->window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        // Qt hides a window when its flags change, so it has to be shown again; visibility is
        // checked after each of the two changes.
        QVERIFY(f->window->isVisible());
        QVERIFY(f->session->options.stay_on_top);
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
        QVERIFY(!f->window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(f->window->isVisible());
    }

    void watchdog_closes_a_dialog_nobody_expected() {
        // No handler is queued, so the call can return only because the watchdog closed the box.
        // Its title must then be reported as unexpected.
        f->window->show_message(MessageKind::warning, U"Inattendue", U"personne ne répond");
        QCOMPARE(f->dialogs.take_unexpected(), QStringList{"Inattendue"});
        QVERIFY(QApplication::activeModalWidget() == nullptr);
    }

    void fec_list_window() {
        QString title, text;
        f->dialogs.expect([&](QWidget* w) {
            title = w->windowTitle();
            for (auto* label : w->findChildren<QLabel*>())
                if (!label->text().isEmpty()) text = label->text();
            w->close();
        });
        f->click("fec_list_button");
        QCOMPARE(title, QString("Erreur"));
        QCOMPARE(text, QString("Aucun FEC chargé en mémoire."));

        const auto fec = std::filesystem::path(ORVANE_TEST_FIXTURES) / "fec" / "fins_de_ligne" /
                         "123456789FEC20231231.txt";
        std::filesystem::create_directory(f->workspace.path() / "Exports");
        f->evaluate(
            QString("FEC_CHARGER[\"%1\";\"v1\"]").arg(QString::fromStdString(fec.string())));
        // The list window needs a loaded FEC, so the import is checked first, and the line is
        // printed if it failed.
        QVERIFY2(f->result_line().startsWith("Info : FEC importé"), qPrintable(f->result_line()));
        f->click("fec_list_button");
        // With a FEC loaded, the window is not modal: the click returns while it is open, so it is
        // looked up directly instead of through a queued handler.
        auto* list = f->window->findChild<QDialog*>("fec_list_window");
        QVERIFY(list);
        QVERIFY(!list->isModal());
        QCOMPARE(list->windowTitle(), QString("Liste des FEC avec statistiques"));
        auto* entries = list->findChild<QComboBox*>("fec_list");
        QCOMPARE(entries->count(), 1);
        // No entry is selected until the person picks one.
        QCOMPARE(entries->currentIndex(), -1);
        // The parts match the file 123456789FEC20231231.txt and the formula: the nine digits
        // before "FEC", the year and month of the date (20231231 gives 202312), then the "v1"
        // passed as second argument.
        QVERIFY2(entries->itemText(0).startsWith("123456789 | 202312 | v1 (Nb lignes: "),
                 qPrintable(entries->itemText(0)));
        list->findChild<QPushButton*>("fec_list_close")->click();
    }

    void logging_option_reaches_the_session() {
        auto* box = f->find<QWidget>("enable_logging");
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
        // A single click must turn logging off, so this also relies on the option being on at the
        // start.
        QVERIFY(!f->session->options.enable_logging);
    }
};

static Registration<DialogsTest> registration("DialogsTest");

} // namespace orv::test

#include "dialogs_test.moc"
