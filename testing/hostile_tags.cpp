// The hostile tag inputs, made by the project's tag builders.
#include "testing/hostile_tags.h"

#include "tags/tag_limits.h"

#include "testing/ape_builders.h"
#include "testing/id3_builders.h"
#include "testing/mpeg_frames.h"

namespace {

// Takes the text as raw bytes: they go behind the encoding byte unconverted, so the caller
// supplies any byte order mark and the right characters for the encoding.
std::string frame(uint8_t major, const std::string& id, const std::string& text,
                  uint8_t encoding = 0)
{
    return id3v2Frame(major, id, textBody(text, encoding));
}

std::string allFrames2()
{
    return frame(2, "TT2", "Song") + frame(2, "TP1", "Band") + frame(2, "TAL", "Album")
        + frame(2, "TCO", "(17)(18)Eurodisco") + frame(2, "TRK", "07/12")
        + frame(2, "TYE", "1999") + frame(2, "COM", "engComment") + frame(2, "TEN", "LAME")
        + frame(2, "WXX", "http://example.org") + frame(2, "TXX", "value");
}

// The genre begins with "((", the ID3v2.3 escape for text that starts with a parenthesis. The
// second TIT2 says UTF-16 and holds a byte order mark and then a single byte, half a code unit.
std::string allFrames3()
{
    return frame(3, "TIT2", "Caf\xE9") + frame(3, "TPE1", "Band") + frame(3, "TALB", "Album")
        + frame(3, "TCON", "((Live) Mix") + frame(3, "TRCK", "3") + frame(3, "TYER", "2001")
        + frame(3, "COMM", "engComment") + frame(3, "TENC", "LAME")
        + frame(3, "WXXX", "http://example.org") + frame(3, "TXXX", "value")
        + frame(3, "TIT2", "\xFF\xFES", 1);
}

// The values are UTF-8 and are converted to `encoding` on the way in. In Latin-1 the two
// characters behind the accented letter become '?'; in the UTF-16 forms the album's single
// character needs a surrogate pair.
std::string allFrames4(TextEncoding encoding)
{
    auto text = [&](const std::string& id, const std::vector<std::string>& values) {
        return id3v2Frame(4, id, textBody(values, encoding));
    };
    return text("TIT2", {"Caf\xC3\xA9 \xE6\x9D\xB1\xE4\xBA\xAC"}) + text("TPE1", {"A", "B"})
        + text("TALB", {"\xF0\x9F\x8E\xB5"}) + text("TCON", {"17", "(RX)", "Pop"})
        + text("TDRC", {"2001-05-03"}) + text("TRCK", {"3/12"})
        + id3v2Frame(4, "COMM", commentBody("", "Comment", encoding));
}

// An APEv2 tag of 5,000 items whose footer claims four billion.
std::string countedAPETag()
{
    std::vector<std::pair<std::string, std::string>> items;
    for (int i = 0; i < 5000; i++)
        items.emplace_back(std::string("K").append(std::to_string(i)), "");
    std::string tag = apev2Tag(items);
    // The footer is the tag's last 32 bytes and keeps the item count at its offset 16, hence size
    // - 16. The tag's size field stays as built, so only the count is false.
    return tag.replace(tag.size() - 16, 4, "\xFF\xFF\xFF\xFF");
}

const std::string kTrailer = id3v1Trailer({"Song", "Band", "Album", "1999", "Comment", 7, 17});

}  // namespace

std::vector<std::string> id3v2Seeds()
{
    // The third tag has major version 0 and a three-letter frame id. The frame built for 2.3 in
    // the 2.4 tag still reads the same, as its body size of 5 is below 128, where plain and
    // synchsafe sizes agree. A size of 8183 ends the tag at 10 + 8183 = 8193, one byte past an
    // 8192-byte read. The size bytes ending in 0x80 have a high bit set, which synchsafe numbers
    // forbid. The TXXX header claims 1025 bytes and has none behind it.
    return {
        id3v2Tag(2, allFrames2(), 64),
        id3v2Tag(3, allFrames3(), 64),
        id3v2Tag(0, frame(0, "TT2", "Song")),
        id3v2Tag(4, frame(3, "TIT2", "Song")),
        id3v2Header(3, 8183) + allFrames3(),
        id3v2HeaderWithSizeBytes(3, {0x00, 0x00, 0x01, 0x80}) + allFrames3(),
        id3v2Tag(3, frame(3, "TIT2", "Song") + id3v2FrameHeader(3, "TXXX", 1025)),
        (id3v2Header(3, 4000) + allFrames3()).substr(0, 60),
    };
}

