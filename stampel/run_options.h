// The options of one stampel run: main fills the record while it reads the
// options, and hands it, constant, to what it calls.
#pragma once

#include "pipeline/pipeline.h"

// Made with the defaults of a run without options.
struct run_options {
    bool recursive = false;      // -r: directories are walked, recursively
    unsigned jobs = 1;           // --jobs: files handled at once, 0 for one per core
    bool registerType = false;   // -s: the MIME type and its attributes are registered
    bool createIndices = false;  // -i: the attribute indices are made
    pipeline_options pipeline;   // what each file's pipeline is asked
};
