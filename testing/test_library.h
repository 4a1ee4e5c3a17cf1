// One folder that holds the project's test trees, for the tests that run
// the tools with --jobs against one job: tags of every kind (with what -v
// traces and what the readers report), the stream test set and files that
// are not audio, a file of each audio format and container that mimeset
// types, the hostile files and the fuzz seeds, names of every byte, files
// that may not be changed, links, other kinds of node, two names of one
// file, and real files of every other audio format, typed with their own
// types, for --all-tags (format_library.h), and untagged songs in folder
// layouts, which --all-tags reads by their path. Made twice alike, it gives
// two trees whose runs must print the same and leave the same.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "testing/sqlite_rows.h"

// The hostile files and the fuzz seeds of every tag reader, each behind or
// before a few frames, and the sniffers' hostile files, by file name: none
// of them may crash a reader or a sniffer or change a byte.
std::vector<std::pair<std::string, std::string>> hostileFiles();

// Makes the tree in folder `root` (made too), every file with the stored
// type audio/x-mpeg when `typed` (the files of another format with their
// own). Scratch files go to `scratch`.
void makeTestLibrary(const std::string& root, const std::string& scratch, bool typed);

// Every extended attribute of every node below `root` (links not
// followed), by the node's path relative to `root`, a tab and the
// attribute's name.
std::map<std::string, std::string> treeAttributes(const std::string& root);

// What the index store at `store` holds, one row per entry: the file's
// path relative to the canonical path of `root`, the index name and the
// value, sorted.
std::vector<sqlite_row> indexRowsBelow(const std::string& store, const std::string& root);
