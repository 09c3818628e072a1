// The decision table with its refusals, and the split of the data into portions.

#include "sonblok/voc_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "formats/wave.h"

namespace sonblok {
namespace {

// The decision table.

struct DecisionCase {
    // Becomes the last part of the test's name, so it may hold letters, digits and underscores,
    // and has to be unique within the suite.
    const char* label;
    std::uint16_t formatTag;
    std::uint16_t channels;
    // The source rate. The limits of the old layout apply to the rate after halving: 5512 Hz lies
    // above the lowest rate of 3892, yet is refused for 16-bit data because it becomes 2756. In
    // the new layout a reduced rate of 1 is refused because it becomes 0.
    std::uint32_t rate;
    std::uint16_t bits;
    std::uint16_t blockAlign;
    // Asks for 8-bit output, which is not the same as reducing: 8-bit PCM is accepted with it and
    // copied, while the old layout reduces 16-bit PCM even without it.
    bool eightBit;
    bool oldFormat;
    // Has no default, so that a row has to state it. The fields below do have defaults, which lets
    // the row of a refused input end here.
    Refusal refusal;
    bool reduce = false;
    // Expected for stereo in the old layout, whether the data is copied or reduced; the new layout
    // states its channels in the sound block itself.
    bool extended = false;
    // The rate after any reduction: 44100 Hz in the source gives 22050 here when reduce is set,
    // and stays 44100 when the data is copied.
    std::uint32_t blockRate = 0;
    // This field and codec are compared for the new layout only; rows of the old layout fill both
    // with 0 as placeholders.
    std::uint8_t sampleBits = 0;
    // Equals the format tag for the compressed formats, but not for PCM: tag 1 gives codec 0 with
    // 8-bit output and codec 4 with 16-bit output.
    std::uint16_t codec = 0;
    // Counts source bytes, so stereo 16-bit data keeps 4 even when it is reduced. A block align of
    // 0 must not come through as a frame of 0 bytes: the ADPCM row with two channels expects 2.
    std::uint32_t frameSize = 0;
    // Follows the output, not the source: 0x80, the middle of unsigned 8-bit samples, also holds
    // for reduced 16-bit data, while copied 16-bit data has 0. A-law and mu-law have their own
    // codes for silence.
    std::uint8_t silence = 0;
};

class DecisionTable : public testing::TestWithParam<DecisionCase> {};

TEST_P(DecisionTable, PicksBlocksOrRefuses) {
    const DecisionCase& c = GetParam();
    formats::WaveFormat format;
    format.formatTag = c.formatTag;
    format.channels = c.channels;
    format.samplesPerSec = c.rate;
    format.bitsPerSample = c.bits;
    format.blockAlign = c.blockAlign;
    const VocPlan plan = planVocFile(format, c.eightBit, c.oldFormat);
    // Fatal, since comparing the other fields of a plan makes no sense when the refusal already
    // differs.
    ASSERT_EQ(plan.refusal, c.refusal);
    // For a refused input nothing but the reason is checked; what the rest of the plan holds is
    // left open.
    if (c.refusal != Refusal::None) {
        return;
    }
    EXPECT_EQ(plan.oldLayout, c.oldFormat);
    EXPECT_EQ(plan.reduce, c.reduce);
    EXPECT_EQ(plan.extendedBlock, c.extended);
    EXPECT_EQ(plan.rate, c.blockRate);
    // Compared with the source's count because a reduction halves the rate and the sample width
    // but does not mix channels.
    EXPECT_EQ(plan.channelCount, c.channels);
    EXPECT_EQ(plan.frameSize, c.frameSize);
    EXPECT_EQ(plan.silence, c.silence);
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
        DecisionCase{"new8Mono", 1, 1, 22050, 8, 1, false, false, Refusal::None, false, false,
                     22050, 8, 0, 1, 0x80},
        DecisionCase{"new8StereoWithEightBit", 1, 2, 22050, 8, 2, true, false, Refusal::None, false,
                     false, 22050, 8, 0, 2, 0x80},
        DecisionCase{"new16Copied", 1, 2, 44100, 16, 4, false, false, Refusal::None, false, false,
                     44100, 16, 4, 4, 0x00},
        DecisionCase{"new16Reduced", 1, 2, 44100, 16, 4, true, false, Refusal::None, true, false,
                     22050, 8, 0, 4, 0x80},
        DecisionCase{"newAlaw", 6, 1, 8000, 8, 1, false, false, Refusal::None, false, false, 8000,
                     8, 6, 1, 0xD5},
        DecisionCase{"newMulawStereo", 7, 2, 8000, 8, 2, false, false, Refusal::None, false, false,
                     8000, 8, 7, 2, 0xFF},
        DecisionCase{"newAdpcm", 0x0200, 1, 22050, 4, 256, false, false, Refusal::None, false,
                     false, 22050, 4, 0x0200, 256, 0x00},
        DecisionCase{"newAdpcmNoBlockAlign", 0x0200, 2, 22050, 4, 0, false, false, Refusal::None,
                     false, false, 22050, 4, 0x0200, 2, 0x00},
        DecisionCase{"newAlawEightBitRefused", 6, 1, 8000, 8, 1, true, false,
                     Refusal::CompressedTo8Bit},
        DecisionCase{"newAdpcmEightBitRefused", 0x0200, 1, 8000, 4, 1, true, false,
                     Refusal::CompressedTo8Bit},
        DecisionCase{"newEightBitCompressedDecodingTo8Refused", 0x0200, 1, 8000, 2, 1, true, false,
                     Refusal::CannotConvert},
        DecisionCase{"oldAlawRefused", 6, 1, 8000, 8, 1, false, true, Refusal::CompressedTo8Bit},
        DecisionCase{"oldTagFiveRefused", 5, 1, 8000, 8, 1, false, true, Refusal::CompressedTo8Bit},
        DecisionCase{"old8Mono", 1, 1, 22050, 8, 1, false, true, Refusal::None, false, false, 22050,
                     0, 0, 1, 0x80},
        DecisionCase{"old8Stereo", 1, 2, 22050, 8, 2, false, true, Refusal::None, false, true,
                     22050, 0, 0, 2, 0x80},
        DecisionCase{"old16AlwaysReduced", 1, 1, 22050, 16, 2, false, true, Refusal::None, true,
                     false, 11025, 0, 0, 2, 0x80},
        DecisionCase{"old16StereoReduced", 1, 2, 44100, 16, 4, true, true, Refusal::None, true,
                     true, 22050, 0, 0, 4, 0x80},
        // Refusals of inputs that give no sound result, in the order the checks run.
        DecisionCase{"oldTagTwoUnconvertible", 2, 1, 8000, 4, 1, false, true,
                     Refusal::CannotConvert},
        DecisionCase{"oldTagZeroUnconvertible", 0, 1, 8000, 8, 1, false, true,
                     Refusal::CannotConvert},
        DecisionCase{"newUnknownTag", 3, 1, 8000, 32, 4, false, false, Refusal::CannotConvert},
        DecisionCase{"newNoFormatChunk", 0, 0, 0, 0, 0, false, false, Refusal::CannotConvert},
        DecisionCase{"pcm24Bit", 1, 1, 44100, 24, 3, false, false, Refusal::CannotConvert},
        DecisionCase{"pcm12Bit", 1, 1, 44100, 12, 2, false, false, Refusal::CannotConvert},
        DecisionCase{"alaw16BitDecodesTo32", 6, 1, 8000, 16, 2, false, false,
                     Refusal::CannotConvert},
        DecisionCase{"adpcm3BitDecodesTo12", 0x0200, 1, 8000, 3, 1, false, false,
                     Refusal::CannotConvert},
        DecisionCase{"threeChannels", 1, 3, 22050, 8, 3, false, false, Refusal::CannotConvert},
        DecisionCase{"noChannels", 1, 0, 22050, 8, 0, false, false, Refusal::CannotConvert},
        DecisionCase{"rateZero", 1, 1, 0, 8, 1, false, false, Refusal::CannotConvert},
        DecisionCase{"reducedRateOneHalvesToZero", 1, 1, 1, 16, 2, true, false,
                     Refusal::CannotConvert},
        DecisionCase{"oldRateTooLowForTimeConstant", 1, 1, 5512, 16, 2, false, true,
                     Refusal::CannotConvert},
        DecisionCase{"oldLowestRate", 1, 1, 3892, 8, 1, false, true, Refusal::None, false, false,
                     3892, 0, 0, 1, 0x80},
        DecisionCase{"oldBelowLowestRate", 1, 1, 3891, 8, 1, false, true, Refusal::CannotConvert},
        DecisionCase{"oldHighestRate", 1, 1, 1000000, 8, 1, false, true, Refusal::None, false,
                     false, 1000000, 0, 0, 1, 0x80},
        DecisionCase{"oldAboveHighestRate", 1, 1, 1000001, 8, 1, false, true,
                     Refusal::CannotConvert},
        DecisionCase{"newAnyRate", 1, 1, 1000001, 8, 1, false, false, Refusal::None, false, false,
                     1000001, 8, 0, 1, 0x80}),
    [](const testing::TestParamInfo<DecisionCase>& case_info) { return case_info.param.label; });

// Splitting into portions.

struct SplitCase {
    const char* label;
    std::uint16_t formatTag;
    std::uint16_t channels;
    std::uint16_t bits;
    std::uint16_t blockAlign;
    bool eightBit;
    bool oldFormat;
    // Counted in source bytes, before any reduction, as are the portions.
    std::uint32_t dataSize;
    // In the order written; they add up to dataSize. A copied portion shares the 24-bit length of
    // 16777215 with the block's fixed bytes: 12 in the new layout leave 16777203, and whole frames
    // of 4 bytes bring that down to 16777200.
    std::vector<std::uint32_t> portions;
};

class Splitting : public testing::TestWithParam<SplitCase> {};

TEST_P(Splitting, PortionsFitOneBlockAndKeepWholeFrames) {
    const SplitCase& c = GetParam();
    formats::WaveFormat format;
    format.formatTag = c.formatTag;
    format.channels = c.channels;
    // This rate and its half, 11025, both lie inside the range of the old layout, so no row is
    // refused for its rate.
    format.samplesPerSec = 22050;
    format.bitsPerSample = c.bits;
    format.blockAlign = c.blockAlign;
    const VocPlan plan = planVocFile(format, c.eightBit, c.oldFormat);
    // Fatal, so that no portion is asked of a refused plan.
    ASSERT_EQ(plan.refusal, Refusal::None);
    std::vector<std::uint32_t> portions;
    std::uint32_t remaining = c.dataSize;
    // The test comes after the body so that empty data still yields one portion, of size 0, as the
    // first row expects. The limit of 300 ends the loop if a portion of 0 comes back while bytes
    // remain.
    do {
        // Depends on the plan and on what is left, with no state between calls. For 40000000 bytes
        // the first two calls give 16777203, leaving 23222797 and then 6445594, which fits and is
        // returned whole.
        const std::uint32_t portion = nextPortionSize(plan, remaining);
        portions.push_back(portion);
        remaining -= portion;
    } while (remaining != 0 && portions.size() < 300);
    EXPECT_EQ(portions, c.portions);
}

// Rows sit in pairs around the limits. The old layout has 2 fixed bytes, so 16777213 bytes fit one
// block; one byte more is split, and at 16777203, the same size as in the new layout. Reduced data
// shrinks to a quarter, so 16777216 source bytes stay one portion. Beyond that it is cut at
// 16777200, a multiple of 8, even for mono frames of 2 bytes, where 16777202 would also keep whole
// frames.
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
    [](const testing::TestParamInfo<SplitCase>& case_info) { return case_info.param.label; });

}  // namespace
}  // namespace sonblok
