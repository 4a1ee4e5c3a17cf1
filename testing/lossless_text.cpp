// The reverse of the lossless text escapes, as a reader of the JSON
// listing writes it.
#include "testing/lossless_text.h"

namespace {

// Takes lower-case digits only: "\x4f" reads back, "\x4F" makes the whole text nullopt.
int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

}  // namespace

std::optional<std::string> fromLosslessText(const std::string& text)
{
    std::string bytes;
    for (size_t i = 0; i < text.size(); i++) {
        if (text[i] != '\\') {
            bytes += text[i];
            continue;
        }
        if (i + 1 < text.size() && text[i + 1] == '\\') {
            bytes += '\\';
            // Steps over the second backslash too, or it would start an escape of its own.
            i++;
            continue;
        }
        // The last digit stands at i + 3, so "\x4" at the end of the text fails.
        if (i + 3 >= text.size() || text[i + 1] != 'x')
            return std::nullopt;
        int high = hexDigit(text[i + 2]);
        int low = hexDigit(text[i + 3]);
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes += static_cast<char>(high * 16 + low);
        i += 3;
    }
    return bytes;
}
