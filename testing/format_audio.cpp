// The set is a table: each row names the file, its type and its tags, and
// the commands that make it from the tone ({in}) into the kept file
// ({out}). A file is made under a temporary name and renamed into place,
// so that a test never sees half of one.
#include "testing/format_audio.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "testing/ape_builders.h"
#include "testing/run_tool.h"
#include "testing/temp_dir.h"

namespace {

using command = std::vector<std::string>;

// A row with neither steps nor a builder is a second library name for a file that another row
// makes: both carry the same `file.recipe`.
struct recipe {
    FormatFile file;
    std::vector<command> steps;
    std::string (*build)() = nullptr;  // in place of the steps, for a format with no encoder here
};

// Both scripts are run as `python3 -c script path`, which is why they find the file to change in
// sys.argv[1].
const char* const kPython = "/usr/bin/python3";

// mutagen, the tagger of many a library tool, adds the ID3v2 tag of a WAV
// file as the "id3 " chunk.
const char* const kWavID3v2Script =
    "import sys, mutagen.wave, mutagen.id3 as id3\n"
    "w = mutagen.wave.WAVE(sys.argv[1]); w.add_tags()\n"
    "for frame in (id3.TPE1(encoding=3, text='\u00cdd\u00f3'), id3.TIT2(encoding=3, text='Tag in WAV'),"
    " id3.TALB(encoding=3, text='RIFF'), id3.TDRC(encoding=3, text='1992'),"
    " id3.TRCK(encoding=3, text='11/12'), id3.TCON(encoding=3, text='Ambient')):\n"
    "    w.tags.add(frame)\n"
    "w.save()\n";

// Puts out the lowest byte first and drops what does not fit in `bytes`: 3990 is 0x0F96, so
// littleEndian(3990, 2) gives 96 0F.
std::string littleEndian(uint32_t value, int bytes)
{
    std::string out;
    for (int i = 0; i < bytes; i++)
        out += static_cast<char>(value >> (8 * i) & 0xFF);
    return out;
}

// Monkey's Audio has no encoder in Debian: a file of the current layout
// (version 3.99) with its descriptor and header, frames of zeros in place
// of the encoded audio, and the APEv2 tag that its taggers write. Its
// header counts kFormatToneSeconds at 44.1 kHz: four frames of 73728
// samples and a last one of the rest.
std::string monkeysAudio()
{
    constexpr uint32_t kBlocksPerFrame = 73728;
    // 7.3 s at 44100 Hz is 321930 samples. The four full frames hold 294912 of them, which leaves
    // 27018 for the last. The frame counts 4 and 5 below are fixed, so kFormatToneSeconds has to
    // stay between about 6.7 and 8.3 seconds, or they must change with it.
    const auto samples = static_cast<uint32_t>(kFormatToneSeconds * 44100);
    // The descriptor's length counts from "MAC " on: 4 bytes of name, 2 of version, 2 of padding,
    // these 4 and the 40 zeros make 52.
    std::string descriptor = littleEndian(52, 4) + std::string(40, '\0');
    std::string header = littleEndian(2000, 2) + littleEndian(0, 2) + littleEndian(kBlocksPerFrame, 4)
        + littleEndian(samples - 4 * kBlocksPerFrame, 4) + littleEndian(5, 4) + littleEndian(16, 2)
        + littleEndian(2, 2) + littleEndian(44100, 4);
    // The tag comes last because an APEv2 tag is looked for at the end of a file.
    return "MAC " + littleEndian(3990, 2) + std::string(2, '\0') + descriptor + header
        + std::string(60000, '\0')
        + apev2Tag({{"Artist", "M\u00f6nkey"}, {"Title", "Lossless \u00e1pe"}, {"Album", "APE"},
                    {"Year", "2006"}, {"Track", "12/14"}, {"Genre", "Trance"}});
}

// iTunes and mutagen write the cover as a "covr" item among the others;
// it is written here before an item that comes after it.
const char* const kMp4CoverScript =
    "import sys\n"
    "from mutagen.mp4 import MP4, MP4Cover\n"
    "m = MP4(sys.argv[1])\n"
    "m['covr'] = [MP4Cover(b'\\xff\\xd8\\xff\\xe0' + b'c' * 300000, imageformat=MP4Cover.FORMAT_JPEG)]\n"
    "m['\\xa9wrt'] = ['Composer']\n"
    "m.save()\n";

// Shared by the "aac" and "aaccover" rows, so that the covered file differs from the plain one
// only by what kMp4CoverScript adds.
const command kAacOptions = {
    "-c:a", "aac", "-b:a", "128k", "-f", "ipod", "-metadata", "artist=\u00c4rtist", "-metadata",
    "title=\u00c4ac", "-metadata", "album=M4A", "-metadata", "date=2010", "-metadata",
    "track=7/12", "-metadata", "genre=Soul", "-metadata", "comment=Hi"};

// Returns a list of one step, so that a row can take it as its `steps`. The options stand after
// the input and before "{out}", which makes ffmpeg apply them to the output.
std::vector<command> ffmpeg(const command& options)
{
    command args = {"/usr/bin/ffmpeg", "-loglevel", "error", "-y", "-i", "{in}"};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back("{out}");
    return {args};
}

// Built on the first call and not at program start, so that it does not depend on the order in
// which the globals of different files are initialized.
const std::vector<recipe>& recipes()
{
    // The tags stand in the order title, artist, album, comment, genre, track, year, and hold what
    // is expected back, not what the tool is given: DATE=1997-09-22 is listed as 1997 and
    // TRACKNUMBER=3/10 as 3. The Opus row says 48000 although the tone has 44100, since Opus
    // decodes at 48 kHz. The "Misnamed" rows borrow the recipe of another row; format_hostile.cpp
    // recognizes them by that first word.
    static const std::vector<recipe> kRecipes = {
        {{"Bjork - Joga.flac", "audio/flac", "flac",
          {"J\u00f3ga", "Bj\u00f6rk", "Homogenic", "Flac comment", "Electronic", 3, 1997}, 44100},
         {{"/usr/bin/flac", "-s", "-f", "-T", "ARTIST=Bj\u00f6rk", "-T", "TITLE=J\u00f3ga", "-T",
           "ALBUM=Homogenic", "-T", "DATE=1997-09-22", "-T", "TRACKNUMBER=3/10", "-T",
           "GENRE=Electronic", "-T", "COMMENT=Flac comment", "-o", "{out}", "{in}"}}},
        {{"Misnamed FLAC.ogg", "audio/flac", "flac",
          {"J\u00f3ga", "Bj\u00f6rk", "Homogenic", "Flac comment", "Electronic", 3, 1997}, 44100},
         {}},
        {{"Svefn-g-englar.ogg", "audio/x-vorbis+ogg", "vorbis",
          {"Svefn-g-englar", "Sigur R\u00f3s", "\u00c1g\u00e6tis byrjun", {}, "Post-rock", 2, 1999},
          44100},
         {{"/usr/bin/oggenc", "-Q", "-a", "Sigur R\u00f3s", "-t", "Svefn-g-englar", "-l",
           "\u00c1g\u00e6tis byrjun", "-d", "1999", "-N", "2", "-G", "Post-rock", "-o", "{out}",
           "{in}"}}},
        {{"Kamikaze.opus", "audio/x-opus+ogg", "opus",
          {"Kamikaze", "M\u00f8", "No Mythologies", {}, "Pop", 4, 2015}, 48000},
         {{"/usr/bin/opusenc", "--quiet", "--artist", "M\u00f8", "--title", "Kamikaze", "--album",
           "No Mythologies", "--date", "2015-10-01", "--tracknumber", "4", "--genre", "Pop",
           "{in}", "{out}"}}},
        {{"Speech.spx", "audio/x-speex+ogg", "speex",
          {"Re\u010d", "Dvo\u0159\u00e1k", {}, {}, {}, 0, 0}, 44100},
         {{"/usr/bin/speexenc", "--title", "Re\u010d", "--author", "Dvo\u0159\u00e1k", "{in}",
           "{out}"}}},
        {{"Spiegel.oga", "audio/x-flac+ogg", "oggflac",
          {"Spiegel im Spiegel", "Arvo P\u00e4rt", "Alina", {}, "Classical", 1, 1978}, 44100},
         {{"/usr/bin/flac", "-s", "-f", "--ogg", "-T", "ARTIST=Arvo P\u00e4rt", "-T",
           "TITLE=Spiegel im Spiegel", "-T", "ALBUM=Alina", "-T", "DATE=1978", "-T",
           "TRACKNUMBER=1", "-T", "GENRE=Classical", "-o", "{out}", "{in}"}}},
        {{"Pack.wv", "audio/x-wavpack", "wavpack",
          {"Wav Pack", "\u00dcnder", "WV", {}, "Jazz", 5, 2001}, 44100},
         {{"/usr/bin/wavpack", "-q", "-y", "-w", "Artist=\u00dcnder", "-w", "Title=Wav Pack", "-w",
           "Album=WV", "-w", "Year=2001", "-w", "Track=5/9", "-w", "Genre=Jazz", "{in}", "-o",
           "{out}"}}},
        {{"Pack.mpc", "audio/x-musepack", "musepack",
          {"Pack", "Mus\u00e9", "MPC", {}, "Rock", 6, 2003}, 44100},
         {{"/usr/bin/mpcenc", "--silent", "--overwrite", "--artist", "Mus\u00e9", "--title", "Pack",
           "--album", "MPC", "--year", "2003", "--track", "6", "--genre", "Rock", "{in}",
           "{out}"}}},
        {{"Aac.m4a", "audio/mp4", "aac",
          {"\u00c4ac", "\u00c4rtist", "M4A", "Hi", "Soul", 7, 2010}, 44100},
         ffmpeg(kAacOptions)},
        {{"Covered.m4a", "audio/mp4", "aaccover",
          {"\u00c4ac", "\u00c4rtist", "M4A", "Hi", "Soul", 7, 2010}, 44100},
         {ffmpeg(kAacOptions).front(), {kPython, "-c", kMp4CoverScript, "{out}"}}},
        {{"Misnamed AAC.mp3", "audio/mp4", "aac",
          {"\u00c4ac", "\u00c4rtist", "M4A", "Hi", "Soul", 7, 2010}, 44100},
         {}},
        {{"Place.m4a", "audio/mp4", "alac",
          {"Place to Be", "\u4e0a\u539f\u3072\u308d\u307f", "Brain", {}, "Jazz", 1, 2004}, 44100},
         ffmpeg({"-c:a", "alac", "-f", "ipod", "-metadata",
                 "artist=\u4e0a\u539f\u3072\u308d\u307f", "-metadata", "title=Place to Be",
                 "-metadata", "album=Brain", "-metadata", "date=2004", "-metadata", "track=1",
                 "-metadata", "genre=Jazz"})},
        {{"Windows.wma", "audio/x-ms-wma", "wma",
          {"W\u00efndows", "Wma Man", "WMA", {}, "Blues", 8, 2005}, 44100},
         ffmpeg({"-c:a", "wmav2", "-f", "asf", "-metadata", "artist=Wma Man", "-metadata",
                 "title=W\u00efndows", "-metadata", "album=WMA", "-metadata", "WM/Year=2005",
                 "-metadata", "track=8", "-metadata", "genre=Blues"})},
        {{"Info.wav", "audio/x-wav", "wavinfo",
          {"Info", "Riff \u00c4rt", "INFO", {}, "Folk", 9, 1990}, 44100},
         ffmpeg({"-f", "wav", "-metadata", "artist=Riff \u00c4rt", "-metadata", "title=Info",
                 "-metadata", "album=INFO", "-metadata", "date=1990", "-metadata", "track=9",
                 "-metadata", "genre=Folk"})},
        {{"Tagged.wav", "audio/x-wav", "wavid3",
          {"Tag in WAV", "\u00cdd\u00f3", "RIFF", {}, "Ambient", 11, 1992}, 44100},
         {{"/bin/cp", "{in}", "{out}"}, {kPython, "-c", kWavID3v2Script, "{out}"}}},
        {{"Monkey.ape", "audio/x-ape", "ape",
          {"Lossless \u00e1pe", "M\u00f6nkey", "APE", {}, "Trance", 12, 2006}, 44100, false},
         {},
         monkeysAudio},
        {{"Eye.aiff", "audio/x-aiff", "aiff",
          {"Eye", "Aiff \u00c4rt", "AIFF", {}, "Funk", 10, 1991}, 44100},
         ffmpeg({"-f", "aiff", "-write_id3v2", "1", "-metadata", "artist=Aiff \u00c4rt",
                 "-metadata", "title=Eye", "-metadata", "album=AIFF", "-metadata", "date=1991",
                 "-metadata", "track=10", "-metadata", "genre=Funk"})},
    };
    return kRecipes;
}

std::string cacheFolder()
{
    std::string folder = std::string(STAMPEL_TEST_ROOT) + "/formats";
    std::filesystem::create_directories(folder);
    return folder;
}

// `args` is a copy, so the placeholders are filled in here while the table keeps them for the next
// call. The first argument is the program.
void runOrAbort(command args, const std::string& in, const std::string& out)
{
    for (std::string& arg : args) {
        // Only an argument that is exactly "{in}" or "{out}" is replaced; one that merely contains
        // it is passed on as it stands.
        if (arg == "{in}")
            arg = in;
        else if (arg == "{out}")
            arg = out;
    }
    std::string program = args.front();
    args.erase(args.begin());
    ToolResult result = runTool(program, args);
    if (result.status != 0) {
        fprintf(stderr, "%s failed (%d): %s\n", program.c_str(), result.status, result.err.c_str());
        abort();
    }
}

const recipe& recipeNamed(const std::string& name)
{
    for (const recipe& row : recipes()) {
        // Rows that only borrow a recipe are passed over: "flac" finds "Bjork - Joga.flac" and not
        // "Misnamed FLAC.ogg". The reference stays valid, because the table is static.
        if (row.file.recipe == name && (!row.steps.empty() || row.build != nullptr))
            return row;
    }
    fprintf(stderr, "no recipe %s\n", name.c_str());
    abort();
}

// The tone every file is made of, kept beside them.
std::string tone()
{
    std::string path = cacheFolder() + "/tone.wav";
    if (std::filesystem::exists(path))
        return path;
    // The second ".wav" is needed because sox takes the output format from the extension.
    std::string scratch = path + "." + std::to_string(getpid()) + ".wav";
    // These arguments have no "{in}", so the input is left empty.
    runOrAbort({"/usr/bin/sox", "-R", "-n", "-r", "44100", "-c", "2", "-b", "16", "{out}",
                "synth", std::to_string(kFormatToneSeconds), "sine", "110-4400", "vol", "0.5"},
               "", scratch);
    std::filesystem::rename(scratch, path);
    return path;
}

// Makes `path` by the recipe's steps or builder into a scratch file
// beside it.
void make(const std::string& path, const recipe& row, const std::string& suffix)
{
    // A kept file is not compared with its row: after a change to a recipe, the old file has to be
    // deleted before the new one is made.
    if (std::filesystem::exists(path))
        return;
    std::string scratch = path + "." + std::to_string(getpid()) + suffix;
    // The one row with a builder has no steps, so the loop below does nothing for it and the tone
    // is not needed.
    if (row.build != nullptr)
        writeFile(scratch, row.build());
    // All steps get the same scratch file as "{out}", so a later step works on what the earlier
    // one left: for "wavid3", cp copies the tone and the script then tags that copy. Their order
    // in the row therefore matters.
    for (const command& step : row.steps)
        runOrAbort(step, tone(), scratch);
    // Reached only when each step has succeeded, since runOrAbort ends the program otherwise.
    std::filesystem::rename(scratch, path);
}

// Every encoder takes or needs the format's own extension on its output.
std::string extensionOf(const std::string& name)
{
    // The result keeps the dot: "Bjork - Joga.flac" gives ".flac". A name without a dot would make
    // substr throw, so each row that is made needs one.
    return name.substr(name.rfind('.'));
}

}  // namespace

