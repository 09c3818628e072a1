// WAVE files into VOC files, run in-process: the layouts and blocks written, every coding
// read, and the sample arithmetic of 24-bit, 32-bit and float input.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "codecs/g711.h"
#include "formats/bytes.h"
#include "formats/voc.h"
#include "formats/wave_extensible.h"
#include "sonconv/read/voc_reader.h"
#include "tests/sonconv/sample_bytes.h"
#include "tests/sonconv/test_input.h"
#include "tests/support/sonconv_runs.h"
#include "tools/fixtures.h"

namespace sonconv {
namespace {

using testing::Bytes;
using testing::doubles;
using testing::floats;
using testing::le;
using testing::TempDir;

// What one conversion left behind. `status` starts at -1, which no test here expects, and `blocks`
// takes in the Terminator too, so a plain file of the new layout counts two blocks.
struct VocResult {
    int status = -1;
    std::string err;
    // Empty after a refused conversion, which the tests of refusals check.
    Bytes file;
    std::vector<VocBlockRecord> blocks;
    Bytes samples;  // the payload of every sound block, in order
};

// Builds a WAVE file, converts it in a temporary directory and scans the VOC file that comes out.
// `args` holds the switches alone and is taken by value, because the input and output names are
// appended to it here. Refused conversions come through here as well, so a caller has to look at
// `status` before it relies on the blocks.
VocResult toVoc(const tools::WaveFileLayout& layout, const Bytes& data,
                std::vector<std::string> args) {
    TempDir dir;
    testing::writeFile(dir / "in.wav", tools::makeWave(layout, data));
    args.push_back(dir / "in.wav");
    args.push_back(dir / "out.voc");
    const testing::Outcome outcome = testing::runInProcess(args);
    VocResult result;
    result.status = outcome.status;
    result.err = outcome.err;
    result.file = testing::readFile(dir / "out.voc");
    // The program's own reader scans the output, so block types, rates and payload sizes are what
    // that reader makes of the bytes. The header comparisons further down look at `file` directly
    // instead.
    ByteSource source = ByteSource::fromMemory(result.file);
    testing::WarningList warnings;
    VocReader scanner(source, warnings);
    while (auto block = scanner.next()) {
        if (block->soundUsable) {
            // One call may return less than the whole payload, so pieces are appended until an
            // empty one marks the end of the block.
            while (true) {
                const auto piece = scanner.readPayload(1 << 20);
                if (piece.empty()) {
                    break;
                }
                result.samples.insert(result.samples.end(), piece.begin(), piece.end());
            }
        }
        result.blocks.push_back(*block);
    }
    // Holds for all runs that pass through here: whatever was written must scan without a single
    // warning.
    EXPECT_TRUE(warnings.all.empty());
    return result;
}

// The coding cases leave the rate at its default of 22050, which their test expects back in the
// sound block.
tools::WaveFileLayout waveOf(std::uint16_t tag, std::uint16_t channels, std::uint16_t bits,
                             std::uint32_t rate = 22050) {
    tools::WaveFileLayout layout;
    layout.formatTag = tag;
    layout.channels = channels;
    layout.bitsPerSample = bits;
    layout.rate = rate;
    return layout;
}

// The 22 bytes that extend the format chunk: the valid bits at 0, the channel mask at 2, left zero
// here, and the 16-byte GUID from 6 up to the end, 6 + 16 = 22.
Bytes extensible(std::uint16_t validBits, std::uint16_t subFormat) {
    Bytes tail(22);
    formats::storeLe16(tail, 0, validBits);
    const auto guid = formats::subFormatGuid(subFormat);
    std::copy(guid.begin(), guid.end(), tail.begin() + 6);
    return tail;
}

// One WAVE input and the single sound block expected from it. `data` is in the coding of the
// layout and `samples` in the coding of the block; they are equal where the samples are to be kept
// as they are.
struct Case {
    const char* name;
    tools::WaveFileLayout layout;
    Bytes data;
    std::vector<std::string> args;
    VocCoding coding;
    std::uint16_t channels;
    Bytes samples;
};

// GoogleTest finds this overload by the argument's type and prints the name for a failed case,
// where it would otherwise dump the bytes of the struct.
void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

// Tag 0xFFFE moves the real coding into the extension: `bits` is the width of the container and
// `valid` the part of it that counts. With 24 and 8, the sample 0x017F00 keeps its top byte alone,
// 0x010000, and becomes 0x100 in 16 bits; with all 24 bits valid it would round to 0x17F.
tools::WaveFileLayout extensibleOf(std::uint16_t channels, std::uint16_t bits, std::uint16_t valid,
                                   std::uint16_t subFormat) {
    tools::WaveFileLayout layout = waveOf(0xFFFE, channels, bits);
    layout.extraFormatBytes = extensible(valid, subFormat);
    return layout;
}

// Must stand above the table that uses it, since the variables of one file are initialised in the
// order of their definitions.
const float kNan = std::nanf("");

const Case kCases[] = {
    {"Pcm8Kept", waveOf(1, 1, 8), {1, 2, 3}, {}, VocCoding::Pcm8, 1, {1, 2, 3}},
    {"Pcm16StereoKept",
     waveOf(1, 2, 16),
     le({1, -2, 3, -4}, 2),
     {},
     VocCoding::Pcm16,
     2,
     le({1, -2, 3, -4}, 2)},
    {"Pcm16ToEight",
     waveOf(1, 1, 16),
     le({128, 384, -32768, 32767}, 2),
     {"-b", "8"},
     VocCoding::Pcm8,
     1,
     {0x80, 0x82, 0x00, 0xFF}},
    {"Pcm24RoundedTo16",
     waveOf(1, 1, 24),
     le({0x80, 0x180, 0x7FFFFF, -0x800000, -0x81}, 3),
     {},
     VocCoding::Pcm16,
     1,
     le({0, 2, 32767, -32768, -1}, 2)},
    {"Pcm32RoundedTo16",
     waveOf(1, 1, 32),
     le({0x8000, 0x18000, 0x7FFFFFFF}, 4),
     {},
     VocCoding::Pcm16,
     1,
     le({0, 2, 32767}, 2)},
    {"Float32To16",
     waveOf(3, 1, 32),
     floats({0.5f, -1.0f, 1.5f, kNan, 1.0f / 65536, 3.0f / 65536, -3.0f / 65536}),
     {},
     VocCoding::Pcm16,
     1,
     le({16384, -32768, 32767, 0, 0, 2, -2}, 2)},
    {"Float64To16",
     waveOf(3, 1, 64),
     doubles({0.25, -0.25, 2.0}),
     {},
     VocCoding::Pcm16,
     1,
     le({8192, -8192, 32767}, 2)},
    {"FloatTo8",
     waveOf(3, 1, 32),
     floats({0.5f, -1.0f}),
     {"-b", "8"},
     VocCoding::Pcm8,
     1,
     {0xC0, 0x00}},
    {"AlawKept", waveOf(6, 1, 8), {0xD5, 0x2A}, {}, VocCoding::Alaw, 1, {0xD5, 0x2A}},
    {"MulawKept", waveOf(7, 2, 8), {0xFF, 0x80}, {}, VocCoding::Mulaw, 2, {0xFF, 0x80}},
    {"AlawDecodedWithPcm",
     waveOf(6, 1, 8),
     {0xD5, 0x2A},
     {"-e", "pcm"},
     VocCoding::Pcm16,
     1,
     le({codecs::decodeAlaw(0xD5), codecs::decodeAlaw(0x2A)}, 2)},
    {"PcmEncodedAsMulaw",
     waveOf(1, 1, 16),
     le({0, 1000, -1000}, 2),
     {"-e", "mulaw"},
     VocCoding::Mulaw,
     1,
     {codecs::encodeMulaw(0), codecs::encodeMulaw(1000), codecs::encodeMulaw(-1000)}},
    {"ExtensiblePcm24ValidBitsHonoured",
     extensibleOf(1, 24, 8, 1),
     le({0x017F00, 0x7FFFFF}, 3),
     {},
     VocCoding::Pcm16,
     1,
     le({0x100, 0x7F00}, 2)},
    {"ExtensibleFloat",
     extensibleOf(2, 32, 32, 3),
     floats({0.5f, -0.5f}),
     {},
     VocCoding::Pcm16,
     2,
     le({16384, -16384}, 2)},
    {"MeanOfSixChannels",
     waveOf(1, 6, 16),
     le({1, 2, 3, 4, 5, 6, -6, 0, 0, 0, 0, 3}, 2),
     {"-c", "1"},
     VocCoding::Pcm16,
     1,
     le({4, 0}, 2)},
};

class WaveReadingCases : public ::testing::TestWithParam<Case> {};

// Compares the sound block's description as well as its bytes, since equal bytes under a wrong
// coding or channel count would play as different sound.
TEST_P(WaveReadingCases, Samples) {
    const Case& c = GetParam();
    const VocResult result = toVoc(c.layout, c.data, c.args);
    ASSERT_EQ(result.status, 0) << result.err;
    // Has to be an ASSERT: the lines below index the first block.
    ASSERT_EQ(result.blocks.size(), 2u);  // one NewSoundData block and the Terminator
    EXPECT_EQ(result.blocks[0].type, 9);
    EXPECT_EQ(result.blocks[0].sound.coding, c.coding);
    EXPECT_EQ(result.blocks[0].sound.channels, c.channels);
    EXPECT_EQ(result.blocks[0].sound.rate, 22050u);
    EXPECT_EQ(result.samples, c.samples);
    EXPECT_EQ(result.err, "");
}

// The case names become part of the test names, so they must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Codings, WaveReadingCases, ::testing::ValuesIn(kCases),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

// The limit of 1,048,576 bytes is a multiple of the 4-byte stereo frame, so no frame is split
// between two blocks. The last sound block holds 2,800,000 - 2,097,152 = 702,848 bytes.
TEST(WaveToVoc, NewLayoutHasSonbloksHeaderAndBlocksOfAtMostOneMebibyte) {
    // 700,000 frames of 16-bit stereo: 2,800,000 bytes in blocks of 1 MiB, 1 MiB and the rest.
    const Bytes data = tools::pcmSamples({}, 44100, 2, 16, 700000);
    const VocResult result = toVoc(waveOf(1, 2, 16, 44100), data, {});
    ASSERT_EQ(result.status, 0) << result.err;
    // The flag selects the header: false for the new layout here, true for the files written with
    // --old.
    const auto header = formats::encodeVocFileHeader(formats::vocHeaderFor(false));
    EXPECT_TRUE(std::equal(header.begin(), header.end(), result.file.begin()));
    ASSERT_EQ(result.blocks.size(), 4u);
    EXPECT_EQ(result.blocks[0].payloadBytes, 1048576u);
    EXPECT_EQ(result.blocks[1].payloadBytes, 1048576u);
    EXPECT_EQ(result.blocks[2].payloadBytes, 2800000u - 2 * 1048576u);
    EXPECT_EQ(result.blocks[3].type, 0);
    // The payloads put end to end must give back the input, so nothing is lost or doubled where
    // one block ends and the next begins.
    EXPECT_EQ(result.samples, data);
}

// The constant is 65536 less 256,000,000 divided by channels times rate. Here 256,000,000 / 44,100
// is 5804.99, which rounds to 5805 and leaves 59731.
TEST(WaveToVoc, OldLayoutStereoHasSonbloksHeaderAndAnExtendedBlock) {
    const Bytes data = tools::pcmSamples({}, 22050, 2, 8, 100);
    const VocResult result = toVoc(waveOf(1, 2, 8), data, {"--old"});
    ASSERT_EQ(result.status, 0) << result.err;
    const auto header = formats::encodeVocFileHeader(formats::vocHeaderFor(true));
    EXPECT_TRUE(std::equal(header.begin(), header.end(), result.file.begin()));
    ASSERT_EQ(result.blocks.size(), 3u);
    EXPECT_EQ(result.blocks[0].type, 8);
    // The nearest Extended constant: 22049 Hz, where the truncated 59732 gives 22053 Hz.
    EXPECT_EQ(result.blocks[0].timeConstant, 59731);
    // Mode 1 is stereo. The SoundData block that follows has no field for channels, so the
    // Extended block must come directly before it.
    EXPECT_EQ(result.blocks[0].mode, 1);
    EXPECT_EQ(result.blocks[1].type, 1);
    EXPECT_EQ(result.samples, data) << "within 0.1 %: the samples as they are";
}

// The old layout writes the time constant nearest the sound's rate, and where the rate that
// constant gives differs from the sound's (for stereo: by more than 0.1 %), the sound is
// resampled to it, with one line that says so.
struct OldLayoutCase {
    const char* name;
    std::uint16_t channels;
    std::uint32_t rate;
    std::uint16_t timeConstant;  // of the SoundData block (mono) or the Extended block
    std::uint32_t written;       // the rate the constant gives; 0: the sound's, unchanged
};

void PrintTo(const OldLayoutCase& c, std::ostream* out) {
    *out << c.name;
}

class OldLayoutRates : public ::testing::TestWithParam<OldLayoutCase> {};

// A case takes one of two ways: the rate is kept, with no message and the samples untouched, or
// the sound is resampled and the message and the new length are checked.
TEST_P(OldLayoutRates, NearestConstantAndTheSoundAtItsRate) {
    const OldLayoutCase& c = GetParam();
    constexpr std::size_t kFrames = 4410;
    const Bytes data = tools::pcmSamples({}, c.rate, c.channels, 8, kFrames);
    const VocResult result = toVoc(waveOf(1, c.channels, 8, c.rate), data, {"--old"});
    ASSERT_EQ(result.status, 0) << result.err;
    ASSERT_FALSE(result.blocks.empty());
    const VocBlockRecord& first = result.blocks[0];
    // Stereo opens with an Extended block, type 8, and mono with the SoundData block itself, type
    // 1; both records carry their constant in `timeConstant`.
    EXPECT_EQ(first.type, c.channels == 2 ? 8 : 1);
    EXPECT_EQ(first.timeConstant, c.timeConstant);
    if (c.written == 0) {
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.samples, data);
        return;
    }
    EXPECT_NE(
        result.err.find(": " + std::to_string(c.rate) + " Hz is written as " +
                        std::to_string(c.written) + " Hz, the nearest rate of the old layout"),
        std::string::npos)
        << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << "one line";
    // Playing time is kept, so the number of frames grows or shrinks with the rate: 4410 frames at
    // 44100 Hz written at 43478 Hz make about 4347.8. One frame of difference is allowed for
    // rounding at the end.
    const double expected = static_cast<double>(kFrames) * c.written / c.rate;
    EXPECT_NEAR(static_cast<double>(result.samples.size()) / c.channels, expected, 1.0);
}

// A mono constant is 256 less 1,000,000 / rate. For 44100 that is 22.68, rounded to 23, which
// gives 233 and a true rate of 1,000,000 / 23 = 43478. Codes 166 and 211 are exceptions that stand
// for exactly 11025 and 22050, though the formula would give 11111 and 22222. In stereo, 48000
// comes out as 47994, 0.01 % off and kept, while 450000 comes out as 450704, 0.16 % off and
// resampled.
INSTANTIATE_TEST_SUITE_P(
    WaveToVoc, OldLayoutRates,
    ::testing::Values(OldLayoutCase{"Mono11025IsCode166", 1, 11025, 166, 0},
                      OldLayoutCase{"Mono22050IsCode211", 1, 22050, 211, 0},
                      OldLayoutCase{"Mono8000IsExact", 1, 8000, 131, 0},
                      OldLayoutCase{"Mono44100Resampled", 1, 44100, 233, 43478},
                      OldLayoutCase{"Mono48000Resampled", 1, 48000, 235, 47619},
                      OldLayoutCase{"BelowTheLowestConstantUpToIt", 1, 3892, 0, 3906},
                      OldLayoutCase{"StereoWithinATenthOfAPercentKept", 2, 48000, 62869, 0},
                      OldLayoutCase{"StereoFurtherResampled", 2, 450000, 65252, 450704}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

// The constant is chosen for the rate asked for, not for that of the input, and the message names
// 44100 accordingly. The length is measured against the input: 2205 frames x 43478 / 22050 is
// about 4347.8.
TEST(WaveToVoc, OldLayoutRateAskedForIsWrittenAtItsNearestConstant) {
    const Bytes data = tools::pcmSamples({}, 22050, 1, 8, 2205);
    const VocResult result = toVoc(waveOf(1, 1, 8, 22050), data, {"--old", "-r", "44100"});
    ASSERT_EQ(result.status, 0) << result.err;
    ASSERT_FALSE(result.blocks.empty());
    EXPECT_EQ(result.blocks[0].timeConstant, 233);
    EXPECT_NE(
        result.err.find(": 44100 Hz is written as 43478 Hz, the nearest rate of the old layout"),
        std::string::npos)
        << result.err;
    EXPECT_NEAR(static_cast<double>(result.samples.size()), 2205.0 * 43478 / 22050, 1.0);
}

// 1,000,000 / 3000 is 333, beyond the 256 steps that a one-byte constant can express. Unlike 3892
// Hz, which is close enough to be raised to 3906, this rate is refused and no output is left.
TEST(WaveToVoc, OldLayoutRefusesARateWithoutATimeConstant) {
    const VocResult result = toVoc(waveOf(1, 1, 8, 3000), Bytes(10, 0x80), {"--old"});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("the rate 3000 Hz"), std::string::npos) << result.err;
    EXPECT_TRUE(result.file.empty());
}

// These two sizes stand for a length the writer could not know, so they are no damage and, unlike
// other claims past the end, cause no message.
TEST(WaveToVoc, PipeSizesReadToTheEndWithoutWarning) {
    for (const std::uint32_t size : {0xFFFFFFFFu, 0x7FFFF000u}) {
        tools::WaveFileLayout layout = waveOf(1, 1, 8);
        layout.claimedDataSize = size;
        const VocResult result = toVoc(layout, {1, 2, 3, 4}, {});
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.samples, (Bytes{1, 2, 3, 4}));
        EXPECT_EQ(result.err, "");
    }
}

// Sizes of 0 that a writer never filled in: with the RIFF size 0 too, or too small to hold
// the bytes after the data chunk's header, they are unknown and the samples run to the end.
struct ZeroSizeCase {
    const char* name;
    std::optional<std::uint32_t> riffSize;  // empty: as the bytes present
    // The same bytes then arrive on standard input, named "-", instead of from a file.
    bool fromPipe;
    int status;
    Bytes samples;
    // A part of the text expected on the error output, in successful runs too.
    const char* message;
};

void PrintTo(const ZeroSizeCase& c, std::ostream* out) {
    *out << c.name;
}

class ZeroDataSize : public ::testing::TestWithParam<ZeroSizeCase> {};

TEST_P(ZeroDataSize, ReadToTheEndWhereTheSizesCannotBeTrue) {
    const ZeroSizeCase& c = GetParam();
    tools::WaveFileLayout layout = waveOf(1, 1, 8);
    layout.claimedDataSize = 0;
    Bytes file = tools::makeWave(layout, {1, 2, 3, 4});
    // The RIFF size is the 32-bit field at offset 4. It is overwritten in the finished file, so
    // the rest of the layout stays as it was built.
    if (c.riffSize) {
        formats::storeLe32(file, 4, *c.riffSize);
    }
    TempDir dir;
    testing::writeFile(dir / "in.wav", file);
    const std::string input = c.fromPipe ? "-" : dir / "in.wav";
    const testing::Outcome outcome =
        testing::runInProcess({input, dir / "out.voc"}, c.fromPipe ? file : Bytes{});
    EXPECT_EQ(outcome.status, c.status) << outcome.err;
    EXPECT_NE(outcome.err.find(c.message), std::string::npos) << outcome.err;
    // A refused input leaves no samples to compare; its status and message have been checked
    // already.
    if (c.status == 0) {
        ByteSource source = ByteSource::fromMemory(testing::readFile(dir / "out.voc"));
        testing::WarningList warnings;
        VocReader reader(source, warnings);
        Bytes samples;
        while (reader.next() != nullptr) {
            for (auto piece = reader.readPayload(64); !piece.empty();
                 piece = reader.readPayload(64)) {
                samples.insert(samples.end(), piece.begin(), piece.end());
            }
        }
        EXPECT_EQ(samples, c.samples);
    }
}

// 36 is the 4 bytes of "WAVE", 24 of the format chunk and 8 of the data header, so a RIFF of that
// size ends just where the samples begin and contradicts the four bytes that follow.
INSTANTIATE_TEST_SUITE_P(
    WaveToVoc, ZeroDataSize,
    ::testing::Values(
        ZeroSizeCase{"RiffSizeZero", 0u, false, 0, {1, 2, 3, 4}, "the data chunk claims 0 bytes"},
        ZeroSizeCase{"RiffSizeZeroFromAPipe",
                     0u,
                     true,
                     0,
                     {1, 2, 3, 4},
                     "the size is taken as unknown and the samples read to the end"},
        ZeroSizeCase{"RiffSizeEndsAtTheDataHeader",
                     36u,
                     false,
                     0,
                     {1, 2, 3, 4},
                     "the data chunk claims 0 bytes"},
        // The RIFF size counts the bytes after the header: they are another chunk, not sound.
        ZeroSizeCase{"RiffSizeHoldsTheBytes", std::nullopt, false, 1, {}, "holds no sound"}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

// A claim of 1000 against 4 bytes present costs a warning but not the conversion, which still ends
// with status 0.
TEST(WaveToVoc, ClaimPastTheEndKeepsTheSamplesWithAWarning) {
    tools::WaveFileLayout layout = waveOf(1, 1, 8);
    layout.claimedDataSize = 1000;
    const VocResult result = toVoc(layout, {1, 2, 3, 4}, {});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.samples, (Bytes{1, 2, 3, 4}));
    EXPECT_NE(result.err.find("more than the file holds"), std::string::npos) << result.err;
}

// The message has to give the tag as four hexadecimal digits, so that a user can tell which coding
// was met.
TEST(WaveToVoc, UnreadableFormatsAreRefusedNamingWhy) {
    const VocResult result = toVoc(waveOf(0x55, 1, 4), Bytes(10, 0), {});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("format 0x0055"), std::string::npos) << result.err;
    EXPECT_TRUE(result.file.empty());
}

}  // namespace
}  // namespace sonconv

