// Writes the seed corpus of json_listing_fuzz into the folder given: a type
// code, then path, name and value separated by NUL bytes.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/storage/attribute_layout.h"
#include "testing/raw_xattr.h"
#include "testing/seed_corpus.h"

namespace {

std::string seed(type_code type, const std::string& path, const std::string& name,
                 const std::string& value)
{
    // The separators are added as char, since appending the literal "\0" would add nothing. The
    // value comes last and so may hold NUL bytes of its own.
    return typedValue(type, path + '\0' + name + '\0' + value);
}

std::vector<std::pair<std::string, std::string>> seeds()
{
    int32_t year = 1999;
    // Strings with a NUL inside or at the end are built with an explicit length, as a plain
    // literal would stop at the first NUL. The name in "hostile" spells out a backslash, x41, so
    // that text which already looks like an escape is covered too.
    return {
        {"text", seed(B_STRING_TYPE, "Band - Song.mp3", "Audio:Title", std::string("Song\0", 5))},
        {"type", seed(B_MIME_STRING_TYPE, "song.mp3", "BEOS:TYPE",
                      std::string("audio/x-mpeg\0", 13))},
        {"int32", seed(B_INT32_TYPE, "song.mp3", "Audio:Year",
                       std::string(reinterpret_cast<const char*>(&year), sizeof(year)))},
        {"hostile", seed(B_STRING_TYPE, "evil\x1b[2J\xff.mp3", "n\\x41\xc2\x9b",
                         "\xc0\xaf\x7f\xe2\x82")},
        {"raw", seed(0x52415754, "dir/\xe9.mp3", "raw", std::string("\x00\x10\xff", 3))},
    };
}

}  // namespace

int main(int argc, char** argv)
{
    return writeSeedCorpus(argc, argv, seeds());
}
