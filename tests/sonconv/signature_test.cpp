// The signature text of a VOC output: --signature, --signature-from, SONCONV_VOC_SIGNATURE,
// which of them wins, what each refuses, and that a VOC input with any text is read.

#include <gtest/gtest.h>

#include <cstdlib>

#include "formats/voc.h"
#include "formats/wave.h"
#include "tests/support/sonconv_runs.h"
#include "tools/fixtures.h"

namespace sonconv {
namespace {

using testing::Bytes;
using testing::TempDir;

// The variable is set in the test process itself and stays until it is removed, so a case that
// left it behind would change the runs after it.
constexpr const char* kEnvironment = "SONCONV_VOC_SIGNATURE";

// A VOC file whose first 20 bytes are `text` and 0x1A.
Bytes vocWithSignature(const std::string& text) {
    // The text overwrites the header from byte 0. A text of 19 characters fills bytes 0 to 18
    // exactly; a shorter one would leave part of the signature makeVoc wrote between the text and
    // the 0x1A.
    Bytes file = tools::makeVoc({tools::newSoundDataBlock(8000, 8, 1, 0, Bytes(50, 128))});
    std::copy(text.begin(), text.end(), file.begin());
    file[19] = 0x1A;
    return file;
}

// For a text of 19 characters this gives 20 bytes, the same number the test cuts from the front of
// the output.
Bytes expectedHead(const std::string& text) {
    Bytes head(text.begin(), text.end());
    head.push_back(0x1A);
    return head;
}

struct Case {
    const char* name;
    std::vector<std::string> options;  // "@" stands for the directory of the run
    const char* environment;           // null: not set
    const char* outputName;
    int status;
    /// The text the output's header starts with, for status 0 and a VOC output.
    const char* text;
    /// For status 2: a part of the message.
    const char* error;
};

// The accepted texts are 19 characters long. Among the refused ones, 'Eighteen character' has 18
// and 'Twenty characters...' has 20, while the row with the tab and the one with the accented
// letter hold 19 bytes, so their length is right and the refusal must come from the characters
// themselves. The short environment text in the WAVE row would be an error for a VOC output.
const Case kCases[] = {
    {"OwnTextByDefault", {}, nullptr, "out.voc", 0, "", ""},
    {"GivenText",
     {"--signature=A test tool's word."},
     nullptr,
     "out.voc",
     0,
     "A test tool's word.",
     ""},
    {"GivenTextInTheOldLayout",
     {"--old", "--signature", "Nineteen characters"},
     nullptr,
     "out.voc",
     0,
     "Nineteen characters",
     ""},
    {"EnvironmentText", {}, "Set in environment.", "out.voc", 0, "Set in environment.", ""},
    {"OptionBeforeEnvironment",
     {"--signature=Nineteen characters"},
     "Set in environment.",
     "out.voc",
     0,
     "Nineteen characters",
     ""},
    {"FromAFile",
     {"--signature-from=@/other.voc"},
     "Set in environment.",
     "out.voc",
     0,
     "Another tool wrote!",
     ""},
    {"EnvironmentNotConsultedForWave", {"-t", "wav"}, "short", "out.wav", 0, nullptr, ""},
    {"EighteenCharacters",
     {"--signature=Eighteen character"},
     nullptr,
     "out.voc",
     2,
     nullptr,
     "invalid value 'Eighteen character' for --signature (19 printable ASCII characters)"},
    {"TwentyCharacters",
     {"--signature=Twenty characters..."},
     nullptr,
     "out.voc",
     2,
     nullptr,
     "for --signature"},
    {"ATab",
     {"--signature=Nineteen\tcharacters"},
     nullptr,
     "out.voc",
     2,
     nullptr,
     "for --signature"},
    {"NotAscii",
     {"--signature=Nineteen caract\xc3\xa8re"},
     nullptr,
     "out.voc",
     2,
     nullptr,
     "for --signature"},
    {"BadEnvironment",
     {},
     "Not nineteen",
     "out.voc",
     2,
     nullptr,
     "invalid SONCONV_VOC_SIGNATURE 'Not nineteen'"},
    {"FromAWaveFile",
     {"--signature-from=@/in.wav"},
     nullptr,
     "out.voc",
     2,
     nullptr,
     "/in.wav: not a VOC file: --signature-from takes the signature of a VOC file"},
    {"FromAMissingFile",
     {"--signature-from=@/none.voc"},
     nullptr,
     "out.voc",
     2,
     nullptr,
     "none.voc: No such file or directory"},
    {"FromAWaveFileAlsoForWave",
     {"-t", "wav", "--signature-from=@/in.wav"},
     nullptr,
     "out.wav",
     2,
     nullptr,
     "not a VOC file"},
    {"Both",
     {"--signature=Nineteen characters", "--signature-from=@/other.voc"},
     nullptr,
     "out.voc",
     2,
     nullptr,
     "--signature and --signature-from cannot be given together"},
};

class Signatures : public ::testing::TestWithParam<Case> {};

TEST_P(Signatures, HeaderOrUsageError) {
    const Case& c = GetParam();
    TempDir dir;
    testing::writeFile(dir / "in.wav", tools::makeWave({}, Bytes(100, 128)));
    testing::writeFile(dir / "other.voc", vocWithSignature("Another tool wrote!"));
    std::vector<std::string> args;
    // The option is taken by value because the replacement changes it and the table is const. The
    // first '@' becomes the run's directory, so '--signature-from=@/other.voc' names the file
    // written above.
    for (std::string option : c.options) {
        if (const auto at = option.find('@'); at != std::string::npos) {
            option.replace(at, 1, dir.path());
        }
        args.push_back(option);
    }
    args.push_back(dir / "in.wav");
    args.push_back(dir / c.outputName);
    if (c.environment != nullptr) {
        setenv(kEnvironment, c.environment, 1);
    } else {
        // A value inherited from the shell that started the tests would otherwise decide the rows
        // that expect no environment text.
        unsetenv(kEnvironment);
    }
    const testing::Outcome outcome = testing::runInProcess(args);
    // Removed before the first ASSERT, since a failing ASSERT leaves the function at once and the
    // value would reach the next case.
    unsetenv(kEnvironment);
    ASSERT_EQ(outcome.status, c.status) << outcome.err;
    const Bytes output = testing::readFile(dir / c.outputName);
    if (c.status != 0) {
        // The error text is a part of the message because the full one may hold the temporary
        // directory, which differs from run to run.
        EXPECT_NE(outcome.err.find(c.error), std::string::npos) << outcome.err;
        EXPECT_TRUE(output.empty());
        return;
    }
    EXPECT_EQ(outcome.err, "");
    // A null text with status 0 marks a WAVE output, which has no VOC header to compare.
    if (c.text == nullptr) {
        return;
    }
    // Has to stop the test when it fails: the next line forms an iterator 20 bytes in, which is
    // undefined on a shorter output.
    ASSERT_GE(output.size(), formats::kVocHeaderSize);
    const Bytes head(output.begin(), output.begin() + 20);
    // An empty text stands for the converter's own signature, compared as a whole with its closing
    // byte, not for a header that starts with an empty text.
    if (*c.text == '\0') {
        EXPECT_EQ(head, Bytes(formats::kVocSignature.begin(), formats::kVocSignature.end()));
    } else {
        EXPECT_EQ(head, expectedHead(c.text));
    }
    EXPECT_TRUE(formats::isVocFile(output));
}

INSTANTIATE_TEST_SUITE_P(Choices, Signatures, ::testing::ValuesIn(kCases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(SignatureInput, AVocFileWithAnyTextIsRead) {
    TempDir dir;
    Bytes file = vocWithSignature("xxxxxxxxxxxxxxxxxxx");
    // Byte 0 is now no printable character and byte 19 no longer the usual 0x1A, so the file must
    // be recognised without its first 20 bytes.
    file[0] = 0x00;
    file[19] = 0xFF;
    testing::writeFile(dir / "in.voc", file);
    const testing::Outcome outcome = testing::runInProcess({dir / "in.voc", dir / "out.wav"});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    // The block holds 50 mono 8-bit samples, one byte each; 50 is even, so no pad byte follows the
    // data.
    EXPECT_EQ(testing::readFile(dir / "out.wav").size(), formats::kWaveHeaderSize + 50u);
}

}  // namespace
}  // namespace sonconv
