// A second matcher of wildcard patterns (pattern.h), for the tests and the
// fuzz target to compare the compiled one with: it reads the pattern as
// written at every turn, as the language describes it, and decides a
// match over every way of splitting the text among the elements. It is
// slow (time in pattern length x (pattern length + text length)) and
// simple on purpose.
#pragma once

#include <string_view>

// True when all of `text` matches all of `pattern`.
bool referenceMatchesPattern(std::string_view pattern, std::string_view text);
