// The real files keep their names; the hostile ones are numbered, each
// under the name of a song so that the file-name rule has something to
// give them.
#include "testing/format_library.h"

#include "testing/format_audio.h"
#include "testing/format_hostile.h"
#include "testing/raw_xattr.h"
#include "testing/temp_dir.h"

namespace {

void writeTyped(const std::string& path, const std::string& bytes, const std::string& type,
                bool typed)
{
    writeFile(path, bytes);
    if (typed)
        setStoredType(path, type);
}

}  // namespace

void writeFormatFiles(const std::string& folder, bool typed)
{
    makeDirectories(folder + "/hostile");
    for (const FormatFile& format : taggedFormatFiles())
        writeTyped(folder + "/" + format.name, readFile(formatAudio(format.recipe)), format.type,
                   typed);
    writeTyped(folder + "/Covered - Cover.flac", readFile(flacWithPicture(100 * 1024)),
               "audio/flac", typed);
    int index = 0;
    for (const HostileFormatFile& hostile : hostileFormatFiles())
        writeTyped(folder + "/hostile/Band - " + std::to_string(index++) + ".bin", hostile.bytes,
                   hostile.type, typed);
}
