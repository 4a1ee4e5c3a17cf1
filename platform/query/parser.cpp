// A recursive-descent parser, one function per rule of the grammar. The
// nesting bound keeps its recursion, and every walk of the tree it makes,
// within a fixed depth.
#include "platform/query/parser.h"

#include <memory>
#include <string>
#include <utility>
#include <variant>

#include "platform/query/characters.h"
#include "platform/query/lexer.h"
#include "platform/query/pattern.h"
#include "platform/query/playing_time.h"
#include "platform/query/text_folding.h"

namespace query {

namespace {

// Builds the tree by descending from || chains through && chains to unary expressions, which are
// negations, groups or terms; a group starts again at the || level. All the functions share one
// lexer, so each continues where the last one stopped. A function that returns false has had the
// error filled in, and its callers return false at once, so the first fault is the one reported. A
// finished chain leaves the lexer past any white space, and the checks for a closing parenthesis
// or the end rely on that.
class Parser {
public:
    Parser(std::string_view text, syntax_error* error, const parse_options& options)
        : fLexer(text), fError(error), fOptions(options)
    {
    }

    bool ParseExpression(node* expression);

private:
    bool ParseAnyOf(node* expression);
    bool ParseAllOf(node* expression);
    bool ParseUnary(node* expression);
    bool ParseGroup(node* expression);
    bool ParseTerm(node* expression);
    void SetComparison(term* term) const;
    bool CompilePattern(term* term);
    bool ParseChain(node_kind kind, std::string_view connector,
                    bool (Parser::*parseChild)(node*), node* expression);
    bool Enter();

