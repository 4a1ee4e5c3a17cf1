// MPEG audio as bytes: frame headers, runs of frames and header frames.
#include "platform/mpeg/mpeg_frame.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/mpeg_frames.h"
#include "testing/stream_fixtures.h"

namespace {

// The pointer is good only while `text` lives. A temporary passed here lasts to the end of the
// full expression, which is enough because the parsers write numbers into their result.
const uint8_t* bytesOf(const std::string& text)
{
    return reinterpret_cast<const uint8_t*>(text.data());
}

// Hands the parser the header alone, which is enough for a listed bit rate. A free-format spec
// would fail here, since its length needs a next header. EXPECT is used because ASSERT cannot
// return from a function with a result; after a failure the caller goes on with whatever `frame`
// holds.
mpeg_frame parsed(const FrameSpec& frameSpec, bool padded = false)
{
    std::string header = frameHeader(frameSpec, padded);
    mpeg_frame frame{};
    EXPECT_TRUE(parseFrameHeader(bytesOf(header), header.size(), &frame));
    return frame;
}

// The vector's size is the exact input length, so a list of three bytes tests input shorter than a
// header.
bool parses(const std::vector<uint8_t>& bytes)
{
    mpeg_frame frame;
    return parseFrameHeader(bytes.data(), bytes.size(), &frame);
}

// 144 * 128000 / 44100 is 417.96, so its frames are 417 bytes, or 418 when padded.
const FrameSpec kCdSpec{MpegVersion::Mpeg1, 3, 128, 44100, false};

}  // namespace

TEST(MpegFrame, HeaderGivesFormatLengthAndSamples)
{
    struct Case {
        FrameSpec frameSpec;
        bool padded;
        mpeg_version version;
        int length;
        int samples;
    };
    const Case cases[] = {
        {{MpegVersion::Mpeg1, 3, 128, 44100, false}, false, mpeg_version::Mpeg1, 417, 1152},
        {{MpegVersion::Mpeg1, 3, 128, 44100, false}, true, mpeg_version::Mpeg1, 418, 1152},
        {{MpegVersion::Mpeg1, 3, 320, 48000, false}, false, mpeg_version::Mpeg1, 960, 1152},
        {{MpegVersion::Mpeg1, 2, 384, 32000, false}, false, mpeg_version::Mpeg1, 1728, 1152},
        {{MpegVersion::Mpeg1, 1, 448, 32000, false}, false, mpeg_version::Mpeg1, 672, 384},
        {{MpegVersion::Mpeg1, 1, 448, 32000, false}, true, mpeg_version::Mpeg1, 676, 384},
        {{MpegVersion::Mpeg2, 3, 64, 22050, true}, false, mpeg_version::Mpeg2, 208, 576},
        {{MpegVersion::Mpeg2, 2, 160, 16000, false}, false, mpeg_version::Mpeg2, 1440, 1152},
        {{MpegVersion::Mpeg2, 1, 256, 24000, false}, false, mpeg_version::Mpeg2, 512, 384},
        {{MpegVersion::Mpeg25, 3, 8, 8000, true}, false, mpeg_version::Mpeg25, 72, 576},
        {{MpegVersion::Mpeg25, 2, 160, 8000, false}, true, mpeg_version::Mpeg25, 2881, 1152},
    };
    for (const Case& c : cases) {
        mpeg_frame frame = parsed(c.frameSpec, c.padded);
        SCOPED_TRACE(testing::Message() << c.frameSpec.bitrateKbps << " kbit/s, " << c.frameSpec.sampleRate);
        EXPECT_EQ(frame.version, c.version);
        EXPECT_EQ(frame.layer, c.frameSpec.layer);
        EXPECT_EQ(frame.bitrate, c.frameSpec.bitrateKbps);
        EXPECT_EQ(frame.sampleRate, c.frameSpec.sampleRate);
        EXPECT_EQ(frame.channelMode, c.frameSpec.mono ? 3 : 0);
        EXPECT_FALSE(frame.crc);
        EXPECT_EQ(frame.padded, c.padded);
        EXPECT_EQ(frame.length, c.length);
        // Padding is one slot, not one byte: 676 - 4 for Layer I, 418 - 1 for Layer III.
        EXPECT_EQ(unpaddedLength(frame), c.length - (c.padded ? slotLength(frame) : 0));
        EXPECT_EQ(frame.samples, c.samples);
    }
}

