// MP4 and the ISO media family. shared-mime-info's magic reads the major
// brand of the ftyp box at 4:
//   audio/mp4   "ftypM4A " (and audio/x-m4b, a kind of audio/mp4: "ftypM4B ")
//   video/mp4   "ftypisom", "ftypmp41", "ftypmp42", "ftypMSNV", "ftypM4V ",
//               "ftypf4v "
// The audio brands are audio whatever the tracks. The video/mp4 brands are
// shared by audio-only files (an AAC or ALAC file named .mp4), so for them
// the handlers of the movie's tracks decide: a sound handler ("soun") and
// no video handler ("vide") is audio/mp4; a video track makes a video.
// Other brands (QuickTime, 3GPP, images) are left alone, as the desktop
// gives them other types.
//
// The movie box may lie after the media data, so the top-level boxes are
// walked by their headers through bounded reads: no box's body is read
// but for the handler's 4 bytes, at most kMaxBoxes headers in all, and the
// walk descends only along moov/trak/mdia/hdlr, so no nesting, however
// deep, takes it further.
#include <algorithm>
#include <cstring>

#include "platform/sniff/sniffers.h"

namespace {

constexpr size_t kBoxHeaderBytes = 8;
constexpr size_t kLargeBoxHeaderBytes = 16;
constexpr size_t kHandlerTypeInBody = 8;   // after version and flags, pre_defined
constexpr int kMaxBoxes = 4096;

enum class brand_kind { Audio, Shared };

constexpr struct {
    const char* brand;
    brand_kind kind;
} kBrands[] = {
    {"M4A ", brand_kind::Audio}, {"M4B ", brand_kind::Audio},
    {"isom", brand_kind::Shared}, {"mp41", brand_kind::Shared}, {"mp42", brand_kind::Shared},
    {"MSNV", brand_kind::Shared}, {"M4V ", brand_kind::Shared}, {"f4v ", brand_kind::Shared},
};

// A box within its parent: [start, end), its body from `body`.
struct box {
    char type[4];
    uint64_t start;
    uint64_t body;
    uint64_t end;
};

struct track_handlers {
    bool sound = false;
    bool video = false;
};

// A walk over one file's boxes, counting the headers it reads.
struct box_walk {
    const byte_reader& content;
    int boxesLeft = kMaxBoxes;
};

// The box whose header is at `at`, which must end by `end`; false for a
// header cut by `end` or the content, one that reaches past `end`, or no
// headers left to read. A size of 0 runs to `end`; 1 is followed by a
// 64-bit size.
bool readBox(box_walk& walk, uint64_t at, uint64_t end, box* found)
{
    if (walk.boxesLeft-- <= 0 || end < at || end - at < kBoxHeaderBytes)
        return false;
    uint8_t header[kLargeBoxHeaderBytes];
    size_t read = walk.content.readAt(at, header, std::min<uint64_t>(end - at, sizeof header));
    if (read < kBoxHeaderBytes)
        return false;
    uint64_t size = bigEndian32(header);
    uint64_t headerBytes = kBoxHeaderBytes;
    if (size == 1) {
        if (read < kLargeBoxHeaderBytes)
            return false;
        size = bigEndian64(header + 8);
        headerBytes = kLargeBoxHeaderBytes;
    } else if (size == 0) {
        size = end - at;
    }
    if (size < headerBytes || size > end - at)
        return false;
    memcpy(found->type, header + 4, sizeof found->type);
    found->start = at;
    found->body = at + headerBytes;
    found->end = at + size;
    return true;
}

bool isType(const box& candidate, const char* type)
{
    return memcmp(candidate.type, type, 4) == 0;
}

// The first child of `parent` of `type`, into `found`.
bool findChild(box_walk& walk, const box& parent, const char* type, box* found)
{
    for (uint64_t at = parent.body; readBox(walk, at, parent.end, found); at = found->end) {
        if (isType(*found, type))
            return true;
    }
    return false;
}

// Notes the handler of the track `trak` (its media's hdlr box).
void noteTrackHandler(box_walk& walk, const box& trak, track_handlers* handlers)
{
    box mdia;
    box hdlr;
    if (!findChild(walk, trak, "mdia", &mdia) || !findChild(walk, mdia, "hdlr", &hdlr))
        return;
    uint8_t handler[4];
    if (hdlr.end - hdlr.body < kHandlerTypeInBody + sizeof handler
        || walk.content.readAt(hdlr.body + kHandlerTypeInBody, handler, sizeof handler)
               < sizeof handler)
        return;
    handlers->sound |= memcmp(handler, "soun", 4) == 0;
    handlers->video |= memcmp(handler, "vide", 4) == 0;
}

// The handlers of every track of the movie box found at the top level;
// false when there is none within the boxes the walk may read.
bool movieHandlers(const byte_reader& content, track_handlers* handlers)
{
    box_walk walk{content};
    box file{{'f', 'i', 'l', 'e'}, 0, 0, content.size};
    box moov;
    if (!findChild(walk, file, "moov", &moov))
        return false;
    box trak;
    for (uint64_t at = moov.body; readBox(walk, at, moov.end, &trak); at = trak.end) {
        if (isType(trak, "trak"))
            noteTrackHandler(walk, trak, handlers);
    }
    return true;
}

content_type typeByTracks(const byte_reader& content)
{
    track_handlers handlers;
    if (!movieHandlers(content, &handlers))
        return {"", "damaged (MP4 without a movie box)"};
    if (handlers.video)
        return {"", "video (MP4 with a video track)"};
    if (!handlers.sound)
        return {"", "not audio (MP4 without a sound track)"};
    return {"audio/mp4", ""};
}

}  // namespace

sniffed sniffMp4(const uint8_t* head, size_t size, const byte_reader& content)
{
    if (size < 8 || memcmp(head + 4, "ftyp", 4) != 0)
        return std::nullopt;
    if (size < 12)
        return content_type{"", "damaged (MP4 cut in its file type box)"};
    for (const auto& brand : kBrands) {
        if (memcmp(head + 8, brand.brand, 4) != 0)
            continue;
        if (brand.kind == brand_kind::Audio)
            return content_type{"audio/mp4", ""};
        return typeByTracks(content);
    }
    return content_type{"", "not a known audio format (ISO media of brand '"
                                + shownCode(head + 8) + "')"};
}
