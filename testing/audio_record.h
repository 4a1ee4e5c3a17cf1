// A record's tag values as plain values, for comparing what the readers
// stored.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

#include "tags/audio_attrs.h"

// Text is optional so that a missing value compares unequal to a stored empty string, while track
// and year have no absent state and start at 0.
struct RecordValues {
    std::optional<std::string> title{};
    std::optional<std::string> artist{};
    std::optional<std::string> album{};
    std::optional<std::string> comment{};
    std::optional<std::string> genre{};
    int32_t track = 0;
    int32_t year = 0;

    bool operator==(const RecordValues&) const = default;
};

inline RecordValues valuesOf(const audio_attrs& attrs)
{
    // Fills the aggregate by position, so this list must follow the field order of RecordValues;
    // two swapped strings would still compile.
    return {attrs.title, attrs.artist, attrs.album, attrs.comment, attrs.genre, attrs.track,
            attrs.year};
}

inline std::ostream& operator<<(std::ostream& out, const std::optional<std::string>& text)
{
    // The quotes keep a stored empty string, printed as "", apart from a missing one.
    return text ? out << '"' << *text << '"' : out << "absent";
}

inline std::ostream& operator<<(std::ostream& out, const RecordValues& values)
{
    return out << "{title " << values.title << ", artist " << values.artist << ", album "
               << values.album << ", comment " << values.comment << ", genre " << values.genre
               << ", track " << values.track << ", year " << values.year << "}";
}
