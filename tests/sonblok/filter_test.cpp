// The reduction's sample arithmetic: the 16-to-8-bit step and the half-band filter with its
// rings, against a reference that filters a whole signal from its definition.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "sonblok/half_band_filter.h"
#include "tests/sonblok/sonblok_test_support.h"

namespace sonblok {
namespace {

using sonblok_test::Bytes;
using sonblok_test::referenceReduction;

Bytes samples16(const std::vector<int>& values) {
    Bytes out;
    for (const int v : values) {
        sonblok_test::appendLe(out, static_cast<std::uint16_t>(v), 2);
    }
    return out;
}

// The reduction of `source` in chunks of `chunk` bytes (a multiple of 16 but for the last),
// with the rings carried over, as the reduction runs it.
Bytes reduceInChunks(const Bytes& source, unsigned channels, std::size_t chunk) {
    FilterRings rings;
    Bytes out;
    for (std::size_t start = 0; start < source.size(); start += chunk) {
        const std::size_t size = std::min(chunk, source.size() - start);
        Bytes block(source.begin() + static_cast<std::ptrdiff_t>(start),
                    source.begin() + static_cast<std::ptrdiff_t>(start + size));
        const std::size_t eight = toEightBit(block);
        halfBandDecimate(std::span(block).first(eight), channels, rings);
        out.insert(out.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(size / 4));
    }
    return out;
}

TEST(ToEightBit, KeepsHighByteWithTopBitInvertedWithoutRounding) {
    Bytes block = samples16({0, -1, 255, 256, 32767, -32768, -256, 0x7F80});
    block.push_back(0x55);  // a trailing odd byte is dropped
    ASSERT_EQ(toEightBit(block), 8u);
    EXPECT_EQ(Bytes(block.begin(), block.begin() + 8),
              (Bytes{0x80, 0x7F, 0x80, 0x81, 0xFF, 0x00, 0x7F, 0xFF}));
}

// The response of the filter as the reduction runs it, measured with sine waves: a half-band
// low-pass passes the lower fifth of the input rate unchanged and stops what would fold back
// below the new half rate (from 0.3 of the input rate up), down to the 8-bit output's own
// rounding. (A quarter of the input rate lands on the new half rate, where the amplitude
// that shows depends on the phase: the transition band is left out.)
struct ResponseCase {
    const char* label;
    double frequency;  // of the input rate
    double lowestGain;
    double highestGain;
};

class FilterResponse : public testing::TestWithParam<ResponseCase> {};

TEST_P(FilterResponse, SineAmplitudeIsScaledByTheHalfBandResponse) {
    const ResponseCase& c = GetParam();
    constexpr double kPi = 3.14159265358979323846;
    constexpr double kAmplitude = 0.9 * 32767;
    std::vector<int> values;
    for (int n = 0; n < 16384; ++n) {
        values.push_back(
            static_cast<int>(std::lround(kAmplitude * std::sin(2 * kPi * c.frequency * n + 0.3))));
    }
    const Bytes out = reduceInChunks(samples16(values), 1, values.size() * 2);
    // Past the filter's start, the power of the output against that of the input sine, both in
    // units of the 8-bit output.
    double power = 0;
    std::size_t count = 0;
    for (std::size_t i = 32; i < out.size(); ++i, ++count) {
        const double v = static_cast<double>(out[i]) - 128;
        power += v * v;
    }
    const double inputRms = kAmplitude / 256 / std::sqrt(2.0);
    const double gain = std::sqrt(power / static_cast<double>(count)) / inputRms;
    EXPECT_GE(gain, c.lowestGain);
    EXPECT_LE(gain, c.highestGain);
}

INSTANTIATE_TEST_SUITE_P(
    HalfBand, FilterResponse,
    testing::Values(ResponseCase{"low", 0.01, 0.98, 1.02},
                    ResponseCase{"passband", 0.1, 0.98, 1.02},
                    ResponseCase{"passbandEdge", 0.2, 0.98, 1.02},
                    // 8-bit rounding alone leaves about 0.3 of a step: under 1 % of the input.
                    ResponseCase{"stopbandEdge", 0.3, 0.0, 0.01},
                    ResponseCase{"stopband", 0.4, 0.0, 0.01},
                    ResponseCase{"nearHalfRate", 0.49, 0.0, 0.01}),
    [](const testing::TestParamInfo<ResponseCase>& case_info) { return case_info.param.label; });

TEST(HalfBandFilter, SilenceStaysSilence) {
    const Bytes source(4000, 0);
    EXPECT_EQ(reduceInChunks(source, 1, 4000), Bytes(1000, 128));
    EXPECT_EQ(reduceInChunks(source, 2, 4000), Bytes(1000, 128));
}

TEST(HalfBandFilter, FullScaleReachesTheLimitsOnceFilled) {
    const Bytes high = samples16(std::vector<int>(400, 32767));
    const Bytes low = samples16(std::vector<int>(400, -32768));
    const Bytes highOut = reduceInChunks(high, 1, high.size());
    const Bytes lowOut = reduceInChunks(low, 1, low.size());
    ASSERT_EQ(highOut.size(), 200u);
    // The first output frame sees the first input only through the outermost tap.
    EXPECT_EQ(highOut[0], 128);
    EXPECT_EQ(lowOut[0], 128);
    // After 30 input frames the filter is full.
    for (std::size_t i = 16; i < highOut.size(); ++i) {
        EXPECT_EQ(highOut[i], 255) << i;
        EXPECT_EQ(lowOut[i], 0) << i;
    }
    EXPECT_EQ(highOut, referenceReduction(high, 1));
    EXPECT_EQ(lowOut, referenceReduction(low, 1));
}

TEST(HalfBandFilter, FullScaleStepOvershootsAndIsLimited) {
    std::vector<int> values(200, -32768);
    values.insert(values.end(), 200, 32767);
    const Bytes source = samples16(values);
    const Bytes out = reduceInChunks(source, 1, source.size());
    // Output frame i is centred on input frame 2i - 15; the step lies between frames 199
    // and 200. Centred on 197 the filter undershoots to -17 and on 201 it overshoots to 272:
    // both are limited, where a wrap would give 239 and 16.
    EXPECT_EQ(out[100], 0);    // centred on 185: all below the step
    EXPECT_EQ(out[106], 0);    // centred on 197: undershoot
    EXPECT_EQ(out[107], 64);   // centred on 199: halfway up
    EXPECT_EQ(out[108], 255);  // centred on 201: overshoot
    EXPECT_EQ(out[150], 255);  // settled
    EXPECT_EQ(out, referenceReduction(source, 1));
}

TEST(HalfBandFilter, MonoOddFramesAndTenBytes) {
    const Bytes ten = samples16({1000, 2000, 3000, 4000, 5000});
    EXPECT_EQ(reduceInChunks(ten, 1, ten.size()).size(), 2u);
    EXPECT_EQ(reduceInChunks(ten, 1, ten.size()), referenceReduction(ten, 1));
}

TEST(HalfBandFilter, StereoOddFrameCountKeepsLeftSampleWithoutPartner) {
    // Twelve bytes: three stereo frames give three output bytes.
    std::vector<int> values;
    for (int i = 0; i < 3; ++i) {
        values.push_back(30000);
        values.push_back(-30000);
    }
    const Bytes source = samples16(values);
    const Bytes out = reduceInChunks(source, 2, source.size());
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out, referenceReduction(source, 2));
}

TEST(HalfBandFilter, StereoChannelsAreFilteredIndependently) {
    const Bytes tone = sonblok_test::pcm(1, 16, 2000);
    Bytes stereo;
    for (std::size_t i = 0; i + 1 < tone.size(); i += 2) {
        stereo.push_back(tone[i]);
        stereo.push_back(tone[i + 1]);
        stereo.push_back(0);
        stereo.push_back(0);
    }
    const Bytes out = reduceInChunks(stereo, 2, stereo.size());
    const Bytes mono = reduceInChunks(tone, 1, tone.size());
    ASSERT_EQ(out.size(), 2 * mono.size());
    for (std::size_t i = 0; i < mono.size(); ++i) {
        ASSERT_EQ(out[2 * i], mono[i]) << i;
        ASSERT_EQ(out[2 * i + 1], 128) << i;
    }
    EXPECT_NE(std::count(mono.begin(), mono.end(), 128), static_cast<long>(mono.size()));
}

struct SeamCase {
    unsigned channels;
    std::size_t chunk;
    std::size_t bytes;
};

class ChunkSeams : public testing::TestWithParam<SeamCase> {};

TEST_P(ChunkSeams, ChunkedOutputEqualsOneLongRun) {
    const SeamCase& c = GetParam();
    tools::SignalShape noise;
    noise.kind = tools::SignalKind::Noise;
    const std::uint32_t frames = static_cast<std::uint32_t>(c.bytes / (2 * c.channels));
    Bytes source =
        tools::pcmSamples(noise, 44100, static_cast<std::uint16_t>(c.channels), 16, frames);
    source.resize(c.bytes, 0x11);
    EXPECT_EQ(reduceInChunks(source, c.channels, c.chunk), referenceReduction(source, c.channels));
}

INSTANTIATE_TEST_SUITE_P(Seams, ChunkSeams,
                         testing::Values(SeamCase{1, 16, 4001}, SeamCase{2, 16, 4003},
                                         SeamCase{1, 48, 1025}, SeamCase{2, 49152, 200000},
                                         SeamCase{2, 1024, 4096 * 3 + 8},
                                         // Past the 256 entries of the rings.
                                         SeamCase{1, 4096, 65536 + 6}));

}  // namespace
}  // namespace sonblok
