// Writes the seed corpus of the plain ID3v2 reader's differential target
// into the folder given: the TagLib reader's and the classic reader's
// tags, and ID3v2.3 and 2.4 tags of the frames the plain reader takes, in
// every text encoding, with several values, genre references, dates and
// comments with and without descriptions.
#include <string>
#include <vector>

#include "testing/hostile_tags.h"
#include "testing/id3_builders.h"
#include "testing/seed_corpus.h"

namespace {

std::vector<std::string> plainTags()
{
    std::vector<std::string> tags;
    for (uint8_t major : {3, 4}) {
        for (TextEncoding encoding :
             {TextEncoding::Latin1, TextEncoding::Utf16, TextEncoding::Utf16BigBom,
              TextEncoding::Utf16NoBom, TextEncoding::Utf16BE, TextEncoding::Utf8}) {
            std::string frames = id3v2Frame(major, "TIT2", textBody({"Caf\xC3\xA9", "Two"}, encoding))
                + id3v2Frame(major, "TPE1", textBody({"Artist \xF0\x9F\x8E\xB5"}, encoding))
                + id3v2Frame(major, "TALB", textBody({"Album  "}, encoding))
                + id3v2Frame(major, "TCON", textBody({"(17)(RX)Rock", "13"}, encoding))
                + id3v2Frame(major, major == 3 ? "TYER" : "TDRC", textBody({"2001-05-03"}, encoding))
                + id3v2Frame(major, "TRCK", textBody({"07/12"}, encoding))
                + id3v2Frame(major, "COMM", commentBody("described", "first", encoding))
                + id3v2Frame(major, "COMM", commentBody("", "plain", encoding));
            tags.push_back(id3v2Tag(major, frames, 64));
        }
    }
    return tags;
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> seeds = plainTags();
    for (const std::string& seed : allTagsSeeds())
        seeds.push_back(seed);
    for (const std::string& tag : id3v2Seeds())
        seeds.push_back(tag);
    return writeSeedCorpus(argc, argv, seeds);
}
