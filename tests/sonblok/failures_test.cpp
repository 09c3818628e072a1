// Whole runs for the rows of the failure tables: the driver's, the header reader's and the
// writer's, with faults injected where the file system cannot produce them.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/sonblok/sonblok_test_support.h"

namespace sonblok_test {
namespace {

using storage::FaultKind;
using storage::Operation;

// The line for the usual source with its default target. A test that types the name in other case
// still gets it in upper case.
const std::string kDone = "BELL.WAV -> BELL.VOC done.\n";
const std::string kHelp =
    "        <inFile> is a WAVE file. Converted file will be named inFile.VOC.\n"
    "        [outFile] name of the VOC file. Default to inFile.VOC\n"
    "        /O to generate old VOC file format. Default is new file format.\n"
    "        /8 to convert 16 bits WAVE to 8 bits VOC.\n"
    "        Default is original number of bits used in WAVE.\n";
// Ends without a newline: the program prints one once the question is answered, so the tests add
// "\n" after it whatever the answer was.
const std::string kQuestion =
    "\nSONBLOK: Warning : 1011: BELL.VOC exists, do you want to overwrite it ? (Y/N)";
const std::string kWriteError = "Error writing file BELL.VOC.\n";

// Starts each test with a fresh sandbox that holds one good source, BELL.WAV, and keeps the VOC
// image a run without switches should make of it. Several parameterized suites below derive from
// it to share that start.
class Failures : public testing::Test {
  protected:
    harness::Sandbox sandbox;
    // The members are initialized in the order they are declared: source and converted are built
    // from data and must stay below it.
    const Bytes data = pcm(1, 8, 3000);
    const Bytes source = wave(1, 8, 22050, data);
    const Bytes converted =
        concat({vocHeader(false), newSoundDataHead(3000, 22050, 8, 1, 0), data, kTerminator});

    // A derived fixture that overrides this without calling it replaces the source, as
    // ReductionFailures does.
    void SetUp() override { sandbox.writeFile("BELL.WAV", source); }
    // Reads what is on the disk now, so it can be called after a failed run to see how much was
    // written.
    Bytes voc() const { return sandbox.readFile("BELL.VOC"); }
};

// ---------------------------------------------------------------------------------------
// The driver.

TEST_F(Failures, NoArgumentsPrintBannerAndUsage) {
    // Having nothing to convert is not an error: the status is 0 and the error stream stays empty.
    const harness::RunResult result = run(sandbox, {});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, kBanner + kUsage);
    EXPECT_EQ(result.err, "");
}

TEST_F(Failures, HelpPrintsUsageAndHelpText) {
    const harness::RunResult result = run(sandbox, {"/?"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, kBanner + kUsage + kHelp);
    // BELL.WAV is still the one file in the sandbox, so asking for help created nothing.
    EXPECT_EQ(sandbox.files().size(), 1u);
}

// "--help" and "--version" alone and in lower case; every other spelling is a file name as
// before.
struct LongOptionCase {
    const char* label;
    std::vector<std::string> arguments;
    // The whole expected output. The banner belongs to each row, because --version prints a line
    // without it.
    std::string out;
    int status;
};

class LongOptions : public Failures, public testing::WithParamInterface<LongOptionCase> {};

// BELL.WAV is in place for every row, and the count of one file shows that neither an option nor a
// name that was not found left a target behind.
TEST_P(LongOptions, PrintAndEndAsTheyMust) {
    const LongOptionCase& c = GetParam();
    const harness::RunResult result = run(sandbox, c.arguments);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(sandbox.files().size(), 1u);
}

// Takes the name as the program reports it, in upper case and with the extension added. The two
// spaces after "File" are part of the message.
std::string notFound(const std::string& name) {
    return kBanner + "\nSONBLOK: error 1002: File  " + name + " not found.\n";
}

// A long option counts when it is the sole argument and in lower case. Otherwise the usual rule
// for names applies: "-h" is completed to "-H.WAV", which does not exist, and the status is 1.
INSTANTIATE_TEST_SUITE_P(
    Arguments, LongOptions,
    testing::Values(
        LongOptionCase{"help", {"--help"}, kBanner + kUsage + kHelp, 0},
        LongOptionCase{
            "version", {"--version"}, "Quavrine WAVE to VOC Conversion Utility Version 2.12\n", 0},
        LongOptionCase{"helpInUpperCaseIsAName", {"--HELP"}, notFound("--HELP.WAV"), 1},
        LongOptionCase{"shortHIsAName", {"-h"}, notFound("-H.WAV"), 1},
        LongOptionCase{"shortQIsAName", {"-q"}, notFound("-Q.WAV"), 1},
        LongOptionCase{
            "versionWithATargetIsAName", {"--version", "x"}, notFound("--VERSION.WAV"), 1}),
    [](const testing::TestParamInfo<LongOptionCase>& case_info) { return case_info.param.label; });

// A source that is not there: error 1002 with the completed name, and nothing written.
struct NotFoundCase {
    const char* label;
    std::string directory;  // made beforehand when not empty
    std::string argument;
    // Just the completed name; the test puts the rest of the message around it.
    std::string message;
};

class NotFound : public Failures, public testing::WithParamInterface<NotFoundCase> {};

TEST_P(NotFound, IsErrorOf1002AndWritesNothing) {
    const NotFoundCase& c = GetParam();
    if (!c.directory.empty()) {
        sandbox.makeDirectory(c.directory);
    }
    // Taken after the row's directory is made, so the comparison shows what the run itself
    // changed.
    const auto before = sandbox.files();
    const harness::RunResult result = run(sandbox, {c.argument});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, kBanner + "\nSONBLOK: error 1002: File  " + c.message + " not found.\n");
    EXPECT_EQ(sandbox.files(), before);
}

// A directory does not count as a source even if its name fits: "dir" is completed to DIR.WAV,
// which exists as a directory, and is still reported as not found. A pattern without a match is
// reported by its own text in upper case.
INSTANTIATE_TEST_SUITE_P(
    Sources, NotFound,
    testing::Values(NotFoundCase{"missing", "", "missing", "MISSING.WAV"},
                    NotFoundCase{"directory", "DIR.WAV", "dir", "DIR.WAV"},
                    NotFoundCase{"patternWithoutMatches", "", "x*.wav", "X*.WAV"}),
    [](const testing::TestParamInfo<NotFoundCase>& case_info) { return case_info.param.label; });

// BELL.WAV would fit this name as a pattern, but a question mark does not start a batch. The name
// goes to the open as it stands, which gives error 1000 and not the 1002 of a missing file.
TEST_F(Failures, QuestionMarkNameIsOneFileThatCannotBeOpened) {
    const harness::RunResult result = run(sandbox, {"BEL?.WAV"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, kBanner + "\nSONBLOK: error 1000: Error opening file BEL?.WAV.\n");
}

TEST_F(Failures, SourceCannotBeOpened) {
    const harness::RunResult result = run(sandbox, {"bell"}, withFault(fault(Operation::Open, 1)));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, kBanner + "\nSONBLOK: error 1000: Error opening file BELL.WAV.\n");
    EXPECT_FALSE(sandbox.fileExists("bell.VOC"));
}

// The overwrite question in single-file mode: every key but Y and N is passed over, and the
// end of the input is N.
struct AnswerCase {
    const char* label;
    std::string input;
    // Chooses both the expected output and the expected contents of BELL.VOC.
    bool replaced;
};

class OverwriteAnswers : public Failures, public testing::WithParamInterface<AnswerCase> {};

TEST_P(OverwriteAnswers, ReplaceTheFileOnlyForYes) {
    const AnswerCase& c = GetParam();
    // Three bytes that no conversion could produce, so an untouched file is told from a replaced
    // one.
    sandbox.writeFile("BELL.VOC", {1, 2, 3});
    harness::RunOptions options;
    options.input = c.input;
    const harness::RunResult result = run(sandbox, {"BELL.WAV"}, options);
    // Declining is a normal end: the status is 0 for either answer, and what differs is the done
    // line and the file.
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, kBanner + kQuestion + "\n" + (c.replaced ? kDone : ""));
    EXPECT_EQ(voc(), c.replaced ? converted : (Bytes{1, 2, 3}));
}