    Lexer fLexer;
    syntax_error* fError;
    // Held by reference, so the options must live as long as the parser; parseExpression's default
    // argument lasts until that call is over.
    const parse_options& fOptions;
    size_t fDepth = 0;
};

bool Parser::ParseExpression(node* expression)
{
    if (!ParseAnyOf(expression))
        return false;
    if (fLexer.AtEnd())
        return true;
    // A group takes its own closing parenthesis, so one left over at this level has no partner.
    if (fLexer.Sees(')'))
        fLexer.Fail(fLexer.Column(), "a \")\" without a \"(\" before it", fError);
    else
        fLexer.FailExpecting("\"&&\", \"||\" or the end of the expression", fError);
    return false;
}

bool Parser::ParseAnyOf(node* expression)
{
    // With && chains as its children, || binds looser: a==1||b==2&&c==3 becomes two children, the
    // second an all_of node.
    return ParseChain(node_kind::any_of, "||", &Parser::ParseAllOf, expression);
}

bool Parser::ParseAllOf(node* expression)
{
    return ParseChain(node_kind::all_of, "&&", &Parser::ParseUnary, expression);
}

// Child (connector Child)*: one node of `kind` for two or more children,
// the child itself for one.
bool Parser::ParseChain(node_kind kind, std::string_view connector,
                        bool (Parser::*parseChild)(node*), node* expression)
{
    std::vector<node> children;
    do {
        children.emplace_back();
        // The pointer into the vector is used only during this call, because the next emplace_back
        // may move the nodes.
        if (!(this->*parseChild)(&children.back()))
            return false;
        fLexer.SkipSpace();
    } while (fLexer.Take(connector));
    // Passing a single child up keeps ((a==1)) a plain term, with no wrapper for each level of the
    // grammar.
    if (children.size() == 1) {
        *expression = std::move(children[0]);
    } else {
        expression->kind = kind;
        expression->children = std::move(children);
    }
    return true;
}

bool Parser::Enter()
{
    // Level 200 is allowed and level 201 is refused. The count is not lowered on failure, since
    // the parse ends there.
    if (++fDepth <= kMaxNesting)
        return true;
    fLexer.Fail(fLexer.Column(),
                "nested more than " + std::to_string(kMaxNesting) + " levels deep", fError);
    return false;
}

bool Parser::ParseUnary(node* expression)
{
    fLexer.SkipSpace();
    if (fLexer.Sees('(') || fLexer.Sees('!')) {
        // Checked before the ( or ! is taken, so that the error names its column.
        if (!Enter())
            return false;
        bool parsed;
        if (fLexer.Take("(")) {
            parsed = ParseGroup(expression);
        } else {
            fLexer.Take("!");
            expression->kind = node_kind::negation;
            expression->children.resize(1);
            parsed = ParseUnary(&expression->children[0]);
        }
        // Only levels open at the same time count: (a==1)&&(b==2) never goes deeper than one.
        fDepth--;
        return parsed;
    }
    return ParseTerm(expression);
}

// After its "(": Or ')'.
bool Parser::ParseGroup(node* expression)
{
    // The parenthesis is one byte back. Asking for its column now, before the contents are read,
    // spares ColumnAt a restart from the beginning.
    size_t open = fLexer.ColumnAt(fLexer.Offset() - 1);
    if (!ParseAnyOf(expression))
        return false;
    fLexer.SkipSpace();
    if (fLexer.Take(")"))
        return true;
    if (fLexer.AtEnd())
        fLexer.Fail(fLexer.Column(),
                    "the \"(\" at column " + std::to_string(open) + " is not closed", fError);
    else
        fLexer.FailExpecting("\"&&\", \"||\" or \")\"", fError);
    return false;
}

bool Parser::ParseTerm(node* expression)
{
    expression->kind = node_kind::term;
    term& term = expression->term;
    term.attributeColumn = fLexer.Column();
    term.attribute = fLexer.ReadAttribute();
    if (term.attribute.empty()) {
        fLexer.FailExpecting("a term (ATTRIBUTE OP VALUE), \"!\" or \"(\"", fError);
        return false;
    }
    fLexer.SkipSpace();
    if (!fLexer.ReadOperator(&term.op, fError))
        return false;
    fLexer.SkipSpace();
    term.valueColumn = fLexer.Column();
    if (!fLexer.ReadValue(&term.operand, fError))
        return false;
    // Has to come before CompilePattern, which reads the playingTime, ignoreCase and foldedOperand
    // set here.
    SetComparison(&term);
    return CompilePattern(&term);
}

// A playing time compares as one, with or without -i, so the two never
// meet in one term.
void Parser::SetComparison(term* term) const
{
    if (term->attribute == kPlayingTimeAttribute) {
        const std::string* text = std::get_if<std::string>(&term->operand);
        term->playingTime = text ? playingTimeSeconds(*text)
                                 : std::optional<int64_t>(std::get<int64_t>(term->operand));
    }
    const std::string* text = std::get_if<std::string>(&term->operand);
    // The test is whether a playing time is present, not whether it is nonzero, so 0 seconds
    // counts as one. A text that playingTimeSeconds could not read is folded like any other.
    if (fOptions.ignoreCase && text != nullptr && !term->playingTime) {
        term->ignoreCase = true;
        term->foldedOperand = foldText(*text);
    }
}

// Compiled here, the pattern of a term is compiled once however many
// values the query compares it with. Negation turns == and != into each
// other only, so the terms that need a pattern stay the same.
bool Parser::CompilePattern(term* term)
{
    const std::string* text = std::get_if<std::string>(&term->operand);
    if (text == nullptr || term->playingTime ||
        (term->op != comparison::equal && term->op != comparison::not_equal))
        return true;
    // Measured after escapes are resolved and before folding, and ahead of the compilation so that
    // an overlong pattern is never compiled.
    if (text->size() > kMaxPatternLength) {
        fLexer.Fail(term->valueColumn,
                    "the pattern is longer than " + std::to_string(kMaxPatternLength) + " bytes",
                    fError);
        return false;
    }
    term->pattern = std::make_shared<const compiled_pattern>(
        compilePattern(term->ignoreCase ? term->foldedOperand : *text));
    return true;
}

}  // namespace

bool parseExpression(std::string_view text, node* expression, syntax_error* error,
                     const parse_options& options)
{
    // Counted in bytes before anything is parsed; 65536 bytes still pass. The column is that of
    // the first byte too many, so it is smaller than 65537 when the text has multi-byte
    // characters.
    if (text.size() > kMaxExpressionLength) {
        Lexer lexer(text);
        lexer.Fail(lexer.ColumnAt(kMaxExpressionLength),
                   "the expression is longer than " + std::to_string(kMaxExpressionLength) +
                       " bytes",
                   error);
        return false;
    }
    *expression = node{};
    return Parser(text, error, options).ParseExpression(expression);
}

std::string caretDiagram(std::string_view text, size_t column)
{
    // The padding is the width as displayed, not the column less one: for a, a tab and =, column 3
    // needs three spaces, because the tab is shown as the two cells \t.
    return displayText(text) + "\n" + std::string(displayWidth(text, column), ' ') + "^\n";
}

}  // namespace query
