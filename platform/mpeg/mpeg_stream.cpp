// Recognition and measurement of an MPEG audio stream.
//
// libmpg123 alone takes one plausible header and one follow-up for MPEG
// audio, which about a third of ordinary binary files pass. So a stream is
// recognised only when its first frame starts
// - five gap-free frames of one stream (version, layer and sample rate
//   agree; the channel mode may change, as in joined files), and either a
//   header frame (Xing, Info, VBRI) or frames of the same stream found at
//   one and two thirds of it; or
// - frames that run gap-free exactly to the end of the stream, however
//   few, two at least: noise does not end exactly on a frame boundary; or
// - a header frame and fewer frames than that, all that its counts say:
//   the frames that it counts, whole, and behind them bytes that are not
//   audio, or all but the last, which the end of the file cut short.
// One frame alone is no stream: libmpg123 plays nothing of it, as it waits
// for a second header to trust the first.
// A free-format frame (no bit rate in its header) ends where the next
// header of its stream starts, as decoders find it, and its stream is
// checked over the run like any other. The first frame is looked for right
// after the ID3v2 tag, as nearly every file has it; only when it is not
// there does libmpg123 search the junk (opening it and parsing a frame
// costs more than the rest of the analysis), from the end of the ID3v2
// tags, and the first run is then taken at its candidate or within 64 KiB
// after it.
//
// The length then comes from the cheapest source that can be trusted:
// 1. a header frame whose byte count agrees within 1%, and that counts the
//    frames of a stream seen whole: its frame count;
// 2. frames that were seen to the end of the stream: their count;
// 3. no header frame, a constant bit rate at the start and at both probes,
//    and frames that reach the end of the stream (not a tail of zeros or
//    garbage): the stream size over the bit rate;
// 4. anything else (variable rate without a header, a header that the
//    stream contradicts: truncated, extended, or inside garbage): every
//    frame, counted by libmpg123.
// A LAME tag's encoder delay and padding are taken off, as decoders do.
#include "platform/mpeg/mpeg_stream.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <span>

#include "platform/mpeg/mpeg_frame.h"
#include "platform/mpeg/mpg123_frames.h"
#include "platform/mpeg/tag_extents.h"

namespace {

constexpr int kHeadFrames = 5;            // the first frame and four follow-ups
constexpr int kProbeFrames = 4;
constexpr size_t kJunkSearchBytes = 65536;  // as far as libmpg123 resyncs
constexpr size_t kStartBytes = 4096;        // a small ID3v2 tag and the first frames

enum class length_source { HeaderFrame, WholeRun, StreamSize, FrameCount };

// Where the audio lies and what its first frames say.
struct stream_layout {
    off_t begin;            // the first frame, a header frame when there is one
    off_t end;              // the end of the file less its trailers
    frame_run head;         // the first audio frames
    bool wholeStream;       // they are all the audio frames there are
    bool tailKnown;         // `tail` holds the head's frames after its first
    frame_run tail;         // when the head is a run of kHeadFrames frames
    bool hasInfo;
    info_frame info;        // the header frame, when hasInfo
    int infoLength;         // its bytes
    length_source source;
    bool neverPadded;       // the encoder pads no frame, against the standard
};

// Bytes read from a file: a view of what the file keeps of its ends where
// they lie there, which is most reads of most files, else a copy. A copy
// is not cleared first: the analysis runs for every file, and clearing
// and copying buffers cost more than the reads themselves.
struct file_bytes {
    std::unique_ptr<uint8_t[]> copy;
    const uint8_t* data = nullptr;
    size_t size = 0;    // fewer than asked at the end, or on a read error

