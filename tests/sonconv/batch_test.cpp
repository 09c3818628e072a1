// Several inputs in one run (-d, -R, -j): the outputs byte for byte those of one run per file,
// the tree kept under DIR, files skipped or failed by their names and contents, outputs that
// two inputs would share refused before anything is written, existing outputs per file, the
// summary line and the status, and the usage errors.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "tests/support/sonconv_runs.h"
#include "tools/fixtures.h"

namespace sonconv {
namespace {

using testing::Bytes;
using testing::TempDir;
namespace fs = std::filesystem;

// A VOC file of two sound blocks with the same samples and a marker between them. `bytes` is the
// payload of one block, so 3000 gives 6000 bytes of sound, and an odd size such as 999 stays odd
// in each block.
Bytes vocOf(std::uint32_t rate, std::uint8_t bits, std::uint8_t channels, std::uint16_t codec,
            std::size_t bytes) {
    Bytes samples(bytes);
    for (std::size_t i = 0; i < bytes; ++i) {
        // The i / 3 term shifts the pattern from one run of 256 bytes to the next: byte 0 is 0 and
        // byte 256 is 85. With i * 7 alone the two would be equal.
        samples[i] = static_cast<std::uint8_t>((i * 7 + i / 3) & 0xFF);
    }
    return tools::makeVoc({tools::newSoundDataBlock(rate, bits, channels, codec, samples),
                           tools::markerBlock(2),
                           tools::newSoundDataBlock(rate, bits, channels, codec, samples)});
}

// A WAVE file at the layout's default rate. `bytes` counts bytes, not frames: 8000 of them in
// 16-bit stereo are 2000 frames.
Bytes waveOf(std::uint16_t channels, std::uint16_t bits, std::size_t bytes) {
    tools::WaveFileLayout layout;
    layout.channels = channels;
    layout.bitsPerSample = bits;
    Bytes samples(bytes);
    for (std::size_t i = 0; i < bytes; ++i) {
        samples[i] = static_cast<std::uint8_t>((i * 13) & 0xFF);
    }
    return tools::makeWave(layout, samples);
}

// A folder of VOC and WAVE files of several codings.
void makeFolder(const TempDir& dir) {
    fs::create_directories(dir / "snd/sub");
    testing::writeFile(dir / "snd/a.voc", vocOf(11025, 8, 1, 0, 3000));
    // The upper-case extension has to be taken for a VOC file too; the output expected is b.wav.
    testing::writeFile(dir / "snd/b.VOC", vocOf(22050, 16, 2, 4, 4000));
    testing::writeFile(dir / "snd/c.voc", vocOf(8000, 8, 1, 6, 2001));
    testing::writeFile(dir / "snd/d.voc", vocOf(8000, 4, 2, 0x0200, 999));
    testing::writeFile(dir / "snd/sub/e.wav", waveOf(2, 16, 8000));
    testing::writeFile(dir / "snd/sub/f.wave", waveOf(1, 8, 777));
    // Skipped for its name, while broken.voc, with the same 50 bytes, is tried for its name and
    // fails for its contents.
    testing::writeFile(dir / "snd/readme.txt", Bytes(50, 'x'));
    testing::writeFile(dir / "snd/broken.voc", Bytes(50, 'x'));
}

// Output i comes from input i of kInputs, so both lists have to change together with makeFolder.
// readme.txt and broken.voc have no entry because they give no output.
const char* const kOutputs[] = {"a.wav", "b.wav", "c.wav", "d.wav", "sub/e.voc", "sub/f.voc"};
const char* const kInputs[] = {"a.voc", "b.VOC", "c.voc", "d.voc", "sub/e.wav", "sub/f.wave"};

class Jobs : public ::testing::TestWithParam<const char*> {};

// Converts the folder in one run, then each good file in a run of its own, and compares the bytes.
// The folder's 8 files must come out as 6 converted, 1 skipped and 1 failed, whatever the number
// of jobs.
TEST_P(Jobs, OutputsAreThoseOfSingleRunsAndTheTreeIsKept) {
    TempDir dir;
    makeFolder(dir);
    const testing::Outcome batch =
        testing::runInProcess({"-R", "-j", GetParam(), "-d", dir / "out", dir / "snd"});
    EXPECT_EQ(batch.status, 1) << batch.err;  // broken.voc
    EXPECT_NE(batch.err.find("snd/broken.voc: neither a RIFF WAVE file nor a VOC file"),
              std::string::npos)
        << batch.err;
    EXPECT_NE(batch.err.find("sonconv: 6 converted, 1 skipped, 1 failed\n"), std::string::npos)
        << batch.err;
    // Counting the files of the whole output tree catches what the loop below can't: a leftover
    // temporary file, or an output for readme.txt or broken.voc.
    std::size_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(dir / "out")) {
        files += entry.is_regular_file() ? 1 : 0;
    }
    EXPECT_EQ(files, std::size(kOutputs));
    for (std::size_t i = 0; i < std::size(kOutputs); ++i) {
        // This name has no extension, so the run gets its type through -t, taken from the
        // extension expected of the batch's output.
        const std::string single = dir / ("single-" + std::to_string(i));
        const std::string type = std::string(kOutputs[i]).ends_with(".wav") ? "wav" : "voc";
        ASSERT_EQ(testing::runInProcess({"-t", type, dir / "snd/" + kInputs[i], single}).status, 0);
        const Bytes expected = testing::readFile(single);
        // Without this check two empty results would compare equal.
        EXPECT_FALSE(expected.empty());
        // The folder's own name stays in the path: snd/sub/e.wav goes to out/snd/sub/e.voc.
        EXPECT_EQ(testing::readFile(dir / "out/snd/" + kOutputs[i]), expected) << kOutputs[i];
    }
}

// One job, fewer jobs than the folder has files, and more jobs than files.
INSTANTIATE_TEST_SUITE_P(Parallel, Jobs, ::testing::Values("1", "3", "16"));

TEST(Batch, FilesNamedOnTheCommandLineGoIntoDirWithoutTheirPath) {
    TempDir dir;
    makeFolder(dir);
    const testing::Outcome outcome =
        testing::runInProcess({"-q", "-d", dir / "out", dir / "snd/a.voc", dir / "snd/sub/e.wav"});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.err, "");  // -q: no summary
    EXPECT_TRUE(fs::exists(dir / "out/a.wav"));
    EXPECT_TRUE(fs::exists(dir / "out/e.voc"));
}

