// stampel-attr indices, run end to end after stampel -i has made the
// indices, and on a store that is not there.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "platform/support/status.h"
#include "stampel-attr/tool_fixture.h"
#include "testing/mpeg_frames.h"
#include "testing/raw_xattr.h"
#include "testing/sqlite_rows.h"

namespace {

using IndicesCommand = StampelAttrTest;

// Leaves the files of `folder` and the folder itself readable but not
// writable for this process: immutable for root, whom modes do not stop.
void makeReadOnlyFolder(const std::string& folder)
{
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        ASSERT_TRUE(makeUnchangeable(entry.path()));
    if (geteuid() == 0)
        ASSERT_TRUE(makeUnchangeable(folder));
    else
        ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
}

}  // namespace

TEST_F(IndicesCommand, IndicesCountWhatStampelWrote)
{
    for (const char* name : {"Band - One.mp3", "Band - Two.mp3", "Three.mp3"}) {
        std::string path = addFile(name, mpegFrames(FrameSpec{}, 20));
        setStoredType(path);
    }
    ASSERT_EQ(stampel({"-i", "-F"}).err, "");
    ASSERT_EQ(stampel({"-m", "Band - One.mp3", "Band - Two.mp3", "Three.mp3"}).err, "");

    ToolResult result = attr({"indices"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out,
              "Audio:Artist\tCSTR\t2\n"
              "Audio:Title\tCSTR\t3\n"
              "Audio:Album\tCSTR\t0\n"
              "Audio:Track\tLONG\t0\n"
              "Audio:Year\tLONG\t3\n"
              "Audio:Comment\tCSTR\t0\n"
              "Audio:Genre\tCSTR\t0\n"
              "Audio:Rating\tLONG\t0\n"
              "Audio:Bitrate\tCSTR\t0\n"
              "Audio:Length\tCSTR\t0\n"
              "Audio:Framerate\tCSTR\t0\n");
    EXPECT_EQ(attr({"indices", "Three.mp3"}).out, result.out);

    // The values read back by get are the ones the index counted.
    EXPECT_EQ(attr({"get", "Audio:Artist", "Band - One.mp3"}).out, "Band\n");
}

TEST_F(IndicesCommand, IndicesOfALinkAreThoseOfTheVolumeThatHoldsTheLink)
{
    ASSERT_EQ(stampel({"-i"}).err, "");
    ToolResult here = attr({"indices"});
    ASSERT_NE(here.out, "");
    // /proc is a volume of its own; a dangling link has no target at all.
    ASSERT_EQ(symlink("/proc", fDir.file("to-proc").c_str()), 0);
    ASSERT_EQ(symlink("missing", fDir.file("dangling").c_str()), 0);
    for (const char* link : {"to-proc", "dangling"}) {
        ToolResult result = attr({"indices", link});
        EXPECT_EQ(result.status, 0) << link;
        EXPECT_EQ(result.err, "") << link;
        EXPECT_EQ(result.out, here.out) << link;
    }
}

TEST_F(IndicesCommand, IndicesWithoutAStoreOrAPath)
{
    ToolResult result = attr({"indices"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "");
    EXPECT_FALSE(std::filesystem::exists(fDir.file(".data/stampel/index.sqlite")));

    result = attr({"indices", "missing"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "stampel-attr: could not find 'missing': No such file or directory\n");
}

// A store that another user keeps, or one on a read-only mount, still
// answers; only what would write it fails, with the system's reason.
TEST_F(IndicesCommand, AStoreThatMayOnlyBeReadAnswersQueriesAndListings)
{
    std::string path = addFile("Band - One.mp3", mpegFrames(FrameSpec{}, 20));
    setStoredType(path);
    ASSERT_EQ(stampel({"-i", "-F"}).err, "");
    ASSERT_EQ(stampel({"-m", "Band - One.mp3"}).err, "");
    std::string listed = attr({"indices"}).out;
    ASSERT_NE(listed, "");
    std::string storeFolder = fDir.file(".data/stampel");
    makeReadOnlyFolder(storeFolder);

    ToolResult result = attr({"indices"});
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, listed);
    result = attr({"query", "Audio:Artist == \"Band\""});
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, path + "\n");

    std::string reason = platform::strerror(geteuid() == 0 ? -EPERM : -EACCES);
    result = stampel({"-f", "-m", "Band - One.mp3"});
    EXPECT_EQ(result.err, "could not update the attribute index: " + reason + "\n");
    result = attr({"reindex", "Band - One.mp3"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "stampel-attr: could not update the attribute index: " + reason
                              + " (the attributes themselves were changed)\n");
    chmod(storeFolder.c_str(), 0755);
}

// The counts are of files still there, as a user counts them: a record of
// a file that is gone or another file now is forgotten, as a query
// forgets it, or left out of the counts where the store may only be read.
TEST_F(IndicesCommand, CountsLeaveOutFilesThatAreGone)
{
    for (const char* name : {"Band - One.mp3", "Band - Two.mp3", "Three.mp3"}) {
        std::string path = addFile(name, mpegFrames(FrameSpec{}, 20));
        setStoredType(path);
    }
    ASSERT_EQ(stampel({"-i", "-F"}).err, "");
    ASSERT_EQ(stampel({"-m", "Band - One.mp3", "Band - Two.mp3", "Three.mp3"}).err, "");
    auto counted = [this](const char* name) {
        ToolResult result = attr({"indices"});
        EXPECT_EQ(result.err, "");
        std::string line = std::string(name) + "\t";
        size_t start = result.out.find(line);
        return start == std::string::npos ? std::string() : result.out.substr(start,
            result.out.find('\n', start) - start);
    };
    std::string store = fDir.file(".data/stampel/index.sqlite");

    std::filesystem::remove(fDir.file("Band - Two.mp3"));
    EXPECT_EQ(counted("Audio:Artist"), "Audio:Artist\tCSTR\t1");
    EXPECT_EQ(counted("Audio:Title"), "Audio:Title\tCSTR\t2");
    EXPECT_EQ(sqliteRows(store, "SELECT count(*) FROM files"), std::vector<sqlite_row>{{"2"}});

    // Another file under the name of one that was indexed.
    addFile("Three.mp3.new", "x");
    std::filesystem::rename(fDir.file("Three.mp3.new"), fDir.file("Three.mp3"));
    makeReadOnlyFolder(fDir.file(".data/stampel"));
    EXPECT_EQ(counted("Audio:Artist"), "Audio:Artist\tCSTR\t1");
    EXPECT_EQ(counted("Audio:Title"), "Audio:Title\tCSTR\t1");
    EXPECT_EQ(counted("Audio:Year"), "Audio:Year\tLONG\t1");
    chmod(fDir.file(".data/stampel").c_str(), 0755);
}
