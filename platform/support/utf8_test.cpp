// The ISO-8859-1 to UTF-8 converter and its capacity rule.
#include "platform/support/utf8.h"

#include <string>

#include <gtest/gtest.h>

namespace {

struct Conversion {
    status_t status;
    int32_t taken;
    std::string output;
};

Conversion convert(const std::string& source, int32_t capacity, uint32_t encoding = 0)
{
    std::string output(static_cast<size_t>(capacity), '\x7F');
    int32_t sourceLength = static_cast<int32_t>(source.size());
    int32_t outputLength = capacity;
    int32_t state = 0;
    status_t status = convert_to_utf8(encoding, source.data(), &sourceLength, output.data(),
                                      &outputLength, &state);
    return {status, sourceLength, output.substr(0, static_cast<size_t>(outputLength))};
}

}  // namespace

TEST(ConvertToUtf8, MapsLatin1ToItsCodePoints)
{
    Conversion result = convert(std::string("A\xE9\x80\xFF\0z", 6), 16);
    EXPECT_EQ(result.status, B_OK);
    EXPECT_EQ(result.taken, 6);
    EXPECT_EQ(result.output, std::string("A\xC3\xA9\xC2\x80\xC3\xBF\0z", 9));
}

TEST(ConvertToUtf8, StopsBeforeACharacterThatDoesNotFit)
{
    // "a" then two 2-byte characters into 4 bytes: the second would be cut.
    Conversion result = convert("a\xE9\xE9", 4);
    EXPECT_EQ(result.status, B_OK);
    EXPECT_EQ(result.taken, 2);
    EXPECT_EQ(result.output, "a\xC3\xA9");

    EXPECT_EQ(convert("\xE9", 1).output, "");
    EXPECT_EQ(convert("abc", 2).output, "ab");
}

TEST(ConvertToUtf8, RefusesOtherEncodings)
{
    Conversion result = convert("abc", 8, 1);
    EXPECT_LT(result.status, 0);
    EXPECT_EQ(result.taken, 0);
    EXPECT_EQ(result.output, "");
}
