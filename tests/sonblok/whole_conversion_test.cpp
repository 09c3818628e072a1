// Whole conversions in-process: the VOC files byte for byte, the progress and completion
// lines, the reduction, the coded formats, and data that end early.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/sonblok/sonblok_test_support.h"

namespace sonblok_test {
namespace {

// The completion line of a copying conversion. The tests compare the whole of standard output with
// kBanner plus this text, so any extra output makes them fail.
const std::string kDone = "BELL.WAV -> BELL.VOC done.\n";
// Begins with its own newline, so it follows kBanner directly in the exact comparisons. ShrunkData
// only searches for it inside the output.
const std::string kCorrupted =
    "\nSONBLOK: error 3002: Wave file corrupted, cannot proceed in conversion.\n";

// Builds the expected error stream: one line for each percentage, in the order given. Each line
// ends in "\r" without "\n", so the console overwrites it with the next one. For {0, 50} the
// result is "BELL.WAV -> BELL.VOC 0 % \r" followed directly by "BELL.WAV -> BELL.VOC 50 % \r".
std::string progressLines(std::initializer_list<int> percentages) {
    std::string lines;
    for (const int p : percentages) {
        lines += "BELL.WAV -> BELL.VOC " + std::to_string(p) + " % \r";
    }
    return lines;
}

// GoogleTest builds a new fixture, and so a new sandbox, for every test. Within one test several
// convert() calls share the sandbox, and voc() and vocExists() tell about the latest call.
class Conversion : public testing::Test {
  protected:
    harness::Sandbox sandbox;

