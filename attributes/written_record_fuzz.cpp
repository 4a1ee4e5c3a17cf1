// Fuzzes the parser of the record of what the tool wrote: any bytes an
// attribute may hold. What parses must encode back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "attributes/written_record.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::optional<written_record> record = parseWrittenRecord(data, size);
    if (record) {
        std::string bytes = encodeWrittenRecord(*record);
        if (bytes.size() != size || memcmp(bytes.data(), data, size) != 0)
            abort();
    }
    return 0;
}
