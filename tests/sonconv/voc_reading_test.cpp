// The VOC reading rules, run in-process over small VOC files: rates, channels and codings of
// every sound block, SoundContinue, silences, loops, the output format the first sound block
// decides, and the sample arithmetic of the output's width and channels.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "codecs/g711.h"
#include "formats/bytes.h"
#include "formats/wave.h"
#include "tests/support/byte_lists.h"
#include "tests/support/sonconv_runs.h"
#include "tools/fixtures.h"

namespace sonconv {
namespace {

using testing::Bytes;
using testing::TempDir;

// Packs each value as two bytes, low byte first, the order in which VOC and WAVE files hold 16-bit
// samples. Negative values come out in two's complement: -2 becomes 0xFE 0xFF and -32768 becomes
// 0x00 0x80. Values outside 16 bits would lose their upper bits without notice.
Bytes s16(std::initializer_list<int> values) {
    Bytes out;
    for (const int v : values) {
        out.push_back(static_cast<std::uint8_t>(v & 0xFF));
        out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
    }
    return out;
}

// What one conversion left behind. The defaults show a run that wrote no usable WAVE header: the
// format fields stay zero and the data stays empty, so a test should look at the status before it
// trusts the rest.
struct WaveResult {
    int status = -1;
    std::string err;
    std::uint16_t channels = 0;
    std::uint32_t rate = 0;
    std::uint16_t bits = 0;
    Bytes data;
};

// Builds a VOC file from the blocks, converts it in-process and takes the resulting WAVE file
// apart. The options in args go before the two paths that are appended here. The layout changes
// the file around the blocks, and cut removes that many bytes from the file's end, so it must not
// exceed the file's size.
WaveResult toWave(const std::vector<tools::VocBlock>& blocks, std::vector<std::string> args,
                  const tools::VocFileLayout& layout = {}, std::size_t cut = 0) {
    TempDir dir;
    Bytes file = tools::makeVoc(blocks, layout);
    // The cut counts from the very end of the file, so the Terminator, where the layout has one,
    // is the first byte to go.
    file.resize(file.size() - cut);
    testing::writeFile(dir / "in.voc", file);
    args.push_back(dir / "in.voc");
    args.push_back(dir / "out.wav");
    const testing::Outcome outcome = testing::runInProcess(args);
    WaveResult result;
    result.status = outcome.status;
    result.err = outcome.err;
    const Bytes wave = testing::readFile(dir / "out.wav");
    // Without a whole header there is nothing to decode, and the zeros of the result are kept.
    if (wave.size() >= formats::kWaveHeaderSize) {
        // The 18 bytes of the format chunk's body start at 20, after the 12 bytes of the RIFF
        // header and the 8 bytes of the chunk's own header.
        const formats::WaveFormat format =
            formats::decodeWaveFormat(std::span(wave).subspan(20, 18));
        result.channels = format.channels;
        result.rate = format.samplesPerSec;
        result.bits = format.bitsPerSample;
        // The last four bytes of the header are the size of the data chunk. The samples are taken
        // by this size and not up to the end of the file, so a padding byte after data of odd
        // length is not counted as sound.
        const std::uint32_t size = formats::loadLe32(wave, formats::kWaveHeaderSize - 4);
        result.data.assign(wave.begin() + formats::kWaveHeaderSize,
                           wave.begin() + formats::kWaveHeaderSize + size);
        // The RIFF size covers everything after its own 8-byte chunk header. Checking it here
        // makes each test that converts through this helper check it too.
        EXPECT_EQ(formats::loadLe32(wave, 4), wave.size() - 8) << "the RIFF size";
    }
    return result;
}

// One row of the rule table: the input blocks and options, then the format, the sample bytes and
// the warning expected from them.
struct Case {
    const char* name;
    std::vector<tools::VocBlock> blocks;
    std::vector<std::string> args;
    // Time constant 156 gives 1000000 / (256 - 156) = 10000 Hz. By the same formula 166 and 211
    // would give 11111 and 22222, but the table expects the standard rates 11025 and 22050. The
    // extended block's 53927 with two channels gives 256000000 / (2 * (65536 - 53927)), about
    // 11025.9, expected as 11025.
    std::uint32_t rate;
    std::uint16_t channels;
    // Follows the first sound block unless -b is given. A-law and mu-law input counts as 16 bits,
    // although each of its samples takes one byte in the file.
    std::uint16_t bits;
    // The data chunk byte for byte. Silence is 0x80 in 8-bit output and zero in 16-bit output, and
    // its length is counted in output frames: 3 periods at 11025 Hz become 6 frames at 22050 Hz.
    Bytes data;
    const char* warning = nullptr;  // a warning that must be given; none may be given otherwise
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Case.
// Failure messages then show the name of the row in place of a dump of its bytes.
void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

// Four bytes, which make whole frames both as 8-bit mono (four) and as 8-bit stereo (two), so the
// partial-frame rule does not come into play. It must stay above kCases, whose rows copy it while
// they are initialised.
const Bytes kPcm{0x10, 0x90, 0xF0, 0x20};

// Reducing 16 bits to 8 divides by 256, rounds ties to even, adds 128 and clamps: 384 is 1.5, so 2
// and 0x82; 128 is 0.5, so 0 and 0x80; 32767 would round to 256 and stays at 0xFF. The mean of
// channels rounds the same way: 2 and 3 give 2, 3 and 4 give 4. Offsets in warnings count from the
// file's start: 26 header bytes, then 4 + 2 + 1 bytes for a one-sample block, put the second block
// at 33. The same reduction gives no warning once -b 8 asks for it.
const Case kCases[] = {
    {"TimeConstant166Is11025", {tools::soundDataBlock(166, kPcm)}, {}, 11025, 1, 8, kPcm},
    {"TimeConstant211Is22050", {tools::soundDataBlock(211, kPcm)}, {}, 22050, 1, 8, kPcm},
    {"OtherTimeConstantsByFormula", {tools::soundDataBlock(156, kPcm)}, {}, 10000, 1, 8, kPcm},
    {"ExtendedStereo",
     {tools::extendedBlock(53927, 1), tools::soundDataBlock(166, kPcm)},
     {},
     11025,
     2,
     8,
     kPcm},
    {"NewSoundDataRate", {tools::newSoundDataBlock(48000, 8, 1, 0, kPcm)}, {}, 48000, 1, 8, kPcm},
    {"SoundContinueKeepsStereo",
     {tools::extendedBlock(53927, 1), tools::soundDataBlock(166, {1, 2, 3}),
      tools::soundContinueBlock({4, 5, 6})},
     {},
     11025,
     2,
     8,
     {1, 2, 3, 4, 5, 6}},
    {"SoundContinueBeforeSoundPassedOver",
     {tools::soundContinueBlock({9, 9}), tools::soundDataBlock(166, kPcm)},
     {},
     11025,
     1,
     8,
     kPcm,
     "comes before any sound block"},
    {"SilenceAtTheOutputRate",
     {tools::soundDataBlock(211, {1}), tools::silenceBlock(3, 166),
      tools::soundDataBlock(211, {2})},
     {},
     22050,
     1,
     8,
     {1, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 2}},
    {"SilenceRoundedToFrames",
     // 7 periods at 8000 Hz are 9.65 frames at 11025 Hz: 10 frames.
     {tools::soundDataBlock(166, {1}), tools::silenceBlock(7, 131)},
     {},
     11025,
     1,
     8,
     support::join({{1}, Bytes(10, 0x80)})},
    {"SilenceBeforeTheFirstSoundWaitsForItsRate",
     {tools::silenceBlock(2, 166), tools::newSoundDataBlock(22050, 16, 1, 4, s16({5}))},
     {},
     22050,
     1,
     16,
     s16({0, 0, 0, 0, 5})},
    {"SilenceSkipped",
     {tools::soundDataBlock(166, {1}), tools::silenceBlock(100, 166),
      tools::soundDataBlock(166, {2})},
     {"--silence=skip"},
     11025,
     1,
     8,
     {1, 2}},
    {"LoopPlayedRepeatCountPlusOne",
     {tools::repeatStartBlock(2), tools::soundDataBlock(166, {1, 2}), tools::repeatEndBlock(),
      tools::soundDataBlock(166, {3})},
     {},
     11025,
     1,
     8,
     {1, 2, 1, 2, 1, 2, 3}},
    {"LoopOnce",
     {tools::repeatStartBlock(2), tools::soundDataBlock(166, {1, 2}), tools::repeatEndBlock()},
     {"--loops=once"},
     11025,
     1,
     8,
     {1, 2}},
    {"EndlessLoopOnce",
     {tools::repeatStartBlock(0xFFFF), tools::soundDataBlock(166, {1, 2}), tools::repeatEndBlock()},
     {},
     11025,
     1,
     8,
     {1, 2}},
    {"SilenceSkippedInsideLoops",
     {tools::repeatStartBlock(1), tools::soundDataBlock(166, {1}), tools::silenceBlock(1, 166),
      tools::repeatEndBlock()},
     {"--silence=skip"},
     11025,
     1,
     8,
     {1, 1}},
    {"NestedRepeatStartPassedOver",
     {tools::repeatStartBlock(1), tools::soundDataBlock(166, {1}), tools::repeatStartBlock(5),
      tools::soundDataBlock(166, {2}), tools::repeatEndBlock()},
     {},
     11025,
     1,
     8,
     {1, 2, 1, 2},
     "loops do not nest"},
    {"LoopNotClosedPlaysOnce",
     {tools::repeatStartBlock(3), tools::soundDataBlock(166, {1})},
     {},
     11025,
     1,
     8,
     {1},
     "is not closed"},
    {"MarkersTextAndUnknownTypesPassedOver",
     {tools::markerBlock(1), tools::textBlock("hi"), tools::rawBlock(20, {1, 2, 3}),
      tools::soundDataBlock(166, kPcm)},
     {},
     11025,
     1,
     8,
     kPcm,
     "unknown type 20"},
    {"UnknownCodingPassedOver",
     {tools::newSoundDataBlock(11025, 8, 1, 0x55, {7, 7}), tools::soundDataBlock(166, kPcm)},
     {},
     11025,
     1,
     8,
     kPcm,
     "unknown coding 85"},
    {"LaterWidthConvertedToTheFirst",
     {tools::soundDataBlock(166, {0x80}),
      tools::newSoundDataBlock(11025, 16, 1, 4, s16({384, -32768, 32767}))},
     {},
     11025,
     1,
     8,
     {0x80, 0x82, 0x00, 0xFF},
     "the block at offset 33: 11025 Hz, 1 channels, 16-bit PCM reduced to the output's 11025 "
     "Hz, 1 channels, 8-bit PCM (those of the first sound): give -b 16 to keep it"},
    {"LaterWidthKeptWhenAskedFor",
     {tools::soundDataBlock(166, {0x80}),
      tools::newSoundDataBlock(11025, 16, 1, 4, s16({384, -32768, 32767}))},
     {"-b", "8"},
     11025,
     1,
     8,
     {0x80, 0x82, 0x00, 0xFF}},
    {"SixteenToEightRoundsToNearestEven",
     {tools::newSoundDataBlock(8000, 16, 1, 4, s16({128, 383, 384, -128, -129, 32767, -32768}))},
     {"-b", "8"},
     8000,
     1,
     8,
     {0x80, 0x81, 0x82, 0x80, 0x7F, 0xFF, 0x00}},
    {"EightToSixteen",
     {tools::soundDataBlock(166, {0x00, 0x80, 0xFF})},
     {"-b", "16"},
     11025,
     1,
     16,
     s16({-32768, 0, 32512})},
    {"MeanOfChannelsRounded",
     {tools::newSoundDataBlock(8000, 16, 2, 4, s16({1, 2, -1, -2, 2, 3, 3, 4, 32767, 32767}))},
     {"-c", "1"},
     8000,
     1,
     16,
     s16({2, -2, 2, 4, 32767})},
    {"MonoToStereo", {tools::soundDataBlock(166, {1, 2})}, {"-c", "2"}, 11025, 2, 8, {1, 1, 2, 2}},
    {"AlawToSixteenBits",
     {tools::newSoundDataBlock(8000, 8, 1, 6, {0xD5, 0x55, 0x2A})},
     {},
     8000,
     1,
     16,
     s16({codecs::decodeAlaw(0xD5), codecs::decodeAlaw(0x55), codecs::decodeAlaw(0x2A)})},
    {"MulawToSixteenBits",
     {tools::newSoundDataBlock(8000, 8, 1, 7, {0xFF, 0x00, 0x80})},
     {},
     8000,
     1,
     16,
     s16({codecs::decodeMulaw(0xFF), codecs::decodeMulaw(0x00), codecs::decodeMulaw(0x80)})},
    {"SilenceAloneIsSound",
     {tools::markerBlock(1), tools::silenceBlock(99, 166)},
     {},
     11025,
     1,
     8,
     Bytes(99, 0x80)},
    // A sound that ends inside a frame loses that frame, with a warning; the next sound block
    // starts on a frame of its own (its bytes shifted by the partial frame, every sample after
    // would be wrong).
    {"PartialFrameBeforeANewSoundIsDropped",
     {tools::newSoundDataBlock(8000, 16, 1, 4, support::join({s16({1000}), Bytes{0x55}})),
      tools::newSoundDataBlock(8000, 16, 1, 4, s16({-2000, 3000}))},
     {},
     8000,
     1,
     16,
     s16({1000, -2000, 3000}),
     "the sound of the block at offset 26 ends inside a frame: its 1 bytes are left out"},
    {"PartialFrameAtTheEndIsReported",
     {tools::newSoundDataBlock(8000, 16, 2, 4,
                               support::join({s16({1000, -1000, 7}), Bytes{0x55}}))},
     {},
     8000,
     2,
     16,
     s16({1000, -1000}),
     "ends inside a frame: its 3 bytes are left out"},
    {"SoundContinueCompletesAFrame",
     {tools::newSoundDataBlock(8000, 16, 2, 4, Bytes{0x10, 0x20, 0x30}),
      tools::soundContinueBlock(Bytes{0x40, 0x50, 0x60, 0x70, 0x80})},
     {},
     8000,
     2,
     16,
     Bytes{0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80}},
};

// Carries no state of its own; each row of kCases becomes a separate test with its own temporary
// directory.
class VocReadingCases : public ::testing::TestWithParam<Case> {};

// The status is asserted first, because after a failed run the other comparisons would only repeat
// that there is no output.
TEST_P(VocReadingCases, Output) {
    const Case& c = GetParam();
    const WaveResult result = toWave(c.blocks, c.args);
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.rate, c.rate);
    EXPECT_EQ(result.channels, c.channels);
    EXPECT_EQ(result.bits, c.bits);
    EXPECT_EQ(result.data, c.data);
    // The warning is matched as a part of the error text, so other lines may stand beside it. A
    // row without a warning is stricter: the error text must be empty.
    if (c.warning != nullptr) {
        EXPECT_NE(result.err.find(c.warning), std::string::npos) << result.err;
    } else {
        EXPECT_EQ(result.err, "");
    }
}

// The row's name becomes part of the test's name, so it must be unique in the table and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Rules, VocReadingCases, ::testing::ValuesIn(kCases),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

// A later block of another rate and channel count is converted to the first one's: the first
// block's bytes stay as they are, the two stereo frames at twice the rate make one mono frame.
TEST(VocReading, AnotherRateIsConvertedToTheFirst) {
    const WaveResult result = toWave(
        {tools::soundDataBlock(166, kPcm), tools::newSoundDataBlock(22050, 8, 2, 0, kPcm)}, {});
    ASSERT_EQ(result.status, 0) << result.err;
    // One line says what was reduced and what keeps it.
    EXPECT_NE(result.err.find(": 22050 Hz, 2 channels, 8-bit PCM reduced to the output's 11025 "
                              "Hz, 1 channels, 8-bit PCM (those of the first sound): give -r "
                              "22050 -c 2 to keep it\n"),
              std::string::npos)
        << result.err;
    // Rate and channels are both reduced, yet they must share a single line.
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1);
    EXPECT_EQ(result.rate, 11025u);
    EXPECT_EQ(result.channels, 1);
    EXPECT_EQ(result.bits, 8);
    // Four mono frames from the first block and one from the second. The value of the converted
    // frame is not compared, only that there is exactly one.
    ASSERT_EQ(result.data.size(), kPcm.size() + 1);
    EXPECT_EQ(Bytes(result.data.begin(), result.data.begin() + 4), kPcm);
}

// The second block starts at 26 + 4 + 2 + 2 = 34, the offset the warning has to name. The three
// bytes cut are the Terminator and the samples 6 and 5, so 3 and 4 of the incomplete block are
// still played and the run succeeds.
TEST(VocReading, CutFileKeepsEverythingBeforeTheCut) {
    const WaveResult result = toWave(
        {tools::soundDataBlock(166, {1, 2}), tools::soundDataBlock(166, {3, 4, 5, 6})}, {}, {}, 3);
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.data, (Bytes{1, 2, 3, 4}));
    EXPECT_NE(result.err.find("offset 34"), std::string::npos) << result.err;
}

