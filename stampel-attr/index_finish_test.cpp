// What the subcommands that change attributes share, run end to end: an
// index store they could not update is reported, and fails the run, but
// the attributes are changed all the same.
#include <cerrno>
#include <cstring>
#include <functional>
#include <thread>

#include "stampel-attr/tool_fixture.h"
#include "testing/full_disk.h"
#include "testing/mpeg_frames.h"
#include "testing/raw_xattr.h"
#include "testing/sqlite_rows.h"

namespace {

class IndexedChanges : public StampelAttrTest {
protected:
    std::string store() const { return fDir.file(".data/stampel/index.sqlite"); }

    // Runs stampel-attr with `args` and `setup` in the child.
    ToolResult attrWith(const std::vector<std::string>& args, const child_setup& setup)
    {
        return runTool(STAMPEL_ATTR_BINARY, args, fDir.path(),
                       {{"XDG_DATA_HOME", fDir.file(".data")}}, setup);
    }
};

struct indexed_change {
    std::vector<std::string> args;
    std::string xattr;                 // what it changes on song.mp3
    std::optional<std::string> after;  // and leaves there
};

const std::vector<indexed_change> kChanges = {
    {{"set", "Audio:Title", "New", "song.mp3"}, "user.haiku.Audio:Title", stringValue("New")},
    {{"remove", "Audio:Artist", "song.mp3"}, "user.haiku.Audio:Artist", std::nullopt},
};

}  // namespace

TEST_F(IndexedChanges, AStoreThatCouldNotBeUpdatedFailsTheRunAndSaysTheChangeWasMade)
{
    std::string fullReason;
    const std::pair<const char*, std::function<ToolResult(const indexed_change&)>> stores[] = {
        {"newer schema", [&](const indexed_change& change) {
            sqliteRows(store(), "PRAGMA user_version = 99");
            ToolResult result = attr(change.args);
            sqliteRows(store(), "PRAGMA user_version = 2");
            return result;
        }},
        {"full disk", [&](const indexed_change& change) {
            return attrWith(change.args, noRoomForStore(store(), &fullReason));
        }},
    };
    ASSERT_EQ(stampel({"-i"}).err, "");
    for (const auto& [label, run] : stores) {
        for (const indexed_change& change : kChanges) {
            std::string song = addFile("song.mp3", mpegFrames(FrameSpec{}, 20));
            rawSetXattr(song, "user.haiku.Audio:Artist", stringValue("Band"));
            ToolResult result = run(change);
            std::string reason = label == std::string("full disk") ? fullReason
                                                                    : strerror(ENOTSUP);
            EXPECT_EQ(result.status, 1) << label << " " << change.args[0];
            EXPECT_EQ(result.err, "stampel-attr: could not update the attribute index: " + reason
                                      + " (the attributes themselves were changed)\n")
                << label << " " << change.args[0];
            EXPECT_EQ(rawGetXattr(song, change.xattr), change.after) << label;
        }
    }
}

// Held by another process for longer than the busy timeout: the changes
// run side by side, each waiting out the timeout.
TEST_F(IndexedChanges, ALockedStoreFailsTheRunAndSaysTheChangeWasMade)
{
    ASSERT_EQ(stampel({"-i"}).err, "");
    addFile("song.mp3", mpegFrames(FrameSpec{}, 20));
    rawSetXattr(fDir.file("song.mp3"), "user.haiku.Audio:Artist", stringValue("Band"));
    DatabaseWriteLock lock(store());
    ASSERT_TRUE(lock.Held());
    std::vector<ToolResult> results(kChanges.size());
    std::vector<std::thread> runs;
    for (size_t i = 0; i < kChanges.size(); i++)
        runs.emplace_back([&, i] { results[i] = attr(kChanges[i].args); });
    for (std::thread& run : runs)
        run.join();
    for (size_t i = 0; i < kChanges.size(); i++) {
        EXPECT_EQ(results[i].status, 1) << kChanges[i].args[0];
        EXPECT_EQ(results[i].err, "stampel-attr: could not update the attribute index: "
                                      + std::string(strerror(EBUSY))
                                      + " (the attributes themselves were changed)\n")
            << kChanges[i].args[0];
        EXPECT_EQ(rawGetXattr(fDir.file("song.mp3"), kChanges[i].xattr), kChanges[i].after);
    }
}

// The stored type is indexed by no index stampel makes; with a store that
// cannot be read, whether it is cannot be told, so it counts as missed.
TEST_F(IndexedChanges, TypingWithAStoreThatCannotBeReadFailsTheRunToo)
{
    ASSERT_EQ(stampel({"-i"}).err, "");
    sqliteRows(store(), "PRAGMA user_version = 99");
    addFile("song.mp3", mpegFrames(FrameSpec{}, 20));
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"settype", "audio/x-mpeg", "song.mp3"}, {"mimeset", "-f", "song.mp3"}}) {
        rawSetXattr(fDir.file("song.mp3"), "user.haiku.BEOS:TYPE", stringValue("other"));
        ToolResult result = attr(args);
        EXPECT_EQ(result.status, 1) << args[0];
        EXPECT_EQ(result.err, "stampel-attr: could not update the attribute index: "
                                  + std::string(strerror(ENOTSUP))
                                  + " (the attributes themselves were changed)\n") << args[0];
        EXPECT_EQ(rawGetXattr(fDir.file("song.mp3"), "user.haiku.BEOS:TYPE"),
                  typedValue(0x4D494D53, std::string("audio/x-mpeg", 13))) << args[0];
    }
}
