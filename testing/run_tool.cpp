// Running a program with its output in temporary files.
#include "testing/run_tool.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "testing/temp_dir.h"

namespace {

// `out` is a file path, or empty when standard output is already set.
[[noreturn]] void execInChild(const std::string& program, const std::vector<std::string>& args,
                              const std::string& workingDirectory,
                              const environment_list& environment, const std::string& outPath,
                              const std::string& errPath, const child_setup& setup)
{
    int in = open("/dev/null", O_RDONLY);
    int out = outPath.empty() ? 1 : open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0 || err < 0)
        _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    if (!workingDirectory.empty() && chdir(workingDirectory.c_str()) != 0)
        _exit(126);
    for (const auto& [name, value] : environment)
        setenv(name.c_str(), value.c_str(), 1);
    if (setup && !setup())
        _exit(125);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
}

}  // namespace

ToolResult runTool(const std::string& program, const std::vector<std::string>& args,
                   const std::string& workingDirectory, const environment_list& environment,
                   const child_setup& setup)
{
    TempDir capture("run");
    std::string outPath = capture.file("out");
    std::string errPath = capture.file("err");
    ToolResult result;
    pid_t child = fork();
    if (child < 0)
        return result;
    if (child == 0)
        execInChild(program, args, workingDirectory, environment, outPath, errPath, setup);
    int status = 0;
    struct rusage usage {};
    while (wait4(child, &status, 0, &usage) < 0) {
        if (errno != EINTR)
            return result;
    }
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.maxResidentKb = usage.ru_maxrss;
    result.out = readFile(outPath);
    result.err = readFile(errPath);
    return result;
}

RunningTool::RunningTool(const std::string& program, const std::vector<std::string>& args,
                         const std::string& workingDirectory, const environment_list& environment)
{
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0)
        return;
    fChild = fork();
    if (fChild == 0) {
        dup2(pipeEnds[1], 1);
        execInChild(program, args, workingDirectory, environment, "", fCapture.file("err"), {});
    }
    close(pipeEnds[1]);
    fOutput = pipeEnds[0];
}

RunningTool::~RunningTool()
{
    if (fChild > 0 && !fEnded) {
        kill(fChild, SIGKILL);
        Wait();
    }
    CloseOutput();
}

std::string RunningTool::ReadLine()
{
    for (;;) {
        size_t end = fBuffered.find('\n');
        if (end != std::string::npos) {
            std::string line = fBuffered.substr(0, end + 1);
            fBuffered.erase(0, end + 1);
            return line;
        }
        char buffer[4096];
        ssize_t count = fOutput >= 0 ? read(fOutput, buffer, sizeof(buffer)) : 0;
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return std::exchange(fBuffered, std::string());
        fBuffered.append(buffer, static_cast<size_t>(count));
    }
}

void RunningTool::CloseOutput()
{
    if (fOutput >= 0)
        close(fOutput);
    fOutput = -1;
}

void RunningTool::Signal(int signal)
{
    if (fChild > 0 && !fEnded)
        kill(fChild, signal);
}

int RunningTool::Wait()
{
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
