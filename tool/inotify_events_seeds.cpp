// Writes the seed corpus of inotify_events_fuzz: the events a watch of a
// tree gets, a rename's two halves, an overflow, and names that fill their
// room or are cut short.
#include <sys/inotify.h>

#include <string>
#include <vector>

#include "testing/seed_corpus.h"
#include "tool/inotify_events.h"

int main(int argc, char** argv)
{
    std::string full = inotifyEventBytes({
        {1, IN_CREATE, 0, "song.mp3"},
        {1, IN_CLOSE_WRITE, 0, "song.mp3"},
        {1, IN_MOVED_FROM | IN_ISDIR, 9, "album"},
        {2, IN_MOVED_TO | IN_ISDIR, 9, "album"},
        {3, IN_DELETE_SELF, 0, ""},
        {3, IN_IGNORED, 0, ""},
    });
    const std::vector<std::string> seeds = {
        full,
        full.substr(0, full.size() - 5),
        inotifyEventBytes({{-1, IN_Q_OVERFLOW, 0, ""}}),
        inotifyEventBytes({{1, IN_DELETE, 0, "a name of exactly its room"}}, 27),
    };
    return writeSeedCorpus(argc, argv, seeds);
}