// Without -t, a.voc becomes a.wav, as in the test above. With it the output takes the extension of
// the type asked for, even when that is the input's own.
TEST(Batch, TheTypeNamesTheOutputs) {
    TempDir dir;
    makeFolder(dir);
    const testing::Outcome outcome =
        testing::runInProcess({"-t", "voc", "-d", dir / "out", dir / "snd/a.voc"});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_TRUE(fs::exists(dir / "out/a.voc"));
}

TEST(Batch, LinksToDirectoriesAreNotFollowed) {
    TempDir dir;
    makeFolder(dir);
    fs::create_directory_symlink(dir / "snd/sub", dir / "snd/again");
    const testing::Outcome outcome = testing::runInProcess({"-R", "-d", dir / "out", dir / "snd"});
    EXPECT_FALSE(fs::exists(dir / "out/snd/again"));
    // The link counts as one skipped entry beside readme.txt, and the files behind it are not
    // counted a second time.
    EXPECT_NE(outcome.err.find("6 converted, 2 skipped, 1 failed"), std::string::npos)
        << outcome.err;
}

// Both files named a.voc would become out/a.wav. b.VOC has no such clash and comes first, so a run
// that noticed the clash only on reaching it would already have made out/b.wav.
TEST(Batch, SharedOutputsAreRefusedBeforeAnythingIsWritten) {
    TempDir dir;
    makeFolder(dir);
    fs::create_directory(dir / "other");
    fs::copy_file(dir / "snd/a.voc", dir / "other/a.voc");
    const testing::Outcome outcome = testing::runInProcess(
        {"-d", dir / "out", dir / "snd/b.VOC", dir / "snd/a.voc", dir / "other/a.voc"});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_NE(outcome.err.find("out/a.wav: the output of both"), std::string::npos) << outcome.err;
    EXPECT_FALSE(fs::exists(dir / "out"));
}

