// The percentages of the progress lines.

#include "sonblok/sample_copy.h"

#include <gtest/gtest.h>

namespace sonblok {
namespace {

// Percentages: computed in double precision, rounded once to single precision, truncated.

TEST(Percentages, CopyRoundsToSinglePrecisionBeforeTruncating) {
    // 29 / 100 * 100 is 28.999999999999996 in double precision: truncated directly it would
    // show 28.
    EXPECT_EQ(copyPercent(29, 100), 29);
    EXPECT_EQ(copyPercent(57, 100), 57);
    EXPECT_EQ(copyPercent(58, 100), 58);
    EXPECT_EQ(copyPercent(0, 2), 0);
    EXPECT_EQ(copyPercent(1, 2), 50);
    EXPECT_EQ(copyPercent(1, 3), 33);
    EXPECT_EQ(copyPercent(2, 3), 66);
    EXPECT_EQ(copyPercent(39061, 39062), 99);
}

TEST(Percentages, ReductionIsLimitedTo100AndHandlesNoSteps) {
    EXPECT_EQ(reductionPercent(29, 100), 29);
    EXPECT_EQ(reductionPercent(3, 2), 100);
    EXPECT_EQ(reductionPercent(1, 3), 33);
    EXPECT_EQ(reductionPercent(0, 0), 0);
    EXPECT_EQ(reductionPercent(1, 0), 100);
    EXPECT_EQ(reductionPercent(7, 0), 100);
}

}  // namespace
}  // namespace sonblok
