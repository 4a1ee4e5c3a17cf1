// What stampel-attr sync costs against the classic steps it stands for,
// on a tree of small songs (100 a folder), warm cache, one job:
//   first sync:   untyped files, no store: sync, against mimeset -r, then
//                 stampel -i and stampel --all-tags -r (the same indices);
//   re-sync:      nothing changed since: sync again, against a classic
//                 stampel -r re-run over the same tree and store;
//   the same with the songs' content out of memory (each file's pages
//                 dropped from the page cache before each run, as in a
//                 library larger than memory; its metadata stays cached).
// The two sides of each case alternate, and the best of each is shown.
//
//   sync_bench [FILES [RUNS [FRAMES]]]   (default 10000 files, best of 3,
//                                        songs of 20 MPEG frames)
#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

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
        // classic re-run finds every attribute there.
        FreshStart();
        Run(STAMPEL_ATTR_BINARY, {"sync", "tree"});
        Run(STAMPEL_BINARY, {"-r", "tree"});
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

}  // namespace

int main(int argc, char** argv)
{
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
