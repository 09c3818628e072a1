#include "sonconv/convert/rate/rate_stage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "codecs/g711.h"
#include "formats/bytes.h"
#include "tests/support/byte_lists.h"

namespace sonconv {
namespace {

// A validBits of 0 stands for the full width of the coding, bytesPerSample(coding) * 8.
StreamFormat format(std::uint32_t rate, std::uint16_t channels, SampleCoding coding,
                    std::uint16_t validBits = 0) {
    StreamFormat f;
    f.rate = rate;
    f.channels = channels;
    f.coding = coding;
    f.validBits =
        validBits != 0 ? validBits : static_cast<std::uint16_t>(bytesPerSample(coding) * 8);
    return f;
}

// Runs sounds through one stage to the end; the bytes that came out.
struct Collected {
    std::vector<std::uint8_t> bytes;
    // The function captures this, so the Collected must outlive it and stay where it is. The bytes
    // are copied because a span does not own what it views.
    ByteSink sink() {
        return [this](std::span<const std::uint8_t> b) {
            bytes.insert(bytes.end(), b.begin(), b.end());
            return true;
        };
    }
    std::vector<std::int16_t> samples16() const {
        std::vector<std::int16_t> out;
        // The bound i + 1 keeps an odd last byte from being read as half a sample.
        for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
            out.push_back(static_cast<std::int16_t>(formats::loadLe16(bytes, i)));
        }
        return out;
    }
};

using support::le16;

struct CodingCase {
    const char* name;
    StreamFormat input;
    std::vector<std::uint8_t> bytes;
    std::vector<std::int16_t> expected;  // 16-bit mono output at the same rate
};

std::vector<std::uint8_t> floats32(std::initializer_list<float> values) {
    std::vector<std::uint8_t> out(4 * values.size());
    std::size_t i = 0;
    for (float v : values) {
        std::uint32_t raw = 0;
        // Copies the bit pattern, so a NaN arrives as one; converting the value to an integer
        // would lose it.
        std::memcpy(&raw, &v, sizeof raw);
        formats::storeLe32(out, 4 * i++, raw);
    }
    return out;
}

// Every coding is decoded to its value (the low bits that valid bits leave out dropped, float
// beyond full scale clipped and NaN as 0) and, at the same rate, comes out rounded to nearest.
TEST(RateStage, DecodesEveryCoding) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // An unsigned 8-bit v becomes (v - 128) * 256, so 255 gives 32512. With 4 valid bits 0x9F is
    // cut to 0x90, giving 16 * 256 = 0x1000. In the 24-bit row 0x123480 lies exactly between two
    // 16-bit values and goes to the even one, 0x1234. Float 0.5 gives 0.5 * 32768 = 16384.
    const CodingCase cases[] = {
        {"8-bit",
         format(8000, 1, SampleCoding::Unsigned8),
         {0, 128, 255, 129},
         {-32768, 0, 32512, 256}},
        {"8 of 8-bit valid 4", format(8000, 1, SampleCoding::Unsigned8, 4), {0x9F}, {0x1000}},
        {"16-bit",
         format(8000, 1, SampleCoding::Signed16),
         le16({-32768, -1, 0, 12345, 32767}),
         {-32768, -1, 0, 12345, 32767}},
        {"16-bit, 12 valid", format(8000, 1, SampleCoding::Signed16, 12), le16({0x123F}), {0x1230}},
        {"24-bit",
         format(8000, 1, SampleCoding::Signed24),
         {0x56, 0x34, 0x12, 0x80, 0x34, 0x12, 0x00, 0x00, 0x80, 0xFF, 0xFF, 0xFF},
         {0x1234, 0x1234, -32768, 0}},
        {"32-bit",
         format(8000, 1, SampleCoding::Signed32),
         {0x00, 0x00, 0x34, 0x12, 0x00, 0x00, 0x00, 0x80},
         {0x1234, -32768}},
        {"float",
         format(8000, 1, SampleCoding::Float32),
         floats32({0.5f, -0.25f, 2.0f, -3.0f, nan}),
         {16384, -8192, 32767, -32768, 0}},
        {"A-law", format(8000, 1, SampleCoding::Alaw), {0xD5, 0x55}, {8, -8}},
        {"mu-law", format(8000, 1, SampleCoding::Mulaw), {0xFF, 0x80}, {0, 32124}},
    };
    for (const CodingCase& c : cases) {
        // A new stage for each coding, so nothing carries over from the row before.
        RateStage stage(format(8000, 1, SampleCoding::Signed16), false);
        Collected out;
        ASSERT_TRUE(stage.sound(c.input, c.bytes, out.sink())) << c.name;
        stage.end(out.sink());
        EXPECT_EQ(out.samples16(), c.expected) << c.name;
    }
}

