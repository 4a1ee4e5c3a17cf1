// stampel-attr reindex: records the attributes that files already carry
// in the indices that exist on their volume. Making an index does not
// index what was written before it, as on BFS; this does, and it also
// takes out of the index what the files no longer hold.
//
// Every value the storage layer reads reaches the index store through its
// hooks, so reading each indexed attribute of a file is all it takes: the
// store records the value it finds, or that there is none, and changes a
// row only where it differs.
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/index/fs_index.h"
#include "platform/index/fs_query.h"
#include "platform/index/volume.h"
#include "platform/storage/node.h"
#include "stampel-attr/arguments.h"
#include "stampel-attr/commands.h"
#include "stampel-attr/file_attribute.h"
#include "stampel-attr/index_finish.h"
#include "stampel-attr/progress_line.h"

namespace {

struct reindex_options {
    bool recursive = false;
    unsigned jobs = 1;
    std::vector<std::string> paths;
};

// One run: what it reads of each file, and the count its progress line
// shows, which only the main thread keeps.
struct reindex_run {
    std::vector<std::string> names;  // indexed on some volume
    ProgressLine progress{STDERR_FILENO};
    size_t seen = 0;
};

// Reads every indexed attribute of `entry`; false when one could not be
// read (and has been reported). An attribute that is absent or malformed
// is its own; any other failure is the node's (a file the user may not
// read, a node that cannot be opened), which every later name would meet
// again: the file gets one line, and the rest of its names are not tried.
bool readIndexedAttributes(BEntry* entry, const std::string& path,
                           const std::vector<std::string>& names)
{
    BNode node(entry);
    for (const std::string& name : names) {
        type_code type;
        std::string data;
        status_t status = node.ReadAttrValue(name.c_str(), &type, &data);
        if (status != B_OK && status != B_ENTRY_NOT_FOUND && status != statusFromErrno(EBADMSG)) {
            reportAttributeFailure("read", path, name, status);
            return false;
        }
    }
    return true;
}

// The reads, then, on the main thread in the walk's order, the count.
std::function<bool()> reindexFile(BEntry* entry, const std::string& path, reindex_run& run)
{
    bool done = readIndexedAttributes(entry, path, run.names);
    return [&run, done] {
        run.seen++;
        run.progress.update(std::to_string(run.seen) + " files seen");
        return done;
    };
}

int runReindex(const reindex_options& options)
{
    reindex_run run;
    status_t status = fs_indexed_names(&run.names);
    if (status != B_OK) {
        fprintf(stderr, "stampel-attr: could not read the index store: %s\n",
                platform::strerror(status));
        return kExitMissing;
    }
    if (run.names.empty()) {
        fprintf(stderr, "stampel-attr: no attribute is indexed; stampel -i makes the indices\n");
        return kExitMissing;
    }
    // What sync stamped on these volumes vouched for their records, which
    // this run puts back from the files.
    for (const std::string& path : options.paths) {
        int32_t device = dev_for_path(path.c_str());
        if (device >= 0)
            dropFileStamps(device);
    }
    int result = forEachMember(options.paths, options.recursive, options.jobs,
                               [&](BEntry* entry, const std::string& path) {
        return reindexFile(entry, path, run);
    });
    run.progress.erase();
    return finishIndexedChanges(result);
}

}  // namespace

subcommand addReindexCommand(CLI::App* parent)
{
    auto options = std::make_shared<reindex_options>();
    CLI::App* parser = parent->add_subcommand(
        "reindex", "Record the attributes each PATH already has in the indices of its volume");
    parser->footer("An index records the attributes written after it was made (stampel -i);\n"
                   "reindex adds what files held before, and takes out of the index what\n"
                   "they no longer hold, so that queries find them.");
    parser->add_flag("-r,--recursive", options->recursive,
                     "Walk directories, recursively (links are never followed)");
    addJobsOption(parser, &options->jobs);
    parser->add_option("PATH", options->paths, "Files (with -r also directories)")->required();
    return {parser, [options] { return runReindex(*options); }};
}
