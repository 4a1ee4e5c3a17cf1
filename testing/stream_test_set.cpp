// The stream test set: encodings, shapes and files that are not audio.
#include "testing/stream_test_set.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/mpeg/mpeg_frame.h"
#include "testing/run_tool.h"
#include "testing/stream_fixtures.h"
#include "testing/temp_dir.h"

namespace {

// Over 100 minutes at 8 kbit/s: a minute of tone, repeated.
Encoding longFile()
{
    // With the tone set below, these 60.6 seconds are heard 100 times, once and then 99 repeats:
    // 6060 seconds, or 101 minutes. At 8 kbit/s that is 1000 bytes a second, so the stream stays
    // near 6 MB.
    Encoding encoding = lame({"-b", "8"}, 8000, 1, 60.6);
    encoding.tone = "sine 440 repeat 99";
    return encoding;
}

// Parses the header at the very first byte, so `audio` must begin with a frame. The result of the
// parse is not checked. The frame starts out zeroed, and a length left at 0 makes withForgedHeader
// abort before it divides by the sample count.
mpeg_frame firstFrame(const std::string& audio)
{
    mpeg_frame frame{};
    parseFrameHeader(reinterpret_cast<const uint8_t*>(audio.data()), audio.size(), &frame);
    return frame;
}

// Overwrites four bytes in place, highest byte first: 0x00012345 becomes 00 01 23 45. The string
// does not grow, so `at` + 3 must lie inside it.
void putBigEndian32(std::string& bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; i++)
        bytes[at + static_cast<size_t>(i)] = static_cast<char>(value >> (24 - 8 * i));
}

// The audio with the frame and byte counts of lame's header frame (the
// first two fields after the 4 flag bytes of "Xing" or "Info") made to
// claim 31 minutes.
std::string withForgedHeader(const std::string& audio)
{
    mpeg_frame frame = firstFrame(audio);
    // find returns npos, the largest size_t, for a word that is absent, so the minimum picks the
    // one that is present. With neither, npos fails the length test below, as does a match that
    // lies beyond the first frame.
    size_t at = std::min(audio.find("Xing"), audio.find("Info"));
    if (at >= static_cast<size_t>(frame.length)) {
        fprintf(stderr, "no header frame to forge\n");
        abort();
    }
    // For 44100 Hz and 1152 samples a frame this is 82,026,000 / 1152 = 71,203 frames. The product
    // also fits 32 bits at 48000 Hz.
    uint32_t frames = 31 * 60 * static_cast<uint32_t>(frame.sampleRate)
                      / static_cast<uint32_t>(frame.samples);
    std::string forged = audio;
    putBigEndian32(forged, at + 8, frames);
    // The byte count takes every frame to be as long as the header frame: with 417 bytes, 71,203
    // frames claim 29,691,651 bytes. For a variable rate it is only a rough figure, but still far
    // beyond the real size.
    putBigEndian32(forged, at + 12, frames * static_cast<uint32_t>(frame.length));
    return forged;
}

}  // namespace

Encoding lame(std::vector<std::string> options, int sampleRate, int channels, double seconds)
{
    char kilohertz[16];
    // lame takes the rate in kHz, and %g drops trailing zeros: 44100 gives "44.1", 11025 gives
    // "11.025" and 8000 gives "8".
    snprintf(kilohertz, sizeof(kilohertz), "%g", sampleRate / 1000.0);
    // Without an explicit rate lame may choose a lower one for a low bit rate, and a case such as
    // cbr32_44k would no longer hold 44.1 kHz frames. `options` is a copy, so the caller's list
    // stays as it was.
    options.insert(options.end(), {"--resample", kilohertz});
    return {"lame", options, sampleRate, channels, seconds};
}

// Unlike lame(), adds no rate option: the options go on unchanged, and the rate stands only in the
// sampleRate field.
Encoding twolame(std::vector<std::string> options, int sampleRate, int channels,
                 double seconds)
{
    return {"twolame", options, sampleRate, channels, seconds};
}

void PrintTo(const AccuracyCase& c, std::ostream* out)
{
    *out << c.name;
}

