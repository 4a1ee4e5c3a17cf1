// Folding: case, accents and the expansions of full case folding, and
// what becomes of bytes that are not UTF-8.
#include "platform/query/text_folding.h"

#include <string>

#include <gtest/gtest.h>

TEST(TextFolding, CaseAndAccentsFoldAway)
{
    struct fold_case {
        std::string text;
        std::string folded;
    };
    const fold_case cases[] = {
        {"Bj\xC3\xB6rk", "bjork"},
        {"BJ\xC3\x96RK", "bjork"},
        {"bjork", "bjork"},
        {"M\xC3\xB6tley Cr\xC3\xBC" "e", "motley crue"},
        {"Stra\xC3\x9F" "e", "strasse"},             // ß: full folding gives ss
        {"STRASSE", "strasse"},
        {"Bjo\xCC\x88rk", "bjork"},                  // o and a combining diaeresis
        {"\xC3\x85ngstr\xC3\xB6m", "angstrom"},      // Å precomposed
        {"\xE2\x84\xAB", "a"},                       // Å, the ANGSTROM SIGN
        {"\xC4\xB0stanbul", "istanbul"},             // İ folds to i and a dot, dropped
        {"\xCE\xA3\xCE\x99\xCE\x93\xCE\x9C\xCE\x91", "\xCF\x83\xCE\xB9\xCE\xB3\xCE\xBC\xCE\xB1"},
        {"\xEF\xAC\x81" "ne", "fine"},               // the fi ligature expands
        {"AC*DC [A-Z]? \\*", "ac*dc [a-z]? \\*"},    // pattern syntax is ASCII and stays
        {"", ""},
    };
    for (const fold_case& c : cases)
        EXPECT_EQ(query::foldText(c.text), c.folded) << c.text;
}

// Each byte that is not part of valid UTF-8 is kept as it is, and the
// valid runs around it fold as they would alone.
TEST(TextFolding, InvalidBytesStayAsTheyAre)
{
    struct fold_case {
        std::string text;
        std::string folded;
    };
    const fold_case cases[] = {
        {"\xFF", "\xFF"},
        {"AB\xFF" "CD", "ab\xFF" "cd"},
        {"\xC3", "\xC3"},                                      // a cut sequence
        {"\xC3\x96\xC3", "o\xC3"},
        {"\xC0\xAF" "A", "\xC0\xAF" "a"},                      // overlong
        {"\xED\xA0\x80\xC3\x96", "\xED\xA0\x80o"},             // a surrogate
        {"\xF4\x90\x80\x80" "Z", "\xF4\x90\x80\x80z"},         // above U+10FFFF
        {"\x80\x80\xC3\x89t\xC3\xA9", "\x80\x80" "ete"},
        {std::string("A\0B", 3), std::string("a\0b", 3)},
    };
    for (const fold_case& c : cases)
        EXPECT_EQ(query::foldText(c.text), c.folded);
}

// ASCII takes its own path; it must give what the Unicode path gives.
TEST(TextFolding, AsciiFoldsAsInsideUnicodeText)
{
    std::string ascii;
    for (int c = 1; c < 0x80; c++)
        ascii.push_back(static_cast<char>(c));
    std::string folded = query::foldText(ascii + "\xC3\xA9");
    EXPECT_EQ(folded, query::foldText(ascii) + "e");
}
