// The problem report from the window: its capture, its comment dialog, and the mail that reaches
// a real SMTPS server on 127.0.0.1.

#include <QImage>
#include <QInputDialog>
#include <QMessageBox>
#include <QTest>

#include <nlohmann/json.hpp>

#include "mail/smtps_servers.h"
#include "ui_test_main.h"
#include "ui_test_support.h"

namespace orv::test {

namespace {

// The servers are created on first use and shared by the slots of this class. Mail from earlier
// slots may still be in their directory, so tests compare counts with a number taken beforehand.
SmtpsServers& servers() {
    static SmtpsServers s;
    return s;
}

// Returns a handler that notes a message box's title and text, then closes it. It keeps copies of
// the two pointers, so the strings they point to must live until the dialog has been shown. A
// widget of another type is left open and the strings untouched.
DialogScript::Handler read_box(QString* title, QString* text) {
    return [=](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (!box) return;
        *title = box->windowTitle();
        *text = box->text();
        box->accept();
    };
}

// The parsed mail gives its parts as base64 text. Decoding to bytes allows an exact comparison
// with the files that were attached.
QByteArray from_base64(const std::string& text) {
    return QByteArray::fromBase64(QByteArray::fromStdString(text));
}

} // namespace

// A click on the report button leads through a comment dialog to a box that tells the outcome, and
// the handlers are registered in that order before the click. The slots then read the mail back
// from the server's directory and check its parts. The settings decide whether the sending can
// succeed, the password above all.
class ProblemReportTest : public WindowTest {
    Q_OBJECT

    void support_settings(const QString& password) {
        // The settings take effect without a restart, which lets one slot fail first and then
        // succeed in the same window. The port is filled in alone; the other three values go
        // through one arg() call, so a percent sign followed by a digit in the password or path is
        // not taken for a placeholder.
        f->workspace.write_settings(
            QStringLiteral("Serveur_mel_assistance = \"localhost\"\n"
                           "Port_mel_assistance = %1\n"
                           "Compte_mel_assistance = \"%2\"\n"
                           "Mdp_mel_assistance = \"%3\"\n"
                           "Destinataires_mel_assistance = \"support@exemple.fr; "
                           "second@exemple.fr\"\n"
                           "Certificats_CA_supplementaires = \"%4\"\n"
                           "Delai_connexion_mel = 2\nDelai_total_mel = 4\n")
                .arg(servers().good_port)
                .arg(QString::fromUtf8(SmtpsServers::user), password,
                     QString::fromStdString(servers().ca_file.string())));
    }
    // Counts the mails accepted by the server with the good port; a refused login must leave this
    // number unchanged.
    size_t received() const { return SmtpsServers::messages(servers().good_dir).size(); }

  private slots:
    void unset_account_names_the_settings_and_sends_nothing() {
        f->workspace.write_settings(QStringLiteral("Serveur_mel_assistance = \"localhost\"\n"));
        QString title, text;
        f->dialogs.expect(read_box(&title, &text));
        f->click("report_button");
        QCOMPARE(title, QString("Signalement"));
        // The message lists the three settings that are missing, and the check after it makes sure
        // that the server, which is set, is not listed with them.
        QVERIFY2(text.contains("Compte_mel_assistance, Mdp_mel_assistance et "
                               "Destinataires_mel_assistance"),
                 qPrintable(text));
        QVERIFY(!text.contains("Serveur_mel_assistance"));
        // The settings are checked before anything else happens: no screen capture may be left
        // behind when nothing can be sent.
        QVERIFY(!QFile::exists(QStringLiteral("capture_ecran.jpeg")));
    }

