// The attribute query language: its grammar, and the parser from text to
// an expression tree (expression.h says what a tree means).
//
//   Expression := Or
//   Or         := And ('||' And)*
//   And        := Unary ('&&' Unary)*
//   Unary      := '!' Unary | '(' Or ')' | Term
//   Term       := ATTRIBUTE OP VALUE
//   OP         := '==' | '!=' | '<' | '>' | '<=' | '>='
//
// White space (space, tab, line feed, carriage return) between tokens is
// free and nowhere needed.
// ATTRIBUTE is a run of bytes other than white space and = ! < > ( ) & | "
// (so Audio:Artist, BEOS:TYPE and name are attributes).
// VALUE is a text or a number:
//   - a text is double-quoted; \" stands for " and \\ for \, and a
//     backslash before any other byte stays, with that byte, so that a
//     pattern can say \* for a literal star. Its bytes are taken as they
//     are (UTF-8 expected, not required);
//   - a number is an optional - and decimal digits, within the 64-bit
//     signed range; it ends where an ATTRIBUTE would (1.5 and 12ab are
//     malformed numbers, not a number and more).
// Any other run of = ! < > ~ where OP is due (=, =>, <>, ~=, ===) is an
// unknown operator.
//
// Errors: every fault is a syntax error that names the 1-based column
// where it is, counted in characters (characters.h). Expressions longer
// than kMaxExpressionLength bytes and groups or negations nested deeper
// than kMaxNesting are errors too, so that no input makes the parser (or
// anything walking its tree) use unbounded time, stack or memory; so is a
// pattern (the text of an == or a !=) longer than kMaxPatternLength
// bytes, which bounds the time a match of one value takes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/query/expression.h"

namespace query {

constexpr size_t kMaxExpressionLength = 65536;
// Far above what a pattern for a real value needs: the texts stampel
// writes and the names of files hold at most 255 bytes, and the largest
// value an attribute holds on ext4 (one 4 KiB block) fits twice over, so
// that even a pattern of it with every byte escaped is allowed. A match
// of a 255-byte value then takes at most about two million steps.
constexpr size_t kMaxPatternLength = 8192;
// Each ( and each ! opens a level.
constexpr size_t kMaxNesting = 200;

struct syntax_error {
    size_t column;        // 1-based; one past the last character at the end
    std::string message;  // one line: "column N: ...", control bytes escaped
};

// How the terms of an expression compare (expression.h).
struct parse_options {
    bool ignoreCase = false;  // texts compare folded (stampel-attr query -i)
};

// Parses `text` into `expression`, keeping the shape written (a chain of
// && or of || is one node; parentheses make nodes of their own). A term
// on Audio:Length whose value is a number, or a text that
// playingTimeSeconds reads, gets its playingTime; with
// `options.ignoreCase` every other term gets ignoreCase. Returns false
// with `error` filled, and `expression` unspecified, when `text` is not
// an expression of the language.
bool parseExpression(std::string_view text, node* expression, syntax_error* error,
                     const parse_options& options = {});

// Returns two lines, each ending in a line feed: `text` as displayText
// shows it (control bytes escaped), and a ^ under the character at
// `column` (or after the last one), so that a message can point at a
// fault. Assumes one terminal cell per character shown as it is.
std::string caretDiagram(std::string_view text, size_t column);

}  // namespace query
