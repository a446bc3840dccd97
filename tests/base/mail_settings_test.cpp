#include <gtest/gtest.h>

#include "base/settings.h"

namespace {

TEST(MailSettings, DefaultsHoldNoAccountAndNoPassword) {
    orv::Settings s = orv::parse_settings("");
    EXPECT_EQ(s.Serveur_mel_assistance, "");
    EXPECT_EQ(s.Port_mel_assistance, 465);
    EXPECT_EQ(s.Compte_mel_assistance, "");
    EXPECT_EQ(s.Mdp_mel_assistance, "");
    EXPECT_TRUE(s.Destinataires_mel_assistance.empty());
    EXPECT_EQ(s.Delai_connexion_mel, 30);
    EXPECT_EQ(s.Delai_total_mel, 120);
    EXPECT_EQ(s.Pilote_ODBC_Access, "Microsoft Access Driver (*.mdb, *.accdb)");
}

TEST(MailSettings, ValuesAndRecipientLists) {
    const struct {
        const char* toml;
        std::vector<std::string> recipients;
        long port;
    } rows[] = {
        {"Destinataires_mel_assistance = \"a@b.fr; c@d.fr ,e@f.fr\"\nPort_mel_assistance = 2465",
         {"a@b.fr", "c@d.fr", "e@f.fr"},
         2465},
        {"Destinataires_mel_assistance = [\"a@b.fr\", \" c@d.fr \", 3]", {"a@b.fr", "c@d.fr"}, 465},
        // A port that is not a positive whole number keeps the default.
        {"Destinataires_mel_assistance = \";;\"\nPort_mel_assistance = \"25\"", {}, 465},
        {"Port_mel_assistance = -1", {}, 465},
    };
    for (const auto& row : rows) {
        orv::Settings s = orv::parse_settings(row.toml);
        EXPECT_EQ(s.Destinataires_mel_assistance, row.recipients) << row.toml;
        EXPECT_EQ(s.Port_mel_assistance, row.port) << row.toml;
    }
    orv::Settings s = orv::parse_settings(
        "Serveur_mel_assistance = \"smtp.exemple.fr\"\nCompte_mel_assistance = \"x@y.fr\"\n"
        "Mdp_mel_assistance = \"secret\"\nDelai_connexion_mel = 5\nDelai_total_mel = 9\n"
        "Pilote_ODBC_Access = \"MDBTools\"\nCertificats_CA_supplementaires = \"/ca.pem\"\n");
    EXPECT_EQ(s.Serveur_mel_assistance, "smtp.exemple.fr");
    EXPECT_EQ(s.Compte_mel_assistance, "x@y.fr");
    EXPECT_EQ(s.Mdp_mel_assistance, "secret");
    EXPECT_EQ(s.Delai_connexion_mel, 5);
    EXPECT_EQ(s.Delai_total_mel, 9);
    EXPECT_EQ(s.Pilote_ODBC_Access, "MDBTools");
    EXPECT_EQ(s.Certificats_CA_supplementaires, "/ca.pem");
}

} // namespace