namespace sonconv {
namespace {

// With -t the output keeps the container of the input, and the coding changes inside it: first
// 16-bit PCM to A-law within VOC, then float to 16-bit PCM within WAVE.
TEST(Reencoding, VocToVocAndWaveToWaveWithTheType) {
    TempDir dir;
    const Bytes pcm = le({0, 1000, -1000, 32767}, 2);
    testing::writeFile(dir / "in.voc",
                       tools::makeVoc({tools::newSoundDataBlock(8000, 16, 1, 4, pcm)}));
    ASSERT_EQ(
        testing::runInProcess({"-t", "voc", "-e", "alaw", dir / "in.voc", dir / "a.voc"}).status,
        0);
    ByteSource source = ByteSource::fromMemory(testing::readFile(dir / "a.voc"));
    testing::WarningList warnings;
    VocReader scanner(source, warnings);
    const auto block = scanner.next();
    ASSERT_TRUE(block);
    EXPECT_EQ(block->sound.coding, VocCoding::Alaw);
    EXPECT_EQ(block->sound.rate, 8000u);
    const auto codes = scanner.readPayload(100);
    EXPECT_EQ(Bytes(codes.begin(), codes.end()),
              (Bytes{codecs::encodeAlaw(0), codecs::encodeAlaw(1000), codecs::encodeAlaw(-1000),
                     codecs::encodeAlaw(32767)}));

    // No coding is asked for here, so float input goes to 16-bit PCM: 0.5 x 32768 = 16384 and
    // -0.25 x 32768 = -8192.
    testing::writeFile(dir / "in.wav", tools::makeWave(waveOf(3, 1, 32), floats({0.5f, -0.25f})));
    ASSERT_EQ(testing::runInProcess({"-t", "wav", dir / "in.wav", dir / "out.wav"}).status, 0);
    const Bytes wave = testing::readFile(dir / "out.wav");
    // The header takes 46 bytes: 12 of RIFF preamble, 8 + 18 of format chunk and 8 of data header.
    // Two 16-bit samples follow, and the bits per sample stand at 12 + 8 + 14 = 34.
    ASSERT_EQ(wave.size(), 46u + 4u);
    EXPECT_EQ(formats::loadLe16(wave, 34), 16) << "bits per sample";
    EXPECT_EQ(Bytes(wave.begin() + 46, wave.end()), le({16384, -8192}, 2));
}

}  // namespace
}  // namespace sonconv
