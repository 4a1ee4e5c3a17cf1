// Typed attributes and stored types of nodes, checked against the raw
// extended attributes on disk, on the node that was checked.
#include "platform/storage/node.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <gtest/gtest.h>

#include "platform/storage/file.h"
#include "testing/open_watch.h"
#include "testing/raw_xattr.h"
#include "testing/temp_dir.h"

namespace {

class NodeTest : public testing::Test {
protected:
    // Each test starts with a song.mp3 that the test's node has given no attributes yet.
    NodeTest()
        : fDir("node")
    {
        writeFile(fDir.file("song.mp3"), "content");
    }

    std::string path() const { return fDir.file("song.mp3"); }

    TempDir fDir;
};

}  // namespace

TEST_F(NodeTest, WriteAttrLaysOutTypeAndDataAsOtherToolsReadThem)
{
    BEntry entry(path().c_str());
    BNode node(&entry);
    ASSERT_EQ(node.InitCheck(), B_OK);

    // The size counts the NUL: four letters and one more byte make 5. The type header is not part
    // of the count returned.
    EXPECT_EQ(node.WriteAttr("Audio:Title", B_STRING_TYPE, 0, "Song", 5), 5);
    int32_t year = 1999;
    EXPECT_EQ(node.WriteAttr("Audio:Year", B_INT32_TYPE, 0, &year, 4), 4);
    // A name with both characters that need escaping: the slash is stored as "%\" and the percent
    // sign is doubled, so "a/b%c" becomes "a%\b%%c" on disk.
    EXPECT_EQ(node.WriteAttr("a/b%c", B_STRING_TYPE, 0, "", 1), 1);

    EXPECT_EQ(rawGetXattr(path(), "user.haiku.Audio:Title"), stringValue("Song"));
    EXPECT_EQ(rawGetXattr(path(), "user.haiku.Audio:Year"), int32Value(1999));
    EXPECT_EQ(rawGetXattr(path(), "user.haiku.a%\\b%%c"), stringValue(""));
}

// A writer that encodes its names once asks and writes as the plain calls
// do, escapes included, and its node's kept names learn of what it wrote.
TEST_F(NodeTest, CallsWithTheNameEncodedOnceAreThePlainCalls)
{
    rawSetXattr(path(), "user.haiku.a%\\b%%c", stringValue("there"));
    BEntry entry(path().c_str());
    BNode node(&entry);
    const attribute_name title("Audio:Title");
    const attribute_name escaped("a/b%c");
    attr_info info{};
    EXPECT_EQ(node.GetAttrInfo(title, &info), B_ENTRY_NOT_FOUND);
    EXPECT_EQ(node.GetAttrInfo(escaped, &info), B_OK);
    // "there" and its NUL; the type header is not counted.
    EXPECT_EQ(info.size, 6);
    // The listing holds the escaped name but not the title. The title's write below must therefore
    // add it, or the later GetAttrInfo would answer absent without reading.
    ASSERT_EQ(node.KeepAttrNames(), B_OK);

    EXPECT_EQ(node.WriteAttr(title, B_STRING_TYPE, "Song", 5), 5);
    EXPECT_EQ(node.WriteAttr(escaped, B_STRING_TYPE, "", 1), 1);

    EXPECT_EQ(rawGetXattr(path(), "user.haiku.Audio:Title"), stringValue("Song"));
    EXPECT_EQ(rawGetXattr(path(), "user.haiku.a%\\b%%c"), stringValue(""));
    EXPECT_EQ(node.GetAttrInfo(title, &info), B_OK);
    EXPECT_EQ(info.size, 5);
    // Asked by the plain name, to show that both forms reach the same attribute and the same kept
    // name.
    EXPECT_EQ(node.GetAttrInfo("a/b%c", &info), B_OK);
    EXPECT_EQ(info.size, 1);
}

TEST_F(NodeTest, WriteAttrReplacesTheWholeValue)
{
    rawSetXattr(path(), "user.haiku.Audio:Title", stringValue("A much longer title"));
    BEntry entry(path().c_str());
    BNode node(&entry);
    int32_t value = 7;
    // The new value is shorter and of another type, so any rest of the old text or its type would
    // show in the comparison.
    node.WriteAttr("Audio:Title", B_INT32_TYPE, 0, &value, 4);
    EXPECT_EQ(rawGetXattr(path(), "user.haiku.Audio:Title"), int32Value(7));
}

