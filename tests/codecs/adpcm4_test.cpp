#include "codecs/adpcm4.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <span>
#include <vector>

#include "tests/support/byte_lists.h"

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

// The rule written plainly, apart from the codec: the predictor leaks by 2/256 and moves by
// ((2m + 1) × step) / 8, the step scales by the magnitude's factor in 256ths, both clamped.
struct ModelChannel {
    int predictor = 0;
    int step = 511;
};

std::int16_t modelCode(ModelChannel& channel, unsigned code) {
    constexpr int kFactor[8] = {230, 230, 230, 230, 307, 409, 512, 614};
    const unsigned magnitude = code & 7;
    const int difference = (static_cast<int>(2 * magnitude + 1) * channel.step) / 8;
    const int leaked = (channel.predictor * 254) >> 8;
    const int moved = (code & 8) != 0 ? leaked - difference : leaked + difference;
    channel.predictor = std::clamp(moved, -32768, 32767);
    channel.step = std::clamp((kFactor[magnitude] * channel.step) / 256, 511, 32767);
    return static_cast<std::int16_t>(channel.predictor);
}

void expectCodeAsModel(int predictor, int step, unsigned code) {
    ModelChannel expected{predictor, step};
    const std::int16_t sample = modelCode(expected, code);
    Adpcm4Channel channel{predictor, step};
    ASSERT_EQ(decodeAdpcm4Code(channel, code), sample) << predictor << " " << step << " " << code;
    ASSERT_EQ(channel.predictor, expected.predictor) << predictor << " " << step << " " << code;
    ASSERT_EQ(channel.step, expected.step) << predictor << " " << step << " " << code;
}

// Every step with every code, from predictors at and near both limits, zero and the points
// where the leak's rounding turns, and from random ones.
TEST(Adpcm4, EveryStepAndCodeAsTheRule) {
    std::vector<int> predictors{-32768, -32767, -32640, -32639, -129,  -128,  -127,  -1,   0,
                                1,      127,    128,    129,    32511, 32512, 32766, 32767};
    std::mt19937 random(4);
    for (int i = 0; i < 8; ++i) {
        predictors.push_back(static_cast<int>(random() % 65536) - 32768);
    }
    for (int step = 511; step <= 32767; ++step) {
        for (unsigned code = 0; code < 16; ++code) {
            for (const int predictor : predictors) {
                expectCodeAsModel(predictor, step, code);
            }
            if (HasFatalFailure()) {
                return;
            }
        }
    }
}

// Every predictor with every code, at the steps where a factor takes the step to a limit or
// just short of it, at both limits and at random ones.
TEST(Adpcm4, EveryPredictorAndCodeAsTheRule) {
    std::vector<int> steps{511,   512,   568,   569,   570,   13662, 13663, 16383,
                           16384, 20509, 20510, 27324, 27325, 32766, 32767};
    std::mt19937 random(5);
    for (int i = 0; i < 6; ++i) {
        steps.push_back(511 + static_cast<int>(random() % 32257));
    }
    for (const int step : steps) {
        for (int predictor = -32768; predictor <= 32767; ++predictor) {
            for (unsigned code = 0; code < 16; ++code) {
                expectCodeAsModel(predictor, step, code);
            }
            if (HasFatalFailure()) {
                return;
            }
        }
    }
}

// The decoder's compiled forms this processor runs: each must give the rule's bytes.
std::vector<Adpcm4Units> runnableUnits() {
    std::vector<Adpcm4Units> units{Adpcm4Units::Plain};
    if (availableAdpcm4Units() == Adpcm4Units::Sse41) {
        units.push_back(Adpcm4Units::Sse41);
    }
    return units;
}

// The model's little-endian bytes of `bytes` from `model`, two samples per byte, the low code
// on the second channel in stereo.
std::vector<std::uint8_t> modelBytes(std::span<const std::uint8_t> bytes, unsigned channels,
                                     std::array<ModelChannel, 2>& model) {
    std::vector<std::uint8_t> expected;
    for (const std::uint8_t byte : bytes) {
        const std::array<unsigned, 2> codes{static_cast<unsigned>(byte) >> 4U, byte & 0x0FU};
        for (std::size_t k = 0; k < 2; ++k) {
            const auto sample =
                static_cast<std::uint16_t>(modelCode(model[channels == 2 ? k : 0], codes[k]));
            expected.push_back(static_cast<std::uint8_t>(sample));
            expected.push_back(static_cast<std::uint8_t>(sample >> 8));
        }
    }
    return expected;
}

class Adpcm4Forms : public ::testing::TestWithParam<Adpcm4Units> {};

// Long streams, mono and stereo (random bytes and runs of one byte that hold the predictor
// and the step at their limits), decoded in pieces of many sizes into little-endian bytes.
TEST_P(Adpcm4Forms, LongStreamsAsTheRule) {
    for (const unsigned channels : {1U, 2U}) {
        const std::vector<std::uint8_t> bytes = support::bytesWithRuns(300000, channels, 200);
        std::array<ModelChannel, 2> model{};
        const std::vector<std::uint8_t> expected = modelBytes(bytes, channels, model);
        Adpcm4State state;
        std::vector<std::uint8_t> out(kAdpcm4BytesOut * bytes.size());
        std::size_t at = 0;
        for (std::size_t take = 0; at < bytes.size(); take = (take + 7) % 1000) {
            const std::size_t size = std::min(bytes.size() - at, take);
            decodeAdpcm4LeWith(GetParam(), std::span(bytes).subspan(at, size), channels, state,
                               std::span(out).subspan(kAdpcm4BytesOut * at));
            at += size;
        }
        ASSERT_EQ(out, expected) << channels;
    }
}

