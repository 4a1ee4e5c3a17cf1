// The part of the test library that holds the formats other than MPEG
// audio: every real file of taggedFormatFiles(), a FLAC with a cover, and the
// hostile files of every format.
#pragma once

#include <string>

// Writes the files into `folder` (made too), each with its own stored
// type when `typed`.
void writeFormatFiles(const std::string& folder, bool typed);
