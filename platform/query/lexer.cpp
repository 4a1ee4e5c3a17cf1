// Reading tokens where the parser expects them. Messages name no bytes of
// the user's beyond operator characters, so that they need no escaping.
#include "platform/query/lexer.h"

#include <charconv>

#include "platform/query/characters.h"

namespace query {

namespace {

// Reads the tokens of an expression on demand: one byte offset moves forward through a view of the
// text, so that text must outlive the lexer. The readers do not skip white space themselves, so
// the caller calls SkipSpace before asking for a token. A reader that meets a bad operator or
// number has already moved past it, which is why columns are taken before reading. Columns are
// counted onward from the last position asked for, which the calls share.
bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The ~ is no delimiter, so it can belong to an attribute: a~=1 reads as the attribute a~ and then
// the operator run =, while a ~= 1 gives the run ~=.
bool isWordByte(char c)
{
    static constexpr std::string_view kDelimiters = "=!<>()&|\"";
    return !isSpace(c) && kDelimiters.find(c) == std::string_view::npos;
}

bool isOperatorByte(char c)
{
    static constexpr std::string_view kOperatorBytes = "=!<>~";
    return kOperatorBytes.find(c) != std::string_view::npos;
}

bool isDecimal(std::string_view run)
{
    std::string_view digits = run.starts_with('-') ? run.substr(1) : run;
    // A lone - leaves no digits and is refused here; --1 leaves -1, whose - fails the digit test
    // below.
    if (digits.empty())
        return false;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

}  // namespace

Lexer::Lexer(std::string_view text)
    : fText(text)
{
}

void Lexer::SkipSpace()
{
    while (fOffset < fText.size() && isSpace(fText[fOffset]))
        fOffset++;
}

bool Lexer::AtEnd() const
{
    return fOffset == fText.size();
}

bool Lexer::Take(std::string_view token)
{
    // The offset may equal the size but must not pass it, or substr would throw; at the end the
    // rest is empty and no nonempty token matches.
    if (!fText.substr(fOffset).starts_with(token))
        return false;
    fOffset += token.size();
    return true;
}

bool Lexer::Sees(char c) const
{
    return fOffset < fText.size() && fText[fOffset] == c;
}

size_t Lexer::Offset() const
{
    return fOffset;
}

size_t Lexer::ColumnAt(size_t offset)
{
    // The count only runs forward, so an offset before the last counted one starts again from the
    // first character.
    if (offset < fCountedOffset) {
        fCountedOffset = 0;
        fCountedColumn = 1;
    }
    while (fCountedOffset < offset) {
        size_t length = characterAt(fText, fCountedOffset).length;
        // An offset inside a character gets that character's column: offset 1 in a two-byte first
        // character is still column 1.
        if (fCountedOffset + length > offset)
            break;
        fCountedOffset += length;
        fCountedColumn++;
    }
    return fCountedColumn;
}

size_t Lexer::Column()
{
    return ColumnAt(fOffset);
}

std::string_view Lexer::TakeRun(bool (*belongs)(char))
{
    size_t start = fOffset;
    while (fOffset < fText.size() && belongs(fText[fOffset]))
        fOffset++;
    return fText.substr(start, fOffset - start);
}

std::string_view Lexer::ReadAttribute()
{
    return TakeRun(isWordByte);
}

bool Lexer::ReadOperator(comparison* op, syntax_error* error)
{
    static const struct {
        std::string_view text;
        comparison op;
    } kOperators[] = {
        {"==", comparison::equal},     {"!=", comparison::not_equal},
        {"<", comparison::less},       {">", comparison::greater},
        {"<=", comparison::less_equal}, {">=", comparison::greater_equal},
    };
    size_t column = Column();
    std::string_view run = TakeRun(isOperatorByte);
    if (run.empty()) {
        FailExpecting("a comparison operator (==, !=, <, >, <=, >=)", error);
        return false;
    }
    // The whole run has to match, so === is unknown rather than == followed by =, and the order of
    // the table does not matter.
    for (const auto& known : kOperators) {
        if (known.text == run) {
            *op = known.op;
            return true;
        }
    }
    Fail(column,
         "unknown operator \"" + std::string(run) + "\": the operators are ==, !=, <, >, <=, >=",
         error);
    return false;
}

bool Lexer::ReadValue(value* operand, syntax_error* error)
{
    if (Sees('"'))
        return ReadText(operand, error);
    if (Sees('-') || (fOffset < fText.size() && fText[fOffset] >= '0' && fText[fOffset] <= '9'))
        return ReadNumber(operand, error);
    FailExpecting("a value: a double-quoted text or a number", error);
    return false;
}

bool Lexer::ReadText(value* operand, syntax_error* error)
{
    size_t column = Column();
    std::string text;
    // The scan uses its own offset, so the lexer stays at the opening quote unless a closing one
    // is found.
    for (size_t offset = fOffset + 1; offset < fText.size(); offset++) {
        char c = fText[offset];
        if (c == '"') {
            fOffset = offset + 1;
            *operand = std::move(text);
            return true;
        }
        if (c == '\\' && offset + 1 < fText.size()) {
            char next = fText[offset + 1];
            if (next != '"' && next != '\\')
                text += c;
            c = next;
            offset++;
        }
        text += c;
    }
    Fail(column, "the text that starts here has no closing \"", error);
    return false;
}

bool Lexer::ReadNumber(value* operand, syntax_error* error)
{
    size_t column = Column();
    // Taking everything up to a delimiter makes 12ab one malformed number instead of 12 with
    // something after it.
    std::string_view run = TakeRun(isWordByte);
    if (!isDecimal(run)) {
        Fail(column, "malformed number: a number is an optional - and decimal digits", error);
        return false;
    }
    int64_t number;
    auto [end, result] = std::from_chars(run.data(), run.data() + run.size(), number);
    // The run is known to be decimal by now, so a failure can only mean the range:
    // 9223372036854775808 fails, 007 gives 7.
    if (result != std::errc() || end != run.data() + run.size()) {
        Fail(column, "the number is outside the 64-bit range", error);
        return false;
    }
    *operand = number;
    return true;
}

void Lexer::Fail(size_t column, std::string_view message, syntax_error* error)
{
    error->column = column;
    error->message = "column " + std::to_string(column) + ": " + std::string(message);
}

void Lexer::FailExpecting(std::string_view what, syntax_error* error)
{
    std::string message = "expected " + std::string(what);
    if (AtEnd())
        message += ", found the end of the expression";
    Fail(Column(), message, error);
}

}  // namespace query
