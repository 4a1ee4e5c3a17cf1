// stampel-attr indices, run end to end after stampel -i has made the
// indices, and on a store that is not there.
#include <unistd.h>

#include <filesystem>

#include "stampel-attr/tool_fixture.h"
#include "testing/mpeg_frames.h"
#include "testing/raw_xattr.h"

namespace {

using IndicesCommand = StampelAttrTest;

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
