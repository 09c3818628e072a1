// The command line: every option, its values and combinations, with the status and the message
// each gives, run in-process in a directory of small files.

#include <gtest/gtest.h>

#include "tests/sonconv/run_support.h"
#include "tools/fixtures.h"

namespace sonconv {
namespace {

using testing::Bytes;
using testing::TempDir;

struct Case {
    const char* name;
    std::vector<std::string> args;  // "@" at the start of an argument stands for the directory
    int status;
    const char* message;  // expected in standard error (or standard output for 0 and no file)
    const char* created = nullptr;  // a file the run must leave
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

const Case kCases[] = {
    {"Help", {"--help"}, 0, "Usage: sonconv [OPTION]... INPUT [OUTPUT]"},
    {"Version", {"--version"}, 0, "sonconv "},
    {"UnknownLongOption", {"--bogus", "@a.voc"}, 2, "unrecognized option '--bogus'"},
    {"UnknownShortOption", {"-x", "@a.voc"}, 2, "invalid option -- 'x'"},
    {"MissingValue", {"@a.voc", "-t"}, 2, "needs a value"},
    {"BadType", {"-t", "aiff", "@a.voc"}, 2, "invalid value 'aiff' for -t"},
    {"BadBits", {"-b", "12", "@a.voc"}, 2, "invalid value '12' for -b"},
    {"BadChannels", {"--channels=3", "@a.voc"}, 2, "invalid value '3' for -c"},
    {"BadEncoding", {"-e", "gsm", "@b.wav"}, 2, "invalid value 'gsm' for -e"},
    {"BadLoops", {"--loops=twice", "@a.voc"}, 2, "for --loops"},
    {"BadSilence", {"--silence=loud", "@a.voc"}, 2, "for --silence"},
    {"YesAndNoClobber", {"-y", "-n", "@a.voc"}, 2, "-y and -n cannot be given together"},
    {"OldWithSixteenBits", {"--old", "-b", "16", "@b.wav"}, 2, "--old writes 8-bit PCM only"},
    {"OldWithAlaw", {"--old", "-e", "alaw", "@b.wav"}, 2, "--old writes 8-bit PCM only"},
    {"BitsWithMulaw", {"-b", "8", "-e", "mulaw", "@b.wav"}, 2, "cannot be given with -e"},
    {"EncodingForWaveOutput", {"-e", "alaw", "@a.voc"}, 2, "-e sets the coding of a VOC file"},
    {"EncodingForNamedWave",
     {"-e", "pcm", "@b.wav", "-t", "wav", "@c.wav"},
     2,
     "-e sets the coding"},
    {"OldForWaveOutput", {"--old", "@a.voc"}, 2, "--old is a layout of VOC files"},
    {"NoInput", {"-q"}, 2, "missing INPUT"},
    {"ExtraOperand", {"@a.voc", "@x.wav", "@y.wav"}, 2, "extra operand"},
    {"StandardInputNeedsOutput", {"-"}, 2, "reading standard input needs OUTPUT"},
    {"SameKindNeedsType",
     {"@a.voc", "@y.voc"},
     2,
     "give -t voc to write a VOC file from a VOC file"},
    {"SameKindByExtensionInAnyCase", {"@b.wav", "@y.WAV"}, 2, "give -t wav"},
    {"ReencodeWithType", {"-t", "wav", "-b", "8", "@b.wav", "@c.wav"}, 0, "", "c.wav"},
    {"DefaultName", {"@a.voc"}, 0, "", "a.wav"},
    {"OptionsAfterOperands", {"@b.wav", "@d.voc", "-c", "1", "-q"}, 0, "", "d.voc"},
    {"DoubleDashEndsOptions", {"--", "@-dash.voc"}, 0, "", "-dash.wav"},
    {"OtherKindWithoutExtension", {"@b.wav", "@noext"}, 0, "", "noext"},
    {"MissingInput", {"@missing.voc"}, 1, "missing.voc: No such file or directory"},
    {"NotAudio", {"@text.txt"}, 1, "neither a RIFF WAVE file nor a VOC file"},
    {"TooManyChannelsForVoc",
     {"@six.wav"},
     1,
     "six.wav: 6 channels; VOC holds 1 or 2: give -c 1 or -c 2"},
    {"FirstTwoChannels", {"-c", "2", "@six.wav"}, 0, "the other 4 are left out", "six.voc"},
    {"ExistingNotReplaced", {"@b.wav", "@old.voc"}, 1, "old.voc exists (give -y to replace it)"},
    {"NoClobber", {"-n", "@b.wav", "@old.voc"}, 1, "old.voc exists (give -y to replace it)"},
    {"YesReplaces", {"-y", "@b.wav", "@old.voc"}, 0, "", "old.voc"},
    {"SameFile", {"-y", "-t", "voc", "@a.voc"}, 1, "INPUT and OUTPUT are the same file"},
};

class OptionCases : public ::testing::TestWithParam<Case> {};

TEST_P(OptionCases, StatusAndMessage) {
    const Case& c = GetParam();
    TempDir dir;
    tools::SignalShape tone;
    const Bytes voc =
        tools::makeVoc({tools::soundDataBlock(166, tools::pcmSamples(tone, 11025, 1, 8, 300))});
    testing::writeFile(dir / "a.voc", voc);
    testing::writeFile(dir / "-dash.voc", voc);
    tools::WaveFileLayout stereo;
    stereo.channels = 2;
    stereo.bitsPerSample = 16;
    testing::writeFile(dir / "b.wav",
                       tools::makeWave(stereo, tools::pcmSamples(tone, 22050, 2, 16, 300)));
    tools::WaveFileLayout six;
    six.channels = 6;
    six.bitsPerSample = 16;
    testing::writeFile(dir / "six.wav", tools::makeWave(six, Bytes(6 * 2 * 100, 0)));
    testing::writeFile(dir / "text.txt", Bytes(100, 'x'));
    const Bytes old{'o', 'l', 'd'};
    testing::writeFile(dir / "old.voc", old);
    const auto before = dir.names();

    std::vector<std::string> args;
    for (const std::string& arg : c.args) {
        args.push_back(arg.starts_with("@") ? dir / arg.substr(1) : arg);
    }
    const testing::Outcome outcome = testing::runInProcess(args);
    EXPECT_EQ(outcome.status, c.status) << outcome.err;
    const std::string out(outcome.out.begin(), outcome.out.end());
    const std::string& where = c.status == 0 && c.created == nullptr ? out : outcome.err;
    EXPECT_NE(where.find(c.message), std::string::npos) << "stderr: " << outcome.err;
    if (c.status == 2) {
        EXPECT_NE(outcome.err.find("Try 'sonconv --help'"), std::string::npos);
    }
    if (c.status != 0 || std::string(c.message).empty()) {
        // Errors say one thing; a quiet or clean run says nothing at all.
        EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), c.status == 0   ? 0
                                                                            : c.status == 2 ? 2
                                                                                            : 1)
            << outcome.err;
    }
    if (c.created != nullptr) {
        EXPECT_GT(testing::readFile(dir / c.created).size(), 26u);
    } else {
        EXPECT_EQ(dir.names(), before) << "a failed run leaves nothing behind";
        EXPECT_EQ(testing::readFile(dir / "old.voc"), old);
    }
}

INSTANTIATE_TEST_SUITE_P(CommandLine, OptionCases, ::testing::ValuesIn(kCases),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

}  // namespace
}  // namespace sonconv
