// The frames of part of a file as libmpg123 finds them: it skips an ID3v2
// tag by seeking and resyncs over junk, and is never asked to decode.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

#include "platform/mpeg/mpg123_reader.h"
#include "platform/storage/file.h"

struct found_frame {
    off_t offset;         // of the frame header, in the file
    uint8_t header[4];    // the frame header as it lies in the file
    size_t length;        // bytes of the frame, header included
};

class Mpg123FrameWalk {
public:
    // Walks the frames in bytes [begin, end) of `file`, which stays open
    // while the walk lives. The walks of a thread share its one libmpg123
    // handle, so only one may exist at a time on a thread.
    Mpg123FrameWalk(const BFile& file, off_t begin, off_t end);
    ~Mpg123FrameWalk();
    Mpg123FrameWalk(const Mpg123FrameWalk&) = delete;
    Mpg123FrameWalk& operator=(const Mpg123FrameWalk&) = delete;

    // Finds the next frame; false at the end of the range, when no frame
    // follows within 64 KiB, or on a read error. After false it stays false.
    bool Next(found_frame* frame);

private:
    Mpg123Reader fReader;
    bool fOpen = false;
};
