// The console, keys and ending the program.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform_test_support.h"
#include "tests/support/format_text.h"

namespace {

using platform_test::bytesOf;
using platform_test::makePlatform;
using platform_test::textOf;
using storage::kNoHandle;

/// A pipe holding `contents`, its writing end closed: the reading end.
int pipeWith(const std::string& contents) {
    int ends[2];
    if (pipe(ends) != 0) {
        return -1;
    }
    if (!contents.empty() &&
        write(ends[1], contents.data(), contents.size()) != static_cast<ssize_t>(contents.size())) {
        return -1;
    }
    close(ends[1]);
    return ends[0];
}

/// An unnamed temporary file for output.
int outputFile() {
    char name[] = "/tmp/sonconv-console-XXXXXX";
    const int fd = mkstemp(name);
    unlink(name);
    return fd;
}

std::string contentsOf(int fd) {
    std::string text;
    char buffer[4096];
    for (off_t at = 0;;) {
        const ssize_t got = pread(fd, buffer, sizeof buffer, at);
        if (got <= 0) {
            return text;
        }
        text.append(buffer, static_cast<std::size_t>(got));
        at += got;
    }
}

struct KeyCase {
    const char* label;
    std::string input;
    std::vector<int> keys;  // the keys read one after the other
};

void PrintTo(const KeyCase& c, std::ostream* os) {
    *os << c.label;
}

class KeyTest : public ::testing::TestWithParam<std::tuple<KeyCase, platform_test::StorageKind>> {};

TEST_P(KeyTest, OneByteAKeyAndTheEndIsN) {
    const KeyCase& c = std::get<0>(GetParam());
    platform_test::TestDrives drives(std::get<1>(GetParam()));
    platform::PlatformConfig config;
    config.inputFd = pipeWith(c.input);
    ASSERT_GE(config.inputFd, 0);
    drives.memory().setInput(c.input);
    auto host = drives.platform(config);
    std::vector<int> keys;
    for (std::size_t i = 0; i < c.keys.size(); ++i) {
        keys.push_back(host->readKey());
    }
    EXPECT_EQ(keys, c.keys);
    close(config.inputFd);
}

const KeyCase kKeyCases[] = {
    {"Empty", "", {'N', 'N'}},
    {"Letters", "xyY", {'x', 'y', 'Y', 'N'}},
    {"LineEndsAreKeys", "y\n", {'y', '\n', 'N'}},
    {"HighBytesArePositive", "\xff\x80", {0xFF, 0x80, 'N'}},
};

INSTANTIATE_TEST_SUITE_P(Console, KeyTest,
                         ::testing::Combine(::testing::ValuesIn(kKeyCases),
                                            ::testing::Values(platform_test::StorageKind::Posix,
                                                              platform_test::StorageKind::Memory)),
                         [](const auto& case_info) {
                             return std::string(std::get<0>(case_info.param).label) + "_" +
                                    platform_test::nameOf(std::get<1>(case_info.param));
                         });

// Over the storage in memory, where each stream is its own string: one stream's text is
// written out before the other takes text, all of it before a key is awaited, the rest at
// the end, none of it twice.
TEST(ConsoleTest, TextIsOutBeforeAKeyIsReadAndAtTheEnd) {
    platform_test::TestDrives drives(platform_test::StorageKind::Memory);
    drives.memory().setInput("y");
    auto host = drives.platform();
    host->writeOut("question ");
    host->writeConsole("progress\r");
    host->writeOut("(Y/N)");
    const storage::MemoryStorage& memory = drives.memory();
    EXPECT_EQ(memory.output(), "question ");
    EXPECT_EQ(memory.console(), "progress\r");
    EXPECT_EQ(host->readKey(), 'y');
    EXPECT_EQ(memory.output(), "question (Y/N)");
    EXPECT_EQ(memory.console(), "progress\r");
    host->writeOut("\n");
    host->finish();
    EXPECT_EQ(memory.output(), "question (Y/N)\n");
    EXPECT_EQ(memory.console(), "progress\r");
}

TEST(ConsoleTest, KeyReadErrorIsN) {
    harness::Sandbox sandbox("C");
    platform::PlatformConfig config;
    config.inputFd = outputFile();
    close(config.inputFd);  // reading a closed descriptor fails
    auto host = makePlatform(sandbox, config);
    EXPECT_EQ(host->readKey(), 'N');
}

TEST(ConsoleTest, OutputAndConsoleKeepTheirOrderOnOneDescriptor) {
    harness::Sandbox sandbox("C");
    platform::PlatformConfig config;
    config.outputFd = outputFile();
    config.consoleFd = config.outputFd;
    config.inputFd = pipeWith("y");
    {
        auto host = makePlatform(sandbox, config);
        host->writeOut("banner\n");
        host->writeConsole("A -> B 50 % \r");
        host->writeConsole("A -> B 100 % \r");
        host->writeOut("\n");
        host->writeOut("exists ? (Y/N)");
        EXPECT_EQ(host->readKey(), 'y');
        // Everything written before the key is out before the key is read.
        EXPECT_EQ(contentsOf(config.outputFd),
                  "banner\nA -> B 50 % \rA -> B 100 % \r\nexists ? (Y/N)");
        host->writeOut("\n");
        host->writeConsole("block 1 \r");
        host->writeOut("done.\n");
        host->writeConsole("end \r");
        host->finish();
        EXPECT_EQ(contentsOf(config.outputFd),
                  "banner\nA -> B 50 % \rA -> B 100 % \r\nexists ? (Y/N)\nblock 1 \rdone.\nend \r");
    }
    close(config.outputFd);
    close(config.inputFd);
}

TEST(ConsoleTest, ConsoleOnATerminalIsWrittenAtOnce) {
    int master = -1;
    int slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    harness::Sandbox sandbox("C");
    platform::PlatformConfig config;
    config.consoleFd = slave;
    config.outputFd = outputFile();
    auto host = makePlatform(sandbox, config);
    host->writeOut("message");
    host->writeConsole("progress\r");
    EXPECT_EQ(contentsOf(config.outputFd), "message");  // standard output went first
    pollfd ready{master, POLLIN, 0};
    ASSERT_EQ(poll(&ready, 1, 2000), 1);
    char buffer[64];
    const ssize_t got = read(master, buffer, sizeof buffer);
    EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(std::max<ssize_t>(got, 0))),
              "progress\r");
    host.reset();
    close(config.outputFd);
    close(master);
    close(slave);
}

