// Whole runs of the converter: start-up and usage, single-file and search mode, the overwrite
// question, the header test, every failure with its message, files and exit status.

#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/ascii.h"
#include "sonriff/messages.h"
#include "tests/sonriff/sonriff_runs.h"

namespace sonriff_test {
namespace {

using storage::Fault;
using storage::FaultKind;
using storage::Operation;

// The text ends in two line ends, so an empty line follows the usage line. With no arguments that
// is all that follows the banner; the four option lines are added only when help is asked for.
const std::string kUsageLine =
    "Usage: SONRIFF <sourcefile> [targetfile] [/C] [/R] [/L] [/S] [/?]\n\n";
// Kept apart from the first usage line because the two are expected at different times: "/?" and
// "--help" print both, a bare start prints only the first. Joined to it, this text follows the
// empty line directly.
const std::string kUsageRest =
    "where  /C[1|2]        : Channel, mono or stereo.\n"
    "       /R[11|22|44]   : Sampling Rate, default 11k.\n"
    "       /S[ON|OFF]     : Expand Silence, default off.\n"
    "       /L[ON|OFF]     : Expand repeat loop, default off.\n";

// One Sound Data block with time constant 166, which means 1000000 / (256 - 166) = 11111 Hz. The
// converter treats that as its default 11k rate, so in a mono run the samples reach the WAVE data
// unchanged and tests can compare them byte for byte. Time constant 131 means 8000 Hz and is used
// where resampling is wanted.
Bytes simpleVoc(const Bytes& samples = {1, 2, 3, 4}) {
    return tools::makeVoc({tools::soundDataBlock(166, samples)});
}

// The line printed when a conversion starts. It has one line end; a run that completes prints
// another after it, which the callers add themselves, so that failure texts can be put in between.
std::string converted(const std::string& source) {
    return "Converting  " + source + "\n";
}

// Builds options that make one file operation of the run go wrong. The count starts at 1 and runs
// over all operations of that kind in the run: Open 1 is the source and Open 2 the target. A
// change in how often the converter reads, writes or seeks therefore moves the fault to another
// step, and the numbers in the tests must follow.
harness::RunOptions withFault(Operation operation, std::uint64_t nth,
                              FaultKind kind = FaultKind::Fail) {
    harness::RunOptions options;
    options.faults.faults.push_back(Fault{operation, nth, kind, 0});
    return options;
}

TEST(StartUpTest, NoArgumentsPrintsTheFirstUsageLine) {
    harness::Sandbox sandbox;
    const harness::RunResult run = runSonriff(sandbox, {});
    EXPECT_EQ(run.out, kBanner + kUsageLine);
    EXPECT_EQ(run.status, 1);
}

TEST(StartUpTest, QuestionMarkPrintsAllFiveUsageLines) {
    harness::Sandbox sandbox;
    const harness::RunResult run = runSonriff(sandbox, {"in", "/?"});
    EXPECT_EQ(run.out, kBanner + kUsageLine + kUsageRest);
    EXPECT_EQ(run.status, 1);
}

// The switches are taken from left to right and the first bad one ends the run: the "/?" after
// "/X" prints no usage. The source exists, so the absent target shows that the run stopped before
// converting and not for want of input.
TEST(StartUpTest, InvalidSwitchEndsWithStatusZeroBeforeAnyFile) {
    harness::Sandbox sandbox;
    sandbox.writeFile("in.voc", simpleVoc());
    const harness::RunResult run = runSonriff(sandbox, {"in", "out", "/X", "/?"});
    EXPECT_EQ(run.out, kBanner + "invalid switch\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_FALSE(sandbox.fileExists("OUT.WAV"));
}

// "--help" and "--version" alone and in lower case; every other spelling is a name as before.
struct StartUpCase {
    // Becomes the last part of the test's name, so it must be unique within its table and hold
    // nothing but letters, digits and underscores, as GoogleTest demands of parameter names.
    std::string name;
    std::vector<std::string> arguments;
    std::string out;
    int status;
};

class LongOptionTest : public testing::TestWithParam<StartUpCase> {};

// Standard error must stay empty as well, so the text asked for cannot have gone to the wrong
// stream.
TEST_P(LongOptionTest, PrintsAndEndsAsItMust) {
    const StartUpCase& c = GetParam();
    harness::Sandbox sandbox;
    const harness::RunResult run = runSonriff(sandbox, c.arguments);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.err, "");
}

// The space before the line end belongs to the message.
const std::string kNotFound = "SONRIFF: error 1002 : File not found \n";

// A lone name starts a search, which ends with 16 when nothing matches; that is how "--HELP", "-h"
// and "-q" show that they were taken as names. With a second argument the run is in single-file
// mode instead: "--help" is upper-cased, gets the extension VOC and fails to open, with error 1000
// and status 0. Help asked for by "--help" ends with 0, where "/?" ends with 1.
INSTANTIATE_TEST_SUITE_P(
    Table, LongOptionTest,
    testing::Values(StartUpCase{"Help", {"--help"}, kBanner + kUsageLine + kUsageRest, 0},
                    StartUpCase{"Version",
                                {"--version"},
                                "Quavrine VOC to WAVE file converter.   Version 2.02\n",
                                0},
                    StartUpCase{"HelpInUpperCaseIsAName", {"--HELP"}, kBanner + kNotFound, 16},
                    StartUpCase{"ShortHIsAName", {"-h"}, kBanner + kNotFound, 16},
                    StartUpCase{"ShortQIsAName", {"-q"}, kBanner + kNotFound, 16},
                    StartUpCase{"HelpWithAnotherArgumentIsAName",
                                {"--help", "x"},
                                kBanner + "SONRIFF: error 1000 : Fail to open --HELP.VOC\n",
                                0}),
    [](const testing::TestParamInfo<StartUpCase>& case_info) { return case_info.param.name; });

// A switch that holds another "/" was meant as a host path: the line after "invalid switch"
// says how to write it. Nothing is converted either way.
class PathLikeSwitchTest : public testing::TestWithParam<StartUpCase> {};

// Both possible results are looked for: OUT.WAV if the bad argument had been dropped and the rest
// converted, IN.WAV if "in" had been left as the only name and searched for.
TEST_P(PathLikeSwitchTest, IsAnInvalidSwitch) {
    const StartUpCase& c = GetParam();
    harness::Sandbox sandbox;
    sandbox.writeFile("in.voc", simpleVoc());
    const harness::RunResult run = runSonriff(sandbox, c.arguments);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.status, c.status);
    EXPECT_FALSE(sandbox.fileExists("OUT.WAV"));
    EXPECT_FALSE(sandbox.fileExists("IN.WAV"));
}

// Printed after the "invalid switch" line, not in place of it.
const std::string kPathHint =
    "A name that begins with \"/\" is taken as a switch: write it as C:/...\n";

// The hint depends on a second "/" in the argument. "/tmp/in.voc" and "/x/out" have one, "/X" has
// none, and the backslash in "/x\out" does not count as one. The status is 0 in each case.
INSTANTIATE_TEST_SUITE_P(
    Table, PathLikeSwitchTest,
    testing::Values(
        StartUpCase{"HostPathAsSource",
                    {"/tmp/in.voc", "out"},
                    kBanner + "invalid switch\n" + kPathHint,
                    0},
        StartUpCase{
            "HostPathAsTarget", {"in", "/x/out"}, kBanner + "invalid switch\n" + kPathHint, 0},
        StartUpCase{"PlainInvalidSwitch", {"in", "out", "/X"}, kBanner + "invalid switch\n", 0},
        StartUpCase{"BackslashIsNoHint", {"in", "/x\\out"}, kBanner + "invalid switch\n", 0}),
    [](const testing::TestParamInfo<StartUpCase>& case_info) { return case_info.param.name; });

// The first two names are source and target; the third is reported, upper-cased, and the
// conversion goes on. A completed single-file run ends with 128, whereas a completed search ends
// with 18.
TEST(SingleFileTest, ExtraParameterIsIgnored) {
    harness::Sandbox sandbox;
    sandbox.writeFile("a.voc", simpleVoc());
    const harness::RunResult run = runSonriff(sandbox, {"a", "b", "c"});
    EXPECT_EQ(run.out, kBanner + "extra parameter C is ignored\n" + converted("A.VOC") + "\n");
    EXPECT_EQ(run.status, 128);
    EXPECT_EQ(readWave(sandbox.readFile("B.WAV")).data, (Bytes{1, 2, 3, 4}));
}

// The same arguments are run twice. At first only BELL.SND exists, and the error names BELL.VOC,
// so the given extension was replaced before opening.
TEST(SingleFileTest, ExplicitTargetExtensionIsReplaced) {
    harness::Sandbox sandbox;
    sandbox.writeFile("bell.snd", simpleVoc());
    const harness::RunResult run = runSonriff(sandbox, {"bell.snd", "out.dat"});
    EXPECT_EQ(run.status, 0);  // BELL.SND became BELL.VOC, which does not exist
    EXPECT_EQ(run.out, kBanner + "SONRIFF: error 1000 : Fail to open BELL.VOC\n");
    // Now the replaced name exists, stored in lower case, and is found. The target's extension is
    // replaced too: OUT.DAT becomes OUT.WAV.
    sandbox.writeFile("bell.voc", simpleVoc());
    EXPECT_EQ(runSonriff(sandbox, {"bell.snd", "out.dat"}).status, 128);
    EXPECT_TRUE(sandbox.fileExists("OUT.WAV"));
}

// A "." in a directory name is no extension: A.DIR\BELL names A.DIR\BELL.VOC, not A.VOC.
TEST(SingleFileTest, DotInDirectoryNameIsNoExtension) {
    // Both candidates exist with different samples, so a cut at the wrong "." would convert A.VOC
    // and show up as 7, 8 instead of merely failing. The target ".\out" puts the same question to
    // the other name: its "." stands before the separator and must not be taken for the start of
    // an extension.
    harness::Sandbox sandbox;
    sandbox.writeFile("a.dir/bell.voc", simpleVoc({5, 6}));
    sandbox.writeFile("a.voc", simpleVoc({7, 8}));
    const harness::RunResult run = runSonriff(sandbox, {"a.dir\\bell", ".\\out"});
    EXPECT_EQ(run.out, kBanner + converted("A.DIR\\BELL.VOC") + "\n");
    EXPECT_EQ(run.status, 128);
    EXPECT_EQ(readWave(sandbox.readFile("OUT.WAV")).data, (Bytes{5, 6}));
}

// Alone, "b*" would start a search and match bell.voc. With a target it is a literal name, and the
// error shows it with the extension added.
TEST(SingleFileTest, WildcardHasNoMeaningWithATarget) {
    harness::Sandbox sandbox;
    sandbox.writeFile("bell.voc", simpleVoc());
    const harness::RunResult run = runSonriff(sandbox, {"b*", "out"});
    EXPECT_EQ(run.out, kBanner + "SONRIFF: error 1000 : Fail to open B*.VOC\n");
    EXPECT_EQ(run.status, 0);
}

struct HeaderCase {
    std::string name;
    Bytes file;
    bool accepted;
};

// Builds a file whose version and check fields are set freely, so the two can be made to agree or
// disagree. The block behind the header is good in each case, which leaves the header as the sole
// reason for a refusal.
Bytes withHeader(std::uint16_t version, std::uint16_t check, bool damagedSignature) {
    tools::VocFileLayout layout;
    layout.version = version;
    layout.versionCheck = check;
    Bytes file = tools::makeVoc({tools::soundDataBlock(166, {1, 2})}, layout);
    if (damagedSignature) {
        // Spoils the first letter of the signature and the low byte of the header size. The file
        // must still be accepted and its samples found, so neither field may decide where the
        // blocks start.
        file[0] = 'X';
        file[20] = 99;  // headerSize is not used either
    }
    return file;
}

class HeaderTestTest : public testing::TestWithParam<HeaderCase> {};

// An accepted file must also give its two samples, not just a good status. A refused one must be
// refused before the target is created and before the "Converting" line.
TEST_P(HeaderTestTest, AcceptsByTheVersionSumAlone) {
    harness::Sandbox sandbox;
    sandbox.writeFile("in.voc", GetParam().file);
    const harness::RunResult run = runSonriff(sandbox, {"in", "out"});
    if (GetParam().accepted) {
        EXPECT_EQ(run.status, 128);
        EXPECT_EQ(readWave(sandbox.readFile("OUT.WAV")).data, (Bytes{1, 2}));
    } else {
        EXPECT_EQ(run.out, kBanner + "SONRIFF: error 3000 : IN.VOC : Not a VOC file\n");
        EXPECT_EQ(run.status, 0);
        EXPECT_FALSE(sandbox.fileExists("OUT.WAV"));
    }
}

// The rule is version + check = 0x1233: 0x0114 + 0x111F, 0x010A + 0x1129 and 0x0000 + 0x1233 all
// give it, while 0x0114 + 0x1120 gives 0x1234 and is refused. A VOC header has 26 bytes, so the
// file of 25 is one byte short; like the empty file it gets the ordinary "Not a VOC file" message
// and not the one for a corrupt source.
INSTANTIATE_TEST_SUITE_P(
    Table, HeaderTestTest,
    testing::Values(HeaderCase{"New", withHeader(0x0114, 0x111F, false), true},
                    HeaderCase{"Old", withHeader(0x010A, 0x1129, false), true},
                    HeaderCase{"AnyPairWithTheSum", withHeader(0x0000, 0x1233, false), true},
                    HeaderCase{"DamagedSignature", withHeader(0x0114, 0x111F, true), true},
                    HeaderCase{"CheckOneOff", withHeader(0x0114, 0x1120, false), false},
                    HeaderCase{"Empty", Bytes{}, false},
                    HeaderCase{"ShorterThanHeader", Bytes(25, 0x11), false}),
    [](const testing::TestParamInfo<HeaderCase>& case_info) { return case_info.param.name; });

struct OverwriteCase {
    std::string name;
    // The whole standard input of the run. An empty string means that input ends at once.
    std::string keys;
    bool replaced;
};

class OverwriteTest : public testing::TestWithParam<OverwriteCase> {};

// The old target holds three bytes that no conversion of this source yields, so kept and replaced
// files cannot be confused. A refusal ends with status 0 and without a "Converting" line, because
// the question comes before the conversion.
TEST_P(OverwriteTest, AsksBeforeReplacingTheTarget) {
    harness::Sandbox sandbox;
    sandbox.writeFile("in.voc", simpleVoc());
    sandbox.writeFile("OUT.WAV", Bytes{9, 9, 9});
    harness::RunOptions options;
    options.input = GetParam().keys;
    const harness::RunResult run = runSonriff(sandbox, {"in", "out"}, options);
    const std::string question = "OUT.WAV exists, do you want to overwrite it ? (Y/N)\n";
    if (GetParam().replaced) {
        EXPECT_EQ(run.out, kBanner + question + converted("IN.VOC") + "\n");
        EXPECT_EQ(run.status, 128);
        EXPECT_EQ(readWave(sandbox.readFile("OUT.WAV")).data, (Bytes{1, 2, 3, 4}));
    } else {
        EXPECT_EQ(run.out, kBanner + question);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(sandbox.readFile("OUT.WAV"), (Bytes{9, 9, 9}));
    }
}

// Keys other than y and n, in either case, are passed over without repeating the question. The
// limit counts keys read: after 65,535 others the y is key 65,536 and still counts, after 65,536
// others it is not reached and the answer is N. Zero bytes count like other keys. The strings are
// built with a length because a literal would end at its first zero.
INSTANTIATE_TEST_SUITE_P(
    Table, OverwriteTest,
    testing::Values(OverwriteCase{"UpperY", "Y", true},
                    OverwriteCase{"LowerYAfterOtherKeys", "q1 \ny", true},
                    OverwriteCase{"UpperN", "N", false},
                    OverwriteCase{"LowerNAfterOtherKeys", "xzn", false},
                    OverwriteCase{"EndOfInputIsN", "", false},
                    // Keys from a file: 65,536 without a y or an n are N.
                    OverwriteCase{"YAfter65535OtherKeys", std::string(65535, 'x') + "y", true},
                    OverwriteCase{"NAfter65536OtherKeys", std::string(65536, 'x') + "y", false},
                    OverwriteCase{"NAfter70000Zeros", std::string(70000, '\0') + "y", false}),
    [](const testing::TestParamInfo<OverwriteCase>& case_info) { return case_info.param.name; });

// The target is the source itself, by another name: it is not created (which would cut the
// source to nothing), and no question is asked.
TEST(SameFileTest, TargetThatIsTheSourceIsRefused) {
    // Both kinds of link are tried because they differ in what gives them away: a symbolic link
    // can be resolved to the source's path, but a hard link is an equal name for the same file, so
    // comparing paths would miss it.
    for (const bool symbolic : {true, false}) {
        harness::Sandbox sandbox;
        const Bytes source = simpleVoc();
        sandbox.writeFile("in.voc", source);
        if (symbolic) {
            std::filesystem::create_symlink(sandbox.path("in.voc"), sandbox.path("OUT.WAV"));
        } else {
            std::filesystem::create_hard_link(sandbox.path("in.voc"), sandbox.path("OUT.WAV"));
        }
        harness::RunOptions options;
        // A "y" is ready, so a question asked by mistake would be answered with consent and the
        // source would be lost; the checks of the output and of the source's bytes would both show
        // it.
        options.input = "y";
        const harness::RunResult run = runSonriff(sandbox, {"in", "out"}, options);
        EXPECT_EQ(run.out, kBanner + "SONRIFF: error 1000 : Fail to open OUT.WAV\n");
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(sandbox.readFile("in.voc"), source);
    }
}

// Every row of the failure tables, run whole.
struct FailureCase {
    std::string name;
    // Empty means that no source file is written at all, as the row for a source that cannot be
    // opened needs. An existing file of no bytes cannot be expressed here; the header tests cover
    // it.
    Bytes source;
    std::vector<std::string> arguments;
    harness::RunOptions options;
    std::string messages;  // what follows the banner
    int status;
    // Tells the two kinds of failure apart: after a failed write, seek back or close the target is
    // removed, after a corrupt source it stays as a readable WAVE file.
    bool targetKept;
    std::optional<Bytes> keptData = std::nullopt;  // the kept file's data, when checked
};

const Bytes kPlainSource = simpleVoc();

// Builds the damaged sources first and then the rows. The rows share three endings: a numbered
// message with status 0, the disk-full text with 255 and no target, and the corrupt text with 1. A
// corrupt source leaves the target behind unless the header read itself failed, since the target
// is not created by then.
std::vector<FailureCase> failureCases() {
    const std::string converting = converted("IN.VOC");
    // A first block converted completely, then one whose samples run past the end of the file.
    Bytes cutShort = tools::makeVoc(
        {tools::soundDataBlock(131, {10, 20, 30, 40}), tools::soundDataBlock(166, Bytes(100, 1))});
    // The file ends in 100 samples and the one-byte Terminator. Cutting 60 bytes takes the
    // Terminator and 59 samples and leaves 41. From 8000 Hz to 11025 Hz these become 41 * 1.378 =
    // 56 bytes, after the 5 made from the first block's four samples: 61 in all, an odd count that
    // also needs a pad byte.
    cutShort.resize(cutShort.size() - 60);
    // 16-bit mono and 8-bit stereo samples cut inside their last sample or frame; the
    // Terminator is cut off with them.
    Bytes cutWords =
        tools::makeVoc({tools::newSoundDataBlock(11025, 16, 1, 4, le16({100, -200, 300, -400}))});
    // Eight sample bytes and the Terminator lose four bytes, which leaves five: two whole 16-bit
    // samples and one lone byte.
    cutWords.resize(cutWords.size() - 4);
    Bytes cutFrames =
        tools::makeVoc({tools::newSoundDataBlock(22050, 8, 2, 0, {10, 20, 30, 40, 50, 60})});
    // Six sample bytes and the Terminator lose two bytes, which leaves five: two whole stereo
    // frames and a lone left sample. The row asks for 22k stereo, the source's own format, so the
    // frames that remain come out unchanged.
    cutFrames.resize(cutFrames.size() - 2);
    // One byte where the fixed part of a Sound Data block takes two, the time constant and the
    // packing.
    tools::VocBlock shortSoundData = tools::rawBlock(formats::VocBlockType::SoundData, {166});
    // Eleven bytes where the fixed part of this block type takes twelve.
    tools::VocBlock shortNewSoundData =
        tools::rawBlock(formats::VocBlockType::NewSoundData, Bytes(11, 0));
    // A packed block would be passed over by its length less 2, which wraps.
    tools::VocBlock shortPackedSoundData =
        tools::rawBlock(formats::VocBlockType::SoundData, {166, 1});
    // Both fixed bytes are in the file, but the block states a length of 1. The read of the fixed
    // part could therefore succeed, and the length itself has to be checked: 1 - 2 is no distance
    // to skip.
    shortPackedSoundData.lengthOverride = 1;
    // The fault numbers follow the order of operations for the plain source. Writes: provisional
    // header, samples, final header, with a pad byte before the final header when the data are
    // odd, so that write 3 is the pad byte for three samples but the final header for four. Reads:
    // file header 1, the block's fixed part 3, its samples 4. The first seek is the one back to
    // the start, except with a text block, which is itself passed over by a seek.
    return {
        {"SourceCannotBeOpened",
         {},
         {"nosuch", "out"},
         {},
         "SONRIFF: error 1000 : Fail to open NOSUCH.VOC\n",
         0,
         false},
        {"TargetCannotBeCreated",
         kPlainSource,
         {"in", "nodir\\out"},
         {},
         "SONRIFF: error 1000 : Fail to open NODIR\\OUT.WAV\n",
         0,
         false},
        {"TargetCreationFails",
         kPlainSource,
         {"in", "out"},
         withFault(Operation::Open, 2),
         "SONRIFF: error 1000 : Fail to open OUT.WAV\n",
         0,
         false},
        {"NotAVocFile",
         Bytes(40, 'x'),
         {"in", "out"},
         {},
         "SONRIFF: error 3000 : IN.VOC : Not a VOC file\n",
         0,
         false},
        {"SampleWriteShort",
         kPlainSource,
         {"in", "out"},
         withFault(Operation::Write, 2, FaultKind::Short),
         converting + kDiskFull + "\n",
         255,
         false},
        {"SampleWriteFails",
         kPlainSource,
         {"in", "out"},
         withFault(Operation::Write, 2),
         converting + kDiskFull + "\n",
         255,
         false},
        // Every write is checked: the provisional header, a silence byte, the pad byte, the
        // final header; and the seek back to the start and the close of the target.
        {"ProvisionalHeaderWriteFails",
         kPlainSource,
         {"in", "out"},
         withFault(Operation::Write, 1),
         converting + kDiskFull + "\n",
         255,
         false},
        {"SilenceWriteFails",
         tools::makeVoc({tools::silenceBlock(10, 131)}),
         {"in", "out", "/SON"},
         withFault(Operation::Write, 5),
         converting + kDiskFull + "\n",
         255,
         false},
        {"PadByteWriteFails",
         simpleVoc({1, 2, 3}),
         {"in", "out"},
         withFault(Operation::Write, 3),
         converting + kDiskFull + "\n",
         255,
         false},
        {"FinalHeaderWriteShort",
         kPlainSource,
         {"in", "out"},
         withFault(Operation::Write, 3, FaultKind::Short),
         converting + kDiskFull + "\n",
         255,
         false},
        {"SeekToStartFails",
         kPlainSource,
         {"in", "out"},
         withFault(Operation::Seek, 1),
         converting + kDiskFull + "\n",
         255,
         false},
        {"TargetCloseFails",
         kPlainSource,
         {"in", "out"},
         withFault(Operation::Close, 1),
         converting + kDiskFull + "\n",
         255,
         false},
        // The source ends inside a block's samples: the WAVE file stays, as a valid one that
        // holds what was converted before and the samples the cut block's last read delivered,
        // with its pad byte and a header that counts it.
        {"SamplesRunPastTheEnd",
         cutShort,
         {"in", "out"},
         {},
         converting + kCorrupt,
         1,
         true,
         // 41 bytes delivered, taken from 8000 Hz as the first block set the rate.
         concat({Bytes{10, 20, 25, 30, 40}, Bytes(56, 1)})},
        // Only whole frames of the source are converted: the lone byte of a 16-bit sample and
        // the lone left sample of a stereo frame are dropped.
        {"SixteenBitSamplesRunPastTheEnd",
         cutWords,
         {"in", "out"},
         {},
         converting + kCorrupt,
         1,
         true,
         le16({100, -200})},
        {"StereoSamplesRunPastTheEnd",
         cutFrames,
         {"in", "out", "/C2", "/R22"},
         {},
         converting + kCorrupt,
         1,
         true,
         Bytes{10, 20, 30, 40}},
        {"SoundDataShorterThanItsFixedPart",
         tools::makeVoc({shortSoundData}),
         {"in", "out"},
         {},
         converting + kCorrupt,
         1,
         true},
        {"PackedSoundDataShorterThanItsFixedPart",
         tools::makeVoc({shortPackedSoundData}),
         {"in", "out"},
         {},
         converting + kCorrupt,
         1,
         true},
        {"NewSoundDataShorterThanItsFixedPart",
         tools::makeVoc({shortNewSoundData}),
         {"in", "out"},
         {},
         converting + kCorrupt,
         1,
         true},
        // A read the system reports as failed: of a block's fixed part, of samples, of the
        // header.
        {"FixedPartReadFails",
         kPlainSource,
         {"in", "out"},
         withFault(Operation::Read, 3),
         converting + kCorrupt,
         1,
         true},
        {"SampleReadFails",
         kPlainSource,
         {"in", "out"},
         withFault(Operation::Read, 4),
         converting + kCorrupt,
         1,
         true},
        {"HeaderReadFails",
         kPlainSource,
         {"in", "out"},
         withFault(Operation::Read, 1),
         kCorrupt,
         1,
         false},
        {"PassOverFails",
         tools::makeVoc({tools::textBlock("abc")}),
         {"in", "out"},
         withFault(Operation::Seek, 1),
         converting + kCorrupt,
         1,
         true},
    };
}

class FailureTest : public testing::TestWithParam<FailureCase> {};

// Besides messages and status, this checks that the source is unchanged after each failure and
// that a kept target is a consistent WAVE file, even where the row does not give its data.
TEST_P(FailureTest, ReportsAndLeavesTheFilesAsTheyMustBe) {
    const FailureCase& c = GetParam();
    harness::Sandbox sandbox;
    if (!c.source.empty()) {
        sandbox.writeFile("in.voc", c.source);
    }
    const harness::RunResult run = runSonriff(sandbox, c.arguments, c.options);
    EXPECT_EQ(run.out, kBanner + c.messages);
    EXPECT_EQ(run.status, c.status);
    if (!c.source.empty()) {
        EXPECT_EQ(sandbox.readFile("in.voc"), c.source);
    }
    EXPECT_EQ(sandbox.fileExists("OUT.WAV"), c.targetKept);
    if (c.targetKept) {
        const Bytes file = sandbox.readFile("OUT.WAV");
        const WaveFile wave = readWave(file);
        // Ends the test here if the file cannot be parsed, since the sizes compared below would
        // mean nothing.
        ASSERT_TRUE(wave.valid);
        // The RIFF size leaves out the 8 bytes of the chunk's own identifier and size field. A
        // provisional header left in place would not agree with the file's length.
        EXPECT_EQ(wave.riffSize + 8u, file.size());
        // The data size in the header does not count the pad byte, but the data read back include
        // it: 61 counted bytes come with 62 stored ones.
        EXPECT_EQ(wave.dataSize + (wave.dataSize & 1u), wave.data.size());
        if (c.keptData) {
            // Rows give the data without padding. The zero byte is added here, so the header's
            // count is compared with the bare data and the stored bytes with the padded ones.
            Bytes padded = *c.keptData;
            if (padded.size() % 2 != 0) {
                padded.push_back(0);
            }
            EXPECT_EQ(wave.dataSize, c.keptData->size());
            EXPECT_EQ(wave.data, padded);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Table, FailureTest, testing::ValuesIn(failureCases()),
                         [](const testing::TestParamInfo<FailureCase>& case_info) {
                             return case_info.param.name;
                         });

// The WAVE data never pass what a RIFF header can count. The platform's file size limit
// stands in for 4 GiB.
TEST(FileSizeLimitTest, DataThatWouldPassTheLimitFailTheConversion) {
    struct LimitCase {
        std::vector<tools::VocBlock> blocks;
        std::vector<std::string> switches;
        // The largest RIFF size allowed, which is 8 less than the length of the file. In rows that
        // fit it must be the exact size reached, because the test compares the header's RIFF size
        // with it.
        std::uint64_t limit;
        bool fits;
    };
    // The RIFF size is the data with their pad byte plus 38 for the headers. 100 bytes give 138.
    // Four samples at 8000 Hz become 5 bytes, then 6 with the pad, giving 44. 1000 silent samples
    // at 8000 Hz become 1378 bytes. Each size is tried at its limit and one below. The loop would
    // write 65,535 * 1000 bytes and passes its limit of 100,000 in the 100th pass.
    const std::vector<LimitCase> cases = {
        // 100 bytes: a RIFF size of 138 fits a limit of 138, not one of 137.
        {{tools::soundDataBlock(166, Bytes(100, 7))}, {}, 138, true},
        {{tools::soundDataBlock(166, Bytes(100, 7))}, {}, 137, false},
        // Odd data count their pad byte: 5 bytes need 44.
        {{tools::soundDataBlock(131, {1, 2, 3, 4})}, {}, 44, true},
        {{tools::soundDataBlock(131, {1, 2, 3, 4})}, {}, 43, false},
        {{tools::silenceBlock(1000, 131)}, {"/SON"}, 1378 + 38, true},
        {{tools::silenceBlock(1000, 131)}, {"/SON"}, 1378 + 37, false},
        // 65,535 passes over a loop body would wrap the sizes.
        {{tools::repeatStartBlock(0xFFFE), tools::soundDataBlock(166, Bytes(1000, 7)),
          tools::repeatEndBlock()},
         {"/LON"},
         100000,
         false},
    };
    for (const LimitCase& c : cases) {
        harness::Sandbox sandbox;
        sandbox.writeFile("in.voc", tools::makeVoc(c.blocks));
        std::vector<std::string> arguments{"in", "out"};
        arguments.insert(arguments.end(), c.switches.begin(), c.switches.end());
        harness::RunOptions options;
        options.largestFileSize = c.limit;
        const harness::RunResult run = runSonriff(sandbox, arguments, options);
        if (c.fits) {
            EXPECT_EQ(run.status, 128) << c.limit;
            EXPECT_EQ(readWave(sandbox.readFile("OUT.WAV")).riffSize, c.limit);
        } else {
            // The text for too much data takes the place of the disk-full text, with the same
            // status 255 and the same removal of the target.
            EXPECT_EQ(run.out, kBanner + converted("IN.VOC") + kTooLarge + "\n") << c.limit;
            EXPECT_EQ(run.status, 255);
            EXPECT_FALSE(sandbox.fileExists("OUT.WAV"));
        }
    }
}

TEST(SearchTest, NothingMatchedEndsWithSixteen) {
    harness::Sandbox sandbox;
    const harness::RunResult run = runSonriff(sandbox, {"b*"});
    EXPECT_EQ(run.out, kBanner + "SONRIFF: error 1002 : File not found \n");
    EXPECT_EQ(run.status, 16);
}

// A lone name is searched for, not opened directly, so the message shows the name as stored, and
// the target takes its lower-case stem with an upper-case extension. The switches are given in
// lower case and must work all the same. The "done" line is absent because it follows the second
// and later files of a search, not the first.
TEST(SearchTest, SingleNameConvertsWithoutDoneLine) {
    harness::Sandbox sandbox;
    sandbox.writeFile("bell.voc", simpleVoc());
    const harness::RunResult run = runSonriff(sandbox, {"bell", "/r22", "/c2"});
    EXPECT_EQ(run.out, kBanner + converted("bell.voc") + "\n");
    EXPECT_EQ(run.status, 18);
    const WaveFile wave = readWave(sandbox.readFile("bell.WAV"));
    EXPECT_EQ(wave.rate, 22050u);
    EXPECT_EQ(wave.channels, 2u);
}

// Writes 1 to 3 belong to A and write 4 is B's provisional header, so write 5 cuts B's samples
// short. A full disk would stop the next file too, so C is not tried. B still gets its "done"
// line, and the status is 0 although A was converted.
TEST(SearchTest, FailureInTheMiddleEndsTheSearch) {
    harness::Sandbox sandbox;
    for (const char* name : {"A.VOC", "B.VOC", "C.VOC"}) {
        sandbox.writeFile(name, simpleVoc());
    }
    // Three writes per file: the provisional header, the samples, the final header.
    const harness::RunResult run =
        runSonriff(sandbox, {"*"}, withFault(Operation::Write, 5, FaultKind::Short));
    EXPECT_EQ(run.out, kBanner + converted("A.VOC") + "\n" + converted("B.VOC") + kDiskFull + "\n" +
                           "B.VOC -> B.WAV done.\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(sandbox.fileExists("A.WAV"));
    EXPECT_FALSE(sandbox.fileExists("B.WAV"));
    EXPECT_FALSE(sandbox.fileExists("C.WAV"));
}

// B is refused by its header and C by the answer "n", and the search still reaches D and ends with
// 18. The "done" lines appear for B and C as well, so they mark a file as dealt with and not as
// converted; A has none because it is the first.
TEST(SearchTest, FilesNotConvertedDoNotEndTheSearch) {
    harness::Sandbox sandbox;
    sandbox.writeFile("A.VOC", simpleVoc());
    sandbox.writeFile("B.VOC", Bytes(30, 'x'));
    sandbox.writeFile("C.VOC", simpleVoc());
    sandbox.writeFile("C.WAV", Bytes{1});
    sandbox.writeFile("D.VOC", simpleVoc());
    harness::RunOptions options;
    options.input = "n";
    const harness::RunResult run = runSonriff(sandbox, {"*"}, options);
    EXPECT_EQ(run.out,
              kBanner + converted("A.VOC") + "\n" +
                  "SONRIFF: error 3000 : B.VOC : Not a VOC file\n" + "B.VOC -> B.WAV done.\n" +
                  "C.WAV exists, do you want to overwrite it ? (Y/N)\n" + "C.VOC -> C.WAV done.\n" +
                  converted("D.VOC") + "\n" + "D.VOC -> D.WAV done.\n");
    EXPECT_EQ(run.status, 18);
    EXPECT_EQ(sandbox.readFile("C.WAV"), Bytes{1});
    EXPECT_TRUE(sandbox.fileExists("D.WAV"));
}

// Unlike a file that is no VOC file, a corrupt one stops everything with status 1, so B is not
// converted.
TEST(SearchTest, CorruptSourceEndsTheRun) {
    harness::Sandbox sandbox;
    Bytes cut = simpleVoc(Bytes(100, 1));
    // Header, block head and fixed part take 26 + 4 + 2 = 32 bytes, which leaves 28 of the 100
    // samples. The header is whole, so the file passes the header test and fails during
    // conversion.
    cut.resize(60);
    sandbox.writeFile("A.VOC", cut);
    sandbox.writeFile("B.VOC", simpleVoc());
    const harness::RunResult run = runSonriff(sandbox, {"*"});
    EXPECT_EQ(run.out, kBanner + converted("A.VOC") + kCorrupt);
    EXPECT_EQ(run.status, 1);
    EXPECT_FALSE(sandbox.fileExists("B.WAV"));
}

// The directory prefix runs to the last "\" or "/"; the WAVE files go to the current directory.
TEST(SearchTest, MatchesInAnotherDirectory) {
    // The same directory written with "/", with "\" and in upper case, and behind a drive letter.
    // The bell.voc in the current directory is a decoy: its samples 1, 2 would turn up in bell.WAV
    // if the prefix were lost.
    for (const std::string pattern : {"snd/b*", "SND\\B*", "C:snd/b*"}) {
        harness::Sandbox sandbox;
        sandbox.writeFile("snd/bell.voc", simpleVoc({5, 6}));
        sandbox.writeFile("snd/boom.voc", simpleVoc({7, 8}));
        sandbox.writeFile("bell.voc", simpleVoc({1, 2}));
        const harness::RunResult run = runSonriff(sandbox, {pattern});
        // Arguments are upper-cased; the matched names stay as stored.
        const std::string prefix = base::toUpperAscii(pattern.substr(0, pattern.size() - 2));
        // The prefix appears before the source names but not before the target in the "done" line,
        // as the target is made in the current directory. The two matches are expected in
        // alphabetical order.
        EXPECT_EQ(run.out, kBanner + converted(prefix + "bell.voc") + "\n" +
                               converted(prefix + "boom.voc") + "\n" + prefix +
                               "boom.voc -> boom.WAV done.\n")
            << pattern;
        EXPECT_EQ(run.status, 18);
        EXPECT_EQ(readWave(sandbox.readFile("bell.WAV")).data, (Bytes{5, 6}));
        EXPECT_EQ(readWave(sandbox.readFile("boom.WAV")).data, (Bytes{7, 8}));
    }
}

// Each file of a search starts from the start values of everything that describes a source
// file: the file after a 16-bit stereo one, that ends in a stereo Extended block, is 8-bit
// mono at the requested rate.
TEST(SearchTest, EachFileStartsFromTheStartValues) {
    harness::Sandbox sandbox;
    // The Extended block comes last on purpose: it describes a Sound Data block that does not
    // follow in this file, so its stereo setting is still pending when A ends. If it were carried
    // over, the first block of B would take it up.
    sandbox.writeFile("A.VOC",
                      tools::makeVoc({tools::newSoundDataBlock(22050, 16, 2, 4, le16({1, 2})),
                                      tools::extendedBlock(53927, 1)}));
    sandbox.writeFile("B.VOC", simpleVoc());
    const harness::RunResult run = runSonriff(sandbox, {"*"});
    EXPECT_EQ(run.status, 18);
    const WaveFile first = readWave(sandbox.readFile("A.WAV"));
    // Confirms that A really left 16-bit settings behind; without that the checks on B would prove
    // little.
    EXPECT_EQ(first.bits, 16u);
    const WaveFile second = readWave(sandbox.readFile("B.WAV"));
    EXPECT_EQ(second.bits, 8u);
    EXPECT_EQ(second.blockAlign, 1u);
    EXPECT_EQ(second.rate, 11025u);
    EXPECT_EQ(second.data, (Bytes{1, 2, 3, 4}));
}

// Entries numbered 0 carry no "error" prefix and are passed over. Number 3002 differs in two ways,
// a line end in front and no space before its colon. The prefix is compared after the slot is
// filled, on the line as it would be printed.
TEST(MessagesTest, EveryNumberedMessageHasItsPrefixAndALineEnd) {
    for (const sonriff::MessageEntry& entry : sonriff::messageTable()) {
        if (entry.number == 0) {
            continue;
        }
        const std::string number = std::to_string(entry.number);
        const std::string expected = entry.number == 3002 ? "\nSONRIFF: error " + number + ": "
                                                          : "SONRIFF: error " + number + " : ";
        const std::string line = base::messageLine(sonriff::messageTable(), entry.id, {"X"});
        EXPECT_EQ(line.substr(0, expected.size()), expected);
        EXPECT_EQ(line.back(), '\n');
        EXPECT_TRUE(base::messageSlots(entry.text).wellFormed) << entry.text;
    }
}

// An identifier without an entry would print the first entry's line instead of its own.
TEST(MessagesTest, EveryIdentifierHasItsEntry) {
    // Walks the identifiers from 0 up to Count, so they must stay without gaps and Count must stay
    // last. Comparing the identifier found with the one asked for is what exposes a missing entry,
    // because the lookup itself returns an entry either way.
    for (int id = 0; id < static_cast<int>(sonriff::Message::Count); ++id) {
        const sonriff::MessageEntry& entry =
            base::findMessage(sonriff::messageTable(), static_cast<sonriff::Message>(id));
        EXPECT_EQ(static_cast<int>(entry.id), id);
        EXPECT_TRUE(base::messageSlots(entry.text).wellFormed) << entry.text;
    }
}

// Runs the built executable with real arguments and streams, which covers the path from the
// command line to the exit status.
TEST(BinaryTest, ConvertsThroughTheBuiltProgram) {
    harness::Sandbox sandbox;
    sandbox.writeFile("bell.voc", simpleVoc({1, 2, 3, 4, 5}));
    const harness::RunResult run = harness::runBinary(support::builtProgram("sonriff"),
                                                      sandbox.path(""), {"bell", "out", "/c2"});
    EXPECT_EQ(run.out, kBanner + converted("BELL.VOC") + "\n");
    // Progress goes to standard error, so that standard output holds just the banner and the
    // messages and can be compared exactly.
    EXPECT_EQ(run.err, progressLines(0, 0));
    EXPECT_EQ(run.status, 128);
    EXPECT_EQ(readWave(sandbox.readFile("OUT.WAV")).data, (Bytes{1, 1, 2, 2, 3, 3, 4, 4}));
}

}  // namespace
}  // namespace sonriff_test
