// Expressions, indices and file attributes for the tests, the fuzz target
// and the benchmark of the query language.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "platform/query/evaluator.h"
#include "platform/query/expression.h"
#include "platform/query/index_check.h"

// Some of the indices `stampel -i` makes: texts and numbers.
extern const query::indexed_attributes kSongIndices;

// Returns `text` parsed, its negations pushed in; throws
// std::invalid_argument with the syntax error's message when it is not
// an expression.
query::normal_form normalFormOf(std::string_view text);

// An attribute as a file holds it: a CSTR of `text` and its NUL, a LONG of
// `number`.
query::attribute_value textAttribute(std::string_view text);
query::attribute_value numberAttribute(int32_t number);

using attribute_map = std::map<std::string, query::attribute_value, std::less<>>;

// Returns a lookup of the attributes in `attributes`, which must outlive
// it.
query::attribute_lookup lookupIn(const attribute_map& attributes);
