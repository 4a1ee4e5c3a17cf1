// stampel: gives MP3 files typed Audio: attributes from their tags, their
// names and their audio streams.
#include <cstdio>
#include <cstring>

#include "platform/index/fs_index.h"
#include "platform/storage/entry.h"
#include "platform/storage/file.h"
#include "platform/support/stop_signals.h"
#include "setup/indices.h"
#include "setup/mime_registration.h"
#include "stampel/flags.h"
#include "stampel/handle_file.h"
#include "stampel/usage.h"

namespace {

// The two letters that steer main alone: the volume setup to run.
struct setup_switches {
    bool registerType = false;   // -s
    bool createIndices = false;  // -i
};

// Sets the flag or switch of option letter `letter`; returns false for a
// letter outside the option table.
bool setOption(char letter, setup_switches* setup)
{
    switch (letter) {
        case 'r': recursive = true; return true;
        case 's': setup->registerType = true; return true;
        case 'i': setup->createIndices = true; return true;
        case 'f': force = true; return true;
        case 'F': frameRate = true; return true;
        case 'A': upperArtist = true; return true;
        case 'T': upperTitle = true; return true;
        case 'S': upperAlbum = true; return true;
        case '0': leadingZero = true; return true;
        case 'm': useMediaKit = false; return true;
        case '2': gNoID3v2 = true; return true;
        case 'v': gVerbose = true; return true;
        default: return false;
    }
}

// Once per run, after the last path: the attributes were written, but
// queries of the index will miss some of them.
void reportIndexFailure()
{
    status_t status = finishIndexUpdates();
    if (status != B_OK)
        fprintf(stderr, "could not update the attribute index: %s\n", platform::strerror(status));
}

}  // namespace

int main(int argc, char** argv)
{
    const char* name = argc > 0 ? argv[0] : "stampel";
    connectIndexStore();
    if (argc < 2) {
        printUsage(name);
        return 1;
    }

    setup_switches setup;
    int index = 1;
    for (; index < argc && argv[index][0] == '-'; index++) {
        for (const char* letter = argv[index] + 1; *letter != '\0'; letter++) {
            if (!setOption(*letter, &setup)) {
                printUsage(name);
                return 1;
            }
        }
    }

    catchStopSignals();
    // After all letters, so that -F anywhere among them reaches both.
    if (setup.registerType)
        registerAttributes();
    if (setup.createIndices)
        makeIndices();

    for (; index < argc && !stopRequested(); index++) {
        BEntry entry(argv[index]);
        BFile file;
        if (entry.InitCheck() != B_OK)
            fprintf(stderr, "could not find '%s'.\n", argv[index]);
        else
            handleFile(&entry, &file);
    }
    reportIndexFailure();
    // What was printed belongs to the files handled; then the signal ends
    // the run as it would have.
    if (stopRequested())
        fflush(stdout);
    endIfStopRequested();
    return 0;
}
