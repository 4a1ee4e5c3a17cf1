// The JSON lines of list --json and query --json: their layout, the value
// of each kind, the escapes, and every byte value brought back whole by a
// JSON reader.
#include "stampel-attr/json_listing.h"

#include <cstring>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "testing/lossless_text.h"

namespace {

// The length comes from the string, so NUL bytes in `data` reach the value, provided the caller
// built the string with an explicit length.
named_attribute attribute(const std::string& name, type_code type, const std::string& data)
{
    return {name, {type, std::vector<uint8_t>(data.begin(), data.end())}};
}

std::string int32Bytes(int32_t value)
{
    // Copies the four bytes in the byte order of the machine.
    return std::string(reinterpret_cast<const char*>(&value), sizeof(value));
}

// Every byte value once, in order.
std::string everyByte()
{
    std::string bytes;
    // The counter is an int because an unsigned char would wrap from 255 to 0 and never end the
    // loop.
    for (int value = 0; value < 256; value++)
        bytes += static_cast<char>(value);
    return bytes;
}

}  // namespace

TEST(JsonListing, OneObjectPathThenAttributesInTheirOrder)
{
    // A file without attributes still gets its object, with an empty array.
    EXPECT_EQ(jsonListing("empty.mp3", {}), R"({"path":"empty.mp3","attributes":[]})");
    EXPECT_EQ(jsonListing("song.mp3", {attribute("Audio:Artist", B_STRING_TYPE, std::string("Band\0", 5)),
                                       attribute("Audio:Year", B_INT32_TYPE, int32Bytes(-1999))}),
              R"({"path":"song.mp3","attributes":[)"
              R"({"name":"Audio:Artist","type":"CSTR","value":"Band"},)"
              R"({"name":"Audio:Year","type":"LONG","value":-1999}]})");
}

TEST(JsonListing, ValuesByKind)
{
    const std::vector<std::pair<named_attribute, std::string>> cases = {
        {attribute("t", B_STRING_TYPE, std::string("two\0\0", 5)), R"("CSTR","value":"two\u0000")"},
        {attribute("t", B_STRING_TYPE, "no nul"), R"("CSTR","value":"no nul")"},
        {attribute("t", B_STRING_TYPE, ""), R"("CSTR","value":"")"},
        {attribute("t", B_MIME_STRING_TYPE, std::string("audio/x-mpeg\0", 13)),
         R"("MIMS","value":"audio/x-mpeg")"},
        {attribute("t", B_INT32_TYPE, int32Bytes(INT32_MIN)), R"("LONG","value":-2147483648)"},
        {attribute("t", B_INT32_TYPE, int32Bytes(INT32_MAX)), R"("LONG","value":2147483647)"},
        {attribute("t", B_INT32_TYPE, "\x01\x02\x03"), R"("LONG","value":"010203")"},
        {attribute("t", 0x52415754, std::string("\x00\x10\xff", 3)), R"("RAWT","value":"0010ff")"},
        {attribute("t", 0x00000001, ""), R"("0x00000001","value":"")"},
    };
    for (const auto& [given, shown] : cases) {
        EXPECT_EQ(jsonListing("f", {given}),
                  R"({"path":"f","attributes":[{"name":"t","type":)" + shown + "}]}");
    }
}

TEST(JsonListing, ControlsAreJsonEscapesBrokenBytesLosslessText)
{
    std::string line = jsonListing("a\x1b[2J\x7f\xc2\x9b\xc2\xa0\n\"\\\xff.mp3",
                                   {attribute("n\xe9", B_STRING_TYPE, "\xc0\xaf\t")});
    // Two layers of escaping meet here. The broken byte 0xff first becomes \xff as text, and JSON
    // then doubles its backslash; a backslash in the name is doubled by both and ends up as four.
    // The valid control U+009B needs just the JSON escape, and U+00A0 stays as its two bytes,
    // written outside the raw string because that would not read \xc2 as a byte.
    EXPECT_EQ(line, R"({"path":"a\u001b[2J\u007f\u009b)" "\xc2\xa0" R"(\n\"\\\\\\xff.mp3",)"
                    R"("attributes":[{"name":"n\\xe9","type":"CSTR","value":"\\xc0\\xaf\t"}]})");
    // The cast matters where char is signed: 0xc2 would be negative there and fail the comparison
    // with 0x20.
    for (char c : line)
        EXPECT_TRUE(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) << line;
}

TEST(JsonListing, EveryByteComesBackThroughAJsonReader)
{
    std::string bytes = everyByte();
    // In reverse order 0xc0 stands right before 0xbf, a lead byte followed by a continuation byte,
    // which ascending order never gives. The reversed text also ends in a NUL of its own, which
    // must survive when the terminator added below is dropped.
    std::string reversed(bytes.rbegin(), bytes.rend());
    std::string line = jsonListing(bytes, {attribute(bytes, B_STRING_TYPE, bytes + '\0'),
                                           attribute(reversed, B_MIME_STRING_TYPE, reversed + '\0')});
    // parse() throws on malformed JSON or UTF-8, so reaching the next line already shows that the
    // line is well formed.
    nlohmann::json parsed = nlohmann::json::parse(line);
    EXPECT_EQ(fromLosslessText(parsed["path"].get<std::string>()), bytes);
    ASSERT_EQ(parsed["attributes"].size(), 2u);
    for (const auto& [index, text] : {std::pair<int, std::string>{0, bytes}, {1, reversed}}) {
        const nlohmann::json& read = parsed["attributes"][index];
        EXPECT_EQ(fromLosslessText(read["name"].get<std::string>()), text);
        EXPECT_EQ(fromLosslessText(read["value"].get<std::string>()), text);
    }
}

TEST(JsonAttributeMap, PathThenNamesAsKeysValuesAsTheListingHasThem)
{
    EXPECT_EQ(jsonAttributeMap("empty.mp3", {}), R"({"path":"empty.mp3","attributes":{}})");
    EXPECT_EQ(jsonAttributeMap("a\x7f\n.mp3",
                               {attribute("Audio:Artist", B_STRING_TYPE, std::string("Band\0", 5)),
                                attribute("Audio:Year", B_INT32_TYPE, int32Bytes(-1999)),
                                attribute("n\xe9\"", 0x52415754, std::string("\x00\xff", 2)),
                                attribute("t\xc2\x85", B_STRING_TYPE, "\x1b\\")}),
              R"({"path":"a\u007f\n.mp3","attributes":{"Audio:Artist":"Band",)"
              R"("Audio:Year":-1999,"n\\xe9\"":"00ff","t\u0085":"\u001b\\\\"}})");
}
