/*
 * Builds a list of (file name, content) pairs that four helpers fill in turn, and the public
 * function then adds its own FLAC cases before it returns the list. The helpers share nothing but
 * that list and only append to it, so their order decides the order of the files and nothing more.
 * Most cases start from well-formed bytes and break one size, count or length; the others are
 * consistent but very deep or numerous. Nothing here checks that the names are unique, so a new
 * case needs a name of its own.
 */
#include "testing/hostile_containers.h"

#include "testing/container_builders.h"
#include "testing/id3_builders.h"

namespace {

using named_files = std::vector<std::pair<std::string, std::string>>;

// Each format's file cut at the lengths where its headers' fields end.
void addTruncated(named_files& files)
{
    // In an Ogg page, 26 stops before the segment count, 27 keeps the count without its table, and
    // 28 keeps one table entry. In MP4, 8 ends a plain box header.
    const size_t kCuts[] = {1, 3, 4, 7, 8, 11, 12, 16, 26, 27, 28, 29, 30, 40, 56};
    for (const format_file& format : formatFiles()) {
        for (size_t cut : kCuts) {
            // A cut at or past the end would only repeat the whole file. A file of 28 bytes gets
            // the cuts from 1 to 27.
            if (cut < format.bytes.size())
                files.emplace_back("cut " + std::to_string(cut) + " " + format.name + ".mp3",
                                   format.bytes.substr(0, cut));
        }
        files.emplace_back("cut half " + format.name + ".mp3",
                           format.bytes.substr(0, format.bytes.size() / 2));
    }
}

// Pages whose segment tables claim what is not there.
void addLyingOggPages(named_files& files)
{
    std::string page = oggPage(vorbisIdentification());
    // The count claims a table of 255 entries, but only two bytes follow it.
    std::string noTable = page.substr(0, 26) + static_cast<char>(255) + "\x07\x01";
    // Three lacing values of 255 claim 3 * 255 = 765 bytes, and only the identification packet
    // follows.
    std::string longPacket = page.substr(0, 26) + std::string(1, 3) + std::string(3, '\xFF')
        + vorbisIdentification();
    // Byte 27 is the first lacing value, right behind the segment count in byte 26. Only the
    // claimed length changes; the packet's bytes all stay in the file.
    std::string shortPacket = page;
    shortPacket[27] = 3;   // the packet ends before the codec's name does
    std::string noSegments = page;
    // With a count of 0 the page has no table and no packet data, so what follows belongs to no
    // segment.
    noSegments[26] = 0;
    files.insert(files.end(), {{"ogg table past the end.mp3", noTable},
                               {"ogg packet past the end.mp3", longPacket},
                               {"ogg packet shorter than its name.mp3", shortPacket},
                               {"ogg no segments.mp3", noSegments}});
}

// Wraps from the inside out, so that each box's size is right and only the depth is unusual. A
// depth of 0 returns `inner` itself.
std::string nested(const std::string& type, int depth, const std::string& inner)
{
    std::string box = inner;
    for (int i = 0; i < depth; i++)
        box = mp4Box(type, box);
    return box;
}

void addHostileMp4(named_files& files)
{
    std::string ftyp = mp4Box("ftyp", "isom" + bigEndian32Bytes(0) + "isom");
    // The eight zero bytes fill the fields of hdlr that come before the handler type, and "soun"
    // is the type of an audio track.
    std::string track = mp4Box("trak", mp4Box("mdia", mp4Box("hdlr", std::string(8, '\0')
                                                                          + "soun")));
    std::string freeBoxes;
    for (int i = 0; i < 10000; i++)
        freeBoxes += mp4Box("free", "");
    // The false sizes are written by hand in front of the type, because mp4Box is given contents
    // and not a size. A size of 1 announces a 64-bit size behind the type, a size of 3 is less
    // than the 8 bytes of size and type themselves, and a size of 0 means "to the end of the
    // file", here inside a moov that has an end.
    files.insert(files.end(), {
        {"mp4 moov 1000 deep.mp3", ftyp + nested("moov", 1000, track)},
        {"mp4 trak 1000 deep.mp3", ftyp + mp4Box("moov", nested("trak", 1000, track))},
        {"mp4 boxes 1000 deep.mp3", ftyp + nested("abcd", 1000, "")},
        {"mp4 moov past the end.mp3", ftyp + bigEndian32Bytes(0xFFFFFFFF) + "moov" + track},
        {"mp4 large size past the end.mp3",
         ftyp + bigEndian32Bytes(1) + "moov" + bigEndian64Bytes(1ULL << 63) + track},
        {"mp4 track past its movie.mp3",
         ftyp + mp4Box("moov", bigEndian32Bytes(0xFFFF) + "trak" + track)},
        {"mp4 box smaller than its header.mp3", ftyp + bigEndian32Bytes(3) + "moov" + track},
        {"mp4 zero size inside.mp3", ftyp + mp4Box("moov", bigEndian32Bytes(0) + "trak"
                                                               + track.substr(8))},
        {"mp4 handler cut.mp3",
         ftyp + mp4Box("moov", mp4Box("trak", mp4Box("mdia", mp4Box("hdlr", "so"))))},
        {"mp4 10000 boxes before the movie.mp3", ftyp + freeBoxes + mp4Box("moov", track)},
    });
}

void addHostileAsf(named_files& files)
{
    // Dropping the first 30 bytes removes the header object's own start, so that another start
    // with a false size or count can go in front of the same objects.
    std::string audio = asfFile({AsfStream::Audio});
    std::string objects = audio.substr(30);
    // Each object is a 16-byte id and an 8-byte size of 24, so it is empty and correct; 2000 of
    // them take 48,000 bytes.
    std::string tinyObjects;
    for (int i = 0; i < 2000; i++)
        tinyObjects += std::string(16, 'x') + littleEndian64Bytes(24);
    // A walk that adds this size to its position would stay where it is.
    std::string zeroSized = std::string(16, 'x') + littleEndian64Bytes(0);
    files.insert(files.end(), {
        {"asf header of 4 GB.mp3", asfHeaderStart(1ULL << 32, 0xFFFFFFFF) + objects},
        {"asf header of 2^64 - 1.mp3", asfHeaderStart(~0ULL, 7) + objects},
        {"asf header smaller than itself.mp3", asfHeaderStart(10, 1) + objects},
        {"asf object of size 0.mp3", asfHeaderStart(1ULL << 32, 2) + zeroSized + objects},
        {"asf 2000 objects.mp3", asfHeaderStart(30 + tinyObjects.size(), 2000) + tinyObjects},
        {"asf stream properties cut.mp3", audio.substr(0, 30 + 104 + 30)},
    });
    std::string video = asfStreamProperties(AsfStream::Video, 2);
    // One entry whose 32-bit length claims almost 4 GB; the case that uses it also claims three
    // entries where there is one.
    std::string lyingSystem = std::string(16, 's') + littleEndian16Bytes(2)
        + littleEndian32Bytes(0xFFFFFFFF);
    const std::pair<const char*, std::string> kExtensions[] = {
        {"asf extended names past the end", asfExtendedStreamProperties(2, 0xFFFF, 0, video)},
        {"asf extended systems past the end",
         asfExtendedStreamProperties(2, 0, 3, lyingSystem + video)},
        {"asf extended name longer than it", asfExtendedStreamProperties(
             2, 1, 0, littleEndian16Bytes(0) + littleEndian16Bytes(0xFFFF) + video)},
        {"asf extended of 8 KB",
         asfExtendedStreamProperties(2, 0, 0, video + std::string(8192, 'x'))},
        {"asf extension within the extension",
         asfHeaderExtension(asfExtendedStreamProperties(2, 0, 0, video))},
        {"asf extended properties cut", asfExtendedStreamProperties(2, 0, 0, video).substr(0, 90)},
    };
    // The outer header's size and its count of 2 are right, and a plain audio stream comes first,
    // so that the fault lies in the extension alone.
    for (const auto& [name, extension] : kExtensions) {
        std::string objects = asfStreamProperties(AsfStream::Audio, 1)
            + asfHeaderExtension(extension);
        files.emplace_back(std::string(name) + ".mp3",
                           asfHeaderStart(30 + objects.size(), 2) + objects);
    }
}

}  // namespace

named_files hostileContainerFiles()
{
    named_files files;
    addTruncated(files);
    addLyingOggPages(files);
    addHostileMp4(files);
    addHostileAsf(files);
    std::string emptyTag = id3v2Tag(3, "");
    std::string tags;
    for (int i = 0; i < 20; i++)
        tags += emptyTag;
    // The 1 MiB tag is a header without a body, so the FLAC stream lies inside the range that the
    // tag claims.
    files.insert(files.end(), {
        {"flac picture of 100 MB.mp3", flacStream(441000, 100 << 20)},
        {"flac behind 20 tags.mp3", tags + flacStream()},
        {"flac behind a tag past the end.mp3", id3v2Header(3, 1 << 20) + flacStream()},
    });
    return files;
}
