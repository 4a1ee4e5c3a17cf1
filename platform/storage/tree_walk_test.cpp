// The walk: its order, any depth with few descriptors, a tree moved or a
// folder swapped for a link while it runs, and stopping.
#include "platform/storage/tree_walk.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "platform/support/path.h"
#include "testing/deep_tree.h"
#include "testing/open_watch.h"
#include "testing/temp_dir.h"

namespace {

struct walk_record {
    std::vector<std::string> visited;   // member paths, in order
    std::vector<std::string> failures;  // "path: reason"
    bool completed = false;
};

// Walks `root` with at most `limit` open directories, entering every
// directory; `during` sees each member after it was recorded.
walk_record walk(const std::string& root, size_t limit,
                 const std::function<void(BEntry*)>& during = {})
{
    walk_record record;
    BEntry entry(root.c_str());
    record.completed = walkTree(&entry, {[&](BEntry* member) {
        record.visited.push_back(member->Path());
        if (during)
            during(member);
        return walk_action::enter;
    }, [&](const std::string& path, status_t status) {
        record.failures.push_back(path + ": " + platform::strerror(status));
    }}, limit);
    return record;
}

// The members of `directory` and, right after each folder, its own, as
// BDirectory gives them: the order every walk must keep.
void listRecursively(const BEntry& directory, std::vector<std::string>* paths)
{
    BDirectory folder(&directory);
    BEntry member;
    while (folder.GetNextEntry(&member) == B_OK) {
        paths->push_back(member.Path());
        if (member.IsDirectory())
            listRecursively(member, paths);
    }
}

size_t openDescriptors()
{
    DIR* folder = opendir("/proc/self/fd");
    size_t count = 0;
    while (readdir(folder) != nullptr)
        count++;
    closedir(folder);
    return count - 3;  // ".", ".." and the listing's own
}

}  // namespace

TEST(TreeWalk, VisitsDepthFirstInDirectoryOrderWhateverItsDescriptors)
{
    TempDir dir("walk-order");
    for (const char* folder : {"a/b/c/d/e", "a/f", "g", "h/i/j"})
        makeDirectories(dir.file(folder));
    for (const char* file : {"1", "a/2", "a/3", "a/b/4", "a/b/c/5", "a/b/c/d/6", "a/b/c/d/e/7",
                             "a/f/8", "h/9", "h/i/j/10", "h/i/11"})
        writeFile(dir.file(file), "");
    std::vector<std::string> expected;
    listRecursively(BEntry(dir.path().c_str()), &expected);
    ASSERT_EQ(expected.size(), 21u);

    for (size_t limit : {3, 4, 16}) {
        walk_record record = walk(dir.path(), limit);
        EXPECT_EQ(record.visited, expected) << limit;
        EXPECT_TRUE(record.failures.empty()) << limit;
        EXPECT_TRUE(record.completed) << limit;
    }
}

TEST(TreeWalk, ReachesAnyDepthWithItsDescriptorsBounded)
{
    TempDir dir("walk-deep");
    // 300 levels of 24 bytes: the lower paths are longer than PATH_MAX.
    deep_tree tree{dir.path(), 300, "a-folder-of-a-deep-tree", "song.mp3"};
    makeDeepTree(tree, "");
    size_t before = openDescriptors();
    size_t most = 0;
    size_t songs = 0;
    walk_record record = walk(dir.path(), kWalkOpenDirectories, [&](BEntry* member) {
        most = std::max(most, openDescriptors() - before);
        char name[B_FILE_NAME_LENGTH];
        if (member->GetName(name) == B_OK && std::string(name) == "song.mp3" && member->IsFile())
            songs++;
    });
    EXPECT_EQ(songs, 300u);
    EXPECT_TRUE(record.failures.empty());
    EXPECT_GT(record.visited.back().size(), static_cast<size_t>(PATH_MAX));
    // The directories and the member being visited.
    EXPECT_LE(most, kWalkOpenDirectories + 1);
    EXPECT_EQ(openDescriptors(), before);
}

