// Wildcard patterns: what == and != compare a text attribute with.
//
// A pattern is a sequence of characters (see characters.h):
//   *      any run of characters, the empty one too;
//   ?      exactly one character;
//   [...]  one character of a class: after an optional ^ (which negates
//          the class), single characters and ranges a-z, by code point;
//          a ] first (after the ^) is literal, so is a - first or last; a
//          range whose first end is above its last holds nothing; a [
//          that no ] closes is a literal [;
//   \c     the character c, literally (in a class too); a \ at the very
//          end is a literal \;
//   any other character stands for itself.
// Pattern and text need not be valid UTF-8: where they are not, single
// bytes are their characters.
//
// A pattern is compiled once (in time linear in its length) into its
// elements, each class a sorted list of ranges; a match then takes time
// in O(pattern length x text length) at worst, whatever the pattern, and
// allocates nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace query {

enum class pattern_element_kind { literal, any_run, any_character, character_class };

// The code points from `first` to `last`, both included.
struct code_range {
    uint32_t first;
    uint32_t last;
};

// One element of a compiled pattern: a literal's character, or a class's
// ranges (`rangeCount` of them from `firstRange` in the pattern's
// `ranges`, sorted, disjoint and not adjacent) and whether it is negated.
struct pattern_element {
    pattern_element_kind kind;
    uint32_t codePoint = 0;
    bool negated = false;
    size_t firstRange = 0;
    size_t rangeCount = 0;
};

struct compiled_pattern {
    std::vector<pattern_element> elements;
    std::vector<code_range> ranges;
};

// Returns `pattern` compiled; every text is a pattern.
compiled_pattern compilePattern(std::string_view pattern);

// True when all of `text` matches all of `pattern`.
bool matchesPattern(const compiled_pattern& pattern, std::string_view text);

// Returns the steps that matchesPattern takes for `text`, each of constant
// cost (an element tried at a character, or one comparison with a range
// of a class): at most (text bytes + 1) x (pattern bytes + 1) + pattern
// bytes, counting the bytes of the pattern as written. For the tests and
// the benchmark that hold the matcher to that bound.
size_t patternMatchSteps(const compiled_pattern& pattern, std::string_view text);

// Returns the literal characters at the start of `pattern`, escapes
// resolved, up to its first wildcard (*, ?, or a class). `exact` is set
// when there is no wildcard at all: the pattern then matches only texts
// whose bytes are the result (and every text it matches starts with the
// result's bytes in any case). Takes time linear in the pattern's length.
std::string patternPrefix(std::string_view pattern, bool* exact);

}  // namespace query
