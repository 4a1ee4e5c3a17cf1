// The folder layout as the last source of --all-tags: which layouts count,
// which do not, and its place after the tags and the file-name rule.
#include "tags/folder_layout.h"

#include <string>

#include <gtest/gtest.h>

#include "tags/retrieve.h"
#include "testing/audio_record.h"
#include "testing/id3_builders.h"
#include "testing/mpeg_frames.h"
#include "testing/open_file.h"
#include "testing/temp_dir.h"

namespace {

// Runs the whole retrieval on small MPEG files written under a temporary folder and compares the
// record it yields with the expected one. Each row of the table gives a relative path, the tag
// bytes, the values and the source of the title; the fixture builds the file, reads it back and
// hands over both results. A second test reads the same kind of path without all tags and expects
// the plain file name as title.
struct LayoutCase {
    const char* path;  // below the root of the walk
    // Bytes written ahead of the MPEG frames; empty for an untagged file.
    std::string tag;
    // Fields a row does not name keep their defaults, so a row with only a title also checks that
    // no artist, album or track was stored.
    RecordValues values;
    const char* titleSource;
};

class FolderLayoutTest : public testing::Test {
protected:
    FolderLayoutTest()
        : fDir("layout")
    {
    }

    // The record of an untagged song (but for `tag`) at `path` below the
    // test folder, read with --all-tags unless `classic`.
    RecordValues retrieve(const std::string& path, const std::string& tag, bool classic = false,
                          std::string* titleSource = nullptr)
    {
        std::string file = fDir.file(path);
        // Cutting at the last slash leaves the folders, which must exist before the file can be
        // written into them.
        makeDirectories(file.substr(0, file.rfind('/')));
        BFile opened;
        EXPECT_TRUE(writeAndOpen(file, tag + mpegFrames(FrameSpec{}, 10), &opened));
        retrieval_options options;
        options.allTags = !classic;
        // Stream facts would add values that the rows do not list.
        options.useMediaKit = false;
        audio_attrs attrs;
        value_sources sources;
        // Without a slash, rfind gives npos and adding 1 wraps to 0, so "01 Paperhouse.mp3" is
        // taken whole.
        std::string name = path.substr(path.rfind('/') + 1);
        // The relative path is passed, not the one on disk, so the temporary folder's own name
        // cannot pass for an artist or album.
        retrieveFromFile(name.c_str(), "audio/x-mpeg", opened, attrs, options, path.c_str(),
                         &sources);
        if (titleSource != nullptr)
            *titleSource = sources.title;
        return valuesOf(attrs);
    }

    TempDir fDir;
};

}  // namespace

