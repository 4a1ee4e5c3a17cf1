// stampel-attr sync: makes the attributes and the index of a library say
// what its files say, in one pass. Each file is typed by content when it
// has none, read with every tag (the pipeline of stampel --all-tags), and
// each of its attributes judged (sync_judgement.h): written where absent,
// brought in line where it is the tool's own, kept where someone else set
// it. The record of what the tool wrote (attributes/written_record.h)
// makes that judgement, and lets a file whose content has not changed
// since be decided from its attributes alone, without a byte of audio.
// A file found unchanged gets a stamp in the index store (sync_stamp.h),
// and while its ctime stays as stamped the next sync opens it not at all.
#include "stampel-attr/sync.h"

#include <sys/stat.h>
#include <time.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <map>
#include <set>
#include <unordered_set>
#include <string>

#include "attributes/attribute_writer.h"
#include "attributes/written_record.h"
#include "pipeline/pipeline.h"
#include "platform/index/fs_index.h"
#include "platform/index/volume.h"
#include "platform/sniff/content_type.h"
#include "platform/storage/attribute_hooks.h"
#include "platform/storage/file.h"
#include "platform/storage/node.h"
#include "platform/support/audio_types.h"
#include "platform/support/path.h"
#include "setup/indices.h"
#include "stampel-attr/arguments.h"
#include "stampel-attr/classic_reading.h"
#include "stampel-attr/commands.h"
#include "stampel-attr/entry_lookup.h"
#include "stampel-attr/index_finish.h"
#include "stampel-attr/progress_line.h"
#include "stampel-attr/shown_text.h"
#include "stampel-attr/sync_judgement.h"
#include "stampel-attr/sync_stamp.h"
#include "stampel-attr/sync_watch.h"
#include "stampel-attr/value_text.h"
#include "tool/path_walk.h"
#include "tool/tool_output.h"

namespace {

using current_values = std::array<std::optional<typed_value>, kTaggedAttributeCount>;
using attribute_actions = std::array<attribute_action, kTaggedAttributeCount>;

// What became of one file, for the counts on the main thread.
struct file_sync {
    enum class kind { audio, notAudio, failed } result = kind::audio;
    bool typed = false;
    bool wroteAbsent = false;  // an attribute written where there was none
    bool replaced = false;     // a value of the tool's own replaced or removed
    bool kept = false;         // a value set by someone else left alone
    dev_t device = 0;          // of the node met, for what is still there
    ino_t inode = 0;
    bool fromStamp = false;    // decided by its stamp, the file left unopened
    bool hadStamp = false;     // it may have a stamp, which did not hold
    std::optional<int64_t> stamp;  // the ctime to stamp it with
    uint64_t placeHash = 0;    // of its canonical path, for the stamp
};

// The stamps of the files on one volume, loaded once for a walk (a batch
// of the watch loads none), and the volume's id for the stamps the walk
// keeps.
struct volume_stamps {
    int32_t id = -1;
    bool loaded = false;
    std::unordered_map<uint64_t, file_stamp> files;
};

std::string canonicalPlace(const std::string& path);

// By the device the volume's files report (st_dev); read-only while the
// walk's work runs, on any thread.
using walk_stamps = std::map<dev_t, volume_stamps>;

file_sync failure(const std::string& path, const char* what, status_t status)
{
    eraseProgressLine();
    toolErr("stampel-attr: could not %s '%s': %s\n", what, shownText(path).c_str(),
            platform::strerror(status));
    file_sync result;
    result.result = file_sync::kind::failed;
    return result;
}

file_sync notAudio()
{
    file_sync result;
    result.result = file_sync::kind::notAudio;
    return result;
}

// A value as -v and -n show it: texts quoted, "(none)" for no value.
std::string shownValue(const std::optional<typed_value>& value)
{
    if (!value)
        return "(none)";
    const auto* data = reinterpret_cast<const uint8_t*>(value->data.data());
    std::string text = formatValue(value->type, data, value->data.size(), true);
    return value->type == B_STRING_TYPE ? "\"" + text + "\"" : text;
}

void showChange(const std::string& path, const std::string& what, const std::string& before,
                const std::string& after)
{
    eraseProgressLine();
    toolOut("'%s': %s: %s -> %s\n", shownText(path).c_str(), what.c_str(), before.c_str(),
            after.c_str());
}

// The content's stamp: a record made with another one was decided on other
// content. A modification time beyond what 64 bits of nanoseconds hold (a
// date set far out) matches no record, and the tags decide each time.
bool stampMatches(const written_record& record, const struct stat& info)
{
    std::optional<int64_t> modified = nanoseconds(info.st_mtim);
    return modified && record.size == static_cast<uint64_t>(info.st_size)
        && record.modifiedNanoseconds == *modified;
}

void stamp(written_record* record, const struct stat& info)
{
    record->size = static_cast<uint64_t>(info.st_size);
    record->modifiedNanoseconds = nanoseconds(info.st_mtim).value_or(INT64_MIN);
}

// One file's sync, from its check to its record; runs on a worker with
// --jobs, so it touches only its entry and prints through toolOut/toolErr.
class FileSync {
public:
    // `root` is the path argument the entry was found under.
    FileSync(BEntry* entry, const std::string& root, const sync_options& options,
             const walk_stamps& stamps)
        : fEntry(entry), fPath(entry->Path()), fBelowRoot(pathBelowRoot(fPath, root)),
          fOptions(options), fStamps(stamps)
    {
        entry->GetName(fName);
    }

