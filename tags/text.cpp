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
