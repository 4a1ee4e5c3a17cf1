// Hostile files of every format that --all-tags reads besides MPEG audio:
// real files cut short, and files built to lie (a FLAC block reaching past
// the end, Ogg pages whose segment tables claim more than there is, MP4
// atoms nested a thousand and a hundred thousand deep or sized past the
// end, an ASF header object of 4 GB), and the ID3v2 and APEv2 tags that
// TagLib must not parse (hostile_tags.h) in the files that carry them.
#pragma once

#include <string>
#include <vector>

struct HostileFormatFile {
    std::string label;        // what it is, for messages and file names
    std::string type;         // the stored type it is read as
    std::string bytes;
    bool unreadable = false;  // a reader must report it
};

// The set, the cut files made from taggedFormatFiles()' real ones.
std::vector<HostileFormatFile> hostileFormatFiles();

// MP4 atoms named `name` nested `depth` deep, each reaching to the end of
// the file.
std::string nestedAtoms(const std::string& name, int depth);