// The names must be unique and free of '/': the test library writes each case as its name plus
// ".mp3" into one folder, where a second file of the same name would replace the first.
const std::vector<AccuracyCase>& streamTestSet()
{
    // Built at the first call and kept until the program ends, so references to its cases stay
    // valid. Fields left out of a row take the defaults of AccuracyCase: a row of name and
    // encoding alone is an unshaped stream with nominal rate 0, that is, variable. A constant-rate
    // row must therefore state its rate, and it has to agree with the encoder's -b. lame's -t
    // leaves out the Xing or Info frame, which is what the no_header cases rely on.
    static const std::vector<AccuracyCase> cases = {
    {"cbr32_32k", lame({"-b", "32"}, 32000), Shape::AsEncoded, 32},
    {"cbr128_32k", lame({"-b", "128"}, 32000), Shape::AsEncoded, 128},
    {"cbr320_32k", lame({"-b", "320"}, 32000), Shape::AsEncoded, 320},
    {"cbr32_44k", lame({"-b", "32"}, 44100), Shape::AsEncoded, 32},
    {"cbr128_44k", lame({"-b", "128"}, 44100), Shape::AsEncoded, 128},
    {"cbr320_44k", lame({"-b", "320"}, 44100), Shape::AsEncoded, 320},
    {"cbr32_48k", lame({"-b", "32"}, 48000), Shape::AsEncoded, 32},
    {"cbr192_48k", lame({"-b", "192"}, 48000), Shape::AsEncoded, 192},
    {"cbr320_48k", lame({"-b", "320"}, 48000), Shape::AsEncoded, 320},
    {"cbr128_no_header", lame({"-b", "128", "-t"}, 44100), Shape::AsEncoded, 128},
    {"cbr256_no_header_32k", lame({"-b", "256", "-t"}, 32000), Shape::AsEncoded, 256},
    {"cbr64_no_header_48k", lame({"-b", "64", "-t"}, 48000), Shape::AsEncoded, 64},
    {"vbr_xing", lame({"-V", "2"}, 44100)},
    {"vbr_xing_48k", lame({"-V", "5"}, 48000)},
    {"vbr_xing_32k", lame({"-V", "0"}, 32000, 2, 12.7)},
    {"vbr_no_header", lame({"-V", "2", "-t"}, 44100)},
    {"vbr_no_header_48k", lame({"-V", "6", "-t"}, 48000, 2, 12.7)},
    {"abr", lame({"--abr", "160"}, 44100)},
    {"abr_no_header", lame({"--abr", "96", "-t"}, 44100)},
    {"mpeg2_cbr", lame({"-b", "64"}, 22050), Shape::AsEncoded, 64},
    {"mpeg2_vbr", lame({"-V", "4"}, 24000)},
    {"mpeg2_no_header", lame({"-b", "32", "-t"}, 16000), Shape::AsEncoded, 32},
    {"mpeg25_cbr", lame({"-b", "16"}, 11025), Shape::AsEncoded, 16},
    {"mpeg25_vbr", lame({"-V", "6"}, 12000)},
    {"mpeg25_no_header", lame({"-b", "8", "-t"}, 8000, 1), Shape::AsEncoded, 8},
    {"mono_cbr", lame({"-m", "m", "-b", "96"}, 44100, 1), Shape::AsEncoded, 96},
    {"mono_vbr", lame({"-m", "m", "-V", "3"}, 44100, 1)},
    {"layer2", twolame({"-b", "192"}, 48000), Shape::AsEncoded, 192},
    // twolame pads no frame at 44.1 kHz: a minute is 0.16 s shorter than
    // the nominal rate says.
    {"layer2_128_44k_unpadded", twolame({"-b", "128"}, 44100, 2, 60.6), Shape::AsEncoded, 128},
    {"layer2_384_44k_unpadded", twolame({"-b", "384"}, 44100), Shape::AsEncoded, 384},
    {"layer2_mpeg2_mono", twolame({"-b", "64", "-m", "m"}, 24000, 1), Shape::AsEncoded, 64},
    {"layer2_vbr", twolame({"-v", "-V", "5"}, 44100)},
    {"junk_before_vbr_xing", lame({"-V", "2"}, 44100), Shape::JunkBefore},
    {"junk_before_cbr", lame({"-b", "128", "-t"}, 44100), Shape::JunkBefore, 128},
    {"id3v2_20k_vbr_xing", lame({"-V", "2"}, 44100), Shape::Id3v2Before},
    {"id3v2_20k_cbr", lame({"-b", "160", "-t"}, 44100), Shape::Id3v2Before, 160},
    {"truncated_vbr_xing", lame({"-V", "2"}, 44100), Shape::Truncated},
    {"truncated_vbr_no_header", lame({"-V", "2", "-t"}, 44100), Shape::Truncated},
    {"truncated_cbr_info", lame({"-b", "128"}, 44100), Shape::Truncated, 128},
    {"trailers_cbr", lame({"-b", "128", "-t"}, 44100), Shape::Trailers, 128},
    {"trailers_vbr_xing", lame({"-V", "4"}, 44100), Shape::Trailers},
    {"extended_vbr_xing", lame({"-V", "2"}, 44100), Shape::Extended},
    {"long_8kbit", longFile(), Shape::AsEncoded, 8},
    // Joined files change the channel mode inside the stream.
    {"mono_then_stereo", lame({"-b", "128", "-t"}, 44100, 1, 3.0), Shape::AsEncoded, 128,
     {lame({"-b", "128", "-t"}, 44100, 2, 3.0)}},
    {"mono_dual_mono", lame({"-b", "128", "-t"}, 44100, 1, 3.0), Shape::AsEncoded, 128,
     {lame({"-b", "128", "-t", "-m", "d"}, 44100, 2, 3.0), lame({"-b", "128", "-t"}, 44100, 1, 3.0)}},
    {"stereo_then_mono_vbr", lame({"-V", "4", "-t"}, 44100, 2, 3.0), Shape::AsEncoded, 0,
     {lame({"-V", "4", "-t"}, 44100, 1, 3.0)}},
    {"joined_with_info_headers", lame({"-b", "128"}, 44100, 1, 3.0), Shape::AsEncoded, 128,
     {lame({"-b", "128"}, 44100, 2, 3.0)}},
    // What follows the last frame is not audio.
    {"cbr64_zero_tail", lame({"-b", "64", "-t"}, 44100, 2, 40.0), Shape::ZeroTail, 64},
    {"cbr64_noise_tail", lame({"-b", "64", "-t"}, 44100, 2, 40.0), Shape::NoiseTail, 64},
    {"cbr64_info_zero_tail", lame({"-b", "64"}, 44100, 2, 40.0), Shape::ZeroTail, 64},
    {"vbr_zero_tail", lame({"-V", "2", "-t"}, 44100, 2, 40.0), Shape::ZeroTail},
    // Streams of a few frames: two to four, with and without a header.
    {"two_frames", lame({"-b", "128", "-t"}, 44100, 2, 0.01), Shape::AsEncoded, 128},
    {"three_frames", lame({"-b", "128", "-t"}, 44100, 2, 0.03), Shape::AsEncoded, 128},
    {"four_frames", lame({"-b", "128", "-t"}, 44100, 2, 0.06), Shape::AsEncoded, 128},
    {"info_and_two_frames", lame({"-b", "128"}, 44100, 2, 0.01), Shape::AsEncoded, 128},
    {"xing_and_three_frames", lame({"-V", "2"}, 44100, 2, 0.03)},
    {"two_frames_and_trailers", lame({"-b", "128", "-t"}, 44100, 2, 0.01), Shape::Trailers, 128},
    // A header frame and a few frames that it counts, then bytes that are
    // not audio, or the end in their last frame.
    {"info_and_two_frames_zero_tail", lame({"-b", "128"}, 44100, 2, 0.01), Shape::ZeroTail, 128},
    {"xing_and_two_frames_noise_tail", lame({"-V", "9"}, 44100, 2, 0.001), Shape::NoiseTail},
    {"info_and_two_frames_last_cut", lame({"-b", "128"}, 44100, 2, 0.01), Shape::LastFrameCut,
     128},
    {"xing_and_two_frames_last_cut", lame({"-V", "9"}, 44100, 2, 0.001), Shape::LastFrameCut},
    {"mpeg2_xing_and_three_frames_zero_tail", lame({"-V", "9"}, 24000, 2, 0.01), Shape::ZeroTail},
    {"mpeg25_mono_xing_and_three_frames_last_cut", lame({"-V", "9"}, 8000, 1, 0.01),
     Shape::LastFrameCut},
    // A header frame that the stream contradicts, inside garbage.
    {"info_in_noise_18_frames", lame({"-b", "128"}, 44100, 2, 0.4), Shape::ForgedHeaderInNoise, 128},
    {"info_in_noise", lame({"-b", "128"}, 44100), Shape::ForgedHeaderInNoise, 128},
    {"xing_in_noise", lame({"-V", "2"}, 44100), Shape::ForgedHeaderInNoise},
    // Free format, beyond the table's rates.
    {"free_format_400", lame({"--freeformat", "-b", "400"}, 44100), Shape::AsEncoded, 400},
    {"free_format_400_no_header", lame({"--freeformat", "-b", "400", "-t"}, 44100, 2, 40.0),
     Shape::AsEncoded, 400},
    {"free_format_mpeg2_mono", lame({"--freeformat", "-b", "100", "-t"}, 22050, 1),
     Shape::AsEncoded, 100},
    {"free_format_trailers", lame({"--freeformat", "-b", "450", "-t"}, 48000), Shape::Trailers,
     450},
    };
    return cases;
}

