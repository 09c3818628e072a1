// Runs the songen generator and compares its files with the same files made in memory by the
// fixtures, so the streamed output is known to be what the tests build from.

#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "formats/bytes.h"
#include "formats/voc.h"
#include "tests/support/programs.h"
#include "tools/fixtures.h"

namespace {

namespace fs = std::filesystem;
using tools::Bytes;

// Drives the built songen program through the shell and judges it by its exit status and by the
// files it leaves. SetUp gives a test its own empty directory, which path() and run() build on;
// the program's error output goes there too. Most results are read whole and compared byte for
// byte with what makeWave or makeVoc returns, while files of many megabytes are probed with
// readAt() at computed offsets. The seed test instead checks the kind, number and total size of
// the files in two directories.
class Songen : public ::testing::Test {
  protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The process id and test name keep tests running at the same time apart. A parameterised
        // test's name holds a slash, as in LongDataContinueAtWholeFrames/0, so the path gains a
        // level and create_directories must make both.
        directory_ = fs::temp_directory_path() /
                     ("songen-test-" + std::to_string(::getpid()) + "-" + info->name());
        fs::remove_all(directory_);
        fs::create_directories(directory_);
    }
    void TearDown() override { fs::remove_all(directory_); }

    fs::path path(const std::string& name) const { return directory_ / name; }

