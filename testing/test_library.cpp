// The test library: each part from the builders and sets the other tests
// use, written into one folder per part.
#include "testing/test_library.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <utility>

#include "testing/container_builders.h"
#include "testing/hostile_containers.h"
#include "testing/format_library.h"
#include "testing/hostile_tags.h"
#include "testing/id3_builders.h"
#include "testing/mpeg_frames.h"
#include "testing/raw_xattr.h"
#include "testing/stream_test_set.h"
#include "testing/temp_dir.h"

namespace {

using named_files = std::vector<std::pair<std::string, std::string>>;

// Fixes the frame version at 3, which must match the version given to id3v2Tag: frame headers have
// 10 bytes in ID3v2.3 and 6 in ID3v2.2, so a reader would lose its place in a mixed tag.
std::string frame3(const std::string& id, const std::string& text)
{
    return id3v2Frame(3, id, textBody(text));
}

// The same for version 2, whose frame names have three characters instead of four.
std::string frame2(const std::string& id, const std::string& text)
{
    return id3v2Frame(2, id, textBody(text));
}

// Tags of every kind, with frames that -v traces, tags the classic reader
// refuses (reported on standard error) and tags only --all-tags reads.
named_files taggedFiles()
{
    // All the files share these 20 frames, so they differ only in tags and names. writeOtherKinds
    // links to v23.mp3 by name; renaming it here leaves that link dangling. Track 200 in v11.mp3
    // is above 127, so reading the byte as signed would show.
    std::string audio = mpegFrames(FrameSpec{}, 20);
    return {
        {"v23.mp3", id3v2Tag(3, frame3("TPE1", "Band") + frame3("TIT2", "Caf\xE9")
                                    + frame3("TALB", "Album") + frame3("TYER", "1999")
                                    + frame3("TRCK", "07/12") + frame3("TCON", "(17)Rock")
                                    + frame3("COMM", "engNo") + frame3("TENC", "LAME")
                                    + frame3("WXXX", "http://example.org")
                                    + frame3("TXXX", "extra"),
                             100)
                        + audio},
        {"v22.mp3", id3v2Tag(2, frame2("TP1", "Band") + frame2("TT2", "Song")
                                    + frame2("TCO", "(17)(18)Eurodisco") + frame2("TEN", "Enc"))
                        + audio},
        {"v11.mp3", audio + id3v1Trailer({.title = "Song", .artist = "Band  ", .album = "Album",
                                          .year = "1984", .comment = "Comment", .track = 200,
                                          .genre = 84})},
        {"Name - Title.mp3", audio + id3v1Trailer({.artist = "Band", .genre = 255, .fill = ' '})},
        {"Second_Band_-_Another_Song.MP3", audio},
        {"the band - a song of words.mp3",
         id3v2Tag(3, frame3("TALB", "an album of words")) + audio},
        {"refused.mp3", id3v2Tag(4, id3v2Frame(4, "TIT2", textBody({"V2"}, TextEncoding::Utf8)))
                            + audio + id3v1Trailer({.title = "V1 Title", .genre = 0})},
        {"aborted.mp3",
         id3v2Tag(2, frame2("TT2", "Song") + frame2("TXX", std::string(2000, 'x'))) + audio},
        {"large.mp3", id3v2Tag(3, frame3("TIT2", "Large") + frame3("TXXX", std::string(9000, 'x')))
                          + audio},
        {"covered.mp3", id3v2Tag(4, id3v2Frame(4, "TIT2", textBody({"Covered"}, TextEncoding::Utf8))
                                        + id3v2Frame(4, "APIC", pictureBody(20000)))
                            + audio + id3v1Trailer({.title = "Trailer", .genre = 17})},
    };
}

// The stream test set, and the files that are not audio but for the two
// programs, which are large.
named_files streamFiles(const std::string& scratch)
{
    named_files files;
    for (const AccuracyCase& c : streamTestSet())
        files.emplace_back(std::string(c.name) + ".mp3", shapedFile(c).bytes);
    // /bin/true serves as the program, so tool.mp3, gzip.mp3 and xz.mp3 hold it plain and
    // compressed. Only tests.mp3, the running test binary, is dropped.
    for (auto& [name, bytes] : nonAudioFiles(scratch, "/bin/true")) {
        if (name != "tests.mp3")
            files.emplace_back(name, std::move(bytes));
    }
    return files;
}

// Every byte but NUL and '/' in some name, 32 bytes a name; the names
// give artist and title.
named_files everyByteNames()
{
    std::string bytes;
    // The counter is an int because a char could not reach 256 to end the loop.
    for (int value = 1; value < 256; value++) {
        if (value != '/')
            bytes += static_cast<char>(value);
    }
    named_files files;
    std::string audio = mpegFrames(FrameSpec{}, 8);
    // The 254 bytes make 8 names: seven of 32 bytes and a last one of 30, where substr stops at
    // the end. The names have no .mp3 ending, and those with bytes from 128 up are not valid
    // UTF-8.
    for (size_t start = 0; start < bytes.size(); start += 32)
        files.emplace_back(bytes.substr(start, 32), audio);
    return files;
}

// Makes only `folder` itself, so names must not contain '/'. A repeated name replaces the earlier
// file. The type is set last, because the file has to exist first.
void writeFiles(const std::string& folder, const named_files& files, bool typed)
{
    makeDirectories(folder);
    for (const auto& [name, content] : files) {
        std::string path = folder + "/" + name;
        writeFile(path, content);
        if (typed)
            setStoredType(path);
    }
}

// Links, a FIFO, a folder with the type, a file without it, and one file
// under two names.
void writeOtherKinds(const std::string& folder, bool typed)
{
    std::string audio = mpegFrames(FrameSpec{}, 20);
    writeFiles(folder, {{"Band A - One.mp3", audio}}, typed);
    // A hard link made after typing: both names lead to one inode, so the second has the stored
    // type too, and attributes written through either name show under both.
    link((folder + "/Band A - One.mp3").c_str(), (folder + "/Band B - Two.mp3").c_str());
    // The target is relative to the link's own folder, so each of two trees made alike points into
    // its own tags folder.
    symlink("../tags/v23.mp3", (folder + "/link.mp3").c_str());
    symlink("../tags", (folder + "/folder-link").c_str());
    // Opening a FIFO for reading blocks until a writer comes, so a tool that opens it without
    // checking its kind would hang.
    mkfifo((folder + "/pipe.mp3").c_str(), 0644);
    makeDirectories(folder + "/typed-folder");
    if (typed)
        setStoredType(folder + "/typed-folder");
    writeFile(folder + "/untyped.mp3", audio);
}

// Files of two names each, which give different artists and titles: the
// first name handled gives the attributes, the second finds them (or, with
// -f, replaces them), as long as the two are handled in turn.
void writeNamesOfOneFile(const std::string& folder, bool typed)
{
    named_files files;
    std::string audio = mpegFrames(FrameSpec{}, 8);
    for (int i = 0; i < 16; i++)
        files.emplace_back("Band " + std::to_string(i) + " - One.mp3", audio);
    writeFiles(folder, files, typed);
    // Links come after writeFiles, since the first names must exist. The 16 files end up with 32
    // names: file 3 is both "Band 3 - One.mp3" and "Other 3 - Two.mp3".
    for (int i = 0; i < 16; i++) {
        link((folder + "/" + files[static_cast<size_t>(i)].first).c_str(),
             (folder + "/Other " + std::to_string(i) + " - Two.mp3").c_str());
    }
}

// Untagged songs where rippers put them, which --all-tags reads by their
// folders, beside layouts that do not count (a collection's folder).
void writeFolderLayouts(const std::string& folder, bool typed)
{
    std::string audio = mpegFrames(FrameSpec{}, 8);
    for (const char* path : {"Can/Tago Mago/01 Paperhouse.mp3", "Can/Tago Mago/02 - Mushroom.mp3",
                             "Can - Ege Bamyasi/3. Spoon.mp3", "Various Artists/Hits/01 Song.mp3",
                             "Singles/04 Single.mp3"}) {
        std::string file = folder + "/" + path;
        // writeFiles makes one folder only, so the nested ones are made here from the path up to
        // its last slash: "Can/Tago Mago" for the first song.
        makeDirectories(file.substr(0, file.rfind('/')));
        writeFile(file, audio);
        if (typed)
            setStoredType(file);
    }
}

// A file of each audio format and container that mimeset types by content.
named_files audioFormatFiles()
{
    named_files files;
    // makeTestLibrary hands these to writeFiles, so when typed they carry the same stored type as
    // the MPEG files, whatever their content.
    for (format_file& file : formatFiles())
        files.emplace_back(std::move(file.name), std::move(file.bytes));
    return files;
}

}  // namespace

