// Tag and header layouts as their writers lay them out: LAME for Xing and
// Info, the Fraunhofer encoders for VBRI, the taggers for the rest.
#include "testing/stream_fixtures.h"

#include <random>

#include "testing/id3_builders.h"

namespace {

// Overwrites four bytes in place, highest first: 0x01020304 becomes 01 02 03 04. The string must
// already reach at + 4, as nothing here checks or extends it.
void putBigEndian32(std::string& bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; i++)
        bytes[at + static_cast<size_t>(i)] = static_cast<char>(value >> (24 - 8 * i));
}

void putBigEndian16(std::string& bytes, size_t at, uint16_t value)
{
    bytes[at] = static_cast<char>(value >> 8);
    bytes[at + 1] = static_cast<char>(value);
}

// Lowest byte first: 2000, which is 0x7D0, becomes D0 07 00 00.
std::string littleEndian32(uint32_t value)
{
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; i++)
        bytes[static_cast<size_t>(i)] = static_cast<char>(value >> (8 * i));
    return bytes;
}

// A real header followed by zeros up to the frame's full length, so a parser that steps by frame
// length lands on the next frame.
std::string silentFrame(const FrameSpec& frameSpec)
{
    std::string frame = frameHeader(frameSpec, false);
    frame.resize(static_cast<size_t>(frameLength(frameSpec, false)), '\0');
    return frame;
}

// After the header: the side information, whose size depends on the
// version and the channels.
size_t xingOffset(const FrameSpec& frameSpec)
{
    // The 4 is the frame header. MPEG-1 puts the tag at 36 for stereo and 21 for mono; the other
    // versions at 21 and 13.
    size_t sideInfo = frameSpec.version == MpegVersion::Mpeg1 ? (frameSpec.mono ? 17 : 32)
                                                         : (frameSpec.mono ? 9 : 17);
    return 4 + sideInfo;
}

}  // namespace

// Writes the tag over a silent frame, with at moving past each field that is present. The frame
// must have room: for MPEG-1 stereo with every field set, the writes reach 180 bytes.
std::string xingFrame(const FrameSpec& frameSpec, const XingFields& fields)
{
    std::string frame = silentFrame(frameSpec);
    size_t at = xingOffset(frameSpec);
    frame.replace(at, 4, fields.info ? "Info" : "Xing");
    // A bit for each optional field tells the reader which ones follow. Quality is always written,
    // so 8 is always set; frames and a table without bytes give 1 + 4 + 8 = 13.
    uint32_t flags = (fields.frames ? 1 : 0) | (fields.bytes ? 2 : 0) | (fields.toc ? 4 : 0) | 8;
    putBigEndian32(frame, at + 4, flags);
    at += 8;
    if (fields.frames) {
        putBigEndian32(frame, at, *fields.frames);
        at += 4;
    }
    if (fields.bytes) {
        putBigEndian32(frame, at, *fields.bytes);
        at += 4;
    }
    if (fields.toc) {
        // A straight-line seek table: entry 50 is 127 and entry 99 is 252, as if the bytes were
        // spread evenly over the time.
        for (int i = 0; i < 100; i++)
            frame[at + static_cast<size_t>(i)] = static_cast<char>(i * 255 / 100);
        at += 100;
    }
    putBigEndian32(frame, at, 50);  // quality
    at += 4;
    if (fields.encoderDelay) {
        frame.replace(at, 9, "LAME3.100");
        int delay = *fields.encoderDelay;
        // Delay and padding share three bytes, 12 bits each. A delay of 576 (0x240) and a padding
        // of 1000 (0x3E8) give 24 03 E8. A padding above 4095 would spill into the delay's bits.
        frame[at + 21] = static_cast<char>(delay >> 4);
        frame[at + 22] = static_cast<char>((delay & 0x0F) << 4 | fields.encoderPadding >> 8);
        frame[at + 23] = static_cast<char>(fields.encoderPadding);
    }
    return frame;
}

