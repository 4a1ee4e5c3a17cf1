// Full disks for tests: a full tmpfs where the test may mount one, a file
// size limit elsewhere.
#include "testing/full_disk.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <utility>
#include <vector>

#include "testing/temp_dir.h"

namespace {

using file_copy = std::pair<std::string, std::string>;  // name, content

bool mountPrivateTmpfs(const std::string& folder, size_t size)
{
    std::string options = "size=" + std::to_string(size);
    return unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0
        && mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) == 0;
}

// Whether this process may give a child a mount of its own, tried once in
// a child of its own.
bool canMountPrivately()
{
    static const bool can = [] {
        if (geteuid() != 0)
            return false;
        TempDir dir("mount-probe");
        pid_t child = fork();
        if (child == 0)
            _exit(mountPrivateTmpfs(dir.path(), 65536) ? 0 : 1);
        int status = 0;
        return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status)
            && WEXITSTATUS(status) == 0;
    }();
    return can;
}

std::vector<file_copy> filesIn(const std::string& folder)
{
    std::vector<file_copy> files;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        if (entry.is_regular_file(error))
            files.emplace_back(entry.path().filename(), readFile(entry.path()));
    }
    return files;
}

// Writes `bytes` to `path`; false when not all of them went in.
bool writeAll(const std::string& path, const std::string& bytes)
{
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0)
        return false;
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t count = write(fd, bytes.data() + done, bytes.size() - done);
        if (count <= 0)
            break;
        done += static_cast<size_t>(count);
    }
    close(fd);
    return done == bytes.size();
}

bool fillTmpfsOver(const std::string& folder, const std::vector<file_copy>& files)
{
    size_t total = 0;
    for (const file_copy& file : files)
        total += file.second.size() + 4096;
    if (!mountPrivateTmpfs(folder, total + 65536))
        return false;
    for (const file_copy& file : files) {
        if (!writeAll(folder + "/" + file.first, file.second))
            return false;
    }
    // The filler takes every page that is left.
    writeAll(folder + "/filler", std::string(total + 65536, 'f'));
    return true;
}

// A commit appends to the log, which is not emptied while the store is
// closed.
bool limitFileSizes(const std::string& store)
{
    std::error_code error;
    uintmax_t logSize = std::filesystem::file_size(store + "-wal", error);
    rlim_t limit = std::max<rlim_t>(error ? 0 : logSize, 4096);
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit sizes = {limit, limit};
    return setrlimit(RLIMIT_FSIZE, &sizes) == 0;
}

}  // namespace

child_setup noRoomForStore(const std::string& store, std::string* reason)
{
    bool mountable = canMountPrivately();
    *reason = strerror(mountable ? ENOSPC : EFBIG);
    std::string folder = std::filesystem::path(store).parent_path();
    return [store, folder, mountable] {
        return mountable ? fillTmpfsOver(folder, filesIn(folder)) : limitFileSizes(store);
    };
}
