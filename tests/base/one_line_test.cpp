/*
 * Checks the one-line form of echoed texts, given as UTF-8 or as UTF-32.
 */
#include <gtest/gtest.h>

#include "base/unicode.h"

// Texts echoed in messages: line ends and other control characters become spaces.
TEST(OneLine, ControlCharactersBecomeSpaces) {
    // A CR LF pair gives one space, whereas \x7f and U+0085 side by side give two.
    const struct {
        const char* text;
        const char* shown;
    } rows[] = {
        {"a@b.fr\r\nBcc: x@y.fr", "a@b.fr Bcc: x@y.fr"},
        {"[01000] pilote absent\n", "[01000] pilote absent "},
        {"Panne\rdu\tservice", "Panne du service"},
        {"fin\x7f\xc2\x85", "fin  "},
        {"ligne\xe2\x80\xa8suivante", "ligne suivante"},
        {"Réessayez — merci", "Réessayez — merci"},
        {"", ""},
    };
    for (const auto& row : rows)
        EXPECT_EQ(orv::one_line(std::string(row.text)), row.shown) << row.text;
    // The explicit length keeps the embedded zero, where the string would otherwise end.
    EXPECT_EQ(orv::one_line(std::u32string(U"a\0b", 3)), U"a b");
}
