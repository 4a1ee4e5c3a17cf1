// Temporary folders under the build tree.
#include "testing/temp_dir.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// An immutable file or folder cannot be removed; tests set the flag to get
// one that even root may not change.
void clearImmutableFlags(const std::filesystem::path& root)
{
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(root, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        // Links are passed over so that no flag changes on a target outside the tree. O_NOFOLLOW
        // and O_NONBLOCK below cover a node swapped after this check: a link is refused, and a
        // FIFO does not block.
        if (it->is_symlink(error) || !(it->is_regular_file(error) || it->is_directory(error)))
            continue;
        int fd = open(it->path().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0)
            continue;
        int flags = 0;
        // File systems without such flags fail here, and the file is left alone.
        if (ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_IMMUTABLE_FL)) {
            flags &= ~FS_IMMUTABLE_FL;
            ioctl(fd, FS_IOC_SETFLAGS, &flags);
        }
        close(fd);
    }
}

}  // namespace

TempDir::TempDir(const std::string& label)
{
    std::filesystem::create_directories(STAMPEL_TEST_ROOT);
    std::string pattern = std::string(STAMPEL_TEST_ROOT) + "/" + label + "-XXXXXX";
    // mkdtemp replaces the six X in place, so `pattern` holds the real path afterwards.
    if (mkdtemp(pattern.data()) == nullptr) {
        perror("mkdtemp");
        abort();
    }
    fPath = pattern;
}

TempDir::~TempDir()
{
    // Flags go first, since remove_all cannot delete what is still immutable. The calls below take
    // an error_code because a destructor must not throw; a folder that cannot be removed stays
    // behind silently.
    clearImmutableFlags(fPath);
    std::error_code error;
    std::filesystem::permissions(fPath, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, error);
    std::filesystem::remove_all(fPath, error);
}

std::string TempDir::file(const std::string& name) const
{
    return fPath + "/" + name;
}

void writeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        fprintf(stderr, "cannot write %s\n", path.c_str());
        abort();
    }
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    // A file that cannot be opened inserts nothing, so it gives the same empty string as an empty
    // file.
    content << in.rdbuf();
    return content.str();
}

void makeDirectories(const std::string& path)
{
    std::filesystem::create_directories(path);
}
