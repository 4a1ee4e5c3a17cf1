// Folder swaps over renameat2.
#include "testing/folder_swap.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <chrono>

namespace {

bool exchange(const std::string& a, const std::string& b)
{
    return renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0;
}

}  // namespace

FolderSwap::FolderSwap(const std::string& folder, const std::string& linkTarget)
    : fFolder(folder),
      fLink(folder + ".link")
{
    symlink(linkTarget.c_str(), fLink.c_str());
    fThread = std::thread([this] {
        for (int round = 0; round < 10000 && !fDone; round++) {
            // Only an exchange that succeeded is counted, so fSwapped tells which name holds the
            // folder.
            if (exchange(fFolder, fLink))
                fSwapped = !fSwapped;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
}

FolderSwap::~FolderSwap()
{
    fDone = true;
    // The join must come before fSwapped is read, as the thread writes that plain bool.
    fThread.join();
    // After an odd number of exchanges the link stands under fFolder; one more lets unlink remove
    // the link.
    if (fSwapped)
        exchange(fFolder, fLink);
    unlink(fLink.c_str());
}
