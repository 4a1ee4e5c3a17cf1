// What the stream analysis costs, on warm cache: files per second of the
// whole tool over a tree of typical files with and without -m (and with
// --all-tags against without), the bytes that the analysis reads per file
// for each kind of stream, the bytes that --all-tags reads of a file with
// a 200 KB cover, and the speed of the full frame count over a large
// variable-rate file without header. Then a tree of small tagged files
// (40 KiB, as a collection of short pieces has them): the bytes a first
// run reads from disk per file on a cold cache, the reads it makes of each
// file, and the time of a re-run (attributes present) with no store and
// with all indices; last, -f -r and the re-run against the safe floor,
// the system calls a tagger must make (see runFloor).
//
// On the small files too, --all-tags -f -r against -f -r.
//
//   stream_bench [--small | --all-tags]   (--small: the small files' figures
//   alone; --all-tags: --all-tags against the classic run alone, on the
//   small files and on the tests' library)
//   stream_bench --small-tree DIR   (writes the small files' tree into DIR
//                                    and stops, for a profiler)
//   stream_bench --library-tree DIR (the same for the tests' library)
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/media/media_file.h"
#include "testing/encoded_audio.h"
#include "testing/id3_builders.h"
#include "testing/raw_xattr.h"
#include "testing/run_tool.h"
#include "testing/strace_reads.h"
#include "testing/stream_fixtures.h"
#include "testing/temp_dir.h"
#include "testing/test_library.h"

