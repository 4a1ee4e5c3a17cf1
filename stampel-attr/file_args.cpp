// FILE arguments and the messages that name them. Names are escaped in
// messages as in the output, so that a hostile file or attribute name
// cannot drive the terminal from standard error either.
#include "stampel-attr/file_args.h"

#include <memory>
#include <optional>
#include <utility>

#include "platform/index/file_jobs.h"
#include "platform/index/fs_index.h"
#include "platform/index/volume.h"
#include "platform/mime/mime_type.h"
#include "platform/support/ordered_work.h"
#include "platform/support/path.h"
#include "platform/storage/tree_walk.h"
#include "platform/support/stop_signals.h"
#include "platform/support/tool_output.h"
#include "stampel-attr/commands.h"
#include "stampel-attr/progress_line.h"
#include "stampel-attr/value_text.h"

std::string shownText(const std::string& text)
{
    return escapeText(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

// Built by appending: GCC 12 warns falsely (-Wrestrict) on "'" + a
// std::string when it optimises.
std::string quotedText(const std::string& text)
{
    std::string quoted("'");
    quoted.append(shownText(text)).append("'");
    return quoted;
}

std::string checkMimeType(const std::string& type)
{
    return isValidMimeType(type) ? "" : quotedText(type) + " is not a valid MIME type";
}

namespace {

// "could not find" a path that names nothing, "could not read" a folder.
void reportPathFailure(const char* verb, const std::string& path, status_t status)
{
    eraseProgressLine();
    toolErr("stampel-attr: could not %s '%s': %s\n", verb, shownText(path).c_str(),
            platform::strerror(status));
}

}  // namespace

bool findEntry(const std::string& path, BEntry* entry)
{
    status_t status = entry->SetTo(path.c_str());
    if (status == B_OK)
        return true;
    reportPathFailure("find", path, status);
    return false;
}

// dev_for_path follows links; nothing can be mounted on a link itself.
int32_t findVolumeOf(const std::string& path)
{
    BEntry entry;
    if (!findEntry(path, &entry))
        return B_ENTRY_NOT_FOUND;
    std::string onVolume = entry.IsSymLink() ? parentFolder(entry.Path()) : entry.Path();
    int32_t device = dev_for_path(onVolume.c_str());
    if (device < 0)
        toolErr("stampel-attr: could not find the volume of '%s': %s\n",
                shownText(path).c_str(), platform::strerror(device));
    return device;
}

int forEachEntry(const std::vector<std::string>& paths, const entry_action& action)
{
    int result = kExitSuccess;
    for (const std::string& path : paths) {
        if (stopRequested())
            break;
        BEntry entry;
        if (!findEntry(path, &entry) || !action(&entry, path))
            result = kExitMissing;
    }
    return result;
}

namespace {

// The paths and members of a walking subcommand, each handled at once, or
// with --jobs on the workers of FileJobs, the walk's own messages queued
// among the members' output in their places.
class MemberRun {
public:
    MemberRun(const member_work& work, unsigned jobs)
        : fWork(work)
    {
        if (jobs > 1)
            fJobs.emplace(jobs, eraseProgressLine);
    }

    // One path argument: a directory with `recursive` is walked.
    void Path(const std::string& path, bool recursive)
    {
        BEntry entry;
        status_t status = entry.SetTo(path.c_str());
        if (status != B_OK) {
            fDone = false;
            Report([path, status] { reportPathFailure("find", path, status); });
        } else if (recursive && entry.IsDirectory()) {
            Walk(&entry);
        } else {
            Member(&entry, path);
        }
    }

    // kExitSuccess when every path was found and every member succeeded.
    int Finish()
    {
        if (fJobs)
            fJobs->Finish();
        return fDone ? kExitSuccess : kExitMissing;
    }

private:
    void Report(std::function<void()> print)
    {
        if (fJobs)
            fJobs->AddMessage(std::move(print));
        else
            print();
    }

    // The entry moves to the queue (a walk looks at a member again only
    // when told to enter it, a path's entry is not used again); its path
    // is the one given, a path argument or the member's.
    void Member(BEntry* entry, const std::string& path)
    {
        if (!fJobs) {
            fDone = fWork(entry, path)() && fDone;
            return;
        }
        auto then = std::make_shared<std::function<bool()>>();
        fJobs->Add(std::move(*entry), [this, then](BEntry* member) {
            *then = fWork(member, member->Path());
        }, [this, then] { fDone = (*then)() && fDone; });
    }

    void Walk(BEntry* root)
    {
        walkTree(root, {[&](BEntry* member) {
            if (member->IsDirectory())
                return walk_action::enter;
            Member(member, member->Path());
            return stopRequested() ? walk_action::stop : walk_action::next;
        }, [&](const std::string& path, status_t status) {
            fDone = false;
            Report([path, status] { reportPathFailure("read", path, status); });
        }});
    }

    const member_work& fWork;
    std::optional<FileJobs> fJobs;
    bool fDone = true;
};

}  // namespace

int forEachMember(const std::vector<std::string>& paths, bool recursive, unsigned jobs,
                  const member_work& work)
{
    MemberRun run(work, jobsFor(jobs));
    for (const std::string& path : paths) {
        if (stopRequested())
            break;
        run.Path(path, recursive);
    }
    return run.Finish();
}

void addJobsOption(CLI::App* parser, unsigned* jobs)
{
    std::string help = "Handle N files at once (0: one per core; at most "
                       + std::to_string(kMaxJobs) + ")";
    parser->add_option("--jobs", *jobs, help)
        ->type_name("N")
        ->check(CLI::Range(0u, kMaxJobs).description(""));
}

int forEachMember(const std::vector<std::string>& paths, bool recursive,
                  const entry_action& action)
{
    return forEachMember(paths, recursive, 1, [&](BEntry* entry, const std::string& path) {
        bool done = action(entry, path);
        return std::function<bool()>([done] { return done; });
    });
}

int finishIndexedChanges(int status)
{
    status_t indexStatus = finishIndexUpdates();
    if (indexStatus == B_OK)
        return status;
    eraseProgressLine();
    toolErr("stampel-attr: could not update the attribute index: %s"
            " (the attributes themselves were changed)\n", platform::strerror(indexStatus));
    return kExitMissing;
}

status_t readAttribute(const BNode& node, const std::string& name, attribute_value* value)
{
    std::string data;
    status_t status = node.ReadAttrValue(name.c_str(), &value->type, &data);
    if (status == B_OK)
        value->data.assign(data.begin(), data.end());
    return status;
}

void reportMissingAttribute(const std::string& path, const std::string& name)
{
    eraseProgressLine();
    toolErr("stampel-attr: '%s' has no attribute '%s'\n", shownText(path).c_str(),
            shownText(name).c_str());
}

void reportAttributeFailure(const char* action, const std::string& path,
                            const std::string& name, status_t status)
{
    eraseProgressLine();
    toolErr("stampel-attr: could not %s attribute '%s' of '%s': %s\n", action,
            shownText(name).c_str(), shownText(path).c_str(), platform::strerror(status));
}