    void report_arrives_with_capture_comment_and_journal() {
        support_settings(QString::fromUtf8(SmtpsServers::password));
        f->workspace.write_file("Données ORV/JOURNALISATION.ORV", "1+2 = 3\n");
        // The blanks and the newline around 1+2 are there to be trimmed: the body below must show
        // the bare 1+2.
        f->window->set_input_text(U"  1+2\n ");
        size_t before = received();
        QString dialog_title, prompt, title, text;
        f->dialogs.expect(answer_text(QStringLiteral("Ça plante"), &dialog_title, &prompt));
        f->dialogs.expect(read_box(&title, &text));
        f->click("report_button");
        QCOMPARE(dialog_title, QString("Bogue ou suggestion"));
        QCOMPARE(prompt, QString("Veuillez décrire le problème ou la suggestion :"));
        QCOMPARE(title, QString("Signalement"));
        QCOMPARE(text, QString("Transmission réalisée avec succès."));

        // The name is relative, so the capture is looked for in the current directory, the same
        // file that the workspace reads further down.
        QImage capture(QStringLiteral("capture_ecran.jpeg"), "JPEG");
        QVERIFY(!capture.isNull());
        // The size of a widget leaves out the frame that the desktop draws, so the capture must
        // cover the window's own area.
        QCOMPARE(capture.size(), f->window->size());

        // Two recipients still mean one mail, not two.
        QCOMPARE(received(), before + 1);
        auto eml = SmtpsServers::messages(servers().good_dir).back();
        nlohmann::json m = SmtpsServers::parse(eml);
        QCOMPARE(QString::fromStdString(m["subject"]),
                 QString("Orvane (ORV) v1.21beta du 29/12/2024 / Signalement de problème"));
        // The settings separate the recipients with a semicolon and a space, while the header must
        // have a comma and no space.
        QCOMPARE(QString::fromStdString(m["raw_to"]),
                 QString("support@exemple.fr,second@exemple.fr"));
        QCOMPARE(QString::fromStdString(m["from"]), QString(SmtpsServers::user));
        // The three parts are the text, the capture and the journal, in that order; the indexes
        // used below depend on it.
        QCOMPARE(int(m["parts"].size()), 3);
        const QString body = QString::fromUtf8(from_base64(m["parts"][0]["payload_b64"]));
        // The user name and the free memory differ from machine to machine, so the body is checked
        // in pieces around them and not as a whole.
        QVERIFY2(body.startsWith("\nApplication : Orvane (ORV) v1.21beta du 29/12/2024\n\n"
                                 "Informations système :\nUtilisateur : "),
                 qPrintable(body));
        // The line of eight spaces is part of the expected text; trimming the body's template
        // would fail here.
        QVERIFY(body.contains("\n\n        \nMémoire disponible : "));
        QVERIFY(body.contains(" Mo\n\nCommentaire :\nÇa plante\n\nExpression en cours :\n1+2\n\n"
                              "Ci-joint : capture d'écran et fichier de journalisation.\n"
                              "        "));
        // The check above would also accept more text after the last line; this one makes sure
        // that the body stops there.
        QVERIFY(body.endsWith("journalisation.\n        "));
        QCOMPARE(QString::fromStdString(m["parts"][1]["filename"]), QString("capture_ecran.jpeg"));
        // The attachment must equal the file on disk byte for byte.
        QCOMPARE(from_base64(m["parts"][1]["payload_b64"]),
                 f->workspace.read_file("capture_ecran.jpeg"));
        QCOMPARE(QString::fromStdString(m["parts"][2]["filename"]), QString("JOURNALISATION.ORV"));
        QCOMPARE(from_base64(m["parts"][2]["payload_b64"]), QByteArray("1+2 = 3\n"));
        // The envelope holds the addresses given to the server during the SMTP dialogue, which
        // decide the delivery whatever the header says. dump() without arguments writes JSON
        // without spaces, hence the compact form expected.
        nlohmann::json envelope = SmtpsServers::envelope(eml);
        QCOMPARE(QString::fromStdString(envelope["to"].dump()),
                 QString(R"(["support@exemple.fr","second@exemple.fr"])"));
    }

