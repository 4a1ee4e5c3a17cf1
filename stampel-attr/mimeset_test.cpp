// stampel-attr mimeset, run end to end over the project's stream test set,
// its files that are not audio and a file of each audio format and
// container, with what -v says, what a terminal shows and what is read.
#include <sys/socket.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sstream>

#include "platform/support/status.h"
#include "stampel-attr/tool_fixture.h"
#include "testing/container_builders.h"
#include "testing/encoded_audio.h"
#include "testing/folder_swap.h"
#include "testing/id3_builders.h"
#include "testing/mpeg_frames.h"
#include "testing/permission_bits.h"
#include "testing/raw_xattr.h"
#include "testing/run_tool.h"
#include "testing/strace_reads.h"
#include "testing/stream_test_set.h"
#include "testing/test_library.h"

namespace {

// Reads the type straight from the extended attribute, so that the checks do not rest on the
// tool's own way of reading it.
class MimesetCommand : public StampelAttrTest {
protected:
    std::string storedType(const std::string& name)
    {
        // The first four bytes of the raw value are not part of the type and are cut off. What
        // remains is the type with its terminating NUL, and a file without the attribute gives an
        // empty string.
        auto value = rawGetXattr(fDir.file(name), "user.haiku.BEOS:TYPE");
        return value ? value->substr(4) : "";
    }

    // The literal has 12 characters; the length 13 takes in its NUL, which is stored too. Without
    // the explicit length the string would stop at 12 bytes and match no stored type.
    static std::string audioType() { return std::string("audio/x-mpeg", 13); }

};

// Writes a file of `size` bytes, `head` at its start and `tail` at its
// end, sparse between them: large files that cost no disk.
void writeSparse(const std::string& path, const std::string& head, off_t size,
                 const std::string& tail)
{
    // The head goes in first, then the file grows to its full size, then the tail is written over
    // its last bytes. The growth must come before the tail, since the offset of the tail is
    // counted from the final size.
    writeFile(path, head);
    ASSERT_EQ(truncate(path.c_str(), size), 0) << path;
    int fd = open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0) << path;
    // The tail ends exactly at the end of the file: with a size of 1000 and a tail of 30 bytes it
    // starts at 970. An empty tail writes 0 bytes, which the check below accepts.
    ssize_t written = pwrite(fd, tail.data(), tail.size(), size - static_cast<off_t>(tail.size()));
    // Closed before the result is checked, because a failing ASSERT returns at once and would
    // leave the descriptor open.
    close(fd);
    ASSERT_EQ(written, static_cast<ssize_t>(tail.size())) << path;
}

}  // namespace

