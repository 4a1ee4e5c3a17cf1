// What the plain readers' tests and fuzz targets compare with TagLib's
// parse: a tag's fields and each field's source as one text, which also
// shows a difference when a test fails. Each text field is led by its
// length, so that no two different records give the same text.
#pragma once

#include <string>

#include "tags/tag_values.h"

inline std::string shownTagValues(const tag_values& values)
{
    std::string text;
    for (const std::string* field : {&values.title, &values.artist, &values.album,
                                     &values.comment, &values.genre})
        text += std::to_string(field->size()) + ":" + *field + "|";
    text += std::to_string(values.year) + "|" + std::to_string(values.track);
    for (const field_source& source : values.sources) {
        text += "|";
        text += source.tag ? source.tag : "-";
        text += " ";
        text += source.key ? source.key : "-";
    }
    return text;
}
