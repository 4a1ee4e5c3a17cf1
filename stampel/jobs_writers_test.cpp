// The built tools with --jobs beside other writers of the same index
// store: whatever the interleaving of their groups, once every writer has
// ended the index holds what the files hold.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/id3_builders.h"
#include "testing/indexed_values.h"
#include "testing/mpeg_frames.h"
#include "testing/raw_xattr.h"
#include "testing/run_tool.h"
#include "testing/temp_dir.h"
#include "testing/test_library.h"

namespace {

// Enough records that a run hands groups to its background writer by
// their size, not only by their age.
constexpr int kSongs = 8000;
constexpr int kSetters = 3;
// Rounds go on until one finds the index wrong, or these many, or this
// long: each round is about two seconds of tagging beside the setters.
constexpr int kMaxRounds = 5;
constexpr std::chrono::seconds kTimeBound(30);

// Sets or removes the artist of twenty songs of the tree at a time until
// the file "stop" is there; `first` picks the first songs and the first
// value. Twenty changes to a commit: a tagger's group stores its notes
// unchecked only when nobody committed since its group before, which
// commits of one change each, as often, would rarely leave. Its failures
// show in the comparison.
std::string setterScript(const std::string& attr, int first)
{
    return "i=" + std::to_string(first) + "; while [ ! -e stop ]; do songs=; j=0;"
           " while [ $j -lt 20 ]; do k=$(( (i * 7919 + j * 104729) % " + std::to_string(kSongs)
           + " )); songs=\"$songs tree/album-$((k / 100))/song-$k.mp3\"; j=$((j + 1)); done;"
           " if [ $((i % 3)) -eq 0 ]; then '" + attr + "' remove Audio:Artist $songs;"
           " else '" + attr + "' set Audio:Artist \"s$i\" $songs; fi;"
           " i=$((i + 1)); done >/dev/null 2>&1";
}

// The rows of the sorted `rows` that the sorted `others` lack, a line
// each, the first ten of them and their count.
std::string onlyIn(const std::vector<sqlite_row>& rows, const std::vector<sqlite_row>& others)
{
    std::vector<sqlite_row> lacking;
    std::set_difference(rows.begin(), rows.end(), others.begin(), others.end(),
                        std::back_inserter(lacking));
    std::string text;
    for (size_t i = 0; i < lacking.size() && i < 10; i++)
        text += lacking[i][0] + "\t" + lacking[i][1] + "\t" + lacking[i][2] + "\n";
    return lacking.empty() ? text : text + std::to_string(lacking.size()) + " rows\n";
}

// Songs whose ID3v1 trailers give every attribute the tool reads from a
// tag, album-0/song-0.mp3 to album-K/song-N.mp3 below `root`, typed.
void writeTaggedSongs(const std::string& root)
{
    std::string audio = mpegFrames(FrameSpec{}, 1);
    for (int i = 0; i < kSongs; i++) {
        std::string folder = root + "/album-" + std::to_string(i / 100);
        if (i % 100 == 0)
            makeDirectories(folder);
        std::string number = std::to_string(i);
        std::string path = folder + "/song-" + number + ".mp3";
        writeFile(path, audio + id3v1Trailer({"Title " + number, "Artist " + number, "Album",
                                              "1999", "Comment", i % 256, 17}));
        setStoredType(path);
    }
}

class JobsWritersTest : public testing::Test {
protected:
    JobsWritersTest()
        : fDir("jobs-writers")
    {
        writeTaggedSongs(fDir.file("tree"));
        EXPECT_EQ(runTool(STAMPEL_BINARY, {"-i"}, fDir.path(), Environment()).err, "");
    }

    environment_list Environment() const { return {{"XDG_DATA_HOME", fDir.file("data")}}; }
    std::string Store() const { return fDir.file("data/stampel/index.sqlite"); }

    // The setter loops while two taggers run to their end; the taggers
    // must succeed and print nothing.
    void RunRound()
    {
        std::vector<std::unique_ptr<RunningTool>> setters;
        for (int setter = 0; setter < kSetters; setter++) {
            std::vector<std::string> args = {"-c", setterScript(STAMPEL_ATTR_BINARY, setter)};
            setters.push_back(
                std::make_unique<RunningTool>("/bin/sh", args, fDir.path(), Environment()));
        }
        std::vector<std::unique_ptr<RunningTool>> taggers;
        for (int tagger = 0; tagger < 2; tagger++) {
            taggers.push_back(std::make_unique<RunningTool>(STAMPEL_BINARY,
                std::vector<std::string>{"-m", "-r", "--jobs", "8", "tree"}, fDir.path(),
                Environment()));
        }
        for (const std::unique_ptr<RunningTool>& run : taggers) {
            EXPECT_EQ(run->ReadLine(), "");
            EXPECT_EQ(run->Wait(), 0);
            EXPECT_EQ(run->Err(), "");
        }
        writeFile(fDir.file("stop"), "");
        for (const std::unique_ptr<RunningTool>& setter : setters)
            EXPECT_EQ(setter->Wait(), 0);
        unlink(fDir.file("stop").c_str());
    }

    TempDir fDir;
};

}  // namespace

// Rounds, each compared; the first that leaves the index wrong ends the
// test with its differences.
TEST_F(JobsWritersTest, TwoTaggingRunsBesideSettersLeaveTheIndexEqualToTheFiles)
{
    auto end = std::chrono::steady_clock::now() + kTimeBound;
    for (int round = 0; round < kMaxRounds && std::chrono::steady_clock::now() < end; round++) {
        RunRound();
        std::vector<sqlite_row> stored = indexRowsBelow(Store(), fDir.file("tree"));
        std::vector<sqlite_row> due = indexRowsOfFiles(Store(), fDir.file("tree"));
        ASSERT_GT(due.size(), static_cast<size_t>(kSongs));
        ASSERT_EQ(onlyIn(stored, due), "") << "in the index, not in the files, round " << round;
        ASSERT_EQ(onlyIn(due, stored), "") << "in the files, not in the index, round " << round;
    }
}
