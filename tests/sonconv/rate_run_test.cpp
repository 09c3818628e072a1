// Whole runs of sonconv that change the rate: VOC files whose sound blocks have several rates
// and channel counts, checked for clicks at the seams; -r between every pair of kinds; the
// dither's reproducibility; bad rates.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>
#include <string>
#include <vector>

#include "formats/bytes.h"
#include "tests/support/programs.h"
#include "tools/fixtures.h"

namespace {

namespace fs = std::filesystem;
using tools::Bytes;

constexpr double kTone = 220.0;
constexpr double kAmplitude = 0.5;

// Runs sonconv with `arguments`, standard input and output on /dev/null; its exit status.
int runSonconv(const std::vector<std::string>& arguments) {
    const pid_t child = fork();
    if (child == 0) {
        std::vector<char*> argv;
        std::string program = support::builtProgram("sonconv").string();
        argv.push_back(program.data());
        std::vector<std::string> copies = arguments;
        for (std::string& a : copies) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        std::freopen("/dev/null", "r", stdin);
        std::freopen("/dev/null", "w", stdout);
        std::freopen("/dev/null", "w", stderr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

Bytes readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const fs::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// The tone at `seconds` from the start of the file, so that blocks at different rates carry
// one unbroken tone.
double toneAt(double seconds) {
    return kAmplitude * std::sin(2 * std::numbers::pi * kTone * seconds);
}

// One sound block of the tone from `start` seconds: 8-bit or 16-bit PCM, every channel alike.
struct Piece {
    std::uint32_t rate;
    int channels;
    int bits;
    double seconds;
};

tools::VocBlock toneBlock(const Piece& piece, double start) {
    const auto frames = static_cast<std::size_t>(std::lround(piece.seconds * piece.rate));
    Bytes samples;
    for (std::size_t i = 0; i < frames; ++i) {
        const double v = toneAt(start + static_cast<double>(i) / piece.rate);
        for (int c = 0; c < piece.channels; ++c) {
            if (piece.bits == 8) {
                samples.push_back(static_cast<std::uint8_t>(std::lround(v * 127) + 128));
            } else {
                const auto s =
                    static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(v * 32767)));
                samples.push_back(static_cast<std::uint8_t>(s & 0xFF));
                samples.push_back(static_cast<std::uint8_t>(s >> 8));
            }
        }
    }
    return tools::newSoundDataBlock(piece.rate, static_cast<std::uint8_t>(piece.bits),
                                    static_cast<std::uint8_t>(piece.channels),
                                    piece.bits == 8 ? 0 : 4, samples);
}

Bytes toneVoc(const std::vector<Piece>& pieces) {
    std::vector<tools::VocBlock> blocks;
    double start = 0;
    for (const Piece& piece : pieces) {
        blocks.push_back(toneBlock(piece, start));
        start += static_cast<double>(std::lround(piece.seconds * piece.rate)) / double(piece.rate);
    }
    return tools::makeVoc(blocks);
}

struct Wave {
    std::uint32_t rate = 0;
    int channels = 0;
    int bits = 0;
    std::vector<double> samples;  // interleaved, full scale 1
};

// The format and samples of a PCM WAVE file, or channels 0 when it is none.
Wave readWave(const Bytes& bytes) {
    Wave wave;
    std::size_t at = 12;
    while (bytes.size() >= 12 && at + 8 <= bytes.size()) {
        const std::uint32_t size = formats::loadLe32(bytes, at + 4);
        const std::size_t body = at + 8;
        const std::size_t end = std::min<std::size_t>(body + size, bytes.size());
        if (std::equal(bytes.begin() + at, bytes.begin() + at + 4, "fmt ")) {
            wave.channels = formats::loadLe16(bytes, body + 2);
            wave.rate = formats::loadLe32(bytes, body + 4);
            wave.bits = formats::loadLe16(bytes, body + 14);
        } else if (std::equal(bytes.begin() + at, bytes.begin() + at + 4, "data")) {
            for (std::size_t i = body; i + wave.bits / 8 <= end; i += wave.bits / 8) {
                wave.samples.push_back(
                    wave.bits == 8
                        ? (bytes[i] - 128) / 128.0
                        : static_cast<std::int16_t>(formats::loadLe16(bytes, i)) / 32768.0);
            }
        }
        at = body + size + (size & 1);
    }
    return wave;
}

class RateRuns : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("sonconv-rate-" + std::to_string(getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path path(const std::string& name) const { return dir_ / name; }

    fs::path dir_;
};

struct SeamCase {
    const char* name;
    std::vector<Piece> pieces;
    std::vector<std::string> options;
    std::uint32_t rate;  // of the output
    int channels;
    int bits;
};

void PrintTo(const SeamCase& c, std::ostream* out) {
    *out << c.name;
}

class Seams : public RateRuns, public ::testing::WithParamInterface<SeamCase> {};

// Every block comes out at the output's rate and channels, the length of the whole is the sum
// of the blocks' lengths at that rate, the tone keeps its level, and no step between two
// samples is larger than the tone's own steepest step at the output rate (with a fifth more
// for the bend of a held end and a step for 8-bit rounding): a seam that clicked would step by
// a good part of the tone's amplitude.
TEST_P(Seams, BlocksMeetWithoutAClick) {
    const SeamCase& c = GetParam();
    writeFile(path("in.voc"), toneVoc(c.pieces));
    std::vector<std::string> arguments = c.options;
    arguments.push_back(path("in.voc"));
    arguments.push_back(path("out.wav"));
    ASSERT_EQ(runSonconv(arguments), 0);
    const Wave out = readWave(readFile(path("out.wav")));
    EXPECT_EQ(out.rate, c.rate);
    ASSERT_EQ(out.channels, c.channels);
    EXPECT_EQ(out.bits, c.bits);

    double expectedFrames = 0;
    for (const Piece& p : c.pieces) {
        expectedFrames +=
            static_cast<double>(std::lround(p.seconds * p.rate)) * double(c.rate) / p.rate;
    }
    const std::size_t frames = out.samples.size() / out.channels;
    EXPECT_NEAR(double(frames), expectedFrames, double(c.pieces.size()));

    const double lsb = c.bits == 8 ? 1.0 / 128 : 1.0 / 32768;
    const double steepest = kAmplitude * 2 * std::numbers::pi * kTone / c.rate;
    double power = 0;
    for (int ch = 0; ch < out.channels; ++ch) {
        for (std::size_t i = 1; i < frames; ++i) {
            const double now = out.samples[i * out.channels + ch];
            const double before = out.samples[(i - 1) * out.channels + ch];
            ASSERT_LE(std::abs(now - before), steepest * 1.2 + lsb)
                << "channel " << ch << ", frame " << i << " of " << frames;
            power += now * now;
        }
    }
    const double rms = std::sqrt(power / static_cast<double>(frames * out.channels));
    EXPECT_NEAR(20 * std::log10(rms / (kAmplitude / std::sqrt(2.0))), 0.0, 0.3)
        << "the tone's level";
}

INSTANTIATE_TEST_SUITE_P(
    VocFiles, Seams,
    ::testing::Values(
        SeamCase{
            "FourRatesToTheFirst",
            {{11025, 1, 16, 0.3}, {22050, 1, 16, 0.25}, {8000, 1, 16, 0.3}, {44100, 1, 16, 0.2}},
            {},
            11025,
            1,
            16},
        SeamCase{
            "FourRatesToAGivenOne",
            {{11025, 1, 16, 0.3}, {22050, 1, 16, 0.25}, {8000, 1, 16, 0.3}, {44100, 1, 16, 0.2}},
            {"-r", "48000"},
            48000,
            1,
            16},
        SeamCase{
            "MonoAndStereoToMono",
            {{22050, 1, 16, 0.3}, {22050, 2, 16, 0.3}, {11025, 2, 16, 0.3}, {22050, 1, 16, 0.3}},
            {},
            22050,
            1,
            16},
        SeamCase{"StereoFirstAndMonoToStereo",
                 {{44100, 2, 16, 0.3}, {16000, 1, 16, 0.3}, {44100, 2, 16, 0.3}},
                 {},
                 44100,
                 2,
                 16},
        SeamCase{"MonoToStereoAtAnotherRate",
                 {{8000, 1, 16, 0.3}, {11025, 2, 16, 0.3}},
                 {"-c", "2", "-r", "22050"},
                 22050,
                 2,
                 16},
        SeamCase{"EightBitBlocks",
                 {{11025, 1, 8, 0.4}, {22050, 1, 8, 0.4}, {11025, 1, 8, 0.4}},
                 {},
                 11025,
                 1,
                 8},
        SeamCase{"EightAndSixteenBits",
                 {{22050, 1, 8, 0.3}, {44100, 1, 16, 0.3}},
                 {"-b", "16"},
                 22050,
                 1,
                 16}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

// -r between every pair of kinds: the output holds the rate asked for and the input's length
// at that rate.
struct KindCase {
    const char* input;
    const char* output;
    std::vector<std::string> options;
};

class Kinds : public RateRuns, public ::testing::WithParamInterface<KindCase> {};

TEST_P(Kinds, RateAppliesToEveryPairOfKinds) {
    const KindCase& c = GetParam();
    const std::vector<Piece> source{{44100, 2, 16, 0.5}};
    writeFile(path("in.voc"), toneVoc(source));
    ASSERT_EQ(runSonconv({"-q", path("in.voc"), path("in.wav")}), 0);
    std::vector<std::string> arguments = c.options;
    arguments.insert(arguments.end(), {"-r", "16000", path(c.input), path(c.output)});
    ASSERT_EQ(runSonconv(arguments), 0);
    // Read back through sonconv itself, as a WAVE file at the rate it holds.
    fs::path result = path(c.output);
    if (result.extension() == ".voc") {
        ASSERT_EQ(runSonconv({"-q", result, path("back.wav")}), 0);
        result = path("back.wav");
    }
    const Wave out = readWave(readFile(result));
    EXPECT_EQ(out.rate, 16000u);
    ASSERT_EQ(out.channels, 2);
    EXPECT_NEAR(double(out.samples.size() / 2), 8000.0, 1.0);
}

INSTANTIATE_TEST_SUITE_P(AllPairs, Kinds,
                         ::testing::Values(KindCase{"in.wav", "out.voc", {}},
                                           KindCase{"in.voc", "out.wav", {}},
                                           KindCase{"in.wav", "out2.wav", {"-t", "wav"}},
                                           KindCase{"in.voc", "out2.voc", {"-t", "voc"}}));

// --dither: from a fixed seed, so two runs give the same bytes; and it does change the
// result where the width shrinks. From 16 to 16 bits it changes nothing.
TEST_F(RateRuns, DitherIsReproducibleAndOnlyWhereTheWidthShrinks) {
    writeFile(path("in.voc"), toneVoc({{44100, 2, 16, 0.5}}));
    const struct {
        std::vector<std::string> options;
        bool dithered;
    } runs[] = {
        {{"-b", "8"}, true},
        {{"-b", "8", "-r", "22050"}, true},
        {{"-r", "22050"}, false},
    };
    for (const auto& run : runs) {
        const auto convert = [&](const std::string& name, bool dither) {
            std::vector<std::string> arguments = run.options;
            arguments.push_back("-y");
            if (dither) {
                arguments.push_back("--dither");
            }
            arguments.push_back(path("in.voc"));
            arguments.push_back(path(name));
            EXPECT_EQ(runSonconv(arguments), 0);
            return readFile(path(name));
        };
        const Bytes first = convert("a.wav", true);
        const Bytes second = convert("b.wav", true);
        const Bytes plain = convert("c.wav", false);
        ASSERT_GT(first.size(), 1000u);
        EXPECT_EQ(first, second) << run.options.size() << " options: two dithered runs";
        EXPECT_EQ(first != plain, run.dithered) << run.options.size() << " options";
        EXPECT_EQ(first.size(), plain.size());
    }
}

TEST_F(RateRuns, BadRatesAreUsageErrors) {
    writeFile(path("in.voc"), toneVoc({{11025, 1, 8, 0.1}}));
    for (const char* rate :
         {"999", "1000001", "0", "-8000", "", "11025x", "99999999999", "22.0505k", "k", "22.k",
          ".5k", "22050.5", "0.999k", "1000.001k", "22K"}) {
        EXPECT_EQ(runSonconv({"-r", rate, path("in.voc"), path("out.wav")}), 2) << rate;
        EXPECT_FALSE(fs::exists(path("out.wav"))) << rate;
    }
    // The spellings in kHz of SoX and FFmpeg give whole numbers of Hz.
    const std::pair<const char*, std::uint32_t> good[] = {
        {"1000", 1000},   {"1000000", 1000000}, {"1k", 1000},     {"1000k", 1000000},
        {"22k", 22000},   {"22.05k", 22050},    {"44.1k", 44100}, {"11.025k", 11025},
        {"8.000k", 8000}, {"22050.0", 22050}};
    for (const auto& [rate, hz] : good) {
        EXPECT_EQ(runSonconv({"-y", "-r", rate, path("in.voc"), path("out.wav")}), 0) << rate;
        EXPECT_EQ(readWave(readFile(path("out.wav"))).rate, hz) << rate;
    }
}

}  // namespace
