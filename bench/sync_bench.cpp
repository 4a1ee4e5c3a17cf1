// What stampel-attr sync costs against the classic steps it stands for,
// on a tree of small songs (100 a folder), warm cache, one job:
//   first sync:   untyped files, no store: sync, against mimeset -r, then
//                 stampel -i and stampel --all-tags -r (the same indices);
//   second sync:  nothing changed since the first, whose writes are older
//                 than a stamp's margin: each file checked by its
//                 attributes, and stamped;
//   re-sync:      nothing changed since: sync again, each file decided by
//                 its stamp, against a classic stampel -r re-run over the
//                 same tree and store;
//   the same with the songs' content out of memory (each file's pages
//                 dropped from the page cache before each run, as in a
//                 library larger than memory; its metadata stays cached).
// The two sides of each case alternate, and the best of each is shown;
// then what strace sees the re-sync open and read of the songs.
// With --watch: `sync --watch` left running on a synced tree, each of
// CHANGES edits in place (a new title tag) timed from its close to its
// title in the attributes, one after the other, the watch's resident size
// after the set-up and after each half of the changes, and its CPU time
// over QUIET_SECONDS with nothing changing.
//
//   sync_bench [FILES [RUNS [FRAMES]]]   (default 10000 files, best of 3,
//                                        songs of 20 MPEG frames)
//   sync_bench --watch [FILES [CHANGES [QUIET_SECONDS]]]
//                                        (default 10000, 2000, 60 s)
#include <fcntl.h>
#include <signal.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "testing/id3_builders.h"
#include "testing/mpeg_frames.h"
#include "testing/run_tool.h"
#include "testing/song_tree.h"
#include "testing/temp_dir.h"

namespace {

using clock_type = std::chrono::steady_clock;

// Every attribute of every file away, as before a first run.
void removeAllAttributes(const std::vector<std::string>& paths)
{
    std::vector<char> names(65536);
    for (const std::string& path : paths) {
        ssize_t size = listxattr(path.c_str(), names.data(), names.size());
        for (ssize_t offset = 0; offset < size;) {
            const char* name = names.data() + offset;
            removexattr(path.c_str(), name);
            offset += static_cast<ssize_t>(strlen(name)) + 1;
        }
    }
}

// The content of every file out of the page cache.
void dropContent(const std::vector<std::string>& paths)
{
    for (const std::string& path : paths) {
        int fd = open(path.c_str(), O_RDONLY);
        if (fd >= 0) {
            posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
            close(fd);
        }
    }
}

class SyncBench {
public:
    SyncBench(int files, int runs, int frames)
        : fRuns(runs), fDir("sync-bench"), fPaths(buildSongTree(fDir.file("tree"), files, frames))
    {
    }

    void Report()
    {
        printf("%zu files of %lld bytes, best of %d, one job:\n", fPaths.size(),
               static_cast<long long>(std::filesystem::file_size(fPaths.front())), fRuns);
        double sync = 1e18;
        double classic = 1e18;
        for (int run = 0; run < fRuns; run++) {
            FreshStart();
            sync = std::min(sync, Seconds({{STAMPEL_ATTR_BINARY, {"sync", "tree"}}}));
            FreshStart();
            classic = std::min(classic, Seconds({{STAMPEL_ATTR_BINARY, {"mimeset", "-r", "tree"}},
                                                 {STAMPEL_BINARY, {"-i"}},
                                                 {STAMPEL_BINARY, {"--all-tags", "-r", "tree"}}}));
        }
        printf("  first sync %8.2f s   mimeset -r + stampel -i + --all-tags -r %8.2f s  (%.2fx)\n",
               sync, classic, classic / sync);

        // The same tree synced once, and tagged classically too: the
        // classic re-run finds every attribute there. The second sync
        // stamps what the first left, once it is older than the margin.
        double second = 1e18;
        for (int run = 0; run < fRuns; run++) {
            FreshStart();
            Run(STAMPEL_ATTR_BINARY, {"sync", "tree"});
            Run(STAMPEL_BINARY, {"-r", "tree"});
            std::this_thread::sleep_for(std::chrono::milliseconds(2100));
            second = std::min(second, Seconds({{STAMPEL_ATTR_BINARY, {"sync", "tree"}}}));
        }
        printf("  second sync %7.2f s   (each file checked by its attributes, and stamped)\n",
               second);
        double resync = 1e18;
        double rerun = 1e18;
        for (int run = 0; run < fRuns; run++) {
            resync = std::min(resync, Seconds({{STAMPEL_ATTR_BINARY, {"sync", "tree"}}}));
            rerun = std::min(rerun, Seconds({{STAMPEL_BINARY, {"-r", "tree"}}}));
        }
        printf("  re-sync    %8.2f s   classic stampel -r re-run              %8.2f s  (%.2fx)\n",
               resync, rerun, rerun / resync);
        resync = 1e18;
        rerun = 1e18;
        for (int run = 0; run < fRuns; run++) {
            dropContent(fPaths);
            resync = std::min(resync, Seconds({{STAMPEL_ATTR_BINARY, {"sync", "tree"}}}));
            dropContent(fPaths);
            rerun = std::min(rerun, Seconds({{STAMPEL_BINARY, {"-r", "tree"}}}));
        }
        printf("  the same, the songs' content out of memory:\n"
               "  re-sync    %8.2f s   classic stampel -r re-run              %8.2f s  (%.2fx)\n",
               resync, rerun, rerun / resync);
        Trace();
    }