// Joins the encodings first and then shapes the result, so a shape acts on the whole joined
// stream. The second value returned counts stream bytes only: shapes that put something around the
// audio give the size of the audio, while those that cut or lengthen the audio itself give the new
// size. A new shape has to keep this distinction.
ShapedFile shapedFile(const AccuracyCase& c)
{
    std::string audio = readFile(encodedAudio(c.encoding));
    // Plain appending in the order of the list: mono_dual_mono becomes 3 seconds of mono, 3 of
    // dual channel and 3 of mono again. Header frames of the later parts stay in the middle of the
    // stream.
    for (const Encoding& encoding : c.joined)
        audio += readFile(encodedAudio(encoding));
    switch (c.shape) {
        case Shape::AsEncoded:
            return {audio, audio.size()};
        case Shape::JunkBefore:
            // The fixed seed gives the same junk in every run, so a result can be repeated.
            return {randomBytes(3000, 21) + audio, audio.size()};
        case Shape::Id3v2Before:
            return {paddingID3v2Tag(20 * 1024) + audio, audio.size()};
        case Shape::Truncated: {
            // A stream of 116,800 bytes is cut to 70,080 + 77 = 70,157. The front is kept, so a
            // Xing or Info frame still counts the frames that are gone.
            std::string cut = audio.substr(0, audio.size() * 3 / 5 + 77);
            return {cut, cut.size()};
        }
        case Shape::Trailers:
            // The order matters: an ID3v1 tag is looked for in the last 128 bytes of a file, and a
            // Lyrics3 tag directly before it, so the APEv2 tag has to come first.
            return {audio + apeTag(4000, true) + lyrics3v2Tag("la la la") + id3v1Tag(),
                    audio.size()};
        case Shape::Extended: {
            // The second copy goes without its first frame, the header frame, so that no second
            // header turns up midway and the first counts only half of the audio. With 100,000
            // bytes and a header frame of 417, the result has 199,583.
            std::string extended = audio + audio.substr(static_cast<size_t>(firstFrame(audio).length));
            return {extended, extended.size()};
        }
        case Shape::ZeroTail:
            return {audio + std::string(100000, '\0'), audio.size()};
        case Shape::NoiseTail:
            return {audio + noiseWithoutSync(100000, 22), audio.size()};
        case Shape::LastFrameCut: {
            // Ten bytes are less than the shortest frame of the Layer III tables, 24 bytes at 8
            // kbit/s and 24 kHz, so only the last frame suffers and its 4-byte header survives.
            std::string cut = audio.substr(0, audio.size() - 10);
            return {cut, cut.size()};
        }
        case Shape::ForgedHeaderInNoise:
            // Forging replaces bytes without adding any, so audio.size() is still the length of
            // the stream. With n bytes of audio the file has 3n + 8000, so the stream is always
            // less than a third of it: 6,800 bytes of audio give a file of 28,400.
            return {noiseWithoutSync(4000, 23) + withForgedHeader(audio)
                        + noiseWithoutSync(2 * audio.size() + 4000, 24),
                    audio.size()};
    }
    // Reached only with a value outside the enumeration. The switch has no default, so a compiler
    // that checks enum switches can point out a new shape that lacks a case.
    return {};
}

