// Whole runs of the built programs that something outside them cuts short: a standard output
// closed by its reader, and a signal in the middle of a conversion.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/harness.h"
#include "tools/fixtures.h"

namespace {

using harness::Bytes;

/// Starts the built `program` in `directory` with standard input from /dev/null, standard
/// output to `outputFd` and standard error to /dev/null: the child's process id.
pid_t startProgram(const std::string& program, const std::filesystem::path& directory,
                   const std::vector<std::string>& arguments, int outputFd) {
    const std::string binary = support::builtProgram(program).string();
    std::vector<std::string> words{binary};
    words.insert(words.end(), arguments.begin(), arguments.end());
    const pid_t child = fork();
    if (child == 0) {
        std::vector<char*> argv;
        for (std::string& word : words) {
            argv.push_back(word.data());
        }
        argv.push_back(nullptr);
        const int nothing = open("/dev/null", O_RDWR);
        if (nothing < 0 || chdir(directory.c_str()) != 0) {
            _exit(126);
        }
        dup2(nothing, 0);
        dup2(outputFd, 1);
        dup2(nothing, 2);
        // The test runner may have left SIGPIPE ignored: start with the default handling, as
        // a shell does.
        signal(SIGPIPE, SIG_DFL);
        execv(binary.c_str(), argv.data());
        _exit(127);
    }
    return child;
}

/// The exit status, or 128 plus the signal that ended the child.
int statusOf(pid_t child) {
    int status = 0;
    if (waitpid(child, &status, 0) != child) {
        return -1;
    }
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
}

TEST(ClosedOutputTest, BatchGoesOnWhenNobodyReadsItsMessages) {
    harness::Sandbox sandbox("C");
    const Bytes wave = tools::makeWave(tools::WaveFileLayout{}, Bytes(5000, 0x80));
    for (const char* name : {"A.WAV", "B.WAV", "C.WAV"}) {
        sandbox.writeFile(name, wave);
    }
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    close(ends[0]);  // the reader has gone, as after `| head -c 20`
    const pid_t child = startProgram("sonblok", sandbox.path(""), {"*.WAV"}, ends[1]);
    close(ends[1]);
    ASSERT_GT(child, 0);
    EXPECT_EQ(statusOf(child), 0);
    for (const char* name : {"A.VOC", "B.VOC", "C.VOC"}) {
        ASSERT_TRUE(sandbox.fileExists(name)) << name;
        EXPECT_EQ(sandbox.readFile(name).size(), 26u + 16u + 5000u + 1u) << name;
    }
}

TEST(InterruptedRunTest, UnfinishedWaveFileIsDeleted) {
    harness::Sandbox sandbox("C");
    // A loop played 65,536 times over 64 KiB of samples: gigabytes of WAVE data, far more than
    // the run can write before the signal comes.
    sandbox.writeFile("LOOP.VOC", tools::makeVoc({tools::repeatStartBlock(0xFFFE),
                                                  tools::soundDataBlock(166, Bytes(65536, 0x80)),
                                                  tools::repeatEndBlock()}));
    const int nothing = open("/dev/null", O_WRONLY);
    ASSERT_GE(nothing, 0);
    const pid_t child = startProgram("sonriff", sandbox.path(""), {"LOOP", "OUT", "/LON"}, nothing);
    close(nothing);
    ASSERT_GT(child, 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!sandbox.fileExists("OUT.WAV") && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(sandbox.fileExists("OUT.WAV")) << "the conversion never started";
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    kill(child, SIGINT);
    EXPECT_EQ(statusOf(child), 128 + SIGINT);
    EXPECT_FALSE(sandbox.fileExists("OUT.WAV"));
    EXPECT_TRUE(sandbox.fileExists("LOOP.VOC"));
}

}  // namespace
