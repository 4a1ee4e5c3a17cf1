// strace -y logs read line by line: a traced positioned read ends in
// ", SIZE, OFFSET) = RESULT" and names its file as <path> behind the
// descriptor.
#include "testing/strace_reads.h"

#include <unistd.h>

#include <filesystem>
#include <sstream>

namespace {

const std::string kStrace = "/usr/bin/strace";

bool isNumber(const std::string& text)
{
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// Fills the size, offset and result of `read` from its line; false for a
// line that does not end as a positioned read does.
bool parsePositioned(FileRead& read)
{
    const std::string& line = read.line;
    size_t close = line.rfind(") = ");
    size_t second = close == std::string::npos || close == 0 ? std::string::npos
                                                             : line.rfind(", ", close - 1);
    size_t first = second == std::string::npos || second == 0 ? std::string::npos
                                                              : line.rfind(", ", second - 1);
    if (first == std::string::npos)
        return false;
    std::string size = line.substr(first + 2, second - first - 2);
    std::string offset = line.substr(second + 2, close - second - 2);
    std::string result = line.substr(close + 4);
    if (!isNumber(size) || !isNumber(offset))
        return false;
    read.size = std::stoll(size);
    read.offset = std::stoll(offset);
    read.result = isNumber(result) ? std::stoll(result) : -1;
    return true;
}

}  // namespace

bool canTrace()
{
    return access(kStrace.c_str(), X_OK) == 0
        && runTool(kStrace, {"-o", "/dev/null", "/bin/true"}).status == 0;
}

ToolResult runTraced(const std::string& log, const std::string& program,
                     const std::vector<std::string>& args, const std::string& workingDirectory,
                     std::vector<std::pair<std::string, std::string>> environment)
{
    std::vector<std::string> straceArgs = {
        "-f", "-y", "-e", "trace=read,pread64,readv,preadv,preadv2", "-o", log, program};
    straceArgs.insert(straceArgs.end(), args.begin(), args.end());
    // The leak checker of a sanitizer build cannot run under ptrace.
    environment.emplace_back("ASAN_OPTIONS", "detect_leaks=0");
    return runTool(kStrace, straceArgs, workingDirectory, environment);
}

std::vector<FileRead> fileReads(const std::string& path, const std::string& log)
{
    std::string tracedPath("<");
    tracedPath.append(std::filesystem::canonical(path).string()).append(">, ");
    std::vector<FileRead> reads;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        if (line.find(tracedPath) == std::string::npos)
            continue;
        FileRead read;
        read.line = line;
        size_t name = line.find_first_not_of("0123456789 ");
        read.call = line.substr(name, line.find('(', name) - name);
        parsePositioned(read);
        reads.push_back(read);
    }
    return reads;
}

std::vector<std::string> readsOf(const std::string& path, const std::string& log)
{
    std::vector<std::string> reads;
    for (const FileRead& read : fileReads(path, log)) {
        if (read.offset < 0)
            reads.push_back(read.line);
        else
            reads.push_back(read.call + " " + std::to_string(read.size) + " at "
                            + std::to_string(read.offset));
    }
    return reads;
}