// The limit is met exactly: 65,535 other keys leave room for y as key 65,536, while 65,536 of them
// use up the limit and the y is not reached. Zero bytes count as keys like others, so the input
// must be passed on with its full length.
INSTANTIATE_TEST_SUITE_P(
    SingleFile, OverwriteAnswers,
    testing::Values(AnswerCase{"lastKeyIsTheAnswer", "xq z\n?N", false},
                    AnswerCase{"yesAfterAnotherKey", "?y", true},
                    AnswerCase{"endOfInputIsNo", "abc", false},
                    // Keys from a file: 65,536 without a y or an n are N.
                    AnswerCase{"yesAfter65535OtherKeys", std::string(65535, 'x') + "y", true},
                    AnswerCase{"noAfter65536OtherKeys", std::string(65536, 'x') + "y", false},
                    AnswerCase{"noAfter70000Zeros", std::string(70000, '\0') + "y", false}),
    [](const testing::TestParamInfo<AnswerCase>& case_info) { return case_info.param.label; });

// In single-file mode a directory without a drive is not entered. OUT is treated as a file that
// exists, so the question is asked, and after Y the creation fails because a directory has that
// name.
TEST_F(Failures, TargetDirectoryWithoutDriveIsAFileNameThatCannotBeCreated) {
    sandbox.makeDirectory("OUT");
    harness::RunOptions options;
    options.input = "Y";
    const harness::RunResult result = run(sandbox, {"BELL.WAV", "OUT"}, options);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, kBanner +
                              "\nSONBLOK: Warning : 1011: OUT exists, do you want to overwrite it "
                              "? (Y/N)\nError writing file OUT.\n");
}

// The missing directory shows when the target is created. The name is reported as typed but in
// upper case.
TEST_F(Failures, TargetCannotBeCreated) {
    const harness::RunResult result = run(sandbox, {"BELL.WAV", "NO\\SUCH\\out.voc"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, kBanner + "Error writing file NO\\SUCH\\OUT.VOC.\n");
}

// A directory named BELL.VOC stands in for a target that cannot be created. Unlike a refused
// source, this ends the batch, but A.VOC, finished before it, stays.
TEST_F(Failures, TargetCannotBeCreatedInBatchAfterEarlierFilesConverted) {
    sandbox.writeFile("A.WAV", source);
    sandbox.makeDirectory("BELL.VOC");
    harness::RunOptions options;
    // Needed because the directory counts as an existing target, so the question comes before the
    // failure.
    options.input = "Y";
    const harness::RunResult result = run(sandbox, {"*.WAV"}, options);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, kBanner + "A.WAV -> A.VOC done.\n" + kQuestion + "\n" + kWriteError);
    EXPECT_TRUE(sandbox.fileExists("A.VOC"));
}