TEST(MpegFrame, ReservedFieldsFreeFormatAndShortInputAreRefused)
{
    // The accepted header from which each refused one differs in a single byte or by its missing
    // end: MPEG-1 Layer III, no CRC, 128 kbit/s, 44100 Hz, joint stereo. A refusal can thus be put
    // down to the one changed field.
    EXPECT_TRUE(parses({0xFF, 0xFB, 0x90, 0x64}));
    EXPECT_FALSE(parses({0xFF, 0xFB, 0x90}));               // three bytes
    EXPECT_FALSE(parses({0xFF, 0x7B, 0x90, 0x64}));         // sync cut short
    EXPECT_FALSE(parses({0xFE, 0xFB, 0x90, 0x64}));
    EXPECT_FALSE(parses({0xFF, 0xEB, 0x90, 0x64}));         // reserved version
    EXPECT_FALSE(parses({0xFF, 0xF9, 0x90, 0x64}));         // reserved layer
    EXPECT_FALSE(parses({0xFF, 0xFB, 0x00, 0x64}));         // free format, no next header
    EXPECT_FALSE(parses({0xFF, 0xFB, 0xF0, 0x64}));         // bit rate index 15
    EXPECT_FALSE(parses({0xFF, 0xFB, 0x9C, 0x64}));         // reserved sample rate
}

TEST(MpegFrame, CrcBitAndChannelModeAreRead)
{
    mpeg_frame frame;
    // The protection bit is inverted: 0xFA has the lowest bit clear, which means that a CRC
    // follows. The top two bits of 0xC0 are the channel mode, 3.
    const uint8_t protectedMono[] = {0xFF, 0xFA, 0x90, 0xC0};
    ASSERT_TRUE(parseFrameHeader(protectedMono, 4, &frame));
    EXPECT_TRUE(frame.crc);
    EXPECT_EQ(frame.channelMode, 3);
}

TEST(MpegFrame, StreamKeepsVersionLayerAndRateWhateverItsChannels)
{
    FrameSpec frameSpec;
    mpeg_frame stereo = parsed(frameSpec);
    FrameSpec other = frameSpec;
    other.bitrateKbps = 320;
    EXPECT_TRUE(isSameStream(stereo, parsed(other)));

    // The three headers differ only in the top two bits of the last byte: 01, 10 and 11.
    const uint8_t jointStereo[] = {0xFF, 0xFB, 0x90, 0x40};
    const uint8_t dualChannel[] = {0xFF, 0xFB, 0x90, 0x80};
    const uint8_t mono[] = {0xFF, 0xFB, 0x90, 0xC0};
    mpeg_frame frame;
    // The arrays decay to pointers in this list and lose their size, hence the literal 4 below.
    for (const uint8_t* header : {jointStereo, dualChannel, mono}) {
        ASSERT_TRUE(parseFrameHeader(header, 4, &frame));
        EXPECT_TRUE(isSameStream(stereo, frame));
    }

    FrameSpec freeFormat = frameSpec;
    freeFormat.freeFormat = true;
    // Two frames are needed: the second header is what gives the first frame its length.
    std::string freeFrames = mpegFrames(freeFormat, 2);
    ASSERT_TRUE(parseFrameHeader(bytesOf(freeFrames), freeFrames.size(), &frame));
    EXPECT_FALSE(isSameStream(stereo, frame));

    // The first two specs change one field each, the sample rate and the layer. The third changes
    // the version and, with it, the sample rate, as MPEG-1 has no 22050 Hz.
    for (FrameSpec changed : {FrameSpec{MpegVersion::Mpeg1, 3, 128, 48000, false},
                              FrameSpec{MpegVersion::Mpeg1, 2, 128, 44100, false},
                              FrameSpec{MpegVersion::Mpeg2, 3, 128, 22050, false}})
        EXPECT_FALSE(isSameStream(stereo, parsed(changed)));
}

