// Frame headers after ISO 11172-3 and 13818-3 (with the MPEG 2.5 extension
// for the lowest sample rates), the header frames of the Xing, LAME and
// Fraunhofer encoders. Every read is checked against the length first:
// malformed bytes give "not found".
#include "platform/mpeg/mpeg_frame.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int kBitrates[2][3][15] = {
    {   // MPEG 1: Layer I, II, III
        {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
        {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},
    },
    {   // MPEG 2 and 2.5: Layer I, II, III
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
    },
};

constexpr int kSampleRates[3][3] = {
    {44100, 48000, 32000},
    {22050, 24000, 16000},
    {11025, 12000, 8000},
};

constexpr int tableBitrate(mpeg_version version, int layer, int index)
{
    return kBitrates[version == mpeg_version::Mpeg1 ? 0 : 1][layer - 1][index];
}

}  // namespace

int bitrateKbps(mpeg_version version, int layer, int index)
{
    return tableBitrate(version, layer, index);
}

int sampleRateHz(mpeg_version version, int index)
{
    return kSampleRates[static_cast<int>(version)][index];
}

namespace {

// Header bit fields, named after the standard.
bool hasSync(const uint8_t* h) { return h[0] == 0xFF && (h[1] & 0xE0) == 0xE0; }
bool hasCrc(const uint8_t* h) { return (h[1] & 1) == 0; }
int channelModeBits(const uint8_t* h) { return h[3] >> 6; }

uint32_t bigEndian32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16
           | static_cast<uint32_t>(p[2]) << 8 | p[3];
}

constexpr int samplesPerFrame(mpeg_version version, int layer)
{
    if (layer == 1)
        return 384;
    return layer == 3 && version != mpeg_version::Mpeg1 ? 576 : 1152;
}

// Bytes per frame follow from samples per frame: samples / 8 bits of
// bit rate per sample period, in slots of 4 bytes for Layer I.
constexpr int frameLength(mpeg_version version, int layer, int bitrate, int sampleRate,
                          bool padded)
{
    int slotBytes = layer == 1 ? 4 : 1;
    int slots = samplesPerFrame(version, layer) / 8 * bitrate * 1000 / sampleRate / slotBytes;
    return (slots + (padded ? 1 : 0)) * slotBytes;
}

// The frame that the version, layer, bit-rate, sample-rate and padding
// fields of a header describe, for each of their 2048 values, its CRC flag
// and channel mode left to the header: every frame of every file is
// decoded, and a copy costs a fraction of the arithmetic. Of free format
// the length is 0, to be measured; of reserved values the samples are 0.
constexpr int kFormatCount = 2048;

// The fields' bits side by side: version and layer of the second byte,
// bit rate, sample rate and padding of the third.
size_t formatIndex(const uint8_t* h)
{
    return static_cast<size_t>((h[1] >> 1) & 0x0F) << 7 | static_cast<size_t>(h[2] >> 1);
}

constexpr mpeg_frame formatOf(int index)
{
    constexpr mpeg_version kVersions[4] = {mpeg_version::Mpeg25, mpeg_version::Mpeg1,
                                           mpeg_version::Mpeg2, mpeg_version::Mpeg1};
    int versionBits = (index >> 9) & 3;
    int layerBits = (index >> 7) & 3;
    int bitrateIndex = (index >> 3) & 15;
    int sampleRateIndex = (index >> 1) & 3;
    mpeg_frame frame{};
    if (versionBits == 1 || layerBits == 0 || bitrateIndex == 15 || sampleRateIndex == 3)
        return frame;
    frame.version = kVersions[versionBits];
    frame.layer = 4 - layerBits;
    frame.bitrate = tableBitrate(frame.version, frame.layer, bitrateIndex);
    frame.sampleRate = kSampleRates[static_cast<int>(frame.version)][sampleRateIndex];
    frame.padded = (index & 1) != 0;
    frame.freeFormat = frame.bitrate == 0;
    frame.samples = samplesPerFrame(frame.version, frame.layer);
    if (!frame.freeFormat)
        frame.length = frameLength(frame.version, frame.layer, frame.bitrate, frame.sampleRate,
                                   frame.padded);
    return frame;
}

