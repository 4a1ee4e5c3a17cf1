// Open watches over inotify.
#include "testing/open_watch.h"

#include <sys/inotify.h>
#include <unistd.h>

// IN_NONBLOCK makes the read in Saw fail on an empty queue instead of waiting, which ends its
// loop.
OpenWatch::OpenWatch(const std::string& path)
    : fInotify(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
{
    if (fInotify >= 0)
        fWatch = inotify_add_watch(fInotify, path.c_str(), IN_OPEN | IN_ACCESS);
}

OpenWatch::~OpenWatch()
{
    if (fInotify >= 0)
        close(fInotify);
}

bool OpenWatch::Saw(uint32_t event)
{
    // One read may return several events, each followed by `len` bytes of name.
    alignas(inotify_event) char events[4096];
    ssize_t length;
    while ((length = read(fInotify, events, sizeof(events))) > 0) {
        for (ssize_t at = 0; at < length;) {
            const auto* seen = reinterpret_cast<const inotify_event*>(events + at);
            fSeen |= seen->mask;
            at += static_cast<ssize_t>(sizeof(inotify_event) + seen->len);
        }
    }
    bool saw = (fSeen & event) != 0;
    // Clears only the event asked about: an IN_ACCESS drained by SawOpen stays for the next
    // SawRead.
    fSeen &= ~event;
    return saw;
}

bool OpenWatch::SawOpen()
{
    return Saw(IN_OPEN);
}

bool OpenWatch::SawRead()
{
    return Saw(IN_ACCESS);
}
