// Read-only files: reads, seeks, and which nodes open at all (and which
// are never opened, not even for a moment).
#include "platform/storage/file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "testing/open_watch.h"
#include "testing/stream_fixtures.h"
#include "testing/temp_dir.h"

namespace {

// What this process has read through system calls so far: the calls and
// their bytes.
struct read_counts {
    long long calls = 0;
    long long bytes = 0;
};

read_counts readsSoFar()
{
    std::ifstream io("/proc/self/io");
    read_counts counts;
    std::string key;
    long long value = 0;
    while (io >> key >> value) {
        if (key == "syscr:")
            counts.calls = value;
        else if (key == "rchar:")
            counts.bytes = value;
    }
    return counts;
}

struct read_request {
    off_t position;
    size_t size;
};

}  // namespace

TEST(File, ReadsAndSeeksLikeAStream)
{
    TempDir dir("file");
    writeFile(dir.file("f"), "0123456789");
    BEntry entry(dir.file("f").c_str());
    BFile file;
    EXPECT_NE(file.InitCheck(), B_OK);
    ASSERT_EQ(file.SetTo(&entry, B_READ_ONLY), B_OK);

    char buffer[16] = {};
    EXPECT_EQ(file.Read(buffer, 4), 4);
    EXPECT_EQ(std::string(buffer, 4), "0123");
    EXPECT_EQ(file.Position(), 4);
    EXPECT_EQ(file.Seek(-3, SEEK_END), 7);
    EXPECT_EQ(file.Read(buffer, 16), 3);
    EXPECT_EQ(std::string(buffer, 3), "789");
    EXPECT_EQ(file.Read(buffer, 16), 0);
    EXPECT_EQ(file.ReadAt(2, buffer, 2), 2);
    EXPECT_EQ(std::string(buffer, 2), "23");
    EXPECT_EQ(file.Position(), 10);

    off_t size = 0;
    EXPECT_EQ(file.GetSize(&size), B_OK);
    EXPECT_EQ(size, 10);
}

TEST(File, SeekBeforeTheStartFailsAndKeepsThePosition)
{
    TempDir dir("file-seek");
    writeFile(dir.file("f"), "0123456789");
    BEntry entry(dir.file("f").c_str());
    BFile file;
    ASSERT_EQ(file.SetTo(&entry, B_READ_ONLY), B_OK);
    file.Seek(5, SEEK_SET);
    EXPECT_LT(file.Seek(-128, SEEK_END), 0);
    EXPECT_EQ(file.Position(), 5);
}

TEST(File, OnlyRegularFilesOpen)
{
    TempDir dir("file-kinds");
    writeFile(dir.file("real"), "x");
    makeDirectories(dir.file("folder"));
    ASSERT_EQ(symlink("real", dir.file("link").c_str()), 0);
    // A FIFO must fail at once instead of waiting for a writer.
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
    for (const char* name : {"folder", "link", "fifo", "missing"}) {
        BEntry entry(dir.file(name).c_str());
        BFile file;
        EXPECT_NE(file.SetTo(&entry, B_READ_ONLY), B_OK) << name;
        char byte;
        EXPECT_LT(file.Read(&byte, 1), 0) << name;
    }
}

TEST(File, OpensReadOnly)
{
    TempDir dir("file-readonly");
    writeFile(dir.file("f"), "x");
    chmod(dir.file("f").c_str(), 0444);
    BEntry entry(dir.file("f").c_str());
    BFile file;
    EXPECT_EQ(file.SetTo(&entry, B_READ_ONLY), B_OK);
    EXPECT_NE(file.SetTo(&entry, 2), B_OK);
}

TEST(File, ANodeOfAnotherKindIsNeverOpened)
{
    TempDir dir("file-never");
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
    makeDirectories(dir.file("folder"));
    // A file when the entry is made, a FIFO by the time it is opened.
    writeFile(dir.file("swapped"), "x");
    BEntry swapped(dir.file("swapped").c_str());
    ASSERT_TRUE(swapped.IsFile());
    ASSERT_EQ(rename(dir.file("fifo").c_str(), dir.file("swapped").c_str()), 0);
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);

    const std::pair<const char*, int> cases[] = {
        {"fifo", EINVAL}, {"folder", EISDIR}, {"swapped", EINVAL}};
    for (const auto& [name, error] : cases) {
        OpenWatch watch(dir.file(name));
        ASSERT_TRUE(watch.Watching()) << name;
        BEntry entry(dir.file(name).c_str());
        BFile file;
        EXPECT_EQ(file.SetTo(name == std::string("swapped") ? &swapped : &entry, B_READ_ONLY),
                  statusFromErrno(error)) << name;
        EXPECT_FALSE(watch.SawOpen()) << name;
    }
}

