// Runs a built program as a user would, capturing what it prints.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "testing/temp_dir.h"

struct ToolResult {
    int status = -1;         // exit status, or -1 when it did not exit
    std::string out;         // standard output
    std::string err;         // standard error
    long maxResidentKb = 0;  // peak resident memory of the run
    long blocksRead = 0;     // 512-byte blocks the run read from disk
    std::string terminal;    // what a terminal received (runToolOnTerminal)
};

using environment_list = std::vector<std::pair<std::string, std::string>>;

// What the child does just before it runs the program (a limit, a mount of
// its own); false when it could not, and the child exits with 125.
using child_setup = std::function<bool()>;

// Runs `program` with `args` in the folder `workingDirectory` (the current
// one when empty), with the environment variables `environment` set on top
// of the test's own, no standard input, and `setup` done first.
ToolResult runTool(const std::string& program, const std::vector<std::string>& args,
                   const std::string& workingDirectory = "",
                   const environment_list& environment = {}, const child_setup& setup = {});

// The lines of `text` (each ending in a line feed) in byte order, for
// output whose order a walk takes from the directories.
std::string sortedLines(const std::string& text);

// Runs `program` as runTool does, but with each standard stream named in
// `onTerminal` (1 for output, 2 for error) on one new pseudo-terminal
// instead of a file: what the terminal received goes into `terminal`, byte
// for byte (the terminal is raw, so a line feed stays one byte).
ToolResult runToolOnTerminal(const std::string& program, const std::vector<std::string>& args,
                             const std::vector<int>& onTerminal,
                             const std::string& workingDirectory = "",
                             const environment_list& environment = {});

// A program started with its standard output on a pipe to the test, so
// that the test can read what it prints, close the pipe, or signal it,
// while it runs. Standard error is kept; there is no standard input.
class RunningTool {
public:
    RunningTool(const std::string& program, const std::vector<std::string>& args,
                const std::string& workingDirectory, const environment_list& environment);
    // Kills the program when it still runs.
    ~RunningTool();
    RunningTool(const RunningTool&) = delete;
    RunningTool& operator=(const RunningTool&) = delete;

    // The next line of standard output, with its newline; empty at its end.
    std::string ReadLine();
    // Closes the test's end of the pipe: the program's next write to it
    // fails (SIGPIPE).
    void CloseOutput();
    void Signal(int signal);
    // The program's process id, until it has been waited for.
    pid_t Pid() const;
    // Waits for the end; returns the wait status (WIFSIGNALED and so on).
    int Wait();
    // Standard error, once the program has ended.
    std::string Err() const;

private:
    TempDir fCapture{"running"};
    pid_t fChild = -1;
    int fOutput = -1;
    std::string fBuffered;
    bool fEnded = false;
    int fStatus = 0;
};
