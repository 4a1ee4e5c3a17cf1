// stampel-attr: shows and sets the typed attributes and stored types that
// stampel reads and writes, one subcommand a file.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include <CLI/CLI.hpp>

#include "platform/index/fs_index.h"
#include "stampel-attr/commands.h"
#include "tool/stop_signals.h"

namespace {

// One line per subcommand: the function in its file that adds it.
subcommand (*const kSubcommands[])(CLI::App*) = {
    addListCommand,
    addGetCommand,
    addSetCommand,
    addRemoveCommand,
    addSettypeCommand,
    addMimesetCommand,
    addMimeinfoCommand,
    addIndicesCommand,
    addQueryCommand,
    addReindexCommand,
};

// CLI11 has an exit code of its own for each kind of parse error; to a
// user and a script all of them are one usage error. Help asked for is a
// success.
int reportParseError(const CLI::App& app, const CLI::ParseError& error)
{
    return app.exit(error) == 0 ? kExitSuccess : kExitUsage;
}

// Output that did not reach its file must not end in success.
int checkOutputWritten(int status)
{
    if (fflush(stdout) == 0 && !ferror(stdout))
        return status;
    fprintf(stderr, "stampel-attr: could not write standard output: %s\n", strerror(errno));
    return kExitMissing;
}

// The records that reads left waiting are written too, whatever becomes
// of them: only the subcommands that change attributes answer for the
// index. A stop signal then ends the run as it would have.
int finishRun(int status)
{
    finishIndexUpdates();
    if (stopRequested()) {
        fflush(stdout);
        endIfStopRequested();
    }
    return checkOutputWritten(status);
}

}  // namespace

int main(int argc, char** argv)
{
    connectIndexStore();
    CLI::App app("Show and set the typed file attributes that stampel reads and writes.",
                 "stampel-attr");
    app.require_subcommand(1);
    app.set_version_flag("--version", std::string("stampel-attr ") + STAMPEL_VERSION,
                         "Print the version and exit");
    app.footer("Give '--' before arguments that begin with '-'. See stampel-attr(1).");
    std::vector<subcommand> subcommands;
    for (auto add : kSubcommands)
        subcommands.push_back(add(&app));

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        return reportParseError(app, error);
    }
    catchStopSignals();
    for (const subcommand& command : subcommands) {
        if (command.parser->parsed())
            return finishRun(command.run());
    }
    return kExitUsage;
}
