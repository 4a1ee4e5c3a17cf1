// The tokens of the query language (parser.h), read one at a time as the
// parser asks for them: whether a run of bytes is an attribute, an
// operator or a number depends on where it stands, so the parser says
// what it expects and the lexer reads that.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/query/expression.h"
#include "platform/query/parser.h"

namespace query {

class Lexer {
public:
    explicit Lexer(std::string_view text);

    // Moves past white space.
    void SkipSpace();
    bool AtEnd() const;
    // True, having moved past it, when `token` comes next; else false.
    bool Take(std::string_view token);
    // True when the next byte is `c` (never at the end).
    bool Sees(char c) const;

    // The byte offset of the next token.
    size_t Offset() const;
    // The column of byte `offset` (see characters.h); linear in the text
    // overall while offsets are asked in increasing order.
    size_t ColumnAt(size_t offset);
    size_t Column();

    // Reads an ATTRIBUTE; empty, having read nothing, when none starts
    // here.
    std::string_view ReadAttribute();
    // Reads an OP into `op`; false with `error` filled when there is none
    // or it is unknown.
    bool ReadOperator(comparison* op, syntax_error* error);
    // Reads a VALUE into `operand`; false with `error` filled when it is
    // missing or malformed.
    bool ReadValue(value* operand, syntax_error* error);

    // Fills `error` for a fault at `column`: `message`, prefixed with the
    // column.
    void Fail(size_t column, std::string_view message, syntax_error* error);
    // The same for "expected `what`" at the next token, saying so when the
    // text ends there.
    void FailExpecting(std::string_view what, syntax_error* error);

private:
    bool ReadText(value* operand, syntax_error* error);
    bool ReadNumber(value* operand, syntax_error* error);
    std::string_view TakeRun(bool (*belongs)(char));

    std::string_view fText;
    size_t fOffset = 0;
    // The last offset whose column was counted, and that column.
    size_t fCountedOffset = 0;
    size_t fCountedColumn = 1;
};

}  // namespace query