std::vector<std::string> id3v1Seeds()
{
    // A track of -1 selects the form with a 30-byte comment, and 200 takes a byte above 127, so it
    // must be read as unsigned. The last trailer is 3 + 125 = 128 bytes, and its genre byte is 0,
    // which is a valid genre number and not a missing one.
    return {
        id3v1Trailer({"Song", "Band", "Album", "1999", "Comment", -1, 17}),
        id3v1Trailer({.title = "Caf\xE9", .year = "  99", .comment = "ID3v1.1", .track = 200,
                      .genre = 110}),
        id3v1Trailer({.title = "Padded", .artist = "With spaces", .fill = ' '}),
        std::string("TAG") + std::string(125, '\0'),
    };
}

std::vector<std::string> allTagsSeeds()
{
    const std::string audio = mpegFrames(FrameSpec{}, 2);
    const std::string title = frame(3, "TIT2", "Song");
    const std::string picture = id3v2Frame(3, "APIC", pictureBody(100));
    // A tag that claims more than the file holds is walked over what is
    // there, so that small seeds reach the walk over large tags.
    const std::string large = id3v2Header(3, 40000) + title + picture + frame(3, "TPE1", "Band");
    // The explicit length of 3 keeps the zero byte, which separates two values in an APEv2 text
    // item; a plain literal would end at "A".
    const std::string ape = apev2Tag({{"Title", "APE Title"}, {"Artist", std::string("A\0B", 3)}, {"Year", "2005"},
                                      {"Track", "4/11"}, {"Genre", "17"}});
    std::vector<std::string> seeds;
    for (TextEncoding encoding : {TextEncoding::Latin1, TextEncoding::Utf16,
                                  TextEncoding::Utf16BigBom, TextEncoding::Utf16NoBom,
                                  TextEncoding::Utf16BE, TextEncoding::Utf8})
        seeds.push_back(id3v2Tag(4, allFrames4(encoding), 32) + audio);
    seeds.push_back(id3v2Tag(2, allFrames2() + id3v2Frame(2, "PIC", pictureBody2_2(100)), 32)
                    + audio + kTrailer);
    // Unsynchronising runs over the finished frames, so their sizes count the bytes before it, as
    // ID3v2.3 has it. The title's FF E9 becomes FF 00 E9, which a reader must turn back before it
    // walks the frames.
    seeds.push_back(id3v2TagWithBody(3, kUnsynchronisedTag,
                                     unsynchronised(frame(3, "TIT2", "\xFF\xE9") + allFrames3()))
                    + audio);
    seeds.push_back(id3v2TagWithBody(4, kUnsynchronisedTag, unsynchronised(allFrames4(
                                                                TextEncoding::Utf16)))
                    + audio);
    seeds.push_back(id3v2TagWithBody(3, kExtendedHeader,
                                     id3v2ExtendedHeader(3) + allFrames3() + std::string(16, '\0'))
                    + audio);
    seeds.push_back(id3v2TagWithBody(4, kExtendedHeader, id3v2ExtendedHeader(4)
                                                             + allFrames4(TextEncoding::Utf8)
                                                             + std::string(16, '\0'))
                    + audio);
    seeds.push_back(large);
    // The TIT2 header is built in the 2.3 way inside a 2.4 tag: 300 is stored as 00 00 01 2C,
    // which read as synchsafe gives 128 + 44 = 172. The body really has 1 + 299 = 300 bytes.
    seeds.push_back(id3v2Header(4, 40000) + id3v2Frame(4, "APIC", pictureBody(100))
                    + id3v2FrameHeader(3, "TIT2", 300) + textBody(std::string(299, 'x'))
                    + allFrames4(TextEncoding::Utf8));
    seeds.push_back(audio + ape);
    seeds.push_back(audio + ape + kTrailer);
    // The tag holds padding and no frame, so every value has to come from the trailer.
    seeds.push_back(id3v2Tag(3, "", 100) + audio + kTrailer);
    seeds.push_back(id3v2Tag(4, allFrames4(TextEncoding::Utf8)) + audio + ape + kTrailer);
    const std::string chapter4 = id3v2Frame(4, "CHAP", chapterBody("c1", frame(4, "TIT2", "One")));
    // The chapter appears twice, embedded in the table of contents and again beside it.
    seeds.push_back(id3v2Tag(4, id3v2Frame(4, "CTOC", tableOfContentsBody("toc", {"c1"}, chapter4))
                                    + chapter4 + compressedFrame4("TPE1", textBody("Band")), 16)
                    + audio);
    seeds.push_back(id3v2Tag(3, title + id3v2Frame(3, "CHAP", chapterBody("c1", title
                                                               + id3v2Frame(3, "APIC", pictureBody(100)))))
                    + audio);
    // The whole set is built, its 20 MiB body included, just to keep the files below 4 KiB, so
    // that the seeds stay small.
    for (const auto& [name, content] : overloadingTagFiles()) {
        if (content.size() < 4096)
            seeds.push_back(content);
    }
    return seeds;
}