struct format_table {
    mpeg_frame frames[kFormatCount];
};

constexpr format_table makeFormatTable()
{
    format_table table{};
    for (int index = 0; index < kFormatCount; index++)
        table.frames[index] = formatOf(index);
    return table;
}

constexpr format_table kFormatTable = makeFormatTable();

// The fields of a valid header, written into `frame`, its length too but
// of free format, which leaves it 0 to the caller.
bool parseFields(const uint8_t* data, size_t size, mpeg_frame* frame)
{
    if (size < 4 || !hasSync(data))
        return false;
    const mpeg_frame& format = kFormatTable.frames[formatIndex(data)];
    if (format.samples == 0)
        return false;
    *frame = format;
    frame->channelMode = channelModeBits(data);
    frame->crc = hasCrc(data);
    return true;
}

int lowestRateLength(const mpeg_frame& frame)
{
    return frameLength(frame.version, frame.layer, bitrateKbps(frame.version, frame.layer, 1),
                       frame.sampleRate, false);
}

// The next header of a free-format stream has the same version, layer,
// protection, bit-rate and sample-rate fields, and channel mode; only its
// padding and private bits are its own.
bool isNextFreeFormatHeader(const uint8_t* header, const uint8_t* next)
{
    return next[0] == 0xFF && next[1] == header[1] && (next[2] & 0xFC) == (header[2] & 0xFC)
           && channelModeBits(next) == channelModeBits(header);
}

// The distance from the free-format header at `data` to the next header
// of its stream, the first one after it as decoders take it; 0 when there
// is none within kLongestFrameBytes.
size_t distanceToNextHeader(const uint8_t* data, size_t size)
{
    for (size_t at = 4; at + 4 <= size && at <= static_cast<size_t>(kLongestFrameBytes); at++) {
        if (isNextFreeFormatHeader(data, data + at))
            return at;
    }
    return 0;
}

// The whole kbit/s rate whose frames of the format of `frame` are
// `unpadded` bytes long without padding, when exactly one is, else 0.
int freeFormatKbps(const mpeg_frame& frame, int unpadded)
{
    int64_t bitsPerKbps = int64_t{frame.samples} * 1000;
    int64_t bits = int64_t{unpadded} * 8 * frame.sampleRate;
    int lowest = static_cast<int>((bits + bitsPerKbps - 1) / bitsPerKbps);
    auto fits = [&](int kbps) {
        return frameLength(frame.version, frame.layer, kbps, frame.sampleRate, false) == unpadded;
    };
    return fits(lowest) && !fits(lowest + 1) ? lowest : 0;
}

// Sets the length and bit rate of the free-format frame at `data` from
// where its next header starts; false when no next header lies at a
// length the format allows, or the length fits no single whole kbit/s
// rate. Encoders write free format at whole rates (and pad to keep them,
// so the rate measures the stream as a table rate does), while records of
// a fixed size in binary files fit one rarely: two in three lengths of
// Layer II and III fit none, and no length of Layer I, whose 4-byte slots
// span several rates, fits exactly one.
bool measureFreeFormatFrame(const uint8_t* data, size_t size, mpeg_frame* frame)
{
    size_t distance = distanceToNextHeader(data, size);
    int slot = frame->layer == 1 ? 4 : 1;
    int unpadded = static_cast<int>(distance) - (frame->padded ? slot : 0);
    if (distance == 0 || unpadded % slot != 0 || unpadded < lowestRateLength(*frame))
        return false;
    frame->length = static_cast<int>(distance);
    frame->bitrate = freeFormatKbps(*frame, unpadded);
    return frame->bitrate > 0;
}

