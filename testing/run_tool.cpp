// Running a program with its output in temporary files, on a pipe, or on
// a pseudo-terminal where a test needs to see what a user would.
#include "testing/run_tool.h"

#include <fcntl.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <utility>

#include "testing/temp_dir.h"

namespace {

// Where the child's standard streams go: files (an empty output path when
// standard output is already set), and the terminal's fd (-1 for none)
// for the streams in onTerminal.
struct child_streams {
    std::string outPath;
    std::string errPath;
    int terminal = -1;
    std::vector<int> onTerminal;
};

// What the child needs to exec, made before the fork: a child of a
// process with other threads (tests run tools from several) may make only
// async-signal-safe calls until it execs, since another thread may have
// held the allocator's lock at the fork, so it allocates nothing.
struct exec_plan {
    std::vector<std::string> texts;  // the arguments, then NAME=value of the environment
    // These pointers, and those in envp, point into texts, so texts must not change once they are
    // taken, and a copied plan would still point into the original.
    std::vector<char*> argv;
    std::vector<char*> envp;
};

// This process's environment with `environment` set over it.
std::vector<std::string> environmentWith(const environment_list& environment)
{
    std::vector<std::string> entries;
    for (char** entry = environ; *entry != nullptr; entry++) {
        std::string text(*entry);
        // "PATH=/bin" gives "PATH"; an entry without an equals sign counts as a name in full.
        std::string name = text.substr(0, text.find('='));
        bool replaced = std::any_of(environment.begin(), environment.end(),
                                    [&](const auto& setting) { return setting.first == name; });
        if (!replaced)
            entries.push_back(std::move(text));
    }
    for (const auto& [name, value] : environment)
        entries.push_back(name + "=" + value);
    return entries;
}

// Collects all strings first and takes pointers only then, since a growing vector would move them.
// Returning the plan moves the vector's storage at most, which leaves the pointers valid.
exec_plan planExec(const std::string& program, const std::vector<std::string>& args,
                   const environment_list& environment)
{
    exec_plan plan;
    plan.texts.push_back(program);
    plan.texts.insert(plan.texts.end(), args.begin(), args.end());
    std::vector<std::string> entries = environmentWith(environment);
    plan.texts.insert(plan.texts.end(), entries.begin(), entries.end());
    // The program itself counts as argument 0. With 2 arguments and 3 variables, texts 0 to 2 go
    // to argv and 3 to 5 to envp.
    size_t argumentCount = args.size() + 1;
    for (size_t i = 0; i < plan.texts.size(); i++)
        (i < argumentCount ? plan.argv : plan.envp).push_back(plan.texts[i].data());
    // execve finds the end of both arrays by a null pointer.
    plan.argv.push_back(nullptr);
    plan.envp.push_back(nullptr);
    return plan;
}

// Runs in the forked child and never returns. Failures before the exec show up only as exit
// statuses: 126 for the streams or the folder, 125 for the setup, 127 for the exec itself. A
// program that exits with one of these looks the same to the caller.
[[noreturn]] void execInChild(const exec_plan& plan, const std::string& workingDirectory,
                              const child_streams& streams, const child_setup& setup)
{
    int in = open("/dev/null", O_RDONLY);
    // Descriptor 1 stands for itself when the caller has already set it; the dup2 onto 1 below
    // then changes nothing.
    int out = streams.outPath.empty()
        ? 1 : open(streams.outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Both files are opened before the chdir, so relative paths keep the parent's meaning. They
    // are created even for a stream that goes to the terminal, and waitForChild then reads an
    // empty file.
    int err = open(streams.errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0 || err < 0)
        _exit(126);
    auto onTerminal = [&](int fd) {
        return std::find(streams.onTerminal.begin(), streams.onTerminal.end(), fd)
               != streams.onTerminal.end();
    };
    dup2(in, 0);
    dup2(onTerminal(1) ? streams.terminal : out, 1);
    dup2(onTerminal(2) ? streams.terminal : err, 2);
    // The streams have their own copies by now. The check keeps this from closing a standard
    // stream when the terminal's descriptor is itself 0, 1 or 2.
    if (streams.terminal > 2)
        close(streams.terminal);
    if (!workingDirectory.empty() && chdir(workingDirectory.c_str()) != 0)
        _exit(126);
    // The setup sees the new streams and folder. It still runs between fork and exec, so the
    // limits described at exec_plan hold for it too.
    if (setup && !setup())
        _exit(125);
    // There is no search through PATH, and a relative program path is resolved in the new working
    // directory.
    execve(plan.argv[0], plan.argv.data(), plan.envp.data());
    // _exit skips the exit handlers and the flushing of stdio buffers copied from the parent,
    // which would otherwise print the test's pending output twice.
    _exit(127);
}

// Waits for `child` and fills the status, the memory and the two files.
ToolResult waitForChild(pid_t child, const child_streams& streams, ToolResult result)
{
    int status = 0;
    struct rusage usage {};
    // A signal to the test may interrupt the wait, so it is retried. Any other error returns the
    // result as it came in, with status still -1.
    while (wait4(child, &status, 0, &usage) < 0) {
        if (errno != EINTR)
            return result;
    }
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.maxResidentKb = usage.ru_maxrss;
    result.blocksRead = usage.ru_inblock;
    // The files are read after the child has ended, so they hold everything it wrote itself.
    result.out = readFile(streams.outPath);
    result.err = readFile(streams.errPath);
    return result;
}

// Reads the terminal's side until every writer has closed it (EIO).
std::string readTerminal(int master)
{
    std::string received;
    char buffer[4096];
    for (;;) {
        ssize_t count = read(master, buffer, sizeof(buffer));
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return received;
        received.append(buffer, static_cast<size_t>(count));
    }
}

}  // namespace

std::string sortedLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    // getline drops the line feed and each line gets one back, so a last line without one gains
    // it: "b\na" becomes "a\nb\n".
    for (std::string line; std::getline(in, line);)
        lines.push_back(line + "\n");
    std::sort(lines.begin(), lines.end());
    std::string sorted;
    for (const std::string& line : lines)
        sorted += line;
    return sorted;
}

