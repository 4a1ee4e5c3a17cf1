// The built tool run end to end: options, usage text, messages, the walk,
// and what it leaves on the files.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

#include "testing/id3_builders.h"
#include "testing/mpeg_frames.h"
#include "testing/raw_xattr.h"
#include "testing/run_tool.h"
#include "testing/temp_dir.h"

namespace {

// Runs the built tool as a child process in a temporary folder and compares its exit status, its
// two output streams and the attributes it leaves with fixed expectations. A test first lays out
// files through the fixture, giving the stored type to those the tool should accept, then passes a
// command line to stampel() and reads the raw extended attributes back. Registered types and the
// index go below .data in the same folder, so a missing .data/stampel shows that a run stopped
// before it touched either.
const std::string kUsage =
    "Usage: " STAMPEL_BINARY " [-srifFAST0m2v] <list of filenames and/or directories>\n"
    "  -r\tenter directories recursively\n"
    "  -s\tcreate \"audio/x-mpeg\" mime type and register \"Audio\" attributes\n"
    "  -i\tcreate indices for the current BFS-volume\n"
    "  -f\tattributes are overwritten if they already exist\n"
    "  -F\tuse Audio:Framerate attribute\n"
    "  -AST\tchanges every word to uppercase in A: Artist, S: Album, T: Title\n"
    "  -0\tprecede the length's minute with a zero, not a blank\n"
    "  -m\tdon't use the media kit: no bitrates, framerates and song length\n"
    "  -2\tdisable support for ID3v2 tags\n"
    "  -v\tverbose text output\n";

class StampelTest : public testing::Test {
protected:
    StampelTest()
        : fDir("stampel")
    {
    }

    // The tool runs with the test folder as its working directory, so tests name files relative to
    // it. XDG_DATA_HOME keeps the type registrations and the index of a run away from those of the
    // user who runs the tests.
    ToolResult stampel(const std::vector<std::string>& args)
    {
        return runTool(STAMPEL_BINARY, args, fDir.path(),
                       {{"XDG_DATA_HOME", fDir.file(".data")}});
    }

    // An audio file with the stored type, in the test folder.
    std::string addSong(const std::string& name)
    {
        std::string path = fDir.file(name);
        writeFile(path, mpegFrames(FrameSpec{}, 20));
        setStoredType(path);
        return path;
    }

    bool hasAudioAttributes(const std::string& path)
    {
        std::vector<std::string> names = rawListXattrs(path);
        return std::any_of(names.begin(), names.end(), [](const std::string& name) {
            return name.starts_with("user.haiku.Audio:");
        });
    }

    TempDir fDir;
};

}  // namespace

TEST_F(StampelTest, UsageErrorsPrintTheUsageTextAndFail)
{
    addSong("a.mp3");
    // Long names are compared whole, so "--all" and "--all-tags=yes" match nothing in main's
    // table, and "---all-tags" is looked up as "-all-tags". In "-rx" the r is taken before the x
    // fails, and in the last case -s is read before the bad name; neither has an effect, since
    // main acts on the options only once all of them have been read.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"-x"},
        {"-rx", "."},
        {"--", "a.mp3"},
        {"-v", "-q", "a.mp3"},
        {"--all", "a.mp3"},
        {"--all-tags=yes", "a.mp3"},
        {"--ALL-TAGS", "a.mp3"},
        {"---all-tags", "a.mp3"},
        {"--all-tags", "--", "a.mp3"},
        {"-s", "--help-me", "a.mp3"},
    };
    for (const auto& args : cases) {
        ToolResult result = stampel(args);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, kUsage);
        EXPECT_EQ(result.err, "");
    }
    EXPECT_FALSE(hasAudioAttributes(fDir.file("a.mp3")));
    // No type was registered.
    EXPECT_FALSE(std::filesystem::exists(fDir.file(".data/stampel")));
}

TEST_F(StampelTest, OptionsAloneHandleNothing)
{
    // No argument at all is a usage error, but options without a path give handlePaths an empty
    // list and succeed. The lone "-" is an empty cluster of letters, and "-vv" sets the same flag
    // twice.
    for (const auto& args : std::vector<std::vector<std::string>>{{"-v"}, {"-"}, {"-vv", "-f"}}) {
        ToolResult result = stampel(args);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "");
    }
}

