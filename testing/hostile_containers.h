// The sniffers' hostile inputs: every format of container_builders.h cut
// short, Ogg pages whose tables lie, MP4 boxes nested a thousand deep or
// sized past the end, ASF header objects of 4 GB or of more objects than
// any file has, a FLAC that claims a 100 MB picture, chains of ID3v2 tags.
// The sniffers' tests and seed corpus take them, and the end-to-end tests
// run them through the tools as part of the hostile set.
#pragma once

#include <string>
#include <utility>
#include <vector>

// (file name, content), the names unique and ending in ".mp3".
std::vector<std::pair<std::string, std::string>> hostileContainerFiles();