namespace {

constexpr int kFolders = 20;
constexpr int kFilesPerFolder = 100;
constexpr int kRuns = 15;

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

Encoding typical(std::vector<std::string> options, const char* tone)
{
    return {"lame", options, 44100, 2, 240.0, tone};
}

// Tagged as a collection's files are: ID3v2 in front, ID3v1 behind.
Encoding tagged(std::vector<std::string> options, const char* tone)
{
    options.insert(options.end(), {"--add-id3v2", "--tt", "A Song", "--ta", "An Artist",
                                   "--tl", "An Album", "--ty", "2001", "--tn", "3"});
    return typical(options, tone);
}

// Four minutes each, 3 to 5 MB, tagged: constant and variable rates, the
// latter with the Xing header that lame writes.
std::vector<std::string> typicalSources()
{
    return {
        encodedAudio(tagged({"-b", "128"}, "sine 110-4400 tremolo 3 60")),
        encodedAudio(tagged({"-b", "160"}, "pinknoise")),
        encodedAudio(tagged({"-V", "2"}, "pinknoise")),
        encodedAudio(tagged({"-V", "0"}, "brownnoise")),
    };
}

void makeTree(const std::string& root, const std::vector<std::string>& sources)
{
    std::vector<std::string> contents;
    for (const std::string& source : sources)
        contents.push_back(readFile(source));
    for (int folder = 0; folder < kFolders; folder++) {
        std::string path = root + "/" + std::to_string(folder);
        makeDirectories(path);
        for (int i = 0; i < kFilesPerFolder; i++) {
            std::string file = path + "/song" + std::to_string(i) + ".mp3";
            writeFile(file, contents[static_cast<size_t>(i) % contents.size()]);
            setStoredType(file);
        }
    }
}

// Seconds of one run of the tool with `args`.
double runSeconds(const std::vector<std::string>& args)
{
    Clock::time_point start = Clock::now();
    ToolResult result = runTool(STAMPEL_BINARY, args);
    double seconds = secondsSince(start);
    if (result.status != 0 || !result.err.empty())
        fprintf(stderr, "stampel failed: %s\n", result.err.c_str());
    return seconds;
}

// The best of kRuns runs of each of two command lines, after one of each
// to warm up. The runs alternate, so that whatever else the machine does
// weighs on both alike.
std::pair<double, double> bestRunSeconds(const std::vector<std::string>& first,
                                         const std::vector<std::string>& second)
{
    runSeconds(first);
    runSeconds(second);
    std::pair<double, double> best = {1e9, 1e9};
    for (int run = 0; run < kRuns; run++) {
        best.first = std::min(best.first, runSeconds(first));
        best.second = std::min(best.second, runSeconds(second));
    }
    return best;
}

double analysisSecondsOverTree(const std::string& root);

// -f -r and --all-tags -f -r over the `files` files of `tree`, a run of
// each in turn after one of each: the best of each and the range of
// their ratio.
void reportAllTagsCost(const std::string& tree, int files, const environment_list& environment)
{
    const std::vector<std::string> classicArgs = {"-f", "-r", tree};
    const std::vector<std::string> allTagsArgs = {"--all-tags", "-f", "-r", tree};
    auto timed = [&](const std::vector<std::string>& args) {
        Clock::time_point start = Clock::now();
        runTool(STAMPEL_BINARY, args, "", environment);
        return secondsSince(start);
    };
    timed(classicArgs);
    timed(allTagsArgs);
    double classic = 1e9;
    double allTags = 1e9;
    double low = 1e9;
    double high = 0;
    for (int run = 0; run < kRuns; run++) {
        double one = timed(classicArgs);
        double other = timed(allTagsArgs);
        classic = std::min(classic, one);
        allTags = std::min(allTags, other);
        low = std::min(low, other / one);
        high = std::max(high, other / one);
    }
    printf("  stampel -f -r            %8.0f files/s  %5.1f us/file\n", files / classic,
           classic / files * 1e6);
    printf("  stampel --all-tags -f -r %8.0f files/s  %5.1f us/file  (%.2f x, runs %.2f-%.2f;"
           " target at most 1.4 x)\n",
           files / allTags, allTags / files * 1e6, allTags / classic, low, high);
}

void reportTree(const std::vector<std::string>& sources)
{
    TempDir dir("bench-tree");
    makeTree(dir.path(), sources);
    int files = kFolders * kFilesPerFolder;
    printf("tree of %d files (3-5 MB, tagged, CBR and Xing VBR), warm cache, best of %d:\n",
           files, kRuns);
    // With -f every run writes all attributes, as a first run does; without
    // it, once they exist, a run only asks for each attribute.
    for (bool force : {true, false}) {
        std::vector<std::string> options = {"-r"};
        if (force)
            options.push_back("-f");
        std::vector<std::string> withoutAnalysis = options;
        withoutAnalysis.push_back("-m");
        withoutAnalysis.push_back(dir.path());
        options.push_back(dir.path());
        auto [without, with] = bestRunSeconds(withoutAnalysis, options);
        const char* flags = force ? "-r -f" : "-r   ";
        printf("  stampel %s -m  %8.0f files/s  %5.1f us/file\n", flags, files / without,
               without / files * 1e6);
        printf("  stampel %s     %8.0f files/s  %5.1f us/file  (+%.1f %%; target at most 50 %%)\n",
               flags, files / with, with / files * 1e6, (with / without - 1) * 100);
        if (!force) {
            double analysis = analysisSecondsOverTree(dir.path());
            printf("  of which the analysis alone (BMediaFile in one process over the\n"
                   "  same files)     %5.1f us/file = %.1f %% of stampel -r -m; the rest is\n"
                   "  the two more attributes asked for (written with -f)\n",
                   analysis / files * 1e6, analysis / without * 100);
        }
    }
    reportAllTagsCost(dir.path(), files, {});
}

// Bytes this process has read through system calls so far.
long long bytesReadSoFar()
{
    std::ifstream io("/proc/self/io");
    std::string key;
    long long value = 0;
    while (io >> key >> value) {
        if (key == "rchar:")
            return value;
    }
    return -1;
}

struct Analysed {
    long long bytesRead;
    double microseconds;
};

Analysed analyse(const std::string& path)
{
    BEntry entry(path.c_str());
    BFile file;
    file.SetTo(&entry, B_READ_ONLY);
    long long baseline = bytesReadSoFar();
    long long overhead = bytesReadSoFar() - baseline;
    long long before = bytesReadSoFar();
    Clock::time_point start = Clock::now();
    BMediaFile mediaFile(&file);
    double seconds = secondsSince(start);
    long long read = bytesReadSoFar() - before - overhead;
    if (mediaFile.InitCheck() != B_OK)
        fprintf(stderr, "not recognised: %s\n", path.c_str());
    return {read, seconds * 1e6};
}

// The best of kRuns passes of BMediaFile over every file of the tree, the
// files opened outside the time taken.
double analysisSecondsOverTree(const std::string& root)
{
    std::vector<std::string> paths;
    for (int folder = 0; folder < kFolders; folder++) {
        for (int i = 0; i < kFilesPerFolder; i++)
            paths.push_back(root + "/" + std::to_string(folder) + "/song" + std::to_string(i)
                            + ".mp3");
    }
    double best = 1e9;
    for (int run = 0; run <= kRuns; run++) {
        double total = 0;
        for (const std::string& path : paths) {
            BEntry entry(path.c_str());
            BFile file;
            file.SetTo(&entry, B_READ_ONLY);
            Clock::time_point start = Clock::now();
            BMediaFile mediaFile(&file);
            total += secondsSince(start);
        }
        if (run > 0)
            best = std::min(best, total);
    }
    return best;
}

void reportBytesRead(const std::vector<std::string>& sources)
{
    TempDir dir("bench-kinds");
    std::string noHeader = encodedAudio(typical({"-V", "2", "-t"}, "pinknoise"));
    std::string cbrNoHeader = encodedAudio(typical({"-b", "128", "-t"}, "pinknoise"));
    std::string layer2 = encodedAudio({"twolame", {"-b", "192"}, 44100, 2, 240.0, "pinknoise"});
    std::string heavy = dir.file("heavy.mp3");
    writeFile(heavy, paddingID3v2Tag(20 * 1024) + readFile(encodedAudio(typical({"-V", "2"}, "pinknoise")))
                         + apeTag(2000, true) + id3v1Tag());
    std::string junk = dir.file("junk.mp3");
    writeFile(junk,
              randomBytes(3000, 1) + readFile(encodedAudio(typical({"-V", "2"}, "pinknoise"))));
    std::string freeFormat = encodedAudio(typical({"--freeformat", "-b", "400", "-t"}, "pinknoise"));
    std::string zeroTail = dir.file("zero-tail.mp3");
    writeFile(zeroTail, readFile(cbrNoHeader) + std::string(100000, '\0'));
    const std::pair<const char*, std::string> kinds[] = {
        {"CBR, Info header, ID3v2 and ID3v1", sources[0]},
        {"VBR, Xing header, ID3v2 and ID3v1", sources[2]},
        {"VBR Xing, 20 KiB ID3v2, APEv2, ID3v1", heavy},
        {"VBR Xing after 3000 bytes of junk", junk},
        {"CBR without header", cbrNoHeader},
        {"Layer II CBR (twolame)", layer2},
        {"free format without header", freeFormat},
        {"CBR without header, zeros behind (count)", zeroTail},
        {"VBR without header (full count)", noHeader},
    };
    printf("bytes read by the analysis per file, warm cache (target at most 65536\n"
           "for a trustworthy header or a constant rate):\n");
    for (const auto& [name, path] : kinds) {
        analyse(path);
        Analysed best = analyse(path);
        for (int run = 1; run < kRuns; run++)
            best.microseconds = std::min(best.microseconds, analyse(path).microseconds);
        printf("  %-38s %9lld bytes of %9zu  %8.1f us\n", name, best.bytesRead,
               readFile(path).size(), best.microseconds);
    }
}

// Bytes read of the file at `path` by one run of the tool with `options`,
// and how many of them lie in [coverStart, coverEnd); -1 when strace cannot
// trace here.
std::pair<long long, long long> tracedBytes(const std::string& path,
                                            std::vector<std::string> options, long long coverStart,
                                            long long coverEnd)
{
    if (!canTrace())
        return {-1, -1};
    TempDir dir("bench-trace");
    std::string log = dir.file("strace.log");
    options.push_back(path);
    runTraced(log, STAMPEL_BINARY, options, "", {});
    long long total = 0;
    long long cover = 0;
    for (const FileRead& read : fileReads(path, readFile(log))) {
        long long end = read.offset + std::max(read.result, 0LL);
        total += std::max(read.result, 0LL);
        cover += std::max(0LL, std::min(end, coverEnd) - std::max(read.offset, coverStart));
    }
    return {total, cover};
}

// A file as today's taggers write it: ID3v2.4 with UTF-8 texts and a 200 KB
// cover between them, padding, four minutes of audio and an ID3v1 trailer.
void reportCoverReads(const std::vector<std::string>& sources)
{
    TempDir dir("bench-cover");
    constexpr size_t kCover = 200 * 1024;
    auto text = [](const char* id, const char* value) {
        return id3v2Frame(4, id, textBody({value}, TextEncoding::Utf8));
    };
    std::string before = text("TIT2", "A Song") + text("TPE1", "An Artist");
    std::string picture = id3v2Frame(4, "APIC", pictureBody(kCover));
    std::string tag = id3v2Tag(4, before + picture + text("TALB", "An Album") + text("TDRC", "2001"),
                               4096);
    std::string path = dir.file("cover.mp3");
    writeFile(path, tag + readFile(sources[2]) + id3v1Tag());
    setStoredType(path);
    long long coverStart = static_cast<long long>(10 + before.size() + picture.size() - kCover);
    long long coverEnd = coverStart + static_cast<long long>(kCover);
    printf("bytes read (strace) of a %zu-byte file with a %zu-byte cover in an ID3v2.4 tag\n"
           "of %zu bytes (target: none of the cover's bytes by the tag reader):\n",
           readFile(path).size(), kCover, tag.size());
    const std::pair<const char*, std::vector<std::string>> runs[] = {
        {"stampel --all-tags -f -m", {"--all-tags", "-f", "-m"}},
        {"stampel --all-tags -f", {"--all-tags", "-f"}},
        {"stampel -f -m", {"-f", "-m"}},
        {"stampel -f", {"-f"}},
    };
    for (const auto& [name, options] : runs) {
        auto [total, cover] = tracedBytes(path, options, coverStart, coverEnd);
        if (total < 0) {
            printf("  strace cannot trace processes here\n");
            return;
        }
        printf("  %-26s %8lld bytes, %6lld of them the cover's\n", name, total, cover);
    }
}

constexpr int kSmallFiles = 2000;

// An ID3v2.3 tag with Latin-1 texts and `padding` bytes of padding, as
// taggers leave, two seconds of CBR audio behind its Info header, an
// ID3v1 trailer.
std::string smallSong(size_t padding)
{
    std::string frames = id3v2Frame(3, "TIT2", textBody("A Song"))
                         + id3v2Frame(3, "TPE1", textBody("An Artist"))
                         + id3v2Frame(3, "TALB", textBody("An Album"))
                         + id3v2Frame(3, "TYER", textBody("2001"))
                         + id3v2Frame(3, "TRCK", textBody("3"))
                         + id3v2Frame(3, "TCON", textBody("(17)Rock"));
    Encoding encoding = typical({"-b", "128"}, "pinknoise");
    encoding.seconds = 2.2;
    return id3v2Tag(3, frames, padding) + readFile(encodedAudio(encoding))
           + id3v1Trailer({"A Song", "An Artist", "An Album", "2001", "", 3, 17});
}

// Empties the page cache (as root); false when this process may not.
bool dropCaches()
{
    sync();
    std::ofstream control("/proc/sys/vm/drop_caches");
    control << "3\n";
    control.flush();
    return control.good();
}

// The best of kRuns runs of the tool with `args`, each in an environment
// of `environment`.
double bestSeconds(const std::vector<std::string>& args, const environment_list& environment)
{
    double best = 1e9;
    for (int run = 0; run <= kRuns; run++) {
        Clock::time_point start = Clock::now();
        runTool(STAMPEL_BINARY, args, "", environment);
        if (run > 0)
            best = std::min(best, secondsSince(start));
    }
    return best;
}

// The reads of the file at `path` by one run of the tool with `options`
// and -f, one line.
void traceReads(const std::string& path, const std::string& options, const TempDir& dir,
                const environment_list& environment)
{
    if (!canTrace())
        return;
    std::string log = dir.file("strace.log");
    std::vector<std::string> args = {"-f", path};
    if (options != "-f")
        args.insert(args.begin(), "--all-tags");
    runTraced(log, STAMPEL_BINARY, args, "", environment);
    std::string trace = readFile(log);
    std::vector<std::string> reads = readsOf(path, trace);
    long long bytes = 0;
    for (const FileRead& read : fileReads(path, trace))
        bytes += std::max(read.result, 0LL);
    printf("  stampel %-13s %zu reads, %lld bytes:", options.c_str(), reads.size(), bytes);
    for (const std::string& read : reads)
        printf(" [%s]", read.c_str());
    printf("\n");
}

// The safe floor: a process that makes only the system calls a tagger
// must make on each file, safely, and nothing else. Members are checked
// with fstatat, opened relative to their folder without following a link
// or blocking, and the descriptor's device, inode and kind compared with
// what was checked before a byte is read; the type is read through the
// descriptor, then the reads the tool makes of such a file, then the
// attributes the tool left are written again ("write") or the ten
// attributes are asked for ("ask"), and the file closed. Run as
// `stream_bench --floor write|ask PLAN TREE`; it prints the seconds it spent
// loading and freeing the plan, which the caller takes off the time of the
// process.
//
// The plan is text, one record a line: "F PATH" (a file, relative to the
// tree), "R OFFSET SIZE" (a read of it), "A NAME HEX" (an attribute to
// write, its value in hexadecimal).

struct floor_read {
    off_t offset;
    size_t size;
};

struct floor_file {
    std::vector<floor_read> reads;
    std::vector<std::pair<std::string, std::string>> attributes;
};

// By inode, so that finding a member's part costs the walk no path: a
// tagger has none to build.
using floor_plan = std::unordered_map<ino_t, floor_file>;

constexpr const char* kFloorTypeName = "user.haiku.BEOS:TYPE";
constexpr const char* kAskedAttributes[] = {
    "Audio:Artist", "Audio:Title", "Audio:Album", "Audio:Year", "Audio:Comment",
    "Audio:Genre", "Audio:Track", "Audio:Bitrate", "Audio:Length", "Audio:Framerate",
};

std::string toHex(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char byte : bytes) {
        hex.push_back(digits[byte >> 4]);
        hex.push_back(digits[byte & 15]);
    }
    return hex;
}