// The single "n" is used up by BELL.VOC, the one target that exists; A.VOC and C.VOC are created
// without a question. A declined file does not make the status 1.
TEST_F(Failures, DeclinedOverwriteInBatchSkipsOnlyThatFile) {
    sandbox.writeFile("A.WAV", source);
    sandbox.writeFile("C.WAV", source);
    sandbox.writeFile("BELL.VOC", {7});
    harness::RunOptions options;
    options.input = "n";
    const harness::RunResult result = run(sandbox, {"*.wav"}, options);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out,
              kBanner + "A.WAV -> A.VOC done.\n" + kQuestion + "\nC.WAV -> C.VOC done.\n");
    EXPECT_EQ(voc(), Bytes{7});
    EXPECT_EQ(sandbox.readFile("C.VOC"), converted);
}

// The matches come in the order A.WAV, BELL.WAV, NOTES.TXT. The last has no wave extension, so it
// is completed to NOTES.TXT.WAV like a typed name, is not found, and ends the run. Files converted
// before it remain.
TEST_F(Failures, BatchStopsAtAMatchWithoutWaveExtension) {
    sandbox.writeFile("A.WAV", source);
    sandbox.writeFile("NOTES.TXT", {1});
    const harness::RunResult result = run(sandbox, {"*.*"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, kBanner + "A.WAV -> A.VOC done.\n" + kDone +
                              "\nSONBLOK: error 1002: File  NOTES.TXT.WAV not found.\n");
    EXPECT_TRUE(sandbox.fileExists("A.VOC"));
}

// The two-character match "AB" is skipped without a message and does not affect the status, unlike
// NOTES.TXT in the test above.
TEST_F(Failures, BatchPassesOverMatchesTooShortForAName) {
    sandbox.writeFile("AB", {1, 2});
    const harness::RunResult result = run(sandbox, {"*"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, kBanner + kDone);
    EXPECT_EQ(voc(), converted);
}

// The conversion itself succeeds, from C's root to drive D, and its output is complete. The status
// then tells that the starting directory could not be returned to.
TEST_F(Failures, StartDirectoryGoneGivesStatus255) {
    harness::Sandbox drives("CD");
    drives.writeFile("BELL.WAV", source);
    drives.makeDirectory("WORK");
    drives.startIn("WORK");
    // Removed after startIn, so the run is still told to start in a directory that no longer
    // exists.
    std::filesystem::remove(drives.path("WORK"));
    const harness::RunResult result = run(drives, {"\\BELL.WAV", "D:"});
    EXPECT_EQ(result.out, kBanner + "\\BELL.WAV -> BELL.VOC done.\n");
    EXPECT_EQ(result.status, 255);
    EXPECT_EQ(drives.readFile("BELL.VOC", 'D'), converted);
}

// ---------------------------------------------------------------------------------------
// A target that is the source itself is never cut to nothing.

struct SameFileCase {
    const char* label;
    std::vector<std::string> arguments;
    const char* link;  // a name made a link to BELL.WAV; "" for none
    // Matters just when link is not empty.
    bool hard;
    std::string message;
};

class SameFile : public testing::TestWithParam<SameFileCase> {};

// Each row makes the target lead to BELL.WAV in its own way. Creating it in the ordinary manner
// would empty the source before it was read, hence the last check, which compares the source byte
// for byte.
TEST_P(SameFile, IsReportedAndLeftWhole) {
    const SameFileCase& c = GetParam();
    harness::Sandbox sandbox;
    const Bytes source = wave(1, 8, 22050, pcm(1, 8, 3000));
    sandbox.writeFile("BELL.WAV", source);
    if (*c.link != '\0') {
        if (c.hard) {
            // Both names then stand for the same file on the disk, so comparing names cannot
            // reveal that source and target are one.
            std::filesystem::create_hard_link(sandbox.path("BELL.WAV"), sandbox.path(c.link));
        } else {
            // The link holds a relative name, which is resolved in the link's own directory, the
            // root of the sandbox.
            std::filesystem::create_symlink("BELL.WAV", sandbox.path(c.link));
        }
    }
    harness::RunOptions options;
    // More yes answers than needed, so consent cannot be what is lacking. The expected output
    // holds no overwrite question: the refusal comes before it would be asked.
    options.input = "YYYY";
    const harness::RunResult result = run(sandbox, c.arguments, options);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, kBanner + c.message);
    EXPECT_EQ(sandbox.readFile("BELL.WAV"), source);
}

// The two symbolic link rows name no target: the default, BELL.VOC, is the link itself. The
// message gives the target as typed, in upper case, even where it was spelled with extra
// directories.
INSTANTIATE_TEST_SUITE_P(
    Targets, SameFile,
    testing::Values(
        SameFileCase{
            "sameName", {"BELL.WAV", "BELL.WAV"}, "", false, "Error writing file BELL.WAV.\n"},
        SameFileCase{
            "otherCase", {"BELL.WAV", "bell.wav"}, "", false, "Error writing file BELL.WAV.\n"},
        SameFileCase{"otherSpelling",
                     {"BELL.WAV", ".\\X\\..\\BELL.WAV"},
                     "",
                     false,
                     "Error writing file .\\X\\..\\BELL.WAV.\n"},
        SameFileCase{"hardLink",
                     {"BELL.WAV", "COPY.VOC"},
                     "COPY.VOC",
                     true,
                     "Error writing file COPY.VOC.\n"},
        SameFileCase{
            "symbolicLink", {"BELL.WAV"}, "BELL.VOC", false, "Error writing file BELL.VOC.\n"},
        SameFileCase{"batchLink", {"*.WAV"}, "BELL.VOC", false, "Error writing file BELL.VOC.\n"}),
    [](const testing::TestParamInfo<SameFileCase>& case_info) { return case_info.param.label; });

// ---------------------------------------------------------------------------------------
// The header reader.

struct HeaderCase {
    const char* label;
    Bytes file;
    // Everything expected after the banner; the name in it is in upper case although the file is
    // in.wav.
    std::string message;
};

class HeaderErrors : public testing::TestWithParam<HeaderCase> {};

// The target is created before the header is read, so a bad header leaves an empty VOC file
// behind. That differs from a refused format, which leaves no VOC file.
TEST_P(HeaderErrors, EndTheRunAndLeaveTheEmptyVocFile) {
    const HeaderCase& c = GetParam();
    harness::Sandbox sandbox;
    sandbox.writeFile("in.wav", c.file);
    const harness::RunResult result = run(sandbox, {"in.wav"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, kBanner + c.message);
    EXPECT_EQ(sandbox.readFile("in.VOC"), Bytes{});
}

// Starts from a valid file and changes just the four bytes at offset 8, behind "RIFF" and the
// four-byte size, so the form type is the one thing wrong. The type must have at least four
// characters.
Bytes withFormType(const char* type) {
    Bytes file = wave(1, 8, 22050, {1, 2});
    std::copy(type, type + 4, file.begin() + 8);
    return file;
}

// The two marks are checked in turn and with regard to case. The four bytes "RIFF" alone pass the
// first check and fail the second; an empty file fails the first.
INSTANTIATE_TEST_SUITE_P(
    Headers, HeaderErrors,
    testing::Values(HeaderCase{"empty", {}, "\nSONBLOK: error 4010: IN.WAV is not a RIFF file.\n"},
                    HeaderCase{"riffOnly",
                               {'R', 'I', 'F', 'F'},
                               "\nSONBLOK: error 4011: IN.WAV is not a WAVE file.\n"},
                    HeaderCase{"lowerCaseRiff",
                               {'r', 'i', 'f', 'f', 0, 0, 0, 0, 'W', 'A', 'V', 'E'},
                               "\nSONBLOK: error 4010: IN.WAV is not a RIFF file.\n"},
                    HeaderCase{"otherFormType", withFormType("AVI "),
                               "\nSONBLOK: error 4011: IN.WAV is not a WAVE file.\n"},
                    HeaderCase{"lowerCaseWave", withFormType("wave"),
                               "\nSONBLOK: error 4011: IN.WAV is not a WAVE file.\n"}),
    [](const testing::TestParamInfo<HeaderCase>& case_info) { return case_info.param.label; });

// The header takes four reads, and a failure in any of them gives the same message, status and
// empty VOC file.
TEST_F(Failures, HeaderReadFailure) {
    for (std::uint64_t nth = 1; nth <= 4; ++nth) {
        // The previous round left an empty BELL.VOC. Without removing it the next run would stop
        // at the overwrite question and, having no input, take it as N. In the first round there
        // is nothing to remove, which is not an error.
        std::filesystem::remove(sandbox.path("BELL.VOC"));
        const harness::RunResult result =
            run(sandbox, {"BELL.WAV"}, withFault(fault(Operation::Read, nth)));
        EXPECT_EQ(result.status, 1) << nth;
        EXPECT_EQ(result.out, kBanner + "\nSONBLOK: error 1003: Error reading file BELL.WAV.\n")
            << nth;
        EXPECT_EQ(voc(), Bytes{}) << nth;
    }
}

// The chunk placed before the samples has to be passed over with a seek, and making that seek fail
// must give the same error as a failed read.
TEST_F(Failures, HeaderSkipFailureIsAReadFailure) {
    tools::WaveFileLayout layout;
    layout.chunksBeforeData = {tools::listChunk()};
    // Replaces the plain BELL.WAV that SetUp wrote.
    sandbox.writeFile("BELL.WAV", tools::makeWave(layout, data));
    const harness::RunResult result =
        run(sandbox, {"BELL.WAV"}, withFault(fault(Operation::Seek, 1)));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, kBanner + "\nSONBLOK: error 1003: Error reading file BELL.WAV.\n");
}

// ---------------------------------------------------------------------------------------
// The writer.

// The extension of an EXTENSIBLE format chunk: valid bits, channel mask, sub-format GUID
// (`tag` on the base GUID unless `guidTail` changes its last byte).
Bytes extensibleExtension(std::uint16_t validBits, std::uint16_t tag, bool standardBase = true) {
    Bytes extension;
    appendLe(extension, validBits, 2);
    appendLe(extension, 3, 4);  // front left and right
    appendLe(extension, tag, 2);
    // Together with the two bytes of the tag these fourteen make up the 16-byte GUID, so the
    // extension is 2 + 4 + 16 = 22 bytes long.
    for (const int b :
         {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}) {
        extension.push_back(static_cast<std::uint8_t>(b));
    }
    // One changed byte is enough: the base then no longer matches, and the tag in front of it must
    // not be used.
    if (!standardBase) {
        extension.back() = 0x72;
    }
    return extension;
}

tools::WaveFileLayout extensible(std::uint16_t bits, Bytes extension) {
    tools::WaveFileLayout layout;
    // 0xFFFE is 65534, the number that error 4013 shows when the sub-format cannot be resolved.
    layout.formatTag = 0xFFFE;
    layout.channels = 2;
    layout.rate = 48000;
    layout.bitsPerSample = bits;
    layout.extraFormatBytes = std::move(extension);
    return layout;
}

// Gives a layout without an extension. Besides the refused formats it builds the reference for
// ResolvedExtensible.
tools::WaveFileLayout plain(std::uint16_t tag, std::uint16_t bits, std::uint16_t channels,
                            std::uint32_t rate) {
    tools::WaveFileLayout layout;
    layout.formatTag = tag;
    layout.bitsPerSample = bits;
    layout.channels = channels;
    layout.rate = rate;
    return layout;
}

// Error 4013 names the first check that failed, in the order of the decision table; an
// EXTENSIBLE chunk that cannot be resolved keeps its tag and is refused as such.
struct RefusalCase {
    const char* label;
    tools::WaveFileLayout layout;
    // Appended after the file name, since a switch in the first position would be taken as the
    // source.
    std::vector<std::string> switches;
    std::string reason;  // empty: error 4012
};

// The lower limit in the old-layout row follows from the one-byte time constant, 256 - 1000000 /
// rate in whole numbers: 3892 Hz gives 256 - 256 = 0, the smallest that fits, while 2756 Hz would
// give 256 - 362, which is negative. The last row shows the order of the checks: valid bits and
// sample bits agree at 24, so the chunk is resolved to PCM first and then refused for its sample
// size.
const RefusalCase kRefusalCases[] = {
    {"FormatTag", plain(3, 32, 1, 22050), {}, "format tag 3"},
    {"PcmBits", plain(1, 24, 1, 22050), {}, "24-bit PCM"},
    {"CompressedBits", plain(6, 16, 1, 8000), {}, "16-bit compressed data"},
    {"CompressedNotReducible",
     plain(0x0200, 2, 1, 8000),
     {"/8"},
     "2-bit compressed data cannot be reduced"},
    {"CompressedTo8Bit", plain(6, 8, 1, 8000), {"/8"}, ""},
    {"Channels", plain(1, 8, 6, 22050), {}, "6 channels"},
    {"RateZero", plain(1, 8, 1, 0), {}, "a rate of 0 Hz"},
    // 5512 Hz 16-bit data reduced in the old layout would need a time constant for 2756 Hz.
    {"OldLayoutRate",
     plain(1, 16, 1, 5512),
     {"/O"},
     "a rate of 2756 Hz; the old layout holds 3892 to 1000000 Hz"},
    {"ExtensibleShort", extensible(16, Bytes(10, 0)), {}, "format tag 65534"},
    {"ExtensibleForeignGuid",
     extensible(16, extensibleExtension(16, 1, false)),
     {},
     "format tag 65534"},
    {"ExtensibleFloat",
     extensible(32, extensibleExtension(32, 3)),
     {},
     "format tag 65534, sub-format 3"},
    {"ExtensibleValidBits",
     extensible(32, extensibleExtension(24, 1)),
     {},
     "24 valid bits in 32-bit samples"},
    {"ExtensibleOldLayout", extensible(32, extensibleExtension(24, 1)), {"/O"}, ""},
    {"ExtensibleResolvedThenChecked", extensible(24, extensibleExtension(24, 1)), {}, "24-bit PCM"},
};

class Refusals : public testing::TestWithParam<RefusalCase> {};

TEST_P(Refusals, AreToldBeforeAnythingIsWritten) {
    const RefusalCase& c = GetParam();
    harness::Sandbox sandbox;
    // The samples are all zero because their values do not matter; the refusal depends on the
    // header and the switches.
    sandbox.writeFile("bell.wav", tools::makeWave(c.layout, Bytes(960, 0)));
    std::vector<std::string> arguments{"bell.wav"};
    arguments.insert(arguments.end(), c.switches.begin(), c.switches.end());
    const harness::RunResult result = run(sandbox, arguments);
    EXPECT_EQ(result.status, 1);
    const std::string expected =
        c.reason.empty()
            ? "\nSONBLOK: error 4012: Cannot convert compressed 16 bit data to 8 bit data.\n"
            : "\nSONBLOK: error 4013: BELL.WAV has a WAVE format that cannot be converted: " +
                  c.reason + ".\n";
    EXPECT_EQ(result.out, kBanner + expected);
    // Unlike the header errors above, a refusal must leave no VOC file, not even an empty one.
    EXPECT_FALSE(sandbox.fileExists("bell.VOC"));
}

INSTANTIATE_TEST_SUITE_P(Failures, Refusals, testing::ValuesIn(kRefusalCases),
                         [](const testing::TestParamInfo<RefusalCase>& case_info) {
                             return case_info.param.label;
                         });

// An EXTENSIBLE chunk whose sub-format is listed and whose valid bits are those of its samples
// (or unstated) converts exactly as the plain chunk of that tag.
struct ResolvedCase {
    const char* label;
    std::uint16_t tag;
    std::uint16_t bits;
    // 0 means that the file does not state them, which is accepted like a number equal to bits.
    std::uint16_t validBits;
    std::vector<std::string> switches;
};

class ResolvedExtensible : public testing::TestWithParam<ResolvedCase> {};

// Converts the same samples twice, once under the EXTENSIBLE header and once under the plain
// header of the same tag, and requires equal output and equal VOC files. No expected image has to
// be written down for each format.
TEST_P(ResolvedExtensible, ConvertsAsItsSubFormat) {
    const ResolvedCase& c = GetParam();
    const Bytes data = noiseBytes(4800);
    tools::WaveFileLayout resolved = extensible(c.bits, extensibleExtension(c.validBits, c.tag));
    tools::WaveFileLayout reference = plain(c.tag, c.bits, 2, 48000);
    std::vector<std::string> arguments{"BELL.WAV"};
    arguments.insert(arguments.end(), c.switches.begin(), c.switches.end());
    Bytes vocs[2];
    std::string outs[2];
    const tools::WaveFileLayout* layouts[2] = {&resolved, &reference};
    for (int i = 0; i < 2; ++i) {
        // A sandbox for each round lets both files be called BELL.WAV, so the messages can be
        // compared, and keeps the first BELL.VOC from raising the overwrite question in the
        // second.
        harness::Sandbox sandbox;
        sandbox.writeFile("BELL.WAV", tools::makeWave(*layouts[i], data));
        const harness::RunResult result = run(sandbox, arguments);
        EXPECT_EQ(result.status, 0) << result.out;
        vocs[i] = sandbox.readFile("BELL.VOC");
        outs[i] = result.out;
    }
    EXPECT_EQ(outs[0], outs[1]);
    EXPECT_EQ(vocs[0], vocs[1]);
    // Two equal but empty files would pass the comparison above. The reduction keeps a quarter of
    // the bytes, 4800 / 4 = 1200, and the headers bring even that case above the limit.
    EXPECT_GT(vocs[0].size(), 1200u);  // the samples are there, reduced or not
}

INSTANTIATE_TEST_SUITE_P(Failures, ResolvedExtensible,
                         testing::Values(ResolvedCase{"pcm16", 1, 16, 16, {}},
                                         ResolvedCase{"pcm16ValidBitsUnstated", 1, 16, 0, {}},
                                         ResolvedCase{"pcm16Reduced", 1, 16, 16, {"/8"}},
                                         ResolvedCase{"pcm8OldLayout", 1, 8, 8, {"/O"}},
                                         ResolvedCase{"alaw", 6, 8, 8, {}},
                                         ResolvedCase{"mulaw", 7, 8, 8, {}}),
                         [](const testing::TestParamInfo<ResolvedCase>& case_info) {
                             return case_info.param.label;
                         });

// A.WAV is matched first and refused, because the old layout cannot take format tag 6. The batch
// goes on to BELL.WAV, and its success does not clear the failure: the status is still 1.
TEST_F(Failures, RefusedFileInBatchIsFollowedByTheNextAndFailsTheRun) {
    tools::WaveFileLayout alaw;
    alaw.formatTag = 6;
    alaw.rate = 8000;
    sandbox.writeFile("A.WAV", tools::makeWave(alaw, data));
    const harness::RunResult result = run(sandbox, {"*.WAV", "/O"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out,
              kBanner +
                  "\nSONBLOK: error 4012: Cannot convert compressed 16 bit data to 8 bit data.\n" +
                  kDone);
    EXPECT_FALSE(sandbox.fileExists("A.VOC"));
    // The switch applies to the whole batch, so the second file is in the old layout.
    EXPECT_EQ(voc(), concat({vocHeader(true), soundDataHead(3000, 211), data, kTerminator}));
}

// A.WAV has a valid header but no samples. Error 3002 ends that file and not the batch, and the
// status remembers it.
TEST_F(Failures, CutOffFileInBatchIsFollowedByTheNextAndFailsTheRun) {
    sandbox.writeFile("A.WAV", wave(1, 8, 22050, {}));
    const harness::RunResult result = run(sandbox, {"*.WAV"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out,
              kBanner +
                  "\nSONBLOK: error 3002: Wave file corrupted, cannot proceed in conversion.\n" +
                  kDone);
    EXPECT_EQ(voc(), converted);
}

// The copy buffer is requested after the VOC file is created but before its header is written, so
// a failed request leaves an empty file.
TEST_F(Failures, NoCopyBuffer) {
    const harness::RunResult result =
        run(sandbox, {"BELL.WAV"}, withFault(fault(Operation::Allocate, 1)));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, kBanner + "\nSONBLOK: error 2000: Error allocating memory.\n");
    EXPECT_EQ(voc(), Bytes{});
}

struct WriteFaultCase {
    const char* label;
    std::uint64_t nth;  // 1 header, 2 block header, 3.. samples, 5 the terminator
    FaultKind kind;
    // How many bytes a Short write stores before it stops; Fail rows leave it 0.
    std::size_t keep;
    std::string message;
    std::size_t vocSize;  // as far as it was written
};

class WriteFaults : public testing::TestWithParam<WriteFaultCase> {};

// Compares the size of what is left, which shows that output written before the fault is neither
// removed nor continued, and that the source is unharmed.
TEST_P(WriteFaults, EndTheRunWithTheVocFileAsFarAsWritten) {
    const WriteFaultCase& c = GetParam();
    harness::Sandbox sandbox;
    const Bytes source = wave(1, 8, 22050, pcm(1, 8, 3000));
    sandbox.writeFile("BELL.WAV", source);
    const harness::RunResult result =
        run(sandbox, {"BELL.WAV"}, withFault(fault(Operation::Write, c.nth, c.kind, c.keep)));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, kBanner + c.message);
    EXPECT_EQ(sandbox.readFile("BELL.VOC").size(), c.vocSize);
    EXPECT_EQ(sandbox.readFile("BELL.WAV"), source);
}

// Given when a write stores fewer bytes than asked, whereas a write that fails outright gives
// kWriteError.
const std::string kDiskFull = "\nSONBLOK: error 1010: No space left on device.\n";

// The header takes 26 bytes and the block header 16, so samples begin at 42. The 3000 samples go
// out as 1024, 1024 and 952 bytes in writes 3, 4 and 5, and write 6 is the terminator. A fault in
// write 5 that stores nothing therefore leaves 42 + 2048 bytes. The done line is printed before
// the terminator is written, which is why that row has both messages.
INSTANTIATE_TEST_SUITE_P(
    Writes, WriteFaults,
    testing::Values(
        WriteFaultCase{"headerFails", 1, FaultKind::Fail, 0, kWriteError, 0},
        WriteFaultCase{"blockHeaderFails", 2, FaultKind::Fail, 0, kWriteError, 26},
        WriteFaultCase{"samplesFail", 4, FaultKind::Fail, 0, kWriteError, 42 + 1024},
        WriteFaultCase{"terminatorFails", 6, FaultKind::Fail, 0, kDone + kWriteError, 42 + 3000},
        WriteFaultCase{"headerShort", 1, FaultKind::Short, 10, kDiskFull, 10},
        WriteFaultCase{"samplesShort", 3, FaultKind::Short, 100, kDiskFull, 142},
        WriteFaultCase{"samplesNothingWritten", 5, FaultKind::Short, 0, kDiskFull, 42 + 2048}),
    [](const testing::TestParamInfo<WriteFaultCase>& case_info) { return case_info.param.label; });

// The limit falls inside the second transfer: 42 + 1024 = 1066 bytes are stored, and 934 of the
// next 1024 bring the file to 2000. What is there must equal the start of a complete conversion.
TEST_F(Failures, FullDiskIsReported) {
    harness::RunOptions options;
    options.faults.outputLimit = 2000;
    const harness::RunResult result = run(sandbox, {"BELL.WAV"}, options);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, kBanner + kDiskFull);
    EXPECT_EQ(voc(), Bytes(converted.begin(), converted.begin() + 2000));
}

