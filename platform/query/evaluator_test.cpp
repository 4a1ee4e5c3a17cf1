// Evaluation against a file's attributes: wildcards, classes, ranges,
// negation, UTF-8 and the types that compare.
#include "platform/query/evaluator.h"

#include <map>
#include <string>

#include <gtest/gtest.h>

#include "platform/query/parser.h"
#include "testing/query_fixtures.h"

namespace {

// A song as the tool tags one, and a few odd attributes.
const attribute_map kSong = {
    {"Audio:Artist", textAttribute("The Beatles")},
    {"Audio:Title", textAttribute("Hey Jude")},
    {"Audio:Album", textAttribute("M\xC3\xB6tley Cr\xC3\xBC" "e")},
    {"Audio:Year", numberAttribute(1968)},
    {"Audio:Track", numberAttribute(-3)},
    {"Audio:Comment", textAttribute("AC*DC \\ \"live\"")},
    {"Audio:Genre", {B_STRING_TYPE, std::string("Rock\0Pop\0", 9)}},
    {"Unterminated", {B_STRING_TYPE, "raw"}},
    {"Short", {B_INT32_TYPE, std::string("\x01\x02", 2)}},
    {"BEOS:TYPE", {0x4D494D53, "audio/x-mpeg\0"}},
    {"Raw", {0x52415754, "Rock"}},
};

bool matches(const std::string& expression)
{
    return query::evaluate(normalFormOf(expression), lookupIn(kSong));
}

}  // namespace

TEST(QueryEvaluator, TermsCompareWithTheLiveAttributes)
{
    struct evaluate_case {
        std::string expression;
        bool matches;
    };
    const evaluate_case cases[] = {
        {"Audio:Artist == \"The Beatles\"", true},
        {"Audio:Artist == \"the beatles\"", false},
        {"Audio:Artist == \"*[bB][eE][aA][tT][lL][eE][sS]*\"", true},
        {"Audio:Artist == \"*Beat*\" && Audio:Title == \"Hey ????\"", true},
        {"Audio:Title == \"[A-Z]ey*\"", true},
        {"Audio:Title == \"[^H]ey*\"", false},
        {"Audio:Album == \"M?tley Cr?e\"", true},
        {"Audio:Album == \"M??tley*\"", false},
        {"Audio:Album == \"M[\xC3\xB6o]tley*\"", true},
        // Escapes: \* in a pattern is a star; \\ and \" in a text.
        {"Audio:Comment == \"AC\\*DC*\"", true},
        {"Audio:Comment == \"AC\\*DC \\\\\\\\ \\\"live\\\"\"", true},
        {"Audio:Comment == \"ACxDC*\"", false},
        {"Audio:Comment < \"AC+\"", true},
        // Ranges on numbers, signed.
        {"Audio:Year >= 1965 && Audio:Year <= 1969", true},
        {"Audio:Year > 1968", false},
        {"Audio:Track < 0", true},
        {"Audio:Track == -3", true},
        // Text ranges are literal and byte-wise.
        {"Audio:Title < \"Hey Jude!\"", true},
        {"Audio:Title > \"Hey\"", true},
        {"Audio:Title < \"Hey*\"", true},
        {"Audio:Title <= \"H*\"", false},
        // Negation is pushed in: a file without the attribute matches
        // neither a term nor its negation.
        {"!(Audio:Year < 1965)", true},
        {"!(Audio:Year == 1968)", false},
        {"Audio:Rating != 5", false},
        {"!(Audio:Rating == 5)", false},
        {"!(Audio:Rating == 5 || Audio:Year == 1968)", false},
        {"!(Audio:Rating == 5 && Audio:Year == 1968)", false},
        {"!(Audio:Rating == 5 && Audio:Year == 1)", true},
        {"Audio:Rating == 5 || Audio:Year == 1968", true},
        // A value of the other type matches no operator.
        {"Audio:Year == \"1968\"", false},
        {"Audio:Year != \"1968\"", false},
        {"Audio:Artist != 5", false},
        // A text is what comes before its first NUL, with or without one.
        {"Audio:Genre == \"Rock\"", true},
        {"Audio:Genre == \"Rock*Pop\"", false},
        {"Unterminated == \"raw\"", true},
        // Only a CSTR is a text and only a 4-byte LONG a number.
        {"Short == 513 || Short != 513", false},
        {"BEOS:TYPE == \"audio/x-mpeg\" || BEOS:TYPE != \"audio/x-mpeg\"", false},
        {"Raw == \"Rock\" || Raw != \"Rock\"", false},
    };
    for (const evaluate_case& c : cases)
        EXPECT_EQ(matches(c.expression), c.matches) << c.expression;
}

TEST(QueryEvaluator, ComparedValuesFollowTheType)
{
    EXPECT_EQ(query::comparedValue(textAttribute("x")), query::value(std::string("x")));
    EXPECT_EQ(query::comparedValue({B_STRING_TYPE, ""}), query::value(std::string()));
    EXPECT_EQ(query::comparedValue(numberAttribute(INT32_MIN)), query::value(int64_t{INT32_MIN}));
    EXPECT_FALSE(query::comparedValue({B_INT32_TYPE, std::string(8, '\0')}));
    EXPECT_FALSE(query::comparedValue({B_INT32_TYPE, ""}));
}

