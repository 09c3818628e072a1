/*
 * Checks the path between a SoundStructure and the WAVE chunks that carry it: cue points with
 * their labels, a comment and a sampler loop. Some tests encode a structure with
 * encodeStructureChunks and read the bytes back or decode them field by field; others build chunks
 * by hand, some of them damaged, and feed them to WaveStructureReader. The reader is given chunks
 * in file order through take(), finish() then settles markers and loops against the number of
 * frames, and takeWarnings() tells what was left out. The reading of a label as a number is tested
 * apart.
 */
#include "sonconv/metadata/metadata_wave.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "formats/bytes.h"
#include "formats/wave.h"
#include "formats/wave_metadata.h"
#include "tests/sonconv/sample_bytes.h"

namespace {

using namespace sonconv;

using Bytes = std::vector<std::uint8_t>;
using sonconv::testing::join;

Bytes text(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

// Feeds every chunk of `chunks` (whole chunks one after another, as they follow the data) to
// `reader`, the way the WAVE reader walks a file; returns the tags in their order.
std::vector<std::string> feed(WaveStructureReader& reader, const Bytes& chunks) {
    std::vector<std::string> tags;
    std::size_t offset = 0;
    while (chunks.size() - offset >= formats::kChunkHeaderSize) {
        const auto header = formats::decodeChunkHeader(std::span<const std::uint8_t>(chunks)
                                                           .subspan(offset)
                                                           .first<formats::kChunkHeaderSize>());
        offset += formats::kChunkHeaderSize;
        EXPECT_LE(header.distanceToNext(), chunks.size() - offset) << "chunk past the end";
        tags.emplace_back(header.tag.begin(), header.tag.end());
        // fits() comes before take(), so an oversized chunk is never handed over; the warning
        // expected for HugeChunkPassedOver therefore has to come from fits().
        if (WaveStructureReader::wants(header.tag) && reader.fits(header.tag, header.size)) {
            reader.take(header.tag,
                        std::span<const std::uint8_t>(chunks).subspan(offset, header.size));
        }
        // An odd-sized chunk is followed by a pad byte, so the step to the next header can be
        // longer than header.size, which is what take() is given.
        offset += header.distanceToNext();
    }
    EXPECT_EQ(offset, chunks.size());
    return tags;
}

// Has to return void, since ASSERT_EQ leaves the function on failure; stopping there keeps the
// loops from indexing past the end of the shorter list.
void expectSameStructure(const SoundStructure& got, const SoundStructure& expected) {
    ASSERT_EQ(got.markers.size(), expected.markers.size());
    for (std::size_t i = 0; i < got.markers.size(); ++i) {
        EXPECT_EQ(got.markers[i].frame, expected.markers[i].frame) << "marker " << i;
        EXPECT_EQ(got.markers[i].value, expected.markers[i].value) << "marker " << i;
    }
    EXPECT_EQ(got.hasText, expected.hasText);
    EXPECT_EQ(got.text, expected.text);
    ASSERT_EQ(got.loops.size(), expected.loops.size());
    for (std::size_t i = 0; i < got.loops.size(); ++i) {
        EXPECT_EQ(got.loops[i].start, expected.loops[i].start) << "loop " << i;
        EXPECT_EQ(got.loops[i].end, expected.loops[i].end) << "loop " << i;
        EXPECT_EQ(got.loops[i].repeatCount, expected.loops[i].repeatCount) << "loop " << i;
    }
}

// The tags are the chunks expected, in file order; an empty list means that no chunk at all is
// written.
struct RoundTripCase {
    const char* name;
    SoundStructure structure;
    std::vector<std::string> tags;
};

class StructureChunksRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

// Encodes and reads with the same frame count, so nothing is out of range and neither side may
// warn. Comparing the tags as well catches a structure that survives the trip through the wrong
// chunks.
TEST_P(StructureChunksRoundTrip, ReadBackAsWritten) {
    constexpr std::uint64_t kFrames = 100000;
    const EncodedChunks encoded = encodeStructureChunks(GetParam().structure, 22050, kFrames);
    EXPECT_TRUE(encoded.warnings.empty());
    WaveStructureReader reader;
    EXPECT_EQ(feed(reader, encoded.bytes), GetParam().tags);
    expectSameStructure(reader.finish(kFrames), GetParam().structure);
    EXPECT_TRUE(reader.takeWarnings().empty());
}

SoundStructure markers(std::vector<Marker> list) {
    SoundStructure s;
    s.markers = std::move(list);
    return s;
}
SoundStructure withText(Bytes bytes) {
    SoundStructure s;
    s.hasText = true;
    s.text = std::move(bytes);
    return s;
}
// start is the first frame and end the one after the last, so loop(5, 6, 0) covers one frame.
SoundStructure loop(std::uint64_t start, std::uint64_t end, std::uint16_t repeatCount) {
    SoundStructure s;
    s.loops = {{start, end, repeatCount}};
    return s;
}
// The last marker stands at frame 100000, one past the last of the 100000 frames in the round
// trip: a marker may mark the very end.
SoundStructure everything() {
    SoundStructure s = markers({{0, 7}, {50000, 65535}, {100000, 0}});
    s.hasText = true;
    s.text = text("two\nlines");
    s.loops = {{20000, 30000, kEndlessRepeat}};
    return s;
}

// Markers give a cue chunk and a LIST of labels, text a LIST of its own and a loop a smpl chunk,
// so Everything has two LISTs. EmptyText differs from Nothing: hasText alone is enough for a LIST
// to be written.
INSTANTIATE_TEST_SUITE_P(
    Structures, StructureChunksRoundTrip,
    ::testing::Values(
        RoundTripCase{"Nothing", {}, {}},
        RoundTripCase{"OneMarker", markers({{1234, 1}}), {"cue ", "LIST"}},
        // Marker numbers need not follow the cue IDs, and two may stand at one frame.
        RoundTripCase{"MarkersOutOfNumberOrder",
                      markers({{10, 300}, {10, 2}, {99999, 41}, {100000, 9}}),
                      {"cue ", "LIST"}},
        RoundTripCase{"OddText", withText(text("abc")), {"LIST"}},
        RoundTripCase{"TextWithZeroAndHighBytes", withText(Bytes{'a', 0, 0xFF, '\n', 0}), {"LIST"}},
        RoundTripCase{"EmptyText", withText({}), {"LIST"}},
        RoundTripCase{"EndlessLoop", loop(100, 200, kEndlessRepeat), {"smpl"}},
        RoundTripCase{"CountedLoop", loop(0, 100000, 2), {"smpl"}},
        RoundTripCase{"OneFrameLoop", loop(5, 6, 0), {"smpl"}},
        RoundTripCase{"Everything", everything(), {"cue ", "LIST", "LIST", "smpl"}}),
    [](const auto& case_info) { return case_info.param.name; });

TEST(StructureChunks, CueIdsInOrderLabelsInDecimalLoopEndInclusive) {
    SoundStructure structure = markers({{300, 65535}, {20, 4}});
    structure.loops = {{1000, 5000, kEndlessRepeat}};
    const EncodedChunks encoded = encodeStructureChunks(structure, 44100, 6000);
    const std::span<const std::uint8_t> bytes(encoded.bytes);

    // cue: two points, IDs 1 and 2 in the order of the markers.
    ASSERT_TRUE(formats::tagAt(bytes, 0, formats::kCueTag));
    // The size stands at byte 4 of a chunk and the contents start at byte 8; the chunks below are
    // cut out in the same way.
    const auto cues = formats::decodeCueChunk(bytes.subspan(8, formats::loadLe32(bytes, 4)));
    ASSERT_EQ(cues.value.size(), 2u);
    EXPECT_EQ(cues.value[0].id, 1u);
    EXPECT_EQ(cues.value[0].sampleOffset, 300u);
    EXPECT_EQ(cues.value[0].position, 300u);
    EXPECT_EQ(cues.value[0].chunk, formats::kDataTag);
    EXPECT_EQ(cues.value[1].id, 2u);
    EXPECT_EQ(cues.value[1].sampleOffset, 20u);

    // Chunk header, count and two records of 24 bytes: the LIST starts at byte 60.
    const std::size_t listAt = 8 + 4 + 2 * 24;
    ASSERT_TRUE(formats::tagAt(bytes, listAt, formats::kListTag));
    const std::uint32_t listSize = formats::loadLe32(bytes, listAt + 4);
    const auto list = formats::decodeListChunk(bytes.subspan(listAt + 8, listSize));
    EXPECT_EQ(list.value.listType, formats::kAdtlTag);
    ASSERT_EQ(list.value.entries.size(), 2u);
    const auto first = formats::decodeCueLabel(list.value.entries[0].contents);
    EXPECT_EQ(first.value.cueId, 1u);
    EXPECT_EQ(first.value.text, text("65535"));
    EXPECT_EQ(formats::decodeCueLabel(list.value.entries[1].contents).value.text, text("4"));

    // The size field leaves out the pad byte, so listSize & 1 adds it when the size is odd.
    const std::size_t smplAt = listAt + 8 + listSize + (listSize & 1u);
    ASSERT_TRUE(formats::tagAt(bytes, smplAt, formats::kSmplTag));
    const auto sampler = formats::decodeSamplerChunk(
        bytes.subspan(smplAt + 8, formats::loadLe32(bytes, smplAt + 4)));
    // The period is in nanoseconds: 1,000,000,000 / 44100 = 22675.7, rounded to 22676.
    EXPECT_EQ(sampler.value.samplePeriod, 22676u);
    ASSERT_EQ(sampler.value.loops.size(), 1u);
    EXPECT_EQ(sampler.value.loops[0].type, formats::kLoopForward);
    EXPECT_EQ(sampler.value.loops[0].start, 1000u);
    // The structure's end of 5000 is exclusive, while the chunk names the last frame played. The
    // play count of 0 below is how the chunk says endless.
    EXPECT_EQ(sampler.value.loops[0].end, 4999u);
    EXPECT_EQ(sampler.value.loops[0].playCount, 0u);
    // 36 bytes of fixed fields and one loop of 24; nothing follows the sampler chunk.
    EXPECT_EQ(smplAt + 8 + 36 + 24, encoded.bytes.size());
}

// With 100 frames a marker at 100 is still allowed and one at 101 is not; a loop may end at 100
// but not at 101. The marker and the loop left out give a warning each, and the refused loop does
// not keep the next one from being written.
TEST(StructureChunks, PastTheEndLeftOutWithWarnings) {
    SoundStructure structure = markers({{10, 1}, {101, 2}, {100, 3}});
    structure.loops = {{50, 101, kEndlessRepeat}, {50, 100, 4}};
    const EncodedChunks encoded = encodeStructureChunks(structure, 8000, 100);
    EXPECT_EQ(encoded.warnings.size(), 2u);
    WaveStructureReader reader;
    feed(reader, encoded.bytes);
    SoundStructure expected = markers({{10, 1}, {100, 3}});
    expected.loops = {{50, 100, 4}};
    expectSameStructure(reader.finish(100), expected);
}

// Chunks as other writers make them, with what the reader must make of them.
formats::CuePoint cue(std::uint32_t id, std::uint32_t frame) {
    return formats::CuePoint{.id = id, .position = frame, .sampleOffset = frame};
}
Bytes cues(std::vector<formats::CuePoint> points) {
    return formats::encodeCueChunk(points);
}
// The 24 bytes of one cue point, without the chunk header and count.
Bytes cueRecord(std::uint32_t id, std::uint32_t frame) {
    // 12 is the 8-byte chunk header and the 4-byte count.
    const Bytes chunk = cues({cue(id, frame)});
    return Bytes(chunk.begin() + 12, chunk.end());
}
Bytes labels(std::vector<formats::CueLabel> list) {
    std::vector<formats::ListItem> items;
    for (const auto& label : list) {
        items.push_back(formats::encodeCueLabel(label));
    }
    return formats::encodeListChunk(formats::kAdtlTag, items);
}
Bytes comment(const std::string& s) {
    const formats::ListItem item = formats::encodeTextEntry(formats::kIcmtTag, text(s));
    return formats::encodeListChunk(formats::kInfoTag, {&item, 1});
}
Bytes sampler(std::vector<formats::SampleLoop> loops) {
    formats::SamplerChunk chunk;
    chunk.loops = std::move(loops);
    return formats::encodeSamplerChunk(chunk);
}
// The header's size is that of contents, so a wrong count or size in a case sits inside the
// contents, where the walk in feed does not trip over it.
Bytes rawChunk(const formats::FourCc& tag, const Bytes& contents) {
    Bytes out;
    formats::appendChunk(out, tag, contents);
    return out;
}
// end is the last frame played, and playCount counts every pass, with 0 for endless.
formats::SampleLoop forward(std::uint32_t start, std::uint32_t end, std::uint32_t playCount) {
    return formats::SampleLoop{.start = start, .end = end, .playCount = playCount};
}

// totalFrames without a value stands for a sound of unknown length, where no marker or loop can be
// past the end. Only the number of warnings is compared, not their wording.
struct ReadCase {
    const char* name;
    Bytes chunks;
    std::optional<std::uint64_t> totalFrames;
    SoundStructure expected;
    std::size_t warnings;
};

class WaveStructureReading : public ::testing::TestWithParam<ReadCase> {};

TEST_P(WaveStructureReading, KeepsWhatIsSoundAndSaysWhatIsNot) {
    WaveStructureReader reader;
    feed(reader, GetParam().chunks);
    // finish() comes before takeWarnings(), as points and loops past the end can only be judged
    // once the length is given.
    expectSameStructure(reader.finish(GetParam().totalFrames), GetParam().expected);
    EXPECT_EQ(reader.takeWarnings().size(), GetParam().warnings);
}

// Takes the exclusive end, while forward() takes the inclusive one: forward(10, 19, 0) reads back
// as loopOf(10, 20, kEndlessRepeat).
SoundStructure loopOf(std::uint64_t start, std::uint64_t end, std::uint16_t repeatCount) {
    return loop(start, end, repeatCount);
}

// A marker takes its number from its label if markerNumberOf accepts it, else from the low 16 bits
// of the cue ID: Verse gives 1, the six digits of 065535 give 3, and ID 0x12345 gives 0x2345.
// Repeats are plays less one, so 3 plays give 2 and 65535 give kEndlessRepeat - 1 without loss;
// 70000 is cut to that value with a warning. LoopPastTheEnd ends on frame 100, the 101st of a
// sound of 100. LoopToTheLastFrame needs 64 bits, as 0xFFFFFFFF + 1 does not fit in 32.
INSTANTIATE_TEST_SUITE_P(
    Chunks, WaveStructureReading,
    ::
        testing::
            Values(
                ReadCase{"CuePointsSortedByFrame", cues({cue(1, 90), cue(2, 10), cue(3, 50)}), 100,
                         markers({{10, 2}, {50, 3}, {90, 1}}), 0},
                ReadCase{"CuePointPastTheEnd", cues({cue(1, 10), cue(2, 101), cue(3, 100)}), 100,
                         markers({{10, 1}, {100, 3}}), 1},
                ReadCase{"UnknownLengthKeepsEveryPoint", cues({cue(1, 10), cue(2, 1u << 31)}),
                         std::nullopt, markers({{10, 1}, {1u << 31, 2}}), 0},
                ReadCase{
                    "LabelsBeforeTheirCues",
                    join(
                        {labels({{2, text("17")}, {1, text("Verse")}, {3, text("065535")}}), cues({cue(1, 5), cue(2, 6), cue(3, 7), cue(0x12345, 8)})}),
                    100, markers({{5, 1}, {6, 17}, {7, 3}, {8, 0x2345}}), 0},
                ReadCase{"SecondCueChunkPassedOver",
                         join({cues({cue(1, 5)}), cues({cue(1, 6)})}), 100, markers({{5, 1}}), 1},
                ReadCase{"CueCountLies",
                         rawChunk(formats::kCueTag, join({Bytes{9, 0, 0, 0}, cueRecord(4, 3)})),
                         100, markers({{3, 4}}),
                         1},
                ReadCase{
                    "OddSizedCueChunk",
                    rawChunk(formats::kCueTag,
                             join({Bytes{1, 0, 0, 0}, cueRecord(4, 3), Bytes{1, 2, 3}})),
                    100, markers({{3, 4}}),
                    1},
                ReadCase{
                    "HugeChunkPassedOver",
                    join(
                        {rawChunk(formats::kListTag, Bytes(formats::kMaxMetadataChunkSize + 1, 0)), comment("kept")}),
                    100, withText(text("kept")), 1},
                ReadCase{"FirstCommentOnly", join({comment("one"), comment("two")}), 100,
                         withText(text("one")), 1},
                ReadCase{
                    "OtherInfoEntriesIgnored",
                    [] {
                        // The comment is the second entry, so the reader has to step over ISFT to
                        // find it, and must do so without a warning.
                        const std::vector<formats::ListItem> items{
                            formats::encodeTextEntry({'I', 'S', 'F', 'T'}, text("x")),
                            formats::encodeTextEntry(formats::kIcmtTag, text("c"))};
                        return formats::encodeListChunk(formats::kInfoTag, items);
                    }(),
                    100, withText(text("c")), 0},
                ReadCase{"LyingListEntry",
                         rawChunk(formats::kListTag, join({text("INFO"), text("ICMT"),
                                                           Bytes{0xFF, 0xFF, 0xFF, 0x7F}})),
                         100,
                         {},
                         1},
                ReadCase{"EndlessLoop", sampler({forward(10, 19, 0)}), 100,
                         loopOf(10, 20, kEndlessRepeat), 0},
                ReadCase{"PlayedOnce", sampler({forward(10, 19, 1)}), 100, loopOf(10, 20, 0), 0},
                ReadCase{"PlayedThrice", sampler({forward(10, 99, 3)}), 100, loopOf(10, 100, 2), 0},
                ReadCase{"PlayedTooOften", sampler({forward(10, 19, 70000)}), 100,
                         loopOf(10, 20, kEndlessRepeat - 1), 1},
                ReadCase{"PlayCount65535", sampler({forward(10, 19, 65535)}), 100,
                         loopOf(10, 20, kEndlessRepeat - 1), 0},
                ReadCase{"FirstForwardLoopOnly",
                         sampler({formats::SampleLoop{.type = 1, .start = 1, .end = 2},
                                  forward(30, 39, 0), forward(50, 59, 0)}),
                         100, loopOf(30, 40, kEndlessRepeat), 1},
                ReadCase{"LoopPastTheEnd", sampler({forward(10, 100, 0)}), 100, {}, 1},
                ReadCase{"LoopEndsBeforeItStarts", sampler({forward(20, 10, 0)}), 100, {}, 1},
                ReadCase{"LoopToTheLastFrame", sampler({forward(0, 0xFFFFFFFF, 0)}), std::nullopt,
                         loopOf(0, 0x100000000, kEndlessRepeat), 0},
                ReadCase{"ShortSampler", rawChunk(formats::kSmplTag, Bytes(35, 0)), 100, {}, 1},
                ReadCase{"SecondSamplerPassedOver",
                         join({sampler({forward(1, 2, 0)}), sampler({forward(3, 4, 0)})}), 100,
                         loopOf(1, 3, kEndlessRepeat), 1}),
    [](const auto& case_info) { return case_info.param.name; });

struct NumberCase {
    const char* label;
    std::optional<std::uint16_t> number;
};

class MarkerNumber : public ::testing::TestWithParam<NumberCase> {};

TEST_P(MarkerNumber, DecimalUpTo65535) {
    EXPECT_EQ(markerNumberOf(text(GetParam().label)), GetParam().number);
}

// At most five digits count, leading zeros included: 00007 is 7, yet 000001 is refused although
// its value would fit. 65536 and 99999 have five digits but are out of range. No name generator is
// given, since labels such as the empty one or -1 are not valid test names; GoogleTest numbers the
// cases instead.
INSTANTIATE_TEST_SUITE_P(
    Labels, MarkerNumber,
    ::testing::Values(NumberCase{"0", 0}, NumberCase{"42", 42}, NumberCase{"65535", 65535},
                      NumberCase{"00007", 7}, NumberCase{"65536", std::nullopt},
                      NumberCase{"99999", std::nullopt}, NumberCase{"000001", std::nullopt},
                      NumberCase{"", std::nullopt}, NumberCase{"-1", std::nullopt},
                      NumberCase{"1 ", std::nullopt}, NumberCase{"x1", std::nullopt}));

}  // namespace