std::string vbriFrame(const FrameSpec& frameSpec, uint32_t bytes, uint32_t frames)
{
    std::string frame = silentFrame(frameSpec);
    // VBRI sits 32 bytes behind the header whatever the version and channels, so xingOffset does
    // not apply. The fields end at byte 62, which the frame must reach.
    const size_t at = 4 + 32;
    frame.replace(at, 4, "VBRI");
    putBigEndian16(frame, at + 4, 1);      // version
    putBigEndian16(frame, at + 6, 1105);   // encoder delay, unused by decoders
    putBigEndian16(frame, at + 8, 75);     // quality
    putBigEndian32(frame, at + 10, bytes);
    putBigEndian32(frame, at + 14, frames);
    putBigEndian16(frame, at + 18, 0);     // seek table entries
    putBigEndian16(frame, at + 20, 1);     // their scale
    putBigEndian16(frame, at + 22, 2);     // bytes per entry
    putBigEndian16(frame, at + 24, 1);     // frames per entry
    return frame;
}

std::string variableFrames(FrameSpec frameSpec, const std::vector<int>& kbps, int count)
{
    std::string frames;
    for (int i = 0; i < count; i++) {
        // The rates repeat in turn: 128 and 320 with a count of 3 give 128, 320, 128. The list
        // must not be empty unless count is 0, because of the remainder.
        frameSpec.bitrateKbps = kbps[static_cast<size_t>(i) % kbps.size()];
        frames += silentFrame(frameSpec);
    }
    return frames;
}

std::string paddingID3v2Tag(size_t size)
{
    // The tag's own header takes ten bytes of the size, so size must be at least 10 or the
    // subtraction wraps round.
    return id3v2Tag(3, "", size - 10);
}

std::string id3v1Tag()
{
    std::string tag = "TAG";
    tag += "A Title";
    // The tag has a fixed length of 128 bytes; the fields between title and genre stay zero.
    tag.resize(128, '\0');
    tag[127] = static_cast<char>(12);  // genre
    return tag;
}

std::string apeTag(size_t itemBytes, bool withHeader)
{
    auto block = [&](bool isHeader) {
        std::string bytes = "APETAGEX";
        bytes += littleEndian32(2000);
        // The size counts the items and the 32-byte footer but not the header: 100 item bytes give
        // 132, while the tag with a header takes 164.
        bytes += littleEndian32(static_cast<uint32_t>(itemBytes + 32));
        bytes += littleEndian32(1);
        // Bit 31 says that the tag has a header and is set in both blocks; bit 29 marks the block
        // that is the header.
        uint32_t flags = (withHeader ? 1u << 31 : 0) | (isHeader ? 1u << 29 : 0);
        bytes += littleEndian32(flags);
        bytes += std::string(8, '\0');
        return bytes;
    };
    std::string items(itemBytes, 'i');
    return (withHeader ? block(true) : "") + items + block(false);
}

std::string lyrics3v2Tag(const std::string& lyrics)
{
    auto digits = [](size_t value, size_t width) {
        std::string text = std::to_string(value);
        // The value must fit the width, or the count of zeros wraps round.
        return std::string(width - text.size(), '0') + text;
    };
    std::string fields = "LYRICSBEGIN" + std::string("LYR") + digits(lyrics.size(), 5) + lyrics;
    // The size covers LYRICSBEGIN and the field, not itself or the end mark. For "abc" that is 11
    // + 3 + 5 + 3 = 22, written as 000022.
    return fields + digits(fields.size(), 6) + "LYRICS200";
}

std::string lyrics3v1Tag(const std::string& lyrics)
{
    return "LYRICSBEGIN" + lyrics + "LYRICSEND";
}

std::string randomBytes(size_t size, uint32_t seed)
{
    // The standard fixes this generator's sequence, so a seed gives the same bytes on every
    // platform.
    std::mt19937 generator(seed);
    std::string bytes(size, '\0');
    for (char& byte : bytes)
        byte = static_cast<char>(generator() & 0xFF);
    return bytes;
}

std::string noiseWithoutSync(size_t size, uint32_t seed)
{
    std::string bytes = randomBytes(size, seed);
    for (char& byte : bytes) {
        // An MPEG frame sync starts with an FF byte, so without any FF no frame can seem to start
        // within the noise.
        if (byte == '\xFF')
            byte = '\xFE';
    }
    return bytes;
}
