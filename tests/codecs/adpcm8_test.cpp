#include "codecs/adpcm8.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "tests/codecs/adpcm8_model.h"
#include "tests/support/byte_lists.h"

namespace {

using namespace codecs;

struct Case {
    const char* name;
    PackedAdpcmKind kind;
    unsigned channels;
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint8_t> expected;  // worked out by hand from the rule
};

const Case kCases[] = {
    // 7 at steps 0..3: +7, +15, +30, +60 (the step stays at 3); then zeros at step 3 (+4) and
    // step 2 (+2).
    {"bits4_widening",
     PackedAdpcmKind::Bits4,
     1,
     {100, 0x77, 0x77, 0x00},
     {100, 107, 122, 152, 212, 216, 218}},
    // Clamped at 0: -7 from 3, then the zero magnitude at step 1 still moves by 1.
    {"bits4_clamp_low", PackedAdpcmKind::Bits4, 1, {3, 0xF8}, {3, 0, 0}},
    // 3, 3 and a short 2 at steps 0-2; then 3, 3 up to step 4 and a zero there (+5, step 3);
    // then 3 at step 3, -3 at step 4 (Δ 35) and a short -2 at step 4 (Δ 25).
    {"bits2_6_steps",
     PackedAdpcmKind::Bits2_6,
     1,
     {0, 0x6D, 0x6C, 0x7F},
     {0, 3, 10, 20, 34, 62, 67, 95, 60, 35}},
    // 1 at steps 0..3 (+1, +3, +6 clamped, +12 clamped), -1 at steps 4, 5, then zeros at
    // step 5 (+16) and 4 (+8).
    {"bits2_clamp_high",
     PackedAdpcmKind::Bits2,
     1,
     {250, 0x55, 0xF0},
     {250, 251, 254, 255, 255, 231, 183, 199, 207}},
    // The high nibble is the left channel's, the low one the right's.
    {"bits4_stereo",
     PackedAdpcmKind::Bits4,
     2,
     {100, 200, 0x1F, 0x08},
     {100, 200, 101, 193, 101, 192}},
    // Three codes a byte alternate left, right, left; the next byte right, left, right.
    {"bits2_6_stereo",
     PackedAdpcmKind::Bits2_6,
     2,
     {10, 20, 0x29, 0x60},
     {10, 20, 11, 22, 13, 25, 13, 26}},
    // Codes 1 and 3 of a byte are the left channel's, 2 and 4 the right one's.
    {"bits2_stereo", PackedAdpcmKind::Bits2, 2, {50, 60, 0x4C}, {50, 60, 51, 60, 48, 60}},
};

class PackedAdpcmVectors : public ::testing::TestWithParam<Case> {};

TEST_P(PackedAdpcmVectors, DecodeByTheRule) {
    PackedAdpcmState state;
    std::vector<std::uint8_t> out;
    decodePackedAdpcm8(GetParam().kind, GetParam().bytes, GetParam().channels, state, out);
    EXPECT_EQ(out, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Streams, PackedAdpcmVectors, ::testing::ValuesIn(kCases),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

struct RandomCase {
    const char* name;
    PackedAdpcmKind kind;
    unsigned channels;
};

const RandomCase kRandomCases[] = {
    {"bits4_mono", PackedAdpcmKind::Bits4, 1},     {"bits4_stereo", PackedAdpcmKind::Bits4, 2},
    {"bits2_6_mono", PackedAdpcmKind::Bits2_6, 1}, {"bits2_6_stereo", PackedAdpcmKind::Bits2_6, 2},
    {"bits2_mono", PackedAdpcmKind::Bits2, 1},     {"bits2_stereo", PackedAdpcmKind::Bits2, 2},
};

class PackedAdpcmRandom : public ::testing::TestWithParam<RandomCase> {};

// Random payloads, decoded whole and in random pieces (the state carries across them), give
// the model's samples; runs of equal bytes drive the value to both limits and the step to its
// ends, which random bytes alone seldom do.
TEST_P(PackedAdpcmRandom, DecodeAsTheModel) {
    const RandomCase& c = GetParam();
    std::mt19937 random(static_cast<unsigned>(c.kind) * 10 + c.channels);
    std::uniform_int_distribution<unsigned> byte(0, 255);
    for (int round = 0; round < 40; ++round) {
        std::vector<std::uint8_t> bytes(1 + random() % 600);
        for (std::size_t i = 0; i < bytes.size();) {
            const auto value = static_cast<std::uint8_t>(byte(random));
            for (std::size_t run = 1 + random() % 12; run > 0 && i < bytes.size(); --run) {
                bytes[i++] = value;
            }
        }
        const auto expected =
            adpcm8_model::decode(static_cast<adpcm8_model::Coding>(c.kind), bytes, c.channels);
        PackedAdpcmState state;
        std::vector<std::uint8_t> out;
        std::span<const std::uint8_t> rest(bytes);
        while (!rest.empty()) {
            const std::size_t take = std::min<std::size_t>(rest.size(), 1 + random() % 40);
            decodePackedAdpcm8(c.kind, rest.first(take), c.channels, state, out);
            rest = rest.subspan(take);
        }
        ASSERT_EQ(out, expected) << "round " << round;
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, PackedAdpcmRandom, ::testing::ValuesIn(kRandomCases),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

struct KindCase {
    const char* name;
    PackedAdpcmKind kind;
};

const KindCase kKinds[] = {{"bits4", PackedAdpcmKind::Bits4},
                           {"bits2_6", PackedAdpcmKind::Bits2_6},
                           {"bits2", PackedAdpcmKind::Bits2}};

class PackedAdpcmEveryState : public ::testing::TestWithParam<KindCase> {};

adpcm8_model::Coding codingOf(PackedAdpcmKind kind) {
    return static_cast<adpcm8_model::Coding>(kind);
}

// The code of the coding's full width that the model's code stands for.
unsigned fullCode(PackedAdpcmKind kind, adpcm8_model::Code code) {
    const unsigned signBit = 1U << (packedAdpcmRule(kind).codeBits - 1);
    return (code.negative ? signBit : 0U) | code.magnitude;
}

// One code from every state (value and step) gives the sample and the state the rule gives.
TEST_P(PackedAdpcmEveryState, OneCodeAsTheRule) {
    const PackedAdpcmKind kind = GetParam().kind;
    const adpcm8_model::Table& table = adpcm8_model::tableOf(codingOf(kind));
    for (unsigned step = 0; step < table.steps; ++step) {
        for (int value = 0; value < 256; ++value) {
            for (unsigned magnitude = 0; magnitude < table.magnitudes; ++magnitude) {
                for (const bool negative : {false, true}) {
                    adpcm8_model::Channel expected{value, step};
                    const std::uint8_t sample =
                        adpcm8_model::play(table, expected, {negative, magnitude});
                    PackedAdpcmChannel channel{value, step};
                    ASSERT_EQ(
                        decodePackedAdpcmCode(kind, channel, fullCode(kind, {negative, magnitude})),
                        sample)
                        << value << " " << step << " " << magnitude << " " << negative;
                    ASSERT_EQ(channel.value, expected.value);
                    ASSERT_EQ(channel.step, expected.step);
                }
            }
        }
    }
}

// A byte of a mono stream, decoded a whole byte at a time, from every state and for every
// byte: its samples and the state after it are those of its codes one by one.
TEST_P(PackedAdpcmEveryState, OneByteAsItsCodes) {
    const PackedAdpcmKind kind = GetParam().kind;
    const adpcm8_model::Table& table = adpcm8_model::tableOf(codingOf(kind));
    std::vector<std::uint8_t> out(packedAdpcmSamplesPerByte(kind));
    for (unsigned step = 0; step < table.steps; ++step) {
        for (int value = 0; value < 256; ++value) {
            for (unsigned byte = 0; byte < 256; ++byte) {
                adpcm8_model::Channel expected{value, step};
                std::vector<std::uint8_t> samples;
                for (const auto code :
                     adpcm8_model::codesOf(codingOf(kind), static_cast<std::uint8_t>(byte))) {
                    samples.push_back(adpcm8_model::play(table, expected, code));
                }
                PackedAdpcmState state;
                state.referenceBytes = 1;
                state.channels[0] = {value, step};
                const std::uint8_t one = static_cast<std::uint8_t>(byte);
                ASSERT_EQ(decodePackedAdpcm8Into(kind, std::span(&one, 1), 1, state, out),
                          samples.size());
                ASSERT_EQ(out, samples) << value << " " << step << " " << byte;
                ASSERT_EQ(state.channels[0].value, expected.value);
                ASSERT_EQ(state.channels[0].step, expected.step);
            }
        }
    }
}

// Whole groups of 16 bytes are decoded side by side in vectors. In mono, a group from every
// state and with every byte in every place (byte b + k in place k) gives the model's samples
// and state; in stereo, groups of random bytes from every state of the channel that comes
// first, either channel, the other one in a random state.
TEST_P(PackedAdpcmEveryState, GroupFromEveryState) {
    const PackedAdpcmKind kind = GetParam().kind;
    const unsigned steps = packedAdpcmRule(kind).steps;
    constexpr std::size_t kGroup = 16;
    std::mt19937 random(static_cast<unsigned>(kind));
    for (const unsigned channels : {1U, 2U}) {
        for (unsigned step = 0; step < steps; ++step) {
            for (int value = 0; value < 256; ++value) {
                for (unsigned round = 0; round < (channels == 1 ? 256U : 8U); ++round) {
                    std::vector<std::uint8_t> bytes(kGroup);
                    for (std::size_t k = 0; k < kGroup; ++k) {
                        bytes[k] = static_cast<std::uint8_t>(channels == 1 ? round + k : random());
                    }
                    const unsigned first = channels == 2 ? random() % 2 : 0;
                    adpcm8_model::Player player = adpcm8_model::playerFor(codingOf(kind), channels);
                    player.references = channels;
                    player.next = first;
                    player.state[first] = {value, step};
                    player.state[first ^ 1U] = {static_cast<int>(random() % 256),
                                                static_cast<unsigned>(random() % steps)};
                    PackedAdpcmState state;
                    state.referenceBytes = channels;
                    state.nextChannel = first;
                    for (unsigned c = 0; c < 2; ++c) {
                        state.channels[c] = {player.state[c].value, player.state[c].step};
                    }
                    std::vector<std::uint8_t> expected;
                    player.play(bytes, expected);
                    std::vector<std::uint8_t> out(expected.size());
                    ASSERT_EQ(decodePackedAdpcm8Into(kind, bytes, channels, state, out),
                              expected.size());
                    ASSERT_EQ(out, expected)
                        << channels << " " << value << " " << step << " " << round;
                    for (unsigned c = 0; c < channels; ++c) {
                        ASSERT_EQ(state.channels[c].value, player.state[c].value) << c;
                        ASSERT_EQ(state.channels[c].step, player.state[c].step) << c;
                    }
                    ASSERT_EQ(state.nextChannel, player.next);
                }
            }
        }
    }
}

// A long stream (random bytes and runs of one byte, which hold the value at its limits and
// the step at its ends), in pieces of every size up to 300 bytes and in a few large ones.
TEST_P(PackedAdpcmEveryState, LongStreamAsTheRule) {
    const PackedAdpcmKind kind = GetParam().kind;
    for (const unsigned channels : {1U, 2U}) {
        const std::vector<std::uint8_t> bytes =
            support::bytesWithRuns(400000, static_cast<unsigned>(kind) * 7 + channels, 300);
        const auto expected = adpcm8_model::decode(codingOf(kind), bytes, channels);
        PackedAdpcmState state;
        std::vector<std::uint8_t> out;
        std::span<const std::uint8_t> rest(bytes);
        for (std::size_t take = 0; !rest.empty(); take = (take + 1) % 301) {
            const std::size_t size = std::min(rest.size(), take < 300 ? take : 65537);
            decodePackedAdpcm8(kind, rest.first(size), channels, state, out);
            rest = rest.subspan(size);
        }
        ASSERT_EQ(out, expected) << channels;
    }
}

// Where `out` holds fewer samples than the bytes give, the whole bytes that fit are decoded
// and the count tells how many samples that made; the bytes are enough for two whole groups
// of 16, which are decoded another way, and a few more.
TEST_P(PackedAdpcmEveryState, ShortOutputTakesTheBytesItHolds) {
    const PackedAdpcmKind kind = GetParam().kind;
    std::vector<std::uint8_t> bytes{100, 0x37, 0x91, 0xC4, 0x5E};
    for (unsigned i = 0; bytes.size() < 40; ++i) {
        bytes.push_back(static_cast<std::uint8_t>(i * 73 + 5));
    }
    const auto expected = adpcm8_model::decode(codingOf(kind), bytes, 1);
    const std::size_t perByte = packedAdpcmSamplesPerByte(kind);
    for (std::size_t room = 0; room <= expected.size() + 1; ++room) {
        PackedAdpcmState state;
        std::vector<std::uint8_t> out(room, 0xAA);
        const std::size_t written = decodePackedAdpcm8Into(kind, bytes, 1, state, out);
        const std::size_t bytesTaken = std::min(bytes.size(), room / perByte);
        const std::size_t wanted = bytesTaken == 0 ? 0 : 1 + (bytesTaken - 1) * perByte;
        ASSERT_EQ(written, wanted) << room;
        EXPECT_TRUE(
            std::equal(out.begin(), out.begin() + static_cast<long>(written), expected.begin()))
            << room;
        EXPECT_TRUE(std::all_of(out.begin() + static_cast<long>(written), out.end(),
                                [](std::uint8_t b) { return b == 0xAA; }))
            << room;
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, PackedAdpcmEveryState, ::testing::ValuesIn(kKinds),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

TEST(PackedAdpcm, KindsByPackMethodOrCodec) {
    EXPECT_FALSE(packedAdpcmKindFor(0).has_value());
    EXPECT_EQ(packedAdpcmKindFor(1), PackedAdpcmKind::Bits4);
    EXPECT_EQ(packedAdpcmKindFor(2), PackedAdpcmKind::Bits2_6);
    EXPECT_EQ(packedAdpcmKindFor(3), PackedAdpcmKind::Bits2);
    EXPECT_FALSE(packedAdpcmKindFor(4).has_value());
    EXPECT_FALSE(packedAdpcmKindFor(0x0200).has_value());
}

// A state no decoder made (a value past 255, a step past the last) decodes as the nearest one
// in range, for each coding, rather than reading past a table.
TEST(PackedAdpcm, OutOfRangeStateIsBroughtIntoRange) {
    const std::vector<std::uint8_t> bytes{0x77, 0x13, 0xF0, 0x5A};
    for (const PackedAdpcmKind kind :
         {PackedAdpcmKind::Bits4, PackedAdpcmKind::Bits2_6, PackedAdpcmKind::Bits2}) {
        PackedAdpcmState wild;
        wild.referenceBytes = 2;
        wild.channels[0] = {1000, 99};
        wild.channels[1] = {-1000, 7};
        PackedAdpcmState tame = wild;
        tame.channels[0] = {255, packedAdpcmRule(kind).steps - 1};
        tame.channels[1] = {0, packedAdpcmRule(kind).steps - 1};
        std::vector<std::uint8_t> fromWild;
        std::vector<std::uint8_t> fromTame;
        decodePackedAdpcm8(kind, bytes, 2, wild, fromWild);
        decodePackedAdpcm8(kind, bytes, 2, tame, fromTame);
        EXPECT_EQ(fromWild, fromTame);
    }
}

}  // namespace