    // Runs one conversion from a clean start: it removes the old output, writes the input, then
    // passes the file name followed by the switches. The file names are fixed because the expected
    // console lines contain them.
    harness::RunResult convert(const Bytes& waveFile, const std::vector<std::string>& switches = {},
                               const harness::RunOptions& options = {}) {
        // Without this, a second conversion that wrote nothing would leave the first VOC file in
        // place, and voc() would return stale bytes. Removing a file that does not exist is no
        // error, so the first call passes too.
        std::filesystem::remove(sandbox.path("BELL.VOC"));
        sandbox.writeFile("BELL.WAV", waveFile);
        std::vector<std::string> arguments{"BELL.WAV"};
        arguments.insert(arguments.end(), switches.begin(), switches.end());
        return run(sandbox, arguments, options);
    }
    Bytes voc() const { return sandbox.readFile("BELL.VOC"); }
    bool vocExists() const { return sandbox.fileExists("BELL.VOC"); }
};

// ---------------------------------------------------------------------------------------
// Every layout: the VOC file byte for byte against records written out independently.

struct LayoutCase {
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // characters GoogleTest accepts in names.
    const char* label;
    std::uint16_t channels;
    std::uint16_t bits;
    std::uint32_t rate;
    // Counted per channel: 1500 frames of 8-bit stereo are 3000 bytes of samples.
    std::uint32_t frames;
    std::vector<std::string> switches;
    bool old;                             // old layout: SoundData blocks, 8-bit time constants
    bool reduced;                         // 16-bit data reduced to 8 bits at half the rate
    // The stereo rows agree with 65536 - 256000000 / (2 * rate) in whole numbers, taking the rate
    // after any reduction. At 22050 Hz that is 65536 - 5804 = 59732, at 11025 Hz 65536 - 11609 =
    // 53927.
    std::uint16_t extended;               // the Extended block's time constant, 0 for none
    // For reduced rows this is a quarter of the input bytes, rounded down: 16-bit samples become
    // 8-bit ones and half the frames go. 16004 bytes give 4001, and 6002 bytes give 1500.
    std::uint32_t sampleBytes;            // the block's bytes of samples
    // The old-layout values agree with 256 - 1000000 / rate in whole numbers: 256 - 45 = 211 at
    // 22050 Hz and 256 - 90 = 166 at 11025 Hz. The number of channels does not enter here; stereo
    // is told by the Extended block. Reduced rows use the halved rate.
    std::uint32_t blockRate;              // new layout: the rate; old layout: the time constant
    std::uint8_t blockBits;               // new layout
    // 0 for 8-bit PCM and 4 for 16-bit PCM. Old-layout rows leave it at 0, as their expected
    // blocks do not use it.
    std::uint16_t codec;                  // new layout
    // A total worked out by hand. For 3000 sample bytes the new layout gives 26 + 16 + 3000 + 1 =
    // 3043 and the old one 26 + 6 + 3000 + 1 = 3033: file header, block head, samples, Terminator.
    std::size_t fileSize;                 // 0: not checked
    // std::nullopt skips the check, while an empty string would demand that no line appears. In
    // the first row, 3000 bytes make dataKib 2 and three transfers. The lines show 0 / 2 and 1 / 2
    // as 0 and 50, and the last transfer prints none.
    std::optional<std::string> progress;  // the console's lines, when checked
};

class Layouts : public Conversion, public testing::WithParamInterface<LayoutCase> {};

// Builds the expected file from the table row and the support helpers, without taking anything
// from the converter's output, and compares it as a whole. A wrong length field, block order or
// sample byte therefore fails the test.
TEST_P(Layouts, FileIsTheExpectedBlocks) {
    const LayoutCase& c = GetParam();
    const Bytes data = pcm(c.channels, c.bits, c.frames, c.rate);
    const harness::RunResult result = convert(wave(c.channels, c.bits, c.rate, data), c.switches);
    EXPECT_EQ(result.status, 0);
    // The reduction ends its progress line with "\n" instead of the completion line.
    EXPECT_EQ(result.out, kBanner + (c.reduced ? "\n" : kDone));
    if (c.progress) {
        EXPECT_EQ(result.err, *c.progress);
    }
    // The reduction is worked out a second time by the test support, so the expected samples do
    // not depend on the code under test. Data that are not reduced must come through unchanged.
    const Bytes samples = c.reduced ? referenceReduction(data, c.channels) : data;
    Bytes expected;
    if (c.old) {
        // The Extended block has to stand directly before the SoundData block it describes. For
        // mono rows the empty Bytes adds nothing to the file. The time constant is stored in one
        // byte, so blockRate must stay below 256 in old-layout rows.
        expected = concat({vocHeader(true), c.extended != 0 ? extendedBlock(c.extended) : Bytes{},
                           soundDataHead(c.sampleBytes, static_cast<std::uint8_t>(c.blockRate)),
                           samples, kTerminator});
    } else {
        // The new block head carries the full rate, the bits, the channels and the codec itself,
        // so stereo needs no extra block here.
        expected = concat({vocHeader(false),
                           newSoundDataHead(c.sampleBytes, c.blockRate, c.blockBits,
                                            static_cast<std::uint8_t>(c.channels), c.codec),
                           samples, kTerminator});
    }
    // This and the file size check test the table against the helpers, not the converter. ASSERT
    // stops the test at a row that contradicts itself, before the long byte comparison could blame
    // the conversion for it.
    ASSERT_EQ(samples.size(), c.sampleBytes);
    if (c.fileSize != 0) {
        ASSERT_EQ(expected.size(), c.fileSize);
    }
    EXPECT_EQ(voc(), expected);
}

// Columns: channels, bits, rate, frames, switches | old, reduced, Extended time constant,
// sample bytes, block rate or time constant, block bits, codec, file size, progress.
INSTANTIATE_TEST_SUITE_P(Conversion, Layouts,
                         testing::Values(LayoutCase{"monoEightBitNew",
                                                    1,
                                                    8,
                                                    22050,
                                                    3000,
                                                    {},
                                                    false,
                                                    false,
                                                    0,
                                                    3000,
                                                    22050,
                                                    8,
                                                    0,
                                                    3043,
                                                    progressLines({0, 50})},
                                         LayoutCase{"monoEightBitOld",
                                                    1,
                                                    8,
                                                    22050,
                                                    3000,
                                                    {"/O"},
                                                    true,
                                                    false,
                                                    0,
                                                    3000,
                                                    211,
                                                    0,
                                                    0,
                                                    3033,
                                                    std::nullopt},
                                         LayoutCase{"stereoOldHasExtendedBlock",
                                                    2,
                                                    8,
                                                    22050,
                                                    1500,
                                                    {"/o"},
                                                    true,
                                                    false,
                                                    59732,
                                                    3000,
                                                    211,
                                                    0,
                                                    0,
                                                    0,
                                                    std::nullopt},
                                         LayoutCase{"stereoElevenKilohertzOld",
                                                    2,
                                                    8,
                                                    11025,
                                                    600,
                                                    {"/O"},
                                                    true,
                                                    false,
                                                    53927,
                                                    1200,
                                                    166,
                                                    0,
                                                    0,
                                                    0,
                                                    std::nullopt},
                                         // 16004 bytes: one chunk.
                                         LayoutCase{"sixteenBitStereoReducedWithEightBit",
                                                    2,
                                                    16,
                                                    44100,
                                                    4001,
                                                    {"/8"},
                                                    false,
                                                    true,
                                                    0,
                                                    4001,
                                                    22050,
                                                    8,
                                                    0,
                                                    0,
                                                    progressLines({0})},
                                         // 6002 bytes: 1500 output bytes.
                                         LayoutCase{"sixteenBitMonoReducedInOldWithoutEightBit",
                                                    1,
                                                    16,
                                                    22050,
                                                    3001,
                                                    {"/O"},
                                                    true,
                                                    true,
                                                    0,
                                                    1500,
                                                    166,
                                                    0,
                                                    0,
                                                    0,
                                                    std::nullopt},
                                         LayoutCase{"sixteenBitStereoOldReduced",
                                                    2,
                                                    16,
                                                    44100,
                                                    1000,
                                                    {"/O", "/8"},
                                                    true,
                                                    true,
                                                    59732,
                                                    1000,
                                                    211,
                                                    0,
                                                    0,
                                                    0,
                                                    std::nullopt},
                                         // 1400 bytes: dataKib 1.
                                         LayoutCase{"sixteenBitCopiedInNew",
                                                    1,
                                                    16,
                                                    22050,
                                                    700,
                                                    {},
                                                    false,
                                                    false,
                                                    0,
                                                    1400,
                                                    22050,
                                                    16,
                                                    4,
                                                    0,
                                                    progressLines({0})}),
                         [](const testing::TestParamInfo<LayoutCase>& case_info) {
                             return case_info.param.label;
                         });

TEST_F(Conversion, EveryTransferIsOneReadAndOneWriteRequest) {
    // 3000 bytes are copied in three transfers of 1024, 1024 and 952 bytes, which is where the 3
    // in both counts comes from.
    const Bytes data = pcm(1, 8, 3000);
    const harness::RunResult result = convert(wave(1, 8, 22050, data));
    // Four header reads, then three transfers; header, block header, three transfers and the
    // Terminator.
    EXPECT_EQ(result.counts.reads, 4u + 3);
    EXPECT_EQ(result.counts.writes, 6u);
}

// Both the copy and the reduction run with gather switched off. Each file is compared with the
// computed blocks rather than with a gathered run, so the test fails even if both ways of writing
// were wrong alike.
TEST_F(Conversion, UngatheredWritesGiveTheSameFiles) {
    harness::RunOptions direct;
    direct.gather = false;
    // 30000 frames of four bytes are 120,000 bytes, the block size expected from the copy. The
    // reduction below leaves a quarter of that, 30,000 bytes at 22050 Hz.
    const Bytes data = pcm(2, 16, 30000, 44100, tools::SignalKind::Noise);
    EXPECT_EQ(convert(wave(2, 16, 44100, data), {}, direct).status, 0);
    EXPECT_EQ(voc(), concat({vocHeader(false), newSoundDataHead(120000, 44100, 16, 2, 4), data,
                             kTerminator}));
    EXPECT_EQ(convert(wave(2, 16, 44100, data), {"/8"}, direct).status, 0);
    EXPECT_EQ(voc(), concat({vocHeader(false), newSoundDataHead(30000, 22050, 8, 2, 0),
                             referenceReduction(data, 2), kTerminator}));
}

// The percentage sets the chunk number k against q, the data size divided by 50,596 and rounded
// down. With q = 2 the three chunks show 0, 50 and 100. Unlike the copy, the reduction prints a
// line for its last chunk as well.
TEST_F(Conversion, ReductionProgressCountsChunksAgainst50596Bytes) {
    // 120,000 bytes: q = 2; chunks of 49,152 bytes give k = 0, 1, 2.
    const Bytes data = pcm(1, 16, 60000);
    const harness::RunResult result = convert(wave(1, 16, 22050, data), {"/8"});
    EXPECT_EQ(result.err, progressLines({0, 50, 100}));
    // Fewer than 50,596 bytes: 0 on the first line, 100 on the later ones.
    harness::RunOptions small;
    // A paragraph is 16 bytes, hence 100 * 16 = 1600. The 4000 bytes of short data then take
    // chunks of 1600, 1600 and 800 bytes, which makes three lines. With q = 0 there is nothing to
    // divide by, so the later lines have to show a fixed 100.
    small.largestFreeParagraphs = 100;  // chunks of 1600 bytes
    const Bytes shortData = pcm(1, 16, 2000);
    EXPECT_EQ(convert(wave(1, 16, 22050, shortData), {"/8"}, small).err,
              progressLines({0, 100, 100}));
}

TEST_F(Conversion, ReductionPercentageRoundsToSinglePrecision) {
    // 5,059,600 bytes: q = 100, so line k shows k up to 100; truncating the double quotient
    // would show 28 for k = 29, 56 for 57 and 57 for 58.
    const Bytes data(5059600, 0);
    // Only the progress lines are checked here, so silent samples are enough.
    const harness::RunResult result = convert(wave(2, 16, 44100, data), {"/8"});
    std::string expected;
    // One line for each chunk: 5,059,600 bytes need 103 chunks of 49,152, so k runs from 0 to 102.
    // Because the chunks are smaller than 50,596 bytes, k passes q at the end, and the last two
    // lines stay at 100.
    for (int k = 0; k * 49152 < 5059600; ++k) {
        expected += progressLines({std::min(k, 100)});
    }
    EXPECT_EQ(result.err, expected);
}

TEST_F(Conversion, CopyPercentageRoundsToSinglePrecision) {
    // dataKib 100: transfer k shows exactly k; truncating the double quotient would show 28
    // for k = 29.
    const Bytes data(102400, 0x80);
    const harness::RunResult result = convert(wave(1, 8, 8000, data));
    std::string expected;
    // 100 transfers give 99 lines, 0 to 98, since the last transfer prints none. The line for 100
    // % therefore never appears in a copy.
    for (int k = 0; k < 99; ++k) {
        expected += progressLines({k});
    }
    EXPECT_EQ(result.err, expected);
    EXPECT_EQ(result.out, kBanner + kDone);
}

// The lower edge of the rule that the last transfer prints no progress line: 1024 bytes fill a
// single transfer, which is also the last, so the error stream stays empty.
TEST_F(Conversion, ExactlyOneTransferHasNoProgressLine) {
    const Bytes data = pcm(1, 8, 1024);
    const harness::RunResult result = convert(wave(1, 8, 22050, data));
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, kBanner + kDone);
    EXPECT_EQ(voc().size(), 26u + 16 + 1024 + 1);
}

// The other side of that edge. The second transfer carries a single byte, so the first is no
// longer the last and prints its line. 1025 bytes still count as one KiB, rounded down, and the
// line shows 0.
TEST_F(Conversion, OneByteOverOneTransferShowsZero) {
    const Bytes data = pcm(1, 8, 1025);
    const harness::RunResult result = convert(wave(1, 8, 22050, data));
    EXPECT_EQ(result.err, progressLines({0}));
    EXPECT_EQ(result.out, kBanner + kDone);
    EXPECT_EQ(voc(), concat({vocHeader(false), newSoundDataHead(1025, 22050, 8, 1, 0), data,
                             kTerminator}));
}

// ---------------------------------------------------------------------------------------
// A-law, mu-law and ADPCM: copied unchanged with their own codec, refused with /8 or /O.

struct CodedCase {
    const char* label;
    // Serves twice: as the format tag in the WAVE header and as the codec expected in the VOC
    // block, since the coded formats keep their number.
    std::uint16_t formatTag;
    std::uint16_t bits;
    std::uint16_t blockAlign;
};

class CodedData : public testing::TestWithParam<CodedCase> {
  protected:
    harness::Sandbox sandbox;

