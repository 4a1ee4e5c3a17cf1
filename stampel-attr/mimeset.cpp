// stampel-attr mimeset: gives files whose content is MPEG audio the stored
// type audio/x-mpeg, so that stampel picks them out. The content decides,
// with the same recognition as stampel's stream analysis; names do not.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/mpeg/mpeg_stream.h"
#include "platform/storage/file.h"
#include "stampel-attr/commands.h"
#include "stampel-attr/file_args.h"
#include "stampel-attr/progress_line.h"

namespace {

constexpr const char* kAudioType = "audio/x-mpeg";

struct mimeset_options {
    bool recursive = false;
    bool force = false;
    bool verbose = false;
    std::vector<std::string> paths;
};

// One run: its options, and the counts its progress line shows.
struct mimeset_run {
    explicit mimeset_run(const mimeset_options& runOptions)
        : options(runOptions)
    {
    }

    const mimeset_options& options;
    ProgressLine progress{STDERR_FILENO};
    size_t seen = 0;   // files met, directories not counted
    size_t typed = 0;  // files given the type
};

// The stored type of a file, empty when it has none (or it cannot be read).
std::string storedType(BEntry* entry)
{
    BNode node(entry);
    BNodeInfo info(&node);
    char type[B_MIME_TYPE_LENGTH];
    return info.GetType(type) == B_OK ? type : "";
}

// With -v, says why the file at `path` was left alone.
void traceSkip(const mimeset_run& run, const std::string& path, const std::string& reason)
{
    if (!run.options.verbose)
        return;
    eraseProgressLine();
    printf("'%s': %s\n", shownText(path).c_str(), reason.c_str());
}

// What a member that is neither a file nor a directory is, for -v.
const char* kindOfNonFile(const BEntry& entry)
{
    static const struct {
        mode_t type;
        const char* kind;
    } kKinds[] = {
        {S_IFLNK, "a symbolic link"},  {S_IFIFO, "a FIFO"},
        {S_IFCHR, "a character device"}, {S_IFBLK, "a block device"},
        {S_IFSOCK, "a socket"},
    };
    mode_t type = entry.Mode() & S_IFMT;
    for (const auto& kind : kKinds) {
        if (type == kind.type)
            return kind.kind;
    }
    return "of an unknown kind";
}

// Types one regular file; false when it could not be read or typed.
bool typeFile(BEntry* entry, mimeset_run& run)
{
    const std::string& path = entry->Path();
    if (!run.options.force) {
        std::string type = storedType(entry);
        if (!type.empty()) {
            traceSkip(run, path, "already typed as " + shownText(type));
            return true;
        }
    }
    BFile file;
    status_t status = file.SetTo(entry, B_READ_ONLY);
    if (status != B_OK) {
        eraseProgressLine();
        fprintf(stderr, "stampel-attr: could not open '%s': %s\n", shownText(path).c_str(),
                platform::strerror(status));
        return false;
    }
    if (!isMpegAudio(file)) {
        traceSkip(run, path, "not MPEG audio");
        return true;
    }
    BNode node(entry);
    BNodeInfo info(&node);
    status = info.SetType(kAudioType);
    if (status != B_OK) {
        eraseProgressLine();
        fprintf(stderr, "stampel-attr: could not set the type of '%s': %s\n",
                shownText(path).c_str(), platform::strerror(status));
        return false;
    }
    run.typed++;
    if (run.options.verbose) {
        eraseProgressLine();
        printf("%s\n", shownText(path).c_str());
    }
    return true;
}

// A member that is not a directory: typed when it is a regular file; with
// -v, a link, device, FIFO or socket is named, as it has no content to sniff.
bool typeMember(BEntry* entry, mimeset_run& run)
{
    run.seen++;
    bool done = true;
    if (entry->IsFile())
        done = typeFile(entry, run);
    else
        traceSkip(run, entry->Path(), std::string("not a regular file (") + kindOfNonFile(*entry) + ")");
    if (run.options.recursive)
        run.progress.update(std::to_string(run.seen) + " files seen, "
                            + std::to_string(run.typed) + " typed");
    return done;
}

// A path, or a member of a walk (never a directory); links are members
// like any other and are left alone.
bool typeEntry(BEntry* entry, mimeset_run& run)
{
    if (!entry->IsDirectory())
        return typeMember(entry, run);
    eraseProgressLine();
    fprintf(stderr, "stampel-attr: '%s' is a directory (give -r to walk it)\n",
            shownText(entry->Path()).c_str());
    return true;
}

int runMimeset(const mimeset_options& options)
{
    mimeset_run run(options);
    int status = forEachMember(options.paths, options.recursive,
                               [&](BEntry* entry, const std::string&) {
        return typeEntry(entry, run);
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
    parser->add_flag("-v,--verbose", options->verbose, "Name each file, typed or left alone and why");
    parser->add_option("PATH", options->paths, "Files and directories")->required();
    return {parser, [options] { return runMimeset(*options); }};
}
