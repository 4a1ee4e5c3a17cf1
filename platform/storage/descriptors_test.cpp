// Node handles: what a node checked and then swapped for another kind
// is opened as.
#include "platform/storage/descriptors.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "testing/open_watch.h"
#include "testing/temp_dir.h"

// A regular file checked, then a FIFO renamed over it before it is
// opened: the FIFO is opened non-blocking for a moment and closed unread,
// and the node is the FIFO as it is now, which no file is made on. A
// checked file replaced by another file is taken as the new file.
TEST(NodeHandle, ANodeSwappedBetweenCheckAndOpeningIsTakenAsItIsNow)
{
    TempDir dir("handle-swapped");
    struct Case {
        const char* name;
        bool fifo;
    };
    for (const Case& swap : {Case{"fifo", true}, Case{"file", false}}) {
        std::string path = dir.file(swap.name);
        writeFile(path, "checked");
        struct stat checked;
        ASSERT_EQ(lstat(path.c_str(), &checked), 0);
        std::string other = dir.file(std::string("other-") + swap.name);
        if (swap.fifo)
            ASSERT_EQ(mkfifo(other.c_str(), 0600), 0);
        else
            writeFile(other, "swapped");
        ASSERT_EQ(rename(other.c_str(), path.c_str()), 0);
        struct stat now;
        ASSERT_EQ(lstat(path.c_str(), &now), 0);

        OpenWatch watch(path);
        ASSERT_TRUE(watch.Watching());
        std::shared_ptr<NodeHandle> node;
        ASSERT_EQ(NodeHandle::OpenChecked(AT_FDCWD, path.c_str(), checked, "", &node), B_OK)
            << swap.name;
        EXPECT_EQ(node->Stat().st_ino, now.st_ino) << swap.name;
        EXPECT_EQ(node->Stat().st_mode & S_IFMT, now.st_mode & S_IFMT) << swap.name;
        int fd = -1;
        bool owned = false;
        status_t opened = node->OpenForReading(&fd, &owned);
        if (swap.fifo) {
            EXPECT_EQ(opened, statusFromErrno(EINVAL));
        } else {
            ASSERT_EQ(opened, B_OK);
            char byte = 0;
            EXPECT_EQ(pread(fd, &byte, 1, 0), 1);
            EXPECT_EQ(byte, 's');
            if (owned)
                close(fd);
        }
        EXPECT_EQ(watch.SawRead(), !swap.fifo) << swap.name;
    }
}
