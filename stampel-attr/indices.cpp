// stampel-attr indices: the attribute indices of the volume that holds a
// path, as stampel -i makes them, with how many files each one holds.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/index/fs_index.h"
#include "stampel-attr/commands.h"
#include "stampel-attr/entry_lookup.h"
#include "stampel-attr/shown_text.h"
#include "stampel-attr/value_text.h"

namespace {

// Finds the device that holds the path, asks the index store for that device's summaries and
// prints a line for each with name, type and count, separated by tabs. A failure in either lookup
// ends the run before anything is listed. The options are shared with the returned callback,
// because they are filled by parsing after addIndicesCommand has returned.
struct indices_options {
    std::string path = ".";
};

int runIndices(const indices_options& options)
{
    int32_t device = findVolumeOf(options.path);
    if (device < 0)
        return kExitMissing;
    std::vector<index_summary> indices;
    // A store that doesn't exist yet counts as success with an empty list, so nothing is printed.
    status_t status = listVolumeIndices(device, &indices);
    if (status != B_OK) {
        fprintf(stderr, "stampel-attr: could not read the index store: %s\n",
                platform::strerror(status));
        return kExitMissing;
    }
    for (const index_summary& index : indices) {
        // The cast makes the count match %lld whatever its integer type.
        printf("%s\t%s\t%lld\n", shownText(index.name).c_str(), typeCodeText(index.type).c_str(),
               static_cast<long long>(index.entryCount));
    }
    return kExitSuccess;
}

}  // namespace

subcommand addIndicesCommand(CLI::App* parent)
{
    auto options = std::make_shared<indices_options>();
    CLI::App* parser = parent->add_subcommand(
        "indices", "List the attribute indices of the volume that holds PATH (see stampel -i)");
    // Not required, so "." stays in place when PATH is left out.
    parser->add_option("PATH", options->path, "A file or folder on the volume (default: .)");
    return {parser, [options] { return runIndices(*options); }};
}
