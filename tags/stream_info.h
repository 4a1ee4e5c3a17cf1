// The stream facts of a file: bit rate, playing time and frame rate, from
// the media framework.
#pragma once

#include "platform/storage/file.h"
#include "tags/audio_attrs.h"

// Stores the bit rate (kbit/s, truncated), the playing time and the frame
// rate of the last encoded-audio track of `file` in `attrs`; leaves them
// as they are when the file holds no such track. Moves the file's
// position to its start.
void retrieveStreamInfo(BFile& file, audio_attrs& attrs);
