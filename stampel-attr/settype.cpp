// stampel-attr settype: gives each file a stored MIME type, the attribute
// BEOS:TYPE that stampel reads to pick out audio files.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/storage/node.h"
#include "stampel-attr/arguments.h"
#include "stampel-attr/commands.h"
#include "stampel-attr/index_finish.h"
#include "stampel-attr/shown_text.h"

namespace {

// The type is checked while the command line is parsed, so a malformed one ends the run before a
// file is opened. Otherwise the returned action stores it on each entry in turn, replacing a type
// already there. A failed write is reported for that file and the rest are still done; the
// combined status goes through finishIndexedChanges at the end.
struct settype_options {
    std::string type;
    std::vector<std::string> files;
};

// Stores `type` on `entry`; false when the write fails.
bool storeType(BEntry* entry, const std::string& path, const std::string& type)
{
    BNode node(entry);
    // The info object works through a pointer to node, so node is declared first and outlives it.
    BNodeInfo info(&node);
    status_t status = info.SetType(type.c_str());
    if (status != B_OK) {
        // The path is escaped, so control characters in a file name do not reach the terminal.
        fprintf(stderr, "stampel-attr: could not set the type of '%s': %s\n",
                shownText(path).c_str(), platform::strerror(status));
        return false;
    }
    return true;
}

int runSettype(const settype_options& options)
{
    int status = forEachEntry(options.files, [&](BEntry* entry, const std::string& path) {
        return storeType(entry, path, options.type);
    });
    return finishIndexedChanges(status);
}

}  // namespace

subcommand addSettypeCommand(CLI::App* parent)
{
    auto options = std::make_shared<settype_options>();
    CLI::App* parser = parent->add_subcommand(
        "settype", "Give each FILE the stored MIME type TYPE (attribute BEOS:TYPE)");
    parser->add_option("TYPE", options->type, "MIME type, such as audio/x-mpeg")
        ->required()
        ->check(CLI::Validator(checkMimeType, ""));
    parser->add_option("FILE", options->files, "Files to change")->required();
    // The closure shares ownership of the options, which the parser fills only after this function
    // returns.
    return {parser, [options] { return runSettype(*options); }};
}