TEST(TreeWalk, ALevelLeftForAnotherFolderEndsWithTheClosedOnesAbove)
{
    TempDir dir("walk-moved");
    makeDirectories(dir.file("tree/a/b/c/d"));
    writeFile(dir.file("tree/a/b/c/d/song"), "");
    writeFile(dir.file("tree/z"), "");
    makeDirectories(dir.file("outside"));
    writeFile(dir.file("outside/intruder"), "");
    // With three descriptors, a and b are closed while d is walked; c is
    // moved out of b meanwhile, so ".." of c is no longer b.
    walk_record record = walk(dir.file("tree"), 3, [&](BEntry* member) {
        if (member->Path().ends_with("/song"))
            rename(dir.file("tree/a/b/c").c_str(), dir.file("outside/c").c_str());
    });
    std::string stale = ": " + std::string(strerror(ESTALE));
    EXPECT_EQ(record.failures, (std::vector<std::string>{dir.file("tree/a/b") + stale,
                                                         dir.file("tree/a") + stale}));
    EXPECT_NE(std::find(record.visited.begin(), record.visited.end(), dir.file("tree/z")),
              record.visited.end());
    for (const std::string& path : record.visited)
        EXPECT_EQ(path.find("intruder"), std::string::npos) << path;
}

TEST(TreeWalk, AFolderSwappedForALinkIsNotEntered)
{
    TempDir dir("walk-link");
    for (const char* folder : {"tree/a", "tree/b", "outside"})
        makeDirectories(dir.file(folder));
    writeFile(dir.file("tree/a/song"), "");
    writeFile(dir.file("tree/b/song"), "");
    writeFile(dir.file("outside/secret"), "");
    bool swapped = false;
    walk_record record = walk(dir.file("tree"), kWalkOpenDirectories, [&](BEntry* member) {
        if (swapped)
            return;
        // Whichever folder comes second becomes a link out of the tree.
        std::string other = dir.file(member->Path().ends_with("/a") ? "tree/b" : "tree/a");
        rename(other.c_str(), dir.file("moved-away").c_str());
        symlink(dir.file("outside").c_str(), other.c_str());
        swapped = true;
    });
    EXPECT_EQ(record.visited.size(), 3u);
    for (const std::string& path : record.visited)
        EXPECT_EQ(path.find("secret"), std::string::npos) << path;
}

TEST(TreeWalk, TheVisitorStopsTheWalk)
{
    TempDir dir("walk-stop");
    for (int i = 0; i < 5; i++)
        writeFile(dir.file(std::to_string(i)), "");
    BEntry root(dir.path().c_str());
    int visits = 0;
    bool completed = walkTree(&root, {[&](BEntry*) {
        return ++visits == 2 ? walk_action::stop : walk_action::next;
    }, nullptr});
    EXPECT_FALSE(completed);
    EXPECT_EQ(visits, 2);
}

TEST(TreeWalk, ARootThatCannotBeOpenedIsTold)
{
    TempDir dir("walk-root");
    writeFile(dir.file("file"), "");
    makeDirectories(dir.file("real"));
    symlink("real", dir.file("link").c_str());
    const std::pair<const char*, int> cases[] = {
        {"file", ENOTDIR}, {"link", ENOTDIR}, {"missing", ENOENT}};
    for (const auto& [name, error] : cases) {
        walk_record record = walk(dir.file(name), kWalkOpenDirectories);
        EXPECT_TRUE(record.completed) << name;
        EXPECT_TRUE(record.visited.empty()) << name;
        EXPECT_EQ(record.failures,
                  (std::vector<std::string>{dir.file(name) + ": " + strerror(error)})) << name;
    }
}

