// The attribute writer: the length text, and the bytes of each attribute
// on disk under the overwrite rule and its failures.
#include "attributes/attribute_writer.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include <gtest/gtest.h>

#include "testing/raw_xattr.h"
#include "testing/temp_dir.h"

namespace {

// Checks the writer from two sides. The length tests compare formatted text directly, while the
// fixture's tests run writeAudioAttributes on a small file in a temporary folder and read the
// stored bytes back through the raw attribute helpers. A test sets fOptions and fills a record
// before it calls write, then looks at the file's attributes or the captured error output.
std::string lengthText(int64_t length, bool leadingZero)
{
    char buffer[32];
    formatLength(length, leadingZero, buffer, sizeof(buffer));
    return buffer;
}

class WriterTest : public testing::Test {
protected:
    WriterTest()
        : fDir("writer")
    {
        writeFile(path(), "audio");
    }

    std::string path() const { return fDir.file("Band - Song.mp3"); }

    // Drops the returned outcome, so tests see only the file and standard error. Each call opens
    // the entry anew, so a second write meets what the first one stored.
    void write(const audio_attrs& attrs)
    {
        BEntry entry(path().c_str());
        writeAudioAttributes(&entry, "Band - Song.mp3", &attrs, fOptions);
    }

    std::optional<std::string> attribute(const std::string& name)
    {
        return rawGetXattr(path(), "user.haiku." + name);
    }

