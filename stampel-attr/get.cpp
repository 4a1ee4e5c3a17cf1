// stampel-attr get: the value of one attribute, whole, as list shows it;
// with several files each line starts with the file and a tab.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "stampel-attr/arguments.h"
#include "stampel-attr/commands.h"
#include "stampel-attr/file_attribute.h"
#include "stampel-attr/shown_text.h"
#include "stampel-attr/value_text.h"

namespace {

struct get_options {
    std::string name;
    std::vector<std::string> files;
};

// Prints attribute `name` of `entry` after `prefix`; false when the
// attribute is missing or cannot be read.
bool printValue(BEntry* entry, const std::string& path, const std::string& name,
                const std::string& prefix)
{
    BNode node(entry);
    file_attribute_value value;
    status_t status = readAttribute(node, name, &value);
    if (status == B_ENTRY_NOT_FOUND) {
        reportMissingAttribute(path, name);
        return false;
    }
    if (status != B_OK) {
        reportAttributeFailure("read", path, name, status);
        return false;
    }
    printf("%s%s\n", prefix.c_str(),
           formatValue(value.type, value.data.data(), value.data.size(), false).c_str());
    return true;
}

int runGet(const get_options& options)
{
    bool several = options.files.size() > 1;
    return forEachEntry(options.files, [&](BEntry* entry, const std::string& path) {
        return printValue(entry, path, options.name, several ? shownText(path) + "\t" : "");
    });
}

}  // namespace

subcommand addGetCommand(CLI::App* parent)
{
    auto options = std::make_shared<get_options>();
    CLI::App* parser = parent->add_subcommand(
        "get", "Print the value of attribute NAME of each FILE");
    parser->footer("The value is shown whole, as list -l shows it. With several files each\n"
                   "line is the file, a tab and the value.");
    parser->add_option("NAME", options->name, "Attribute name")->required();
    parser->add_option("FILE", options->files, "Files to read")->required();
    return {parser, [options] { return runGet(*options); }};
}
