// The headers are laid out field by field as each container defines
// them; where a field does not matter to a reader of the first bytes it
// holds a plain value (zeros, 44.1 kHz stereo).
#include "testing/container_builders.h"

#include "testing/id3_builders.h"

namespace {

// The explicit count matters: a literal such as "\0" converted to std::string ends at its first
// zero byte and would add nothing.
std::string zeros(size_t count)
{
    return std::string(count, '\0');
}

std::string bigEndian16Bytes(uint16_t value)
{
    return {static_cast<char>(value >> 8), static_cast<char>(value)};
}

std::string bigEndian24Bytes(uint32_t value)
{
    // Drops the top byte of the 32-bit form, so 34 becomes 00 00 22 and a value above 0xFFFFFF
    // loses its high bits.
    return bigEndian32Bytes(value).substr(1);
}

// Builds the 34-byte body that callers announce in the block header: 2 + 2 bytes of block sizes, 6
// of frame sizes, 8 packed, 16 of MD5. Zero frame sizes and a zero MD5 mean unknown in FLAC.
std::string streamInfo(uint64_t samples)
{
    const uint64_t rate = 44100;
    const uint64_t channels = 2;
    const uint64_t bits = 16;
    // Packs 20 bits of rate, 3 of channels less one, 5 of sample bits less one and 36 of sample
    // count into 64. The mask keeps a larger count from running into the sample size. 441000
    // samples give 0A C4 42 F0 00 06 BA A8.
    uint64_t packed = rate << 44 | (channels - 1) << 41 | (bits - 1) << 36
        | (samples & 0xFFFFFFFFFULL);
    return bigEndian16Bytes(4096) + bigEndian16Bytes(4096) + zeros(6) + bigEndian64Bytes(packed)
        + zeros(16);
}

std::string flacBlockHeader(bool last, uint8_t type, uint32_t length)
{
    // The top bit of the first byte marks the last metadata block and the low seven hold the type,
    // so a final block of type 6 starts with 0x86.
    return static_cast<char>((last ? 0x80 : 0) | type) + bigEndian24Bytes(length);
}

// The CRC of Ogg pages: polynomial 0x04c11db7, no reflection, zero start.
uint32_t oggCrc(const std::string& page)
{
    uint32_t crc = 0;
    for (unsigned char byte : page) {
        // Each byte enters at the top of the register, because this CRC runs from the highest bit
        // down; the bit shifted out decides whether the polynomial is applied.
        crc ^= static_cast<uint32_t>(byte) << 24;
        for (int bit = 0; bit < 8; bit++)
            crc = crc & 0x80000000u ? crc << 1 ^ 0x04C11DB7u : crc << 1;
    }
    return crc;
}

std::string fullBox(const std::string& type, const std::string& body)
{
    // The four zero bytes are the box's version and flags. They go into the body so that mp4Box
    // counts them in the size.
    return mp4Box(type, zeros(4) + body);
}

// The handler must be four characters, as nothing pads or checks it; another length would shift
// the fields behind it. The sample table stays an empty box, so a track has a kind but describes
// no samples.
std::string mp4Track(const std::string& handler)
{
    std::string hdlr = fullBox("hdlr", zeros(4) + handler + zeros(12) + std::string(1, '\0'));
    std::string mdia = mp4Box("mdia", fullBox("mdhd", zeros(20)) + hdlr
                                          + mp4Box("minf", mp4Box("stbl", "")));
    return mp4Box("trak", fullBox("tkhd", zeros(80)) + mdia);
}

std::string guidBytes(std::initializer_list<unsigned char> bytes)
{
    // The iterator pair carries the length, so zero bytes inside a GUID are kept. The bytes are
    // given in the order in which they stand in the file.
    return std::string(bytes.begin(), bytes.end());
}

// These strings are filled during static initialization, so the ASF builders must not be called
// from the static initializers of another source file, whose order relative to this one is not
// fixed.
const std::string kAsfHeader = guidBytes({0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                          0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C});
const std::string kAsfFileProperties = guidBytes({0xA1, 0xDC, 0xAB, 0x8C, 0x47, 0xA9, 0xCF, 0x11,
                                                  0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65});
const std::string kAsfStreamProperties = guidBytes({0x91, 0x07, 0xDC, 0xB7, 0xB7, 0xA9, 0xCF,
                                                    0x11, 0x8E, 0xE6, 0x00, 0xC0, 0x0C, 0x20,
                                                    0x53, 0x65});
const std::string kAsfNoErrorCorrection = guidBytes({0x00, 0x57, 0xFB, 0x20, 0x55, 0x5B, 0xCF,
                                                     0x11, 0xA8, 0xFD, 0x00, 0x80, 0x5F, 0x5C,
                                                     0x44, 0x2B});
const std::string kAsfHeaderExtension = guidBytes({0xB5, 0x03, 0xBF, 0x5F, 0x2E, 0xA9, 0xCF,
                                                   0x11, 0x8E, 0xE3, 0x00, 0xC0, 0x0C, 0x20,
                                                   0x53, 0x65});
const std::string kAsfReserved1 = guidBytes({0x11, 0xD2, 0xD3, 0xAB, 0xBA, 0xA9, 0xCF, 0x11,
                                             0x8E, 0xE6, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65});
const std::string kAsfExtendedStreamProperties = guidBytes({0xCB, 0xA5, 0xE6, 0x14, 0x72, 0xC6,
                                                            0x32, 0x43, 0x83, 0x99, 0xA9, 0x69,
                                                            0x52, 0x06, 0x5B, 0x5A});
const std::string kAsfData = guidBytes({0x36, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                        0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C});

std::string asfObject(const std::string& guid, const std::string& body)
{
    // The size covers the object's own 24 bytes, a 16-byte GUID and the 8-byte size itself, so an
    // empty body gives 24.
    return guid + littleEndian64Bytes(24 + body.size()) + body;
}

// A stream's media type and its type-specific data (a WAVEFORMATEX of WMA
// 2 for audio; video's format data zeroed).
std::string streamPropertiesOf(AsfStream stream, uint16_t number)
{
    static const struct {
        AsfStream stream;
        std::string guid;
        std::string data;
    } kTypes[] = {
        {AsfStream::Audio,
         guidBytes({0x40, 0x9E, 0x69, 0xF8, 0x4D, 0x5B, 0xCF, 0x11, 0xA8, 0xFD, 0x00, 0x80, 0x5F,
                    0x5C, 0x44, 0x2B}),
         littleEndian16Bytes(0x161) + littleEndian16Bytes(2) + littleEndian32Bytes(44100)
             + littleEndian32Bytes(16000) + littleEndian16Bytes(2973)
             + littleEndian16Bytes(16) + littleEndian16Bytes(0)},
        {AsfStream::Video,
         guidBytes({0xC0, 0xEF, 0x19, 0xBC, 0x4D, 0x5B, 0xCF, 0x11, 0xA8, 0xFD, 0x00, 0x80, 0x5F,
                    0x5C, 0x44, 0x2B}),
         zeros(51)},
        {AsfStream::Command,
         guidBytes({0xC0, 0xCF, 0xDA, 0x59, 0xE6, 0x59, 0xD0, 0x11, 0xA3, 0xAC, 0x00, 0xA0, 0xC9,
                    0x03, 0x48, 0xF6}),
         ""},
    };
    for (const auto& type : kTypes) {
        if (type.stream == stream) {
            // The length field is taken from the data, so a row can change its data without
            // further edits; audio has 18 bytes. The zero behind it is the length of the error
            // correction data, which matches the GUID for none. The stream number occupies the low
            // seven bits of its field, so it has to stay within 1 to 127.
            return asfObject(kAsfStreamProperties,
                             type.guid + kAsfNoErrorCorrection + zeros(8)
                                 + littleEndian32Bytes(static_cast<uint32_t>(type.data.size()))
                                 + littleEndian32Bytes(0) + littleEndian16Bytes(number)
                                 + zeros(4) + type.data);
        }
    }
    // Reached when a stream kind has no row in the table, so a new AsfStream value needs a row or
    // its object silently vanishes from the file.
    return "";
}

// Every box of 64-bit size, the handler's too.
std::string largeBoxesMp4()
{
    // The 8 zeros stand for version, flags and the field before the handler type, which fullBox
    // and mp4Track write separately elsewhere. Sizes nest: hdlr is 16 + 25 = 41 bytes, mdia 57 and
    // trak 73. The ftyp and mvhd boxes keep 32-bit sizes, so both forms occur in one file.
    std::string hdlr = mp4LargeBox("hdlr", zeros(8) + "soun" + zeros(13));
    std::string track = mp4LargeBox("trak", mp4LargeBox("mdia", hdlr));
    return mp4Box("ftyp", "isom" + bigEndian32Bytes(0) + "isom") + mp4LargeBox("mdat", zeros(8))
        + mp4LargeBox("moov", fullBox("mvhd", zeros(96)) + track);
}

}  // namespace

