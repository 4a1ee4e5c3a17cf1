// Writes the seed corpus of value_text_fuzz into the folder given: typed
// values of each kind the tool meets, and command-line texts.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/storage/attribute_layout.h"
#include "testing/raw_xattr.h"
#include "testing/seed_corpus.h"

int main(int argc, char** argv)
{
    int32_t year = 1999;
    const std::vector<std::string> seeds = {
        typedValue(B_STRING_TYPE, std::string("Mot\xc3\xb6rhead\0", 11)),
        typedValue(B_STRING_TYPE, std::string(100, 'c') + '\0'),
        typedValue(B_STRING_TYPE, "\x1b[31m\xc2\x9b\xff\t\n\\"),
        typedValue(B_MIME_STRING_TYPE, std::string("audio/x-mpeg\0", 13)),
        typedValue(B_INT32_TYPE, std::string(reinterpret_cast<const char*>(&year), 4)),
        typedValue(B_INT32_TYPE, "\x01\x02\x03"),
        typedValue(0x52415754, std::string(40, '\x7f')),
        "-2147483648",
        "2147483647",
        "audio/x-mpeg",
    };
    return writeSeedCorpus(argc, argv, seeds);
}
