// APEv2 tags built byte by byte: a 32-byte header, the items (value size,
// item flags, key, zero byte, value), and a 32-byte footer that counts the
// items and the bytes behind the header.
#include "testing/ape_builders.h"

#include <cstdint>

namespace {

std::string littleEndian32(uint32_t value)
{
    std::string bytes;
    for (int i = 0; i < 4; i++)
        bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
    return bytes;
}

constexpr uint32_t kHasHeader = 1u << 31;
constexpr uint32_t kIsHeader = 1u << 29;

std::string block(uint32_t tagSize, uint32_t itemCount, bool isHeader)
{
    return "APETAGEX" + littleEndian32(2000) + littleEndian32(tagSize)
        + littleEndian32(itemCount) + littleEndian32(kHasHeader | (isHeader ? kIsHeader : 0))
        + std::string(8, '\0');
}

}  // namespace

std::string apev2Tag(const std::vector<std::pair<std::string, std::string>>& items)
{
    std::string body;
    for (const auto& [key, value] : items)
        body += littleEndian32(static_cast<uint32_t>(value.size())) + littleEndian32(0) + key
            + '\0' + value;
    uint32_t tagSize = static_cast<uint32_t>(body.size() + 32);
    uint32_t count = static_cast<uint32_t>(items.size());
    return block(tagSize, count, true) + body + block(tagSize, count, false);
}
