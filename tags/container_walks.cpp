// Both walks follow TagLib's own rules (1.13, flacfile.cpp and
// mp4atom.cpp) for where the next header lies, so that they find the very
// bytes TagLib will ask for; where they are unsure, they mark nothing.
#include "tags/container_walks.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace {

constexpr off_t kID3v2HeaderSize = 10;
constexpr uint8_t kID3v2FooterFlag = 0x10;
constexpr uint8_t kFlacLastBlockFlag = 0x80;
constexpr uint8_t kFlacPadding = 1;
constexpr uint8_t kFlacPicture = 6;
constexpr off_t kFlacBlockHeaderSize = 4;

bool readExactly(const byte_source& source, off_t offset, void* buffer, size_t size)
{
    return offset >= 0 && offset <= source.size - static_cast<off_t>(size)
        && source.readAt(offset, buffer, size) == static_cast<ssize_t>(size);
}

uint32_t bigEndian(const uint8_t* bytes, size_t count)
{
    uint32_t value = 0;
    for (size_t i = 0; i < count; i++)
        value = value << 8 | bytes[i];
    return value;
}

// Where the FLAC stream begins: behind the ID3v2 tag at the start, header
// and footer counted, as TagLib counts it; 0 without one.
off_t flacSearchStart(const byte_source& source)
{
    uint8_t header[kID3v2HeaderSize];
    if (!readExactly(source, 0, header, sizeof(header)) || memcmp(header, "ID3", 3) != 0)
        return 0;
    off_t size = 0;
    for (int i = 6; i < 10; i++)
        size = size << 7 | (header[i] & 0x7F);
    return kID3v2HeaderSize + size + ((header[5] & kID3v2FooterFlag) ? kID3v2HeaderSize : 0);
}

}  // namespace

flac_layout walkFlacBlocks(const byte_source& source)
{
    flac_layout layout;
    off_t offset = flacSearchStart(source);
    char marker[4];
    if (!readExactly(source, offset, marker, sizeof(marker)) || memcmp(marker, "fLaC", 4) != 0)
        return layout;
    offset += 4;
    uint8_t header[kFlacBlockHeaderSize];
    bool last = false;
    for (int count = 0; !last && readExactly(source, offset, header, sizeof(header)); count++) {
        if (count == kMaxFlacBlocks) {
            layout.tooMany = true;
            break;
        }
        last = (header[0] & kFlacLastBlockFlag) != 0;
        uint8_t type = header[0] & ~kFlacLastBlockFlag;
        off_t length = bigEndian(header + 1, 3);
        offset += kFlacBlockHeaderSize;
        if ((type == kFlacPicture || type == kFlacPadding) && length > 0)
            layout.unused.push_back({offset, length});
        offset += length;
    }
    return layout;
}