// Lengths follow the usual formula with rates that need not be in the tables: 144 * 400000 / 44100
// gives 1306. The 640 kbit/s case is 2880 bytes, so that its padded frame is exactly
// kLongestFrameBytes.
TEST(MpegFrame, FreeFormatFrameEndsWhereTheNextHeaderStarts)
{
    struct Case {
        FrameSpec frameSpec;
        int length;     // of the first, unpadded frame
    };
    const Case cases[] = {
        {{MpegVersion::Mpeg1, 3, 400, 44100, false, true}, 1306},   // lame --freeformat
        {{MpegVersion::Mpeg1, 3, 640, 32000, false, true}, 2880},
        {{MpegVersion::Mpeg1, 2, 448, 48000, false, true}, 1344},
        {{MpegVersion::Mpeg2, 3, 96, 22050, true, true}, 313},
        {{MpegVersion::Mpeg25, 3, 40, 8000, true, true}, 360},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.frameSpec.bitrateKbps << " kbit/s, " << c.frameSpec.sampleRate);
        std::string frames = mpegFrames(c.frameSpec, 3);
        mpeg_frame frame;
        ASSERT_TRUE(parseFrameHeader(bytesOf(frames), frames.size(), &frame));
        EXPECT_TRUE(frame.freeFormat);
        EXPECT_EQ(frame.length, c.length);
        EXPECT_EQ(frame.bitrate, c.frameSpec.bitrateKbps);
        // Free format has no table of rates to range over, so both limits come from the frame's
        // own length. No case is Layer I, so the padding slot is 1 byte.
        EXPECT_EQ(shortestFrameLength(frame), c.length);
        EXPECT_EQ(longestFrameLength(frame), c.length + 1);

        // Frames after the first take its length, padded as they say.
        std::string padded = frameHeader(c.frameSpec, true);
        mpeg_frame next;
        // Four bytes show no next header, so the length can only come from `frame`. The bit rate
        // must stay the same although the padded frame is a byte longer.
        ASSERT_TRUE(parseStreamFrame(bytesOf(padded), 4, frame, &next));
        EXPECT_EQ(next.length, c.length + 1);
        EXPECT_EQ(next.bitrate, c.frameSpec.bitrateKbps);
        // Version, layer, sample rate and channels are kept and only the bit-rate index stops
        // being 0, so the refusal tests the free-format comparison alone.
        std::string tableRate = frameHeader(FrameSpec{c.frameSpec.version, c.frameSpec.layer,
                                                      c.frameSpec.version == MpegVersion::Mpeg1
                                                          ? 128 : 64,
                                                      c.frameSpec.sampleRate, c.frameSpec.mono},
                                            false);
        EXPECT_FALSE(parseStreamFrame(bytesOf(tableRate), 4, frame, &next));
    }
}

TEST(MpegFrame, FreeFormatNeedsANextHeaderAtALengthOfOneWholeRate)
{
    FrameSpec freeFormat{MpegVersion::Mpeg1, 3, 400, 44100, false, true};
    std::string header = frameHeader(freeFormat, false);
    // Puts the second header exactly `distance` bytes after the start of the first. `distance`
    // must be at least 4, or resize would cut the first header. The zeros hold no sync, so no
    // other header can be found.
    auto spaced = [&](size_t distance) {
        std::string bytes = header;
        bytes.resize(distance, '\0');
        return bytes + header + std::string(1500, '\0');
    };
    FrameSpec otherRate = freeFormat;
    otherRate.sampleRate = 48000;
    FrameSpec mono = freeFormat;
    mono.mono = true;
    // At 44100 Hz the lowest rate, 32 kbit/s, gives 104 bytes, so 100 is too short; 2900 is above
    // 2881. 399 kbit/s gives 1302 bytes and 400 gives 1306, so 1305 fits neither. The two foreign
    // headers sit at 4 + 1302 = 1306, the right distance, and fail only by their fields. In Layer
    // I, 384 to 387 kbit/s all give 96 slots at 48000 Hz.
    const std::pair<const char*, std::string> cases[] = {
        {"no next header", header + std::string(3000, '\0')},
        {"shorter than the lowest rate", spaced(100)},
        {"longer than any frame", spaced(2900)},
        {"a length of no whole rate", spaced(1305)},
        {"next header of another sample rate", header + std::string(1302, '\0')
                                                   + frameHeader(otherRate, false)},
        {"next header of another channel mode", header + std::string(1302, '\0')
                                                    + frameHeader(mono, false)},
        // The 4-byte slots of Layer I fit several whole rates.
        {"Layer I", mpegFrames({MpegVersion::Mpeg1, 1, 384, 48000, false, true}, 3)},
    };
    for (const auto& [name, bytes] : cases) {
        mpeg_frame frame;
        EXPECT_FALSE(parseFrameHeader(bytesOf(bytes), bytes.size(), &frame)) << name;
    }
    mpeg_frame frame;
    // The same layout with a fitting distance passes, which shows that the cases above fail by
    // their distance and not by how the bytes are built.
    ASSERT_TRUE(parseFrameHeader(bytesOf(spaced(1306)), spaced(1306).size(), &frame));
    EXPECT_EQ(frame.bitrate, 400);
}

