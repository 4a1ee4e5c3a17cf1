// stampel-attr: shows and sets the typed attributes and stored types that
// stampel reads and writes, one subcommand a file.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "platform/index/fs_index.h"
#include "platform/support/nearest_name.h"
#include "stampel-attr/commands.h"
#include "stampel-attr/shown_text.h"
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
    addWhyCommand,
    addSyncCommand,
};

// CLI11 has an exit code of its own for each kind of parse error; to a
// user and a script all of them are one usage error. Help asked for is a
// success.
int reportParseError(const CLI::App& app, const CLI::ParseError& error)
{
    return app.exit(error) == 0 ? kExitSuccess : kExitUsage;
}

// The first word that is not an option names the subcommand, as the
// command's own options take no value. CLI11 would only say that one is
// required; a word that names none is told with the nearest name instead.
bool checkSubcommandName(int argc, char** argv, const std::vector<subcommand>& subcommands)
{
    std::vector<std::string> names;
    for (const subcommand& command : subcommands)
        names.push_back(command.parser->get_name());
    for (int i = 1; i < argc; i++) {
        std::string word = argv[i];
        if (word == "--")
            return true;
        if (word.rfind('-', 0) == 0)
            continue;
        if (std::find(names.begin(), names.end(), word) != names.end())
            return true;
        fprintf(stderr, "stampel-attr: unknown subcommand %s: did you mean '%s'?\n",
                quotedText(word).c_str(), nearestName(word, names).c_str());
        return false;
    }
    return true;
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

    if (!checkSubcommandName(argc, argv, subcommands))
        return kExitUsage;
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
