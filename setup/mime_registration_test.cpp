// Option -s run end to end: what the tool leaves in the MIME database,
// read back with SQLite itself.
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>

#include "platform/mime/mime_type.h"
#include "platform/support/audio_types.h"
#include "testing/data_home.h"
#include "testing/mpeg_frames.h"
#include "testing/raw_xattr.h"
#include "testing/run_tool.h"
#include "testing/sqlite_rows.h"
#include "testing/temp_dir.h"

namespace {

using rows = std::vector<sqlite_row>;

// Rows in stored order, since extensions() sorts by position. Case matters: each spelling is an
// entry of its own, and an extension the type lacks is expected after those it has, in this order.
const rows kSixExtensions = {{"mp3"}, {"MP3"}, {"mp2"}, {"MP2"}, {"Mp3"}, {"Mp2"}};

// name, public name, type (CSTR 1129534546, LONG 1280265799), viewable,
// editable, width, alignment.
const rows kDescriptions = {
    {"Audio:Artist", "Artist", "1129534546", "1", "1", "50", "0"},
    {"Audio:Title", "Title", "1129534546", "1", "1", "50", "0"},
    {"Audio:Album", "Album", "1129534546", "1", "1", "50", "0"},
    {"Audio:Track", "Track", "1280265799", "1", "1", "50", "0"},
    {"Audio:Year", "Year", "1280265799", "1", "1", "50", "0"},
    {"Audio:Comment", "Comment", "1129534546", "1", "1", "50", "0"},
    {"Audio:Genre", "Genre", "1129534546", "1", "1", "50", "0"},
    {"Audio:Rating", "Rating", "1280265799", "1", "1", "50", "0"},
    {"Audio:Bitrate", "Bitrate", "1129534546", "1", "1", "50", "0"},
    {"Audio:Length", "Length", "1129534546", "1", "1", "50", "0"},
};

// Kept out of kDescriptions because it is expected only of a run with -F; the tests insert it
// where it belongs.
const sqlite_row kFramerateDescription =
    {"Audio:Framerate", "Framerate", "1129534546", "1", "1", "50", "0"};

const rows kOwnTexts = {{"mp3 Sound File", "application/x-vnd.Be.MediaPlayer", "0"}};

// googletest builds a new fixture for each test, so runs within one test share a database under
// fDir and separate tests do not. The tool works on it as a process of its own, and the helpers
// then read the tables directly with SQL, without going through BMimeType.
class MimeRegistrationTest : public testing::Test {
protected:
    MimeRegistrationTest()
        : fDir("mime-registration")
    {
    }

    // An empty `home` stands for the fixture's own data folder, the one database() looks in; a
    // test passes another to make the run use that instead.
    ToolResult stampel(const std::vector<std::string>& args, const std::string& home = "")
    {
        return runTool(STAMPEL_BINARY, args, fDir.path(),
                       {{"XDG_DATA_HOME", home.empty() ? dataHome() : home}});
    }

    std::string dataHome() const { return fDir.file("data"); }
    std::string database() const { return fDir.file("data/stampel/mime.sqlite"); }

    rows extensions()
    {
        return sqliteRows(database(), "SELECT extension FROM extensions"
                                      " WHERE type = 'audio/x-mpeg' ORDER BY position");
    }

    // `type` goes into the SQL text as it stands, so it must not contain a single quote.
    rows descriptions(const std::string& type = "audio/x-mpeg")
    {
        return sqliteRows(database(), "SELECT name, public_name, attr_type, viewable, editable,"
                                      " width, alignment FROM attr_infos"
                                      " WHERE type = '" + type + "' ORDER BY position");
    }

    rows installedTypes()
    {
        return sqliteRows(database(), "SELECT type FROM types ORDER BY type");
    }

    // Gives no row at all when the type is not installed, so a comparison with kOwnTexts also
    // checks the installation.
    rows texts()
    {
        return sqliteRows(database(), "SELECT short_description, preferred_app, preferred_verb"
                                      " FROM types WHERE type = 'audio/x-mpeg'");
    }

    // Installs the type as a user or another program might have, with
    // `extensions`, its own description and its own application.
    void preinstall(const std::vector<std::string>& extensions)
    {
        // The BMimeType calls below run in the test's own process, not in the tool, so the data
        // home has to be set here before the first of them.
        DataHomeGuard home(dataHome());
        BMimeType mime("audio/x-mpeg");
        // A failed ASSERT leaves just this helper; the calling test carries on.
        ASSERT_EQ(mime.Install(), B_OK);
        BMessage message;
        for (const std::string& extension : extensions)
            message.AddString("extensions", extension.c_str());
        mime.SetFileExtensions(&message);
        mime.SetShortDescription("Own description");
        mime.SetPreferredApp("application/x-own-player");
    }

    // Returns the full path for reading attributes back, while the command line can use the bare
    // `name`.
    std::string addSong(const std::string& name)
    {
        std::string path = fDir.file(name);
        writeFile(path, mpegFrames(FrameSpec{}, 20));
        setStoredType(path);
        return path;
    }

    TempDir fDir;
};

}  // namespace