// A walk for a visitor that may need no more than the check opens nothing
// it is not asked to, and then only the node it checked: a file renamed
// over the member meanwhile is not taken for it, and is left unread.
TEST(TreeWalk, MembersCheckedOnlyAreOpenedOnTheirFirstHandleAndOnlyAsChecked)
{
    TempDir dir("walk-checked");
    makeDirectories(dir.file("root"));
    for (const char* name : {"left", "opened", "swapped"})
        writeFile(dir.file(std::string("root/") + name), name);
    writeFile(dir.file("other"), "other");
    OpenWatch left(dir.file("root/left"));
    OpenWatch opened(dir.file("root/opened"));
    OpenWatch other(dir.file("other"));
    ASSERT_TRUE(left.Watching() && opened.Watching() && other.Watching());

    BEntry root(dir.file("root").c_str());
    size_t visited = 0;
    walkTree(&root, {[&](BEntry* member) {
        visited++;
        char name[B_FILE_NAME_LENGTH];
        member->GetName(name);
        struct stat checked;
        EXPECT_EQ(member->GetStat(&checked), B_OK);
        EXPECT_EQ(member->CanonicalPath(), canonicalPath(dir.file("root")) + "/" + name);
        if (strcmp(name, "swapped") == 0)
            rename(dir.file("other").c_str(), dir.file("root/swapped").c_str());
        std::shared_ptr<NodeHandle> handle;
        if (strcmp(name, "swapped") == 0) {
            EXPECT_EQ(member->GetNodeHandle(&handle), statusFromErrno(ESTALE));
            EXPECT_EQ(handle, nullptr);
        } else if (strcmp(name, "opened") == 0) {
            EXPECT_EQ(member->GetNodeHandle(&handle), B_OK);
            struct stat now;
            EXPECT_EQ(lstat(member->Path().c_str(), &now), 0);
            EXPECT_EQ(handle->Stat().st_ino, now.st_ino) << name;
            EXPECT_EQ(member->GetStat(&checked), B_OK);
            EXPECT_EQ(checked.st_ino, now.st_ino) << name;
        }
        return walk_action::next;
    }, {}, false});
    EXPECT_EQ(visited, 3u);
    EXPECT_FALSE(left.SawOpen());
    EXPECT_TRUE(opened.SawOpen());
    EXPECT_FALSE(other.SawRead());
}

// A walk that has its files checked elsewhere asks nothing of them itself:
// each file reaches the visitor unchecked, and its later check is the one
// the walk would have made then (a file removed meanwhile is missing, a
// link stays a link, a file renamed over the name is the node checked). A
// folder is checked at once and entered.
TEST(TreeWalk, FilesLeftForALaterCheckAreCheckedAsTheWalkWouldCheckThem)
{
    TempDir dir("walk-later");
    makeDirectories(dir.file("root/folder"));
    for (const char* name : {"kept", "removed", "swapped", "folder/inner"})
        writeFile(dir.file(std::string("root/") + name), name);
    writeFile(dir.file("other"), "other");
    symlink("kept", dir.file("root/link").c_str());
    OpenWatch kept(dir.file("root/kept"));
    ASSERT_TRUE(kept.Watching());
    struct stat other;
    ASSERT_EQ(lstat(dir.file("other").c_str(), &other), 0);

    BEntry root(dir.file("root").c_str());
    std::vector<BEntry> files;
    std::vector<std::string> entered;
    walkTree(&root, {[&](BEntry* member) {
        if (member->IsDirectory()) {
            entered.push_back(member->Path());
            return walk_action::enter;
        }
        EXPECT_NE(member->InitCheck(), B_OK) << member->Path();
        files.push_back(std::move(*member));
        return walk_action::next;
    }, {}, true, true});
    EXPECT_EQ(entered, std::vector<std::string>{dir.file("root/folder")});
    ASSERT_EQ(files.size(), 5u);
    EXPECT_FALSE(kept.SawOpen());

    unlink(dir.file("root/removed").c_str());
    rename(dir.file("other").c_str(), dir.file("root/swapped").c_str());
    for (BEntry& file : files) {
        char name[B_FILE_NAME_LENGTH];
        file.GetName(name);
        std::string leaf = name;
        status_t status = file.Check();
        EXPECT_EQ(status, file.InitCheck());
        EXPECT_EQ(file.Check(), status) << leaf;
        if (leaf == "removed") {
            EXPECT_EQ(status, B_ENTRY_NOT_FOUND);
            continue;
        }
        ASSERT_EQ(status, B_OK) << leaf;
        EXPECT_EQ(file.IsSymLink(), leaf == "link") << leaf;
        EXPECT_EQ(file.CanonicalPath(), canonicalPath(parentFolder(file.Path())) + "/" + leaf)
            << leaf;
        std::shared_ptr<NodeHandle> handle;
        ASSERT_EQ(file.GetNodeHandle(&handle), B_OK) << leaf;
        if (leaf == "swapped") {
            EXPECT_EQ(handle->Stat().st_ino, other.st_ino);
        }
    }
    EXPECT_TRUE(kept.SawOpen());
}