std::string bigEndian32Bytes(uint32_t value)
{
    return {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
            static_cast<char>(value >> 8), static_cast<char>(value)};
}

std::string bigEndian64Bytes(uint64_t value)
{
    // The high half goes first; the little-endian counterpart puts the low half first.
    return bigEndian32Bytes(static_cast<uint32_t>(value >> 32))
        + bigEndian32Bytes(static_cast<uint32_t>(value));
}

std::string littleEndian16Bytes(uint16_t value)
{
    return {static_cast<char>(value), static_cast<char>(value >> 8)};
}

std::string littleEndian32Bytes(uint32_t value)
{
    return littleEndian16Bytes(static_cast<uint16_t>(value))
        + littleEndian16Bytes(static_cast<uint16_t>(value >> 16));
}

std::string littleEndian64Bytes(uint64_t value)
{
    return littleEndian32Bytes(static_cast<uint32_t>(value))
        + littleEndian32Bytes(static_cast<uint32_t>(value >> 32));
}

std::string flacStream(uint64_t samples, uint32_t pictureBytes)
{
    // The last-block flag moves to the picture header when there is one; otherwise a reader would
    // stop after STREAMINFO. Without a picture the result is 4 + 4 + 34 = 42 bytes.
    std::string stream = "fLaC" + flacBlockHeader(pictureBytes == 0, 0, 34) + streamInfo(samples);
    if (pictureBytes > 0)
        stream += flacBlockHeader(true, 6, pictureBytes);
    return stream;
}

