// The parser: accepted shapes, text escapes, columns, syntax errors and
// their caret diagram, and the bounds on length, pattern length and nesting.
#include "platform/query/parser.h"

#include <string>

#include <gtest/gtest.h>

namespace {

using namespace std::string_literals;
using query::node;
using query::syntax_error;

// Checks the parser through its public functions, mostly with tables of an input and what it
// should give. Accepted input is compared by its formatted tree, or by the fields of a single
// term, and refused input by the column and message of its error. A failed parse yields a string
// that starts with "error:", which the tests on bounds look for in the first six characters. Most
// checks print the input or operator concerned, so that a failing row can be found.
std::string parsed(const std::string& text)
{
    node expression;
    syntax_error error;
    if (!query::parseExpression(text, &expression, &error))
        return "error: " + error.message;
    return query::formatExpression(expression);
}

syntax_error errorOf(const std::string& text)
{
    node expression;
    // The starting values stand out: if the text is wrongly accepted, the caller's checks also
    // show column 0 and "(accepted)" instead of uninitialized data.
    syntax_error error{0, "(accepted)"};
    EXPECT_FALSE(query::parseExpression(text, &expression, &error)) << text;
    return error;
}

// The returned reference points into `storage`, so the caller's node must outlive it and must not
// be parsed into again while the term is in use.
const query::term& onlyTerm(const std::string& text, node* storage)
{
    syntax_error error;
    EXPECT_TRUE(query::parseExpression(text, storage, &error)) << error.message;
    EXPECT_EQ(storage->kind, query::node_kind::term) << text;
    return storage->term;
}

}  // namespace

TEST(QueryParser, AcceptedExpressionsHaveTheirShape)
{
    struct accepted_case {
        std::string text;
        std::string shape;
    };
    // The shape is the formatted tree: one space around each operator, parentheses around a chain
    // inside another node and around what a ! negates. A wrong precedence or a lost group
    // therefore shows up as different parentheses.
    const accepted_case cases[] = {
        {"Audio:Artist == \"Beatles\"", "Audio:Artist == \"Beatles\""},
        {"BEOS:TYPE==\"audio/x-mpeg\"", "BEOS:TYPE == \"audio/x-mpeg\""},
        {"a!=1", "a != 1"},
        {"a<1", "a < 1"},
        {"a>1", "a > 1"},
        {"a<=1", "a <= 1"},
        {"a>=-1", "a >= -1"},
        {"we~ird.name-1:x==\"\"", "we~ird.name-1:x == \"\""},
        {" \t\n\ra\t==\n\"x\"\r ", "a == \"x\""},
        // && binds tighter than ||; a chain is one node.
        {"a==1&&b==2||c==3", "(a == 1 && b == 2) || c == 3"},
        {"a==1||b==2&&c==3", "a == 1 || (b == 2 && c == 3)"},
        {"a==1&&b==2&&c==3", "a == 1 && b == 2 && c == 3"},
        {"a==1||b==2||c==3", "a == 1 || b == 2 || c == 3"},
        // Parentheses group, and make nodes of their own.
        {"(a==1||b==2)&&c==3", "(a == 1 || b == 2) && c == 3"},
        {"(a==1&&b==2)&&c==3", "(a == 1 && b == 2) && c == 3"},
        {"((a==1))", "a == 1"},
        // ! takes one unary: a term, a group or another !.
        {"!a==1", "!(a == 1)"},
        {"!!a==1", "!(!(a == 1))"},
        {"!a==1&&b==2", "!(a == 1) && b == 2"},
        {"!(a==1&&b==2)", "!(a == 1 && b == 2)"},
        {"! ( a == 1 )", "!(a == 1)"},
        // Numbers.
        {"a==007", "a == 7"},
        {"a==-0", "a == 0"},
        {"a==9223372036854775807", "a == 9223372036854775807"},
        {"a==-9223372036854775808", "a == -9223372036854775808"},
        // Bytes that are not UTF-8 are taken as they are.
        {"\xC3\xA4==\"\xFF\xFE\"", "\xC3\xA4 == \"\xFF\xFE\""},
    };
    for (const accepted_case& c : cases)
        EXPECT_EQ(parsed(c.text), c.shape) << c.text;
}

