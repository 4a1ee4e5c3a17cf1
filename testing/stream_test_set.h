// The project's set of test files for the stream analysis: real encoder
// output (lame, twolame) in the shapes that real collections hold, and
// files that are not audio at all. The accuracy tests measure the first;
// both sets also check what is recognised as MPEG audio.
#pragma once

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "testing/encoded_audio.h"

enum class Shape {
    AsEncoded,
    JunkBefore,     // 3000 random bytes before the first frame
    Id3v2Before,    // a 20 KiB ID3v2 tag
    Truncated,      // cut inside a frame at about three fifths
    Trailers,       // APEv2, Lyrics3 v2 and ID3v1 behind the audio
    Extended,       // the frames again behind the end that a header counted
    ZeroTail,       // 100,000 zero bytes behind: a download cut and padded
    NoiseTail,      // 100,000 bytes of garbage behind
    ForgedHeaderInNoise,  // the header frame claims 31 minutes, and garbage
                          // surrounds the stream, twice its size behind it
    LastFrameCut,   // the last 10 bytes lost: a copy that stopped short
};

struct AccuracyCase {
    const char* name;
    Encoding encoding;
    Shape shape = Shape::AsEncoded;
    int nominalKbps = 0;   // of a constant-rate stream; 0 for a variable one
    std::vector<Encoding> joined = {};   // encoded apart and appended, as
                                         // joined files are
};

// Names the case in test output.
void PrintTo(const AccuracyCase& c, std::ostream* out);

// The file in its shape, and how many of its bytes are MPEG audio.
struct ShapedFile {
    std::string bytes;
    size_t streamBytes;
};

// Encodings of lame and twolame at `sampleRate` Hz of a tone of `seconds`.
Encoding lame(std::vector<std::string> options, int sampleRate, int channels = 2,
              double seconds = 7.3);
Encoding twolame(std::vector<std::string> options, int sampleRate, int channels = 2,
                 double seconds = 7.3);

// Every encoded case: constant and variable rates of MPEG 1, 2 and 2.5,
// Layers II and III, with and without headers, in every shape; free
// format, streams of a few frames, and files joined from other channel
// modes.
const std::vector<AccuracyCase>& streamTestSet();

// The file of case `c`: its encodings one after the other, in its shape.
// The garbage of the shapes holds no 0xFF byte, so that decoders find no
// frame in it, and what they play is the case's own audio.
ShapedFile shapedFile(const AccuracyCase& c);

// Files that are not MPEG audio, as (name, content): the executable
// `program`, the running one, a WAV file that sox makes in
// `scratchFolder`, silence, `program` compressed by gzip and by xz, random
// bytes. A file that could not be made is empty.
std::vector<std::pair<std::string, std::string>> nonAudioFiles(const std::string& scratchFolder,
                                                              const std::string& program);
