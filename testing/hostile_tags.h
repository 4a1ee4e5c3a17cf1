// The tag readers' hostile inputs: the seed corpora of their fuzz targets,
// and the damaged files that no well-formed tag makes. The fuzz seed
// programs write them; the end-to-end tests run them through the tool.
#pragma once

#include <string>
#include <utility>
#include <vector>

// The ID3v2 reader's seeds, each what a read of a file's first 8192 bytes
// may deliver: tags of both classic frame layouts with each frame of the
// frame table, traced frames, and tags the reader refuses or stops in.
std::vector<std::string> id3v2Seeds();

// The ID3v1 reader's seeds: 128-byte trailers of both forms.
std::vector<std::string> id3v1Seeds();

// The TagLib reader's seeds, whole files: ID3v2.2 to 2.4 in every text
// encoding, unsynchronised, with extended headers, pictures in tags large
// enough to be walked, APEv2 tags and ID3v1 trailers, alone and together.
std::vector<std::string> allTagsSeeds();

// Files that no well-formed tag makes, as (leaf name, content): a tag cut
// inside a frame, a frame that claims more than its tag holds, a file
// shorter than a trailer that begins like one, an empty file, a lone tag
// header, an APEv2 footer that claims four billion items.
std::vector<std::pair<std::string, std::string>> damagedTagFiles();

// Files whose tags TagLib would recurse into or allocate for without
// bound, which the reader refuses, as (leaf name, content): tables of
// contents nested 17,000 deep (a tag of 240 KB), chapters nested one level
// past the limit, a compressed table of contents, more tiny frames than
// the limit, a text frame and an APEv2 text item of more values than the
// limit, a frame of 126 KB that inflates to 20 MB, and 300 compressed
// frames in front of 1 MiB of padding, each of which TagLib copies.
std::vector<std::pair<std::string, std::string>> overloadingTagFiles();
