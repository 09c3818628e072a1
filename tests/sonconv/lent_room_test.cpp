// Converted frames are made in the writer's own buffer: the VOC block being filled, cut where
// its room ends, and the WAVE writer's buffer, which goes out up to a page boundary and keeps
// the rest. A conversion whose samples come out exactly must then give the file that a copy
// of those samples gives, through the writer's plain `write`, at sizes around the block and
// the buffer and past several of them. A marker early on ends the first VOC block there, so
// that the pieces the reader hands over no longer divide the blocks after it.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "formats/bytes.h"
#include "tests/support/sonconv_runs.h"
#include "tools/containers.h"

namespace sonconv {
namespace {

using testing::Bytes;
using testing::TempDir;

constexpr std::size_t kMiB = 1024 * 1024;

struct Case {
    const char* name;
    const char* extension;
    // Channels of the 16-bit input, each holding the same samples; the output is mono.
    std::uint16_t channels;
    std::size_t frames;
};

// A cue point at frame 1001: a marker event there.
tools::ExtraChunk cueAt1001() {
    Bytes cue(4 + 24);
    formats::storeLe32(cue, 0, 1);
    formats::storeLe32(cue, 4, 1);
    formats::storeLe32(cue, 8, 1001);
    const std::array<std::uint8_t, 4> data{'d', 'a', 't', 'a'};
    std::copy(data.begin(), data.end(), cue.begin() + 12);
    formats::storeLe32(cue, 24, 1001);
    return {{'c', 'u', 'e', ' '}, cue};
}

// 8-bit samples of every value in an order without a period that a block or a buffer shares.
Bytes eightBitSamples(std::size_t count) {
    Bytes samples(count);
    std::uint32_t state = 12345;
    for (std::uint8_t& sample : samples) {
        state = state * 1103515245U + 12345U;
        sample = static_cast<std::uint8_t>(state >> 23);
    }
    return samples;
}

// The same samples, 16 bits wide in `channels` channels: each 8-bit value v as (v - 128) x 256,
// which 8 bits hold exactly, and a mix of equal channels gives them back.
Bytes widened(const Bytes& samples, std::uint16_t channels) {
    Bytes wide(samples.size() * channels * 2);
    std::size_t at = 0;
    for (const std::uint8_t sample : samples) {
        const auto value = static_cast<std::uint16_t>((sample - 128) * 256);
        for (std::uint16_t channel = 0; channel < channels; ++channel, at += 2) {
            formats::storeLe16(wide, at, value);
        }
    }
    return wide;
}

Bytes converted(const TempDir& dir, const std::string& input, const std::string& output,
                std::vector<std::string> options) {
    options.push_back(dir / input);
    options.push_back(dir / output);
    const testing::Outcome outcome = testing::runInProcess(options);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    return testing::readFile(dir / output);
}

class LentRoom : public ::testing::TestWithParam<Case> {};

TEST_P(LentRoom, ConvertedFramesGiveTheFileTheirCopyGives) {
    const Case& c = GetParam();
    TempDir dir;
    const Bytes samples = eightBitSamples(c.frames);
    tools::WaveFileLayout narrow;
    narrow.rate = 8000;
    narrow.chunksBeforeData.push_back(cueAt1001());
    tools::WaveFileLayout wide = narrow;
    wide.bitsPerSample = 16;
    wide.channels = c.channels;
    testing::writeFile(dir / "narrow.wav", tools::makeWave(narrow, samples));
    testing::writeFile(dir / "wide.wav", tools::makeWave(wide, widened(samples, c.channels)));
    const std::string out = std::string("out.") + c.extension;
    const Bytes copied = converted(dir, "narrow.wav", "copied" + out, {"-t", c.extension});
    const Bytes made =
        converted(dir, "wide.wav", "made" + out, {"-t", c.extension, "-b", "8", "-c", "1"});
    ASSERT_GT(copied.size(), c.frames);
    EXPECT_EQ(made.size(), copied.size());
    EXPECT_TRUE(made == copied);
}

const Case kCases[] = {
    // A VOC block holds 1 MiB; from three channels the converted slices do not divide it.
    {"VocBlockLessOne", "voc", 3, kMiB - 1},
    {"VocBlock", "voc", 3, kMiB},
    {"VocBlockAndOne", "voc", 3, kMiB + 1},
    {"VocBlocksAndAHalf", "voc", 3, 2 * kMiB + kMiB / 2 + 7},
    {"VocFromMono", "voc", 1, kMiB + 4097},
    // The WAVE writer's buffer holds 512 KiB after the 46-byte header.
    {"WaveBufferLessOne", "wav", 3, kMiB / 2 - 47},
    {"WaveBuffer", "wav", 3, kMiB / 2},
    {"WaveBuffersOdd", "wav", 3, 3 * kMiB / 2 + 4095},
    {"WaveFromStereo", "wav", 2, 2 * kMiB + 1},
};

INSTANTIATE_TEST_SUITE_P(Sizes, LentRoom, ::testing::ValuesIn(kCases),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

}  // namespace
}  // namespace sonconv
