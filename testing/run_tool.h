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
};

// Runs `program` with `args` in the folder `workingDirectory` (the current
// one when empty), with the environment variables `environment` set on top
// of the test's own, and no standard input.
ToolResult runTool(const std::string& program, const std::vector<std::string>& args,
                   const std::string& workingDirectory = "",
                   const std::vector<std::pair<std::string, std::string>>& environment = {});