    // Runs songen with `arguments` (already quoted where needed); gives its exit status.
    int run(const std::string& arguments) const {
        const std::string program = support::builtProgram("songen").string();
        // Callers quote the paths inside `arguments`. The error redirection comes last, so a
        // caller can redirect standard output itself, as the --help check does.
        const std::string command = std::string("'") + program + "' " + arguments + " 2>'" +
                                    (directory_ / "stderr").string() + "'";
        const int status = std::system(command.c_str());
        // -1 stands for a program ended by a signal, so a crash can't pass for the status 2 of bad
        // arguments.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // A file that cannot be opened gives no bytes, so missing output shows as a mismatch.
    static Bytes read(const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    static Bytes readAt(const fs::path& file, std::size_t offset, std::size_t size) {
        std::ifstream in(file, std::ios::binary);
        in.seekg(static_cast<std::streamoff>(offset));
        std::string chars(size, '\0');
        in.read(chars.data(), static_cast<std::streamsize>(size));
        // Past the end of the file the result is shorter than `size`, which is why callers assert
        // the size before decoding.
        chars.resize(static_cast<std::size_t>(in.gcount()));
        return Bytes(chars.begin(), chars.end());
    }

    fs::path directory_;
};

// More than one 1 MiB piece of data, so the streamed writing is crossed several times.
TEST_F(Songen, WaveEqualsFixtureFile) {
    ASSERT_EQ(run("wave '" + path("a.wav").string() +
                  "' --rate 11025 --channels 2 --bits 16 --frames 300001 --list"),
              0);
    tools::WaveFileLayout layout;
    layout.rate = 11025;
    layout.channels = 2;
    layout.bitsPerSample = 16;
    layout.chunksBeforeData = {tools::listChunk()};
    const Bytes expected = tools::makeWave(layout, tools::pcmSamples({}, 11025, 2, 16, 300001));
    EXPECT_EQ(read(path("a.wav")), expected);
}

// 1001 one-byte samples make an odd data chunk, so a pad byte must follow; the claim of 77 changes
// the size field but not the samples written.
TEST_F(Songen, CompressedWaveHasFactChunkAndPad) {
    ASSERT_EQ(run("wave '" + path("a.wav").string() +
                  "' --tag 7 --rate 8000 --frames 1001 --signal noise --seed 5 --claim 77"),
              0);
    tools::WaveFileLayout layout;
    layout.formatTag = 7;
    layout.rate = 8000;
    layout.chunksBeforeData = {tools::factChunk(1001)};
    layout.claimedDataSize = 77;
    tools::SignalShape noise;
    noise.kind = tools::SignalKind::Noise;
    noise.seed = 5;
    const Bytes expected = tools::makeWave(layout, tools::codedSamples(noise, 8000, 1, 7, 8, 1001));
    EXPECT_EQ(read(path("a.wav")), expected);
}

TEST_F(Songen, VocBlocksEqualFixtureFile) {
    ASSERT_EQ(run("voc '" + path("a.voc").string() +
                  "' --version old ext:r22050:1 sound:0:100 new:8000:16:1:4:10 cont:7 "
                  "silence:100:r11025 repeat:2 end marker:5 text:a:b raw:0x42:0102:9 term "
                  "sound:166:3:1"),
              0);
    // The 16-bit code cannot hold 22050 exactly, so the expected signal is made at the rate the
    // code decodes to.
    const std::uint16_t code16 = formats::encodeTimeConstant16(22050, 2);
    const Bytes stereo =
        tools::pcmSamples({}, formats::decodeTimeConstant16(code16, true), 2, 8, 100);
    // `cont:7` counts bytes and carries on the signal of the block before it: ten 16-bit frames
    // fill bytes 0 to 19, the next seven are 20 to 26, and 14 frames (28 bytes) are the fewest
    // that cover them.
    const Bytes sixteen = tools::codedSamples({}, 8000, 1, 1, 16, 14);
    const Bytes expected = tools::makeVoc(
        {tools::extendedBlock(code16, 1), tools::soundDataBlock(0, stereo),
         tools::newSoundDataBlock(8000, 16, 1, 4, Bytes(sixteen.begin(), sixteen.begin() + 20)),
         tools::soundContinueBlock(Bytes(sixteen.begin() + 20, sixteen.begin() + 27)),
         tools::silenceBlock(100, 166), tools::repeatStartBlock(2), tools::repeatEndBlock(),
         tools::markerBlock(5), tools::textBlock("a:b"), tools::VocBlock{0x42, {1, 2}, 9},
         tools::rawBlock(formats::VocBlockType::Terminator, {}),
         tools::soundDataBlock(166, tools::pcmSamples({}, 11025, 1, 8, 3), 1)},
        tools::VocFileLayout{0x010A, {}, true});
    EXPECT_EQ(read(path("a.voc")), expected);
}

// Both lengths are u24 length fields; the first also counts the block's own header bytes, 12 for
// `new` and 2 for `sound`.
struct SplitCase {
    const char* block;
    std::uint32_t firstLength;
    std::uint32_t continueLength;
};

// Uses WithParamInterface because TestWithParam would add a second ::testing::Test base beside the
// one from Songen.
class SongenSplit : public Songen, public ::testing::WithParamInterface<SplitCase> {};

// Data longer than one block continue in a SoundContinue block, split at a whole frame.
TEST_P(SongenSplit, LongDataContinueAtWholeFrames) {
    ASSERT_EQ(run("voc '" + path("a.voc").string() + "' --signal silence --no-terminator " +
                  GetParam().block),
              0);
    const Bytes head = readAt(path("a.voc"), 26, 4);
    ASSERT_EQ(head.size(), 4u);
    const std::uint32_t first = formats::loadLe24(head, 1);
    EXPECT_EQ(first, GetParam().firstLength);
    // 26 bytes of file header, one type byte and three length bytes come before the first body.
    const std::size_t next = 26 + 4 + first;
    ASSERT_EQ(fs::file_size(path("a.voc")), next + 4 + GetParam().continueLength);
    const Bytes second = readAt(path("a.voc"), next, 4);
    ASSERT_EQ(second.size(), 4u);
    EXPECT_EQ(second[0], 2);
    EXPECT_EQ(formats::loadLe24(second, 1), GetParam().continueLength);
}

// A length field holds at most 16777215. The 16-bit stereo case has 4194304 x 4 = 16777216 sample
// bytes; 16777203 fit after the 12 header bytes, cut to 16777200 for whole four-byte frames, so
// the first length is 16777212 and 16 bytes continue.
INSTANTIATE_TEST_SUITE_P(Blocks, SongenSplit,
                         ::testing::Values(SplitCase{"new:44100:8:1:0:16777300", 0xFFFFFF, 97},
                                           SplitCase{"new:44100:16:2:4:4194304", 16777212, 16},
                                           SplitCase{"sound:166:16777300", 0xFFFFFF, 87}));

TEST_F(Songen, BadArgumentsMakeNoFile) {
    // The valid block stands before the bogus one, so a program that wrote while still parsing
    // would leave a file behind.
    EXPECT_EQ(run("voc '" + path("a.voc").string() + "' sound:166:10 bogus:1"), 2);
    EXPECT_FALSE(fs::exists(path("a.voc")));
    EXPECT_EQ(run("voc '" + path("b.voc").string() + "' cont:5"), 2);
    EXPECT_EQ(run("wave '" + path("c.wav").string() + "' --rate x"), 2);
    EXPECT_FALSE(fs::exists(path("c.wav")));
    EXPECT_EQ(run("wave"), 2);
    EXPECT_EQ(run("--help >/dev/null"), 0);
}

// Each seed is the byte that picks the fuzz target's switches, then a file; nearly all of the
// files are ones the target recognises (the rest are broken on purpose), and the whole corpus
// stays small enough to replay in every build.
TEST_F(Songen, SeedCorpusIsSmallAndRecognisable) {
    ASSERT_EQ(run("seeds '" + path("sonblok").string() + "' '" + path("sonriff").string() + "'"),
              0);
    struct Target {
        std::string directory;
        bool (*recognised)(const Bytes& file);
        int fewest;
    };
    const Target targets[] = {
        {"sonblok",
         [](const Bytes& file) {
             return file.size() >= 4 &&
                    Bytes(file.begin(), file.begin() + 4) == Bytes{'R', 'I', 'F', 'F'};
         },
         50},
        {"sonriff", [](const Bytes& file) { return formats::isVocFile(file); }, 100},
    };
    std::uintmax_t total = 0;
    for (const Target& target : targets) {
        int seeds = 0;
        int recognised = 0;
        for (const auto& entry : fs::directory_iterator(path(target.directory))) {
            const Bytes bytes = read(entry.path());
            // The recognisers get the bytes from begin() + 1, which needs the switch byte to be
            // there.
            ASSERT_FALSE(bytes.empty()) << entry.path();
            total += bytes.size();
            ++seeds;
            recognised += target.recognised(Bytes(bytes.begin() + 1, bytes.end())) ? 1 : 0;
        }
        EXPECT_GE(recognised, target.fewest) << target.directory;
        // Leaves room for five unrecognised files per target, however large the corpus grows.
        EXPECT_GE(recognised, seeds - 5) << target.directory;
    }
    EXPECT_LT(total, 256u * 1024);
}

}  // namespace
