// The type check and the answerability rule, by walking the normal form.
#include "platform/query/index_check.h"

#include <algorithm>

#include "platform/query/characters.h"

namespace query {

namespace {

// Checks a normal form against the types of the indices by recursive walks that stop as soon as
// the answer is known. checkTypes reports a value that does not fit its index, isAnswerable tells
// whether indexed terms cover the expression, and firstUnindexedTermWithoutOr finds a term to name
// in a message. Children are visited in order, so the first term found is the first one written.
// Terms are returned as pointers into the caller's tree and are valid only as long as it is.
const term* firstMistyped(const node& expression, const indexed_attributes& indices)
{
    if (expression.kind == node_kind::term) {
        auto index = indices.find(expression.term.attribute);
        bool mistyped = index != indices.end() &&
                        index->second != comparedType(expression.term);
        return mistyped ? &expression.term : nullptr;
    }
    for (const node& child : expression.children) {
        if (const term* found = firstMistyped(child, indices))
            return found;
    }
    return nullptr;
}

std::string typeName(type_code type)
{
    return type == B_INT32_TYPE ? "LONG, a number" : "CSTR, a text";
}

std::string valueName(const term& term)
{
    // Asked first, because comparedType gives B_STRING_TYPE for a playing time too, and the
    // message would call it just a text.
    if (term.playingTime)
        return "a playing time (a text)";
    return comparedType(term) == B_INT32_TYPE ? "a number" : "a text";
}

bool answerable(const node& expression, const indexed_attributes& indices)
{
    auto childAnswerable = [&](const node& child) { return answerable(child, indices); };
    switch (expression.kind) {
    case node_kind::term:
        return isIndexedTerm(expression.term, indices);
    // One answerable child is enough for &&, since a file that satisfies the whole satisfies that
    // child. For || a file may satisfy just the child without an index, so no child may lack one.
    case node_kind::all_of:
        return std::any_of(expression.children.begin(), expression.children.end(),
                           childAnswerable);
    case node_kind::any_of:
        return std::all_of(expression.children.begin(), expression.children.end(),
                           childAnswerable);
    // pushNegations leaves no such node, so its results do not get here.
    case node_kind::negation:
        break;
    }
    return false;
}

bool hasAlternatives(const node& expression)
{
    // A term has no children, and std::any_of over an empty range is false, which ends the
    // recursion.
    return expression.kind == node_kind::any_of ||
           std::any_of(expression.children.begin(), expression.children.end(), hasAlternatives);
}

const term* firstUnindexed(const node& expression, const indexed_attributes& indices)
{
    // Only the name counts here: a term whose attribute is indexed with another type is not
    // returned.
    if (expression.kind == node_kind::term)
        return indices.count(expression.term.attribute) == 0 ? &expression.term : nullptr;
    for (const node& child : expression.children) {
        if (const term* found = firstUnindexed(child, indices))
            return found;
    }
    return nullptr;
}

}  // namespace

bool isIndexedTerm(const term& term, const indexed_attributes& indices)
{
    auto index = indices.find(term.attribute);
    return index != indices.end() && index->second == comparedType(term);
}

bool checkTypes(const normal_form& expression, const indexed_attributes& indices,
                type_error* error)
{
    const term* mistyped = firstMistyped(expression.root, indices);
    if (mistyped == nullptr)
        return true;
    // The find cannot miss, because firstMistyped returns only terms whose attribute has an index.
    type_code expected = indices.find(mistyped->attribute)->second;
    error->attribute = mistyped->attribute;
    error->column = mistyped->valueColumn;
    error->expected = expected;
    error->message = "column " + std::to_string(mistyped->valueColumn) +
                     ": a value of the wrong type: " + displayText(mistyped->attribute) +
                     " is indexed as " + typeName(expected) + ", and the value is " +
                     valueName(*mistyped);
    return false;
}

bool isAnswerable(const normal_form& expression, const indexed_attributes& indices)
{
    return answerable(expression.root, indices);
}

}  // namespace query

namespace query {

const term* firstUnindexedTermWithoutOr(const normal_form& expression,
                                        const indexed_attributes& indices)
{
    return hasAlternatives(expression.root) ? nullptr : firstUnindexed(expression.root, indices);
}

}  // namespace query