// Every read gives the file's bytes, wherever it falls: in the kept ends,
// across them, between them, past the end.
TEST(File, ReadsGiveTheFilesBytesWhereverTheyFall)
{
    TempDir dir("file-ends");
    const std::string content = randomBytes(3 * BFile::kKeptHeadBytes, 7);
    const off_t size = static_cast<off_t>(content.size());
    writeFile(dir.file("f"), content);
    const std::vector<std::vector<read_request>> sequences = {
        {{0, 8192}, {size - 512, 512}, {0, 4096}, {4208, 4096}, {size - 128, 128}},
        {{0, 10}, {10, 4198}, {size - 160, 160}, {size - 512, 512}, {4000, 300}},
        {{100, 50}, {0, 200}, {size - 1, 10}, {size, 5}, {size + 100, 5}},
        {{0, 4096}, {4096, static_cast<size_t>(BFile::kKeptHeadBytes)}, {70000, 1000}},
        {{size - BFile::kKeptTailBytes - 10, 20}, {size - 300, 100}, {size - 2000, 1900}},
        {{0, static_cast<size_t>(size) + 100}, {size / 2, 1000}},
    };
    for (const std::vector<read_request>& sequence : sequences) {
        BEntry entry(dir.file("f").c_str());
        BFile file;
        ASSERT_EQ(file.SetTo(&entry, B_READ_ONLY), B_OK);
        for (const read_request& request : sequence) {
            std::string buffer(request.size, '?');
            ssize_t count = file.ReadAt(request.position, buffer.data(), buffer.size());
            std::string expected = request.position < size
                ? content.substr(static_cast<size_t>(request.position), request.size) : "";
            ASSERT_EQ(count, static_cast<ssize_t>(expected.size()))
                << request.position << " " << request.size;
            EXPECT_EQ(buffer.substr(0, expected.size()), expected)
                << request.position << " " << request.size;
        }
    }
}

// The buffers of the ends go from file to file on a thread: files open
// at once, and a file opened after another, each give their own bytes
// only, whatever their sizes.
TEST(File, FilesOpenTogetherOrInTurnKeepTheirOwnEnds)
{
    TempDir dir("file-turns");
    const size_t sizes[] = {300, 40000, 3 * static_cast<size_t>(BFile::kKeptHeadBytes), 9000};
    std::vector<std::string> contents;
    for (size_t i = 0; i < std::size(sizes); i++) {
        contents.push_back(randomBytes(sizes[i], static_cast<uint32_t>(20 + i)));
        writeFile(dir.file(std::to_string(i)), contents.back());
    }
    auto expectEnds = [&](const BFile& file, size_t which) {
        const std::string& content = contents[which];
        const size_t size = content.size();
        const off_t last = static_cast<off_t>(size - std::min<size_t>(size, 512));
        for (read_request request : {read_request{0, 8192}, read_request{last, 512}}) {
            std::string buffer(request.size, '?');
            ssize_t count = file.ReadAt(request.position, buffer.data(), buffer.size());
            std::string expected = content.substr(static_cast<size_t>(request.position),
                                                  request.size);
            ASSERT_EQ(count, static_cast<ssize_t>(expected.size())) << which;
            EXPECT_EQ(buffer.substr(0, expected.size()), expected) << which;
        }
    };
    BEntry first(dir.file("0").c_str());
    BEntry second(dir.file("1").c_str());
    auto together = std::make_unique<BFile>();
    BFile alongside;
    ASSERT_EQ(together->SetTo(&first, B_READ_ONLY), B_OK);
    ASSERT_EQ(alongside.SetTo(&second, B_READ_ONLY), B_OK);
    expectEnds(*together, 0);
    expectEnds(alongside, 1);
    expectEnds(*together, 0);
    together.reset();
    for (size_t which : {2, 3, 0}) {
        BEntry entry(dir.file(std::to_string(which)).c_str());
        BFile file;
        ASSERT_EQ(file.SetTo(&entry, B_READ_ONLY), B_OK);
        expectEnds(file, which);
        expectEnds(alongside, 1);
    }
}

