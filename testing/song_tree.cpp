// The benchmarks' library of small songs.
#include "testing/song_tree.h"

#include "testing/mpeg_frames.h"
#include "testing/raw_xattr.h"
#include "testing/temp_dir.h"

std::vector<std::string> buildSongTree(const std::string& root, int files, int frames)
{
    std::vector<std::string> paths;
    // One song is built and written to every path, so the files differ only in name.
    std::string song = mpegFrames(FrameSpec{}, frames);
    for (int i = 0; i < files; i++) {
        // Song 250 becomes "album-2/Artist 28 - Title 250.mp3". The folder is made at its first
        // song, here number 200, before anything is written into it.
        std::string folder = root + "/album-" + std::to_string(i / kSongsPerFolder);
        if (i % kSongsPerFolder == 0)
            makeDirectories(folder);
        std::string path = folder + "/Artist " + std::to_string(i % 37) + " - Title "
            + std::to_string(i) + ".mp3";
        writeFile(path, song);
        setStoredType(path);
        paths.push_back(path);
    }
    return paths;
}
