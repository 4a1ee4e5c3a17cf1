// Status codes of the platform layer.
//
// A status is a signed 32-bit number: B_OK for success, the two storage
// codes the tool tests for by value, and for every other failure the Linux
// errno value, negated, so that all failures are negative and carry the
// system's own reason.
#pragma once

#include <cstdint>

typedef int32_t status_t;

constexpr status_t B_OK = 0;
constexpr status_t B_FILE_EXISTS = static_cast<status_t>(0x80006002u);
constexpr status_t B_ENTRY_NOT_FOUND = static_cast<status_t>(0x80006003u);

// Returns the status for errno value `error`: B_ENTRY_NOT_FOUND for ENOENT
// and ENODATA, B_FILE_EXISTS for EEXIST, else the negated errno.
status_t statusFromErrno(int error);

namespace platform {

// Returns the text for a status or for an errno value (either sign):
// the system's own text for errno values, "No such file or directory" and
// "File exists" for the two storage codes. Never null.
const char* strerror(status_t status);

}  // namespace platform
