// The rules of sync's stamps: when one is kept, and when it holds.
#include "stampel-attr/sync_stamp.h"

#include <cstdint>

namespace {

constexpr int64_t kNanosecondsPerSecond = 1'000'000'000;

}  // namespace

std::optional<int64_t> nanoseconds(const struct timespec& time)
{
    constexpr int64_t kLimit = INT64_MAX / kNanosecondsPerSecond - 1;
    if (time.tv_sec > kLimit || time.tv_sec < -kLimit || time.tv_nsec < 0
        || time.tv_nsec >= kNanosecondsPerSecond)
        return std::nullopt;
    return static_cast<int64_t>(time.tv_sec) * kNanosecondsPerSecond + time.tv_nsec;
}

std::optional<int64_t> safeStamp(const struct stat& opened, const struct stat& after,
                                 int64_t takenAt)
{
    std::optional<int64_t> changed = nanoseconds(after.st_ctim);
    if (!changed || changed != nanoseconds(opened.st_ctim) || after.st_ino != opened.st_ino)
        return std::nullopt;
    // A clock behind the file's ctime (set back, or another machine's on
    // a network file system) tells nothing of later changes. The clock's
    // time is this century's: less the margin it cannot go below zero.
    if (takenAt < kStampMarginNanoseconds || *changed >= takenAt - kStampMarginNanoseconds)
        return std::nullopt;
    return changed;
}

bool stampHolds(const file_stamp& stamped, const struct stat& checked, const std::string& path)
{
    return S_ISREG(checked.st_mode) && !path.empty()
        && nanoseconds(checked.st_ctim) == stamped.changedNanoseconds
        && storedPathHash(path) == stamped.pathHash;
}
