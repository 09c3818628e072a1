// Drives and directories on a table of temporary drives: where the source is looked for,
// where the VOC file is created, and which drive and directories are current afterwards.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "tests/sonblok/sonblok_test_support.h"

namespace sonblok_test {
namespace {

using Place = std::pair<char, std::string>;  // drive letter, path below its root

// A run on a platform kept after it, so the current drive and directories can be asked.
struct KeptRun {
    // Stays -1 unless sonblokMain returns, so a run that did not finish cannot pass for status 0.
    int status = -1;
    std::string out;
    std::string current;       // the current directory of the current drive
    std::string driveCurrent;  // the current directory of drive D
};

// Takes over the stream: it is closed here, so the caller must not use or close it again.
std::string contents(std::FILE* file) {
    std::string text;
    // The program wrote through the stream's descriptor and left the position at the end, so
    // reading has to start over from the beginning.
    std::rewind(file);
    // The character is kept as an int, because a char could not tell a 0xFF byte from EOF.
    for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) {
        text += static_cast<char>(c);
    }
    std::fclose(file);
    return text;
}

// Runs sonblokMain in this process on a platform whose input, output and console are temporary
// files, then asks the same platform for its current places. The harness's run() hands back a
// result without the platform, which is why these tests need a runner of their own.
KeptRun runKeeping(const harness::Sandbox& sandbox, const std::vector<std::string>& arguments,
                   const std::string& input = {}) {
    std::FILE* in = std::tmpfile();
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    std::fputs(input.c_str(), in);
    // The platform reads through the descriptor, not the stream. Rewinding writes out the buffered
    // input and moves the shared position back to the start; without it the program would meet the
    // end of the input at once.
    std::rewind(in);
    platform::PlatformConfig config = sandbox.config();
    config.inputFd = fileno(in);
    config.outputFd = fileno(out);
    config.consoleFd = fileno(err);
    KeptRun result;
    {
        // The platform lives in an inner block so that it is gone before the streams whose
        // descriptors it was given are closed and before the output is read back.
        platform::PosixPlatform host(config);
        result.status = sonblok::sonblokMain(host, arguments);
        // Must be read before selectDrive below, which changes the current drive.
        result.current = host.placeText(host.currentPlace());
        // Drives are numbered from A as 1, so 4 is D. This happens after the run and does not
        // affect what the program did.
        host.selectDrive(4);
        result.driveCurrent = host.placeText(host.currentPlace());
    }
    std::fclose(in);
    // The console text is dropped unread; these tests compare places and files, and show the
    // output just to explain a failure.
    std::fclose(err);
    result.out = contents(out);
    return result;
}

struct DriveCase {
    // Becomes the last part of the test's name, so it has to be unique in the table and made of
    // letters, digits and underscores.
    const char* label;
    std::vector<Place> sources;      // BELL.WAV-like sources (the name is the path)
    std::vector<Place> directories;  // made before the run
    std::vector<Place> startIn;      // starting current directories
    // Handed to the program as they stand; the doubled backslashes in the rows are C++ escapes for
    // single ones.
    std::vector<std::string> arguments;
    std::vector<Place> created;  // VOC files expected, new layout unless `old`
    // Must agree with the arguments: true for the rows whose /O stands where it counts as a
    // switch.
    bool old;
    std::string current;       // afterwards: current drive and its directory
    std::string driveCurrent;  // afterwards: drive D's current directory
};

class Drives : public testing::TestWithParam<DriveCase> {};

// Builds the drives from the row, runs the program once, and checks three things: the VOC files
// are where the row says, no others exist on either drive, and the current drive and directories
// are as expected.
TEST_P(Drives, FindSourcesAndCreateTargetsWhereTheNamesSay) {
    const DriveCase& c = GetParam();
    // Two drives, C and D. The rows expect C to be current after the run, even when the source or
    // the target is on D.
    harness::Sandbox sandbox("CD");
    // One set of samples serves for all sources of a row, so a single expected VOC image fits
    // every created file, in a batch too.
    const Bytes data = pcm(1, 8, 1500);
    const Bytes source = wave(1, 8, 22050, data);
    for (const auto& [letter, path] : c.sources) {
        sandbox.writeFile(path, source, letter);
    }
    for (const auto& [letter, path] : c.directories) {
        sandbox.makeDirectory(path, letter);
    }
    // The directory is made first because a row may start in one that holds no source, such as
    // WORK in the first row.
    for (const auto& [letter, path] : c.startIn) {
        sandbox.makeDirectory(path, letter);
        sandbox.startIn(path, letter);
    }
    // No input is given, so a row must not have its target in place beforehand: the overwrite
    // question would meet the end of the input, which counts as N, and nothing would be written.
    const KeptRun result = runKeeping(sandbox, c.arguments);
    EXPECT_EQ(result.status, 0) << result.out;
    // The two layouts state the rate differently. The old one holds a time constant, 256 - 1000000
    // / 22050 = 256 - 45 = 211 in whole numbers; the new one holds 22050 itself along with the
    // bits and channels.
    const Bytes expected =
        c.old
            ? concat({vocHeader(true), soundDataHead(1500, 211), data, kTerminator})
            : concat({vocHeader(false), newSoundDataHead(1500, 22050, 8, 1, 0), data, kTerminator});
    // Counts VOC files by content on both drives, since targets such as "8", "?" and "-8" have no
    // extension to go by. A file created in the wrong place or in addition makes the count differ
    // from the row's.
    std::size_t vocFiles = 0;
    for (const char letter : {'C', 'D'}) {
        for (const auto& [path, bytes] : sandbox.files(letter)) {
            // The size is tested first so that comparing eight bytes cannot run past the end of a
            // short file. Those eight bytes have to be common to both layouts, because rows with
            // the old layout are counted with the new header as well.
            vocFiles += bytes.size() >= 20 &&
                        std::equal(bytes.begin(), bytes.begin() + 8, vocHeader(false).begin());
        }
    }
    EXPECT_EQ(vocFiles, c.created.size());
    for (const auto& [letter, path] : c.created) {
        // An assertion, not an expectation: it leaves the test when the file is missing, before
        // readFile is asked for it.
        ASSERT_TRUE(sandbox.fileExists(path, letter)) << letter << ":" << path;
        EXPECT_EQ(sandbox.readFile(path, letter), expected) << letter << ":" << path;
    }
    // The current drive and its directory must be those the run started with. Drive D may differ:
    // a target directory on D becomes D's current directory and stays so, as in the rows that end
    // with D:\OUT.
    EXPECT_EQ(result.current, c.current);
    EXPECT_EQ(result.driveCurrent, c.driveCurrent);
}

// A backslash path or a drive in the source is left out of the default target: C:\SND\BELL.WAV run
// from C:\WORK gives C:\WORK\BELL.VOC. A forward slash is kept as part of the name, so
// SND/BELL.WAV gives SND/BELL.VOC, and "/8" taken as a target becomes the file "8" in the root. A
// target directory with a drive is entered, and the VOC file gets its default name there. In a
// batch a directory without a drive works as well, while a plain target file name is passed over.
INSTANTIATE_TEST_SUITE_P(
    Names, Drives,
    testing::Values(DriveCase{"sourceDirectoryNotUsedForTarget",
                              {{'C', "SND/BELL.WAV"}},
                              {},
                              {{'C', "WORK"}},
                              {"C:\\SND\\BELL.WAV"},
                              {{'C', "WORK/BELL.VOC"}},
                              false,
                              "C:\\WORK",
                              "D:\\"},
                    DriveCase{"sourceOnOtherDrive",
                              {{'D', "WORK/BELL.WAV"}},
                              {},
                              {{'D', "WORK"}},
                              {"D:BELL.WAV"},
                              {{'D', "WORK/BELL.VOC"}},
                              false,
                              "C:\\",
                              "D:\\WORK"},
                    DriveCase{"slashKeepsDirectoryInTarget",
                              {{'C', "SND/BELL.WAV"}},
                              {},
                              {},
                              {"SND/BELL.WAV"},
                              {{'C', "SND/BELL.VOC"}},
                              false,
                              "C:\\",
                              "D:\\"},
                    DriveCase{"targetDirectoryOnOtherDrive",
                              {{'C', "BELL.WAV"}},
                              {{'D', "OUT"}},
                              {},
                              {"BELL.WAV", "D:\\OUT"},
                              {{'D', "OUT/BELL.VOC"}},
                              false,
                              "C:\\",
                              "D:\\OUT"},
                    DriveCase{"targetDriveOnly",
                              {{'C', "BELL.WAV"}},
                              {},
                              {{'D', "WORK"}},
                              {"BELL.WAV", "d:"},
                              {{'D', "WORK/BELL.VOC"}},
                              false,
                              "C:\\",
                              "D:\\WORK"},
                    DriveCase{"targetNameOnOtherDrive",
                              {{'C', "BELL.WAV"}},
                              {},
                              {{'D', "WORK"}},
                              {"BELL.WAV", "D:X.VOC"},
                              {{'D', "WORK/X.VOC"}},
                              false,
                              "C:\\",
                              "D:\\WORK"},
                    DriveCase{"targetRelativeDirectoryOnDrive",
                              {{'C', "BELL.WAV"}},
                              {{'D', "WORK/OUT"}},
                              {{'D', "WORK"}},
                              {"BELL.WAV", "D:OUT"},
                              {{'D', "WORK/OUT/BELL.VOC"}},
                              false,
                              "C:\\",
                              "D:\\WORK\\OUT"},
                    DriveCase{"typedCaseKept",
                              {{'C', "BELL.WAV"}},
                              {},
                              {},
                              {"bell"},
                              {{'C', "bell.VOC"}},
                              false,
                              "C:\\",
                              "D:\\"},
                    DriveCase{"slashEightTargetInRootOfDrive",
                              {{'C', "WORK/A.WAV"}},
                              {},
                              {{'C', "WORK"}},
                              {"a.wav", "/8", "/O", "x"},
                              {{'C', "8"}},
                              true,
                              "C:\\WORK",
                              "D:\\"},
                    DriveCase{"helpTargetInRootOfDrive",
                              {{'C', "WORK/A.WAV"}},
                              {},
                              {{'C', "WORK"}},
                              {"A", "/?"},
                              {{'C', "?"}},
                              false,
                              "C:\\WORK",
                              "D:\\"},
                    DriveCase{"dashIsATargetName",
                              {{'C', "A.WAV"}},
                              {},
                              {},
                              {"A", "-8"},
                              {{'C', "-8"}},
                              false,
                              "C:\\",
                              "D:\\"},
                    DriveCase{"nameAfterSwitchIgnored",
                              {{'C', "BELL.WAV"}},
                              {},
                              {},
                              {"BELL", "/o", "out.voc"},
                              {{'C', "BELL.VOC"}},
                              true,
                              "C:\\",
                              "D:\\"},
                    DriveCase{"batchInCurrentDirectory",
                              {{'C', "WORK/A.WAV"}, {'C', "WORK/b.wav"}, {'C', "A.WAV"}},
                              {},
                              {{'C', "WORK"}},
                              {"*.WAV"},
                              {{'C', "WORK/A.VOC"}, {'C', "WORK/b.VOC"}},
                              false,
                              "C:\\WORK",
                              "D:\\"},
                    DriveCase{"batchOnOtherDrive",
                              {{'D', "A.WAV"}, {'D', "B.WAV"}},
                              {},
                              {},
                              {"D:*.WAV"},
                              {{'D', "A.VOC"}, {'D', "B.VOC"}},
                              false,
                              "C:\\",
                              "D:\\"},
                    DriveCase{"batchIntoTargetDirectory",
                              {{'C', "A.WAV"}, {'C', "B.WAV"}},
                              {{'D', "OUT"}},
                              {},
                              {"*.WAV", "D:\\OUT"},
                              {{'D', "OUT/A.VOC"}, {'D', "OUT/B.VOC"}},
                              false,
                              "C:\\",
                              "D:\\OUT"},
                    DriveCase{"batchTargetDirectoryWithoutDrive",
                              {{'C', "A.WAV"}, {'C', "B.WAV"}},
                              {{'C', "OUT"}},
                              {},
                              {"*.WAV", "OUT", "/O"},
                              {{'C', "OUT/A.VOC"}, {'C', "OUT/B.VOC"}},
                              true,
                              "C:\\",
                              "D:\\"},
                    DriveCase{"batchTargetFileNameNotUsed",
                              {{'C', "A.WAV"}},
                              {},
                              {},
                              {"*.WAV", "X.VOC"},
                              {{'C', "A.VOC"}},
                              false,
                              "C:\\",
                              "D:\\"},
                    // The pattern's drive holds the target directory too: the matches are still
                    // opened in the directory that was searched.
                    DriveCase{"batchPatternDriveHoldsTargetDirectory",
                              {{'D', "A.WAV"}, {'D', "B.WAV"}},
                              {{'D', "OUT"}},
                              {},
                              {"D:*.WAV", "D:\\OUT"},
                              {{'D', "OUT/A.VOC"}, {'D', "OUT/B.VOC"}},
                              false,
                              "C:\\",
                              "D:\\OUT"},
                    DriveCase{"batchPatternDirectory",
                              {{'C', "SND/A.WAV"}, {'C', "SND/B.WAV"}},
                              {},
                              {},
                              {"SND\\*.WAV"},
                              {{'C', "A.VOC"}, {'C', "B.VOC"}},
                              false,
                              "C:\\",
                              "D:\\"}),
    [](const testing::TestParamInfo<DriveCase>& case_info) { return case_info.param.label; });

// The pattern names a directory that is not the current one, and both directories hold a BELL.WAV.
TEST(BatchDirectories, MatchesAreOpenedWhereTheyWereFound) {
    // A file of the same name in the current directory must not be converted instead.
    harness::Sandbox sandbox;
    // Noise, another length and another rate set the searched file apart from the one in the root,
    // so converting the wrong one cannot give the expected bytes.
    const Bytes searched = pcm(1, 8, 1200, 22050, tools::SignalKind::Noise);
    sandbox.writeFile("SND/BELL.WAV", wave(1, 8, 22050, searched));
    sandbox.writeFile("BELL.WAV", wave(1, 8, 11025, pcm(1, 8, 500)));
    // The lower-case pattern has to match the upper-case name on the disk.
    const harness::RunResult result = run(sandbox, {"C:\\SND\\*.wav"});
    EXPECT_EQ(result.status, 0);
    // The match is reported by its bare name, without the directory that was searched.
    EXPECT_EQ(result.out, kBanner + "BELL.WAV -> BELL.VOC done.\n");
    // The source is opened in SND but the VOC file is created in the current directory, the root
    // of C, under the name of the match.
    EXPECT_EQ(
        sandbox.readFile("BELL.VOC"),
        concat({vocHeader(false), newSoundDataHead(1200, 22050, 8, 1, 0), searched, kTerminator}));
}

// Covers the contents of the second file in a batch whose pattern and target directory share a
// drive; the table's row for this gives both sources the same samples and could not tell them
// apart.
TEST(BatchDirectories, SearchedDirectoryStaysWhenTargetDirectoryIsOnTheSameDrive) {
    // After the first match, drive D's current directory is the target directory; the
    // second match is still opened in D's root, where it was found.
    harness::Sandbox sandbox("CD");
    // 700 and 900 samples of different kinds, so B.VOC cannot pass when it was made from A.WAV.
    const Bytes first = pcm(1, 8, 700);
    const Bytes second = pcm(1, 8, 900, 22050, tools::SignalKind::Noise);
    sandbox.writeFile("A.WAV", wave(1, 8, 22050, first), 'D');
    sandbox.writeFile("B.WAV", wave(1, 8, 22050, second), 'D');
    sandbox.makeDirectory("OUT", 'D');
    const harness::RunResult result = run(sandbox, {"D:*.WAV", "D:\\OUT"});
    EXPECT_EQ(result.status, 0);
    // A second match looked for in D:\OUT would not be found there, and its line would be missing
    // here.
    EXPECT_EQ(result.out, kBanner + "A.WAV -> A.VOC done.\nB.WAV -> B.VOC done.\n");
    // The second file is the one to look at: it is converted after D's current directory has
    // changed.
    EXPECT_EQ(
        sandbox.readFile("OUT/B.VOC", 'D'),
        concat({vocHeader(false), newSoundDataHead(900, 22050, 8, 1, 0), second, kTerminator}));
}

}  // namespace
}  // namespace sonblok_test
