// The one walk of a directory tree, for every tool that walks one: depth
// first, each member in the order its directory gives it, a directory
// entered completely before the next member of its parent. It reaches any
// depth with a bounded number of open descriptors, and never leaves the
// tree: every member is reached relative to its directory's open
// descriptor, never through a link.
//
// The walk keeps at most a fixed number of directories open. When a
// deeper one would pass that number, the shallowest open level but the
// root reads the names of its remaining members into memory and closes;
// when the walk comes back to such a level, it reopens it as ".." of the
// level below and checks that it is the directory it left (device and
// inode). A mismatch, the tree having been moved meanwhile, ends that
// level and the closed ones above it as a directory that cannot be read
// ends: the visitor's `failed` is told (ESTALE), the walk goes on with the
// open levels above.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "platform/storage/entry.h"
#include "platform/support/status.h"

// What the visitor wants after seeing a member.
enum class walk_action {
    next,   // go on with the next member
    enter,  // walk this member, when it is a directory, before the next one
    stop,   // end the whole walk now
};

struct tree_visitor {
    // Sees each member in turn. `member` is valid during the call only:
    // an entry kept longer keeps its directory open.
    std::function<walk_action(BEntry* member)> visit;
    // Told when directory `path` (the root or a member entered) could not
    // be opened, or could not be read to its end (after the members read
    // before the failure were visited), with the reason. May be empty.
    std::function<void(const std::string& path, status_t status)> failed;
    // False: a member that is not a directory is only checked, its node
    // opened on the first GetNodeHandle (BEntry::SetToMember), for a
    // visitor that may need nothing of a file but its check.
    bool openMembers = true;
    // True: a member that its directory lists as another kind of node than
    // a directory reaches `visit` unchecked (BEntry::SetToUncheckedMember),
    // for a visitor that has it checked on another thread; one listed as a
    // directory, or without its kind, is checked at once, as the walk must
    // know whether it may enter it. A name listed as a file that is a
    // directory by the time it is checked is not entered.
    bool checkFilesLater = false;
};

// How many directories a walk keeps open at most, unless told otherwise.
constexpr size_t kWalkOpenDirectories = 16;

// Walks directory `root` (an entry made from a path or a member); its
// members' paths, for messages, start with root->Path(). At most
// `openDirectories` directory descriptors are open at a time (at least 3
// are used). Returns false when the visitor stopped the walk, true when
// it went to its end, also when the root could not be read.
bool walkTree(const BEntry* root, const tree_visitor& visitor,
              size_t openDirectories = kWalkOpenDirectories);
