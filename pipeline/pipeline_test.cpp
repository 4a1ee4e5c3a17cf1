// The per-file pipeline run in-process, as a second tool runs it: each
// call follows the options it is given and nothing else.
#include "pipeline/pipeline.h"

#include <string>

#include <gtest/gtest.h>

#include "platform/support/audio_types.h"
#include "testing/id3_builders.h"
#include "testing/mpeg_frames.h"
#include "testing/raw_xattr.h"
#include "testing/temp_dir.h"

namespace {

struct Printed {
    std::string out;
    std::string err;
};

// Calls handleAudioFile directly on files in a temporary directory, then reads back the extended
// attributes it left there.
class PipelineTest : public testing::Test {
protected:
    PipelineTest()
        : fDir("pipeline")
    {
    }

    // The type is passed in rather than read from the file, so the files need no stored type. Both
    // captures must be collected before the next run, since googletest allows one capture of a
    // stream at a time.
    Printed run(const std::string& name, const pipeline_options& options)
    {
        BEntry entry(fDir.file(name).c_str());
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        handleAudioFile(&entry, name.c_str(), kMpegAudioType, name.c_str(), options);
        return {testing::internal::GetCapturedStdout(), testing::internal::GetCapturedStderr()};
    }

    // Gives nullopt when the file lacks the attribute.
    std::optional<std::string> attribute(const std::string& name, const std::string& attr)
    {
        return rawGetXattr(fDir.file(name), "user.haiku." + attr);
    }

    TempDir fDir;
};

}  // namespace

// The two runs share one file, and the second depends on what the first wrote.
TEST_F(PipelineTest, EachCallFollowsTheOptionsItIsGiven)
{
    // The tag has no artist, so "the band" can only come from the file name.
    const std::string song = id3v2Tag(3, id3v2Frame(3, "TIT2", textBody("the song"))
                                             + id3v2Frame(3, "TENC", textBody("LAME")))
        + mpegFrames(FrameSpec{}, 40);
    writeFile(fDir.file("the band - x.mp3"), song);

    pipeline_options traced;
    traced.retrieval.verbose = true;
    traced.retrieval.useMediaKit = false;
    traced.capitalisation.upperTitle = true;
    Printed printed = run("the band - x.mp3", traced);
    EXPECT_EQ(printed.out, "the band - x.mp3\n\tis ID3v2, version 3.0\n\tEncoded by: LAME\n");
    EXPECT_EQ(printed.err, "");
    EXPECT_EQ(attribute("the band - x.mp3", "Audio:Title"), stringValue("The Song"));
    EXPECT_EQ(attribute("the band - x.mp3", "Audio:Artist"), stringValue("the band"));
    // Without the media kit nothing measures the audio, so no bitrate is written.
    EXPECT_EQ(attribute("the band - x.mp3", "Audio:Bitrate"), std::nullopt);

    // Options of its own: the earlier call left nothing behind.
    pipeline_options forced;
    // Force lets this run replace "The Song"; the title returns to lower case because upperTitle
    // is off again.
    forced.write.force = true;
    printed = run("the band - x.mp3", forced);
    EXPECT_EQ(printed.out, "");
    EXPECT_EQ(attribute("the band - x.mp3", "Audio:Title"), stringValue("the song"));
    EXPECT_EQ(attribute("the band - x.mp3", "Audio:Bitrate"), stringValue("128 kbit"));
    // Only attributes were written; the file's bytes are unchanged.
    EXPECT_EQ(readFile(fDir.file("the band - x.mp3")), song);
}

TEST_F(PipelineTest, WhatCannotBeOpenedIsReportedAndGetsNothing)
{
    makeDirectories(fDir.file("folder"));
    pipeline_options verbose;
    verbose.retrieval.verbose = true;
    Printed printed = run("folder", verbose);
    // Even with verbose set, the name is not traced, because opening fails before fillAudioRecord
    // prints it.
    EXPECT_EQ(printed.out, "");
    EXPECT_EQ(printed.err, "could not open 'folder'.\n");
    EXPECT_TRUE(rawListXattrs(fDir.file("folder")).empty());
}
