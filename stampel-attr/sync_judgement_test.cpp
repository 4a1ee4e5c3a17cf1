// The judgement of one attribute by sync: a table of what the file holds,
// what the record says and what the tags and the classic run give.
#include "stampel-attr/sync_judgement.h"

#include <string>

#include <gtest/gtest.h>

namespace {

// The terminating NUL is part of the stored bytes, so text("a") holds two bytes. Values compare by
// type and bytes, so a value built without the NUL would not match.
typed_value text(const std::string& value)
{
    return {B_STRING_TYPE, value + '\0'};
}

// The empty value stands for an absent attribute as `current`, for tags that give nothing as
// `wanted`, and for an attribute the classic run does not write as `classic`.
const std::optional<typed_value> kNone;

written_entry wrote(const std::string& value)
{
    return {written_kind::value, text(value)};
}

}  // namespace

TEST(SyncJudgement, ReplacesOnlyWhatTheToolWrote)
{
    // The rows that reach the classic value need a default-constructed entry to have the kind
    // unknown.
    const written_entry unknown;
    const written_entry noneEntry{written_kind::none, {}};
    const written_entry keptEntry{written_kind::kept, {}};
    // Where the record does know the attribute, the "hand" rows make the classic value equal the
    // current one: a judgement that wrongly fell through to `classic` would answer write instead
    // of kept. The last row has the bytes of "old" under another type, so comparing bytes alone
    // would fail it.
    const struct {
        const char* what;
        std::optional<typed_value> current;
        written_entry entry;
        std::optional<typed_value> wanted;
        std::optional<typed_value> classic;
        attribute_action action;
    } kCases[] = {
        {"absent", kNone, unknown, text("new"), kNone, attribute_action::write},
        {"absent, and the tags give none", kNone, unknown, kNone, kNone,
         attribute_action::unchanged},
        {"as the tags say", text("same"), unknown, text("same"), kNone,
         attribute_action::unchanged},
        {"written by the tool", text("old"), wrote("old"), text("new"), kNone,
         attribute_action::write},
        {"written by the tool, the tags give none now", text("old"), wrote("old"), kNone, kNone,
         attribute_action::remove},
        {"changed since the tool wrote it", text("hand"), wrote("old"), text("new"), text("hand"),
         attribute_action::kept},
        {"set where the tags gave none", text("hand"), noneEntry, text("new"), text("hand"),
         attribute_action::kept},
        {"kept before", text("hand"), keptEntry, text("new"), text("hand"),
         attribute_action::kept},
        {"no record, the classic run's value", text("classic"), unknown, text("new"),
         text("classic"), attribute_action::write},
        {"no record, another value", text("hand"), unknown, text("new"), text("classic"),
         attribute_action::kept},
        {"no record, the classic run gives none", text("hand"), unknown, text("new"), kNone,
         attribute_action::kept},
        {"another type than the tool's", typed_value{B_INT32_TYPE, std::string("old") + '\0'},
         wrote("old"), text("new"), kNone, attribute_action::kept},
    };
    for (const auto& row : kCases) {
        // Set by the callback, fresh for each row. An unknown entry need not lead to a call, since
        // an absent or already matching value is decided first.
        bool asked = false;
        attribute_action action =
            judgeAttribute(row.current, row.entry, row.wanted, [&] {
                asked = true;
                return row.classic;
            });
        EXPECT_EQ(action, row.action) << row.what;
        // The classic readers are asked only where the record knows nothing.
        EXPECT_FALSE(asked && row.entry.kind != written_kind::unknown) << row.what;
    }
}

TEST(SyncJudgement, TheRecordTellsWhatTheTagsGiveOnlyForWhatItDecided)
{
    EXPECT_EQ(knownWanted(wrote("a")), std::optional<std::optional<typed_value>>(text("a")));
    // The outer optional is set and the inner one empty: the record knows that the tags give none,
    // unlike the nullopt expected below.
    EXPECT_EQ(knownWanted({written_kind::none, {}}),
              std::optional<std::optional<typed_value>>(kNone));
    EXPECT_FALSE(knownWanted({written_kind::kept, {}}));
    EXPECT_FALSE(knownWanted(written_entry{}));
}

TEST(SyncJudgement, TheNewEntrySaysWhatTheFileNowHoldsAsTheTools)
{
    EXPECT_EQ(entryAfter(attribute_action::write, text("a")).value, text("a"));
    // A matching value is recorded as the tool's own even when nothing was written, so a later
    // change of the tags may replace it.
    EXPECT_EQ(entryAfter(attribute_action::unchanged, text("a")).kind, written_kind::value);
    EXPECT_EQ(entryAfter(attribute_action::unchanged, kNone).kind, written_kind::none);
    EXPECT_EQ(entryAfter(attribute_action::remove, kNone).kind, written_kind::none);
    // The wanted value is not recorded here, as the file holds a different one.
    EXPECT_EQ(entryAfter(attribute_action::kept, text("a")).kind, written_kind::kept);
}