// A terminal whose settings a key read must change and give back.
class TerminalTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
        termios settings{};
        ASSERT_EQ(tcgetattr(slave, &settings), 0);
        settings.c_lflag |= ICANON | ECHO;
        ASSERT_EQ(tcsetattr(slave, TCSANOW, &settings), 0);
    }
    void TearDown() override {
        close(master);
        close(slave);
    }
    tcflag_t localFlags() {
        termios settings{};
        tcgetattr(slave, &settings);
        return settings.c_lflag;
    }
    int master = -1;
    int slave = -1;
};

TEST_F(TerminalTest, KeyIsReadWithoutEchoOrLineAndSettingsComeBack) {
    harness::Sandbox sandbox("C");
    platform::PlatformConfig config;
    config.inputFd = slave;
    auto host = makePlatform(sandbox, config);
    // A single key without a line end: canonical mode would wait for the line.
    std::thread typist([this] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while ((localFlags() & ICANON) != 0 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if ((localFlags() & ICANON) != 0) {
            ADD_FAILURE() << "the key read left the terminal in canonical mode";
            EXPECT_EQ(write(master, "k\n", 2), 2);  // so that the read ends all the same
            return;
        }
        EXPECT_EQ(localFlags() & ECHO, 0u);
        EXPECT_EQ(write(master, "k", 1), 1);
    });
    EXPECT_EQ(host->readKey(), 'k');
    typist.join();
    EXPECT_EQ(localFlags() & (ICANON | ECHO), static_cast<tcflag_t>(ICANON | ECHO));
    pollfd echoed{master, POLLIN, 0};
    EXPECT_EQ(poll(&echoed, 1, 100), 0) << "the key was echoed";
}