std::string oggPage(const std::string& packet, uint8_t headerType, uint32_t sequence)
{
    // A packet ends at the first lacing value below 255, so the remainder is appended even when it
    // is 0: 600 bytes give 255, 255, 90, while 255 bytes give 255, 0 and an empty packet gives a
    // single 0.
    std::string lacing(packet.size() / 255, static_cast<char>(255));
    lacing += static_cast<char>(packet.size() % 255);
    // The serial number is the same on each page, which is what ties the pages of one stream
    // together.
    std::string page = "OggS" + std::string(1, '\0') + static_cast<char>(headerType) + zeros(8)
        + littleEndian32Bytes(0x5354414D) + littleEndian32Bytes(sequence) + zeros(4)
        + static_cast<char>(lacing.size()) + lacing + packet;
    // The checksum is defined over the page with its own field zeroed, so it is computed first and
    // then written over the four zeros at offset 22 (4 + 1 + 1 + 8 + 4 + 4).
    std::string crc = littleEndian32Bytes(oggCrc(page));
    return page.replace(22, 4, crc);
}

std::string vorbisIdentification()
{
    // The closing byte 1 holds the framing bit that Vorbis requires at the end of the header. The
    // packet comes to 30 bytes.
    return "\x01vorbis" + littleEndian32Bytes(0) + std::string(1, 2) + littleEndian32Bytes(44100)
        + littleEndian32Bytes(0) + littleEndian32Bytes(128000) + littleEndian32Bytes(0)
        + "\xB8\x01";
}

std::string opusHead()
{
    // Zero bytes are added as counted strings or through the integer helpers, since a literal
    // would lose them. The header is 19 bytes long.
    return "OpusHead" + std::string(1, 1) + std::string(1, 2) + littleEndian16Bytes(312)
        + littleEndian32Bytes(48000) + littleEndian16Bytes(0) + std::string(1, '\0');
}

std::string speexHeader()
{
    std::string version = "1.2";
    // Pads the version to its fixed 20 bytes; without it the integer fields would start too early.
    version.resize(20, '\0');
    std::string header = "Speex   " + version;
    // The second field, 80, is the header's own length: 8 bytes of name, 20 of version and 13
    // fields of 4. Adding or removing a field means changing it.
    for (uint32_t field : {1u, 80u, 16000u, 1u, 4u, 1u, 0xFFFFFFFFu, 320u, 0u, 1u, 0u, 0u, 0u})
        header += littleEndian32Bytes(field);
    return header;
}