// Both vectors are interleaved, with in values to a frame in frames and out values in expected.
struct ChannelCase {
    std::uint16_t in;
    std::uint16_t out;
    std::vector<int> frames;
    std::vector<std::int16_t> expected;
};

// Mono output is the mean of every channel; stereo from mono doubles it; stereo from more
// keeps the first two.
TEST(RateStage, MapsChannels) {
    // The mean of 100 and 300 is 200; that of -5 and -6 is -5.5, which rounds to -6. Three
    // channels to two turn 1, 2, 3 into 1, 2: the third is dropped, not mixed in.
    const ChannelCase cases[] = {
        {2, 1, {100, 300, -5, -6}, {200, -6}},
        {1, 2, {7, -9}, {7, 7, -9, -9}},
        {3, 2, {1, 2, 3, 4, 5, 6}, {1, 2, 4, 5}},
        {3, 1, {3, 6, 9}, {6}},
    };
    for (const ChannelCase& c : cases) {
        RateStage stage(format(8000, c.out, SampleCoding::Signed16), false);
        Collected out;
        // Filled value by value, since le16() takes a braced list and not a vector.
        std::vector<std::uint8_t> bytes(2 * c.frames.size());
        for (std::size_t i = 0; i < c.frames.size(); ++i) {
            formats::storeLe16(bytes, 2 * i, static_cast<std::uint16_t>(c.frames[i]));
        }
        ASSERT_TRUE(stage.sound(format(8000, c.in, SampleCoding::Signed16), bytes, out.sink()));
        stage.end(out.sink());
        EXPECT_EQ(out.samples16(), c.expected) << c.in << " to " << c.out << " channels";
    }
}

// The phase follows from the time since the start of the whole sequence, so sounds made at
// different rates continue one sine.
std::vector<std::uint8_t> tone16(std::uint32_t rate, std::size_t frames, double startSeconds) {
    std::vector<std::uint8_t> out(2 * frames);
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = startSeconds + static_cast<double>(i) / rate;
        formats::storeLe16(out, 2 * i,
                           static_cast<std::uint16_t>(static_cast<std::int16_t>(
                               std::lround(16000 * std::sin(2 * std::numbers::pi * 200 * t)))));
    }
    return out;
}

// Sounds at three rates, one after the other, come out at the output's rate, as long as they
// are there, meeting without a step larger than the tone's own; what is still in the converter
// is counted as pending until it comes out.
TEST(RateStage, SoundsAtSeveralRatesMeetWithoutAStep) {
    RateStage stage(format(22050, 1, SampleCoding::Signed16), false);
    Collected out;
    double start = 0;
    std::size_t expected = 0;
    for (const auto& [rate, frames] : std::vector<std::pair<std::uint32_t, std::size_t>>{
             {11025, 3000}, {44100, 9000}, {8000, 2000}}) {
        ASSERT_TRUE(stage.sound(format(rate, 1, SampleCoding::Signed16),
                                tone16(rate, frames, start), out.sink()));
        // Advances by the exact length of the input, not the rounded output length, or the tone
        // itself would jump at the seam.
        start += static_cast<double>(frames) / rate;
        // Rounds each sound to the nearest frame: 3000 at 11025 Hz give 6000, 9000 at 44100 Hz
        // give 4500, and 2000 at 8000 Hz give 5512.5, taken as 5513.
        expected += (frames * 22050 + rate / 2) / rate;
        // Holds after each sound, not only at the end, so a change of rate may neither lose nor
        // add a frame.
        EXPECT_EQ(out.bytes.size() / 2 + stage.pendingFrames(), expected) << rate;
    }
    stage.end(out.sink());
    EXPECT_EQ(stage.pendingFrames(), 0u);
    const std::vector<std::int16_t> samples = out.samples16();
    ASSERT_EQ(samples.size(), expected);
    // The sine's greatest slope for one output frame, about 912; with the margin below, a step may
    // reach about 1095, while a break in phase could approach 32000.
    const double steepest = 16000 * 2 * std::numbers::pi * 200 / 22050;
    for (std::size_t i = 1; i < samples.size(); ++i) {
        ASSERT_LE(std::abs(samples[i] - samples[i - 1]), steepest * 1.2 + 1) << "frame " << i;
    }
}

