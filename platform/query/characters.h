// Characters of query text, which is UTF-8 by expectation, not by
// guarantee: a valid UTF-8 sequence is one character, and every byte that
// does not start one (a stray continuation byte, a cut or overlong
// sequence, a surrogate, a code point above U+10FFFF) is a character of
// its own. Columns count these characters, and the matcher's ? takes one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace query {

// A byte that is a character of its own gets code point kByteCharacter +
// the byte, above every real one, so that it equals only itself.
constexpr uint32_t kByteCharacter = 0x110000;

struct character {
    size_t length;       // bytes, 1 to 4
    uint32_t codePoint;  // see kByteCharacter
};

// Returns the character that starts at byte `offset` of `text`; `offset`
// must be below text.size().
character characterAt(std::string_view text, size_t offset);

// Returns `text` for one line of a terminal: tab, line feed and carriage
// return as \t, \n and \r, every other byte of a control character (C0,
// DEL, C1) and every byte that is a character of its own as \xHH, the rest
// (backslash included) as it is.
std::string displayText(std::string_view text);

// Returns how many terminal cells displayText gives the first `column` - 1
// characters of `text`, counting one cell per character shown as it is
// (wide and combining characters are not told apart).
size_t displayWidth(std::string_view text, size_t column);

}  // namespace query
