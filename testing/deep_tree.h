// Trees deeper than PATH_MAX, made and read relative to open descriptors,
// since no path reaches their lower levels.
#pragma once

#include <optional>
#include <string>
#include <vector>

struct deep_tree {
    std::string root;    // an existing folder
    int levels;          // folders in the chain below it
    std::string folder;  // the name of each folder
    std::string leaf;    // the name of the file in each folder
};

// Makes the chain of `tree`, each folder holding file `tree.leaf` with
// `content` and the stored type audio/x-mpeg.
void makeDeepTree(const deep_tree& tree, const std::string& content);

// The raw value of extended attribute `xattr` of the file in each folder,
// from the top; nothing where it has none.
std::vector<std::optional<std::string>> deepTreeXattrs(const deep_tree& tree,
                                                       const std::string& xattr);
