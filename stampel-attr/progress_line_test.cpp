// The progress line on a pseudo-terminal: what it draws and erases, how
// often it redraws, and that it stays silent on anything but a terminal.
#include "stampel-attr/progress_line.h"

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>

#include <gtest/gtest.h>

#include "testing/temp_dir.h"

namespace {

constexpr const char* kErase = "\r\x1b[K";

// Each ProgressLine writes to the fTerminal end of the pair, and received() reads the same bytes
// back from fMaster.
class ProgressLineTest : public testing::Test {
protected:
    void SetUp() override
    {
        struct termios raw {};
        // Raw mode turns off output processing, so the bytes arrive on the master side as they
        // were written.
        cfmakeraw(&raw);
        ASSERT_EQ(openpty(&fMaster, &fTerminal, nullptr, &raw, nullptr), 0);
        // Without this, received() would block in read() once the pending bytes are taken, instead
        // of getting -1 and returning.
        ASSERT_EQ(fcntl(fMaster, F_SETFL, O_NONBLOCK), 0);
    }

    void TearDown() override
    {
        close(fMaster);
        close(fTerminal);
    }

    // What the terminal received since the last call.
    std::string received()
    {
        std::string bytes;
        char buffer[4096];
        ssize_t count;
        while ((count = read(fMaster, buffer, sizeof(buffer))) > 0)
            bytes.append(buffer, static_cast<size_t>(count));
        return bytes;
    }

    // TearDown runs even when SetUp fails, and close(-1) then only returns an error.
    int fMaster = -1;
    int fTerminal = -1;
};

size_t countOf(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        count++;
    return count;
}

}  // namespace

TEST_F(ProgressLineTest, DrawsInPlaceAndErasesOnce)
{
    {
        ProgressLine line(fTerminal);
        EXPECT_EQ(received(), "");
        // The constructor sets fLastDraw one interval before fStart, so the first update draws at
        // once.
        line.update("3 files seen, 1 typed");
        EXPECT_EQ(received(), "\r3 files seen, 1 typed, 0.0 s\x1b[K");
        line.erase();
        EXPECT_EQ(received(), kErase);
        line.erase();
        EXPECT_EQ(received(), "");
        eraseProgressLine();
        EXPECT_EQ(received(), "");
    }
    EXPECT_EQ(received(), "");
}

TEST_F(ProgressLineTest, EraseProgressLineAndTheEndEraseWhatIsShown)
{
    {
        ProgressLine line(fTerminal);
        line.update("1 files seen, 0 typed");
        // Takes the drawn line out of the way, so that the next read holds only the erase.
        received();
        eraseProgressLine();
        EXPECT_EQ(received(), kErase);
    }
    {
        ProgressLine line(fTerminal);
        line.update("1 files seen, 0 typed");
        received();
    }
    // Read after the scope ends, because here the destructor does the erasing.
    EXPECT_EQ(received(), kErase);
}

TEST_F(ProgressLineTest, RedrawsAtMostTenTimesASecond)
{
    // Taken before the line exists, so that the measured time covers its whole life and the upper
    // bound below holds.
    auto start = std::chrono::steady_clock::now();
    std::string drawn;
    {
        ProgressLine line(fTerminal);
        for (int i = 0; std::chrono::steady_clock::now() - start < std::chrono::milliseconds(350);
             i++) {
            line.update(std::to_string(i) + " files seen");
            drawn += received();
        }
    }
    auto elapsed = std::chrono::steady_clock::now() - start;
    drawn += received();
    size_t draws = countOf(drawn, " files seen");
    EXPECT_GE(draws, 2u) << drawn;
    // One draw at the start and one per full interval: 350 ms gives 1 + 3 = 4.
    EXPECT_LE(draws, 1 + static_cast<size_t>(elapsed / std::chrono::milliseconds(100))) << drawn;
    EXPECT_TRUE(drawn.ends_with(kErase));
}

// On a regular file update() returns before it sets fShown, so neither eraseProgressLine() nor the
// destructor has anything to erase.
TEST(ProgressLine, WritesNothingWhereNoTerminalIs)
{
    TempDir dir("progress");
    std::string path = dir.file("err");
    int fd = open(path.c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    {
        ProgressLine line(fd);
        line.update("1 files seen, 1 typed");
        eraseProgressLine();
        line.update("2 files seen, 1 typed");
    }
    close(fd);
    EXPECT_EQ(readFile(path), "");
}
