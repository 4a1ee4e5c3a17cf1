// Registration of the file type "audio/x-mpeg" in the MIME database, with
// descriptions of the Audio: attributes (option -s).
#pragma once

#include <cstdint>

#include "platform/support/message.h"

// Makes sure the database holds "audio/x-mpeg" with the attribute
// descriptions (Audio:Framerate only with `frameRate`, -F), the six MP3
// and MP2 extensions it lacks, and, when this call installed the type, its
// short description and preferred application; with `allTypes`
// (--all-tags) also each of kOtherAudioTypes with the same descriptions.
// Prints "could not init mime type." on standard error when the database
// cannot be used.
void registerAttributes(bool frameRate, bool allTypes);

// Appends one attribute description to `message`: `name`, `publicName`,
// `type`, viewable, editable, width 50 and alignment 0, each to its
// "attr:" field. The results of the appends are not examined.
void addAttribute(BMessage* message, const char* name, const char* publicName, int32_t type);
