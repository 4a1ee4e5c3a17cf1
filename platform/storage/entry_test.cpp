// Entries and directories: leaf names, links taken as themselves, and
// enumeration.
#include "platform/storage/entry.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "testing/open_watch.h"
#include "testing/temp_dir.h"

namespace {

// Gives an entry's leaf name by value and checks that GetName succeeds. The check is EXPECT, since
// gtest's ASSERT macros return without a value and can't be used in a function that returns a
// string.
std::string leafName(const BEntry& entry)
{
    // Filled beforehand, so that a GetName that fails without writing still leaves a terminated
    // string to return and compare.
    char name[B_FILE_NAME_LENGTH] = "unset";
    EXPECT_EQ(entry.GetName(name), B_OK);
    return name;
}

}  // namespace

TEST(Entry, MissingLeafFailsInitCheckButKeepsItsName)
{
    TempDir dir("entry");
    BEntry entry(dir.file("nothing.mp3").c_str());
    EXPECT_EQ(entry.InitCheck(), B_ENTRY_NOT_FOUND);
    EXPECT_FALSE(entry.IsDirectory());
    EXPECT_EQ(leafName(entry), "nothing.mp3");
}

TEST(Entry, LeafNames)
{
    TempDir dir("entry-names");
    makeDirectories(dir.file("Music"));
    // Each path is given with the leaf it must resolve to. Trailing slashes and "." fall away,
    // while "Music/.." is the temporary directory itself, so its leaf is whatever follows the last
    // '/' of that path: "/tmp/x" would give "x".
    struct Case {
        std::string path;
        std::string leaf;
    } cases[] = {
        {dir.file("Music"), "Music"},
        {dir.file("Music/"), "Music"},
        {dir.file("Music//"), "Music"},
        {dir.file("Music/."), "Music"},
        {dir.file("Music/.."), dir.path().substr(dir.path().rfind('/') + 1)},
        {"/", "/"},
    };
    for (const Case& c : cases) {
        BEntry entry(c.path.c_str());
        EXPECT_EQ(entry.InitCheck(), B_OK) << c.path;
        EXPECT_TRUE(entry.IsDirectory()) << c.path;
        EXPECT_EQ(leafName(entry), c.leaf) << c.path;
    }
}

TEST(Entry, LinkToADirectoryIsNotADirectory)
{
    TempDir dir("entry-link");
    makeDirectories(dir.file("real"));
    ASSERT_EQ(symlink("real", dir.file("link").c_str()), 0);
    // The target doesn't exist, so InitCheck can return B_OK below only when the link itself is
    // looked at, not what it points to.
    ASSERT_EQ(symlink("nowhere", dir.file("dangling").c_str()), 0);

    BEntry link(dir.file("link").c_str());
    EXPECT_EQ(link.InitCheck(), B_OK);
    EXPECT_FALSE(link.IsDirectory());
    EXPECT_TRUE(link.IsSymLink());

    BEntry dangling(dir.file("dangling").c_str());
    EXPECT_EQ(dangling.InitCheck(), B_OK);
    EXPECT_TRUE(dangling.IsSymLink());
}

TEST(Directory, EnumeratesMembersWithoutDotEntries)
{
    TempDir dir("directory");
    writeFile(dir.file("a.mp3"), "");
    writeFile(dir.file("b.mp3"), "");
    makeDirectories(dir.file("sub"));
    ASSERT_EQ(symlink("a.mp3", dir.file("link").c_str()), 0);

    BEntry entry(dir.path().c_str());
    BDirectory directory(&entry);
    ASSERT_EQ(directory.InitCheck(), B_OK);
    BEntry child;
    std::vector<std::string> names;
    // Any status but B_OK ends the loop, an error as well as the end of the directory; a walk cut
    // short shows up as names missing from the comparison below.
    while (directory.GetNextEntry(&child) == B_OK) {
        EXPECT_EQ(child.InitCheck(), B_OK);
        EXPECT_EQ(child.Path(), dir.path() + "/" + leafName(child));
        EXPECT_EQ(child.IsDirectory(), leafName(child) == "sub");
        names.push_back(leafName(child));
    }
    // Directories are read in no promised order, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a.mp3", "b.mp3", "link", "sub"}));

    // The loop above has used up the directory, so another member can come only from the rewind.
    EXPECT_EQ(directory.Rewind(), B_OK);
    EXPECT_EQ(directory.GetNextEntry(&child), B_OK);
}

