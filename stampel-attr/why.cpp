// stampel-attr why: where each Audio: attribute of a file came from, and
// what the next sync does with it.
//
// The file is read as sync reads it: every tag (stampel --all-tags, every
// format by its stored type), and for MPEG audio under its classic type
// also as the classic run reads it. Each tagged attribute is judged by
// sync's own rule (judgeAttribute) against the record of what the tool
// wrote: a value that the tags give is named by its source, the tool's
// own that the tags now contradict is stale, anything else is kept.
// Nothing is written: the attributes and the record are read without
// telling the index (readTypedAttribute), and the file is opened
// read-only.
#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "attributes/written_record.h"
#include "attributes/written_values.h"
#include "platform/storage/attribute_layout.h"
#include "platform/storage/descriptors.h"
#include "platform/storage/file.h"
#include "platform/storage/node.h"
#include "platform/storage/xattr.h"
#include "platform/support/audio_types.h"
#include "stampel-attr/arguments.h"
#include "stampel-attr/classic_reading.h"
#include "stampel-attr/commands.h"
#include "stampel-attr/shown_text.h"
#include "stampel-attr/sync_judgement.h"
#include "stampel-attr/value_text.h"
#include "tags/retrieve.h"
#include "tool/tool_output.h"

namespace {

struct why_options {
    std::vector<std::string> files;
};

struct named_value {
    std::string name;
    typed_value value;
};

// What one set of readers gives a file, by tagged attribute
// (kTaggedAttributeNames order), with each value's source; nullopt where
// the writer writes none.
using given_values = std::array<std::optional<written_value>, kTaggedAttributeCount>;

// The readers' values of one file, with the facts of its stream.
struct file_reading {
    audio_attrs attrs;
    value_sources sources;
    given_values values;
};

given_values byAttribute(const audio_attrs& attrs, const value_sources& sources)
{
    write_options written;
    written.frameRate = true;
    given_values given;
    for (written_value& value : writtenValues(attrs, written, sources)) {
        size_t index = taggedAttributeIndex(value.name.c_str());
        if (index < kTaggedAttributeCount)
            given[index] = std::move(value);
    }
    return given;
}

// What the --all-tags readers give the open `file`, leaf name `name`,
// whose path as given is `path`.
file_reading allTagsReading(const char* name, const std::string& path, const char* type,
                            BFile& file)
{
    file_reading reading;
    retrieval_options allTags;
    allTags.allTags = true;
    retrieveFromFile(name, type, file, reading.attrs, allTags, path.c_str(), &reading.sources);
    reading.values = byAttribute(reading.attrs, reading.sources);
    return reading;
}

// What the classic run gives the file, as sync takes it; none for a file
// it never tagged.
given_values classicValues(const char* name, const char* type, BFile& file,
                           const file_reading& allTags)
{
    if (!mayBeClassicTagged(type))
        return {};
    audio_attrs attrs;
    value_sources sources;
    readClassically(name, type, file, allTags.attrs, &attrs, &sources);
    sources.bitrate = allTags.sources.bitrate;
    sources.length = allTags.sources.length;
    sources.framerate = allTags.sources.framerate;
    return byAttribute(attrs, sources);
}

std::optional<typed_value> typedOf(const std::optional<written_value>& given)
{
    if (!given)
        return std::nullopt;
    return typed_value{given->type, std::string(given->data.begin(), given->data.end())};
}

std::string shownValue(const typed_value& value)
{
    const auto* data = reinterpret_cast<const uint8_t*>(value.data.data());
    return formatValue(value.type, data, value.data.size(), true);
}

std::string sourceOf(const written_value& given)
{
    return given.source.empty() ? "none (0 for unknown)" : shownText(given.source);
}

// A value the readers give, as `: VALUE (SOURCE)`, or ` none`.
std::string givenText(const std::optional<written_value>& given)
{
    if (!given)
        return " none";
    return ": " + shownValue(*typedOf(given)) + " (" + sourceOf(*given) + ")";
}

// What one file says of its attributes: what the readers give, and what
// the tool last wrote there.
struct file_evidence {
    given_values readers;
    given_values classic;
    std::optional<written_record> record;
};

// The explanation of an attribute that sync judges, by its rule.
std::string judgedExplanation(size_t index, const typed_value& current,
                              const file_evidence& evidence)
{
    const std::optional<written_value>& wanted = evidence.readers[index];
    const written_entry entry =
        evidence.record ? evidence.record->entries[index] : written_entry{};
    auto classic = [&] { return typedOf(evidence.classic[index]); };
    switch (judgeAttribute(current, entry, typedOf(wanted), classic)) {
    case attribute_action::unchanged:
        return sourceOf(*wanted);
    case attribute_action::write:
    case attribute_action::remove:
        break;
    case attribute_action::kept:
        return "kept; its tags give" + givenText(wanted);
    }
    // The tool's own: written by it (the record says so) or, where the
    // record knows nothing, what the classic run gives.
    std::string own = entry.kind == written_kind::value
        ? "stale"
        : "stale (" + sourceOf(*evidence.classic[index]) + ", as the classic run reads it)";
    if (!wanted)
        return own + "; the next sync removes it: its tags give none";
    return own + "; the next sync writes" + givenText(wanted);
}

std::string explanation(const named_value& attribute, const file_evidence& evidence)
{
    size_t index = taggedAttributeIndex(attribute.name.c_str());
    if (isJudged(index))
        return judgedExplanation(index, attribute.value, evidence);
    // One that sync leaves alone: the tool's own only when it is what the
    // readers give.
    std::optional<written_value> given;
    if (index < kTaggedAttributeCount)
        given = evidence.readers[index];
    if (given && typedOf(given) == attribute.value)
        return sourceOf(*given);
    return "kept; its tags give" + givenText(given);
}

// The record of what the tool wrote on `handle`'s node, read without
// telling the index; nullopt when it has none or it is damaged.
std::optional<written_record> readRecord(const NodeHandle& handle)
{
    type_code type = 0;
    std::string data;
    if (readTypedAttribute(handle.AttributeNode(true), kWrittenRecordName, &type, &data) != B_OK
        || type != kWrittenRecordType || data.size() < kAttributeTypeHeaderSize)
        return std::nullopt;
    const auto* bytes = reinterpret_cast<const uint8_t*>(data.data()) + kAttributeTypeHeaderSize;
    return parseWrittenRecord(bytes, data.size() - kAttributeTypeHeaderSize);
}

// The Audio: attributes of `entry`, sorted by name, and its record, read
// without telling the index; false when they could not be listed.
bool readAudioAttributes(const BEntry& entry, std::vector<named_value>* attributes,
                         std::optional<written_record>* record, status_t* status)
{
    std::shared_ptr<NodeHandle> handle;
    std::string list;
    *status = entry.GetNodeHandle(&handle);
    if (*status == B_OK)
        *status = listXattrs(handle->AttributeNode(true), &list);
    if (*status != B_OK)
        return false;
    std::string name;
    std::string data;
    for (size_t start = 0; start < list.size();) {
        size_t end = std::min(list.find('\0', start), list.size());
        std::string_view xattrName = std::string_view(list).substr(start, end - start);
        start = end + 1;
        if (!decodeAttributeName(xattrName, &name) || name.rfind("Audio:", 0) != 0)
            continue;
        named_value attribute{name, {}};
        if (readTypedAttribute(handle->AttributeNode(true), name.c_str(), &attribute.value.type,
                               &data) != B_OK)
            continue;
        attribute.value.data.assign(data.begin() + kAttributeTypeHeaderSize, data.end());
        attributes->push_back(std::move(attribute));
    }
    std::sort(attributes->begin(), attributes->end(),
              [](const named_value& a, const named_value& b) { return a.name < b.name; });
    *record = readRecord(*handle);
    return true;
}

void reportFile(const std::string& path, const std::string& problem)
{
    toolErr("stampel-attr: '%s' %s\n", shownText(path).c_str(), problem.c_str());
}

// The stored type of `entry` when it is one that the readers take; false,
// reported, otherwise.
bool readAudioType(BEntry* entry, const std::string& path, char* type)
{
    BNode node(entry);
    BNodeInfo info(&node);
    if (info.GetType(type) != B_OK) {
        reportFile(path, entry->IsDirectory() ? "is a directory"
                                              : "has no type (give it one with mimeset)");
        return false;
    }
    if (!isReadableAudioType(type)) {
        reportFile(path, "is not audio: its type is '" + shownText(type) + "'");
        return false;
    }
    return true;
}

// Prints where each Audio: attribute of `entry` came from; false when it
// is not audio, has none, or cannot be read.
bool explainFile(BEntry* entry, const std::string& path, const std::string& prefix)
{
    char type[B_MIME_TYPE_LENGTH] = "";
    if (!readAudioType(entry, path, type))
        return false;
    std::vector<named_value> attributes;
    file_evidence evidence;
    status_t status = B_OK;
    if (!readAudioAttributes(*entry, &attributes, &evidence.record, &status)) {
        reportFile(path, std::string("could not be read: ") + platform::strerror(status));
        return false;
    }
    if (attributes.empty()) {
        reportFile(path, "has no Audio: attribute");
        return false;
    }
    BFile file;
    status = file.SetTo(entry, B_READ_ONLY);
    if (status != B_OK) {
        reportFile(path, std::string("could not be read: ") + platform::strerror(status));
        return false;
    }
    char name[B_FILE_NAME_LENGTH] = "";
    entry->GetName(name);
    file_reading allTags = allTagsReading(name, path, type, file);
    evidence.readers = allTags.values;
    evidence.classic = classicValues(name, type, file, allTags);
    for (const named_value& attribute : attributes) {
        printf("%s%s\t%s\t%s\n", prefix.c_str(), shownText(attribute.name).c_str(),
               shownValue(attribute.value).c_str(), explanation(attribute, evidence).c_str());
    }
    return true;
}

int runWhy(const why_options& options)
{
    bool several = options.files.size() > 1;
    return forEachEntry(options.files, [&](BEntry* entry, const std::string& path) {
        return explainFile(entry, path, several ? shownText(path) + "\t" : "");
    });
}

}  // namespace

subcommand addWhyCommand(CLI::App* parent)
{
    auto options = std::make_shared<why_options>();
    CLI::App* parser = parent->add_subcommand(
        "why", "Show where each Audio: attribute of each FILE came from");
    parser->footer(
        "Each line is the name, the value as list shows it and its source, separated\n"
        "by tabs: the tag and frame or field (\"ID3v2.3 TPE1\", \"Vorbis comment\n"
        "ARTIST\"), \"file name\" or \"folder layout\" with the rule, or \"stream\"; or\n"
        "\"stale\" for a value that stampel wrote and the tags now contradict, with\n"
        "what the next sync writes instead; or \"kept\" for a value set by hand or by\n"
        "another program, which sync leaves alone, with the value the tags give. The\n"
        "file is read as sync reads it; nothing is changed. With several files the\n"
        "file comes first.");
    parser->add_option("FILE", options->files, "Audio files to explain")->required();
    return {parser, [options] { return runWhy(*options); }};
}