// Where a Xing header starts in a Layer III frame: after the header, the
// CRC and the side information, whose size depends on version and
// channels.
size_t xingOffset(const mpeg_frame& frame)
{
    bool mono = frame.channelMode == 3;
    size_t sideInfo = frame.version == mpeg_version::Mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17);
    return 4 + (frame.crc ? 2 : 0) + sideInfo;
}

// The LAME tag that follows the Xing fields: a 9-byte encoder name, then
// at byte 21 the encoder delay and padding as two 12-bit numbers.
// Decoders read the two counts whatever the name says, and so do we.
void parseLameTag(const uint8_t* tag, size_t size, info_frame* info)
{
    const size_t kLameTagBytes = 36;
    if (size < kLameTagBytes)
        return;
    info->hasEncoderGap = true;
    info->encoderDelay = tag[21] << 4 | tag[22] >> 4;
    info->encoderPadding = (tag[22] & 0x0F) << 8 | tag[23];
}

}  // namespace

bool parseFrameHeader(const uint8_t* data, size_t size, mpeg_frame* frame)
{
    if (!parseFields(data, size, frame))
        return false;
    return !frame->freeFormat || measureFreeFormatFrame(data, size, frame);
}

bool parseStreamFrame(const uint8_t* data, size_t size, const mpeg_frame& stream,
                      mpeg_frame* frame)
{
    if (!parseFields(data, size, frame) || !isSameStream(stream, *frame))
        return false;
    if (frame->freeFormat) {
        frame->bitrate = stream.bitrate;
        frame->length = unpaddedLength(stream) + (frame->padded ? slotLength(stream) : 0);
    }
    return true;
}

bool isSameStream(const mpeg_frame& frame, const mpeg_frame& next)
{
    return frame.version == next.version && frame.layer == next.layer
           && frame.sampleRate == next.sampleRate && frame.freeFormat == next.freeFormat;
}

int longestFrameLength(const mpeg_frame& frame)
{
    if (frame.freeFormat)
        return unpaddedLength(frame) + slotLength(frame);
    return frameLength(frame.version, frame.layer, bitrateKbps(frame.version, frame.layer, 14),
                       frame.sampleRate, true);
}

int unpaddedLength(const mpeg_frame& frame)
{
    return frame.length - (frame.padded ? slotLength(frame) : 0);
}

int slotLength(const mpeg_frame& frame)
{
    return frame.layer == 1 ? 4 : 1;
}

int shortestFrameLength(const mpeg_frame& frame)
{
    return frame.freeFormat ? unpaddedLength(frame) : lowestRateLength(frame);
}

namespace {

// Adds the frame at `data` to `run` as its next frame, of the stream of
// `like` or else of the run's first frame; false when it is not one.
bool extendRun(const uint8_t* data, size_t size, const mpeg_frame* like, frame_run* run,
               size_t* length)
{
    mpeg_frame frame;
    const mpeg_frame* stream = like != nullptr ? like : run->frames > 0 ? &run->first : nullptr;
    if (stream != nullptr ? !parseStreamFrame(data, size, *stream, &frame)
                          : !parseFrameHeader(data, size, &frame))
        return false;
    if (run->frames == 0) {
        run->first = frame;
        run->constantBitrate = true;
    }
    run->constantBitrate = run->constantBitrate && frame.bitrate == run->first.bitrate;
    run->anyPadded = run->anyPadded || frame.padded;
    run->frames++;
    *length = static_cast<size_t>(frame.length);
    return true;
}

}  // namespace

bool isFrameRun(const uint8_t* data, size_t size, int wanted, bool endsStream,
                const mpeg_frame* like, frame_run* run)
{
    frame_run result{};
    size_t offset = 0;
    while (result.frames < wanted) {
        if (endsStream && result.frames > 0 && size - offset < 4)
            break;
        size_t length;
        if (!extendRun(data + offset, size - offset, like, &result, &length))
            return false;
        if (length >= size - offset) {
            if (!endsStream && result.frames < wanted)
                return false;
            break;
        }
        offset += length;
    }
    *run = result;
    return true;
}