TEST_F(StampelTest, OptionsEndAtTheFirstPath)
{
    addSong("a.mp3");
    // The first "-" is an empty cluster, so reading goes on to -v. From a.mp3 on everything is a
    // path: the second -v and the -m are looked for as files and reported, and the status stays 0.
    ToolResult result = stampel({"-", "-v", "a.mp3", "-v", "-m"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "a.mp3\n");
    EXPECT_EQ(result.err, "could not find '-v'.\ncould not find '-m'.\n");
    EXPECT_TRUE(hasAudioAttributes(fDir.file("a.mp3")));
}

TEST_F(StampelTest, HelpAndVersionPrintAndSucceedAtOnce)
{
    addSong("a.mp3");
    const std::string version = "stampel " STAMPEL_VERSION "\n";
    // readOptions returns at the first option that asks main to stop, so the unknown name behind
    // --version is not looked at. The -s and -i in front of --version are recorded, but main
    // returns before it acts on them. It has called connectIndexStore by then, so connecting alone
    // must leave no .data/stampel behind.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"--help"}, kUsage},
        {{"--version"}, version},
        {{"-v", "--help", "a.mp3"}, kUsage},
        {{"-s", "-i", "--version", "a.mp3"}, version},
        {{"--version", "--no-such-option"}, version},
        {{"--all-tags", "-r", "--help", "."}, kUsage},
    };
    for (const auto& [args, out] : cases) {
        ToolResult result = stampel(args);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.out, out);
        EXPECT_EQ(result.err, "");
    }
    // The loop compares with the same build macro the tool prints and would follow any change of
    // it; this literal has to be changed along with the version.
    EXPECT_EQ(version, "stampel 1.1\n");
    EXPECT_FALSE(hasAudioAttributes(fDir.file("a.mp3")));
    // Neither the type was registered nor an index made.
    EXPECT_FALSE(std::filesystem::exists(fDir.file(".data/stampel")));
}

TEST_F(StampelTest, LongOptionsMixWithLettersAndEndAtTheFirstPath)
{
    // The classic reader refuses ID3v2.4; --all-tags reads the title.
    std::string path = fDir.file("a.mp3");
    writeFile(path, id3v2Tag(4, id3v2Frame(4, "TIT2", textBody({"Tagged"}, TextEncoding::Utf8)))
                        + mpegFrames(FrameSpec{}, 20));
    setStoredType(path);
    makeDirectories(fDir.file("folder"));
    std::string nested = fDir.file("folder/b.mp3");
    writeFile(nested, readFile(path));
    setStoredType(nested);

    ToolResult mixed = stampel({"-v", "--all-tags", "-m", "a.mp3"});
    EXPECT_EQ(mixed.status, 0);
    EXPECT_EQ(mixed.out, "a.mp3\n");
    EXPECT_EQ(mixed.err, "");
    EXPECT_EQ(rawGetXattr(path, "user.haiku.Audio:Title"), stringValue("Tagged"));
    EXPECT_FALSE(rawGetXattr(path, "user.haiku.Audio:Bitrate").has_value());

    ToolResult walked = stampel({"--all-tags", "-r", "-m", "folder"});
    EXPECT_EQ(walked.err, "");
    EXPECT_EQ(rawGetXattr(nested, "user.haiku.Audio:Title"), stringValue("Tagged"));

    // -f is needed because the title "Tagged" is there from the first run and would be kept.
    // --all-tags comes after the path and is looked for as a file, so the classic reader refuses
    // the tag and the title falls back to the file name, "a".
    ToolResult afterPath = stampel({"-f", "a.mp3", "--all-tags"});
    EXPECT_EQ(afterPath.status, 0);
    EXPECT_EQ(afterPath.err, "Unknown ID3v2 version 4\ncould not find '--all-tags'.\n");
    EXPECT_EQ(rawGetXattr(path, "user.haiku.Audio:Title"), stringValue("a"));
}

