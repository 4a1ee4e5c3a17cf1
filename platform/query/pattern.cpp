// The matcher is the classic one for globs: on a mismatch it goes back to
// the last * and lets it take one character more. Every element other
// than * takes exactly one character of the text, so trying only the last
// * is enough, and no input makes it backtrack exponentially.
#include "platform/query/pattern.h"

#include "platform/query/characters.h"

namespace query {

namespace {

enum class element_kind { literal, any_run, any_character, character_class };

// One element of a pattern: for a literal, the bytes of its character; for
// a class, the bytes between [ and ]; `next` is where the next one starts.
struct element {
    element_kind kind;
    size_t begin;
    size_t end;
    size_t next;
};

// The offset of the ] that closes the class whose [ is at `open`, or
// npos when none does.
size_t classEnd(std::string_view pattern, size_t open)
{
    size_t offset = open + 1;
    if (offset < pattern.size() && pattern[offset] == '^')
        offset++;
    if (offset < pattern.size() && pattern[offset] == ']')
        offset++;
    while (offset < pattern.size()) {
        if (pattern[offset] == ']')
            return offset;
        if (pattern[offset] == '\\' && offset + 1 < pattern.size())
            offset++;
        offset += characterAt(pattern, offset).length;
    }
    return std::string_view::npos;
}

element literalAt(std::string_view pattern, size_t offset)
{
    size_t length = characterAt(pattern, offset).length;
    return {element_kind::literal, offset, offset + length, offset + length};
}

element elementAt(std::string_view pattern, size_t offset)
{
    switch (pattern[offset]) {
    case '*':
        return {element_kind::any_run, offset, offset + 1, offset + 1};
    case '?':
        return {element_kind::any_character, offset, offset + 1, offset + 1};
    case '\\':
        if (offset + 1 < pattern.size())
            return literalAt(pattern, offset + 1);
        break;
    case '[': {
        size_t close = classEnd(pattern, offset);
        if (close != std::string_view::npos)
            return {element_kind::character_class, offset + 1, close, close + 1};
        break;
    }
    }
    return literalAt(pattern, offset);
}

// Reads one character of a class's items at `*offset`, an escaped one
// too, and moves past it.
uint32_t classCharacter(std::string_view items, size_t* offset)
{
    if (items[*offset] == '\\' && *offset + 1 < items.size())
        ++*offset;
    character c = characterAt(items, *offset);
    *offset += c.length;
    return c.codePoint;
}

// True when the class of `items` (the bytes between [ and ]) holds `c`.
bool classHolds(std::string_view items, uint32_t c)
{
    size_t offset = 0;
    bool negated = !items.empty() && items[0] == '^';
    if (negated)
        offset++;
    bool held = false;
    while (offset < items.size()) {
        uint32_t first = classCharacter(items, &offset);
        uint32_t last = first;
        if (offset + 1 < items.size() && items[offset] == '-') {
            offset++;
            last = classCharacter(items, &offset);
        }
        held = held || (first <= c && c <= last);
    }
    return held != negated;
}

// True when element `e` of `pattern` takes the character `c` that starts
// at `offset` of `text`.
bool takes(std::string_view pattern, const element& e, std::string_view text, size_t offset,
           const character& c)
{
    switch (e.kind) {
    case element_kind::literal:
        return text.substr(offset, c.length) == pattern.substr(e.begin, e.end - e.begin);
    case element_kind::any_character:
        return true;
    case element_kind::character_class:
        return classHolds(pattern.substr(e.begin, e.end - e.begin), c.codePoint);
    case element_kind::any_run:
        break;
    }
    return false;
}

}  // namespace

bool matchesPattern(std::string_view pattern, std::string_view text)
{
    size_t p = 0;
    size_t t = 0;
    // Where the pattern goes on after the last *, and the text offset
    // from which that * was last tried.
    size_t afterStar = std::string_view::npos;
    size_t starText = 0;
    while (t < text.size()) {
        if (p < pattern.size()) {
            element e = elementAt(pattern, p);
            if (e.kind == element_kind::any_run) {
                afterStar = p = e.next;
                starText = t;
                continue;
            }
            character c = characterAt(text, t);
            if (takes(pattern, e, text, t, c)) {
                p = e.next;
                t += c.length;
                continue;
            }
        }
        if (afterStar == std::string_view::npos)
            return false;
        starText += characterAt(text, starText).length;
        t = starText;
        p = afterStar;
    }
    while (p < pattern.size()) {
        element e = elementAt(pattern, p);
        if (e.kind != element_kind::any_run)
            return false;
        p = e.next;
    }
    return true;
}

std::string patternPrefix(std::string_view pattern, bool* exact)
{
    std::string prefix;
    size_t p = 0;
    while (p < pattern.size()) {
        element e = elementAt(pattern, p);
        if (e.kind != element_kind::literal)
            break;
        prefix.append(pattern.substr(e.begin, e.end - e.begin));
        p = e.next;
    }
    *exact = p == pattern.size();
    return prefix;
}

}  // namespace query
