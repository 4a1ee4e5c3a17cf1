// stampel-attr reindex run end to end with --jobs against one job: what
// it prints and the index it leaves.
#include <gtest/gtest.h>

#include "testing/run_tool.h"
#include "testing/sqlite_rows.h"
#include "testing/temp_dir.h"
#include "testing/test_library.h"

TEST(ReindexCommand, JobsIndexWhatOneJobIndexes)
{
    TempDir dir("reindex");
    // Each copy has its own working directory and data home, so the two runs keep separate index
    // stores while the same relative paths let their output be compared byte for byte.
    auto run = [&](const char* copy, const char* program, const std::vector<std::string>& args) {
        return runTool(program, args, dir.file(copy),
                       {{"XDG_DATA_HOME", dir.file(std::string(copy) + "-data")}});
    };
    for (const char* copy : {"one", "eight"}) {
        makeTestLibrary(dir.file(copy) + "/library", dir.file("scratch"), true);
        // Tagged before the indices: only reindex puts the values in.
        run(copy, STAMPEL_BINARY, {"-r", "-F", "library"});
        ASSERT_EQ(run(copy, STAMPEL_BINARY, {"-i", "-F"}).err, "");
    }
    // Nothing creates "missing", so the run must report a failure and still index the rest; the
    // last path also lies inside "library", so the walk can meet it twice.
    const std::vector<std::string> paths = {"library", "missing", "library/kinds/untyped.mp3"};
    // The second pass starts from the indices the first one filled, so it also checks that
    // repeating a reindex leaves both copies equal.
    for (const char* recursive : {"-r", "--recursive"}) {
        std::vector<std::string> args = {"reindex", recursive, "--jobs"};
        args.push_back("1");
        args.insert(args.end(), paths.begin(), paths.end());
        ToolResult one = run("one", STAMPEL_ATTR_BINARY, args);
        // Index 3 is the job count, after "reindex", the recursive flag and "--jobs"; adding an
        // argument before it would shift it.
        args[3] = "8";
        ToolResult eight = run("eight", STAMPEL_ATTR_BINARY, args);
        EXPECT_EQ(one.status, 1);
        EXPECT_EQ(eight.status, one.status);
        EXPECT_EQ(eight.out, one.out);
        EXPECT_EQ(eight.err, one.err);
        std::vector<sqlite_row> rows =
            indexRowsBelow(dir.file("one-data/stampel/index.sqlite"), dir.file("one"));
        EXPECT_EQ(indexRowsBelow(dir.file("eight-data/stampel/index.sqlite"), dir.file("eight")),
                  rows);
        // Without this floor, two empty indices would compare equal and pass.
        EXPECT_GT(rows.size(), 500u);
    }
}
