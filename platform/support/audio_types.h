// The stored MIME types of the audio files the tools take: their names
// are those of shared-mime-info, which the desktops use.
#pragma once

// MPEG audio, the one type the classic run takes.
constexpr const char* kMpegAudioType = "audio/x-mpeg";
// The desktop's name of MPEG audio, which other tools store; with
// --all-tags it counts as kMpegAudioType.
constexpr const char* kDesktopMpegAudioType = "audio/mpeg";

// The types that --all-tags reads besides MPEG audio, each through the
// reader of its format: every type the content sniffers give. AIFF with
// compression (AIFC) has a name of its own on the desktop, and is read as
// AIFF is.
constexpr const char* kOtherAudioTypes[] = {
    "audio/flac",        "audio/x-flac+ogg", "audio/x-vorbis+ogg", "audio/x-opus+ogg",
    "audio/x-speex+ogg", "audio/mp4",        "audio/x-wavpack",    "audio/x-ape",
    "audio/x-musepack",  "audio/x-wav",      "audio/x-aiff",       "audio/x-aifc",
    "audio/x-ms-wma",
};

// True when `type`, a stored MIME type, names MPEG audio under either
// name, exactly.
bool isMpegAudioType(const char* type);

// True when `type`, a stored MIME type, is one that --all-tags reads:
// MPEG audio under either name, or one of kOtherAudioTypes, exactly.
bool isReadableAudioType(const char* type);
