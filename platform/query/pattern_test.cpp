// The wildcard matcher, the work it does, and the literal prefix the
// planner scans by.
#include "platform/query/pattern.h"

#include <cstdint>
#include <initializer_list>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "testing/pattern_reference.h"

namespace {

bool matches(std::string_view pattern, std::string_view text)
{
    return query::matchesPattern(query::compilePattern(pattern), text);
}

// The bound of pattern.h on the steps of a match.
size_t stepBound(std::string_view pattern, std::string_view text)
{
    return (text.size() + 1) * (pattern.size() + 1) + pattern.size();
}

}  // namespace

TEST(QueryPattern, WildcardsClassesAndEscapes)
{
    struct match_case {
        std::string pattern;
        std::string text;
        bool matches;
    };
    const match_case cases[] = {
        {"", "", true},
        {"", "a", false},
        {"abc", "abc", true},
        {"abc", "abcd", false},
        {"abc", "ab", false},
        // *: any run, the empty one too.
        {"*", "", true},
        {"*", "anything", true},
        {"*beatles*", "the beatles live", true},
        {"*beatles*", "the Beatles live", false},
        {"a*c", "abbbc", true},
        {"a*c", "abbbcd", false},
        {"a**c", "ac", true},
        {"*a*b*c*", "xaxbxcx", true},
        {"*a*b*c*", "xcxbxax", false},
        {"*ab", "aab", true},
        {"a*b*a", "abba", true},
        // ?: one character, UTF-8 or a stray byte.
        {"?", "", false},
        {"?", "a", true},
        {"?", "ab", false},
        {"?", "\xC3\xA9", true},
        {"??", "\xC3\xA9", false},
        {"?", "\xE2\x82\xAC", true},
        {"?", "\xF0\x9F\x8E\xB5", true},
        {"?", "\xFF", true},
        {"??", "\xC3", false},
        {"??", "\xC3\x28", true},
        {"M?tley", "M\xC3\xB6tley", true},
        {"*?", "\xC3\xA9", true},
        {"\xC3*", "\xC3\xA9", false},
        // Classes.
        {"[abc]", "b", true},
        {"[abc]", "d", false},
        {"[a-c]x", "bx", true},
        {"[a-c]x", "dx", false},
        {"[^a-c]", "d", true},
        {"[^a-c]", "b", false},
        {"[]a]", "]", true},
        {"[]a]", "a", true},
        {"[^]a]", "]", false},
        {"[^]a]", "b", true},
        {"[-a]", "-", true},
        {"[a-]", "-", true},
        {"[a-]", "b", false},
        {"[z-a]", "m", false},
        {"[\\]]", "]", true},
        {"[a\\-z]", "-", true},
        {"[a\\-z]", "m", false},
        {"[\xC3\xA0-\xC3\xBF]", "\xC3\xA9", true},
        {"[\xC3\xA0-\xC3\xBF]", "e", false},
        {"[\xC3\xA9]", "\xC3", false},
        {"[\xFF]", "\xFF", true},
        {"[^a]", "\xFF", true},
        {"*[bB][eE][aA][tT][lL][eE][sS]*", "The BEATLES", true},
        {"*[bB][eE][aA][tT][lL][eE][sS]*", "The Beetles", false},
        // A [ that no ] closes is literal, so is ]; so is [] alone.
        {"[abc", "[abc", true},
        {"[abc", "a", false},
        {"a]", "a]", true},
        {"[]", "[]", true},
        {"[^]", "[^]", true},
        // Backslash: the next character literally; at the end, itself.
        {"AC\\*DC", "AC*DC", true},
        {"AC\\*DC", "ACxDC", false},
        {"\\?", "?", true},
        {"\\?", "a", false},
        {"\\[a]", "[a]", true},
        {"\\\\", "\\", true},
        {"a\\", "a\\", true},
        {"\\a", "a", true},
        {"\\\xC3\xA9", "\xC3\xA9", true},
        // NUL is a character like any other here.
        {std::string("a\0?", 3), std::string("a\0b", 3), true},
    };
    for (const match_case& c : cases) {
        EXPECT_EQ(matches(c.pattern, c.text), c.matches)
            << "pattern " << c.pattern << " text " << c.text;
        EXPECT_EQ(referenceMatchesPattern(c.pattern, c.text), c.matches)
            << "reference, pattern " << c.pattern << " text " << c.text;
    }
}

TEST(QueryPattern, ManyStarsDoNotBacktrackExponentially)
{
    // A matcher that tries every split would not finish these.
    std::string pattern;
    for (int i = 0; i < 30; i++)
        pattern += "*a";
    std::string text(5000, 'a');
    EXPECT_FALSE(matches(pattern + "b", text));
    EXPECT_TRUE(matches(pattern + "*", text));
    EXPECT_FALSE(matches("*" + std::string(2000, '?') + "b", text));
}

