/*
 * Plays an EventPlan against a stretch of sound and compares the outcome, written as one line of
 * words, with the expected line. The plan is asked in a fixed order: takeDue at frame 0, then
 * framesBeforeNext and takeDue in turn as the frames advance, finish with the total, and last
 * takeWarnings. No samples are involved; only frame counts move.
 */
#include "sonconv/metadata/metadata_events.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace sonconv;

std::string word(char kind, std::uint64_t value) {
    std::string text(1, kind);
    text += std::to_string(value);
    return text;
}

// The events as words: "T:<text>", "M<number>", "R<count>", "E". Each must stand at `frame`.
void describe(const std::vector<StreamEvent>& events, std::uint64_t frame,
              std::vector<std::string>& words) {
    for (const StreamEvent& event : events) {
        EXPECT_EQ(event.frame, frame) << "an event handed on away from its frame";
        switch (event.kind) {
            case StreamEvent::Kind::Text:
                words.push_back("T:" + event.text);
                break;
            case StreamEvent::Kind::Marker:
                words.push_back(word('M', event.markerValue));
                break;
            case StreamEvent::Kind::LoopStart:
                words.push_back(word('R', event.repeatCount));
                break;
            // A bare S is a silence event; sound is written by playWith with its frame count after
            // the S.
            case StreamEvent::Kind::Silence:
                words.push_back("S");
                break;
            case StreamEvent::Kind::LoopEnd:
                words.push_back("E");
                break;
        }
    }
}

// Hands on `totalFrames` frames the way the WAVE reader does: pieces of at most `pieceFrames`,
// split where the plan says an event is due. Sound is "S<frames>".
std::string playWith(EventPlan& plan, std::uint64_t totalFrames, std::uint64_t pieceFrames) {
    std::vector<std::string> words;
    std::uint64_t frame = 0;
    describe(plan.takeDue(0), 0, words);
    while (frame < totalFrames) {
        // The nearest of three limits ends the piece. With 25 frames, pieces of 10 and a marker at
        // 12, the pieces are 10, 2, 10 and 3: the marker cuts the second one short, and the next
        // starts at full size from there.
        const std::uint64_t n =
            std::min({totalFrames - frame, pieceFrames, plan.framesBeforeNext(frame)});
        EXPECT_GT(n, 0u);
        // EXPECT_GT does not stop the test, and a piece of no frames would keep this loop going
        // for ever.
        if (n == 0) {
            break;
        }
        words.push_back(word('S', n));
        frame += n;
        describe(plan.takeDue(frame), frame, words);
    }
    // The plan is built without the length of the sound, so only here does it learn what lies past
    // the end. Events it still hands on, such as the end of a loop cut short, must stand at the
    // last frame.
    describe(plan.finish(totalFrames), totalFrames, words);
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
    std::uint64_t pieceFrames;
    std::string events;
    std::size_t warnings;
};

class EventPlanCases : public ::testing::TestWithParam<PlanCase> {};

TEST_P(EventPlanCases, EventsStandWhereTheirFramesAre) {
    EventPlan plan(GetParam().structure);
    EXPECT_EQ(playWith(plan, GetParam().totalFrames, GetParam().pieceFrames), GetParam().events);
    EXPECT_EQ(plan.takeWarnings().size(), GetParam().warnings);
}

// `hasText` is separate from `text` because an empty comment is still a comment: it gives the word
// "T:" where no comment gives nothing.
SoundStructure structure(std::vector<Marker> markers, std::vector<Loop> loops = {},
                         const std::string& text = "", bool hasText = false) {
    SoundStructure s;
    s.markers = std::move(markers);
    s.loops = std::move(loops);
    s.text.assign(text.begin(), text.end());
    s.hasText = hasText;
    return s;
}

// A loop's end is the frame after its last, so 20 to 60 plays as S40, and at a shared frame one
// loop ends before the next starts. In PastTheEnd the sound has 100 frames: the marker at 150 and
// the loop from 130 are dropped and the loop from 80 to 120 is cut at 100, which makes three
// warnings, while the marker at exactly 100 stays. An overlapping loop is dropped whole, with one
// warning.
INSTANTIATE_TEST_SUITE_P(
    Structures, EventPlanCases,
    ::testing::Values(
        PlanCase{"NothingToSay", {}, 100, 1000, "S100", 0},
        PlanCase{"MarkerSplitsSound", structure({{40, 5}}), 100, 1000, "S40 M5 S60", 0},
        PlanCase{"MarkersAtStartAndEnd", structure({{0, 1}, {100, 2}}), 100, 1000, "M1 S100 M2", 0},
        PlanCase{"MarkersAtOneFrameKeepTheirOrder", structure({{10, 3}, {10, 1}}), 20, 1000,
                 "S10 M3 M1 S10", 0},
        PlanCase{"MarkersGivenOutOfOrder", structure({{30, 2}, {10, 1}}), 40, 1000,
                 "S10 M1 S20 M2 S10", 0},
        PlanCase{"TextBeforeEverything", structure({{0, 1}}, {}, "hi", true), 10, 1000,
                 "T:hi M1 S10", 0},
        PlanCase{"EmptyTextIsABlock", structure({}, {}, "", true), 10, 1000, "T: S10", 0},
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
        PlanCase{"NoSound", structure({{0, 7}, {1, 8}}, {}, "x", true), 0, 1000, "T:x M7", 1}),
    [](const auto& case_info) { return case_info.param.name; });

}  // namespace