TEST(RateStage, RefusesARateItCannotConvert) {
    RateStage stage(format(22050, 1, SampleCoding::Signed16), false);
    Collected out;
    EXPECT_FALSE(stage.sound(format(999, 1, SampleCoding::Signed16), le16({1, 2}), out.sink()));
    EXPECT_EQ(stage.fault().kind, RateFaultKind::RateOutOfRange);
    EXPECT_EQ(stage.fault().rate, 999u);
    EXPECT_TRUE(out.bytes.empty());
}

TEST(RateStage, DitherWhereTheWidthShrinks) {
    const StreamFormat to8 = format(8000, 1, SampleCoding::Unsigned8);
    const StreamFormat to16 = format(8000, 1, SampleCoding::Signed16);
    // What counts is the input's valid width, not its container: 24-bit samples with 16 valid bits
    // need no dither for 16-bit output. A-law counts as wider than 8-bit PCM although it is stored
    // in one byte, and A-law output gets no dither.
    EXPECT_TRUE(ditherApplies(format(8000, 1, SampleCoding::Signed16), to8));
    EXPECT_TRUE(ditherApplies(format(8000, 1, SampleCoding::Signed24), to16));
    EXPECT_TRUE(ditherApplies(format(8000, 1, SampleCoding::Float32), to16));
    EXPECT_TRUE(ditherApplies(format(8000, 1, SampleCoding::Alaw), to8));
    EXPECT_FALSE(ditherApplies(format(8000, 1, SampleCoding::Signed16), to16));
    EXPECT_FALSE(ditherApplies(format(8000, 1, SampleCoding::Unsigned8), to16));
    EXPECT_FALSE(ditherApplies(format(8000, 1, SampleCoding::Signed24, 16), to16));
    EXPECT_FALSE(ditherApplies(format(8000, 1, SampleCoding::Signed16),
                               format(8000, 1, SampleCoding::Alaw)));

    // A 16-bit level between two 8-bit steps: the dithered 8-bit samples average to it.
    std::vector<std::uint8_t> bytes(2 * 20000);
    for (std::size_t i = 0; i < 20000; ++i) {
        // One 8-bit step is 256 in 16 bits, so 64 is 0.25 of a step. Plain rounding would turn
        // every sample into 128 and the mean into 0.
        formats::storeLe16(bytes, 2 * i, 64);  // a quarter of an 8-bit step
    }
    RateStage stage(to8, true);
    Collected out;
    ASSERT_TRUE(stage.sound(format(8000, 1, SampleCoding::Signed16), bytes, out.sink()));
    stage.end(out.sink());
    double sum = 0;
    for (std::uint8_t v : out.bytes) {
        // 128 is the zero level of unsigned 8-bit samples.
        sum += v - 128;
    }
    ASSERT_EQ(out.bytes.size(), 20000u);
    // Single samples vary with the dither, so only the mean over all 20000 is checked, with a
    // small tolerance.
    EXPECT_NEAR(sum / 20000, 0.25, 0.02);
}

// A sound for an 8-bit output at its own rate: its coding, channels, valid bits and frames.
struct Sound {
    SampleCoding coding;
    std::uint16_t channels;
    std::uint16_t validBits;
    std::size_t frames;
};

