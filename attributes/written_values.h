// The attribute values that the writer gives one record, as bytes: what
// writeAudioAttributes writes on a file that has none of the attributes,
// and what those who compare a file's values with what the tool would
// write (stampel-attr sync and why) compare with.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "attributes/write_options.h"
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

// The attributes that writeAudioAttributes writes from `attrs` as
// `options` say on a file that has none of them, in its order, each with
// its source from `sources`.
std::vector<written_value> writtenValues(const audio_attrs& attrs, const write_options& options,
                                         const value_sources& sources);
