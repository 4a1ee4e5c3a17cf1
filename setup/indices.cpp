// Index creation: one table of names and types, and the rule that an
// existing index is success, so that -i may be given on every run.
#include "setup/indices.h"

#include <cerrno>
#include <cstdio>

#include "platform/index/fs_index.h"
#include "platform/index/volume.h"
#include "platform/support/constants.h"

namespace {

struct index_row {
    const char* name;
    type_code type;
    bool onlyWithFrameRate;
};

// Each type is the one the attribute writer writes
// (writeAudioAttributes, attributes/attribute_writer.cpp) and the MIME
// type describes (kDescriptions, setup/mime_registration.cpp); an index
// of another type would hold nothing. The three lists stay apart, as
// each folder keeps its own, and change together.
constexpr index_row kIndices[] = {
    {"Audio:Artist", B_STRING_TYPE, false},
    {"Audio:Title", B_STRING_TYPE, false},
    {"Audio:Album", B_STRING_TYPE, false},
    {"Audio:Track", B_INT32_TYPE, false},
    {"Audio:Year", B_INT32_TYPE, false},
    {"Audio:Comment", B_STRING_TYPE, false},
    {"Audio:Genre", B_STRING_TYPE, false},
    {"Audio:Rating", B_INT32_TYPE, false},
    {"Audio:Bitrate", B_STRING_TYPE, false},
    {"Audio:Length", B_STRING_TYPE, false},
    {"Audio:Framerate", B_STRING_TYPE, true},
};

}  // namespace

void makeIndices(bool frameRate)
{
    makeIndicesFor(".", frameRate);
}

void makeIndicesFor(const char* path, bool frameRate)
{
    int32_t device = dev_for_path(path);
    if (device < 0) {
        fprintf(stderr, "could not get device for index creation: %s\n",
                platform::strerror(device));
        return;
    }
    for (const index_row& row : kIndices) {
        if (!row.onlyWithFrameRate || frameRate)
            createIndex(device, row.name, row.type);
    }
}

void createIndex(int32_t device, const char* name, uint32_t type)
{
    if (fs_create_index(device, name, type, 0) == 0)
        return;
    int error = errno;
    if (error == B_FILE_EXISTS)
        return;
    fprintf(stderr, "index creation failed for \"%s\": %s\n", name, platform::strerror(error));
}
