// Markers, text and loops through whole runs: VOC files into WAVE files with cue points, a
// comment and sampler loops after the data, and those back into VOC blocks; WAVE files with
// bad metadata; pipes, where the metadata cannot be written or read after the data.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "formats/bytes.h"
#include "formats/voc.h"
#include "formats/wave.h"
#include "formats/wave_metadata.h"
#include "tests/sonconv/sample_bytes.h"
#include "tests/support/sonconv_runs.h"
#include "tools/fixtures.h"

namespace sonconv {
namespace {

using testing::Bytes;
using testing::join;
using testing::TempDir;

// ---------------------------------------------------------------------------------------------
// What the files hold

struct CueAt {
    // Counted from the start of the sound. It may equal the number of frames, which marks the
    // place after the last one, as with marker 65535 at frame 500 of 500.
    std::uint32_t frame = 0;
    // The number of the VOC marker, which the WAVE file keeps as the text of the cue point's label
    // and not as its cue ID.
    std::uint16_t number = 0;
    bool operator==(const CueAt&) const = default;
};

// Both ends belong to the loop, so its length is end - start + 1: {100, 199, 0} covers 100 frames.
struct LoopAt {
    std::uint32_t start = 0;
    std::uint32_t end = 0;  // the last frame
    // Total number of passes, 0 for an endless loop. A VOC repeat block counts the passes after
    // the first, so a repeat count of 2 becomes 3 here and 0xFFFF becomes 0.
    std::uint32_t playCount = 0;
    bool operator==(const LoopAt&) const = default;
};

// GoogleTest finds PrintTo by argument-dependent lookup, so it has to stay in the namespace of its
// type; otherwise a failed comparison prints raw bytes.
void PrintTo(const CueAt& c, std::ostream* out) {
    *out << "(" << c.frame << ", " << c.number << ")";
}
void PrintTo(const LoopAt& l, std::ostream* out) {
    *out << "(" << l.start << ".." << l.end << " x" << l.playCount << ")";
}

struct WaveContents {
    std::vector<std::string> tags;  // in file order
    Bytes data;
    // Stays 0 when no format chunk is found, so a caller must check it before dividing by it.
    std::size_t frameSize = 0;
    // In the order of the cue chunk, which matters where two points share a frame.
    std::vector<CueAt> cues;
    /// The ICMT text without its zero, which must be the one zero that ends it.
    std::optional<Bytes> comment;
    std::vector<LoopAt> loops;
};

// A tag has four characters and no terminator. Trailing spaces stay, so the format chunk compares
// as "fmt " and not "fmt".
std::string tagName(const formats::FourCc& tag) {
    return std::string(tag.begin(), tag.end());
}

// Reads a WAVE file chunk by chunk with the format decoders, each chunk checked to lie inside
// the file and the RIFF size to count them all.
WaveContents readWave(const Bytes& file) {
    WaveContents contents;
    // The checks here are EXPECT and not ASSERT because ASSERT can only be used in functions
    // returning void. A failed check therefore lets the code run on, and the loop needs a break of
    // its own where going on would read outside the file.
    EXPECT_TRUE(formats::tagAt(file, 0, formats::kRiffTag));
    EXPECT_EQ(formats::loadLe32(file, 4), file.size() - 8) << "RIFF size";
    // Points and labels are gathered apart and joined after the loop, so the label list may stand
    // before or after the cue chunk.
    std::vector<formats::CuePoint> points;
    std::vector<formats::CueLabel> labels;
    std::size_t offset = formats::kRiffPreambleSize;
    // The subtraction is unsigned. It can't wrap once the preamble fits, because the loop leaves
    // before offset could pass the end of the file.
    while (file.size() - offset >= formats::kChunkHeaderSize) {
        const auto header = formats::decodeChunkHeader(
            std::span<const std::uint8_t>(file).subspan(offset).first<formats::kChunkHeaderSize>());
        offset += formats::kChunkHeaderSize;
        EXPECT_LE(header.distanceToNext(), file.size() - offset) << tagName(header.tag);
        // The check above records the failure; this break keeps the subspan below within the file.
        if (header.distanceToNext() > file.size() - offset) {
            break;
        }
        // The body is header.size bytes long, while the loop steps on by distanceToNext(): RIFF
        // puts a pad byte after a chunk of odd size, which belongs to no body.
        const auto body = std::span<const std::uint8_t>(file).subspan(offset, header.size);
        // Noted before the tag is looked at, so a chunk of a kind not handled below still shows up
        // in the list.
        contents.tags.push_back(tagName(header.tag));
        if (header.tag == formats::kFmtTag) {
            const formats::WaveFormat format = formats::decodeWaveFormat(body);
            contents.frameSize = format.blockAlign;
        } else if (header.tag == formats::kDataTag) {
            contents.data.assign(body.begin(), body.end());
        } else if (header.tag == formats::kCueTag) {
            const auto decoded = formats::decodeCueChunk(body);
            // A warning from a decoder fails the test here and for the list and sampler chunks
            // below: what sonconv writes must decode without complaint.
            EXPECT_TRUE(decoded.warnings.empty());
            points = decoded.value;
        } else if (header.tag == formats::kListTag) {
            const auto list = formats::decodeListChunk(body);
            EXPECT_TRUE(list.warnings.empty());
            for (const formats::ListEntry& entry : list.value.entries) {
                if (list.value.listType == formats::kAdtlTag && entry.tag == formats::kLablTag) {
                    labels.push_back(formats::decodeCueLabel(entry.contents).value);
                } else if (entry.tag == formats::kIcmtTag) {
                    EXPECT_TRUE(!entry.contents.empty() && entry.contents.back() == 0)
                        << "a RIFF string ends in a zero";
                    // The text may hold zeros of its own, as in the case with the bytes
                    // "a\nb\0\xFF", so it is kept as bytes with a length.
                    contents.comment = formats::zeroTerminatedText(entry.contents);
                    EXPECT_TRUE(contents.comment->empty() || contents.comment->back() != 0)
                        << "and in one zero only";
                }
            }
        } else if (header.tag == formats::kSmplTag) {
            const auto sampler = formats::decodeSamplerChunk(body);
            EXPECT_TRUE(sampler.warnings.empty());
            for (const formats::SampleLoop& loop : sampler.value.loops) {
                // The type is checked on the spot, so LoopAt needs no field for it.
                EXPECT_EQ(loop.type, formats::kLoopForward);
                contents.loops.push_back({loop.start, loop.end, loop.playCount});
            }
        }
        offset += static_cast<std::size_t>(header.distanceToNext());
    }
    // Fewer bytes than a chunk header end the loop without being read; this check catches them.
    EXPECT_EQ(offset, file.size()) << "bytes after the last chunk";
    for (std::size_t i = 0; i < points.size(); ++i) {
        // IDs simply count up from 1. The marker's own number can't serve as ID, since the same
        // marker may occur twice, as when a played loop repeats it.
        EXPECT_EQ(points[i].id, i + 1) << "cue IDs 1, 2, ... in order";
        EXPECT_EQ(points[i].position, points[i].sampleOffset);
        // Stays empty when no label names this cue ID. Were there several, the last would count.
        std::string label;
        for (const formats::CueLabel& l : labels) {
            if (l.cueId == points[i].id) {
                label.assign(l.text.begin(), l.text.end());
            }
        }
        // std::stoul throws on empty text, so a missing label is read as "0". The check below then
        // compares "0" with "" and fails the test in the normal way.
        contents.cues.push_back({points[i].sampleOffset, static_cast<std::uint16_t>(std::stoul(
                                                             label.empty() ? "0" : label))});
        // Turning the number back into text also catches leading zeros and values over 16 bits:
        // "70000" would be cut to 4464 and no longer match.
        EXPECT_EQ(std::to_string(contents.cues.back().number), label) << "label in decimal";
    }
    return contents;
}

// Builds one word of VocContents: 'S' and 300 give "S300".
std::string word(char kind, std::uint64_t value) {
    std::string text(1, kind);
    text += std::to_string(value);
    return text;
}

// The order of the blocks is put into one string, so a test can compare the whole structure at
// once. "S100 R65535 S40 M9 S60 E S10" is a loop of 100 frames with a marker 40 frames into it.
struct VocContents {
    std::string words;  // "S<frames>", "M<number>", "T:<text>", "R<count>", "E"
    // The sound of the blocks run together, without regard to where markers or loops split it.
    Bytes samples;
};

// The blocks of a VOC file that sonconv wrote, as words.
VocContents readVoc(const Bytes& file) {
    VocContents contents;
    EXPECT_TRUE(formats::isVocFile(file));
    std::size_t offset = formats::kVocHeaderSize;
    // Puts a single space between words and none before the first.
    const auto add = [&](const std::string& w) {
        contents.words += (contents.words.empty() ? "" : " ") + w;
    };
    // A type byte of 0 is the terminator, which has no length field, so it must be seen before a
    // block header is read.
    while (offset < file.size() && file[offset] != 0) {
        EXPECT_GE(file.size() - offset, formats::kBlockHeaderSize);
        const std::uint8_t type = file[offset];
        // The length is three bytes, low byte first, right after the type byte, and doesn't count
        // the block header.
        const std::uint32_t length = formats::loadLe24(file, offset + 1);
        const std::size_t body = offset + formats::kBlockHeaderSize;
        EXPECT_LE(length, file.size() - body);
        if (length > file.size() - body) {
            break;
        }
        const auto bytes = std::span<const std::uint8_t>(file).subspan(body, length);
        switch (static_cast<formats::VocBlockType>(type)) {
            case formats::VocBlockType::NewSoundData: {
                const formats::NewSoundDataFixed fixed = formats::decodeNewSoundDataFixed(bytes);
                // Bytes per frame: 16 bits on 2 channels give 2 * 2 = 4.
                const std::size_t frameSize = fixed.sampleBits / 8u * fixed.channelCount;
                // The block length includes the fixed fields ahead of the samples, so they are
                // taken off before dividing.
                add(word('S', (length - formats::kNewSoundDataFixedSize) / frameSize));
                contents.samples.insert(contents.samples.end(),
                                        bytes.begin() + formats::kNewSoundDataFixedSize,
                                        bytes.end());
                break;
            }
            case formats::VocBlockType::Marker:
                add(word('M', formats::loadLe16(bytes, 0)));
                break;
            case formats::VocBlockType::Text:
                // The block ends in a zero, which is not part of the text.
                EXPECT_TRUE(!bytes.empty() && bytes.back() == 0) << "a text block ends in a zero";
                // Built from iterators, so zeros inside the text survive. The test for an empty
                // block keeps the end from being moved before the beginning, as the failed check
                // above doesn't stop the code.
                add("T:" + std::string(bytes.begin(), bytes.end() - (bytes.empty() ? 0 : 1)));
                break;
            case formats::VocBlockType::RepeatStart:
                add(word('R', formats::loadLe16(bytes, 0)));
                break;
            case formats::VocBlockType::RepeatEnd:
                add("E");
                break;
            // Silence blocks land here too: silence is expected to come back as plain samples
            // inside the sound.
            default:
                ADD_FAILURE() << "block type " << int{type};
        }
        offset = body + length;
    }
    // The offset stands on the terminator now. If the terminator were missing, offset would equal
    // the file size and this would fail as well.
    EXPECT_EQ(offset + 1, file.size()) << "the terminator ends the file";
    return contents;
}

// ---------------------------------------------------------------------------------------------
// VOC -> WAVE -> VOC

Bytes ramp(std::size_t count, std::uint8_t from = 0) {
    // Each byte is 7 more than the one before, modulo 256: 0, 7, 14, ... 252, 3. As 7 is odd, a
    // value comes back only after 256 bytes, so lost, doubled or shifted samples show up in a
    // comparison.
    Bytes bytes(count);
    for (std::size_t i = 0; i < count; ++i) {
        bytes[i] = static_cast<std::uint8_t>(from + i * 7);
    }
    return bytes;
}

// One byte per frame, so the frame count is also the byte count. A different `from` sets two
// neighbouring blocks apart.
tools::VocBlock sound8(std::size_t frames, std::uint8_t from = 0) {
    return tools::newSoundDataBlock(11025, 8, 1, formats::kCodecPcm8, ramp(frames, from));
}
// Four bytes per frame, which shows whether positions are counted in frames and not in bytes or
// samples.
tools::VocBlock sound16Stereo(std::size_t frames) {
    return tools::newSoundDataBlock(22050, 16, 2, formats::kCodecPcm16, ramp(frames * 4));
}
// A raw block, so that the case itself decides whether the text ends in a zero.
tools::VocBlock text(const Bytes& bytes) {
    return tools::rawBlock(5, bytes);
}
// Adds no terminator and keeps zeros inside the string, provided the string was built with an
// explicit length.
Bytes bytesOf(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

struct RoundTripCase {
    const char* name;
    std::vector<tools::VocBlock> blocks;
    // Used for the way from VOC to WAVE alone; the way back runs without options.
    std::vector<std::string> options;
    // Frames in the WAVE file, after loops are played out and rates converted.
    std::size_t frames;
    std::vector<CueAt> cues;
    // No value means that no ICMT entry may be written, which differs from an empty comment.
    std::optional<std::string> comment;
    std::vector<LoopAt> loops;
    std::string back;  // the VOC file written from the WAVE file, as words
};

void PrintTo(const RoundTripCase& c, std::ostream* out) {
    *out << c.name;
}

class VocWaveVoc : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(VocWaveVoc, StructureKeptBothWays) {
    const RoundTripCase& c = GetParam();
    TempDir dir;
    testing::writeFile(dir / "in.voc", tools::makeVoc(c.blocks));
    std::vector<std::string> args = c.options;
    // The files follow the options, input first and output last.
    args.insert(args.end(), {dir / "in.voc", dir / "mid.wav"});
    const auto toWave = testing::runInProcess(args);
    ASSERT_EQ(toWave.status, 0) << toWave.err;
    // A conversion that keeps its metadata must not say anything, so status 0 alone isn't enough.
    EXPECT_EQ(toWave.err, "");

    const WaveContents wave = readWave(testing::readFile(dir / "mid.wav"));
    // Guards the division on the next line; a missing format chunk leaves the frame size at 0.
    ASSERT_NE(wave.frameSize, 0u);
    EXPECT_EQ(wave.data.size() / wave.frameSize, c.frames);
    EXPECT_EQ(wave.cues, c.cues);
    EXPECT_EQ(wave.comment, c.comment ? std::optional<Bytes>(bytesOf(*c.comment)) : std::nullopt);
    EXPECT_EQ(wave.loops, c.loops);
    // The metadata follow the data, so that a reader that stops at the data misses nothing.
    ASSERT_GE(wave.tags.size(), 2u);
    EXPECT_EQ(wave.tags[0], "fmt ");
    EXPECT_EQ(wave.tags[1], "data");

    // Structure in back.voc can come only from mid.wav, so this run shows that the WAVE file holds
    // enough to rebuild it.
    const auto toVoc = testing::runInProcess({dir / "mid.wav", dir / "back.voc"});
    ASSERT_EQ(toVoc.status, 0) << toVoc.err;
    EXPECT_EQ(toVoc.err, "");
    const VocContents back = readVoc(testing::readFile(dir / "back.voc"));
    EXPECT_EQ(back.words, c.back);
    EXPECT_EQ(back.samples, wave.data) << "the sound is kept";
}

// Texts with zeros inside need std::string with a length, or the literal would end at its first
// zero. A repeat count of 2 means three passes: 10 frames become 30, and the loop is gone from the
// way back because it was played out. In RateDoubled the loop starts at 300 + 201 = 501, giving
// 1002. Its last frame is 600, so the frame after it, 601, becomes 1202 and the last frame 1201;
// doubling 600 itself would give 1200 and lose a frame.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, VocWaveVoc,
    ::testing::Values(
        RoundTripCase{"MarkersSplitTheSound",
                      {tools::markerBlock(1), sound8(300), tools::markerBlock(2), sound8(200, 9),
                       tools::markerBlock(65535)},
                      {},
                      500,
                      {{0, 1}, {300, 2}, {500, 65535}},
                      std::nullopt,
                      {},
                      "M1 S300 M2 S200 M65535"},
        RoundTripCase{"MarkersAtOneFrameKeepTheirOrder",
                      {sound8(10), tools::markerBlock(5), tools::markerBlock(3), sound8(10)},
                      {},
                      20,
                      {{10, 5}, {10, 3}},
                      std::nullopt,
                      {},
                      "S10 M5 M3 S10"},
        RoundTripCase{"TextBlocksJoinedBytesKept",
                      {text(bytesOf("a")), sound8(100), text(Bytes{'b', 0, 0xFF}), sound8(50)},
                      {},
                      150,
                      {},
                      std::string("a\nb\0\xFF", 5),
                      {},
                      std::string("T:a\nb\0\xFF S150", 12)},
        RoundTripCase{"TextTerminatorNotPartOfTheComment",
                      {text(Bytes{'h', 'i', 0}), sound8(10)},
                      {},
                      10,
                      {},
                      std::string("hi"),
                      {},
                      "T:hi S10"},
        RoundTripCase{"TextWithoutTerminatorGetsOne",
                      {text(bytesOf("hi")), sound8(10)},
                      {},
                      10,
                      {},
                      std::string("hi"),
                      {},
                      "T:hi S10"},
        RoundTripCase{"ZeroInsideATextKeptOnlyTheLastIsTheTerminator",
                      {text(Bytes{'a', 0, 'b', 0}), sound8(10)},
                      {},
                      10,
                      {},
                      std::string("a\0b", 3),
                      {},
                      std::string("T:a\0b S10", 9)},
        RoundTripCase{"EndlessLoopWrittenOnceAsSamplerLoop",
                      {sound8(100), tools::repeatStartBlock(0xFFFF), sound8(40),
                       tools::markerBlock(9), sound8(60), tools::repeatEndBlock(), sound8(10)},
                      {},
                      210,
                      {{140, 9}},
                      std::nullopt,
                      {{100, 199, 0}},
                      "S100 R65535 S40 M9 S60 E S10"},
        RoundTripCase{"CountedLoopPlayedInFull",
                      {tools::repeatStartBlock(2), sound8(10), tools::repeatEndBlock()},
                      {},
                      30,
                      {},
                      std::nullopt,
                      {},
                      "S30"},
        RoundTripCase{"CountedLoopPlayedOnceKeepsItsCount",
                      {tools::repeatStartBlock(2), sound8(10), tools::repeatEndBlock()},
                      {"--loops=once"},
                      10,
                      {},
                      std::nullopt,
                      {{0, 9, 3}},
                      "R2 S10 E"},
        RoundTripCase{"MarkerInAPlayedLoopAtEachPass",
                      {tools::repeatStartBlock(1), sound8(10), tools::markerBlock(4),
                       tools::repeatEndBlock()},
                      {},
                      20,
                      {{10, 4}, {20, 4}},
                      std::nullopt,
                      {},
                      "S10 M4 S10 M4"},
        RoundTripCase{
            "SilenceCountsInThePositions",
            {sound8(100), tools::silenceBlock(50, 166), tools::markerBlock(1), sound8(10)},
            {},
            160,
            {{150, 1}},
            std::nullopt,
            {},
            "S150 M1 S10"},
        RoundTripCase{"StereoSixteenBitFrames",
                      {sound16Stereo(100), tools::markerBlock(1), sound16Stereo(100)},
                      {},
                      200,
                      {{100, 1}},
                      std::nullopt,
                      {},
                      "S100 M1 S100"},
        RoundTripCase{"Everything",
                      {text(bytesOf("take 1")), tools::markerBlock(10), sound8(64),
                       tools::repeatStartBlock(0xFFFF), sound8(32), tools::repeatEndBlock(),
                       tools::markerBlock(20), sound8(5), text(bytesOf("end"))},
                      {},
                      101,
                      {{0, 10}, {96, 20}},
                      std::string("take 1\nend"),
                      {{64, 95, 0}},
                      "T:take 1\nend M10 S64 R65535 S32 E M20 S5"},
        // Under -r every position is scaled, a loop's end as the frame after it.
        RoundTripCase{"RateDoubled",
                      {tools::markerBlock(1), sound8(300), tools::markerBlock(2), sound8(201),
                       tools::repeatStartBlock(0xFFFF), sound8(100), tools::repeatEndBlock(),
                       sound8(50), tools::markerBlock(3)},
                      {"-r", "22050"},
                      1302,
                      {{0, 1}, {600, 2}, {1302, 3}},
                      std::nullopt,
                      {{1002, 1201, 0}},
                      "M1 S600 M2 S402 R65535 S200 E S100 M3"},
        // Sound of another rate is converted to the first one's: its frames count at that rate.
        RoundTripCase{"SeveralRates",
                      {sound8(300), tools::markerBlock(1),
                       tools::newSoundDataBlock(22050, 8, 1, formats::kCodecPcm8, ramp(200)),
                       tools::markerBlock(2), sound8(100)},
                      {"-r", "11025"},
                      500,
                      {{300, 1}, {400, 2}},
                      std::nullopt,
                      {},
                      "S300 M1 S100 M2 S100"},
        RoundTripCase{"NoMetadata",
                      {text(bytesOf("x")), tools::markerBlock(1), sound8(20),
                       tools::repeatStartBlock(0xFFFF), sound8(5), tools::repeatEndBlock()},
                      {"--no-metadata"},
                      25,
                      {},
                      std::nullopt,
                      {},
                      "S25"}),
    [](const auto& case_info) { return case_info.param.name; });

// The cases above look at the first two tags and the decoded contents, so an empty cue, list or
// sampler chunk could pass there. Here the whole list of tags is compared.
TEST(VocWaveVoc, NoMetadataWritesOnlyTheFormatAndTheData) {
    TempDir dir;
    testing::writeFile(dir / "in.voc",
                       tools::makeVoc({tools::markerBlock(1), sound8(3), text(bytesOf("t"))}));
    ASSERT_EQ(testing::runInProcess({"--no-metadata", dir / "in.voc", dir / "out.wav"}).status, 0);
    EXPECT_EQ(readWave(testing::readFile(dir / "out.wav")).tags,
              (std::vector<std::string>{"fmt ", "data"}));
}

TEST(WaveToWave, CuePointsCommentAndLoopCarriedOver) {
    TempDir dir;
    testing::writeFile(
        dir / "in.voc",
        tools::makeVoc({text(bytesOf("c")), sound8(10), tools::markerBlock(7),
                        tools::repeatStartBlock(0xFFFF), sound8(10), tools::repeatEndBlock()}));
    ASSERT_EQ(testing::runInProcess({dir / "in.voc", dir / "a.wav"}).status, 0);
    // Input and output are both WAVE here, and the output type is stated with -t.
    const auto again = testing::runInProcess({"-t", "wav", dir / "a.wav", dir / "b.wav"});
    ASSERT_EQ(again.status, 0) << again.err;
    const WaveContents a = readWave(testing::readFile(dir / "a.wav"));
    const WaveContents b = readWave(testing::readFile(dir / "b.wav"));
    EXPECT_EQ(b.data, a.data);
    // Compared with written-out values and not with those of a.wav, so metadata already lost in
    // the first run can't pass as equal.
    EXPECT_EQ(b.cues, (std::vector<CueAt>{{10, 7}}));
    EXPECT_EQ(b.comment, bytesOf("c"));
    // The loop starts after the first 10 frames and covers the next 10, so its last frame is 19.
    EXPECT_EQ(b.loops, (std::vector<LoopAt>{{10, 19, 0}}));
}

// ---------------------------------------------------------------------------------------------
// WAVE files with bad or foreign metadata, into VOC files

Bytes chunk(const formats::FourCc& tag, const Bytes& contents) {
    Bytes out;
    formats::appendChunk(out, tag, contents);
    return out;
}
Bytes le32(std::uint32_t value) {
    Bytes bytes(4);
    formats::storeLe32(bytes, 0, value);
    return bytes;
}
// Takes pairs of cue ID and frame and gives a complete chunk, header included. Both position
// fields get the frame, as readWave expects of sonconv's own files.
Bytes cues(std::vector<std::pair<std::uint32_t, std::uint32_t>> idAndFrame) {
    std::vector<formats::CuePoint> points;
    for (const auto& [id, frame] : idAndFrame) {
        points.push_back({.id = id, .position = frame, .sampleOffset = frame});
    }
    return formats::encodeCueChunk(points);
}
// Cuts off the 8 bytes of chunk header and the 4 of the point count, which leaves the bare record.
// A case can then put a false count or stray bytes around it.
Bytes cueRecord(std::uint32_t id, std::uint32_t frame) {
    const Bytes whole = cues({{id, frame}});
    return Bytes(whole.begin() + 12, whole.end());
}
// The text needn't be a number: a label such as "verse" tests what happens when no marker number
// can be read from it.
Bytes label(std::uint32_t id, const std::string& text) {
    const formats::ListItem item = formats::encodeCueLabel({id, bytesOf(text)});
    return formats::encodeListChunk(formats::kAdtlTag, {&item, 1});
}
Bytes comment(const std::string& text) {
    const formats::ListItem item = formats::encodeTextEntry(formats::kIcmtTag, bytesOf(text));
    return formats::encodeListChunk(formats::kInfoTag, {&item, 1});
}
// The end is the last frame of the loop, and a play count of 0 means endless.
Bytes sampler(std::uint32_t start, std::uint32_t end, std::uint32_t playCount) {
    formats::SamplerChunk smpl;
    smpl.loops.push_back({.start = start, .end = end, .playCount = playCount});
    return formats::encodeSamplerChunk(smpl);
}

// Takes a complete chunk apart into tag and contents, as the fixture builder wants them. The size
// is read from the chunk's own header, so a pad byte is dropped; the chunk must really hold as
// many bytes as it claims.
tools::ExtraChunk extra(const Bytes& whole) {
    tools::ExtraChunk c;
    std::copy(whole.begin(), whole.begin() + 4, c.tag.begin());
    c.contents.assign(whole.begin() + 8, whole.begin() + 8 + formats::loadLe32(whole, 4));
    return c;
}

// 100 frames of 8-bit mono with `before` ahead of the data and `after` behind it.
Bytes waveWith(const std::vector<Bytes>& before, const Bytes& after) {
    tools::WaveFileLayout layout;
    layout.rate = 11025;
    for (const Bytes& c : before) {
        layout.chunksBeforeData.push_back(extra(c));
    }
    Bytes file = tools::makeWave(layout, ramp(100));
    // Appended as raw bytes, so that `after` may hold cut or lying chunks that extra() couldn't
    // take apart. The data are 100 bytes, an even number, so no pad byte comes between.
    file.insert(file.end(), after.begin(), after.end());
    // The RIFF size was set before `after` was added. It is stored again to count those bytes too,
    // less the 8 of the tag and the size itself.
    formats::storeLe32(file, 4, static_cast<std::uint32_t>(file.size() - 8));
    return file;
}

struct BadCase {
    const char* name;
    Bytes file;
    // The expected blocks of the VOC file, in the words of readVoc.
    std::string words;
    std::string warning;  // a part of the warning; empty: no warning at all
};

void PrintTo(const BadCase& c, std::ostream* out) {
    *out << c.name;
}

class WaveMetadataIntoVoc : public ::testing::TestWithParam<BadCase> {};

TEST_P(WaveMetadataIntoVoc, KeptWhereSoundLeftOutWithAWarning) {
    const BadCase& c = GetParam();
    TempDir dir;
    testing::writeFile(dir / "in.wav", c.file);
    const auto run = testing::runInProcess({dir / "in.wav", dir / "out.voc"});
    // Bad metadata must not fail the run: status 0 is expected with a warning too, and the sound
    // must arrive unchanged.
    ASSERT_EQ(run.status, 0) << run.err;
    const VocContents voc = readVoc(testing::readFile(dir / "out.voc"));
    EXPECT_EQ(voc.words, c.words);
    EXPECT_EQ(voc.samples, ramp(100));
    if (c.warning.empty()) {
        EXPECT_EQ(run.err, "");
    } else {
        EXPECT_NE(run.err.find(c.warning), std::string::npos) << run.err;
        // Searching backwards from position 0 can match only at the start, so this checks that the
        // message begins with the program's name.
        EXPECT_EQ(run.err.rfind("sonconv: ", 0), 0u) << run.err;
    }
}

// A cue point at frame 100 of 100 is kept as a marker after the sound, while 101 lies past the
// end. A loop names its last frame, so there 99 is the highest end and 100 is too far. A label
// that is a number gives the marker number, as with "42"; for "verse" the cue ID 2 is used. Three
// plays become repeat count 2. Where a count claims too much, the records that are present still
// count: 1000 claimed and 1 held gives M1.
INSTANTIATE_TEST_SUITE_P(
    Files, WaveMetadataIntoVoc,
    ::testing::Values(
        BadCase{"CuePastTheEnd", waveWith({}, cues({{1, 5}, {2, 101}, {3, 100}})), "S5 M1 S95 M3",
                "cue point 2 at frame 101 lies past the end (100 frames)"},
        BadCase{"CuesBeforeTheDataWithLabels",
                waveWith({cues({{1, 60}, {2, 20}}), label(1, "42"), label(2, "verse")}, {}),
                "S20 M2 S40 M42 S40", ""},
        BadCase{"LoopPastTheEnd", waveWith({}, sampler(50, 100, 0)), "S100",
                "smpl loop over frames 50 to 100 lies past the end"},
        BadCase{"LoopEndsBeforeItStarts", waveWith({}, sampler(60, 50, 0)), "S100",
                "before it starts"},
        BadCase{"LoopPlayedThrice", waveWith({}, sampler(10, 19, 3)), "S10 R2 S10 E S80", ""},
        BadCase{"LoopToTheLastFrame", waveWith({}, sampler(0, 99, 0)), "R65535 S100 E", ""},
        BadCase{"HugeChunk",
                waveWith({}, join({bytesOf("LIST"), le32(0xFFFFFF00), bytesOf("INFOICMT")})),
                "S100", "'LIST' chunk of 4294967040 bytes is larger than"},
        BadCase{"OddSizedCueChunk",
                waveWith({}, chunk(formats::kCueTag, join({le32(1), cueRecord(1, 30), {0x55}}))),
                "S30 M1 S70", "the bytes after them are passed over"},
        BadCase{"CueCountLies",
                waveWith({}, chunk(formats::kCueTag, join({le32(1000), cueRecord(1, 30)}))),
                "S30 M1 S70", "cue chunk claims 1000 cue points and holds 1"},
        BadCase{"ListEntryLies",
                waveWith({}, chunk(formats::kListTag,
                                   join({bytesOf("INFOICMT"), le32(0x7FFFFFFF), bytesOf("ab")}))),
                "S100", "LIST entry claims 2147483647 bytes"},
        BadCase{"CommentBeforeTheDataAsOtherWritersPutIt", waveWith({comment("made")}, {}),
                "T:made S100", ""},
        BadCase{"CutCueChunkAtTheEnd",
                waveWith({}, join({bytesOf("cue "), le32(28), le32(1), Bytes(10, 0)})), "S100",
                "claims 1 cue point and holds 0"}),
    [](const auto& case_info) { return case_info.param.name; });

struct RateCase {
    const char* rate;
    std::string words;
};

class WaveMetadataUnderRate : public ::testing::TestWithParam<RateCase> {};

// 100 frames at 11025 Hz, a cue point at 40, a loop over 50 to 59: positions scaled by the
// ratio of the rates and rounded to the nearest frame.
TEST_P(WaveMetadataUnderRate, PositionsScaledAndRounded) {
    TempDir dir;
    // The cue chunk stands before the data and the sampler chunk after it, so positions from both
    // places are scaled.
    testing::writeFile(dir / "in.wav", waveWith({cues({{1, 40}})}, sampler(50, 59, 0)));
    const auto run =
        testing::runInProcess({"-r", GetParam().rate, dir / "in.wav", dir / "out.voc"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(readVoc(testing::readFile(dir / "out.voc")).words, GetParam().words);
}

// The words hold differences between rounded positions. At 8000 Hz these are 29, 36, 44 and 73,
// giving 29, 7, 8 and 29 frames. The loop's end is scaled as frame 60, the one after it: at 22050
// Hz that makes 120 and a loop of 20 frames, where scaling 59 would give 118 and one frame too
// few.
INSTANTIATE_TEST_SUITE_P(Rates, WaveMetadataUnderRate,
                         ::testing::Values(RateCase{"22050", "S80 M1 S20 R65535 S20 E S80"},
                                           // 29.02, 36.28, 43.54 and 72.56 frames
                                           RateCase{"8000", "S29 M1 S7 R65535 S8 E S29"}),
                         [](const auto& case_info) {
                             return std::string("To") + case_info.param.rate;
                         });

// ---------------------------------------------------------------------------------------------
// Pipes

class Pipes : public ::testing::Test {
  protected:
    // Runs `before | sonconv ARGS | after` with the shell; the status and standard error are
    // sonconv's own.
    testing::Outcome pipeline(const std::string& before, const std::string& args,
                              const std::string& after) {
        const std::string err = dir_ / "err.txt";
        const std::string status = dir_ / "status.txt";
        // The braces keep `$?` and the error file to sonconv alone; after a plain pipeline the
        // shell would report the status of the last command. `before` and `after` bring their own
        // bars, so either may be empty.
        testing::shell(before + "{ '" + program_ + "' " + args + " 2>'" + err + "'; echo $? >'" +
                       status + "'; }" + after);
        testing::Outcome outcome;
        outcome.status = std::stoi(testing::readText(status));
        outcome.err = testing::readText(err);
        return outcome;
    }
    // Single quotes keep the shell from splitting or expanding the path.
    std::string quoted(const std::string& name) { return "'" + (dir_ / name) + "'"; }
    // GoogleTest makes a new fixture object for each test, so no test sees another's files.
    TempDir dir_;
    // The built program is run here, not runInProcess, because a real pipe needs a process at each
    // end.
    const std::string program_ = support::builtProgram("sonconv").string();
};

TEST_F(Pipes, WaveWrittenToAPipeLeavesTheMetadataOutWithAWarning) {
    testing::writeFile(dir_ / "in.voc",
                       tools::makeVoc({tools::markerBlock(1), sound8(33), text(bytesOf("t"))}));
    // The output goes through cat because a plain redirection would give sonconv a file, in which
    // it could seek back. With "-" there is no file name to show the type, hence -t.
    const auto run = pipeline("", quoted("in.voc") + " -t wav -", " | cat >" + quoted("out.wav"));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("markers, text and loops are left out"), std::string::npos) << run.err;
    const Bytes file = testing::readFile(dir_ / "out.wav");
    // 33 bytes of data are odd, so one pad byte follows; anything longer would mean that metadata
    // were written after all.
    ASSERT_EQ(file.size(), formats::kWaveHeaderSize + 33 + 1) << "header, data, pad byte only";
    // The last four bytes of the header are the size of the data, which can't be filled in later
    // on a pipe. The largest value stands there in its place.
    EXPECT_EQ(formats::loadLe32(file, formats::kWaveHeaderSize - 4), 0xFFFFFFFFu);
}

TEST_F(Pipes, ChunksAfterTheDataOfAPipeAreNotReadChunksBeforeAre) {
    testing::writeFile(dir_ / "in.wav",
                       waveWith({cues({{1, 40}})}, join({comment("late"), sampler(0, 9, 0)})));
    // Going through cat makes standard input a pipe; with `<` it would be the file itself.
    const auto run = pipeline("cat " + quoted("in.wav") + " | ", "- " + quoted("out.voc"), "");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("chunks after the data are not read from a pipe"), std::string::npos)
        << run.err;
    // Neither a T word for "late" nor R and E for the loop may appear, while the cue point ahead
    // of the data still splits the sound at 40.
    EXPECT_EQ(readVoc(testing::readFile(dir_ / "out.voc")).words, "S40 M1 S60");
}

TEST_F(Pipes, NoWarningWhenNothingFollowsTheData) {
    testing::writeFile(dir_ / "in.wav", waveWith({cues({{1, 40}})}, {}));
    const auto run = pipeline("cat " + quoted("in.wav") + " | ", "- " + quoted("out.voc"), "");
    ASSERT_EQ(run.status, 0) << run.err;
    // The warning depends on chunks really following the data, not just on the input being a pipe.
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(readVoc(testing::readFile(dir_ / "out.voc")).words, "S40 M1 S60");
}

}  // namespace
}  // namespace sonconv