std::vector<std::pair<std::string, std::string>> nonAudioFiles(const std::string& scratchFolder,
                                                              const std::string& program)
{
    std::string wav = scratchFolder + "/tone.wav";
    // Has to run before the list below reads the file. Three seconds of 16-bit stereo make 3 *
    // 44100 * 4 = 529,200 bytes of samples.
    runTool("/usr/bin/sox", {"-n", "-r", "44100", "-c", "2", "-b", "16", wav,
                                              "synth", "3", "sine", "440"});
    // The names matter to callers: streamFiles in the test library leaves out "tests.mp3", the
    // running executable, by its name.
    std::vector<std::pair<std::string, std::string>> files = {
        {"tool.mp3", readFile(program)},
        {"tests.mp3", readFile("/proc/self/exe")},
        {"wav.mp3", readFile(wav)},
        {"silence.mp3", std::string(100000, '\0')},
    };
    for (const char* compressor : {"gzip", "xz"}) {
        // With -c both compressors write to standard output and leave `program` as it is; the
        // captured output becomes the file.
        ToolResult packed = runTool(std::string("/usr/bin/") + compressor, {"-c", program});
        files.push_back({std::string(compressor) + ".mp3", packed.out});
    }
    // Seed and size change together: from 1000 bytes for seed 0 to 1000 + 19 * 7919 = 151,461 for
    // seed 19.
    for (uint32_t seed = 0; seed < 20; seed++)
        files.push_back(
            {"random" + std::to_string(seed) + ".mp3", randomBytes(1000 + seed * 7919, seed)});
    return files;
}
