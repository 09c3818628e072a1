// A real full disk through the built programs: the file size limit of the process (with
// SIGXFSZ ignored, so a write past it fails with EFBIG) and /dev/full as the target. These go
// through the POSIX layer's own paths: a short write found while gathered bytes are flushed,
// at a later write request or at the close, and a device that refuses every byte.

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "tests/faults/fault_sweep.h"
#include "tests/support/harness.h"
#include "tools/fixtures.h"

namespace {

using faults::Bytes;

struct LimitedRun {
    int status = -1;
    std::string out;
};

/// Runs `binary` in `directory` with files limited to `limit` bytes and SIGXFSZ ignored.
/// Standard output comes back through a pipe and the console goes to /dev/null, so neither
/// counts against the limit.
LimitedRun runLimited(const std::filesystem::path& binary, const std::filesystem::path& directory,
                      const std::vector<std::string>& arguments, const std::string& input,
                      rlim_t limit) {
    int inPipe[2];
    int outPipe[2];
    if (pipe(inPipe) != 0 || pipe(outPipe) != 0) {
        return {};
    }
    // The answers fit the pipe's buffer, so they are written before the child starts.
    if (!input.empty() && write(inPipe[1], input.data(), input.size()) < 0) {
        return {};
    }
    close(inPipe[1]);
    std::vector<std::string> words{binary.string()};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    const std::string program = binary.string();
    const std::string place = directory.string();

    const pid_t child = fork();
    if (child == 0) {
        const int null = open("/dev/null", O_WRONLY);
        const rlimit fileSize{limit, limit};
        if (null < 0 || chdir(place.c_str()) != 0 || dup2(inPipe[0], 0) < 0 ||
            dup2(outPipe[1], 1) < 0 || dup2(null, 2) < 0 ||
            setrlimit(RLIMIT_FSIZE, &fileSize) != 0 || signal(SIGXFSZ, SIG_IGN) == SIG_ERR) {
            _exit(126);
        }
        close(outPipe[0]);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    close(inPipe[0]);
    close(outPipe[1]);
    LimitedRun result;
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(outPipe[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        result.out.append(buffer, static_cast<std::size_t>(got));
    }
    close(outPipe[0]);
    int status = 0;
    while (child > 0 && waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

struct Case {
    const char* name;
    const char* program;
    Bytes (*source)();
    std::vector<std::string> arguments;
    rlim_t limit;                      // 0: the target is a link to /dev/full instead
    std::vector<std::string> endings;  // what standard output may end with
    int status;
    bool kept;  // the target stays as far as it was written
};

Bytes wave(std::uint16_t channels, std::uint16_t bits, std::uint32_t frames) {
    tools::WaveFileLayout layout;
    layout.channels = channels;
    layout.bitsPerSample = bits;
    layout.rate = 22050;
    tools::SignalShape signal;
    return tools::makeWave(layout, tools::pcmSamples(signal, 22050, channels, bits, frames));
}

Bytes smallWave() {
    return wave(1, 8, 5000);
}
Bytes largeWave() {
    return wave(1, 8, 600'000);
}
Bytes largeWave16() {
    return wave(2, 16, 300'000);
}

Bytes voc(std::uint16_t bits, std::uint32_t frames) {
    tools::SignalShape signal;
    return tools::makeVoc(
        {tools::newSoundDataBlock(11025, static_cast<std::uint8_t>(bits), 1, bits == 16 ? 4 : 0,
                                  tools::pcmSamples(signal, 11025, 1, bits, frames))});
}

Bytes smallVoc() {
    return voc(8, 5000);
}
Bytes largeVoc() {
    return voc(16, 300'000);
}

const std::string kBlokFull = "\nSONBLOK: error 1010: No space left on device.\n";
const std::string kBlokWrite = "Error writing file OUT.VOC.\n";
const std::string kBlokReduction = "insufficient disk space\n\nError occurred in conversion.\n";
const std::string kRiffFull = "SONRIFF: error 1006 : Disk full.\n\n";

const Case kCases[] = {
    // All of the file is gathered: the limit shows when the VOC file is closed.
    {"SonblokSmallCopy",
     "sonblok",
     smallWave,
     {"src.wav", "out.voc"},
     3000,
     {kBlokFull, kBlokWrite},
     1,
     true},
    {"SonblokLargeCopy",
     "sonblok",
     largeWave,
     {"src.wav", "out.voc"},
     100'000,
     {kBlokFull},
     1,
     true},
    {"SonblokReduction",
     "sonblok",
     largeWave16,
     {"src.wav", "out.voc", "/8"},
     50'000,
     {kBlokReduction},
     1,
     true},
    {"SonblokDevFull",
     "sonblok",
     smallWave,
     {"src.wav", "out.voc"},
     0,
     {kBlokFull, kBlokWrite},
     1,
     false},
    {"SonriffSmall", "sonriff", smallVoc, {"src.voc", "out.wav"}, 2000, {kRiffFull}, 255, false},
    {"SonriffLarge",
     "sonriff",
     largeVoc,
     {"src.voc", "out.wav", "/r44"},
     100'000,
     {kRiffFull},
     255,
     false},
    {"SonriffDevFull", "sonriff", smallVoc, {"src.voc", "out.wav"}, 0, {kRiffFull}, 255, false},
};

class FullDisk : public ::testing::TestWithParam<Case> {};

TEST_P(FullDisk, ReportedAndNothingClaimedThatIsMissing) {
    const Case& c = GetParam();
    const std::filesystem::path binary = support::builtProgram(c.program);
    ASSERT_TRUE(std::filesystem::exists(binary)) << binary;
    const std::string sourceName = c.arguments[0];
    const std::string targetName = c.arguments[1] == "out.voc" ? "OUT.VOC" : "OUT.WAV";
    const Bytes source = c.source();

    // The same conversion without a limit gives the file the limited one must be a prefix of.
    harness::Sandbox reference;
    reference.writeFile(sourceName, source);
    const LimitedRun full = runLimited(binary, reference.path(""), c.arguments, {}, RLIM_INFINITY);
    ASSERT_EQ(full.status, std::string(c.program) == "sonblok" ? 0 : 128) << full.out;
    const std::map<std::string, Bytes> written = reference.files();
    ASSERT_EQ(written.size(), 2u);
    const Bytes complete =
        written.begin()->first == sourceName ? written.rbegin()->second : written.begin()->second;

    harness::Sandbox sandbox;
    sandbox.writeFile(sourceName, source);
    std::string input;
    if (c.limit == 0) {
        std::filesystem::create_symlink("/dev/full", sandbox.path(targetName));
        input = "Y";
    }
    ASSERT_LT(c.limit, complete.size());
    const LimitedRun got = runLimited(binary, sandbox.path(""), c.arguments, input,
                                      c.limit == 0 ? RLIM_INFINITY : c.limit);

    EXPECT_EQ(got.status, c.status) << got.out;
    bool endingFound = false;
    for (const std::string& ending : c.endings) {
        endingFound = endingFound || faults::endsWith(got.out, ending);
    }
    EXPECT_TRUE(endingFound) << got.out;
    EXPECT_EQ(sandbox.readFile(sourceName), source);
    if (c.limit == 0) {
        EXPECT_TRUE(std::filesystem::is_symlink(sandbox.path(targetName)))
            << "the link to the device was removed";
        EXPECT_EQ(sandbox.files().size(), 1u);
        return;
    }
    const std::map<std::string, Bytes> left = sandbox.files();
    if (!c.kept) {
        EXPECT_EQ(left.size(), 1u) << "the target of a failed conversion was not deleted";
        return;
    }
    ASSERT_EQ(left.size(), 2u);
    const Bytes& target =
        left.begin()->first == sourceName ? left.rbegin()->second : left.begin()->second;
    EXPECT_EQ(target.size(), c.limit) << "the bytes that fitted were not all stored";
    EXPECT_TRUE(faults::isPrefix(target, complete));
}

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

INSTANTIATE_TEST_SUITE_P(Binaries, FullDisk, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& case_info) {
                             return std::string(case_info.param.name);
                         });

}  // namespace