// Random bytes of `sound`, and the floats the stage decodes them to (the valid bits alone,
// A-law and mu-law by their 16-bit values, full scale 1).
struct SoundData {
    std::vector<std::uint8_t> bytes;
    std::vector<float> floats;
};

SoundData soundData(const Sound& sound, std::mt19937& random) {
    const std::size_t width = bytesPerSample(sound.coding);
    const std::size_t count = sound.frames * sound.channels;
    SoundData data{std::vector<std::uint8_t>(width * count), std::vector<float>(count)};
    std::uniform_int_distribution<int> byte(0, 255);
    for (std::uint8_t& b : data.bytes) {
        b = static_cast<std::uint8_t>(byte(random));
    }
    const int bits = static_cast<int>(8 * width);
    const auto mask = static_cast<std::uint16_t>(0xFFFF << (bits - sound.validBits));
    for (std::size_t i = 0; i < count; ++i) {
        float value = 0;
        switch (sound.coding) {
            case SampleCoding::Unsigned8:
                value = static_cast<float>((data.bytes[i] & mask) - 128) / 128.0f;
                break;
            case SampleCoding::Alaw:
                value = static_cast<float>(codecs::decodeAlaw(data.bytes[i])) / 32768.0f;
                break;
            case SampleCoding::Mulaw:
                value = static_cast<float>(codecs::decodeMulaw(data.bytes[i])) / 32768.0f;
                break;
            default:
                value = static_cast<float>(static_cast<std::int16_t>(
                            formats::loadLe16(data.bytes, 2 * i) & mask)) /
                        32768.0f;
                break;
        }
        data.floats[i] = value;
    }
    return data;
}

struct WholeCase {
    const char* name;
    std::uint16_t channels;
    std::vector<Sound> sounds;
};

void PrintTo(const WholeCase& c, std::ostream* out) {
    *out << c.name;
}

class WholeSamples : public ::testing::TestWithParam<WholeCase> {};

// Sounds at the output's rate and channels whose samples are whole numbers of at most 16 bits
// are quantised to 8 bits from those numbers: the bytes are the ones quantising their floats
// gives, dithered where the width shrinks with one generator running on through the sounds,
// at sizes about the short signal held back and about the pieces the stage works in, after a
// short signal held back and before one.
TEST_P(WholeSamples, GiveTheBytesOfTheirFloats) {
    const WholeCase& c = GetParam();
    const StreamFormat output = format(8000, c.channels, SampleCoding::Unsigned8);
    RateStage stage(output, true);
    Collected out;
    std::vector<std::uint8_t> expected;
    TpdfDither dither;
    std::mt19937 random(5);
    std::size_t frames = 0;
    for (const Sound& sound : c.sounds) {
        const StreamFormat input = format(8000, sound.channels, sound.coding, sound.validBits);
        const SoundData data = soundData(sound, random);
        ASSERT_TRUE(stage.sound(input, data.bytes, out.sink())) << c.name;
        frames += sound.frames;
        EXPECT_EQ(out.bytes.size() / c.channels + stage.pendingFrames(), frames) << c.name;
        std::vector<float> floats = data.floats;
        if (sound.channels == 2 && c.channels == 1) {
            // The mean of the two, exact for whole numbers of 16 bits.
            floats.clear();
            for (std::size_t i = 0; i < data.floats.size(); i += 2) {
                floats.push_back((data.floats[i] + data.floats[i + 1]) / 2);
            }
        }
        std::vector<std::uint8_t> quantised(floats.size());
        quantise8(floats, quantised, ditherApplies(input, output) ? &dither : nullptr);
        expected.insert(expected.end(), quantised.begin(), quantised.end());
    }
    stage.end(out.sink());
    ASSERT_EQ(out.bytes.size(), expected.size()) << c.name;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        ASSERT_EQ(out.bytes[i], expected[i]) << c.name << ": sample " << i;
    }
}

constexpr auto k16 = SampleCoding::Signed16;