// The stream test set and hand-made frames are MPEG audio; the files that
// are no MPEG audio are no audio at all but for a WAV file; each format
// and container is typed by its content whatever its name says.
TEST_F(MimesetCommand, TypesEveryAudioFileByItsContentAndNoOtherFile)
{
    makeDirectories(fDir.file("music/audio"));
    makeDirectories(fDir.file("music/other"));
    makeDirectories(fDir.file("music/formats"));
    // Both lists are filled while the files are written and then drive the checks: a file in the
    // first must get the type beside it, one in the second must stay untyped for the reason beside
    // it.
    std::vector<std::pair<std::string, std::string>> audio;   // name, type
    for (const AccuracyCase& c : streamTestSet()) {
        std::string name = std::string("music/audio/") + c.name + ".mp3";
        writeFile(fDir.file(name), shapedFile(c).bytes);
        audio.emplace_back(name, "audio/x-mpeg");
    }
    // Hand-made frames: each layer, and a file of a few frames only.
    writeFile(fDir.file("music/audio/layer1.mp2"),
              mpegFrames({MpegVersion::Mpeg1, 1, 192, 44100, false}, 200));
    // The tag stands in front of the audio, so the first bytes of this file are not a frame, and
    // only 8 frames follow.
    writeFile(fDir.file("music/audio/tagged-short.mp3"),
              id3v2Tag(3, id3v2Frame(3, "TIT2", textBody("Short")), 0)
                  + mpegFrames(FrameSpec{}, 8));
    audio.emplace_back("music/audio/layer1.mp2", "audio/x-mpeg");
    audio.emplace_back("music/audio/tagged-short.mp3", "audio/x-mpeg");
    std::vector<std::pair<std::string, std::string>> other;   // name, reason
    for (const auto& [name, bytes] : nonAudioFiles(fDir.path(), STAMPEL_BINARY)) {
        // An entry without bytes would turn its case into a test of an empty file.
        ASSERT_FALSE(bytes.empty()) << name;
        writeFile(fDir.file("music/other/" + name), bytes);
        // This WAV file has an .mp3 name, so it also shows that the content outweighs the name.
        if (name == "wav.mp3")
            audio.emplace_back("music/other/" + name, "audio/x-wav");
        else
            other.emplace_back("music/other/" + name, "not a known audio format");
    }
    // Each of these files brings its own expectation: an empty type means that it is to be left
    // alone, with the given reason.
    for (const format_file& file : formatFiles()) {
        std::string name = "music/formats/" + file.name;
        writeFile(fDir.file(name), file.bytes);
        if (file.type.empty())
            other.emplace_back(name, file.reason);
        else
            audio.emplace_back(name, file.type);
    }

    ToolResult result = attr({"mimeset", "-r", "-v", "music"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    for (const auto& [name, type] : audio) {
        // One more than type.size() takes in the NUL that c_str() ends with, as in the stored
        // value: audio/x-wav has 11 characters and is compared as 12 bytes.
        EXPECT_EQ(storedType(name), std::string(type.c_str(), type.size() + 1)) << name;
        // A typed file is named by its bare path; one left alone has its path in quotes, followed
        // by the reason.
        EXPECT_NE(result.out.find(name + "\n"), std::string::npos) << name;
    }
    for (const auto& [name, reason] : other) {
        EXPECT_EQ(storedType(name), "") << name;
        EXPECT_NE(result.out.find("'" + name + "': " + reason + "\n"), std::string::npos)
            << name;
    }
    // One line for each file: as the lines looked for above are all there, an equal count leaves
    // no room for a second line about a file or one about a folder.
    EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'),
              static_cast<long>(audio.size() + other.size()));
}

// -f retypes a file whose stored type its content contradicts.
TEST_F(MimesetCommand, ForceRetypesByContent)
{
    // Name and stored type agree with each other here and both contradict the content, so only a
    // decision by content gives the types expected below.
    addFile("song.mp3", mp4File("M4A ", {"soun"}));
    addFile("song.ogg", flacStream());
    setStoredType(fDir.file("song.mp3"), "audio/x-mpeg");
    setStoredType(fDir.file("song.ogg"), "audio/x-vorbis+ogg");

    ToolResult result = attr({"mimeset", "-f", "-v", "song.mp3", "song.ogg"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "song.mp3\nsong.ogg\n");
    // The lengths count the NUL: 9 characters and 1 for audio/mp4, 10 and 1 for audio/flac.
    EXPECT_EQ(storedType("song.mp3"), std::string("audio/mp4", 10));
    EXPECT_EQ(storedType("song.ogg"), std::string("audio/flac", 11));
}

TEST_F(MimesetCommand, TypedFilesAreTaggedByStampelAfterwards)
{
    addFile("Band - Song.mp3", mpegFrames(FrameSpec{}, 40));
    ASSERT_EQ(attr({"mimeset", "Band - Song.mp3"}).status, 0);
    // stampel accepts the new type without an error, and the artist it stores is the part of the
    // file name before " - ".
    ToolResult tagged = stampel({"-m", "Band - Song.mp3"});
    EXPECT_EQ(tagged.err, "");
    EXPECT_EQ(attr({"get", "Audio:Artist", "Band - Song.mp3"}).out, "Band\n");
}

TEST_F(MimesetCommand, ExistingTypesStayUnlessForced)
{
    std::string audio = mpegFrames(FrameSpec{}, 40);
    // The content of this file would give audio/x-mpeg, yet the type it is given below is
    // audio/mpeg, so a change of either kind shows.
    addFile("typed.mp3", audio);
    addFile("typed-text.mp3", "just text");
    setStoredType(fDir.file("typed.mp3"), "audio/mpeg");
    setStoredType(fDir.file("typed-text.mp3"), "text/plain");

    // Without -f a stored type ends the matter before the content is looked at, which is why the
    // text file is "already typed" here and "not a known audio format" only with -f.
    ToolResult result = attr({"mimeset", "-v", "typed.mp3", "typed-text.mp3"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "'typed.mp3': already typed as audio/mpeg\n"
                          "'typed-text.mp3': already typed as text/plain\n");
    EXPECT_EQ(storedType("typed.mp3"), std::string("audio/mpeg", 11));

    result = attr({"mimeset", "-f", "-v", "typed.mp3", "typed-text.mp3"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "typed.mp3\n'typed-text.mp3': not a known audio format\n");
    EXPECT_EQ(storedType("typed.mp3"), audioType());
    // Force replaces a type only when the content gives a new one; a file that is no known audio
    // keeps what it had.
    EXPECT_EQ(storedType("typed-text.mp3"), std::string("text/plain", 11));
}

TEST_F(MimesetCommand, LinksAndFoldersWithoutRecursionAreLeftAlone)
{
    makeDirectories(fDir.file("outside"));
    makeDirectories(fDir.file("music"));
    // Both files hold audio, so it is the way they are reached that decides whether they are
    // typed, not their content.
    addFile("outside/song.mp3", mpegFrames(FrameSpec{}, 40));
    addFile("music/inside.mp3", mpegFrames(FrameSpec{}, 40));
    ASSERT_EQ(symlink("../outside/song.mp3", fDir.file("music/link.mp3").c_str()), 0);
    ASSERT_EQ(symlink("../outside", fDir.file("music/folder-link").c_str()), 0);

    // A folder without -r gets a message on the error output, but it does not count as a failure:
    // the status stays 0.
    ToolResult result = attr({"mimeset", "music"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "stampel-attr: 'music' is a directory (give -r to walk it)\n");
    EXPECT_EQ(storedType("music/inside.mp3"), "");

    // The link is met twice, once in the walk and once as a path of its own, so its line is
    // expected twice.
    result = attr({"mimeset", "-r", "-v", "music", "music/link.mp3"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(sortedLines(result.out),
              "'music/folder-link': not a regular file (a symbolic link)\n"
              "'music/link.mp3': not a regular file (a symbolic link)\n"
              "'music/link.mp3': not a regular file (a symbolic link)\n"
              "music/inside.mp3\n");
    // Following either link would have left a type on this file, which lies outside the walked
    // folder.
    EXPECT_EQ(storedType("outside/song.mp3"), "");
}

TEST_F(MimesetCommand, VerboseNamesEveryFileLeftAloneAndWhy)
{
    addFile("typed.mp3", mpegFrames(FrameSpec{}, 40));
    setStoredType(fDir.file("typed.mp3"), "audio/mpeg");
    addFile("fallback.mp3", mpegFrames(FrameSpec{}, 40));
    // A type kept under this other attribute counts as stored as well, so the file is skipped like
    // the one before.
    rawSetXattr(fDir.file("fallback.mp3"), "user.mime_type", "audio/mpeg");
    addFile("hostile.mp3", mpegFrames(FrameSpec{}, 40));
    // Sent raw, this sequence would clear a terminal. It must be printed as the visible characters
    // \x1b[2J.
    setStoredType(fDir.file("hostile.mp3"), "x/\x1b[2J");
    addFile("text\n.mp3", "just text");
    ASSERT_EQ(symlink("typed.mp3", fDir.file("link.mp3").c_str()), 0);
    // Opening a FIFO for reading normally waits for a writer, and there is none here, so its kind
    // has to be told without such an open.
    ASSERT_EQ(mkfifo(fDir.file("fifo.mp3").c_str(), 0600), 0);
    // Binding a Unix socket creates its file, which stays in the folder after the socket is
    // closed.
    int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string socketPath = fDir.file("socket.mp3");
    // The path array in the address is small and fixed in size, so a long temporary folder might
    // not fit. The strict comparison leaves room for the NUL that is copied along.
    ASSERT_LT(socketPath.size(), sizeof(address.sun_path)) << socketPath;
    memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    close(sock);

    // Each path with the exact line that -v prints. A newline in a file name is shown as \n, so
    // that one file still takes one line.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"typed.mp3", "'typed.mp3': already typed as audio/mpeg\n"},
        {"fallback.mp3", "'fallback.mp3': already typed as audio/mpeg\n"},
        {"hostile.mp3", "'hostile.mp3': already typed as x/\\x1b[2J\n"},
        {"text\n.mp3", "'text\\n.mp3': not a known audio format\n"},
        {"link.mp3", "'link.mp3': not a regular file (a symbolic link)\n"},
        {"fifo.mp3", "'fifo.mp3': not a regular file (a FIFO)\n"},
        {"socket.mp3", "'socket.mp3': not a regular file (a socket)\n"},
        {"/dev/null", "'/dev/null': not a regular file (a character device)\n"},
    };
    for (const auto& [path, line] : cases) {
        // The quiet run comes first and may do so because all these files are left alone: it
        // changes nothing that the verbose run then reports.
        ToolResult quiet = attr({"mimeset", path});
        EXPECT_EQ(quiet.status, 0) << path;
        EXPECT_EQ(quiet.out, "") << path;
        ToolResult verbose = attr({"mimeset", "-v", path});
        EXPECT_EQ(verbose.status, 0) << path;
        EXPECT_EQ(verbose.out, line);
        EXPECT_EQ(verbose.err, "") << path;
    }
    EXPECT_EQ(storedType("typed.mp3"), std::string("audio/mpeg", 11));
}

TEST_F(MimesetCommand, FailuresNameTheFileAndGiveStatusOne)
{
    std::string content = mpegFrames(FrameSpec{}, 40);
    std::string locked = addFile("locked.mp3", content);
    addFile("open.mp3", content);
    ASSERT_TRUE(makeUnchangeable(locked));

    // The two failing paths stand before the good one, which must still be typed: a failure sets
    // the status but does not end the run.
    ToolResult result = attr({"mimeset", "missing.mp3", "locked.mp3", "open.mp3"});
    EXPECT_EQ(result.status, 1);
    // The system's reason depends on the user: root is refused with EPERM, others with EACCES.
    // platform::strerror takes the error number negated.
    EXPECT_EQ(result.err,
              "stampel-attr: could not find 'missing.mp3': No such file or directory\n"
              "stampel-attr: could not set the type of 'locked.mp3': "
                  + std::string(platform::strerror(geteuid() == 0 ? -EPERM : -EACCES)) + "\n");
    EXPECT_EQ(storedType("open.mp3"), audioType());
    // A type that could not be set must not have cost the file any of its content.
    EXPECT_EQ(readFile(locked), content);
}

// A member of a walk that may not be opened is a failure with the system's
// reason, once, as a path given on the command line is: not a file "of an
// unknown kind", nor one line per index.
TEST_F(MimesetCommand, AMemberThatMayNotBeOpenedGetsOneLineWithTheReason)
{
    makeDirectories(fDir.file("music"));
    addFile("music/a.mp3", mpegFrames(FrameSpec{}, 40));
    std::string closed = addFile("music/closed.mp3", mpegFrames(FrameSpec{}, 40));
    // Mode 0 keeps the owner from opening the file but would not stop root, so the runs below are
    // started with holdToPermissionBits.
    ASSERT_EQ(chmod(closed.c_str(), 0), 0);
    ASSERT_EQ(stampel({"-i", "-F"}).err, "");
    const std::string reason = std::string(strerror(EACCES)) + "\n";
    const std::string opening = "stampel-attr: could not open 'music/closed.mp3': " + reason;
    // The names are read in their order; the first one is tried alone.
    const std::string reading =
        "stampel-attr: could not read attribute 'Audio:Album' of 'music/closed.mp3': " + reason;
    // The same file is met in a walk and given as a path, by two commands, and the message must
    // not differ between the two ways. Only the first case walks with mimeset, so the readable
    // file is named once, as newly typed.
    const struct {
        std::vector<std::string> args;
        std::string out;
        std::string err;
    } kCases[] = {
        {{"mimeset", "-r", "-v", "music"}, "music/a.mp3\n", opening},
        {{"mimeset", "-v", "music/closed.mp3"}, "", opening},
        {{"reindex", "-r", "music"}, "", reading},
        {{"reindex", "music/closed.mp3"}, "", reading},
    };
    for (const auto& test : kCases) {
        std::string label = test.args[0] + " " + test.args.back();
        ToolResult result = runTool(STAMPEL_ATTR_BINARY, test.args, fDir.path(),
                                    {{"XDG_DATA_HOME", fDir.file(".data")}},
                                    holdToPermissionBits);
        EXPECT_EQ(result.status, 1) << label;
        EXPECT_EQ(result.err, test.err) << label;
        EXPECT_EQ(result.out, test.out) << label;
    }
    chmod(closed.c_str(), 0644);
}

// On a terminal every line drawn is taken away again, before each message
// and at the end, so that no message shares a line with it.
TEST_F(MimesetCommand, RecursionShowsProgressOnlyOnATerminal)
{
    makeDirectories(fDir.file("music/sub"));
    addFile("music/a.mp3", mpegFrames(FrameSpec{}, 40));
    addFile("music/sub/b.mp3", mpegFrames(FrameSpec{}, 40));
    addFile("music/sub/c.txt", "text");
    std::string locked = addFile("music/locked.mp3", mpegFrames(FrameSpec{}, 40));
    // This file fails in the middle of the walk, which puts an error message among the drawings of
    // the progress line.
    ASSERT_TRUE(makeUnchangeable(locked));
    std::string lockedMessage = "stampel-attr: could not set the type of 'music/locked.mp3': "
                                + std::string(platform::strerror(geteuid() == 0 ? -EPERM : -EACCES))
                                + "\n";
    std::vector<std::pair<std::string, std::string>> environment = {
        {"XDG_DATA_HOME", fDir.file(".data")}};
    // With --jobs the main thread draws and erases the line.
    for (const char* jobs : {"8", "1"}) {
        // Force is needed because the second round meets the files that the first one typed;
        // without it they would be reported as already typed and the expected lines would differ.
        std::vector<std::string> args = {"mimeset", "--jobs", jobs, "-f", "-r", "-v", "missing",
                                         "music"};
        // Output and errors both go to the one terminal, so that messages of either kind meet the
        // progress line in a single stream.
        ToolResult both = runToolOnTerminal(STAMPEL_ATTR_BINARY, args, {1, 2}, fDir.path(),
                                            environment);
        EXPECT_EQ(both.status, 1);
        EXPECT_NE(both.terminal.find(" files seen, "), std::string::npos) << both.terminal;
        // Each drawn line ends in a clear-to-end and is followed by a return:
        // an erase or the next drawing; the terminal never ends on one.
        std::string lines;
        // Cuts the stream at each return and sorts the pieces into drawings and messages. For the
        // text "\r2 files seen, 1 typed\x1b[K\r\x1b[Kmusic/a.mp3\n" the pieces are an empty one, a
        // drawing and, once its leading clear is gone, the message "music/a.mp3\n".
        for (size_t at = 0; at < both.terminal.size();) {
            size_t next = both.terminal.find('\r', at);
            if (next == std::string::npos)
                next = both.terminal.size();
            std::string part = both.terminal.substr(at, next - at);
            // A clear right after a return is an erase; its three bytes go, so that they are not
            // taken for the end of a drawing. The first piece has no return before it and is left
            // as it is.
            if (at > 0 && part.starts_with("\x1b[K"))
                part.erase(0, 3);
            size_t drawnEnd = part.find("\x1b[K");
            if (drawnEnd != std::string::npos) {
                EXPECT_NE(part.find(" files seen, "), std::string::npos) << part;
                // The clear must be the last thing in the piece: text after it would be a message
                // on the same line as the drawing.
                EXPECT_EQ(drawnEnd + 3, part.size()) << part;
                // When no further return was found, next equals the size, which would mean that a
                // drawn line was left standing at the end.
                EXPECT_LT(next, both.terminal.size()) << both.terminal;
            } else {
                lines += part;
            }
            // Steps over the return. After the last piece this lies past the end, which stops the
            // loop.
            at = next + 1;
        }
        // What remains once the drawings are taken out must be the messages alone, whole and
        // without additions.
        EXPECT_EQ(sortedLines(lines),
                  sortedLines("stampel-attr: could not find 'missing': No such file or directory\n"
                              + lockedMessage + "music/a.mp3\nmusic/sub/b.mp3\n"
                              + "'music/sub/c.txt': not a known audio format\n"))
            << jobs;
    }

    // Run without force on the same tree: the files typed above are now skipped, while the locked
    // one still has no type and fails again.
    std::vector<std::string> args = {"mimeset", "-r", "-v", "missing", "music"};
    ToolResult outputOnly = runToolOnTerminal(STAMPEL_ATTR_BINARY, args, {1}, fDir.path(),
                                              environment);
    EXPECT_EQ(sortedLines(outputOnly.terminal),
              sortedLines("'music/a.mp3': already typed as audio/x-mpeg\n"
                          "'music/sub/b.mp3': already typed as audio/x-mpeg\n"
                          "'music/sub/c.txt': not a known audio format\n"));
    // Only the standard output is a terminal here. The progress line belongs to the error output,
    // so not even a return may show up.
    EXPECT_EQ(outputOnly.terminal.find('\r'), std::string::npos) << outputOnly.terminal;
    EXPECT_EQ(outputOnly.err,
              "stampel-attr: could not find 'missing': No such file or directory\n"
                  + lockedMessage);
}

// The folder goes back and forth between being itself and being a link
// to a folder of MPEG audio outside the tree, while the tree is typed.
TEST_F(MimesetCommand, AWalkNeverLeavesItsTree)
{
    makeDirectories(fDir.file("tree/folder"));
    makeDirectories(fDir.file("outside"));
    for (int i = 0; i < 20; i++) {
        // The same names and audio content go into all three folders, so a walk that followed the
        // swapped link would find files to type outside the tree.
        for (const char* folder : {"tree/folder/", "tree/", "outside/"})
            writeFile(fDir.file(folder + std::to_string(i) + ".mp3"), mpegFrames(FrameSpec{}, 20));
    }
    {
        // The block bounds the life of the swap, so it has ended before the types are checked.
        FolderSwap swap(fDir.file("tree/folder"), "../outside");
        // A single walk may miss the moment of a swap, so it is repeated, with force, as otherwise
        // files typed once would be skipped. The status is not checked because the folder changes
        // under the walk.
        for (int run = 0; run < 20; run++)
            attr({"mimeset", "-r", "-f", "tree"});
    }

    // The files in tree/folder are not checked, as it depends on timing whether a walk reaches
    // them. Those directly in the tree are never swapped and must be typed.
    for (int i = 0; i < 20; i++) {
        EXPECT_EQ(storedType("outside/" + std::to_string(i) + ".mp3"), "") << i;
        EXPECT_EQ(storedType("tree/" + std::to_string(i) + ".mp3"), audioType()) << i;
    }
}

// With --jobs, what mimeset prints, in which order, and the types it
// leaves are those of one job, over every kind of file the project has.
TEST_F(MimesetCommand, JobsPrintAndTypeWhatOneJobDoes)
{
    // Each job count gets a library of its own, so that neither run sees types that the other has
    // set.
    for (const char* copy : {"one", "eight"})
        makeTestLibrary(fDir.file(copy) + "/library", fDir.file("scratch"), false);
    // Each run starts inside its own copy, so that the relative paths in the output are the same
    // for both. The data folder lies beside the copy, not in it, and so stays out of the
    // comparison of attributes.
    auto run = [&](const char* copy, const char* jobs, const std::vector<std::string>& options) {
        std::vector<std::string> args = {"mimeset", "--jobs", jobs};
        args.insert(args.end(), options.begin(), options.end());
        // The two named files are also in the library, so with -r they are met twice. The missing
        // path gives every run a failure, hence the status 1 expected below.
        args.insert(args.end(), {"library", "missing", "library/kinds/Band A - One.mp3",
                                 "library/kinds/Band B - Two.mp3"});
        return runTool(STAMPEL_ATTR_BINARY, args, fDir.file(copy),
                       {{"XDG_DATA_HOME", fDir.file(std::string(copy) + "-data")}});
    };
    // The order counts, as each run starts from the types the one before left: first only the two
    // named files are reached, then the whole tree in silence, then it is named, and at last it is
    // typed anew.
    const std::vector<std::vector<std::string>> runs = {
        {"-v"}, {"-r"}, {"-r", "-v"}, {"-r", "-v", "-f"},
    };
    for (const std::vector<std::string>& options : runs) {
        ToolResult one = run("one", "1", options);
        ToolResult eight = run("eight", "8", options);
        std::string label = testing::PrintToString(options);
        EXPECT_EQ(one.status, 1) << label;
        EXPECT_EQ(eight.status, one.status) << label;
        // Compared unsorted: eight jobs must also keep the order of the lines.
        EXPECT_EQ(eight.out, one.out) << label;
        EXPECT_EQ(eight.err, one.err) << label;
        EXPECT_EQ(treeAttributes(fDir.file("eight")), treeAttributes(fDir.file("one"))) << label;
    }
    // Equal results would prove little if neither run had skipped or failed on a file inside the
    // library, so both kinds of message are looked for.
    ToolResult verbose = run("one", "1", {"-r", "-v", "-f"});
    EXPECT_NE(verbose.out.find("': not a known audio format\n"), std::string::npos);
    EXPECT_NE(verbose.err.find("could not set the type of 'library/locked/"), std::string::npos);
}

// A FLAC file's 100 MB picture, the media data in front of an MP4 file's
// movie and the data of an ASF file are never read: typing reads the
// headers alone.
TEST_F(MimesetCommand, TypingReadsOnlyTheHeaders)
{
    if (!canTrace())
        GTEST_SKIP() << "strace cannot trace processes here";
    const off_t kLarge = 100 << 20;
    // The limit holds for each file on its own, for all its reads together.
    const uint64_t kMostBytesRead = 4096;
    // The cuts of 24 bytes here and 72 below fit the layout that mp4File builds for these
    // arguments and must change with it.
    std::string moov = mp4File("isom", {"soun"}).substr(24);
    moov = moov.substr(0, moov.size() - 72);   // the movie box alone, no media data
    std::string ftyp = mp4Box("ftyp", "isom" + bigEndian32Bytes(0) + "isom");
    // In the MP4 file the 32-bit size 1 in front of "mdat" says that the real size follows the
    // name in 64 bits. That size is the whole file less the other two boxes, so the media data
    // ends exactly where the movie box at the tail begins.
    const struct {
        const char* name;
        std::string head;
        std::string tail;
        const char* type;
    } kFiles[] = {
        {"picture.flac", flacStream(441000, kLarge), "", "audio/flac"},
        {"movie-last.m4a",
         ftyp + bigEndian32Bytes(1) + "mdat"
             + bigEndian64Bytes(static_cast<uint64_t>(kLarge) - ftyp.size() - moov.size()),
         moov, "audio/mp4"},
        {"data.wma", asfFile({AsfStream::Audio}), "", "audio/x-ms-wma"},
    };
    std::vector<std::string> args = {"mimeset", "-v"};
    for (const auto& file : kFiles) {
        // The content between head and tail is a hole, so the sizes given in the headers hold true
        // without 100 MB being written.
        writeSparse(fDir.file(file.name), file.head, kLarge, file.tail);
        args.push_back(file.name);
    }
    std::string log = fDir.file("strace.log");
    ToolResult result = runTraced(log, STAMPEL_ATTR_BINARY, args, fDir.path(),
                                  {{"XDG_DATA_HOME", fDir.file(".data")}});
    ASSERT_EQ(result.status, 0) << result.err;
    std::string trace = readFile(log);
    for (const auto& file : kFiles) {
        EXPECT_EQ(storedType(file.name), std::string(file.type, strlen(file.type) + 1))
            << file.name;
        // Adds up what the reads of this file returned. A failed read has a negative result and
        // counts as 0, so that it cannot lower the sum.
        uint64_t bytesRead = 0;
        for (const FileRead& read : fileReads(fDir.file(file.name), trace))
            bytesRead += static_cast<uint64_t>(std::max(read.result, 0LL));
        // A trace in which no read of the file was found would pass the upper limit without
        // showing anything, so at least one byte must have been read.
        EXPECT_GT(bytesRead, 0u) << file.name;
        EXPECT_LE(bytesRead, kMostBytesRead) << file.name;
    }
}
