// What the end-to-end tests of sync and of its watch share: the test
// folder's store and attributes, and a tree's attributes compared without
// the moments their records were stamped.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "stampel-attr/tool_fixture.h"
#include "testing/raw_xattr.h"
#include "testing/test_library.h"

// Every attribute below `root`, the content's stamp in each record blanked:
// two copies of one tree were written at other times.
inline std::map<std::string, std::string> attributesWithoutStamps(const std::string& root)
{
    std::map<std::string, std::string> attributes = treeAttributes(root);
    for (auto& [name, value] : attributes) {
        if (name.ends_with("\tuser.haiku.stampel:written") && value.size() >= 24)
            value.replace(8, 16, 16, '\0');
    }
    return attributes;
}

class SyncFixture : public StampelAttrTest {
protected:
    std::string Store() const { return fDir.file(".data/stampel/index.sqlite"); }

    // The raw value of attribute `name` of `file` (below the test folder).
    std::optional<std::string> Attribute(const std::string& file, const std::string& name)
    {
        return rawGetXattr(fDir.file(file), "user.haiku." + name);
    }
};