    // The calls of a re-sync on the songs, as strace -y names their
    // descriptors: opens of files (folders apart) and reads of their bytes.
    void Trace()
    {
        std::string log = fDir.file("trace");
        ToolResult traced = runTool("/usr/bin/strace",
                                    {"-f", "-y", "-o", log, "-e",
                                     "trace=open,openat,read,pread64,readv,preadv,preadv2",
                                     STAMPEL_ATTR_BINARY, "sync", "tree"},
                                    fDir.path(), {{"XDG_DATA_HOME", fDir.file("data")}});
        if (traced.status != 0) {
            printf("  (no strace: %s)\n", traced.err.c_str());
            return;
        }
        std::ifstream lines(log);
        std::string line;
        std::string tree = fDir.file("tree") + "/";
        size_t opens = 0;
        size_t reads = 0;
        while (std::getline(lines, line)) {
            if (line.find(tree) == std::string::npos)
                continue;
            bool open = line.find("open") != std::string::npos;
            if (open && line.find("O_DIRECTORY") == std::string::npos)
                opens++;
            else if (!open && line.find("read") != std::string::npos)
                reads++;
        }
        printf("  strace of the re-sync: %zu opens of files in the tree, %zu reads of their "
               "bytes (%s)", opens, reads, traced.err.c_str());
    }

private:
    struct step {
        const char* program;
        std::vector<std::string> args;
    };

    void FreshStart()
    {
        removeAllAttributes(fPaths);
        std::filesystem::remove_all(fDir.file("data"));
    }

    void Run(const char* program, const std::vector<std::string>& args)
    {
        ToolResult result = runTool(program, args, fDir.path(), {{"XDG_DATA_HOME", fDir.file("data")}});
        if (result.status != 0) {
            fprintf(stderr, "%s failed: %s\n", program, result.err.c_str());
            exit(1);
        }
    }

    double Seconds(const std::vector<step>& steps)
    {
        clock_type::time_point start = clock_type::now();
        for (const step& s : steps)
            Run(s.program, s.args);
        return std::chrono::duration<double>(clock_type::now() - start).count();
    }

    int fRuns;
    TempDir fDir;
    std::vector<std::string> fPaths;
};

// A field of /proc/PID/status (in KiB) of process `pid`.
long residentKiB(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    }
    return -1;
}

// The user and system time process `pid` has taken, in seconds.
double cpuSecondsOf(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The fields after the command's name, which ends with the last ')'.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    double ticks = 0;
    for (int index = 3; fields >> field && index <= 15; index++) {
        if (index == 14 || index == 15)
            ticks += std::atof(field.c_str());
    }
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

bool titleIs(const std::string& path, const std::string& title)
{
    char value[256];
    ssize_t size = getxattr(path.c_str(), "user.haiku.Audio:Title", value, sizeof(value));
    return size == static_cast<ssize_t>(title.size() + 5)
        && memcmp(value + 4, title.c_str(), title.size() + 1) == 0;
}

