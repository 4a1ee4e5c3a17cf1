// Whether a file was opened: an inotify watch for IN_OPEN, which opening a
// path-only descriptor (O_PATH) does not give.
#pragma once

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

private:
    int fInotify = -1;
    int fWatch = -1;
};