    file_sync Run();

private:
    bool Shows() const { return fOptions.verbose || fOptions.dryRun; }
    const file_stamp* StampOf(const struct stat& info) const;
    bool MayHaveStamp(const struct stat& info) const;
    std::string Place() const;
    std::optional<file_sync> FromStamp();
    file_sync Decide();
    void TakeStamp(const NodeHandle& handle, file_sync* result) const;
    status_t OpenFile();
    bool TakeType(file_sync* result);
    bool ReadCurrent(file_sync* result);
    bool DecideFromRecord();
    bool DecideFromTags(file_sync* result);
    std::optional<typed_value> ClassicValue(size_t index);
    void Apply(file_sync* result);
    bool KeepRecord();
    // `result` with the node it was about.
    file_sync Met(file_sync result) const
    {
        result.device = fStat.st_dev;
        result.inode = fStat.st_ino;
        return result;
    }

    BEntry* fEntry;
    std::string fPath;
    const char* fBelowRoot;  // within fPath: the folder layout's part
    const sync_options& fOptions;
    const walk_stamps& fStamps;
    std::optional<BNode> fNode;  // made once the stamp did not decide
    BFile fFile;
    char fName[B_FILE_NAME_LENGTH] = "";
    char fType[B_MIME_TYPE_LENGTH] = "";
    struct stat fStat {};
    current_values fCurrent;
    std::optional<written_record> fRecord;
    tagged_values fWanted;
    attribute_actions fActions{};
    std::array<bool, kTaggedAttributeCount> fDone{};  // the action reached the file
    audio_attrs fAttrs;
    std::optional<tagged_values> fClassic;
};

const file_stamp* FileSync::StampOf(const struct stat& info) const
{
    auto volume = fStamps.find(info.st_dev);
    if (volume == fStamps.end())
        return nullptr;
    auto file = volume->second.files.find(static_cast<uint64_t>(info.st_ino));
    return file != volume->second.files.end() ? &file->second : nullptr;
}

// True unless the file's volume had its stamps loaded and this file none.
bool FileSync::MayHaveStamp(const struct stat& info) const
{
    auto volume = fStamps.find(info.st_dev);
    return volume == fStamps.end() || !volume->second.loaded
        || volume->second.files.count(static_cast<uint64_t>(info.st_ino)) != 0;
}

// Where the file is, as its index record says it: a member's path as its
// walk knows it, a path argument's resolved.
std::string FileSync::Place() const
{
    return fEntry->IsMember() ? fEntry->CanonicalPath() : canonicalPlace(fPath);
}

// An unchanged file as its stamp tells it, from the walk's check alone:
// nothing is opened or read.
std::optional<file_sync> FileSync::FromStamp()
{
    struct stat checked;
    if (fEntry->GetStat(&checked) != B_OK)
        return std::nullopt;
    const file_stamp* stamped = StampOf(checked);
    if (stamped == nullptr || !stampHolds(*stamped, checked, Place()))
        return std::nullopt;
    file_sync result;
    result.kept = stamped->kept;
    result.fromStamp = true;
    result.device = checked.st_dev;
    result.inode = checked.st_ino;
    return result;
}

// The stamp of a file that came out unchanged, when nothing has changed
// it since it was opened; a dry run keeps none.
void FileSync::TakeStamp(const NodeHandle& handle, file_sync* result) const
{
    if (fOptions.dryRun)
        return;
    result->hadStamp = MayHaveStamp(fStat);
    bool unchanged = result->result == file_sync::kind::audio && !result->typed
        && !result->wroteAbsent && !result->replaced;
    struct stat now;
    if (!unchanged || handle.StatNow(&now) != B_OK)
        return;
    struct timespec clock;
    if (clock_gettime(CLOCK_REALTIME, &clock) != 0)
        return;
    std::optional<int64_t> taken = nanoseconds(clock);
    if (taken)
        result->stamp = safeStamp(fStat, now, *taken);
    std::string place = result->stamp ? Place() : std::string();
    if (place.empty())
        result->stamp.reset();
    else
        result->placeHash = storedPathHash(place);
}

status_t FileSync::OpenFile()
{
    return fFile.InitCheck() == B_OK ? B_OK : openAudioFile(fEntry, &fFile);
}

// The stored type, or the one the content says, which is stored (unless
// -n); false when the file is not audio or could not be typed.
bool FileSync::TakeType(file_sync* result)
{
    BNodeInfo info(&*fNode);
    if (info.GetType(fType) != B_OK) {
        status_t status = OpenFile();
        if (status != B_OK) {
            *result = failure(fPath, "open", status);
            return false;
        }
        content_type content = audioContentType(fFile);
        if (content.type.empty()) {
            *result = notAudio();
            return false;
        }
        snprintf(fType, sizeof(fType), "%s", content.type.c_str());
        if (!fOptions.dryRun && (status = info.SetType(fType)) != B_OK) {
            *result = failure(fPath, "set the type of", status);
            return false;
        }
        result->typed = true;
        if (Shows())
            showChange(fPath, "type", "(none)", fType);
    }
    if (!isReadableAudioType(fType)) {
        *result = notAudio();
        return false;
    }
    return true;
}

// What the file holds now; each read tells the index what it found, as
// reading always does. A damaged value is one no tool wrote whole: it
// stands, as anything the tool did not write does.
bool FileSync::ReadCurrent(file_sync* result)
{
    // One listing tells which are there: a file lacks some of them, and
    // an untagged one all, which then cost no call each.
    fNode->KeepAttrNames();
    for (size_t i = 0; i < kTaggedAttributeCount; i++) {
        if (!isJudged(i))
            continue;
        typed_value value;
        status_t status = fNode->ReadAttrValue(kTaggedAttributeNames[i], &value.type,
                                               &value.data);
        if (status == B_OK)
            fCurrent[i] = value;
        else if (status == statusFromErrno(EBADMSG))
            fCurrent[i] = typed_value{};
        else if (status != B_ENTRY_NOT_FOUND) {
            *result = failure(fPath, "read the attributes of", status);
            return false;
        }
    }
    fRecord = readWrittenRecord(*fNode);
    return true;
}

// For content unchanged since the record was made: every attribute decided
// from what the record says the tags give. False when some attribute needs
// the tags themselves.
bool FileSync::DecideFromRecord()
{
    if (!fRecord || !stampMatches(*fRecord, fStat))
        return false;
    auto noClassic = [] { return std::optional<typed_value>(); };
    for (size_t i = 0; i < kTaggedAttributeCount; i++) {
        if (!isJudged(i))
            continue;
        const written_entry& entry = fRecord->entries[i];
        std::optional<std::optional<typed_value>> known = knownWanted(entry);
        if (known) {
            fWanted[i] = *known;
            fActions[i] = judgeAttribute(fCurrent[i], entry, fWanted[i], noClassic);
        } else if (entry.kind == written_kind::kept && fCurrent[i]) {
            fActions[i] = attribute_action::kept;
        } else {
            return false;
        }
    }
    return true;
}

// What the classic run gives the file (classic_reading.h), read once.
std::optional<typed_value> FileSync::ClassicValue(size_t index)
{
    if (!fClassic) {
        fClassic.emplace();
        if (mayBeClassicTagged(fType)) {
            audio_attrs attrs;
            readClassically(fName, fType, fFile, fAttrs, &attrs);
            *fClassic = audioAttributeValues(attrs, write_options{});
        }
    }
    return (*fClassic)[index];
}

bool FileSync::DecideFromTags(file_sync* result)
{
    status_t status = OpenFile();
    if (status != B_OK) {
        *result = failure(fPath, "open", status);
        return false;
    }
    pipeline_options allTags;
    allTags.retrieval.allTags = true;
    fillAudioRecord(fName, fType, fBelowRoot, fFile, allTags, &fAttrs);
    fWanted = audioAttributeValues(fAttrs, write_options{});
    const written_entry unknown;
    for (size_t i = 0; i < kTaggedAttributeCount; i++) {
        if (!isJudged(i))
            continue;
        const written_entry& entry = fRecord ? fRecord->entries[i] : unknown;
        fActions[i] = judgeAttribute(fCurrent[i], entry, fWanted[i],
                                     [this, i] { return ClassicValue(i); });
    }
    return true;
}

// Makes the decisions true on the file (unless -n); a write that failed
// makes the file failed, reported once with the first failure.
void FileSync::Apply(file_sync* result)
{
    status_t firstFailure = B_OK;
    for (size_t i = 0; i < kTaggedAttributeCount; i++) {
        if (!isJudged(i))
            continue;
        const char* name = kTaggedAttributeNames[i];
        attribute_action action = fActions[i];
        status_t status = B_OK;
        if (action == attribute_action::write && !fOptions.dryRun) {
            ssize_t written = fNode->WriteAttr(name, fWanted[i]->type, 0,
                                               fWanted[i]->data.data(), fWanted[i]->data.size());
            status = written < 0 ? static_cast<status_t>(written) : B_OK;
        } else if (action == attribute_action::remove && !fOptions.dryRun) {
            status = fNode->RemoveAttr(name);
        }
        if (status != B_OK) {
            if (firstFailure == B_OK)
                firstFailure = status;
            continue;
        }
        fDone[i] = true;
        if (action == attribute_action::write || action == attribute_action::remove) {
            (fCurrent[i] ? result->replaced : result->wroteAbsent) = true;
            if (Shows())
                showChange(fPath, name, shownValue(fCurrent[i]), shownValue(fWanted[i]));
        } else if (action == attribute_action::kept) {
            result->kept = true;
            if (fOptions.verbose) {
                eraseProgressLine();
                toolOut("'%s': %s: %s kept as set by hand\n", shownText(fPath).c_str(), name,
                        shownValue(fCurrent[i]).c_str());
            }
        }
    }
    if (firstFailure != B_OK) {
        file_sync failed = failure(fPath, "write the attributes of", firstFailure);
        failed.typed = result->typed;
        *result = failed;
    }
}

// The record of this decision: what each judged attribute now holds as
// the tool's own, and the content it was decided on. An action that did
// not reach the file leaves its attribute unknown. False when the record
// could not be written (and has been reported).
bool FileSync::KeepRecord()
{
    written_record record = fRecord.value_or(written_record{});
    stamp(&record, fStat);
    for (size_t i = 0; i < kTaggedAttributeCount; i++) {
        if (isJudged(i))
            record.entries[i] = fDone[i] ? entryAfter(fActions[i], fWanted[i]) : written_entry{};
    }
    if (fRecord && encodeWrittenRecord(record) == encodeWrittenRecord(*fRecord))
        return true;
    status_t status = writeWrittenRecord(&*fNode, record);
    if (status == B_OK)
        return true;
    failure(fPath, "write the record of", status);
    return false;
}

file_sync FileSync::Run()
{
    if (fEntry->InitCheck() != B_OK)
        return failure(fPath, "open", fEntry->InitCheck());
    if (!fEntry->IsFile())
        return notAudio();
    if (std::optional<file_sync> known = FromStamp())
        return *known;
    std::shared_ptr<NodeHandle> handle;
    status_t status = fEntry->GetNodeHandle(&handle);
    if (status != B_OK)
        return failure(fPath, "open", status);
    fNode.emplace(fEntry);
    fStat = handle->Stat();
    file_sync result = Decide();
    TakeStamp(*handle, &result);
    return Met(result);
}

file_sync FileSync::Decide()
{
    file_sync result;
    if (!TakeType(&result) || !ReadCurrent(&result))
        return result;
    bool fromRecord = DecideFromRecord();
    if (!fromRecord && !DecideFromTags(&result))
        return result;
    Apply(&result);
    if (!fromRecord && !fOptions.dryRun && !KeepRecord())
        result.result = file_sync::kind::failed;
    return result;
}

void count(sync_counts* counts, const file_sync& file)
{
    counts->seen++;
    counts->typed += file.typed ? 1 : 0;
    switch (file.result) {
    case file_sync::kind::notAudio:
        counts->notAudio++;
        return;
    case file_sync::kind::failed:
        counts->failed++;
        return;
    case file_sync::kind::audio:
        break;
    }
    counts->kept += file.kept ? 1 : 0;
    if (file.replaced)
        counts->updated++;
    else if (file.wroteAbsent)
        counts->tagged++;
    else
        counts->unchanged++;
}

// Where `path` lies, without following a link at its end: its folder's
// canonical path and its leaf, or the whole path's for a leaf of "." or
// "..". Empty when the folder cannot be resolved.
std::string canonicalPlace(const std::string& path)
{
    std::string trimmed = withoutTrailingSlashes(path);
    size_t slash = trimmed.rfind('/');
    std::string folder = slash == std::string::npos ? "." : trimmed.substr(0, slash + 1);
    std::string leaf = slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
    if (leaf.empty() || leaf == "." || leaf == "..")
        return canonicalPath(trimmed);
    std::string place = canonicalPath(folder);
    return place.empty() ? place : joinPath(place, leaf);
}

// The volume of what `path` names, a link's being its folder's; the
// folder's when it is gone.
int32_t volumeOfPlace(const std::string& place)
{
    struct stat info;
    if (lstat(place.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
        return dev_for_path(place.c_str());
    std::string folder = place.substr(0, place.rfind('/') + 1);
    return dev_for_path(folder.c_str());
}

// True when volume `device` has some Audio: index, or the store cannot
// tell (its failure is the run's to report, and no index is made over it).
bool hasAudioIndices(int32_t device)
{
    status_t status = B_OK;
    IndexStore* store = processIndexStore(&status);
    if (store == nullptr)
        return status != B_OK;
    const volume_key* volume = volumeForDevice(device);
    if (volume == nullptr)
        return true;
    query::indexed_attributes indices;
    store->IndexTypes(*volume, &indices);
    for (const auto& index : indices) {
        if (index.first.compare(0, 6, "Audio:") == 0)
            return true;
    }
    return false;
}

// The Audio: indices on each path's volume that has none, as -i makes them.
void makeMissingIndices(const std::vector<std::string>& paths, const sync_options& options)
{
    std::set<int32_t> looked;
    for (const std::string& path : paths) {
        std::string place = canonicalPlace(path);
        int32_t device = place.empty() ? -1 : volumeOfPlace(place);
        if (device < 0 || !looked.insert(device).second || hasAudioIndices(device))
            continue;
        if (options.verbose || options.dryRun)
            printf("%s the Audio: indices on the volume of '%s'\n",
                   options.dryRun ? "would make" : "making", shownText(path).c_str());
        if (!options.dryRun)
            makeIndicesFor(place.c_str(), false);
    }
    fflush(stdout);
}

// The nodes a walk met, by device: those are there, whatever their names.
using seen_nodes = std::map<dev_t, std::unordered_set<uint64_t>>;

// Forgets the records at or below `place` (canonical; none when empty)
// whose files are gone; the nodes in `seen` were met just now and need no
// look.
void forgetGoneAt(const std::string& place, const seen_nodes& seen)
{
    int32_t device = place.empty() ? -1 : volumeOfPlace(place);
    const volume_key* volume = device < 0 ? nullptr : volumeForDevice(device);
    if (volume == nullptr)
        return;
    static const std::unordered_set<uint64_t> kNone;
    auto met = seen.find(static_cast<dev_t>(volume->device));
    forgetGoneFilesBelow(device, place, met != seen.end() ? met->second : kNone);
}

// Forgets the records at or below `path` whose files are gone; the nodes
// in `seen` were met just now and need no look. A file that is there has
// nothing below it, and its own record is its own: the store is not
// listed for it.
void forgetGonePath(const std::string& path, const sync_options& options,
                    const seen_nodes& seen)
{
    if (options.dryRun)
        return;
    std::string place = canonicalPlace(path);
    struct stat info;
    if (!place.empty() && lstat(place.c_str(), &info) == 0 && !S_ISDIR(info.st_mode))
        return;
    forgetGoneAt(place, seen);
}

// The folder that holds every one of `paths` (or the one path itself):
// their longest common run of whole components.
std::string commonFolder(const std::vector<std::string>& paths)
{
    std::string common = paths.front();
    for (const std::string& path : paths) {
        size_t same = 0;
        while (same < common.size() && same < path.size() && common[same] == path[same])
            same++;
        bool whole = (same == common.size() && (same == path.size() || path[same] == '/'))
            || (same == path.size() && common[same] == '/');
        if (!whole) {
            // The last '/' where both still agree ends a whole component.
            size_t slash = same == 0 ? std::string::npos : common.rfind('/', same - 1);
            same = slash == std::string::npos ? 0 : (slash == 0 ? 1 : slash);
        }
        common.resize(same);
    }
    return common.empty() ? "." : common;
}

// The volume of each of `places` (canonical paths, none when empty) for
// the stamps a walk keeps, with the stamps there loaded when `load`.
walk_stamps stampsOf(const std::vector<std::string>& places, bool load)
{
    walk_stamps stamps;
    for (const std::string& place : places) {
        int32_t device = place.empty() ? -1 : volumeOfPlace(place);
        const volume_key* volume = device < 0 ? nullptr : volumeForDevice(device);
        if (volume == nullptr)
            continue;
        auto [at, added] = stamps.try_emplace(static_cast<dev_t>(volume->device));
        if (!added)
            continue;
        at->second.id = device;
        // Without them every file is read as before: they only spare work.
        at->second.loaded = load && loadFileStamps(device, &at->second.files) == B_OK;
        if (!at->second.loaded)
            at->second.files.clear();
    }
    return stamps;
}

// What the walk keeps of a file's stamp: the new one, or none instead of
// one that did not hold.
void keepStamp(const walk_stamps& stamps, const file_sync& file)
{
    if (file.fromStamp || (!file.stamp && !file.hadStamp))
        return;
    auto volume = stamps.find(file.device);
    if (volume == stamps.end())
        return;
    uint64_t inode = static_cast<uint64_t>(file.inode);
    if (file.stamp)
        keepFileStamp(volume->second.id,
                      kept_stamp{inode, file_stamp{*file.stamp, file.kept, file.placeHash}});
    else
        dropFileStamp(volume->second.id, inode);
}

// The walk of syncPaths; `layoutRoot`, when not null, is the folder whose
// layout every file is read below instead of its path argument, and the
// records gone are looked for once, in the folder common to `paths`: a
// file there may have been replaced by another (renamed over, or removed
// and made again), whose old record is at its path. A pass loads the
// stamps of its paths' volumes; a batch of changes has its files read
// (they changed) and stamps what comes out unchanged.
int syncWalk(const std::vector<std::string>& paths, const std::string* layoutRoot,
             const sync_options& options, sync_counts* counts)
{
    std::vector<std::string> places;
    for (const std::string& path : layoutRoot != nullptr ? std::vector{*layoutRoot} : paths)
        places.push_back(canonicalPlace(path));
    const walk_stamps stamps = stampsOf(places, layoutRoot == nullptr);
    bool done = true;
    auto pathFailure = [&](const char* verb) {
        return [&, verb](const std::string& path, status_t status) {
            reportPathFailure(verb, path, status);
            counts->failed++;
            done = false;
        };
    };
    seen_nodes seen;
    for (const auto& [device, volume] : stamps)
        seen[device].reserve(volume.files.size());
    walkPaths(paths, true, options.jobs, {[&](BEntry* entry, const std::string& root) {
        const std::string& layout = layoutRoot != nullptr ? *layoutRoot : root;
        file_sync file = FileSync(entry, layout, options, stamps).Run();
        return std::function<void()>([&done, &seen, &stamps, counts, file] {
            count(counts, file);
            keepStamp(stamps, file);
            if (file.inode != 0)
                seen[file.device].insert(file.inode);
            done = done && file.result != file_sync::kind::failed;
        });
    }, pathFailure("find"), pathFailure("read"), eraseProgressLine, false});
    if (layoutRoot == nullptr) {
        for (const std::string& path : paths)
            forgetGonePath(path, options, seen);
    } else if (!options.dryRun && !paths.empty()) {
        forgetGoneAt(canonicalPlace(commonFolder(paths)), seen);
    }
    return done ? kExitSuccess : kExitMissing;
}

}  // namespace

int syncPaths(const std::vector<std::string>& paths, const sync_options& options,
              sync_counts* counts)
{
    makeMissingIndices(paths, options);
    return syncWalk(paths, nullptr, options, counts);
}

int syncPathsUnder(const std::string& root, const std::vector<std::string>& paths,
                   const sync_options& options, sync_counts* counts)
{
    makeMissingIndices({root}, options);
    return syncWalk(paths, &root, options, counts);
}

void forgetRemovedPath(const std::string& path, const sync_options& options)
{
    forgetGonePath(path, options, seen_nodes());
}

std::string syncSummary(const sync_counts& counts, bool dryRun)
{
    auto number = [](size_t count, const char* what) {
        return std::to_string(count) + " " + what;
    };
    return std::string(dryRun ? "sync -n (nothing changed): " : "sync: ")
        + number(counts.seen, "files seen, ") + number(counts.typed, "typed, ")
        + number(counts.tagged, "tagged, ") + number(counts.updated, "updated, ")
        + number(counts.unchanged, "unchanged, ")
        + number(counts.kept, "kept as set by hand, ")
        + number(counts.notAudio, "not audio, ") + number(counts.failed, "failed");
}

namespace {

struct sync_arguments {
    sync_options options;
    std::vector<std::string> paths;
};

int runSync(const sync_arguments& arguments)
{
    // With -n the reads tell the index nothing either: the store stays
    // as it is.
    if (arguments.options.dryRun)
        setAttributeHooks(nullptr, nullptr);
    if (arguments.options.watch && arguments.options.dryRun) {
        fprintf(stderr, "stampel-attr: sync: -n and --watch cannot be used together\n");
        return kExitUsage;
    }
    if (arguments.options.watch)
        return watchAndSync(arguments.paths, arguments.options);
    sync_counts counts;
    int status = syncPaths(arguments.paths, arguments.options, &counts);
    status = finishIndexedChanges(status);
    eraseProgressLine();
    fprintf(stderr, "%s\n", syncSummary(counts, arguments.options.dryRun).c_str());
    return status;
}

}  // namespace

subcommand addSyncCommand(CLI::App* parent)
{
    auto arguments = std::make_shared<sync_arguments>();
    CLI::App* parser = parent->add_subcommand(
        "sync", "Make the attributes and the index of each PATH say what its files say");
    parser->footer("Folders are walked (links are never followed). Each file is typed by its\n"
                   "content when it has no type and tagged from all its tags; a value stampel\n"
                   "wrote is brought in line with the tags, a value set by hand is kept.\n"
                   "--watch takes folders only, and not -n; SIGINT or SIGTERM ends it.");
    parser->add_flag("-v,--verbose", arguments->options.verbose,
                     "Name each file changed and what changed");
    parser->add_flag("-n,--dry-run", arguments->options.dryRun,
                     "Say what would change, and change nothing");
    parser->add_flag("--watch", arguments->options.watch,
                     "Stay after the first pass and sync each change to the folders");
    addJobsOption(parser, &arguments->options.jobs);
    parser->add_option("PATH", arguments->paths, "Files and directories")->required();
    return {parser, [arguments] { return runSync(*arguments); }};
}
