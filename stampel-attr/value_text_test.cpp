// How stampel-attr shows values and reads numbers: escapes, types,
// cutting and int32 parsing.
#include "stampel-attr/value_text.h"

#include <cstring>

#include <gtest/gtest.h>

#include "testing/lossless_text.h"

namespace {

// Takes pointer and size rather than a C string, so that a case can hold a NUL byte in its middle.
std::string escape(const std::string& text)
{
    return escapeText(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

std::string lossless(const std::string& text)
{
    return losslessText(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

// The data are an attribute's raw bytes, with a terminating NUL only where the case adds one.
// Cutting is on by default, so a case that wants a long value whole must pass false.
std::string format(type_code type, const std::string& data, bool cut = true)
{
    return formatValue(type, reinterpret_cast<const uint8_t*>(data.data()), data.size(), cut);
}

// Copies the value in the byte order of the machine that runs the test, so the expected decimals
// hold only if formatValue reads the four bytes in that same order.
std::string int32Bytes(int32_t value)
{
    return std::string(reinterpret_cast<const char*>(&value), sizeof(value));
}

}  // namespace

TEST(TypeCodeText, PrintableCodesAreTheirCharactersOthersHex)
{
    // A code shows as characters when all four bytes are printable ASCII, high byte first. A space
    // (0x20) counts as printable, while a single 00 or 7F byte turns the whole code into hex. C3
    // A9 would be a valid UTF-8 character, but 0xC3A94142 is still hex: the bytes are judged one
    // by one.
    const std::vector<std::pair<type_code, std::string>> cases = {
        {B_STRING_TYPE, "CSTR"},
        {B_INT32_TYPE, "LONG"},
        {B_MIME_STRING_TYPE, "MIMS"},
        {0x20202020, "    "},
        {0x00000001, "0x00000001"},
        {0x4C4F4E00, "0x4c4f4e00"},
        {0x7F41424A, "0x7f41424a"},
        {0xC3A94142, "0xc3a94142"},
        {0xFFFFFFFF, "0xffffffff"},
    };
    for (const auto& [type, text] : cases)
        EXPECT_EQ(typeCodeText(type), text) << std::hex << type;
}

TEST(EscapeText, ValidUtf8StaysWhatATerminalMightActOnIsEscaped)
{
    // Text with a NUL needs its length given (nul\0byte is eight bytes), because a std::string
    // made from a bare literal ends at the first NUL. Two literals are split because a hex escape
    // swallows every hex digit after it: unsplit, \x9b31 would be read as one number.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Plain Song", "Plain Song"},
        {"", ""},
        {"Mot\xc3\xb6rhead \xe2\x80\x93 \xf0\x9f\x8e\xb5", "Mot\xc3\xb6rhead \xe2\x80\x93 \xf0\x9f\x8e\xb5"},
        {"back\\slash", "back\\\\slash"},
        {"a\tb\nc\rd", "a\\tb\\nc\\rd"},
        {"\x1b[31mred\x1b]0;title\x07", "\\x1b[31mred\\x1b]0;title\\x07"},
        {std::string("nul\0byte", 8), "nul\\x00byte"},
        {"del\x7f", "del\\x7f"},
        // C1 controls in UTF-8: U+009B is a CSI to some terminals.
        {"\xc2\x9b" "31m", "\\xc2\\x9b31m"},
        {"\xc2\xa0", "\xc2\xa0"},
        // Bytes outside valid UTF-8, one escape each.
        {"\xe9t\xe9", "\\xe9t\\xe9"},
        {"\x80", "\\x80"},
        {"\xc0\xaf", "\\xc0\\xaf"},                  // overlong '/'
        {"\xed\xa0\x80", "\\xed\\xa0\\x80"},         // surrogate
        {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},  // above U+10FFFF
        {"\xf8\x88\x80\x80\x80", "\\xf8\\x88\\x80\\x80\\x80"},
        {"cut \xe2\x80", "cut \\xe2\\x80"},         // sequence cut by the end
        {"\xe2\x80" "A", "\\xe2\\x80A"},
    };
    for (const auto& [text, shown] : cases)
        EXPECT_EQ(escape(text), shown) << text;
}

TEST(LosslessText, ValidUtf8StaysButBackslashesBrokenBytesAreEscaped)
{
    // A backslash has to be doubled here, or the four characters \x41 in a text could not be told
    // from the escape of a broken byte when fromLosslessText reads them back.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Plain Song", "Plain Song"},
        {"", ""},
        {"Mot\xc3\xb6rhead \xf0\x9f\x8e\xb5", "Mot\xc3\xb6rhead \xf0\x9f\x8e\xb5"},
        {"back\\slash \\x41", "back\\\\slash \\\\x41"},
        // Controls are valid UTF-8: the JSON writer escapes them.
        {std::string("a\tb\n\x1b\0\x7f\xc2\x9b", 9), std::string("a\tb\n\x1b\0\x7f\xc2\x9b", 9)},
        {"\xe9t\xe9", "\\xe9t\\xe9"},
        {"\xc0\xaf", "\\xc0\\xaf"},
        {"\xed\xa0\x80", "\\xed\\xa0\\x80"},
        {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
        {"cut \xe2\x80", "cut \\xe2\\x80"},
    };
    for (const auto& [text, shown] : cases)
        EXPECT_EQ(lossless(text), shown) << text;
}

TEST(LosslessText, EveryByteValueComesBackWhole)
{
    // Each byte alone, between ASCII, after a lead byte and before a
    // continuation byte, so that it is met valid and broken.
    std::vector<std::string> texts;
    // The counter is an int because an eight-bit one would wrap before reaching 256 and the loop
    // would not end.
    for (int value = 0; value < 256; value++) {
        char byte = static_cast<char>(value);
        texts.push_back(std::string(1, byte));
        // The tail looks like an escape but is plain text: it must come back as four characters,
        // not as the letter A. When the byte is itself a backslash, two stand in a row before x41.
        texts.push_back(std::string("a") + byte + "\\x41");
        texts.push_back(std::string("\xc3") + byte);
        texts.push_back(std::string(1, byte) + "\xa9");
        // A third byte from 0x80 to 0xbf completes a three-byte character; with others the two
        // bytes before it are left broken.
        texts.push_back(std::string("\xe2\x82") + byte);
    }
    for (const std::string& text : texts) {
        std::optional<std::string> back = fromLosslessText(lossless(text));
        // Must be an ASSERT, as the next line dereferences the optional.
        ASSERT_TRUE(back.has_value()) << lossless(text);
        EXPECT_EQ(*back, text) << lossless(text);
    }
}

TEST(FormatValue, TextsLoseTheirTerminatingNulOnly)
{
    EXPECT_EQ(format(B_STRING_TYPE, std::string("Song\0", 5)), "Song");
    EXPECT_EQ(format(B_MIME_STRING_TYPE, std::string("audio/x-mpeg\0", 13)), "audio/x-mpeg");
    EXPECT_EQ(format(B_STRING_TYPE, "no terminator"), "no terminator");
    // Exactly one NUL at the end is dropped: of the five bytes, the last goes and the fourth is
    // shown as an escape.
    EXPECT_EQ(format(B_STRING_TYPE, std::string("two\0\0", 5)), "two\\x00");
    EXPECT_EQ(format(B_STRING_TYPE, std::string("a\0b\0", 4)), "a\\x00b");
    EXPECT_EQ(format(B_STRING_TYPE, std::string("\0", 1)), "");
    EXPECT_EQ(format(B_STRING_TYPE, ""), "");
    EXPECT_EQ(format(B_STRING_TYPE, std::string("\x1b[2J\0", 5)), "\\x1b[2J");
}

TEST(FormatValue, Int32IsSignedDecimalWhenFourBytesElseHex)
{
    EXPECT_EQ(format(B_INT32_TYPE, int32Bytes(1999)), "1999");
    EXPECT_EQ(format(B_INT32_TYPE, int32Bytes(0)), "0");
    EXPECT_EQ(format(B_INT32_TYPE, int32Bytes(-1)), "-1");
    EXPECT_EQ(format(B_INT32_TYPE, int32Bytes(INT32_MIN)), "-2147483648");
    EXPECT_EQ(format(B_INT32_TYPE, int32Bytes(INT32_MAX)), "2147483647");
    // Three or five bytes are no int32, so they fall back to hex instead of being padded or cut to
    // four.
    EXPECT_EQ(format(B_INT32_TYPE, "\x01\x02\x03"), "010203");
    EXPECT_EQ(format(B_INT32_TYPE, "\x01\x02\x03\x04\x05"), "0102030405");
    EXPECT_EQ(format(B_INT32_TYPE, ""), "");
}

TEST(FormatValue, OtherTypesAreHex)
{
    EXPECT_EQ(format(0x52415754, std::string("\x00\xff\x10\xab", 4)), "00ff10ab");
    EXPECT_EQ(format(0x00000001, "Song"), "536f6e67");
    EXPECT_EQ(format(0x00000001, ""), "");
}

TEST(FormatValue, LongValuesAreCutOnlyWhenAsked)
{
    std::string limit(kShortTextLength, 'a');
    // The NUL goes before the length is measured: kShortTextLength + 1 bytes are stored, yet the
    // text fits and gets no dots.
    EXPECT_EQ(format(B_STRING_TYPE, limit + '\0'), limit);
    EXPECT_EQ(format(B_STRING_TYPE, limit + "b" + '\0'), limit + "...");
    EXPECT_EQ(format(B_STRING_TYPE, limit + "b" + '\0', false), limit + "b");

    // The hex limit counts bytes of the value, so the longest uncut text has twice as many digits.
    std::string bytes(kShortHexLength, '\x5a');
    std::string hex(2 * kShortHexLength, '5');
    for (size_t i = 1; i < hex.size(); i += 2)
        hex[i] = 'a';
    EXPECT_EQ(format(0x00000001, bytes), hex);
    EXPECT_EQ(format(0x00000001, bytes + '\x01'), hex + "...");
    EXPECT_EQ(format(0x00000001, bytes + '\x01', false), hex + "01");
}

TEST(FormatValue, CutKeepsCharactersAndEscapesWhole)
{
    // A two-byte character straddling the limit goes whole, not halved.
    std::string text = std::string(kShortTextLength - 1, 'a') + "\xc3\xa9" + "tail";
    EXPECT_EQ(format(B_STRING_TYPE, text), std::string(kShortTextLength - 1, 'a') + "...");
    // Escaping happens after the cut, so an escape is never cut either.
    std::string controls(kShortTextLength + 1, '\x01');
    std::string shown;
    for (size_t i = 0; i < kShortTextLength; i++)
        shown += "\\x01";
    EXPECT_EQ(format(B_STRING_TYPE, controls), shown + "...");
    // A stray byte at the limit counts as one character.
    std::string stray = std::string(kShortTextLength - 1, 'a') + "\xff" + "b";
    // The stray byte is the last that fits, so it is shown in full and the dots stand for the b
    // alone.
    EXPECT_EQ(format(B_STRING_TYPE, stray), std::string(kShortTextLength - 1, 'a') + "\\xff...");
}

TEST(ParseInt32, AcceptsDecimalInRangeOnly)
{
    const std::vector<std::pair<std::string, int32_t>> good = {
        {"0", 0}, {"-0", 0}, {"1999", 1999}, {"-5", -5}, {"007", 7},
        {"2147483647", INT32_MAX}, {"-2147483648", INT32_MIN},
    };
    for (const auto& [text, expected] : good) {
        // Starts at a number that no case expects, so a parse that returned true without storing a
        // result would fail.
        int32_t value = 42;
        EXPECT_TRUE(parseInt32(text, &value)) << text;
        EXPECT_EQ(value, expected) << text;
    }
    // The range ends one past each int32 limit, and the twenty-digit number overflows 64 bits as
    // well. The NUL after the 5 must be refused too, so the whole length counts, not the part up
    // to a NUL.
    const std::vector<std::string> bad = {
        "", "-", "+5", " 5", "5 ", "5x", "0x10", "1e3", "1.0", "2147483648",
        "-2147483649", "99999999999999999999", "--5", std::string("5\0", 2), "\xd9\xa3",
    };
    for (const std::string& text : bad) {
        int32_t value = 42;
        EXPECT_FALSE(parseInt32(text, &value)) << text;
        // A refused text leaves the caller's value as it was.
        EXPECT_EQ(value, 42) << text;
    }
}