TEST_F(NodeTest, GetAttrInfoTellsAbsentFromPresentFromBroken)
{
    rawSetXattr(path(), "user.haiku.Audio:Artist", stringValue("Band"));
    // Three bytes are too few for the type header, so the attribute exists but cannot be decoded.
    rawSetXattr(path(), "user.haiku.Short", std::string("abc"));
    BEntry entry(path().c_str());
    BNode node(&entry);
    attr_info info{};

    ASSERT_EQ(node.GetAttrInfo("Audio:Artist", &info), B_OK);
    EXPECT_EQ(info.type, B_STRING_TYPE);
    EXPECT_EQ(info.size, 5);

    EXPECT_EQ(node.GetAttrInfo("Audio:Album", &info), B_ENTRY_NOT_FOUND);

    status_t broken = node.GetAttrInfo("Short", &info);
    EXPECT_NE(broken, B_OK);
    // Must differ from absent, or a caller would take a damaged attribute for one that was never
    // set.
    EXPECT_NE(broken, B_ENTRY_NOT_FOUND);

    // Reading the value whole tells the same three apart.
    type_code type = 0;
    std::string data;
    EXPECT_EQ(node.ReadAttrValue("Audio:Artist", &type, &data), B_OK);
    EXPECT_EQ(data, std::string("Band", 5));
    EXPECT_EQ(node.ReadAttrValue("Audio:Album", &type, &data), B_ENTRY_NOT_FOUND);
    EXPECT_EQ(node.ReadAttrValue("Short", &type, &data), broken);
}

// After one listing, a name that was not listed is not asked for: a
// value set behind the node's back stays unseen. Listed names are still
// read (a broken value is told as before), and the node's own writes and
// removals keep the list true.
TEST_F(NodeTest, KeptNamesAnswerForAbsentAttributesWithoutAsking)
{
    rawSetXattr(path(), "user.haiku.Audio:Artist", stringValue("Band"));
    rawSetXattr(path(), "user.haiku.Short", std::string("abc"));
    BEntry entry(path().c_str());
    BNode node(&entry);
    ASSERT_EQ(node.KeepAttrNames(), B_OK);
    // Set by path after the listing, so the node has no way to learn of it.
    rawSetXattr(path(), "user.haiku.Audio:Album", stringValue("Unseen"));
    // This name was listed. Only names are kept, not values, so the next read must find the new
    // text.
    rawSetXattr(path(), "user.haiku.Audio:Artist", stringValue("Changed"));

    attr_info info{};
    EXPECT_EQ(node.GetAttrInfo("Audio:Album", &info), B_ENTRY_NOT_FOUND);
    type_code type = 0;
    std::string data;
    EXPECT_EQ(node.ReadAttrValue("Audio:Album", &type, &data), B_ENTRY_NOT_FOUND);
    char byte;
    EXPECT_EQ(node.ReadAttr("Audio:Album", B_STRING_TYPE, 0, &byte, 1), B_ENTRY_NOT_FOUND);
    EXPECT_EQ(node.ReadAttrValue("Audio:Artist", &type, &data), B_OK);
    // The length of 8 takes in the NUL after the seven letters.
    EXPECT_EQ(data, std::string("Changed", 8));
    // The listing decodes names and not values, so a broken attribute is among the kept names and
    // is still read.
    EXPECT_EQ(node.GetAttrInfo("Short", &info), statusFromErrno(EBADMSG));

    // The title was not listed; the write has to add it for the next call to find it.
    ASSERT_EQ(node.WriteAttr("Audio:Title", B_STRING_TYPE, 0, "Song", 5), 5);
    EXPECT_EQ(node.GetAttrInfo("Audio:Title", &info), B_OK);
    ASSERT_EQ(node.RemoveAttr("Audio:Artist"), B_OK);
    // Put back behind the node's back. RemoveAttr dropped the name from the list, so the node goes
    // on answering absent.
    rawSetXattr(path(), "user.haiku.Audio:Artist", stringValue("Back"));
    EXPECT_EQ(node.GetAttrInfo("Audio:Artist", &info), B_ENTRY_NOT_FOUND);

    // A node that lists nothing asks for every name.
    BNode fresh(&entry);
    // Shows that the attribute is really there, and that the kept names belong to one node and not
    // to its entry.
    EXPECT_EQ(fresh.GetAttrInfo("Audio:Album", &info), B_OK);
}

TEST_F(NodeTest, LargeValuesAreReadWhole)
{
    std::string big(3000, 'x');
    rawSetXattr(path(), "user.haiku.Big", stringValue(big));
    BEntry entry(path().c_str());
    BNode node(&entry);
    attr_info info{};
    ASSERT_EQ(node.GetAttrInfo("Big", &info), B_OK);
    // 3000 letters and the NUL.
    EXPECT_EQ(info.size, 3001);
    std::string back(3001, '\0');
    EXPECT_EQ(node.ReadAttr("Big", B_STRING_TYPE, 0, back.data(), back.size()), 3001);
    EXPECT_EQ(back, big + std::string(1, '\0'));
    char tail[8];
    // Starts three bytes before the end of 3001, so only 3 of the 8 bytes asked for are copied.
    EXPECT_EQ(node.ReadAttr("Big", B_STRING_TYPE, 2998, tail, sizeof(tail)), 3);
    // A position past the end is no error; it reads nothing.
    EXPECT_EQ(node.ReadAttr("Big", B_STRING_TYPE, 5000, tail, sizeof(tail)), 0);

    type_code type = 0;
    std::string whole;
    ASSERT_EQ(node.ReadAttrValue("Big", &type, &whole), B_OK);
    EXPECT_EQ(type, B_STRING_TYPE);
    EXPECT_EQ(whole, big + std::string(1, '\0'));
}

