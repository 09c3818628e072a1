/*
 * Checks how StructureCollector gathers a sound's text, markers and loops up to fixed limits, and
 * how scaleFrame carries a frame number from one sample rate to another. The collector tests fill
 * a fresh collector through its begin, append and add calls, then read structure() and, where it
 * matters, takeWarnings(). Reaching a limit is not a failure: the excess is dropped and the
 * collector says so once for that kind of item.
 */
#include "sonconv/metadata/metadata.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "formats/wave_metadata.h"

namespace {

using namespace sonconv;

using Bytes = std::vector<std::uint8_t>;

Bytes text(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

TEST(StructureCollector, TextBlocksJoinedByLineFeedsBytesKept) {
    StructureCollector collector;
    collector.beginText();
    collector.appendText(Bytes{'a', 0, 0xFF});
    collector.appendText(text("b"));  // a block handed over in two parts
    collector.beginText();            // an empty block still stands for a line
    collector.beginText();
    // The line feed inside the block is data: it is kept as it is, and no other is added at the
    // end of the text.
    collector.appendText(text("c\n"));
    EXPECT_TRUE(collector.takeWarnings().empty());
    const SoundStructure& got = collector.structure();
    EXPECT_TRUE(got.hasText);
    EXPECT_EQ(got.text, (Bytes{'a', 0, 0xFF, 'b', '\n', '\n', 'c', '\n'}));
}

TEST(StructureCollector, NoTextBlockIsNoText) {
    StructureCollector collector;
    collector.addMarker(5, 1);
    EXPECT_FALSE(collector.structure().hasText);
}

TEST(StructureCollector, TextStopsAtItsLimitWithOneWarning) {
    StructureCollector collector;
    collector.beginText();
    collector.appendText(Bytes(kMaxTextSize - 1, 'x'));
    EXPECT_EQ(collector.textRoom(), 1u);
    collector.beginText();  // its line feed takes the last byte
    collector.appendText(text("yz"));
    // A block begun with no room left adds nothing and, the overflow being reported already, no
    // second warning.
    collector.beginText();
    collector.appendText(text("w"));
    EXPECT_EQ(collector.textRoom(), 0u);
    const SoundStructure& got = collector.structure();
    ASSERT_EQ(got.text.size(), kMaxTextSize);
    EXPECT_EQ(got.text.back(), '\n');
    EXPECT_EQ(collector.takeWarnings().size(), 1u);
}

TEST(StructureCollector, MarkersAndLoopsStopAtTheirLimits) {
    StructureCollector collector;
    // Three past the limit: the first items given are the ones kept, so the last marker kept has
    // frame kMaxCuePoints - 1.
    for (std::size_t i = 0; i < formats::kMaxCuePoints + 3; ++i) {
        collector.addMarker(i, static_cast<std::uint16_t>(i));
    }
    for (std::size_t i = 0; i < formats::kMaxSampleLoops + 3; ++i) {
        collector.addLoop(10 * i, 10 * i + 5, kEndlessRepeat);
    }
    const SoundStructure& got = collector.structure();
    EXPECT_EQ(got.markers.size(), formats::kMaxCuePoints);
    EXPECT_EQ(got.markers.back().frame, formats::kMaxCuePoints - 1);
    EXPECT_EQ(got.loops.size(), formats::kMaxSampleLoops);
    EXPECT_EQ(collector.takeWarnings().size(), 2u);
    // Taking the warnings empties the list.
    EXPECT_TRUE(collector.takeWarnings().empty());
}

TEST(StructureCollector, EmptyLoopIsNotKept) {
    StructureCollector collector;
    collector.addLoop(100, 100, kEndlessRepeat);
    // An end before the start counts as empty too; 100 to 101 is the shortest loop kept, one
    // frame.
    collector.addLoop(100, 50, kEndlessRepeat);
    collector.addLoop(100, 101, 3);
    ASSERT_EQ(collector.structure().loops.size(), 1u);
    EXPECT_EQ(collector.structure().loops[0].repeatCount, 3);
}

struct ScaleCase {
    const char* name;
    std::uint64_t frame;
    std::uint32_t from;
    std::uint32_t to;
    std::uint64_t expected;
};

class ScaleFrame : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(ScaleFrame, RoundedToNearest) {
    EXPECT_EQ(scaleFrame(GetParam().frame, GetParam().from, GetParam().to), GetParam().expected);
}

// HalfRoundsUp is 1 * 22050 / 44100 = 0.5, giving 1; BelowHalfRoundsDown is 0.25, giving 0. The
// product in NoOverflow, 2^52 * 999999, does not fit in 64 bits, so a plain 64-bit multiplication
// would wrap. With a source rate of 0 there is nothing to divide by, and the frame comes back
// unchanged.
INSTANTIATE_TEST_SUITE_P(
    Rates, ScaleFrame,
    ::testing::Values(ScaleCase{"Zero", 0, 22050, 44100, 0},
                      ScaleCase{"Doubled", 12345, 22050, 44100, 24690},
                      ScaleCase{"HalfRoundsUp", 1, 44100, 22050, 1},
                      ScaleCase{"BelowHalfRoundsDown", 1, 44100, 11025, 0},
                      ScaleCase{"AboveHalfRoundsUp", 3, 44100, 11025, 1},
                      ScaleCase{"Downward", 44100, 44100, 8000, 8000},
                      ScaleCase{"Upward", 8000, 8000, 11025, 11025},
                      ScaleCase{"Odd", 1001, 48000, 44100, 920},  // 919.66
                      ScaleCase{"SameRate", 987654321, 11025, 11025, 987654321},
                      ScaleCase{"NoOverflow", std::uint64_t{1} << 52, 1'000'000, 999'999,
                                4503595123770869},  // 2^52 - 4503599.63
                      ScaleCase{"NoRate", 77, 0, 44100, 77}),
    [](const auto& case_info) { return case_info.param.name; });

}  // namespace
