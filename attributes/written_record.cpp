// The record's layout, little-endian whatever the host: the mark "stw1",
// the size (8 bytes) and modification time (8 bytes, signed) of the
// content, then one entry per tagged attribute in the writer's order: a
// kind byte and, for a value, its type code (4 bytes), its length (2
// bytes) and its data.
#include "attributes/written_record.h"

#include <array>
#include <cstring>
#include <string_view>

namespace {

constexpr char kMark[4] = {'s', 't', 'w', '1'};
// More than any attribute the tool writes holds (a text of
// kMaxAttributeTextBytes and its NUL); a longer one is damage.
constexpr size_t kMaxValueBytes = 1024;

void appendNumber(std::string* out, uint64_t number, size_t bytes)
{
    for (size_t i = 0; i < bytes; i++)
        out->push_back(static_cast<char>((number >> (8 * i)) & 0xff));
}

// Reads bytes in order from a buffer, never past its end: once a read
// would pass it, every read fails.
class RecordReader {
public:
    RecordReader(const uint8_t* data, size_t size)
        : fData(data), fSize(size)
    {
    }

    bool Number(size_t bytes, uint64_t* number)
    {
        if (fSize - fOffset < bytes)
            return false;
        *number = 0;
        for (size_t i = 0; i < bytes; i++)
            *number |= static_cast<uint64_t>(fData[fOffset + i]) << (8 * i);
        fOffset += bytes;
        return true;
    }

    bool Bytes(size_t count, std::string* out)
    {
        if (fSize - fOffset < count)
            return false;
        out->assign(reinterpret_cast<const char*>(fData + fOffset), count);
        fOffset += count;
        return true;
    }

    bool AtEnd() const { return fOffset == fSize; }

private:
    const uint8_t* fData;
    size_t fSize;
    size_t fOffset = 0;
};

bool parseEntry(RecordReader& reader, written_entry* entry)
{
    uint64_t kind = 0;
    if (!reader.Number(1, &kind) || kind > static_cast<uint64_t>(written_kind::kept))
        return false;
    entry->kind = static_cast<written_kind>(kind);
    if (entry->kind != written_kind::value)
        return true;
    uint64_t type = 0;
    uint64_t length = 0;
    if (!reader.Number(4, &type) || !reader.Number(2, &length) || length > kMaxValueBytes)
        return false;
    entry->value.type = static_cast<type_code>(type);
    return reader.Bytes(length, &entry->value.data);
}

}  // namespace

// The names with their lengths, so that a look-up compares lengths first:
// the writer asks once for every attribute it writes, and most names
// differ in length from most others.
constexpr auto kTaggedNameViews = [] {
    std::array<std::string_view, kTaggedAttributeCount> views{};
    for (size_t i = 0; i < kTaggedAttributeCount; i++)
        views[i] = kTaggedAttributeNames[i];
    return views;
}();

size_t taggedAttributeIndex(const char* name)
{
    std::string_view wanted(name);
    for (size_t i = 0; i < kTaggedAttributeCount; i++) {
        if (wanted == kTaggedNameViews[i])
            return i;
    }
    return kTaggedAttributeCount;
}

std::string encodeWrittenRecord(const written_record& record)
{
    std::string out(kMark, sizeof(kMark));
    appendNumber(&out, record.size, 8);
    appendNumber(&out, static_cast<uint64_t>(record.modifiedNanoseconds), 8);
    for (const written_entry& entry : record.entries) {
        // A value too long to read back is not recorded: it is unknown.
        bool recordable = entry.kind != written_kind::value
            || entry.value.data.size() <= kMaxValueBytes;
        written_kind kind = recordable ? entry.kind : written_kind::unknown;
        appendNumber(&out, static_cast<uint64_t>(kind), 1);
        if (kind != written_kind::value)
            continue;
        appendNumber(&out, entry.value.type, 4);
        appendNumber(&out, entry.value.data.size(), 2);
        out += entry.value.data;
    }
    return out;
}

std::optional<written_record> parseWrittenRecord(const uint8_t* data, size_t size)
{
    if (size < sizeof(kMark) || memcmp(data, kMark, sizeof(kMark)) != 0)
        return std::nullopt;
    RecordReader reader(data + sizeof(kMark), size - sizeof(kMark));
    written_record record;
    uint64_t modified = 0;
    if (!reader.Number(8, &record.size) || !reader.Number(8, &modified))
        return std::nullopt;
    record.modifiedNanoseconds = static_cast<int64_t>(modified);
    for (written_entry& entry : record.entries) {
        if (!parseEntry(reader, &entry))
            return std::nullopt;
    }
    if (!reader.AtEnd())
        return std::nullopt;
    return record;
}

std::optional<written_record> readWrittenRecord(const BNode& node)
{
    type_code type = 0;
    std::string data;
    if (node.ReadAttrValue(kWrittenRecordName, &type, &data) != B_OK
        || type != kWrittenRecordType)
        return std::nullopt;
    return parseWrittenRecord(reinterpret_cast<const uint8_t*>(data.data()), data.size());
}

status_t writeWrittenRecord(BNode* node, const written_record& record)
{
    std::string bytes = encodeWrittenRecord(record);
    ssize_t written = node->WriteAttr(kWrittenRecordName, kWrittenRecordType, 0, bytes.data(),
                                      bytes.size());
    return written < 0 ? static_cast<status_t>(written) : B_OK;
}
