// The record of what the tool learns about one file, passed from the
// readers to the attribute writer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// Texts are UTF-8; an absent text (nullopt) differs from an empty one.
// Zero means unset. A record is made cleared.
struct audio_attrs {
    std::optional<std::string> title;
    std::optional<std::string> artist;
    std::optional<std::string> album;
    std::optional<std::string> comment;
    int32_t track = 0;
    int32_t year = 0;
    std::optional<std::string> genre;
    int32_t bitrate = 0;     // kbit/s
    int64_t length = 0;      // microseconds
    float framerate = 0.0f;  // Hz: the decoded sample rate
};

// Puts `attrs` in the cleared state: every text absent, every number 0.
void clearAudioAttributes(audio_attrs* attrs);
