// The MIME database: installing, storing and reading back types, the
// validity rule, and databases that cannot be used.
#include "platform/mime/mime_type.h"

#include <cerrno>

#include <gtest/gtest.h>

#include "testing/data_home.h"
#include "testing/sqlite_rows.h"
#include "testing/temp_dir.h"

namespace {

// Exercises the MIME database through real files in a temporary data directory that each test gets
// for itself. Tests store values through one BMimeType and read them through the same or a second
// object, and some look at the file directly with SQL or raw reads to check what lies on disk. Two
// helpers carry most of the work: one builds attribute messages with predictable values, the other
// turns stored extensions into a vector. A plain test covers the syntax rule, which needs no
// database.
class MimeTypeTest : public testing::Test {
protected:
    MimeTypeTest()
        : fDir("mime"),
          fHome(fDir.file("data"))
    {
    }

    std::string databasePath() const { return fDir.file("data/stampel/mime.sqlite"); }

    std::vector<std::string> extensionsOf(const BMimeType& mime)
    {
        BMessage message;
        EXPECT_EQ(mime.GetFileExtensions(&message), B_OK);
        std::vector<std::string> extensions;
        const char* extension;
        for (int32_t i = 0; message.FindString("extensions", i, &extension) == B_OK; i++)
            extensions.push_back(extension);
        return extensions;
    }

    // The order of these two matters: members are initialised as declared, and fHome takes its
    // path from fDir. They are destroyed in reverse, so the guard goes before the directory does.
    TempDir fDir;
    DataHomeGuard fHome;
};

// Builds one complete description per name. Names must start with a six-character prefix such as
// "Audio:", since the public name is the rest: "Audio:Artist" gives "Artist". Widths count up from
// 10, so the second description has 11 and a mix-up of order shows.
BMessage descriptions(std::initializer_list<const char*> names)
{
    BMessage info;
    int32_t width = 10;
    for (const char* name : names) {
        info.AddString("attr:name", name);
        info.AddString("attr:public_name", name + 6);
        info.AddInt32("attr:type", B_STRING_TYPE);
        info.AddBool("attr:viewable", true);
        info.AddBool("attr:editable", false);
        info.AddInt32("attr:width", width++);
        info.AddInt32("attr:alignment", 1);
    }
    return info;
}

}  // namespace

TEST_F(MimeTypeTest, ANewTypeIsNotInstalledAndHasNothing)
{
    BMimeType mime("audio/x-test");
    ASSERT_EQ(mime.InitCheck(), B_OK);
    EXPECT_FALSE(mime.IsInstalled());
    char text[B_MIME_TYPE_LENGTH];
    BMessage message;
    EXPECT_EQ(mime.GetShortDescription(text), B_ENTRY_NOT_FOUND);
    EXPECT_EQ(mime.GetPreferredApp(text), B_ENTRY_NOT_FOUND);
    EXPECT_EQ(mime.GetFileExtensions(&message), B_ENTRY_NOT_FOUND);
    EXPECT_EQ(mime.GetAttrInfo(&message), B_ENTRY_NOT_FOUND);

    // Installing creates a row with empty columns. The description is still not found, now because
    // of a NULL rather than a missing row, while the extensions change from B_ENTRY_NOT_FOUND to
    // B_OK with an empty list.
    EXPECT_EQ(mime.Install(), B_OK);
    EXPECT_TRUE(mime.IsInstalled());
    EXPECT_EQ(mime.Install(), B_FILE_EXISTS);
    EXPECT_EQ(mime.GetShortDescription(text), B_ENTRY_NOT_FOUND);
    EXPECT_TRUE(extensionsOf(mime).empty());
}

