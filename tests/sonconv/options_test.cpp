// The command line: every option, its values and combinations, with the status and the message
// each gives, run in-process in a directory of small files.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include "sonconv/options.h"
#include "tests/support/sonconv_runs.h"
#include "tools/fixtures.h"

namespace sonconv {
namespace {

using testing::Bytes;
using testing::TempDir;

// One run of the program. The message has to occur somewhere in the stream checked, so a
// distinctive part of the line is enough; an empty one stands for a successful run that must put
// no line on standard error.
struct Case {
    const char* name;
    std::vector<std::string> args;  // "@" at the start of an argument stands for the directory
    // 0 for success, 1 for a run that failed on its files or their contents, 2 for a wrong command
    // line.
    int status;
    const char* message;  // expected in standard error (or standard output for 0 and no file)
    const char* created = nullptr;  // a file the run must leave
};

// GoogleTest finds this by the argument's type when it prints a parameter; without it a failure
// would show the raw bytes of the struct. It has to stay in the namespace of Case.
void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

// The rows rely on the files that the test below creates. A name must be unique and made of
// letters and digits, as it becomes part of the test's name. Where a row gives no output, the
// result stands beside the input with the extension of the output's kind: a.voc gives a.wav. With
// -t voc the same rule turns a.voc into itself, which SameFile expects to be refused even with -y.
const Case kCases[] = {
    {"Help", {"--help"}, 0, "Usage: sonconv [OPTION]... INPUT [OUTPUT]"},
    {"Version", {"--version"}, 0, "sonconv "},
    {"UnknownLongOption", {"--bogus", "@a.voc"}, 2, "unrecognized option '--bogus'"},
    {"UnknownShortOption", {"-x", "@a.voc"}, 2, "invalid option -- 'x'"},
    {"AmbiguousPrefix",
     {"--n", "@a.voc"},
     2,
     "option '--n' is ambiguous; possibilities: '--no-clobber' '--no-metadata'"},
    {"AmbiguousPrefixWithValue",
     {"--no=1", "@a.voc"},
     2,
     "option '--no' is ambiguous; possibilities: '--no-clobber' '--no-metadata'"},
    {"UnknownExtension",
     {"@b.wav", "@song.mp3"},
     2,
     "song.mp3: the extension 'mp3' names neither a WAVE nor a VOC file: give -t wav or -t voc"},
    {"UnknownExtensionFromVoc", {"@a.voc", "@a.Wav2"}, 2, "give -t wav or -t voc"},
    {"UnknownExtensionWithType", {"-t", "voc", "@b.wav", "@song.mp3"}, 0, "", "song.mp3"},
    {"WaveExtensionInAnyCase", {"@a.voc", "@x.WaVe"}, 0, "", "x.WaVe"},
    {"TrailingDotIsNoExtension", {"@b.wav", "@x."}, 0, "", "x."},
    {"MissingValue", {"@a.voc", "-t"}, 2, "needs a value"},
    {"BadType", {"-t", "aiff", "@a.voc"}, 2, "invalid value 'aiff' for -t"},
    {"BadBits", {"-b", "12", "@a.voc"}, 2, "invalid value '12' for -b"},
    {"BadChannels", {"--channels=3", "@a.voc"}, 2, "invalid value '3' for -c"},
    {"BadEncoding", {"-e", "gsm", "@b.wav"}, 2, "invalid value 'gsm' for -e"},
    {"BadLoops", {"--loops=twice", "@a.voc"}, 2, "for --loops"},
    {"BadSilence", {"--silence=loud", "@a.voc"}, 2, "for --silence"},
    {"MaxDurationZero", {"--max-duration=0", "@a.voc"}, 2, "invalid value '0' for --max-duration"},
    {"MaxDurationWithUnit", {"--max-duration", "1h", "@a.voc"}, 2, "invalid value '1h'"},
    {"MaxDurationTooLarge", {"--max-d=1000000001", "@a.voc"}, 2, "seconds from 1 to 1000000000"},
    {"YesAndNoClobber", {"-y", "-n", "@a.voc"}, 2, "-y and -n cannot be given together"},
    {"OldWithSixteenBits", {"--old", "-b", "16", "@b.wav"}, 2, "--old writes 8-bit PCM only"},
    {"OldWithAlaw", {"--old", "-e", "alaw", "@b.wav"}, 2, "--old writes 8-bit PCM only"},
    {"BitsWithMulaw", {"-b", "8", "-e", "mulaw", "@b.wav"}, 2, "cannot be given with -e"},
    {"AlawForWaveOutput", {"-e", "a-law", "@a.voc"}, 0, "", "a.wav"},
    {"PcmForNamedWave", {"-e", "pcm", "@b.wav", "-t", "wav", "@c.wav"}, 0, "", "c.wav"},
    {"WideBitsForVoc",
     {"-b", "24", "@b.wav"},
     2,
     "a VOC file holds 8-bit and 16-bit PCM, A-law, mu-law and the 8-bit ADPCMs: -b 24 is for a "
     "WAVE output"},
    {"FloatForVoc", {"-e", "floating-point", "@b.wav"}, 2, "-e floating-point is for a WAVE"},
    {"OldWithWideBits", {"--old", "-b", "32", "@b.wav"}, 2, "-b 16, 24 or 32 cannot be given"},
    {"OldWithFloat", {"--old", "-e", "floating-point", "@b.wav"}, 2, "--old writes 8-bit PCM"},
    {"FloatOfSixteenBits",
     {"-e", "floating-point", "-b", "16", "@a.voc"},
     2,
     "-e floating-point writes 32-bit float: -b can only be 32 with it"},
    {"SignedEightBits", {"-e", "signed-integer", "-b", "8", "@a.voc"}, 2, "takes -b 16, 24 or 32"},
    {"UnsignedSixteenBits",
     {"-e", "unsigned-integer", "-b", "16", "@a.voc"},
     2,
     "-e unsigned-integer takes -b 8"},
    {"RateInKilohertz", {"-r", "22.05k", "@a.voc"}, 0, "", "a.wav"},
    {"RateNotAWholeNumberOfHertz", {"-r", "22.0505k", "@a.voc"}, 2, "invalid value '22.0505k'"},
    {"OldForWaveOutput", {"--old", "@a.voc"}, 2, "--old is a layout of VOC files"},
    // The 8-bit ADPCMs: mono VOC files, without a width or a dither of their own.
    {"Adpcm8OfStereoRefused",
     {"-e", "adpcm8-4", "@b.wav"},
     1,
     "b.wav: 2 channels; the 8-bit ADPCMs hold one channel: give -c 1 to mix the channels"},
    {"Adpcm8OfStereoMixed", {"-e", "adpcm8-2.6", "-c", "1", "@b.wav"}, 0, "", "b.voc"},
    {"Adpcm8OldLayout", {"--old", "-e", "adpcm8-2", "-c", "1", "@b.wav", "@o.voc"}, 0, "", "o.voc"},
    {"Adpcm8WithDither",
     {"-e", "adpcm8-4", "-c", "1", "--dither", "@b.wav"},
     2,
     "--dither cannot be given with the 8-bit ADPCMs"},
    {"Adpcm8WithBits", {"-e", "adpcm8-2", "-b", "8", "-c", "1", "@b.wav"}, 2, "-b sets the width"},
    {"Adpcm8WithTwoChannels", {"-e", "adpcm8-2", "-c", "2", "@b.wav"}, 2, "hold one channel: -c 2"},
    {"Adpcm8ForWave",
     {"-e", "adpcm8-4", "@a.voc"},
     2,
     "a WAVE file holds PCM, 32-bit float, A-law and mu-law: -e adpcm8-4 is for a VOC output"},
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

// Each case gets a directory of its own with the same files, so that no case sees another's output
// and the listings before and after the run can be compared.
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
    // Short enough to be told from a real output: the size check at the end can only pass for
    // old.voc if it was replaced.
    const Bytes old{'o', 'l', 'd'};
    testing::writeFile(dir / "old.voc", old);
    // Taken after the last file is written: one added below this line would look like something
    // the run left behind.
    const auto before = dir.names();

    std::vector<std::string> args;
    for (const std::string& arg : c.args) {
        // The @ is dropped and the rest joined to the directory, so @a.voc becomes the path of
        // a.voc in it. Options and their plain values go through unchanged.
        args.push_back(arg.starts_with("@") ? dir / arg.substr(1) : arg);
    }
    const testing::Outcome outcome = testing::runInProcess(args);
    EXPECT_EQ(outcome.status, c.status) << outcome.err;
    const std::string out(outcome.out.begin(), outcome.out.end());
    // Rows that succeed and create no file, such as Help, answer on standard output. A successful
    // conversion can still have a note on standard error, as FirstTwoChannels expects.
    const std::string& where = c.status == 0 && c.created == nullptr ? out : outcome.err;
    // An empty message is found in any text, so this holds by itself for the quiet rows; the line
    // count below is what tests them.
    EXPECT_NE(where.find(c.message), std::string::npos) << "stderr: " << outcome.err;
    // This hint is the second line of a usage error, which is why two line feeds are counted for
    // status 2 below.
    if (c.status == 2) {
        EXPECT_NE(outcome.err.find("Try 'sonconv --help'"), std::string::npos);
    }
    // Successful rows with a message are left out: FirstTwoChannels, for one, writes its note to
    // standard error and would break the count of 0.
    if (c.status != 0 || std::string(c.message).empty()) {
        // Errors say one thing; a quiet or clean run says nothing at all.
        EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), c.status == 0   ? 0
                                                                            : c.status == 2 ? 2
                                                                                            : 1)
            << outcome.err;
    }
    if (c.created != nullptr) {
        // A VOC header alone is 26 bytes, so a VOC output must hold something after it.
        EXPECT_GT(testing::readFile(dir / c.created).size(), 26u);
    } else {
        // Covers Help and Version too. The bytes of old.voc are compared as well, since a listing
        // of names would not show that it was overwritten.
        EXPECT_EQ(dir.names(), before) << "a failed run leaves nothing behind";
        EXPECT_EQ(testing::readFile(dir / "old.voc"), old);
    }
}

