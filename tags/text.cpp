// Trimming and conversion of tag texts. Both take any bytes: a text is
// whatever lies before its first zero byte, and no byte value is invalid
// in ISO-8859-1, so there is no malformed input to reject.
#include "tags/text.h"

#include <cstdint>
#include <cstring>

#include "platform/support/constants.h"
#include "platform/support/utf8.h"

namespace {

// The C locale's white space, byte by byte, so that bytes of 0x80 and above
// (the Latin-1 no-break space among them) are never taken for it.
bool isWhiteSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

constexpr int32_t kConvertedCapacity = static_cast<int32_t>(kMaxAttributeTextBytes);

// The length of `text` when it is ASCII only and fits an attribute's text
// whole, which its conversion then leaves as it is; -1 otherwise.
int32_t asciiLengthWithin(const char* text, int32_t capacity)
{
    for (int32_t length = 0; length <= capacity; length++) {
        auto byte = static_cast<uint8_t>(text[length]);
        if (byte == 0)
            return length;
        if (byte >= 0x80)
            return -1;
    }
    return -1;
}

}  // namespace

void trimString(char* text)
{
    size_t length = strlen(text);
    while (length > 0 && isWhiteSpace(text[length - 1]))
        text[--length] = '\0';
}

std::optional<std::string> convertToUTF8(const char* text, bool isUnicode)
{
    // Unicode texts are not used: dropping them is the rule, not a failure.
    if (isUnicode)
        return std::nullopt;
    // Most tag texts are short ASCII, which converts to itself: taken
    // without the conversion's copy, for every text of every file.
    int32_t asciiLength = asciiLengthWithin(text, kConvertedCapacity);
    if (asciiLength == 0)
        return std::nullopt;
    if (asciiLength > 0)
        return std::string(text, static_cast<size_t>(asciiLength));
    // One byte more than a text may hold, for the terminator.
    char converted[kConvertedCapacity + 1];
    // The terminator is converted along, so the output carries its own
    // whenever it fits; when the text was cut, the byte behind the output
    // ends it.
    int32_t sourceLength = static_cast<int32_t>(strlen(text)) + 1;
    int32_t convertedLength = kConvertedCapacity;
    int32_t state = 0;
    convert_to_utf8(B_ISO1_CONVERSION, text, &sourceLength, converted, &convertedLength,
                    &state, B_SUBSTITUTE);
    converted[convertedLength] = '\0';
    if (converted[0] == '\0')
        return std::nullopt;
    return std::string(converted);
}
