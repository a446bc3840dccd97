/*
 * Sends support messages to the local SMTPS server and checks the sentence returned to the user,
 * and for a delivered message also the envelope and headers the server saved. Settings are built
 * directly in memory, with the test CA and short time-outs, so no settings file is involved.
 */
#include <gtest/gtest.h>

#include "base/settings.h"
#include "base/unicode.h"
#include "mail/smtps_servers.h"
#include "mail/support_report.h"
#include "support/test_support.h"

namespace {

using nlohmann::json;

orv::Settings support_settings(std::vector<std::string> recipients) {
    SmtpsServers& s = shared_smtps_servers();
    orv::Settings settings;
    settings.Serveur_mel_assistance = "localhost";
    settings.Port_mel_assistance = s.good_port;
    settings.Compte_mel_assistance = SmtpsServers::user;
    settings.Mdp_mel_assistance = SmtpsServers::password;
    settings.Destinataires_mel_assistance = std::move(recipients);
    settings.Certificats_CA_supplementaires = s.ca_file.string();
    settings.Delai_connexion_mel = 2;
    settings.Delai_total_mel = 4;
    return settings;
}

std::string send(const orv::Settings& settings) {
    return orv::to_utf8(orv::envoi_mel_orv(settings, "Essai", "Corps", {}));
}

} // namespace

TEST(SupportMail, TwoHundredRecipientsAreFolded) {
    std::vector<std::string> recipients;
    for (int i = 0; i < 200; ++i)
        recipients.push_back("support" + std::to_string(i) + "@exemple.fr");
    const SmtpsServers& s = shared_smtps_servers();
    // The server is shared, so its folder may already hold messages from other tests; only the
    // difference counts.
    size_t before = SmtpsServers::messages(s.good_dir).size();
    EXPECT_EQ(send(support_settings(recipients)), "Transmission réalisée avec succès.");
    std::vector<std::filesystem::path> saved = SmtpsServers::messages(s.good_dir);
    ASSERT_EQ(saved.size(), before + 1);
    EXPECT_EQ(SmtpsServers::envelope(saved.back())["to"], json(recipients));
    json m = SmtpsServers::parse(saved.back());
    std::string shown;
    // Rebuilds the recipient list as one line of 4488 characters, far beyond the 998 that a mail
    // line may hold. The header must therefore be folded on sending and still read back with
    // nothing lost or added.
    for (size_t i = 0; i < recipients.size(); ++i) shown += (i ? ", " : "") + recipients[i];
    EXPECT_EQ(m["to"], shown);
}

TEST(SupportMail, EveryRecipientRefusedGivesTheServersReason) {
    EXPECT_EQ(send(support_settings({SmtpsServers::refused})),
              "Erreur lors de la transmission : destinataires refusés par le serveur (550 5.1.1 "
              "recipient refused)");
}

TEST(SupportMail, PortThatIsNotAWholeNumberIsRefusedByName) {
    orv::Settings settings = orv::parse_settings("Port_mel_assistance = 465.5\n");
    orv::Settings usable = support_settings({"support@exemple.fr"});
    // Only the record of the refusal is copied. The port in these settings is still the good
    // server's, so the error can come from nothing but that record.
    usable.refused = settings.refused;
    EXPECT_EQ(send(usable), "Erreur lors de la transmission : le réglage Port_mel_assistance = "
                            "465.5 est refusé : un numéro de port entier de 1 à 65535 est attendu");
}
