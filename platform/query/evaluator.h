// Whether a file satisfies an expression, from its attributes as the
// caller reads them (live, from the file), through a lookup.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/support/constants.h"
#include "platform/query/expression.h"

namespace query {

// An attribute as a file holds it: its type and its bytes (a CSTR with
// its NUL, a LONG as 4 bytes in host order).
struct attribute_value {
    type_code type;
    std::string data;
};

// Returns the attribute `name` of the file at hand, or nothing when the
// file has none (or it cannot be read).
using attribute_lookup = std::function<std::optional<attribute_value>(const std::string& name)>;

// Returns what a term compares with in `attribute`: the text of a CSTR
// (its bytes up to the first NUL), the number of a LONG of 4 bytes;
// nothing for any other type or size, which no term matches.
std::optional<value> comparedValue(const attribute_value& attribute);
// The same for `type` and the bytes of `data`.
std::optional<value> comparedValue(type_code type, std::string_view data);

// True when the file whose attributes `lookup` gives satisfies
// `expression`. The lookup is asked only for attributes that `expression`
// names (attributeNames), as the evaluation needs them, possibly more
// than once for one name.
bool evaluate(const normal_form& expression, const attribute_lookup& lookup);

}  // namespace query
