// Extended attributes over the Linux l*xattr calls, which act on a link
// itself and not on its target.
#include <sys/xattr.h>

#include <cerrno>

#include "platform/storage/xattr.h"

namespace {

// Most attribute values are small; one call into a buffer of this size
// gives both type and size without asking for the size first.
constexpr size_t kSmallValueSize = 512;

// A value or list grows between asking for its size and reading it only
// when someone else writes it at that moment; a few tries settle it.
constexpr int kSizeRetries = 4;

}  // namespace

status_t readXattr(const std::string& path, const char* name, std::string* value)
{
    char small[kSmallValueSize];
    ssize_t length = lgetxattr(path.c_str(), name, small, sizeof(small));
    if (length >= 0) {
        value->assign(small, length);
        return B_OK;
    }
    for (int attempt = 0; errno == ERANGE && attempt < kSizeRetries; attempt++) {
        length = lgetxattr(path.c_str(), name, nullptr, 0);
        if (length < 0)
            break;
        value->resize(length);
        length = lgetxattr(path.c_str(), name, value->data(), value->size());
        if (length >= 0) {
            value->resize(length);
            return B_OK;
        }
    }
    return statusFromErrno(errno);
}

status_t writeXattr(const std::string& path, const char* name, const std::string& value)
{
    if (lsetxattr(path.c_str(), name, value.data(), value.size(), 0) != 0)
        return statusFromErrno(errno);
    return B_OK;
}

status_t removeXattr(const std::string& path, const char* name)
{
    if (lremovexattr(path.c_str(), name) != 0)
        return statusFromErrno(errno);
    return B_OK;
}

status_t listXattrs(const std::string& path, std::string* names)
{
    names->clear();
    ssize_t length = llistxattr(path.c_str(), nullptr, 0);
    for (int attempt = 0; length > 0 && attempt < kSizeRetries; attempt++) {
        names->resize(length);
        length = llistxattr(path.c_str(), names->data(), names->size());
        if (length >= 0 || errno != ERANGE)
            break;
        length = llistxattr(path.c_str(), nullptr, 0);
    }
    if (length < 0)
        return statusFromErrno(errno);
    names->resize(length);
    return B_OK;
}