std::string fromHex(const std::string& hex)
{
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

floor_plan loadFloorPlan(const std::string& path, const std::string& tree)
{
    floor_plan plan;
    std::istringstream lines(readFile(path));
    std::string line;
    floor_file* file = nullptr;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string kind;
        fields >> kind;
        if (kind == "F") {
            struct stat info;
            std::string member = tree + "/" + line.substr(2);
            file = lstat(member.c_str(), &info) == 0 ? &plan[info.st_ino] : nullptr;
        } else if (kind == "R" && file != nullptr) {
            floor_read read{};
            fields >> read.offset >> read.size;
            file->reads.push_back(read);
        } else if (kind == "A" && file != nullptr) {
            std::string name, hex;
            fields >> name >> hex;
            file->attributes.emplace_back(name, fromHex(hex));
        }
    }
    return plan;
}

void floorFile(int folder, const char* name, const struct stat& checked,
               const floor_file& file, bool write, std::vector<char>* buffer)
{
    int fd = openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat opened;
    if (fstat(fd, &opened) != 0 || opened.st_dev != checked.st_dev
        || opened.st_ino != checked.st_ino || !S_ISREG(opened.st_mode)) {
        close(fd);
        return;
    }
    char type[512];
    if (fgetxattr(fd, kFloorTypeName, type, sizeof(type)) > 0) {
        for (const floor_read& read : file.reads) {
            if (buffer->size() < read.size)
                buffer->resize(read.size);
            if (pread(fd, buffer->data(), read.size, read.offset) < 0)
                break;
        }
        if (write) {
            for (const auto& [attribute, value] : file.attributes)
                fsetxattr(fd, attribute.c_str(), value.data(), value.size(), 0);
        } else {
            char value[512];
            for (const char* asked : kAskedAttributes) {
                std::string attribute = std::string("user.haiku.") + asked;
                fgetxattr(fd, attribute.c_str(), value, sizeof(value));
            }
        }
    }
    close(fd);
}

