// Tables of cases for the pure parts of the converter: the argument table and the switch
// test, the forming of names, the decision table with its refusals, the split into
// portions, the percentages, and the message table.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "formats/wave.h"
#include "sonblok/arguments.h"
#include "sonblok/file_names.h"
#include "sonblok/messages.h"
#include "sonblok/sample_copy.h"
#include "sonblok/voc_writer.h"
#include "tests/sonblok/sonblok_test_support.h"

namespace sonblok {
namespace {

// ---------------------------------------------------------------------------------------
// The argument table.

struct ArgumentCase {
    // The instantiation at the end of the table uses this text as the suffix of the test's name,
    // so googletest needs it to be unique within the table and made of letters, digits and
    // underscores.
    const char* label;
    // The program's own name is not part of the list: in {"/?"} the switch is already the first
    // argument.
    std::vector<std::string> arguments;
    bool help;
    std::string inFile;
    std::string outFile;
    // Tells whether the second argument was taken as the target. It is true for "a", "-8", because
    // a dash does not introduce a switch, and false for "bell", "/8", "out.voc", where the target
    // stays empty.
    bool outFileGiven;
    bool eightBit;
    bool oldFormat;
};

// The fixture holds no state. It carries the row type, and googletest runs the body below once for
// each row of the instantiation.
class ArgumentTable : public testing::TestWithParam<ArgumentCase> {};

// A fresh job is filled by parseArguments and then compared field by field, so a row also pins
// down what must stay unset. After "/?" both names are still empty and both flags false.
TEST_P(ArgumentTable, SortsArgumentsByPositionAndSwitchTest) {
    const ArgumentCase& c = GetParam();
    ConversionJob job;
    const ArgumentsResult result = parseArguments(c.arguments, job);
    // Compares two truth values, so a row states only whether help was asked for and does not tell
    // other results apart.
    EXPECT_EQ(result == ArgumentsResult::Help, c.help);
    EXPECT_EQ(job.inFile, c.inFile);
    EXPECT_EQ(job.outFile, c.outFile);
    EXPECT_EQ(job.outFileGiven, c.outFileGiven);
    EXPECT_EQ(job.eightBit, c.eightBit);
    EXPECT_EQ(job.oldFormat, c.oldFormat);
}

// Position decides before the switch test does. The first argument is a name unless it asks for
// help, so "/8" alone becomes the source. With two or three arguments the second may be a switch,
// but with four it is taken as the target even when it reads "/8". The third and fourth are tested
// for switches, names there are dropped, and a fifth has no effect.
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
    [](const testing::TestParamInfo<ArgumentCase>& info) { return info.param.label; });

// Text after the second character is ignored, so "/8x" counts as "/8". Inputs shorter than two
// characters must give None, which covers the empty string and a lone slash.
TEST(SwitchTest, LooksAtTwoCharactersWithoutRegardToCase) {
    EXPECT_EQ(switchOf("/8"), Switch::EightBit);
    EXPECT_EQ(switchOf("/8x"), Switch::EightBit);
    EXPECT_EQ(switchOf("/o"), Switch::OldFormat);
    EXPECT_EQ(switchOf("/O"), Switch::OldFormat);
    EXPECT_EQ(switchOf("/?"), Switch::Help);
    EXPECT_EQ(switchOf("/"), Switch::None);
    EXPECT_EQ(switchOf(""), Switch::None);
    EXPECT_EQ(switchOf("-8"), Switch::None);
    // The literal is a backslash followed by 8, two characters in all. A backslash does not
    // introduce a switch.
    EXPECT_EQ(switchOf("\\8"), Switch::None);
    EXPECT_EQ(switchOf("/9"), Switch::None);
}

// ---------------------------------------------------------------------------------------
// Forming names.

struct NameCase {
    const char* label;
    // The name as given on the command line, before an extension is added.
    std::string typed;
    std::string source;  // after ".WAV" is completed
    // Formed from the completed source and not from the typed name, so the function may count on a
    // four-character extension at the end.
    std::string target;  // the default target of single-file mode
};

class NameForming : public testing::TestWithParam<NameCase> {};

// Runs the two steps in the order they depend on each other: the extension is completed first,
// then the target is derived from that result. "bell" becomes "bell.WAV" and then "bell.VOC".
TEST_P(NameForming, CompletesSourceAndFormsDefaultTarget) {
    const NameCase& c = GetParam();
    const std::string source = withWaveExtension(c.typed);
    EXPECT_EQ(source, c.source);
    // Takes the computed source, not the expected one, so a mistake in the first step can make
    // this check fail too.
    EXPECT_EQ(defaultTargetName(source), c.target);
}

// An ending other than .WAV, compared without regard to case, is kept and extended: "bell.snd"
// gives "bell.snd.WAV". The target loses everything up to the last backslash, so "C:\SND\BELL.WAV"
// gives "BELL.VOC" in the current directory. A colon or a forward slash is not a cut point:
// "D:BELL.WAV" keeps its drive, and "A/B\C/D.WAV" gives "C/D.VOC". The 300-character name shows
// that nothing is shortened.
INSTANTIATE_TEST_SUITE_P(
    Names, NameForming,
    testing::Values(NameCase{"bare", "bell", "bell.WAV", "bell.VOC"},
                    NameCase{"hasExtension", "BELL.WAV", "BELL.WAV", "BELL.VOC"},
                    NameCase{"extensionLowerCase", "bell.wav", "bell.wav", "bell.VOC"},
                    NameCase{"otherExtension", "bell.snd", "bell.snd.WAV", "bell.snd.VOC"},
                    NameCase{"short", "ab", "ab.WAV", "ab.VOC"},
                    NameCase{"empty", "", ".WAV", ".VOC"},
                    NameCase{"backslashDirectory", "C:\\SND\\BELL.WAV", "C:\\SND\\BELL.WAV",
                             "BELL.VOC"},
                    NameCase{"driveOnly", "D:BELL.WAV", "D:BELL.WAV", "D:BELL.VOC"},
                    NameCase{"slashDoesNotCount", "SND/BELL.WAV", "SND/BELL.WAV", "SND/BELL.VOC"},
                    NameCase{"mixedSeparators", "A/B\\C/D.WAV", "A/B\\C/D.WAV", "C/D.VOC"},
                    NameCase{"longName", std::string(300, 'x'), std::string(300, 'x') + ".WAV",
                             std::string(300, 'x') + ".VOC"}),
    [](const testing::TestParamInfo<NameCase>& info) { return info.param.label; });

// The cut goes by length and not by the position of the dot. "song.wave" has nine characters,
// keeps the first five, "song.", and so ends up with two dots, while "abcd" keeps nothing before
// the new extension.
TEST(BatchNames, DropFourCharactersAndAddVoc) {
    EXPECT_EQ(batchTargetName("BELL.WAV"), "BELL.VOC");
    EXPECT_EQ(batchTargetName("bell.wav"), "bell.VOC");
    EXPECT_EQ(batchTargetName("abcd"), ".VOC");
    EXPECT_EQ(batchTargetName("song.wave"), "song..VOC");
}

// Both characters have to match in this order, and a digit is not accepted as a drive. Anything
// may follow the colon. Drive numbers start at 1 for A and do not depend on case.
TEST(DrivePrefix, IsALetterAndAColon) {
    EXPECT_TRUE(hasDrivePrefix("d:"));
    EXPECT_TRUE(hasDrivePrefix("Z:\\OUT"));
    EXPECT_FALSE(hasDrivePrefix("1:"));
    EXPECT_FALSE(hasDrivePrefix("d"));
    EXPECT_FALSE(hasDrivePrefix(":d"));
    EXPECT_EQ(driveNumber('a'), 1);
    EXPECT_EQ(driveNumber('D'), 4);
}

// ---------------------------------------------------------------------------------------
// The decision table.

struct DecisionCase {
    const char* label;
    std::uint16_t formatTag;
    std::uint16_t channels;
    // Frames per second of the source. In the old layout the block's rate must suit a one-byte
    // time constant, 256 - 1000000 / rate in whole numbers: 3892 gives 256 - 256 = 0 and is
    // accepted, 3891 gives 256 - 257 = -1 and is refused. At the other end 1000000 gives 255, and
    // 1000001 gives 256, which no longer fits.
    std::uint32_t rate;
    std::uint16_t bits;
    std::uint16_t blockAlign;
    bool eightBit;
    bool oldFormat;
    // Zero means the format is accepted. Otherwise it is the number of the message: 4012 for
    // compressed data that would have to become 8-bit, 4013 for a format that cannot be converted.
    int refusal;
    // The fields from here on have defaults, so a refused row can end after its refusal. Reduction
    // is expected for 16-bit PCM with /8, and in the old layout even without it; 8-bit PCM is
    // copied although /8 is given.
    bool reduce = false;
    // Expected in the old layout with two channels, whether or not the data is reduced. Stereo in
    // the new layout does without it.
    bool extended = false;
    // Reduction halves the source rate, so 44100 becomes 22050. A rate of 1 would halve to 0 and
    // is refused, and 5512 in the old layout is refused because 2756 lies below the lowest rate.
    std::uint32_t blockRate = 0;
    std::uint8_t sampleBits = 0;
    // PCM gives 0 for 8-bit samples and 4 for copied 16-bit ones, while the tags 6, 7 and 0x0200
    // pass through unchanged. Reduced data counts as 8-bit and gives 0.
    std::uint16_t codec = 0;
    // Bytes of source data that belong together, also when the data is reduced: 16-bit stereo
    // stays at 4. A block alignment of 0 must not survive as a frame size of 0; the two-channel
    // row expects 2 instead.
    std::uint32_t frameSize = 0;
    // The byte that stands for silence in the data as written: 0x80 is the midpoint of unsigned
    // 8-bit samples, 0x00 is zero in signed 16-bit ones, and 0xD5 and 0xFF are the quiet codes of
    // A-law and mu-law.
    std::uint8_t silence = 0;
};

class DecisionTable : public testing::TestWithParam<DecisionCase> {};

// Feeds one format through planVocFile and checks the plan it returns. No file is read or written,
// so impossible formats, such as one without channels, can be tried directly.
TEST_P(DecisionTable, PicksBlocksOrRefuses) {
    const DecisionCase& c = GetParam();
    formats::WaveFormat format;
    format.formatTag = c.formatTag;
    format.channels = c.channels;
    format.samplesPerSec = c.rate;
    format.bitsPerSample = c.bits;
    format.blockAlign = c.blockAlign;
    const VocPlan plan = planVocFile(format, c.eightBit, c.oldFormat);
    // Has to be fatal: if a refusal came back where a plan is expected, the comparisons below
    // would only add noise.
    ASSERT_EQ(plan.refusal, c.refusal);
    // A refused plan promises nothing beyond its refusal, so its other fields are left unchecked.
    if (c.refusal != 0) {
        return;
    }
    EXPECT_EQ(plan.oldLayout, c.oldFormat);
    EXPECT_EQ(plan.reduce, c.reduce);
    EXPECT_EQ(plan.extendedBlock, c.extended);
    EXPECT_EQ(plan.rate, c.blockRate);
    // Compared with the source's own channel count, since neither layout nor reduction mixes
    // channels together.
    EXPECT_EQ(plan.channelCount, c.channels);
    EXPECT_EQ(plan.frameSize, c.frameSize);
    EXPECT_EQ(plan.silence, c.silence);
    // The old layout's rows carry 0 in these two columns, and they are not compared.
    if (!c.oldFormat) {
        EXPECT_EQ(plan.sampleBits, c.sampleBits);
        EXPECT_EQ(plan.codec, c.codec);
    }
}

// Columns: tag, channels, rate, bits, blockAlign, /8, /O | refusal, reduce, Extended, block
// rate, sampleBits, codec, frame size, silence byte.
INSTANTIATE_TEST_SUITE_P(
    Rows, DecisionTable,
    testing::Values(
        DecisionCase{"new8Mono", 1, 1, 22050, 8, 1, false, false, 0, false, false, 22050, 8, 0, 1,
                     0x80},
        DecisionCase{"new8StereoWithEightBit", 1, 2, 22050, 8, 2, true, false, 0, false, false,
                     22050, 8, 0, 2, 0x80},
        DecisionCase{"new16Copied", 1, 2, 44100, 16, 4, false, false, 0, false, false, 44100, 16, 4,
                     4, 0x00},
        DecisionCase{"new16Reduced", 1, 2, 44100, 16, 4, true, false, 0, true, false, 22050, 8, 0,
                     4, 0x80},
        DecisionCase{"newAlaw", 6, 1, 8000, 8, 1, false, false, 0, false, false, 8000, 8, 6, 1,
                     0xD5},
        DecisionCase{"newMulawStereo", 7, 2, 8000, 8, 2, false, false, 0, false, false, 8000, 8, 7,
                     2, 0xFF},
        DecisionCase{"newAdpcm", 0x0200, 1, 22050, 4, 256, false, false, 0, false, false, 22050, 4,
                     0x0200, 256, 0x00},
        DecisionCase{"newAdpcmNoBlockAlign", 0x0200, 2, 22050, 4, 0, false, false, 0, false, false,
                     22050, 4, 0x0200, 2, 0x00},
        DecisionCase{"newAlawEightBitRefused", 6, 1, 8000, 8, 1, true, false, 4012},
        DecisionCase{"newAdpcmEightBitRefused", 0x0200, 1, 8000, 4, 1, true, false, 4012},
        DecisionCase{"newEightBitCompressedDecodingTo8Refused", 0x0200, 1, 8000, 2, 1, true, false,
                     4013},
        DecisionCase{"oldAlawRefused", 6, 1, 8000, 8, 1, false, true, 4012},
        DecisionCase{"oldTagFiveRefused", 5, 1, 8000, 8, 1, false, true, 4012},
        DecisionCase{"old8Mono", 1, 1, 22050, 8, 1, false, true, 0, false, false, 22050, 0, 0, 1,
                     0x80},
        DecisionCase{"old8Stereo", 1, 2, 22050, 8, 2, false, true, 0, false, true, 22050, 0, 0, 2,
                     0x80},
        DecisionCase{"old16AlwaysReduced", 1, 1, 22050, 16, 2, false, true, 0, true, false, 11025,
                     0, 0, 2, 0x80},
        DecisionCase{"old16StereoReduced", 1, 2, 44100, 16, 4, true, true, 0, true, true, 22050, 0,
                     0, 4, 0x80},
        // Refusals of inputs that give no sound result, in the order the checks run.
        DecisionCase{"oldTagTwoUnconvertible", 2, 1, 8000, 4, 1, false, true, 4013},
        DecisionCase{"oldTagZeroUnconvertible", 0, 1, 8000, 8, 1, false, true, 4013},
        DecisionCase{"newUnknownTag", 3, 1, 8000, 32, 4, false, false, 4013},
        DecisionCase{"newNoFormatChunk", 0, 0, 0, 0, 0, false, false, 4013},
        DecisionCase{"pcm24Bit", 1, 1, 44100, 24, 3, false, false, 4013},
        DecisionCase{"pcm12Bit", 1, 1, 44100, 12, 2, false, false, 4013},
        DecisionCase{"alaw16BitDecodesTo32", 6, 1, 8000, 16, 2, false, false, 4013},
        DecisionCase{"adpcm3BitDecodesTo12", 0x0200, 1, 8000, 3, 1, false, false, 4013},
        DecisionCase{"threeChannels", 1, 3, 22050, 8, 3, false, false, 4013},
        DecisionCase{"noChannels", 1, 0, 22050, 8, 0, false, false, 4013},
        DecisionCase{"rateZero", 1, 1, 0, 8, 1, false, false, 4013},
        DecisionCase{"reducedRateOneHalvesToZero", 1, 1, 1, 16, 2, true, false, 4013},
        DecisionCase{"oldRateTooLowForTimeConstant", 1, 1, 5512, 16, 2, false, true, 4013},
        DecisionCase{"oldLowestRate", 1, 1, 3892, 8, 1, false, true, 0, false, false, 3892, 0, 0, 1,
                     0x80},
        DecisionCase{"oldBelowLowestRate", 1, 1, 3891, 8, 1, false, true, 4013},
        DecisionCase{"oldHighestRate", 1, 1, 1000000, 8, 1, false, true, 0, false, false, 1000000,
                     0, 0, 1, 0x80},
        DecisionCase{"oldAboveHighestRate", 1, 1, 1000001, 8, 1, false, true, 4013},
        DecisionCase{"newAnyRate", 1, 1, 1000001, 8, 1, false, false, 0, false, false, 1000001, 8,
                     0, 1, 0x80}),
    [](const testing::TestParamInfo<DecisionCase>& info) { return info.param.label; });

// ---------------------------------------------------------------------------------------
// Splitting into portions.

struct SplitCase {
    const char* label;
    std::uint16_t formatTag;
    std::uint16_t channels;
    std::uint16_t bits;
    std::uint16_t blockAlign;
    bool eightBit;
    bool oldFormat;
    // Size in source bytes, before any reduction.
    std::uint32_t dataSize;
    // The expected portions in the order they are taken, again in source bytes. Their sum is the
    // data size.
    std::vector<std::uint32_t> portions;
};

class Splitting : public testing::TestWithParam<SplitCase> {};

// Cuts the data the way a writer would, asking for the next portion with what is left until
// nothing remains, and compares the whole list. A wrong size early on therefore shifts the later
// entries as well.
TEST_P(Splitting, PortionsFitOneBlockAndKeepWholeFrames) {
    const SplitCase& c = GetParam();
    formats::WaveFormat format;
    format.formatTag = c.formatTag;
    format.channels = c.channels;
    // Fixed because the rate does not take part in the split. It must still be acceptable to both
    // layouts, also when halved to 11025.
    format.samplesPerSec = 22050;
    format.bitsPerSample = c.bits;
    format.blockAlign = c.blockAlign;
    const VocPlan plan = planVocFile(format, c.eightBit, c.oldFormat);
    // The split needs an accepted plan, so a refusal ends the test here.
    ASSERT_EQ(plan.refusal, 0);
    std::vector<std::uint32_t> portions;
    std::uint32_t remaining = c.dataSize;
    // The body runs before the test of the remainder, so empty data still yields one portion of 0
    // bytes, as the first row expects. The bound of 300 ends the loop if a portion of 0 came back
    // while data was left.
    do {
        const std::uint32_t portion = nextPortionSize(plan, remaining);
        portions.push_back(portion);
        remaining -= portion;
    } while (remaining != 0 && portions.size() < 300);
    EXPECT_EQ(portions, c.portions);
}

// A block's length field has 24 bits, at most 16777215. The new head counts 12 bytes more than the
// samples, leaving 16777203; the old one counts 2 more, leaving 16777213. Once data must be split,
// the old layout also cuts at 16777203, hence {16777203, 11}. Cuts are rounded down to whole
// frames: with 256-byte blocks, 65535 * 256 = 16776960. Reduced data shrinks to a quarter, so
// 16777216 source bytes still fit one block.
INSTANTIATE_TEST_SUITE_P(
    Portions, Splitting,
    testing::Values(
        SplitCase{"empty", 1, 1, 8, 1, false, false, 0, {0}},
        SplitCase{
            "fortyMillion", 1, 1, 8, 1, false, false, 40000000, {16777203, 16777203, 6445594}},
        SplitCase{"newJustFits", 1, 1, 8, 1, false, false, 16777203, {16777203}},
        SplitCase{"newOneOver", 1, 1, 8, 1, false, false, 16777204, {16777203, 1}},
        SplitCase{"newAtThreshold", 1, 1, 8, 1, false, false, 16777216, {16777203, 13}},
        SplitCase{"oldCarriesMore", 1, 1, 8, 1, false, true, 16777213, {16777213}},
        SplitCase{"oldOneOver", 1, 1, 8, 1, false, true, 16777214, {16777203, 11}},
        SplitCase{"stereo16WholeFrames", 1, 2, 16, 4, false, false, 17000000, {16777200, 222800}},
        SplitCase{"stereo8WholeFrames", 1, 2, 8, 2, false, false, 16777206, {16777202, 4}},
        SplitCase{"adpcmBlocks", 0x0200, 1, 4, 256, false, false, 16777472, {16776960, 512}},
        SplitCase{
            "largestBlockAlign", 0x0200, 1, 4, 0xFFFF, false, false, 16777300, {16776960, 340}},
        SplitCase{"reducedAtThreshold", 1, 2, 16, 4, true, false, 16777216, {16777216}},
        SplitCase{"reducedOver", 1, 2, 16, 4, true, false, 40000000, {16777200, 16777200, 6445600}},
        SplitCase{"reducedOldLayout", 1, 1, 16, 2, false, true, 16777217, {16777200, 17}}),
    [](const testing::TestParamInfo<SplitCase>& info) { return info.param.label; });

// ---------------------------------------------------------------------------------------
// Percentages: computed in double precision, rounded once to single precision, truncated.

TEST(Percentages, CopyRoundsToSinglePrecisionBeforeTruncating) {
    // 29 / 100 * 100 is 28.999999999999996 in double precision: truncated directly it would
    // show 28.
    EXPECT_EQ(copyPercent(29, 100), 29);
    // 57 and 58 are affected like 29: their double results lie just below the whole number, and
    // the step to single precision lifts them onto it.
    EXPECT_EQ(copyPercent(57, 100), 57);
    EXPECT_EQ(copyPercent(58, 100), 58);
    EXPECT_EQ(copyPercent(0, 2), 0);
    EXPECT_EQ(copyPercent(1, 2), 50);
    EXPECT_EQ(copyPercent(1, 3), 33);
    // 66.67 shows as 66, so the final step cuts off the fraction and does not round to the nearest
    // number.
    EXPECT_EQ(copyPercent(2, 3), 66);
    // About 99.997, which single precision can still tell from 100. An unfinished copy thus does
    // not show 100 here.
    EXPECT_EQ(copyPercent(39061, 39062), 99);
}

// The step count may run past the total, and 3 of 2 shows 100 instead of 150. With a total of 0 a
// plain division would give no usable number: no steps done shows 0, and one or more shows 100.
TEST(Percentages, ReductionIsLimitedTo100AndHandlesNoSteps) {
    EXPECT_EQ(reductionPercent(29, 100), 29);
    EXPECT_EQ(reductionPercent(3, 2), 100);
    EXPECT_EQ(reductionPercent(1, 3), 33);
    EXPECT_EQ(reductionPercent(0, 0), 0);
    EXPECT_EQ(reductionPercent(1, 0), 100);
    EXPECT_EQ(reductionPercent(7, 0), 100);
}

// ---------------------------------------------------------------------------------------
// The message table: every entry prints its exact line.

// Prints the message numbered by the first argument with the second (or "bell.wav") as name.
int printProbe(platform::Platform& platform, const std::vector<std::string>& arguments) {
    // The message travels as the decimal text of its enum value, because a program entry receives
    // nothing but strings. The first argument must therefore be present and numeric.
    printMessage(platform, static_cast<Message>(std::stoi(arguments[0])),
                 arguments.size() > 1 ? arguments[1] : "bell.wav");
    return 0;
}

// Gives the probe the signature the harness expects of a program and runs it through runProgram,
// so its output is captured like that of a real run.
int probeEntry(platform::Platform& platform, const std::vector<std::string>& arguments) {
    return platform::runProgram(platform, arguments, printProbe);
}

struct ExpectedMessage {
    Message id;
    // The complete output, including the leading line break and, where there is one, the closing
    // one. The overwrite question has none at its end, and it keeps the name's lower case where
    // the other lines with a name print it in capitals.
    std::string output;  // with the name "bell.wav"
};

TEST(MessageTable, EveryEntryPrintsItsExactLine) {
    const std::vector<ExpectedMessage> expected{
        {Message::OpenFailed, "\nSONBLOK: error 1000: Error opening file BELL.WAV.\n"},
        {Message::NotFound, "\nSONBLOK: error 1002: File  BELL.WAV not found.\n"},
        {Message::ReadFailed, "\nSONBLOK: error 1003: Error reading file BELL.WAV.\n"},
        {Message::DiskFull, "\nSONBLOK: error 1010: No space left on device.\n"},
        {Message::OverwriteQuestion,
         "\nSONBLOK: Warning : 1011: bell.wav exists, do you want to overwrite it ? (Y/N)"},
        {Message::NoMemory, "\nSONBLOK: error 2000: Error allocating memory.\n"},
        {Message::WaveCorrupted,
         "\nSONBLOK: error 3002: Wave file corrupted, cannot proceed in conversion.\n"},
        {Message::NotRiff, "\nSONBLOK: error 4010: BELL.WAV is not a RIFF file.\n"},
        {Message::NotWave, "\nSONBLOK: error 4011: BELL.WAV is not a WAVE file.\n"},
        {Message::CompressedTo8Bit,
         "\nSONBLOK: error 4012: Cannot convert compressed 16 bit data to 8 bit data.\n"},
        {Message::CannotConvert,
         "\nSONBLOK: error 4013: BELL.WAV has a WAVE format that cannot be converted.\n"},
        {Message::WriteFailed, "Error writing file BELL.WAV.\n"},
        {Message::MemoryNotEnough, "memory not enough\n"},
        {Message::ConversionFailed, "Error occurred in conversion.\n"},
        {Message::WriteFileError, "write file error\n"},
        {Message::InsufficientDiskSpace, "insufficient disk space\n"},
    };
    // The loop below walks the program's table, so an expected message missing from that table
    // shows through this count.
    ASSERT_EQ(messageTable().size(), expected.size());
    std::set<int> numbers;
    for (const MessageEntry& entry : messageTable()) {
        // Zero marks an entry without a number, and several entries may share it. The others must
        // differ, and insert reports false in its second member when a number is already there.
        if (entry.number != 0) {
            EXPECT_TRUE(numbers.insert(entry.number).second) << entry.number;
        }
        // Matched by id, so the order of the two lists does not matter.
        const auto match = std::find_if(expected.begin(), expected.end(),
                                        [&](const ExpectedMessage& e) { return e.id == entry.id; });
        // Must be fatal, because match is dereferenced below and the end iterator points to no
        // element.
        ASSERT_NE(match, expected.end()) << entry.text;
        harness::Sandbox sandbox;
        // Passes no name, so the probe falls back to "bell.wav", the name the expected lines are
        // written for.
        const harness::RunResult result = harness::runInProcess(
            probeEntry, sandbox, {std::to_string(static_cast<int>(entry.id))});
        EXPECT_EQ(result.out, match->output);
    }
}

// The name is inserted as plain text and must not be read as a format: "%s" and "%n" come out as
// characters, changed only to capitals as this message does with other names.
TEST(MessageTable, NameWithPercentSignIsPrintedAsItStands) {
    harness::Sandbox sandbox;
    const std::string number = std::to_string(static_cast<int>(Message::NotFound));
    const harness::RunResult result =
        harness::runInProcess(probeEntry, sandbox, {number, "%s%n.wav"});
    EXPECT_EQ(result.out, "\nSONBLOK: error 1002: File  %S%N.WAV not found.\n");
}

}  // namespace
}  // namespace sonblok
