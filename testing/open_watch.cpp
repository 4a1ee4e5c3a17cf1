// Open watches over inotify.
#include "testing/open_watch.h"

#include <sys/inotify.h>
#include <unistd.h>

OpenWatch::OpenWatch(const std::string& path)
    : fInotify(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
{
    if (fInotify >= 0)
        fWatch = inotify_add_watch(fInotify, path.c_str(), IN_OPEN);
}

OpenWatch::~OpenWatch()
{
    if (fInotify >= 0)
        close(fInotify);
}

bool OpenWatch::SawOpen()
{
    alignas(inotify_event) char events[4096];
    bool opened = false;
    ssize_t length;
    while ((length = read(fInotify, events, sizeof(events))) > 0) {
        for (ssize_t at = 0; at < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(events + at);
            opened = opened || (event->mask & IN_OPEN) != 0;
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    return opened;
}
