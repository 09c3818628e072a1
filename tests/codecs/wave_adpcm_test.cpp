// The IMA and Microsoft ADPCM decoders of WAVE files: the arithmetic of one code, checked
// against values worked out by hand from the rules, and the layout of a block (header, codes,
// channels, frame counts, blocks that cannot be decoded).

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "codecs/ima_adpcm.h"
#include "codecs/ms_adpcm.h"
#include "tests/support/byte_lists.h"

namespace codecs {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Samples = std::vector<std::int16_t>;
using support::join;
using support::le16;

// The channel state before one code, and the sample and step index after it. The sample is also
// the new predictor, so one field serves both checks.
struct ImaCodeCase {
    const char* name;
    int predictor;
    int stepIndex;
    unsigned code;
    int sample;
    int nextIndex;
};

// The first case tells the one multiplication from the sum of shifted steps: 15 x 7 / 8 is
// 13, where 7/8 + 7 + 7/2 + 7/4 rounded piece by piece gives 11.
const ImaCodeCase kImaCodes[] = {
    {"RoundedOnce", 0, 0, 7, 13, 8},       {"NegativeMagnitudeTwo", 100, 10, 0b1010, 89, 9},
    {"IndexHeldAtZero", 0, 0, 3, 6, 0},    {"ClampedHigh", 0, 88, 7, 32767, 88},
    {"ClampedLow", 0, 88, 15, -32768, 88}, {"ZeroCodeAtTheSmallestStep", -5, 0, 0, -5, 0},
};

class ImaCodes : public ::testing::TestWithParam<ImaCodeCase> {};

// For NegativeMagnitudeTwo the step at index 10 is 19 and the magnitude 2 counts as 5 eighths: 5 x
// 19 / 8 is 11, the sign bit makes it 100 - 11 = 89, and the index falls by one to 9.
TEST_P(ImaCodes, SampleAndStepIndex) {
    const ImaCodeCase& c = GetParam();
    ImaChannel channel{c.predictor, c.stepIndex};
    EXPECT_EQ(decodeImaCode(channel, c.code), c.sample);
    EXPECT_EQ(channel.predictor, c.sample);
    EXPECT_EQ(channel.stepIndex, c.nextIndex);
}

INSTANTIATE_TEST_SUITE_P(Rules, ImaCodes, ::testing::ValuesIn(kImaCodes),
                         [](const auto& p) { return std::string(p.param.name); });

// Block size and channel count with the frames they hold; a frame is one sample for each channel.
// Shared by the IMA and the Microsoft suites.
struct FramesCase {
    std::size_t bytes;
    unsigned channels;
    std::size_t frames;
};

class ImaFrames : public ::testing::TestWithParam<FramesCase> {};

// Each channel has a 4-byte header worth one frame, then 4-byte words worth eight. 1024 stereo
// bytes leave 1016, or 127 words a channel: 127 x 8 + 1 = 1017. A partial word adds nothing (7
// bytes give 1), and zero channels give 0.
TEST_P(ImaFrames, HeaderSampleAndEightPerWord) {
    EXPECT_EQ(imaBlockFrames(GetParam().bytes, GetParam().channels), GetParam().frames);
}

INSTANTIATE_TEST_SUITE_P(Sizes, ImaFrames,
                         ::testing::Values(FramesCase{0, 1, 0}, FramesCase{3, 1, 0},
                                           FramesCase{4, 1, 1}, FramesCase{7, 1, 1},
                                           FramesCase{8, 1, 9}, FramesCase{256, 1, 505},
                                           FramesCase{7, 2, 0}, FramesCase{1024, 2, 1017},
                                           FramesCase{2048, 2, 2041}, FramesCase{24, 3, 9},
                                           FramesCase{8, 0, 0}));

// One channel's header, low bytes first. The index fills two bytes so that a test can also set the
// upper one.
Bytes imaHeader(std::int16_t sample, std::uint16_t index) {
    // Made unsigned first so that a negative sample splits into its two's complement bytes: -20 is
    // 0xFFEC, stored as EC FF.
    const auto raw = static_cast<std::uint16_t>(sample);
    return {static_cast<std::uint8_t>(raw & 0xFF), static_cast<std::uint8_t>(raw >> 8),
            static_cast<std::uint8_t>(index & 0xFF), static_cast<std::uint8_t>(index >> 8)};
}

TEST(ImaBlock, HeaderSampleFirstThenLowCodeBeforeHigh) {
    // At step index 0 a code 0 keeps the sample and a code 7 adds 13 and moves to index 8.
    const Bytes block = join({imaHeader(1000, 0), {0x70, 0x00, 0x00, 0x00}});
    Samples out{-1};
    ASSERT_TRUE(decodeImaBlock(block, 1, 100, out));
    // The -1 already there, the header sample and eight codes.
    ASSERT_EQ(out.size(), 10u);
    EXPECT_EQ(out[0], -1);  // what was there stays
    EXPECT_EQ(out[1], 1000);
    EXPECT_EQ(out[2], 1000);
    EXPECT_EQ(out[3], 1013);
}

// The second word belongs to the right channel: its code 7 takes -20 to -7 and the index to 8,
// where the step is 16, so the following code 0 still adds 16 / 8 = 2 and gives -5.
TEST(ImaBlock, StereoWordsAlternateAndFramesInterleave) {
    const Bytes block = join(
        {imaHeader(10, 0), imaHeader(-20, 0), {0x00, 0x00, 0x00, 0x00}, {0x07, 0x00, 0x00, 0x00}});
    Samples out;
    ASSERT_TRUE(decodeImaBlock(block, 2, 100, out));
    ASSERT_EQ(out.size(), 18u);
    EXPECT_EQ((Samples{out[0], out[1], out[2], out[3], out[4], out[5]}),
              (Samples{10, -20, 10, -7, 10, -5}));
}

// The block holds 1 + 16 = 17 frames, so the limit of 5 stops the decoding inside the first word.
TEST(ImaBlock, MaximumFramesCutTheBlock) {
    const Bytes block = join({imaHeader(5, 0), Bytes(8, 0)});
    Samples out;
    ASSERT_TRUE(decodeImaBlock(block, 1, 5, out));
    // Parentheses matter here: this is five samples of value 5, where braces would make a list of
    // two.
    EXPECT_EQ(out, Samples(5, 5));
}

TEST(ImaBlock, BlocksThatCannotBeDecodedAppendNothing) {
    // The step index ends at 88. 0x0100 has a zero low byte, so it is refused only when the
    // header's fourth byte is looked at too; the last block is shorter than a header.
    for (const Bytes& block : {join({imaHeader(0, 89), Bytes(4, 0)}),
                               join({imaHeader(0, 0x0100), Bytes(4, 0)}), Bytes{0, 0, 0}}) {
        Samples out{7};
        EXPECT_FALSE(decodeImaBlock(block, 1, 100, out));
        EXPECT_EQ(out, Samples{7});
    }
    Samples out;
    // Here only the right channel's index is bad, so both headers must be checked before the left
    // sample is appended.
    EXPECT_FALSE(
        decodeImaBlock(join({imaHeader(0, 0), imaHeader(0, 90), Bytes(8, 0)}), 2, 100, out));
    EXPECT_TRUE(out.empty());
}

// The whole channel state before one code: newer sample, older sample, delta and coefficient pair;
// then the sample and delta expected after it.
struct MsCodeCase {
    const char* name;
    MsChannel before;
    unsigned code;
    int sample;
    int delta;
};

// The second case tells rounding towards zero from rounding down: -192 / 256 is 0, not -1.
const MsCodeCase kMsCodes[] = {
    {"FirstCoefficientOnly", {100, 50, 16, {256, 0}}, 1, 116, 16},
    {"PredictionRoundedTowardsZero", {-1, 0, 16, {192, 64}}, 0, 0, 16},
    {"NegativeCode", {0, 0, 100, {256, 0}}, 8, -800, 300},
    {"ClampedHigh", {32000, 0, 1000, {512, -256}}, 7, 32767, 2398},
    {"ClampedLow", {-32000, 0, 1000, {512, -256}}, 9, -32768, 2398},
    {"BothCoefficients", {1000, 500, 20, {460, -208}}, 2, 1430, 17},
};

class MsCodes : public ::testing::TestWithParam<MsCodeCase> {};

// For BothCoefficients, (1000 x 460 - 500 x 208) / 256 is 1390 and code 2 adds 2 x 20, giving
// 1430; the delta becomes 230 x 20 / 256 = 17. In FirstCoefficientOnly the same rule would give
// 14, but the delta does not fall below 16.
TEST_P(MsCodes, SampleHistoryAndDelta) {
    const MsCodeCase& c = GetParam();
    MsChannel channel = c.before;
    EXPECT_EQ(decodeMsCode(channel, c.code), c.sample);
    EXPECT_EQ(channel.sample1, c.sample);
    // The former newer sample moves into the older place; it is read from the untouched case
    // because the channel has been overwritten.
    EXPECT_EQ(channel.sample2, c.before.sample1);
    EXPECT_EQ(channel.delta, c.delta);
}

INSTANTIATE_TEST_SUITE_P(Rules, MsCodes, ::testing::ValuesIn(kMsCodes),
                         [](const auto& p) { return std::string(p.param.name); });

class MsFrames : public ::testing::TestWithParam<FramesCase> {};

// A 7-byte header for each channel holds two frames, and each later byte two codes: two frames in
// mono, one in stereo. So 256 mono bytes give 2 + 249 x 2 = 500, and 512 stereo bytes give 2 + 498
// = 500.
TEST_P(MsFrames, TwoFromTheHeaderAndTheCodes) {
    EXPECT_EQ(msBlockFrames(GetParam().bytes, GetParam().channels), GetParam().frames);
}

INSTANTIATE_TEST_SUITE_P(Sizes, MsFrames,
                         ::testing::Values(FramesCase{6, 1, 0}, FramesCase{7, 1, 2},
                                           FramesCase{8, 1, 4}, FramesCase{256, 1, 500},
                                           FramesCase{13, 2, 0}, FramesCase{14, 2, 2},
                                           FramesCase{512, 2, 500}, FramesCase{20, 0, 0}));

const std::vector<MsCoefficients> kStandard(std::begin(kMsStandardCoefficients),
                                            std::end(kMsStandardCoefficients));

// The header holds the delta, the newer sample 300 and the older 200, but playing order puts 200
// first.
TEST(MsBlock, OlderHeaderSampleFirstThenHighCodeBeforeLow) {
    // Pair 0 predicts the last sample; delta 16 and code 1 add 16, code 0 adds nothing.
    const Bytes block = join({{0}, le16({16, 300, 200}), {0x10}});
    Samples out;
    ASSERT_TRUE(decodeMsBlock(block, 1, kStandard, 100, out));
    EXPECT_EQ(out, (Samples{200, 300, 316, 316}));
}

// The high code is the left channel's. 0x1F adds 16 on the left and, as F is -1, gives -32 on the
// right; 0x20 then adds 2 x 16 to 316, since the left delta has stayed at its minimum of 16.
TEST(MsBlock, StereoHeaderFieldsAlternateAndCodesPairUp) {
    // Left: pair 0, delta 16, samples 300 then 200; right: pair 2 (predicts 0), delta 32.
    const Bytes block = join({{0, 2}, le16({16, 32, 300, -5, 200, -6}), {0x1F, 0x20}});
    Samples out;
    ASSERT_TRUE(decodeMsBlock(block, 2, kStandard, 100, out));
    EXPECT_EQ(out, (Samples{200, -6, 300, -5, 316, -32, 348, 0}));
}

// Pair 1 of this list predicts twice the older sample, so zero codes give 2 x 40 = 80 and then 2 x
// 100 = 200.
TEST(MsBlock, CoefficientsComeFromTheList) {
    const std::vector<MsCoefficients> own{{0, 0}, {0, 512}};
    const Bytes block = join({{1}, le16({16, 100, 40}), {0x00}});
    Samples out;
    ASSERT_TRUE(decodeMsBlock(block, 1, own, 100, out));
    EXPECT_EQ(out, (Samples{40, 100, 80, 200}));
}

TEST(MsBlock, BlocksThatCannotBeDecodedAppendNothing) {
    const Bytes pastTheList = join({{7}, le16({16, 0, 0}), {0x00}});
    // The left pair is valid and the right is not, so nothing may be appended before both are
    // checked.
    const Bytes rightPastTheList = join({{0, 9}, le16({16, 16, 0, 0, 0, 0}), {0x00}});
    Samples out{3};
    EXPECT_FALSE(decodeMsBlock(pastTheList, 1, kStandard, 100, out));
    EXPECT_FALSE(decodeMsBlock(rightPastTheList, 2, kStandard, 100, out));
    EXPECT_FALSE(decodeMsBlock(Bytes(6, 0), 1, kStandard, 100, out));
    // Long enough for three 7-byte headers, so it is the channel count that is refused.
    EXPECT_FALSE(decodeMsBlock(Bytes(21, 0), 3, kStandard, 100, out));
    EXPECT_EQ(out, Samples{3});
}

// Two frames come from the header, so a limit of 3 takes only the first code of the first byte;
// pair 2 predicts 0, which makes that sample 0.
TEST(MsBlock, MaximumFramesCutTheBlock) {
    const Bytes block = join({{2}, le16({16, 9, 8}), Bytes(10, 0)});
    Samples out;
    ASSERT_TRUE(decodeMsBlock(block, 1, kStandard, 3, out));
    EXPECT_EQ(out, (Samples{8, 9, 0}));
}

}  // namespace
}  // namespace codecs
