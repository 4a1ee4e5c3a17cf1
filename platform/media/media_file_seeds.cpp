// Writes the seed corpus of media_file_fuzz into the folder argv[1]:
// streams of every version and layer, free format, a few frames only or
// with a tail of zeros, with their header frames (and a few frames that
// one counts, then zeros or the end), tags in front and trailers behind,
// built by the test fixture builders.
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "testing/mpeg_frames.h"
#include "testing/stream_fixtures.h"
#include "testing/seed_corpus.h"

namespace {

const FrameSpec kCd{MpegVersion::Mpeg1, 3, 128, 44100, false};

std::string xingStream(bool info)
{
    std::string audio = info ? mpegFrames(kCd, 20) : variableFrames(kCd, {96, 128, 192}, 20);
    XingFields fields;
    fields.info = info;
    fields.frames = 20;
    fields.bytes = static_cast<uint32_t>(audio.size() + 417);
    fields.encoderDelay = 576;
    fields.encoderPadding = 1000;
    return xingFrame(kCd, fields) + audio;
}

// A header frame and two frames that it counts, as lame writes a short
// tone.
std::string shortXingStream()
{
    std::string audio = variableFrames(kCd, {192, 32}, 2);
    XingFields fields;
    fields.frames = 2;
    fields.bytes = static_cast<uint32_t>(audio.size() + 417);
    fields.encoderDelay = 576;
    fields.encoderPadding = 1200;
    return xingFrame(kCd, fields) + audio;
}

std::string vbriStream()
{
    std::string audio = variableFrames(kCd, {112, 160}, 20);
    return vbriFrame(kCd, static_cast<uint32_t>(audio.size() + 417), 20) + audio;
}

std::vector<std::pair<std::string, std::string>> seeds()
{
    return {
        {"cbr", mpegFrames(kCd, 12)},
        {"mpeg1-layer1", mpegFrames({MpegVersion::Mpeg1, 1, 384, 48000, false}, 12)},
        {"mpeg1-layer2", mpegFrames({MpegVersion::Mpeg1, 2, 192, 32000, false}, 12)},
        {"mpeg2-layer3-mono", mpegFrames({MpegVersion::Mpeg2, 3, 64, 22050, true}, 12)},
        {"mpeg25-layer3", mpegFrames({MpegVersion::Mpeg25, 3, 8, 8000, true}, 20)},
        {"mpeg25-layer2", mpegFrames({MpegVersion::Mpeg25, 2, 160, 8000, false}, 6)},
        {"vbr", variableFrames(kCd, {96, 128, 192, 320}, 16)},
        {"xing", xingStream(false)},
        {"info", xingStream(true)},
        {"vbri", vbriStream()},
        {"id3v2", paddingID3v2Tag(300) + mpegFrames(kCd, 10)},
        {"junk", randomBytes(500, 1) + mpegFrames(kCd, 10)},
        {"trailers", mpegFrames(kCd, 10) + apeTag(40, true) + lyrics3v2Tag("la") + id3v1Tag()},
        {"lyrics3v1", mpegFrames(kCd, 10) + lyrics3v1Tag("old") + id3v1Tag()},
        {"truncated", xingStream(false).substr(0, 3000)},
        {"free-format", mpegFrames({MpegVersion::Mpeg1, 3, 400, 44100, false, true}, 10)},
        {"two-frames", paddingID3v2Tag(100) + mpegFrames(kCd, 2)},
        {"short-xing-tail", shortXingStream() + std::string(20, '\0')},
        {"short-xing-cut", shortXingStream().substr(0, 1100)},
        {"joined-modes", mpegFrames({MpegVersion::Mpeg1, 3, 128, 44100, true}, 6)
                             + mpegFrames(kCd, 6)},
        {"zero-tail", mpegFrames(kCd, 12) + std::string(3000, '\0')},
    };
}

}  // namespace

int main(int argc, char** argv)
{
    return writeSeedCorpus(argc, argv, seeds());
}
