// What --all-tags and mimeset cost on the formats other than MPEG audio,
// against a walk on mutagen that reads the same tags and lengths
// (mutagen_walk.py): a tree of 10,000 files made of the real encoder
// output of each format (testing/format_audio.h), copied under different
// names, timed warm, a run of each of the three in turn; then the bytes
// each reads of one file of each format (strace).
//
//   format_bench [runs]   (5 runs unless told)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "testing/format_audio.h"
#include "testing/raw_xattr.h"
#include "testing/run_tool.h"
#include "testing/strace_reads.h"
#include "testing/temp_dir.h"

namespace {

constexpr int kFiles = 10000;
constexpr int kFilesPerFolder = 100;
const char* const kPython = "/usr/bin/python3";

using Clock = std::chrono::steady_clock;

// One kind of file in the tree: the real file it is copied from.
struct source_file {
    std::string recipe;
    std::string name;  // as a library names it
    std::string type;
    std::string bytes;
};

// Each recipe once that an encoder made (Monkey's Audio only where its
// encoder is installed).
std::vector<source_file> sourceFiles()
{
    std::vector<source_file> sources;
    for (const FormatFile& file : taggedFormatFiles()) {
        bool seen = std::any_of(sources.begin(), sources.end(), [&](const source_file& source) {
            return source.recipe == file.recipe;
        });
        if (seen || !file.playable)
            continue;
        sources.push_back({file.recipe, file.name, file.type, readFile(formatAudio(file.recipe))});
    }
    return sources;
}

// The tree: the sources in turn, each copy under a name of its own.
void makeTree(const std::string& root, const std::vector<source_file>& sources)
{
    for (int i = 0; i < kFiles; i++) {
        std::string folder = root + "/" + std::to_string(i / kFilesPerFolder);
        if (i % kFilesPerFolder == 0)
            makeDirectories(folder);
        const source_file& source = sources[static_cast<size_t>(i) % sources.size()];
        writeFile(folder + "/" + std::to_string(i) + " " + source.name, source.bytes);
    }
}

double runSeconds(const std::string& program, const std::vector<std::string>& args,
                  const environment_list& environment)
{
    Clock::time_point start = Clock::now();
    ToolResult result = runTool(program, args, "", environment);
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (result.status != 0)
        fprintf(stderr, "%s failed: %s\n", program.c_str(), result.err.c_str());
    return seconds;
}

// The best run of a tool and of the peer, and the range of the peer's time
// over the tool's in the runs taken in turn.
struct speedup {
    double best = 1e9;
    double peer = 1e9;
    double low = 1e9;
    double high = 0;

    void Add(double tool, double peerRun)
    {
        best = std::min(best, tool);
        peer = std::min(peer, peerRun);
        low = std::min(low, peerRun / tool);
        high = std::max(high, peerRun / tool);
    }
};

void printSpeedup(const char* name, const speedup& s)
{
    printf("  %-26s %6.0f ms %6.1f us/file: %.2f x mutagen's speed (runs %.2f-%.2f;"
           " target at least 3)\n",
           name, s.best * 1e3, s.best / kFiles * 1e6, s.peer / s.best, s.low, s.high);
}

void reportTree(const std::vector<source_file>& sources, int runs)
{
    TempDir dir("format-bench");
    std::string tree = dir.file("tree");
    makeTree(tree, sources);
    environment_list noStore = {{"XDG_DATA_HOME", dir.file("home")}};
    const std::vector<std::string> mimeset = {"mimeset", "-f", "-r", tree};
    const std::vector<std::string> allTags = {"--all-tags", "-f", "-r", tree};
    const std::vector<std::string> walk = {MUTAGEN_WALK_SCRIPT, tree};
    // One run of each first, which also gives the files their types.
    runSeconds(STAMPEL_ATTR_BINARY, mimeset, noStore);
    runSeconds(STAMPEL_BINARY, allTags, noStore);
    runSeconds(kPython, walk, noStore);
    speedup typing, tagging;
    double peerBest = 1e9;
    for (int run = 0; run < runs; run++) {
        double typed = runSeconds(STAMPEL_ATTR_BINARY, mimeset, noStore);
        double tagged = runSeconds(STAMPEL_BINARY, allTags, noStore);
        double peer = runSeconds(kPython, walk, noStore);
        peerBest = std::min(peerBest, peer);
        typing.Add(typed, peer);
        tagging.Add(tagged, peer);
    }
    printf("tree of %d files of %zu kinds, warm cache, best of %d, one run of each in turn:\n",
           kFiles, sources.size(), runs);
    printf("  %-26s %6.0f ms %6.1f us/file\n", "mutagen walk", peerBest * 1e3,
           peerBest / kFiles * 1e6);
    printSpeedup("stampel-attr mimeset -f -r", typing);
    printSpeedup("stampel --all-tags -f -r", tagging);
}

// Bytes of the file at `path` that `program` with `args` reads (strace).
long long bytesRead(const std::string& path, const std::string& program,
                    const std::vector<std::string>& args, const TempDir& dir)
{
    std::string log = dir.file("strace.log");
    runTraced(log, program, args, "", {{"XDG_DATA_HOME", dir.file("home")}});
    long long total = 0;
    for (const FileRead& read : fileReads(path, readFile(log))) {
        // A plain read's line gives only its result.
        size_t result = read.line.rfind(") = ");
        long long count = read.result >= 0 || result == std::string::npos
                              ? read.result
                              : atoll(read.line.c_str() + result + 4);
        total += std::max(count, 0LL);
    }
    return total;
}

void reportBytesRead(const std::vector<source_file>& sources)
{
    if (!canTrace()) {
        printf("strace cannot trace processes here\n");
        return;
    }
    TempDir dir("format-bench-trace");
    printf("bytes read of one file (strace):\n  %-22s %9s %9s %9s %9s\n", "recipe", "size",
           "mimeset", "all-tags", "mutagen");
    for (const source_file& source : sources) {
        std::string folder = dir.file(source.recipe);
        makeDirectories(folder);
        std::string path = folder + "/" + source.name;
        writeFile(path, source.bytes);
        setStoredType(path, source.type);
        long long typing = bytesRead(path, STAMPEL_ATTR_BINARY, {"mimeset", "-f", path}, dir);
        setStoredType(path, source.type);
        long long tagging = bytesRead(path, STAMPEL_BINARY, {"--all-tags", "-f", path}, dir);
        long long peer = bytesRead(path, kPython, {MUTAGEN_WALK_SCRIPT, folder}, dir);
        printf("  %-22s %9zu %9lld %9lld %9lld\n", source.recipe.c_str(), source.bytes.size(),
               typing, tagging, peer);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    std::vector<source_file> sources = sourceFiles();
    reportTree(sources, runs);
    reportBytesRead(sources);
    return 0;
}