    // Builds a mono 8000 Hz file around the data, which need not be valid coded sound because the
    // tests expect a plain copy or a refusal.
    Bytes codedWave(const Bytes& data) const {
        const CodedCase& c = GetParam();
        tools::WaveFileLayout layout;
        layout.formatTag = c.formatTag;
        layout.bitsPerSample = c.bits;
        layout.rate = 8000;
        layout.blockAlign = c.blockAlign;
        // Makes the format chunk two bytes longer than the plain PCM one. A reader must go by the
        // chunk's stated size to find the next chunk.
        layout.extraFormatBytes = {0, 0};
        // Two chunks stand between the format and the data, so the conversion only succeeds if it
        // steps over chunks it does not need.
        layout.chunksBeforeData = {tools::factChunk(static_cast<std::uint32_t>(data.size())),
                                   tools::listChunk()};
        return tools::makeWave(layout, data);
    }
};

TEST_P(CodedData, IsCopiedWithItsCodecAfterFactAndListChunks) {
    const CodedCase& c = GetParam();
    // 2049 bytes are two full transfers and one byte, so the copy has to handle a last transfer of
    // the smallest size. Noise makes lost or swapped bytes show up.
    const Bytes data = pcm(1, 8, 2049, 8000, tools::SignalKind::Noise);
    sandbox.writeFile("BELL.WAV", codedWave(data));
    const harness::RunResult result = run(sandbox, {"BELL.WAV"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, kBanner + kDone);
    EXPECT_EQ(
        sandbox.readFile("BELL.VOC"),
        concat({vocHeader(false),
                newSoundDataHead(2049, 8000, static_cast<std::uint8_t>(c.bits), 1, c.formatTag),
                data, kTerminator}));
}

// Both switches would need 8-bit PCM out of coded data, so the run ends with status 1 and leaves
// no VOC file behind. All codings get the same message, whatever their bits per sample.
TEST_P(CodedData, IsRefusedForReductionAndOldLayout) {
    sandbox.writeFile("BELL.WAV", codedWave(pcm(1, 8, 100)));
    // The switch is streamed into every check, so that a failure tells which of the two runs it
    // belongs to.
    for (const char* refused : {"/8", "/O"}) {
        const harness::RunResult result = run(sandbox, {"BELL.WAV", refused});
        EXPECT_EQ(result.status, 1) << refused;
        EXPECT_EQ(
            result.out,
            kBanner +
                "\nSONBLOK: error 4012: Cannot convert compressed 16 bit data to 8 bit data.\n")
            << refused;
        EXPECT_FALSE(sandbox.fileExists("BELL.VOC")) << refused;
    }
}

INSTANTIATE_TEST_SUITE_P(Codings, CodedData,
                         testing::Values(CodedCase{"alaw", 6, 8, 1}, CodedCase{"mulaw", 7, 8, 1},
                                         CodedCase{"adpcm", 0x0200, 4, 1}),
                         [](const testing::TestParamInfo<CodedCase>& case_info) {
                             return case_info.param.label;
                         });

// ---------------------------------------------------------------------------------------
// Data that end early.

// A data chunk that claims more bytes than the file holds: what the file holds is converted,
// made up to whole sample frames with the coding's silence, and only a claim that is not one
// of the sizes pipe writers leave is warned about.
struct HeldDataCase {
    const char* label;
    std::uint16_t formatTag;
    std::uint16_t bits;
    std::uint16_t channels;
    std::uint32_t held;       // sample bytes in the file
    std::uint32_t claim;      // what the data chunk says
    // held rounded up to whole frames. 2501 bytes become 2504 with the 4-byte frames of 16-bit
    // stereo, and 2502 with 2-byte frames.
    std::uint32_t converted;  // the block's bytes of samples
    // The byte that stands for silence differs by coding: 0x80 in unsigned 8-bit PCM, 0x00 in
    // 16-bit PCM, 0xD5 in A-law and 0xFF in mu-law. Rows where held equals converted need no
    // padding, so their value has no effect.
    std::uint8_t silence;     // the padding of the last frame
    // False only for the two pipe sizes, 0xFFFFFFFF and 0x7FFFF000. A claim that is too large by a
    // single byte, 2999 held against 3000, is still warned about.
    bool warned;
};

const HeldDataCase kHeldDataCases[] = {
    {"pcm8", 1, 8, 1, 2500, 3000, 2500, 0x80, true},
    {"pcm8WithinTheLastTransfer", 1, 8, 1, 2999, 3000, 2999, 0x80, true},
    {"pcm16StereoLastFrameMadeWhole", 1, 16, 2, 2501, 3000, 2504, 0x00, true},
    {"alawStereoLastFrameMadeWhole", 6, 8, 2, 2501, 3000, 2502, 0xD5, true},
    {"mulawStereoLastFrameMadeWhole", 7, 8, 2, 2501, 3000, 2502, 0xFF, true},
    {"adpcm", 0x0200, 4, 1, 2500, 3000, 2500, 0x00, true},
    {"pipeSizeUnknown", 1, 8, 1, 2500, 0xFFFFFFFF, 2500, 0x80, false},
    {"pipeSizeLargest", 1, 16, 1, 2501, 0x7FFFF000, 2502, 0x00, false},
};

class HeldData : public testing::TestWithParam<HeldDataCase> {};

// Status 0 in every row: a file that is too short is converted, not refused. The block head must
// state the converted size, not the claimed one, or a player would read past the samples.
TEST_P(HeldData, WhatTheFileHoldsIsConverted) {
    const HeldDataCase& c = GetParam();
    harness::Sandbox sandbox;
    const Bytes data = noiseBytes(c.held);
    tools::WaveFileLayout layout;
    layout.formatTag = c.formatTag;
    layout.bitsPerSample = c.bits;
    layout.channels = c.channels;
    layout.rate = 8000;
    layout.claimedDataSize = c.claim;
    Bytes file = tools::makeWave(layout, data);
    // Chunks of odd size are followed by a pad byte. Left in place, it would count as one more
    // held sample byte, and 2501 would become 2502 in the warning and in the data.
    file.resize(file.size() - (c.held % 2));  // no pad byte after the cut
    sandbox.writeFile("BELL.WAV", file);
    const harness::RunResult result = run(sandbox, {"BELL.WAV"});
    EXPECT_EQ(result.status, 0);
    const std::string warning = "\nSONBLOK: Warning : 1012: BELL.WAV holds " +
                                std::to_string(c.held) + " bytes of data, not " +
                                std::to_string(c.claim) + "; those are converted.\n";
    EXPECT_EQ(result.out, kBanner + (c.warned ? warning : "") + kDone);
    Bytes expectedData = data;
    // Grows the data at the end only, by at most one frame less a byte: from 2501 to 2504 it
    // appends three silence bytes. When the sizes are equal, nothing changes.
    expectedData.resize(c.converted, c.silence);
    // PCM has one tag for both sample sizes but two codecs, 0 for 8 bits and 4 for 16. The other
    // tags are used as the codec unchanged.
    const std::uint16_t codec = c.formatTag == 1 ? (c.bits == 16 ? 4 : 0) : c.formatTag;
    const Bytes expected =
        concat({vocHeader(false),
                newSoundDataHead(c.converted, 8000, static_cast<std::uint8_t>(c.bits),
                                 static_cast<std::uint8_t>(c.channels), codec),
                expectedData, kTerminator});
    EXPECT_EQ(sandbox.readFile("BELL.VOC"), expected);
}

INSTANTIATE_TEST_SUITE_P(Codings, HeldData, testing::ValuesIn(kHeldDataCases),
                         [](const testing::TestParamInfo<HeldDataCase>& case_info) {
                             return case_info.param.label;
                         });

// With slices of 1024 bytes the 19,598 bytes take 20 reads' worth of data, and only the last
// slice, 142 bytes, ends inside a frame. Padding added at any other slice boundary would shift the
// samples and change the output.
TEST_F(Conversion, HeldDataAreReducedAndOnlyTheLastFrameIsPadded) {
    harness::RunOptions small;
    small.largestFreeParagraphs = 64;                                      // slices of 1024 bytes
    const Bytes data = pcm(2, 16, 4900, 44100, tools::SignalKind::Noise);  // 19,600 bytes
    tools::WaveFileLayout layout;
    layout.channels = 2;
    layout.bitsPerSample = 16;
    layout.rate = 44100;
    layout.claimedDataSize = 20000;
    Bytes file = tools::makeWave(layout, data);
    file.resize(file.size() - 2);  // half a frame cut off: 19,598 bytes held
    const harness::RunResult result = convert(file, {"/8"}, small);
    EXPECT_EQ(result.status, 0);
    // The first of the two closing newlines ends the warning, the second is the one the reduction
    // prints in place of the completion line.
    EXPECT_EQ(result.out, kBanner +
                              "\nSONBLOK: Warning : 1012: BELL.WAV holds 19598 bytes of data, not "
                              "20000; those are converted.\n\n");
    // The cut takes the last frame's second 16-bit sample, and two zero bytes replace it. The
    // reduction is then computed over the full 4900 frames, which give 4900 output bytes.
    Bytes held(data.begin(), data.end() - 2);
    held.resize(19600, 0);
    EXPECT_EQ(voc(), concat({vocHeader(false), newSoundDataHead(4900, 22050, 8, 2, 0),
                             referenceReduction(held, 2), kTerminator}));
}

// The file has two faults: three channels, and 1500 bytes of data where 3000 are claimed. The
// exact comparison shows that the refusal comes alone, without warning 1012 before it.
TEST_F(Conversion, RefusedFileWithHeldDataGetsOnlyItsRefusal) {
    tools::WaveFileLayout layout;
    layout.channels = 3;
    layout.claimedDataSize = 3000;
    const harness::RunResult result = convert(tools::makeWave(layout, pcm(3, 8, 500)));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, kBanner +
                              "\nSONBLOK: error 4013: BELL.WAV has a WAVE format that cannot be "
                              "converted: 3 channels.\n");
}

// The boundary of the held-data rule: with no byte at all there is nothing to convert, so the
// result is the corruption error instead of a warning and an empty VOC file.
TEST_F(Conversion, FileWithoutADataByteIsTheEmptyDataChunk) {
    tools::WaveFileLayout layout;
    layout.claimedDataSize = 3000;
    const harness::RunResult result = convert(tools::makeWave(layout, {}));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, kBanner + kCorrupted);
    EXPECT_FALSE(vocExists());
}