std::string oggFlacHeader()
{
    // The literal is split because F is a hex digit: written as one, the escape would run on into
    // the letter. The 0x7F prefix and the version and packet count wrap an ordinary fLaC signature
    // and STREAMINFO block.
    return "\x7F" "FLAC" + std::string(1, 1) + std::string(1, '\0') + bigEndian16Bytes(1) + "fLaC"
        + flacBlockHeader(true, 0, 34) + streamInfo(441000);
}

std::string theoraIdentification()
{
    return "\x80theora" + std::string(1, 3) + std::string(1, 2) + std::string(1, 1) + zeros(32);
}

std::string oggStream(const std::string& firstPacket)
{
    // The second page has header type 0 and sequence 1, so it continues the stream that the first
    // page began; its 40 bytes are filler, not a codec packet.
    return oggPage(firstPacket) + oggPage(std::string(40, 'c'), 0, 1);
}

std::string mp4Box(const std::string& type, const std::string& body)
{
    // The size includes the 8 bytes of size and type, so an empty body gives 8. It counts on a
    // type of exactly four characters.
    return bigEndian32Bytes(static_cast<uint32_t>(8 + body.size())) + type + body;
}

std::string mp4LargeBox(const std::string& type, const std::string& body)
{
    // A 32-bit size of 1 sends the reader to the 64-bit size behind the type, which counts 16
    // header bytes: 4 + 4 + 8.
    return bigEndian32Bytes(1) + type + bigEndian64Bytes(16 + body.size()) + body;
}

std::string mp4File(const std::string& brand, const std::vector<std::string>& handlers,
                    bool movieLast)
{
    // The brand appears as the major brand and again in the compatible list, followed by isom,
    // which makes a 24-byte box.
    std::string ftyp = mp4Box("ftyp", brand + bigEndian32Bytes(0x200) + brand + "isom");
    std::string tracks;
    for (const std::string& handler : handlers)
        tracks += mp4Track(handler);
    // An empty handler list leaves a movie box that holds just its mvhd and no track.
    std::string moov = mp4Box("moov", fullBox("mvhd", zeros(96)) + tracks);
    std::string mdat = mp4Box("mdat", zeros(64));
    return movieLast ? ftyp + mdat + moov : ftyp + moov + mdat;
}

std::string asfHeaderStart(uint64_t size, uint32_t objects)
{
    // Writes size and count as given, without checking them against what follows, so a caller can
    // also claim values that do not fit. The length is 16 + 8 + 4 + 2 = 30.
    return kAsfHeader + littleEndian64Bytes(size) + littleEndian32Bytes(objects) + "\x01\x02";
}

std::string asfStreamProperties(AsfStream stream, uint16_t number)
{
    return streamPropertiesOf(stream, number);
}

std::string asfExtendedStreamProperties(uint16_t number, uint16_t names, uint16_t systems,
                                        const std::string& rest)
{
    // Both counts are written as passed and not compared with rest. The fixed part ends 88 bytes
    // into the object, counting its 24-byte header, and rest starts there.
    return asfObject(kAsfExtendedStreamProperties,
                     zeros(16) + zeros(32) + littleEndian16Bytes(number) + zeros(2) + zeros(8)
                         + littleEndian16Bytes(names) + littleEndian16Bytes(systems) + rest);
}

std::string asfHeaderExtension(const std::string& objects)
{
    return asfObject(kAsfHeaderExtension,
                     kAsfReserved1 + littleEndian16Bytes(6)
                         + littleEndian32Bytes(static_cast<uint32_t>(objects.size())) + objects);
}

