// Writes the seed corpus of the record parser's fuzz target into the
// folder given: records of each kind of entry, empty and full.
#include <string>
#include <vector>

#include "attributes/written_record.h"
#include "testing/seed_corpus.h"

int main(int argc, char** argv)
{
    written_record empty;
    written_record full;
    full.size = 123456;
    full.modifiedNanoseconds = 1700000000123456789;
    for (size_t i = 0; i < kTaggedAttributeCount; i++) {
        full.entries[i].kind = static_cast<written_kind>(i % 4);
        if (full.entries[i].kind == written_kind::value)
            full.entries[i].value = {B_STRING_TYPE, std::string("a value") + '\0'};
    }
    return writeSeedCorpus(argc, argv, {encodeWrittenRecord(empty), encodeWrittenRecord(full)});
}
