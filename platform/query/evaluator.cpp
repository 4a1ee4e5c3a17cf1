// Evaluation walks the normal form, && and || stopping at the first child
// that decides them.
#include "platform/query/evaluator.h"

#include <algorithm>
#include <cstring>

namespace query {

namespace {

// Recurses through the tree and calls `lookup` anew for each term it reaches. An all_of without
// children holds, an any_of without children doesn't.
bool holds(const node& expression, const attribute_lookup& lookup)
{
    auto childHolds = [&](const node& child) { return holds(child, lookup); };
    switch (expression.kind) {
    case node_kind::term: {
        std::optional<attribute_value> attribute = lookup(expression.term.attribute);
        // A missing attribute makes the term false whatever its operator, and so does a value that
        // comparedValue can't convert.
        if (!attribute)
            return false;
        std::optional<value> compared = comparedValue(*attribute);
        return compared && termHolds(expression.term, *compared);
    }
    case node_kind::all_of:
        return std::all_of(expression.children.begin(), expression.children.end(), childHolds);
    case node_kind::any_of:
        return std::any_of(expression.children.begin(), expression.children.end(), childHolds);
    // Gives false without looking at the child, so negations have to be resolved into the terms
    // before evaluation.
    case node_kind::negation:
        break;
    }
    return false;
}

}  // namespace

std::optional<value> comparedValue(const attribute_value& attribute)
{
    return comparedValue(attribute.type, attribute.data);
}

std::optional<value> comparedValue(type_code type, std::string_view data)
{
    // Cuts at the first NUL; without one, find returns npos and substr keeps all the data.
    if (type == B_STRING_TYPE)
        return std::string(data.substr(0, data.find('\0')));
    if (type == B_INT32_TYPE && data.size() == sizeof(int32_t)) {
        int32_t number;
        // Copied because the bytes of a string_view need not be aligned for an int32_t.
        memcpy(&number, data.data(), sizeof(number));
        return int64_t{number};
    }
    return std::nullopt;
}

bool evaluate(const normal_form& expression, const attribute_lookup& lookup)
{
    return holds(expression.root, lookup);
}

}  // namespace query