// The close comes after the done line, so both lines appear. A failure reported that late still
// has to make the status 1.
TEST_F(Failures, FailedCloseOfTheVocFileIsAFailedWrite) {
    const harness::RunResult result =
        run(sandbox, {"BELL.WAV"}, withFault(fault(Operation::Close, 1)));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, kBanner + kDone + kWriteError);
}

TEST_F(Failures, SampleReadFailure) {
    // Reads 1 to 4 are the header; read 6 is the second transfer.
    const harness::RunResult result =
        run(sandbox, {"BELL.WAV"}, withFault(fault(Operation::Read, 6)));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, kBanner + "\nSONBLOK: error 1003: Error reading file BELL.WAV.\n");
    // Read 5 brought in the first 1024 bytes, and they were written before read 6 failed.
    EXPECT_EQ(voc().size(), 42u + 1024);
}

// ---------------------------------------------------------------------------------------
// Failures inside the reduction end the run without a Terminator.

class ReductionFailures : public Failures {
  protected:
    const Bytes data16 = pcm(1, 16, 30000);  // 60,000 bytes: two chunks
    // Replaces the base fixture's source with a 16-bit one, which /8 can reduce. The inherited
    // converted image does not apply to these tests.
    void SetUp() override { sandbox.writeFile("BELL.WAV", wave(1, 16, 22050, data16)); }
};

