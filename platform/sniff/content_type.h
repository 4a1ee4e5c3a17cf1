// Typing a file by its content, never its name: the MIME type of the
// audio it holds, from the signatures of the containers and formats
// (sniffers.h), and MPEG audio by the stream recognition.
#pragma once

#include "platform/sniff/byte_reader.h"
#include "platform/sniff/sniffers.h"
#include "platform/storage/file.h"
#include "platform/support/audio_types.h"

constexpr int kMaxLeadingTags = 16;

// What the signature at the start of `content` says, after the ID3v2
// tags that may stand in front of any format (at most kMaxLeadingTags of
// them); nullopt when no sniffer knows the bytes there.
sniffed sniffContainer(const byte_reader& content);

// The type of `file`'s content: the container's or format's when a
// sniffer knows its signature, else audio/x-mpeg when isMpegAudio holds,
// else none, with the reason. Reads through ReadAt, so the position stays;
// read errors read as the end of the file.
content_type audioContentType(BFile& file);