// Every step with every code in both channels of a frame and as the first code in mono, from
// predictors at and near the limits and the turns of the leak: each place of the decoder meets
// every code at every step.
TEST_P(Adpcm4Forms, EveryStepAndCodeInEachPlaceAsTheRule) {
    const std::array<int, 12> predictors{-32768, -32767, -32640, -129, -128,  -1,
                                         0,      1,      128,    129,  32640, 32767};
    std::size_t turn = 0;
    for (int step = 511; step <= 32767; ++step) {
        for (unsigned trial = 0; trial < 32; ++trial) {
            // Every code in the high half, and with it (7 × code + step) mod 16, which takes
            // every value as the code does, in the low half.
            const unsigned code = trial % 16;
            const unsigned byte = code << 4 | ((7 * code + static_cast<unsigned>(step)) & 0x0FU);
            const unsigned channels = 1 + trial / 16;
            const int left = predictors[turn++ % predictors.size()];
            const int right = predictors[(turn * 5) % predictors.size()];
            // The second channel's step runs the other way, so that the two places differ.
            const int otherStep = 32767 + 511 - step;
            std::array<ModelChannel, 2> model{{{left, step}, {right, otherStep}}};
            const std::array<std::uint8_t, 1> bytes{static_cast<std::uint8_t>(byte)};
            const std::vector<std::uint8_t> expected = modelBytes(bytes, channels, model);
            Adpcm4State state;
            state.channels = {{{left, step}, {right, otherStep}}};
            std::array<std::uint8_t, kAdpcm4BytesOut> out{};
            decodeAdpcm4LeWith(GetParam(), bytes, channels, state, out);
            ASSERT_EQ(std::vector<std::uint8_t>(out.begin(), out.end()), expected)
                << step << " " << byte << " " << channels;
            const std::size_t last = channels == 2 ? 1 : 0;
            ASSERT_EQ(state.channels[last].predictor, model[last].predictor) << step << " " << byte;
            ASSERT_EQ(state.channels[last].step, model[last].step) << step << " " << byte;
        }
    }
}

// Short streams of odd and even lengths cut into three pieces at every pair of offsets
// decode as the rule decodes them whole.
TEST_P(Adpcm4Forms, PiecesAtEveryOffsetAsTheRule) {
    std::mt19937 random(9);
    for (const std::size_t length :
         {std::size_t{1}, std::size_t{2}, std::size_t{19}, std::size_t{24}}) {
        std::vector<std::uint8_t> bytes(length);
        for (std::uint8_t& byte : bytes) {
            byte = static_cast<std::uint8_t>(random());
        }
        for (const unsigned channels : {1U, 2U}) {
            std::array<ModelChannel, 2> model{};
            const std::vector<std::uint8_t> expected = modelBytes(bytes, channels, model);
            for (std::size_t first = 0; first <= length; ++first) {
                for (std::size_t second = first; second <= length; ++second) {
                    Adpcm4State state;
                    std::vector<std::uint8_t> out(kAdpcm4BytesOut * length);
                    const std::span<const std::uint8_t> all(bytes);
                    const std::span<std::uint8_t> to(out);
                    decodeAdpcm4LeWith(GetParam(), all.first(first), channels, state, to);
                    decodeAdpcm4LeWith(GetParam(), all.subspan(first, second - first), channels,
                                       state, to.subspan(kAdpcm4BytesOut * first));
                    decodeAdpcm4LeWith(GetParam(), all.subspan(second), channels, state,
                                       to.subspan(kAdpcm4BytesOut * second));
                    ASSERT_EQ(out, expected)
                        << length << " " << channels << " " << first << " " << second;
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Units, Adpcm4Forms, ::testing::ValuesIn(runnableUnits()),
                         [](const auto& unit_info) {
                             return std::string(unit_info.param == Adpcm4Units::Plain ? "plain"
                                                                                      : "sse41");
                         });

// Room for less than every byte's samples decodes the whole bytes that fit and leaves the
// rest as it was; the state goes on from there.
TEST(Adpcm4, ShortOutputTakesTheBytesItHolds) {
    const std::vector<std::uint8_t> bytes{0x17, 0x9C, 0x70, 0x3F};
    for (std::size_t room = 0; room <= 17; ++room) {
        Adpcm4State state;
        std::vector<std::uint8_t> out(room, 0xAA);
        decodeAdpcm4Le(bytes, 2, state, out);
        const std::size_t taken = std::min(bytes.size(), room / kAdpcm4BytesOut);
        Adpcm4State whole;
        std::vector<std::uint8_t> expected(kAdpcm4BytesOut * taken);
        decodeAdpcm4Le(std::span(bytes).first(taken), 2, whole, expected);
        expected.resize(room, 0xAA);
        EXPECT_EQ(out, expected) << room;
        EXPECT_EQ(state.channels[0].predictor, whole.channels[0].predictor) << room;
        EXPECT_EQ(state.channels[1].step, whole.channels[1].step) << room;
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
