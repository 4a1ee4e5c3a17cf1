// Status codes of the platform layer: mapping from errno and back to text.
#include "platform/support/status.h"

#include <cerrno>
#include <cstring>

status_t statusFromErrno(int error)
{
    switch (error) {
        case ENOENT:
        case ENODATA:
            return B_ENTRY_NOT_FOUND;
        case EEXIST:
            return B_FILE_EXISTS;
        default:
            return error > 0 ? -error : error;
    }
}

const char* platform::strerror(status_t status)
{
    if (status == B_ENTRY_NOT_FOUND)
        return ::strerror(ENOENT);
    if (status == B_FILE_EXISTS)
        return ::strerror(EEXIST);
    // Both the negated form of a status and a plain errno value reach here;
    // -INT32_MIN cannot be taken, and the C library names unknown codes.
    if (status < 0 && status != INT32_MIN)
        status = -status;
    return ::strerror(status);
}
