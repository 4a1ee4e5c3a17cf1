// The record of what the tool wrote: its bytes read back whole, and every
// damaged form taken as no record.
#include "attributes/written_record.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>

namespace {

written_record sampleRecord()
{
    written_record record;
    record.size = 0x0102030405060708;
    record.modifiedNanoseconds = -5;  // before the epoch: the sign is kept
    record.entries[0] = {written_kind::value, {B_STRING_TYPE, std::string("Band") + '\0'}};
    record.entries[3] = {written_kind::value, {B_INT32_TYPE, std::string("\xd1\x07\0\0", 4)}};
    record.entries[4] = {written_kind::none, {}};
    record.entries[5] = {written_kind::kept, {}};
    record.entries[6] = {written_kind::value, {B_STRING_TYPE, std::string()}};
    return record;
}

std::optional<written_record> parse(const std::string& bytes)
{
    return parseWrittenRecord(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

}  // namespace

TEST(WrittenRecord, ReadsBackWhatWasEncoded)
{
    written_record record = sampleRecord();
    std::optional<written_record> back = parse(encodeWrittenRecord(record));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->size, record.size);
    EXPECT_EQ(back->modifiedNanoseconds, -5);
    for (size_t i = 0; i < kTaggedAttributeCount; i++) {
        EXPECT_EQ(back->entries[i].kind, record.entries[i].kind) << i;
        EXPECT_EQ(back->entries[i].value, record.entries[i].value) << i;
    }
    // The layout is the same on every host: little-endian numbers.
    EXPECT_EQ(encodeWrittenRecord(record).substr(0, 12), std::string("stw1\x08\x07\x06\x05\x04\x03\x02\x01", 12));
}

TEST(WrittenRecord, EveryDamagedFormIsNoRecord)
{
    const std::string whole = encodeWrittenRecord(sampleRecord());
    // Cut anywhere short of its end.
    for (size_t length = 0; length < whole.size(); length++)
        EXPECT_FALSE(parse(whole.substr(0, length))) << length;

    std::string longValue = encodeWrittenRecord(written_record{});
    // The first entry made a value of 1025 bytes, one more than any
    // attribute holds.
    longValue.replace(20, 1, std::string("\x01", 1) + std::string("RTSC", 4) + "\x01\x04"
                                 + std::string(1025, 'x'));
    const struct {
        const char* what;
        std::string bytes;
    } kCases[] = {
        {"another mark", "stw2" + whole.substr(4)},
        {"a byte left over", whole + '\0'},
        {"an unknown kind", whole.substr(0, 20) + '\x04' + whole.substr(21)},
        {"a value longer than an attribute", longValue},
        {"nothing", ""},
    };
    for (const auto& damaged : kCases)
        EXPECT_FALSE(parse(damaged.bytes)) << damaged.what;
    EXPECT_TRUE(parse(whole));
}

TEST(WrittenRecord, AValueTooLongToReadBackIsRecordedAsUnknown)
{
    written_record record;
    record.entries[1] = {written_kind::value, {B_STRING_TYPE, std::string(2000, 'x')}};
    std::optional<written_record> back = parse(encodeWrittenRecord(record));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->entries[1].kind, written_kind::unknown);
}
