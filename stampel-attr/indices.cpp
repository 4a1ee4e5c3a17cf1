// stampel-attr indices: the attribute indices of the volume that holds a
// path, as stampel -i makes them, with how many files each one holds.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/index/fs_index.h"
#include "platform/index/volume.h"
#include "platform/support/path.h"
#include "stampel-attr/commands.h"
#include "stampel-attr/file_args.h"
#include "stampel-attr/value_text.h"

namespace {

struct indices_options {
    std::string path = ".";
};

// A path to ask dev_for_path, which follows links, for the volume that
// holds `entry`: a link is held by the volume of its folder, whatever it
// points to, and nothing can be mounted on a link itself.
std::string volumePath(const BEntry& entry)
{
    return entry.IsSymLink() ? parentFolder(entry.Path()) : entry.Path();
}

int runIndices(const indices_options& options)
{
    BEntry entry;
    if (!findEntry(options.path, &entry))
        return kExitMissing;
    int32_t device = dev_for_path(volumePath(entry).c_str());
    if (device < 0) {
        fprintf(stderr, "stampel-attr: could not find the volume of '%s': %s\n",
                shownText(options.path).c_str(), platform::strerror(device));
        return kExitMissing;
    }
    std::vector<index_summary> indices;
    status_t status = listVolumeIndices(device, &indices);
    if (status != B_OK) {
        fprintf(stderr, "stampel-attr: could not read the index store: %s\n",
                platform::strerror(status));
        return kExitMissing;
    }
    for (const index_summary& index : indices) {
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
    parser->add_option("PATH", options->path, "A file or folder on the volume (default: .)");
    return {parser, [options] { return runIndices(*options); }};
}
