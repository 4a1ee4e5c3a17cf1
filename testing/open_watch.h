// Whether a file was opened or read: an inotify watch for IN_OPEN, which
// opening a path-only descriptor (O_PATH) does not give, and IN_ACCESS.
#pragma once

#include <cstdint>
#include <string>

class OpenWatch {
public:
    // Watches the node at `path` from now on.
    explicit OpenWatch(const std::string& path);
    ~OpenWatch();
    OpenWatch(const OpenWatch&) = delete;
    OpenWatch& operator=(const OpenWatch&) = delete;

    // True when the watch could be set.
    bool Watching() const { return fWatch >= 0; }
    // True when anything opened the node since the last call.
    bool SawOpen();
    // True when anything read of the node's content since the last call.
    bool SawRead();

private:
    int fInotify = -1;
    int fWatch = -1;
    // The events seen and not yet asked about.
    uint32_t fSeen = 0;

    bool Saw(uint32_t event);
};
