// The built tool with --jobs against the run on one thread, over the
// project's test trees: each run is made on two copies of the test library,
// one with one job and one with eight, and what they print, the attributes
// they leave and the index they keep must be the same, byte for byte.
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "testing/run_tool.h"
#include "testing/sqlite_rows.h"
#include "testing/temp_dir.h"
#include "testing/test_library.h"

namespace {

class JobsTest : public testing::Test {
protected:
    JobsTest()
        : fDir("jobs")
    {
        for (const char* copy : {"one", "eight"})
            makeTestLibrary(fDir.file(copy) + "/library", fDir.file("scratch"), true);
    }

    ToolResult run(const std::string& copy, const char* jobs, std::vector<std::string> args,
                   const child_setup& setup = {})
    {
        args.insert(args.begin(), {"--jobs", jobs});
        return runTool(STAMPEL_BINARY, args, fDir.file(copy),
                       {{"XDG_DATA_HOME", fDir.file(copy + "-data")}}, setup);
    }

    // Runs `args` with one job in one copy and with eight in the other.
    void expectSameRuns(const std::vector<std::string>& args, const child_setup& setup = {})
    {
        ToolResult one = run("one", "1", args, setup);
        ToolResult eight = run("eight", "8", args, setup);
        std::string label = testing::PrintToString(args);
        EXPECT_EQ(one.status, 0) << label;
        EXPECT_EQ(eight.status, one.status) << label;
        EXPECT_EQ(eight.out, one.out) << label;
        EXPECT_EQ(eight.err, one.err) << label;
        EXPECT_EQ(treeAttributes(fDir.file("eight")), treeAttributes(fDir.file("one"))) << label;
    }

    std::vector<sqlite_row> indexRows(const std::string& copy)
    {
        return indexRowsBelow(fDir.file(copy + "-data/stampel/index.sqlite"), fDir.file(copy));
    }

    TempDir fDir;
};

// Besides the walk: a path that names nothing, a file handled again after
// the walk, one file given twice in a row and under its two names, and a
// folder with the type, which only a run without -r tries to open.
const std::vector<std::string> kPaths = {
    "library", "missing.mp3", "library/tags/v23.mp3", "library/kinds/Band A - One.mp3",
    "library/kinds/Band A - One.mp3", "library/kinds/Band B - Two.mp3",
    "library/kinds/typed-folder",
};

std::vector<std::string> withPaths(std::vector<std::string> options)
{
    options.insert(options.end(), kPaths.begin(), kPaths.end());
    return options;
}

}  // namespace

// The first run writes, the next ones find what is there, overwrite it or
// read every tag; each reports every failure and traces with -v.
TEST_F(JobsTest, EveryRunPrintsAndLeavesWhatOneJobDoes)
{
    const std::vector<std::vector<std::string>> runs = {
        {"-v"},
        {"-r"},
        {"-r", "-v"},
        {"-r", "-f", "-F", "-A", "-S", "-T", "-0", "-v"},
        {"--all-tags", "-r", "-f", "-v"},
        {"-r", "-f", "-2", "-m"},
        {"-r", "-v"},
    };
    for (const std::vector<std::string>& options : runs)
        expectSameRuns(withPaths(options));
    // What the runs print is a real test: failures and trace of each kind.
    ToolResult result = run("one", "1", withPaths({"-v"}));
    EXPECT_NE(result.err.find("could not open 'typed-folder'.\n"), std::string::npos);
    result = run("one", "1", withPaths({"-r", "-v"}));
    for (const char* line : {"could not find 'missing.mp3'.\n", "\tEncoded by: LAME\n",
                             "Unknown ID3v2 version 4\n", "could not write attributes of 'Band",
                             "'pipe.mp3' is not an audio/x-mpeg file\n"}) {
        EXPECT_NE((result.out + result.err).find(line), std::string::npos) << line;
    }
}

// Standard error unbuffered and standard output buffered into one file:
// the lines of both interleave as they do with one job.
TEST_F(JobsTest, OutputAndErrorInOneFileInterleaveAsWithOneJob)
{
    auto intoOne = [] { return dup2(STDOUT_FILENO, STDERR_FILENO) == STDERR_FILENO; };
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{"-r", "-v"}, {"-r", "-v", "-f", "--all-tags"}})
        expectSameRuns(withPaths(options), intoOne);
}

// A descriptor limit that leaves no room for workers beside the run's own
// descriptors makes the run one job: it prints what one job prints, not a
// failure to open for each file that found no descriptor.
TEST_F(JobsTest, ADescriptorLimitTooLowForWorkersRunsAsOneJob)
{
    for (const char* copy : {"one", "eight"})
        ASSERT_EQ(run(copy, "1", {"-i", "-F"}).err, "");
    // At 80, a few workers.
    for (rlim_t limit : {rlim_t{13}, rlim_t{20}, rlim_t{40}, rlim_t{80}}) {
        auto lowLimit = [limit] {
            struct rlimit descriptors = {limit, limit};
            return setrlimit(RLIMIT_NOFILE, &descriptors) == 0;
        };
        expectSameRuns(withPaths({"-r", "-f", "-v"}), lowLimit);
        EXPECT_EQ(indexRows("eight"), indexRows("one")) << limit;
    }
}

TEST_F(JobsTest, IndicesHoldWhatOneJobLeaves)
{
    for (const char* copy : {"one", "eight"})
        ASSERT_EQ(run(copy, "1", {"-i", "-F"}).err, "");
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{"-r", "-F"}, {"-r", "-v"}, {"-r", "-f", "-A", "-F"}}) {
        expectSameRuns(withPaths(options));
        EXPECT_EQ(indexRows("eight"), indexRows("one"));
    }
    EXPECT_GT(indexRows("one").size(), 500u);
}

TEST(Jobs, ANumberThatIsNotOneIsAUsageError)
{
    TempDir dir("jobs-usage");
    ToolResult usage = runTool(STAMPEL_BINARY, {"--help"});
    const std::vector<std::vector<std::string>> cases = {
        {"--jobs"},           {"-r", "--jobs"},          {"--jobs", "song.mp3"},
        {"--jobs", ""},       {"--jobs", "-1", "."},     {"--jobs", "+4", "."},
        {"--jobs", " 4", "."}, {"--jobs", "4x", "."},    {"--jobs", "1025", "."},
        {"--jobs=4", "."},    {"--jobs", "99999999999999999999", "."},
    };
    for (const std::vector<std::string>& args : cases) {
        ToolResult result = runTool(STAMPEL_BINARY, args, dir.path());
        EXPECT_EQ(result.status, 1) << testing::PrintToString(args);
        EXPECT_EQ(result.out, usage.out) << testing::PrintToString(args);
        EXPECT_EQ(result.err, "");
    }
    for (const char* jobs : {"0", "1", "1024", "0008"}) {
        ToolResult result = runTool(STAMPEL_BINARY, {"-r", "--jobs", jobs, "-v", "."}, dir.path());
        EXPECT_EQ(result.status, 0) << jobs;
        EXPECT_EQ(result.out + result.err, "") << jobs;
    }
}
