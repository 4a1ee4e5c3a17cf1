// A child process held to the permission bits, for tests of files a user
// may not read: root otherwise reads and opens everything.
#pragma once

// For a child setup (run_tool.h): the program the child runs next, root
// or not, is refused what a file's mode refuses it (root's
// CAP_DAC_OVERRIDE and CAP_DAC_READ_SEARCH leave the bounding set); false
// when they could not be given up.
bool holdToPermissionBits();
