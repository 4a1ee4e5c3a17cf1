// The subcommands' arguments: CLI11's checks, and the walk over the
// paths, whose handlers print stampel-attr's messages (entry_lookup.h)
// and keep whether everything was found and succeeded.
#include "stampel-attr/arguments.h"

#include <CLI/CLI.hpp>

#include "platform/mime/mime_type.h"
#include "stampel-attr/commands.h"
#include "stampel-attr/entry_lookup.h"
#include "stampel-attr/progress_line.h"
#include "stampel-attr/shown_text.h"
#include "tool/ordered_work.h"
#include "tool/path_walk.h"

std::string checkMimeType(const std::string& type)
{
    return isValidMimeType(type) ? "" : quotedText(type) + " is not a valid MIME type";
}

void addJobsOption(CLI::App* parser, unsigned* jobs)
{
    std::string help = "Handle N files at once (0: one per core; at most "
                       + std::to_string(kMaxJobs) + ")";
    parser->add_option("--jobs", *jobs, help)
        ->type_name("N")
        ->check(CLI::Range(0u, kMaxJobs).description(""));
}

int forEachEntry(const std::vector<std::string>& paths, const entry_action& action)
{
    return forEachMember(paths, false, action);
}

int forEachMember(const std::vector<std::string>& paths, bool recursive,
                  const entry_action& action)
{
    return forEachMember(paths, recursive, 1, [&](BEntry* entry, const std::string& path) {
        bool done = action(entry, path);
        return std::function<bool()>([done] { return done; });
    });
}

// A path not found and a folder not read fail the run as a member that
// failed does; each is said in its place.
int forEachMember(const std::vector<std::string>& paths, bool recursive, unsigned jobs,
                  const member_work& work)
{
    bool done = true;
    auto failure = [&done](const char* verb) {
        return [&done, verb](const std::string& path, status_t status) {
            done = false;
            reportPathFailure(verb, path, status);
        };
    };
    walkPaths(paths, recursive, jobs, {[&](BEntry* entry, const std::string&) {
        std::function<bool()> then = work(entry, entry->Path());
        return std::function<void()>([&done, then = std::move(then)] {
            done = then() && done;
        });
    }, failure("find"), failure("read"), eraseProgressLine});
    return done ? kExitSuccess : kExitMissing;
}
