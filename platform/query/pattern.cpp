// The matcher is the classic one for globs: on a mismatch it goes back to
// the last * and lets it take one character more. Every element other
// than * takes exactly one character of the text, so trying only the last
// * is enough, and no input makes it backtrack exponentially. It runs on
// the compiled elements, so that no step reads the pattern as written
// again: a class is a binary search in its ranges.
#include "platform/query/pattern.h"

#include <algorithm>

#include "platform/query/characters.h"

namespace query {

namespace {

// One element as the pattern writes it: for a literal, the bytes of its
// character; for a class, the bytes between [ and ]; `next` is where the
// next one starts.
struct written_element {
    pattern_element_kind kind;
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

written_element literalAt(std::string_view pattern, size_t offset)
{
    size_t length = characterAt(pattern, offset).length;
    return {pattern_element_kind::literal, offset, offset + length, offset + length};
}

// Reads the element at `offset`. Once a [ has no ], no later [ has one:
// the search for the first one stepped through every character after it
// as the elements that follow are read (a \ and what it escapes, one
// character at a time otherwise) and met no ], and a later [ would look
// at those same characters. So `*unclosed` records that, and the pattern
// is read once however many [ it holds.
written_element elementAt(std::string_view pattern, size_t offset, bool* unclosed)
{
    switch (pattern[offset]) {
    case '*':
        return {pattern_element_kind::any_run, offset, offset + 1, offset + 1};
    case '?':
        return {pattern_element_kind::any_character, offset, offset + 1, offset + 1};
    case '\\':
        if (offset + 1 < pattern.size())
            return literalAt(pattern, offset + 1);
        break;
    case '[': {
        size_t close = *unclosed ? std::string_view::npos : classEnd(pattern, offset);
        if (close != std::string_view::npos)
            return {pattern_element_kind::character_class, offset + 1, close, close + 1};
        *unclosed = true;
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

// The ranges that the class of `items` (the bytes between [ and ]) lists
// from byte `offset` on (past a ^), the empty ones left out, sorted and
// merged.
std::vector<code_range> classRanges(std::string_view items, size_t offset)
{
    std::vector<code_range> ranges;
    while (offset < items.size()) {
        uint32_t first = classCharacter(items, &offset);
        uint32_t last = first;
        if (offset + 1 < items.size() && items[offset] == '-') {
            offset++;
            last = classCharacter(items, &offset);
        }
        if (first <= last)
            ranges.push_back({first, last});
    }
    std::sort(ranges.begin(), ranges.end(),
              [](const code_range& a, const code_range& b) { return a.first < b.first; });
    std::vector<code_range> merged;
    for (const code_range& range : ranges) {
        if (!merged.empty() && range.first <= merged.back().last + 1)
            merged.back().last = std::max(merged.back().last, range.last);
        else
            merged.push_back(range);
    }
    return merged;
}

void addClass(std::string_view items, compiled_pattern* compiled)
{
    pattern_element e{pattern_element_kind::character_class};
    e.negated = !items.empty() && items[0] == '^';
    std::vector<code_range> ranges = classRanges(items, e.negated ? 1 : 0);
    e.firstRange = compiled->ranges.size();
    e.rangeCount = ranges.size();
    compiled->ranges.insert(compiled->ranges.end(), ranges.begin(), ranges.end());
    compiled->elements.push_back(e);
}

// True when the class `e` holds `c`; counts a step per range compared.
bool classHolds(const compiled_pattern& pattern, const pattern_element& e, uint32_t c,
                size_t* steps)
{
    // The first of the class's ranges that starts above c; the one
    // before it is the only one that may hold c.
    size_t low = e.firstRange;
    size_t high = e.firstRange + e.rangeCount;
    while (low < high) {
        ++*steps;
        size_t middle = low + (high - low) / 2;
        if (pattern.ranges[middle].first <= c)
            low = middle + 1;
        else
            high = middle;
    }
    bool held = low > e.firstRange && c <= pattern.ranges[low - 1].last;
    return held != e.negated;
}

// True when element `e` takes the character `c`.
bool takes(const compiled_pattern& pattern, const pattern_element& e, uint32_t c, size_t* steps)
{
    switch (e.kind) {
    case pattern_element_kind::literal:
        // One character has one code point and one code point one
        // sequence of bytes (characters.h), so this compares the bytes.
        return c == e.codePoint;
    case pattern_element_kind::any_character:
        return true;
    case pattern_element_kind::character_class:
        return classHolds(pattern, e, c, steps);
    case pattern_element_kind::any_run:
        break;
    }
    return false;
}

// Within one try of the last * every step moves on in the pattern, and
// each try starts the * one character further: (text + 1) tries of at
// most one step per element, and per range of a class, which has fewer
// ranges than bytes.
bool matchCounting(const compiled_pattern& pattern, std::string_view text, size_t* steps)
{
    const std::vector<pattern_element>& elements = pattern.elements;
    size_t p = 0;
    size_t t = 0;
    // Where the pattern goes on after the last *, and the text offset
    // from which that * was last tried.
    size_t afterStar = std::string_view::npos;
    size_t starText = 0;
    while (t < text.size()) {
        ++*steps;
        if (p < elements.size()) {
            const pattern_element& e = elements[p];
            if (e.kind == pattern_element_kind::any_run) {
                afterStar = ++p;
                starText = t;
                continue;
            }
            character c = characterAt(text, t);
            if (takes(pattern, e, c.codePoint, steps)) {
                p++;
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
    for (; p < elements.size(); p++) {
        ++*steps;
        if (elements[p].kind != pattern_element_kind::any_run)
            return false;
    }
    return true;
}

}  // namespace

compiled_pattern compilePattern(std::string_view pattern)
{
    compiled_pattern compiled;
    bool unclosed = false;
    for (size_t p = 0; p < pattern.size();) {
        written_element written = elementAt(pattern, p, &unclosed);
        if (written.kind == pattern_element_kind::character_class)
            addClass(pattern.substr(written.begin, written.end - written.begin), &compiled);
        else if (written.kind == pattern_element_kind::literal)
            compiled.elements.push_back(
                {written.kind, characterAt(pattern, written.begin).codePoint});
        else
            compiled.elements.push_back({written.kind});
        p = written.next;
    }
    return compiled;
}

bool matchesPattern(const compiled_pattern& pattern, std::string_view text)
{
    size_t steps = 0;
    return matchCounting(pattern, text, &steps);
}

size_t patternMatchSteps(const compiled_pattern& pattern, std::string_view text)
{
    size_t steps = 0;
    matchCounting(pattern, text, &steps);
    return steps;
}

std::string patternPrefix(std::string_view pattern, bool* exact)
{
    std::string prefix;
    bool unclosed = false;
    size_t p = 0;
    while (p < pattern.size()) {
        written_element e = elementAt(pattern, p, &unclosed);
        if (e.kind != pattern_element_kind::literal)
            break;
        prefix.append(pattern.substr(e.begin, e.end - e.begin));
        p = e.next;
    }
    *exact = p == pattern.size();
    return prefix;
}

}  // namespace query
