// The cache lives beside the tests' temporary folders. A file is made
// under a temporary name and renamed into place, so that a test never
// sees half of one.
#include "testing/encoded_audio.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/storage/entry.h"
#include "platform/storage/file.h"
#include "testing/run_tool.h"

namespace {

std::string cacheFolder()
{
    std::string folder = std::string(STAMPEL_TEST_ROOT) + "/encoded";
    std::filesystem::create_directories(folder);
    return folder;
}

// A file name from the parameters: letters, digits, '.', '-', '_' only.
std::string cacheName(const Encoding& encoding)
{
    // The defaults of Encoding give "lame_44100_2_10.000000_sine_110-4400_tremolo_3_60": to_string
    // writes a double with six decimals, and the spaces of the tone become '_'.
    std::string name = encoding.encoder;
    for (const std::string& option : encoding.options)
        name.append("_").append(option);
    for (const std::string& part : {std::to_string(encoding.sampleRate),
                                    std::to_string(encoding.channels),
                                    std::to_string(encoding.seconds), encoding.tone})
        name.append("_").append(part);
    for (char& c : name) {
        // The cast matters because isalnum is undefined for a negative char other than EOF.
        if (!isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '_')
            c = '_';
    }
    return name;
}

void runOrAbort(const std::string& program, const std::vector<std::string>& args)
{
    ToolResult result = runTool(program, args);
    if (result.status != 0) {
        fprintf(stderr, "%s failed (%d): %s\n", program.c_str(), result.status, result.err.c_str());
        abort();
    }
}

std::vector<std::string> splitWords(const std::string& text)
{
    std::vector<std::string> words;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(' ', start);
        if (end == std::string::npos)
            end = text.size();
        // Two spaces in a row make `end` equal `start`, and no empty word is added, which sox
        // would otherwise receive as an argument.
        if (end > start)
            words.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return words;
}

// sox applies format options to the file name that follows them: -n is the empty input, the
// options after it describe `path`, and the words after `path` are effects.
void makeTone(const Encoding& encoding, const std::string& path)
{
    // Repeatable: sox seeds its dither the same way each time.
    std::vector<std::string> args = {"-R", "-n", "-r", std::to_string(encoding.sampleRate),
                                     "-c", std::to_string(encoding.channels), "-b", "16", path,
                                     "synth", std::to_string(encoding.seconds)};
    for (const std::string& word : splitWords(encoding.tone))
        args.push_back(word);
    args.push_back("vol");
    args.push_back("0.5");
    runOrAbort("/usr/bin/sox", args);
}

// The encoder's name is also its program's name in /usr/bin.
void encode(const Encoding& encoding, const std::string& wav, const std::string& mp3)
{
    std::vector<std::string> args = {"--quiet"};
    args.insert(args.end(), encoding.options.begin(), encoding.options.end());
    args.push_back(wav);
    args.push_back(mp3);
    runOrAbort("/usr/bin/" + encoding.encoder, args);
}

}  // namespace

// Only the parameters are in the name, so after a change to the arguments in makeTone or encode
// the files already kept are still returned until they are deleted.
std::string encodedAudio(const Encoding& encoding)
{
    std::string path = cacheFolder() + "/" + cacheName(encoding) + ".mp3";
    if (std::filesystem::exists(path))
        return path;
    // The process id keeps two processes that make the same file at once out of each other's
    // scratch files.
    std::string scratch = path + "." + std::to_string(getpid());
    makeTone(encoding, scratch + ".wav");
    encode(encoding, scratch + ".wav", scratch);
    std::filesystem::remove(scratch + ".wav");
    // Both names are in one folder, so the rename is a single step; when two processes get here,
    // the later one replaces the earlier one's file. A failed tool has aborted before this,
    // leaving nothing under `path`.
    std::filesystem::rename(scratch, path);
    return path;
}

DecodedAudio decodeAudio(const std::string& path, bool gapless)
{
    BEntry entry(path.c_str());
    BFile file;
    off_t size = 0;
    // A file that cannot be opened or measured gives a default result without reaching the
    // decoder.
    if (file.SetTo(&entry, B_READ_ONLY) != B_OK || file.GetSize(&size) != B_OK)
        return DecodedAudio{};
    return decodeMpegStream(file, 0, size, gapless);
}