namespace {

constexpr off_t kAtomHeaderSize = 8;

// TagLib's containers: the atoms whose children it reads.
bool isContainer(const char* name)
{
    static constexpr const char* kContainers[] = {"moov", "udta", "mdia", "meta", "ilst", "stbl",
                                                  "minf", "moof", "traf", "trak", "stsd"};
    for (const char* container : kContainers) {
        if (memcmp(name, container, 4) == 0)
            return true;
    }
    return false;
}

// A meta atom is a full atom (version and flags before its children)
// unless a child's name follows its header at once.
bool metaIsFullAtom(const byte_source& source, off_t body)
{
    static constexpr const char* kMetaChildren[] = {"hdlr", "ilst", "mhdr", "ctry", "lang"};
    uint8_t next[kAtomHeaderSize] = {};
    source.readAt(body, next, sizeof(next));
    for (const char* child : kMetaChildren) {
        if (memcmp(next + 4, child, 4) == 0)
            return false;
    }
    return true;
}

struct atom_walk {
    const byte_source& source;
    mp4_layout layout;
    // TagLib moves to the end of the file at the first atom it cannot
    // read, which ends its walk at every level.
    bool ended = false;
    int count = 0;
    // The bytes read ahead inside a container that holds no artwork.
    off_t aheadStart = 0;
    std::string ahead;
};

constexpr off_t kWalkAheadBytes = 4096;

// The containers around the artwork: inside them the walk reads only the
// headers, since a read ahead could reach into a cover.
bool mayHoldArtwork(const std::string& path)
{
    return std::string_view("moovudtametailst").starts_with(path);
}

// Reads `size` bytes at `offset` as readExactly does; where `aheadLimit`
// (the end of a container that holds no artwork, or 0) lies beyond them,
// up to kWalkAheadBytes are read at once, and the headers that follow
// there are taken from memory.
bool readWalked(atom_walk& walk, off_t offset, void* buffer, size_t size, off_t aheadLimit)
{
    off_t end = offset + static_cast<off_t>(size);
    if (offset < 0 || end > walk.source.size)
        return false;
    bool held = offset >= walk.aheadStart && end <= walk.aheadStart + static_cast<off_t>(walk.ahead.size());
    if (!held && aheadLimit > end) {
        off_t stop = std::min({offset + kWalkAheadBytes, aheadLimit, walk.source.size});
        walk.ahead.resize(static_cast<size_t>(stop - offset));
        ssize_t count = walk.source.readAt(offset, walk.ahead.data(), walk.ahead.size());
        walk.ahead.resize(static_cast<size_t>(std::max<ssize_t>(count, 0)));
        walk.aheadStart = offset;
        held = end <= offset + static_cast<off_t>(walk.ahead.size());
    }
    if (!held)
        return readExactly(walk.source, offset, buffer, size);
    memcpy(buffer, walk.ahead.data() + (offset - walk.aheadStart), size);
    return true;
}

// Where the children of the container `name` begin, behind its header.
off_t firstChildOffset(const byte_source& source, const char* name, off_t body)
{
    if (memcmp(name, "meta", 4) == 0)
        return body + (metaIsFullAtom(source, body) ? 4 : 0);
    if (memcmp(name, "stsd", 4) == 0)
        return body + 8;
    return body;
}

// Walks the atom at `offset`, `path` being the names of the containers
// around it ("moovudtametailst" for an item), and returns its length; ends
// the walk where TagLib ends it: at a header that cannot be read, a size
// below 8 or one of 64 bits that does not fit, or containers nested
// deeper than kMaxAtomDepth. Its header may be read ahead as far as
// `aheadLimit` (readWalked).
off_t walkAtom(atom_walk& walk, off_t offset, const std::string& path, int depth, off_t aheadLimit)
{
    walk.ended = true;
    uint8_t header[kAtomHeaderSize];
    if (!readWalked(walk, offset, header, sizeof(header), aheadLimit))
        return 0;
    if (++walk.count > kMaxAtomCount) {
        walk.layout.tooMany = true;
        return 0;
    }
    off_t length = bigEndian(header, 4);
    off_t body = offset + kAtomHeaderSize;
    if (length == 0) {
        length = walk.source.size - offset;
    } else if (length == 1) {
        uint8_t large[8];
        if (!readWalked(walk, body, large, sizeof(large), aheadLimit)
            || bigEndian(large, 4) > 0x7FFFFFFF)
            return 0;
        length = static_cast<off_t>(static_cast<uint64_t>(bigEndian(large, 4)) << 32
                                    | bigEndian(large + 4, 4));
        body += 8;
    }
    if (length < kAtomHeaderSize)
        return 0;
    // Nothing lies past the end: TagLib's next read there fails, as the
    // walk's does at the end.
    length = std::min(length, walk.source.size - offset);
    walk.ended = false;
    char name[5] = {};
    memcpy(name, header + 4, 4);
    if (path == "moovudtametailst" && memcmp(name, "covr", 4) == 0)
        walk.layout.artwork.push_back({offset + kAtomHeaderSize, length - kAtomHeaderSize});
    if (!isContainer(name))
        return length;
    if (depth >= kMaxAtomDepth) {
        walk.layout.tooDeep = true;
        walk.ended = true;
        return length;
    }
    // TagLib goes on to the children as long as they start inside the
    // container, however far the last of them reaches.
    off_t child = firstChildOffset(walk.source, name, body);
    std::string childPath = path + name;
    off_t childAheadLimit = mayHoldArtwork(childPath) ? 0 : offset + length;
    while (!walk.ended && child < offset + length)
        child += walkAtom(walk, child, childPath, depth + 1, childAheadLimit);
    return length;
}

}  // namespace

mp4_layout walkMp4Atoms(const byte_source& source)
{
    atom_walk walk{source, {}, false, 0, 0, {}};
    off_t offset = 0;
    while (!walk.ended && offset + kAtomHeaderSize <= source.size)
        offset += walkAtom(walk, offset, "", 0, 0);
    return walk.layout;
}

off_t asfHeaderBytes(const byte_source& source)
{
    constexpr off_t kSizeOffset = 16;
    uint8_t size[8];
    if (!readExactly(source, kSizeOffset, size, sizeof(size)))
        return source.size;
    uint64_t declared = 0;
    for (int i = 7; i >= 0; i--)
        declared = declared << 8 | size[i];
    return static_cast<off_t>(std::min<uint64_t>(
        {declared, static_cast<uint64_t>(source.size), static_cast<uint64_t>(kMaxAsfHeaderBytes)}));
}