named_files hostileFiles()
{
    named_files files = damagedTagFiles();
    for (auto& file : overloadingTagFiles())
        files.push_back(std::move(file));
    std::string audio = mpegFrames(FrameSpec{}, 4);
    // One counter runs through all the kinds of seed, so no number comes twice: after five
    // "taglib" files, 0 to 4, the first "id3v2" file is number 5.
    int index = 0;
    auto add = [&](const char* kind, const std::string& content) {
        files.emplace_back(std::string(kind) + " " + std::to_string(index++) + ".mp3", content);
    };
    for (const std::string& seed : allTagsSeeds())
        add("taglib", seed);
    // ID3v2 tags stand before the frames and ID3v1 tags behind them, where their readers look. The
    // seeds above go in without added frames.
    for (const std::string& seed : id3v2Seeds())
        add("id3v2", seed + audio);
    for (const std::string& seed : id3v1Seeds())
        add("id3v1", audio + seed);
    for (auto& [name, bytes] : hostileContainerFiles())
        files.emplace_back("container " + name, std::move(bytes));
    return files;
}

// Gives each part its own subfolder, so equal file names in different parts do not collide.
void makeTestLibrary(const std::string& root, const std::string& scratch, bool typed)
{
    writeFiles(root + "/tags", taggedFiles(), typed);
    writeFiles(root + "/stream", streamFiles(scratch), typed);
    writeFiles(root + "/hostile", hostileFiles(), typed);
    writeFiles(root + "/names", everyByteNames(), typed);
    writeFiles(root + "/formats", audioFormatFiles(), typed);
    std::string audio = mpegFrames(FrameSpec{}, 20);
    writeFiles(root + "/locked", {{"Band - Locked.mp3", audio}, {"Band - Also.mp3", audio}},
               typed);
    // Locking comes after writing and typing, as neither would work on a file that may no longer
    // change. When the tree lies in a TempDir, its destructor clears immutable flags.
    for (const char* name : {"Band - Locked.mp3", "Band - Also.mp3"})
        makeUnchangeable(root + "/locked/" + name);
    writeOtherKinds(root + "/kinds", typed);
    writeNamesOfOneFile(root + "/links", typed);
    writeFormatFiles(root + "/tagged-formats", typed);
    writeFolderLayouts(root + "/layouts", typed);
}