// Formatting has to put back the parentheses and escapes that parsing took away, or the second
// pass would give another tree or an error.
TEST(QueryParser, CanonicalFormParsesBackToItself)
{
    // The first text mixes a group, nested negations and a text holding a quote, a backslash and
    // an escaped star; the second puts a chain inside a chain of its own kind, which must stay
    // apart.
    const std::string texts[] = {
        "(a==1||b==2)&&!(c==\"x\\\"y\\\\z\\*\"||!d<3)",
        "((a==1&&b==2)&&c==3)||(d==4||e==5)",
    };
    for (const std::string& text : texts) {
        std::string once = parsed(text);
        EXPECT_EQ(parsed(once), once) << text;
    }
}

TEST(QueryParser, TextEscapesResolveQuoteAndBackslashOnly)
{
    struct escape_case {
        std::string text;
        std::string value;
    };
    // The raw strings show the bytes the parser gets. Two spellings lead to the same value: \*
    // keeps its backslash, and \\* resolves its pair to one backslash before the star. The last
    // row needs the s suffix, since a plain literal would end at its zero byte; the parser goes by
    // length and reads on past it.
    const escape_case cases[] = {
        {R"(a == "say \"hi\"")", "say \"hi\""},
        {R"(a == "back\\slash")", "back\\slash"},
        // Other escapes keep their backslash, for the pattern to read.
        {R"(a == "AC\*DC")", "AC\\*DC"},
        {R"(a == "\n\x")", "\\n\\x"},
        {R"(a == "\\*")", "\\*"},
        {"a == \"tab\there\nnul\0!\""s, "tab\there\nnul\0!"s},
    };
    for (const escape_case& c : cases) {
        node storage;
        const query::term& term = onlyTerm(c.text, &storage);
        EXPECT_EQ(std::get<std::string>(term.operand), c.value) << c.text;
    }
}

TEST(QueryParser, TermsKnowTheColumnsOfTheirParts)
{
    node storage;
    // "é" is one column.
    const query::term& term = onlyTerm("  \xC3\xA9 >=  \"x\"", &storage);
    EXPECT_EQ(term.attribute, "\xC3\xA9");
    EXPECT_EQ(term.op, query::comparison::greater_equal);
    // Two spaces put the attribute in column 3. Then come a space in 4, >= in 5 and 6, two spaces,
    // and the quote in 9. Counted in bytes the quote would be tenth, because é takes two.
    EXPECT_EQ(term.attributeColumn, 3u);
    EXPECT_EQ(term.valueColumn, 9u);
}

TEST(QueryParser, SyntaxErrorsNameTheColumnOfTheFault)
{
    const std::string kTerm = "expected a term (ATTRIBUTE OP VALUE), \"!\" or \"(\"";
    const std::string kValue = "expected a value: a double-quoted text or a number";
    const std::string kEnd = ", found the end of the expression";
    const std::string kNext = "expected \"&&\", \"||\" or the end of the expression";
    // Starts with the quote that closes the operator's name, so each row writes the opening quote
    // and the operator before it.
    const std::string kUnknown = "\": the operators are ==, !=, <, >, <=, >=";
    const std::string kMalformed = "malformed number: a number is an optional - and decimal digits";
    const std::string kUnclosed = "the text that starts here has no closing \"";
    struct error_case {
        std::string text;
        size_t column;
        std::string message;  // without "column N: "
    };
    // Unknown operators are reported at their first byte and unclosed texts at their opening
    // quote, though reading went further. When the input ends, the column is one past the last
    // character: three spaces give column 4. In the row with two open parentheses the inner one is
    // closed at column 20, so the end at 21 is blamed on the one at column 11.
    const error_case cases[] = {
        {"", 1, kTerm + kEnd},
        {"   ", 4, kTerm + kEnd},
        {"a", 2, "expected a comparison operator (==, !=, <, >, <=, >=)" + kEnd},
        {"a \"x\"", 3, "expected a comparison operator (==, !=, <, >, <=, >=)"},
        {"a = 1", 3, "unknown operator \"=" + kUnknown},
        {"a => 1", 3, "unknown operator \"=>" + kUnknown},
        {"a <> 1", 3, "unknown operator \"<>" + kUnknown},
        {"a ~= 1", 3, "unknown operator \"~=" + kUnknown},
        {"a === 1", 3, "unknown operator \"===" + kUnknown},
        {"a ! 1", 3, "unknown operator \"!" + kUnknown},
        // ~ may be part of an attribute name.
        {"a~=1", 3, "unknown operator \"=" + kUnknown},
        {"a == ", 6, kValue + kEnd},
        {"a == x", 6, kValue},
        {"a == 'x'", 6, kValue},
        {"a == +1", 6, kValue},
        {"a == !1", 6, kValue},
        {"a == \"x", 6, kUnclosed},
        {"a == \"x\\\"", 6, kUnclosed},
        {"a == \"x\\", 6, kUnclosed},
        {"a == 1.5", 6, kMalformed},
        {"a == 12ab", 6, kMalformed},
        {"a == -", 6, kMalformed},
        {"a == --1", 6, kMalformed},
        {"a == 9223372036854775808", 6, "the number is outside the 64-bit range"},
        {"a == -9223372036854775809", 6, "the number is outside the 64-bit range"},
        {"a == 1 b == 2", 8, kNext},
        {"a == 1 & b == 2", 8, kNext},
        {"a == 1 | b == 2", 8, kNext},
        {"a == 1 &&", 10, kTerm + kEnd},
        {"a == 1 || || b == 2", 11, kTerm},
        {"&& a == 1", 1, kTerm},
        {"== 1", 1, kTerm},
        {"\"a\" == 1", 1, kTerm},
        {"()", 2, kTerm},
        {"!", 2, kTerm + kEnd},
        {"(a == 1", 8, "the \"(\" at column 1 is not closed"},
        {"a == 1 && ( (b == 2)", 21, "the \"(\" at column 11 is not closed"},
        {"(a == 1 b", 9, "expected \"&&\", \"||\" or \")\""},
        {"a == 1)", 7, "a \")\" without a \"(\" before it"},
        // Columns count characters: "é" is one, so is a byte that is not
        // UTF-8.
        {"\xC3\xA9 == 1 x", 8, kNext},
        {"\xFF == 1 x", 8, kNext},
    };
    for (const error_case& c : cases) {
        syntax_error error = errorOf(c.text);
        EXPECT_EQ(error.column, c.column) << c.text;
        // The message repeats the column, so the field and the text are both checked against the
        // same number.
        EXPECT_EQ(error.message, "column " + std::to_string(c.column) + ": " + c.message) << c.text;
    }
}

