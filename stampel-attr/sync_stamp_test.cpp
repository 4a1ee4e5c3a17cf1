// The rules of sync's stamps, on times and checks made up for each case:
// a test cannot set a file's ctime but by changing the file.
#include "stampel-attr/sync_stamp.h"

#include <climits>
#include <cstdint>
#include <optional>

#include <gtest/gtest.h>

namespace {

constexpr int64_t kSecond = 1'000'000'000;

// Callers pass only the file type in `mode`, as the permission bits are added here. The default
// inode makes two calls with the same time stand for one file checked twice; another inode stands
// for a file put in its place.
struct stat statAt(int64_t seconds, long nanoseconds, ino_t inode = 5, mode_t mode = S_IFREG)
{
    // Zeroed first, so that two results differ only in what the arguments set.
    struct stat info {};
    info.st_ctim.tv_sec = seconds;
    info.st_ctim.tv_nsec = nanoseconds;
    info.st_ino = inode;
    info.st_mode = mode | 0644;
    return info;
}

}  // namespace

TEST(SyncStamp, IsKeptOnlyWhenTheClockIsPastTheCtimeByMoreThanTheMargin)
{
    // The odd 250 nanoseconds show that the part below a second reaches the stamp.
    const int64_t ctime = 1'700'000'000 * kSecond + 250;
    const struct stat opened = statAt(1'700'000'000, 250);
    // 64 bits of nanoseconds hold about 9.2 billion seconds, and this is some 4.6 quintillion, so
    // the conversion must give none instead of overflowing.
    const struct stat far = statAt(LLONG_MAX / 2, 0);
    struct {
        const char* what;
        struct stat opened;
        struct stat after;
        // In the last row this is one less than the margin, so taking the margin from it gives -1.
        int64_t takenAt;
        bool kept;
    } cases[] = {
        {"long after", opened, opened, ctime + 60 * kSecond, true},
        {"just past the margin", opened, opened, ctime + kStampMarginNanoseconds + 1, true},
        {"at the margin", opened, opened, ctime + kStampMarginNanoseconds, false},
        {"within the tick just written", opened, opened, ctime + kSecond / 100, false},
        {"at the ctime", opened, opened, ctime, false},
        {"a clock behind the ctime", opened, opened, ctime - 60 * kSecond, false},
        {"changed since it was opened", opened, statAt(1'700'000'000, 251),
         ctime + 60 * kSecond, false},
        {"another inode there", opened, statAt(1'700'000'000, 250, 6), ctime + 60 * kSecond,
         false},
        {"a ctime beyond 64 bits", far, far, ctime + 60 * kSecond, false},
        {"a clock before the margin", opened, opened, kStampMarginNanoseconds - 1, false},
    };
    for (const auto& test : cases) {
        std::optional<int64_t> stamp = safeStamp(test.opened, test.after, test.takenAt);
        EXPECT_EQ(stamp.has_value(), test.kept) << test.what;
        if (stamp) {
            // What is kept is the file's ctime, not the time the clock was read.
            EXPECT_EQ(*stamp, ctime) << test.what;
        }
    }
}

TEST(SyncStamp, HoldsForTheRegularFileAtItsRecordsPathWithTheSameCtime)
{
    // The stamp carries a hash of its record's path, so a row's path can match only through its
    // hash.
    const file_stamp stamped{1'700'000'000 * kSecond + 250, false,
                             storedPathHash("/music/a.mp3")};
    // Each row that must fail differs from the first in one respect only, so a failure points at
    // one rule; a single nanosecond is enough for the ctime.
    struct {
        const char* what;
        struct stat checked;
        const char* path;
        bool holds;
    } cases[] = {
        {"as stamped", statAt(1'700'000'000, 250), "/music/a.mp3", true},
        {"ctime moved", statAt(1'700'000'000, 251), "/music/a.mp3", false},
        {"at another path", statAt(1'700'000'000, 250), "/music/b.mp3", false},
        {"path unknown", statAt(1'700'000'000, 250), "", false},
        {"a link now", statAt(1'700'000'000, 250, 5, S_IFLNK), "/music/a.mp3", false},
        {"a folder now", statAt(1'700'000'000, 250, 5, S_IFDIR), "/music/a.mp3", false},
    };
    for (const auto& test : cases)
        EXPECT_EQ(stampHolds(stamped, test.checked, test.path), test.holds) << test.what;
}