std::map<std::string, std::string> treeAttributes(const std::string& root)
{
    std::map<std::string, std::string> attributes;
    // By default the iterator lists links to folders without entering them, so tags is not walked
    // again through kinds/folder-link.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        std::string path = entry.path().string();
        // Assumes that `root` has no trailing slash: with root "/t/a", the path
        // "/t/a/kinds/pipe.mp3" becomes "kinds/pipe.mp3".
        std::string relative = path.substr(root.size() + 1);
        for (const std::string& name : rawListXattrs(path))
            attributes[relative + "\t" + name] = rawGetXattr(path, name).value_or("");
    }
    return attributes;
}

std::vector<sqlite_row> indexRowsBelow(const std::string& store, const std::string& root)
{
    char canonical[PATH_MAX];
    // If `root` cannot be resolved, it is used as given. The closing slash keeps "/t/a" from
    // matching "/t/ab/x.mp3".
    std::string prefix = realpath(root.c_str(), canonical) != nullptr
        ? std::string(canonical) + "/" : root + "/";
    // Inode numbers repeat between volumes, so the join to files compares the volume as well.
    // Entries without a matching index or file drop out.
    std::vector<sqlite_row> rows = sqliteRows(store,
        "SELECT files.path, indices.name, entries.value FROM entries"
        " JOIN indices ON indices.id = entries.index_id"
        " JOIN files ON files.volume = indices.volume AND files.inode = entries.inode");
    for (sqlite_row& row : rows) {
        // Rows of files outside `root` are not dropped; they keep their full path.
        if (row[0].starts_with(prefix))
            row[0] = row[0].substr(prefix.size());
    }
    // The query sets no order, and sorting after the prefix is cut lets the rows of two trees with
    // different roots be compared directly.
    std::sort(rows.begin(), rows.end());
    return rows;
}
