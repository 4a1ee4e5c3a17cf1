// The pieces of query's output forms: the --format reader, the order of
// sort keys of every kind (playing times at their padding's edges),
// playlist titles.
#include "stampel-attr/query_output.h"

#include <algorithm>
#include <cstring>

#include <gtest/gtest.h>

namespace {

// A template as its pieces, one word each: [text] for a literal,
// <path>, <name>, {NAME} for an attribute.
std::string piecesOf(const std::string& format)
{
    std::vector<format_piece> pieces;
    std::string error;
    // EXPECT rather than ASSERT, because a gtest ASSERT returns without a value and cannot stand
    // in a function that returns one.
    EXPECT_TRUE(parseFormat(format, &pieces, &error)) << format << ": " << error;
    std::string shown;
    for (const format_piece& piece : pieces) {
        switch (piece.kind) {
            case format_piece_kind::literal:
                // The brackets make the piece boundaries visible: a literal split in two would
                // read "[a][b]" and fail the comparison.
                shown += "[" + piece.text + "]";
                break;
            case format_piece_kind::path:
                shown += "<path>";
                break;
            case format_piece_kind::file_name:
                shown += "<name>";
                break;
            case format_piece_kind::attribute:
                shown += "{" + piece.text + "}";
                break;
        }
    }
    return shown;
}

std::string formatError(const std::string& format)
{
    std::vector<format_piece> pieces;
    std::string error;
    EXPECT_FALSE(parseFormat(format, &pieces, &error)) << format;
    return error;
}

query::attribute_value text(const std::string& bytes)
{
    // The added NUL is the stored terminator, which sortKeyOf must leave out of the key.
    return {B_STRING_TYPE, bytes + std::string(1, '\0')};
}

query::attribute_value number(int32_t value)
{
    std::string data(sizeof(value), '\0');
    // Copies the value in the host's byte order.
    memcpy(data.data(), &value, sizeof(value));
    return {B_INT32_TYPE, data};
}

}  // namespace

TEST(ParseFormat, FieldsEscapesAndTextBecomeTheirPieces)
{
    // A doubled backslash here is one backslash in the template, so the reader gets the two bytes
    // of an escape, while the expected text holds the real tab and line feed.
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"plain", "[plain]"},
        {"%{Audio:Artist} - %{Audio:Title}", "{Audio:Artist}[ - ]{Audio:Title}"},
        {"%{path}%{name}", "<path><name>"},
        {"100%% \\t\\n\\\\", "[100% \t\n\\]"},
        // A field's name is taken whole, whatever its bytes.
        {"%{BEOS:TYPE}%{Custom:\xff x}", "{BEOS:TYPE}{Custom:\xff x}"},
        {"{}%{a:b}}", "[{}]{a:b}[}]"},
    };
    for (const auto& [format, pieces] : cases)
        EXPECT_EQ(piecesOf(format), pieces) << format;
}

TEST(ParseFormat, EveryOtherPercentOrBackslashIsAnErrorThatSaysSo)
{
    // The templates are std::string because one is built at run time: "Audio:" and 300 more bytes
    // make a name of 306, too long although its form is right. "\\0" is a backslash and the digit
    // zero, not a NUL.
    const std::pair<std::string, const char*> cases[] = {
        {"%", "a '%' must begin"},
        {"50% off", "a '%' must begin"},
        {"%s", "a '%' must begin"},
        {"%{Audio:Artist", "'%{' without its '}'"},
        {"%{}", "unknown '%{}'"},
        {"%{artist}", "unknown '%{artist}'"},
        {"%{:Artist}", "unknown '%{:Artist}'"},
        {"%{Audio:}", "unknown '%{Audio:}'"},
        {"%{Audio:" + std::string(300, 'x') + "}", "unknown '%{Audio:xxx"},
        {"%{\x1b[2J}", "unknown '%{\\x1b[2J}'"},
        {"\\q", "unknown escape '\\q'"},
        {"\\0", "unknown escape '\\0'"},
        {"end\\", "a '\\' at the end"},
    };
    for (const auto& [format, message] : cases) {
        std::string error = formatError(format);
        EXPECT_NE(error.find(message), std::string::npos) << format << ": " << error;
        // The message must never carry a raw escape byte, as the "%{\x1b[2J}" case would if the
        // name were quoted unescaped.
        EXPECT_EQ(error.find('\x1b'), std::string::npos) << error;
    }
}

