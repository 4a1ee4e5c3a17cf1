// Negations pushed into the terms, what a term means for a value, and
// the names an expression uses.
#include "platform/query/expression.h"

#include <string>

#include <gtest/gtest.h>

#include "platform/query/parser.h"
#include "testing/query_fixtures.h"

namespace {

// Checks expressions parsed from text: their normal form, compared through its canonical text, the
// truth of a single term for a value, and the list of names. The helper below takes the term out
// of the root, so its text must normalize to a single term; with && or || at the root it would
// return a default term unrelated to the text.
query::term termOf(const std::string& text)
{
    return normalFormOf(text).root.term;
}

}  // namespace

TEST(QueryNormalForm, NegationsArePushedIntoTheTerms)
{
    struct pushed_case {
        std::string text;
        std::string normal;
    };
    // Traced for !(a == 1 && !(b == 2 || c < 3)): the outer ! turns && into || and a == 1 into a
    // != 1, the inner ! cancels it, and the || left inside merges into its parent, which gives
    // three alternatives without parentheses.
    const pushed_case cases[] = {
        {"!a == \"x\"", "a != \"x\""},
        {"!a != \"x*\"", "a == \"x*\""},
        {"!a < 1", "a >= 1"},
        {"!a > 1", "a <= 1"},
        {"!a <= 1", "a > 1"},
        {"!a >= 1", "a < 1"},
        {"!!a < 1", "a < 1"},
        {"!!!a < 1", "a >= 1"},
        {"!(a == 1 && b == 2)", "a != 1 || b != 2"},
        {"!(a == 1 || b == 2)", "a != 1 && b != 2"},
        {"!(a == 1 && !(b == 2 || c < 3))", "a != 1 || b == 2 || c < 3"},
        // Same-kind children merge into their parent.
        {"(a == 1 && b == 2) && c == 3", "a == 1 && b == 2 && c == 3"},
        {"a == 1 && !(b == 2 || c == 3)", "a == 1 && b != 2 && c != 3"},
        {"a == 1 || !(b == 2 && (c == 3 || d == 4))", "a == 1 || b != 2 || (c != 3 && d != 4)"},
        {"!((a == 1 || b == 2) && c == 3)", "(a != 1 && b != 2) || c != 3"},
    };
    for (const pushed_case& c : cases)
        EXPECT_EQ(query::formatExpression(normalFormOf(c.text).root), c.normal) << c.text;
}

TEST(QueryNormalForm, TermsKeepTheirColumns)
{
    query::normal_form normal = normalFormOf("!(a == 1 || bb < \"x\")");
    ASSERT_EQ(normal.root.children.size(), 2u);
    // Columns count the text as written, with ! and ( included: bb starts at 13 and the quote of
    // its value is at 18, though the term now reads bb >= "x".
    EXPECT_EQ(normal.root.children[1].term.attributeColumn, 13u);
    EXPECT_EQ(normal.root.children[1].term.valueColumn, 18u);
}

TEST(QueryTerm, NumbersCompareWithNumbersAndTextsWithTexts)
{
    struct holds_case {
        std::string term;
        query::value attribute;
        bool holds;
    };
    // Bytes compare unsigned, so 0x7F comes before 0x80 even where char is signed. Taken
    // literally, * is the byte 0x2A, which puts a* before ab.
    const holds_case cases[] = {
        {"a == 5", int64_t{5}, true},
        {"a == 5", int64_t{6}, false},
        {"a != 5", int64_t{6}, true},
        {"a < 5", int64_t{-7}, true},
        {"a >= -2147483648", int64_t{INT32_MIN}, true},
        {"a > 2147483647", int64_t{INT32_MAX}, false},
        // A value of the other kind satisfies no operator.
        {"a == 5", std::string("5"), false},
        {"a != 5", std::string("5"), false},
        {"a != \"5\"", int64_t{5}, false},
        {"a < \"5\"", int64_t{1}, false},
        // Texts: == and != match patterns, the others compare bytes.
        {"a == \"Be*\"", std::string("Beatles"), true},
        {"a != \"Be*\"", std::string("Beatles"), false},
        {"a != \"Be*\"", std::string("Abba"), true},
        {"a < \"b\"", std::string("a*"), true},
        {"a < \"a*\"", std::string("a"), true},
        {"a <= \"a*\"", std::string("a*"), true},
        {"a > \"a*\"", std::string("ab"), true},
        {"a < \"\x80\"", std::string("\x7F"), true},
        {"a > \"\x80\"", std::string("\xFF"), true},
        {"a >= \"\"", std::string(""), true},
        {"a < \"\"", std::string(""), false},
    };
    for (const holds_case& c : cases)
        EXPECT_EQ(query::termHolds(termOf(c.term), c.attribute), c.holds) << c.term;
}

TEST(QueryNormalForm, AttributeNamesAreListedOnceInOrder)
{
    // Pushing the ! in keeps the order of the terms, so b is met first; a sorted list would start
    // with Audio:Artist.
    std::vector<std::string> names = query::attributeNames(
        normalFormOf("b == 1 && (Audio:Artist == \"x\" || !(b < 3 && a == 2)) && a != 0"));
    EXPECT_EQ(names, (std::vector<std::string>{"b", "Audio:Artist", "a"}));
}