TEST(QueryParser, LengthIsBounded)
{
    // A text that < compares with is no pattern, and may be this long.
    std::string head = "a >= \"";
    // The head has 6 bytes and the closing quote 1, which leaves 65529 for the x's and brings the
    // total to exactly 65536.
    std::string longest =
        head + std::string(query::kMaxExpressionLength - head.size() - 1, 'x') + "\"";
    // Stops the test if the sum is off, since the checks below mean something only at the exact
    // limit.
    ASSERT_EQ(longest.size(), query::kMaxExpressionLength);
    EXPECT_EQ(parsed(longest).substr(0, 6), "a >= \"");

    // A trailing space would be skipped in a shorter expression; here it is the one byte too many.
    // The text is ASCII, so bytes and columns agree.
    syntax_error error = errorOf(longest + " ");
    EXPECT_EQ(error.column, query::kMaxExpressionLength + 1);
    EXPECT_EQ(error.message, "column 65537: the expression is longer than 65536 bytes");
}

// A pattern is counted in its own bytes (\" is one), and compiled with its
// term.
TEST(QueryParser, PatternLengthIsBounded)
{
    // 8191 stars and an escaped quote: the quote takes two bytes in the expression but one in the
    // value, which makes 8192, the longest allowed. Counting the bytes as written would refuse it.
    const std::string longest = std::string(query::kMaxPatternLength - 1, '*') + "\\\"";
    for (const char* op : {"==", "!="}) {
        node storage;
        const query::term& term =
            onlyTerm("\xC3\xA9 " + std::string(op) + " \"" + longest + "\"", &storage);
        EXPECT_EQ(std::get<std::string>(term.operand).size(), query::kMaxPatternLength);
        // An ASSERT, because the next line dereferences the pointer.
        ASSERT_NE(term.pattern, nullptr) << op;
        EXPECT_TRUE(query::matchesPattern(*term.pattern, "x\""));

        // One x more makes 8193 bytes. The value starts in column 6, after é, a space, the two
        // operator bytes and a space. The && after it shows that the error names where the value
        // starts, not where the lexer has got to.
        std::string tooLong = "\xC3\xA9 " + std::string(op) + " \"x" + longest + "\" && b == 1";
        syntax_error error = errorOf(tooLong);
        EXPECT_EQ(error.column, 6u) << op;
        EXPECT_EQ(error.message, "column 6: the pattern is longer than 8192 bytes") << op;
        // A parenthesis in front moves the value, and with it the reported column, by one.
        EXPECT_EQ(errorOf("(" + tooLong + ")").column, 7u) << op;
    }
    // The same overlong text is accepted after <, since only == and != make a pattern of their
    // text.
    EXPECT_NE(parsed("a < \"x" + longest + "\"").substr(0, 6), "error:");
    node storage;
    EXPECT_EQ(onlyTerm("a <= \"x\"", &storage).pattern, nullptr);
}

