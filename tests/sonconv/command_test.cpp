// Whole runs of the built program: pipes both ways with SoX reading the result, the overwrite
// rules and the replacement of a file (full disks, modes, links, interrupts), the same-file
// refusal, and every file of the fuzz seed corpus ending with status 0 or 1.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "formats/bytes.h"
#include "tests/support/sonconv_runs.h"
#include "tools/fixtures.h"

namespace sonconv {
namespace {

using testing::Bytes;
using testing::Outcome;
using testing::runChild;
using testing::TempDir;

const std::string kProgram = support::builtProgram("sonconv").string();

// A frame is two channels of 16 bits, 4 bytes, so the tests below expect 400 sample bytes from 100
// frames.
Bytes toneVoc(std::uint32_t frames) {
    tools::SignalShape tone;
    return tools::makeVoc(
        {tools::newSoundDataBlock(22050, 16, 2, 4, tools::pcmSamples(tone, 22050, 2, 16, frames))});
}

bool haveSox() {
    return testing::shell("command -v sox >/dev/null 2>&1") == 0;
}

// FAIL and GTEST_SKIP return from this function only, so a caller has to look at the test's state
// afterwards and return by itself. With SONCONV_REQUIRE_PEERS set, a machine without SoX fails the
// test instead of skipping it.
void skipWithoutSox() {
    if (!haveSox()) {
        if (std::getenv("SONCONV_REQUIRE_PEERS") != nullptr) {
            FAIL() << "SoX is required";
        }
        GTEST_SKIP() << "SoX is not installed";
    }
}

TEST(Command, PipesBothWays) {
    skipWithoutSox();
    if (::testing::Test::IsSkipped() || ::testing::Test::HasFailure()) {
        return;
    }
    TempDir dir;
    testing::writeFile(dir / "x.voc", toneVoc(22050));
    const std::string p = kProgram;
    // SoX prints its statistics on standard error, which is why that stream goes to the text file.
    // The count it must show is 22050 frames times 2 channels, 44100.
    EXPECT_EQ(testing::shell("cat " + dir / "x.voc" + " | " + p +
                             " - -t wav - | sox -t wav - -n stat 2>" + dir / "stat.txt"),
              0);
    EXPECT_NE(testing::readText(dir / "stat.txt").find("Samples read:             44100"),
              std::string::npos)
        << testing::readText(dir / "stat.txt");
    // WAVE to VOC through a pipe and back: the samples are those of the file.
    EXPECT_EQ(testing::shell(p + " " + dir / "x.voc" + " " + dir / "x.wav"), 0);
    // The last cat keeps the program's standard output a pipe. Redirected straight to y.wav it
    // would be a regular file and get real sizes, and the checks for unknown sizes below would
    // fail.
    EXPECT_EQ(testing::shell("cat " + dir / "x.wav" + " | " + p + " - -t voc - | " + p +
                             " - -t wav - | cat >" + dir / "y.wav"),
              0);
    const Bytes file = testing::readFile(dir / "x.wav");
    const Bytes piped = testing::readFile(dir / "y.wav");
    // This must hold before the comparison of samples, which walks both files by the length of the
    // first. That comparison starts at byte 46 because the size fields in the headers differ.
    ASSERT_EQ(file.size(), piped.size());
    EXPECT_EQ(formats::loadLe32(piped, 4), 0xFFFFFFFFu) << "a pipe gets the unknown sizes";
    EXPECT_EQ(formats::loadLe32(piped, 42), 0xFFFFFFFFu);
    EXPECT_TRUE(std::equal(file.begin() + 46, file.end(), piped.begin() + 46));
}

// A pipe loop gives what the file gives, byte for byte: a body kept in memory, one kept in a
// temporary file (which leaves nothing in $TMPDIR), and one played once with the warning when
// no temporary file can be made.
struct PipeLoopCase {
    const char* name;
    std::size_t sampleBytes;  // of the body's one long NewSoundData block (16 header bytes more)
    bool nested;              // the body among other blocks, and other blocks inside it
    bool temporaryDirectory;  // $TMPDIR names a directory that exists
    int passes;               // that the pipe run plays
};

void PrintTo(const PipeLoopCase& c, std::ostream* out) {
    *out << c.name;
}

Bytes pipeLoopVoc(const PipeLoopCase& c) {
    Bytes samples(c.sampleBytes);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = static_cast<std::uint8_t>(i * 13 + i / 251);
    }
    std::vector<tools::VocBlock> blocks;
    if (c.nested) {
        blocks = {tools::textBlock("before"),
                  tools::soundDataBlock(166, Bytes(777, 0x30)),
                  tools::markerBlock(1),
                  tools::repeatStartBlock(2),
                  tools::markerBlock(2),
                  tools::silenceBlock(99, 166),
                  tools::newSoundDataBlock(8000, 8, 1, 0, samples),
                  tools::soundDataBlock(166, Bytes(300, 0x70)),
                  tools::repeatEndBlock(),
                  tools::soundDataBlock(166, Bytes(5000, 0x90)),
                  tools::markerBlock(3)};
    } else {
        blocks = {tools::repeatStartBlock(2), tools::newSoundDataBlock(8000, 8, 1, 0, samples),
                  tools::repeatEndBlock()};
    }
    return tools::makeVoc(blocks);
}

const PipeLoopCase kPipeLoopCases[] = {
    {"JustUnderOneMebibyte", (1u << 20) - 16, false, true, 3},
    {"JustOverOneMebibyte", (1u << 20) - 15, false, true, 3},
    {"SeveralMebibytes", 5u << 20, false, true, 3},
    {"NestedInOtherBlocks", (3u << 20) + 7, true, true, 3},
    {"NoTemporaryDirectory", (1u << 20) + 5, false, false, 1},
};

class PipeLoop : public ::testing::TestWithParam<PipeLoopCase> {};

TEST_P(PipeLoop, GivesWhatTheFileGives) {
    const PipeLoopCase& c = GetParam();
    TempDir dir;
    testing::writeFile(dir / "x.voc", pipeLoopVoc(c));
    const std::string spill = dir / "spill";
    ASSERT_EQ(testing::shell("mkdir " + spill), 0);
    for (const std::string kind : {"wav", "voc"}) {
        SCOPED_TRACE(kind);
        const std::string fromFile = dir / ("file." + kind);
        const std::string fromPipe = dir / ("pipe." + kind);
        const std::string options = " -y --loops=play -t " + kind;
        EXPECT_EQ(testing::shell(kProgram + options + " " + dir / "x.voc" + " " + fromFile), 0);
        const std::string environment =
            "TMPDIR=" + (c.temporaryDirectory ? spill : dir / "missing") + " ";
        EXPECT_EQ(testing::shell("cat " + dir / "x.voc" + " | " + environment + kProgram + options +
                                 " - " + fromPipe + " 2>" + dir / "err.txt"),
                  0);
        const std::string err = testing::readText(dir / "err.txt");
        EXPECT_EQ(err.find("played once") != std::string::npos, c.passes == 1) << err;
        const Bytes file = testing::readFile(fromFile);
        const Bytes piped = testing::readFile(fromPipe);
        if (c.passes == 3) {
            EXPECT_TRUE(file == piped) << file.size() << " against " << piped.size();
        } else {
            EXPECT_LT(piped.size() + 2 * c.sampleBytes, file.size() + 100);
        }
        EXPECT_GT(file.size(), 3 * c.sampleBytes);
    }
    EXPECT_EQ(testing::shell("rmdir " + spill), 0) << "a temporary file was left behind";
}

INSTANTIATE_TEST_SUITE_P(Command, PipeLoop, ::testing::ValuesIn(kPipeLoopCases),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

TEST(Command, StandardOutputRedirectedToAFileGetsTheRealSizes) {
    TempDir dir;
    testing::writeFile(dir / "x.voc", toneVoc(100));
    EXPECT_EQ(testing::shell(kProgram + " " + dir / "x.voc" + " -t wav - >" + dir / "y.wav"), 0);
    const Bytes wave = testing::readFile(dir / "y.wav");
    // The RIFF size leaves out its own 8 leading bytes. A regular file can be sought, so both
    // sizes can be filled in even when the shell opened it.
    EXPECT_EQ(formats::loadLe32(wave, 4), wave.size() - 8);
    EXPECT_EQ(formats::loadLe32(wave, 42), 400u);
}

TEST(Command, FullDeviceInPlaceIsAnError) {
    TempDir dir;
    testing::writeFile(dir / "x.voc", toneVoc(100000));
    // On Linux each write to this device fails as if the disk were full. The run has no -y, yet
    // the error must be that of the write, not a refusal to replace something that exists.
    const Outcome outcome = runChild(kProgram, {dir / "x.voc", "/dev/full"});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_NE(outcome.err.find("/dev/full: cannot write: No space left on device"),
              std::string::npos)
        << outcome.err;
}

TEST(Command, FailedReplacementLeavesTheFileAsItWasAndNoTemporaryFile) {
    TempDir dir;
    testing::writeFile(dir / "x.voc", toneVoc(200000));  // 800 kB of samples
    const Bytes old{'o', 'l', 'd'};
    testing::writeFile(dir / "x.wav", old);
    testing::ChildSettings settings;
    // 300 KiB is well past the header and well short of the 800 kB needed, so the failure comes
    // after part of the output is written.
    settings.fileSizeLimit = 300 * 1024;  // the disk fills in the middle of the samples
    const Outcome outcome = runChild(kProgram, {"-y", dir / "x.voc"}, settings);
    // Passing a file size limit can kill a process with SIGXFSZ; no signal and status 1 show that
    // the run ended by its own error path.
    EXPECT_EQ(outcome.signal, 0);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_NE(outcome.err.find("cannot write"), std::string::npos) << outcome.err;
    EXPECT_EQ(testing::readFile(dir / "x.wav"), old);
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"x.voc", "x.wav"}));
}

