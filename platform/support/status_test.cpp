// Status codes from errno values, and their texts.
#include "platform/support/status.h"

#include <cerrno>
#include <cstring>

#include <gtest/gtest.h>

// Checks the mapping from errno values to statuses and from either back to text, comparing most
// texts with fixed strings or the C library's own.
TEST(Status, ErrnoValuesMapToStatuses)
{
    EXPECT_EQ(statusFromErrno(ENOENT), B_ENTRY_NOT_FOUND);
    EXPECT_EQ(statusFromErrno(ENODATA), B_ENTRY_NOT_FOUND);
    EXPECT_EQ(statusFromErrno(EEXIST), B_FILE_EXISTS);
    EXPECT_EQ(statusFromErrno(EACCES), -EACCES);
    EXPECT_LT(statusFromErrno(ENOTSUP), 0);
}

TEST(Status, TextsAreTheSystemsOwn)
{
    EXPECT_STREQ(platform::strerror(B_ENTRY_NOT_FOUND), "No such file or directory");
    EXPECT_STREQ(platform::strerror(B_FILE_EXISTS), "File exists");
    EXPECT_STREQ(platform::strerror(-EACCES), ::strerror(EACCES));
    EXPECT_STREQ(platform::strerror(EACCES), ::strerror(EACCES));
    // INT32_MIN has no positive counterpart in 32 bits, so it is looked up without being negated.
    EXPECT_NE(platform::strerror(INT32_MIN), nullptr);
}
