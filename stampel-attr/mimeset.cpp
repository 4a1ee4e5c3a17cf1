// stampel-attr mimeset: gives files whose content is MPEG audio the stored
// type audio/x-mpeg, so that stampel picks them out. The content decides,
// with the same recognition as stampel's stream analysis; names do not.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/mpeg/mpeg_stream.h"
#include "platform/storage/file.h"
#include "platform/storage/tree_walk.h"
#include "platform/support/stop_signals.h"
#include "stampel-attr/commands.h"
#include "stampel-attr/file_args.h"

namespace {

constexpr const char* kAudioType = "audio/x-mpeg";

struct mimeset_options {
    bool recursive = false;
    bool force = false;
    bool verbose = false;
    std::vector<std::string> paths;
};

// Whether a file already has a stored type that -f is needed to replace.
bool hasStoredType(BEntry* entry)
{
    BNode node(entry);
    BNodeInfo info(&node);
    char type[B_MIME_TYPE_LENGTH];
    return info.GetType(type) == B_OK && type[0] != '\0';
}

// Types one regular file; false when it could not be read or typed.
bool typeFile(BEntry* entry, const mimeset_options& options)
{
    const std::string& path = entry->Path();
    if (!options.force && hasStoredType(entry))
        return true;
    BFile file;
    status_t status = file.SetTo(entry, B_READ_ONLY);
    if (status != B_OK) {
        fprintf(stderr, "stampel-attr: could not open '%s': %s\n", shownText(path).c_str(),
                platform::strerror(status));
        return false;
    }
    if (!isMpegAudio(file))
        return true;
    BNode node(entry);
    BNodeInfo info(&node);
    status = info.SetType(kAudioType);
    if (status != B_OK) {
        fprintf(stderr, "stampel-attr: could not set the type of '%s': %s\n",
                shownText(path).c_str(), platform::strerror(status));
        return false;
    }
    if (options.verbose)
        printf("%s\n", shownText(path).c_str());
    return true;
}

void reportUnreadable(const std::string& path, status_t status)
{
    fprintf(stderr, "stampel-attr: could not read '%s': %s\n", shownText(path).c_str(),
            platform::strerror(status));
}

// Depth first (walkTree); links are members like any other and are left
// alone, as are devices, FIFOs and sockets, which have no content to sniff.
bool typeTree(BEntry* root, const mimeset_options& options)
{
    bool done = true;
    walkTree(root, {[&](BEntry* member) {
        if (member->IsDirectory())
            return walk_action::enter;
        if (member->IsFile())
            done = typeFile(member, options) && done;
        return stopRequested() ? walk_action::stop : walk_action::next;
    }, [&](const std::string& path, status_t status) {
        reportUnreadable(path, status);
        done = false;
    }});
    return done;
}

bool typeEntry(BEntry* entry, const mimeset_options& options)
{
    if (entry->IsDirectory()) {
        if (options.recursive)
            return typeTree(entry, options);
        fprintf(stderr, "stampel-attr: '%s' is a directory (give -r to walk it)\n",
                shownText(entry->Path()).c_str());
        return true;
    }
    return entry->IsFile() ? typeFile(entry, options) : true;
}

int runMimeset(const mimeset_options& options)
{
    int status = forEachEntry(options.paths, [&](BEntry* entry, const std::string&) {
        return typeEntry(entry, options);
    });
    return finishIndexedChanges(status);
}

}  // namespace

subcommand addMimesetCommand(CLI::App* parent)
{
    auto options = std::make_shared<mimeset_options>();
    CLI::App* parser = parent->add_subcommand(
        "mimeset", "Give each PATH whose content is MPEG audio the type audio/x-mpeg");
    parser->add_flag("-r,--recursive", options->recursive, "Walk directories, recursively");
    parser->add_flag("-f,--force", options->force, "Replace a type a file already has");
    parser->add_flag("-v,--verbose", options->verbose, "Name each file that was typed");
    parser->add_option("PATH", options->paths, "Files and directories")->required();
    return {parser, [options] { return runMimeset(*options); }};
}