TEST(QueryEvaluator, LooksUpOnlyTheNamedAttributes)
{
    std::map<std::string, int> asked;
    query::evaluate(normalFormOf("a == 1 || (b == \"x\" && a < 0)"), [&](const std::string& name) {
        asked[name]++;
        return std::optional<query::attribute_value>(textAttribute("x"));
    });
    EXPECT_EQ(asked, (std::map<std::string, int>{{"a", 2}, {"b", 1}}));
}

// Stored as the tool pads them: a blank before one digit of minutes, none
// before two or three; with -0 a zero instead of the blank.
TEST(QueryEvaluator, PlayingTimesCompareAsTimesAtEveryPadding)
{
    struct time_case {
        std::string stored;
        std::string expression;
        bool matches;
    };
    const time_case cases[] = {
        {" 9:59", "Audio:Length < \"10:00\"", true},
        {" 9:59", "Audio:Length > \"5:00\"", true},
        {" 9:59", "Audio:Length == \"9:59\"", true},
        {" 9:59", "Audio:Length == 599", true},
        {" 9:59", "Audio:Length >= 600", false},
        {"09:59", "Audio:Length < \"10:00\"", true},
        {"09:59", "Audio:Length == \" 9:59\"", true},
        {"10:00", "Audio:Length > \" 9:59\"", true},
        {"10:00", "Audio:Length == 600", true},
        {"10:00", "Audio:Length < \"100:00\"", true},
        {"100:00", "Audio:Length > \"10:00\"", true},
        {"100:00", "Audio:Length > \"1:00:00\"", true},
        {"100:00", "Audio:Length == \"1:40:00\"", true},
        {"100:00", "Audio:Length != 6000", false},
        {"100:00", "!(Audio:Length <= 300)", true},
        // A stored text that is no playing time meets no time term.
        {"long", "Audio:Length != 300", false},
        {"", "Audio:Length < 300", false},
        // A value that is no time stays a pattern on the bytes.
        {" 9:59", "Audio:Length == \" 9:*\"", true},
        {" 9:59", "Audio:Length == \"9:*\"", false},
        {" 9:59", "Audio:Length < \"10:00x\"", true},
        {"100:00", "Audio:Length < \"99:00x\"", true},
    };
    for (const time_case& c : cases) {
        attribute_map song = {{"Audio:Length", textAttribute(c.stored)}};
        EXPECT_EQ(query::evaluate(normalFormOf(c.expression), lookupIn(song)), c.matches)
            << c.stored << " " << c.expression;
    }
    attribute_map numbered = {{"Audio:Length", numberAttribute(300)}};
    EXPECT_FALSE(query::evaluate(normalFormOf("Audio:Length == 300"), lookupIn(numbered)));
}

query::normal_form ignoringCase(const std::string& text)
{
    query::node tree;
    query::syntax_error error;
    query::parse_options options;
    options.ignoreCase = true;
    EXPECT_TRUE(query::parseExpression(text, &tree, &error, options)) << text;
    return query::pushNegations(tree);
}

TEST(QueryEvaluator, IgnoringCaseComparesFoldedTexts)
{
    struct fold_case {
        std::string stored;
        std::string expression;
        bool matches;
    };
    const fold_case cases[] = {
        {"Bj\xC3\xB6rk", "Audio:Artist == \"bjork\"", true},
        {"Bj\xC3\xB6rk", "Audio:Artist == \"BJ\xC3\x96RK\"", true},
        {"Bj\xC3\xB6rk", "Audio:Artist != \"bjork\"", false},
        {"Bj\xC3\xB6rk", "Audio:Artist == \"bjor\"", false},
        {"M\xC3\xB6tley Cr\xC3\xBC" "e", "Audio:Artist == \"motley*\"", true},
        {"M\xC3\xB6tley Cr\xC3\xBC" "e", "Audio:Artist == \"M?TLEY CR?E\"", true},
        {"The Beatles", "Audio:Artist == \"*beatles*\"", true},
        {"The Beatles", "Audio:Artist == \"*[B]EATLES\"", true},
        {"Stra\xC3\x9F" "enmusik", "Audio:Artist == \"strasse*\"", true},
        {"STRASSENMUSIK", "Audio:Artist == \"Stra\xC3\x9F" "e*\"", true},
        {"abba", "Audio:Artist < \"B\"", true},
        {"ABBA", "Audio:Artist > \"abb\"", true},
        {"\xC3\x89t\xC3\xA9", "Audio:Artist >= \"ete\" && Audio:Artist <= \"ETE\"", true},
        // An invalid byte equals only itself.
        {"AB\xFF", "Audio:Artist == \"ab\xFF\"", true},
        {"AB\xFF", "Audio:Artist == \"ab?\"", true},
        {"AB\xFF", "Audio:Artist == \"ab\xC3\xBF\"", false},
        // Numbers and playing times compare as without -i.
        {"x", "Audio:Year == 1968", true},
        {" 5:00", "Audio:Length == \"5:00\"", true},
    };
    for (const fold_case& c : cases) {
        attribute_map song = {{"Audio:Artist", textAttribute(c.stored)},
                              {"Audio:Year", numberAttribute(1968)},
                              {"Audio:Length", textAttribute(c.stored)}};
        EXPECT_EQ(query::evaluate(ignoringCase(c.expression), lookupIn(song)), c.matches)
            << c.stored << " " << c.expression;
    }
    // Without -i the same texts compare byte for byte.
    attribute_map song = {{"Audio:Artist", textAttribute("Bj\xC3\xB6rk")}};
    EXPECT_FALSE(query::evaluate(normalFormOf("Audio:Artist == \"bjork\""), lookupIn(song)));
}
