// What index maintenance costs a tagging run: the built tool over a tree
// of songs with no index store and with all indices of the tree's volume,
// and the attribute writes alone, ten per file as a fully tagged file
// gets them, without and with the indices. With --fill, how filling a new
// store scales: a first run of the tool over 10,000 and 100,000 files
// (and 300,000 with --large, which takes minutes), its time per file and
// the store's page writes and syncs per file (counted by strace).
//
//   index_bench [FILES]      (default 3000)
//   index_bench --fill [--large]
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/storage/entry.h"
#include "platform/storage/node.h"
#include "testing/run_tool.h"
#include "testing/song_tree.h"
#include "testing/sqlite_rows.h"
#include "testing/temp_dir.h"

namespace {

constexpr int kRounds = 7;

using clock_type = std::chrono::steady_clock;

struct attribute {
    const char* name;
    bool isText;
};

const attribute kAttributes[] = {
    {"Audio:Artist", true}, {"Audio:Title", true}, {"Audio:Album", true},
    {"Audio:Year", false}, {"Audio:Comment", true}, {"Audio:Genre", true},
    {"Audio:Track", false}, {"Audio:Bitrate", true}, {"Audio:Length", true},
    {"Audio:Framerate", true},
};

double secondsOf(const std::function<void()>& work)
{
    auto start = clock_type::now();
    work();
    return std::chrono::duration<double>(clock_type::now() - start).count();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Ten attribute writes per file in a child process whose data home is
// `home`, so that the child finds or misses the store afresh and writes
// its last records when it exits, inside the measured time.
void writeAttributesIn(const std::string& home, const std::vector<std::string>& paths)
{
    // The child exits through exit(), which writes out what stdio holds.
    fflush(stdout);
    pid_t child = fork();
    if (child == 0) {
        setenv("XDG_DATA_HOME", home.c_str(), 1);
        int32_t number = 2024;
        for (const std::string& path : paths) {
            BEntry entry(path.c_str());
            BNode node(&entry);
            for (const attribute& a : kAttributes) {
                if (a.isText)
                    node.WriteAttr(a.name, B_STRING_TYPE, 0, "Some value", 11);
                else
                    node.WriteAttr(a.name, B_INT32_TYPE, 0, &number, sizeof(number));
            }
        }
        exit(0);
    }
    waitpid(child, nullptr, 0);
}

struct comparison {
    std::vector<double> plain;
    std::vector<double> indexed;
};

// A data home whose store has all indices of the tree's volume, as -i -F
// makes them, and no entries yet.
std::string freshIndexedHome(const TempDir& dir, const std::string& tree)
{
    static int count = 0;
    std::string home = dir.file("indexed-home-" + std::to_string(count++));
    ToolResult setup = runTool(STAMPEL_BINARY, {"-i", "-F"}, tree, {{"XDG_DATA_HOME", home}});
    if (setup.status != 0 || !setup.err.empty()) {
        fprintf(stderr, "index creation failed: %s", setup.err.c_str());
        exit(1);
    }
    return home;
}

// Runs `run` without a store and with the indices, alternating so that
// drift of the machine hits both alike. With `fresh`, each indexed run
// gets a new store, so that every record is new; without it, every run
// but the first writes the values the store holds already.
comparison compare(const std::function<void(const std::string&)>& run, const TempDir& dir,
                   const std::string& tree, bool fresh)
{
    std::string plainHome = dir.file("plain-home");
    std::string indexedHome = freshIndexedHome(dir, tree);
    run(plainHome);
    run(indexedHome);
    comparison result;
    for (int round = 0; round < kRounds; round++) {
        if (fresh)
            indexedHome = freshIndexedHome(dir, tree);
        result.plain.push_back(secondsOf([&] { run(plainHome); }));
        result.indexed.push_back(secondsOf([&] { run(indexedHome); }));
    }
    return result;
}

void print(const std::string& label, const comparison& c)
{
    double plain = median(c.plain);
    double indexed = median(c.indexed);
    printf("%-44s %9.1f ms %9.1f ms %7.2fx\n", label.c_str(), plain * 1e3, indexed * 1e3,
           indexed / plain);
}

struct store_calls {
    long long pwrites = -1;  // -1 when strace cannot count here
    long long syncs = -1;
};

// The calls of a summary table of strace -c: each row ends in the call's
// name, and its fourth column is the count.
store_calls parseCallSummary(const std::string& summary)
{
    store_calls calls{0, 0};
    std::istringstream lines(summary);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::vector<std::string> words;
        for (std::string word; fields >> word;)
            words.push_back(word);
        if (words.size() < 5)
            continue;
        long long count = atoll(words[3].c_str());
        if (words.back() == "pwrite64")
            calls.pwrites = count;
        else if (words.back() == "fdatasync" || words.back() == "fsync")
            calls.syncs += count;
    }
    return calls;
}

// The page writes and syncs of one run of the tool with `args` in `folder`
// whose data home is `home`: the tool writes no file but its store.
store_calls countStoreCalls(const TempDir& dir, const std::vector<std::string>& args,
                            const std::string& folder, const std::string& home)
{
    std::string log = dir.file("strace-summary");
    std::vector<std::string> traced = {"-f", "-c", "-e", "trace=pwrite64,fdatasync,fsync",
                                       "-o", log, "--", STAMPEL_BINARY};
    traced.insert(traced.end(), args.begin(), args.end());
    ToolResult result = runTool("/usr/bin/strace", traced, folder, {{"XDG_DATA_HOME", home}});
    if (result.status != 0)
        return {};
    return parseCallSummary(readFile(log));
}

// Fills a new store of all indices with a first run over `files` files:
// the time per file of that run and of one without a store, the median
// of `rounds` runs each (alternating), and the store's writes per file.
void reportFill(int files, int rounds)
{
    TempDir dir("index-fill");
    std::string tree = dir.file("tree");
    // Short songs: the store's cost is per file, not per byte.
    buildSongTree(tree, files, 4);
    std::vector<std::string> args = {"-f", "-r", "tree"};
    std::string plainHome = dir.file("plain-home");
    auto run = [&](const std::string& home) {
        runTool(STAMPEL_BINARY, args, dir.path(), {{"XDG_DATA_HOME", home}});
    };
    run(plainHome);
    std::vector<double> plain;
    std::vector<double> indexed;
    for (int round = 0; round < rounds; round++) {
        std::string home = freshIndexedHome(dir, tree);
        plain.push_back(secondsOf([&] { run(plainHome); }));
        indexed.push_back(secondsOf([&] { run(home); }));
    }
    store_calls calls = countStoreCalls(dir, args, dir.path(), freshIndexedHome(dir, tree));
    double perFile = 1e6 / files;
    printf("%7d files: no store %6.1f us/file, new store %6.1f us/file (store %5.1f us/file)",
           files, median(plain) * perFile, median(indexed) * perFile,
           (median(indexed) - median(plain)) * perFile);
    if (calls.pwrites >= 0) {
        printf(", %5.2f pwrite64 and %.4f fdatasync per file\n",
               static_cast<double>(calls.pwrites) / files, static_cast<double>(calls.syncs) / files);
    } else {
        printf(", strace cannot count here\n");
    }
    fflush(stdout);
}

void reportFills(bool large)
{
    printf("a first run (-f -r) that fills a new store of 11 indices, median of runs:\n");
    reportFill(10000, 5);
    reportFill(100000, 3);
    if (large)
        reportFill(300000, 1);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::string(argv[1]) == "--fill") {
        reportFills(argc > 2 && std::string(argv[2]) == "--large");
        return 0;
    }
    int files = argc > 1 ? atoi(argv[1]) : 3000;
    if (files <= 0) {
        fprintf(stderr, "usage: %s [FILES] | --fill [--large]\n", argv[0]);
        return 1;
    }
    TempDir dir("index-bench");
    std::string tree = dir.file("tree");
    std::vector<std::string> paths = buildSongTree(tree, files);

    printf("%d files in %d folders, median of %d runs\n", files,
           (files + kSongsPerFolder - 1) / kSongsPerFolder, kRounds);
    printf("%-44s %12s %12s %8s\n", "", "no store", "11 indices", "ratio");
    auto tool = [&](const std::vector<std::string>& args) {
        return [&, args](const std::string& home) {
            runTool(STAMPEL_BINARY, args, dir.path(), {{"XDG_DATA_HOME", home}});
        };
    };
    auto writes = [&](const std::string& home) { writeAttributesIn(home, paths); };
    for (bool fresh : {true, false}) {
        std::string when = fresh ? ", new entries" : ", same values again";
        print("stampel -f -r tree" + when, compare(tool({"-f", "-r", "tree"}), dir, tree, fresh));
        print("stampel -f -r -m tree" + when,
              compare(tool({"-f", "-r", "-m", "tree"}), dir, tree, fresh));
        print("10 WriteAttr per file" + when, compare(writes, dir, tree, fresh));
    }
    return 0;
}
