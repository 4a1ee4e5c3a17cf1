// The ISO-8859-1 to UTF-8 converter and its capacity rule, and the UTF-16
// one with its rule for units that are no character.
#include "platform/support/utf8.h"

#include <string>

#include <gtest/gtest.h>

namespace {

// Tests convert_to_utf8 through a helper that supplies the buffer and gathers status, bytes taken
// and output into one result, and utf8FromUtf16 through tables of wide strings with their expected
// bytes.
struct Conversion {
    status_t status;
    int32_t taken;
    std::string output;
};

Conversion convert(const std::string& source, int32_t capacity, uint32_t encoding = 0)
{
    // The filler byte would show up in the output if the converter reported more bytes than it
    // wrote.
    std::string output(static_cast<size_t>(capacity), '\x7F');
    int32_t sourceLength = static_cast<int32_t>(source.size());
    // Both lengths go in as limits and come back as counts, so they need variables of their own.
    int32_t outputLength = capacity;
    int32_t state = 0;
    status_t status = convert_to_utf8(encoding, source.data(), &sourceLength, output.data(),
                                      &outputLength, &state);
    // The converter adds no terminator, so the reported count alone marks where the output ends.
    return {status, sourceLength, output.substr(0, static_cast<size_t>(outputLength))};
}

}  // namespace

TEST(ConvertToUtf8, MapsLatin1ToItsCodePoints)
{
    // The explicit length 6 keeps the zero byte and the "z" after it. Three bytes are below 0x80
    // and stay single, the other three become two each: 3 + 6 = 9.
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

    // The two-byte form of 0xE9 does not fit in one byte, so nothing is written rather than half a
    // character.
    EXPECT_EQ(convert("\xE9", 1).output, "");
    EXPECT_EQ(convert("abc", 2).output, "ab");
}

TEST(ConvertToUtf8, RefusesOtherEncodings)
{
    // Any encoding but B_ISO1_CONVERSION, which is 0, is refused with both counts set to 0.
    Conversion result = convert("abc", 8, 1);
    EXPECT_LT(result.status, 0);
    EXPECT_EQ(result.taken, 0);
    EXPECT_EQ(result.output, "");
}

TEST(Utf8FromUtf16, EncodesEveryLengthAndEachSurrogatePair)
{
    // The pair 0xD83C, 0xDFB5 gives 0x10000 + (0x3C << 10) + 0x3B5 = 0x1F3B5, which takes four
    // bytes.
    const struct {
        const char* what;
        std::wstring units;
        std::string utf8;
    } cases[] = {
        {"one byte", L"A", "A"},
        {"the last one-byte character", {0x7F}, "\x7F"},
        {"two bytes", {0xE9, 0x7FF}, "\xC3\xA9\xDF\xBF"},
        {"three bytes", {0x800, 0x20AC, 0xFFFF}, "\xE0\xA0\x80\xE2\x82\xAC\xEF\xBF\xBF"},
        {"a pair gives four bytes", {0xD83C, 0xDFB5}, "\xF0\x9F\x8E\xB5"},
        {"the highest pair", {0xDBFF, 0xDFFF}, "\xF4\x8F\xBF\xBF"},
        {"empty", L"", ""},
    };
    for (const auto& test : cases)
        EXPECT_EQ(utf8FromUtf16(test.units), test.utf8) << test.what;
}

TEST(Utf8FromUtf16, UnitsThatAreNoCharacterBecomeTheReplacementCharacter)
{
    const std::string replacement = "\xEF\xBF\xBD";
    // A bad unit is replaced alone and the next is read afresh: in 0xD800, 0xD800, 0xDC00 the
    // first becomes U+FFFD and the other two still pair up as U+10000.
    const struct {
        const char* what;
        std::wstring units;
        std::string utf8;
    } cases[] = {
        {"a high surrogate before a letter", {0xD800, L'B'}, replacement + "B"},
        {"a high surrogate at the end", {L'A', 0xDBFF}, "A" + replacement},
        {"a low surrogate alone", {0xDC00, L'B'}, replacement + "B"},
        {"a low surrogate before a high one", {0xDC00, 0xD800}, replacement + replacement},
        {"two high surrogates, then a low one", {0xD800, 0xD800, 0xDC00},
         replacement + "\xF0\x90\x80\x80"},
        {"a value beyond 16 bits", {0x1F3B5, L'B'}, replacement + "B"},
    };
    for (const auto& test : cases)
        EXPECT_EQ(utf8FromUtf16(test.units), test.utf8) << test.what;
}

TEST(Utf8FromUtf16, AZeroUnitEndsTheText)
{
    // The length of 5 puts the zero and "cd" into the input, so it is the converter that stops
    // there.
    EXPECT_EQ(utf8FromUtf16(std::wstring(L"ab\0cd", 5)), "ab");
    // A high surrogate before the zero is unpaired: the zero is no partner.
    EXPECT_EQ(utf8FromUtf16(std::wstring({0xD800, 0, 0xDC00})), "\xEF\xBF\xBD");
}
