// Deep trees over mkdirat, openat and the descriptor calls.
#include "testing/deep_tree.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>

#include "testing/raw_xattr.h"

namespace {

[[noreturn]] void fail(const char* what)
{
    perror(what);
    abort();
}

// Calls `visit` with a descriptor of each folder of the chain, from the
// top; with `make`, makes each folder first.
void forEachLevel(const deep_tree& tree, bool make, const std::function<void(int)>& visit)
{
    int folder = open(tree.root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        fail("open deep tree");
    // The root itself is not passed to `visit`; the first descriptor handed out is that of the
    // folder one level below it.
    for (int level = 0; level < tree.levels; level++) {
        // A folder that already exists makes mkdirat fail and ends the program, so the chain must
        // not have been started before.
        if (make && mkdirat(folder, tree.folder.c_str(), 0755) != 0)
            fail("mkdirat");
        int next = openat(folder, tree.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // The parent is closed as soon as its child is open, so the walk holds at most two
        // descriptors of its own, however many levels there are.
        close(folder);
        if (next < 0)
            fail("openat deep tree");
        folder = next;
        // `visit` only borrows the descriptor: the next turn, or the close after the loop, closes
        // it.
        visit(folder);
    }
    close(folder);
}

}  // namespace

void makeDeepTree(const deep_tree& tree, const std::string& content)
{
    // The text has 12 characters; the length 13 takes in its terminating zero byte.
    std::string type = typedValue(0x4D494D53, std::string("audio/x-mpeg", 13));
    forEachLevel(tree, true, [&](int folder) {
        int fd = openat(folder, tree.leaf.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        // A short write counts as a failure too.
        if (fd < 0 || write(fd, content.data(), content.size()) != static_cast<ssize_t>(content.size())
            || fsetxattr(fd, "user.haiku.BEOS:TYPE", type.data(), type.size(), 0) != 0)
            fail("deep tree file");
        close(fd);
    });
}

std::vector<std::optional<std::string>> deepTreeXattrs(const deep_tree& tree,
                                                       const std::string& xattr)
{
    std::vector<std::optional<std::string>> values;
    forEachLevel(tree, false, [&](int folder) {
        int fd = openat(folder, tree.leaf.c_str(), O_RDONLY | O_CLOEXEC);
        char value[1024];
        // A value longer than the 1024 bytes makes fgetxattr fail, and so reads as absent, while
        // an empty value gives size 0 and is kept as an empty string.
        ssize_t size = fd >= 0 ? fgetxattr(fd, xattr.c_str(), value, sizeof(value)) : -1;
        values.push_back(size >= 0 ? std::optional<std::string>(std::string(value, size))
                                   : std::nullopt);
        if (fd >= 0)
            close(fd);
    });
    return values;
}
