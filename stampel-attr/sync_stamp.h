// When sync may trust what it kept of a file it left unchanged (its stamp:
// the file's status-change time, st_ctime, in the index store) and leave
// the file unopened on the next sync: the kernel moves a file's ctime on
// every write of its content or attributes, rename, link and chmod, and no
// user can set it back, so a file whose ctime is as stamped is as it was.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>

#include "platform/index/index_store.h"

// How much later than a file's ctime a stamp must be taken to be kept.
// A ctime has the granularity of the file system's clock (whole seconds
// on some that hold attributes, a tick of the kernel's coarse clock on
// the others): a change made within the tick of the stamped ctime would
// leave the ctime as it was, and so is ruled out only once the clock has
// passed the ctime by more than a tick. Two seconds cover the coarsest of
// those granularities and the coarse clock's lag behind the one read here.
constexpr int64_t kStampMarginNanoseconds = 2'000'000'000;

// A time in nanoseconds since the epoch; none beyond the 292 years
// either side of it that 64 bits hold (a damaged or hostile file system's).
std::optional<int64_t> nanoseconds(const struct timespec& time);

// The stamp to keep of a file that sync decided: its ctime `after`, when
// nothing changed the file since it was opened (`opened`, whose ctime is
// the same) and the clock's `takenAt` (CLOCK_REALTIME, read after
// `after`) is later than that ctime by more than kStampMarginNanoseconds;
// else none, and the next sync reads the file's attributes again.
std::optional<int64_t> safeStamp(const struct stat& opened, const struct stat& after,
                                 int64_t takenAt);

// True when member `checked` (fstatat, a link not followed), found at the
// canonical path `path`, is still the file `stamped` vouches for: a
// regular file whose ctime is the stamp's and whose record is at `path`
// (the inode matched where the stamp was looked up).
bool stampHolds(const file_stamp& stamped, const struct stat& checked, const std::string& path);