// Data that end while they are read (the file shrank after its size was taken) are cut off,
// copied or reduced: the reads report the end of the file after the budget.
struct ShrunkCase {
    const char* label;
    std::uint16_t bits;
    std::vector<std::string> switches;
    std::uint64_t readBudget;
};

class ShrunkData : public testing::TestWithParam<ShrunkCase> {};

TEST_P(ShrunkData, AreCutOffAndTheVocFileDeleted) {
    const ShrunkCase& c = GetParam();
    harness::Sandbox sandbox;
    // The header is truthful and the file complete, so only the read budget set below can make the
    // data end early. This separates the case from HeldData, where the shortage is known before
    // the samples are read.
    sandbox.writeFile("BELL.WAV", wave(1, c.bits, 22050, pcm(1, c.bits, 8000)));
    harness::RunOptions options;
    // Slices of 1024 bytes spread the reduction's 16,000 input bytes over 16 pieces. In chunks of
    // 49,152 bytes they would all fit into the first one.
    options.largestFreeParagraphs = 64;
    options.faults.readBudget = c.readBudget;
    std::vector<std::string> arguments{"BELL.WAV"};
    arguments.insert(arguments.end(), c.switches.begin(), c.switches.end());
    const harness::RunResult result = run(sandbox, arguments, options);
    EXPECT_EQ(result.status, 1);
    // A search instead of an exact comparison, so the rest of the output may vary. The output is
    // printed when the text is not found.
    EXPECT_NE(result.out.find(kCorrupted), std::string::npos) << result.out;
    EXPECT_FALSE(sandbox.fileExists("BELL.VOC"));
}

