/*
 * Checks the encoders and decoders for the cue, LIST and smpl chunks of a wave file, both byte for
 * byte and on contents that lie about their own size. Expected bytes are spelled out with small
 * helpers that build little-endian numbers, text and records, so each layout can be read in the
 * test. The chunk encoders return a chunk with its 8-byte header while the decoders take the
 * contents alone, and contentsOf bridges the two. The parameterized suites feed cut or overlong
 * contents and look at what was still decoded and whether a warning was given.
 */
#include "formats/wave_metadata.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "formats/bytes.h"

namespace {

using namespace formats;

using Bytes = std::vector<std::uint8_t>;

Bytes le32(std::uint32_t value) {
    Bytes bytes(4);
    storeLe32(bytes, 0, value);
    return bytes;
}

// Joins the parts in order and adds nothing between them, so sizes and pad bytes have to be
// spelled out by the caller. A part may be a bare brace list: {'7', 0} becomes a two-byte Bytes.
Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

// Copies the characters without the terminating zero of a literal: text("abc") gives 3 bytes.
// Tests that need the zero add it themselves.
Bytes text(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

// The contents of a chunk encoded with its 8-byte header, after checking that header.
Bytes contentsOf(const Bytes& chunk, const FourCc& tag) {
    // EXPECT and not ASSERT, because the ASSERT macros return without a value and so need a void
    // function. A failed check doesn't stop the slicing below, so callers must pass a complete
    // chunk.
    EXPECT_GE(chunk.size(), kChunkHeaderSize);
    EXPECT_TRUE(tagAt(chunk, 0, tag));
    const std::uint32_t size = loadLe32(chunk, 4);
    // The size field leaves out the header and the pad byte: 3 bytes of contents make a chunk of 8
    // + 3 + 1 = 12 bytes, and 52 make one of 60.
    EXPECT_EQ(chunk.size(), kChunkHeaderSize + size + (size & 1u)) << "pad byte";
    return Bytes(chunk.begin() + kChunkHeaderSize, chunk.begin() + kChunkHeaderSize + size);
}

// Lays out one 24-byte record in file order: id, position, chunk, chunkStart, blockStart,
// sampleOffset. The frame goes into both position and sampleOffset, so a test that must tell these
// two apart can't use this helper.
Bytes cueRecord(std::uint32_t id, std::uint32_t frame) {
    return concat({le32(id), le32(frame), text("data"), le32(0), le32(0), le32(frame)});
}

TEST(CueChunk, TwoPointsByteForByte) {
    // The chunk tag isn't set here, so the "data" in the expected records has to come from the
    // default in CuePoint. Frame 70000 doesn't fit in 16 bits, so a field cut to that width would
    // show.
    const std::vector<CuePoint> points{{.id = 1, .position = 0, .sampleOffset = 0},
                                       {.id = 2, .position = 70000, .sampleOffset = 70000}};
    // 52 is the count field and two records: 4 + 2 * 24.
    const Bytes expected =
        concat({text("cue "), le32(52), le32(2), cueRecord(1, 0), cueRecord(2, 70000)});
    EXPECT_EQ(encodeCueChunk(points), expected);

    const auto back = decodeCueChunk(contentsOf(expected, kCueTag));
    EXPECT_TRUE(back.warnings.empty());
    ASSERT_EQ(back.value.size(), 2u);
    EXPECT_EQ(back.value[1].id, 2u);
    EXPECT_EQ(back.value[1].position, 70000u);
    EXPECT_EQ(back.value[1].chunk, kDataTag);
    EXPECT_EQ(back.value[1].sampleOffset, 70000u);
}

// The count is written even when it is 0, so the chunk is 8 + 4 = 12 bytes long and isn't left
// out.
TEST(CueChunk, NoPointsIsFourBytes) {
    EXPECT_EQ(encodeCueChunk({}), concat({text("cue "), le32(4), le32(0)}));
}

TEST(CueChunk, OtherFieldsKept) {
    // Each field has a value of its own, so swapped fields or a default put in place of a stored
    // value can't pass.
    const CuePoint point{.id = 0xDEADBEEF,
                         .position = 5,
                         .chunk = {'s', 'l', 'n', 't'},
                         .chunkStart = 7,
                         .blockStart = 9,
                         .sampleOffset = 11};
    const auto back = decodeCueChunk(contentsOf(encodeCueChunk({&point, 1}), kCueTag));
    ASSERT_EQ(back.value.size(), 1u);
    const CuePoint& got = back.value[0];
    EXPECT_EQ(got.id, point.id);
    EXPECT_EQ(got.position, point.position);
    EXPECT_EQ(got.chunk, point.chunk);
    EXPECT_EQ(got.chunkStart, point.chunkStart);
    EXPECT_EQ(got.blockStart, point.blockStart);
    EXPECT_EQ(got.sampleOffset, point.sampleOffset);
}

// One row for CueChunkLies: chunk contents without the header, how many points should survive, and
// whether a warning is due. The surviving point n, counted from 1, must come from cueRecord(n, 100
// * n), because the test checks ids and offsets by that formula.
struct CueLieCase {
    const char* name;
    Bytes contents;
    std::size_t points;
    bool warned;
};

class CueChunkLies : public ::testing::TestWithParam<CueLieCase> {};

TEST_P(CueChunkLies, TakesOnlyWhatIsThere) {
    const auto decoded = decodeCueChunk(GetParam().contents);
    ASSERT_EQ(decoded.value.size(), GetParam().points);
    for (std::size_t i = 0; i < decoded.value.size(); ++i) {
        EXPECT_EQ(decoded.value[i].id, i + 1);
        EXPECT_EQ(decoded.value[i].sampleOffset, 100 * (i + 1));
    }
    EXPECT_EQ(!decoded.warnings.empty(), GetParam().warned);
}

// Both the count and the bytes present limit the result. CountTwoRecordCut holds 4 + 24 + 23 = 51
// bytes, one short of two records, so the second is dropped whole. In CountOneOfTwo the count wins
// although a second record follows, and the unclaimed bytes bring a warning, as does the single
// extra byte in CountOneOddTail.
INSTANTIATE_TEST_SUITE_P(
    Contents, CueChunkLies,
    ::testing::Values(
        CueLieCase{"Empty", {}, 0, true}, CueLieCase{"ThreeBytes", {1, 0, 0}, 0, true},
        CueLieCase{"HugeCountNoRecords", le32(0xFFFFFFFF), 0, true},
        CueLieCase{"CountTwoOneRecord", concat({le32(2), cueRecord(1, 100)}), 1, true},
        CueLieCase{"CountTwoRecordCut", concat({le32(2), cueRecord(1, 100), Bytes(23, 0)}), 1,
                   true},
        CueLieCase{"CountOneOddTail", concat({le32(1), cueRecord(1, 100), Bytes{7}}), 1, true},
        CueLieCase{"CountOneOfTwo", concat({le32(1), cueRecord(1, 100), cueRecord(2, 200)}), 1,
                   true},
        CueLieCase{"Exact", concat({le32(2), cueRecord(1, 100), cueRecord(2, 200)}), 2, false}),
    [](const auto& case_info) { return case_info.param.name; });

TEST(CueChunk, KeepsAtMostTheLimit) {
    // The count agrees with the records that follow, so nothing but the limit can shorten the
    // result.
    Bytes contents = le32(kMaxCuePoints + 2);
    for (std::uint32_t i = 0; i < kMaxCuePoints + 2; ++i) {
        const Bytes record = cueRecord(i + 1, 100 * (i + 1));
        contents.insert(contents.end(), record.begin(), record.end());
    }
    const auto decoded = decodeCueChunk(contents);
    EXPECT_EQ(decoded.value.size(), kMaxCuePoints);
    // The first points are kept and the tail is dropped, with a single warning for both lost
    // points.
    EXPECT_EQ(decoded.value.back().id, kMaxCuePoints);
    EXPECT_EQ(decoded.warnings.size(), 1u);
}

TEST(ListChunk, OddEntriesArePaddedAndReadBack) {
    // encodeTextEntry adds a terminating zero, which counts towards the entry size: "abc" becomes
    // 4 bytes and needs no pad, "ab" becomes 3 and needs one. The last entry has no contents at
    // all.
    const std::vector<ListItem> items{encodeTextEntry(kIcmtTag, text("abc")),
                                      encodeTextEntry({'I', 'S', 'F', 'T'}, text("ab")),
                                      ListItem{{'z', 'e', 'r', 'o'}, {}}};
    // The list size covers the 4-byte type and each entry with its header and pad: 8 + 4, then 8 +
    // 3 + 1, then 8 + 0, which makes 36.
    const Bytes expected = concat({text("LIST"), le32(4 + 12 + 12 + 8), text("INFO"), text("ICMT"),
                                   le32(4), text("abc"), Bytes{0}, text("ISFT"), le32(3),
                                   text("ab"), Bytes{0, 0}, text("zero"), le32(0)});
    const Bytes chunk = encodeListChunk(kInfoTag, items);
    EXPECT_EQ(chunk, expected);

    // Kept in a variable because the decoded entries are views into this buffer. Passing the
    // temporary straight to the decoder would leave them dangling.
    const Bytes contents = contentsOf(chunk, kListTag);
    const auto decoded = decodeListChunk(contents);
    EXPECT_TRUE(decoded.warnings.empty());
    EXPECT_EQ(decoded.value.listType, kInfoTag);
    ASSERT_EQ(decoded.value.entries.size(), 3u);
    EXPECT_EQ(decoded.value.entries[1].tag, (FourCc{'I', 'S', 'F', 'T'}));
    // The view holds the 3 bytes the entry claims, without the pad. With the pad included, one
    // zero would be left over here, since a single one is taken off.
    EXPECT_EQ(zeroTerminatedText(decoded.value.entries[1].contents), text("ab"));
    EXPECT_EQ(decoded.value.entries[2].contents.size(), 0u);
}

// One row for ListChunkLies. entrySizes lists the contents sizes of the entries that should be
// kept, in order, without their pad bytes.
struct ListLieCase {
    const char* name;
    Bytes contents;
    std::vector<std::size_t> entrySizes;
    bool warned;
};

class ListChunkLies : public ::testing::TestWithParam<ListLieCase> {};

TEST_P(ListChunkLies, EntriesStayInsideTheChunk) {
    const auto decoded = decodeListChunk(GetParam().contents);
    std::vector<std::size_t> sizes;
    for (const ListEntry& entry : decoded.value.entries) {
        sizes.push_back(entry.contents.size());
        // Every view lies inside the buffer it was decoded from.
        EXPECT_GE(entry.contents.data(), GetParam().contents.data());
        EXPECT_LE(entry.contents.data() + entry.contents.size(),
                  GetParam().contents.data() + GetParam().contents.size());
    }
    EXPECT_EQ(sizes, GetParam().entrySizes);
    EXPECT_EQ(!decoded.warnings.empty(), GetParam().warned);
}

// An entry that claims more than is left is dropped whole, not shortened: a claim of 5 bytes with
// 4 present gives no entry. A missing pad after the last entry is accepted without a warning,
// since its 5 claimed bytes are all there. In ShortTail two bytes remain, too few for an 8-byte
// header, so they bring a warning while the entry before them stays.
INSTANTIATE_TEST_SUITE_P(
    Contents, ListChunkLies,
    ::testing::Values(ListLieCase{"Empty", {}, {}, true},
                      ListLieCase{"TypeOnly", text("adtl"), {}, false},
                      ListLieCase{"LastPadMissing",
                                  concat({text("adtl"), text("labl"), le32(5), le32(1), {'7'}}),
                                  {5},
                                  false},
                      ListLieCase{"EntryPastTheEnd",
                                  concat({text("adtl"),
                                          text("labl"),
                                          le32(6),
                                          le32(1),
                                          {'7', 0},
                                          text("labl"),
                                          le32(0xFFFFFFF0),
                                          le32(2)}),
                                  {6},
                                  true},
                      ListLieCase{"EntryOneBytePastTheEnd",
                                  concat({text("INFO"), text("ICMT"), le32(5), text("abcd")}),
                                  {},
                                  true},
                      ListLieCase{
                          "ShortTail",
                          concat({text("INFO"), text("ICMT"), le32(2), text("a"), {0}, text("IC")}),
                          {2},
                          true}),
    [](const auto& case_info) { return case_info.param.name; });

// Entries without contents still count towards the limit, at 8 bytes each. One entry too many
// gives one warning.
TEST(ListChunk, KeepsAtMostTheLimit) {
    Bytes contents = text("adtl");
    for (std::size_t i = 0; i < kMaxListEntries + 1; ++i) {
        const Bytes empty = concat({text("note"), le32(0)});
        contents.insert(contents.end(), empty.begin(), empty.end());
    }
    const auto decoded = decodeListChunk(contents);
    EXPECT_EQ(decoded.value.entries.size(), kMaxListEntries);
    EXPECT_EQ(decoded.warnings.size(), 1u);
}

// The text is treated as raw bytes: a zero in the middle and 0xFF survive the round trip. Encoding
// adds one zero at the end and decoding takes just that one off.
TEST(CueLabel, TextBytesKeptAndOneZeroAdded) {
    const CueLabel label{7, {'1', 0xFF, 0, '2'}};
    const ListItem item = encodeCueLabel(label);
    EXPECT_EQ(item.tag, kLablTag);
    EXPECT_EQ(item.contents, concat({le32(7), {'1', 0xFF, 0, '2', 0}}));
    const auto back = decodeCueLabel(item.contents);
    EXPECT_TRUE(back.warnings.empty());
    EXPECT_EQ(back.value.cueId, 7u);
    EXPECT_EQ(back.value.text, label.text);
}

TEST(CueLabel, UnterminatedAndShort) {
    const auto unterminated = decodeCueLabel(concat({le32(3), text("12")}));
    EXPECT_EQ(unterminated.value.cueId, 3u);
    EXPECT_EQ(unterminated.value.text, text("12"));

    // Three bytes can't hold the 4-byte cue id, so the id stays 0 and isn't pieced together as 1
    // from the bytes present.
    const auto shortLabel = decodeCueLabel(Bytes{1, 0, 0});
    EXPECT_EQ(shortLabel.value.cueId, 0u);
    EXPECT_TRUE(shortLabel.value.text.empty());
    EXPECT_EQ(shortLabel.warnings.size(), 1u);
}

TEST(ZeroTerminatedText, TakesOffOneZeroOnly) {
    EXPECT_EQ(zeroTerminatedText(text("ab")), text("ab"));
    EXPECT_EQ(zeroTerminatedText(concat({text("ab"), {0}})), text("ab"));
    // Of two trailing zeros one stays, so text that itself ends in a zero isn't changed by
    // encoding and decoding.
    EXPECT_EQ(zeroTerminatedText(concat({text("ab"), {0, 0}})), concat({text("ab"), {0}}));
    EXPECT_EQ(zeroTerminatedText(Bytes{0}), Bytes{});
    EXPECT_EQ(zeroTerminatedText(Bytes{}), Bytes{});
}

Bytes loopRecord(const SampleLoop& loop) {
    return concat({le32(loop.cuePointId), le32(loop.type), le32(loop.start), le32(loop.end),
                   le32(loop.fraction), le32(loop.playCount)});
}

TEST(SamplerChunk, OneLoopByteForByte) {
    SamplerChunk sampler;
    // 1,000,000,000 / 22050 is about 45351.47, so the period is 45351 nanoseconds. The note number
    // 60 and the forward loop type aren't set here and come from the defaults.
    sampler.samplePeriod = samplePeriodFor(22050);
    sampler.loops.push_back(SampleLoop{.cuePointId = 0, .start = 1000, .end = 4999});
    // The size is 36 bytes of fixed fields and one 24-byte loop, 60 in all. It merely happens to
    // equal the note number 60 further on.
    const Bytes expected =
        concat({text("smpl"), le32(60), le32(0), le32(0), le32(45351), le32(60), le32(0), le32(0),
                le32(0), le32(1), le32(0), loopRecord(sampler.loops[0])});
    EXPECT_EQ(encodeSamplerChunk(sampler), expected);

    const auto back = decodeSamplerChunk(contentsOf(expected, kSmplTag));
    EXPECT_TRUE(back.warnings.empty());
    EXPECT_EQ(back.value.samplePeriod, 45351u);
    EXPECT_EQ(back.value.midiUnityNote, 60u);
    ASSERT_EQ(back.value.loops.size(), 1u);
    EXPECT_EQ(back.value.loops[0].type, kLoopForward);
    EXPECT_EQ(back.value.loops[0].start, 1000u);
    EXPECT_EQ(back.value.loops[0].end, 4999u);
    EXPECT_EQ(back.value.loops[0].playCount, 0u);
}

// Builds the 36 fixed bytes that come before the loops. samplerData is the number of extra bytes
// that follow the loops, and neither argument is checked against what a test appends.
Bytes samplerFixed(std::uint32_t loopCount, std::uint32_t samplerData) {
    return concat({le32(0), le32(0), le32(22675), le32(60), le32(0), le32(0), le32(0),
                   le32(loopCount), le32(samplerData)});
}

// The two loops differ in type, start and end, so a decoder that read the same record twice would
// be caught.
const SampleLoop kFirstLoop{.cuePointId = 1, .type = 0, .start = 10, .end = 19, .playCount = 3};
const SampleLoop kSecondLoop{.cuePointId = 2, .type = 1, .start = 30, .end = 39};

struct SamplerLieCase {
    const char* name;
    Bytes contents;
    std::size_t loops;
    bool warned;
};

class SamplerChunkLies : public ::testing::TestWithParam<SamplerLieCase> {};

TEST_P(SamplerChunkLies, TakesOnlyWhatIsThere) {
    const auto decoded = decodeSamplerChunk(GetParam().contents);
    // Must stop the test on a mismatch, because the indexing below trusts the expected number of
    // loops.
    ASSERT_EQ(decoded.value.loops.size(), GetParam().loops);
    if (GetParam().loops >= 1) {
        EXPECT_EQ(decoded.value.loops[0].start, kFirstLoop.start);
        EXPECT_EQ(decoded.value.loops[0].end, kFirstLoop.end);
        EXPECT_EQ(decoded.value.loops[0].playCount, kFirstLoop.playCount);
    }
    if (GetParam().loops >= 2) {
        EXPECT_EQ(decoded.value.loops[1].type, kSecondLoop.type);
        EXPECT_EQ(decoded.value.loops[1].start, kSecondLoop.start);
    }
    EXPECT_EQ(!decoded.warnings.empty(), GetParam().warned);
}

// FixedPartCut is one byte short of the 36 fixed bytes. SecondLoopCut has 23 of the 24 bytes of
// its second loop, so that loop is dropped. The 3 bytes after the loops in SamplerDataAfterLoops
// are announced in the header, so they bring no warning.
INSTANTIATE_TEST_SUITE_P(
    Contents, SamplerChunkLies,
    ::testing::Values(
        SamplerLieCase{"Empty", {}, 0, true}, SamplerLieCase{"FixedPartCut", Bytes(35, 0), 0, true},
        SamplerLieCase{"NoLoops", samplerFixed(0, 0), 0, false},
        SamplerLieCase{"HugeCount", concat({samplerFixed(0xFFFFFFFF, 0), loopRecord(kFirstLoop)}),
                       1, true},
        SamplerLieCase{"SecondLoopCut",
                       concat({samplerFixed(2, 0), loopRecord(kFirstLoop), Bytes(23, 0)}), 1, true},
        SamplerLieCase{"SamplerDataAfterLoops",
                       concat({samplerFixed(2, 3), loopRecord(kFirstLoop), loopRecord(kSecondLoop),
                               Bytes{1, 2, 3}}),
                       2, false}),
    [](const auto& case_info) { return case_info.param.name; });

TEST(SamplerChunk, KeepsAtMostTheLimit) {
    Bytes contents = samplerFixed(kMaxSampleLoops + 1, 0);
    for (std::size_t i = 0; i < kMaxSampleLoops + 1; ++i) {
        const Bytes record = loopRecord(kFirstLoop);
        contents.insert(contents.end(), record.begin(), record.end());
    }
    const auto decoded = decodeSamplerChunk(contents);
    EXPECT_EQ(decoded.value.loops.size(), kMaxSampleLoops);
    EXPECT_EQ(decoded.warnings.size(), 1u);
}

struct PeriodCase {
    std::uint32_t rate;
    std::uint32_t nanoseconds;
};

class SamplePeriod : public ::testing::TestWithParam<PeriodCase> {};

TEST_P(SamplePeriod, RoundedToNearest) {
    EXPECT_EQ(samplePeriodFor(GetParam().rate), GetParam().nanoseconds);
}

// Rate 0 gives 0 and so must not reach a division. 11025 gives about 90702.95 and 44100 about
// 22675.74, which round up to 90703 and 22676; 48000 gives about 20833.33 and rounds down.
INSTANTIATE_TEST_SUITE_P(Rates, SamplePeriod,
                         ::testing::Values(PeriodCase{0, 0}, PeriodCase{1, 1'000'000'000},
                                           PeriodCase{8000, 125000}, PeriodCase{11025, 90703},
                                           PeriodCase{22050, 45351}, PeriodCase{44100, 22676},
                                           PeriodCase{48000, 20833}, PeriodCase{1'000'000, 1000}));

TEST(AppendChunk, OddContentsGetAZeroPad) {
    // One byte of value 9, not nine bytes. It puts the chunk at an odd offset and shows that the
    // pad depends on the contents size alone: 3 bytes get a pad wherever the chunk starts.
    Bytes out{9};
    appendChunk(out, kIcmtTag, text("abc"));
    EXPECT_EQ(out, concat({{9}, text("ICMT"), le32(3), text("abc"), {0}}));
    appendChunk(out, kCueTag, {});
    EXPECT_EQ(out.size(), 1u + 12 + 8);
}

}  // namespace
