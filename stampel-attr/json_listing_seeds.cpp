// Writes the seed corpus of json_listing_fuzz into the folder given: a type
// code, then path, name and value separated by NUL bytes.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/storage/attribute_layout.h"

namespace {

std::string seed(type_code type, const std::string& path, const std::string& name,
                 const std::string& value)
{
    std::string bytes(sizeof(type), '\0');
    memcpy(bytes.data(), &type, sizeof(type));
    return bytes + path + '\0' + name + '\0' + value;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    int32_t year = 1999;
    const std::vector<std::string> seeds = {
        seed(B_STRING_TYPE, "Band - Song.mp3", "Audio:Title", std::string("Song\0", 5)),
        seed(B_MIME_STRING_TYPE, "song.mp3", "BEOS:TYPE", std::string("audio/x-mpeg\0", 13)),
        seed(B_INT32_TYPE, "song.mp3", "Audio:Year",
             std::string(reinterpret_cast<const char*>(&year), sizeof(year))),
        seed(B_STRING_TYPE, "evil\x1b[2J\xff.mp3", "n\\x41\xc2\x9b", "\xc0\xaf\x7f\xe2\x82"),
        seed(0x52415754, "dir/\xe9.mp3", "raw", std::string("\x00\x10\xff", 3)),
    };
    for (size_t i = 0; i < seeds.size(); i++) {
        std::ofstream out(std::string(argv[1]) + "/seed" + std::to_string(i), std::ios::binary);
        out << seeds[i];
        if (!out) {
            fprintf(stderr, "%s: cannot write seeds into %s\n", argv[0], argv[1]);
            return 1;
        }
    }
    return 0;
}
