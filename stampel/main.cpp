// stampel: gives MP3 files typed Audio: attributes from their tags, their
// names and their audio streams.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/index/fs_index.h"
#include "setup/indices.h"
#include "setup/mime_registration.h"
#include "stampel/handle_file.h"
#include "stampel/run_options.h"
#include "stampel/usage.h"
#include "tool/ordered_work.h"
#include "tool/stop_signals.h"

namespace {

// What main does once an option has been read.
enum class next_step { readOn, usageError, printHelp, printVersion };

// The arguments that the option reader has not taken yet.
struct argument_cursor {
    char** next;
    char** end;
};

// One long option: its name behind "--" and what it does to the options.
// The handler may take a value that follows its option from `arguments`.
struct long_option {
    const char* name;
    next_step (*apply)(argument_cursor& arguments, run_options* options);
};

next_step setAllTags(argument_cursor& /*arguments*/, run_options* options)
{
    options->pipeline.retrieval.allTags = true;
    return next_step::readOn;
}

// N of --jobs N: decimal digits only, at most kMaxJobs; false for anything
// else (a sign, a space, an empty word).
bool parseJobs(const char* text, unsigned* jobs)
{
    unsigned long value = 0;
    if (*text == '\0')
        return false;
    for (const char* digit = text; *digit != '\0'; digit++) {
        if (*digit < '0' || *digit > '9')
            return false;
        value = value * 10 + static_cast<unsigned long>(*digit - '0');
        if (value > kMaxJobs)
            return false;
    }
    *jobs = static_cast<unsigned>(value);
    return true;
}

// The number is the next argument; without one, or with a bad one, it is
// a usage error like any other bad option.
next_step setJobs(argument_cursor& arguments, run_options* options)
{
    if (arguments.next == arguments.end || !parseJobs(*arguments.next, &options->jobs))
        return next_step::usageError;
    arguments.next++;
    return next_step::readOn;
}

next_step askForHelp(argument_cursor& /*arguments*/, run_options* /*options*/)
{
    return next_step::printHelp;
}

next_step askForVersion(argument_cursor& /*arguments*/, run_options* /*options*/)
{
    return next_step::printVersion;
}

const long_option kLongOptions[] = {
    {"all-tags", setAllTags},
    {"help", askForHelp},
    {"jobs", setJobs},
    {"version", askForVersion},
};

// Sets in `options` what option letter `letter` asks for; returns false
// for a letter outside the option table.
bool setOption(char letter, run_options* options)
{
    retrieval_options& retrieval = options->pipeline.retrieval;
    capitalisation_options& capitalisation = options->pipeline.capitalisation;
    write_options& write = options->pipeline.write;
    switch (letter) {
        case 'r': options->recursive = true; return true;
        case 's': options->registerType = true; return true;
        case 'i': options->createIndices = true; return true;
        case 'f': write.force = true; return true;
        case 'F': write.frameRate = true; return true;
        case 'A': capitalisation.upperArtist = true; return true;
        case 'T': capitalisation.upperTitle = true; return true;
        case 'S': capitalisation.upperAlbum = true; return true;
        case '0': write.leadingZero = true; return true;
        case 'm': retrieval.useMediaKit = false; return true;
        case '2': retrieval.noID3v2 = true; return true;
        case 'v': retrieval.verbose = true; return true;
        default: return false;
    }
}

// A cluster of option letters; a lone "-" gives an empty one.
next_step readLetters(const char* letters, run_options* options)
{
    for (const char* letter = letters; *letter != '\0'; letter++) {
        if (!setOption(*letter, options))
            return next_step::usageError;
    }
    return next_step::readOn;
}

// The long option `name` (behind its "--"); a bare "--" and any name
// outside the table are usage errors, as the letter reader always had it.
next_step readLongOption(const char* name, argument_cursor& arguments, run_options* options)
{
    for (const long_option& option : kLongOptions) {
        if (strcmp(name, option.name) == 0)
            return option.apply(arguments, options);
    }
    return next_step::usageError;
}

// Reads the options in front of the first path, letters and long options
// in any order, into `options`, until one of them asks main to stop.
next_step readOptions(argument_cursor& arguments, run_options* options)
{
    while (arguments.next != arguments.end && (*arguments.next)[0] == '-') {
        const char* argument = *arguments.next++;
        next_step step = argument[1] == '-' ? readLongOption(argument + 2, arguments, options)
                                            : readLetters(argument + 1, options);
        if (step != next_step::readOn)
            return step;
    }
    return next_step::readOn;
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

    run_options options;
    argument_cursor arguments = {argv + 1, argv + argc};
    switch (readOptions(arguments, &options)) {
        case next_step::usageError:
            printUsage(name);
            return 1;
        case next_step::printHelp:
            printUsage(name);
            return 0;
        case next_step::printVersion:
            printf("stampel %s\n", STAMPEL_VERSION);
            return 0;
        case next_step::readOn:
            break;
    }

    catchStopSignals();
    // After all letters, so that -F anywhere among them reaches both.
    if (options.registerType)
        registerAttributes(options.pipeline.write.frameRate, options.pipeline.retrieval.allTags);
    if (options.createIndices)
        makeIndices(options.pipeline.write.frameRate);

    handlePaths(std::vector<std::string>(arguments.next, arguments.end), options);
    reportIndexFailure();
    // What was printed belongs to the files handled; then the signal ends
    // the run as it would have.
    if (stopRequested())
        fflush(stdout);
    endIfStopRequested();
    return 0;
}
