#include "codecs/adpcm4.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <span>
#include <vector>

namespace {

using namespace codecs;

// Every magnitude in both signs, long runs that drive the step and the predictor to their
// limits, and a way back.
const std::vector<std::uint8_t> kBytes{0x00, 0x11, 0x77, 0x77, 0x77, 0x77, 0x77, 0x70, 0xF8,
                                       0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x08, 0x3C, 0x5A};

struct Case {
    const char* name;
    unsigned channels;
    std::vector<std::int16_t> expected;  // as FFmpeg decodes kBytes in a VOC file
};

const Case kCases[] = {
    {"mono", 1, {63,     125,    315,    503,    1457,   3741,   9219,   22357,  32767,
                 32767,  32767,  32767,  32767,  32767,  32767,  32767,  -22687, -26605,
                 -32768, -32768, -32768, -32768, -32768, -32768, -32768, -32768, -32768,
                 -32768, -32768, -32768, -28417, -31874, -8483,  -32768, 6668,   -13864}},
    {"stereo", 2, {63,     63,     253,    253,    1209,   1209,   3495,   3495,   8975,
                   8975,   22115,  22115,  32767,  32767,  32767,  32767,  -28927, 28832,
                   -32768, -20985, -32768, -32768, -32768, -32768, -32768, -32768, -32768,
                   -32768, -32768, -32768, -28417, -32768, -2436,  -32768, 32767,  -32768}},
};

class Adpcm4Vectors : public ::testing::TestWithParam<Case> {};

TEST_P(Adpcm4Vectors, DecodeAsFfmpeg) {
    Adpcm4State state;
    std::vector<std::int16_t> out;
    decodeAdpcm4(kBytes, GetParam().channels, state, out);
    EXPECT_EQ(out, GetParam().expected);
}

// The state must carry everything from one call to the next: a stream cut into pieces at any
// byte decodes as the whole.
TEST_P(Adpcm4Vectors, PiecesDecodeAsTheWhole) {
    for (std::size_t cut = 0; cut <= kBytes.size(); ++cut) {
        Adpcm4State state;
        std::vector<std::int16_t> out;
        const std::span<const std::uint8_t> all(kBytes);
        decodeAdpcm4(all.first(cut), GetParam().channels, state, out);
        decodeAdpcm4(all.subspan(cut), GetParam().channels, state, out);
        EXPECT_EQ(out, GetParam().expected) << "cut at " << cut;
    }
}

INSTANTIATE_TEST_SUITE_P(Streams, Adpcm4Vectors, ::testing::ValuesIn(kCases),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

TEST(Adpcm4, StepStaysInItsRangeOnAnyInput) {
    std::mt19937 random(12);
    std::uniform_int_distribution<unsigned> code(0, 15);
    Adpcm4Channel channel;
    for (int i = 0; i < 100000; ++i) {
        decodeAdpcm4Code(channel, code(random));
        ASSERT_GE(channel.step, 511);
        ASSERT_LE(channel.step, 32767);
    }
}

TEST(Adpcm4, StereoChannelsAreIndependent) {
    // The right channel's codes must not disturb the left channel's samples.
    std::vector<std::uint8_t> left{0x70, 0x30, 0xC0, 0x10};
    std::vector<std::uint8_t> right = left;
    for (auto& byte : right) {
        byte = static_cast<std::uint8_t>(byte | 0x0F);
    }
    Adpcm4State a;
    Adpcm4State b;
    std::vector<std::int16_t> outA;
    std::vector<std::int16_t> outB;
    decodeAdpcm4(left, 2, a, outA);
    decodeAdpcm4(right, 2, b, outB);
    for (std::size_t i = 0; i < outA.size(); i += 2) {
        EXPECT_EQ(outA[i], outB[i]) << i;
        EXPECT_NE(outA[i + 1], outB[i + 1]) << i;
    }
}

// A state record the decoder never made is taken as the nearest one in range: no overflow of
// the predictor or the step (the sanitizer build would stop at one).
TEST(Adpcm4, OutOfRangeStateIsBroughtIntoRange) {
    const std::vector<std::uint8_t> bytes{0x77, 0x77, 0x0F, 0xF0};
    Adpcm4State wild;
    wild.channels = {{{1 << 30, 1 << 30}, {-(1 << 30), -5}}};
    Adpcm4State tame;
    tame.channels = {{{32767, 32767}, {-32768, 511}}};
    std::vector<std::int16_t> fromWild;
    std::vector<std::int16_t> fromTame;
    decodeAdpcm4(bytes, 2, wild, fromWild);
    decodeAdpcm4(bytes, 2, tame, fromTame);
    EXPECT_EQ(fromWild, fromTame);
}

}  // namespace