std::string asfFile(const std::vector<AsfStream>& streams, const std::vector<AsfStream>& extended)
{
    std::string objects = asfObject(kAsfFileProperties, zeros(80));
    // One counter numbers both lists, so a stream in the extension never repeats a number: one
    // plain and one extended stream become 1 and 2.
    uint16_t number = 1;
    for (AsfStream stream : streams)
        objects += asfStreamProperties(stream, number++);
    // Counts the top-level objects: the file properties and one per plain stream. The extension
    // adds one more however many streams it holds, so one plain and one extended stream give 3.
    uint32_t count = static_cast<uint32_t>(streams.size() + 1);
    if (!extended.empty()) {
        std::string extensions;
        for (AsfStream stream : extended) {
            // The name is a language index, a length in bytes and UTF-16 text; the explicit 4
            // keeps the zero bytes of the literal.
            std::string name = littleEndian16Bytes(0) + littleEndian16Bytes(4)
                + std::string("N\0a\0", 4);
            // The length 2 covers the "xx" at the end. A reader has to step over this entry and
            // the name to find the stream properties behind them, so sizes and order must agree.
            std::string system = zeros(16) + littleEndian16Bytes(0xFFFF)
                + littleEndian32Bytes(2) + "xx";
            extensions += asfExtendedStreamProperties(
                number, 1, 1, name + system + asfStreamProperties(stream, number));
            // Advances after the call because the outer object and the stream properties inside it
            // must carry the same number.
            number++;
        }
        objects += asfHeaderExtension(extensions);
        count++;
    }
    // The header's size includes its own 30-byte start, so the data object begins exactly where
    // the header says it ends.
    std::string header = asfHeaderStart(30 + objects.size(), count) + objects;
    return header + asfObject(kAsfData, zeros(16) + zeros(8) + "\x01\x01");
}

std::string riffWave(uint32_t dataBytes)
{
    // The derived fields must agree: a frame is 2 channels of 2 bytes, hence 4, and 44100 frames a
    // second make 176400 bytes.
    std::string format = "fmt " + littleEndian32Bytes(16) + littleEndian16Bytes(1)
        + littleEndian16Bytes(2) + littleEndian32Bytes(44100) + littleEndian32Bytes(176400)
        + littleEndian16Bytes(4) + littleEndian16Bytes(16);
    std::string data = "data" + littleEndian32Bytes(dataBytes) + zeros(dataBytes);
    // The RIFF size leaves out its own 8 bytes but counts the form type: with 4 data bytes it is 4
    // + 24 + 12 = 40 in a file of 48.
    return "RIFF" + littleEndian32Bytes(static_cast<uint32_t>(4 + format.size() + data.size()))
        + "WAVE" + format + data;
}

std::string aiffFile(const std::string& form)
{
    // The rate is an 80-bit float: exponent 0x400E is the bias 16383 plus 15, and the mantissa
    // starts with 0xAC44, which is 44100.
    const std::string rate = "\x40\x0E\xAC\x44" + zeros(6);
    std::string common = bigEndian16Bytes(2) + bigEndian32Bytes(1) + bigEndian16Bytes(16) + rate;
    std::string chunks;
    // AIFC needs a version chunk and a compression type with its name. The additions bring COMM
    // from 18 to 24 bytes, so its size is taken afterwards.
    if (form == "AIFC") {
        chunks += "FVER" + bigEndian32Bytes(4) + bigEndian32Bytes(0xA2805140);
        common += "NONE" + zeros(2);
    }
    chunks += "COMM" + bigEndian32Bytes(static_cast<uint32_t>(common.size())) + common;
    // The 12 bytes are 8 of offset and block size and 4 for the one stereo 16-bit frame that COMM
    // announces.
    chunks += "SSND" + bigEndian32Bytes(12) + zeros(12);
    return "FORM" + bigEndian32Bytes(static_cast<uint32_t>(4 + chunks.size())) + form + chunks;
}

std::string wavpackBlock()
{
    // The size field leaves out the first 8 bytes of the block, so a bare 32-byte header states
    // 24.
    return "wvpk" + littleEndian32Bytes(24) + littleEndian16Bytes(0x410) + zeros(2)
        + littleEndian32Bytes(44100) + littleEndian32Bytes(0) + littleEndian32Bytes(0)
        + littleEndian32Bytes(0x0000000D) + littleEndian32Bytes(0xFFFFFFFF);
}

std::string monkeysAudioHeader()
{
    // The 52 and 24 are the lengths of this descriptor and of the header built below; a field
    // added to either must be counted here.
    std::string descriptor = "MAC " + littleEndian16Bytes(3990) + zeros(2)
        + littleEndian32Bytes(52) + littleEndian32Bytes(24) + zeros(20) + zeros(16);
    std::string header = littleEndian16Bytes(2000) + littleEndian16Bytes(0)
        + littleEndian32Bytes(73728) + littleEndian32Bytes(0) + littleEndian32Bytes(0)
        + littleEndian16Bytes(16) + littleEndian16Bytes(2) + littleEndian32Bytes(44100);
    return descriptor + header;
}

std::string musepackStream(bool sv8)
{
    if (sv8)
        return "MPCK" + std::string("SH\x0B", 3) + zeros(4) + "\x08\x00\x00\x00";
    // The byte behind the signature carries the stream version, 7, in its low four bits.
    return "MP+" + std::string(1, 0x07) + littleEndian32Bytes(0) + zeros(16);
}