TEST_F(MimeTypeTest, StoredValuesComeBackInOrderUnderAnyCase)
{
    {
        // The inner scope destroys this object before the next one is made, so the values read
        // below must come from the file.
        BMimeType mime("audio/x-test");
        BMessage extensions;
        // "zz" before "mp3" tells stored order from alphabetical order. The third text would end
        // the statement if it were pasted into the SQL; as a bound parameter it comes back
        // unchanged.
        for (const char* extension : {"zz", "mp3", "x'); DROP TABLE types; --"})
            extensions.AddString("extensions", extension);
        EXPECT_EQ(mime.SetFileExtensions(&extensions), B_OK);
        BMessage info = descriptions({"Audio:Title", "Audio:Artist"});
        EXPECT_EQ(mime.SetAttrInfo(&info), B_OK);
        EXPECT_EQ(mime.SetShortDescription("Test 'sound' file"), B_OK);
        EXPECT_EQ(mime.SetPreferredApp("application/x-vnd.test-player"), B_OK);
    }
    BMimeType mime("Audio/X-Test");
    EXPECT_STREQ(mime.Type(), "audio/x-test");
    EXPECT_TRUE(mime.IsInstalled());
    EXPECT_EQ(extensionsOf(mime),
              (std::vector<std::string>{"zz", "mp3", "x'); DROP TABLE types; --"}));

    BMessage info;
    ASSERT_EQ(mime.GetAttrInfo(&info), B_OK);
    // An assertion that stops the test, because the reads at index 1 below leave `text`, `number`
    // and `flag` unset when there is no second description.
    ASSERT_EQ(info.CountValues("attr:name"), 2);
    const char* text;
    int32_t number;
    bool flag;
    EXPECT_EQ(info.FindString("attr:name", 1, &text), B_OK);
    EXPECT_STREQ(text, "Audio:Artist");
    EXPECT_EQ(info.FindString("attr:public_name", 1, &text), B_OK);
    EXPECT_STREQ(text, "Artist");
    EXPECT_EQ(info.FindInt32("attr:type", 1, &number), B_OK);
    EXPECT_EQ(number, static_cast<int32_t>(B_STRING_TYPE));
    EXPECT_EQ(info.FindBool("attr:viewable", 1, &flag), B_OK);
    EXPECT_TRUE(flag);
    EXPECT_EQ(info.FindBool("attr:editable", 1, &flag), B_OK);
    EXPECT_FALSE(flag);
    EXPECT_EQ(info.FindInt32("attr:width", 1, &number), B_OK);
    EXPECT_EQ(number, 11);
    EXPECT_EQ(info.FindInt32("attr:alignment", 1, &number), B_OK);
    EXPECT_EQ(number, 1);

    char buffer[B_MIME_TYPE_LENGTH];
    ASSERT_EQ(mime.GetShortDescription(buffer), B_OK);
    EXPECT_STREQ(buffer, "Test 'sound' file");
    ASSERT_EQ(mime.GetPreferredApp(buffer, B_OPEN), B_OK);
    EXPECT_STREQ(buffer, "application/x-vnd.test-player");
    // One row proves that both spellings of the type and all four setters shared a single entry.
    EXPECT_EQ(sqliteRows(databasePath(), "SELECT count(*) FROM types"),
              (std::vector<sqlite_row>{{"1"}}));
}

TEST_F(MimeTypeTest, InvalidTypesFailInitCheck)
{
    for (const char* type : {"", "audio/", "/mpeg", "a/b/c", "audio/x mpeg", "audio/x(mpeg)",
                             "audio/x\xe9", "audio/x=1"}) {
        BMimeType mime(type);
        EXPECT_NE(mime.InitCheck(), B_OK) << type;
        // The database was never opened for these types, so the answer has to come from the failed
        // status alone.
        EXPECT_FALSE(mime.IsInstalled());
    }
    // B_MIME_TYPE_LENGTH characters are one too many, since the terminating NUL needs a place in
    // the buffer as well.
    EXPECT_NE(BMimeType(std::string(B_MIME_TYPE_LENGTH, 'a').c_str()).InitCheck(), B_OK);
    EXPECT_NE(BMimeType(nullptr).InitCheck(), B_OK);
    for (const char* type : {"audio", "audio/x-mpeg", "application/x-vnd.Be.MediaPlayer"})
        EXPECT_EQ(BMimeType(type).InitCheck(), B_OK) << type;
}

TEST(IsValidMimeType, TakesSupertypeAndOptionalSubtype)
{
    // The last entry is the longest type allowed, 255 bytes; the list below has its neighbour of
    // 256.
    for (const std::string& type :
         std::vector<std::string>{"audio/x-mpeg", "audio", "application/x-vnd.velk.stampel",
                                  "text/plain+xml", std::string(255, 'a')})
        EXPECT_TRUE(isValidMimeType(type)) << type;
    // The string built with length 9 holds a NUL after "audio" and another at its end. Only the
    // string_view function can see past the first; BMimeType::IsValid would stop there and accept
    // "audio".
    for (const std::string& type :
         std::vector<std::string>{"", "/", "audio/", "/mpeg", "audio/x/mpeg", "audio x",
                                  "audio/x mpeg", "audio/x-mpeg\n", "audio/(x)", "t\xc3\xa9xt/plain",
                                  "audio/\x7f", std::string("audio\0/x", 9), std::string(256, 'a')})
        EXPECT_FALSE(isValidMimeType(type)) << type;
}