// Writes 1 and 2 are the headers and write 3 is the first reduced chunk. 12,288 bytes stand for
// four times as many source bytes, 49,152 of the 60,000; the fault strikes the rest. The message
// is the reduction's own, not the one a plain copy gives.
TEST_F(ReductionFailures, WriteError) {
    const harness::RunResult result =
        run(sandbox, {"BELL.WAV", "/8"}, withFault(fault(Operation::Write, 4)));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, kBanner + "write file error\n\nError occurred in conversion.\n");
    EXPECT_EQ(voc().size(), 42u + 12288);
}

// A short write is told apart from a failed one here too. Five bytes of the first reduced chunk
// follow the 42 bytes of headers.
TEST_F(ReductionFailures, InsufficientDiskSpace) {
    const harness::RunResult result = run(
        sandbox, {"BELL.WAV", "/8"}, withFault(fault(Operation::Write, 3, FaultKind::Short, 5)));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, kBanner + "insufficient disk space\n\nError occurred in conversion.\n");
    EXPECT_EQ(voc().size(), 42u + 5);
}

// The reduction needs a working block of memory. Having no free memory to ask for and having the
// request fail must look the same from outside.
TEST_F(ReductionFailures, NoMemoryBlock) {
    harness::RunOptions none;
    none.largestFreeParagraphs = 0;
    for (const harness::RunOptions& options : {none, withFault(fault(Operation::Allocate, 1))}) {
        // The first round leaves a BELL.VOC, which would raise the overwrite question in the
        // second.
        std::filesystem::remove(sandbox.path("BELL.VOC"));
        const harness::RunResult result = run(sandbox, {"BELL.WAV", "/8"}, options);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, kBanner + "memory not enough\n");
        // The headers are written before the memory is requested and already describe the reduced
        // data: 30,000 samples at 22050 Hz become 15,000 at 11025 Hz. No samples and no terminator
        // follow.
        EXPECT_EQ(voc(), concat({vocHeader(false), newSoundDataHead(15000, 11025, 8, 1, 0)}));
    }
}