TEST_F(StampelTest, EachFailureIsReportedAndTheRunGoesOn)
{
    addSong("good.mp3");
    writeFile(fDir.file("untyped.mp3"), mpegFrames(FrameSpec{}, 20));
    std::string other = fDir.file("other.mp3");
    writeFile(other, "");
    // This type begins with "audio/x-mpeg", so it catches a comparison that looks at the beginning
    // only; the upper-case one below catches a comparison that ignores case.
    setStoredType(other, "audio/x-mpegurl");
    std::string upper = fDir.file("upper.mp3");
    writeFile(upper, "");
    setStoredType(upper, "AUDIO/X-MPEG");
    makeDirectories(fDir.file("folder"));

    // Messages name the last part of the path, so "folder" and "./folder/" give the same line, and
    // they come in the order of the arguments. The good file stands last to show that the six
    // failures before it stop nothing.
    ToolResult result = stampel({"missing.mp3", "untyped.mp3", "other.mp3", "upper.mp3",
                                 "folder", "./folder/", "good.mp3"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err,
              "could not find 'missing.mp3'.\n"
              "'untyped.mp3' is not an audio/x-mpeg file\n"
              "'other.mp3' is not an audio/x-mpeg file\n"
              "'upper.mp3' is not an audio/x-mpeg file\n"
              "'folder' is not an audio/x-mpeg file\n"
              "'folder' is not an audio/x-mpeg file\n");
    EXPECT_TRUE(hasAudioAttributes(fDir.file("good.mp3")));
    EXPECT_FALSE(hasAudioAttributes(fDir.file("untyped.mp3")));
}

TEST_F(StampelTest, TypedFileThatCannotBeOpenedIsReported)
{
    makeDirectories(fDir.file("typed-folder"));
    // With the type set, the folder gets past the check that turns away the untyped folder in the
    // test before, and fails one step later with another message.
    setStoredType(fDir.file("typed-folder"));
    ToolResult result = stampel({"typed-folder"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "could not open 'typed-folder'.\n");
    EXPECT_FALSE(hasAudioAttributes(fDir.file("typed-folder")));
}

TEST_F(StampelTest, FreedesktopTypeIsAcceptedToo)
{
    std::string path = fDir.file("song.mp3");
    writeFile(path, mpegFrames(FrameSpec{}, 20));
    rawSetXattr(path, "user.mime_type", "audio/x-mpeg");
    ToolResult result = stampel({"-m", "song.mp3"});
    EXPECT_EQ(result.err, "");
    EXPECT_TRUE(hasAudioAttributes(path));
}

TEST_F(StampelTest, RecursiveWalkIsDepthFirstInDirectoryOrder)
{
    makeDirectories(fDir.file("music/a/deep/deeper"));
    makeDirectories(fDir.file("music/b"));
    for (const char* name : {"music/1.mp3", "music/a/2.mp3", "music/a/deep/3.mp3",
                             "music/a/deep/deeper/4.mp3", "music/b/5.mp3"})
        addSong(name);

    ToolResult result = stampel({"-v", "-r", "music"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");

    // Whatever order the directories give, a folder's files are printed
    // together, before or after the whole of each of its subfolders.
    std::vector<std::string> printed;
    for (size_t start = 0; start < result.out.size();) {
        size_t end = result.out.find('\n', start);
        printed.push_back(result.out.substr(start, end - start));
        start = end + 1;
    }
    std::vector<std::string> sorted = printed;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<std::string>{"1.mp3", "2.mp3", "3.mp3", "4.mp3", "5.mp3"}));
    auto at = [&](const char* name) {
        return std::find(printed.begin(), printed.end(), name) - printed.begin();
    };
    // The folder deep holds 3.mp3 and the folder deeper, which holds just 4.mp3, so a depth-first
    // walk prints the two side by side, in either order.
    EXPECT_EQ(std::abs(at("3.mp3") - at("4.mp3")), 1);
    // Neither file may fall inside the stretch that belongs to the folder a. For the order 1, 2,
    // 3, 4, 5 that stretch runs from position 1 to 3, and 1.mp3 at 0 and 5.mp3 at 4 lie outside. A
    // walk by levels, 1, 2, 5, 3, 4, would put 5.mp3 at 2, between 1 and 4, and fail.
    for (const char* name : {"1.mp3", "5.mp3"}) {
        EXPECT_FALSE(at(name) > std::min(at("2.mp3"), at("3.mp3"))
                     && at(name) < std::max(at("2.mp3"), at("4.mp3")));
    }
    EXPECT_TRUE(hasAudioAttributes(fDir.file("music/a/deep/deeper/4.mp3")));
}

TEST_F(StampelTest, WithoutRecursionADirectoryIsNotWalked)
{
    makeDirectories(fDir.file("music"));
    addSong("music/1.mp3");
    ToolResult result = stampel({"music"});
    EXPECT_EQ(result.err, "'music' is not an audio/x-mpeg file\n");
    EXPECT_FALSE(hasAudioAttributes(fDir.file("music/1.mp3")));
}

TEST_F(StampelTest, SymbolicLinksAreNeverFollowed)
{
    makeDirectories(fDir.file("outside"));
    std::string target = addSong("outside/real.mp3");
    makeDirectories(fDir.file("music"));
    // A relative link target counts from the folder that holds the link, music, not from the test
    // folder. The real file has the stored type, so it would get attributes if either link were
    // followed.
    ASSERT_EQ(symlink("../outside/real.mp3", fDir.file("music/file-link.mp3").c_str()), 0);
    ASSERT_EQ(symlink("../outside", fDir.file("music/dir-link").c_str()), 0);

    ToolResult result = stampel({"-r", "music", "music/file-link.mp3"});
    EXPECT_EQ(result.status, 0);
    std::string err = result.err;
    EXPECT_NE(err.find("'file-link.mp3' is not an audio/x-mpeg file\n"), std::string::npos);
    EXPECT_NE(err.find("'dir-link' is not an audio/x-mpeg file\n"), std::string::npos);
    EXPECT_FALSE(hasAudioAttributes(target));
}

TEST_F(StampelTest, SecondRunWithoutForceChangesNothing)
{
    std::string path = addSong("Band - Song.mp3");
    stampel({"-m", "Band - Song.mp3"});
    // An untagged file gives the year 0, so 1984 can only be this value set by hand: the plain run
    // has to leave it, and the -f run has to put 0 back.
    rawSetXattr(path, "user.haiku.Audio:Year", int32Value(1984));
    stampel({"-m", "Band - Song.mp3"});
    EXPECT_EQ(rawGetXattr(path, "user.haiku.Audio:Year"), int32Value(1984));
    stampel({"-m", "-f", "Band - Song.mp3"});
    EXPECT_EQ(rawGetXattr(path, "user.haiku.Audio:Year"), int32Value(0));
}

TEST_F(StampelTest, UnchangeableFileIsReportedAndTheStatusStaysZero)
{
    std::string path = addSong("locked.mp3");
    addSong("open.mp3");
    ASSERT_TRUE(makeUnchangeable(path));
    ToolResult result = stampel({"-m", "locked.mp3", "open.mp3"});
    EXPECT_EQ(result.status, 0);
    // The message ends in the system's own error text, so only its beginning is compared. One line
    // is expected for the file, although a title and a year were due.
    EXPECT_TRUE(result.err.starts_with("could not write attributes of 'locked.mp3': "));
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1);
    EXPECT_TRUE(hasAudioAttributes(fDir.file("open.mp3")));
}

TEST_F(StampelTest, ContentOfEveryFileStaysByteForByte)
{
    makeDirectories(fDir.file("music/sub"));
    std::vector<std::string> paths;
    for (const char* name : {"music/a.mp3", "music/sub/b.mp3", "music/sub/c.mp3"})
        paths.push_back(addSong(name));
    std::vector<std::string> before;
    std::vector<struct stat> statsBefore;
    for (const std::string& path : paths) {
        before.push_back(readFile(path));
        struct stat info;
        stat(path.c_str(), &info);
        statsBefore.push_back(info);
    }
    stampel({"-r", "-f", "-F", "-A", "-T", "-S", "music"});
    for (size_t i = 0; i < paths.size(); i++) {
        EXPECT_EQ(readFile(paths[i]), before[i]) << paths[i];
        struct stat info;
        stat(paths[i].c_str(), &info);
        // Setting an extended attribute changes a file's change time but not its modification
        // time. An equal st_mtim, down to the nanosecond, therefore tells that no content was
        // written, not even the same bytes again, while st_ctim could not be compared.
        EXPECT_EQ(info.st_mtim.tv_sec, statsBefore[i].st_mtim.tv_sec);
        EXPECT_EQ(info.st_mtim.tv_nsec, statsBefore[i].st_mtim.tv_nsec);
        EXPECT_EQ(info.st_size, statsBefore[i].st_size);
    }
}

TEST_F(StampelTest, MemoryDoesNotGrowWithTheTree)
{
    // A tree of 10,000 files against one of 100: the walk holds one
    // directory per level and one file at a time (a few per job).
    auto makeTree = [&](const std::string& root, int files) {
        for (int i = 0; i < files; i++) {
            std::string folder = root + "/" + std::to_string(i / 100);
            if (i % 100 == 0)
                makeDirectories(fDir.file(folder));
            std::string path = fDir.file(folder + "/" + std::to_string(i) + ".mp3");
            writeFile(path, "");
            setStoredType(path);
        }
    };
    makeTree("small", 100);
    makeTree("large", 10000);
    // With --jobs, a few files per worker are in flight at a time.
    for (const char* jobs : {"1", "8"}) {
        ToolResult small = stampel({"--jobs", jobs, "-r", "-m", "small"});
        ToolResult large = stampel({"--jobs", jobs, "-r", "-m", "large"});
        EXPECT_EQ(small.err, "");
        EXPECT_EQ(large.err, "");
#if defined(__SANITIZE_THREAD__)
        // ThreadSanitizer keeps a history of each thread's accesses that
        // grows until every worker has had files of its own, which 100 do
        // not give eight workers: the figure counts the workers that ran,
        // not the tree (it is flat from 3,000 files on).
        if (std::string(jobs) != "1")
            continue;
#endif
        // The large tree has 9,900 files more, so the margin of 1024 KiB comes to about 106 bytes
        // for each: keeping little more than a path per file would use it up.
        EXPECT_LT(large.maxResidentKb, small.maxResidentKb + 1024)
            << small.maxResidentKb << " KiB for 100 files, " << large.maxResidentKb
            << " KiB for 10,000, with " << jobs << " jobs";
    }
}
