// Volume ids of paths.
#include "platform/index/volume.h"

#include <gtest/gtest.h>

TEST(Volume, AMissingPathHasNoVolume)
{
    EXPECT_EQ(dev_for_path("/nonexistent/stampel"), B_ENTRY_NOT_FOUND);
}
