// The tools' printing held back on a thread: what the capture keeps, and
// that other threads still print at once.
#include "tool/tool_output.h"

#include <thread>

#include <gtest/gtest.h>

TEST(ToolOutput, ACaptureKeepsEachLineOfErrorAndRunsOfOutputInOrder)
{
    captured_output output;
    {
        OutputCapture capture(&output);
        EXPECT_TRUE(outputHeldBack());
        // Both calls land in one segment: append extends the last segment while it is standard
        // output, but opens a new one for each toolErr call.
        toolOut("%s\n", "song.mp3");
        toolOut("\tis ID3v2, version %d.%d\n", 3, 0);
        toolErr("Unknown ID3v2 version %d\n", 4);
        toolErr("id3v2: very high buffer size, aborting\n");
        // Formats to length 0, so append returns before touching the capture; the next call opens
        // the segment.
        toolOut("%s", "");
        // The 5002 bytes arrive whole because append measures the text before it sizes the string.
        toolOut("%c%s\n", 'x', std::string(5000, 'y').c_str());
    }
    EXPECT_FALSE(outputHeldBack());
    const captured_output expected = {
        {output_stream::out, "song.mp3\n\tis ID3v2, version 3.0\n"},
        {output_stream::err, "Unknown ID3v2 version 4\n"},
        {output_stream::err, "id3v2: very high buffer size, aborting\n"},
        {output_stream::out, "x" + std::string(5000, 'y') + "\n"},
    };
    EXPECT_EQ(output, expected);
}

TEST(ToolOutput, OnlyTheThreadWithTheCaptureHoldsBack)
{
    captured_output output;
    OutputCapture capture(&output);
    // Starts true, so the check below passes only if the thread stored false.
    bool heldOnOther = true;
    // The capture pointer is thread_local, so a new thread starts with null, whatever this one
    // holds.
    std::thread other([&] { heldOnOther = outputHeldBack(); });
    other.join();
    EXPECT_FALSE(heldOnOther);
    EXPECT_TRUE(outputHeldBack());
}

TEST(ToolOutput, ACaptureWithinAnotherTakesTheOutputUntilItEnds)
{
    captured_output outer;
    captured_output inner;
    {
        OutputCapture outerCapture(&outer);
        toolErr("before\n");
        {
            OutputCapture innerCapture(&inner);
            toolErr("within\n");
        }
        // The inner destructor put back the pointer it had saved, not null.
        EXPECT_TRUE(outputHeldBack());
        toolErr("after\n");
    }
    EXPECT_EQ(inner, captured_output({{output_stream::err, "within\n"}}));
    EXPECT_EQ(outer, captured_output({{output_stream::err, "before\n"},
                                      {output_stream::err, "after\n"}}));
}
