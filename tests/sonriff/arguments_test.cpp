// The examination of the command line: switches, names and extra parameters.

#include "sonriff/arguments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/format_text.h"
#include "tests/support/harness.h"

namespace sonriff {
namespace {

// Examines the arguments and prints what came of them after the examination's own messages:
// the request, with the target rate a file's conversion starts from.
int examineAndReport(platform::Platform& platform, const std::vector<std::string>& arguments) {
    // Both are passed in freshly made, so whatever no argument sets is printed with its default,
    // such as one channel and 11025 Hz.
    Request request;
    FileNames names;
    const Examination examination = parseArguments(platform, arguments, request, names);
    // Built after the examination, because it takes its starting rate from the request. Printing
    // that rate beside the requested one shows that the switch reached both.
    const FileState file(request);
    // Widening the two flags to unsigned makes them match %u, as a bool passed through variable
    // arguments arrives as an int.
    platform.writeOut(harness::formatText(
        "[%d C%u R%u/%u S%u L%u <%s> <%s>]", static_cast<int>(examination), request.targetChannels,
        file.targetRate, request.requestedRate, unsigned{request.expandSilence},
        unsigned{request.expandLoops}, names.sourceName.c_str(), names.targetName.c_str()));
    // The outcome of the examination is in the printed report, so the status says nothing and the
    // test does not look at it.
    return 0;
}

// One command line and all that it must lead to. The single `rate` is expected for both the target
// and the requested rate, and the names are expected in capitals.
struct Case {
    std::vector<std::string> arguments;
    std::string messages;
    Examination examination;
    unsigned channels;
    unsigned rate;
    unsigned silence;
    unsigned loops;
    std::string source;
    std::string target;
};

constexpr Examination kProceed = Examination::Proceed;
constexpr Examination kInvalid = Examination::InvalidSwitch;
constexpr Examination kUsage = Examination::UsageAsked;
// A std::string and not a literal, so that the table can join it to other texts with +.
const std::string kInvalidLine = "invalid switch\n";

class ExamineArgumentsTest : public testing::TestWithParam<Case> {};

// Messages and report are compared as one string, which also fixes their order and fails on any
// message a case does not expect.
TEST_P(ExamineArgumentsTest, AppliesTheSwitchesAndTakesTheNames) {
    const Case& c = GetParam();
    harness::Sandbox sandbox;
    const harness::RunResult run = harness::runInProcess(examineAndReport, sandbox, c.arguments);
    // Must keep the same format as the report printed by examineAndReport, or all cases fail.
    const std::string report = harness::formatText(
        "[%d C%u R%u/%u S%u L%u <%s> <%s>]", static_cast<int>(c.examination), c.channels, c.rate,
        c.rate, c.silence, c.loops, c.source.c_str(), c.target.c_str());
    EXPECT_EQ(run.out, c.messages + report);
}

// What was applied before an invalid switch stays: "/C2", "/C3" ends with two channels, and names
// already taken are kept. Of two rates the 44100 given first stands, while "/SOFF" after "/SON"
// turns the silence off again. Characters after a valid number are ignored, so "/R22X" is 22050,
// and a leading zero is accepted in "/C01" but not in "/R020". "/SONX" passes and "/SOFFX" does
// not. A number too long for an integer is refused like any other invalid one.
INSTANTIATE_TEST_SUITE_P(
    Table, ExamineArgumentsTest,
    testing::Values(
        Case{{"bell", "/r22", "/c2"}, "", kProceed, 2, 22050, 0, 0, "BELL", ""},
        Case{{"a", "b", "c"}, "extra parameter C is ignored\n", kProceed, 1, 11025, 0, 0, "A", "B"},
        Case{{"/c2", "in.voc", "out", "x.y", "z"},
             "extra parameter X.Y is ignored\nextra parameter Z is ignored\n",
             kProceed,
             2,
             11025,
             0,
             0,
             "IN.VOC",
             "OUT"},
        // Examination stops at the first invalid switch and at "/?".
        Case{{"a", "b", "c", "/X", "d"},
             "extra parameter C is ignored\n" + kInvalidLine,
             kInvalid,
             1,
             11025,
             0,
             0,
             "A",
             "B"},
        Case{{"/X", "/?"}, kInvalidLine, kInvalid, 1, 11025, 0, 0, "", ""},
        Case{{"/?", "/X"}, "", kUsage, 1, 11025, 0, 0, "", ""},
        Case{{"/?HELP"}, "", kUsage, 1, 11025, 0, 0, "", ""},
        Case{{"/C2", "/C3", "/R44"}, kInvalidLine, kInvalid, 2, 11025, 0, 0, "", ""},
        Case{{"/R44", "/R11"}, "", kProceed, 1, 44100, 0, 0, "", ""},
        Case{{"/R11"}, "", kProceed, 1, 11025, 0, 0, "", ""},
        Case{{"/R22X"}, "", kProceed, 1, 22050, 0, 0, "", ""},
        Case{{"/R020"}, kInvalidLine, kInvalid, 1, 11025, 0, 0, "", ""},
        Case{{"/R"}, kInvalidLine, kInvalid, 1, 11025, 0, 0, "", ""},
        Case{{"/RX22"}, kInvalidLine, kInvalid, 1, 11025, 0, 0, "", ""},
        Case{{"/C2X"}, "", kProceed, 2, 11025, 0, 0, "", ""},
        Case{{"/C01"}, "", kProceed, 1, 11025, 0, 0, "", ""},
        Case{{"/C0"}, kInvalidLine, kInvalid, 1, 11025, 0, 0, "", ""},
        Case{{"/C"}, kInvalidLine, kInvalid, 1, 11025, 0, 0, "", ""},
        Case{{"/C99999999999999999999"}, kInvalidLine, kInvalid, 1, 11025, 0, 0, "", ""},
        Case{{"/SONX"}, "", kProceed, 1, 11025, 1, 0, "", ""},
        Case{{"/SON", "/SOFF"}, "", kProceed, 1, 11025, 0, 0, "", ""},
        Case{{"/SOFFX"}, kInvalidLine, kInvalid, 1, 11025, 0, 0, "", ""},
        Case{{"/SO"}, kInvalidLine, kInvalid, 1, 11025, 0, 0, "", ""},
        Case{{"/S"}, kInvalidLine, kInvalid, 1, 11025, 0, 0, "", ""},
        Case{{"/lon"}, "", kProceed, 1, 11025, 0, 1, "", ""},
        Case{{"/LON", "/LOFF"}, "", kProceed, 1, 11025, 0, 0, "", ""},
        Case{{"/LOF"}, kInvalidLine, kInvalid, 1, 11025, 0, 0, "", ""},
        Case{{"/"}, kInvalidLine, kInvalid, 1, 11025, 0, 0, "", ""},
        Case{{"/Q"}, kInvalidLine, kInvalid, 1, 11025, 0, 0, "", ""},
        // Every argument that begins with "/" is a switch, also one meant as a file name; one
        // that holds another "/" is followed by the line that says how to write the name.
        Case{{"in", "/tmp/out"},
             kInvalidLine + "A name that begins with \"/\" is taken as a switch: write it as "
                            "C:/...\n",
             kInvalid,
             1,
             11025,
             0,
             0,
             "IN",
             ""}));

}  // namespace
}  // namespace sonriff
