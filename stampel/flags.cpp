// The option flags with their defaults: all off but the stream analysis,
// and one job.
#include "stampel/flags.h"

bool recursive = false;
bool force = false;
bool frameRate = false;
bool upperArtist = false;
bool upperTitle = false;
bool upperAlbum = false;
bool leadingZero = false;
bool useMediaKit = true;
bool gNoID3v2 = false;
bool gVerbose = false;
bool gAllTags = false;
unsigned gJobs = 1;