INSTANTIATE_TEST_SUITE_P(Conversion, ShrunkData,
                         testing::Values(ShrunkCase{"copied", 8, {}, 6},
                                         ShrunkCase{"reduced", 16, {"/8"}, 6}),
                         [](const testing::TestParamInfo<ShrunkCase>& case_info) {
                             return case_info.param.label;
                         });

TEST_F(Conversion, NoSampleDataIsCutOff) {
    const harness::RunResult result = convert(wave(1, 8, 22050, {}));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, kBanner + kCorrupted);
    EXPECT_FALSE(vocExists());
}

TEST_F(Conversion, NoDataChunkIsCutOff) {
    Bytes file = wave(1, 8, 22050, {});
    // 12 bytes of RIFF header plus 8 + 16 bytes of format chunk make 36.
    file.resize(36);  // "RIFF", size, "WAVE" and the format chunk only
    const harness::RunResult result = convert(file);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, kBanner + kCorrupted);
    EXPECT_FALSE(vocExists());
}

// The reduction treats the same cut file differently from the copy: a missing data chunk counts as
// zero samples, not as corruption. The run succeeds with a block of size 0 at the halved rate, and
// prints no progress line because there is no chunk to report.
TEST_F(Conversion, NoDataChunkReducedGivesAnEmptyBlock) {
    Bytes file = wave(1, 16, 22050, {});
    file.resize(36);
    const harness::RunResult result = convert(file, {"/8"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, kBanner + "\n");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(voc(), concat({vocHeader(false), newSoundDataHead(0, 11025, 8, 1, 0), kTerminator}));
}

// A read that returns fewer bytes than requested is not the end of the file. The converter has to
// go on reading for the rest, in the header as well as in the samples, or the output would lose
// bytes.
TEST_F(Conversion, ShortReadsInsideTheFileLoseNothing) {
    const Bytes data = pcm(1, 8, 5000, 22050, tools::SignalKind::Noise);
    harness::RunOptions options;
    // Shortens the first twelve reads in a row. The last argument cycles through 2, 3 and 1 as nth
    // grows.
    for (std::uint64_t nth = 1; nth <= 12; ++nth) {
        options.faults.faults.push_back(
            fault(storage::Operation::Read, nth, storage::FaultKind::Short, 1 + nth % 3));
    }
    const harness::RunResult result = convert(wave(1, 8, 22050, data), {}, options);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(voc(), concat({vocHeader(false), newSoundDataHead(5000, 22050, 8, 1, 0), data,
                             kTerminator}));
    // The same in the reduction.
    const Bytes data16 = pcm(2, 16, 30000, 44100, tools::SignalKind::Noise);
    const harness::RunResult reduced = convert(wave(2, 16, 44100, data16), {"/8"}, options);
    EXPECT_EQ(reduced.status, 0);
    EXPECT_EQ(voc(), concat({vocHeader(false), newSoundDataHead(30000, 22050, 8, 2, 0),
                             referenceReduction(data16, 2), kTerminator}));
}

TEST_F(Conversion, HeaderWrittenByOtherToolsWithListChunk) {
    // Most of today's tools put a LIST chunk before the data.
    const Bytes data = pcm(2, 16, 500);
    tools::WaveFileLayout layout;
    layout.channels = 2;
    layout.bitsPerSample = 16;
    layout.extraSizeField = true;
    layout.chunksBeforeData = {tools::listChunk()};
    // No rate is set in the layout, so its default of 22050 Hz is the one expected in the block.
    // 500 stereo frames of 16 bits are the 2000 bytes.
    EXPECT_EQ(convert(tools::makeWave(layout, data)).status, 0);
    EXPECT_EQ(voc(), concat({vocHeader(false), newSoundDataHead(2000, 22050, 16, 2, 4), data,
                             kTerminator}));
}

}  // namespace
}  // namespace sonblok_test
