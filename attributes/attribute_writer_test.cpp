// The attribute writer: capitalisation, the length text, and the bytes of
// each attribute on disk under the overwrite rule and its failures.
#include "attributes/attribute_writer.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

#include "stampel/flags.h"
#include "testing/flags_guard.h"
#include "testing/raw_xattr.h"
#include "testing/temp_dir.h"

namespace {

std::string capitalised(const char* text)
{
    std::string copy = text;
    upperString(copy.data());
    return copy;
}

std::string lengthText(int64_t length)
{
    char buffer[32];
    formatLength(length, buffer, sizeof(buffer));
    return buffer;
}

// A record whose texts are heap copies, as the readers leave them.
struct Record {
    Record() { clearAudioAttributes(&attrs); }
    ~Record() { freeAudioAttributes(&attrs); }
    audio_attrs attrs;
};

class WriterTest : public testing::Test {
protected:
    WriterTest()
        : fDir("writer")
    {
        writeFile(path(), "audio");
    }

    std::string path() const { return fDir.file("Band - Song.mp3"); }

    void write(audio_attrs* attrs)
    {
        BEntry entry(path().c_str());
        writeAudioAttributes(&entry, attrs);
    }

    std::optional<std::string> attribute(const std::string& name)
    {
        return rawGetXattr(path(), "user.haiku." + name);
    }

    std::vector<std::string> audioAttributes()
    {
        std::vector<std::string> names;
        for (const std::string& name : rawListXattrs(path())) {
            if (name.starts_with("user.haiku.Audio:"))
                names.push_back(name.substr(11));
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    FlagsGuard fFlags;
    TempDir fDir;
};

}  // namespace

TEST(UpperString, RaisesOnlyFirstLettersOfWords)
{
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {"the rolling  stones", "The Rolling  Stones"},
        {"mAGIC bus", "MAGIC Bus"},
        {"\xC3\xA9lan vital", "\xC3\xA9lan Vital"},
        {"(live) at leeds", "(live) At Leeds"},
        {"a\tb\nc\vd\fe\rf", "A\tB\nC\vD\fE\rF"},
        {"\xA0x", "\xA0x"},
        {"", ""},
        {"1st song", "1st Song"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(capitalised(c.text), c.expected) << c.text;
    upperString(nullptr);
}

TEST(LengthText, RoundsToTheSecondAndCarriesIntoMinutes)
{
    FlagsGuard flags;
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
        leadingZero = false;
        EXPECT_EQ(lengthText(c.length), c.blank) << c.length;
        leadingZero = true;
        EXPECT_EQ(lengthText(c.length), c.zero) << c.length;
    }
}

TEST_F(WriterTest, FullRecordGivesTheTenAttributesWithTheirBytes)
{
    frameRate = true;
    Record record;
    audio_attrs& a = record.attrs;
    a.artist = strdup("band");
    a.title = strdup("song");
    a.album = strdup("album");
    a.comment = strdup("comment");
    a.genre = strdup("Rock");
    a.year = 1999;
    a.track = -3;
    a.bitrate = 128;
    a.length = 205400000;
    a.framerate = 22049.5f;
    write(&a);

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
    EXPECT_EQ(readFile(path()), "audio");
}

TEST_F(WriterTest, ClearedRecordGivesOnlyTheYear)
{
    Record record;
    write(&record.attrs);
    EXPECT_EQ(audioAttributes(), std::vector<std::string>{"Audio:Year"});
    EXPECT_EQ(attribute("Audio:Year"), int32Value(0));
}

TEST_F(WriterTest, EmptyTextIsWrittenAsItsNulAlone)
{
    Record record;
    record.attrs.artist = strdup("");
    write(&record.attrs);
    EXPECT_EQ(attribute("Audio:Artist"), stringValue(""));
    EXPECT_EQ(attribute("Audio:Artist")->size(), 5u);
}

TEST_F(WriterTest, FrameRateNeedsItsOption)
{
    Record record;
    record.attrs.framerate = 44100.0f;
    record.attrs.bitrate = 320;
    write(&record.attrs);
    EXPECT_EQ(attribute("Audio:Framerate"), std::nullopt);
    EXPECT_EQ(attribute("Audio:Bitrate"), stringValue("320 kbit"));
}

TEST_F(WriterTest, CapitalisationTouchesOnlyItsOwnFields)
{
    upperArtist = true;
    upperAlbum = true;
    Record record;
    audio_attrs& a = record.attrs;
    a.artist = strdup("the band");
    a.title = strdup("the song");
    a.album = strdup("the album");
    a.comment = strdup("the comment");
    a.genre = strdup("hard rock");
    write(&a);
    EXPECT_EQ(attribute("Audio:Artist"), stringValue("The Band"));
    EXPECT_EQ(attribute("Audio:Title"), stringValue("the song"));
    EXPECT_EQ(attribute("Audio:Album"), stringValue("The Album"));
    EXPECT_EQ(attribute("Audio:Comment"), stringValue("the comment"));
    EXPECT_EQ(attribute("Audio:Genre"), stringValue("hard rock"));
}

TEST_F(WriterTest, ExistingAttributesStayUnlessForced)
{
    rawSetXattr(path(), "user.haiku.Audio:Title", int32Value(5));
    rawSetXattr(path(), "user.haiku.Audio:Year", stringValue("old"));
    Record record;
    record.attrs.title = strdup("New");
    record.attrs.artist = strdup("Band");
    record.attrs.year = 2001;
    write(&record.attrs);
    EXPECT_EQ(attribute("Audio:Title"), int32Value(5));
    EXPECT_EQ(attribute("Audio:Year"), stringValue("old"));
    EXPECT_EQ(attribute("Audio:Artist"), stringValue("Band"));

    force = true;
    write(&record.attrs);
    EXPECT_EQ(attribute("Audio:Title"), stringValue("New"));
    EXPECT_EQ(attribute("Audio:Year"), int32Value(2001));
}

TEST_F(WriterTest, UnchangeableFileIsReportedOnceAndNothingChanges)
{
    ASSERT_TRUE(makeUnchangeable(path()));
    Record record;
    record.attrs.title = strdup("Song");
    record.attrs.track = 3;
    testing::internal::CaptureStderr();
    write(&record.attrs);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "could not write attributes of 'Band - Song.mp3': "
                   + std::string(platform::strerror(geteuid() == 0 ? -EPERM : -EACCES)) + "\n");
    EXPECT_TRUE(audioAttributes().empty());
}

TEST_F(WriterTest, MissingFileIsReportedWithItsQueryFailure)
{
    Record record;
    record.attrs.title = strdup("Song");
    BEntry entry(fDir.file("gone.mp3").c_str());
    testing::internal::CaptureStderr();
    writeAudioAttributes(&entry, &record.attrs);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "could not write attributes of 'gone.mp3': No such file or directory\n");
}
