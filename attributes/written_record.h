// The record of what the tool wrote on a file: one attribute beside the
// Audio: ones, in the same layout, so that a copy that keeps attributes
// (cp -a, rsync -X) keeps it too. It says, for each attribute the tool
// tags, what it last wrote there, and the size and modification time of
// the file's content when that was decided. Its bytes are untrusted
// input, as every attribute's are: a damaged record counts as none.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/storage/node.h"
#include "platform/support/constants.h"

// The attribute that holds the record; outside the Audio: names, so that
// no index or query sees it.
constexpr const char* kWrittenRecordName = "stampel:written";
// Its type code, 'RAWT': bytes of the tool's own layout.
constexpr type_code kWrittenRecordType = 0x52415754;

// The attributes the tool tags, in the writer's order; a record's
// entries follow it.
constexpr size_t kTaggedAttributeCount = 10;
constexpr const char* kTaggedAttributeNames[kTaggedAttributeCount] = {
    "Audio:Artist",  "Audio:Title", "Audio:Album",   "Audio:Year",   "Audio:Comment",
    "Audio:Genre",   "Audio:Track", "Audio:Bitrate", "Audio:Length", "Audio:Framerate",
};

// The place of `name` in kTaggedAttributeNames, or kTaggedAttributeCount.
size_t taggedAttributeIndex(const char* name);

// One typed attribute value: its type code and data bytes.
struct typed_value {
    type_code type = 0;
    std::string data;

    bool operator==(const typed_value& other) const
    {
        return type == other.type && data == other.data;
    }
};

// What the record says of one attribute when it was last decided.
enum class written_kind : uint8_t {
    unknown = 0,  // nothing: the tool never decided this attribute
    value = 1,    // the tool wrote `value` (or found it there as its own)
    none = 2,     // the file's tags gave nothing, and nothing was written
    kept = 3,     // a value set by someone else was there, and was kept
};

struct written_entry {
    written_kind kind = written_kind::unknown;
    typed_value value;  // for written_kind::value only
};

struct written_record {
    uint64_t size = 0;               // of the file's content when decided
    int64_t modifiedNanoseconds = 0; // its modification time then, since the epoch
    std::array<written_entry, kTaggedAttributeCount> entries;
};

// The record's bytes, as encodeWrittenRecord makes them.
std::string encodeWrittenRecord(const written_record& record);

// Parses the `size` bytes at `data`; nullopt when they are not one whole
// record (wrong mark, cut short, an unknown kind, a value longer than an
// attribute may be, bytes left over). Reads only within them.
std::optional<written_record> parseWrittenRecord(const uint8_t* data, size_t size);

// The record on `node`; nullopt when it has none, it cannot be read or
// it is damaged.
std::optional<written_record> readWrittenRecord(const BNode& node);

// Writes `record` on `node`; B_OK or why not.
status_t writeWrittenRecord(BNode* node, const written_record& record);