TEST_F(MimeRegistrationTest, AFreshDatabaseGetsTheWholeType)
{
    ToolResult result = stampel({"-s"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(texts(), kOwnTexts);
    EXPECT_EQ(extensions(), kSixExtensions);
    EXPECT_EQ(descriptions(), kDescriptions);
}

TEST_F(MimeRegistrationTest, FrameRateAddsItsDescriptionBeforeTheBitrate)
{
    // -F after -s: all letters are read before the registration runs.
    ASSERT_EQ(stampel({"-s", "-F"}).err, "");
    rows expected = kDescriptions;
    // Index 8 is Audio:Bitrate (Artist is 0, Rating 7), so the new row lands between Rating and
    // Bitrate and the list grows from 10 to 11.
    expected.insert(expected.begin() + 8, kFramerateDescription);
    EXPECT_EQ(descriptions(), expected);
}

TEST_F(MimeRegistrationTest, AnInstalledTypeKeepsItsTextsAndGainsOnlyMissingExtensions)
{
    struct extension_case {
        std::vector<std::string> before;
        rows after;
    };
    // In the third case "mP3" is not one of the six, so it stays and does not count as "mp3". Of
    // the six, "Mp2" and "mp3" are there already; the other four follow in the order of
    // kSixExtensions, which makes seven. The last case has a type without extensions: it gains all
    // six yet keeps its own texts, so those depend on who installed the type, not on what it
    // lacks.
    const extension_case cases[] = {
        {{"mp3", "MP3"}, kSixExtensions},
        {{"mpga", "mp3"}, {{"mpga"}, {"mp3"}, {"MP3"}, {"mp2"}, {"MP2"}, {"Mp3"}, {"Mp2"}}},
        {{"Mp2", "mP3", "mp3"}, {{"Mp2"}, {"mP3"}, {"mp3"}, {"MP3"}, {"mp2"}, {"MP2"}, {"Mp3"}}},
        {{}, kSixExtensions},
    };
    for (const extension_case& c : cases) {
        // Without this, the extensions left by the case before would still be in the database. On
        // the first pass there is nothing to remove, which is no error.
        std::filesystem::remove_all(dataHome());
        preinstall(c.before);
        ToolResult result = stampel({"-s"});
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(extensions(), c.after) << c.before.size();
        EXPECT_EQ(texts(), (rows{{"Own description", "application/x-own-player", "0"}}));
        EXPECT_EQ(descriptions(), kDescriptions);
    }
}

TEST_F(MimeRegistrationTest, ASecondRunStoresOnlyTheDescriptionsAgain)
{
    // Run with -F so that eleven descriptions are stored; the run without it below must bring them
    // back to ten, which shows that the list is replaced and not merged.
    ASSERT_EQ(stampel({"-sF"}).err, "");
    {
        // The inner block ends the guard before the tool runs again.
        DataHomeGuard home(dataHome());
        BMimeType("audio/x-mpeg").SetShortDescription("Changed by the user");
    }
    ToolResult result = stampel({"-s"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(extensions(), kSixExtensions);
    // The changed description survives beside the application the first run stored, as the second
    // run finds the type installed.
    EXPECT_EQ(texts(), (rows{{"Changed by the user", "application/x-vnd.Be.MediaPlayer", "0"}}));
    EXPECT_EQ(descriptions(), kDescriptions);
}

TEST_F(MimeRegistrationTest, ADatabaseThatCannotBeMadeIsReportedAndTheRunGoesOn)
{
    for (const broken_data_home& home : makeBrokenDataHomes(fDir)) {
        // A song for each home, named by its label, so that an attribute found later can't come
        // from an earlier pass.
        std::string song = addSong(home.label + ".mp3");
        ToolResult result = stampel({"-s", "-m", home.label + ".mp3"}, home.folder);
        EXPECT_EQ(result.status, 0) << home.label;
        std::string indexLine = "could not update the attribute index: " + home.reason + "\n";
        // The index line is expected only where the home holds damaged stores; elsewhere the MIME
        // message must be the whole of standard error.
        EXPECT_EQ(result.err, "could not init mime type.\n"
                                  + (home.holdsDamagedStores ? indexLine : "")) << home.label;
        // The attribute shows that tagging went on after the registration failed.
        EXPECT_TRUE(rawGetXattr(song, "user.haiku.Audio:Year").has_value()) << home.label;
    }
    // The damaged database must keep its bytes: it is neither repaired nor replaced by a new one.
    EXPECT_EQ(readFile(fDir.file("damaged/stampel/mime.sqlite")), std::string(8192, '\x5a'));
}

TEST_F(MimeRegistrationTest, AUsageErrorRegistersNothing)
{
    // The valid s comes before the wrong letter, so this would fail if options took effect as they
    // were read.
    ToolResult result = stampel({"-sx"});
    EXPECT_EQ(result.status, 1);
    struct stat info;
    // Not even the data folder may have been made.
    EXPECT_NE(stat(dataHome().c_str(), &info), 0);
}

TEST_F(MimeRegistrationTest, AllTagsRegistersEveryTypeItReadsWithTheSameDescriptions)
{
    // The first run shows that the other types need --all-tags; the second then extends the same
    // database, where audio/x-mpeg is already installed.
    ASSERT_EQ(stampel({"-s"}).err, "");
    EXPECT_EQ(installedTypes(), (rows{{"audio/x-mpeg"}}));

    ToolResult result = stampel({"-s", "--all-tags", "-F"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    rows expected = kDescriptions;
    expected.insert(expected.begin() + 8, kFramerateDescription);
    rows types = {{"audio/x-mpeg"}};
    for (const char* type : kOtherAudioTypes) {
        EXPECT_EQ(descriptions(type), expected) << type;
        types.push_back({type});
    }
    // installedTypes() returns its rows sorted, while the loop adds them in the order of
    // kOtherAudioTypes.
    std::sort(types.begin(), types.end());
    EXPECT_EQ(installedTypes(), types);
    EXPECT_EQ(descriptions(), expected);
    EXPECT_EQ(extensions(), kSixExtensions);
    EXPECT_EQ(texts(), kOwnTexts);
    // The other types get descriptions but no extensions.
    EXPECT_EQ(sqliteRows(database(), "SELECT COUNT(*) FROM extensions WHERE type != 'audio/x-mpeg'"),
              (rows{{"0"}}));
}
