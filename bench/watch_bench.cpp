// What the watch of a tree costs: the time to set it up on a tree of small
// files (ten to a folder, ten folders to a parent), its memory (resident
// size) after the set-up and after a thousand changes, the time from a
// file's close to the batch that reports it, alone and in two bursts, and the
// CPU time the process takes while nothing changes.
//
//   watch_bench [FILES [QUIET_SECONDS]]   (default 10000 files, 10 s)
//   watch_bench --follow FOLDER...        prints each batch until ^C
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "testing/temp_dir.h"
#include "tool/stop_signals.h"
#include "tool/tree_watch.h"

namespace {

using clock_type = std::chrono::steady_clock;

constexpr int kFilesPerFolder = 10;
constexpr int kFoldersPerParent = 10;
constexpr int kLoneChanges = 100;
constexpr int kBurstChanges = 1000;

double millisecondsSince(clock_type::time_point start)
{
    return std::chrono::duration<double, std::milli>(clock_type::now() - start).count();
}

// The resident size of this process in KiB, from /proc/self/status.
long residentKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    }
    return -1;
}

double cpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& time) { return time.tv_sec + time.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Writes `files` small files under `root`; returns the folders made.
int buildTree(const std::string& root, int files)
{
    int folders = 0;
    for (int i = 0; i < files; ++i) {
        int album = i / kFilesPerFolder;
        std::string folder = root + "/artist-" + std::to_string(album / kFoldersPerParent)
            + "/album-" + std::to_string(album);
        if (i % kFilesPerFolder == 0) {
            makeDirectories(folder);
            folders += album % kFoldersPerParent == 0 ? 2 : 1;
        }
        writeFile(folder + "/song-" + std::to_string(i) + ".mp3", "song");
    }
    return folders;
}

void printMedianAndWorst(const char* label, std::vector<double> latencies)
{
    if (latencies.empty())
        return;
    std::sort(latencies.begin(), latencies.end());
    std::printf("%-34s median %6.1f ms, worst %6.1f ms (%zu changes)\n", label,
                latencies[latencies.size() / 2], latencies.back(), latencies.size());
}

// The changes the bench makes, and when each reached the batch that said it.
class ChangeClock {
public:
    // Noted just before the file is written: a latency includes the write.
    void Closed(const std::string& path)
    {
        std::lock_guard<std::mutex> lock(fMutex);
        fClosed[path] = clock_type::now();
    }
    void Reported(const watch_batch& batch)
    {
        clock_type::time_point now = clock_type::now();
        std::lock_guard<std::mutex> lock(fMutex);
        for (const std::string& path : batch.changed) {
            auto it = fClosed.find(path);
            if (it == fClosed.end())
                continue;
            fLatencies.push_back(
                std::chrono::duration<double, std::milli>(now - it->second).count());
            fClosed.erase(it);
        }
        fReported += batch.changed.size();
    }
    size_t ReportedCount()
    {
        std::lock_guard<std::mutex> lock(fMutex);
        return fReported;
    }
    std::vector<double> TakeLatencies()
    {
        std::lock_guard<std::mutex> lock(fMutex);
        std::vector<double> latencies;
        latencies.swap(fLatencies);
        return latencies;
    }

private:
    std::mutex fMutex;
    std::unordered_map<std::string, clock_type::time_point> fClosed;
    std::vector<double> fLatencies;
    size_t fReported = 0;
};

void waitForReports(ChangeClock* clock, size_t count)
{
    while (clock->ReportedCount() < count)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
}

// The changes, on a thread of their own that takes no stop signal (the
// watch's wait takes them), and the stop that ends the watch at the end.
void makeChanges(const std::string& root, ChangeClock* clock, int quietSeconds,
                 std::atomic<long> burstKiB[2], std::atomic<double>* quietCpu)
{
    sigset_t stop;
    sigemptyset(&stop);
    addStopSignals(&stop);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);
    size_t made = 0;
    for (int i = 0; i < kLoneChanges; ++i) {
        std::string path = root + "/artist-0/album-0/lone-" + std::to_string(i) + ".mp3";
        clock->Closed(path);
        writeFile(path, "song");
        waitForReports(clock, ++made);
    }
    printMedianAndWorst("close to batch, one change alone:", clock->TakeLatencies());
    // Two bursts: what the second adds to the resident size is what the
    // watch keeps per change.
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < kBurstChanges; ++i) {
            std::string path = root + "/artist-0/album-" + std::to_string(i % kFoldersPerParent)
                + "/burst-" + std::to_string(round) + "-" + std::to_string(i) + ".mp3";
            clock->Closed(path);
            writeFile(path, "song");
            ++made;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        waitForReports(clock, made);
        printMedianAndWorst("close to batch, a burst (1/ms):", clock->TakeLatencies());
        burstKiB[round] = residentKiB();
    }
    double before = cpuSeconds();
    std::this_thread::sleep_for(std::chrono::seconds(quietSeconds));
    *quietCpu = cpuSeconds() - before;
    kill(getpid(), SIGTERM);
}

