// One sniffer per container or format: each says whether the content
// begins with its signature and, when it does, the MIME type of the audio
// it holds or why it holds none the tools take. The type names are
// shared-mime-info's (freedesktop.org.xml), so that the types agree with
// the desktop's; each sniffer's file cites the rules it follows.
//
// Every sniffer is a function of the content's first bytes (`head`,
// `size` of them: all there are when fewer than kSniffHeadBytes) and, for
// MP4 and ASF, of bounded further reads through `content`. Truncated or
// lying input gives a type, a reason or nullopt, never a read outside
// the bytes given or read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/sniff/byte_reader.h"

// Enough for every signature: an Ogg page header with a full segment
// table and the first packet's codec name (27 + 255 + 8 bytes).
constexpr size_t kSniffHeadBytes = 512;

struct content_type {
    std::string type;    // the MIME type; empty when the file is left alone
    std::string reason;  // when `type` is empty: why, as mimeset -v says it
};

// nullopt when the content does not begin with the sniffer's signature.
using sniffed = std::optional<content_type>;

// Formats named by a fixed signature at the start: FLAC, WavPack,
// Monkey's Audio, Musepack, RIFF WAVE, AIFF and AIFC; other RIFF and IFF
// forms are named as not audio.
sniffed sniffSignature(const uint8_t* head, size_t size);

// Ogg: the codec that the first page's first packet names.
sniffed sniffOgg(const uint8_t* head, size_t size);

// MP4 and the ISO media family: the ftyp brand, and for the brands that
// video and audio share, the handlers of the movie's tracks.
sniffed sniffMp4(const uint8_t* head, size_t size, const byte_reader& content);

// ASF: the stream types of the header object's stream properties.
sniffed sniffAsf(const uint8_t* head, size_t size, const byte_reader& content);

// A form or brand code of four bytes as a reason may show it: printable
// ASCII stays, any other byte is '?'.
std::string shownCode(const uint8_t* code);
