// Finding what a path argument names, without following a link, and the
// volume that holds it; and the message of a path that could not be
// found or read.
#pragma once

#include <cstdint>
#include <string>

#include "platform/storage/entry.h"
#include "platform/support/status.h"

// Sets `entry` to what `path` names, a link being the link itself; prints
// "could not find" with the reason and returns false when nothing is there
// (or the path cannot be looked up).
bool findEntry(const std::string& path, BEntry* entry);

// Returns the id of the volume that holds what `path` names (a link is
// held by the volume of its folder, whatever it points to); prints why
// and returns a negative status when there is none.
int32_t findVolumeOf(const std::string& path);

// Prints that `path` could not be found or read (`verb`: "find", "read")
// and `status`, the reason, after erasing the progress line.
void reportPathFailure(const char* verb, const std::string& path, status_t status);