// Each [ that no ] closes was once looked up anew at every step, so that
// these took 133 s (a thousand values) and 71 s: the work of a match must
// stay within its bound however the pattern is written.
TEST(QueryPattern, WorkStaysWithinPatternTimesText)
{
    struct work_case {
        std::string pattern;
        std::string text;
        bool matches;
    };
    std::string classes;
    for (int i = 0; i < 500; i++)
        classes += "[a-z0-9_A-Z\\.\\-]";
    const std::string manyRanges = "[acegikmoqsuwy02468]";
    // Built by appending: GCC 12 warns falsely (-Wrestrict) on "*" + a
    // std::string when it optimises.
    auto joined = [](std::initializer_list<std::string> parts) {
        std::string text;
        for (const std::string& part : parts)
            text.append(part);
        return text;
    };
    const work_case cases[] = {
        {joined({"*", std::string(1998, '['), "b"}), std::string(254, '[') + "a", false},
        {joined({"*", std::string(16382, '['), "b"}), std::string(1999, '[') + "a", false},
        {joined({"*", std::string(200, '['), "b"}), std::string(254, '[') + "b", true},
        {joined({"*[^]", std::string(2000, '['), "*b"}), std::string(255, '[') + "a", false},
        {joined({"*", classes, "!"}), std::string(254, 'x') + "!", false},
        {joined({"*", std::string(1000, 'a'), "b"}), std::string(4096, 'a'), false},
        {joined({"*", manyRanges, "*", manyRanges, "!"}), std::string(255, 'a'), false},
        {std::string(2000, '*') + "?b", std::string(255, 'a'), false},
    };
    for (const work_case& c : cases) {
        query::compiled_pattern compiled = query::compilePattern(c.pattern);
        EXPECT_EQ(query::matchesPattern(compiled, c.text), c.matches) << c.pattern.substr(0, 40);
        EXPECT_LE(query::patternMatchSteps(compiled, c.text), stepBound(c.pattern, c.text))
            << c.pattern.substr(0, 40);
    }
}

// Patterns and texts made of the characters that matter to the language,
// and a few that are not valid UTF-8, against the reference matcher.
TEST(QueryPattern, AgreesWithTheReferenceOnRandomPatterns)
{
    const std::vector<std::string> patternPieces = {
        "*", "?", "[", "]", "^", "-", "\\", "a", "b", "z", "\xC3\xA9", "\xC3", "\xFF",
        "\xE2\x82\xAC", "a-z", "[^", "[]"};
    const std::vector<std::string> textPieces = {
        "a", "b", "z", "[", "]", "-", "^", "\\", "*", "?", "\xC3\xA9", "\xC3", "\xFF",
        "\xE2\x82\xAC", "\x80"};
    std::mt19937 random(20);
    auto piecesOf = [&](const std::vector<std::string>& pieces, size_t most) {
        std::string text;
        size_t count = random() % (most + 1);
        for (size_t i = 0; i < count; i++)
            text += pieces[random() % pieces.size()];
        return text;
    };
    for (int i = 0; i < 20000; i++) {
        std::string pattern = piecesOf(patternPieces, 10);
        query::compiled_pattern compiled = query::compilePattern(pattern);
        bool exact;
        std::string prefix = query::patternPrefix(pattern, &exact);
        for (int j = 0; j < 5; j++) {
            std::string text = j == 0 ? prefix : piecesOf(textPieces, 8);
            bool matched = query::matchesPattern(compiled, text);
            ASSERT_EQ(matched, referenceMatchesPattern(pattern, text))
                << "pattern " << pattern << " text " << text;
            ASSERT_LE(query::patternMatchSteps(compiled, text), stepBound(pattern, text));
            // What the planner relies on: a match starts with the prefix,
            // and an exact pattern matches its prefix alone.
            if (matched) {
                ASSERT_EQ(text.substr(0, prefix.size()), prefix) << pattern;
            }
            if (exact) {
                ASSERT_EQ(matched, text == prefix) << pattern << " " << text;
            }
        }
    }
}

TEST(QueryPattern, PrefixIsTheLiteralStart)
{
    struct prefix_case {
        std::string pattern;
        std::string prefix;
        bool exact;
    };
    const prefix_case cases[] = {
        {"Beatles", "Beatles", true},
        {"", "", true},
        {"Beat*", "Beat", false},
        {"Be?t", "Be", false},
        {"Be[aA]t", "Be", false},
        {"*Beat", "", false},
        {"AC\\*DC", "AC*DC", true},
        {"AC\\*D*", "AC*D", false},
        {"[abc", "[abc", true},
        {"a\\", "a\\", true},
    };
    for (const prefix_case& c : cases) {
        bool exact = !c.exact;
        EXPECT_EQ(query::patternPrefix(c.pattern, &exact), c.prefix) << c.pattern;
        EXPECT_EQ(exact, c.exact) << c.pattern;
    }
}
