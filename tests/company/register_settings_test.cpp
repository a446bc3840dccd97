/*
 * Checks how settings text is parsed, with defaults for absent keys, and how https_options carries
 * the result over to the HTTPS client. No server is involved.
 */
#include <gtest/gtest.h>

#include "base/settings.h"
#include "company/detail/https_client.h"

using namespace orv;

TEST(RegisterSettings, DefaultsAndOverrides) {
    // Empty text is valid, and each setting checked below then takes its default.
    Settings defaults = parse_settings("");
    EXPECT_EQ(defaults.Base_API_SIRENE, "https://api.insee.fr");
    EXPECT_EQ(defaults.Base_avis_SIRENE, "https://api-avis-situation-sirene.insee.fr");
    EXPECT_EQ(defaults.Base_API_RNE, "https://registre-national-entreprises.inpi.fr");
    EXPECT_EQ(defaults.Certificats_CA_supplementaires, "");
    EXPECT_EQ(defaults.Delai_connexion_secondes, 30);
    EXPECT_EQ(defaults.Delai_total_secondes, 300);

    // The delays are given once as a decimal and once as a whole number: both forms must be read.
    Settings s = parse_settings("Base_API_SIRENE = \"https://proxy.local\"\n"
                                "Certificats_CA_supplementaires = \"/etc/entreprise/ca.pem\"\n"
                                "Delai_connexion_secondes = 2.5\n"
                                "Delai_total_secondes = 60\n");
    EXPECT_EQ(s.Base_API_SIRENE, "https://proxy.local");
    // The path is carried over as text; the certificate file need not exist here.
    HttpsOptions o = https_options(s);
    EXPECT_EQ(o.extra_ca_file, "/etc/entreprise/ca.pem");
    EXPECT_EQ(o.connect_timeout_seconds, 2.5);
    EXPECT_EQ(o.total_timeout_seconds, 60);

    // A delay of zero or less would wait for ever: the default stays.
    Settings bad = parse_settings("Delai_connexion_secondes = 0\nDelai_total_secondes = -1\n");
    // Only the refused value is replaced, and parsing still succeeds.
    EXPECT_EQ(bad.Delai_connexion_secondes, 30);
    EXPECT_EQ(bad.Delai_total_secondes, 300);
}