// Read 5 is the first chunk and read 6 the second. During a reduction a failed read is reported as
// 3002, where the plain copy gives 1003 for the same fault.
TEST_F(ReductionFailures, ReadErrorIsCorruption) {
    const harness::RunResult result =
        run(sandbox, {"BELL.WAV", "/8"}, withFault(fault(Operation::Read, 6)));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(
        result.out,
        kBanner + "\nSONBLOK: error 3002: Wave file corrupted, cannot proceed in conversion.\n");
    EXPECT_TRUE(sandbox.fileExists("BELL.VOC"));
}

// ---------------------------------------------------------------------------------------
// The real binary.

TEST(Binary, ConvertsAndReportsThroughTheRealProgram) {
    harness::Sandbox sandbox;
    const Bytes data = pcm(1, 8, 3000);
    sandbox.writeFile("bell.wav", wave(1, 8, 22050, data));
    const auto program = support::builtProgram("sonblok");
    // The sandbox directory is the program's working directory, so the names in the arguments are
    // found there.
    const harness::RunResult usage = harness::runBinary(program, sandbox.path(""), {});
    EXPECT_EQ(usage.status, 0);
    EXPECT_EQ(usage.out, kBanner + kUsage);

    // The steps share one sandbox and build on each other: the bell.VOC made here is what the run
    // with /O below finds in its way.
    const harness::RunResult converted = harness::runBinary(program, sandbox.path(""), {"bell"});
    EXPECT_EQ(converted.status, 0);
    EXPECT_EQ(converted.out, kBanner + kDone);
    // Progress goes to the error stream and ends in a carriage return, so each line overwrites the
    // one before, and the normal output holds just the final message.
    EXPECT_EQ(converted.err, "BELL.WAV -> BELL.VOC 0 % \rBELL.WAV -> BELL.VOC 50 % \r");
    EXPECT_EQ(
        sandbox.readFile("bell.VOC"),
        concat({vocHeader(false), newSoundDataHead(3000, 22050, 8, 1, 0), data, kTerminator}));

    // The declined run ends with status 0. Its question shows the target in the case it was typed
    // in, unlike the done line above.
    const harness::RunResult declined =
        harness::runBinary(program, sandbox.path(""), {"bell", "/O"}, "n");
    EXPECT_EQ(declined.status, 0);
    EXPECT_EQ(declined.out,
              kBanner +
                  "\nSONBLOK: Warning : 1011: bell.VOC exists, do you want to overwrite it ? "
                  "(Y/N)\n");

    const harness::RunResult missing = harness::runBinary(program, sandbox.path(""), {"none"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.out, kBanner + "\nSONBLOK: error 1002: File  NONE.WAV not found.\n");
}

TEST(Binary, FullDeviceIsReported) {
    // The device is not present on every system, so the test is skipped where it is missing.
    if (!std::filesystem::exists("/dev/full")) {
        GTEST_SKIP() << "no /dev/full";
    }
    harness::Sandbox sandbox;
    sandbox.writeFile("bell.wav", wave(1, 8, 22050, pcm(1, 8, 3000)));
    // "/dev/full" begins with a slash but "/d" is no switch, so it is taken as the target. It
    // already exists, which raises the overwrite question, hence the "y".
    const harness::RunResult result = harness::runBinary(
        support::builtProgram("sonblok"), sandbox.path(""), {"bell", "/dev/full"}, "y");
    EXPECT_EQ(result.status, 1);
    // Gathered bytes meet the full device when the file is closed; the message is the one a
    // write that stored fewer bytes than asked gets.
    EXPECT_NE(result.out.find("\nSONBLOK: error 1010: No space left on device.\n"),
              std::string::npos)
        << result.out;
    // The failed run must not have removed its target, which here is a device of the system.
    EXPECT_TRUE(std::filesystem::exists("/dev/full"));
}

}  // namespace
}  // namespace sonblok_test
