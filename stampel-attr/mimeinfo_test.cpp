// stampel-attr mimeinfo, run end to end after stampel -s has prepared
// the MIME database, and on a database that is not there.
#include <filesystem>

#include "stampel-attr/tool_fixture.h"

namespace {

using MimeinfoCommand = StampelAttrTest;

// The output is compared as a whole, so the order of the extensions and attributes counts as much
// as their values.
const char kRegisteredType[] =
    "audio/x-mpeg: installed\n"
    "short description: mp3 Sound File\n"
    "preferred application: application/x-vnd.Be.MediaPlayer\n"
    "extensions: mp3 MP3 mp2 MP2 Mp3 Mp2\n"
    "attributes:\n"
    "\tAudio:Artist\tArtist\tCSTR\tviewable\teditable\twidth 50\talignment 0\n"
    "\tAudio:Title\tTitle\tCSTR\tviewable\teditable\twidth 50\talignment 0\n"
    "\tAudio:Album\tAlbum\tCSTR\tviewable\teditable\twidth 50\talignment 0\n"
    "\tAudio:Track\tTrack\tLONG\tviewable\teditable\twidth 50\talignment 0\n"
    "\tAudio:Year\tYear\tLONG\tviewable\teditable\twidth 50\talignment 0\n"
    "\tAudio:Comment\tComment\tCSTR\tviewable\teditable\twidth 50\talignment 0\n"
    "\tAudio:Genre\tGenre\tCSTR\tviewable\teditable\twidth 50\talignment 0\n"
    "\tAudio:Rating\tRating\tLONG\tviewable\teditable\twidth 50\talignment 0\n"
    "\tAudio:Bitrate\tBitrate\tCSTR\tviewable\teditable\twidth 50\talignment 0\n"
    "\tAudio:Length\tLength\tCSTR\tviewable\teditable\twidth 50\talignment 0\n";

}  // namespace

TEST_F(MimeinfoCommand, MimeinfoShowsWhatRegistrationStored)
{
    // The type has to be registered first; an empty error output shows that it went through.
    ASSERT_EQ(stampel({"-s"}).err, "");
    ToolResult result = attr({"mimeinfo", "audio/x-mpeg"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, kRegisteredType);

    // MIME types compare without regard to case.
    EXPECT_EQ(attr({"mimeinfo", "Audio/X-MPEG"}).out, kRegisteredType);
}

TEST_F(MimeinfoCommand, MimeinfoOfAMissingTypeOrStoreCreatesNothing)
{
    // No stampel -s has run yet, so this takes the path where the database itself is missing.
    ToolResult result = attr({"mimeinfo", "audio/x-mpeg"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "audio/x-mpeg: not installed\n");
    // Has to be checked before the registration below, which creates the database.
    EXPECT_FALSE(std::filesystem::exists(fDir.file(".data/stampel/mime.sqlite")));

    stampel({"-s"});
    // The database now exists, so the same line and status come from the check for the single type
    // instead.
    result = attr({"mimeinfo", "audio/x-wav"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "audio/x-wav: not installed\n");

    // The argument check refuses this before the command runs, hence status 2 instead of 1 and no
    // "not installed" line.
    result = attr({"mimeinfo", "not a type"});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
}
