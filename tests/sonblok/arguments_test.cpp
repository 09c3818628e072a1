// The argument table and the switch test.

#include "sonblok/arguments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sonblok {
namespace {

// Feeds whole argument lists to parseArguments and compares the Request it fills with the row,
// then checks switchOf on single strings, because the meaning of an argument depends both on its
// position and on whether it reads as a switch. Each row becomes one test named by its label. A
// field the row expects false or empty must come out that way from a fresh Request.
struct ArgumentCase {
    const char* label;
    std::vector<std::string> arguments;
    bool help;
    std::string inFile;
    std::string outFile;
    // Kept apart from outFile, so that a target that was given is told from one that is to be
    // derived from the source name.
    bool outFileGiven;
    bool eightBit;
    bool oldFormat;
};

class ArgumentTable : public testing::TestWithParam<ArgumentCase> {};

TEST_P(ArgumentTable, SortsArgumentsByPositionAndSwitchTest) {
    const ArgumentCase& c = GetParam();
    Request request;
    const ArgumentsResult result = parseArguments(c.arguments, request);
    // Compares with Help alone, so a row does not tell the other results from each other.
    EXPECT_EQ(result == ArgumentsResult::Help, c.help);
    EXPECT_EQ(request.source, c.inFile);
    EXPECT_EQ(request.target, c.outFile);
    EXPECT_EQ(request.targetGiven, c.outFileGiven);
    EXPECT_EQ(request.eightBit, c.eightBit);
    EXPECT_EQ(request.oldFormat, c.oldFormat);
}

// The first argument is the source unless it asks for help, so "/8" alone is a file name. The
// second is a target unless it reads as /8 or /O, and "/?" there is a name. A fourth argument
// forces the second to be a target: "a.wav /8 /O x" gives target "/8" and the old format, without
// 8-bit reduction. A fifth is ignored.
INSTANTIATE_TEST_SUITE_P(
    Arguments, ArgumentTable,
    testing::Values(
        ArgumentCase{"help", {"/?"}, true, "", "", false, false, false},
        ArgumentCase{"helpLongForm", {"/?x"}, true, "", "", false, false, false},
        ArgumentCase{"sourceOnly", {"bell"}, false, "bell", "", false, false, false},
        ArgumentCase{"switchAlone", {"/8"}, false, "/8", "", false, false, false},
        ArgumentCase{"helpAsTarget", {"A", "/?"}, false, "A", "/?", true, false, false},
        ArgumentCase{"eightBitSecond", {"a", "/8"}, false, "a", "", false, true, false},
        ArgumentCase{"oldLowerCase", {"a", "/o"}, false, "a", "", false, false, true},
        ArgumentCase{"dashIsName", {"a", "-8"}, false, "a", "-8", true, false, false},
        ArgumentCase{"slashAloneIsName", {"a", "/"}, false, "a", "/", true, false, false},
        ArgumentCase{"bothSwitches",
                     {"bell.wav", "out.voc", "/o", "/8"},
                     false,
                     "bell.wav",
                     "out.voc",
                     true,
                     true,
                     true},
        ArgumentCase{"longSwitches", {"a", "/8bit", "/Old"}, false, "a", "", false, true, true},
        ArgumentCase{"nameAfterSwitchIgnored",
                     {"bell", "/8", "out.voc"},
                     false,
                     "bell",
                     "",
                     false,
                     true,
                     false},
        ArgumentCase{"targetThenSwitch", {"a", "b", "/O"}, false, "a", "b", true, false, true},
        ArgumentCase{"fourthArgumentMakesSecondATarget",
                     {"a.wav", "/8", "/O", "x"},
                     false,
                     "a.wav",
                     "/8",
                     true,
                     false,
                     true},
        ArgumentCase{
            "fifthIgnored", {"a", "b", "c", "d", "/8"}, false, "a", "b", true, false, false},
        ArgumentCase{"fourthSwitch", {"a", "b", "c", "/8"}, false, "a", "b", true, true, false}),
    [](const testing::TestParamInfo<ArgumentCase>& case_info) { return case_info.param.label; });

// Whatever follows the second character is ignored, so "/8x" equals "/8". A string shorter than
// two characters must give None, as must a dash or a backslash in place of the slash.
TEST(SwitchTest, LooksAtTwoCharactersWithoutRegardToCase) {
    EXPECT_EQ(switchOf("/8"), Switch::EightBit);
    EXPECT_EQ(switchOf("/8x"), Switch::EightBit);
    EXPECT_EQ(switchOf("/o"), Switch::OldFormat);
    EXPECT_EQ(switchOf("/O"), Switch::OldFormat);
    EXPECT_EQ(switchOf("/?"), Switch::Help);
    EXPECT_EQ(switchOf("/"), Switch::None);
    EXPECT_EQ(switchOf(""), Switch::None);
    EXPECT_EQ(switchOf("-8"), Switch::None);
    EXPECT_EQ(switchOf("\\8"), Switch::None);
    EXPECT_EQ(switchOf("/9"), Switch::None);
}

}  // namespace
}  // namespace sonblok