INSTANTIATE_TEST_SUITE_P(CommandLine, OptionCases, ::testing::ValuesIn(kCases),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

// Each option reaches its own field, by its short name, its long name and an abbreviation of it.
struct ValueCase {
    const char* name;
    std::vector<std::string> args;
    bool (*holds)(const Options& options);
};

void PrintTo(const ValueCase& c, std::ostream* out) {
    *out << c.name;
}

// The rows cover a value after a space, after an equals sign and joined to its short option, as in
// -b8, and short flags run together, as in -yq. --no-m can only be --no-metadata, while --no alone
// is ambiguous in the table above. Several rows also check that a neighbouring field kept its
// default, which catches an option wired to the wrong one.
const ValueCase kValueCases[] = {
    {"TypeVoc", {"-t", "voc", "a"}, [](const Options& o) { return o.type == FileKind::Voc; }},
    {"TypeWav", {"--type=wav", "a"}, [](const Options& o) { return o.type == FileKind::Wave; }},
    {"Bits16", {"--bi", "16", "a"}, [](const Options& o) { return o.bits == 16; }},
    {"Bits8", {"-b8", "a"}, [](const Options& o) { return o.bits == 8; }},
    {"Channels", {"--channels", "2", "a"}, [](const Options& o) { return o.channels == 2; }},
    {"Rate", {"-r", "1000000", "a"}, [](const Options& o) { return o.rate == 1000000; }},
    {"LowestRate", {"--rate=1000", "a"}, [](const Options& o) { return o.rate == 1000; }},
    {"Alaw",
     {"-e", "alaw", "a"},
     [](const Options& o) { return o.encoding == OutputEncoding::Alaw; }},
    {"Mulaw",
     {"--enc=mulaw", "a"},
     [](const Options& o) { return o.encoding == OutputEncoding::Mulaw; }},
    {"Pcm", {"-epcm", "a"}, [](const Options& o) { return o.encoding == OutputEncoding::Pcm; }},
    {"Dither", {"--dither", "a"}, [](const Options& o) { return o.dither && !o.oldLayout; }},
    {"Old", {"--old", "a"}, [](const Options& o) { return o.oldLayout && !o.dither; }},
    {"LoopsOnce",
     {"--loops=once", "a"},
     [](const Options& o) { return !o.playLoops && o.playSilence; }},
    {"SilenceSkip",
     {"--silence", "skip", "a"},
     [](const Options& o) { return o.playLoops && !o.playSilence; }},
    {"NoMetadata", {"--no-m", "a"}, [](const Options& o) { return !o.metadata; }},
    {"MaxDuration",
     {"--max-duration=90", "a"},
     [](const Options& o) { return o.maxDuration == 90; }},
    {"Defaults",
     {"a"},
     [](const Options& o) {
         // A 0 for bits, channels or rate and an empty type are what an option not given leaves
         // behind. The limit of 86400 seconds is one day.
         return o.metadata && o.playLoops && o.playSilence && !o.yes && !o.noClobber && !o.quiet &&
                o.bits == 0 && o.channels == 0 && o.rate == 0 && !o.type &&
                o.maxDuration == 86400 && o.encoding == OutputEncoding::Default;
     }},
    {"ShortFlagsTogether",
     {"-yq", "a"},
     [](const Options& o) { return o.yes && o.quiet && !o.noClobber; }},
    {"NoClobber", {"--no-clobber", "a"}, [](const Options& o) { return o.noClobber && !o.yes; }},
    {"InfoJson",
     {"--info", "--json", "a", "b"},
     [](const Options& o) { return o.info && o.json && o.operands.size() == 2; }},
};

class OptionValues : public ::testing::TestWithParam<ValueCase> {};

TEST_P(OptionValues, ReachTheirFields) {
    const ParsedOptions parsed = parseOptions(GetParam().args);
    ASSERT_EQ(parsed.usageError, "");
    EXPECT_TRUE(GetParam().holds(parsed.options));
    // The last argument of every row is an operand; it must not be swallowed as a value by the
    // option before it, as could happen with a flag such as --dither.
    EXPECT_EQ(parsed.options.operands.back(), GetParam().args.back());
}

INSTANTIATE_TEST_SUITE_P(CommandLine, OptionValues, ::testing::ValuesIn(kValueCases),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

// A non-empty input that yields no sample is an error: status 1, no output file, an existing
// one untouched, and nothing on standard output.
struct NoSoundCase {
    const char* name;
    Bytes input;
};

void PrintTo(const NoSoundCase& c, std::ostream* out) {
    *out << c.name;
}

class NoSound : public ::testing::TestWithParam<NoSoundCase> {};

// Three runs over the same input: to a new file, over an existing one with -y, and to standard
// output. Each gives -t, because the inputs are of both kinds and an output of the input's own
// kind has to be asked for.
TEST_P(NoSound, IsAnErrorThatWritesNothing) {
    TempDir dir;
    testing::writeFile(dir / "in", GetParam().input);
    const Bytes old{'o', 'l', 'd'};
    testing::writeFile(dir / "old.bin", old);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-t", "wav", dir / "in", dir / "new.wav"},
          std::vector<std::string>{"-y", "-t", "voc", dir / "in", dir / "old.bin"},
          std::vector<std::string>{"-t", "wav", dir / "in", "-"}}) {
        const testing::Outcome outcome = testing::runInProcess(args);
        EXPECT_EQ(outcome.status, 1) << outcome.err;
        EXPECT_NE(outcome.err.find(dir / "in: the input holds no sound: nothing is written"),
                  std::string::npos)
            << outcome.err;
        EXPECT_TRUE(outcome.out.empty()) << "the header waits for the first sample";
        EXPECT_EQ(dir.names(), (std::vector<std::string>{"in", "old.bin"}));
        // The permission given by -y does not matter here: a run that finds nothing to write must
        // leave the old bytes in place.
        EXPECT_EQ(testing::readFile(dir / "old.bin"), old);
    }
}