TEST(MpegFrame, LongestAndShortestFramesOfAFormat)
{
    EXPECT_EQ(slotLength(parsed({MpegVersion::Mpeg1, 1, 448, 32000, false})), 4);
    EXPECT_EQ(slotLength(parsed(kCdSpec)), 1);
    // The limit depends on the format, not on the frame's own 8 kbit/s: 160 kbit/s gives 2880
    // bytes, plus 1 of padding.
    EXPECT_EQ(longestFrameLength(parsed({MpegVersion::Mpeg25, 2, 8, 8000, false})), 2881);
    // 320 kbit/s gives 1044 bytes, plus the padding slot.
    EXPECT_EQ(longestFrameLength(parsed(kCdSpec)), 1045);
    EXPECT_EQ(shortestFrameLength(parsed(kCdSpec)), 104);
    // 32 kbit/s at 48000 Hz is 8 slots of 4 bytes.
    EXPECT_EQ(shortestFrameLength(parsed({MpegVersion::Mpeg1, 1, 448, 48000, false})), 32);
}

TEST(MpegFrame, RunNeedsGapFreeFramesOfOneStream)
{
    FrameSpec frameSpec;
    // The first frame is unpadded and later ones are padded to keep up the rate of 417.96 bytes a
    // frame, so anyPadded is expected below.
    std::string five = mpegFrames(frameSpec, 5);
    frame_run run;
    ASSERT_TRUE(isFrameRun(bytesOf(five), five.size(), 5, false, nullptr, &run));
    EXPECT_EQ(run.frames, 5);
    EXPECT_TRUE(run.constantBitrate);
    EXPECT_TRUE(run.anyPadded);
    EXPECT_EQ(run.first.bitrate, 128);
    // Each call starts the padding afresh, so three single frames are all 417 bytes long.
    std::string unpadded = mpegFrames(frameSpec, 1) + mpegFrames(frameSpec, 1) + mpegFrames(frameSpec, 1);
    ASSERT_TRUE(isFrameRun(bytesOf(unpadded), unpadded.size(), 3, false, nullptr, &run));
    EXPECT_FALSE(run.anyPadded);

    // The zeros leave ample room for a fifth header, so the run fails for want of a sync and not
    // of data.
    std::string four = mpegFrames(frameSpec, 4) + std::string(500, '\0');
    EXPECT_FALSE(isFrameRun(bytesOf(four), four.size(), 5, false, nullptr, &run));

    // Five whole frames are present, but one stray byte after the second breaks the run.
    std::string gap = mpegFrames(frameSpec, 2) + '\0' + mpegFrames(frameSpec, 3);
    EXPECT_FALSE(isFrameRun(bytesOf(gap), gap.size(), 5, false, nullptr, &run));

    FrameSpec otherRate = frameSpec;
    otherRate.sampleRate = 48000;
    std::string mixed = mpegFrames(frameSpec, 2) + mpegFrames(otherRate, 3);
    EXPECT_FALSE(isFrameRun(bytesOf(mixed), mixed.size(), 5, false, nullptr, &run));

    mpeg_frame like = parsed(otherRate);
    // The same bytes passed above with no `like`, so only the sample rate of `like` can refuse
    // them.
    EXPECT_FALSE(isFrameRun(bytesOf(five), five.size(), 5, false, &like, &run));

    // A change of bit rate clears constantBitrate but does not end the run.
    std::string variable = variableFrames(frameSpec, {128, 192}, 5);
    ASSERT_TRUE(isFrameRun(bytesOf(variable), variable.size(), 5, false, nullptr, &run));
    EXPECT_FALSE(run.constantBitrate);
}

