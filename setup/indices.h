// Creation of the attribute indices of the Audio: attributes on the
// volume of the current folder (option -i).
#pragma once

#include <cstdint>

// Creates one index per Audio: attribute (Audio:Framerate only with
// `frameRate`, -F) on the volume of ".", in table order. Prints "could not
// get device for index creation: ..." when that volume cannot be found,
// and nothing is tried; each other failing index prints one line and the
// rest are tried.
void makeIndices(bool frameRate);

// The same on the volume of `path` (links followed), with the same lines.
void makeIndicesFor(const char* path, bool frameRate);

// Creates index `name` of `type` on volume `device`. An index that exists
// already, whatever its type, is success; any other failure prints
// "index creation failed for \"NAME\": REASON" on standard error.
void createIndex(int32_t device, const char* name, uint32_t type);
