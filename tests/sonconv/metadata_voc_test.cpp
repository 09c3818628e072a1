#include "sonconv/metadata_voc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "formats/bytes.h"
#include "formats/voc.h"

namespace {

using namespace sonconv;

using Bytes = std::vector<std::uint8_t>;

std::string word(char kind, std::uint32_t value) {
    std::string text(1, kind);
    text += std::to_string(value);
    return text;
}

// The blocks of `bytes` as words: "T<length>:<text>", "M<number>", "R<count>", "E".
void describe(const Bytes& bytes, std::vector<std::string>& words) {
    // Each block is a type byte, a 24-bit little-endian body length and the body. The ASSERT
    // macros can be used only in a function returning void, which is why the words go out through
    // a parameter; a failure leaves this function but not its caller.
    std::size_t offset = 0;
    while (offset < bytes.size()) {
        ASSERT_GE(bytes.size() - offset, formats::kBlockHeaderSize);
        const std::uint8_t type = bytes[offset];
        const std::uint32_t length = formats::loadLe24(bytes, offset + 1);
        // The check above guarantees a whole header, so this unsigned subtraction can't wrap, and
        // the body is known to be inside the buffer before it is read.
        ASSERT_GE(bytes.size() - offset - formats::kBlockHeaderSize, length);
        const std::size_t body = offset + formats::kBlockHeaderSize;
        switch (type) {
            case 4:
                ASSERT_EQ(length, 2u);
                words.push_back(word('M', formats::loadLe16(bytes, body)));
                break;
            case 5:
                words.push_back(word('T', length) + ":" +
                                std::string(bytes.begin() + body, bytes.begin() + body + length));
                break;
            case 6:
                ASSERT_EQ(length, 2u);
                words.push_back(word('R', formats::loadLe16(bytes, body)));
                break;
            case 7:
                ASSERT_EQ(length, 0u);
                words.push_back("E");
                break;
            default:
                FAIL() << "block type " << int{type};
        }
        offset = body + length;
    }
}

// Writes `totalFrames` frames the way the VOC writer does: sound blocks of at most
// `blockFrames`, split where the plan says a block is due. Sound blocks are "S<frames>".
std::string writeWith(VocStructurePlan& plan, std::uint64_t totalFrames,
                      std::uint64_t blockFrames) {
    std::vector<std::string> words;
    describe(plan.leadingBlocks(), words);
    Bytes due;
    // Blocks for frame 0 are fetched before the loop, so that framesBeforeNext(0) looks past them;
    // a marker at 0 would otherwise leave no frames for the first sound block.
    plan.takeBlocksDue(0, due);
    std::uint64_t frame = 0;
    while (frame < totalFrames) {
        describe(due, words);
        due.clear();
        const std::uint64_t n =
            std::min({totalFrames - frame, blockFrames, plan.framesBeforeNext(frame)});
        EXPECT_GT(n, 0u);
        // A plan that reports no progress would keep this loop running forever, so the test
        // records the failure and stops.
        if (n == 0) {
            break;
        }
        words.push_back(word('S', static_cast<std::uint32_t>(n)));
        frame += n;
        plan.takeBlocksDue(frame, due);
    }
    // Blocks due at the very last frame are still waiting in due, since the loop describes them
    // only ahead of more sound; they are described here together with what finish adds.
    plan.finish(totalFrames, due);
    describe(due, words);
    std::string joined;
    for (const std::string& each : words) {
        if (!joined.empty()) {
            joined += ' ';
        }
        joined += each;
    }
    return joined;
}

struct PlanCase {
    const char* name;
    SoundStructure structure;
    std::uint64_t totalFrames;
    std::uint64_t blockFrames;
    std::string blocks;
    std::size_t warnings;
};

class VocPlan : public ::testing::TestWithParam<PlanCase> {};

TEST_P(VocPlan, BlocksStandWhereTheirFramesAre) {
    VocStructurePlan plan(GetParam().structure);
    EXPECT_EQ(writeWith(plan, GetParam().totalFrames, GetParam().blockFrames), GetParam().blocks);
    EXPECT_EQ(plan.takeWarnings().size(), GetParam().warnings);
}

// Markers and loops are passed on in the order given, unsorted, so cases can check that the plan
// orders them itself.
SoundStructure structure(std::vector<Marker> markers, std::vector<Loop> loops = {},
                         const std::string& text = "", bool hasText = false) {
    SoundStructure s;
    s.markers = std::move(markers);
    s.loops = std::move(loops);
    s.text.assign(text.begin(), text.end());
    s.hasText = hasText;
    return s;
}

// At a shared frame a repeat end comes before markers, and markers before a repeat start, which
// keeps edge markers outside the loop. In BlockSizeAndMarkersBothSplit the limit of 10 gives S10,
// the marker at 12 cuts S2, and the remaining 13 frames become S10 S3. An overlapping loop
// disappears whole, causing no split at 30 or 70. In PastTheEnd the repeat opened at 80 is still
// closed, although its end at 120 is never reached.
INSTANTIATE_TEST_SUITE_P(
    Structures, VocPlan,
    ::testing::Values(
        PlanCase{"NothingToSay", {}, 100, 1000, "S100", 0},
        PlanCase{"MarkerSplitsSound", structure({{40, 5}}), 100, 1000, "S40 M5 S60", 0},
        PlanCase{"MarkersAtStartAndEnd", structure({{0, 1}, {100, 2}}), 100, 1000, "M1 S100 M2", 0},
        PlanCase{"MarkersAtOneFrameKeepTheirOrder", structure({{10, 3}, {10, 1}}), 20, 1000,
                 "S10 M3 M1 S10", 0},
        PlanCase{"MarkersGivenOutOfOrder", structure({{30, 2}, {10, 1}}), 40, 1000,
                 "S10 M1 S20 M2 S10", 0},
        PlanCase{"TextBeforeEverything", structure({{0, 1}}, {}, "hi", true), 10, 1000,
                 "T2:hi M1 S10", 0},
        PlanCase{"EmptyTextIsABlock", structure({}, {}, "", true), 10, 1000, "T0: S10", 0},
        PlanCase{"MarkersAtLoopEdgesStayOutside",
                 structure({{20, 1}, {60, 2}}, {{20, 60, kEndlessRepeat}}), 100, 1000,
                 "S20 M1 R65535 S40 E M2 S40", 0},
        PlanCase{"CountedLoop", structure({}, {{0, 10, 4}}), 10, 1000, "R4 S10 E", 0},
        PlanCase{"BlockSizeAndMarkersBothSplit", structure({{12, 9}}), 25, 10, "S10 S2 M9 S10 S3",
                 0},
        PlanCase{"AdjacentLoops", structure({}, {{50, 60, 1}, {10, 50, 2}}), 70, 1000,
                 "S10 R2 S40 E R1 S10 E S10", 0},
        PlanCase{"OverlappingLoopLeftOut", structure({}, {{10, 50, 2}, {30, 70, 1}}), 80, 1000,
                 "S10 R2 S40 E S30", 1},
        PlanCase{"PastTheEnd", structure({{150, 1}, {100, 2}}, {{80, 120, 3}, {130, 140, 3}}), 100,
                 1000, "S80 R3 S20 M2 E", 3},
        PlanCase{"NoSound", structure({{0, 7}, {1, 8}}, {}, "x", true), 0, 1000, "T1:x M7", 1}),
    [](const auto& info) { return info.param.name; });

TEST(VocBlocks, Bytes) {
    EXPECT_EQ(encodeMarkerBlock(0x1234), (std::array<std::uint8_t, 6>{4, 2, 0, 0, 0x34, 0x12}));
    EXPECT_EQ(encodeRepeatStartBlock(0xFFFF),
              (std::array<std::uint8_t, 6>{6, 2, 0, 0, 0xFF, 0xFF}));
    EXPECT_EQ(encodeRepeatEndBlock(), (std::array<std::uint8_t, 4>{7, 0, 0, 0}));
    // This header covers only the type and the text length, low byte first; the three different
    // length bytes would expose a wrong order.
    EXPECT_EQ(encodeTextBlockHeader(0x012345), (std::array<std::uint8_t, 4>{5, 0x45, 0x23, 0x01}));
}

}  // namespace
