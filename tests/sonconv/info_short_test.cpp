// --info --short: one line per FILE, as text or as a short JSON document with the full
// listing's field names; the first sound's coding for a VOC file of several sounds; the count
// of warnings; a file of 262,145 blocks in one line.

#include <gtest/gtest.h>

#include "tests/support/sonconv_runs.h"
#include "tools/fixtures.h"

namespace sonconv {
namespace {

using testing::Bytes;
using testing::TempDir;

// Splits the output at line feeds, which are dropped; an empty line between two of them is kept as
// an empty string. Bytes after the last line feed are not returned but fail the calling test, so a
// missing final line feed cannot pass unnoticed.
std::vector<std::string> linesOf(const Bytes& out) {
    std::vector<std::string> lines;
    std::string line;
    for (const std::uint8_t byte : out) {
        if (byte == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line.push_back(static_cast<char>(byte));
        }
    }
    EXPECT_TRUE(line.empty()) << "the last line has no line feed";
    return lines;
}

// The name becomes part of the test's name, so it must be unique and made of letters and digits.
struct Case {
    const char* name;
    Bytes file;
    bool json;
    const char* line;  // "@" stands for the file's path
};

// A frame is 2 channels of 2 bytes, so a second at 8000 Hz takes 32000 bytes, which is what the
// Wave case passes.
tools::WaveFileLayout stereo16() {
    tools::WaveFileLayout layout;
    layout.channels = 2;
    layout.rate = 8000;
    layout.bitsPerSample = 16;
    return layout;
}

// Each sound lasts one second: 11025 one-byte samples at 11025 Hz, then 22050 frames of 4 bytes at
// 22050 Hz. The expected duration of 2 seconds thus needs both, while the rate, channels and bits
// are those of the first.
Bytes twoSounds() {
    return tools::makeVoc({tools::newSoundDataBlock(11025, 8, 1, 0, Bytes(11025, 128)),
                           tools::newSoundDataBlock(22050, 16, 2, 4, Bytes(22050 * 4, 0))});
}

// With no terminator at the end, the 4000 bytes cut off are samples alone, half of the block's
// 8000. The length field still claims them, and the expected duration of one second follows that
// claim.
Bytes cutBlock() {
    tools::VocFileLayout layout;
    layout.terminator = false;
    Bytes file =
        tools::makeVoc({tools::newSoundDataBlock(8000, 8, 1, 0, Bytes(8000, 128))}, layout);
    file.resize(file.size() - 4000);
    return file;
}

const Case kCases[] = {
    {"Wave", tools::makeWave(stereo16(), Bytes(32000, 0)), false,
     "@: kind=wav coding=pcm rate=8000 channels=2 bits=16 duration=1.000000 warningCount=0"},
    {"FirstSoundOfSeveral", twoSounds(), false,
     "@: kind=voc coding=pcm8 rate=11025 channels=1 bits=8 duration=2.000000 warningCount=0"},
    {"WarningsCounted", cutBlock(), false,
     "@: kind=voc coding=pcm8 rate=8000 channels=1 bits=8 duration=1.000000 warningCount=2"},
    {"NoSound", tools::makeVoc({tools::markerBlock(3)}), false,
     "@: kind=voc coding=none rate=0 channels=0 bits=0 duration=0.000000 warningCount=0"},
    {"Json", twoSounds(), true,
     R"({"file":"@","kind":"voc","coding":"pcm8","rate":11025,"channels":1,"bits":8,)"
     R"("duration":2,"warningCount":0})"},
};

class InfoShort : public ::testing::TestWithParam<Case> {};

TEST_P(InfoShort, OneLine) {
    const Case& c = GetParam();
    TempDir dir;
    testing::writeFile(dir / "f", c.file);
    std::vector<std::string> args{"--info", "--short", dir / "f"};
    if (c.json) {
        args.insert(args.begin(), "--json");
    }
    const testing::Outcome outcome = testing::runInProcess(args);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    std::string expected = c.line;
    // The line must hold an "@": without one, find() gives npos and replace() throws
    // std::out_of_range. The path goes in as it stands, in the JSON line too, so it must hold
    // nothing that JSON would escape.
    expected.replace(expected.find('@'), 1, dir / "f");
    EXPECT_EQ(linesOf(outcome.out), std::vector<std::string>{expected});
}

INSTANTIATE_TEST_SUITE_P(Files, InfoShort, ::testing::ValuesIn(kCases),
                         [](const auto& p) { return std::string(p.param.name); });

// The warning count is that of the full listing.
TEST(InfoShortRuns, WarningCountIsTheFullListings) {
    TempDir dir;
    testing::writeFile(dir / "cut.voc", cutBlock());
    const testing::Outcome full = testing::runInProcess({"--info", dir / "cut.voc"});
    const std::string text(full.out.begin(), full.out.end());
    // This 2 and the warningCount=2 of the WarningsCounted case are tied by cutBlock() alone; a
    // change there that alters the count must be made in both places.
    EXPECT_NE(text.find("warnings: 2\n"), std::string::npos) << text;
}

TEST(InfoShortRuns, OneLinePerFileInOrderAndAFailureBetween) {
    TempDir dir;
    testing::writeFile(dir / "a.voc", twoSounds());
    testing::writeFile(dir / "b.txt", Bytes(40, 'x'));
    testing::writeFile(dir / "c.wav", tools::makeWave({}, Bytes(100, 128)));
    const testing::Outcome outcome =
        testing::runInProcess({"--info", "--short", dir / "a.voc", dir / "b.txt", dir / "c.wav"});
    // One file of an unknown kind makes the status 1, but the file after it is still listed.
    EXPECT_EQ(outcome.status, 1);
    const std::vector<std::string> lines = linesOf(outcome.out);
    ASSERT_EQ(lines.size(), 2u);
    // rfind() from position 0 can match at the start only, so this tests for a prefix.
    EXPECT_EQ(lines[0].rfind(dir / "a.voc: kind=voc", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1].rfind(dir / "c.wav: kind=wav", 0), 0u) << lines[1];
    EXPECT_NE(outcome.err.find("b.txt: neither a WAVE file"), std::string::npos) << outcome.err;
}

TEST(InfoShortRuns, AFileOf262145BlocksInOneLine) {
    std::vector<tools::VocBlock> blocks{tools::newSoundDataBlock(8000, 8, 1, 0, Bytes(8, 128))};
    // The sound stays in front and 262,144 copies of the marker follow it.
    blocks.resize(262145, tools::markerBlock(1));
    TempDir dir;
    testing::writeFile(dir / "many.voc", tools::makeVoc(blocks));
    const testing::Outcome brief = testing::runInProcess({"--info", "--short", dir / "many.voc"});
    EXPECT_EQ(brief.status, 0) << brief.err;
    EXPECT_EQ(linesOf(brief.out).size(), 1u);
    const testing::Outcome full = testing::runInProcess({"--info", dir / "many.voc"});
    // The full listing of the same file has more lines than the file has blocks, so the single
    // line above comes from the short form and not from a file with few blocks.
    EXPECT_GT(linesOf(full.out).size(), 262145u);
}

TEST(InfoShortRuns, ShortNeedsInfo) {
    TempDir dir;
    testing::writeFile(dir / "a.voc", twoSounds());
    const testing::Outcome outcome = testing::runInProcess({"--short", dir / "a.voc"});
    // Wrong usage gives status 2, distinct from the 1 for a file that cannot be listed.
    EXPECT_EQ(outcome.status, 2);
    EXPECT_NE(outcome.err.find("--short is a form of --info"), std::string::npos);
}

}  // namespace
}  // namespace sonconv
