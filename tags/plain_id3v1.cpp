// The plain ID3v1 reader of --all-tags, after TagLib 1.13's ID3v1 tag: a
// field is ISO-8859-1 up to its first zero byte, stripped of white space
// at both ends, but for the comment of a trailer without a track
// (ID3v1.0), which is taken as it is.
#include "tags/plain_id3v1.h"

#include <algorithm>
#include <string>

#include "platform/support/utf8.h"

namespace {

// The white space that TagLib strips: not the vertical tab.
bool isStrippedSpace(uint8_t c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

struct field_span {
    const uint8_t* begin;
    const uint8_t* end;
};

field_span fieldSpan(const uint8_t* bytes, size_t size, bool stripped)
{
    field_span span = {bytes, std::find(bytes, bytes + size, 0)};
    while (stripped && span.begin < span.end && isStrippedSpace(*span.begin))
        span.begin++;
    while (stripped && span.end > span.begin && isStrippedSpace(span.end[-1]))
        span.end--;
    return span;
}

std::string fieldText(const uint8_t* bytes, size_t size, bool stripped = true)
{
    field_span span = fieldSpan(bytes, size, stripped);
    return utf8FromUtf16(std::wstring(span.begin, span.end));
}

bool isDigit(uint8_t c)
{
    return c >= '0' && c <= '9';
}

// The year as TagLib's String::toInt reads its stripped text: wcstol,
// which skips what the locale calls white space (a character no plain
// ASCII one here), takes a sign and the digits behind it.
std::optional<int32_t> yearOf(const uint8_t* bytes)
{
    field_span span = fieldSpan(bytes, kID3v1YearWidth, true);
    if (span.begin == span.end)
        return 0;
    const uint8_t* at = span.begin;
    bool negative = *at == '-';
    if (*at == '-' || *at == '+')
        at++;
    else if (!isDigit(*at))
        return *at > ' ' && *at < 0x7F ? std::optional<int32_t>(0) : std::nullopt;
    int32_t value = 0;
    for (; at < span.end && isDigit(*at); at++)
        value = value * 10 + (*at - '0');
    return negative ? -value : value;
}

}  // namespace

std::optional<tag_values> plainID3v1Values(const uint8_t* trailer)
{
    std::optional<int32_t> year = yearOf(trailer + kID3v1YearOffset);
    if (!year)
        return std::nullopt;
    id3v1_fields fields;
    fields.title = fieldText(trailer + kID3v1TitleOffset, kID3v1TextWidth);
    fields.artist = fieldText(trailer + kID3v1ArtistOffset, kID3v1TextWidth);
    fields.album = fieldText(trailer + kID3v1AlbumOffset, kID3v1TextWidth);
    fields.year = *year;
    // An ID3v1.1 comment is the bytes before its zero mark, the track
    // behind it. TagLib takes no track 0: a zero there ends a 30-byte
    // comment.
    const uint8_t* comment = trailer + kID3v1CommentOffset;
    if (comment[kID3v1TrackMarkIndex] == 0 && comment[kID3v1TrackIndex] != 0) {
        fields.comment = fieldText(comment, kID3v1TrackMarkIndex);
        fields.track = comment[kID3v1TrackIndex];
    } else {
        fields.comment = fieldText(comment, kID3v1TextWidth, false);
    }
    fields.genre = trailer[kID3v1GenreOffset];
    return id3v1ValuesOf(fields);
}
