// Recognition and measurement of an MPEG audio stream.
//
// libmpg123 alone takes one plausible header and one follow-up for MPEG
// audio, which about a third of ordinary binary files pass. So a stream is
// recognised only when its first frame (where libmpg123 finds it, or the
// first run of frames within 64 KiB of that) starts five gap-free frames
// of one stream without free format, and either a header frame (Xing,
// Info, VBRI) gives a byte count that agrees with the stream, or frames of
// the same stream are found at one and two thirds of it.
//
// The length then comes from the cheapest source that can be trusted:
// 1. a header frame whose byte count agrees within 1%: its frame count;
// 2. no header frame and constant bit rate at the start and at both
//    probes: the stream size over the bit rate;
// 3. anything else (variable rate without a header, a truncated or
//    extended file): every frame, counted by libmpg123.
// A LAME tag's encoder delay and padding are taken off, as decoders do.
#include "platform/mpeg_stream.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "platform/mpeg_frame.h"
#include "platform/mpg123_frames.h"

namespace {

constexpr int kHeadFrames = 5;            // the first frame and four follow-ups
constexpr int kProbeFrames = 4;
constexpr size_t kJunkSearchBytes = 65536;  // as far as libmpg123 resyncs
constexpr size_t kLongestFrameBytes = 2881; // MPEG 2.5 Layer II, 160 kbit/s, 8 kHz

enum class length_source { HeaderFrame, StreamSize, FrameCount };

// Where the audio lies and what its first frames say.
struct stream_layout {
    off_t begin;            // the first frame, a header frame when there is one
    off_t end;              // the end of the file less its trailers
    frame_run head;         // the first audio frames
    bool hasInfo;
    info_frame info;        // the header frame, when hasInfo
    int infoLength;         // its bytes
    length_source source;
    bool neverPadded;       // the encoder pads no frame, against the standard
};

// Up to `count` bytes from `at`, never past `end`; fewer on a read error.
std::vector<uint8_t> readBytes(const BFile& file, off_t at, off_t end, size_t count)
{
    std::vector<uint8_t> bytes(static_cast<size_t>(
        std::clamp<off_t>(end - at, 0, static_cast<off_t>(count))));
    ssize_t read = file.ReadAt(at, bytes.data(), bytes.size());
    bytes.resize(read > 0 ? static_cast<size_t>(read) : 0);
    return bytes;
}

// Peels ID3v1, APEv2 and Lyrics3 tags off the end, in whatever order
// taggers stacked them.
off_t audioEnd(const BFile& file)
{
    off_t end = 0;
    if (file.GetSize(&end) != B_OK)
        return 0;
    for (;;) {
        off_t from = std::max<off_t>(0, end - static_cast<off_t>(kTrailerSearchBytes));
        std::vector<uint8_t> tail = readBytes(file, from, end, kTrailerSearchBytes);
        if (tail.size() != static_cast<size_t>(end - from))
            return end;
        uint64_t length = trailerLength(tail.data(), tail.size());
        if (length == 0 || length > static_cast<uint64_t>(end))
            return end;
        end -= static_cast<off_t>(length);
    }
}

// Where libmpg123 finds the first frame of bytes [0, end).
bool firstFrameCandidate(const BFile& file, off_t end, found_frame* candidate)
{
    Mpg123FrameWalk walk(file, 0, end);
    return walk.Next(candidate);
}

// The header frame at the layout's begin, from `frame` (its bytes, at most
// `size` of them).
void readHeaderFrame(const uint8_t* frame, size_t size, stream_layout* layout)
{
    size_t length = std::min(size, static_cast<size_t>(layout->head.first.length));
    info_frame info;
    if (parseXingFrame(frame, length, layout->head.first, &info)
        || parseVbriFrame(frame, length, layout->head.first, &info)) {
        layout->hasInfo = true;
        layout->info = info;
        layout->infoLength = layout->head.first.length;
    }
}

// Finds the first run of frames and what its first frame says: at the
// candidate of libmpg123, or else the first run after it within 64 KiB.
bool findHead(const BFile& file, stream_layout* layout)
{
    found_frame candidate;
    if (!firstFrameCandidate(file, layout->end, &candidate))
        return false;
    mpeg_frame frame;
    size_t window = (kHeadFrames + 1) * kLongestFrameBytes;
    if (parseFrameHeader(candidate.header, 4, &frame))
        window = (kHeadFrames + 1) * static_cast<size_t>(longestFrameLength(frame));
    std::vector<uint8_t> bytes = readBytes(file, candidate.offset, layout->end, window);
    ptrdiff_t start = 0;
    if (!isFrameRun(bytes.data(), bytes.size(), kHeadFrames, false, nullptr, &layout->head)) {
        window = kJunkSearchBytes + (kHeadFrames + 1) * kLongestFrameBytes;
        bytes = readBytes(file, candidate.offset, layout->end, window);
        start = findFrameRun(bytes.data(), bytes.size(), kJunkSearchBytes, kHeadFrames, false,
                             nullptr, &layout->head);
        if (start < 0)
            return false;
    }
    layout->begin = candidate.offset + start;
    const uint8_t* first = bytes.data() + start;
    size_t left = bytes.size() - static_cast<size_t>(start);
    readHeaderFrame(first, left, layout);
    if (layout->hasInfo) {
        size_t skip = static_cast<size_t>(layout->infoLength);
        return isFrameRun(first + skip, left - skip, kHeadFrames - 1, false, nullptr, &layout->head);
    }
    return true;
}

// True when the header frame's counts describe this stream: its byte count
// within 1% of the stream's, and an average frame that the stream's
// format allows (which keeps a forged count from giving absurd figures).
bool headerFrameAgrees(const stream_layout& layout)
{
    if (!layout.hasInfo || !layout.info.hasBytes || !layout.info.hasFrames
        || layout.info.frames == 0)
        return false;
    int64_t actual = layout.end - layout.begin;
    int64_t difference = std::llabs(static_cast<int64_t>(layout.info.bytes) - actual);
    int64_t audioBytes = actual - layout.infoLength;
    int64_t frames = layout.info.frames;
    return difference * 100 <= actual
           && audioBytes >= frames * shortestFrameLength(layout.head.first)
           && audioBytes <= frames * longestFrameLength(layout.head.first);
}

// What the probes at one and two thirds of the stream saw.
struct probe_result {
    bool constantBitrate;   // every frame had the first frames' bit rate
    bool anyPadded;
    bool onUnpaddedGrid;    // both runs start a whole number of unpadded
                            // frames after the first
};

// Looks for frames of the stream at one and two thirds of it; false when
// either place holds none.
bool probesAgree(const BFile& file, const stream_layout& layout, probe_result* result)
{
    const mpeg_frame& stream = layout.head.first;
    size_t window = (kProbeFrames + 1) * static_cast<size_t>(longestFrameLength(stream));
    *result = {layout.head.constantBitrate, layout.head.anyPadded, true};
    for (int third = 1; third <= 2; third++) {
        off_t at = layout.begin + (layout.end - layout.begin) / 3 * third;
        std::vector<uint8_t> bytes = readBytes(file, at, layout.end, window);
        bool endsStream = at + static_cast<off_t>(bytes.size()) == layout.end;
        frame_run run;
        ptrdiff_t found = findFrameRun(bytes.data(), bytes.size(), bytes.size(), kProbeFrames,
                                       endsStream, &stream, &run);
        if (found < 0)
            return false;
        result->constantBitrate = result->constantBitrate && run.constantBitrate
                                  && run.first.bitrate == stream.bitrate;
        result->anyPadded = result->anyPadded || run.anyPadded;
        result->onUnpaddedGrid = result->onUnpaddedGrid
                                 && (at + found - layout.begin) % unpaddedLength(stream) == 0;
    }
    return true;
}

bool locateStream(const BFile& file, stream_layout* layout)
{
    *layout = stream_layout{};
    layout->end = audioEnd(file);
    if (layout->end <= 0 || !findHead(file, layout))
        return false;
    if (headerFrameAgrees(*layout)) {
        layout->source = length_source::HeaderFrame;
        return true;
    }
    probe_result probes;
    if (!probesAgree(file, *layout, &probes))
        return false;
    layout->source = !layout->hasInfo && probes.constantBitrate ? length_source::StreamSize
                                                                : length_source::FrameCount;
    layout->neverPadded = !probes.anyPadded && probes.onUnpaddedGrid;
    return true;
}

// What the length and bit rate are computed from. The bytes include a
// header frame: the average is that of the stream as it lies in the file.
struct frame_tally {
    uint64_t frames;         // audio frames
    uint64_t bytes;          // stream bytes
    bool constantBitrate;
};

frame_tally tallyFromHeaderFrame(const stream_layout& layout)
{
    bool constant = layout.info.kind == info_kind::Info && layout.head.constantBitrate;
    return {layout.info.frames, static_cast<uint64_t>(layout.end - layout.begin), constant};
}

// A constant-rate stream holds its bytes over the average frame length
// whole frames; one slot of slack absorbs how the padded frames fall, and
// a frame cut short at the end is not counted, as decoders drop it. Some
// encoders (twolame) never pad: their frames all have the floor length.
frame_tally tallyFromStreamSize(const stream_layout& layout)
{
    const mpeg_frame& frame = layout.head.first;
    uint64_t bytes = static_cast<uint64_t>(layout.end - layout.begin);
    if (layout.neverPadded)
        return {bytes / static_cast<uint64_t>(unpaddedLength(frame)), bytes, true};
    unsigned __int128 slack = static_cast<unsigned>(slotLength(frame));
    unsigned __int128 frames = (bytes + slack) * 8 * static_cast<unsigned>(frame.sampleRate)
                               / (static_cast<unsigned>(frame.samples) * frame.bitrate * 1000u);
    return {static_cast<uint64_t>(frames), bytes, true};
}

frame_tally tallyByCounting(const BFile& file, const stream_layout& layout)
{
    frame_tally tally{0, static_cast<uint64_t>(layout.infoLength), true};
    Mpg123FrameWalk walk(file, layout.begin, layout.end);
    found_frame found;
    while (walk.Next(&found)) {
        mpeg_frame frame;
        if ((layout.hasInfo && found.offset == layout.begin)
            || !parseFrameHeader(found.header, 4, &frame)
            || !isSameStream(layout.head.first, frame))
            continue;
        tally.frames++;
        tally.bytes += found.length;
        tally.constantBitrate = tally.constantBitrate && frame.bitrate == layout.head.first.bitrate;
    }
    return tally;
}

// The encoder delay is always in the stream's start; the padding only
// when the stream reaches the end that the header frame counted to, as a
// truncated file lost it.
uint64_t encoderGap(const stream_layout& layout, uint64_t frames)
{
    if (!layout.hasInfo || !layout.info.hasEncoderGap)
        return 0;
    bool reachesEnd = frames >= layout.info.frames;
    return static_cast<uint64_t>(layout.info.encoderDelay)
           + (reachesEnd ? static_cast<uint64_t>(layout.info.encoderPadding) : 0);
}

int64_t microseconds(uint64_t samples, int sampleRate)
{
    uint64_t rate = static_cast<uint64_t>(sampleRate);
    return static_cast<int64_t>(samples / rate * 1000000 + samples % rate * 1000000 / rate);
}

mpeg_stream_facts factsFrom(const stream_layout& layout, const frame_tally& tally)
{
    const mpeg_frame& frame = layout.head.first;
    uint64_t samples = tally.frames * static_cast<uint64_t>(frame.samples);
    uint64_t gap = encoderGap(layout, tally.frames);
    mpeg_stream_facts facts;
    facts.duration = microseconds(samples > gap ? samples - gap : 0, frame.sampleRate);
    facts.sampleRate = frame.sampleRate;
    if (tally.constantBitrate)
        facts.bitRate = frame.bitrate * 1000.0;
    else if (samples == 0)
        facts.bitRate = 0.0;
    else
        facts.bitRate = static_cast<double>(tally.bytes) * 8 * frame.sampleRate
                        / static_cast<double>(samples);
    return facts;
}

}  // namespace

bool isMpegAudio(BFile& file)
{
    stream_layout layout;
    return locateStream(file, &layout);
}

bool measureMpegStream(BFile& file, mpeg_stream_facts* facts)
{
    stream_layout layout;
    if (!locateStream(file, &layout))
        return false;
    frame_tally tally;
    switch (layout.source) {
        case length_source::HeaderFrame:
            tally = tallyFromHeaderFrame(layout);
            break;
        case length_source::StreamSize:
            tally = tallyFromStreamSize(layout);
            break;
        case length_source::FrameCount:
            tally = tallyByCounting(file, layout);
            break;
    }
    *facts = factsFrom(layout, tally);
    return true;
}