// Silence counts as sound, written as frames or kept as a block of its own.
TEST(NoSound, SilenceAloneIsWrittenInEitherForm) {
    TempDir dir;
    testing::writeFile(dir / "in.voc", tools::makeVoc({tools::silenceBlock(100, 166)}));
    // The input holds one silence block and no sample data. Both VOC rows need -t, the input being
    // a VOC file as well; the first leaves the treatment of silence to the default, the second
    // asks for it to be played.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{dir / "in.voc", dir / "out.wav"},
          std::vector<std::string>{"-t", "voc", dir / "in.voc", dir / "out.voc"},
          std::vector<std::string>{"-t", "voc", "--silence=play", dir / "in.voc",
                                   dir / "frames.voc"}}) {
        const testing::Outcome outcome = testing::runInProcess(args);
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        // A VOC file without blocks is 26 bytes of header and the one-byte Terminator, so a VOC
        // output has to be longer than 27 bytes to hold the silence.
        EXPECT_GT(testing::readFile(args.back()).size(), 26u + 1u);
    }
}

// An empty VOC file is its header and the Terminator, so taking off the last byte leaves a file
// that ends where its first block should start. VocEmpty keeps the Terminator and covers the other
// way of holding nothing.
Bytes vocHeaderOnly() {
    Bytes file = tools::makeVoc({});
    file.pop_back();  // the Terminator
    return file;
}

