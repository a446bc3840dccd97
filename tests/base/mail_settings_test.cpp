/*
 * Parses short TOML texts and checks the mail, delay, size and driver settings that come out. The
 * work has two steps: parse_settings returns a usable structure even for bad values, and
 * refused_setting then tells whether one of the named keys had a value that was turned down. A
 * refused port still reads as 465 in its field, so the field alone cannot show the refusal. Code
 * that uses a setting therefore has to ask about its keys first.
 */
#include <gtest/gtest.h>

#include "base/settings.h"

namespace {

TEST(MailSettings, DefaultsHoldNoAccountAndNoPassword) {
    // An empty text is valid TOML that sets nothing, so each field below shows its default.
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
    // A recipient string is split at semicolons and commas, and the spaces around each address are
    // trimmed. In an array the entries are trimmed too, and one that is not a string, such as 3,
    // is dropped without losing the others. Empty pieces vanish, so \";;\" gives no recipient at
    // all.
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

namespace {

// Every numeric setting: decimal seconds are accepted for the delays; any value that cannot be
// used is refused with a message naming its key, never replaced silently by the default.
TEST(NumericSettings, AcceptedOrRefusedByName) {
    // Each row sets one key and asks about that same key. The refusal repeats the value as TOML
    // writes it, quotes included for a text, then says what was expected. Ports must be whole and
    // from 1 to 65535, so both 465.5 and 70000 are refused; delays may have decimals but must be
    // above zero.
    const struct {
        const char* toml;
        const char* key;
        const char* refusal; // nullptr: accepted
    } rows[] = {
        {"Delai_connexion_mel = 1.5", "Delai_connexion_mel", nullptr},
        {"Delai_total_mel = 2", "Delai_total_mel", nullptr},
        {"Delai_total_secondes = 0.25", "Delai_total_secondes", nullptr},
        {"Port_mel_assistance = 2465", "Port_mel_assistance", nullptr},
        {"Taille_max_reponse_Mo = 50", "Taille_max_reponse_Mo", nullptr},
        {"Delai_connexion_mel = 0", "Delai_connexion_mel",
         "le réglage Delai_connexion_mel = 0 est refusé : un nombre de secondes supérieur à zéro "
         "est attendu"},
        {"Delai_total_secondes = \"dix\"", "Delai_total_secondes",
         "le réglage Delai_total_secondes = \"dix\" est refusé : un nombre de secondes supérieur "
         "à zéro est attendu"},
        {"Port_mel_assistance = 465.5", "Port_mel_assistance",
         "le réglage Port_mel_assistance = 465.5 est refusé : un numéro de port entier de 1 à "
         "65535 est attendu"},
        {"Port_mel_assistance = 70000", "Port_mel_assistance",
         "le réglage Port_mel_assistance = 70000 est refusé : un numéro de port entier de 1 à "
         "65535 est attendu"},
        {"Taille_max_reponse_Mo = 0.5", "Taille_max_reponse_Mo",
         "le réglage Taille_max_reponse_Mo = 0.5 est refusé : un nombre entier de mégaoctets "
         "supérieur à zéro est attendu"},
    };
    for (const auto& row : rows) {
        orv::Settings s = orv::parse_settings(row.toml);
        std::optional<std::string> refused = orv::refused_setting(s, {row.key});
        if (row.refusal)
            EXPECT_EQ(refused.value_or("accepté"), row.refusal) << row.toml;
        else
            EXPECT_FALSE(refused) << row.toml << " : " << *refused;
    }
    // Port 0 is out of range: its field falls back to 465 below, but the refusal is remembered for
    // the key.
    orv::Settings s = orv::parse_settings("Delai_connexion_mel = 1.5\nDelai_total_mel = 2.5\n"
                                          "Taille_max_reponse_Mo = 50\nPort_mel_assistance = 0");
    // 1.5 and 2.5 have exact binary forms, so plain equality works here.
    EXPECT_EQ(s.Delai_connexion_mel, 1.5);
    EXPECT_EQ(s.Delai_total_mel, 2.5);
    EXPECT_EQ(s.Taille_max_reponse_Mo, 50);
    EXPECT_EQ(s.Port_mel_assistance, 465);
    // Only the keys an operation uses stop it.
    EXPECT_FALSE(orv::refused_setting(s, {"Delai_connexion_mel", "Delai_total_mel"}));
    // One refused key among those asked about is enough, even when it comes after an accepted one.
    EXPECT_TRUE(orv::refused_setting(s, {"Delai_total_mel", "Port_mel_assistance"}));
}

} // namespace
