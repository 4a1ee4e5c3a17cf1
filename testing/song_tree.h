// The benchmarks' library: small songs, typed audio/x-mpeg, a hundred to
// a folder, named as stampel's file-name fallback reads them.
#pragma once

#include <string>
#include <vector>

constexpr int kSongsPerFolder = 100;

// Writes `files` songs of `frames` MPEG frames each into folders
// album-0, album-1, ... of `root` and returns their paths in order.
std::vector<std::string> buildSongTree(const std::string& root, int files, int frames = 20);
