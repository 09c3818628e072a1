// The walk over the blocks of small VOC files: rate and channel rules, packed and unknown
// data, silence, loops, and files that end without a Terminator. Each case converts IN.VOC to
// OUT.WAV and checks the WAVE data, the header, the progress lines and the warnings.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/sonriff/sonriff_runs.h"

namespace sonriff_test {
namespace {

using tools::VocBlock;

struct Header {
    std::uint16_t channels = 1;
    std::uint32_t rate = 11025;
    std::uint16_t bits = 8;
};

struct Case {
    std::string name;
    std::vector<VocBlock> blocks;
    std::vector<std::string> switches;
    Bytes data;
    std::string progress;  // the console
    int warnings = 0;
    Header header;
    bool terminator = true;
    Bytes tail;  // bytes after the last block, in place of a Terminator
};

// 11025 Hz stereo in an Extended block's 16-bit time constant: R = 22051, halved to 11025.
constexpr std::uint16_t kExtended11025Stereo = 53927;
// 22050 Hz stereo: R = 44107, halved to 22053.
constexpr std::uint16_t kExtended22050Stereo = 59732;

VocBlock lengthOnly(formats::VocBlockType type, std::uint32_t length) {
    VocBlock block = tools::rawBlock(type, {});
    block.lengthOverride = length;
    return block;
}

Case c(std::string name, std::vector<VocBlock> blocks, std::vector<std::string> switches,
       Bytes data, std::string progress, int warnings = 0, Header header = {},
       bool terminator = true, Bytes tail = {}) {
    return Case{std::move(name), std::move(blocks),   std::move(switches),
                std::move(data), std::move(progress), warnings,
                header,          terminator,          std::move(tail)};
}

Bytes repeated(const Bytes& bytes, std::size_t times) {
    Bytes all;
    for (std::size_t i = 0; i < times; ++i) {
        all.insert(all.end(), bytes.begin(), bytes.end());
    }
    return all;
}

VocBlock lengthOnlyMarker(std::uint32_t length) {
    VocBlock block = tools::markerBlock(7);
    block.lengthOverride = length;
    return block;
}

const std::vector<Case>& cases() {
    using namespace tools;
    static const std::vector<Case> table = {
        c("HeaderAndTerminatorOnly", {}, {}, {}, "", 0),
        // 166 stands for exactly 11025 Hz: copied, the odd last byte discarded.
        c("Code166Is11025", {soundDataBlock(166, {1, 2, 3, 4, 5})}, {}, {1, 2, 3, 4},
          progressLines(0, 0)),
        c("Code131Is8000", {soundDataBlock(131, {10, 20, 30, 40})}, {}, {10, 20, 25, 30, 40},
          progressLines(0, 0)),
        // 211 stands for exactly 22050 Hz (22222 would keep 1, 3, 5).
        c("Code211Is22050", {soundDataBlock(211, {1, 2, 3, 4, 5, 6})}, {}, {1, 2, 4, 6},
          progressLines(0, 0)),
        c("FirstRateStands",
          {soundDataBlock(131, {10, 20, 30, 40}), soundDataBlock(166, {10, 20, 30, 40})}, {},
          {10, 20, 25, 30, 40, 10, 20, 25, 30, 40}, progressLines(0, 1)),
        // Stereo at 22053 Hz counts as 22050 and is copied; the block after it is mono again.
        c("ExtendedStereoHoldsForOneBlock",
          {extendedBlock(kExtended22050Stereo, 1), soundDataBlock(211, {1, 2, 3, 4, 5, 6}),
           soundDataBlock(211, {7, 8})},
          {"/C2", "/R22"}, {1, 2, 3, 4, 5, 6, 7, 7, 8, 8}, progressLines(0, 1), 0, {2, 22050, 8}),
        c("PackedSoundDataPassedOver",
          {soundDataBlock(166, {1, 2, 3}, 1), soundDataBlock(166, {4, 5, 6, 7})}, {}, {4, 5, 6, 7},
          progressLines(0, 0), 1),
        // Stereo NewSoundData at 22050 with 44100 requested: 11025 to 22050, mixed to mono;
        // the SoundData block after it keeps both rates. The header claims the requested rate.
        c("StereoNewSoundDataHalvesBothRates",
          {newSoundDataBlock(22050, 8, 2, 0, {10, 20, 30, 40, 50, 60}),
           soundDataBlock(166, {10, 20, 30})},
          {"/R44"}, {15, 25, 35, 45, 55, 10, 15, 20, 25, 30}, progressLines(0, 1), 0,
          {1, 44100, 8}),
        // Passed over: the halved target rate stays and no NewSoundData counts as converted.
        c("NewSoundDataOtherCodecPassedOver", {newSoundDataBlock(22050, 8, 2, 6, {1, 2, 3, 4})},
          {"/R22"}, {}, "", 1, {1, 11025, 8}),
        c("SixteenBitNewSoundData",
          {newSoundDataBlock(11025, 16, 1, 4, concat({le16({-1, 2, 300}), {0x55}}))}, {},
          le16({-1, 2, 300}), progressLines(0, 0), 0, {1, 11025, 16}),
        c("SilenceExpandedOnRequest", {silenceBlock(1000, 131)}, {"/SON"}, Bytes(1378, 128), ""),
        c("SilenceIgnoredByDefault", {silenceBlock(1000, 131)}, {"/SOFF"}, {}, ""),
        c("SilenceAt22050", {silenceBlock(1000, 131)}, {"/SON", "/R22"}, Bytes(2756, 128), "", 0,
          {1, 22050, 8}),
        c("SilenceInLoopBodyAlwaysExpanded",
          {repeatStartBlock(1), silenceBlock(1000, 131), repeatEndBlock()}, {"/LON"},
          Bytes(2 * 1378, 128), ""),
        // Inside a loop body 166 decodes as 11111 Hz: 98 inserted samples where 11025 gives 99.
        c("LoopBodyRateByFormula",
          {repeatStartBlock(0), soundDataBlock(166, Bytes(100, 100)), repeatEndBlock()}, {"/R22"},
          Bytes(198, 100), progressLines(0, 0), 0, {1, 22050, 8}),
        c("TopLevelRateSpecialCase", {soundDataBlock(166, Bytes(100, 100))}, {"/R22"},
          Bytes(199, 100), progressLines(0, 0), 0, {1, 22050, 8}),
        c("LoopPlayedOutOnRequest",
          {repeatStartBlock(2), soundDataBlock(166, {1, 2}), repeatEndBlock()}, {"/LON"},
          {1, 2, 1, 2, 1, 2}, progressLines(0, 2)),
        c("LoopPlayedOnceByDefault",
          {repeatStartBlock(2), soundDataBlock(166, {1, 2}), repeatEndBlock()}, {}, {1, 2},
          progressLines(0, 0)),
        c("EndlessLoopPlayedOnce",
          {repeatStartBlock(0xFFFF), soundDataBlock(166, {1, 2}), repeatEndBlock()}, {"/LON"},
          {1, 2}, progressLines(0, 0)),
        // A pass that appends no data ends its loop; the passes it spares are still counted in
        // the progress line of the block after the loop, and their lines are not shown.
        c("EmptyLoopEndsAfterOnePass",
          {repeatStartBlock(65534), repeatEndBlock(), soundDataBlock(166, {1, 2})}, {"/LON"},
          {1, 2}, progressLines(0, 0)),
        c("MarkerLoopEndsAfterOnePass",
          {repeatStartBlock(65534), markerBlock(1), markerBlock(2), repeatEndBlock(),
           soundDataBlock(166, {1, 2})},
          {"/LON"}, {1, 2}, progressLines(0, 0)),
        c("LoopOfEmptyBlocksCountsEveryPass",
          {soundDataBlock(166, {}), repeatStartBlock(2), soundDataBlock(166, {}),
           soundDataBlock(166, {7}), repeatEndBlock(), soundDataBlock(166, {1, 2})},
          {"/LON"}, {1, 2}, progressLines(0, 2) + progressLines(7, 7)),
        c("PackedLoopWarnsOnce",
          {repeatStartBlock(9), soundDataBlock(166, {1, 2}, 1), repeatEndBlock()}, {"/LON"}, {}, "",
          1),
        c("EmptySilenceLoopEndsAfterOnePass",
          {repeatStartBlock(65534), silenceBlock(0, 131), repeatEndBlock()}, {"/LON"}, {}, ""),
        c("DataLoopPlaysEveryPass",
          {repeatStartBlock(65534), soundDataBlock(166, {1, 2}), repeatEndBlock()}, {"/LON"},
          repeated({1, 2}, 65535), progressLines(0, 65534)),
        c("TextInLoopChangesNothing",
          {repeatStartBlock(2), textBlock("hello"), soundDataBlock(166, {1, 2}), textBlock("x"),
           repeatEndBlock()},
          {"/LON"}, {1, 2, 1, 2, 1, 2}, progressLines(0, 2)),
        // RepeatStart B is passed over inside A, RepeatEnd B ends each pass of A, the blocks
        // after it are read once at the top level and RepeatEnd A is passed over there.
        c("LoopsDoNotNest",
          {repeatStartBlock(1), soundDataBlock(166, {1, 2}), repeatStartBlock(5),
           soundDataBlock(166, {3, 4}), repeatEndBlock(), soundDataBlock(166, {5, 6}),
           repeatEndBlock()},
          {"/LON"}, {1, 2, 3, 4, 1, 2, 3, 4, 5, 6}, progressLines(0, 4)),
        c("TerminatorInLoopEndsTheWalk",
          {repeatStartBlock(3), soundDataBlock(166, {1, 2}),
           rawBlock(formats::VocBlockType::Terminator, {}), soundDataBlock(166, {3, 4})},
          {"/LON"}, {1, 2}, progressLines(0, 0)),
        c("UnknownTypePassedOverByLength",
          {rawBlock(12, {9, 9, 9, 9, 9}), soundDataBlock(166, {1, 2})}, {}, {1, 2},
          progressLines(0, 0)),
        // Fixed parts are read by their size; the length field is not consulted for them.
        c("FixedPartLengthNotConsulted", {lengthOnlyMarker(50), soundDataBlock(166, {1, 2})}, {},
          {1, 2}, progressLines(0, 0)),
        c("MarkerIgnored", {markerBlock(7), soundDataBlock(166, {1, 2})}, {}, {1, 2},
          progressLines(0, 0)),
        c("RepeatEndOutsideLoopPassedOver", {repeatEndBlock(), soundDataBlock(166, {1, 2})}, {},
          {1, 2}, progressLines(0, 0)),
        // Many files lack the Terminator: the walk ends where the file does.
        c("MissingTerminator", {soundDataBlock(166, {1, 2})}, {}, {1, 2}, progressLines(0, 0), 0,
          {}, false),
        c("FileEndsInsideFixedPart", {soundDataBlock(166, {1, 2})}, {}, {1, 2}, progressLines(0, 0),
          0, {}, false, {9, 0x10, 0x00}),
        c("FileEndsAfterTypeByte", {soundDataBlock(166, {1, 2})}, {}, {1, 2}, progressLines(0, 0),
          0, {}, false, {1}),

        // A sound block for which no conversion is defined is passed over with the warning.
        c("ContinueBeforeAnyRate", {soundContinueBlock({1, 2}), soundDataBlock(166, {3, 4})}, {},
          {3, 4}, progressLines(0, 0), 1),
        c("NewSoundDataRateZero", {newSoundDataBlock(0, 8, 1, 0, {1, 2})}, {}, {}, "", 1),
        // The halved target rate stays: no NewSoundData block was converted.
        c("StereoNewSoundDataRateOne", {newSoundDataBlock(1, 8, 2, 0, {1, 2})}, {}, {}, "", 1,
          {1, 5512, 8}),
        // 16-bit stereo at 1 Hz against 5512 Hz: not one frame fits a slice.
        c("WordStereoTooSlowForASlice", {newSoundDataBlock(2, 16, 2, 4, le16({1, 2, 3, 4}))}, {},
          {}, "", 1, {1, 5512, 16}),
        // PCM whose width contradicts its codec.
        c("EightBitCodecWithSixteenBits", {newSoundDataBlock(11025, 16, 1, 0, {1, 2})}, {}, {}, "",
          1),
        c("SixteenBitCodecWithEightBits", {newSoundDataBlock(11025, 8, 1, 4, {1, 2})}, {}, {}, "",
          1),
        // 16-bit samples are converted as samples: 22050 to 11025 drops whole samples.
        c("SixteenBitRateConversion",
          {newSoundDataBlock(22050, 16, 1, 4, le16({-1, -2, -3, -4, -5, -6}))}, {},
          le16({-1, -2, -4, -6}), progressLines(0, 0), 0, {1, 11025, 16}),
        // Both rates halved to 11025: copied, frames mixed; three bytes make no whole frame.
        c("SixteenBitStereoToMono",
          {newSoundDataBlock(22050, 16, 2, 4, concat({le16({-3, 0, 1000, 2001}), {7, 7, 7}}))},
          {"/R22"}, le16({-2, 1500}), progressLines(0, 0), 0, {1, 22050, 16}),
        // A SoundContinue block continues the sound block before it in its channel mode and
        // width, whatever stands between.
        c("ContinueAfterStereoBlock",
          {extendedBlock(kExtended11025Stereo, 1), soundDataBlock(0, {10, 20, 30, 40}),
           markerBlock(1), soundContinueBlock({50, 60, 70, 80})},
          {}, {15, 35, 55, 75}, progressLines(0, 1)),
        c("ContinueAfterSixteenBitBlock",
          {newSoundDataBlock(11025, 16, 1, 4, le16({1000, -1000})),
           soundContinueBlock(le16({5, -5}))},
          {"/C2"}, le16({1000, 1000, -1000, -1000, 5, 5, -5, -5}), progressLines(0, 1), 0,
          {2, 11025, 16}),
        c("ContinueAfterPackedBlock", {soundDataBlock(166, {1, 2}, 1), soundContinueBlock({3, 4})},
          {}, {}, "", 2),
        c("ContinueAfterStereoInLoopPasses",
          {repeatStartBlock(1), extendedBlock(kExtended11025Stereo, 1), soundDataBlock(0, {10, 20}),
           soundContinueBlock({30, 40}), repeatEndBlock()},
          {"/LON"}, {15, 35, 15, 35}, progressLines(0, 3)),
        // Silence lasts its time at the rate of the header: after a converted stereo
        // NewSoundData block that is the requested rate, not the halved target rate; after one
        // that was passed over, the halved rate the header claims then.
        c("SilenceAfterStereoNewSoundData",
          {newSoundDataBlock(22050, 8, 2, 0, {10, 20, 30, 40}), silenceBlock(1000, 131)},
          {"/SON", "/R22"}, concat({{15, 35}, Bytes(2756, 128)}), progressLines(0, 0), 0,
          {1, 22050, 8}),
        c("SilenceAfterPassedOverStereoNewSoundData",
          {newSoundDataBlock(22050, 8, 2, 6, {10, 20, 30, 40}), silenceBlock(1000, 131)},
          {"/SON", "/R22"}, Bytes(1378, 128), "", 1, {1, 11025, 8}),
        // Silence lasts as long in every target: whole frames of the target.
        c("SilenceInStereoTarget", {silenceBlock(1000, 131)}, {"/SON", "/C2"}, Bytes(2756, 128), "",
          0, {2, 11025, 8}),
        c("SilenceInSixteenBitData",
          {newSoundDataBlock(11025, 16, 1, 4, le16({1})), silenceBlock(1000, 131)}, {"/SON"},
          concat({le16({1}), Bytes(2756, 0)}), progressLines(0, 0), 0, {1, 11025, 16}),
        // A silenceLength of 32768 or more is unsigned: 40000 x 1.378125 = 55125.
        c("LongSilenceUnsigned", {silenceBlock(40000, 131)}, {"/SON"}, Bytes(55125, 128), ""),
        c("EmptyTextBlock",
          {lengthOnly(formats::VocBlockType::Text, 0), soundDataBlock(166, {1, 2})}, {}, {1, 2},
          progressLines(0, 0)),
    };
    return table;
}

class BlockWalkerTest : public testing::TestWithParam<Case> {};

TEST_P(BlockWalkerTest, ConvertsTheBlocks) {
    const Case& c = GetParam();
    harness::Sandbox sandbox;
    tools::VocFileLayout layout;
    layout.terminator = c.terminator;
    Bytes file = tools::makeVoc(c.blocks, layout);
    file.insert(file.end(), c.tail.begin(), c.tail.end());
    sandbox.writeFile("in.voc", file);
    std::vector<std::string> arguments{"in", "out"};
    arguments.insert(arguments.end(), c.switches.begin(), c.switches.end());

    const harness::RunResult run = runSonriff(sandbox, arguments);

    std::string warnings;
    for (int i = 0; i < c.warnings; ++i) {
        warnings += kWarning;
    }
    EXPECT_EQ(run.out, kBanner + "Converting  IN.VOC\n" + warnings + "\n");
    EXPECT_EQ(run.err, c.progress);
    EXPECT_EQ(run.status, 128);
    const WaveFile wave = readWave(sandbox.readFile("OUT.WAV"));
    ASSERT_TRUE(wave.valid);
    const std::uint32_t pad = c.data.size() & 1u;
    Bytes expectedData = c.data;
    if (pad != 0) {
        expectedData.push_back(0);
    }
    EXPECT_EQ(wave.data, expectedData);
    EXPECT_EQ(wave.dataSize, c.data.size());
    EXPECT_EQ(wave.riffSize, c.data.size() + 38 + pad);
    EXPECT_EQ(wave.channels, c.header.channels);
    EXPECT_EQ(wave.rate, c.header.rate);
    EXPECT_EQ(wave.bits, c.header.bits);
    EXPECT_EQ(wave.blockAlign, c.header.channels * c.header.bits / 8);
    EXPECT_EQ(wave.bytesPerSecond, c.header.rate * wave.blockAlign);
}

INSTANTIATE_TEST_SUITE_P(Table, BlockWalkerTest, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<Case>& case_info) {
                             return case_info.param.name;
                         });

// Passed-over bytes are moved over, not read: a Text block of 100,000 bytes inside a loop of
// 100 passes costs two reads per pass, its type and its length, as a RepeatEnd does.
TEST(BlockWalkerPassOverTest, TextInLoopIsNotRead) {
    harness::Sandbox sandbox;
    sandbox.writeFile(
        "in.voc",
        tools::makeVoc({tools::repeatStartBlock(99), tools::textBlock(std::string(100000, 't')),
                        tools::soundDataBlock(166, {1, 2}), tools::repeatEndBlock()}));
    const harness::RunResult run = runSonriff(sandbox, {"in", "out", "/LON"});
    EXPECT_EQ(run.status, 128);
    // The header, the RepeatStart, in the first pass the Text block's, in every pass the sound
    // block's and the RepeatEnd's reads, and the Terminator: later passes go straight to the
    // sound block.
    EXPECT_EQ(run.counts.reads, 1u + 2u + 2u + (3u + 2u) * 100u + 1u);
    EXPECT_EQ(readWave(sandbox.readFile("OUT.WAV")).dataSize, 200u);
}

// A loop body of markers and unknown blocks around one short sound: the passes after the
// first visit the sound block and the RepeatEnd alone, so a pass costs what it writes, not
// the walk over the body; what the run writes and prints is as before.
TEST(BlockWalkerPassOverTest, BlocksThatDoNothingAreWalkedOnce) {
    constexpr std::uint32_t kPasses = 1000;
    constexpr std::size_t kEach = 1000;
    std::vector<VocBlock> blocks{tools::repeatStartBlock(kPasses - 1)};
    for (std::size_t i = 0; i < kEach; ++i) {
        blocks.push_back(tools::markerBlock(static_cast<std::uint16_t>(i)));
        blocks.push_back(tools::rawBlock(std::uint8_t{0x42}, {7}));
    }
    blocks.push_back(tools::soundDataBlock(166, {1, 2}));
    blocks.push_back(tools::textBlock("after"));
    blocks.push_back(tools::repeatEndBlock());
    harness::Sandbox sandbox;
    sandbox.writeFile("in.voc", tools::makeVoc(blocks));
    const harness::RunResult run = runSonriff(sandbox, {"in", "out", "/LON"});
    EXPECT_EQ(run.status, 128);
    EXPECT_EQ(run.err, progressLines(0, kPasses - 1));
    const auto wave = readWave(sandbox.readFile("OUT.WAV"));
    EXPECT_EQ(wave.dataSize, 2u * kPasses);
    // The header, the RepeatStart, the first pass over every block (two reads a marker, an
    // unknown block and the text, three the sound, two the RepeatEnd), the later passes over
    // the sound and the RepeatEnd, and the Terminator.
    EXPECT_EQ(run.counts.reads,
              1u + 2u + (2u * 2u * kEach + 2u + 3u + 2u) + (3u + 2u) * (kPasses - 1) + 1u);
}

// A body with more blocks that do something than the table of their places holds is walked
// again on every pass, and plays all the same.
TEST(BlockWalkerPassOverTest, LongBodyIsWalkedAgain) {
    constexpr std::uint32_t kPasses = 3;
    constexpr std::size_t kSounds = 5000;
    std::vector<VocBlock> blocks{tools::repeatStartBlock(kPasses - 1)};
    for (std::size_t i = 0; i < kSounds; ++i) {
        blocks.push_back(tools::markerBlock(1));
        const auto sample = static_cast<std::uint8_t>(i);
        blocks.push_back(tools::soundDataBlock(166, {sample, sample}));
    }
    blocks.push_back(tools::repeatEndBlock());
    harness::Sandbox sandbox;
    sandbox.writeFile("in.voc", tools::makeVoc(blocks));
    const harness::RunResult run = runSonriff(sandbox, {"in", "out", "/LON"});
    EXPECT_EQ(run.status, 128);
    const auto wave = readWave(sandbox.readFile("OUT.WAV"));
    ASSERT_EQ(wave.data.size(), 2 * kSounds * kPasses);
    for (std::size_t i = 0; i < wave.data.size(); ++i) {
        ASSERT_EQ(wave.data[i], static_cast<std::uint8_t>(i / 2 % kSounds)) << i;
    }
    EXPECT_EQ(run.counts.reads, 1u + 2u + (2u * kSounds + 3u * kSounds + 2u) * kPasses + 1u);
}

// 100 KB of loops of 65,535 passes that append nothing: one pass each, so a few reads per
// block in place of 65,535 passes of every loop.
TEST(BlockWalkerPassOverTest, EmptyLoopsArePlayedOnce) {
    constexpr std::size_t kLoops = 10000;
    std::vector<VocBlock> blocks;
    for (std::size_t i = 0; i < kLoops; ++i) {
        blocks.push_back(tools::repeatStartBlock(65534));
        blocks.push_back(tools::repeatEndBlock());
    }
    blocks.push_back(tools::soundDataBlock(166, {1, 2}));
    harness::Sandbox sandbox;
    const Bytes file = tools::makeVoc(blocks);
    ASSERT_GE(file.size(), 100000u);
    sandbox.writeFile("in.voc", file);
    const harness::RunResult run = runSonriff(sandbox, {"in", "out", "/LON"});
    EXPECT_EQ(run.status, 128);
    EXPECT_EQ(run.err, progressLines(0, 0));
    // The header, two reads per RepeatStart and per RepeatEnd, three for the sound block and
    // one for the Terminator.
    EXPECT_EQ(run.counts.reads, 1u + 4u * kLoops + 3u + 1u);
    EXPECT_EQ(readWave(sandbox.readFile("OUT.WAV")).data, (Bytes{1, 2}));
}

}  // namespace
}  // namespace sonriff_test