    void cancelled_comment_and_no_journal() {
        support_settings(QString::fromUtf8(SmtpsServers::password));
        size_t before = received();
        QString title, text;
        // Cancelling the comment does not cancel the report: the mail still leaves, with a fixed
        // sentence in place of the comment.
        f->dialogs.expect(cancel());
        f->dialogs.expect(read_box(&title, &text));
        f->click("report_button");
        QCOMPARE(text, QString("Transmission réalisée avec succès."));
        QCOMPARE(received(), before + 1);
        nlohmann::json m = SmtpsServers::parse(SmtpsServers::messages(servers().good_dir).back());
        // Nothing has been evaluated in this slot, so there is no journal to attach: only the text
        // and the capture remain.
        QCOMPARE(int(m["parts"].size()), 2);
        const QString body = QString::fromUtf8(from_base64(m["parts"][0]["payload_b64"]));
        QVERIFY(body.contains("Commentaire :\nAucun commentaire fourni.\n"));
        // With an empty input box the heading stays and is followed by an empty line.
        QVERIFY(body.contains("Expression en cours :\n\n"));
    }

    // The comment is written in a box of several lines, and a comment that could not be sent is
    // offered again at the next report.
    void comment_of_several_lines_offered_again_after_a_failure() {
        const QString comment = QStringLiteral("Première ligne\nseconde ligne");
        bool several_lines = false;
        // An impossible starting value: an empty string would look the same whether the dialog
        // offered nothing or never opened.
        QString offered = QStringLiteral("<pas demandé>");
        auto answer = [&](const QString& text) {
            // The inner handler outlives the call that makes it, so it copies the text parameter;
            // the results are captured by reference because they belong to the slot.
            return [&, text](QWidget* w) {
                auto* dialog = qobject_cast<QInputDialog*>(w);
                if (!dialog) return;
                several_lines = dialog->testOption(QInputDialog::UsePlainTextEditForTextInput);
                // The offered text has to be read before setTextValue replaces it.
                offered = dialog->textValue();
                dialog->setTextValue(text);
                dialog->accept();
            };
        };
        QString title, text;
        // The wrong password makes the first report fail after the comment has been typed, which
        // is the case where the comment must not be lost.
        support_settings(QStringLiteral("mauvais"));
        f->dialogs.expect(answer(comment));
        f->dialogs.expect(read_box(&title, &text));
        f->click("report_button");
        QVERIFY(several_lines);
        QCOMPARE(offered, QString());
        QVERIFY(text.startsWith("Erreur lors de la transmission"));

        support_settings(QString::fromUtf8(SmtpsServers::password));
        const size_t before = received();
        f->dialogs.expect(answer(comment));
        f->dialogs.expect(read_box(&title, &text));
        f->click("report_button");
        // The dialog now opens with the comment of the failed report already in it, line break
        // included.
        QCOMPARE(offered, comment);
        QCOMPARE(text, QString("Transmission réalisée avec succès."));
        QCOMPARE(received(), before + 1);
        nlohmann::json m = SmtpsServers::parse(SmtpsServers::messages(servers().good_dir).back());
        const QString body = QString::fromUtf8(from_base64(m["parts"][0]["payload_b64"]));
        QVERIFY2(body.contains(comment), qPrintable(body));

        // Sent: the next report starts from an empty comment.
        f->dialogs.expect(answer(QString()));
        // The answer is left empty this time; what counts is the text that the dialog offers when
        // it opens.
        f->dialogs.expect(read_box(&title, &text));
        f->click("report_button");
        QCOMPARE(offered, QString());
    }

    void refused_login_is_shown_in_the_box() {
        support_settings(QStringLiteral("mauvais"));
        size_t before = received();
        QString title, text;
        f->dialogs.expect(answer_text(QStringLiteral("x")));
        f->dialogs.expect(read_box(&title, &text));
        f->click("report_button");
        QCOMPARE(title, QString("Signalement"));
        // The cause is matched by its beginning, so any detail that follows is free, except for
        // the password, which the next check keeps out of the box.
        QVERIFY2(text.startsWith("Erreur lors de la transmission : identifiant ou mot de passe "
                                 "refusé"),
                 qPrintable(text));
        QVERIFY(!text.contains("mauvais"));
        QCOMPARE(received(), before);
    }
};

static Registration<ProblemReportTest> registration("ProblemReportTest");

} // namespace orv::test

#include "problem_report_test.moc"
