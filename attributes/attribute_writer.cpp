// The attribute writer: the formats of the Audio: attributes' texts, and
// the overwrite rule; which attributes a record gives is writtenValues's.
#include "attributes/attribute_writer.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <iterator>
#include <string>
#include <vector>

#include "attributes/written_values.h"
#include "tool/tool_output.h"

namespace {

void noteFailure(write_outcome* outcome, status_t status)
{
    if (outcome->firstFailure == B_OK)
        outcome->firstFailure = status;
}

// A write of tagged attribute `index` that reached the file, for the
// record of what was written.
void noteWritten(write_outcome* outcome, size_t index, ssize_t written)
{
    if (written < 0)
        noteFailure(outcome, static_cast<status_t>(written));
    else
        outcome->written[index] = true;
}

// Writes `value` in decimal at `out`, padded in front to `width`
// characters with `pad` as printf's "%*ld" (' ') and "%0*ld" ('0') do;
// returns the end. printf costs more than the rest of the writer's work
// on a file, and every file has two or three numbers.
char* putDecimal(long value, int width, char pad, char* out)
{
    char digits[24];
    char* end = digits + sizeof(digits);
    char* start = end;
    unsigned long magnitude = value < 0 ? 0UL - static_cast<unsigned long>(value)
                                        : static_cast<unsigned long>(value);
    do {
        *--start = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    int length = static_cast<int>(end - start) + (value < 0 ? 1 : 0);
    if (value < 0 && pad == '0')
        *out++ = '-';
    for (; length < width; length++)
        *out++ = pad;
    if (value < 0 && pad != '0')
        *out++ = '-';
    return std::copy(start, end, out);
}

// `text` up to `end` into `buffer` of `size` bytes, cut and terminated as
// snprintf would.
void copyText(const char* text, const char* end, char* buffer, size_t size)
{
    if (size == 0)
        return;
    size_t length = std::min(static_cast<size_t>(end - text), size - 1);
    memcpy(buffer, text, length);
    buffer[length] = '\0';
}

// `value` and `unit`, as "%ld UNIT".
void formatWithUnit(long value, const char* unit, char* buffer, size_t size)
{
    char text[48];
    char* end = putDecimal(value, 0, ' ', text);
    *end++ = ' ';
    end = std::copy(unit, unit + strlen(unit), end);
    copyText(text, end, buffer, size);
}

// The tagged attributes' names, encoded once for the writes of every
// file.
const attribute_name& taggedName(size_t index)
{
    static const std::vector<attribute_name> names(std::begin(kTaggedAttributeNames),
                                                   std::end(kTaggedAttributeNames));
    return names[index];
}

}  // namespace

void formatBitrate(long kbit, char* buffer, size_t size)
{
    formatWithUnit(kbit, "kbit", buffer, size);
}

// The frame rate is rounded half up to whole hertz.
void formatFrameRate(float framerate, char* buffer, size_t size)
{
    long hertz = static_cast<int32_t>(framerate + 0.5f);
    formatWithUnit(hertz, "Hz", buffer, size);
}

bool isWriteAllowed(BNode* node, const attribute_name& name, bool force, write_outcome* outcome)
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
    // As "%02ld:%02ld", or "%2ld:%02ld" without the leading zero.
    char text[48];
    char* end = putDecimal(shownMinutes, 2, leadingZero ? '0' : ' ', text);
    *end++ = ':';
    end = putDecimal(shownSeconds, 2, '0', end);
    copyText(text, end, buffer, size);
}

// Which attributes are written, in which order and with which bytes, is
// writtenValues's (the attribute table of the writer). The same names,
// with the same types, are described by the MIME registration
// (kDescriptions, setup/mime_registration.cpp) and indexed by -i
// (kIndices, setup/indices.cpp); the three lists change together. Those
// two also hold Audio:Rating, which this writer never writes (the record
// has no rating): it is described and indexed only.
write_outcome writeAudioAttributes(BEntry* entry, const char* name, const audio_attrs* attrs,
                                   const write_options& options)
{
    BNode node(entry);
    write_outcome outcome;
    for (const written_bytes& value : written_list(*attrs, options)) {
        const attribute_name& attribute = taggedName(value.index);
        if (isWriteAllowed(&node, attribute, options.force, &outcome))
            noteWritten(&outcome, value.index,
                        node.WriteAttr(attribute, value.type, value.data, value.size));
    }

    // Each attribute was decided on its own; the user still has to learn
    // that some of them did not reach the file.
    if (outcome.firstFailure != B_OK)
        toolErr("could not write attributes of '%s': %s\n", name,
                platform::strerror(outcome.firstFailure));
    return outcome;
}

// The writer's values as bytes (written_values.h), by attribute.
tagged_values audioAttributeValues(const audio_attrs& attrs, const write_options& options)
{
    tagged_values values;
    for (const written_bytes& value : written_list(attrs, options))
        values[value.index] = typed_value{value.type, std::string(value.data, value.size)};
    return values;
}

status_t recordWrittenValues(BEntry* entry, const tagged_values& values,
                             const write_outcome& outcome)
{
    BNode node(entry);
    std::optional<written_record> record;
    for (size_t i = 0; i < kTaggedAttributeCount; i++) {
        if (!outcome.written[i] || !values[i])
            continue;
        if (!record)
            record = readWrittenRecord(node).value_or(written_record{});
        record->entries[i] = written_entry{written_kind::value, *values[i]};
    }
    return record ? writeWrittenRecord(&node, *record) : B_OK;
}