ptrdiff_t findFrameRun(const uint8_t* data, size_t size, size_t searchLimit, int wanted,
                       bool endsStream, const mpeg_frame* like, frame_run* run)
{
    for (size_t offset = 0; offset < searchLimit && offset < size; offset++) {
        if (data[offset] == 0xFF
            && isFrameRun(data + offset, size - offset, wanted, endsStream, like, run))
            return static_cast<ptrdiff_t>(offset);
    }
    return -1;
}

bool isRunToEnd(const uint8_t* data, size_t size, bool lastMayBeCut, const mpeg_frame* like,
                frame_run* run)
{
    frame_run result{};
    size_t offset = 0;
    while (offset < size) {
        if (lastMayBeCut && result.frames > 0 && size - offset < 4)
            break;
        size_t length;
        if (!extendRun(data + offset, size - offset, like, &result, &length)
            || (length > size - offset && !lastMayBeCut))
            return false;
        offset += std::min(length, size - offset);
    }
    if (result.frames == 0)
        return false;
    *run = result;
    return true;
}

ptrdiff_t findRunToEnd(const uint8_t* data, size_t size, int wanted, const mpeg_frame& like,
                       frame_run* run)
{
    for (size_t offset = 0; offset < size; offset++) {
        if (data[offset] == 0xFF && isRunToEnd(data + offset, size - offset, true, &like, run)
            && run->frames >= wanted)
            return static_cast<ptrdiff_t>(offset);
    }
    return -1;
}

bool parseXingFrame(const uint8_t* data, size_t size, const mpeg_frame& frame,
                    info_frame* info)
{
    enum : uint32_t { kFrames = 1, kBytes = 2, kToc = 4, kQuality = 8 };
    size_t offset = xingOffset(frame);
    if (frame.layer != 3 || size < offset + 8)
        return false;
    const uint8_t* header = data + offset;
    info_frame result{};
    if (memcmp(header, "Xing", 4) == 0)
        result.kind = info_kind::Xing;
    else if (memcmp(header, "Info", 4) == 0)
        result.kind = info_kind::Info;
    else
        return false;
    uint32_t flags = bigEndian32(header + 4);
    size_t at = offset + 8;
    if ((flags & kFrames) != 0) {
        if (size < at + 4)
            return false;
        result.hasFrames = true;
        result.frames = bigEndian32(data + at);
        at += 4;
    }
    if ((flags & kBytes) != 0) {
        if (size < at + 4)
            return false;
        result.hasBytes = true;
        result.bytes = bigEndian32(data + at);
        at += 4;
    }
    at += (flags & kToc) != 0 ? 100 : 0;
    at += (flags & kQuality) != 0 ? 4 : 0;
    if (at <= size)
        parseLameTag(data + at, size - at, &result);
    *info = result;
    return true;
}

// VBRI, 32 bytes after the header whatever the mode: "VBRI", version,
// delay, quality (2 bytes each), stream bytes, frames (4 bytes each), then
// the seek table, which is not needed here.
bool parseVbriFrame(const uint8_t* data, size_t size, const mpeg_frame& frame,
                    info_frame* info)
{
    const size_t kOffset = 4 + 32;
    const size_t kFieldsBytes = 18;
    if (frame.layer != 3 || size < kOffset + kFieldsBytes || memcmp(data + kOffset, "VBRI", 4) != 0)
        return false;
    const uint8_t* fields = data + kOffset;
    info_frame result{};
    result.kind = info_kind::Vbri;
    result.hasBytes = true;
    result.bytes = bigEndian32(fields + 10);
    result.hasFrames = true;
    result.frames = bigEndian32(fields + 14);
    *info = result;
    return true;
}
