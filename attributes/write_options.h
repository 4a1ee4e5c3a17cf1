// What the options of a run ask of the attribute writer.
#pragma once

// Made with the defaults of a run without options.
struct write_options {
    bool force = false;        // -f: existing attributes are overwritten
    bool frameRate = false;    // -F: Audio:Framerate is written
    bool leadingZero = false;  // -0: length minutes padded with a zero, not a blank
};
