// The formats of one fixed signature, after shared-mime-info's magic:
//   audio/flac       "fLaC" at 0
//   audio/x-wavpack  "wvpk" at 0
//   audio/x-ape      "MAC " at 0
//   audio/x-musepack "MP+" or "MPCK" at 0
//   audio/x-wav      "WAVE" at 8
//   audio/x-aiff     "AIFF" at 8 (its 8SVX, Amiga voice, is left alone)
//   audio/x-aifc     "AIFC" at 8
// The rules for WAV, AIFF and AIFC look at offset 8 only; here the
// chunk that holds the form ("RIFF", "RF64", "FORM") must start the file
// too, so that no other file with those bytes at 8 is taken for audio.
// Any other form of a RIFF or IFF file is its own container and no
// audio of a known format, whatever frames it may hold.
#include <cstring>

#include "platform/sniff/sniffers.h"

namespace {

struct signature {
    const char* start;   // at offset 0
    const char* form;    // at offset 8; empty when none follows
    const char* type;
};

constexpr signature kSignatures[] = {
    {"fLaC", "", "audio/flac"},
    {"wvpk", "", "audio/x-wavpack"},
    {"MAC ", "", "audio/x-ape"},
    {"MPCK", "", "audio/x-musepack"},
    {"MP+", "", "audio/x-musepack"},
    {"RIFF", "WAVE", "audio/x-wav"},
    {"RF64", "WAVE", "audio/x-wav"},
    {"FORM", "AIFF", "audio/x-aiff"},
    {"FORM", "AIFC", "audio/x-aifc"},
};

// The chunks whose form names what they hold, and how a reason calls them.
constexpr struct {
    const char* start;
    const char* container;
} kFormChunks[] = {
    {"RIFF", "RIFF"},
    {"RF64", "RIFF"},
    {"FORM", "IFF"},
};

bool hasAt(const uint8_t* head, size_t size, size_t offset, const char* text)
{
    size_t length = strlen(text);
    return size >= offset + length && memcmp(head + offset, text, length) == 0;
}

}  // namespace

sniffed sniffSignature(const uint8_t* head, size_t size)
{
    for (const signature& candidate : kSignatures) {
        if (hasAt(head, size, 0, candidate.start) && hasAt(head, size, 8, candidate.form))
            return content_type{candidate.type, ""};
    }
    for (const auto& chunk : kFormChunks) {
        if (!hasAt(head, size, 0, chunk.start))
            continue;
        if (size < 12)
            return content_type{"", std::string("damaged (") + chunk.container
                                        + " file cut before its form)"};
        return content_type{"", std::string("not a known audio format (") + chunk.container
                                    + " of form '" + shownCode(head + 8) + "')"};
    }
    return std::nullopt;
}

std::string shownCode(const uint8_t* code)
{
    std::string shown;
    for (int i = 0; i < 4; i++)
        shown += code[i] >= 0x20 && code[i] < 0x7f ? static_cast<char>(code[i]) : '?';
    return shown;
}
