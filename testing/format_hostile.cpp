// Each built file is the smallest that shows its lie; the cut files are
// cut at the places where the readers' structures begin and end.
#include "testing/format_hostile.h"

#include <cstdint>

#include "testing/format_audio.h"
#include "testing/hostile_tags.h"
#include "testing/temp_dir.h"

namespace {

using namespace std::string_literals;

// Puts out the highest byte first: bigEndian(34, 3) gives 00 00 22.
std::string bigEndian(uint64_t value, int bytes)
{
    std::string out;
    for (int i = bytes - 1; i >= 0; i--)
        out += static_cast<char>(value >> (8 * i) & 0xFF);
    return out;
}

std::string littleEndian(uint64_t value, int bytes)
{
    std::string out;
    for (int i = 0; i < bytes; i++)
        out += static_cast<char>(value >> (8 * i) & 0xFF);
    return out;
}

// Needed by withID3v2Chunk, whose parameter `bigEndian` hides the function of that name.
std::string bigEndian_(uint64_t value)
{
    return bigEndian(value, 4);
}

// An atom's size counts its own 8 bytes of size and name, so a body of 8 bytes gives 16. The size
// always fits here; rows that lie about it write the bytes themselves.
std::string atom(const std::string& name, const std::string& body)
{
    return bigEndian(8 + body.size(), 4) + name + body;
}

// A STREAMINFO of 44.1 kHz stereo, 16 bits, `samples` samples.
std::string streamInfo(uint64_t samples)
{
    std::string info = bigEndian(4096, 2) + bigEndian(4096, 2) + bigEndian(0, 3) + bigEndian(0, 3);
    // From the top: 20 bits of sample rate, 3 of channels less one, 5 of bits per sample less one,
    // and 36 of sample count, so `samples` must stay below 2^36. The whole block is 2 + 2 + 3 + 3
    // + 8 + 16 = 34 bytes, the length that builtFiles gives for it.
    uint64_t packed = (uint64_t{44100} << 44) | (uint64_t{1} << 41) | (uint64_t{15} << 36) | samples;
    return info + bigEndian(packed, 8) + std::string(16, '\0');
}

// `claimed` is written as the length whatever the size of `body`, which is how a block can claim
// to run past the end. The top bit of the first byte marks the last block.
std::string flacBlock(int type, bool last, const std::string& body, uint32_t claimed)
{
    return static_cast<char>(type | (last ? 0x80 : 0)) + bigEndian(claimed, 3) + body;
}

// An Ogg page header with `segments` lacing values of `lacing`, and no
// more than `body` behind it.
std::string oggPage(int flags, uint64_t granule, int sequence, int segments, uint8_t lacing,
                    const std::string& body)
{
    // The stream's serial number is 1 and the checksum is written as zero, not computed. With 255
    // segments of 255 the page claims 65025 bytes.
    return "OggS" + std::string(1, '\0') + static_cast<char>(flags) + littleEndian(granule, 8)
        + littleEndian(1, 4) + littleEndian(static_cast<uint64_t>(sequence), 4) + littleEndian(0, 4)
        + static_cast<char>(segments) + std::string(static_cast<size_t>(segments), static_cast<char>(lacing))
        + body;
}

// The `s` suffix keeps the zero bytes inside these identifiers; without it each string would end
// at its first one.
const std::string kAsfHeaderGuid = "\x30\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9\x00\xAA\x00\x62\xCE\x6C"s;
const std::string kAsfFilePropertiesGuid =
    "\xA1\xDC\xAB\x8C\x47\xA9\xCF\x11\x8E\xE4\x00\xC0\x0C\x20\x53\x65"s;

const std::string kAsfExtendedDescriptionGuid =
    "\x40\xA4\xD0\xD2\x07\xE3\xD2\x11\x97\xF0\x00\xA0\xC9\x5E\xA8\x50"s;

std::string repeated(const std::string& bytes, int count)
{
    std::string out;
    for (int i = 0; i < count; i++)
        out += bytes;
    return out;
}

// An ASF header of one extended content description with `count` empty
// word attributes, eight bytes each: every one an object in TagLib.
std::string asfOfSmallAttributes(int count)
{
    // Each attribute is four 16-bit fields: a name length of 0, the type, a value length of 2 and
    // the value 7. The count field below has 16 bits as well, so `count` can be 65535 at most,
    // which makes 524280 bytes.
    std::string attributes = repeated(littleEndian(0, 2) + littleEndian(5, 2) + littleEndian(2, 2)
                                          + littleEndian(7, 2),
                                      count);
    // 26 is the object's own head: 16 bytes of identifier, 8 of size and 2 of count. The 30 below
    // is 16 + 8 + 4 + 2 in the same way.
    std::string object = kAsfExtendedDescriptionGuid + littleEndian(26 + attributes.size(), 8)
        + littleEndian(static_cast<uint64_t>(count), 2) + attributes;
    return kAsfHeaderGuid + littleEndian(30 + object.size(), 8) + littleEndian(1, 4) + "\x01\x02"s
        + object;
}

std::vector<HostileFormatFile> builtFiles()
{
    // Not marked as the last block, because each file that uses it goes on with another one.
    std::string info = flacBlock(0, false, streamInfo(44100), 34);
    // In the Ogg rows a lacing value of 255 says that the packet goes on, so a page with nothing
    // else never ends one. In "ogg granule before the start" the header asks for 65535 samples to
    // be skipped while the last page ends at position 1, so the length comes out negative. Where a
    // literal holds zero bytes, it needs the `s` suffix to keep them.
    return {
        {"flac block past the end", "audio/flac",
         "fLaC" + info + flacBlock(4, true, "\x05\x00\x00\x00"s, 0xFFFFFF), true},
        {"flac picture past the end", "audio/flac",
         "fLaC" + info + flacBlock(6, true, std::string(64, '\0'), 0xFFFFFF), true},
        {"flac first block not streaminfo", "audio/flac",
         "fLaC" + flacBlock(4, true, std::string(8, '\0'), 8), true},
        {"flac endless empty paddings", "audio/flac",
         "fLaC" + info + std::string(40000, '\x01') + std::string(4, '\0'), false},
        {"flac of thousands of empty blocks", "audio/flac",
         "fLaC" + info + repeated(flacBlock(3, false, "", 0), 5000) + flacBlock(1, true, "", 0),
         true},
        {"ogg segments past the end", "audio/x-vorbis+ogg",
         oggPage(2, 0, 0, 255, 255, "\x01vorbis" + std::string(30, '\0')), true},
        {"ogg pages claiming every packet continues", "audio/x-opus+ogg",
         oggPage(2, 0, 0, 1, 19, "OpusHead" + std::string(11, '\x01'))
             + oggPage(1, 0, 1, 255, 255, "OpusTags") + oggPage(1, ~uint64_t{0}, 2, 255, 255, ""),
         true},
        {"ogg granule before the start", "audio/x-opus+ogg",
         oggPage(2, 0, 0, 1, 19, "OpusHead\x01\x02\xFF\xFF\x80\xBB\x00\x00\x00\x00\x00"s)
             + oggPage(0, 0, 1, 1, 16, "OpusTags" + std::string(8, '\0'))
             + oggPage(4, 1, 2, 1, 1, "x"),
         false},
        {"mp4 atoms nested a thousand deep", "audio/mp4", nestedAtoms("moov", 1000), true},
        {"mp4 atoms nested a hundred thousand deep", "audio/mp4", nestedAtoms("trak", 100000),
         true},
        {"mp4 atom sizes past the end", "audio/mp4",
         atom("ftyp", "M4A \0\0\0\0M4A mp42"s) + bigEndian(0x7FFFFFF0, 4) + "moov"
             + bigEndian(0x7FFFFFF0, 4) + "udta" + bigEndian(1, 4) + "meta"
             + bigEndian(~uint64_t{0} >> 1, 8),
         false},
        {"mp4 item list of huge items", "audio/mp4",
         atom("ftyp", "M4A \0\0\0\0"s)
             + atom("moov", atom("udta", atom("meta", std::string(4, '\0')
                 + atom("ilst", bigEndian(0x7FFFFFFF, 4) + "\xA9nam" + bigEndian(0x7FFFFFF0, 4)
                     + "data")))),
         false},
        {"mp4 of two hundred thousand atoms", "audio/mp4",
         atom("moov", repeated(bigEndian(8, 4) + "free", 200000)), true},
        {"asf of sixty thousand attributes", "audio/x-ms-wma", asfOfSmallAttributes(65535), false},
        {"asf header object of 4 GB", "audio/x-ms-wma",
         kAsfHeaderGuid + littleEndian(0x100000000, 8) + littleEndian(0xFFFFFFFF, 4) + "\x01\x02"s
             + kAsfFilePropertiesGuid + littleEndian(0xFFFFFFFF0, 8) + std::string(80, '\0'),
         false},
        {"empty file", "audio/flac", "", true},
    };
}

// A file cut at each of a few places: before and in its first headers,
// in the middle, and just before the end.
std::vector<HostileFormatFile> cutFiles()
{
    std::vector<HostileFormatFile> files;
    for (const FormatFile& format : taggedFormatFiles()) {
        // These rows share their recipe with another row, so their cuts would repeat the same
        // bytes.
        if (format.name.starts_with("Misnamed"))
            continue;
        std::string bytes = readFile(formatAudio(format.recipe));
        // For a file shorter than 200 bytes the subtraction wraps to a huge number, which the
        // check below drops like any other place past the end.
        for (size_t cut : {size_t{4}, size_t{30}, size_t{100}, size_t{1000}, bytes.size() / 2,
                           bytes.size() - 200}) {
            if (cut < bytes.size())
                files.push_back({format.recipe + " cut at " + std::to_string(cut), format.type,
                                 bytes.substr(0, cut)});
        }
    }
    return files;
}

// `tag` as the ID3v2 chunk of the real WAV (RIFF, sizes little-endian) or
// AIFF (IFF, big-endian) file `file`, before its other chunks: TagLib
// takes the first.
std::string withID3v2Chunk(const std::string& file, const std::string& tag, bool bigEndian)
{
    std::string size = bigEndian ? bigEndian_(tag.size()) : littleEndian(tag.size(), 4);
    // Chunks start at even offsets, so a tag of odd length is followed by a zero byte that its
    // size does not count.
    std::string chunk = (bigEndian ? "ID3 " : "id3 ") + size + tag + (tag.size() % 2 != 0 ? "\0"s : ""s);
    // The first 12 bytes are the outer name, its size and the form type; the first chunk begins
    // right after them.
    return file.substr(0, 12) + chunk + file.substr(12);
}

// The ID3v2 and APEv2 tags that the MP3 reader refuses for what TagLib
// would make of them, in the files of the other formats that carry them.
std::vector<HostileFormatFile> overloadingTagsInFormats()
{
    std::string flac = readFile(formatAudio("flac"));
    std::string wav = readFile(formatAudio("wavinfo"));
    std::string aiff = readFile(formatAudio("aiff"));
    std::string wavpack = readFile(formatAudio("wavpack"));
    std::vector<HostileFormatFile> files;
    for (const auto& [name, bytes] : overloadingTagFiles()) {
        if (bytes.starts_with("ID3") && bytes.size() >= 10) {
            // An ID3v2 size has 7 bits in each of 4 bytes and leaves out the 10-byte header.
            // `size` includes the header all along, so each turn takes the 10 off, shifts and adds
            // it again: the bytes 00 00 02 01 give 10, 10, 12 and then 2 * 128 + 1 + 10 = 267.
            size_t size = 10;
            for (size_t i = 6; i < 10; i++)
                size = (size - 10) * 128 + (static_cast<uint8_t>(bytes[i]) & 0x7F) + 10;
            // A tag that claims more than the file holds is simply cut at the end of the file.
            std::string tag = bytes.substr(0, size);
            files.push_back({"flac behind " + name, "audio/flac", tag + flac, true});
            files.push_back({"wav holding " + name, "audio/x-wav", withID3v2Chunk(wav, tag, false), true});
            files.push_back({"aiff holding " + name, "audio/x-aiff", withID3v2Chunk(aiff, tag, true), true});
        } else if (size_t ape = bytes.find("APETAGEX"); ape != std::string::npos) {
            // Everything from the first "APETAGEX" on is appended, so it becomes the last tag of
            // the file.
            files.push_back({"wavpack ending in " + name, "audio/x-wavpack", wavpack + bytes.substr(ape),
                             true});
        }
    }
    return files;
}

}  // namespace

// Each atom's size takes in all that follows it: depth 3 gives the sizes 24, 16 and 8, in 24 bytes
// altogether. The loop works from the outside in, without recursion, so a depth of 100000 costs
// 800000 bytes and no stack.
std::string nestedAtoms(const std::string& name, int depth)
{
    std::string bytes;
    bytes.reserve(static_cast<size_t>(depth) * 8);
    for (int level = 0; level < depth; level++)
        bytes += bigEndian(static_cast<uint64_t>(depth - level) * 8, 4) + name;
    return bytes;
}

// The cut files and the tagged ones start from real encoder output, so this call makes any that
// are not kept yet and aborts when a tool fails.
std::vector<HostileFormatFile> hostileFormatFiles()
{
    std::vector<HostileFormatFile> files = builtFiles();
    // The loop keeps the returned vector alive until it ends, so the entries can be moved out of
    // it and not copied.
    for (HostileFormatFile& file : cutFiles())
        files.push_back(std::move(file));
    for (HostileFormatFile& file : overloadingTagsInFormats())
        files.push_back(std::move(file));
    return files;
}