INSTANTIATE_TEST_SUITE_P(
    RateStage, WholeSamples,
    ::testing::Values(
        WholeCase{"ShortestHeldBack", 1, {{k16, 1, 16, 32}}},
        WholeCase{"LongestHeldBack", 1, {{k16, 1, 16, 33}}},
        WholeCase{"AboutAPiece", 1, {{k16, 1, 16, 4095}, {k16, 1, 16, 4096}, {k16, 1, 16, 4097}}},
        WholeCase{"StereoPastTwoPieces", 2, {{k16, 2, 16, 8193}}},
        WholeCase{"ShortBeforeAndAfter", 2, {{k16, 2, 16, 5}, {k16, 2, 16, 700}, {k16, 2, 16, 3}}},
        WholeCase{"EveryCoding",
                  1,
                  {{k16, 1, 12, 300},
                   {SampleCoding::Alaw, 1, 8, 301},
                   {SampleCoding::Unsigned8, 1, 8, 302},
                   {SampleCoding::Mulaw, 1, 8, 303},
                   {SampleCoding::Unsigned8, 1, 5, 40}}},
        WholeCase{
            "MixedToMonoBetween", 1, {{k16, 1, 16, 100}, {k16, 2, 16, 50}, {k16, 1, 16, 100}}}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

}  // namespace
}  // namespace sonconv

namespace sonconv {
namespace {

// Sounds shorter than the filter: as many frames as the rates say, a level stays level, and
// the end leads linearly into what follows.
struct ShortCase {
    const char* name;
    std::uint32_t inputRate;
    std::uint32_t outputRate;
    std::size_t frames;
};

void PrintTo(const ShortCase& c, std::ostream* out) {
    *out << c.name;
}

class ShortSounds : public ::testing::TestWithParam<ShortCase> {};

TEST_P(ShortSounds, FramesAsTheRatesSayAndALevelKept) {
    const ShortCase& c = GetParam();
    RateStage stage(format(c.outputRate, 1, SampleCoding::Signed16), false);
    Collected collected;
    std::vector<std::uint8_t> bytes(2 * c.frames);
    for (std::size_t i = 0; i < c.frames; ++i) {
        formats::storeLe16(bytes, 2 * i, 12000);
    }
    ASSERT_TRUE(
        stage.sound(format(c.inputRate, 1, SampleCoding::Signed16), bytes, collected.sink()));
    const std::uint64_t expected =
        (std::uint64_t{c.frames} * c.outputRate + c.inputRate / 2) / c.inputRate;
    EXPECT_EQ(collected.samples16().size() + stage.pendingFrames(), expected);
    stage.end(collected.sink());
    const auto samples = collected.samples16();
    ASSERT_EQ(samples.size(), expected);
    for (const std::int16_t s : samples) {
        EXPECT_EQ(s, 12000);
    }
}

INSTANTIATE_TEST_SUITE_P(
    RateStage, ShortSounds,
    ::testing::Values(ShortCase{"OneFrameUp", 4000, 44100, 1},
                      ShortCase{"OneFrameFarUp", 1000, 1'000'000, 1},
                      ShortCase{"OneFrameDownToNothing", 1'000'000, 1000, 1},
                      ShortCase{"ThirtyTwoFramesDown", 44100, 8000, 32},
                      ShortCase{"ThirtyThreeFramesThroughTheFilter", 44100, 8000, 33},
                      ShortCase{"ThousandFramesThroughTheFilter", 11025, 48000, 1000}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

// A short sound that ends into another one ramps to the other's first frame, with no step.
TEST(ShortSounds, EndLeadsIntoTheNextSound) {
    RateStage stage(format(8000, 1, SampleCoding::Signed16), false);
    Collected collected;
    ASSERT_TRUE(
        stage.sound(format(1000, 1, SampleCoding::Signed16), le16({0, 8000}), collected.sink()));
    const auto next = le16({16000});
    const StreamFormat nextFormat = format(8000, 1, SampleCoding::Signed16);
    stage.end(collected.sink(), &nextFormat, next);
    const auto samples = collected.samples16();
    ASSERT_EQ(samples.size(), 16u);
    for (std::size_t k = 0; k < samples.size(); ++k) {
        EXPECT_NEAR(samples[k], 1000.0 * static_cast<double>(k), 1.0) << k;
    }
}

}  // namespace
}  // namespace sonconv
