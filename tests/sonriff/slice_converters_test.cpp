// The three copies and the sixteen rate converters, slice by slice, on hand-worked inputs:
// 8-bit bytes and 16-bit signed little-endian samples.

#include "sonriff/slice_converters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "sonriff/conversion.h"
#include "sonriff/conversion_settings.h"

namespace sonriff {
namespace {

using Samples = std::vector<int>;
using Bytes = std::vector<std::uint8_t>;

// Builds converter input from readable numbers. The cast to 16 bits wraps modulo 65536, so a
// negative sample becomes its two's complement: -2 turns into 0xFFFE and goes out as FE FF, low
// byte first. For 8-bit rows only the low byte is kept, so their values have to lie in 0 to 255.
Bytes toBytes(const Samples& samples, SampleWidth width) {
    Bytes bytes;
    for (const int value : samples) {
        const auto bits = static_cast<std::uint16_t>(value);
        bytes.push_back(static_cast<std::uint8_t>(bits));
        if (width == SampleWidth::Bits16) {
            bytes.push_back(static_cast<std::uint8_t>(bits >> 8));
        }
    }
    return bytes;
}

// Inverse of toBytes, applied to converter output so that a failed comparison prints sample
// values. 8-bit bytes are taken as unsigned with no offset removed: 128 stays 128.
Samples toSamples(const Bytes& bytes, SampleWidth width) {
    Samples samples;
    if (width == SampleWidth::Bits8) {
        samples.assign(bytes.begin(), bytes.end());
        return samples;
    }
    // The bound i + 1 < size keeps the pair inside the vector, so an odd last byte is left out and
    // an empty vector gives no samples. Writing it as size - 1 would wrap on an empty vector.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        // The joined pair is a non-negative int, so the cast to int16_t is what brings the sign
        // back: FF FF is 65535 and becomes -1.
        samples.push_back(static_cast<std::int16_t>(bytes[i] | (bytes[i + 1] << 8)));
    }
    return samples;
}

// Runs one slice through the routine chosen by family, width and channel counts. Only the rates
// reach the routine at the call; the other choices are fixed once sliceConverter has returned.
Samples convert(Family family, SampleWidth width, int sourceChannels, int targetChannels,
                RatePair rates, const Bytes& input) {
    Bytes output(kWorkBufferSize);
    const SliceConverter converter = sliceConverter(family, width, sourceChannels, targetChannels);
    const std::size_t produced = converter(input, output, rates);
    // The count returned is in bytes, not samples or frames. Cutting the buffer to it removes the
    // zero bytes never written, so comparing the result with a row checks the length as well as
    // the values.
    output.resize(produced);
    return toSamples(output, width);
}

// One row of a table. Rates are source first, then target. Stereo values are interleaved, so {1,
// 2, 3, 4} is two frames, (1, 2) and (3, 4). The sample width is no field: the test that runs a
// table supplies it, which is why a byte row must not move to the word table without its values
// being worked again.
struct Case {
    std::string name;
    Family family;
    int sourceChannels;
    int targetChannels;
    RatePair rates;
    Samples input;
    Samples expected;
};

// Makes the row name the end of the test name, in place of a running index. GoogleTest accepts
// only letters, digits and underscores here, and names must be unique within one table; the two
// tables may share names because their suites differ.
std::string caseName(const testing::TestParamInfo<Case>& info) {
    return info.param.name;
}

// Drop and Thin accept the same rate range, T <= S, so rates alone do not settle the routine and
// each row has to name its family. The two also treat the end of a slice differently: Drop goes
// through to the last sample, Thin stops before it.
constexpr Family kCopy = Family::Copy;
constexpr Family kInsert = Family::Insert;
constexpr Family kInterpolate = Family::Interpolate;
constexpr Family kDrop = Family::Drop;
constexpr Family kThin = Family::Thin;

// 8-bit samples: every byte an unsigned sample.
const std::vector<Case> kByteCases = {
    {"CopySameMono", kCopy, 1, 1, {11025, 11025}, {1, 2, 3, 255}, {1, 2, 3, 255}},
    {"CopySameStereo", kCopy, 2, 2, {11025, 11025}, {1, 2, 3, 4}, {1, 2, 3, 4}},
    {"MonoToStereo", kCopy, 1, 2, {11025, 11025}, {10, 20}, {10, 10, 20, 20}},
    {"StereoToMonoRoundsDown", kCopy, 2, 1, {22050, 22050}, {255, 0, 10, 13}, {127, 11}},
    // T - S = 3025: acc 3025, 6050, 9075 (> 8000: insert the mean, acc 1075), 4100.
    {"InsertMonoWorkedExample",
     kInsert,
     1,
     1,
     {8000, 11025},
     {10, 20, 30, 40},
     {10, 20, 25, 30, 40}},
    {"InsertMonoMeanRoundsDown",
     kInsert,
     1,
     1,
     {8000, 11025},
     {10, 21, 30, 40},
     {10, 21, 25, 30, 40}},
    {"InsertMonoToStereo",
     kInsert,
     1,
     2,
     {8000, 11025},
     {10, 20, 30, 40},
     {10, 10, 20, 20, 25, 25, 30, 30, 40, 40}},
    // The inserted sample is the mean of all four samples of the two frames: 18 / 4 -> 4.
    {"InsertStereoToMono", kInsert, 2, 1, {8000, 11025}, {1, 2, 3, 4, 5, 6, 7, 8}, {1, 3, 4, 5, 7}},
    // All but the last frame: five frames in, four processed.
    {"InsertStereoToStereo",
     kInsert,
     2,
     2,
     {8000, 11025},
     {10, 20, 30, 40, 50, 61, 70, 80, 90, 100},
     {10, 20, 30, 40, 40, 50, 50, 61, 70, 80}},
    {"InsertStereoToStereoShortSlice", kInsert, 2, 2, {8000, 11025}, {10, 20, 30}, {}},
    // k = 4 - 1 = 3, step 4: 100 then 104, 108; 112 then 116, 120, 124; 124 only a follower.
    {"InterpolateWorkedExample",
     kInterpolate,
     1,
     1,
     {11025, 44100},
     {100, 112, 124},
     {100, 104, 108, 112, 116, 120, 124}},
    {"InterpolateFalling", kInterpolate, 1, 1, {11025, 44100}, {100, 90}, {100, 97, 94}},
    // T / S = 3.5: k = 2 and the third unit gets three inserted values, which overshoot.
    {"InterpolateLimitedAt255",
     kInterpolate,
     1,
     1,
     {10000, 35000},
     {240, 245, 250, 254},
     {240, 242, 244, 245, 247, 249, 250, 252, 254, 255}},
    {"InterpolateLimitedAt0",
     kInterpolate,
     1,
     1,
     {10000, 35000},
     {15, 10, 5, 1},
     {15, 13, 11, 10, 8, 6, 5, 3, 1, 0}},
    {"InterpolateOneSampleSlice", kInterpolate, 1, 1, {11025, 44100}, {100}, {}},
    {"InterpolateMonoToStereo",
     kInterpolate,
     1,
     2,
     {11025, 44100},
     {100, 112},
     {100, 100, 104, 104, 108, 108}},
    // Stereo sources are not interpolated: the inserted units are the follower itself.
    {"InterpolateStereoToMono",
     kInterpolate,
     2,
     1,
     {11025, 44100},
     {10, 20, 30, 41, 50, 60},
     {15, 35, 35, 35, 55, 55, 55}},
    {"InterpolateStereoToStereo",
     kInterpolate,
     2,
     2,
     {11025, 44100},
     {10, 20, 30, 41, 50, 60},
     {10, 20, 30, 41, 30, 41, 30, 41, 50, 60, 50, 60, 50, 60}},
    // acc 11025 emit, 22050 emit, 33075 drop, 22050 emit, 33075 drop, 22050 emit.
    {"DropHalf", kDrop, 1, 1, {22050, 11025}, {1, 2, 3, 4, 5, 6}, {1, 2, 4, 6}},
    // acc reaches 66150: an accumulator of 16 bits would wrap.
    {"DropAccumulatorPast65535", kDrop, 1, 1, {44100, 22050}, {1, 2, 3, 4, 5, 6}, {1, 2, 4, 6}},
    // Rates of 65536 Hz and more at their full width.
    {"DropRatesAbove65535", kDrop, 1, 1, {88200, 44100}, {1, 2, 3, 4, 5, 6}, {1, 2, 4, 6}},
    {"DropMonoToStereo", kDrop, 1, 2, {22050, 11025}, {1, 2, 3, 4}, {1, 1, 2, 2, 4, 4}},
    {"DropStereoToMono", kDrop, 2, 1, {22050, 11025}, {1, 2, 3, 4, 5, 6, 7, 8}, {1, 3, 7}},
    {"DropStereoToStereo",
     kDrop,
     2,
     2,
     {22050, 11025},
     {1, 2, 3, 4, 5, 6, 7, 8},
     {1, 2, 3, 4, 7, 8}},
    // Every fourth sample; the last sample of the slice is not looked at.
    {"ThinQuarter", kThin, 1, 1, {44100, 11025}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {1, 5, 9}},
    {"ThinLastSampleNotLookedAt", kThin, 1, 1, {44100, 11025}, {1, 2, 3, 4, 5}, {1}},
    {"ThinRatesAbove65535",
     kThin,
     1,
     1,
     {176400, 44100},
     {1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
     {1, 5, 9}},
    {"ThinMonoToStereo",
     kThin,
     1,
     2,
     {44100, 11025},
     {1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
     {1, 1, 5, 5, 9, 9}},
    {"ThinStereoToMono",
     kThin,
     2,
     1,
     {44100, 11025},
     {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20},
     {1, 9, 17}},
    {"ThinStereoToStereo",
     kThin,
     2,
     2,
     {44100, 11025},
     {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20},
     {1, 2, 9, 10, 17, 18}},
    // A stray byte after the last frame is read with the slice and not used.
    {"ThinStereoStrayByte", kThin, 2, 2, {44100, 11025}, {1, 2, 3, 4, 5}, {1, 2}},
};

// 16-bit samples: signed, means rounded toward minus infinity, values limited to 16 bits.
const std::vector<Case> kWordCases = {
    {"CopySameMono", kCopy, 1, 1, {11025, 11025}, {-1, 300, -32768}, {-1, 300, -32768}},
    {"CopySameStereo", kCopy, 2, 2, {11025, 11025}, {-1, 2, 3, -4}, {-1, 2, 3, -4}},
    {"MonoToStereo", kCopy, 1, 2, {11025, 11025}, {-5, 7}, {-5, -5, 7, 7}},
    {"StereoToMonoFloor",
     kCopy,
     2,
     1,
     {22050, 22050},
     {-3, 0, 32767, 32767, -32768, -32768, -1, 0},
     {-2, 32767, -32768, -1}},
    {"InsertMono", kInsert, 1, 1, {8000, 11025}, {-10, -21, 30, 40}, {-10, -21, 4, 30, 40}},
    {"InsertMonoNegativeMeanFloor",
     kInsert,
     1,
     1,
     {8000, 11025},
     {0, -1, -2, 0},
     {0, -1, -2, -2, 0}},
    {"InsertMonoToStereo",
     kInsert,
     1,
     2,
     {8000, 11025},
     {1000, 2000, 3001, 4000},
     {1000, 1000, 2000, 2000, 2500, 2500, 3001, 3001, 4000, 4000}},
    // (-3 - 4 - 5 - 6) / 4 = -4.5 -> -5.
    {"InsertStereoToMono",
     kInsert,
     2,
     1,
     {8000, 11025},
     {-1, -2, -3, -4, -5, -6, -7, -8},
     {-2, -4, -5, -6, -8}},
    {"InsertStereoToStereo",
     kInsert,
     2,
     2,
     {8000, 11025},
     {100, -100, 200, -200, 300, -301, 400, -400, 500, -500},
     {100, -100, 200, -200, 250, -251, 300, -301, 400, -400}},
    {"InterpolateMono",
     kInterpolate,
     1,
     1,
     {11025, 44100},
     {1000, 1012, 1024},
     {1000, 1004, 1008, 1012, 1016, 1020, 1024}},
    // The step is truncated toward 0: -(10 / 3) = -3.
    {"InterpolateFallingThroughZero", kInterpolate, 1, 1, {11025, 44100}, {0, -10}, {0, -3, -6}},
    // The difference takes 17 bits: step 65535 / 3 = 21845.
    {"InterpolateFullSwing",
     kInterpolate,
     1,
     1,
     {11025, 44100},
     {-32768, 32767},
     {-32768, -10923, 10922}},
    {"InterpolateLimitedAt32767",
     kInterpolate,
     1,
     1,
     {10000, 35000},
     {32757, 32762, 32763, 32767},
     {32757, 32759, 32761, 32762, 32762, 32762, 32763, 32765, 32767, 32767}},
    {"InterpolateLimitedAtMinus32768",
     kInterpolate,
     1,
     1,
     {10000, 35000},
     {-32753, -32758, -32763, -32767},
     {-32753, -32755, -32757, -32758, -32760, -32762, -32763, -32765, -32767, -32768}},
    {"InterpolateMonoToStereo",
     kInterpolate,
     1,
     2,
     {11025, 44100},
     {-100, -88},
     {-100, -100, -96, -96, -92, -92}},
    {"InterpolateStereoToMono",
     kInterpolate,
     2,
     1,
     {11025, 44100},
     {-10, -21, 30, 41, 50, 60},
     {-16, 35, 35, 35, 55, 55, 55}},
    {"InterpolateStereoToStereo",
     kInterpolate,
     2,
     2,
     {11025, 44100},
     {-10, 20, 30, -41, 50, 60},
     {-10, 20, 30, -41, 30, -41, 30, -41, 50, 60, 50, 60, 50, 60}},
    {"DropMono", kDrop, 1, 1, {22050, 11025}, {-1, -2, -3, -4, -5, -6}, {-1, -2, -4, -6}},
    {"DropMonoToStereo", kDrop, 1, 2, {22050, 11025}, {-1, -2, -3, -4}, {-1, -1, -2, -2, -4, -4}},
    {"DropStereoToMono",
     kDrop,
     2,
     1,
     {22050, 11025},
     {-1, -2, -3, -4, -5, -6, -7, -8},
     {-2, -4, -8}},
    {"DropStereoToStereo",
     kDrop,
     2,
     2,
     {22050, 11025},
     {-1, -2, -3, -4, -5, -6, -7, -8},
     {-1, -2, -3, -4, -7, -8}},
    {"ThinMono",
     kThin,
     1,
     1,
     {44100, 11025},
     {-1, -2, -3, -4, -5, -6, -7, -8, -9, -10},
     {-1, -5, -9}},
    {"ThinMonoToStereo",
     kThin,
     1,
     2,
     {44100, 11025},
     {-1, -2, -3, -4, -5, -6, -7, -8, -9, -10},
     {-1, -1, -5, -5, -9, -9}},
    {"ThinStereoToMono",
     kThin,
     2,
     1,
     {44100, 11025},
     {-1, -2, -3, -4, -5, -6, -7, -8, -9, -10, -11, -12, -13, -14, -15, -16, -17, -18, -19, -20},
     {-2, -10, -18}},
    {"ThinStereoToStereo",
     kThin,
     2,
     2,
     {44100, 11025},
     {-1, -2, -3, -4, -5, -6, -7, -8, -9, -10, -11, -12, -13, -14, -15, -16, -17, -18, -19, -20},
     {-1, -2, -9, -10, -17, -18}},
};

class ByteConverterTest : public testing::TestWithParam<Case> {};

// Two byte rows traced. DropStereoToMono averages its frames to 1, 3, 5, 7; the accumulator
// reaches 33075 at the third, above S = 22050, so 5 is dropped and 1, 3, 7 remain.
// InterpolateLimitedAt255 ends with the pair 250, 254: the step is 4 / 2 = 2, the three inserted
// values would be 252, 254 and 256, and the last is held at 255 instead of wrapping to 0.
TEST_P(ByteConverterTest, ProducesTheWorkedOutput) {
    const Case& c = GetParam();
    EXPECT_EQ(convert(c.family, SampleWidth::Bits8, c.sourceChannels, c.targetChannels, c.rates,
                      toBytes(c.input, SampleWidth::Bits8)),
              c.expected);
}

INSTANTIATE_TEST_SUITE_P(Table, ByteConverterTest, testing::ValuesIn(kByteCases), caseName);

// The plain TEST further down uses this name too but does not derive from this class.
// Parameterized tests are registered under "Table/WordConverterTest", so a filter on the bare
// suite name selects only the plain test.
class WordConverterTest : public testing::TestWithParam<Case> {};

TEST_P(WordConverterTest, ProducesTheWorkedOutput) {
    const Case& c = GetParam();
    EXPECT_EQ(convert(c.family, SampleWidth::Bits16, c.sourceChannels, c.targetChannels, c.rates,
                      toBytes(c.input, SampleWidth::Bits16)),
              c.expected);
}

INSTANTIATE_TEST_SUITE_P(Table, WordConverterTest, testing::ValuesIn(kWordCases), caseName);

// The mono input reads as 1 and -1, leaving 7F over. The stereo input holds one whole frame, (1,
// 2), whose mean 1.5 rounds down to 1; the three bytes after it are one short of a second frame,
// and even its complete left sample, 3, must not show up.
TEST(WordConverterTest, BytesThatMakeNoWholeUnitAreNotUsed) {
    // Five bytes of 16-bit mono: two samples and a stray byte; a stereo frame needs four.
    const Bytes mono{0x01, 0x00, 0xFF, 0xFF, 0x7F};
    EXPECT_EQ(convert(kCopy, SampleWidth::Bits16, 1, 1, {11025, 11025}, mono), (Samples{1, -1}));
    const Bytes stereo{0x01, 0x00, 0x02, 0x00, 0x03, 0x00, 0x04};
    EXPECT_EQ(convert(kCopy, SampleWidth::Bits16, 2, 1, {11025, 11025}, stereo), (Samples{1}));
}

// A pair outside the range is reported as zero bytes, not as an error. {11025, 44100} fails Insert
// because 44100 is above 2S = 22050, and {8000, 11025} fails Interpolate because 11025 is below
// 16000. With S = 0 the Insert range is empty, since no T is both above 0 and at most 0.
TEST(SliceConverterTest, RatePairOutsideTheFamilyProducesNothing) {
    const Bytes input{1, 2, 3, 4};
    Bytes output(16);
    // Insert needs S < T <= 2S, interpolate T > 2S, drop and thin T <= S.
    EXPECT_EQ(sliceConverter(kInsert, SampleWidth::Bits8, 1, 1)(input, output, {11025, 44100}), 0u);
    EXPECT_EQ(sliceConverter(kInsert, SampleWidth::Bits8, 1, 1)(input, output, {0, 11025}), 0u);
    EXPECT_EQ(sliceConverter(kInterpolate, SampleWidth::Bits8, 1, 1)(input, output, {8000, 11025}),
              0u);
    EXPECT_EQ(sliceConverter(kDrop, SampleWidth::Bits8, 1, 1)(input, output, {11025, 22050}), 0u);
    EXPECT_EQ(sliceConverter(kThin, SampleWidth::Bits8, 1, 1)(input, output, {11025, 22050}), 0u);
}

// The vector is larger than the span handed to the routine: bytes 0 to 4 are the permitted room,
// and the 16 after them are a guard filled with 0xEE. The input is all 100, so a stray sample in
// the guard shows up as a changed byte. An unlimited copy would need 8 * 2 = 16 bytes and would
// run into it.
TEST(SliceConverterTest, NeverWritesPastASmallOutput) {
    // Asked to double 8 samples into room for 5, a routine processes only what is sure to fit.
    const Bytes input(8, 100);
    for (const Family family : {kCopy, kInsert, kInterpolate}) {
        Bytes output(5 + 16, 0xEE);
        // Each family gets rates inside its own range. With a pair outside it the routine would
        // return 0 without writing, and the guard check would pass without testing anything.
        const RatePair rates = family == kCopy     ? RatePair{11025, 11025}
                               : family == kInsert ? RatePair{8000, 11025}
                                                   : RatePair{11025, 44100};
        const std::size_t produced = sliceConverter(family, SampleWidth::Bits8, 1, 2)(
            input, std::span<std::uint8_t>(output.data(), 5), rates);
        // The bound is 5, but one 8-bit stereo unit takes 2 bytes, so whole units fill at most 4.
        // The exact count is left open because a routine may stop earlier when it reserves room
        // for inserted units.
        EXPECT_LE(produced, 5u);
        for (std::size_t i = 5; i < output.size(); ++i) {
            EXPECT_EQ(output[i], 0xEE) << "byte " << i;
        }
    }
}

// Every member, both widths, over rate pairs from a few Hz to rates far above 65535 Hz: a full
// slice of the size the engine uses always fits the target buffer, so the routine's own limit
// never cuts a slice short.
TEST(SliceConverterTest, FullSlicesFitTheTargetBuffer) {
    const std::uint32_t targets[] = {5512, 11025, 22050, 44100};
    // The list holds rates equal to a target, such as 11025, and the neighbours 65535 and 65536 on
    // either side of the 16-bit limit. With both widths, all channel pairs and four targets, the
    // loops visit 8 * 4 * 21 = 672 combinations.
    const std::uint32_t sources[] = {3,     700,   3906,  5000,  8000,   10000,   11025,
                                     11111, 16000, 22050, 22222, 32000,  44100,   45454,
                                     48000, 65535, 65536, 96000, 192000, 1000000, 128000000};
    // The seed is fixed, and the output sequence of mt19937 is laid down by the C++ standard, so a
    // failing combination fails again with the same input bytes.
    std::mt19937 random(7);
    Bytes input(kWorkBufferSize);
    for (auto& byte : input) {
        byte = static_cast<std::uint8_t>(random());
    }
    for (const SampleWidth width : {SampleWidth::Bits8, SampleWidth::Bits16}) {
        for (const int sourceChannels : {1, 2}) {
            for (const int targetChannels : {1, 2}) {
                for (const std::uint32_t t : targets) {
                    for (const std::uint32_t s : sources) {
                        SoundFormat format{{s, t}, sourceChannels, targetChannels, width};
                        const ConversionPlan plan = planConversion(format);
                        // Combinations that the plan marks as undefined are passed over silently,
                        // before the converter or slice size is used. Nothing counts them, so a
                        // plan that rejected more rates would shrink this test without failing it.
                        if (!conversionDefined(plan)) {
                            continue;
                        }
                        // The slice length comes from the plan, as this is what the test is about.
                        // The span constructor does not check it, so it must not exceed the
                        // kWorkBufferSize bytes held by input.
                        const std::span<const std::uint8_t> slice(input.data(), plan.sliceSize);
                        Bytes exact(kWorkBufferSize);
                        // The same slice is converted twice, into a buffer of the normal size and
                        // into one four times as large. A routine that stopped early for lack of
                        // room would produce more in the larger one, so equal counts show that the
                        // limit was not reached.
                        Bytes roomy(4 * kWorkBufferSize);
                        const std::size_t inExact = plan.converter(slice, exact, plan.rates);
                        const std::size_t inRoomy = plan.converter(slice, roomy, plan.rates);
                        EXPECT_EQ(inExact, inRoomy)
                            << "S " << s << " T " << t << " channels " << sourceChannels << "->"
                            << targetChannels << " 16-bit " << (width == SampleWidth::Bits16);
                        EXPECT_LE(inRoomy, kWorkBufferSize);
                        // Only the bytes produced are compared, since the rest of both buffers is
                        // still zero. This catches a routine whose output values depend on the
                        // room it is given even when the counts agree.
                        EXPECT_TRUE(
                            std::equal(exact.begin(), exact.begin() + inExact, roomy.begin()));
                    }
                }
            }
        }
    }
}

}  // namespace
}  // namespace sonriff
