/*
 * Checks ASCII case mapping, comparison without regard to case, and the recognition and numbering
 * of drive letters, mostly at the edges of the letter ranges, where a wrong bound would show.
 */
#include "base/ascii.h"

#include <gtest/gtest.h>

namespace {

TEST(Ascii, OnlyAToZHaveACase) {
    // The bytes c3 and a9 lie above 0x7f and must pass through unchanged.
    EXPECT_EQ(base::toUpperAscii("bell.wav \xc3\xa9[`{@~"), "BELL.WAV \xc3\xa9[`{@~");
    EXPECT_TRUE(base::equalsIgnoringCase("Bell.Wav", "bELL.wAV"));
    // [ and { differ by the same bit as a and A, and are no letters.
    EXPECT_FALSE(base::equalsIgnoringCase("[", "{"));
    EXPECT_FALSE(base::equalsIgnoringCase("@", "`"));
    EXPECT_FALSE(base::equalsIgnoringCase("bell", "bells"));
}

struct DriveCase {
    const char* name;
    bool prefixed;
};

class DrivePrefix : public ::testing::TestWithParam<DriveCase> {};

TEST_P(DrivePrefix, LetterAndColon) {
    EXPECT_EQ(base::hasDrivePrefix(GetParam().name), GetParam().prefixed) << GetParam().name;
}

// "@" and "[" are the neighbours of "A" and "Z", so a range check one too wide would accept them;
// the empty name must be refused too.
INSTANTIATE_TEST_SUITE_P(Names, DrivePrefix,
                         ::testing::Values(DriveCase{"d:", true}, DriveCase{"Z:\\OUT", true},
                                           DriveCase{"a:bell.wav", true}, DriveCase{"1:", false},
                                           DriveCase{"d", false}, DriveCase{":d", false},
                                           DriveCase{"@:", false}, DriveCase{"[:", false},
                                           DriveCase{"", false}));

TEST(Ascii, DriveNumbersCountFromA) {
    EXPECT_EQ(base::driveNumber('a'), 1);
    EXPECT_EQ(base::driveNumber('A'), 1);
    EXPECT_EQ(base::driveNumber('d'), 4);
    EXPECT_EQ(base::driveNumber('Z'), 26);
}

}  // namespace