TEST(Command, NewFileModeFollowsTheUmaskAndReplacedFileKeepsItsMode) {
    TempDir dir;
    testing::writeFile(dir / "x.voc", toneVoc(100));
    // The mask belongs to the whole process and is inherited by the child. It is put back right
    // after the run, before an assertion can leave the test. A new file gets 0666 without 027,
    // which is 0640.
    const mode_t mask = umask(027);
    const Outcome created = runChild(kProgram, {dir / "x.voc"});
    umask(mask);
    ASSERT_EQ(created.status, 0) << created.err;
    struct stat status {};
    ASSERT_EQ(stat((dir / "x.wav").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    // 0604 is a mode that neither the umask above nor the first run gives, so finding it again
    // proves it was taken from the replaced file.
    ASSERT_EQ(chmod((dir / "x.wav").c_str(), 0604), 0);
    ASSERT_EQ(runChild(kProgram, {"-y", dir / "x.voc"}).status, 0);
    ASSERT_EQ(stat((dir / "x.wav").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0604u);
}

TEST(Command, LinkAsOutputReplacesTheFileItPointsTo) {
    TempDir dir;
    testing::writeFile(dir / "x.voc", toneVoc(100));
    testing::writeFile(dir / "real.wav", {'o', 'l', 'd'});
    ASSERT_EQ(symlink("real.wav", (dir / "link.wav").c_str()), 0);
    const Outcome outcome = runChild(kProgram, {"-y", dir / "x.voc", dir / "link.wav"});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    // is_symlink looks at the link itself, so this fails if the output took the link's place
    // instead of its target's.
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.wav"));
    EXPECT_EQ(testing::readFile(dir / "real.wav").size(), 46u + 400u);
}

TEST(Command, SameFileThroughALinkIsRefusedBeforeAnythingIsWritten) {
    TempDir dir;
    const Bytes voc = toneVoc(100);
    testing::writeFile(dir / "x.voc", voc);
    ASSERT_EQ(symlink("x.voc", (dir / "same.voc").c_str()), 0);
    // With -y given, the existing output alone is no reason to refuse, so status 1 has to come
    // from the comparison of the two files.
    const Outcome outcome =
        runChild(kProgram, {"-y", "-t", "voc", dir / "x.voc", dir / "same.voc"});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_NE(outcome.err.find("the same file"), std::string::npos) << outcome.err;
    EXPECT_EQ(testing::readFile(dir / "x.voc"), voc);
    // Appending matters here: a plain > would make the shell empty x.voc before the program
    // starts, and the input would be lost whatever the program did.
    EXPECT_EQ(testing::shell(kProgram + " -y -t voc " + dir / "x.voc" + " - >>" + dir / "x.voc" +
                             " 2>/dev/null"),
              1)
        << "standard output on the input is refused as well";
    EXPECT_EQ(testing::readFile(dir / "x.voc"), voc);
}

// What one input may make is bounded: a damaged rate does not set the output's, and past
// --max-duration (a day unless given) the run ends with nothing left behind.
struct BoundCase {
    const char* name;
    Bytes input;
    std::vector<std::string> options;
    bool fromPipe;
    int status;
    const char* message;
    std::uint64_t largestOutput;  // bytes; 0: no output file is left
};

void PrintTo(const BoundCase& c, std::ostream* out) {
    *out << c.name;
}

Bytes pcm8(std::size_t count) {
    return Bytes(count, 0x80);
}

Bytes dayLongLoop() {
    std::vector<tools::VocBlock> blocks{tools::newSoundDataBlock(1'000'000, 8, 1, 0, pcm8(1)),
                                        tools::repeatStartBlock(65534)};
    blocks.insert(blocks.end(), 21, tools::silenceBlock(65535, 255));
    blocks.push_back(tools::repeatEndBlock());
    return tools::makeVoc(blocks);
}

class Bounds : public ::testing::TestWithParam<BoundCase> {};

TEST_P(Bounds, StatusMessageAndOutput) {
    const BoundCase& c = GetParam();
    TempDir dir;
    testing::writeFile(dir / "in.voc", c.input);
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {c.fromPipe ? "-" : dir / "in.voc", dir / "out.voc"});
    testing::ChildSettings settings;
    settings.fileSizeLimit = 64 << 20;
    Outcome outcome;
    if (c.fromPipe) {
        std::string command = "cat '" + dir / "in.voc" + "' | '" + kProgram + "'";
        for (const std::string& arg : args) {
            command += " '" + arg + "'";
        }
        outcome.status = testing::shell(command + " 2>'" + dir / "err.txt" + "'");
        outcome.err = testing::readText(dir / "err.txt");
        std::filesystem::remove(dir / "err.txt");
    } else {
        outcome = runChild(kProgram, args, settings);
    }
    EXPECT_EQ(outcome.signal, 0) << "the run ran into the file size limit";
    EXPECT_EQ(outcome.status, c.status) << outcome.err;
    EXPECT_NE(outcome.err.find(c.message), std::string::npos) << outcome.err;
    if (c.largestOutput == 0) {
        EXPECT_EQ(dir.names(), std::vector<std::string>{"in.voc"}) << "nothing is left behind";
    } else {
        EXPECT_LE(std::filesystem::file_size(dir / "out.voc"), c.largestOutput);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Command, Bounds,
    ::testing::Values(
        // 51 bytes: a sound block claiming 4,294,967,295 Hz, then 65,535 periods of silence.
        BoundCase{"DamagedRateDoesNotSetTheOutputRate",
                  tools::makeVoc({tools::newSoundDataBlock(0xFFFFFFFF, 8, 1, 0, pcm8(1)),
                                  tools::silenceBlock(65535, 0),
                                  tools::newSoundDataBlock(8000, 8, 1, 0, pcm8(100))}),
                  {"-t", "voc"},
                  false,
                  0,
                  "the block at offset 26 claims 4294967295 Hz, outside 1000 to 1000000 Hz",
                  200'000},
        BoundCase{"RateBelowTheRangeIsDamagedToo",
                  tools::makeVoc({tools::newSoundDataBlock(999, 8, 1, 0, pcm8(10)),
                                  tools::newSoundDataBlock(8000, 8, 1, 0, pcm8(100))}),
                  {"-t", "voc"},
                  false,
                  0,
                  "claims 999 Hz",
                  1000},
        BoundCase{"LongerThanMaxDurationRefusedUpFront",
                  tools::makeVoc({tools::newSoundDataBlock(8000, 8, 1, 0, pcm8(16000))}),
                  {"-t", "voc", "--max-duration=1"},
                  false,
                  1,
                  "in.voc: the output would last 0:00:02, more than the 0:00:01 --max-duration",
                  0},
        BoundCase{"LoopsCountInTheDuration",
                  tools::makeVoc({tools::repeatStartBlock(3),
                                  tools::newSoundDataBlock(8000, 8, 1, 0, pcm8(8000)),
                                  tools::repeatEndBlock()}),
                  {"-t", "voc", "--loops=play", "--max-duration=3"},
                  false,
                  1,
                  "the output would last 0:00:04",
                  0},
        BoundCase{"WithinMaxDuration",
                  tools::makeVoc({tools::newSoundDataBlock(8000, 8, 1, 0, pcm8(16000))}),
                  {"-t", "voc", "--max-duration=2"},
                  false,
                  0,
                  "",
                  17'000},
        BoundCase{"PipePastMaxDurationStopsAndLeavesNothing",
                  tools::makeVoc({tools::newSoundDataBlock(8000, 8, 1, 0, pcm8(16000))}),
                  {"-t", "voc", "--max-duration=1"},
                  true,
                  1,
                  "standard input: the output passes the 1 seconds that --max-duration allows",
                  0},
        // 65,535 passes over 21 silences of 65,535 periods at 1 MHz: 25 hours.
        BoundCase{"DefaultMaxDurationIsADay",
                  dayLongLoop(),
                  {"-t", "voc", "--loops=play", "--silence=play"},
                  false,
                  1,
                  "more than the 24:00:00 --max-duration allows",
                  0}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

// Processor time is bounded by the input and the output: inputs of a few bytes that made
// hours of work. Each row runs within a budget of processor seconds.
struct CostCase {
    const char* name;
    Bytes input;
    std::vector<std::string> options;
    double budget;  // processor seconds of the child
    std::uint64_t largestOutput;
    double systemBudget = 1e9;  // of those, in the system
};

void PrintTo(const CostCase& c, std::ostream* out) {
    *out << c.name;
}

Bytes loopOf(std::vector<tools::VocBlock> body, std::vector<tools::VocBlock> before = {}) {
    std::vector<tools::VocBlock> blocks = std::move(before);
    blocks.push_back(tools::repeatStartBlock(65534));
    blocks.insert(blocks.end(), body.begin(), body.end());
    blocks.push_back(tools::repeatEndBlock());
    return tools::makeVoc(blocks);
}

std::vector<tools::VocBlock> alternating(std::size_t count) {
    std::vector<tools::VocBlock> blocks;
    for (std::size_t i = 0; i < count; ++i) {
        blocks.push_back(tools::newSoundDataBlock(i % 2 == 0 ? 1000 : 1'000'000, 8, 1, 0, {0x90}));
    }
    return blocks;
}

// The sanitizer build runs the program about 20 times slower; the budgets of the loops below
// stretch with it, and still fail on a walk of every block on every pass (over 40 s in the
// ordinary build).
#if defined(__SANITIZE_ADDRESS__)
constexpr double kSlowdown = 20.0;
#else
constexpr double kSlowdown = 1.0;
#endif

// 65,535 passes over a one-sample sound and `count` blocks that give no output: the passes
// after the first go from sound to sound without walking them.
Bytes loopWithIdleBlocks(std::size_t count, const tools::VocBlock& idle) {
    std::vector<tools::VocBlock> body{tools::newSoundDataBlock(8000, 8, 1, 0, {0x90})};
    body.insert(body.end(), count, idle);
    return loopOf(std::move(body));
}

Bytes loopWithMarkers() {
    std::vector<tools::VocBlock> body{tools::newSoundDataBlock(8000, 8, 1, 0, {0x90})};
    for (std::size_t i = 0; i < 17000; ++i) {
        body.push_back(tools::markerBlock(static_cast<std::uint16_t>(i)));
    }
    return loopOf(std::move(body));
}

Bytes manyOneSampleLoops(std::size_t loops) {
    std::vector<tools::VocBlock> blocks;
    for (std::size_t i = 0; i < loops; ++i) {
        blocks.push_back(tools::repeatStartBlock(65534));
        blocks.push_back(tools::newSoundDataBlock(8000, 8, 1, 0, {0x90}));
        blocks.push_back(tools::repeatEndBlock());
    }
    return tools::makeVoc(blocks);
}

// Processor seconds of the children so far: in all, and in the system.
std::pair<double, double> childSeconds() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    const auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
    };
    return {seconds(usage.ru_utime) + seconds(usage.ru_stime), seconds(usage.ru_stime)};
}

class Costs : public ::testing::TestWithParam<CostCase> {};

TEST_P(Costs, WithinTheBudget) {
    const CostCase& c = GetParam();
    TempDir dir;
    testing::writeFile(dir / "in.voc", c.input);
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"-q", "-t", "wav", dir / "in.voc", dir / "out.wav"});
    testing::ChildSettings settings;
    settings.fileSizeLimit = 512 << 20;
    const auto [before, systemBefore] = childSeconds();
    const Outcome outcome = runChild(kProgram, args, settings);
    const auto [after, systemAfter] = childSeconds();
    EXPECT_EQ(outcome.signal, 0);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_LT(after - before, c.budget) << "processor seconds";
    EXPECT_LT(systemAfter - systemBefore, c.systemBudget) << "processor seconds in the system";
    EXPECT_LE(std::filesystem::file_size(dir / "out.wav"), c.largestOutput);
}

INSTANTIATE_TEST_SUITE_P(
    Command, Costs,
    ::testing::Values(
        // 71 bytes: 65,535 passes over one-sample blocks at 4000 and 44,100 Hz (3.4 s, and 52 s
        // with -r 1000000, when each change of rate made a converter).
        CostCase{"TwoRatesLoop",
                 loopOf({tools::newSoundDataBlock(4000, 8, 1, 0, {0x90}),
                         tools::newSoundDataBlock(44100, 8, 1, 0, {0x70})}),
                 {},
                 1.0,
                 1 << 20},
        CostCase{"TwoRatesLoopToAMegahertz",
                 loopOf({tools::newSoundDataBlock(4000, 8, 1, 0, {0x90}),
                         tools::newSoundDataBlock(44100, 8, 1, 0, {0x70})}),
                 {"-r", "1000000"},
                 2.0,
                 64 << 20},
        CostCase{
            "TenThousandAlternatingExtremes", tools::makeVoc(alternating(10000)), {}, 1.0, 1 << 20},
        // A loop whose passes write nothing: silences shorter than a frame, empty sound blocks.
        CostCase{"LoopOfSilencesShorterThanAFrame",
                 loopOf(std::vector<tools::VocBlock>(20000, tools::silenceBlock(1, 0)),
                        {tools::newSoundDataBlock(1000, 8, 1, 0, {0x90})}),
                 {},
                 1.0,
                 1000},
        // 30 loops of 65,535 one-sample passes: each pass read again from the buffer that
        // holds it, not sought and read anew (0.85 MB/s, nearly all of it in the system).
        CostCase{"ManyLoopsOfOneSamplePasses", manyOneSampleLoops(30), {}, 30.0, 4 << 20, 0.2},
        // The cue points are capped after the first pass: later passes pass the markers over.
        CostCase{"LoopOverMarkers", loopWithMarkers(), {}, 2.0 * kSlowdown, 1 << 20},
        // With a rate stage too: the markers past the cap are neither held nor walked again.
        CostCase{"LoopOverMarkersResampled",
                 loopWithMarkers(),
                 {"-r", "11025"},
                 2.0 * kSlowdown,
                 2 << 20},
        CostCase{"LoopOverUnknownBlocks",
                 loopWithIdleBlocks(25000, tools::rawBlock(0x20, {})),
                 {},
                 2.0 * kSlowdown,
                 1 << 20},
        CostCase{"LoopOverNestedLoopStarts",
                 loopWithIdleBlocks(20000, tools::repeatStartBlock(3)),
                 {},
                 2.0 * kSlowdown,
                 1 << 20},
        CostCase{
            "LoopOfEmptySoundBlocks",
            loopOf(std::vector<tools::VocBlock>(20000, tools::newSoundDataBlock(8000, 8, 1, 0, {})),
                   {tools::newSoundDataBlock(8000, 8, 1, 0, {0x90})}),
            {},
            1.0,
            1000}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

// A loop of N passes writes what its body written N + 1 times writes: the passes after the
// first, which go from one playing block to the next, leave out nothing that changes the
// output (markers past the cap, which a rate stage still holds, and texts past theirs).
struct UnrolledCase {
    const char* name;
    std::vector<tools::VocBlock> body;
    std::vector<std::string> options;
};

void PrintTo(const UnrolledCase& c, std::ostream* out) {
    *out << c.name;
}

// A silence ends a stretch of converted sound, after which a rate stage holds nothing; a text
// block keeps the markers in the pass while the text matters.
std::vector<tools::VocBlock> soundAndMarkers(std::size_t markers, bool silenceAndText = true) {
    std::vector<tools::VocBlock> body{tools::newSoundDataBlock(8000, 8, 1, 0, {0x90, 0x70})};
    for (std::size_t i = 0; i < markers; ++i) {
        body.push_back(tools::markerBlock(static_cast<std::uint16_t>(i)));
    }
    body.push_back(tools::rawBlock(0x20, {1}));
    if (silenceAndText) {
        body.push_back(tools::textBlock("some words"));
    }
    body.push_back(tools::repeatStartBlock(2));
    if (silenceAndText) {
        body.push_back(tools::silenceBlock(3, 166));
    }
    return body;
}

// The body of the first chunk named `id` of a WAVE file.
Bytes chunkOf(const Bytes& wave, std::string_view id) {
    std::size_t at = 12;
    while (at + 8 <= wave.size()) {
        const std::size_t size = formats::loadLe32(wave, at + 4);
        if (std::string_view(reinterpret_cast<const char*>(wave.data() + at), 4) == id) {
            const std::size_t end = std::min(wave.size(), at + 8 + size);
            return Bytes(wave.begin() + static_cast<std::ptrdiff_t>(at + 8),
                         wave.begin() + static_cast<std::ptrdiff_t>(end));
        }
        at += 8 + size + (size & 1);
    }
    return {};
}

class UnrolledLoop : public ::testing::TestWithParam<UnrolledCase> {};

TEST_P(UnrolledLoop, WritesWhatTheBodyWrittenOutWrites) {
    const UnrolledCase& c = GetParam();
    constexpr std::uint16_t kRepeats = 12;
    std::vector<tools::VocBlock> looped{tools::repeatStartBlock(kRepeats)};
    looped.insert(looped.end(), c.body.begin(), c.body.end());
    looped.push_back(tools::repeatEndBlock());
    std::vector<tools::VocBlock> unrolled;
    for (int pass = 0; pass <= kRepeats; ++pass) {
        unrolled.insert(unrolled.end(), c.body.begin(), c.body.end());
    }
    TempDir dir;
    testing::writeFile(dir / "looped.voc", tools::makeVoc(looped));
    testing::writeFile(dir / "unrolled.voc", tools::makeVoc(unrolled));
    for (const char* name : {"looped", "unrolled"}) {
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"-q", "-t", "wav", dir / (std::string(name) + ".voc"),
                                 dir / (std::string(name) + ".wav")});
        const Outcome outcome = runChild(kProgram, args, {});
        ASSERT_EQ(outcome.status, 0) << name << ": " << outcome.err;
    }
    const Bytes looping = testing::readFile(dir / "looped.wav");
    const Bytes written = testing::readFile(dir / "unrolled.wav");
    // The loop kept as a loop may add chunks: compare the samples.
    ASSERT_FALSE(chunkOf(written, "data").empty());
    EXPECT_EQ(chunkOf(looping, "data"), chunkOf(written, "data"));
}

INSTANTIATE_TEST_SUITE_P(
    Command, UnrolledLoop,
    ::testing::Values(UnrolledCase{"MarkersPastTheCap", soundAndMarkers(5000), {}},
                      UnrolledCase{
                          "MarkersPastTheCapResampled", soundAndMarkers(5000), {"-r", "11025"}},
                      UnrolledCase{"MarkersPastTheCapInOneResampledStretch",
                                   soundAndMarkers(17000, false),
                                   {"-r", "11025"}},
                      UnrolledCase{"FewMarkersResampled", soundAndMarkers(3), {"-r", "44100"}}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

// Markers past the cap are left out of the output, so within a stretch of resampled sound they
// change nothing: the stretch's samples are those of the same sound without markers. (Held
// until the converter reached their place, 16,384 of them ended the stretch there.)
TEST(Command, MarkersPastTheCapLeaveAResampledStretchWhole) {
    tools::SignalShape tone;
    const Bytes samples = tools::pcmSamples(tone, 8000, 1, 16, 4000);
    const tools::VocBlock sound = tools::newSoundDataBlock(8000, 16, 1, 4, samples);
    std::vector<tools::VocBlock> marked{sound};
    for (std::size_t i = 0; i < 20000; ++i) {
        marked.push_back(tools::markerBlock(static_cast<std::uint16_t>(i)));
    }
    marked.push_back(sound);
    TempDir dir;
    testing::writeFile(dir / "marked.voc", tools::makeVoc(marked));
    testing::writeFile(dir / "plain.voc", tools::makeVoc({sound, sound}));
    for (const char* name : {"marked", "plain"}) {
        const Outcome outcome = runChild(kProgram,
                                         {"-q", "-r", "11025", dir / (std::string(name) + ".voc"),
                                          dir / (std::string(name) + ".wav")},
                                         {});
        ASSERT_EQ(outcome.status, 0) << name << ": " << outcome.err;
    }
    const Bytes plain = chunkOf(testing::readFile(dir / "plain.wav"), "data");
    ASSERT_EQ(plain.size(), 2u * 11025);
    EXPECT_EQ(chunkOf(testing::readFile(dir / "marked.wav"), "data"), plain);
}

TEST(Command, MalformedSeedFilesEndWithStatusZeroOrOne) {
    TempDir dir;
    ASSERT_EQ(testing::shell(support::builtProgram("songen").string() + " seeds " + dir / "wave" +
                             " " + dir / "voc" + " >/dev/null"),
              0);
    int files = 0;
    for (const char* kind : {"wave", "voc"}) {
        for (const auto& entry : std::filesystem::directory_iterator(dir / kind)) {
            Bytes seed = testing::readFile(entry.path().string());
            if (seed.empty()) {
                continue;
            }
            // Each seed starts with the byte that picks the old programs' switches.
            seed.erase(seed.begin());
            const std::string input = dir / "input";
            testing::writeFile(input, seed);
            for (const char* type : {"wav", "voc"}) {
                const Outcome outcome =
                    runChild(kProgram, {"-y", "-q", "-t", type, input, dir / "output"});
                EXPECT_EQ(outcome.signal, 0) << entry.path();
                EXPECT_TRUE(outcome.status == 0 || outcome.status == 1)
                    << entry.path() << ": " << outcome.status << " " << outcome.err;
                ++files;
            }
        }
    }
    EXPECT_GT(files, 100);
}

}  // namespace
}  // namespace sonconv

namespace sonconv {
namespace {

// Runs the program with standard input and standard error on a new terminal, typing `typed`;
// returns the exit status and what the terminal showed.
std::pair<int, std::string> runOnTerminal(const std::vector<std::string>& args,
                                          const std::string& typed) {
    // O_NOCTTY keeps the new terminal from becoming the controlling terminal of the test process.
    // The other side can be opened only after grantpt and unlockpt.
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        return {-1, "no terminal"};
    }
    const std::string slaveName = ptsname(master);
    const pid_t pid = fork();
    if (pid == 0) {
        // A new session has no controlling terminal, so on Linux the slave opened next becomes the
        // child's own.
        setsid();
        const int slave = open(slaveName.c_str(), O_RDWR);
        const int null = open("/dev/null", O_RDWR);
        dup2(slave, 0);
        dup2(null, 1);
        dup2(slave, 2);
        std::vector<char*> argv{const_cast<char*>(kProgram.c_str())};
        for (const std::string& arg : args) {
            argv.push_back(const_cast<char*>(arg.c_str()));
        }
        argv.push_back(nullptr);
        execv(kProgram.c_str(), argv.data());
        _exit(127);
    }
    std::string shown;
    bool answered = false;
    int status = 0;
    for (int i = 0; i < 500; ++i) {
        char buffer[256];
        const ssize_t n = read(master, buffer, sizeof buffer);
        if (n > 0) {
            shown.append(buffer, static_cast<std::size_t>(n));
        }
        // The prompt may arrive split over several reads, so the search covers all text so far.
        // The flag keeps the answer from being typed again in later rounds.
        if (!answered && shown.find("[y/N] ") != std::string::npos) {
            (void)!write(master, typed.data(), typed.size());
            answered = true;
        }
        if (waitpid(pid, &status, WNOHANG) == pid) {
            // What the program wrote last may still wait in the terminal.
            ssize_t rest = 0;
            while ((rest = read(master, buffer, sizeof buffer)) > 0) {
                shown.append(buffer, static_cast<std::size_t>(rest));
            }
            close(master);
            return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, shown};
        }
        // A read from the master can fail on Linux when nobody holds the slave open, so a failed
        // read is not taken as the end; only waitpid decides that.
        if (n <= 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    // After 500 rounds the child is killed and still waited for, so no zombie is left. The caller
    // gets -1, the same as for a child ended by a signal.
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    close(master);
    return {-1, shown};
}

TEST(Command, QuestionOnATerminal) {
    struct Row {
        const char* typed;
        int status;
        bool replaced;
    };
    // Each answer ends in a newline because a terminal in its usual line mode hands over input by
    // whole lines. An empty line counts as no, as the capital N promises.
    for (const Row row :
         {Row{"y\n", 0, true}, Row{"Yes\n", 0, true}, Row{"n\n", 1, false}, Row{"\n", 1, false}}) {
        SCOPED_TRACE(row.typed);
        TempDir dir;
        testing::writeFile(dir / "x.voc", toneVoc(100));
        testing::writeFile(dir / "x.wav", {'o', 'l', 'd'});
        const auto [status, shown] = runOnTerminal({dir / "x.voc"}, row.typed);
        EXPECT_EQ(status, row.status) << shown;
        EXPECT_NE(shown.find("sonconv: replace '" + dir / "x.wav" + "'? [y/N] "), std::string::npos)
            << shown;
        // The old file has 3 bytes and a converted one 446, so the size alone tells whether it was
        // replaced.
        EXPECT_EQ(testing::readFile(dir / "x.wav").size() > 3, row.replaced);
        if (!row.replaced) {
            EXPECT_NE(shown.find("x.wav exists (give -y to replace it)"), std::string::npos)
                << shown;
        }
    }
}

}  // namespace
}  // namespace sonconv

namespace sonconv {
namespace {

// Repeated warnings are counted, not kept: inputs of millions of faults convert and list in
// the 8 MiB that sonconv(1) promises, the first warnings of a kind in full and then the count.
struct MemoryCase {
    const char* name;
    Bytes (*input)();
    std::vector<std::string> args;  // "@in" and "@out" stand for the files
    bool fromPipe;                  // the input comes through standard input
    const char* expected;           // in standard output or standard error
};

void PrintTo(const MemoryCase& c, std::ostream* out) {
    *out << c.name;
}

// 10 MB of empty blocks of an unknown type after one sound block.
Bytes unknownBlocks() {
    Bytes file = tools::makeVoc({tools::soundDataBlock(166, Bytes(100, 0x80))});
    file.pop_back();  // the Terminator
    const Bytes block{20, 0, 0, 0};
    for (std::size_t i = 0; i < 10 * 1024 * 1024 / block.size(); ++i) {
        file.insert(file.end(), block.begin(), block.end());
    }
    file.push_back(0);
    return file;
}

// 200,000 cue chunks before the data.
Bytes cueChunks() {
    tools::WaveFileLayout layout;
    layout.bitsPerSample = 8;
    Bytes cue(28, 0);
    cue[0] = 1;
    layout.chunksBeforeData.assign(200000, tools::ExtraChunk{{'c', 'u', 'e', ' '}, cue});
    return tools::makeWave(layout, Bytes(100, 0x80));
}

// A loop body of 3 MiB, played three times from a pipe: the body goes to a temporary file.
Bytes longLoopBody() {
    return tools::makeVoc({tools::repeatStartBlock(2),
                           tools::soundDataBlock(166, Bytes(3 * 1024 * 1024, 0x80)),
                           tools::repeatEndBlock()});
}

Bytes markerLoop() {
    return loopWithMarkers();
}

Bytes unknownBlockLoop() {
    return loopWithIdleBlocks(25000, tools::rawBlock(0x20, {}));
}

// A loop body of 1 MiB, played four times from a pipe at a high rate.
Bytes loopBody() {
    return tools::makeVoc({tools::repeatStartBlock(3),
                           tools::soundDataBlock(166, Bytes(1024 * 1024 - 10, 0x80)),
                           tools::repeatEndBlock()});
}

const MemoryCase kMemoryCases[] = {
    {"UnknownBlocksConverted",
     unknownBlocks,
     {"-y", "@in", "@out.wav"},
     false,
     "sonconv: @in: 2621430 more warnings of the kind unknownBlockType\n"},
    {"UnknownBlocksListed",
     unknownBlocks,
     {"--info", "@in"},
     false,
     "  2621430 more warnings of the kind unknownBlockType\n"},
    {"UnknownBlocksListedAsJson",
     unknownBlocks,
     {"--info", "--json", "@in"},
     false,
     "{\"kind\":\"unknownBlockType\",\"count\":2621430}]"},
    {"CueChunksListedAsJson", cueChunks, {"--info", "--json", "@in"}, false, "\"count\":199989"},
    {"LoopOverMarkersFromAPipe", markerLoop, {"-y", "-", "@out.wav"}, true, "more than 4096"},
    {"LoopOverUnknownBlocksFromAPipe",
     unknownBlockLoop,
     {"-y", "-", "@out.wav"},
     true,
     "more warnings of the kind unknownBlockType"},
    {"LoopBodyFromAPipe",
     loopBody,
     {"-y", "-q", "-c", "2", "-b", "16", "-r", "1000000", "-t", "voc", "-", "@out.voc"},
     true,
     ""},
    {"LongLoopBodyFromAPipe",
     longLoopBody,
     {"-y", "-q", "--loops=play", "-", "@out.wav"},
     true,
     ""},
};

class MemoryBound : public ::testing::TestWithParam<MemoryCase> {};

TEST_P(MemoryBound, PeakResidentMemoryUnderEightMebibytes) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizers' shadow memory is not the program's";
#else
    const MemoryCase& c = GetParam();
    TempDir dir;
    const std::string in = dir / "in";
    testing::writeFile(in, c.input());
    std::vector<std::string> args;
    for (const std::string& arg : c.args) {
        args.push_back(arg == "@in" ? in : arg.starts_with("@out") ? dir / arg.substr(1) : arg);
    }
    // The peak is measured by time(1), whose own child starts small: a child forked from this
    // test would count the test's pages as its own.
    if (access("/usr/bin/time", X_OK) != 0) {
        GTEST_SKIP() << "/usr/bin/time is not installed";
    }
    std::string command = c.fromPipe ? "cat " + in + " | " : std::string();
    command += "/usr/bin/time -f %M -o " + dir / "peak" + " " + kProgram;
    for (const std::string& arg : args) {
        command += " '" + arg + "'";
    }
    command += std::string(c.fromPipe ? "" : " </dev/null") + " >" + dir / "stdout" + " 2>" +
               dir / "stderr";
    const int status = testing::shell(command);
    const std::string printed =
        testing::readText(dir / "stdout") + testing::readText(dir / "stderr");
    EXPECT_EQ(status, 0) << printed.substr(0, 2000);
    EXPECT_LT(std::stol(testing::readText(dir / "peak")), 8 * 1024) << "KiB";
    std::string expected = c.expected;
    if (const auto at = expected.find("@in"); at != std::string::npos) {
        expected.replace(at, 3, in);
    }
    EXPECT_NE(printed.find(expected), std::string::npos)
        << printed.substr(printed.size() - std::min<std::size_t>(printed.size(), 2000));
    // The warnings of a kind shown in full are few (a text listing has a line per block).
    if (c.args[0] != "--info") {
        EXPECT_LT(std::count(printed.begin(), printed.end(), '\n'), 40) << printed.substr(0, 2000);
    }
#endif
}

INSTANTIATE_TEST_SUITE_P(Warnings, MemoryBound, ::testing::ValuesIn(kMemoryCases),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

}  // namespace
}  // namespace sonconv
