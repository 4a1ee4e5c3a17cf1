// A hand-written scanner: the grammar is three fields of digits, and a
// text of any length or content is rejected in one pass.
#include "platform/query/playing_time.h"

namespace query {

namespace {

constexpr size_t kMaxLeadingDigits = 12;  // 10^12 hours stay far inside int64_t

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Reads ':' and two digits below 60 at `*offset`, advancing past them.
std::optional<int64_t> sexagesimalField(std::string_view text, size_t* offset)
{
    size_t at = *offset;
    if (text.size() - at < 3 || text[at] != ':' || !isDigit(text[at + 1]) ||
        !isDigit(text[at + 2]) || text[at + 1] > '5')
        return std::nullopt;
    *offset = at + 3;
    return (text[at + 1] - '0') * 10 + (text[at + 2] - '0');
}

}  // namespace

std::optional<int64_t> playingTimeSeconds(std::string_view text)
{
    size_t offset = 0;
    while (offset < text.size() && text[offset] == ' ')
        offset++;
    size_t digitsStart = offset;
    int64_t leading = 0;
    while (offset < text.size() && isDigit(text[offset]) &&
           offset - digitsStart < kMaxLeadingDigits)
        leading = leading * 10 + (text[offset++] - '0');
    if (offset == digitsStart)
        return std::nullopt;
    std::optional<int64_t> second = sexagesimalField(text, &offset);
    if (!second)
        return std::nullopt;
    if (offset == text.size())
        return leading * 60 + *second;
    std::optional<int64_t> third = sexagesimalField(text, &offset);
    if (!third || offset != text.size())
        return std::nullopt;
    return leading * 3600 + *second * 60 + *third;
}

}  // namespace query
