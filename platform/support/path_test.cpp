// Path texts that the sync, its watch and the index compare folders by.
#include "platform/support/path.h"

#include <gtest/gtest.h>

// Checks isAtOrBelow and withoutTrailingSlashes on literal texts alone, so none of the folders has
// to exist.
TEST(Path, AtOrBelowContinuesTheFolderAfterASlash)
{
    struct below_case {
        const char* path;
        const char* folder;
        bool below;
    };
    // "/music2/a.mp3" shares its first six bytes with "/music", but the byte after them is '2' and
    // not '/', so it is outside.
    const below_case cases[] = {
        {"/music", "/music", true},
        {"/music/a.mp3", "/music", true},
        {"/music/x/a.mp3", "/music", true},
        {"/music2/a.mp3", "/music", false},
        {"/musi", "/music", false},
        {"/music/a.mp3", "/music/", true},
        {"/anything", "/", true},
        {"lib/a.mp3", "lib", true},
        {"library/a.mp3", "lib", false},
    };
    for (const below_case& c : cases)
        EXPECT_EQ(isAtOrBelow(c.path, c.folder), c.below) << c.path << " in " << c.folder;
}

TEST(Path, TrailingSlashesGoButTheRootStays)
{
    EXPECT_EQ(withoutTrailingSlashes("/music///"), "/music");
    EXPECT_EQ(withoutTrailingSlashes("lib"), "lib");
    // Stripping stops at one byte, which leaves the root.
    EXPECT_EQ(withoutTrailingSlashes("///"), "/");
    EXPECT_EQ(withoutTrailingSlashes(""), "");
}
