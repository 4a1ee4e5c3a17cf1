// Playing times as the tool stores them and as a query writes them.
#include "platform/query/playing_time.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

// Checks playingTimeSeconds against a table of texts, where nullopt stands for a text that must be
// refused. The accepted ones show that the number of fields decides what the first one means:
// 100:00 is 100 * 60 = 6000 seconds, while 1:02:03 is 3600 + 120 + 3 = 3723.
TEST(PlayingTime, StoredAndWrittenFormsRead)
{
    struct time_case {
        std::string text;
        std::optional<int64_t> seconds;
    };
    const time_case cases[] = {
        {" 9:59", 599},      // stored, padded with a blank
        {"09:59", 599},      // stored with -0
        {"9:59", 599},       // written
        {"10:00", 600},
        {"100:00", 6000},
        {" 0:00", 0},
        {"1:02:03", 3723},
        {"0:59:59", 3599},
        {"999999999999:59", 999999999999LL * 60 + 59},
        {"9999999999999:00", std::nullopt},  // 13 digits
        {"", std::nullopt},
        {" ", std::nullopt},
        {":00", std::nullopt},
        {"5", std::nullopt},
        {"5:", std::nullopt},
        {"5:0", std::nullopt},
        {"5:60", std::nullopt},
        {"5:000", std::nullopt},
        {"5:00 ", std::nullopt},
        {"\t5:00", std::nullopt},
        {"-5:00", std::nullopt},
        {"+5:00", std::nullopt},
        {"1:60:00", std::nullopt},
        {"1:02:03:04", std::nullopt},
        {"*:00", std::nullopt},
        {std::string("5:00\0", 5), std::nullopt},
        {"\xEF\xBC\x95:00", std::nullopt},   // a fullwidth 5
    };
    // The text is printed in quotes so that blanks at its ends, which decide several cases, can be
    // seen in a failure.
    for (const time_case& c : cases)
        EXPECT_EQ(query::playingTimeSeconds(c.text), c.seconds) << '"' << c.text << '"';
}
