// Trimming and conversion of tag texts.
#include "tags/text.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace {

std::string trimmed(std::string text)
{
    trimString(text.data());
    return text.c_str();
}

struct Converted {
    bool present;
    std::string text;
};

Converted converted(const std::string& text, bool isUnicode = false)
{
    std::optional<std::string> result = convertToUTF8(text.c_str(), isUnicode);
    return {result.has_value(), result.value_or("")};
}

// Every character whole: a lead byte followed by as many continuation
// bytes as it announces.
bool isValidUtf8(const std::string& text)
{
    for (size_t i = 0; i < text.size();) {
        unsigned char lead = static_cast<unsigned char>(text[i]);
        size_t length = lead < 0x80 ? 1
            : (lead & 0xE0) == 0xC0 ? 2
            : (lead & 0xF0) == 0xE0 ? 3
            : (lead & 0xF8) == 0xF0 ? 4
            : 0;
        if (length == 0 || i + length > text.size())
            return false;
        for (size_t k = 1; k < length; k++) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
                return false;
        }
        i += length;
    }
    return true;
}

}  // namespace

TEST(TrimString, RemovesOnlyTrailingCLocaleWhiteSpace)
{
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"   ", ""},
        {"\t\n", ""},
        {"  word  ", "  word"},
        {"word\r\n", "word"},
        {"two  words", "two  words"},
        {"word\v\f", "word"},
        {"word\xA0", "word\xA0"},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(trimmed(text), expected) << '"' << text << '"';
}

TEST(ConvertToUTF8, ConvertsLatin1IntoANewText)
{
    EXPECT_EQ(converted("\xE9").text, "\xC3\xA9");
    EXPECT_EQ(converted("Caf\xE9 au lait").text, "Caf\xC3\xA9 au lait");
    EXPECT_EQ(converted("plain ascii").text, "plain ascii");

    // The text is the record's own: changing the source later leaves it.
    std::string source = "same";
    std::optional<std::string> copy = convertToUTF8(source.c_str(), false);
    source[0] = 'l';
    EXPECT_EQ(copy, "same");
}

TEST(ConvertToUTF8, EmptyAndUnicodeTextsGiveNoText)
{
    EXPECT_FALSE(converted("").present);
    EXPECT_FALSE(converted("text", true).present);
    EXPECT_FALSE(converted("", true).present);

    std::string whiteSpace = " \t ";
    trimString(whiteSpace.data());
    EXPECT_FALSE(converted(whiteSpace.c_str()).present);
}

TEST(ConvertToUTF8, LongTextsAreCutOnACharacterBoundary)
{
    // 400 bytes in UTF-8: cut to 127 whole characters, 254 bytes.
    Converted accented = converted(std::string(200, '\xE9'));
    EXPECT_EQ(accented.text.size(), 254u);
    EXPECT_TRUE(isValidUtf8(accented.text));

    EXPECT_EQ(converted(std::string(300, 'a')).text, std::string(255, 'a'));
    EXPECT_EQ(converted(std::string(254, 'a')).text, std::string(254, 'a'));
    // One ASCII byte first shifts the cut: 255 bytes, the last one whole.
    Converted shifted = converted("a" + std::string(200, '\xE9'));
    EXPECT_EQ(shifted.text.size(), 255u);
    EXPECT_TRUE(isValidUtf8(shifted.text));
}

// ASCII converts to itself up to the limit, and a Latin-1 byte anywhere
// in a text converts the whole of it, cut as before.
TEST(ConvertToUTF8, AsciiTextsAreTheirOwnConversionUpToTheLimit)
{
    const std::pair<std::string, std::string> cases[] = {
        {std::string(255, 'a'), std::string(255, 'a')},
        {std::string(256, 'a'), std::string(255, 'a')},
        {"\x01\x1F\x7F", "\x01\x1F\x7F"},
        {std::string(254, 'a') + "\xE9", std::string(254, 'a')},
        {std::string(253, 'a') + "\xE9", std::string(253, 'a') + "\xC3\xA9"},
        {std::string(300, 'a') + "\xE9", std::string(255, 'a')},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(converted(text).text, expected) << text.size();
}
