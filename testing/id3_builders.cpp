// ID3 tags built byte by byte, so that every fixture says in code what it
// holds.
#include "testing/id3_builders.h"

#include <initializer_list>

namespace {

std::string bigEndian(uint32_t value, size_t count)
{
    std::string bytes(count, '\0');
    for (size_t i = 0; i < count; i++)
        bytes[count - 1 - i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    return bytes;
}

std::string fixedWidth(const std::string& text, size_t width, char fill)
{
    std::string field = text.substr(0, width);
    field.resize(width, fill);
    return field;
}

}  // namespace

std::string textBody(const std::string& text, uint8_t encoding)
{
    return std::string(1, static_cast<char>(encoding)) + text;
}

std::string id3v2FrameHeader(uint8_t major, const std::string& id, uint32_t bodySize)
{
    if (major <= 2)
        return id + bigEndian(bodySize, 3);
    return id + bigEndian(bodySize, 4) + std::string(2, '\0');
}

std::string id3v2Frame(uint8_t major, const std::string& id, const std::string& body)
{
    return id3v2FrameHeader(major, id, static_cast<uint32_t>(body.size())) + body;
}

std::string id3v2Header(uint8_t major, uint32_t size, uint8_t revision)
{
    std::string header = "ID3";
    header += static_cast<char>(major);
    header += static_cast<char>(revision);
    header += '\0';
    for (int shift : {21, 14, 7, 0})
        header += static_cast<char>((size >> shift) & 0x7F);
    return header;
}

std::string id3v2HeaderWithSizeBytes(uint8_t major, const std::array<uint8_t, 4>& sizeBytes)
{
    std::string header = id3v2Header(major, 0);
    for (size_t i = 0; i < 4; i++)
        header[6 + i] = static_cast<char>(sizeBytes[i]);
    return header;
}

std::string id3v2Tag(uint8_t major, const std::string& frames, size_t padding)
{
    return id3v2Header(major, static_cast<uint32_t>(frames.size() + padding)) + frames
        + std::string(padding, '\0');
}

std::string id3v1Trailer(const ID3v1Fields& fields)
{
    std::string trailer = "TAG";
    trailer += fixedWidth(fields.title, 30, fields.fill);
    trailer += fixedWidth(fields.artist, 30, fields.fill);
    trailer += fixedWidth(fields.album, 30, fields.fill);
    trailer += fixedWidth(fields.year, 4, fields.fill);
    if (fields.track < 0) {
        trailer += fixedWidth(fields.comment, 30, fields.fill);
    } else {
        trailer += fixedWidth(fields.comment, 28, fields.fill);
        trailer += '\0';
        trailer += static_cast<char>(fields.track);
    }
    trailer += static_cast<char>(fields.genre);
    return trailer;
}
