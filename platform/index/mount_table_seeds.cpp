// Writes the seed corpus of mount_table_fuzz: this machine's own mount
// table and lines that take the parser's rarer paths.
#include <string>
#include <vector>

#include "testing/seed_corpus.h"
#include "testing/temp_dir.h"

int main(int argc, char** argv)
{
    const std::vector<std::string> seeds = {
        readFile("/proc/self/mountinfo"),
        "28 1 254:0 / / rw,relatime - ext4 /dev/vda rw\n",
        "40 28 0:45 / /media/My\\040Music\\011x rw - fuse.x x rw\n"
        "41 40 0:46 / /media/My\\040Music\\011x/a\\134b rw - tmpfs t rw\n",
        "42 28 0:47 / /a\\9b\\04 rw - tmpfs t rw\n43 28 0:48 / /a\\777\n",
        "44 28 4095:1048575 / /big rw\n28 1 4294967296:0 / / rw\n\n\n28 1 254:0",
    };
    return writeSeedCorpus(argc, argv, seeds);
}
