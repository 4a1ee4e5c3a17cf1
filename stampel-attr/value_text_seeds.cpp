// Writes the seed corpus of value_text_fuzz into the folder given: typed
// values of each kind the tool meets, and command-line texts.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/storage/attribute_layout.h"

namespace {

std::string typed(type_code type, const std::string& data)
{
    std::string value(sizeof(type), '\0');
    memcpy(value.data(), &type, sizeof(type));
    return value + data;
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
        typed(B_STRING_TYPE, std::string("Mot\xc3\xb6rhead\0", 11)),
        typed(B_STRING_TYPE, std::string(100, 'c') + '\0'),
        typed(B_STRING_TYPE, "\x1b[31m\xc2\x9b\xff\t\n\\"),
        typed(B_MIME_STRING_TYPE, std::string("audio/x-mpeg\0", 13)),
        typed(B_INT32_TYPE, std::string(reinterpret_cast<const char*>(&year), 4)),
        typed(B_INT32_TYPE, "\x01\x02\x03"),
        typed(0x52415754, std::string(40, '\x7f')),
        "-2147483648",
        "2147483647",
        "audio/x-mpeg",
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
