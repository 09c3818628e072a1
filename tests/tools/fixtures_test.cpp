/*
 * Checks the generators of WAVE files, VOC files and test signals against sizes, offsets and byte
 * values worked out by hand. Built files are read back through the formats decoders or at fixed
 * offsets, while signals are judged by their zero crossings, their peaks and exact byte equality.
 * The G.711 encoders are paired with expansions defined here, so an encoder error cannot cancel
 * itself out. Parameterized cases carry their expected numbers with them, and the helpers keep no
 * state between tests.
 */
#include "tools/fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "formats/bytes.h"
#include "formats/voc.h"
#include "formats/wave.h"

namespace {

using tools::Bytes;

// One chunk met on the walk: size is the header's own figure, without any pad byte, and contentsAt
// counts from the start of the file to just past the chunk header.
struct FoundChunk {
    std::string tag;
    std::uint32_t size;
    std::size_t contentsAt;
};

// Walks the chunks after "RIFF"/"WAVE" by their sizes and pad bytes, as a reader would.
std::vector<FoundChunk> walkChunks(const Bytes& file) {
    std::vector<FoundChunk> chunks;
    std::size_t at = formats::kRiffPreambleSize;
    // A whole header must fit, which keeps the fixed eight-byte view below inside the file; a
    // shorter tail ends the walk.
    while (at + formats::kChunkHeaderSize <= file.size()) {
        const auto header =
            formats::decodeChunkHeader(std::span<const std::uint8_t>(file).subspan(at).first<8>());
        chunks.push_back({std::string(header.tag.begin(), header.tag.end()), header.size,
                          at + formats::kChunkHeaderSize});
        if (std::string(header.tag.begin(), header.tag.end()) == "data") {
            break;
        }
        // distanceToNext leaves out the header but takes in the pad byte after an odd size.
        // Without that byte the walk would read the tag after LIST one position early.
        at += formats::kChunkHeaderSize + header.distanceToNext();
    }
    return chunks;
}

TEST(MakeWave, ExtraChunksArePaddedAndWalkable) {
    tools::WaveFileLayout layout;
    layout.formatTag = formats::kWaveFormatMulaw;
    layout.channels = 2;
    layout.rate = 8000;
    layout.bitsPerSample = 8;
    // The fact chunk holds the frame count: 6 data bytes over 2 channels of 1 byte each make 3
    // frames.
    layout.chunksBeforeData = {tools::factChunk(3), tools::listChunk()};
    const Bytes data{1, 2, 3, 4, 5, 6};
    const Bytes file = tools::makeWave(layout, data);

    ASSERT_TRUE(formats::tagAt(file, 0, formats::kRiffTag));
    ASSERT_TRUE(formats::tagAt(file, 8, formats::kWaveTag));
    // The RIFF size leaves out its own tag and size field, 8 bytes together.
    EXPECT_EQ(formats::loadLe32(file, 4), file.size() - 8);

    const auto chunks = walkChunks(file);
    ASSERT_EQ(chunks.size(), 4u);
    EXPECT_EQ(chunks[0].tag, "fmt ");
    // 16 bytes of basic format plus the 2-byte extra size field, which is present here though no
    // extra bytes follow.
    EXPECT_EQ(chunks[0].size, 18u);
    EXPECT_EQ(chunks[1].tag, "fact");
    EXPECT_EQ(chunks[1].size, 4u);
    EXPECT_EQ(formats::loadLe32(file, chunks[1].contentsAt), 3u);
    EXPECT_EQ(chunks[2].tag, "LIST");
    EXPECT_EQ(chunks[2].size % 2, 1u);  // odd, so the walk above crossed a pad byte
    EXPECT_EQ(file[chunks[2].contentsAt + chunks[2].size], 0);
    EXPECT_TRUE(formats::tagAt(file, chunks[2].contentsAt, {'I', 'N', 'F', 'O'}));
    EXPECT_EQ(chunks[3].tag, "data");
    EXPECT_EQ(chunks[3].size, 6u);
    // Six is even, so no pad byte follows and the data must run exactly to the end of the file.
    EXPECT_EQ(Bytes(file.begin() + static_cast<std::ptrdiff_t>(chunks[3].contentsAt), file.end()),
              data);

    const formats::WaveFormat format = formats::decodeWaveFormat(
        std::span<const std::uint8_t>(file).subspan(chunks[0].contentsAt, chunks[0].size));
    EXPECT_EQ(format.formatTag, 7);
    EXPECT_EQ(format.channels, 2);
    EXPECT_EQ(format.samplesPerSec, 8000u);
    // 8000 frames a second times a 2-byte frame.
    EXPECT_EQ(format.avgBytesPerSec, 16000u);
    EXPECT_EQ(format.blockAlign, 2);
    EXPECT_EQ(format.bitsPerSample, 8);
    EXPECT_EQ(format.extraSize, 0);
}

// One layout and the offset of its first sample: 12 bytes of RIFF preamble, the 8-byte fmt header,
// the fmt contents with any pad byte, then the 8-byte data header.
struct LayoutCase {
    const char* name;
    std::uint16_t formatTag;
    bool extraSizeField;
    Bytes extraFormatBytes;
    std::size_t dataAt;
};

class MakeWaveLayout : public ::testing::TestWithParam<LayoutCase> {};

// Where the samples begin for the plain layouts a fixed-offset reader expects.
TEST_P(MakeWaveLayout, DataOffset) {
    const LayoutCase& c = GetParam();
    tools::WaveFileLayout layout;
    layout.formatTag = c.formatTag;
    layout.bitsPerSample = c.formatTag == formats::kWaveFormatAdpcm ? 4 : 8;
    layout.extraSizeField = c.extraSizeField;
    layout.extraFormatBytes = c.extraFormatBytes;
    const Bytes data{0x11, 0x22, 0x33};
    const Bytes file = tools::makeWave(layout, data);
    ASSERT_EQ(file.size(), c.dataAt + 4);  // three bytes and the pad byte
    // The data header sits right before the samples: the tag 8 bytes back, the size 4 bytes back.
    EXPECT_TRUE(formats::tagAt(file, c.dataAt - 8, formats::kDataTag));
    EXPECT_EQ(formats::loadLe32(file, c.dataAt - 4), 3u);
    EXPECT_EQ(file[c.dataAt], 0x11);
    EXPECT_EQ(file[c.dataAt + 2], 0x33);
    EXPECT_EQ(file[c.dataAt + 3], 0);
    // The RIFF size counts the pad byte although the data size of 3 does not: a 48-byte file
    // states 40.
    EXPECT_EQ(formats::loadLe32(file, 4), file.size() - 8);
}

// With 16 format bytes the data starts at 12 + 8 + 16 + 8 = 44, and the extra size field makes it
// 46. A-law gets that field even with extraSizeField false. Two extra bytes give 48, and so does a
// single one, since 19 format bytes are padded to 20.
INSTANTIATE_TEST_SUITE_P(
    Layouts, MakeWaveLayout,
    ::testing::Values(LayoutCase{"Pcm16ByteFormat", 1, false, {}, 44},
                      LayoutCase{"Pcm18ByteFormat", 1, true, {}, 46},
                      LayoutCase{"AlawNoExtraBytes", 6, false, {}, 46},
                      LayoutCase{"AdpcmTwoExtraBytes", 0x0200, false, {0xF4, 0x01}, 48},
                      LayoutCase{"OddExtraIsPadded", 0x0200, false, {0x01}, 48}),
    [](const ::testing::TestParamInfo<LayoutCase>& case_info) { return std::string(case_info.param.name); });

// The claimed size goes only into the data header, while the RIFF size follows the real bytes: 44
// of headers plus 10 of data is 54, less 8 is 46.
TEST(MakeWave, ClaimedSizeDiffersFromBytesPresent) {
    tools::WaveFileLayout layout;
    layout.claimedDataSize = 0xFFFFFFFFu;
    const Bytes file = tools::makeWave(layout, Bytes(10, 0x80));
    EXPECT_EQ(file.size(), 54u);
    EXPECT_EQ(formats::loadLe32(file, 40), 0xFFFFFFFFu);
    EXPECT_EQ(formats::loadLe32(file, 4), 46u);  // the bytes really there
}

TEST(MakeWave, HeadThenStreamedBytesEqualsWholeFile) {
    tools::WaveFileLayout layout;
    layout.channels = 2;
    layout.bitsPerSample = 16;
    layout.chunksBeforeData = {tools::listChunk()};
    // 333 frames of 4 bytes are 1332, an even length. An odd one would need a pad byte after the
    // data, which the head cannot supply, and the comparison would fail.
    const Bytes data = tools::pcmSamples({}, 22050, 2, 16, 333);
    Bytes streamed = tools::waveFileHead(layout, data.size());
    streamed.insert(streamed.end(), data.begin(), data.end());
    EXPECT_EQ(streamed, tools::makeWave(layout, data));
}

// One byte more than 32 bits can state. Cut to 32 bits instead of clamped, the data size would
// read 0 and the RIFF size 36.
TEST(WaveFileHead, SizesBeyond32BitsAreClamped) {
    tools::WaveFileLayout layout;
    const Bytes head = tools::waveFileHead(layout, 0x100000000ull);
    EXPECT_EQ(formats::loadLe32(head, 4), 0xFFFFFFFFu);
    EXPECT_EQ(formats::loadLe32(head, 40), 0xFFFFFFFFu);
}

// A coding, its expected size for 10 frames and the byte that stands for the zero line. The size
// is frames times channels times bits over 8: 16-bit stereo gives 40, 4-bit mono 5.
struct SilenceCase {
    std::uint16_t formatTag;
    std::uint16_t bits;
    std::uint16_t channels;
    std::size_t size;  // for 10 frames
    std::uint8_t byte;
};

class CodedSilence : public ::testing::TestWithParam<SilenceCase> {};

TEST_P(CodedSilence, SizeAndZeroLine) {
    const SilenceCase& c = GetParam();
    tools::SignalShape silence;
    silence.kind = tools::SignalKind::Silence;
    const Bytes bytes = tools::codedSamples(silence, 8000, c.channels, c.formatTag, c.bits, 10);
    EXPECT_EQ(bytes.size(), c.size);
    // The size predicted without generating anything must match what was generated.
    EXPECT_EQ(tools::codedBytesFor(c.formatTag, c.bits, c.channels, 10), c.size);
    EXPECT_EQ(bytes, Bytes(c.size, c.byte));
    // A signal with its amplitude at 0 takes the same path as any tone and must agree.
    tools::SignalShape quiet;
    quiet.amplitude = 0.0;
    EXPECT_EQ(tools::codedSamples(quiet, 8000, c.channels, c.formatTag, c.bits, 10), bytes);
}

// Silence is not zero in every coding: unsigned 8-bit PCM rests at 0x80, A-law at 0xD5 and mu-law
// at 0xFF, the codes G711.KnownCodes expects for 0.
INSTANTIATE_TEST_SUITE_P(
    Codings, CodedSilence,
    ::testing::Values(SilenceCase{1, 8, 1, 10, 0x80}, SilenceCase{1, 16, 2, 40, 0x00},
                      SilenceCase{1, 24, 1, 30, 0x00}, SilenceCase{6, 8, 2, 20, 0xD5},
                      SilenceCase{7, 8, 1, 10, 0xFF}, SilenceCase{0x0200, 4, 1, 5, 0x00},
                      SilenceCase{0x0200, 4, 2, 10, 0x00}));

// Picks one channel out of interleaved 16-bit samples by starting at its offset and stepping a
// whole frame: the right channel of a stereo run is read at 2, 6, 10 and so on. channels must be
// at least 1 for the loop to advance, and a lone last byte is ignored.
std::vector<std::int16_t> sixteenBitChannel(const Bytes& bytes, std::uint16_t channels,
                                            std::uint16_t channel) {
    std::vector<std::int16_t> samples;
    for (std::size_t at = 2u * channel; at + 1 < bytes.size(); at += 2u * channels) {
        samples.push_back(static_cast<std::int16_t>(formats::loadLe16(bytes, at)));
    }
    return samples;
}

// Counts steps from below zero to zero or above, one for each cycle of a clean tone. A run that
// starts at 0 gets no count for its first rise, so callers allow a small tolerance. Fewer than two
// samples give 0.
int upwardCrossings(const std::vector<std::int16_t>& samples) {
    int count = 0;
    for (std::size_t i = 1; i < samples.size(); ++i) {
        if (samples[i - 1] < 0 && samples[i] >= 0) {
            ++count;
        }
    }
    return count;
}

// One second of a 440 Hz stereo tone: the left channel at 440 Hz and the right at 660 Hz,
// both at the asked amplitude.
TEST(PcmSamples, ToneFrequencyAndAmplitudePerChannel) {
    tools::SignalShape tone;
    tone.frequency = 440.0;
    tone.amplitude = 0.5;
    const Bytes bytes = tools::pcmSamples(tone, 44100, 2, 16, 44100);
    // Two channels of two bytes make 4 bytes a frame.
    ASSERT_EQ(bytes.size(), 44100u * 4);
    const auto left = sixteenBitChannel(bytes, 2, 0);
    const auto right = sixteenBitChannel(bytes, 2, 1);
    EXPECT_NEAR(upwardCrossings(left), 440, 1);
    EXPECT_NEAR(upwardCrossings(right), 660, 1);
    const auto [low, high] = std::minmax_element(left.begin(), left.end());
    // Half of full scale is about 16384; the margin allows for rounding and for samples that miss
    // the exact peak.
    EXPECT_NEAR(*high, 16384, 20);
    EXPECT_NEAR(*low, -16384, 20);
    EXPECT_EQ(left[0], 0);
}

// The first sample lies on the zero line, which is 128 here and not 0, and full amplitude must
// reach both ends of the byte without wrapping round.
TEST(PcmSamples, EightBitIsUnsignedAroundTheZeroLine) {
    tools::SignalShape tone;
    tone.amplitude = 1.0;
    const Bytes bytes = tools::pcmSamples(tone, 8000, 1, 8, 8000);
    ASSERT_EQ(bytes.size(), 8000u);
    EXPECT_EQ(bytes[0], 128);
    EXPECT_EQ(*std::max_element(bytes.begin(), bytes.end()), 255);
    EXPECT_EQ(*std::min_element(bytes.begin(), bytes.end()), 0);
}

// The frequency must grow by equal ratios, not equal steps: a linear sweep from 100 to 1000 Hz
// would make 550 cycles in the second, far from the 391 expected at the end.
TEST(PcmSamples, SweepRisesFromStartToEndFrequency) {
    tools::SignalShape sweep;
    sweep.kind = tools::SignalKind::Sweep;
    sweep.frequency = 100.0;
    sweep.endFrequency = 1000.0;
    const Bytes bytes = tools::pcmSamples(sweep, 8000, 1, 16, 8000);
    const auto samples = sixteenBitChannel(bytes, 1, 0);
    // 800 samples are a tenth of the run. With f(t) = 100 * 10^t, the first tenth holds 100 *
    // (10^0.1 - 1) / ln 10 = 11.2 cycles and the last 89.3.
    const std::vector<std::int16_t> first(samples.begin(), samples.begin() + 800);
    const std::vector<std::int16_t> last(samples.end() - 800, samples.end());
    // The first tenth runs near 100-126 Hz, the last near 794-1000 Hz.
    EXPECT_NEAR(upwardCrossings(first), 11, 2);
    EXPECT_NEAR(upwardCrossings(last), 89, 3);
    // The total number of cycles is the integral of the frequency: 900 / ln 10 = 390.9.
    EXPECT_NEAR(upwardCrossings(samples), 391, 2);
}

TEST(PcmSamples, NoiseDependsOnSeedAndSpansTheRange) {
    tools::SignalShape noise;
    noise.kind = tools::SignalKind::Noise;
    noise.amplitude = 1.0;
    const Bytes a = tools::pcmSamples(noise, 8000, 2, 16, 4000);
    // An equal shape must repeat the same bytes, so no generator state may carry over from one
    // call to the next.
    EXPECT_EQ(a, tools::pcmSamples(noise, 8000, 2, 16, 4000));
    noise.seed = 2;
    EXPECT_NE(a, tools::pcmSamples(noise, 8000, 2, 16, 4000));
    const auto left = sixteenBitChannel(a, 2, 0);
    EXPECT_EQ(left, sixteenBitChannel(a, 2, 1));  // the same signal on every channel
    const auto [low, high] = std::minmax_element(left.begin(), left.end());
    // Random samples need not hit the very ends of the range, so the bounds stop short of 32767.
    EXPECT_GT(*high, 30000);
    EXPECT_LT(*low, -30000);
}

struct PieceCase {
    tools::SignalKind kind;
    std::uint16_t formatTag;
    std::uint16_t bits;
    std::uint16_t channels;
};

class SignalPieces : public ::testing::TestWithParam<PieceCase> {};

// Generated in pieces of odd sizes, a stream gives exactly the bytes of one whole run.
TEST_P(SignalPieces, PieceSizesDoNotChangeTheBytes) {
    const PieceCase& c = GetParam();
    tools::SignalShape signal;
    signal.kind = c.kind;
    // At 11025 Hz this tone repeats only after 7350 samples, more than the 5000 generated, so a
    // stream that restarted its phase at a piece boundary would show up in the comparison.
    signal.frequency = 1234.5;
    signal.endFrequency = 3000.0;
    constexpr std::uint32_t kFrames = 5000;
    const Bytes whole =
        tools::codedSamples(signal, 11025, c.channels, c.formatTag, c.bits, kFrames);
    ASSERT_EQ(whole.size(), tools::codedBytesFor(c.formatTag, c.bits, c.channels, kFrames));

    // The stream carries the position from one append to the next, so the pieces must be drawn
    // from this one object in order.
    tools::SignalStream stream =
        tools::startSignal(signal, 11025, c.channels, c.formatTag, c.bits, kFrames);
    Bytes pieces;
    // Odd sizes cut through samples and frames: the first piece of a 16-bit run is half a sample.
    // The others lie around 1024 and 4096.
    const std::size_t sizes[] = {1, 2, 3, 7, 1023, 1024, 1025, 4097};
    std::size_t next = 0;
    while (pieces.size() < whole.size()) {
        // The last piece is trimmed to what remains, so the total lands exactly on the whole. For
        // 20000 bytes, two rounds of 7182 and seven more pieces leave 2551 of the final 4097.
        const std::size_t size =
            std::min(sizes[next++ % std::size(sizes)], whole.size() - pieces.size());
        tools::appendSignalBytes(stream, size, pieces);
    }
    EXPECT_EQ(pieces, whole);
}

INSTANTIATE_TEST_SUITE_P(Kinds, SignalPieces,
                         ::testing::Values(PieceCase{tools::SignalKind::Tone, 1, 16, 2},
                                           PieceCase{tools::SignalKind::Tone, 1, 8, 1},
                                           PieceCase{tools::SignalKind::Tone, 1, 24, 2},
                                           PieceCase{tools::SignalKind::Sweep, 1, 16, 1},
                                           PieceCase{tools::SignalKind::Noise, 6, 8, 2},
                                           PieceCase{tools::SignalKind::Tone, 7, 8, 1},
                                           PieceCase{tools::SignalKind::Tone, 0x0200, 4, 2},
                                           PieceCase{tools::SignalKind::Silence, 1, 8, 2}));

// Standard G.711 expansions, written here independently of the encoders under test.
int alawToLinear(std::uint8_t code) {
    // A-law codes travel with every other bit inverted. Undoing that turns 0xD5 into 0x80:
    // positive, segment 0, step 0, which expands to 8.
    code ^= 0x55;
    int t = (code & 0x0F) << 4;
    const int segment = (code & 0x70) >> 4;
    // Segment 0 has no implied leading bit, so only half a step of 8 is added to reach the middle.
    // Higher segments add 0x108, the leading 256 and the same 8, before shifting: 0xAA becomes
    // 0xFF and expands to 504 << 6 = 32256.
    if (segment == 0) {
        t += 8;
    } else {
        t = (t + 0x108) << (segment - 1);
    }
    // After the inversion is undone, a set top bit means positive, the opposite of mu-law below.
    return (code & 0x80) ? t : -t;
}

// Expands a mu-law code by inverting all its bits, shifting the biased step by its segment and
// taking the bias of 0x84 off again. 0xFF expands to 0, and 0x80 to (252 << 7) - 132 = 32124.
int mulawToLinear(std::uint8_t code) {
    code = static_cast<std::uint8_t>(~code);
    int t = ((code & 0x0F) << 3) + 0x84;
    t <<= (code & 0x70) >> 4;
    return (code & 0x80) ? (0x84 - t) : (t - 0x84);
}

// Covers both sides of zero and both extremes. In A-law, 0 and -1 differ only in the sign bit, and
// -32768 needs care because its magnitude does not fit in 16 signed bits.
TEST(G711, KnownCodes) {
    EXPECT_EQ(tools::linearToAlaw(0), 0xD5);
    EXPECT_EQ(tools::linearToAlaw(-1), 0x55);
    EXPECT_EQ(tools::linearToAlaw(32767), 0xAA);
    EXPECT_EQ(tools::linearToAlaw(-32768), 0x2A);
    EXPECT_EQ(tools::linearToMulaw(0), 0xFF);
    EXPECT_EQ(tools::linearToMulaw(32767), 0x80);
    EXPECT_EQ(tools::linearToMulaw(-32768), 0x00);
}

// Every 16-bit value codes to the nearest step of its segment or the one below: the
// expansion lies within one step (1/16 of the segment's span) of the value.
TEST(G711, EveryValueDecodesNearItself) {
    // The counter is an int because a 16-bit one could never pass 32767 to end the loop.
    for (int value = -32768; value <= 32767; ++value) {
        const auto sample = static_cast<std::int16_t>(value);
        const int alaw = alawToLinear(tools::linearToAlaw(sample));
        const int mulaw = mulawToLinear(tools::linearToMulaw(sample));
        const int magnitude = std::abs(value);
        // The step is a sixteenth of the power of two at or below the magnitude: 1000 lies in 512
        // to 1023, so 512 / 16 = 32. The first branch also keeps log2 away from 0.
        const int alawStep =
            magnitude < 512 ? 16 : 1 << (static_cast<int>(std::log2(magnitude)) - 4);
        ASSERT_LE(std::abs(alaw - value), alawStep + 8) << value;
        // The bias of 132 is added before dividing by 16, so a magnitude of 1000 allows 1132 >> 4
        // = 70, plus a fixed slack of 41.
        const int mulawStep = std::max(8, (magnitude + 132) >> 4);
        ASSERT_LE(std::abs(mulaw - value), mulawStep + 132 / 4 + 8) << value;
        // The A-law expansion is never 0, its smallest results being 8 and -8, so the sign must
        // survive. Mu-law has two codes that expand to 0, so its sign is not compared.
        ASSERT_EQ(alaw >= 0, value >= 0) << value;
    }
}

// A block with the length its header should state and the bytes it should take up in the file: one
// for the type, three for the length, then the body.
struct VocLengthCase {
    const char* name;
    tools::VocBlock block;
    std::uint8_t type;
    std::uint32_t blockLength;
    std::size_t blockSize;
};

class MakeVocLengths : public ::testing::TestWithParam<VocLengthCase> {};

TEST_P(MakeVocLengths, LengthFieldAndBlockSize) {
    const VocLengthCase& c = GetParam();
    const Bytes file = tools::makeVoc({c.block});
    // The block is followed by a one-byte Terminator. The block itself starts at 26, with its type
    // there and its length in the next three bytes.
    ASSERT_EQ(file.size(), formats::kVocHeaderSize + c.blockSize + 1);
    EXPECT_TRUE(formats::isVocFile(file));
    EXPECT_EQ(file[26], c.type);
    EXPECT_EQ(formats::loadLe24(file, 27), c.blockLength);
    EXPECT_EQ(file.back(), 0);  // Terminator
}

// Sound blocks count their fixed fields in the length: 12 + 3000 = 3012 for NewSoundData and 2 +
// 3000 = 3002 for SoundData, each 4 more in the file. The last case states 1000 but holds 2 bytes,
// so it takes up only 6.
INSTANTIATE_TEST_SUITE_P(
    Blocks, MakeVocLengths,
    ::testing::Values(
        VocLengthCase{"NewSoundData3000",
                      tools::newSoundDataBlock(22050, 8, 1, 0, Bytes(3000, 0x80)), 9, 3012, 3016},
        VocLengthCase{"SoundData3000", tools::soundDataBlock(166, Bytes(3000, 0x80)), 1, 3002,
                      3006},
        VocLengthCase{"SoundContinue5", tools::soundContinueBlock(Bytes(5, 1)), 2, 5, 9},
        VocLengthCase{"Silence", tools::silenceBlock(999, 166), 3, 3, 7},
        VocLengthCase{"Marker", tools::markerBlock(7), 4, 2, 6},
        VocLengthCase{"Text", tools::textBlock("hello"), 5, 5, 9},
        VocLengthCase{"RepeatStart", tools::repeatStartBlock(0xFFFF), 6, 2, 6},
        VocLengthCase{"RepeatEnd", tools::repeatEndBlock(), 7, 0, 4},
        VocLengthCase{"Extended", tools::extendedBlock(53927, 1), 8, 4, 8},
        VocLengthCase{"Undefined", tools::rawBlock(0x42, {1, 2, 3}), 0x42, 3, 7},
        VocLengthCase{"ClaimsMoreThanHeld", tools::VocBlock{1, {166, 0}, 1000}, 1, 1000, 6}),
    [](const ::testing::TestParamInfo<VocLengthCase>& case_info) {
        return std::string(case_info.param.name);
    });

TEST(MakeVoc, FixedBodiesDecode) {
    const Bytes file =
        tools::makeVoc({tools::extendedBlock(0xD2A7, 1, 3), tools::silenceBlock(0x1234, 211),
                        tools::newSoundDataBlock(44100, 16, 2, 4, {})});
    const std::span<const std::uint8_t> bytes(file);
    // Bodies start 4 bytes into their blocks. The extended block at 26 has its body at 30 and ends
    // at 34, the silence block's body is at 38 and ends at 41, and the sound body follows at 45.
    const auto extended = formats::decodeExtendedBody(bytes.subspan(30));
    EXPECT_EQ(extended.timeConstant, 0xD2A7);
    // The pack method and the mode differ in value, so swapping the two bytes would be caught.
    EXPECT_EQ(extended.packMethod, 3);
    EXPECT_EQ(extended.mode, 1);
    const auto silence = formats::decodeSilenceBody(bytes.subspan(38));
    EXPECT_EQ(silence.silenceLength, 0x1234);
    EXPECT_EQ(silence.timeConstant, 211);
    const auto sound = formats::decodeNewSoundDataFixed(bytes.subspan(45));
    EXPECT_EQ(sound.sampleRate, 44100u);
    EXPECT_EQ(sound.sampleBits, 16);
    EXPECT_EQ(sound.channelCount, 2);
    EXPECT_EQ(sound.codec, 4);
    // Rate, bits, channels and codec fill the first 8 bytes of the body, so the reserved field
    // starts at 45 + 8.
    EXPECT_EQ(formats::loadLe32(file, 53), 0u);  // reserved
}

TEST(MakeVoc, HeaderVersionsAndTerminator) {
    const Bytes old = tools::makeVoc({}, tools::VocFileLayout{0x010A, {}, true});
    ASSERT_EQ(old.size(), 27u);
    EXPECT_EQ(formats::loadLe16(old, 22), 0x010A);
    // The check value is the inverted version plus 0x1234, kept to 16 bits: 0xFEF5 + 0x1234 gives
    // 0x1129.
    EXPECT_EQ(formats::loadLe16(old, 24), 0x1129);
    EXPECT_TRUE(
        std::equal(formats::kVocSignature.begin(), formats::kVocSignature.end(), old.begin()));

    // Version 0x0114 calls for the check value 0x111F, so 0x1120 is off by one and the file must
    // be rejected. Its size is 26 + 4 + 2, with no Terminator.
    const Bytes bad =
        tools::makeVoc({tools::markerBlock(1)}, tools::VocFileLayout{0x0114, 0x1120, false});
    EXPECT_EQ(bad.size(), 32u);
    EXPECT_EQ(bad.back(), 0);  // the high byte of the marker: no Terminator after it
    EXPECT_FALSE(formats::isVocFile(bad));

    // A Terminator in the middle is the single byte 0 with whatever follows it.
    const Bytes early =
        tools::makeVoc({tools::rawBlock(formats::VocBlockType::Terminator, {9, 1, 2})});
    // The last 0 is the closing Terminator, still added after the early one. A length field would
    // have put three more bytes between the first 0 and the 9.
    EXPECT_EQ(Bytes(early.begin() + 26, early.end()), (Bytes{0, 9, 1, 2, 0}));
}

}  // namespace