TEST(QueryParser, NestingIsBounded)
{
    const size_t deepest = query::kMaxNesting;
    auto nested = [](size_t levels, const std::string& open, const std::string& close) {
        std::string text;
        for (size_t i = 0; i < levels; i++)
            text += open;
        text += "a==1";
        for (size_t i = 0; i < levels; i++)
            text += close;
        return text;
    };
    // The 200 groups vanish from the tree, because a chain with one child passes that child up.
    EXPECT_EQ(parsed(nested(deepest, "(", ")")), "a == 1");
    EXPECT_NE(parsed(nested(deepest, "!", "")).substr(0, 6), "error:");
    // Each "!(" opens two levels, so 100 of them reach the limit of 200 exactly.
    EXPECT_NE(parsed(nested(deepest / 2, "!(", ")")).substr(0, 6), "error:");

    // The last form opens two levels a turn, with spaces between, so its 201st level is the ( of
    // turn 101, in column 402. For the other two forms the fault is in column 201.
    for (const std::string open : {"(", "!", " ( !"}) {
        std::string text = nested(deepest + 1, open, open == "!" ? "" : ")");
        syntax_error error = errorOf(text);
        EXPECT_EQ(error.message, "column " + std::to_string(error.column) +
                                     ": nested more than 200 levels deep")
            << open;
        // The reported column must hold a ( or a !, not a space or the byte after it. The text is
        // ASCII, so the column less one is the byte index.
        EXPECT_EQ(text.substr(error.column - 1, 1).find_first_of("(!"), 0u) << open;
    }

    // Long chains are not nesting.
    std::string chain = "a==1";
    // Even turns add ||, odd ones &&, which gives one any_of node with a lone term and 2500 pairs.
    // The 5001 terms take 30004 bytes, below the length limit, and no level of nesting is opened.
    for (int i = 0; i < 5000; i++)
        chain += i % 2 ? "&&a==1" : "||a==1";
    EXPECT_NE(parsed(chain).substr(0, 6), "error:");
}

TEST(QueryParser, CaretDiagramPointsAtTheColumn)
{
    struct caret_case {
        std::string text;
        size_t column;
        std::string diagram;
    };
    // The caret stands after the cells of everything before the column. In the row with \x01, a
    // takes one cell and the escape four, so column 3 is five spaces in. U+009B is one character
    // of two bytes but is shown in eight cells; with the space after it that makes nine.
    const caret_case cases[] = {
        {"a = 1", 3, "a = 1\n  ^\n"},
        {"a", 2, "a\n ^\n"},
        {"", 1, "\n^\n"},
        // Control bytes are escaped, and the caret moves with them.
        {"a\t= 1", 3, "a\\t= 1\n   ^\n"},
        {"a\x01= 1", 3, "a\\x01= 1\n     ^\n"},
        {"a\n\r= 1", 4, "a\\n\\r= 1\n     ^\n"},
        // A UTF-8 character is one column and one cell; a stray byte is
        // shown as \xHH; a backslash as it is.
        {"\xC3\xA9 = 1", 3, "\xC3\xA9 = 1\n  ^\n"},
        {"\xFF = 1", 3, "\\xFF = 1\n     ^\n"},
        {"a == \"\\*\" b", 11, "a == \"\\*\" b\n          ^\n"},
        // C1 controls too, byte by byte.
        {"\xC2\x9B = 1", 3, "\\xC2\\x9B = 1\n         ^\n"},
    };
    for (const caret_case& c : cases)
        EXPECT_EQ(query::caretDiagram(c.text, c.column), c.diagram) << c.text;

    // The parser's column and the diagram agree.
    std::string text = "\xC3\xA9\t== 1 && \xFF ~ 2";
    // The lone ~ is an unknown operator in column 13. Before it the tab is shown in two cells and
    // the stray byte in four, which adds four to the twelve columns and puts the caret after
    // sixteen spaces.
    syntax_error error = errorOf(text);
    EXPECT_EQ(query::caretDiagram(text, error.column),
              "\xC3\xA9\\t== 1 && \\xFF ~ 2\n                ^\n");
}
