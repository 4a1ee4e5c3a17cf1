// stampel-attr why: where each Audio: attribute of a file came from.
//
// The file is read as stampel --all-tags reads it (every format, by its
// stored type), and an MPEG audio file also as the classic run reads it;
// a value equal to what either gives is the tool's own and named by its
// source, any other was set by hand or by another program and is kept.
// Nothing is written: the attributes are read without telling the index
// (readTypedAttribute), and the file is opened read-only.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "attributes/written_values.h"
#include "platform/storage/attribute_layout.h"
#include "platform/storage/descriptors.h"
#include "platform/storage/file.h"
#include "platform/storage/node.h"
#include "platform/storage/xattr.h"
#include "platform/support/audio_types.h"
#include "stampel-attr/arguments.h"
#include "stampel-attr/commands.h"
#include "stampel-attr/file_attribute.h"
#include "stampel-attr/shown_text.h"
#include "stampel-attr/value_text.h"
#include "tags/retrieve.h"
#include "tool/tool_output.h"

namespace {

struct why_options {
    std::vector<std::string> files;
};

struct named_value {
    std::string name;
    attribute_value value;
};

// What one set of readers gives a file: the values the writer would
// write, with a length in both of its forms (-0 or not), since either may
// be the tool's own.
using given_values = std::vector<written_value>;

// Whose a file's value of one attribute is: what the --all-tags readers
// give now, what the classic readers give (MPEG audio), or neither: kept,
// set by hand or by another program.
enum class value_origin { readers, classicReaders, kept };

const written_value* findGiven(const given_values& given, const std::string& name,
                               const attribute_value& value)
{
    for (const written_value& candidate : given) {
        if (candidate.name == name && candidate.type == value.type
            && candidate.data == value.data)
            return &candidate;
    }
    return nullptr;
}

// The one judgement of whether a value is the tool's own: it is when it
// equals, type and bytes, what the readers give the file now.
value_origin originOf(const std::string& name, const attribute_value& value,
                      const given_values& readers, const given_values& classic)
{
    if (findGiven(readers, name, value) != nullptr)
        return value_origin::readers;
    if (findGiven(classic, name, value) != nullptr)
        return value_origin::classicReaders;
    return value_origin::kept;
}

// The values that the readers of `options` give the open `file`, leaf
// name `name`, whose path as given is `path`.
given_values givenValues(const char* name, const std::string& path, const char* type,
                         BFile& file, const retrieval_options& options)
{
    audio_attrs attrs;
    value_sources sources;
    retrieveFromFile(name, type, file, attrs, options, path.c_str(), &sources);
    write_options written;
    written.frameRate = true;
    given_values given = writtenValues(attrs, written, sources);
    written.leadingZero = true;
    for (written_value& value : writtenValues(attrs, written, sources)) {
        if (value.name == "Audio:Length")
            given.push_back(std::move(value));
    }
    return given;
}

std::string shownValue(type_code type, const std::vector<uint8_t>& data)
{
    return formatValue(type, data.data(), data.size(), true);
}

std::string sourceOf(const written_value& given)
{
    return given.source.empty() ? "none (0 for unknown)" : shownText(given.source);
}

// What the readers give for attribute `name`, with its source.
std::string givenText(const given_values& readers, const std::string& name)
{
    for (const written_value& given : readers) {
        if (given.name == name)
            return ": " + shownValue(given.type, given.data) + " (" + sourceOf(given) + ")";
    }
    return " none";
}

std::string explanation(const named_value& attribute, const given_values& readers,
                        const given_values& classic)
{
    const std::string& name = attribute.name;
    switch (originOf(name, attribute.value, readers, classic)) {
    case value_origin::readers:
        return sourceOf(*findGiven(readers, name, attribute.value));
    case value_origin::classicReaders:
        return sourceOf(*findGiven(classic, name, attribute.value))
            + ", as the classic run reads it; --all-tags gives" + givenText(readers, name);
    case value_origin::kept:
        break;
    }
    return "kept; its tags give" + givenText(readers, name);
}

// The Audio: attributes of `entry`, sorted by name, read without telling
// the index; false when they could not be listed.
bool readAudioAttributes(const BEntry& entry, std::vector<named_value>* attributes,
                         status_t* status)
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
    status_t status = B_OK;
    if (!readAudioAttributes(*entry, &attributes, &status)) {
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
    retrieval_options allTags;
    allTags.allTags = true;
    given_values readers = givenValues(name, path, type, file, allTags);
    given_values classic;
    if (isMpegAudioType(type)) {
        // What the classic readers say of a tag they refuse is the classic
        // run's to say, not this command's.
        captured_output unsaid;
        OutputCapture capture(&unsaid);
        classic = givenValues(name, path, type, file, retrieval_options());
    }
    for (const named_value& attribute : attributes) {
        printf("%s%s\t%s\t%s\n", prefix.c_str(), shownText(attribute.name).c_str(),
               shownValue(attribute.value.type, attribute.value.data).c_str(),
               explanation(attribute, readers, classic).c_str());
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
        "\"kept\" for a value that the file's tags do not give (set by hand or by\n"
        "another program), with the value they give instead. The file is read as\n"
        "stampel --all-tags reads it, MPEG audio also as the classic run does;\n"
        "nothing is changed. With several files the file comes first.");
    parser->add_option("FILE", options->files, "Audio files to explain")->required();
    return {parser, [options] { return runWhy(*options); }};
}