int benchmark(int files, int quietSeconds)
{
    TempDir dir("watch-bench");
    std::string root = dir.file("tree");
    int folders = buildTree(root, files);
    std::printf("tree: %d files in %d folders\n", files, folders + 1);
    long beforeKiB = residentKiB();
    clock_type::time_point start = clock_type::now();
    TreeWatch watch;
    status_t status = watch.AddTree(root);
    double setup = millisecondsSince(start);
    if (status != B_OK) {
        std::fprintf(stderr, "watch_bench: %s\n", watchLimitAdvice(watch.Limit()).c_str());
        return 1;
    }
    long setupKiB = residentKiB();
    std::printf("set-up: %.1f ms for %zu folders watched\n", setup, watch.WatchedFolders());
    std::printf("resident: %ld KiB before, %ld KiB after set-up\n", beforeKiB, setupKiB);
    catchStopSignals();
    ChangeClock clock;
    std::atomic<long> burstKiB[2] = {0, 0};
    std::atomic<double> quietCpu {0};
    std::thread changes(makeChanges, root, &clock, quietSeconds, burstKiB, &quietCpu);
    watch.Run([&](const watch_batch& batch) {
        clock.Reported(batch);
        return true;
    });
    changes.join();
    std::printf("resident after %d changes: %ld KiB (%+ld KiB since set-up)\n",
                kLoneChanges + kBurstChanges, burstKiB[0].load(), burstKiB[0].load() - setupKiB);
    std::printf("resident after %d more:    %ld KiB (%+ld KiB)\n", kBurstChanges,
                burstKiB[1].load(), burstKiB[1].load() - burstKiB[0].load());
    std::printf("CPU over %d quiet seconds: %.3f s (%.3f %%)\n", quietSeconds, quietCpu.load(),
                100.0 * quietCpu.load() / quietSeconds);
    return 0;
}

// The demonstration: each batch printed as it comes.
int follow(int count, char** folders)
{
    catchStopSignals();
    TreeWatch watch;
    for (int i = 0; i < count; ++i) {
        if (watch.AddTree(folders[i]) != B_OK) {
            std::string advice = watchLimitAdvice(watch.Limit());
            std::fprintf(stderr, "watch_bench: %s: %s\n", folders[i],
                         advice.empty() ? "cannot be watched" : advice.c_str());
            return 1;
        }
    }
    std::printf("watching %zu folders\n", watch.WatchedFolders());
    std::fflush(stdout);
    status_t status = watch.Run([](const watch_batch& batch) {
        for (const std::string& path : batch.removed)
            std::printf("removed %s\n", path.c_str());
        for (const std::string& path : batch.changed)
            std::printf("changed %s\n", path.c_str());
        for (const std::string& path : batch.rescan)
            std::printf("rescan  %s\n", path.c_str());
        if (batch.limit != watch_limit::none)
            std::printf("%s\n", watchLimitAdvice(batch.limit).c_str());
        std::printf("--\n");
        std::fflush(stdout);
        return true;
    });
    return status == B_OK ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc >= 2 && std::strcmp(argv[1], "--follow") == 0)
        return follow(argc - 2, argv + 2);
    int files = argc > 1 ? std::atoi(argv[1]) : 10000;
    int quietSeconds = argc > 2 ? std::atoi(argv[2]) : 10;
    if (files < kFilesPerFolder || quietSeconds < 1) {
        std::fprintf(stderr, "usage: watch_bench [FILES [QUIET_SECONDS]] | --follow FOLDER...\n");
        return 2;
    }
    return benchmark(files, quietSeconds);
}
