// What the options of a run ask of the retrieval and its readers.
#pragma once

// Made with the defaults of a run without options.
struct retrieval_options {
    bool noID3v2 = false;     // -2: ID3v2 tags are ignored
    bool allTags = false;     // --all-tags: every tag read through TagLib
    bool useMediaKit = true;  // cleared by -m: measure the stream (bit rate, length, frame rate)
    bool verbose = false;     // -v: the readers' trace on standard output
};
