// The WAVE output codings beside 8-bit and 16-bit PCM: 24-bit and 32-bit PCM, 32-bit float,
// A-law and mu-law, each with its format tag and sizes, from inputs of several widths, at the
// input's rate and through the rate stage.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "formats/bytes.h"
#include "sonconv/io/byte_source.h"
#include "sonconv/read/wave_reader.h"
#include "tests/sonconv/sample_bytes.h"
#include "tests/sonconv/test_input.h"
#include "tests/support/sonconv_runs.h"
#include "tools/fixtures.h"

namespace sonconv {
namespace {

using testing::Bytes;
using testing::floats;
using testing::le;
using testing::TempDir;

struct Written {
    int status = -1;
    std::string err;
    WaveFormatInfo format;
    Bytes data;
};

// Takes the options by value because it adds to them: the output type goes in front and the two
// paths at the end, input before output.
Written convert(const tools::WaveFileLayout& layout, const Bytes& samples,
                std::vector<std::string> options) {
    TempDir dir;
    testing::writeFile(dir / "in.wav", tools::makeWave(layout, samples));
    options.insert(options.begin(), {"-t", "wav"});
    options.push_back(dir / "in.wav");
    options.push_back(dir / "out.wav");
    const testing::Outcome outcome = testing::runInProcess(options);
    Written written{outcome.status, outcome.err, {}, {}};
    const Bytes file = testing::readFile(dir / "out.wav");
    ByteSource source = ByteSource::fromMemory(file);
    testing::WarningList warnings;
    const WaveLayout wave = readWaveLayout(source, warnings);
    // The output's own header has to be read back without a warning, whatever the case is about.
    EXPECT_TRUE(warnings.all.empty());
    written.format = wave.format;
    written.data.resize(static_cast<std::size_t>(wave.dataBytes));
    // Shrinks the buffer to the bytes really read, so a header that promises more data than was
    // written fails the comparison.
    written.data.resize(source.read(written.data));
    return written;
}

// Leaves the channels at the layout's default. The expected block size of bits / 8 holds only for
// one channel.
tools::WaveFileLayout input(std::uint16_t tag, std::uint16_t bits) {
    tools::WaveFileLayout layout;
    layout.formatTag = tag;
    layout.bitsPerSample = bits;
    layout.rate = 8000;
    return layout;
}

struct Case {
    const char* name;
    tools::WaveFileLayout layout;
    Bytes samples;
    std::vector<std::string> options;
    std::uint16_t tag;
    std::uint16_t bits;
    Bytes data;
};

// Widening multiplies by 256 for each added byte, and 8-bit samples are unsigned around 128: 129
// becomes 65536 in 24 bits, and 0 becomes -128 * 65536. Narrowing goes back the same way, 256 /
// 256 + 128 = 129. Floats are scaled by the input's full scale, 16384 / 32768 = 0.5, and float
// input above 1.0 is kept without clipping.
const Case kCases[] = {
    {"SixteenTo24",
     input(1, 16),
     le({0, 1, -1, 32767, -32768}, 2),
     {"-b", "24"},
     1,
     24,
     le({0, 256, -256, 32767 * 256, -32768 * 256}, 3)},
    {"EightTo24",
     input(1, 8),
     Bytes{128, 129, 0, 255},
     {"-b", "24"},
     1,
     24,
     le({0, 65536, -128 * 65536, 127 * 65536}, 3)},
    {"SixteenTo32",
     input(1, 16),
     le({1, -32768}, 2),
     {"-b", "32"},
     1,
     32,
     le({65536, -32768LL * 65536}, 4)},
    {"TwentyFourTo32",
     input(1, 24),
     le({0x123456, -2}, 3),
     {"-b", "32"},
     1,
     32,
     le({0x12345600, -512}, 4)},
    {"ThirtyTwoKept",
     input(1, 32),
     le({0x12345678, -7}, 4),
     {"-b", "32"},
     1,
     32,
     le({0x12345678, -7}, 4)},
    {"SixteenToFloat",
     input(1, 16),
     le({0, 16384, -32768, 1}, 2),
     {"-e", "floating-point"},
     3,
     32,
     floats({0.0f, 0.5f, -1.0f, 1.0f / 32768})},
    {"EightToFloat",
     input(1, 8),
     Bytes{192, 0},
     {"-e", "floating-point", "-b", "32"},
     3,
     32,
     floats({0.5f, -1.0f})},
    {"FloatKeptBeyondFullScale",
     input(3, 32),
     floats({1.5f, -0.25f}),
     {"-e", "floating-point"},
     3,
     32,
     floats({1.5f, -0.25f})},
    {"SixteenToAlaw",
     input(1, 16),
     le({0, 32767, -32768}, 2),
     {"-e", "a-law"},
     6,
     8,
     Bytes{0xD5, 0xAA, 0x2A}},
    {"SixteenToMulaw",
     input(1, 16),
     le({0, 32767, -32768}, 2),
     {"-e", "u-law"},
     7,
     8,
     Bytes{0xFF, 0x80, 0x00}},
    {"MulawKeptAsMulaw", input(7, 8), Bytes{0x12, 0x80}, {"-e", "mu-law"}, 7, 8, Bytes{0x12, 0x80}},
    {"SignedIntegerWidensEightBits",
     input(1, 8),
     Bytes{129},
     {"-e", "signed-integer"},
     1,
     16,
     le({256}, 2)},
    {"UnsignedIntegerNarrows",
     input(1, 16),
     le({256, -32768}, 2),
     {"-e", "unsigned-integer"},
     1,
     8,
     Bytes{129, 0}},
};

class WaveOutputCodings : public ::testing::TestWithParam<Case> {};

TEST_P(WaveOutputCodings, TagSizesAndSamples) {
    const Case& c = GetParam();
    const Written written = convert(c.layout, c.samples, c.options);
    ASSERT_EQ(written.status, 0) << written.err;
    EXPECT_EQ(written.format.fields.formatTag, c.tag);
    EXPECT_EQ(written.format.fields.bitsPerSample, c.bits);
    EXPECT_EQ(written.format.fields.blockAlign, c.bits / 8);
    EXPECT_EQ(written.format.fields.avgBytesPerSec, 8000u * c.bits / 8);
    // The 16 common bytes and a 2-byte size of the extension, expected for PCM as for the other
    // codings.
    EXPECT_EQ(written.format.chunkSize, 18u);
    EXPECT_EQ(written.data, c.data);
}

INSTANTIATE_TEST_SUITE_P(Codings, WaveOutputCodings, ::testing::ValuesIn(kCases),
                         [](const auto& p) { return std::string(p.param.name); });

// A level signal stays level through the rate stage into the wide codings.
TEST(WaveOutputCodings, RateStageGivesWideCodings) {
    const Bytes level = [] {
        Bytes out;
        for (int i = 0; i < 4000; ++i) {
            const Bytes sample = le({8192}, 2);
            out.insert(out.end(), sample.begin(), sample.end());
        }
        return out;
    }();
    struct Wide {
        std::vector<std::string> options;
        std::size_t width;
        double expected;
    };
    for (const Wide& wide : {Wide{{"-r", "16k", "-b", "24"}, 3, 8192.0 * 256},
                             Wide{{"-r", "16k", "-b", "32"}, 4, 8192.0 * 65536},
                             Wide{{"-r", "16k", "-e", "floating-point"}, 4, 0.25}}) {
        const Written written = convert(input(1, 16), level, wide.options);
        ASSERT_EQ(written.status, 0) << written.err;
        EXPECT_EQ(written.format.fields.samplesPerSec, 16000u);
        // 4000 frames at 8000 Hz become exactly 8000 at 16000 Hz. Stopping here on a wrong size
        // keeps the reads at the middle inside the data.
        ASSERT_EQ(written.data.size(), 8000 * wide.width);
        // Frame 4000 of 8000, far from both ends, where a rate filter would also take in what lies
        // beyond the signal.
        const std::size_t middle = 4000 * wide.width;
        double value = 0;
        // Float and 32-bit PCM are both 4 bytes wide, so the format tag has to decide between
        // them.
        if (written.format.fields.formatTag == 3) {
            float f = 0;
            const std::uint32_t raw = formats::loadLe32(written.data, middle);
            std::memcpy(&f, &raw, sizeof f);
            value = f;
        } else if (wide.width == 3) {
            // Moves the sign bit of the 24-bit value up to bit 31, so that the shift back fills
            // the top byte with the sign.
            value = static_cast<std::int32_t>(formats::loadLe24(written.data, middle) << 8) >> 8;
        } else {
            value = static_cast<std::int32_t>(formats::loadLe32(written.data, middle));
        }
        // The tolerance is relative because the scales differ so much: about 210 for 24 bits,
        // 53687 for 32 bits and 0.000025 for float. The fourth option is the width or the encoding
        // and tells the runs apart.
        EXPECT_NEAR(value, wide.expected, std::abs(wide.expected) * 1e-4) << wide.options[3];
    }
}

}  // namespace
}  // namespace sonconv
