// stampel-attr list: every typed attribute of each file, one a line.
//
// A line is the name, the type and the value, separated by tabs, with the
// file first when several files are given; with --json each file is one
// line of JSON instead. Names come sorted by their bytes, so that the
// output of two runs can be compared line by line.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "stampel-attr/arguments.h"
#include "stampel-attr/commands.h"
#include "stampel-attr/file_attribute.h"
#include "stampel-attr/json_listing.h"
#include "stampel-attr/shown_text.h"
#include "stampel-attr/value_text.h"

namespace {

struct list_options {
    bool full = false;
    bool json = false;
    bool recursive = false;
    std::vector<std::string> files;
};

// Fills `names` with the names of every typed attribute of `node`, sorted.
status_t readAttributeNames(BNode* node, std::vector<std::string>* names)
{
    char name[B_ATTR_NAME_LENGTH];
    status_t status;
    while ((status = node->GetNextAttrName(name)) == B_OK)
        names->push_back(name);
    std::sort(names->begin(), names->end());
    return status == B_ENTRY_NOT_FOUND ? B_OK : status;
}

void printAttributeLine(const std::string& prefix, const std::string& name,
                        const file_attribute_value& value, bool full)
{
    printf("%s%s\t%s\t%s\n", prefix.c_str(), shownText(name).c_str(),
           typeCodeText(value.type).c_str(),
           formatValue(value.type, value.data.data(), value.data.size(), !full).c_str());
}

// Reads the attributes `names` of `node` into `attributes`; false when
// one could not be read (and has been reported), with the rest read still.
bool readAttributes(const BNode& node, const std::string& path,
                    const std::vector<std::string>& names,
                    std::vector<named_attribute>* attributes)
{
    bool complete = true;
    for (const std::string& name : names) {
        named_attribute attribute{name, {}};
        status_t status = readAttribute(node, name, &attribute.value);
        // One removed since the names were read is simply no longer there.
        if (status == B_ENTRY_NOT_FOUND)
            continue;
        if (status != B_OK) {
            reportAttributeFailure("read", path, name, status);
            complete = false;
            continue;
        }
        attributes->push_back(std::move(attribute));
    }
    return complete;
}

// A folder given without -r is listed as a node of its own; when it has
// no attributes, its files were likely meant.
void hintAtWalking(const BEntry& entry, const std::string& path, bool nothingListed,
                   const list_options& options)
{
    if (nothingListed && !options.recursive && entry.IsDirectory())
        fprintf(stderr, "stampel-attr: '%s' is a directory (give -r to walk it)\n",
                shownText(path).c_str());
}

// Lists the attributes of `entry`: as lines after `prefix`, or as one line
// of JSON; false when something could not be read (the rest is listed
// still). A file whose attribute names cannot be read is not listed.
bool listFile(BEntry* entry, const std::string& path, const std::string& prefix,
              const list_options& options)
{
    BNode node(entry);
    std::vector<std::string> names;
    status_t status = readAttributeNames(&node, &names);
    if (status != B_OK) {
        fprintf(stderr, "stampel-attr: could not read attributes of '%s': %s\n",
                shownText(path).c_str(), platform::strerror(status));
        return false;
    }
    std::vector<named_attribute> attributes;
    bool complete = readAttributes(node, path, names, &attributes);
    if (options.json) {
        printf("%s\n", jsonListing(path, attributes).c_str());
    } else {
        for (const named_attribute& attribute : attributes)
            printAttributeLine(prefix, attribute.name, attribute.value, options.full);
    }
    hintAtWalking(*entry, path, attributes.empty(), options);
    return complete;
}

// With -r every line names its file, as with several files: a walk gives
// many.
int runList(const list_options& options)
{
    bool several = options.files.size() > 1 || options.recursive;
    return forEachMember(options.files, options.recursive,
                         [&](BEntry* entry, const std::string& path) {
        return listFile(entry, path, several ? shownText(path) + "\t" : "", options);
    });
}

}  // namespace

subcommand addListCommand(CLI::App* parent)
{
    auto options = std::make_shared<list_options>();
    CLI::App* parser = parent->add_subcommand(
        "list", "List the typed attributes of each FILE");
    parser->footer("Each line is the name, the type and the value, separated by tabs, sorted\n"
                   "by name; with several files the file comes first. Control characters are\n"
                   "escaped, types other than CSTR, MIMS and LONG are shown as hex, and long\n"
                   "values are cut with \"...\" unless -l is given. With --json each file is\n"
                   "one line: {\"path\": ..., \"attributes\": [{\"name\": ..., \"type\": ...,\n"
                   "\"value\": ...}]}, values whole; see stampel-attr(1) for the escapes.");
    parser->add_flag("-l,--long", options->full, "Show long values whole instead of cut");
    parser->add_flag("-r,--recursive", options->recursive,
                     "Walk directories, recursively (links are never followed), and list "
                     "each file in them");
    parser->add_flag("--json", options->json, "Print each file as one line of JSON");
    parser->add_option("FILE", options->files, "Files (with -r also directories) to list")
        ->required();
    return {parser, [options] { return runList(*options); }};
}
