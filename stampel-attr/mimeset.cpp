// stampel-attr mimeset: gives each audio file the stored type that its
// content says (audio/x-mpeg for MPEG audio, with the same recognition as
// stampel's stream analysis; the desktop's names for the other formats),
// so that the tools pick them out. The content decides; names do not.
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/sniff/content_type.h"
#include "platform/storage/file.h"
#include "platform/storage/node.h"
#include "stampel-attr/arguments.h"
#include "stampel-attr/commands.h"
#include "stampel-attr/index_finish.h"
#include "stampel-attr/progress_line.h"
#include "stampel-attr/shown_text.h"
#include "tool/tool_output.h"

namespace {

struct mimeset_options {
    bool recursive = false;
    bool force = false;
    bool verbose = false;
    unsigned jobs = 1;
    std::vector<std::string> paths;
};

// One run: its options, and the counts its progress line shows, which
// only the main thread keeps.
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

// What became of one member.
struct typing {
    bool done = true;    // false when it could not be read or typed
    bool typed = false;  // it was given the type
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
void traceSkip(const mimeset_options& options, const std::string& path,
               const std::string& reason)
{
    if (!options.verbose)
        return;
    eraseProgressLine();
    toolOut("'%s': %s\n", shownText(path).c_str(), reason.c_str());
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

typing reportUnopened(const std::string& path, status_t status)
{
    eraseProgressLine();
    toolErr("stampel-attr: could not open '%s': %s\n", shownText(path).c_str(),
            platform::strerror(status));
    return {false, false};
}

// Types one regular file.
typing typeFile(BEntry* entry, const mimeset_options& options)
{
    const std::string& path = entry->Path();
    if (!options.force) {
        std::string type = storedType(entry);
        if (!type.empty()) {
            traceSkip(options, path, "already typed as " + shownText(type));
            return {};
        }
    }
    BFile file;
    status_t status = file.SetTo(entry, B_READ_ONLY);
    if (status != B_OK)
        return reportUnopened(path, status);
    content_type content = audioContentType(file);
    if (content.type.empty()) {
        traceSkip(options, path, content.reason);
        return {};
    }
    BNode node(entry);
    BNodeInfo info(&node);
    status = info.SetType(content.type.c_str());
    if (status != B_OK) {
        eraseProgressLine();
        toolErr("stampel-attr: could not set the type of '%s': %s\n",
                shownText(path).c_str(), platform::strerror(status));
        return {false, false};
    }
    if (options.verbose) {
        eraseProgressLine();
        toolOut("%s\n", shownText(path).c_str());
    }
    return {true, true};
}

// A member that is not a directory: typed when it is a regular file; with
// -v, a link, device, FIFO or socket is named, as it has no content to
// sniff; one that could not be opened is a failure, as a path is.
typing typeMember(BEntry* entry, const mimeset_options& options)
{
    // A member of a walk is opened as it is met: one that may not be
    // opened has no kind to tell, only the reason.
    if (entry->InitCheck() != B_OK)
        return reportUnopened(entry->Path(), entry->InitCheck());
    if (entry->IsFile())
        return typeFile(entry, options);
    traceSkip(options, entry->Path(),
              std::string("not a regular file (") + kindOfNonFile(*entry) + ")");
    return {};
}

// On the main thread, in the walk's order: the counts and the progress line.
bool countMember(mimeset_run& run, const typing& result)
{
    run.seen++;
    if (result.typed)
        run.typed++;
    if (run.options.recursive)
        run.progress.update(std::to_string(run.seen) + " files seen, "
                            + std::to_string(run.typed) + " typed");
    return result.done;
}

// A path, or a member of a walk (never a directory); links are members
// like any other and are left alone.
std::function<bool()> typeEntry(BEntry* entry, mimeset_run& run)
{
    if (entry->IsDirectory()) {
        eraseProgressLine();
        toolErr("stampel-attr: '%s' is a directory (give -r to walk it)\n",
                shownText(entry->Path()).c_str());
        return [] { return true; };
    }
    typing result = typeMember(entry, run.options);
    return [&run, result] { return countMember(run, result); };
}

int runMimeset(const mimeset_options& options)
{
    mimeset_run run(options);
    int status = forEachMember(options.paths, options.recursive, options.jobs,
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
        "mimeset", "Give each PATH that holds audio the type its content says");
    parser->add_flag("-r,--recursive", options->recursive, "Walk directories, recursively");
    parser->add_flag("-f,--force", options->force, "Replace a type a file already has");
    parser->add_flag("-v,--verbose", options->verbose, "Name each file, typed or left alone and why");
    addJobsOption(parser, &options->jobs);
    parser->add_option("PATH", options->paths, "Files and directories")->required();
    return {parser, [options] { return runMimeset(*options); }};
}