TEST(MpegFrame, RunMayStopAtTheEndOfTheStream)
{
    FrameSpec frameSpec;
    std::string three = mpegFrames(frameSpec, 3);
    frame_run run;
    EXPECT_FALSE(isFrameRun(bytesOf(three), three.size(), 5, false, nullptr, &run));
    ASSERT_TRUE(isFrameRun(bytesOf(three), three.size(), 5, true, nullptr, &run));
    EXPECT_EQ(run.frames, 3);

    // The first two frames take 417 + 418 = 835 bytes, which leaves 165 bytes of the third; it
    // still counts.
    std::string cut = mpegFrames(frameSpec, 3).substr(0, 1000);
    ASSERT_TRUE(isFrameRun(bytesOf(cut), cut.size(), 5, true, nullptr, &run));
    EXPECT_EQ(run.frames, 3);

    // Only 2 bytes follow the second frame, too few to decode a header, and the run is still taken
    // to reach the end.
    std::string headerCut = mpegFrames(frameSpec, 2) + frameHeader(frameSpec, false).substr(0, 2);
    EXPECT_TRUE(isFrameRun(bytesOf(headerCut), headerCut.size(), 5, true, nullptr, &run));
    EXPECT_FALSE(isFrameRun(bytesOf(""), 0, 5, true, nullptr, &run));
}

TEST(MpegFrame, RunToTheEndEndsExactlyOrCutShort)
{
    FrameSpec frameSpec;
    FrameSpec mono = frameSpec;
    mono.mono = true;
    // The mono frame at the end must neither break the run nor clear constantBitrate, as the
    // channel mode is no part of the stream's identity.
    std::string three = mpegFrames(frameSpec, 2) + mpegFrames(mono, 1);
    frame_run run;
    ASSERT_TRUE(isRunToEnd(bytesOf(three), three.size(), false, nullptr, &run));
    EXPECT_EQ(run.frames, 3);
    EXPECT_TRUE(run.constantBitrate);

    std::string cut = three.substr(0, three.size() - 100);
    EXPECT_FALSE(isRunToEnd(bytesOf(cut), cut.size(), false, nullptr, &run));
    ASSERT_TRUE(isRunToEnd(bytesOf(cut), cut.size(), true, nullptr, &run));
    EXPECT_EQ(run.frames, 3);

    // One byte left over cannot be told from a header cut short, so it passes only when the last
    // frame may be cut.
    std::string longer = three + "x";
    EXPECT_FALSE(isRunToEnd(bytesOf(longer), longer.size(), false, nullptr, &run));
    EXPECT_TRUE(isRunToEnd(bytesOf(longer), longer.size(), true, nullptr, &run));
    // Ten bytes do hold a full header's worth, and these are no sync, so even a permitted cut does
    // not excuse them.
    std::string tail = three + std::string(10, 'x');
    EXPECT_FALSE(isRunToEnd(bytesOf(tail), tail.size(), true, nullptr, &run));
    EXPECT_FALSE(isRunToEnd(bytesOf(""), 0, true, nullptr, &run));

    FrameSpec otherRate = frameSpec;
    otherRate.sampleRate = 48000;
    mpeg_frame like = parsed(otherRate);
    EXPECT_FALSE(isRunToEnd(bytesOf(three), three.size(), false, &like, &run));
}

