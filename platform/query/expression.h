// The tree of a query expression (see parser.h for the language), its
// normal form with the negations pushed into the terms, and what a term
// means for a value.
//
// Meaning. A term holds for a file only when the file has the term's
// attribute with the type its value needs:
//   - a number compares with a LONG attribute (a signed 32-bit value of 4
//     bytes) as numbers compare;
//   - a text compares with a CSTR attribute, whose text is its bytes up to
//     the first NUL (the same text the index store records): with == and
//     != the term's text is a wildcard pattern (pattern.h), with <, >, <=
//     and >= it is literal and the comparison byte-wise, as memcmp
//     compares, a text that is a prefix of another coming first.
// Two kinds of term compare otherwise:
//   - a term on Audio:Length whose value is a playing time (a text that
//     playingTimeSeconds reads, or a number of seconds) compares playing
//     times: with a CSTR attribute whose text is one, whatever its
//     padding (" 5:00", "05:00" and a term's "5:00" or 300 are equal);
//   - with ignoreCase (the parser's option), a text term compares the
//     texts folded (text_folding.h): the pattern of == and != is folded
//     before it is compiled, and <, >, <= and >= compare the folded
//     bytes.
// A file without the attribute, or with another type, satisfies no term
// on it, whatever the operator (nor does, for a playing-time term, a
// text that is no playing time). So ! is not "everything else": it is
// pushed into the terms, !(a == x) meaning a != x, !(a < x) a >= x and so
// on, with De Morgan's rules for && and ||, and an expression means what
// its normal form means.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/query/pattern.h"
#include "platform/support/constants.h"

namespace query {

enum class comparison { equal, not_equal, less, greater, less_equal, greater_equal };

// A term's value, or a value an attribute holds: a text or a number.
using value = std::variant<std::string, int64_t>;

// ATTRIBUTE OP VALUE, with where its parts were in the expression.
struct term {
    std::string attribute;
    comparison op = comparison::equal;
    value operand;
    // For == and != on a text, the text (folded with ignoreCase) compiled
    // as a pattern, which the copies of the term share: parseExpression
    // compiles it, once for all the values a query compares it with;
    // termHolds needs it. A playing-time term has none.
    std::shared_ptr<const compiled_pattern> pattern;
    // Set when the term compares playing times: the seconds of its value.
    std::optional<int64_t> playingTime;
    // Texts compare folded; `foldedOperand` is the text term's value so.
    bool ignoreCase = false;
    std::string foldedOperand;
    size_t attributeColumn = 0;  // 1-based, in characters (characters.h)
    size_t valueColumn = 0;
};

enum class node_kind { term, all_of, any_of, negation };

// A node of the tree: a term, the && of two or more children (all_of),
// their || (any_of), or the ! of one child.
struct node {
    node_kind kind = node_kind::term;
    query::term term;  // for kind term
    std::vector<node> children;
};

// An expression in normal form: no negation nodes, negated terms with the
// opposite operator instead, and no all_of directly under an all_of nor
// any_of under an any_of. It means what the language gives its
// expression; everything after parsing takes this form.
struct normal_form {
    node root;
};

// Returns `expression` in normal form.
normal_form pushNegations(const node& expression);

// Returns the operator that holds exactly where `op` does not, for a file
// that has the attribute with the type the term needs.
comparison negated(comparison op);

// Returns the type of attribute `term` compares with: B_INT32_TYPE for a
// number, B_STRING_TYPE for a text and for a playing time.
type_code comparedType(const term& term);

// True when `term` holds for an attribute whose value is `attribute` (the
// text of a CSTR attribute or the number of a LONG one); a value of
// another kind than comparedType's satisfies it never.
bool termHolds(const term& term, const value& attribute);

// Returns the names of the attributes that `expression` names, each once,
// in the order they first appear.
std::vector<std::string> attributeNames(const normal_form& expression);

// Returns the operator as the language writes it ("==", "<=", ...).
const char* operatorText(comparison op);

// Returns `expression` written in the language, in one canonical form
// that parses back to the same tree: one space around each operator,
// texts quoted with " and \ escaped, every && or || that is the child of
// another && or || in parentheses, and the child of ! in parentheses:
//   Audio:Year >= 1965 && (name == "a*" || !(Audio:Genre == "Live"))
std::string formatExpression(const node& expression);

}  // namespace query