TEST(Directory, LinkAndPlainFileAndMissingEntryHaveNoMembers)
{
    TempDir dir("directory-none");
    makeDirectories(dir.file("real"));
    writeFile(dir.file("real/member"), "");
    writeFile(dir.file("file"), "");
    ASSERT_EQ(symlink("real", dir.file("link").c_str()), 0);
    // The link leads to a folder that has a member, so following it would make both checks fail.
    for (const char* name : {"link", "file", "missing"}) {
        BEntry entry(dir.file(name).c_str());
        BDirectory directory(&entry);
        BEntry child;
        EXPECT_NE(directory.InitCheck(), B_OK) << name;
        EXPECT_NE(directory.GetNextEntry(&child), B_OK) << name;
    }
}

TEST(Directory, UnreadableDirectoryHasNoMembers)
{
    // Root passes permission checks, so mode 0 would not keep the directory from being read.
    if (geteuid() == 0)
        GTEST_SKIP() << "root reads every directory";
    TempDir dir("directory-closed");
    makeDirectories(dir.file("closed"));
    writeFile(dir.file("closed/member"), "");
    // Closed only after the member is written, which needs write and search permission on the
    // folder.
    chmod(dir.file("closed").c_str(), 0);
    BEntry entry(dir.file("closed").c_str());
    BDirectory directory(&entry);
    BEntry child;
    EXPECT_NE(directory.GetNextEntry(&child), B_OK);
    // Opened up again so that the member can be unlinked. The check above is EXPECT, not ASSERT,
    // so this line runs even when it fails.
    chmod(dir.file("closed").c_str(), 0700);
}

// A folder's node is opened only when asked for, and must then be the
// folder that was checked: a FIFO renamed over it meanwhile is never
// opened, and the node fails.
TEST(Directory, AMemberFolderSwappedForAFifoGivesNoNode)
{
    TempDir dir("entry-swapped");
    makeDirectories(dir.file("tree/folder"));
    BEntry root(dir.file("tree").c_str());
    BDirectory directory(&root);
    BEntry member;
    ASSERT_EQ(directory.GetNextEntry(&member), B_OK);
    ASSERT_TRUE(member.IsDirectory());
    ASSERT_EQ(rmdir(dir.file("tree/folder").c_str()), 0);
    ASSERT_EQ(mkfifo(dir.file("tree/folder").c_str(), 0600), 0);
    // Set up after the swap, so that it watches the FIFO and not the folder that had the name
    // before.
    OpenWatch watch(dir.file("tree/folder"));
    ASSERT_TRUE(watch.Watching());
    std::shared_ptr<NodeHandle> node;
    EXPECT_EQ(member.GetNodeHandle(&node), statusFromErrno(ESTALE));
    EXPECT_EQ(node, nullptr);
    EXPECT_FALSE(watch.SawOpen());
}

namespace {

// The count includes ".", ".." and the descriptor opendir itself holds, so it is too high by the
// same amount each time: compare two counts, don't read one alone.
size_t openDescriptors()
{
    size_t count = 0;
    DIR* fds = opendir("/proc/self/fd");
    while (fds != nullptr && readdir(fds) != nullptr)
        count++;
    if (fds != nullptr)
        closedir(fds);
    return count;
}

}  // namespace

// A walk sets one entry to member after member: Unset closes what the
// member held, its folder too once the walk lets go of it, and the next
// member is whole, its path not mixed with the longer one before.
TEST(Entry, UnsetLetsGoOfTheMemberAndTheNextOneIsWhole)
{
    TempDir dir("entry-unset");
    makeDirectories(dir.file("tree"));
    writeFile(dir.file("tree/a-rather-long-name-of-a-song.mp3"), "song");
    writeFile(dir.file("tree/b.mp3"), "song");
    size_t before = openDescriptors();
    // Declared outside the block, so that it outlives the directory it was set from and may be the
    // last to hold anything open.
    BEntry member;
    {
        BEntry root(dir.file("tree").c_str());
        BDirectory directory(&root);
        ASSERT_EQ(directory.GetNextEntry(&member), B_OK);
        ASSERT_TRUE(member.IsFile());
        std::string first = member.Path();
        member.Unset();
        EXPECT_NE(member.InitCheck(), B_OK);
        EXPECT_FALSE(member.IsFile());
        ASSERT_EQ(directory.GetNextEntry(&member), B_OK);
        // Either file may come first, so the second is checked against the first, not against a
        // fixed name; both hold the 4 bytes of "song".
        EXPECT_NE(member.Path(), first);
        EXPECT_EQ(member.Path(), dir.file("tree/" + leafName(member)));
        std::shared_ptr<NodeHandle> node;
        EXPECT_EQ(member.GetNodeHandle(&node), B_OK);
        EXPECT_EQ(node->Stat().st_size, 4);
    }
    // The root, the directory and the node handle are gone by now, so whatever is still open
    // beyond the first count is held by the member.
    member.Unset();
    EXPECT_EQ(openDescriptors(), before);
}