std::vector<std::pair<std::string, std::string>> damagedTagFiles()
{
    // This frame takes 10 + 1 + 4 = 15 bytes, which the sizes below build on. The first file ends
    // at 10 + 15 + 13 = 38: a frame header, the encoding byte and "Ba". The second tag claims 15 +
    // 12 = 27 bytes, so of the three bytes behind the TPE1 header two lie in the tag and the last
    // one behind it.
    std::string title = frame(3, "TIT2", "Song");
    return {
        // A tag of 4000 bytes in a file that ends 2 bytes into the text of
        // its second frame.
        {"Cut - Name.mp3",
         (id3v2Header(3, 4000) + title + frame(3, "TPE1", "Band")).substr(0, 10 + title.size() + 13)},
        // A frame that claims more than the tag holds, and more bytes
        // behind the tag.
        {"Cross - Name.mp3", id3v2Header(3, static_cast<uint32_t>(title.size() + 12)) + title
                                 + id3v2FrameHeader(3, "TPE1", 500) + std::string("\0Ba", 3)},
        // Shorter than a trailer, beginning like one.
        {"Tiny - Name.mp3", id3v1Trailer({.title = "Trap"}).substr(0, 100)},
        {"Empty - Name.mp3", ""},
        {"Header - Name.mp3", "ID3\3"},
        {"Counted - Items.mp3", mpegFrames(FrameSpec{}, 4) + countedAPETag()},
    };
}

std::vector<std::pair<std::string, std::string>> overloadingTagFiles()
{
    const std::string audio = mpegFrames(FrameSpec{}, 4);
    std::string chapters = frame(3, "TIT2", "Chapter");
    // Counting from 0 up to and including the limit wraps the title in kMaxFrameNesting + 1
    // chapters, one more than the limit. Changing `<=` to `<` would give a file that stays within
    // it.
    for (int level = 0; level <= kMaxFrameNesting; level++)
        chapters = id3v2Frame(3, "CHAP", chapterBody(std::string("c").append(std::to_string(level)),
                                                     chapters));
    // The embedded title sits inside the compressed data, so a reader sees it only after inflating
    // the frame.
    const std::string compressedFields = tableOfContentsBody("t", {}, frame(4, "TIT2", "Toc"));
    std::string tinyFrames;
    // One frame more than the limit, each with a body of just the encoding byte.
    for (size_t i = 0; i <= kMaxTagParts; i++)
        tinyFrames += frame(3, "TIT2", "");
    std::string compressedFrames;
    for (int i = 0; i < 300; i++)
        compressedFrames += compressedFrame4("TIT2", textBody("x"));
    std::string values;
    // The length of 2 keeps the zero that separates the values. The users add a last "v", which
    // makes kMaxTagParts + 2 values.
    for (size_t i = 0; i <= kMaxTagParts; i++)
        values += std::string("v\0", 2);
    return {
        {"Nested - Contents.mp3", id3v2Tag(4, nestedTablesOfContents(4, 17000)) + audio},
        {"Nested - Chapters.mp3", id3v2Tag(3, chapters) + audio},
        {"Compressed - Contents.mp3", id3v2Tag(4, compressedFrame4("CTOC", compressedFields)) + audio},
        {"Tiny - Frames.mp3", id3v2Tag(3, tinyFrames) + audio},
        {"Many - Values.mp3", id3v2Tag(4, frame(4, "TIT2", values + "v")) + audio},
        {"Inflating - Frame.mp3",
         id3v2Tag(4, compressedFrame4("PRIV", std::string(20 * 1024 * 1024, '\0'))) + audio},
        {"Many - Items.mp3", audio + apev2Tag({{"Title", values + "v"}})},
        {"Compressed - Frames.mp3", id3v2Tag(4, compressedFrames, 1024 * 1024) + audio},
    };
}