// Values of every kind, in the order they must sort, equal ones together.
TEST(SortKeys, NumbersThenTimesThenTextsThenBytesThenMissing)
{
    // The times are 599, 599, 600, 3723 and 6000 seconds; by bytes "100:00" would come before
    // "1:02:03". The empty Audio:Length is no time and so opens the texts. An int32 type with only
    // two bytes of data ranks as bytes, not as a number.
    const std::vector<std::pair<const char*, std::optional<query::attribute_value>>> ordered = {
        {"Audio:Length", number(-3)},
        {"Audio:Year", number(5)},
        {"Audio:Year", number(1000)},
        {"Audio:Length", text(" 9:59")},
        {"Audio:Length", text("09:59")},
        {"Audio:Length", text("10:00")},
        {"Audio:Length", text("1:02:03")},
        {"Audio:Length", text("100:00")},
        {"Audio:Length", text("")},
        {"Audio:Title", text("10:00")},
        {"Audio:Title", text("Zebra")},
        {"Audio:Title", text("abba")},
        {"Audio:Title", text("\xc3\xa9t\xc3\xa9")},
        {"Audio:Title", text("\xe2\x82\xac")},
        {"Audio:Title", text("\xff")},
        {"Audio:Title", query::attribute_value{0x52415720, "\x01\x02"}},
        {"Audio:Title", query::attribute_value{B_INT32_TYPE, "ab"}},
        {"Audio:Title", std::nullopt},
    };
    // " 9:59" and "09:59" are one time: they tie.
    auto tied = [](size_t i) { return i == 3; };
    std::vector<sort_key> keys;
    // Bound by reference because the keys hold views into the values in `ordered`; a copy made for
    // each turn would be gone before the comparisons.
    for (const auto& [name, value] : ordered)
        keys.push_back(sortKeyOf(name, value));
    // Compares neighbours only, so a new value must go exactly where it sorts, and the index in
    // `tied` must move with any entry put before it.
    for (size_t i = 0; i + 1 < keys.size(); i++) {
        int forward = compareSortKeys(keys[i], keys[i + 1], false);
        int reverse = compareSortKeys(keys[i], keys[i + 1], true);
        // A tie has no direction, so the strict checks below do not apply to this pair.
        if (tied(i)) {
            EXPECT_EQ(forward, 0) << i;
            continue;
        }
        EXPECT_LT(forward, 0) << i;
        // Reversed, a missing value is still last.
        if (i + 2 == keys.size())
            EXPECT_LT(reverse, 0) << i;
        else
            EXPECT_GT(reverse, 0) << i;
        // Swapping the arguments must turn the sign around, as a sort relies on.
        EXPECT_GT(compareSortKeys(keys[i + 1], keys[i], false), 0) << i;
    }
    // Two files without the attribute tie even when reversed, which leaves them to the next key.
    EXPECT_EQ(compareSortKeys(keys.back(), keys.back(), true), 0);
}

TEST(PlaylistTitle, ArtistAndTitleOrWhatThereIs)
{
    using text_or_none = std::optional<std::string>;
    // Optional texts keep "no attribute" (nullopt) apart from "empty attribute"; both must give
    // the same result.
    struct title_case {
        text_or_none artist;
        text_or_none title;
        const char* shown;
    };
    const title_case cases[] = {
        {"Can", "Spoon", "Can - Spoon"},
        {std::nullopt, "Spoon", "Spoon"},
        {"", "Spoon", "Spoon"},
        {"Can", std::nullopt, "Can - song\\x01.mp3"},
        {std::nullopt, std::nullopt, "song\\x01.mp3"},
        {std::nullopt, "", "song\\x01.mp3"},
        // Nothing of a value may end the line or reach a terminal as it is.
        {"A\nB", "C\r\x1b\xff", "A\\nB - C\\r\\x1b\\xff"},
    };
    // The file name is the same throughout and holds the control byte 0x01, so the cases that fall
    // back on it also check that it is escaped.
    for (const title_case& c : cases)
        EXPECT_EQ(playlistTitle(c.artist, c.title, "song\x01.mp3"), c.shown);
}
