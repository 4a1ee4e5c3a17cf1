// Parsing of mountinfo lines and finding the mount that holds a path.
#include "platform/index/mount_table.h"

#include <sys/sysmacros.h>

#include <gtest/gtest.h>

namespace {

// The length passed is that of the string alone, so the parser sees a line as it stands between
// line feeds.
bool parse(const std::string& line, mount_record* record)
{
    return parseMountInfoLine(reinterpret_cast<const uint8_t*>(line.data()), line.size(), record);
}

}  // namespace

TEST(MountTable, LinesGiveDeviceAndDecodedMountPoint)
{
    struct line_case {
        std::string line;
        unsigned major, minor;
        std::string mountPoint;
    };
    // In these literals a doubled backslash is one byte of input, so "\\040" reaches the parser as
    // an escape of four characters: 0*64 + 4*8 + 0 = 32, a blank. Likewise \011 gives 9 (tab),
    // \012 gives 10 (line feed) and \134 gives 92 (backslash). Three forms stay literal: 9 is no
    // octal digit, \04 has only three characters left in its field, and \777 would be 511, more
    // than a byte holds.
    const line_case cases[] = {
        {"28 1 254:0 / / rw,relatime - ext4 /dev/vda rw", 254, 0, "/"},
        {"36 35 98:17 /mnt1 /mnt/parent rw,noatime master:1 - ext3 /dev/root rw", 98, 17,
         "/mnt/parent"},
        {"40 28 0:45 / /media/My\\040Music\\011x rw - fuse.x x rw", 0, 45, "/media/My Music\tx"},
        {"41 28 0:46 / /a\\134b\\012c rw - tmpfs t rw", 0, 46, "/a\\b\nc"},
        // Not escapes: kept as they are.
        {"42 28 0:47 / /a\\9b\\04 rw - tmpfs t rw", 0, 47, "/a\\9b\\04"},
        {"43 28 0:48 / /a\\777 rw - tmpfs t rw", 0, 48, "/a\\777"},
        {"44 28 4095:1048575 / /big rw - ext4 /dev/x rw", 4095, 1048575, "/big"},
    };
    for (const line_case& c : cases) {
        mount_record record;
        ASSERT_TRUE(parse(c.line, &record)) << c.line;
        // makedev packs the pair just as the parser does, so the comparison does not depend on how
        // the bits of a device number are laid out.
        EXPECT_EQ(record.device, makedev(c.major, c.minor)) << c.line;
        EXPECT_EQ(record.mountPoint, c.mountPoint) << c.line;
    }
}

TEST(MountTable, MalformedLinesAreRefused)
{
    // The first two lines yield one and four fields, fewer than the five needed. The next five
    // spoil the device: no colon, an empty half on either side, a letter, and 2^32, whose ten
    // digits pass the length check but exceed UINT32_MAX. In the last two a doubled blank makes an
    // empty field: once as the mount point itself, once near the front, which shifts "1" into the
    // device's place.
    const std::string lines[] = {
        "",
        "28 1 254:0 /",
        "28 1 2540 / / rw",
        "28 1 :0 / / rw",
        "28 1 254: / / rw",
        "28 1 25x:0 / / rw",
        "28 1 4294967296:0 / / rw",
        "28 1 254:0 / relative rw",
        "28 1 254:0 /  rw",
        "28  1 254:0 / / rw",
    };
    for (const std::string& line : lines) {
        mount_record record;
        EXPECT_FALSE(parse(line, &record)) << line;
    }
}

TEST(MountTable, WholeTextSkipsBadLines)
{
    // The last line has no line feed; the end of the text must close it just as well.
    std::string text = "28 1 254:0 / / rw - ext4 a rw\n"
                       "garbage\n"
                       "26 24 0:24 / /dev/shm rw - tmpfs tmpfs rw";
    std::vector<mount_record> mounts =
        parseMountInfo(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    ASSERT_EQ(mounts.size(), 2u);
    EXPECT_EQ(mounts[0].mountPoint, "/");
    EXPECT_EQ(mounts[1].mountPoint, "/dev/shm");
}

TEST(MountTable, PathWithinComparesWholeComponents)
{
    EXPECT_TRUE(isPathWithin("/a/b", "/"));
    EXPECT_TRUE(isPathWithin("/a/b", "/a"));
    EXPECT_TRUE(isPathWithin("/a", "/a"));
    // A bare prefix test would accept this: "/ab" starts with "/a", but the byte after the prefix
    // is 'b', not '/'.
    EXPECT_FALSE(isPathWithin("/ab", "/a"));
    EXPECT_FALSE(isPathWithin("/a", "/a/b"));
}

TEST(MountTable, FindMountTakesTheDeepestOfTheFilesDevice)
{
    const uint64_t root = makedev(254, 0);
    const uint64_t stick = makedev(8, 1);
    // The order of the records matters: the last one shares its mount point with the second and,
    // coming later, counts as lying on top of it.
    const std::vector<mount_record> mounts = {
        {root, "/"},
        {stick, "/media/stick"},
        {root, "/srv/music"},          // the root file system again, bound here
        {makedev(0, 50), "/media/stick"},  // mounted over the stick
    };
    struct find_case {
        uint64_t device;
        std::string path;
        std::string mountPoint;
    };
    // The stick's files still resolve to the stick's own record although another mount covers it,
    // because a match of the device goes before depth and order. "/srv/musical" shares only
    // letters with "/srv/music" and so falls back to "/".
    const find_case cases[] = {
        {root, "/home/a.mp3", "/"},
        {root, "/srv/music/a.mp3", "/srv/music"},
        {root, "/srv/musical/a.mp3", "/"},
        {stick, "/media/stick/a.mp3", "/media/stick"},
        {makedev(0, 50), "/media/stick/a.mp3", "/media/stick"},
        // A device no mount reports (overlay, btrfs): the deepest mount.
        {makedev(0, 99), "/media/stick/a.mp3", "/media/stick"},
        {makedev(0, 99), "/home/a.mp3", "/"},
    };
    for (const find_case& c : cases) {
        const mount_record* mount = findMount(mounts, c.device, c.path);
        ASSERT_NE(mount, nullptr) << c.path;
        EXPECT_EQ(mount->mountPoint, c.mountPoint) << c.path;
    }
    // Records 1 and 3 have equal mount points, so the strings compared above cannot tell which was
    // found; the address can.
    EXPECT_EQ(&*findMount(mounts, makedev(0, 50), "/media/stick/x"), &mounts[3]);
    // The vector here is a temporary that dies with the statement, which does no harm as the
    // expected result points into nothing.
    EXPECT_EQ(findMount({{root, "/srv"}}, root, "/home"), nullptr);
}
