// The mount table of this process, read from /proc/self/mountinfo.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/index/mount_table.h"

status_t readMountTable(std::vector<mount_record>* mounts)
{
    int fd = open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return statusFromErrno(errno);
    // The kernel makes the text afresh for each read; read to the end.
    std::string text;
    char buffer[16384];
    ssize_t count;
    while ((count = read(fd, buffer, sizeof(buffer))) > 0 || (count < 0 && errno == EINTR)) {
        if (count > 0)
            text.append(buffer, static_cast<size_t>(count));
    }
    int error = errno;
    close(fd);
    if (count < 0)
        return statusFromErrno(error);
    *mounts = parseMountInfo(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    return B_OK;
}
