// Edit distances and the nearest name of a list.
#include "platform/support/nearest_name.h"

#include <gtest/gtest.h>

// Runs editDistance over a table of pairs, in both orders since the distance is symmetric, and
// nearestName over a short list that includes a tie.
TEST(EditDistance, CountsInsertionsRemovalsAndReplacements)
{
    struct distance_case {
        const char* a;
        const char* b;
        size_t distance;
    };
    // Swapped neighbours, as in "lsit", cost 2 because there is no swap step, only two single-byte
    // edits.
    const distance_case cases[] = {
        {"", "", 0},
        {"", "list", 4},
        {"list", "list", 0},
        {"lst", "list", 1},
        {"lsit", "list", 2},
        {"Audio:Artst", "Audio:Artist", 1},
        {"kitten", "sitting", 3},
        {"\xff", "\xfe", 1},
    };
    for (const distance_case& c : cases) {
        EXPECT_EQ(editDistance(c.a, c.b), c.distance) << c.a << " " << c.b;
        EXPECT_EQ(editDistance(c.b, c.a), c.distance) << c.b << " " << c.a;
    }
}

TEST(NearestName, TheClosestAndOnATieTheFirst)
{
    const std::vector<std::string> names = {"list", "get", "set", "remove", "settype"};
    EXPECT_EQ(nearestName("lst", names), "list");
    EXPECT_EQ(nearestName("sett", names), "set");
    EXPECT_EQ(nearestName("gt", names), "get");
    // "get" and "set" are both one replacement away, and "get" comes first in the list.
    EXPECT_EQ(nearestName("xet", names), "get");
    EXPECT_EQ(nearestName("anything", {}), "");
}
