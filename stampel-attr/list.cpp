// stampel-attr list: every typed attribute of each file, one a line.
//
// A line is the name, the type and the value, separated by tabs, with the
// file first when several files are given. Names come sorted by their
// bytes, so that the output of two runs can be compared line by line.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "stampel-attr/commands.h"
#include "stampel-attr/file_args.h"
#include "stampel-attr/value_text.h"

namespace {

struct list_options {
    bool full = false;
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
                        const attribute_value& value, bool full)
{
    printf("%s%s\t%s\t%s\n", prefix.c_str(), shownText(name).c_str(),
           typeCodeText(value.type).c_str(),
           formatValue(value.type, value.data.data(), value.data.size(), !full).c_str());
}

// Lists the attributes of `entry`, each line after `prefix`; false when
// something could not be read (the rest is listed still).
bool listFile(BEntry* entry, const std::string& path, const std::string& prefix, bool full)
{
    BNode node(entry);
    std::vector<std::string> names;
    status_t status = readAttributeNames(&node, &names);
    if (status != B_OK) {
        fprintf(stderr, "stampel-attr: could not read attributes of '%s': %s\n",
                shownText(path).c_str(), platform::strerror(status));
        return false;
    }
    bool complete = true;
    for (const std::string& name : names) {
        attribute_value value;
        status = readAttribute(node, name, &value);
        // One removed since the names were read is simply no longer there.
        if (status == B_ENTRY_NOT_FOUND)
            continue;
        if (status != B_OK) {
            reportAttributeFailure("read", path, name, status);
            complete = false;
            continue;
        }
        printAttributeLine(prefix, name, value, full);
    }
    return complete;
}

int runList(const list_options& options)
{
    bool several = options.files.size() > 1;
    return forEachEntry(options.files, [&](BEntry* entry, const std::string& path) {
        return listFile(entry, path, several ? shownText(path) + "\t" : "", options.full);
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
                   "values are cut with \"...\" unless -l is given.");
    parser->add_flag("-l,--long", options->full, "Show long values whole instead of cut");
    parser->add_option("FILE", options->files, "Files to list")->required();
    return {parser, [options] { return runList(*options); }};
}