TEST(MpegFrame, RunToTheEndIsFoundBehindWhateverPrecedesIt)
{
    FrameSpec frameSpec;
    mpeg_frame like = parsed(frameSpec);
    // The bytes start inside a frame, which holds a stray header.
    std::string frames = mpegFrames(frameSpec, 6);
    // The first 700 bytes go, which leaves the rest of the second frame and the last four frames
    // whole. The three bytes in front, with the byte after them, look like a header at offset 0,
    // which must be passed over because no frame follows where it would end.
    std::string inside = "\xFF\xFB\x90" + frames.substr(700);
    frame_run run;
    ptrdiff_t found = findRunToEnd(bytesOf(inside), inside.size(), 4, like, &run);
    // The third frame started at 417 + 418 = 835, so it now lies at 3 + 835 - 700 = 138.
    EXPECT_EQ(found, static_cast<ptrdiff_t>(3 + 835 - 700));
    EXPECT_EQ(run.frames, 4);
    EXPECT_EQ(findRunToEnd(bytesOf(inside), inside.size(), 5, like, &run), -1);

    std::string cut = frames.substr(0, frames.size() - 200);
    EXPECT_EQ(findRunToEnd(bytesOf(cut), cut.size(), 6, like, &run), 0);
    // The tails are longer than any frame, so they cannot pass as the cut end of a last frame.
    for (const std::string& tail : {std::string(5000, '\0'), randomBytes(5000, 3)}) {
        std::string bytes = frames + tail;
        EXPECT_EQ(findRunToEnd(bytesOf(bytes), bytes.size(), 4, like, &run), -1);
    }
}

TEST(MpegFrame, RunIsFoundAfterJunkWithinTheSearchLimit)
{
    // The junk holds a lone header whose follow-up is missing.
    std::string junk =
        std::string(100, 'j') + frameHeader(FrameSpec{}, false) + std::string(50, 'j');
    std::string bytes = junk + mpegFrames(FrameSpec{}, 5);
    frame_run run;
    EXPECT_EQ(findFrameRun(bytesOf(bytes), bytes.size(), bytes.size(), 5, false, nullptr, &run),
              static_cast<ptrdiff_t>(junk.size()));
    // The limit is exclusive: the run starts exactly at junk.size(), so it is out of reach,
    // although the data behind the limit is still given.
    EXPECT_EQ(findFrameRun(bytesOf(bytes), bytes.size(), junk.size(), 5, false, nullptr, &run), -1);
}

TEST(MpegFrame, XingHeaderAndLameTagAreRead)
{
    struct Case {
        FrameSpec frameSpec;
        bool info;
    };
    // The header lies behind the side information, whose size depends on version and channels: 32
    // bytes for MPEG-1 stereo, 17 for MPEG-1 mono and MPEG-2 stereo, 9 for MPEG-2.5 mono. With the
    // 4-byte frame header that puts it at 36, 21, 21 and 13.
    const Case cases[] = {
        {{MpegVersion::Mpeg1, 3, 128, 44100, false}, false},
        {{MpegVersion::Mpeg1, 3, 128, 44100, true}, true},
        {{MpegVersion::Mpeg2, 3, 64, 22050, false}, false},
        {{MpegVersion::Mpeg25, 3, 64, 11025, true}, false},
    };
    for (const Case& c : cases) {
        XingFields fields;
        fields.info = c.info;
        fields.frames = 1234;
        fields.bytes = 567890;
        // Both counts exceed 255, so they test the 12-bit fields that the LAME tag packs into
        // three bytes.
        fields.encoderDelay = 576;
        fields.encoderPadding = 1224;
        std::string frame = xingFrame(c.frameSpec, fields);
        info_frame info;
        ASSERT_TRUE(parseXingFrame(bytesOf(frame), frame.size(), parsed(c.frameSpec), &info));
        EXPECT_EQ(info.kind, c.info ? info_kind::Info : info_kind::Xing);
        EXPECT_TRUE(info.hasFrames);
        EXPECT_EQ(info.frames, 1234u);
        EXPECT_TRUE(info.hasBytes);
        EXPECT_EQ(info.bytes, 567890u);
        EXPECT_TRUE(info.hasEncoderGap);
        EXPECT_EQ(info.encoderDelay, 576);
        EXPECT_EQ(info.encoderPadding, 1224);
    }
}

