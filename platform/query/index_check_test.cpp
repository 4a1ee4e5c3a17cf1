// Answerability from the indices, and values of the wrong type.
#include "platform/query/index_check.h"

#include <string>

#include <gtest/gtest.h>

#include "testing/query_fixtures.h"

// Runs parsed expressions through the type check, the answerability rule and the search for an
// unindexed term, against kSongIndices or a small map made in place. The tables pair the text of
// an expression with the expected answer. Each text is put into normal form before the check, so a
// ! can turn && into || and change the outcome.
TEST(QueryIndexCheck, EveryAlternativeNeedsAnIndexedTerm)
{
    struct answerable_case {
        std::string text;
        bool answerable;
    };
    // The last two cases differ in one term. Both become name != "x" && (... || ...), where name
    // has no index, so the || decides: with Audio:Year and Audio:Track both its children are
    // indexed, with name == "z" one is not.
    const answerable_case cases[] = {
        {"Audio:Artist == \"x\"", true},
        {"Audio:Year < 1970", true},
        {"Audio:Artist != \"x\"", true},
        {"Audio:Artist == \"*x*\"", true},
        {"name == \"x\"", false},
        {"Audio:Genre == \"Rock\"", false},
        // && needs one indexed child, || all of them.
        {"Audio:Artist == \"x\" && name == \"y\"", true},
        {"name == \"y\" && Audio:Year == 1969", true},
        {"Audio:Artist == \"x\" || name == \"y\"", false},
        {"Audio:Artist == \"x\" || Audio:Year == 1969", true},
        {"(Audio:Artist == \"x\" || name == \"y\") && Audio:Year == 1969", true},
        {"(Audio:Artist == \"x\" || name == \"y\") && Audio:Genre == \"z\"", false},
        {"(Audio:Artist == \"x\" || Audio:Title == \"y\") && name == \"z\"", true},
        // After ! is pushed in: De Morgan turns && into ||.
        {"!(Audio:Artist == \"x\" && name == \"y\")", false},
        {"!(Audio:Artist == \"x\" || name == \"y\")", true},
        {"!Audio:Year < 1970", true},
        {"!(name == \"x\" || !(Audio:Year == 1 || Audio:Track == 2))", true},
        {"!(name == \"x\" || !(Audio:Year == 1 || name == \"z\"))", false},
    };
    for (const answerable_case& c : cases)
        EXPECT_EQ(query::isAnswerable(normalFormOf(c.text), kSongIndices), c.answerable) << c.text;
    EXPECT_FALSE(query::isAnswerable(normalFormOf("Audio:Artist == \"x\""), {}));
}

TEST(QueryIndexCheck, ValuesMustHaveTheIndexType)
{
    struct type_case {
        std::string text;
        std::string message;  // empty when the types are right
    };
    // Columns point at the value in the text as written: in the Audio:Bitrate case 128 starts at
    // 43, with the || and the !( counted. Attributes without an index, such as name and other,
    // have no type to clash with.
    const type_case cases[] = {
        {"Audio:Year == 1969 && Audio:Artist == \"x\" && name == 5 && other == \"x\"", ""},
        // A number on Audio:Length is a playing time, which its texts hold.
        {"Audio:Length > 300 && Audio:Length < \"10:00\"", ""},
        {"Audio:Year == \"1969\"",
         "column 15: a value of the wrong type: Audio:Year is indexed as LONG, a number, and the "
         "value is a text"},
        {"Audio:Artist == \"x\" || !(Audio:Bitrate >= 128)",
         "column 43: a value of the wrong type: Audio:Bitrate is indexed as CSTR, a text, and the "
         "value is a number"},
        // A playing time is a text, also when written as a number.
        {"Audio:Title == \"x\" && Audio:Year > \"5:00\" || Audio:Track == 1",
         "column 36: a value of the wrong type: Audio:Year is indexed as LONG, a number, and the "
         "value is a text"},
        // The first one written is named.
        {"Audio:Track < \"3\" && Audio:Title > 1",
         "column 15: a value of the wrong type: Audio:Track is indexed as LONG, a number, and the "
         "value is a text"},
    };
    for (const type_case& c : cases) {
        // A new error for each case, so no message is left over from the one before; the braces
        // zero column and expected, which have no initializers of their own.
        query::type_error error{};
        bool right = query::checkTypes(normalFormOf(c.text), kSongIndices, &error);
        EXPECT_EQ(right, c.message.empty()) << c.text;
        if (!right) {
            EXPECT_EQ(error.message, c.message) << c.text;
        }
    }
    // An index of Audio:Length made by hand as LONG holds no playing time.
    query::type_error error{};
    // The index says LONG, while comparedType gives B_STRING_TYPE for a playing time, even one
    // written as the number 300.
    EXPECT_FALSE(query::checkTypes(normalFormOf("Audio:Length > 300"),
                                   {{"Audio:Length", B_INT32_TYPE}}, &error));
    EXPECT_EQ(error.message, "column 16: a value of the wrong type: Audio:Length is indexed as "
                             "LONG, a number, and the value is a playing time (a text)");
}

TEST(QueryIndexCheck, TypeErrorNamesAttributeColumnAndType)
{
    query::indexed_attributes indices = {{"Year\x1B[2J", B_INT32_TYPE}};
    query::type_error error{};
    ASSERT_FALSE(query::checkTypes(normalFormOf("  Year\x1B[2J >= \"a\""), indices, &error));
    // The field keeps the name with its raw control byte; only the message holds it escaped.
    EXPECT_EQ(error.attribute, "Year\x1B[2J");
    // The control byte counts as one character: two blanks, the name at 3 to 10, a blank, >= at 12
    // and 13, a blank, and the quote at 15.
    EXPECT_EQ(error.column, 15u);
    EXPECT_EQ(error.expected, B_INT32_TYPE);
    // A control byte in the name reaches no terminal.
    EXPECT_EQ(error.message, "column 15: a value of the wrong type: Year\\x1B[2J is indexed as "
                             "LONG, a number, and the value is a text");
}

TEST(QueryIndexCheck, TheUnindexedTermOfAnExpressionWithoutOr)
{
    struct unindexed_case {
        std::string text;
        const char* attribute;  // null for none
    };
    // The last case is written with && but becomes Audio:Artst != "x" || name != "y", so null is
    // expected. In the second case both attributes lack an index, and the first one written is
    // named.
    const unindexed_case cases[] = {
        {"Audio:Artst == \"Queen\"", "Audio:Artst"},
        {"Audio:Yaer > 1 && Audio:Artst == \"Queen\"", "Audio:Yaer"},
        {"Audio:Year > 1 && name == \"x\"", "name"},
        {"!(Audio:Artst != \"Queen\")", "Audio:Artst"},
        {"Audio:Artist == \"x\"", nullptr},
        {"Audio:Artst == \"x\" || Audio:Artist == \"y\"", nullptr},
        {"!(Audio:Artst == \"x\" && name == \"y\")", nullptr},
    };
    for (const unindexed_case& c : cases) {
        // Kept in a variable because found points into it; a temporary passed to the call would be
        // gone before the expectations read the term.
        query::normal_form form = normalFormOf(c.text);
        const query::term* found = query::firstUnindexedTermWithoutOr(form, kSongIndices);
        // Null is handled apart, because comparing a std::string with a null const char* is
        // undefined.
        if (c.attribute == nullptr)
            EXPECT_EQ(found, nullptr) << c.text;
        else
            EXPECT_EQ(found ? found->attribute : "(none)", c.attribute) << c.text;
    }
}
