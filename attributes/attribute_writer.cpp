// The attribute writer: order, conditions and formats of the Audio:
// attributes, and the overwrite rule.
#include "attributes/attribute_writer.h"

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "tool/tool_output.h"

namespace {

void noteFailure(write_outcome* outcome, status_t status)
{
    if (outcome->firstFailure == B_OK)
        outcome->firstFailure = status;
}

void writeAttributeInt32(BNode* node, const char* name, int32_t value,
                         write_outcome* outcome)
{
    ssize_t written = node->WriteAttr(name, B_INT32_TYPE, 0, &value, sizeof(value));
    if (written < 0)
        noteFailure(outcome, static_cast<status_t>(written));
}

// The text of an attribute: null where the record has none.
const char* textOf(const std::optional<std::string>& text)
{
    return text ? text->c_str() : nullptr;
}

}  // namespace

// The frame rate is rounded half up to whole hertz.
void formatFrameRate(float framerate, char* buffer, size_t size)
{
    long hertz = static_cast<int32_t>(framerate + 0.5f);
    snprintf(buffer, size, "%ld Hz", hertz);
}

bool isWriteAllowed(BNode* node, const char* name, bool force, write_outcome* outcome)
{
    if (force)
        return true;
    attr_info info;
    status_t status = node->GetAttrInfo(name, &info);
    if (status != B_OK && status != B_ENTRY_NOT_FOUND)
        noteFailure(outcome, status);
    // A file lacks its attributes together (it was never tagged), or has
    // them all: after one that is missing, one listing tells which others
    // are, and those need no call of their own. A file that has them
    // costs no listing. A node that cannot list asks for each.
    if (status == B_ENTRY_NOT_FOUND)
        node->KeepAttrNames();
    return status == B_ENTRY_NOT_FOUND;
}

void writeAttributeString(BNode* node, const char* name, const char* text, bool force,
                          write_outcome* outcome)
{
    if (name == nullptr || text == nullptr || !isWriteAllowed(node, name, force, outcome))
        return;
    ssize_t written = node->WriteAttr(name, B_STRING_TYPE, 0, text, strlen(text) + 1);
    if (written < 0)
        noteFailure(outcome, static_cast<status_t>(written));
}

void formatLength(int64_t length, bool leadingZero, char* buffer, size_t size)
{
    int64_t minutes = length / 60000000;
    int64_t rest = length - minutes * 60000000;
    int64_t seconds = (rest + 500000) / 1000000;
    if (seconds == 60) {
        minutes++;
        seconds = 0;
    }
    long shownMinutes = static_cast<int32_t>(minutes);
    long shownSeconds = static_cast<int32_t>(seconds);
    snprintf(buffer, size, leadingZero ? "%02ld:%02ld" : "%2ld:%02ld",
             shownMinutes, shownSeconds);
}

// The order of the writes is the attribute table of the writer. The same
// names, with the same types, are described by the MIME registration
// (kDescriptions, setup/mime_registration.cpp) and indexed by -i
// (kIndices, setup/indices.cpp); the three lists change together. Those
// two also hold Audio:Rating, which this writer never writes (the record
// has no rating): it is described and indexed only.
void writeAudioAttributes(BEntry* entry, const char* name, const audio_attrs* attrs,
                          const write_options& options)
{
    BNode node(entry);
    write_outcome outcome;
    const bool force = options.force;
    char text[64];

    writeAttributeString(&node, "Audio:Artist", textOf(attrs->artist), force, &outcome);
    writeAttributeString(&node, "Audio:Title", textOf(attrs->title), force, &outcome);
    writeAttributeString(&node, "Audio:Album", textOf(attrs->album), force, &outcome);
    // The year is written also when unknown (0); the track only when known.
    if (isWriteAllowed(&node, "Audio:Year", force, &outcome))
        writeAttributeInt32(&node, "Audio:Year", attrs->year, &outcome);
    writeAttributeString(&node, "Audio:Comment", textOf(attrs->comment), force, &outcome);
    writeAttributeString(&node, "Audio:Genre", textOf(attrs->genre), force, &outcome);
    if (attrs->track != 0 && isWriteAllowed(&node, "Audio:Track", force, &outcome))
        writeAttributeInt32(&node, "Audio:Track", attrs->track, &outcome);
    if (attrs->bitrate != 0) {
        snprintf(text, sizeof(text), "%ld kbit", static_cast<long>(attrs->bitrate));
        writeAttributeString(&node, "Audio:Bitrate", text, force, &outcome);
    }
    if (attrs->length != 0) {
        formatLength(attrs->length, options.leadingZero, text, sizeof(text));
        writeAttributeString(&node, "Audio:Length", text, force, &outcome);
    }
    if (attrs->framerate != 0.0f && options.frameRate) {
        formatFrameRate(attrs->framerate, text, sizeof(text));
        writeAttributeString(&node, "Audio:Framerate", text, force, &outcome);
    }

    // Each attribute was decided on its own; the user still has to learn
    // that some of them did not reach the file.
    if (outcome.firstFailure != B_OK)
        toolErr("could not write attributes of '%s': %s\n", name,
                platform::strerror(outcome.firstFailure));
}