TEST(MpegFrame, XingFieldsArePresentOnlyAsTheirFlagsSay)
{
    FrameSpec frameSpec;
    XingFields fields;
    // With no frame count, the byte count directly follows the flags; a reader that used fixed
    // positions would miss it.
    fields.bytes = 4000;
    fields.toc = false;
    std::string frame = xingFrame(frameSpec, fields);
    info_frame info;
    ASSERT_TRUE(parseXingFrame(bytesOf(frame), frame.size(), parsed(frameSpec), &info));
    EXPECT_FALSE(info.hasFrames);
    EXPECT_TRUE(info.hasBytes);
    EXPECT_EQ(info.bytes, 4000u);
    EXPECT_EQ(info.encoderDelay, 0);
    EXPECT_EQ(info.encoderPadding, 0);

    // The counts are not read past the end of what is given.
    fields.frames = 10;
    frame = xingFrame(frameSpec, fields);
    // 36 bytes lead up to the header; tag, flags and frame count take 12 more, so the byte count
    // that the flags promise is cut off and the whole header is refused.
    EXPECT_FALSE(parseXingFrame(bytesOf(frame), 36 + 12, parsed(frameSpec), &info));
    // 16 bytes take in both counts. The missing LAME tag is no error, only no encoder gap.
    ASSERT_TRUE(parseXingFrame(bytesOf(frame), 36 + 16, parsed(frameSpec), &info));
    EXPECT_FALSE(info.hasEncoderGap);
}

TEST(MpegFrame, XingHeaderMovesBehindTheCrc)
{
    FrameSpec frameSpec;
    XingFields fields;
    fields.frames = 77;
    std::string frame = xingFrame(frameSpec, fields);
    // Clearing the protection bit announces a CRC. The two bytes inserted after the header take
    // its place and move the Xing header from 36 to 38; dropping two at the end keeps the length
    // that the header states.
    frame[1] = static_cast<char>(frame[1] & ~1);
    frame.insert(4, "cc");
    frame.resize(frame.size() - 2);
    info_frame info;
    mpeg_frame header;
    // The header is decoded from the changed bytes, because parseXingFrame learns of the CRC from
    // `header`.
    ASSERT_TRUE(parseFrameHeader(bytesOf(frame), frame.size(), &header));
    ASSERT_TRUE(parseXingFrame(bytesOf(frame), frame.size(), header, &info));
    EXPECT_EQ(info.frames, 77u);
}

TEST(MpegFrame, FramesWithoutAHeaderOrOfAnotherLayerHoldNone)
{
    info_frame info;
    std::string silent = mpegFrames(FrameSpec{}, 1);
    EXPECT_FALSE(parseXingFrame(bytesOf(silent), silent.size(), parsed(FrameSpec{}), &info));
    EXPECT_FALSE(parseVbriFrame(bytesOf(silent), silent.size(), parsed(FrameSpec{}), &info));

    FrameSpec layer2{MpegVersion::Mpeg1, 2, 128, 44100, false};
    XingFields fields;
    fields.frames = 5;
    std::string frame = xingFrame(FrameSpec{}, fields);
    // The bytes do hold a Xing header; the Layer II description passed in is what rules it out.
    EXPECT_FALSE(parseXingFrame(bytesOf(frame), frame.size(), parsed(layer2), &info));
    // 39 bytes end one short of the 4-byte tag at 36.
    EXPECT_FALSE(parseXingFrame(bytesOf(frame), 39, parsed(FrameSpec{}), &info));
}

TEST(MpegFrame, VbriHeaderIsRead)
{
    FrameSpec frameSpec{MpegVersion::Mpeg1, 3, 160, 44100, false};
    std::string frame = vbriFrame(frameSpec, 3000000, 11000);
    info_frame info;
    ASSERT_TRUE(parseVbriFrame(bytesOf(frame), frame.size(), parsed(frameSpec), &info));
    EXPECT_EQ(info.kind, info_kind::Vbri);
    EXPECT_EQ(info.bytes, 3000000u);
    EXPECT_EQ(info.frames, 11000u);
    EXPECT_FALSE(info.hasEncoderGap);
    // The VBRI header also starts at 36 and its frame count ends 18 bytes in, so 17 bytes cut off
    // the last byte of that count.
    EXPECT_FALSE(parseVbriFrame(bytesOf(frame), 36 + 17, parsed(frameSpec), &info));
}