std::vector<format_file> formatFiles()
{
    const std::string id3 = id3v2Tag(3, id3v2Frame(3, "TIT2", textBody("Tagged")), 64);
    // Rows are filled by position: name, bytes, type, reason, desktop type. Each row sets either
    // the type or the reason and leaves the other empty, which tells accepted files from refused
    // ones.
    return {
        {"song.flac", flacStream(), "audio/flac", "", "audio/flac"},
        {"vorbis.ogg", oggStream(vorbisIdentification()), "audio/x-vorbis+ogg", "",
         "audio/x-vorbis+ogg"},
        {"opus.opus", oggStream(opusHead()), "audio/x-opus+ogg", "", "audio/x-opus+ogg"},
        {"speex.spx", oggStream(speexHeader()), "audio/x-speex+ogg", "", "audio/x-speex+ogg"},
        {"flac.oga", oggStream(oggFlacHeader()), "audio/x-flac+ogg", "", "audio/x-flac+ogg"},
        {"aac.m4a", mp4File("M4A ", {"soun"}), "audio/mp4", "", "audio/mp4"},
        {"book.m4b", mp4File("M4B ", {"soun"}), "audio/mp4", "", "audio/x-m4b"},
        {"alac.mp4", mp4File("isom", {"soun"}), "audio/mp4", "", "video/mp4"},
        {"movie-last.mp4", mp4File("mp42", {"soun"}, true), "audio/mp4", "", "video/mp4"},
        {"large boxes.mp4", largeBoxesMp4(), "audio/mp4", "", "video/mp4"},
        {"wavpack.wv", wavpackBlock(), "audio/x-wavpack", "", "audio/x-wavpack"},
        {"monkey.ape", monkeysAudioHeader(), "audio/x-ape", "", "audio/x-ape"},
        {"sv8.mpc", musepackStream(true), "audio/x-musepack", "", "audio/x-musepack"},
        {"sv7.mpc", musepackStream(false), "audio/x-musepack", "", "audio/x-musepack"},
        {"pcm.wav", riffWave(), "audio/x-wav", "", "audio/x-wav"},
        {"pcm.aiff", aiffFile("AIFF"), "audio/x-aiff", "", "audio/x-aiff"},
        {"pcm.aifc", aiffFile("AIFC"), "audio/x-aifc", "", "audio/x-aifc"},
        {"song.wma", asfFile({AsfStream::Audio}), "audio/x-ms-wma", "",
         "application/vnd.ms-asf"},
        {"aac named.mp3", mp4File("M4A ", {"soun"}), "audio/mp4", "", "audio/mp4"},
        {"flac named.ogg", flacStream(), "audio/flac", "", "audio/flac"},
        {"id3 before.flac", id3 + flacStream(), "audio/flac", "", "audio/mpeg"},
        {"video.mp4", mp4File("isom", {"vide", "soun"}), "", "video (MP4 with a video track)",
         "video/mp4"},
        {"subtitles.mp4", mp4File("mp42", {"text"}), "", "not audio (MP4 without a sound track)",
         "video/mp4"},
        {"picture.heic", mp4Box("ftyp", "heic" + bigEndian32Bytes(0) + "mif1heic"), "",
         "not a known audio format (ISO media of brand 'heic')", ""},
        {"theora.ogv", oggStream(theoraIdentification()), "", "video (Ogg Theora)",
         "video/x-theora+ogg"},
        {"video.wmv", asfFile({AsfStream::Audio, AsfStream::Video}), "",
         "video (ASF with a video stream)", "application/vnd.ms-asf"},
        {"extended.wma", asfFile({}, {AsfStream::Audio}), "audio/x-ms-wma", "",
         "application/vnd.ms-asf"},
        {"extended video.wmv", asfFile({AsfStream::Audio}, {AsfStream::Video}), "",
         "video (ASF with a video stream)", "application/vnd.ms-asf"},
        {"commands.asf", asfFile({AsfStream::Command}), "",
         "not audio (ASF without an audio stream)", "application/vnd.ms-asf"},
        {"movie.avi", "RIFF" + littleEndian32Bytes(4) + "AVI ", "",
         "not a known audio format (RIFF of form 'AVI ')", ""},
    };
}