TEST_F(FolderLayoutTest, OnlyWholePlainLayoutsOfUntaggedFilesCount)
{
    const std::string titleTag = id3v2Tag(3, id3v2Frame(3, "TIT2", textBody("Tagged")));
    const std::string yearTag = id3v2Tag(3, id3v2Frame(3, "TYER", textBody("1999")));
    const char* kLayout = "folder layout (Artist/Album/NN Title)";
    // Rows sit on both sides of each limit: "104 Vitamin C" gives track 104, while the four digits
    // of "1234 Paperhouse" leave the whole stem as title. A tag with only a year still lets the
    // layout fill the rest, but a tagged title keeps out its artist, album and track too.
    const LayoutCase cases[] = {
        // Layouts that count.
        {"Can/Tago Mago/01 Paperhouse.mp3", "",
         {.title = "Paperhouse", .artist = "Can", .album = "Tago Mago", .track = 1}, kLayout},
        {"Can/Tago Mago/02 - Mushroom.mp3", "",
         {.title = "Mushroom", .artist = "Can", .album = "Tago Mago", .track = 2},
         "folder layout (Artist/Album/NN - Title)"},
        {"Can/Tago Mago/3. Oh Yeah.mp3", "",
         {.title = "Oh Yeah", .artist = "Can", .album = "Tago Mago", .track = 3},
         "folder layout (Artist/Album/NN. Title)"},
        {"Can - Ege Bamyasi/104 Vitamin C.mp3", "",
         {.title = "Vitamin C", .artist = "Can", .album = "Ege Bamyasi", .track = 104},
         "folder layout (Artist - Album/NN Title)"},
        {"Music/Can - Ege Bamyasi/05 Spoon.mp3", "",
         {.title = "Spoon", .artist = "Can", .album = "Ege Bamyasi", .track = 5},
         "folder layout (Artist - Album/NN Title)"},
        {"Krautrock/Can/Soon Over Babaluma/01 Dizzy Dizzy.mp3", "",
         {.title = "Dizzy Dizzy", .artist = "Can", .album = "Soon Over Babaluma", .track = 1},
         kLayout},
        {"Can/Tago Mago/01 Paperhouse.mp3", yearTag,
         {.title = "Paperhouse", .artist = "Can", .album = "Tago Mago", .track = 1, .year = 1999},
         kLayout},
        {"Bj\xC3\xB6rk/Post/01 Army of Me.mp3", "",
         {.title = "Army of Me", .artist = "Bj\xC3\xB6rk", .album = "Post", .track = 1}, kLayout},
        // Layouts that do not.
        {"Various Artists/Hits/01 Song.mp3", "", {.title = "01 Song"}, "file name (Title)"},
        {"various/Hits/01 Song.mp3", "", {.title = "01 Song"}, "file name (Title)"},
        {"Can/Singles/01 Song.mp3", "", {.title = "01 Song"}, "file name (Title)"},
        {"Tago Mago/01 Paperhouse.mp3", "", {.title = "01 Paperhouse"}, "file name (Title)"},
        {"01 Paperhouse.mp3", "", {.title = "01 Paperhouse"}, "file name (Title)"},
        {"./Tago Mago/01 Paperhouse.mp3", "", {.title = "01 Paperhouse"}, "file name (Title)"},
        {"Can/Tago Mago/Paperhouse.mp3", "", {.title = "Paperhouse"}, "file name (Title)"},
        {"Can/Tago Mago/1234 Paperhouse.mp3", "", {.title = "1234 Paperhouse"},
         "file name (Title)"},
        {"Can/Tago Mago/01 .mp3", "", {.title = "01 "}, "file name (Title)"},
        {"Unknown Artist - Album/01 Song.mp3", "", {.title = "01 Song"}, "file name (Title)"},
        {"Can/Tago Mago/01 Paperhouse.mp3", titleTag, {.title = "Tagged"}, "ID3v2.3 TIT2"},
        // The file-name rule wins where it applies; "01 - Title" is the
        // layout's, and the file-name rule's again where no layout holds.
        {"Can/Tago Mago/Holger - Halleluhwah.mp3", "",
         {.title = "Halleluhwah", .artist = "Holger"}, "file name (Artist - Title)"},
        {"Can/Tago Mago/01 Holger - Halleluhwah.mp3", "",
         {.title = "Halleluhwah", .artist = "01 Holger"}, "file name (Artist - Title)"},
        {"Tago Mago/01 - Halleluhwah.mp3", "", {.title = "Halleluhwah", .artist = "01"},
         "file name (Artist - Title)"},
    };
    for (const LayoutCase& test : cases) {
        std::string source;
        // Some rows share a path but not a tag, so each call writes its file anew.
        EXPECT_EQ(retrieve(test.path, test.tag, false, &source), test.values) << test.path;
        EXPECT_EQ(source, test.titleSource) << test.path;
    }
}

TEST_F(FolderLayoutTest, TheClassicRunKeepsTheFileNameRule)
{
    // The same path gives track 1 and "Paperhouse" with all tags; here the number stays in the
    // title.
    EXPECT_EQ(retrieve("Can/Tago Mago/01 Paperhouse.mp3", "", true),
              RecordValues{.title = "01 Paperhouse"});
}
