/*
 * Table-driven checks of two mail helpers: one turns identifier text into a map of settings, the
 * other reduces a recipient entry to its bare address. Whole maps are compared, so a stray key
 * fails a row just as a missing one does.
 */
#include <gtest/gtest.h>

#include "base/unicode.h"
#include "mail/detail/mail_identifiers.h"
#include "mail/detail/mail_message.h"

namespace {

using orv::parse_identifiants_mel;

TEST(MailIdentifiers, LineRules) {
    // Only the first equals sign splits a line, a line without one is skipped, and a repeated key
    // keeps its last value. The byte order mark has its own literal because the "a" that follows
    // is a hex digit and would be absorbed into the \xBF escape.
    const struct {
        std::string text;
        std::map<std::string, std::string> settings;
    } rows[] = {
        {"port=465", {{"port", "465"}}},
        {"  port  =  465  \r\n", {{"port", "465"}}},
        {"mdp = a=b = c\n", {{"mdp", "a=b = c"}}},
        {"commentaire sans égal\n\nserveur=s\n", {{"serveur", "s"}}},
        {"port=1\nport=2\n", {{"port", "2"}}},
        {"\xEF\xBB\xBF"
         "adresse_mél=x@y.fr",
         {{"adresse_mél", "x@y.fr"}}},
        {"=sans clé\nvide=\n", {{"", "sans clé"}, {"vide", ""}}},
        {"", {}},
    };
    for (const auto& row : rows) {
        orv::MailIdentifiers ids = parse_identifiants_mel(row.text, U"f.txt");
        EXPECT_FALSE(ids.error) << row.text;
        EXPECT_EQ(ids.settings, row.settings) << row.text;
    }
}

TEST(MailIdentifiers, SingleBytePageIsAReadingError) {
    // In UTF-8 the byte E9 must be followed by two continuation bytes; here "l" follows, so
    // decoding fails.
    orv::MailIdentifiers ids = parse_identifiants_mel("adresse_m\xe9l=a@b.fr\n", U"ids.txt");
    ASSERT_TRUE(ids.error);
    EXPECT_EQ(orv::to_utf8(*ids.error),
              "Erreur lors de la lecture du fichier ids.txt : le fichier n'est pas en UTF-8");
    EXPECT_TRUE(ids.settings.empty());
}

TEST(MailIdentifiers, EnvelopeAddressOfAnEntry) {
    const struct {
        const char* entry;
        const char* address;
    } rows[] = {
        {"a@b.fr", "a@b.fr"},
        {" a@b.fr ", "a@b.fr"},
        {"Nom <a@b.fr>", "a@b.fr"},
        {" \"Nom, Prénom\" <a@b.fr>", "a@b.fr"},
        {"", ""},
        {"   ", ""},
    };
    for (const auto& row : rows) EXPECT_EQ(orv::envelope_address(row.entry), row.address);
}

} // namespace
