// What a query needs of a volume's indices before it may run: values of
// the indices' types, and an indexed term in every alternative, so that
// the index store alone can name the candidates and no query walks a disk.
//
// Call checkTypes first: a term on an indexed attribute with a value of
// the other type is that error, and counts as no indexed term below.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <string>

#include "platform/support/constants.h"
#include "platform/query/expression.h"

namespace query {

// The indices of one volume: attribute name to index type, B_STRING_TYPE
// or B_INT32_TYPE.
using indexed_attributes = std::map<std::string, type_code, std::less<>>;

// True when the index of `term`'s attribute can answer it: the attribute
// is indexed, with the type the term compares with (comparedType).
bool isIndexedTerm(const term& term, const indexed_attributes& indices);

struct type_error {
    std::string attribute;
    size_t column;       // of the value, 1-based
    type_code expected;  // the index's type
    std::string message; // one line: "column N: ...", control bytes escaped
};

// True when every term on an indexed attribute has a value of the
// index's type; else false with `error` filled for the first term, in
// the order written, that has not.
bool checkTypes(const normal_form& expression, const indexed_attributes& indices,
                type_error* error);

// True when the index store can answer `expression`: a term is
// answerable when isIndexedTerm, an && when any of its children is, an ||
// when every one of them is. (So every alternative of the expression's
// disjunctive form holds an indexed term; the form itself is never built.)
bool isAnswerable(const normal_form& expression, const indexed_attributes& indices);

// For a message on an expression that isAnswerable refuses: when it has no
// || (an all_of of terms, or one term), the first term in the order
// written whose attribute has no index; null when it has an ||, or when
// every term's attribute is indexed.
const term* firstUnindexedTermWithoutOr(const normal_form& expression,
                                        const indexed_attributes& indices);

}  // namespace query
