// MPEG audio frame headers (ISO 11172-3 and 13818-3 layout) and silent
// frame bodies.
#include "testing/mpeg_frames.h"

#include <cstdint>

namespace {

// The 4-bit index of the header, -1 for a layer or rate without one. Free format takes index 0 for
// a positive rate, which then shows only in the frame's length.
int bitrateIndex(const FrameSpec& frameSpec)
{
    if (frameSpec.layer < 1 || frameSpec.layer > 3)
        return -1;
    if (frameSpec.freeFormat)
        return frameSpec.bitrateKbps > 0 ? 0 : -1;
    // Indices 0 and 15 stand for no rate: 0 means free format, 15 is forbidden.
    for (int i = 1; i < 15; i++) {
        if (bitrateKbps(frameSpec.version, frameSpec.layer, i) == frameSpec.bitrateKbps)
            return i;
    }
    return -1;
}

int sampleRateIndex(const FrameSpec& frameSpec)
{
    for (int i = 0; i < 3; i++) {
        if (sampleRateHz(frameSpec.version, i) == frameSpec.sampleRate)
            return i;
    }
    return -1;
}

// Bytes per frame without padding, as a fraction: numerator over rate.
int64_t sizeNumerator(const FrameSpec& frameSpec)
{
    // 64 bits, as a large free-format rate times 144000 would overflow an int.
    int64_t bits = static_cast<int64_t>(frameSpec.bitrateKbps) * 1000;
    if (frameSpec.layer == 1)
        return 12 * bits;   // slots of 4 bytes
    if (frameSpec.layer == 3 && frameSpec.version != MpegVersion::Mpeg1)
        return 72 * bits;
    return 144 * bits;
}

}  // namespace

int samplesPerFrame(const FrameSpec& frameSpec)
{
    if (frameSpec.layer == 1)
        return 384;
    if (frameSpec.layer == 3 && frameSpec.version != MpegVersion::Mpeg1)
        return 576;
    return 1152;
}

std::string frameHeader(const FrameSpec& frameSpec, bool padded)
{
    int rate = bitrateIndex(frameSpec);
    int frequency = sampleRateIndex(frameSpec);
    if (rate < 0 || frequency < 0 || frameSpec.layer < 1 || frameSpec.layer > 3)
        return "";
    // Indexed by the enum's value, so the order of mpeg_version's members matters here.
    static const uint8_t kVersionBits[3] = {3, 2, 0};
    uint8_t versionBits = kVersionBits[static_cast<int>(frameSpec.version)];
    uint8_t layerBits = static_cast<uint8_t>(4 - frameSpec.layer);
    std::string header(4, '\0');
    header[0] = static_cast<char>(0xFF);
    // The rest of the sync bits, version, layer, and a last bit of 1 for no checksum: MPEG 1 Layer
    // III gives 0xFB.
    header[1] = static_cast<char>(0xE0 | versionBits << 3 | layerBits << 1 | 1);
    header[2] = static_cast<char>(rate << 4 | frequency << 2 | (padded ? 2 : 0));
    header[3] = static_cast<char>(frameSpec.mono ? 0xC0 : 0x00);
    return header;
}

int frameLength(const FrameSpec& frameSpec, bool padded)
{
    int64_t base = sizeNumerator(frameSpec) / frameSpec.sampleRate;
    if (frameSpec.layer == 1)
        return static_cast<int>((base + (padded ? 1 : 0)) * 4);
    return static_cast<int>(base + (padded ? 1 : 0));
}

std::string mpegFrames(const FrameSpec& frameSpec, int count)
{
    std::string frames;
    int64_t numerator = sizeNumerator(frameSpec);
    int64_t remainder = 0;
    for (int i = 0; i < count; i++) {
        // Carries the fraction of a byte that the division drops. At 128 kbps and 44100 Hz each
        // frame adds 42300: the first stays unpadded at 417 bytes, the second reaches 84600, is
        // padded to 418 and leaves 40500.
        remainder += numerator % frameSpec.sampleRate;
        bool padded = remainder >= frameSpec.sampleRate;
        if (padded)
            remainder -= frameSpec.sampleRate;
        std::string frame = frameHeader(frameSpec, padded);
        if (frame.empty())
            return "";
        frame.resize(static_cast<size_t>(frameLength(frameSpec, padded)), '\0');
        frames += frame;
    }
    return frames;
}