// A regular file stands where a parent directory is needed, so making file/out fails with ENOTDIR,
// and the message has to carry the system's text for that error.
TEST(Batch, AnOutputDirectoryThatCannotBeMadeIsNamedBeforeAnythingIsWritten) {
    TempDir dir;
    makeFolder(dir);
    testing::writeFile(dir / "file", Bytes(3, 'x'));
    const testing::Outcome outcome =
        testing::runInProcess({"-R", "-d", dir / "file/out", dir / "snd"});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_NE(outcome.err.find("file/out: " + std::string(std::strerror(ENOTDIR))),
              std::string::npos)
        << outcome.err;
    EXPECT_EQ(testing::readFile(dir / "file"), Bytes(3, 'x'));
}

struct Existing {
    const char* name;
    std::vector<std::string> options;
    bool replaced;
};

class ExistingOutputs : public ::testing::TestWithParam<Existing> {};

// Only out/a.wav exists beforehand, so c.wav has to be written in each case. A file left alone
// counts as skipped and keeps the status at 0, unlike a failed one.
TEST_P(ExistingOutputs, PerFile) {
    TempDir dir;
    makeFolder(dir);
    fs::create_directory(dir / "out");
    // Three bytes are too few for a WAVE header, so a converted file can't be mistaken for the old
    // one.
    testing::writeFile(dir / "out/a.wav", Bytes{1, 2, 3});
    std::vector<std::string> args = GetParam().options;
    args.insert(args.end(), {"-d", dir / "out", dir / "snd/a.voc", dir / "snd/c.voc"});
    const testing::Outcome outcome = testing::runInProcess(args);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_TRUE(fs::exists(dir / "out/c.wav"));
    EXPECT_EQ(testing::readFile(dir / "out/a.wav") != Bytes({1, 2, 3}), GetParam().replaced);
    EXPECT_NE(
        outcome.err.find(GetParam().replaced ? "2 converted, 0 skipped" : "1 converted, 1 skipped"),
        std::string::npos)
        << outcome.err;
}

INSTANTIATE_TEST_SUITE_P(Answers, ExistingOutputs,
                         ::testing::Values(Existing{"Yes", {"-y"}, true},
                                           Existing{"NoClobber", {"-n"}, false},
                                           Existing{"NoTerminal", {}, false}),
                         [](const auto& p) { return std::string(p.param.name); });

struct Usage {
    const char* name;
    std::vector<std::string> args;
    const char* message;
};

class BatchUsage : public ::testing::TestWithParam<Usage> {};

// Wrong usage gives status 2, which sets it apart from the 1 of a run in which a file failed.
TEST_P(BatchUsage, Status2) {
    const testing::Outcome outcome = testing::runInProcess(GetParam().args);
    EXPECT_EQ(outcome.status, 2);
    EXPECT_NE(outcome.err.find(GetParam().message), std::string::npos) << outcome.err;
}

// Two operands can be an input and its output, but a third makes the meaning unclear without -d.
INSTANTIATE_TEST_SUITE_P(
    Errors, BatchUsage,
    ::testing::Values(Usage{"ThreeOperands", {"a.voc", "b.voc", "c.voc"}, "give -d DIR"},
                      Usage{"RecursiveWithoutDir", {"-R", "snd"}, "-R needs -d DIR"},
                      Usage{"StandardInput", {"-d", "out", "a.voc", "-"}, "- (standard input)"},
                      Usage{"NoJobs", {"-j", "0", "-d", "out", "a.voc"}, "for -j"}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace sonconv