// A child process reading a key from the terminal; the parent waits until the read has
// changed the terminal's mode. The child's exit status is the key it read.
class SignalledKeyReadTest : public TerminalTest {
  protected:
    void startKeyRead() {
        child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // A process group of its own, whose parent is in another group of the session: in
            // an orphaned group (a test run started with setsid, as some CI runners do) the
            // system discards a SIGTSTP whose action is the default, and nothing would stop.
            setpgid(0, 0);
            const rlimit noCore{0, 0};
            setrlimit(RLIMIT_CORE, &noCore);
            harness::Sandbox sandbox("C");
            platform::PlatformConfig config;
            config.inputFd = slave;
            auto host = makePlatform(sandbox, config);
            _exit(host->readKey());
        }
        ASSERT_TRUE(waitForFlags(0)) << "the key read never changed the terminal";
    }
    /// Waits until ICANON is as `icanon` says: true, or false after ten seconds.
    bool waitForFlags(tcflag_t icanon) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while ((localFlags() & ICANON) != icanon && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return (localFlags() & ICANON) == icanon;
    }
    /// The child's status once it ended or stopped, or -1 (and the child killed) after ten
    /// seconds.
    int waitForChild(int options = 0) {
        int status = 0;
        for (int waited = 0; waited < 10000; ++waited) {
            if (waitpid(child, &status, WNOHANG | options) == child) {
                return status;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        return -1;
    }
    pid_t child = -1;
};

class EndingSignalTest : public SignalledKeyReadTest, public ::testing::WithParamInterface<int> {};

TEST_P(EndingSignalTest, SettingsComeBackWhenTheSignalEndsTheProgram) {
    startKeyRead();
    kill(child, GetParam());
    const int status = waitForChild();
    ASSERT_NE(status, -1) << "the signal did not end the program";
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), GetParam());
    EXPECT_EQ(localFlags() & (ICANON | ECHO), static_cast<tcflag_t>(ICANON | ECHO));
}

INSTANTIATE_TEST_SUITE_P(Console, EndingSignalTest,
                         ::testing::Values(SIGINT, SIGTERM, SIGHUP, SIGQUIT),
                         [](const auto& case_info) { return std::string(strsignal(case_info.param)); });

TEST_F(SignalledKeyReadTest, StopGivesTheTerminalBackAndGoingOnTakesItAgain) {
    startKeyRead();
    kill(child, SIGTSTP);
    const int stopped = waitForChild(WUNTRACED);
    ASSERT_NE(stopped, -1) << "the program did not stop";
    ASSERT_TRUE(WIFSTOPPED(stopped));
    EXPECT_EQ(localFlags() & (ICANON | ECHO), static_cast<tcflag_t>(ICANON | ECHO))
        << "stopped with the terminal in key mode";
    kill(child, SIGCONT);
    EXPECT_TRUE(waitForFlags(0)) << "the key read did not get its mode back";
    EXPECT_EQ(localFlags() & ECHO, 0u);
    ASSERT_EQ(write(master, "y", 1), 1);
    const int ended = waitForChild();
    ASSERT_NE(ended, -1) << "the key read did not end";
    ASSERT_TRUE(WIFEXITED(ended));
    EXPECT_EQ(WEXITSTATUS(ended), 'y');
    EXPECT_EQ(localFlags() & (ICANON | ECHO), static_cast<tcflag_t>(ICANON | ECHO));
}

TEST(HostConfigTest, ClosedStandardDescriptorsGetDevNull) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(0);
        close(2);
        platform::hostConfig();
        struct stat null {};
        struct stat in {};
        struct stat err {};
        stat("/dev/null", &null);
        const bool ok = fstat(0, &in) == 0 && fstat(2, &err) == 0 && in.st_rdev == null.st_rdev &&
                        err.st_rdev == null.st_rdev;
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(RunProgramTest, StatusComesFromReturnOrExit) {
    harness::Sandbox sandbox("C");
    auto host = makePlatform(sandbox);
    EXPECT_EQ(
        platform::runProgram(
            *host, {}, [](platform::Platform&, const std::vector<std::string>&) { return 5; }),
        5);
    storage::Handle left = kNoHandle;
    static storage::Handle* leftOpen = nullptr;
    leftOpen = &left;
    const int status = platform::runProgram(
        *host, {"x"}, [](platform::Platform& platform, const std::vector<std::string>&) -> int {
            *leftOpen = platform.create("left");
            platform.exitProgram(255);
            return 0;  // not reached
        });
    EXPECT_EQ(status, 255);
    ASSERT_NE(left, kNoHandle);
    EXPECT_EQ(host->tell(left), -1);  // closed by the end of the program
}

}  // namespace
