// Test files that readers take as an open BFile.
#pragma once

#include <string>

#include "platform/storage/file.h"

// Writes `bytes` to a new file at `path` and opens it read-only into
// `file`; false when it does not open.
bool writeAndOpen(const std::string& path, const std::string& bytes, BFile* file);
