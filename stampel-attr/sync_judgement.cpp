// The judgement of one attribute. The order of the tests is the rule:
// what the file already agrees with is never rewritten, an absent value is
// always written, and only a value shown to be the tool's own is replaced.
#include "stampel-attr/sync_judgement.h"

#include <cstring>

namespace {

// The tool's own value, now to be brought in line with the tags.
attribute_action replaceOwn(const std::optional<typed_value>& wanted)
{
    return wanted ? attribute_action::write : attribute_action::remove;
}

}  // namespace

bool isJudged(size_t index)
{
    return index < kTaggedAttributeCount
        && strcmp(kTaggedAttributeNames[index], "Audio:Framerate") != 0;
}

attribute_action judgeAttribute(const std::optional<typed_value>& current,
                                const written_entry& entry,
                                const std::optional<typed_value>& wanted,
                                const classic_value& classic)
{
    if (current == wanted)
        return attribute_action::unchanged;
    if (!current)
        return attribute_action::write;
    switch (entry.kind) {
    case written_kind::value:
        return entry.value == *current ? replaceOwn(wanted) : attribute_action::kept;
    case written_kind::none:
    case written_kind::kept:
        return attribute_action::kept;
    case written_kind::unknown:
        break;
    }
    std::optional<typed_value> classicValue = classic();
    return classicValue && *classicValue == *current ? replaceOwn(wanted)
                                                     : attribute_action::kept;
}

std::optional<std::optional<typed_value>> knownWanted(const written_entry& entry)
{
    switch (entry.kind) {
    case written_kind::value:
        return std::optional<typed_value>(entry.value);
    case written_kind::none:
        return std::optional<typed_value>();
    case written_kind::unknown:
    case written_kind::kept:
        break;
    }
    return std::nullopt;
}

written_entry entryAfter(attribute_action action, const std::optional<typed_value>& wanted)
{
    if (action == attribute_action::kept)
        return {written_kind::kept, {}};
    if (!wanted)
        return {written_kind::none, {}};
    return {written_kind::value, *wanted};
}