ToolResult runTool(const std::string& program, const std::vector<std::string>& args,
                   const std::string& workingDirectory, const environment_list& environment,
                   const child_setup& setup)
{
    TempDir capture("run");
    child_streams streams{capture.file("out"), capture.file("err"), -1, {}};
    // The plan is made before the fork because building it allocates.
    exec_plan plan = planExec(program, args, environment);
    pid_t child = fork();
    if (child < 0)
        return {};
    if (child == 0)
        execInChild(plan, workingDirectory, streams, setup);
    return waitForChild(child, streams, {});
}

ToolResult runToolOnTerminal(const std::string& program, const std::vector<std::string>& args,
                             const std::vector<int>& onTerminal,
                             const std::string& workingDirectory,
                             const environment_list& environment)
{
    TempDir capture("run");
    child_streams streams{capture.file("out"), capture.file("err"), -1, onTerminal};
    int master = -1;
    struct termios raw {};
    cfmakeraw(&raw);
    if (openpty(&master, &streams.terminal, nullptr, &raw, nullptr) != 0)
        return {};
    exec_plan plan = planExec(program, args, environment);
    pid_t child = fork();
    if (child < 0) {
        close(master);
        close(streams.terminal);
        return {};
    }
    if (child == 0) {
        // The child drops the master side so that only the test holds it.
        close(master);
        execInChild(plan, workingDirectory, streams, {});
    }
    // The test's own copy counts as a writer: left open, it would keep readTerminal from ever
    // seeing the end.
    close(streams.terminal);
    ToolResult result;
    // The terminal is drained before the wait. In the other order, a program that filled the
    // terminal's buffer would block while the test waited for it to end.
    result.terminal = readTerminal(master);
    close(master);
    return waitForChild(child, streams, std::move(result));
}

RunningTool::RunningTool(const std::string& program, const std::vector<std::string>& args,
                         const std::string& workingDirectory, const environment_list& environment)
{
    int pipeEnds[2];
    // The child's exec closes both original ends, while the dup2 copy on 1 stays open. So the
    // program holds no read end, and CloseOutput can really break its pipe. On failure fChild and
    // fOutput stay -1, and the other methods have nothing to act on.
    if (pipe2(pipeEnds, O_CLOEXEC) != 0)
        return;
    // The empty output path tells execInChild to keep the pipe that is put on descriptor 1 below.
    child_streams streams{"", fCapture.file("err"), -1, {}};
    exec_plan plan = planExec(program, args, environment);
    fChild = fork();
    if (fChild == 0) {
        dup2(pipeEnds[1], 1);
        execInChild(plan, workingDirectory, streams, {});
    }
    // With the write end closed here, ReadLine meets the end of the output once the program's side
    // is closed. This also holds after a failed fork.
    close(pipeEnds[1]);
    fOutput = pipeEnds[0];
}

RunningTool::~RunningTool()
{
    // fEnded guards the kill, since the system may give the id of a reaped child to another
    // process. Wait then reaps the killed child, so no zombie is left.
    if (fChild > 0 && !fEnded) {
        kill(fChild, SIGKILL);
        Wait();
    }
    CloseOutput();
}

std::string RunningTool::ReadLine()
{
    for (;;) {
        // Buffered text is served before the pipe is read again. From "one\ntw" this returns
        // "one\n" and keeps "tw" for the next call.
        size_t end = fBuffered.find('\n');
        if (end != std::string::npos) {
            std::string line = fBuffered.substr(0, end + 1);
            fBuffered.erase(0, end + 1);
            return line;
        }
        char buffer[4096];
        // A closed output reads as the end, so lines already buffered can still be fetched after
        // CloseOutput.
        ssize_t count = fOutput >= 0 ? read(fOutput, buffer, sizeof(buffer)) : 0;
        if (count < 0 && errno == EINTR)
            continue;
        // At the end a last line without a newline is handed out once; later calls return an empty
        // string.
        if (count <= 0)
            return std::exchange(fBuffered, std::string());
        fBuffered.append(buffer, static_cast<size_t>(count));
    }
}

void RunningTool::CloseOutput()
{
    if (fOutput >= 0)
        close(fOutput);
    // Makes a second call harmless, such as the destructor's after a test has closed the pipe
    // itself.
    fOutput = -1;
}

void RunningTool::Signal(int signal)
{
    if (fChild > 0 && !fEnded)
        kill(fChild, signal);
}

pid_t RunningTool::Pid() const
{
    return fChild;
}

int RunningTool::Wait()
{
    // The child can be reaped only once, so later calls skip the loop and return the stored
    // status.
    while (fChild > 0 && !fEnded) {
        if (waitpid(fChild, &fStatus, 0) == fChild)
            fEnded = true;
        else if (errno != EINTR)
            break;
    }
    return fStatus;
}

std::string RunningTool::Err() const
{
    return readFile(fCapture.file("err"));
}