TEST_F(MimeTypeTest, IncompleteDescriptionsStoreNothing)
{
    BMimeType mime("audio/x-test");
    BMessage complete = descriptions({"Audio:Title"});
    ASSERT_EQ(mime.SetAttrInfo(&complete), B_OK);

    // Three names stand against two values in the other fields, so the count check refuses the
    // message before any transaction begins.
    BMessage shortOfAField = descriptions({"Audio:Artist", "Audio:Album"});
    shortOfAField.AddString("attr:name", "Audio:Genre");
    EXPECT_NE(mime.SetAttrInfo(&shortOfAField), B_OK);

    // Each field has one value, so the counts agree and the failure comes later, when "attr:type"
    // turns out to be a text. By then the old rows are already deleted inside the transaction,
    // which makes this the case that shows the rollback works.
    BMessage wrongKind;
    for (const char* field : {"attr:name", "attr:public_name", "attr:type", "attr:viewable",
                              "attr:editable", "attr:width", "attr:alignment"})
        wrongKind.AddString(field, "text");
    EXPECT_NE(mime.SetAttrInfo(&wrongKind), B_OK);

    BMessage stored;
    ASSERT_EQ(mime.GetAttrInfo(&stored), B_OK);
    const char* name;
    ASSERT_EQ(stored.CountValues("attr:name"), 1);
    stored.FindString("attr:name", 0, &name);
    EXPECT_STREQ(name, "Audio:Title");
}

TEST_F(MimeTypeTest, SettersRefuseWhatCannotBeStored)
{
    BMimeType mime("audio/x-test");
    EXPECT_NE(mime.SetPreferredApp("application/x-player", 1), B_OK);
    EXPECT_NE(mime.SetPreferredApp("not a type"), B_OK);
    EXPECT_NE(mime.SetShortDescription(std::string(B_MIME_TYPE_LENGTH, 'd').c_str()), B_OK);
    EXPECT_NE(mime.SetShortDescription(nullptr), B_OK);
    // A successful setter would have installed the type, so this shows that every refusal came
    // before anything was written.
    EXPECT_FALSE(mime.IsInstalled());
}

TEST_F(MimeTypeTest, UnusableDatabasesFailWithTheirReason)
{
    writeFile(fDir.file("file"), "");
    {
        // The data directory is placed below a regular file, so its path cannot be created and the
        // system's ENOTDIR must come through InitCheck. The guard is confined to this block; the
        // rest of the test uses the fixture's directory again.
        DataHomeGuard belowAFile(fDir.file("file/data"));
        EXPECT_EQ(BMimeType("audio/x-mpeg").InitCheck(), statusFromErrno(ENOTDIR));
    }
    makeDirectories(fDir.file("data/stampel"));
    // A file that is not a SQLite database must be reported as damaged and left byte for byte as
    // it was, not replaced by a fresh one.
    writeFile(databasePath(), std::string(4096, 'x'));
    EXPECT_EQ(BMimeType("audio/x-mpeg").InitCheck(), statusFromErrno(EUCLEAN));
    EXPECT_EQ(readFile(databasePath()), std::string(4096, 'x'));
}

TEST_F(MimeTypeTest, ASchemaFromALaterReleaseIsLeftAlone)
{
    // The temporary object creates the file with the current schema and closes it at the end of
    // the statement, before the version is changed from outside.
    ASSERT_EQ(BMimeType("audio/x-mpeg").InitCheck(), B_OK);
    ASSERT_EQ(sqliteRows(databasePath(), "PRAGMA user_version = 99"), std::vector<sqlite_row>{});
    EXPECT_EQ(BMimeType("audio/x-mpeg").InitCheck(), statusFromErrno(ENOTSUP));
    // Reads the version again to show that the refused open neither migrated the file nor reset
    // its number.
    EXPECT_EQ(sqliteRows(databasePath(), "PRAGMA user_version"),
              (std::vector<sqlite_row>{{"99"}}));
}
