// Running a program with its output in temporary files.
#include "testing/run_tool.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "testing/temp_dir.h"

namespace {

[[noreturn]] void execInChild(const std::string& program, const std::vector<std::string>& args,
                              const std::string& workingDirectory,
                              const std::vector<std::pair<std::string, std::string>>& environment,
                              const std::string& outPath, const std::string& errPath)
{
    int in = open("/dev/null", O_RDONLY);
    int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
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
                   const std::string& workingDirectory,
                   const std::vector<std::pair<std::string, std::string>>& environment)
{
    TempDir capture("run");
    std::string outPath = capture.file("out");
    std::string errPath = capture.file("err");
    ToolResult result;
    pid_t child = fork();
    if (child < 0)
        return result;
    if (child == 0)
        execInChild(program, args, workingDirectory, environment, outPath, errPath);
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
