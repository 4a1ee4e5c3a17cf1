// What --jobs gains: the built tool over a tree of small songs (100 a
// folder, as index_bench makes them) with --jobs 4 and --jobs 8 against
// --jobs 1, on warm cache, for a first run (no attributes yet), a run with
// -f (every attribute written again) and a re-run (every attribute there),
// without an index store and with all indices of the tree's volume. The
// runs of the three job counts alternate, so that whatever else the
// machine does weighs on all alike, and the best of each is shown.
//
//   jobs_bench [FILES [RUNS]]      (default 100000 files, best of 3)
#include <sys/xattr.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "testing/run_tool.h"
#include "testing/song_tree.h"
#include "testing/temp_dir.h"

namespace {

const char* const kJobs[] = {"1", "4", "8"};

const char* const kAttributes[] = {
    "Audio:Artist", "Audio:Title", "Audio:Album", "Audio:Year", "Audio:Comment",
    "Audio:Genre", "Audio:Track", "Audio:Bitrate", "Audio:Length", "Audio:Framerate",
};

using clock_type = std::chrono::steady_clock;

// Takes the tags away again, as before a first run.
void removeAttributes(const std::vector<std::string>& paths)
{
    for (const std::string& path : paths) {
        for (const char* name : kAttributes)
            removexattr(path.c_str(), (std::string("user.haiku.") + name).c_str());
    }
}

// The cases of one store: what is done before each run, and the options.
struct bench_case {
    const char* label;
    std::vector<std::string> options;
    bool firstRun;  // the attributes are taken away before each run
};

class JobsBench {
public:
    JobsBench(int files, int runs)
        : fRuns(runs),
          fDir("jobs-bench"),
          fPaths(buildSongTree(fDir.file("tree"), files))
    {
    }

    void Report(bool indexed)
    {
        printf("%s:\n", indexed ? "with all indices of the volume" : "without an index store");
        printf("  %-10s %10s %18s %18s\n", "", "--jobs 1", "--jobs 4", "--jobs 8");
        const bench_case cases[] = {
            {"first run", {"-r", "-F", "tree"}, true},
            {"-f", {"-r", "-f", "-F", "tree"}, false},
            {"re-run", {"-r", "-F", "tree"}, false},
        };
        for (const bench_case& c : cases) {
            std::vector<double> best(std::size(kJobs), 1e18);
            for (int run = 0; run < fRuns; run++) {
                for (size_t jobs = 0; jobs < std::size(kJobs); jobs++) {
                    Prepare(c, indexed);
                    best[jobs] = std::min(best[jobs], Seconds(c, kJobs[jobs]));
                }
            }
            printf("  %-10s %8.2f s", c.label, best[0]);
            for (size_t jobs = 1; jobs < std::size(kJobs); jobs++)
                printf(" %8.2f s %5.2fx", best[jobs], best[0] / best[jobs]);
            printf("\n");
            fflush(stdout);
        }
    }

private:
    // A first run starts without attributes, and with indices from a store
    // that has no entries yet; the others find what the run before left.
    void Prepare(const bench_case& c, bool indexed)
    {
        if (c.firstRun)
            removeAttributes(fPaths);
        if (!indexed) {
            fHome = fDir.file("plain-home");
            fHomeIndexed = false;
            return;
        }
        if (c.firstRun || !fHomeIndexed) {
            fHome = fDir.file("indexed-home-" + std::to_string(fStores++));
            fHomeIndexed = true;
            ToolResult setup = runTool(STAMPEL_BINARY, {"-i", "-F"}, fDir.path(),
                                       {{"XDG_DATA_HOME", fHome}});
            if (setup.status != 0 || !setup.err.empty()) {
                fprintf(stderr, "index creation failed: %s", setup.err.c_str());
                exit(1);
            }
            if (!c.firstRun)
                Seconds(c, "8");
        }
    }

    double Seconds(const bench_case& c, const char* jobs)
    {
        std::vector<std::string> args = {"--jobs", jobs};
        args.insert(args.end(), c.options.begin(), c.options.end());
        auto start = clock_type::now();
        ToolResult result = runTool(STAMPEL_BINARY, args, fDir.path(), {{"XDG_DATA_HOME", fHome}});
        double seconds = std::chrono::duration<double>(clock_type::now() - start).count();
        if (result.status != 0 || !result.err.empty())
            fprintf(stderr, "stampel failed: %s\n", result.err.c_str());
        return seconds;
    }

    int fRuns;
    TempDir fDir;
    std::vector<std::string> fPaths;
    std::string fHome;
    bool fHomeIndexed = false;  // fHome holds a store with the indices
    int fStores = 0;
};

}  // namespace

int main(int argc, char** argv)
{
    int files = argc > 1 ? atoi(argv[1]) : 100000;
    int runs = argc > 2 ? atoi(argv[2]) : 3;
    if (files <= 0 || runs <= 0) {
        fprintf(stderr, "usage: %s [FILES [RUNS]]\n", argv[0]);
        return 1;
    }
    printf("%d files in %d folders, %u cores, warm cache, best of %d\n", files,
           (files + kSongsPerFolder - 1) / kSongsPerFolder, std::thread::hardware_concurrency(),
           runs);
    fflush(stdout);
    JobsBench bench(files, runs);
    for (bool indexed : {false, true})
        bench.Report(indexed);
    return 0;
}
