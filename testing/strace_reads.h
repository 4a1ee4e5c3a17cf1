// What a program reads of a file, counted at the system calls by strace:
// for the tests and benchmarks of how much of a file the readers touch.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "testing/run_tool.h"

// One read call on a file, as strace logged it.
struct FileRead {
    std::string call;       // pread64, read, ...
    long long size = -1;    // bytes asked for; -1 when the line gives no
    long long offset = -1;  // size and offset (a plain read)
    long long result = -1;  // bytes read
    std::string line;       // the whole line
};

// True when strace can trace processes here.
bool canTrace();

// Runs `program` with `args` under strace (following children, naming
// descriptors, tracing the read calls) into the log file `log`, in the
// folder `workingDirectory` with `environment` on top of the test's own.
ToolResult runTraced(const std::string& log, const std::string& program,
                     const std::vector<std::string>& args, const std::string& workingDirectory,
                     std::vector<std::pair<std::string, std::string>> environment);

// The read calls on the file at `path` in the log `log`, in order.
std::vector<FileRead> fileReads(const std::string& path, const std::string& log);

// The same, each as "CALL SIZE at OFFSET", or its whole line when it has
// no size and offset.
std::vector<std::string> readsOf(const std::string& path, const std::string& log);
