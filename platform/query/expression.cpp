// Normal form, the meaning of a term, and the canonical text of a tree.
#include "platform/query/expression.h"

#include <set>

#include "platform/query/playing_time.h"
#include "platform/query/text_folding.h"

namespace query {

namespace {

// Rewrites a parsed tree into normal form, decides whether one term holds for one value, and
// writes a tree back as text. pushNegations starts the recursion below, which carries a flag down
// in place of negation nodes, flips it at each one, and swaps operators and node kinds where it is
// set. termHolds tries playing times first, then numbers, then texts through textHolds, which
// needs the pattern compiled beforehand for == and !=. Nothing is kept between calls but a folding
// buffer per thread.
node pushed(const node& expression, bool negate)
{
    if (expression.kind == node_kind::negation)
        return pushed(expression.children[0], !negate);
    node result;
    result.kind = expression.kind;
    if (expression.kind == node_kind::term) {
        result.term = expression.term;
        // Only the operator changes; the rest is copied, so a != "x*" still shares the pattern
        // compiled for a == "x*".
        if (negate)
            result.term.op = negated(result.term.op);
        return result;
    }
    // De Morgan: !(a == 1 && b == 2) becomes a != 1 || b != 2, so the kind flips here and the flag
    // goes on to the children.
    if (negate)
        result.kind = expression.kind == node_kind::all_of ? node_kind::any_of : node_kind::all_of;
    for (const node& child : expression.children) {
        node pushedChild = pushed(child, negate);
        // The kind is compared after the child is pushed, since pushing can change it: in a == 1
        // && !(b == 2 || c == 3) the child comes back as all_of, and its two terms are spliced in.
        // One level is enough, because the child's own children were merged in its call.
        if (pushedChild.kind != result.kind) {
            result.children.push_back(std::move(pushedChild));
            continue;
        }
        for (node& grandchild : pushedChild.children)
            result.children.push_back(std::move(grandchild));
    }
    return result;
}

template <typename Compared>
bool compares(comparison op, const Compared& left, const Compared& right)
{
    switch (op) {
    case comparison::equal:
        return left == right;
    case comparison::not_equal:
        return left != right;
    case comparison::less:
        return left < right;
    case comparison::greater:
        return left > right;
    case comparison::less_equal:
        return left <= right;
    case comparison::greater_equal:
        return left >= right;
    }
    return false;
}

bool textHolds(const term& term, std::string_view text)
{
    if (term.ignoreCase) {
        // A scan folds every stored value of an index: one buffer per
        // thread spares an allocation each.
        thread_local std::string folded;
        foldText(text, &folded);
        if (term.op == comparison::equal || term.op == comparison::not_equal)
            return matchesPattern(*term.pattern, folded) == (term.op == comparison::equal);
        return compares(term.op, std::string_view(folded), std::string_view(term.foldedOperand));
    }
    if (term.op == comparison::equal)
        return matchesPattern(*term.pattern, text);
    if (term.op == comparison::not_equal)
        return !matchesPattern(*term.pattern, text);
    return compares(term.op, text, std::string_view(std::get<std::string>(term.operand)));
}

void collectNames(const node& expression, std::set<std::string_view>* seen,
                  std::vector<std::string>* names)
{
    if (expression.kind == node_kind::term) {
        // The set holds views into the tree's strings, so the tree must not change during the
        // walk; views into names would break when the vector grows and moves its strings.
        if (seen->insert(expression.term.attribute).second)
            names->push_back(expression.term.attribute);
        return;
    }
    for (const node& child : expression.children)
        collectNames(child, seen, names);
}

std::string quoted(const std::string& text)
{
    std::string result = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            result += '\\';
        result += c;
    }
    return result + "\"";
}

std::string termText(const term& term)
{
    std::string operand = std::holds_alternative<int64_t>(term.operand)
                              ? std::to_string(std::get<int64_t>(term.operand))
                              : quoted(std::get<std::string>(term.operand));
    return term.attribute + " " + operatorText(term.op) + " " + operand;
}

}  // namespace

normal_form pushNegations(const node& expression)
{
    return {pushed(expression, false)};
}

comparison negated(comparison op)
{
    switch (op) {
    case comparison::equal:
        return comparison::not_equal;
    case comparison::not_equal:
        return comparison::equal;
    case comparison::less:
        return comparison::greater_equal;
    case comparison::greater:
        return comparison::less_equal;
    case comparison::less_equal:
        return comparison::greater;
    case comparison::greater_equal:
        return comparison::less;
    }
    return op;
}

type_code comparedType(const term& term)
{
    bool number = std::holds_alternative<int64_t>(term.operand) && !term.playingTime;
    return number ? B_INT32_TYPE : B_STRING_TYPE;
}

bool termHolds(const term& term, const value& attribute)
{
    // This must come before the comparison of kinds: the term may hold the number 600 while the
    // attribute is a text. A stored " 9:59" becomes 599 seconds and so fails >= 600.
    if (term.playingTime) {
        const std::string* text = std::get_if<std::string>(&attribute);
        std::optional<int64_t> seconds = text ? playingTimeSeconds(*text) : std::nullopt;
        // Without seconds the result is false for every operator, != included; 0 seconds still
        // counts as a value.
        return seconds && compares(term.op, *seconds, *term.playingTime);
    }
    // Keeps the std::get calls below from throwing, and makes even != false for a value of the
    // other kind.
    if (term.operand.index() != attribute.index())
        return false;
    if (const int64_t* number = std::get_if<int64_t>(&attribute))
        return compares(term.op, *number, std::get<int64_t>(term.operand));
    return textHolds(term, std::get<std::string>(attribute));
}

std::vector<std::string> attributeNames(const normal_form& expression)
{
    std::set<std::string_view> seen;
    std::vector<std::string> names;
    collectNames(expression.root, &seen, &names);
    return names;
}

const char* operatorText(comparison op)
{
    // Indexed by the enumerator's value, so the order must stay that of comparison.
    static const char* const kTexts[] = {"==", "!=", "<", ">", "<=", ">="};
    return kTexts[static_cast<size_t>(op)];
}

std::string formatExpression(const node& expression)
{
    switch (expression.kind) {
    case node_kind::term:
        return termText(expression.term);
    case node_kind::negation:
        return std::string("!(").append(formatExpression(expression.children[0])).append(")");
    case node_kind::all_of:
    case node_kind::any_of:
        break;
    }
    std::string text;
    for (const node& child : expression.children) {
        if (!text.empty())
            text += expression.kind == node_kind::all_of ? " && " : " || ";
        // The parentheses are what keeps the nesting of the tree in the text; the outermost node
        // gets none.
        bool grouped = child.kind == node_kind::all_of || child.kind == node_kind::any_of;
        if (grouped)
            text.append("(").append(formatExpression(child)).append(")");
        else
            text += formatExpression(child);
    }
    return text;
}

}  // namespace query
