/*
 * Builds WAVE files with metadata on both sides of the samples and reads them back from memory,
 * from a file and through a pipe. readWaveLayout hands the chunks before the data to a
 * WaveStructureReader, takeStructureAfterData fetches those behind it where the input can seek,
 * and finish turns what was gathered into markers, loops and text once the frame count is known.
 * Warnings come from two places, the list given to the calls and the reader's own, so the tests
 * look at both. The last tests cover the wording of the metadata warnings and the count they
 * share.
 */
#include "sonconv/read/metadata_input.h"

#include <gtest/gtest.h>

#include "formats/bytes.h"
#include "formats/wave_metadata.h"
#include "sonconv/read/wave_reader.h"
#include "tests/sonconv/test_input.h"
#include "tools/fixtures.h"

namespace sonconv {
namespace {

using testing::InputKind;
using testing::TestInput;
using tools::Bytes;

// Takes an encoded chunk apart again into tag and contents, the form in which a layout lists its
// extra chunks. The length comes from the size field and not from the vector, so a pad byte is
// left behind: with a size of 3, bytes 8 to 10 are copied and a pad at 11 is not. The chunk must
// hold at least 8 bytes plus that size.
tools::ExtraChunk extra(const Bytes& wholeChunk) {
    tools::ExtraChunk chunk;
    std::copy(wholeChunk.begin(), wholeChunk.begin() + 4, chunk.tag.begin());
    const std::uint32_t size = formats::loadLe32(wholeChunk, 4);
    chunk.contents.assign(wholeChunk.begin() + 8, wholeChunk.begin() + 8 + size);
    return chunk;
}

// The ids 1 and 2 tie these points to the entries of labelChunk; both positions lie inside the 11
// frames of the test's sound.
Bytes cueChunk() {
    const std::vector<formats::CuePoint> points{{.id = 1, .position = 3, .sampleOffset = 3},
                                                {.id = 2, .position = 9, .sampleOffset = 9}};
    return formats::encodeCueChunk(points);
}

// The digits of a label become the marker's value: '4', '2' on cue point 1 is expected back as
// marker 42 at frame 3.
Bytes labelChunk() {
    const std::vector<formats::ListItem> labels{formats::encodeCueLabel({1, {'4', '2'}}),
                                                formats::encodeCueLabel({2, {'7'}})};
    return formats::encodeListChunk(formats::kAdtlTag, labels);
}

Bytes commentChunk() {
    const formats::ListItem comment =
        formats::encodeTextEntry(formats::kIcmtTag, Bytes{'h', 'i', '!'});
    return formats::encodeListChunk(formats::kInfoTag, {&comment, 1});
}

// In a smpl chunk the end is the last frame played and a play count of 0 means without end. The
// loop 2 to 5 is therefore expected back as 2 to 6, with kEndlessRepeat.
Bytes samplerChunk() {
    formats::SamplerChunk sampler;
    sampler.loops.push_back(formats::SampleLoop{.start = 2, .end = 5, .playCount = 0});
    return formats::encodeSamplerChunk(sampler);
}

// 11 frames of 8-bit mono (odd, so the data chunk has a pad byte), with cue points and labels
// before the data and a comment and a loop after it.
Bytes fileWithStructure(const Bytes& samples) {
    tools::WaveFileLayout wave;
    // The list chunk between the two must add neither a comment nor a warning: through a pipe,
    // where only the chunks before the data are seen, the test expects no text.
    wave.chunksBeforeData = {extra(cueChunk()), tools::listChunk(), extra(labelChunk())};
    Bytes file = tools::makeWave(wave, samples);
    for (const Bytes& chunk : {commentChunk(), samplerChunk()}) {
        file.insert(file.end(), chunk.begin(), chunk.end());
    }
    // The RIFF size at offset 4 counts everything after its own 8 bytes. makeWave set it before
    // the two chunks were appended, so without this they would lie outside the RIFF form.
    formats::storeLe32(file, 4, static_cast<std::uint32_t>(file.size() - 8));
    return file;
}

class StructureInput : public ::testing::TestWithParam<InputKind> {};

TEST_P(StructureInput, BeforeTheDataAlwaysAfterItWhereTheInputSeeks) {
    const Bytes samples{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    TestInput input(GetParam(), fileWithStructure(samples));
    ByteSource& source = input.source();
    WaveStructureReader reader;
    testing::WarningList warnings;
    const WaveLayout layout = readWaveLayout(source, warnings, &reader);
    ASSERT_TRUE(layout.dataSeen);
    ASSERT_EQ(layout.dataBytes, samples.size());

    // A pipe cannot come back to the samples once it has read past them, so what follows the data
    // is taken only from the inputs that seek.
    const bool seeks = GetParam() != InputKind::Pipe;
    EXPECT_EQ(takeStructureAfterData(source, layout, reader, warnings), seeks);
    // Reading the samples after the look behind them shows that the position was put back; a pipe
    // must not have moved at all.
    Bytes data(samples.size());
    ASSERT_EQ(source.read(data), samples.size());
    EXPECT_EQ(data, samples) << "the source is back at the first sample";

    // One byte is one frame in this file, so the byte count serves as the frame count.
    const SoundStructure structure = reader.finish(samples.size());
    EXPECT_TRUE(reader.takeWarnings().empty());
    EXPECT_TRUE(warnings.all.empty());
    // Fatal on a mismatch, because the lines below index into the vector.
    ASSERT_EQ(structure.markers.size(), 2u);
    EXPECT_EQ(structure.markers[0].frame, 3u);
    EXPECT_EQ(structure.markers[0].value, 42);
    EXPECT_EQ(structure.markers[1].frame, 9u);
    EXPECT_EQ(structure.markers[1].value, 7);
    EXPECT_EQ(structure.hasText, seeks);
    EXPECT_EQ(structure.text, seeks ? (Bytes{'h', 'i', '!'}) : Bytes());
    ASSERT_EQ(structure.loops.size(), seeks ? 1u : 0u);
    if (seeks) {
        EXPECT_EQ(structure.loops[0].start, 2u);
        EXPECT_EQ(structure.loops[0].end, 6u);
        EXPECT_EQ(structure.loops[0].repeatCount, kEndlessRepeat);
    }
}

TEST_P(StructureInput, HugeOrLyingChunksArePassedOverAndTheDataStillFound) {
    const Bytes samples(300, 0x55);
    tools::WaveFileLayout wave;
    // Just over the limit on a metadata chunk, so it has to be skipped by its size and not read as
    // a list.
    tools::ExtraChunk huge{{'L', 'I', 'S', 'T'}, Bytes(formats::kMaxMetadataChunkSize + 2, 0)};
    // A cue chunk whose count claims far more points than it holds.
    tools::ExtraChunk lying{{'c', 'u', 'e', ' '}, Bytes{0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3}};
    // The count in the cue chunk reads as 4294967295 points with only 3 bytes behind it, so it
    // must not decide how much is read or reserved. Its 7 bytes also need a pad byte, and missing
    // that would put the search for the data chunk one byte off.
    wave.chunksBeforeData = {huge, lying};
    TestInput input(GetParam(), tools::makeWave(wave, samples));
    WaveStructureReader reader;
    testing::WarningList warnings;
    const WaveLayout layout = readWaveLayout(input.source(), warnings, &reader);
    ASSERT_TRUE(layout.dataSeen);
    EXPECT_EQ(layout.dataBytes, samples.size());
    Bytes data(samples.size());
    ASSERT_EQ(input.source().read(data), samples.size());
    EXPECT_EQ(data, samples);
    EXPECT_TRUE(reader.finish(samples.size()).markers.empty());
    // Two in all for the two bad chunks. The sum leaves open which of the two lists a warning
    // arrives in.
    EXPECT_EQ(warnings.all.size() + reader.takeWarnings().size(), 2u);
}

TEST_P(StructureInput, DataToTheEndHasNothingAfterIt) {
    tools::WaveFileLayout wave;
    // With this size the data is taken to run to the end of the input, though only 10 bytes are
    // there. No chunk can follow it, so the answer is false even for inputs that seek, and the
    // position stays at the first sample.
    wave.claimedDataSize = 0xFFFFFFFF;
    TestInput input(GetParam(), tools::makeWave(wave, Bytes(10, 1)));
    WaveStructureReader reader;
    testing::WarningList warnings;
    const WaveLayout layout = readWaveLayout(input.source(), warnings, &reader);
    ASSERT_TRUE(layout.dataToEnd);
    EXPECT_FALSE(takeStructureAfterData(input.source(), layout, reader, warnings));
    EXPECT_EQ(input.source().position(), layout.dataOffset);
}

INSTANTIATE_TEST_SUITE_P(Inputs, StructureInput,
                         ::testing::Values(InputKind::Memory, InputKind::File, InputKind::Pipe),
                         [](const auto& case_info) {
                             return testing::inputKindName(case_info.param);
                         });

// Each metadata warning record forms its line from the message table, the numbers (and the
// tag, where one belongs) in the line's order, and the JSON kind of all of them is "metadata".
struct LineCase {
    // A record holds its kind, its numbers in the order in which the line uses them, and a text
    // for a tag or a decoder's words.
    MetadataWarning warning;
    const char* line;
};

using K = MetadataWarningKind;

class MetadataWarningLines : public ::testing::TestWithParam<LineCase> {};

TEST_P(MetadataWarningLines, FormTheirLineFromTheTable) {
    const Warning warning = reportedWarning(GetParam().warning);
    EXPECT_EQ(problemText(warning.kind, warning.detail), GetParam().line);
    EXPECT_EQ(warningName(warning.kind), "metadata");
    // This holds for every kind listed below, also for those that only cut or drop a comment.
    EXPECT_TRUE(losesSound(warning.kind));
}

// One and several are separate kinds where the wording differs, as in "1 loop starts" and "2 loops
// start", so whoever raises the warning picks the kind by the count. The numbers follow the line:
// {7, 120, 100} is marker 7, its frame 120 and the total of 100 frames.
INSTANTIATE_TEST_SUITE_P(
    Kinds, MetadataWarningLines,
    ::testing::Values(
        LineCase{{K::ChunkNote, {}, "a decoder's words"}, "a decoder's words"},
        LineCase{{K::MarkersCapped, {256}, {}}, "more than 256 markers: the others are left out"},
        LineCase{{K::TextCapped, {4096}, {}}, "text of more than 4096 bytes: the rest is left out"},
        LineCase{{K::LoopsCapped, {16}, {}}, "more than 16 loops: the others are left out"},
        LineCase{{K::MarkerPastEnd, {7, 120, 100}, {}},
                 "marker 7 at frame 120 lies past the end (100 frames): left out"},
        LineCase{{K::LoopPastEnd, {10, 130, 100}, {}},
                 "loop over frames 10 to 130 lies past the end (100 frames): left out"},
        LineCase{{K::ChunkTooLarge, {5000000, 1048576}, "cue "},
                 "'cue ' chunk of 5000000 bytes is larger than 1048576: passed over"},
        LineCase{{K::SecondCueChunk, {}, {}}, "a second 'cue ' chunk: passed over"},
        LineCase{{K::SecondComment, {}, {}}, "a second comment (ICMT): passed over"},
        LineCase{{K::CommentCut, {5000, 4096}, {}},
                 "comment of 5000 bytes: only the first 4096 are kept"},
        LineCase{{K::SecondSamplerChunk, {}, {}}, "a second 'smpl' chunk: passed over"},
        LineCase{{K::SamplerOtherLoop, {1}, {}},
                 "smpl chunk: 1 loop besides the first forward loop left out"},
        LineCase{{K::SamplerOtherLoops, {3}, {}},
                 "smpl chunk: 3 loops besides the first forward loop left out"},
        LineCase{{K::CuePointPastEnd, {4, 120, 100}, {}},
                 "cue point 4 at frame 120 lies past the end (100 frames): left out"},
        LineCase{{K::SamplerLoopBackward, {5, 9}, {}},
                 "smpl loop ends at frame 5 before it starts at 9: left out"},
        LineCase{{K::SamplerLoopPastEnd, {10, 130, 100}, {}},
                 "smpl loop over frames 10 to 130 lies past the end (100 frames): left out"},
        LineCase{{K::SamplerLoopTooLong, {70000}, {}},
                 "smpl loop plays 70000 times; a VOC loop repeats at most 65534 times"},
        LineCase{{K::LoopOverlaps, {20, 40}, {}},
                 "loop over frames 20 to 40 overlaps the one before; VOC loops do not nest: "
                 "left out"},
        LineCase{{K::CuePointLeftAtEnd, {1, 100}, {}},
                 "1 cue point lies past the end (100 frames): left out"},
        LineCase{{K::CuePointsLeftAtEnd, {2, 100}, {}},
                 "2 cue points lie past the end (100 frames): left out"},
        LineCase{{K::LoopReachesEnd, {100}, {}},
                 "a loop reaches past the end (100 frames): it ends at the end"},
        LineCase{{K::LoopLeftAtEnd, {1, 100}, {}},
                 "1 loop starts past the end (100 frames): left out"},
        LineCase{{K::LoopsLeftAtEnd, {2, 100}, {}},
                 "2 loops start past the end (100 frames): left out"}));

// The metadata warnings of all kinds share one count: past the tenth the rest are told in
// one line of the kind "metadata", whichever kinds they were.
TEST(MetadataWarningLines, ShareOneCountOfTheKindMetadata) {
    WarningTally tally;
    // Twelve warnings over three kinds make four of each. Counted kind by kind, none would pass
    // ten and all twelve would show; with one count ten show and 2 are left over.
    const K kinds[] = {K::SecondCueChunk, K::SecondComment, K::LoopReachesEnd};
    int shown = 0;
    for (int i = 0; i < 12; ++i) {
        const Warning warning = reportedWarning({kinds[i % 3], {100}, {}});
        shown += tally.admit(warning.kind) ? 1 : 0;
    }
    EXPECT_EQ(shown, 10);
    const auto beyond = tally.beyondShown();
    // A single entry, although the two warnings left over are of different kinds.
    ASSERT_EQ(beyond.size(), 1u);
    EXPECT_EQ(warningName(beyond[0].first), "metadata");
    EXPECT_EQ(beyond[0].second, 2u);
}

}  // namespace
}  // namespace sonconv