// The readers of a small file ask for its ends in their own sizes: the
// ID3v2 reader 8192 bytes at 0, the trailer search 512 at the end, the
// stream analysis 4096 at 0 and 4096 behind a tag, the ID3v1 reader 128
// at the end. Each byte comes from the file once, only those asked for.
TEST(File, EachByteOfTheEndsIsReadOnce)
{
    TempDir dir("file-once");
    const std::string content = randomBytes(40000, 3);
    const off_t size = static_cast<off_t>(content.size());
    writeFile(dir.file("f"), content);
    BEntry entry(dir.file("f").c_str());
    BFile file;
    ASSERT_EQ(file.SetTo(&entry, B_READ_ONLY), B_OK);
    const read_request readers[] = {
        {0, 8192}, {size - 512, 512}, {0, 4096}, {4208, 4096}, {size - 128, 128}, {0, 10},
    };
    char buffer[8192];
    // Reading the counts is a read too.
    read_counts start = readsSoFar();
    read_counts before = readsSoFar();
    for (const read_request& request : readers) {
        ASSERT_EQ(file.ReadAt(request.position, buffer, request.size),
                  static_cast<ssize_t>(request.size));
    }
    read_counts after = readsSoFar();
    EXPECT_EQ(after.calls - before.calls - (before.calls - start.calls), 3);
    // The counts' own text may grow by a digit meanwhile.
    EXPECT_NEAR(after.bytes - before.bytes - (before.bytes - start.bytes),
                8192 + 512 + (4208 + 4096 - 8192), 4);
}

// Every reader of one handling sees the file as it was checked: bytes
// appended since are not read.
TEST(File, ReadsEndAtTheSizeTheFileWasCheckedWith)
{
    TempDir dir("file-grown");
    writeFile(dir.file("f"), "0123456789");
    BEntry entry(dir.file("f").c_str());
    BFile file;
    ASSERT_EQ(file.SetTo(&entry, B_READ_ONLY), B_OK);
    {
        std::ofstream grow(dir.file("f"), std::ios::app);
        grow << "more";
    }
    char buffer[32];
    EXPECT_EQ(file.ReadAt(0, buffer, sizeof(buffer)), 10);
    EXPECT_EQ(file.ReadAt(10, buffer, sizeof(buffer)), 0);
}

// A view of the ends gives the bytes ReadAt would, with the same reads of
// the file when it falls back to ReadAt, and stays true while the ends
// grow; bytes between the ends, or across both, have no view.
TEST(File, ViewsOfTheEndsGiveTheirBytesWithReadAtsReads)
{
    TempDir dir("file-views");
    const std::string content = randomBytes(3 * BFile::kKeptHeadBytes, 11);
    const off_t size = static_cast<off_t>(content.size());
    writeFile(dir.file("f"), content);
    const std::string small = randomBytes(40000, 12);
    writeFile(dir.file("small"), small);
    struct viewed_read {
        read_request request;
        bool viewed;
    };
    struct view_case {
        const char* file;
        std::vector<viewed_read> reads;
    };
    const off_t smallSize = static_cast<off_t>(small.size());
    const view_case cases[] = {
        {"f", {{{0, 8192}, true}, {{size - 512, 512}, true}, {{0, 4096}, true},
               {{4208, 4096}, true}, {{size / 2, 1000}, false}, {{size - 128, 200}, true}}},
        {"f", {{{100, 50}, false}, {{0, 200}, true}, {{size - 1, 10}, true}, {{size, 5}, false}}},
        {"small", {{{0, 8192}, true}, {{smallSize - 512, 512}, true},
                   {{8000, 400}, true}, {{0, 40000}, false}}},
    };
    for (const view_case& test : cases) {
        const std::string& bytes = std::string(test.file) == "f" ? content : small;
        read_counts byReadAt;
        read_counts byView;
        std::vector<std::pair<std::span<const uint8_t>, read_request>> views;
        for (bool throughViews : {false, true}) {
            BEntry entry(dir.file(test.file).c_str());
            BFile file;
            ASSERT_EQ(file.SetTo(&entry, B_READ_ONLY), B_OK);
            read_counts before = readsSoFar();
            for (const viewed_read& read : test.reads) {
                std::span<const uint8_t> view;
                if (throughViews) {
                    view = file.KeptAt(read.request.position, read.request.size);
                    EXPECT_EQ(!view.empty(), read.viewed) << read.request.position;
                }
                if (!view.empty()) {
                    views.emplace_back(view, read.request);
                    continue;
                }
                std::string buffer(read.request.size, '?');
                file.ReadAt(read.request.position, buffer.data(), buffer.size());
            }
            read_counts after = readsSoFar();
            (throughViews ? byView : byReadAt) = {after.calls - before.calls,
                                                 after.bytes - before.bytes};
            for (const auto& [view, request] : views) {
                std::string expected = bytes.substr(static_cast<size_t>(request.position),
                                                    request.size);
                EXPECT_EQ(std::string(view.begin(), view.end()), expected) << request.position;
            }
        }
        EXPECT_EQ(byView.calls, byReadAt.calls) << test.file;
        EXPECT_NEAR(byView.bytes, byReadAt.bytes, 4) << test.file;
    }
}
