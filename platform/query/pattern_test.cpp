// The wildcard matcher and the literal prefix the planner scans by.
#include "platform/query/pattern.h"

#include <string>

#include <gtest/gtest.h>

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
    for (const match_case& c : cases)
        EXPECT_EQ(query::matchesPattern(c.pattern, c.text), c.matches)
            << "pattern " << c.pattern << " text " << c.text;
}

TEST(QueryPattern, ManyStarsDoNotBacktrackExponentially)
{
    // A matcher that tries every split would not finish these.
    std::string pattern;
    for (int i = 0; i < 30; i++)
        pattern += "*a";
    std::string text(5000, 'a');
    EXPECT_FALSE(query::matchesPattern(pattern + "b", text));
    EXPECT_TRUE(query::matchesPattern(pattern + "*", text));
    EXPECT_FALSE(query::matchesPattern("*" + std::string(2000, '?') + "b", text));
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
