// The subcommands of stampel-attr and how they plug into main: each one
// lives in a file of its own and adds itself to the parser through one
// function, listed here and in main's table.
#pragma once

#include <functional>

#include <CLI/CLI.hpp>

// Exit statuses of every subcommand.
constexpr int kExitSuccess = 0;
constexpr int kExitMissing = 1;  // a file or attribute was missing, or a write failed
constexpr int kExitUsage = 2;    // the command line was wrong; nothing was done

// A subcommand once added to the parser.
struct subcommand {
    CLI::App* parser;          // owned by the parent parser
    std::function<int()> run;  // runs it on the parsed arguments; returns the exit status
};

// Each adds its subcommand, its options and help texts to `parent`.
subcommand addListCommand(CLI::App* parent);
subcommand addGetCommand(CLI::App* parent);
subcommand addSetCommand(CLI::App* parent);
subcommand addRemoveCommand(CLI::App* parent);
subcommand addSettypeCommand(CLI::App* parent);
subcommand addMimesetCommand(CLI::App* parent);
subcommand addMimeinfoCommand(CLI::App* parent);
subcommand addIndicesCommand(CLI::App* parent);
subcommand addQueryCommand(CLI::App* parent);
subcommand addReindexCommand(CLI::App* parent);
subcommand addWhyCommand(CLI::App* parent);
subcommand addSyncCommand(CLI::App* parent);
