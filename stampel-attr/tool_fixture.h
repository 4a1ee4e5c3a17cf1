// The fixture of the end-to-end tests of stampel-attr: a fresh folder to
// work in and the built binary run there, as a user runs it.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/run_tool.h"
#include "testing/temp_dir.h"

class StampelAttrTest : public testing::Test {
protected:
    StampelAttrTest()
        : fDir("stampel-attr")
    {
    }

    // Runs stampel-attr with `args` in the test folder.
    ToolResult attr(const std::vector<std::string>& args)
    {
        return runTool(STAMPEL_ATTR_BINARY, args, fDir.path(),
                       {{"XDG_DATA_HOME", fDir.file(".data")}});
    }

    // Runs stampel itself with `args` in the test folder.
    ToolResult stampel(const std::vector<std::string>& args)
    {
        return runTool(STAMPEL_BINARY, args, fDir.path(),
                       {{"XDG_DATA_HOME", fDir.file(".data")}});
    }

    // Makes file `name` in the test folder with `content`; returns its path.
    std::string addFile(const std::string& name, const std::string& content = "content")
    {
        std::string path = fDir.file(name);
        writeFile(path, content);
        return path;
    }

    TempDir fDir;
};