TEST(VocReading, MissingTerminatorIsAWarning) {
    tools::VocFileLayout layout;
    layout.terminator = false;
    const WaveResult result = toWave({tools::soundDataBlock(166, kPcm)}, {}, layout);
    ASSERT_EQ(result.status, 0);
    EXPECT_EQ(result.data, kPcm);
    EXPECT_NE(result.err.find("without a Terminator"), std::string::npos) << result.err;
}

TEST(VocReading, SoxSixteenBitBlockReadWhole) {
    const Bytes samples = s16({1, 2, 3, 4, 5, 6, 7, 8});
    tools::VocBlock block = tools::newSoundDataBlock(8000, 16, 1, 4, samples);
    // The length is declared 8 bytes short, half of the 16 bytes of samples. A reader that
    // believed it would stop after the fourth sample and take the rest for blocks.
    block.lengthOverride = static_cast<std::uint32_t>(block.body.size() - 8);
    tools::VocFileLayout layout;
    layout.version = 0x010A;  // SoX writes its 16-bit blocks into a file of the old version
    const WaveResult result = toWave({block}, {}, layout);
    ASSERT_EQ(result.status, 0);
    EXPECT_EQ(result.data, samples);
    EXPECT_NE(result.err.find("as SoX writes them"), std::string::npos) << result.err;
}