TEST_F(NodeTest, AttributesAreEnumeratedByTheirOwnNames)
{
    rawSetXattr(path(), "user.haiku.Audio:Artist", stringValue("Band"));
    rawSetXattr(path(), "user.haiku.x%\\y", stringValue("z"));
    // Not one of the typed attributes, so the enumeration must pass it over.
    rawSetXattr(path(), "user.mime_type", "audio/mpeg");
    BEntry entry(path().c_str());
    BNode node(&entry);
    std::vector<std::string> names;
    char name[B_ATTR_NAME_LENGTH];
    while (node.GetNextAttrName(name) == B_OK)
        names.push_back(name);
    // The names come in the system's order, which the test must not depend on.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Audio:Artist", "x/y"}));

    EXPECT_EQ(node.RemoveAttr("x/y"), B_OK);
    EXPECT_EQ(node.RemoveAttr("x/y"), B_ENTRY_NOT_FOUND);
    // The first loop ran to the end. Without this the second would stop at once, and with it the
    // names are listed again without the removed one.
    node.RewindAttrs();
    names.clear();
    while (node.GetNextAttrName(name) == B_OK)
        names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"Audio:Artist"}));
}

TEST_F(NodeTest, SymbolicLinkIsTheLinkItselfAndHasNoAttributes)
{
    // The type goes on the link's target, so that a read which followed the link would find it and
    // fail the test.
    setStoredType(path());
    std::string link = fDir.file("link.mp3");
    ASSERT_EQ(symlink(path().c_str(), link.c_str()), 0);
    BEntry entry(link.c_str());
    ASSERT_EQ(entry.InitCheck(), B_OK);
    EXPECT_TRUE(entry.IsSymLink());
    BNode node(&entry);
    BNodeInfo info(&node);
    char type[B_MIME_TYPE_LENGTH];
    EXPECT_NE(info.GetType(type), B_OK);
    EXPECT_STREQ(type, "");

    EXPECT_LT(node.WriteAttr("Audio:Title", B_STRING_TYPE, 0, "x", 2), 0);
    // The refused write must not have gone through to the target either.
    EXPECT_EQ(rawGetXattr(path(), "user.haiku.Audio:Title"), std::nullopt);
}

TEST_F(NodeTest, StoredTypeComesFromBeosTypeThenFreedesktop)
{
    BEntry entry(path().c_str());
    BNode node(&entry);
    BNodeInfo info(&node);
    char type[B_MIME_TYPE_LENGTH];

    EXPECT_NE(info.GetType(type), B_OK);
    // The buffer was never initialised, so the empty string can only come from GetType itself.
    EXPECT_STREQ(type, "");

    rawSetXattr(path(), "user.mime_type", "audio/x-mpeg");
    EXPECT_EQ(info.GetType(type), B_OK);
    EXPECT_STREQ(type, "audio/x-mpeg");

    ASSERT_EQ(info.SetType("audio/mpeg"), B_OK);
    EXPECT_EQ(rawGetXattr(path(), "user.haiku.BEOS:TYPE"),
              typedValue(B_MIME_STRING_TYPE, std::string("audio/mpeg\0", 11)));
    // Both attributes are now set, with different texts, so this tells which one wins.
    EXPECT_EQ(info.GetType(type), B_OK);
    EXPECT_STREQ(type, "audio/mpeg");
}

TEST_F(NodeTest, StoredTypeOfTheWrongKindOrSizeIsNoType)
{
    BEntry entry(path().c_str());
    BNode node(&entry);
    BNodeInfo info(&node);
    char type[B_MIME_TYPE_LENGTH];

    // The text is a good MIME type but is stored as a plain string; the type code alone makes
    // GetType refuse it.
    rawSetXattr(path(), "user.haiku.BEOS:TYPE", stringValue("audio/x-mpeg"));
    EXPECT_NE(info.GetType(type), B_OK);
    EXPECT_STREQ(type, "");

    // Here the type code is right and only the length is too great, so the size test is what
    // refuses it.
    rawSetXattr(path(), "user.haiku.BEOS:TYPE",
                typedValue(B_MIME_STRING_TYPE, std::string(400, 'a')));
    EXPECT_NE(info.GetType(type), B_OK);

    // A text without its NUL still reads as a terminated type.
    rawSetXattr(path(), "user.haiku.BEOS:TYPE", typedValue(B_MIME_STRING_TYPE, "audio/x-mpeg"));
    EXPECT_EQ(info.GetType(type), B_OK);
    EXPECT_STREQ(type, "audio/x-mpeg");
}