    std::vector<std::string> audioAttributes()
    {
        std::vector<std::string> names;
        // Other attributes on the file are passed over. The cut of 11 characters removes
        // "user.haiku." and leaves "Audio:" in the name; sorting then makes the result independent
        // of the listing order.
        for (const std::string& name : rawListXattrs(path())) {
            if (name.starts_with("user.haiku.Audio:"))
                names.push_back(name.substr(11));
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    write_options fOptions;
    TempDir fDir;
};

}  // namespace

TEST(LengthText, RoundsToTheSecondAndCarriesIntoMinutes)
{
    // 59499999 plus the half second gives 59 whole seconds, but 59500000 gives 60, which must
    // become 1:00 and never 0:60. 599999999 carries the same way from 9 minutes to 10:00.
    struct Case {
        int64_t length;
        const char* blank;
        const char* zero;
    } cases[] = {
        {1, " 0:00", "00:00"},
        {59499999, " 0:59", "00:59"},
        {59500000, " 1:00", "01:00"},
        {205400000, " 3:25", "03:25"},
        {599999999, "10:00", "10:00"},
        {7500000000, "125:00", "125:00"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(lengthText(c.length, false), c.blank) << c.length;
        EXPECT_EQ(lengthText(c.length, true), c.zero) << c.length;
    }
}

// A hostile stream can give any length: negative ones, and minutes past
// the 32-bit range, which are cut to it, come out as printf prints them.
TEST(LengthText, AnyLengthIsPrintedAsPrintfWouldAndCutToTheBuffer)
{
    // Division truncates toward zero, so -3000000 plus 500000 is -2500000 and shows -2 seconds.
    // INT64_MIN is -153722867280 minutes, which wraps to 895955376 in 32 bits, with -54 seconds
    // left over.
    struct Case {
        int64_t length;
        const char* blank;
        const char* zero;
    } cases[] = {
        {-1, " 0:00", "00:00"},
        {-3000000, " 0:-2", "00:-2"},
        {-59500000, " 0:-59", "00:-59"},
        {-61000000, "-1:00", "-1:00"},
        {-600000000, "-10:00", "-10:00"},
        {INT64_MIN, "895955376:-54", "895955376:-54"},
        {int64_t{60000000} * INT32_MAX, "2147483647:00", "2147483647:00"},
        {int64_t{60000000} * (int64_t{INT32_MAX} + 1), "-2147483648:00", "-2147483648:00"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(lengthText(c.length, false), c.blank) << c.length;
        EXPECT_EQ(lengthText(c.length, true), c.zero) << c.length;
    }
    // Four bytes hold three characters and the NUL, so " 3:25" loses its seconds.
    char small[4];
    formatLength(205400000, false, small, sizeof(small));
    EXPECT_STREQ(small, " 3:");
}

TEST_F(WriterTest, FullRecordGivesTheTenAttributesWithTheirBytes)
{
    // Without this option the record would give nine attributes, not ten.
    fOptions.frameRate = true;
    audio_attrs a;
    a.artist = "band";
    a.title = "song";
    a.album = "album";
    a.comment = "comment";
    a.genre = "Rock";
    a.year = 1999;
    a.track = -3;
    a.bitrate = 128;
    a.length = 205400000;
    // Exactly half a hertz: adding 0.5 gives 22050, so this pins rounding up at the half.
    a.framerate = 22049.5f;
    write(a);

    EXPECT_EQ(attribute("Audio:Artist"), stringValue("band"));
    EXPECT_EQ(attribute("Audio:Title"), stringValue("song"));
    EXPECT_EQ(attribute("Audio:Album"), stringValue("album"));
    EXPECT_EQ(attribute("Audio:Year"), int32Value(1999));
    EXPECT_EQ(attribute("Audio:Comment"), stringValue("comment"));
    EXPECT_EQ(attribute("Audio:Genre"), stringValue("Rock"));
    EXPECT_EQ(attribute("Audio:Track"), int32Value(-3));
    EXPECT_EQ(attribute("Audio:Bitrate"), stringValue("128 kbit"));
    EXPECT_EQ(attribute("Audio:Length"), stringValue(" 3:25"));
    EXPECT_EQ(attribute("Audio:Framerate"), stringValue("22050 Hz"));
    // Tagging must leave the file's content as it was.
    EXPECT_EQ(readFile(path()), "audio");
}

// The year is a plain number with no absent state here, so 0 is written where the unset texts and
// numbers give nothing.
TEST_F(WriterTest, ClearedRecordGivesOnlyTheYear)
{
    write(audio_attrs{});
    EXPECT_EQ(audioAttributes(), std::vector<std::string>{"Audio:Year"});
    EXPECT_EQ(attribute("Audio:Year"), int32Value(0));
}

TEST_F(WriterTest, EmptyTextIsWrittenAsItsNulAlone)
{
    audio_attrs record;
    record.artist = "";
    write(record);
    EXPECT_EQ(attribute("Audio:Artist"), stringValue(""));
    // One byte is the text's NUL; the other four are stored with each value besides its data. A
    // present but empty artist thus differs from an absent one, which leaves no attribute.
    EXPECT_EQ(attribute("Audio:Artist")->size(), 5u);
}

TEST_F(WriterTest, FrameRateNeedsItsOption)
{
    audio_attrs record;
    record.framerate = 44100.0f;
    record.bitrate = 320;
    write(record);
    // The record has a frame rate, so only the unset option can keep it out.
    EXPECT_EQ(attribute("Audio:Framerate"), std::nullopt);
    EXPECT_EQ(attribute("Audio:Bitrate"), stringValue("320 kbit"));
}

TEST_F(WriterTest, ExistingAttributesStayUnlessForced)
{
    // Both values have the type the writer would not use, which shows that presence alone protects
    // an attribute, whatever its type or content. Artist is missing and is still written, as each
    // attribute is decided by itself.
    rawSetXattr(path(), "user.haiku.Audio:Title", int32Value(5));
    rawSetXattr(path(), "user.haiku.Audio:Year", stringValue("old"));
    audio_attrs record;
    record.title = "New";
    record.artist = "Band";
    record.year = 2001;
    write(record);
    EXPECT_EQ(attribute("Audio:Title"), int32Value(5));
    EXPECT_EQ(attribute("Audio:Year"), stringValue("old"));
    EXPECT_EQ(attribute("Audio:Artist"), stringValue("Band"));

    // The same record now replaces both values, and their types with them.
    fOptions.force = true;
    write(record);
    EXPECT_EQ(attribute("Audio:Title"), stringValue("New"));
    EXPECT_EQ(attribute("Audio:Year"), int32Value(2001));
}

// Title, track and the year that every record gives all fail, yet one line is printed, because the
// outcome keeps just the first failure.
TEST_F(WriterTest, UnchangeableFileIsReportedOnceAndNothingChanges)
{
    ASSERT_TRUE(makeUnchangeable(path()));
    audio_attrs record;
    record.title = "Song";
    record.track = 3;
    testing::internal::CaptureStderr();
    write(record);
    std::string err = testing::internal::GetCapturedStderr();
    // The expected error depends on the user: root gets EPERM, others EACCES.
    EXPECT_EQ(err, "could not write attributes of 'Band - Song.mp3': "
                   + std::string(platform::strerror(geteuid() == 0 ? -EPERM : -EACCES)) + "\n");
    EXPECT_TRUE(audioAttributes().empty());
}

TEST_F(WriterTest, MissingFileIsReportedWithItsQueryFailure)
{
    audio_attrs record;
    record.title = "Song";
    // The path is never created, and write() is bypassed because it is tied to the fixture's
    // existing file. The message shows the name passed in, not the full path.
    BEntry entry(fDir.file("gone.mp3").c_str());
    testing::internal::CaptureStderr();
    writeAudioAttributes(&entry, "gone.mp3", &record, fOptions);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "could not write attributes of 'gone.mp3': No such file or directory\n");
}
