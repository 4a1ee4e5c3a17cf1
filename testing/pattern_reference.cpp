// The elements are read the way the language describes them, each [ looked
// up for its ] on its own; the match is a table of which prefixes of the
// elements match which prefixes of the text's characters.
#include "testing/pattern_reference.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/query/characters.h"

namespace {

enum class kind { literal, any_run, any_character, character_class };

// One step of a pattern: a run takes any number of characters, the other kinds exactly one.
struct element {
    kind what;
    uint32_t codePoint = 0;  // a literal's
    std::string items{};     // a class's bytes between [ and ]
};

// The offset of the ] that closes a class whose items start at `offset`,
// or npos.
size_t closingBracket(std::string_view pattern, size_t offset)
{
    if (offset < pattern.size() && pattern[offset] == '^')
        offset++;
    // A ] in first place, also behind ^, is an item and closes nothing: "[]a]" holds ] and a.
    if (offset < pattern.size() && pattern[offset] == ']')
        offset++;
    while (offset < pattern.size() && pattern[offset] != ']') {
        // Skips the backslash, so that an escaped ] is passed over as an item.
        if (pattern[offset] == '\\' && offset + 1 < pattern.size())
            offset++;
        offset += query::characterAt(pattern, offset).length;
    }
    return offset < pattern.size() ? offset : std::string_view::npos;
}

std::vector<element> elementsOf(std::string_view pattern)
{
    std::vector<element> elements;
    size_t offset = 0;
    while (offset < pattern.size()) {
        char c = pattern[offset];
        // A [ without its ] falls through to the last branch and stands for itself.
        size_t close = c == '[' ? closingBracket(pattern, offset + 1) : std::string_view::npos;
        if (c == '*' || c == '?') {
            elements.push_back({c == '*' ? kind::any_run : kind::any_character});
            offset++;
        } else if (close != std::string_view::npos) {
            elements.push_back({kind::character_class, 0,
                                std::string(pattern.substr(offset + 1, close - offset - 1))});
            offset = close + 1;
        } else {
            // "\*" becomes a literal *, while a backslash that ends the pattern has nothing to
            // escape and is a literal backslash.
            if (c == '\\' && offset + 1 < pattern.size())
                offset++;
            query::character literal = query::characterAt(pattern, offset);
            elements.push_back({kind::literal, literal.codePoint});
            offset += literal.length;
        }
    }
    return elements;
}

// Reads one character of a class, escaped or not, and moves `offset` past it. `offset` must lie
// inside `items`.
uint32_t itemAt(std::string_view items, size_t* offset)
{
    if (items[*offset] == '\\' && *offset + 1 < items.size())
        ++*offset;
    query::character c = query::characterAt(items, *offset);
    *offset += c.length;
    return c.codePoint;
}

bool classHolds(std::string_view items, uint32_t c)
{
    bool negated = !items.empty() && items[0] == '^';
    size_t offset = negated ? 1 : 0;
    bool held = false;
    while (offset < items.size()) {
        uint32_t first = itemAt(items, &offset);
        uint32_t last = first;
        // A hyphen makes a range only between two items: "a-c" holds a, b and c, but "a-" holds a
        // and the hyphen. The check sees the raw byte, so an escaped hyphen is an item. A range
        // written backwards, such as "c-a", holds nothing.
        if (offset + 1 < items.size() && items[offset] == '-') {
            offset++;
            last = itemAt(items, &offset);
        }
        held = held || (first <= c && c <= last);
    }
    return held != negated;
}

bool takes(const element& e, uint32_t c)
{
    switch (e.what) {
    case kind::literal:
        return e.codePoint == c;
    case kind::any_character:
        return true;
    case kind::character_class:
        return classHolds(e.items, c);
    // A run takes no single character; referenceMatchesPattern handles it before it would call
    // this.
    case kind::any_run:
        break;
    }
    return false;
}

}  // namespace

bool referenceMatchesPattern(std::string_view pattern, std::string_view text)
{
    std::vector<element> elements = elementsOf(pattern);
    std::vector<uint32_t> characters;
    for (size_t offset = 0; offset < text.size();) {
        query::character c = query::characterAt(text, offset);
        characters.push_back(c.codePoint);
        offset += c.length;
    }
    // matched[j]: the elements so far match the first j characters.
    std::vector<bool> matched(characters.size() + 1, false);
    // No elements match only the empty prefix, so an empty pattern matches only an empty text.
    matched[0] = true;
    for (const element& e : elements) {
        // A new row for each element: the single-character case needs matched[j - 1] as it was
        // before this element, or one element could take several characters.
        std::vector<bool> next(characters.size() + 1, false);
        for (size_t j = 0; j <= characters.size(); j++) {
            // The run either takes nothing (matched[j]) or one character more than it did for j -
            // 1. For "a*" on "abc", the row after a is 0 1 0 0 and the run turns it into 0 1 1 1.
            if (e.what == kind::any_run)
                next[j] = matched[j] || (j > 0 && next[j - 1]);
            else
                next[j] = j > 0 && matched[j - 1] && takes(e, characters[j - 1]);
        }
        matched = std::move(next);
    }
    // The last column stands for the whole text; a match of a shorter prefix does not count.
    return matched[characters.size()];
}