    std::span<const uint8_t> from(size_t offset) const
    {
        return {data + std::min(offset, size), size - std::min(offset, size)};
    }
};

// Up to `count` bytes from `at`, never past `end`.
file_bytes readBytes(const BFile& file, off_t at, off_t end, size_t count)
{
    size_t wanted = static_cast<size_t>(std::clamp<off_t>(end - at, 0, static_cast<off_t>(count)));
    file_bytes bytes;
    if (wanted == 0)
        return bytes;
    std::span<const uint8_t> kept = file.KeptAt(at, wanted);
    if (!kept.empty()) {
        bytes.data = kept.data();
        bytes.size = kept.size();
        return bytes;
    }
    bytes.copy.reset(new uint8_t[wanted]);
    bytes.data = bytes.copy.get();
    ssize_t read = file.ReadAt(at, bytes.copy.get(), wanted);
    bytes.size = read > 0 ? static_cast<size_t>(read) : 0;
    return bytes;
}

// Peels ID3v1, APEv2 and Lyrics3 tags off the end, in whatever order
// taggers stacked them. One small read of the file's last bytes usually
// holds all that is needed.
off_t audioEnd(const BFile& file)
{
    const off_t kTailBytes = 512;
    off_t end = 0;
    if (file.GetSize(&end) != B_OK)
        return 0;
    file_bytes tail;
    off_t tailStart = end;
    for (;;) {
        if (end < tailStart)
            tailStart = end;   // peeled past what was read
        size_t available = static_cast<size_t>(end - tailStart);
        size_t needed = trailerSearchLength(tail.data, available);
        if (available < needed && tailStart > 0) {
            off_t wanted = std::max<off_t>(kTailBytes, static_cast<off_t>(needed));
            tailStart = std::max<off_t>(0, end - wanted);
            tail = readBytes(file, tailStart, end, static_cast<size_t>(end - tailStart));
            if (tail.size != static_cast<size_t>(end - tailStart))
                return end;
            continue;
        }
        uint64_t length = trailerLength(tail.data, available);
        if (length == 0 || length > static_cast<uint64_t>(end))
            return end;
        end -= static_cast<off_t>(length);
    }
}

// Where the ID3v2 tags at the start of the file end, the first ending at
// `at` with `bytes` behind it: a tagger may put its tag before another
// one. A tag that reaches past `end` is left to libmpg123.
off_t endOfTags(const BFile& file, off_t at, off_t end, std::span<const uint8_t> bytes)
{
    constexpr size_t kTagHeaderBytes = 10;
    file_bytes header;
    for (;;) {
        uint64_t length = id3v2TagLength(bytes.data(), bytes.size());
        if (length == 0 || length > static_cast<uint64_t>(end - at))
            return at;
        at += static_cast<off_t>(length);
        header = readBytes(file, at, end, kTagHeaderBytes);
        bytes = header.from(0);
    }
}

// Where libmpg123 finds the first frame of bytes [from, end), `from` being
// the end of the tags at the start: it passes junk. It would skip the
// tags itself, but only after reading their bytes, a cover's too.
bool firstFrameCandidate(const BFile& file, off_t from, off_t end, off_t* candidate)
{
    Mpg123FrameWalk walk(file, from, end);
    found_frame frame;
    if (!walk.Next(&frame))
        return false;
    *candidate = frame.offset;
    return true;
}

// The header frame that `frame`, the frame at `data` (`size` bytes at
// most of it), holds; false when it holds none.
bool parseHeaderFrame(const uint8_t* data, size_t size, const mpeg_frame& frame, info_frame* info)
{
    size_t length = std::min(size, static_cast<size_t>(frame.length));
    return parseXingFrame(data, length, frame, info) || parseVbriFrame(data, length, frame, info);
}

// The header frame at the layout's begin, from `frame` (its bytes, at most
// `size` of them).
void readHeaderFrame(const uint8_t* frame, size_t size, stream_layout* layout)
{
    info_frame info;
    if (parseHeaderFrame(frame, size, layout->head.first, &info)) {
        layout->hasInfo = true;
        layout->info = info;
        layout->infoLength = layout->head.first.length;
    }
}

// True when a header frame counts `bytes` within 1% of `actual`.
bool countsBytes(const info_frame& info, int64_t actual)
{
    int64_t difference = std::llabs(static_cast<int64_t>(info.bytes) - actual);
    return info.hasBytes && difference * 100 <= actual;
}

// The audio frames after the header frame `header` of a short stream,
// when its counts describe them: those that it counts lie whole and
// gap-free at the start of `audio`, and bytes that are not audio follow
// them; or `audio` holds the rest of the stream (`toEnd`), the header
// counts further, and a frame of the stream that the end cut short (its
// header perhaps too) follows the whole ones. Sets `run` to the whole
// frames and `length` to their bytes.
//
// No noise passes: the header frame holds "Xing", "Info" or "VBRI" at its
// place in a valid frame, a frame of its stream starts where it ends, and
// its own frame and byte counts agree with what follows it.
bool findCountedAudio(std::span<const uint8_t> audio, bool toEnd, const mpeg_frame& header,
                      const info_frame& info, frame_run* run, size_t* length)
{
    size_t end = 0;
    mpeg_frame frame;
    while (parseStreamFrame(audio.data() + end, audio.size() - end, header, &frame)
           && static_cast<size_t>(frame.length) <= audio.size() - end)
        end += static_cast<size_t>(frame.length);
    if (end == 0 || !info.hasFrames || !isRunToEnd(audio.data(), end, false, &header, run))
        return false;
    std::span<const uint8_t> rest = audio.subspan(end);
    bool streamFrameFollows = parseStreamFrame(rest.data(), rest.size(), header, &frame);
    bool audioFollows = streamFrameFollows || parseFrameHeader(rest.data(), rest.size(), &frame);
    uint32_t frames = static_cast<uint32_t>(run->frames);
    int64_t counted = header.length + static_cast<int64_t>(end);
    int64_t seen = header.length + static_cast<int64_t>(audio.size());
    bool whole = !audioFollows && info.frames == frames && countsBytes(info, counted);
    bool cut = toEnd && (streamFrameFollows || rest.size() < 4) && info.frames > frames
               && info.hasBytes && info.bytes > seen;
    *length = end;
    return whole || cut;
}

// True when `bytes`, the rest of the stream when `toEnd`, start with a
// header frame and the few frames that it counts (findCountedAudio). Sets
// `run` to the header frame and those frames.
bool startsCountedStream(std::span<const uint8_t> bytes, bool toEnd, frame_run* run)
{
    mpeg_frame header;
    info_frame info;
    frame_run audio;
    size_t length;
    if (!parseFrameHeader(bytes.data(), bytes.size(), &header)
        || !parseHeaderFrame(bytes.data(), bytes.size(), header, &info)
        || static_cast<size_t>(header.length) >= bytes.size())
        return false;
    std::span<const uint8_t> after = bytes.subspan(static_cast<size_t>(header.length));
    return findCountedAudio(after, toEnd, header, info, &audio, &length)
           && isRunToEnd(bytes.data(), static_cast<size_t>(header.length) + length, false,
                         nullptr, run);
}

// True when `bytes` start a run of kHeadFrames gap-free frames
// (isFrameRun), checked as a first frame and a run of its stream behind
// it: when the first is a header frame, that run is the audio's first
// frames, already checked. Sets the layout's head and tail.
bool startsFrameRun(std::span<const uint8_t> bytes, stream_layout* layout)
{
    mpeg_frame first;
    frame_run tail;
    if (!parseFrameHeader(bytes.data(), bytes.size(), &first)
        || static_cast<size_t>(first.length) >= bytes.size())
        return false;
    std::span<const uint8_t> rest = bytes.subspan(static_cast<size_t>(first.length));
    if (!isFrameRun(rest.data(), rest.size(), kHeadFrames - 1, false, &first, &tail))
        return false;
    layout->head.first = first;
    layout->head.frames = tail.frames + 1;
    layout->head.constantBitrate = tail.constantBitrate && tail.first.bitrate == first.bitrate;
    layout->head.anyPadded = first.padded || tail.anyPadded;
    layout->tail = tail;
    layout->tailKnown = true;
    return true;
}

// True when a stream starts at the start of `bytes`, which hold the rest of
// the stream when `toEnd`: five gap-free frames, frames that fill the rest
// exactly (two at least), or a header frame and the few frames that it
// counts. Sets the layout's head, and whether it is the whole stream.
bool startsStream(std::span<const uint8_t> bytes, bool toEnd, stream_layout* layout)
{
    frame_run run;
    if (toEnd && isRunToEnd(bytes.data(), bytes.size(), false, nullptr, &run)
        && run.frames >= 2) {
        layout->head = run;
        layout->wholeStream = true;
        return true;
    }
    if (startsFrameRun(bytes, layout))
        return true;
    if (startsCountedStream(bytes, toEnd, &run)) {
        layout->head = run;
        layout->wholeStream = true;
        return true;
    }
    return false;
}

// True when a stream starts at the layout's begin (startsStream). Its
// bytes, in `bytes`, are the file's first bytes `start` when they reach
// it, else a read into `more`. A short read serves streams of common
// rates; when no stream starts in it, a frame there tells whether the
// longest frames of its format need more.
bool startsStreamAt(const BFile& file, const file_bytes& start, stream_layout* layout,
                    file_bytes* more, std::span<const uint8_t>* bytes)
{
    off_t at = layout->begin;
    auto toEnd = [&] { return at + static_cast<off_t>(bytes->size()) == layout->end; };
    *bytes = start.from(static_cast<size_t>(at));
    if (at >= static_cast<off_t>(start.size)) {
        *more = readBytes(file, at, layout->end, kStartBytes);
        *bytes = more->from(0);
    }
    if (startsStream(*bytes, toEnd(), layout))
        return true;
    mpeg_frame frame;
    if (!parseFrameHeader(bytes->data(), bytes->size(), &frame))
        return false;
    size_t window = (kHeadFrames + 1) * static_cast<size_t>(longestFrameLength(frame));
    if (bytes->size() >= window || toEnd())
        return false;
    *more = readBytes(file, at, layout->end, window);
    *bytes = more->from(0);
    return startsStream(*bytes, toEnd(), layout);
}

// Finds the first run of frames after junk: at the candidate of
// libmpg123, or else the first run within 64 KiB after it. `bytes` are
// those at the layout's begin, the end of the first ID3v2 tag. Sets the
// layout's begin and head, and `bytes` to the bytes from there.
bool findRunAfterJunk(const BFile& file, const file_bytes& start, stream_layout* layout,
                      file_bytes* more, std::span<const uint8_t>* bytes)
{
    off_t tagsEnd = endOfTags(file, layout->begin, layout->end, *bytes);
    if (!firstFrameCandidate(file, tagsEnd, layout->end, &layout->begin))
        return false;
    if (startsStreamAt(file, start, layout, more, bytes))
        return true;
    size_t window = kJunkSearchBytes + (kHeadFrames + 1) * static_cast<size_t>(kLongestFrameBytes);
    *more = readBytes(file, layout->begin, layout->end, window);
    ptrdiff_t found = findFrameRun(more->data, more->size, kJunkSearchBytes, kHeadFrames,
                                   false, nullptr, &layout->head);
    if (found < 0)
        return false;
    layout->begin += found;
    *bytes = more->from(static_cast<size_t>(found));
    return true;
}

// The audio frames after the header frame at the start of `bytes`: the
// rest of the whole stream, the few that the header counts (the stream
// then ends with them when bytes that are not audio follow), or four
// frames at least.
bool findAudioAfterHeader(std::span<const uint8_t> bytes, stream_layout* layout)
{
    std::span<const uint8_t> audio = bytes.subspan(static_cast<size_t>(layout->infoLength));
    mpeg_frame header = layout->head.first;
    // The frames behind the header frame were checked as frames of its
    // stream, which they are as a run of their own too, but of free
    // format: their own headers then measure them.
    if (!layout->wholeStream && layout->tailKnown && !header.freeFormat) {
        layout->head = layout->tail;
        return true;
    }
    if (!layout->wholeStream)
        return isFrameRun(audio.data(), audio.size(), kHeadFrames - 1, false, nullptr,
                          &layout->head);
    if (isRunToEnd(audio.data(), audio.size(), false, &header, &layout->head))
        return true;
    bool toEnd = layout->begin + static_cast<off_t>(bytes.size()) == layout->end;
    size_t length;
    if (!findCountedAudio(audio, toEnd, header, layout->info, &layout->head, &length))
        return false;
    if (layout->info.frames == static_cast<uint32_t>(layout->head.frames))
        layout->end = layout->begin + layout->infoLength + static_cast<off_t>(length);
    return true;
}

// Finds the first run of frames, right after the ID3v2 tag or past junk,
// and reads what its first frame says.
bool findHead(const BFile& file, stream_layout* layout)
{
    file_bytes start = readBytes(file, 0, layout->end, kStartBytes);
    uint64_t tagLength = id3v2TagLength(start.data, start.size);
    layout->begin = static_cast<off_t>(std::min<uint64_t>(tagLength, INT64_MAX));
    file_bytes more;
    std::span<const uint8_t> bytes;
    if (!startsStreamAt(file, start, layout, &more, &bytes)
        && !findRunAfterJunk(file, start, layout, &more, &bytes))
        return false;
    readHeaderFrame(bytes.data(), bytes.size(), layout);
    return !layout->hasInfo || findAudioAfterHeader(bytes, layout);
}

// True when the header frame's counts describe this stream: its byte count
// within 1% of the stream's, and an average frame that the stream's
// format allows (which keeps a forged count from giving absurd figures).
// Of a stream seen whole it must count the frames seen: a frame that the
// end of the file cut short is within 1% of a short stream, and decoders
// do not play it.
bool headerFrameAgrees(const stream_layout& layout)
{
    if (!layout.hasInfo || !layout.info.hasFrames || layout.info.frames == 0
        || (layout.wholeStream && layout.info.frames != static_cast<uint32_t>(layout.head.frames)))
        return false;
    int64_t actual = layout.end - layout.begin;
    int64_t audioBytes = actual - layout.infoLength;
    int64_t frames = layout.info.frames;
    return countsBytes(layout.info, actual)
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
        file_bytes bytes = readBytes(file, at, layout.end, window);
        bool endsStream = at + static_cast<off_t>(bytes.size) == layout.end;
        frame_run run;
        ptrdiff_t found = findFrameRun(bytes.data, bytes.size, bytes.size, kProbeFrames,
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

// True when frames of the stream run up to its end, the last one whole or
// cut short: what lies before the trailers is audio, not a tail of zeros
// or garbage that the stream size would count as frames. Asked only of a
// constant rate, whose frames are as long as the first, padded or not.
bool framesReachEnd(const BFile& file, const stream_layout& layout)
{
    const mpeg_frame& stream = layout.head.first;
    int longest = unpaddedLength(stream) + slotLength(stream);
    size_t window = (kProbeFrames + 1) * static_cast<size_t>(longest);
    off_t at = std::max(layout.begin, layout.end - static_cast<off_t>(window));
    file_bytes bytes = readBytes(file, at, layout.end, window);
    frame_run run;
    return at + static_cast<off_t>(bytes.size) == layout.end
           && findRunToEnd(bytes.data, bytes.size, kProbeFrames, stream, &run) >= 0;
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
    if (layout->wholeStream) {
        layout->source = length_source::WholeRun;
        return true;
    }
    // A header frame and the frames after it vouch for the stream even
    // where its counts do not: what the file holds is counted.
    if (layout->hasInfo) {
        layout->source = length_source::FrameCount;
        return true;
    }
    probe_result probes;
    if (!probesAgree(file, *layout, &probes))
        return false;
    bool bySize = probes.constantBitrate && framesReachEnd(file, *layout);
    layout->source = bySize ? length_source::StreamSize : length_source::FrameCount;
    layout->neverPadded = !probes.anyPadded && probes.onUnpaddedGrid;
    return true;
}

// What the length and bit rate are computed from. The bytes are those
// from the first frame to the end of the last, a header frame and a frame
// cut short at the end included: the average is that of the stream as it
// lies in the file.
struct frame_tally {
    uint64_t frames;         // audio frames
    uint64_t bytes;          // stream bytes
    bool constantBitrate;
};

// An Info header marks a constant rate, a Xing or VBRI header a variable
// one, whatever the first frames show.
bool hasConstantRate(const stream_layout& layout)
{
    return layout.head.constantBitrate
           && (!layout.hasInfo || layout.info.kind == info_kind::Info);
}

frame_tally tallyFromHeaderFrame(const stream_layout& layout)
{
    return {layout.info.frames, static_cast<uint64_t>(layout.end - layout.begin),
            hasConstantRate(layout)};
}

frame_tally tallyFromWholeRun(const stream_layout& layout)
{
    return {static_cast<uint64_t>(layout.head.frames),
            static_cast<uint64_t>(layout.end - layout.begin), hasConstantRate(layout)};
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

// The stream ends with its last frame, unless less than a frame follows
// it: a frame cut short, which is part of the stream as it lies. Zeros or
// garbage behind the audio are not.
frame_tally tallyByCounting(const BFile& file, const stream_layout& layout)
{
    frame_tally tally{0, 0, true};
    off_t lastEnd = layout.begin;
    Mpg123FrameWalk walk(file, layout.begin, layout.end);
    found_frame found;
    while (walk.Next(&found)) {
        mpeg_frame frame;
        if (!parseStreamFrame(found.header, 4, layout.head.first, &frame))
            continue;
        lastEnd = found.offset + static_cast<off_t>(found.length);
        if (layout.hasInfo && found.offset == layout.begin)
            continue;
        tally.frames++;
        tally.constantBitrate = tally.constantBitrate && frame.bitrate == layout.head.first.bitrate;
    }
    bool cutFrameFollows = layout.end - lastEnd < longestFrameLength(layout.head.first);
    tally.bytes = static_cast<uint64_t>((cutFrameFollows ? layout.end : lastEnd) - layout.begin);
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
        case length_source::WholeRun:
            tally = tallyFromWholeRun(layout);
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