// The block's body is the samples and 2 bytes of rate and coding, 2^24 + 3003 bytes, so the length
// field says just 3003. The reader has to find from the file itself that the sound goes on.
TEST(VocReading, WrappedLengthOfALongSoundIsReadToTheEnd) {
    // One block of 16 MiB and more whose length field kept only its low 24 bits.
    Bytes samples((std::size_t{1} << 24) + 3001);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // The values run from 0x80 to 0xBC, so no sample is zero and could pass for a Terminator.
        // The pattern repeats every 61 bytes, which does not divide 2^24, so data resumed 2^24
        // bytes off would not match.
        samples[i] = static_cast<std::uint8_t>(0x80 + (i * 37 % 61));
    }
    const WaveResult result = toWave({tools::soundDataBlock(166, samples)}, {});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.data.size(), samples.size());
    EXPECT_TRUE(result.data == samples);
    EXPECT_NE(result.err.find("more than its 24-bit length can say"), std::string::npos)
        << result.err;
}

// The block of unknown type 20 gives a warning without -q, as the table of cases shows, so the
// empty error text here is the work of the option.
TEST(VocReading, QuietKeepsOnlyErrors) {
    const WaveResult result =
        toWave({tools::rawBlock(20, {}), tools::soundDataBlock(166, kPcm)}, {"-q"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
}

}  // namespace
}  // namespace sonconv

