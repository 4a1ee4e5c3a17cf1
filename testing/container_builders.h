// Builders of the audio containers and formats that mimeset types by
// content: for each, the smallest file whose first bytes are what its
// encoders write (the headers that shared-mime-info and the sniffers look
// at, with silence or nothing behind them), and the parts to build the
// damaged ones of the hostile set from.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Bytes of integers, for hand-made headers.
std::string bigEndian32Bytes(uint32_t value);
std::string bigEndian64Bytes(uint64_t value);
std::string littleEndian16Bytes(uint16_t value);
std::string littleEndian32Bytes(uint32_t value);
std::string littleEndian64Bytes(uint64_t value);

// FLAC: "fLaC" and a STREAMINFO block of 44.1 kHz stereo, 16 bits,
// `samples` samples, last of the metadata when `pictureBytes` is 0; else
// followed by the header of a PICTURE block that claims `pictureBytes`
// (its bytes are not there).
std::string flacStream(uint64_t samples = 441000, uint32_t pictureBytes = 0);

// One Ogg page holding `packet` whole (at most 255 * 255 bytes), its
// lacing values in the segment table and its CRC right; `headerType` 2
// marks a stream's first page.
std::string oggPage(const std::string& packet, uint8_t headerType = 2, uint32_t sequence = 0);
// The first packets of the codecs of Ogg: their identification headers.
std::string vorbisIdentification();
std::string opusHead();
std::string speexHeader();
std::string oggFlacHeader();
std::string theoraIdentification();
// An Ogg stream: the first page with `firstPacket` and a second page.
std::string oggStream(const std::string& firstPacket);

// One MP4 box of `type` (four characters) around `body`.
std::string mp4Box(const std::string& type, const std::string& body);
// The same with a 64-bit size (a size field of 1 and the size behind the
// type), as writers of large files write their boxes.
std::string mp4LargeBox(const std::string& type, const std::string& body);
// An MP4 file of major brand `brand` with one track per handler of
// `handlers` ("soun", "vide", ...), its movie box before the media data,
// or after it when `movieLast`.
std::string mp4File(const std::string& brand, const std::vector<std::string>& handlers,
                    bool movieLast = false);

enum class AsfStream { Audio, Video, Command };
// An ASF header object with a file properties object and one stream
// properties object per stream of `streams`, then a header extension
// with one extended stream properties object per stream of `extended`
// (a stream name, a payload extension system, and the stream properties
// object at its end), then an empty data object.
std::string asfFile(const std::vector<AsfStream>& streams,
                    const std::vector<AsfStream>& extended = {});
// An extended stream properties object of stream `number` whose stream
// names count `names` and payload extension systems `systems`, followed
// by `rest` (the names, the systems and the stream properties object).
std::string asfExtendedStreamProperties(uint16_t number, uint16_t names, uint16_t systems,
                                        const std::string& rest);
// A header extension object around the objects `objects`.
std::string asfHeaderExtension(const std::string& objects);
// The stream properties object of `stream`, number `number`.
std::string asfStreamProperties(AsfStream stream, uint16_t number);
// The 30 bytes that begin an ASF header object of `size` bytes holding
// `objects` objects.
std::string asfHeaderStart(uint64_t size, uint32_t objects);

// RIFF WAVE of 16-bit stereo PCM, `dataBytes` of silence.
std::string riffWave(uint32_t dataBytes = 4);
// IFF of form `form` ("AIFF" or "AIFC") with a COMM chunk and an empty SSND.
std::string aiffFile(const std::string& form);
// A WavPack block header (version 0x410) and no audio.
std::string wavpackBlock();
// Monkey's Audio: the descriptor of version 3990 and no audio.
std::string monkeysAudioHeader();
// Musepack: SV8 ("MPCK" and a stream header packet) or SV7 ("MP+").
std::string musepackStream(bool sv8);

// One file of the formats above, with the type that the content gives it
// and, where the desktop types by content alone, the type that
// shared-mime-info gives the same bytes with no name.
struct format_file {
    std::string name;
    std::string bytes;
    std::string type;          // mimeset's type; empty when it leaves the file alone
    std::string reason;        // then why, as mimeset -v says it
    std::string desktopType;   // shared-mime-info's by magic; empty where no concern
};

// Every format and container, a misnamed AAC and FLAC, FLAC behind an
// ID3v2 tag, audio-only MP4 of the video brands, and files of those
// containers that are no audio (video, no sound track, other forms).
std::vector<format_file> formatFiles();
