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
// bytes are their characters. Matching takes time in O(pattern length x
// text length) at worst and allocates nothing.
#pragma once

#include <string>
#include <string_view>

namespace query {

// True when all of `text` matches all of `pattern`.
bool matchesPattern(std::string_view pattern, std::string_view text);

// Returns the literal characters at the start of `pattern`, escapes
// resolved, up to its first wildcard (*, ?, or a class). `exact` is set
// when there is no wildcard at all: the pattern then matches only texts
// whose bytes are the result (and every text it matches starts with the
// result's bytes in any case).
std::string patternPrefix(std::string_view pattern, bool* exact);

}  // namespace query
