#include "codecs/adpcm8.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <span>
#include <string>
#include <vector>

namespace {

using namespace codecs;

// A reference byte, runs of the largest and smallest codes (clipping at both ends, the step
// at its limits), zero codes that narrow the step again, and mixed codes.
const std::vector<std::uint8_t> kBytes{0xE0, 0x77, 0x77, 0x77, 0x77, 0x77, 0x70, 0x0F,
                                       0xFF, 0xFF, 0xFF, 0x99, 0x00, 0x00, 0x5D, 0xA3};

struct Case {
    const char* name;
    PackedAdpcmKind kind;
    unsigned channels;
    std::vector<std::uint8_t> expected;  // FFmpeg's decoding of kBytes, v = s / 128 + 128
};

const Case kCases[] = {
    {"bits4_mono", PackedAdpcmKind::Bits4, 1, {224, 135, 149, 177, 233, 255, 255, 255,
                                               255, 255, 255, 255, 255, 255, 241, 213,
                                               157, 101, 45,  0,   0,   0,   0,   0,
                                               0,   0,   0,   5,   0,   0,   12}},
    {"bits4_stereo", PackedAdpcmKind::Bits4, 2, {224, 119, 135, 135, 149, 149, 177, 177, 233, 233,
                                                 255, 233, 255, 205, 227, 149, 171, 93,  115, 37,
                                                 107, 29,  107, 29,  107, 29,  117, 19,  109, 31}},
    {"bits2_6_mono", PackedAdpcmKind::Bits2_6, 1, {224, 131, 129, 127, 139, 131, 123, 147, 139, 131,
                                                   155, 147, 139, 163, 155, 147, 171, 171, 171, 171,
                                                   174, 172, 160, 136, 128, 104, 80,  72,  48,  24,
                                                   16,  16,  8,   12,  12,  12,  12,  12,  12,  12,
                                                   14,  11,  13,  9,   9,   7}},
    {"bits2_6_stereo", PackedAdpcmKind::Bits2_6, 2, {224, 119, 131, 129, 127, 139, 131, 123, 147,
                                                     139, 131, 155, 147, 139, 163, 163, 163, 163,
                                                     166, 164, 152, 128, 120, 96,  72,  64,  40,
                                                     16,  8,   8,   0,   4,   4,   4,   4,   4,
                                                     4,   4,   6,   3,   5,   1,   1,   0}},
    {"bits2_mono",
     PackedAdpcmKind::Bits2,
     1,
     {224, 132, 124, 140, 108, 140, 108, 140, 108, 140, 108, 140, 108, 140, 108, 140,
      108, 140, 108, 140, 108, 140, 108, 108, 108, 108, 108, 104, 96,  80,  48,  16,
      0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   16,  16,  32,  32,  32,  32,
      32,  32,  32,  32,  32,  36,  44,  28,  60,  60,  60,  60,  56}},
    {"bits2_stereo",
     PackedAdpcmKind::Bits2,
     2,
     {224, 119, 132, 124, 140, 116, 156, 100, 188, 68, 220, 36, 252, 4,  255, 0,  255, 0, 255, 0,
      255, 0,   255, 0,   247, 0,   231, 0,   199, 0,  167, 0,  135, 0,  103, 0,  71,  0, 71,  32,
      71,  64,  71,  64,  71,  64,  71,  64,  71,  64, 75,  68, 67,  76, 67,  76, 67,  68}},
};

class PackedAdpcmVectors : public ::testing::TestWithParam<Case> {};

TEST_P(PackedAdpcmVectors, DecodeAsFfmpeg) {
    PackedAdpcmState state;
    std::vector<std::uint8_t> out;
    decodePackedAdpcm8(GetParam().kind, kBytes, GetParam().channels, state, out);
    EXPECT_EQ(out, GetParam().expected);
}

// Blocks of a stream are decoded one after the other with one state: the reference bytes
// come only once (even when the first block holds just one of the two of a stereo stream),
// and the predictor and step run on.
TEST_P(PackedAdpcmVectors, PiecesDecodeAsTheWhole) {
    for (std::size_t cut = 0; cut <= kBytes.size(); ++cut) {
        PackedAdpcmState state;
        std::vector<std::uint8_t> out;
        const std::span<const std::uint8_t> all(kBytes);
        decodePackedAdpcm8(GetParam().kind, all.first(cut), GetParam().channels, state, out);
        decodePackedAdpcm8(GetParam().kind, all.subspan(cut), GetParam().channels, state, out);
        EXPECT_EQ(out, GetParam().expected) << "cut at " << cut;
    }
}

INSTANTIATE_TEST_SUITE_P(Streams, PackedAdpcmVectors, ::testing::ValuesIn(kCases),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

TEST(PackedAdpcm, KindsByPackMethodOrCodec) {
    EXPECT_FALSE(packedAdpcmKindFor(0).has_value());
    EXPECT_EQ(packedAdpcmKindFor(1), PackedAdpcmKind::Bits4);
    EXPECT_EQ(packedAdpcmKindFor(2), PackedAdpcmKind::Bits2_6);
    EXPECT_EQ(packedAdpcmKindFor(3), PackedAdpcmKind::Bits2);
    EXPECT_FALSE(packedAdpcmKindFor(4).has_value());
    EXPECT_FALSE(packedAdpcmKindFor(0x0200).has_value());
}

struct CodeCase {
    const char* name;
    unsigned bits;
    unsigned shift;
    std::vector<unsigned> codes;
    std::vector<std::uint8_t> samples;
    unsigned finalStep;
};

// Single codes from a fresh channel, the step rule of each code width: the largest
// magnitudes widen the step up to 3, a zero magnitude narrows it, others keep it.
const CodeCase kCodeCases[] = {
    {"wide4", 4, 0, {7, 7, 7, 7, 7}, {135, 149, 177, 233, 255}, 3},
    {"keep4", 4, 0, {4, 4, 12}, {132, 136, 132}, 0},
    {"narrow4", 4, 0, {6, 0, 0, 0}, {134, 134, 134, 134}, 0},
    {"wide3", 3, 0, {3, 3, 7, 2}, {131, 137, 125, 141}, 3},
    {"wide2_shift", 2, 2, {1, 1, 1, 1, 3, 0}, {132, 140, 156, 188, 156, 156}, 2},
};

class PackedAdpcmCodes : public ::testing::TestWithParam<CodeCase> {};

TEST_P(PackedAdpcmCodes, SamplesAndStep) {
    PackedAdpcmChannel channel;
    std::vector<std::uint8_t> samples;
    for (const unsigned code : GetParam().codes) {
        samples.push_back(decodePackedAdpcmCode(channel, code, GetParam().bits, GetParam().shift));
    }
    EXPECT_EQ(samples, GetParam().samples);
    EXPECT_EQ(channel.step, GetParam().finalStep);
}

INSTANTIATE_TEST_SUITE_P(Codes, PackedAdpcmCodes, ::testing::ValuesIn(kCodeCases),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

struct LayoutCase {
    const char* name;
    PackedAdpcmKind kind;
    unsigned channels;
    std::vector<unsigned> bits;     // of each code of a byte, from the highest bits down
    std::vector<unsigned> channel;  // the state each code runs on
    unsigned shift;
};

const LayoutCase kLayoutCases[] = {
    {"bits4_mono", PackedAdpcmKind::Bits4, 1, {4, 4}, {0, 0}, 0},
    {"bits4_stereo", PackedAdpcmKind::Bits4, 2, {4, 4}, {0, 1}, 0},
    {"bits2_6_mono", PackedAdpcmKind::Bits2_6, 1, {3, 3, 2}, {0, 0, 0}, 0},
    {"bits2_6_stereo", PackedAdpcmKind::Bits2_6, 2, {3, 3, 2}, {0, 0, 0}, 0},
    {"bits2_mono", PackedAdpcmKind::Bits2, 1, {2, 2, 2, 2}, {0, 0, 0, 0}, 2},
    {"bits2_stereo", PackedAdpcmKind::Bits2, 2, {2, 2, 2, 2}, {0, 1, 0, 1}, 2},
};

class PackedAdpcmLayouts : public ::testing::TestWithParam<LayoutCase> {};

// The buffer decoder works from tables made for whole bytes; on random bytes (every code, the
// limits, every step) it must give what the codes decoded one by one give.
TEST_P(PackedAdpcmLayouts, BufferDecodeEqualsCodeByCode) {
    const LayoutCase& c = GetParam();
    std::mt19937 random(7);
    std::uniform_int_distribution<unsigned> byte(0, 255);
    std::vector<std::uint8_t> bytes(20000);
    for (auto& b : bytes) {
        b = static_cast<std::uint8_t>(byte(random));
    }
    // Long runs of one byte drive the value into a limit and hold it there.
    std::fill(bytes.begin() + 5000, bytes.begin() + 5200, 0x77);
    std::fill(bytes.begin() + 9000, bytes.begin() + 9200, 0xFF);

    PackedAdpcmState state;
    std::vector<std::uint8_t> fast;
    decodePackedAdpcm8(c.kind, bytes, c.channels, state, fast);

    std::vector<std::uint8_t> slow(bytes.begin(), bytes.begin() + c.channels);
    std::array<PackedAdpcmChannel, 2> channels{};
    for (std::size_t i = c.channels; i < bytes.size(); ++i) {
        unsigned left = 8;
        for (std::size_t k = 0; k < c.bits.size(); ++k) {
            left -= c.bits[k];
            const unsigned code = (bytes[i] >> left) & ((1U << c.bits[k]) - 1);
            slow.push_back(decodePackedAdpcmCode(channels[c.channel[k]], code, c.bits[k],
                                                 c.bits[k] == 2 ? c.shift : 0));
        }
    }
    ASSERT_EQ(fast.size(), slow.size());
    for (std::size_t i = 0; i < fast.size(); ++i) {
        ASSERT_EQ(fast[i], slow[i]) << "sample " << i;
    }
    EXPECT_EQ(state.channels[0].value, channels[0].value);
    EXPECT_EQ(state.channels[0].step, channels[0].step);
    EXPECT_EQ(state.channels[1].value, channels[1].value);
    EXPECT_EQ(state.channels[1].step, channels[1].step);
}

INSTANTIATE_TEST_SUITE_P(Kinds, PackedAdpcmLayouts, ::testing::ValuesIn(kLayoutCases),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

// A state record the decoder never made is taken as the nearest one in range, never read as
// an index past a table.
TEST(PackedAdpcm, OutOfRangeStateIsBroughtIntoRange) {
    const std::vector<std::uint8_t> bytes{0x00, 0x3C, 0xF1, 0x77};
    for (const auto kind :
         {PackedAdpcmKind::Bits4, PackedAdpcmKind::Bits2_6, PackedAdpcmKind::Bits2}) {
        PackedAdpcmState wild;
        wild.referenceBytes = 2;
        wild.channels = {{{500, 9}, {-500, 1000}}};
        PackedAdpcmState tame;
        tame.referenceBytes = 2;
        tame.channels = {{{127, 3}, {-128, 3}}};
        std::vector<std::uint8_t> fromWild;
        std::vector<std::uint8_t> fromTame;
        decodePackedAdpcm8(kind, bytes, 2, wild, fromWild);
        decodePackedAdpcm8(kind, bytes, 2, tame, fromTame);
        EXPECT_EQ(fromWild, fromTame);
    }
}

}  // namespace
