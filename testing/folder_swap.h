// A folder that keeps turning into a link to elsewhere while a test runs:
// a thread of its own exchanges the folder and a link, each time in one
// step (RENAME_EXCHANGE), so that either name always names something.
#pragma once

#include <atomic>
#include <string>
#include <thread>

class FolderSwap {
public:
    // Starts exchanging folder `folder` with a link beside it to
    // `linkTarget`, for a fifth of a millisecond each way, up to 10,000
    // times.
    FolderSwap(const std::string& folder, const std::string& linkTarget);
    // Stops, leaving the folder in its place and no link.
    ~FolderSwap();
    FolderSwap(const FolderSwap&) = delete;
    FolderSwap& operator=(const FolderSwap&) = delete;

private:
    std::string fFolder;
    std::string fLink;
    std::atomic<bool> fDone = false;
    bool fSwapped = false;
    std::thread fThread;
};