class WatchBench {
public:
    WatchBench(int files, int changes, int quietSeconds)
        : fChanges(changes), fQuietSeconds(quietSeconds), fDir("sync-watch-bench"),
          fPaths(buildSongTree(fDir.file("tree"), files))
    {
    }

    void Report()
    {
        ToolResult first = runTool(STAMPEL_ATTR_BINARY, {"sync", "tree"}, fDir.path(),
                                   {{"XDG_DATA_HOME", fDir.file("data")}});
        printf("%zu files, synced once: %s", fPaths.size(), first.err.c_str());
        clock_type::time_point start = clock_type::now();
        RunningTool watch(STAMPEL_ATTR_BINARY, {"sync", "--watch", "tree"}, fDir.path(),
                          {{"XDG_DATA_HOME", fDir.file("data")}});
        while (watch.Err().find("sync: ") == std::string::npos)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        printf("  watch set up and first pass: %.2f s, resident %ld KiB\n",
               std::chrono::duration<double>(clock_type::now() - start).count(),
               residentKiB(watch.Pid()));

        std::vector<double> latencies;
        double changesStart = cpuSecondsOf(watch.Pid());
        for (int change = 0; change < fChanges; change++) {
            latencies.push_back(Change(change));
            if (change + 1 == fChanges / 2 || change + 1 == fChanges)
                printf("  after %d changes: resident %ld KiB\n", change + 1,
                       residentKiB(watch.Pid()));
        }
        double changesCpu = cpuSecondsOf(watch.Pid()) - changesStart;
        std::sort(latencies.begin(), latencies.end());
        printf("  close to attribute, %d edits one after another: median %.1f ms, "
               "worst %.1f ms\n", fChanges, latencies[latencies.size() / 2], latencies.back());
        printf("  CPU per change (one a batch): %.2f ms\n", 1000.0 * changesCpu / fChanges);

        // The last change's index write ends after its attributes are
        // there: the quiet stretch starts once it surely has.
        std::this_thread::sleep_for(std::chrono::seconds(2));
        double before = cpuSecondsOf(watch.Pid());
        std::this_thread::sleep_for(std::chrono::seconds(fQuietSeconds));
        double used = cpuSecondsOf(watch.Pid()) - before;
        printf("  CPU over %d quiet seconds: %.2f s (%.3f %%)\n", fQuietSeconds, used,
               100.0 * used / fQuietSeconds);
        watch.Signal(SIGTERM);
        watch.Wait();
    }

private:
    // Edits a song in place with a new title; returns the milliseconds
    // from its close to the title in its attributes.
    double Change(int change)
    {
        const std::string& path = fPaths[(static_cast<size_t>(change) * 7919) % fPaths.size()];
        std::string title = "Change " + std::to_string(change);
        writeFile(path, id3v2Tag(3, id3v2Frame(3, "TIT2", textBody(title)))
                            + mpegFrames(FrameSpec{}, 20));
        clock_type::time_point closed = clock_type::now();
        while (!titleIs(path, title))
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        return std::chrono::duration<double, std::milli>(clock_type::now() - closed).count();
    }

    int fChanges;
    int fQuietSeconds;
    TempDir fDir;
    std::vector<std::string> fPaths;
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && strcmp(argv[1], "--watch") == 0) {
        int files = argc > 2 ? atoi(argv[2]) : 10000;
        int changes = argc > 3 ? atoi(argv[3]) : 2000;
        int quiet = argc > 4 ? atoi(argv[4]) : 60;
        if (files <= 0 || changes <= 0 || quiet <= 0) {
            fprintf(stderr, "usage: sync_bench --watch [FILES [CHANGES [QUIET_SECONDS]]]\n");
            return 2;
        }
        WatchBench(files, changes, quiet).Report();
        return 0;
    }
    int files = argc > 1 ? atoi(argv[1]) : 10000;
    int runs = argc > 2 ? atoi(argv[2]) : 3;
    int frames = argc > 3 ? atoi(argv[3]) : 20;
    if (files <= 0 || runs <= 0 || frames <= 0) {
        fprintf(stderr, "usage: sync_bench [FILES [RUNS [FRAMES]]]\n");
        return 2;
    }
    SyncBench(files, runs, frames).Report();
    return 0;
}