namespace sonconv {
namespace {

// A loop that plays 1 MiB 4101 times: the data would need more than 32 bits of size.
Bytes fourGibibyteLoop() {
    const Bytes body(1 << 20, 0);
    return tools::makeVoc({tools::repeatStartBlock(4100),
                           tools::newSoundDataBlock(22050, 16, 2, 4, body),
                           tools::repeatEndBlock()});
}

TEST(VocReading, WaveFilePastFourGibibytesIsRefusedBeforeAnythingIsWritten) {
    TempDir dir;
    testing::writeFile(dir / "in.voc", fourGibibyteLoop());
    const auto started = std::chrono::steady_clock::now();
    const testing::Outcome outcome = testing::runInProcess({dir / "in.voc", dir / "out.wav"});
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(outcome.status, 1);
    EXPECT_NE(
        outcome.err.find(dir / "out.wav" + ": the WAVE file would hold 4101 MiB, past the 4 GiB"),
        std::string::npos)
        << outcome.err;
    // The directory listing would also show a partly written or temporary file, not only out.wav.
    EXPECT_EQ(dir.names(), std::vector<std::string>{"in.voc"}) << "nothing is left";
    EXPECT_LT(took, std::chrono::seconds(1)) << "refused before the samples are written";
}

// The same sound as in the refused case, but sent to standard output, which is a pipe here: the
// run must succeed and deliver every byte.
TEST(VocReading, WaveToAPipePastFourGibibytesIsWrittenWhole) {
    TempDir dir;
    testing::writeFile(dir / "in.voc", fourGibibyteLoop());
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    std::uint64_t received = 0;
    // The pipe has to be emptied while the conversion runs. It holds only a small part of 4 GiB,
    // so without a reader the writer would block for good.
    std::thread drain([&] {
        std::vector<char> buffer(1 << 20);
        ssize_t n = 0;
        while ((n = read(ends[0], buffer.data(), buffer.size())) > 0) {
            received += static_cast<std::uint64_t>(n);
        }
    });
    storage::PosixStorageConfig config;
    config.inputFd = testing::temporaryFileWith({});
    config.outputFd = ends[1];
    config.consoleFd = testing::temporaryFileWith({});
    const std::vector<std::string> args{"-q", dir / "in.voc", "-"};
    int status = -1;
    {
        // The inner scope destroys the storage before its output descriptor is closed below.
        storage::PosixStorage storage(config);
        status = runSonconv(args, storage);
    }
    // The reader sees the end of the data only when the write end is closed, so this has to come
    // before the join, which would otherwise wait forever. After the join the count can be read
    // without a race.
    close(ends[1]);
    drain.join();
    close(ends[0]);
    const Bytes err = testing::contentsOf(config.consoleFd);
    close(config.inputFd);
    close(config.consoleFd);
    EXPECT_EQ(status, 0) << std::string(err.begin(), err.end());
    // 46 bytes of header and 4101 passes of 1 MiB. The ull suffix keeps the product, 4300210176,
    // from overflowing 32 bits.
    EXPECT_EQ(received, 46u + 4101ull * (1 << 20));
}

// Where the header carries no sizes (a pipe, a device that cannot seek) nothing limits them.
TEST(VocReading, WaveOutputWithoutSizesHasNoLimit) {
    TempDir dir;
    testing::writeFile(dir / "in.voc", fourGibibyteLoop());
    const testing::Outcome outcome = testing::runInProcess({"-q", dir / "in.voc", "/dev/null"});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.err, "");
}

}  // namespace
}  // namespace sonconv
