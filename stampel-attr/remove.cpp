// stampel-attr remove: takes one attribute off each file.
#include <memory>
#include <string>
#include <vector>

#include "stampel-attr/arguments.h"
#include "stampel-attr/commands.h"
#include "stampel-attr/file_attribute.h"
#include "stampel-attr/index_finish.h"

namespace {

// Parsing fills one shared options struct, and the action returned to the caller later goes
// through its files, taking the attribute off each entry. A failure is reported for its own file
// and makes the exit status nonzero; finishIndexedChanges takes that status last, once the files
// are done.
struct remove_options {
    std::string name;
    std::vector<std::string> files;
};

// Removes attribute `name` of `entry`; false when the attribute is missing
// or the removal fails.
bool removeAttribute(BEntry* entry, const std::string& path, const std::string& name)
{
    BNode node(entry);
    status_t status = node.RemoveAttr(name.c_str());
    // A missing attribute gets its own message, but still returns false like any other failure.
    if (status == B_ENTRY_NOT_FOUND)
        reportMissingAttribute(path, name);
    else if (status != B_OK)
        reportAttributeFailure("remove", path, name, status);
    return status == B_OK;
}

int runRemove(const remove_options& options)
{
    int status = forEachEntry(options.files, [&](BEntry* entry, const std::string& path) {
        return removeAttribute(entry, path, options.name);
    });
    return finishIndexedChanges(status);
}

}  // namespace

subcommand addRemoveCommand(CLI::App* parent)
{
    auto options = std::make_shared<remove_options>();
    CLI::App* parser = parent->add_subcommand(
        "remove", "Remove attribute NAME from each FILE");
    parser->add_option("NAME", options->name, "Attribute name")->required();
    parser->add_option("FILE", options->files, "Files to change")->required();
    // The closure's copy of the shared_ptr keeps alive the fields that CLI11 fills by reference
    // after this function has returned.
    return {parser, [options] { return runRemove(*options); }};
}
