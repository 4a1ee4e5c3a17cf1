/*
 * Saves the option flags and sets them all to false except useMediaKit on construction, then
 * writes the saved values back through the same pointer table on destruction.
 */
#include "testing/flags_guard.h"

#include <cstddef>

#include "stampel/flags.h"

namespace {

const std::array<bool*, 11> kFlags = {
    &recursive, &force, &frameRate, &upperArtist, &upperTitle,
    &upperAlbum, &leadingZero, &useMediaKit, &gNoID3v2, &gVerbose,
    &gAllTags,
};

}  // namespace

FlagsGuard::FlagsGuard()
{
    for (size_t i = 0; i < kFlags.size(); i++) {
        fSaved[i] = *kFlags[i];
        *kFlags[i] = kFlags[i] == &useMediaKit;
    }
}

FlagsGuard::~FlagsGuard()
{
    for (size_t i = 0; i < kFlags.size(); i++)
        *kFlags[i] = fSaved[i];
}