TEST_F(NodeTest, NodeOnAMissingEntryFailsEverything)
{
    BEntry entry(fDir.file("missing").c_str());
    // A node may be made on an entry that names nothing. It keeps the failure, and its calls
    // return that before they use the handle.
    BNode node(&entry);
    attr_info info{};
    EXPECT_NE(node.InitCheck(), B_OK);
    EXPECT_NE(node.GetAttrInfo("Audio:Title", &info), B_OK);
    EXPECT_LT(node.WriteAttr("Audio:Title", B_STRING_TYPE, 0, "x", 2), 0);
}

TEST_F(NodeTest, UnchangeableFileRefusesWrites)
{
    ASSERT_TRUE(makeUnchangeable(path()));
    BEntry entry(path().c_str());
    BNode node(&entry);
    ssize_t written = node.WriteAttr("Audio:Title", B_STRING_TYPE, 0, "x", 2);
    EXPECT_LT(written, 0);
    // The refusal must keep its own reason and not read as a missing attribute.
    EXPECT_NE(written, B_ENTRY_NOT_FOUND);
}

namespace {

// The member `name` of folder `folder`, as a walk makes it.
bool findMember(const std::string& folder, const std::string& name, BEntry* member)
{
    BEntry folderEntry(folder.c_str());
    BDirectory directory(&folderEntry);
    // Each pass overwrites `member`, so on true it is left on the match, in the state the
    // directory walk gave it.
    while (directory.GetNextEntry(member) == B_OK) {
        if (member->Path() == folder + "/" + name)
            return true;
    }
    return false;
}

}  // namespace

TEST_F(NodeTest, AttributesGoToTheNodeThatWasCheckedWhateverIsRenamedOverIt)
{
    // A second hard link to the checked file, through which its attributes can still be read once
    // song.mp3 names another file.
    std::string kept = fDir.file("kept");
    // Four passes: the entry made by a folder walk or from its path, each with and without a BFile
    // open on it, since the attributes then go through that file.
    for (bool member : {false, true}) {
        for (bool open : {false, true}) {
            writeFile(path(), "checked");
            ASSERT_EQ(link(path().c_str(), kept.c_str()), 0);
            BEntry entry;
            if (member)
                ASSERT_TRUE(findMember(fDir.path(), "song.mp3", &entry));
            else
                entry.SetTo(path().c_str());
            // Made before the rename below: this is when the entry's handle is taken, and all that
            // follows must stay with that file.
            BNode node(&entry);
            BFile file;
            if (open) {
                ASSERT_EQ(file.SetTo(&entry, B_READ_ONLY), B_OK);
            }
            writeFile(fDir.file("replacement"), "other");
            // From here the path names the replacement, while the node and the open file still
            // hold the first one.
            ASSERT_EQ(rename(fDir.file("replacement").c_str(), path().c_str()), 0);

            EXPECT_EQ(node.WriteAttr("Audio:Title", B_STRING_TYPE, 0, "Song", 5), 5);
            EXPECT_EQ(rawGetXattr(kept, "user.haiku.Audio:Title"), stringValue("Song"));
            EXPECT_EQ(rawGetXattr(path(), "user.haiku.Audio:Title"), std::nullopt);
            char content[8] = {};
            if (open) {
                // ReadAt returns 7, the length of "checked", which sets the length of the string
                // compared.
                EXPECT_EQ(std::string(content, file.ReadAt(0, content, sizeof(content))),
                          "checked");
            }
            // The next pass links to this name again, which fails while it exists.
            unlink(kept.c_str());
        }
    }
}

// The type is read through the descriptor the file is checked with,
// which reads none of its content: a file that is not audio is left
// unread.
TEST_F(NodeTest, TheTypeTestReadsNoByte)
{
    setStoredType(path());
    // Starts after the type is stored and before the entry is made, so it covers the entry's check
    // as well as the type's read.
    OpenWatch watch(path());
    ASSERT_TRUE(watch.Watching());
    BEntry entry(path().c_str());
    BNode node(&entry);
    BNodeInfo info(&node);
    char type[B_MIME_TYPE_LENGTH];
    EXPECT_EQ(info.GetType(type), B_OK);
    EXPECT_STREQ(type, "audio/x-mpeg");
    EXPECT_FALSE(watch.SawRead());
}