// Lists the rows without making a file, the borrowed names included; formatAudio makes a file when
// it is asked for.
std::vector<FormatFile> taggedFormatFiles()
{
    std::vector<FormatFile> files;
    for (const recipe& row : recipes())
        files.push_back(row.file);
    return files;
}

std::string formatAudio(const std::string& name)
{
    const recipe& row = recipeNamed(name);
    // The extension comes from the row that makes the file: "aac" is kept as "aac.m4a", also when
    // it is asked for on behalf of "Misnamed AAC.mp3".
    std::string extension = extensionOf(row.file.name);
    std::string path = cacheFolder() + "/" + name + extension;
    make(path, row, extension);
    return path;
}

std::string flacWithPicture(size_t pictureBytes)
{
    std::string path = cacheFolder() + "/picture-" + std::to_string(pictureBytes) + ".flac";
    if (std::filesystem::exists(path))
        return path;
    std::string picture = path + "." + std::to_string(getpid()) + ".jpg";
    // The four bytes that begin a JPEG count towards the size, so `pictureBytes` must be at least
    // 4; below that the unsigned subtraction wraps. For 1000, 996 filler bytes follow.
    writeFile(picture, "\xFF\xD8\xFF\xE0" + std::string(pictureBytes - 4, 'p'));
    std::string scratch = path + "." + std::to_string(getpid()) + ".flac";
    // metaflac changes its file in place, so it gets a copy; the kept "flac" file is shared with
    // other tests.
    std::filesystem::copy_file(formatAudio("flac"), scratch);
    // The type, MIME type and dimensions are spelled out because the filler holds no real image
    // from which metaflac could read them. The picture's path is joined into the argument here, as
    // runOrAbort replaces whole arguments only.
    runOrAbort({"/usr/bin/metaflac", "--import-picture-from=3|image/jpeg|Cover|1x1x24|" + picture,
                "{out}"},
               "", scratch);
    std::filesystem::remove(picture);
    std::filesystem::rename(scratch, path);
    return path;
}

double ffprobeSeconds(const std::string& path)
{
    ToolResult result = runTool("/usr/bin/ffprobe", {"-v", "error", "-show_entries",
                                                     "format=duration", "-of", "csv=p=0", path});
    // With csv=p=0 ffprobe prints the bare number, which atof can read as it is. A failed run or
    // empty output gives -1.
    return result.status == 0 && !result.out.empty() ? atof(result.out.c_str()) : -1.0;
}