void floorFolder(int folder, const floor_plan& plan, bool write, std::vector<char>* buffer)
{
    DIR* stream = fdopendir(folder);
    if (stream == nullptr) {
        close(folder);
        return;
    }
    while (const dirent* member = readdir(stream)) {
        if (strcmp(member->d_name, ".") == 0 || strcmp(member->d_name, "..") == 0)
            continue;
        struct stat checked;
        if (fstatat(folder, member->d_name, &checked, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISDIR(checked.st_mode)) {
            int below = openat(folder, member->d_name,
                               O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (below >= 0)
                floorFolder(below, plan, write, buffer);
        } else if (S_ISREG(checked.st_mode)) {
            auto file = plan.find(checked.st_ino);
            if (file != plan.end())
                floorFile(folder, member->d_name, checked, file->second, write, buffer);
        }
    }
    closedir(stream);
}

int runFloor(const std::string& mode, const std::string& planPath, const std::string& tree)
{
    Clock::time_point start = Clock::now();
    auto plan = std::make_unique<floor_plan>(loadFloorPlan(planPath, tree));
    double planSeconds = secondsSince(start);
    int root = open(tree.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (root < 0)
        return 1;
    std::vector<char> buffer;
    floorFolder(root, *plan, mode == "write", &buffer);
    // The plan is the benchmark's, not a tagger's: freeing its some 40,000
    // blocks is taken off as its loading is.
    start = Clock::now();
    plan.reset();
    double freeing = secondsSince(start);
    printf("%.6f\n", planSeconds + freeing);
    return 0;
}

// The plan of the floor for the tree at `tree`, each of whose files the
// tool has tagged: the attributes it left (all but the type, which was
// there before) and the reads `readsOfKind` of each file's kind, which
// alternates as in reportSmallFiles.
std::string floorPlan(const std::string& tree, const std::vector<floor_read> readsOfKind[2])
{
    std::string plan;
    for (int i = 0; i < kSmallFiles; i++) {
        std::string relative = std::to_string(i / kFilesPerFolder) + "/song" + std::to_string(i)
                               + ".mp3";
        plan += "F " + relative + "\n";
        for (const floor_read& read : readsOfKind[i % 2])
            plan += "R " + std::to_string(read.offset) + " " + std::to_string(read.size) + "\n";
        std::string path = tree + "/" + relative;
        for (const std::string& name : rawListXattrs(path)) {
            if (name != kFloorTypeName)
                plan += "A " + name + " " + toHex(rawGetXattr(path, name).value_or("")) + "\n";
        }
    }
    return plan;
}

// The reads the tool makes of the file at `path`, with -f; when strace
// cannot tell, those of its first 8 KiB and its last 128 bytes.
std::vector<floor_read> toolReads(const std::string& path, const TempDir& dir,
                                  const environment_list& environment)
{
    std::vector<floor_read> reads;
    if (canTrace()) {
        std::string log = dir.file("floor-strace.log");
        runTraced(log, STAMPEL_BINARY, {"-f", path}, "", environment);
        for (const FileRead& read : fileReads(path, readFile(log))) {
            if (read.offset >= 0 && read.size > 0)
                reads.push_back({static_cast<off_t>(read.offset), static_cast<size_t>(read.size)});
        }
    }
    if (reads.empty()) {
        off_t size = static_cast<off_t>(readFile(path).size());
        reads = {{0, 8192}, {std::max<off_t>(size - 128, 0), 128}};
    }
    return reads;
}

std::string selfPath()
{
    char path[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
    return length > 0 ? std::string(path, static_cast<size_t>(length)) : std::string();
}

// Seconds of one run of the floor in `mode`, without its loading and
// freeing of the plan.
double floorSeconds(const std::string& mode, const std::string& plan, const std::string& tree)
{
    Clock::time_point start = Clock::now();
    ToolResult result = runTool(selfPath(), {"--floor", mode, plan, tree});
    double seconds = secondsSince(start);
    if (result.status != 0)
        fprintf(stderr, "the floor failed: %s\n", result.err.c_str());
    return seconds - atof(result.out.c_str());
}

struct ratio_range {
    double best = 1e9;   // the best run of the tool
    double floor = 1e9;  // the best run of the floor
    // The ratio floor/tool of each pair of runs made in turn.
    std::vector<double> ratios;

    void Add(double tool, double floorRun)
    {
        best = std::min(best, tool);
        floor = std::min(floor, floorRun);
        ratios.push_back(floorRun / tool);
    }
};

// One line: the best runs' ratio, then the median and range of the
// ratios of the runs in turn, which a busy machine spreads.
void printRatio(const char* name, const ratio_range& range)
{
    std::vector<double> sorted = range.ratios;
    std::sort(sorted.begin(), sorted.end());
    double median = sorted[sorted.size() / 2];
    printf("  %-22s %5.1f ms, its floor %5.1f ms: %.2f x the floor's speed\n"
           "  %-22s (runs in turn: median %.2f, %.2f-%.2f; target at least 0.9)\n",
           name, range.best * 1e3, range.floor * 1e3, range.floor / range.best, "",
           median, sorted.front(), sorted.back());
}

// stampel -f -r and a re-run against their floors, a run of each in turn.
void reportFloor(const std::string& tree, const TempDir& dir, const environment_list& noStore)
{
    runTool(STAMPEL_BINARY, {"-f", "-r", tree}, "", noStore);
    std::vector<floor_read> reads[2] = {
        toolReads(tree + "/0/song0.mp3", dir, noStore),
        toolReads(tree + "/0/song1.mp3", dir, noStore),
    };
    std::string plan = dir.file("floor.plan");
    writeFile(plan, floorPlan(tree, reads));
    ratio_range force, rerun;
    for (int run = 0; run <= kRuns; run++) {
        Clock::time_point start = Clock::now();
        runTool(STAMPEL_BINARY, {"-f", "-r", tree}, "", noStore);
        double tool = secondsSince(start);
        double floorWrite = floorSeconds("write", plan, tree);
        start = Clock::now();
        runTool(STAMPEL_BINARY, {"-r", tree}, "", noStore);
        double again = secondsSince(start);
        double floorAsk = floorSeconds("ask", plan, tree);
        if (run > 0) {
            force.Add(tool, floorWrite);
            rerun.Add(again, floorAsk);
        }
    }
    printf("  against the safe floor (fstatat, openat without following or blocking, fstat\n"
           "  compared, fgetxattr, the tool's reads, its writes or ten asks, close), warm,\n"
           "  best of %d, one run of each in turn:\n", kRuns);
    printRatio("stampel -f -r", force);
    printRatio("re-run stampel -r", rerun);
}

// Small files as a collection of short pieces has them, in two kinds
// that alternate: a tag with 1 KiB of padding, and one with 4 KiB, which
// puts the first frames past the first 8 KiB.
void writeSmallTree(const std::string& tree, const std::string songs[2])
{
    for (int i = 0; i < kSmallFiles; i++) {
        std::string folder = tree + "/" + std::to_string(i / kFilesPerFolder);
        if (i % kFilesPerFolder == 0)
            makeDirectories(folder);
        std::string file = folder + "/song" + std::to_string(i) + ".mp3";
        writeFile(file, songs[i % 2]);
        setStoredType(file);
    }
}

// The small files' tree in `tree`, and the line that says what they are.
void makeSmallTree(const std::string& tree)
{
    const std::string songs[] = {smallSong(1024), smallSong(4096)};
    writeSmallTree(tree, songs);
    printf("tree of %d small files (%zu and %zu bytes: ID3v2.3, 2.2 s CBR, ID3v1):\n",
           kSmallFiles, songs[0].size(), songs[1].size());
}

// The regular files below `root`, links not followed.
std::vector<std::string> regularFilesBelow(const std::string& root)
{
    std::vector<std::string> files;
    std::vector<std::string> folders = {root};
    while (!folders.empty()) {
        std::string folder = folders.back();
        folders.pop_back();
        DIR* stream = opendir(folder.c_str());
        if (stream == nullptr)
            continue;
        while (const dirent* member = readdir(stream)) {
            std::string name = member->d_name;
            struct stat info;
            if (name == "." || name == ".." || lstat((folder + "/" + name).c_str(), &info) != 0)
                continue;
            if (S_ISDIR(info.st_mode))
                folders.push_back(folder + "/" + name);
            else if (S_ISREG(info.st_mode))
                files.push_back(folder + "/" + name);
        }
        closedir(stream);
    }
    return files;
}

// The seconds that the two system calls of the record of what --all-tags
// wrote take on each of `files` (asking for the record, then writing it),
// as the tool makes them on the open file: the best of kRuns passes.
double recordSystemCallSeconds(const std::vector<std::string>& files)
{
    const char* name = "user.haiku.stampel:written";
    double best = 1e9;
    for (int run = 0; run < kRuns; run++) {
        double total = 0;
        for (const std::string& path : files) {
            int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0)
                continue;
            char record[512];
            Clock::time_point start = Clock::now();
            ssize_t size = fgetxattr(fd, name, record, sizeof(record));
            if (size > 0)
                fsetxattr(fd, name, record, static_cast<size_t>(size), 0);
            total += secondsSince(start);
            close(fd);
        }
        best = std::min(best, total);
    }
    return best;
}

// --all-tags against the classic run on the small files and on the tests'
// library (every tag kind and format, hostile files, fuzz seeds), with what
// the record of what --all-tags wrote, one attribute more than the classic
// run writes, costs of it.
void reportAllTagsOnly()
{
    TempDir dir("bench-small");
    std::string tree = dir.file("tree");
    makeSmallTree(tree);
    environment_list noStore = {{"XDG_DATA_HOME", dir.file("plain-home")}};
    reportAllTagsCost(tree, kSmallFiles, noStore);
    std::vector<std::string> songs = regularFilesBelow(tree);
    printf("  of which the record's two system calls %5.1f us/file\n",
           recordSystemCallSeconds(songs) / static_cast<double>(songs.size()) * 1e6);
    std::string library = dir.file("library");
    makeTestLibrary(library, dir.file("scratch"), true);
    std::vector<std::string> files = regularFilesBelow(library);
    printf("the tests' library (%zu files: every tag kind and format, hostile files):\n",
           files.size());
    reportAllTagsCost(library, static_cast<int>(files.size()), noStore);
    printf("  of which the record's two system calls %5.1f us/file\n",
           recordSystemCallSeconds(files) / static_cast<double>(files.size()) * 1e6);
}

void reportSmallFiles()
{
    TempDir dir("bench-small");
    std::string tree = dir.file("tree");
    makeSmallTree(tree);
    environment_list noStore = {{"XDG_DATA_HOME", dir.file("plain-home")}};
    if (dropCaches()) {
        // The program and its libraries are read once per run, not per
        // file: a run on no file reads them first.
        runTool(STAMPEL_BINARY, {dir.file("none")}, "", noStore);
        ToolResult cold = runTool(STAMPEL_BINARY, {"-f", "-r", tree}, "", noStore);
        printf("  stampel -f -r, cold cache: %7.1f KiB read from disk per file, the folders'\n"
               "  and inodes' blocks included (target at most 16)\n",
               cold.blocksRead * 512.0 / 1024 / kSmallFiles);
    } else {
        printf("  the page cache cannot be dropped here (root only)\n");
    }
    for (const char* options : {"-f", "--all-tags -f"}) {
        for (const char* one : {"/0/song0.mp3", "/0/song1.mp3"})
            traceReads(tree + one, options, dir, noStore);
    }
    std::string indexedHome = dir.file("indexed-home");
    runTool(STAMPEL_BINARY, {"-i", "-F", tree}, "", {{"XDG_DATA_HOME", indexedHome}});
    runTool(STAMPEL_BINARY, {"-f", "-r", tree}, "", {{"XDG_DATA_HOME", indexedHome}});
    double plain = bestSeconds({"-r", tree}, noStore);
    double indexed = bestSeconds({"-r", tree}, {{"XDG_DATA_HOME", indexedHome}});
    printf("  re-run stampel -r, warm, best of %d: %5.1f us/file with no store,"
           " %5.1f us/file with 11 indices\n", kRuns, plain / kSmallFiles * 1e6,
           indexed / kSmallFiles * 1e6);
    reportFloor(tree, dir, noStore);
    reportAllTagsCost(tree, kSmallFiles, noStore);
}

void reportFullCount()
{
    std::string piece = readFile(encodedAudio(typical({"-V", "2", "-t"}, "pinknoise")));
    TempDir dir("bench-large");
    std::string path = dir.file("large.mp3");
    {
        std::ofstream out(path, std::ios::binary);
        for (int i = 0; i < 64; i++)
            out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
    }
    double size = static_cast<double>(piece.size()) * 64;
    analyse(path);
    double best = 1e18;
    for (int run = 0; run < kRuns; run++)
        best = std::min(best, analyse(path).microseconds);
    printf("full count of a %.0f MB VBR file without header, warm cache, best of %d:\n"
           "  %.0f MB/s  (%.1f ms; target at least 1000 MB/s)\n",
           size / 1e6, kRuns, size / best, best / 1000);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 5 && std::string(argv[1]) == "--floor")
        return runFloor(argv[2], argv[3], argv[4]);
    // The small files' tree alone, left in place for a profiler.
    if (argc == 3 && std::string(argv[1]) == "--small-tree") {
        const std::string songs[] = {smallSong(1024), smallSong(4096)};
        writeSmallTree(argv[2], songs);
        return 0;
    }
    // The tests' library alone, left in place for a profiler.
    if (argc == 3 && std::string(argv[1]) == "--library-tree") {
        TempDir scratch("bench-library");
        makeTestLibrary(argv[2], scratch.file("scratch"), true);
        return 0;
    }
    if (argc > 1 && std::string(argv[1]) == "--all-tags") {
        reportAllTagsOnly();
        return 0;
    }
    bool smallOnly = argc > 1 && std::string(argv[1]) == "--small";
    reportSmallFiles();
    if (smallOnly)
        return 0;
    std::vector<std::string> sources = typicalSources();
    reportTree(sources);
    reportBytesRead(sources);
    reportCoverReads(sources);
    reportFullCount();
    return 0;
}