// The reasons for no sound differ: no blocks at all, blocks of unknown type, known blocks that
// carry no samples, a sound block without sample bytes, and a WAVE file without samples.
INSTANTIATE_TEST_SUITE_P(
    Inputs, NoSound,
    ::testing::Values(
        NoSoundCase{"VocHeaderCut", vocHeaderOnly()}, NoSoundCase{"VocEmpty", tools::makeVoc({})},
        NoSoundCase{"VocUnknownBlocksOnly",
                    tools::makeVoc({tools::rawBlock(42, {1, 2, 3}), tools::rawBlock(99, {4})})},
        NoSoundCase{"VocMarkersAndTextOnly",
                    tools::makeVoc({tools::markerBlock(1), tools::textBlock("x")})},
        NoSoundCase{"VocEmptySoundBlock",
                    tools::makeVoc({tools::newSoundDataBlock(8000, 8, 1, 0, {})})},
        NoSoundCase{"WaveEmpty", tools::makeWave({}, {})}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

// Sound is not written onto a terminal unless -t says that it is meant.
TEST(OutputToTerminal, RefusedWithoutTypeWrittenWithIt) {
    // A pseudo-terminal lets the test run where no terminal is attached. O_NOCTTY keeps it from
    // becoming the controlling terminal of the test process.
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    // grantpt and unlockpt have to come before the other side is opened, as opening it while it is
    // locked fails.
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    TempDir dir;
    tools::SignalShape tone;
    // 30 samples only: nobody reads master until all runs are over, and a long output could fill
    // the terminal's buffer and block the write for good.
    testing::writeFile(
        dir / "a.voc",
        tools::makeVoc({tools::soundDataBlock(166, tools::pcmSamples(tone, 11025, 1, 8, 30))}));
    struct Row {
        std::vector<std::string> args;
        int status;
        const char* message;
    };
    for (const Row& row : {Row{{dir / "a.voc", "-"}, 2, "sound is not written to a terminal"},
                           Row{{"-q", dir / "a.voc", "-"}, 2, "sound is not written to a terminal"},
                           Row{{"-t", "wav", dir / "a.voc", "-"}, 0, ""}}) {
        // The input stream is an empty file, since the sound comes from a named one. Messages go
        // to a file of their own and not to the terminal, where they would mix with the sound.
        storage::PosixStorageConfig streams;
        streams.inputFd = testing::temporaryFileWith({});
        streams.outputFd = terminal;
        streams.consoleFd = testing::temporaryFileWith({});
        int status = -1;
        {
            // The block ends the life of storage before the messages are read back and the
            // descriptors it was given are closed.
            storage::PosixStorage storage(streams);
            status = runSonconv(row.args, storage);
        }
        const Bytes err = testing::contentsOf(streams.consoleFd);
        const std::string text(err.begin(), err.end());
        EXPECT_EQ(status, row.status) << text;
        EXPECT_NE(text.find(row.message), std::string::npos) << text;
        close(streams.inputFd);
        close(streams.consoleFd);
    }
    // The refused runs wrote nothing: what the terminal holds is one WAVE file.
    char buffer[4096];
    // Without O_NONBLOCK the read would wait for ever if nothing had been written; with it the
    // read fails and the check on n reports it.
    const int flags = fcntl(master, F_GETFL);
    fcntl(master, F_SETFL, flags | O_NONBLOCK);
    const ssize_t n = read(master, buffer, sizeof buffer);
    ASSERT_GT(n, 4);
    // Only the start is compared, since a terminal in its default mode may turn a line feed in the
    // data into two bytes. Text left on the terminal by an earlier row would stand in front and
    // fail the comparison.
    EXPECT_EQ(std::string(buffer, 4), "RIFF");
    close(terminal);
    close(master);
}

// --help lists every option with its long name, each on a line of its own.
TEST(OptionHelp, NamesEveryOption) {
    const std::string help = helpText();
    // Written out by hand: an option added to the program has to be added here too, or its absence
    // from the help goes unnoticed. The values are part of the names, so a change in the choices
    // offered fails as well.
    for (const char* name : {"--type=wav|voc",
                             "--bits=8|16|24|32",
                             "--channels=1|2",
                             "--rate=HZ",
                             "--dither",
                             "--encoding=CODING",
                             "--old",
                             "--signature=TEXT",
                             "--signature-from=FILE",
                             "--loops=play|once",
                             "--silence=play|skip",
                             "--no-metadata",
                             "--yes",
                             "--no-clobber",
                             "--quiet",
                             "--max-duration=SECONDS",
                             "--info",
                             "--json",
                             "--help",
                             "--version"}) {
        // The leading space makes the match start at a word, so a name is not found in the middle
        // of a longer one.
        EXPECT_NE(help.find(std::string(" ") + name), std::string::npos) << name;
    }
}

}  // namespace
}  // namespace sonconv
