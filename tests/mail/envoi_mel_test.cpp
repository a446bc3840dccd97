/*
 * Sends mail with the ENVOI_MEL formula to test servers and checks either the message and envelope
 * they stored or the French error text the formula returns. The fixture prepares the settings and
 * an ids.txt file for the good server; tests then replace one or the other to provoke a failure.
 * Calls go through send() when the arguments are plain texts, and are written out as formulas when
 * they hold control characters, quotes or calls. The servers are shared between tests, so messages
 * are counted before and after a call and the latest one is read.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "base/unicode.h"
#include "mail/smtps_servers.h"
#include "support/evaluator.h"
#include "support/test_support.h"

namespace {

using nlohmann::json;
using orv::Evaluator;
using orv::from_utf8;
using orv::to_utf8;

SmtpsServers& servers() { return shared_smtps_servers(); }

// Encodes separately from the code under test, so that expected payloads do not come from what is
// being checked. Three bytes make 24 bits, cut into four groups of six. One byte left over gives
// two characters and "==", two give three and "=": the seven bytes of "Bonjour" become
// "Qm9uam91cg==".
std::string b64(const std::string& bytes) {
    static const char* alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // Without the step through unsigned char, a byte such as 0xC3 could be negative and its sign
    // bits would spill over the neighbouring bytes.
    auto byte = [&](size_t at) {
        return static_cast<unsigned>(static_cast<unsigned char>(bytes[at]));
    };
    std::string out;
    size_t i = 0;
    // Written as i + 2 < size because size - 2 would wrap around on an empty text.
    for (; i + 2 < bytes.size(); i += 3) {
        unsigned v = byte(i) << 16 | byte(i + 1) << 8 | byte(i + 2);
        for (int k = 18; k >= 0; k -= 6) out += alphabet[(v >> k) & 63];
    }
    if (i + 1 == bytes.size()) {
        unsigned v = byte(i) << 16;
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += "==";
    } else if (i + 2 == bytes.size()) {
        unsigned v = byte(i) << 16 | byte(i + 1) << 8;
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += alphabet[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

struct EnvoiMelTest : TempDirTest {
    Evaluator ev;
    void SetUp() override {
        TempDirTest::SetUp();
        // File names given in the formulas, such as ids.txt, are looked up from this root.
        ev.session.root = dir;
        use_mail_settings(dir / "orvane.toml", servers());
        identifiers("ids.txt", servers().good_port);
    }
    // Writes an account file. Spaces around the equals sign are mixed on purpose of form, with and
    // without, and the first line is a comment, so a plain successful send already covers these
    // variants.
    void identifiers(const std::string& file, long port,
                     const std::string& password = SmtpsServers::password) {
        write_file(dir / file, "# compte de test\n"
                               "adresse_mél = " +
                                   std::string(SmtpsServers::user) +
                                   "\n"
                                   "mdp=" +
                                   password +
                                   "\n"
                                   "serveur = localhost\n"
                                   "port = " +
                                   std::to_string(port) + "\n");
    }
    // ENVOI_MEL with each argument written as a quoted text.
    orv::EvalResult send(const std::vector<std::string>& args) {
        // Arguments are not escaped: a quote inside one would end its text early. Tests that need
        // one write the formula themselves with CAR[34].
        std::string call = "ENVOI_MEL[";
        for (size_t i = 0; i < args.size(); ++i) call += (i ? ";\"" : "\"") + args[i] + "\"";
        return ev.eval(from_utf8(call + "]"));
    }
    std::string line() const { return to_utf8(ev.frontend.line); }
    // A result that is not text gives "?", which makes the comparison fail with a readable message
    // where std::get would throw.
    std::string value(const orv::EvalResult& r) const {
        return std::holds_alternative<orv::Text>(r.value) ? to_utf8(std::get<orv::Text>(r.value))
                                                          : std::string("?");
    }
    // The count covers messages from earlier tests too, so only its change across a call means
    // anything.
    size_t received() const { return SmtpsServers::messages(servers().good_dir).size(); }
    // Needs at least one message in the directory, and takes the last one listed as the latest.
    // Check that the send succeeded before calling it, or an older message may be read.
    std::filesystem::path last() const { return SmtpsServers::messages(servers().good_dir).back(); }
};

TEST_F(EnvoiMelTest, TwoRecipientsNoCopiesGiveOneToFieldAndNoCc) {
    size_t before = received();
    orv::EvalResult r =
        send({"ids.txt", "a@exemple.fr;b@exemple.fr", "", "", "Objet simple", "Bonjour", ""});
    // The test has to stop here on failure, as last() would then give a message from some other
    // call.
    ASSERT_FALSE(r.error) << value(r);
    EXPECT_NE(line().find("ENVOI_MEL : mél envoyé avec succès."), std::string::npos) << line();
    ASSERT_EQ(received(), before + 1);
    json m = SmtpsServers::parse(last());
    EXPECT_EQ(m["raw_to"], "a@exemple.fr, b@exemple.fr");
    // Null means the Cc header is absent, not present with an empty value.
    EXPECT_TRUE(m["raw_cc"].is_null());
    EXPECT_EQ(m["from"], SmtpsServers::user);
    EXPECT_EQ(m["subject"], "Objet simple");
    EXPECT_EQ(m["content_type"], "multipart/mixed");
    // From, Subject, To come first, in that order.
    std::vector<std::string> order = m["header_order"];
    ASSERT_GE(order.size(), 3u);
    EXPECT_EQ(order[0], "From");
    EXPECT_EQ(order[1], "Subject");
    EXPECT_EQ(order[2], "To");
    // Even without attachments the body travels as the single part of a multipart/mixed message.
    ASSERT_EQ(m["parts"].size(), 1u);
    EXPECT_EQ(m["parts"][0]["type"], "text/plain");
    EXPECT_EQ(m["parts"][0]["charset"], "utf-8");
    EXPECT_EQ(m["parts"][0]["encoding"], "base64");
    EXPECT_EQ(m["parts"][0]["payload_b64"], b64("Bonjour"));
    json env = SmtpsServers::envelope(last());
    EXPECT_EQ(env["from"], SmtpsServers::user);
    EXPECT_EQ(env["login"], SmtpsServers::user);
    EXPECT_EQ(env["to"], json::array({"a@exemple.fr", "b@exemple.fr"}));
}

TEST_F(EnvoiMelTest, EntriesKeepTheirSpacesAndNamesWhileTheEnvelopeTakesTheAddress) {
    // The second recipient begins with a space and the third argument has a display name, so the
    // header and the envelope must be derived differently from the same entries.
    orv::EvalResult r = send({"ids.txt", "a@exemple.fr; Éric Dupont <eric@exemple.fr>",
                              "Copie <c@exemple.fr>", "cache@exemple.fr;cache2@exemple.fr",
                              "État des écritures", "Relevé joint — merci", ""});
    ASSERT_FALSE(r.error) << value(r);
    json m = SmtpsServers::parse(last());
    std::string raw_to = m["raw_to"];
    // The separator ", " is followed by the entry's own space, hence two spaces before the encoded
    // name. The decoded form below shows one.
    EXPECT_EQ(raw_to.rfind("a@exemple.fr,  =?", 0), 0u) << raw_to;
    EXPECT_EQ(m["to"], "a@exemple.fr, Éric Dupont <eric@exemple.fr>");
    EXPECT_EQ(m["raw_cc"], "Copie <c@exemple.fr>");
    // The mark "=?" opens an encoded word, which a header needs for letters outside ASCII.
    EXPECT_NE(std::string(m["raw_subject"]).find("=?"), std::string::npos);
    EXPECT_EQ(m["subject"], "État des écritures");
    EXPECT_EQ(m["parts"][0]["payload_b64"], b64("Relevé joint — merci"));
    json env = SmtpsServers::envelope(last());
    // The order is that of the arguments: recipients, copies, then blind copies, each reduced to
    // the address between the angle brackets if there are any.
    EXPECT_EQ(env["to"], json::array({"a@exemple.fr", "eric@exemple.fr", "c@exemple.fr",
                                      "cache@exemple.fr", "cache2@exemple.fr"}));
    // Blind copies are envelope recipients only.
    std::string raw = read_file(last());
    EXPECT_EQ(raw.find("cache@"), std::string::npos);
    EXPECT_EQ(raw.find("cache2@"), std::string::npos);
    EXPECT_EQ(raw.find("Bcc"), std::string::npos);
}

TEST_F(EnvoiMelTest, AttachmentsKeepTheirBaseNamesAndBytes) {
    std::filesystem::create_directories(dir / "sous dossier");
    // The length is given because the first byte is zero and would otherwise end the text. Eight
    // bytes are spelled out and the ninth is the literal's closing zero, so the attachment starts
    // and ends with a zero byte.
    std::string binary("\x00\x01\xff\xfe PDF", 9);
    write_file(dir / "sous dossier" / "résumé 2024.pdf", binary);
    write_file(dir / "export.txt", "ligne 1\nligne 2\n");
    // Spaces around each path are dropped, the backslash is taken as a folder separator, and the
    // space inside a name is kept.
    orv::EvalResult r = send({"ids.txt", "a@exemple.fr", "", "", "Pièces", "Voir pièces",
                              "  sous dossier\\résumé 2024.pdf ; export.txt  "});
    ASSERT_FALSE(r.error) << value(r);
    json m = SmtpsServers::parse(last());
    ASSERT_EQ(m["parts"].size(), 3u);
    const struct {
        const char* name;
        std::string bytes;
    } expected[] = {{"résumé 2024.pdf", binary}, {"export.txt", "ligne 1\nligne 2\n"}};
    for (size_t i = 0; i < 2; ++i) {
        // Part 0 is the body, so attachment i is part i + 1.
        const json& p = m["parts"][i + 1];
        EXPECT_EQ(p["type"], "application/octet-stream");
        EXPECT_EQ(p["encoding"], "base64");
        EXPECT_EQ(p["disposition"], "attachment");
        EXPECT_EQ(p["filename"], expected[i].name);
        EXPECT_EQ(p["payload_b64"], b64(expected[i].bytes));
    }
    // The name is sent as percent-encoded UTF-8, in which "é" is the two bytes C3 A9.
    EXPECT_NE(read_file(last()).find("filename*=utf-8''r%C3%A9sum%C3%A9"), std::string::npos);
}

TEST_F(EnvoiMelTest, AttachmentProblemsSendNothing) {
    std::filesystem::create_directories(dir / "un dossier");
    write_file(dir / "present.txt", "x");
    // One bad entry stops the whole mail, even when present.txt before it is readable. A folder is
    // found but cannot be read, so its message differs from that of an absent file.
    const struct {
        const char* attachments;
        const char* message;
    } rows[] = {
        {"absent.txt", "Erreur : Le fichier absent.txt n'a pas été trouvé ; mél non envoyé."},
        // The entry after the last ";" is empty: two spaces in the message.
        {"present.txt;", "Erreur : Le fichier  n'a pas été trouvé ; mél non envoyé."},
        {"present.txt;un dossier", "Erreur : Le fichier un dossier n'a pas pu être lu ; mél non "
                                   "envoyé."},
    };
    for (const auto& row : rows) {
        size_t before = received();
        orv::EvalResult r = send({"ids.txt", "a@exemple.fr", "", "", "O", "C", row.attachments});
        EXPECT_TRUE(r.error) << row.attachments;
        EXPECT_EQ(value(r), row.message);
        EXPECT_EQ(received(), before) << row.attachments;
    }
}

TEST_F(EnvoiMelTest, RefusedRecipients) {
    // The envelope column lists the accepted recipients only. In the second row the semicolon
    // leaves an empty entry that is refused without spoiling the send.
    const struct {
        const char* recipients;
        bool ok;
        std::vector<std::string> envelope;
    } rows[] = {
        // Some refused: the others still receive it and the call succeeds.
        {"a@exemple.fr;refuse@exemple.fr", true, {"a@exemple.fr"}},
        {"a@exemple.fr;", true, {"a@exemple.fr"}},
        // Every recipient refused, including the one empty entry of an empty text.
        {"refuse@exemple.fr", false, {}},
        {"", false, {}},
    };
    for (const auto& row : rows) {
        size_t before = received();
        orv::EvalResult r = send({"ids.txt", row.recipients, "", "", "O", "C", ""});
        EXPECT_EQ(r.error, !row.ok) << row.recipients << " " << value(r);
        if (row.ok) {
            ASSERT_EQ(received(), before + 1);
            EXPECT_EQ(SmtpsServers::envelope(last())["to"], json(row.envelope));
        } else {
            // Only the prefix is checked here, since the reason comes after it;
            // EveryRecipientRefusedGivesTheServersReason checks the whole text.
            EXPECT_EQ(value(r).rfind("Erreur lors de l'envoi : ", 0), 0u) << value(r);
            EXPECT_EQ(received(), before);
        }
    }
}

TEST_F(EnvoiMelTest, ServerFailuresEndWithTheSendingMessageAndNeverShowThePassword) {
    // Four separate failures: a wrong password on the good server, a certificate that must be
    // refused, a server that stays silent, and a port where no connection is expected to succeed.
    identifiers("faux.txt", servers().good_port, "mauvais-secret");
    identifiers("voyou.txt", servers().rogue_port);
    identifiers("muet.txt", servers().silent_port);
    identifiers("ferme.txt", 1);
    const struct {
        const char* file;
        const char* reason;
    } rows[] = {
        {"faux.txt", "identifiant ou mot de passe refusé"},
        {"voyou.txt", "certificat"},
        {"muet.txt", "délai"},
        {"ferme.txt", "connexion impossible"},
    };
    size_t good_before = received();
    // The rogue server is counted as well: the refusal must come before any message is handed to
    // it.
    size_t rogue_before = SmtpsServers::messages(servers().rogue_dir).size();
    for (const auto& row : rows) {
        auto start = std::chrono::steady_clock::now();
        orv::EvalResult r = send({row.file, "a@exemple.fr", "", "", "O", "C", ""});
        double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_TRUE(r.error);
        std::string text = value(r);
        EXPECT_EQ(text.rfind("Erreur lors de l'envoi : ", 0), 0u) << text;
        EXPECT_NE(text.find(row.reason), std::string::npos) << text;
        // The word "secret" ends the wrong password of faux.txt, and the next check looks for the
        // real one, which the other three files hold. Between them they cover both passwords.
        EXPECT_EQ(text.find("secret"), std::string::npos);
        EXPECT_EQ(text.find(SmtpsServers::password), std::string::npos);
        // The settings give 2 s to connect and 4 s in all.
        EXPECT_LT(seconds, 8.0) << row.file;
    }
    EXPECT_EQ(received(), good_before);
    EXPECT_EQ(SmtpsServers::messages(servers().rogue_dir).size(), rogue_before);
}

TEST_F(EnvoiMelTest, WithoutTheTestCaTheGoodServerIsNotTrustedEither) {
    // The file is replaced as a whole, so the extra CA set by the fixture is gone while the short
    // delays stay. The account and the server are still the good ones, so trust is the only thing
    // that changes.
    write_file(dir / "orvane.toml", "Delai_connexion_mel = 2\nDelai_total_mel = 4\n");
    size_t before = received();
    orv::EvalResult r = send({"ids.txt", "a@exemple.fr", "", "", "O", "C", ""});
    EXPECT_TRUE(r.error);
    EXPECT_NE(value(r).find("certificat"), std::string::npos) << value(r);
    EXPECT_EQ(received(), before);
}

TEST_F(EnvoiMelTest, IdentifiersFileAndArgumentFailures) {
    // The byte E9 followed by "l" is not valid UTF-8. The letter after the escape matters: a
    // hexadecimal digit there would be taken as part of it.
    write_file(dir / "latin1.txt", "adresse_m\xe9l=a@b.fr\nmdp=x\nserveur=localhost\nport=465\n");
    write_file(dir / "sans_port.txt", "adresse_mél=a@b.fr\nmdp=x\nserveur=localhost\n");
    write_file(dir / "port_texte.txt", "adresse_mél=a@b.fr\nmdp=x\nserveur=localhost\nport=46a\n");
    write_file(dir / "hote.txt", "adresse_mél=a@b.fr\nmdp=x\nserveur=evil/x@y\nport=465\n");
    const struct {
        std::string call;
        std::string message;
    } rows[] = {
        {R"(ENVOI_MEL["ids.txt";"a@b.fr"])",
         "Erreur : La fonction ENVOI_MEL nécessite sept arguments"},
        {R"(ENVOI_MEL["absent.txt";"a@b.fr";"";"";"O";"C";""])",
         "Erreur : ENVOI_MEL : Erreur : Le fichier absent.txt est introuvable."},
        {R"(ENVOI_MEL["latin1.txt";"a@b.fr";"";"";"O";"C";""])",
         "Erreur : ENVOI_MEL : Erreur lors de la lecture du fichier latin1.txt : le fichier n'est "
         "pas en UTF-8"},
        {R"(ENVOI_MEL["sans_port.txt";"a@b.fr";"";"";"O";"C";""])",
         "Erreur : ENVOI_MEL : la clé port manque dans le fichier sans_port.txt"},
        {R"(ENVOI_MEL["port_texte.txt";"a@b.fr";"";"";"O";"C";""])",
         "Erreur : ENVOI_MEL : le port 46a n'est pas un nombre entier"},
        {R"(ENVOI_MEL["hote.txt";"a@b.fr";"";"";"O";"C";""])",
         "Erreur lors de l'envoi : nom de serveur invalide : evil/x@y"},
        // The second argument fails: the third, which would fail too, is never evaluated.
        {R"(ENVOI_MEL["ids.txt";INCONNUE[1];INCONNUE2[2];"";"O";"C";""])",
         "Erreur résolution argument Erreur : Fonction non définie : INCONNUE de la fonction "
         "ENVOI_MEL"},
        // The line end is shown as a space: the message stays on one line.
        {"ENVOI_MEL[\"ids.txt\";\"a@b.fr\"CAR[13]CAR[10]\"Bcc: "
         "x@y.fr\";\"\";\"\";\"O\";\"C\";\"\"]",
         "Erreur : ENVOI_MEL : l'adresse a@b.fr Bcc: x@y.fr contient un saut de ligne ; mél non "
         "envoyé."},
        {"ENVOI_MEL[\"ids.txt\";\"a@b.fr\";\"c@d.fr\"CAR[0];\"\";\"O\";\"C\";\"\"]",
         "Erreur : ENVOI_MEL : l'adresse c@d.fr  contient un caractère de contrôle ; mél non "
         "envoyé."},
        {"ENVOI_MEL[\"ids.txt\";\"a@b.fr\";\"\";\"\";\"O\"CAR[10]\"X: y\";\"C\";\"\"]",
         "Erreur : ENVOI_MEL : l'objet contient un saut de ligne ; mél non envoyé."},
        {"ENVOI_MEL[\"ids.txt\";\"a@b.fr\";\"\";\"\";\"O\"CAR[27];\"C\";\"\"]",
         "Erreur : ENVOI_MEL : l'objet contient un caractère de contrôle ; mél non envoyé."},
        // The attachment's name goes into its part's header like any other header text.
        {"ENVOI_MEL[\"ids.txt\";\"a@b.fr\";\"\";\"\";\"O\";\"C\";\"pj\"CAR[10]\"X-Ajout: "
         "oui.txt\"]",
         "Erreur : ENVOI_MEL : le nom de la pièce jointe pj X-Ajout: oui.txt contient un saut de "
         "ligne ; mél non envoyé."},
    };
    // The file really exists under the name with the line break, so the refusal must come from the
    // check of the name and not from a file that cannot be found.
    write_file(dir / "pj\nX-Ajout: oui.txt", "contenu");
    for (const auto& row : rows) {
        size_t before = received();
        orv::EvalResult r = ev.eval(from_utf8(row.call));
        EXPECT_TRUE(r.error) << row.call;
        EXPECT_EQ(value(r), row.message) << row.call;
        EXPECT_EQ(received(), before);
    }
}

TEST_F(EnvoiMelTest, TabInTheSubjectIsSent) {
    // The tab, code 9, is the control character a subject may hold; codes 10 and 27 are refused in
    // the test above.
    orv::EvalResult r = ev.eval(
        from_utf8(R"(ENVOI_MEL["ids.txt";"a@exemple.fr";"";"";"Relevé"CAR[9]"2024";"C";""])"));
    ASSERT_FALSE(r.error) << value(r);
    json m = SmtpsServers::parse(last());
    EXPECT_EQ(m["subject"], "Relevé\t2024");
}

TEST_F(EnvoiMelTest, TwoHundredRecipientsAreFoldedOverShortLines) {
    std::string to, cc;
    json envelope = json::array();
    // The argument and the expected envelope are built side by side. Copies carry a display name
    // with an accent, so the Cc header has both encoding and folding to do, while the envelope
    // gets the bare address.
    for (int i = 0; i < 200; ++i) {
        std::string a = "destinataire" + std::to_string(i) + "@exemple.fr";
        to += (i ? ";" : "") + a;
        envelope.push_back(a);
    }
    for (int i = 0; i < 30; ++i) {
        std::string a =
            "Copie numéro " + std::to_string(i) + " <copie" + std::to_string(i) + "@exemple.fr>";
        cc += (i ? ";" : "") + a;
        envelope.push_back("copie" + std::to_string(i) + "@exemple.fr");
    }
    size_t before = received();
    orv::EvalResult r = send({"ids.txt", to, cc, "", "Objet", "Corps", ""});
    ASSERT_FALSE(r.error) << value(r);
    ASSERT_EQ(received(), before + 1);
    EXPECT_EQ(SmtpsServers::envelope(last())["to"], envelope);
    json m = SmtpsServers::parse(last());
    std::string shown_to;
    // Entries are joined by ";" in the formula and by ", " in the header. Comparing the unfolded
    // field in full shows that folding neither loses nor splits an address.
    for (int i = 0; i < 200; ++i)
        shown_to +=
            (i ? ", " : "") + std::string("destinataire") + std::to_string(i) + "@exemple.fr";
    EXPECT_EQ(m["to"], shown_to);
    EXPECT_NE(std::string(m["cc"]).find("Copie numéro 29 <copie29@exemple.fr>"), std::string::npos);
    // Every line of the header within the 78 characters mail readers expect.
    std::string raw = read_file(last());
    // The header ends at the first empty line, so the body's lines are not measured.
    std::string head = raw.substr(0, raw.find("\r\n\r\n"));
    // The step of 2 skips the line end, which is not part of the 78. The last line has none left
    // after the cut, so end becomes the size of the header and the next start passes it, which
    // ends the loop.
    for (size_t start = 0, end; start < head.size(); start = end + 2) {
        end = head.find("\r\n", start);
        if (end == std::string::npos) end = head.size();
        EXPECT_LE(end - start, 78u) << head.substr(start, end - start);
    }
}

TEST_F(EnvoiMelTest, EveryRecipientRefusedGivesTheServersReason) {
    orv::EvalResult r = send({"ids.txt", "refuse@exemple.fr", "", "", "O", "C", ""});
    EXPECT_TRUE(r.error);
    // The server's own reply, with its codes, is given in parentheses after the French reason.
    EXPECT_EQ(value(r), "Erreur lors de l'envoi : destinataires refusés par le serveur (550 5.1.1 "
                        "recipient refused)");
}

TEST_F(EnvoiMelTest, NoEnglishNoticeBeforeTheParts) {
    orv::EvalResult r = send({"ids.txt", "a@exemple.fr", "", "", "O", "C", ""});
    ASSERT_FALSE(r.error) << value(r);
    // The raw text is searched because a notice between the header and the first part belongs to
    // no part and would not show among the parsed ones. The body is base64, so it cannot contain
    // these phrases by accident.
    std::string raw = read_file(last());
    EXPECT_EQ(raw.find("multi-part message"), std::string::npos) << raw;
    EXPECT_EQ(raw.find("MIME format"), std::string::npos);
    EXPECT_EQ(raw.find("mail reader"), std::string::npos);
}

TEST_F(EnvoiMelTest, DelaysInDecimalSecondsAndRefusedSettings) {
    identifiers("muet.txt", servers().silent_port);
    // The CA has to be written again, since this replaces the whole settings file. Without it a
    // failure could come from the certificate and not from the delay.
    write_file(dir / "orvane.toml", "Certificats_CA_supplementaires = \"" +
                                        servers().ca_file.string() +
                                        "\"\nDelai_connexion_mel = 0.5\nDelai_total_mel = 1.5\n");
    auto start = std::chrono::steady_clock::now();
    orv::EvalResult r = send({"muet.txt", "a@exemple.fr", "", "", "O", "C", ""});
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_NE(value(r).find("délai"), std::string::npos) << value(r);
    EXPECT_LT(seconds, 8.0);

    // The settings change between two calls of the same evaluator, and the second call must see
    // the new value. It uses the good account, so the negative delay is the only reason to refuse.
    write_file(dir / "orvane.toml", "Certificats_CA_supplementaires = \"" +
                                        servers().ca_file.string() +
                                        "\"\nDelai_connexion_mel = -2\n");
    size_t before = received();
    r = send({"ids.txt", "a@exemple.fr", "", "", "O", "C", ""});
    EXPECT_EQ(value(r), "Erreur : ENVOI_MEL : le réglage Delai_connexion_mel = -2 est refusé : un "
                        "nombre de secondes supérieur à zéro est attendu ; mél non envoyé.");
    EXPECT_EQ(received(), before);
}

TEST_F(EnvoiMelTest, QuotesAreRemovedFromEveryArgument) {
    // CAR[34] is a quotation mark, so the body argument evaluates to Bonjour "toi and must arrive
    // without the mark. send() could not build it, as its arguments are placed between quotes
    // unchanged.
    orv::EvalResult r = ev.eval(from_utf8(
        R"(ENVOI_MEL["ids.txt";"a@exemple.fr";"";"";"Objet";"Bonjour "CAR[34]"toi";""])"));
    ASSERT_FALSE(r.error) << value(r);
    json m = SmtpsServers::parse(last());
    EXPECT_EQ(m["parts"][0]["payload_b64"], b64("Bonjour toi"));
}

} // namespace
