// The application object holds its signature and nothing else: the MIME
// database of this layer is a file any process may open, with no server
// to register with.
#include "platform/mime/application.h"

#include <strings.h>

#include <cerrno>
#include <cstring>

#include "platform/mime/mime_type.h"

namespace {

constexpr const char* kApplicationSupertype = "application/";

// MIME types compare without regard to case.
bool isApplicationSignature(const char* signature)
{
    size_t prefix = strlen(kApplicationSupertype);
    return signature != nullptr && BMimeType::IsValid(signature)
        && strncasecmp(signature, kApplicationSupertype, prefix) == 0
        && signature[prefix] != '\0';
}

}  // namespace

BApplication::BApplication(const char* signature)
    : fSignature(signature != nullptr ? signature : ""),
      fStatus(isApplicationSignature(signature) ? B_OK : statusFromErrno(EINVAL))
{
}

status_t BApplication::InitCheck() const
{
    return fStatus;
}

const char* BApplication::Signature() const
{
    return fSignature.c_str();
}
