// Runs a built program as a user would, capturing what it prints.
#pragma once

#include <string>
#include <utility>
#include <vector>

struct ToolResult {
    int status = -1;         // exit status, or -1 when it did not exit
    std::string out;         // standard output
    std::string err;         // standard error
    long maxResidentKb = 0;  // peak resident memory of the run
    std::string terminal;    // what a terminal received (runToolOnTerminal)
};

// Runs `program` with `args` in the folder `workingDirectory` (the current
// one when empty), with the environment variables `environment` set on top
// of the test's own, and no standard input.
ToolResult runTool(const std::string& program, const std::vector<std::string>& args,
                   const std::string& workingDirectory = "",
                   const std::vector<std::pair<std::string, std::string>>& environment = {});

// Runs `program` as runTool does, but with each standard stream named in
// `onTerminal` (1 for output, 2 for error) on one new pseudo-terminal
// instead of a file: what the terminal received goes into `terminal`, byte
// for byte (the terminal is raw, so a line feed stays one byte).
ToolResult runToolOnTerminal(const std::string& program, const std::vector<std::string>& args,
                             const std::vector<int>& onTerminal,
                             const std::string& workingDirectory = "",
                             const std::vector<std::pair<std::string, std::string>>& environment = {});
