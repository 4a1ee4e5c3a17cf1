// MPEG audio as bytes: frame headers, runs of frames and the header
// frame that encoders put first (Xing, Info, VBRI, with a LAME tag); the
// tags around the audio are measured in tag_extents.h. Pure functions
// over a pointer and a length; none reads outside [data, data + size),
// and every byte pattern is valid input.
#pragma once

#include <cstddef>
#include <cstdint>

enum class mpeg_version : uint8_t { Mpeg1, Mpeg2, Mpeg25 };

// No frame is longer: MPEG 2.5 Layer II at 160 kbit/s and 8 kHz, padded.
// Free-format frames are held to it too, which admits 640 kbit/s, the
// highest rate that encoders write.
constexpr int kLongestFrameBytes = 2881;

// A decoded frame header.
struct mpeg_frame {
    mpeg_version version;
    int layer;         // 1, 2 or 3
    int bitrate;       // kbit/s, never 0: of free format, the one whole
                       // rate that its length gives
    int sampleRate;    // Hz
    int channelMode;   // 0 stereo, 1 joint stereo, 2 dual channel, 3 mono
    bool crc;          // a 16-bit CRC follows the header
    bool padded;       // one slot longer than the format's floor length
    bool freeFormat;   // bit-rate index 0: the length is the stream's own
    int length;        // bytes of the whole frame, header included
    int samples;       // samples per channel the frame decodes to
};

// The bit rate in kbit/s of bit-rate index `index` (1 to 14) of `layer`
// (1 to 3) of `version`.
int bitrateKbps(mpeg_version version, int layer, int index);
// The sample rate in Hz of sample-rate index `index` (0 to 2) of `version`.
int sampleRateHz(mpeg_version version, int index);

// Decodes the header in the first 4 bytes; false when there are fewer,
// no sync, a reserved version, layer, bit rate or sample rate. A
// free-format header (bit-rate index 0) states no length: the frame ends
// where the next header of the same format and channel mode starts in the
// `size` bytes, as decoders find it, and false when that is not between
// the shortest frame of the format's lowest rate and kLongestFrameBytes,
// or when that length fits no single whole kbit/s rate (never in Layer I).
// After false, `frame` may hold part of the header.
bool parseFrameHeader(const uint8_t* data, size_t size, mpeg_frame* frame);

// Decodes the header in the first 4 bytes as a frame of the stream of
// `stream`; false when there are fewer, a field is invalid as for
// parseFrameHeader, or isSameStream does not hold. A free-format header
// takes the stream's frame length, padded as its own header says, so 4
// bytes are enough. After false, `frame` may hold part of the header.
bool parseStreamFrame(const uint8_t* data, size_t size, const mpeg_frame& stream,
                      mpeg_frame* frame);

// True when `next` belongs to the stream of `frame`: same version, layer,
// sample rate and free format or not. The channel mode is a property of
// the frame: joined files change it, and decoders play on.
bool isSameStream(const mpeg_frame& frame, const mpeg_frame& next);

// The byte lengths of the longest and the shortest frame that the
// version, layer and sample rate of `frame` allow (the highest bit rate
// padded, the lowest not); of free format, its own length padded and not.
int longestFrameLength(const mpeg_frame& frame);
int shortestFrameLength(const mpeg_frame& frame);

// The byte length of `frame` without padding, and of its padding slot.
int unpaddedLength(const mpeg_frame& frame);
int slotLength(const mpeg_frame& frame);

// A run of gap-free frames of one stream.
struct frame_run {
    mpeg_frame first;
    int frames;            // frames in the run
    bool constantBitrate;  // every frame has the bit rate of the first
    bool anyPadded;        // some frame is padded
};

// True when `data` starts a run of `wanted` gap-free frames of one stream,
// that of `like` when it is not null. When `endsStream` (the data ends
// where the audio ends) a shorter run that reaches the end also counts,
// its last frame whole or cut short. False when no frame starts at 0.
bool isFrameRun(const uint8_t* data, size_t size, int wanted, bool endsStream,
                const mpeg_frame* like, frame_run* run);

// The first offset below `searchLimit` at which isFrameRun holds, or -1.
ptrdiff_t findFrameRun(const uint8_t* data, size_t size, size_t searchLimit, int wanted,
                       bool endsStream, const mpeg_frame* like, frame_run* run);

// True when all `size` bytes at `data` are gap-free frames of one stream,
// that of `like` when it is not null: the last frame ends exactly at the
// end or, when `lastMayBeCut`, is cut short by it. False for no bytes.
bool isRunToEnd(const uint8_t* data, size_t size, bool lastMayBeCut, const mpeg_frame* like,
                frame_run* run);

// The first offset from which at least `wanted` frames of the stream of
// `like` run to the end of the `size` bytes (isRunToEnd, the last frame
// whole or cut short), or -1.
ptrdiff_t findRunToEnd(const uint8_t* data, size_t size, int wanted, const mpeg_frame& like,
                       frame_run* run);

enum class info_kind : uint8_t { Xing, Info, Vbri };

// What a header frame says of the stream that it heads. It holds no audio.
struct info_frame {
    info_kind kind;        // Info: written by encoders for constant bit rates
    bool hasFrames;
    uint32_t frames;       // audio frames after the header frame
    bool hasBytes;
    uint32_t bytes;        // bytes of the stream, the header frame included
    bool hasEncoderGap;    // a LAME tag gave the two counts below
    int encoderDelay;      // samples the encoder added before the audio
    int encoderPadding;    // samples it added after
};

// Reads a Xing or Info header, and a LAME tag after it, from the Layer III
// frame `frame` whose bytes (header included, `size` at most its length)
// start at `data`; false when it holds none or the header is cut short.
bool parseXingFrame(const uint8_t* data, size_t size, const mpeg_frame& frame,
                    info_frame* info);

// Reads a VBRI header from the Layer III frame `frame` at `data`, as
// parseXingFrame does.
bool parseVbriFrame(const uint8_t* data, size_t size, const mpeg_frame& frame,
                    info_frame* info);
