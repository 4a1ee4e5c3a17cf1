// What sync does with each tagged attribute of one file: the rule that
// replaces the tool's own values when the tags say otherwise and never
// touches a value that a person or another program set. Pure code over
// values, so that every case is tested on its own.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>

#include "attributes/written_record.h"

// True for the attributes sync judges (kTaggedAttributeNames order): those
// the writer writes without -F, every tagged one but the frame rate; false
// for an index past them.
bool isJudged(size_t index);

enum class attribute_action {
    unchanged,  // the file holds what its tags give (or neither has one)
    write,      // absent, or the tool's own and the tags say otherwise
    remove,     // the tool's own, and the tags give none any more
    kept,       // set by someone else: left as it is
};

// The values that the classic run (no long option) gives the file today,
// asked for only when needed: nullopt for an attribute it writes none of.
using classic_value = std::function<std::optional<typed_value>()>;

// Decides for one attribute: `current` is what the file holds (nullopt:
// none), `entry` what the record of what the tool wrote says of it,
// `wanted` what the tags give now (nullopt: none). A value is the tool's
// own when the record says the tool wrote it, or, where the record knows
// nothing of the attribute, when it is what `classic` gives.
attribute_action judgeAttribute(const std::optional<typed_value>& current,
                                const written_entry& entry,
                                const std::optional<typed_value>& wanted,
                                const classic_value& classic);

// For a file whose content is as the record's stamp says: what the tags
// give, as the record knows it (the value it wrote, or none), or nullopt
// when it does not know (the entry is unknown or kept: reading the file is
// the only way to learn it).
std::optional<std::optional<typed_value>> knownWanted(const written_entry& entry);

// The record's entry after `action` on an attribute whose tags give
// `wanted`.
written_entry entryAfter(attribute_action action, const std::optional<typed_value>& wanted);
