// Files handled on several threads as one thread handles them, for the
// tools' --jobs: each file's work runs on a worker thread with what it
// prints (tool_output.h) and the index notes of its nodes (fs_index.h)
// held back, and the thread that adds the files prints them and tells the
// index store of them in the order the files were added. Output, stored
// attributes and index records then come out as those of a run on one
// thread, byte for byte.
#pragma once

#include <cstddef>
#include <functional>

#include "platform/storage/entry.h"
#include "tool/ordered_work.h"

// The work on one file: runs on a worker with the file's entry, and
// returns what is left to do on the adding thread once the work's output
// is printed and its notes told (may be empty).
using file_work = std::function<std::function<void()>(BEntry* entry)>;

class FileJobs {
public:
    // `jobs` worker threads (jobsFor; at least 2 to be of use). Files in
    // flight are bounded by the descriptor limit as well, each holding a
    // few. `beforePrinting`, when given, runs on this thread before the
    // output of a file that printed something is printed (a progress line
    // is erased so).
    explicit FileJobs(unsigned jobs, std::function<void()> beforePrinting = {});
    FileJobs(const FileJobs&) = delete;
    FileJobs& operator=(const FileJobs&) = delete;

    // Adds the work on `entry` (moved in: a walk's member lives only
    // during its visit, and one left unchecked is checked on the worker):
    // `work` runs on a worker with the entry, and never at the same time
    // as earlier work on the same node (device and inode of the entry's
    // node, which the worker opens when the entry has not yet), so that
    // two names of one file are handled in turn; what it returns
    // runs on this thread after the work's output was printed and its
    // notes told. May deliver earlier files, and waits while too many are
    // in flight.
    void Add(BEntry entry, file_work work);
    // Runs `print` on this thread in its place among the files' output: a
    // message of the walk itself.
    void AddMessage(std::function<void()> print);
    // Delivers every file added, waiting for the work still running.
    void Finish();

    // How many files may be in flight at most, for `jobs` workers: four
    // for each, fewer when the descriptor limit is low.
    static size_t WindowFor(unsigned jobs);
    // How many workers a run with --jobs `jobs` gets: `jobs`, fewer when
    // the descriptor limit leaves fewer files in flight (WindowFor), and 1,
    // the run on one thread, when it leaves room for fewer than two: the
    // workers would only take the descriptors one thread needs.
    static unsigned WorkersFor(unsigned jobs);

private:
    std::function<void()> fBeforePrinting;
    OrderedWork fWork;
};
