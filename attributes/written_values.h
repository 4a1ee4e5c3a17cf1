// The attribute values that the writer gives one record, as bytes: what
// writeAudioAttributes writes on a file that has none of the attributes,
// and what those who compare a file's values with what the tool would
// write (stampel-attr sync and why) compare with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "attributes/write_options.h"
#include "attributes/written_record.h"
#include "platform/support/constants.h"
#include "tags/audio_attrs.h"
#include "tags/value_sources.h"

// One attribute as writeAudioAttributes writes it, and the source of its
// value (empty where no source gave it: a year of 0 for unknown). The
// bytes are held as typed_value holds them; most values (numbers, short
// texts) then need no allocation of their own.
struct written_value {
    std::string name;
    type_code type = 0;
    std::string data;
    std::string source;
};

// One attribute of a written_list: its place in kTaggedAttributeNames, its
// type and its bytes, which the list or its record holds.
struct written_bytes {
    size_t index = 0;
    type_code type = 0;
    const char* data = nullptr;
    size_t size = 0;
};

// The attributes that writeAudioAttributes writes from a record on a file
// that has none of them, in its order, their bytes in place: the texts in
// the record, which must outlive the list, the numbers and the formatted
// texts in the list itself. What the writer writes for every file, with no
// allocation. Not copied: its values point into it.
class written_list {
public:
    // The values of `attrs` as `options` say.
    written_list(const audio_attrs& attrs, const write_options& options);
    written_list(const written_list&) = delete;
    written_list& operator=(const written_list&) = delete;

    const written_bytes* begin() const { return fValues; }
    const written_bytes* end() const { return fValues + fCount; }

private:
    void AddText(size_t index, const char* text, size_t length);
    void AddText(size_t index, const std::optional<std::string>& text);
    void AddInt32(size_t index, const int32_t* number);

    written_bytes fValues[kTaggedAttributeCount];
    size_t fCount = 0;
    int32_t fYear;
    int32_t fTrack;
    char fBitrate[64];
    char fLength[64];
    char fFramerate[64];
};

// The attributes that writeAudioAttributes writes from `attrs` as
// `options` say on a file that has none of them, in its order, each with
// its source from `sources`.
std::vector<written_value> writtenValues(const audio_attrs& attrs, const write_options& options,
                                         const value_sources& sources);
