// The range reader that libmpg123 reads a file through.
#include "platform/mpeg/mpg123_reader.h"

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "testing/open_file.h"
#include "testing/temp_dir.h"

namespace {

// `chunk` must not exceed the 64 bytes of the local buffer. A read error ends the loop just as the
// end of the range does, so it shows up as missing bytes.
std::string readAll(Mpg123Reader* reader, size_t chunk)
{
    std::string bytes;
    char buffer[64];
    ssize_t count;
    while ((count = reader->Read(buffer, chunk)) > 0)
        bytes.append(buffer, static_cast<size_t>(count));
    return bytes;
}

}  // namespace

TEST(Mpg123Reader, ReadsOnlyItsRange)
{
    TempDir dir("mpg123-reader");
    BFile file;
    ASSERT_TRUE(writeAndOpen(dir.file("abc"), std::string(20000, 'a') + "middle"
                             + std::string(20000, 'c'), &file));
    Mpg123Reader reader(file, 20000, 20006);
    EXPECT_EQ(readAll(&reader, 4), "middle");
    EXPECT_EQ(reader.Seek(0, SEEK_END), 6);
    // readAll left the position at 6, and 6 - 4 = 2, which skips "mi".
    EXPECT_EQ(reader.Seek(-4, SEEK_CUR), 2);
    EXPECT_EQ(readAll(&reader, 64), "ddle");
    // Nothing before the range or past the end is read.
    EXPECT_EQ(reader.Seek(-1, SEEK_SET), -1);
    EXPECT_EQ(reader.Seek(10, SEEK_SET), 10);
    EXPECT_EQ(readAll(&reader, 64), "");
    EXPECT_EQ(reader.Seek(0, 7), -1);
}

TEST(Mpg123Reader, ServesRangesLongerThanItsBuffer)
{
    TempDir dir("mpg123-reader");
    std::string bytes;
    for (int i = 0; i < 50000; i++)
        bytes.push_back(static_cast<char>(i * 7));
    BFile file;
    ASSERT_TRUE(writeAndOpen(dir.file("long"), bytes, &file));
    // The range is 49994 bytes, so it takes four fills of 16384. As 61 doesn't divide 16384, the
    // 269th read takes 36 bytes from the first fill and 25 from the second.
    Mpg123Reader reader(file, 3, static_cast<off_t>(bytes.size()) - 3);
    EXPECT_EQ(readAll(&reader, 61), bytes.substr(3, bytes.size() - 6));
}
