// Whole runs of the built sonriff started as a shell on the host starts it: in a working
// directory removed while the program was being started, and stopped by a signal in the
// middle of a conversion.

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/gone_directory_suites.h"
#include "tests/support/harness.h"
#include "tests/support/host_runs.h"
#include "tools/fixtures.h"

namespace {

using harness::ArgumentsOnlyCase;
using harness::ArgumentsOnlyTest;
using harness::Bytes;
using harness::GoneCase;
using harness::GoneDirectoryTest;

const GoneCase kGoneCases[] = {
    {"SonriffSearch", "sonriff", {"*"}, 1, "SONRIFF: the current directory no longer exists.\n"},
    {"SonriffFile",
     "sonriff",
     {"a.voc", "b.wav"},
     1,
     "SONRIFF: the current directory no longer exists.\n"},
};

INSTANTIATE_TEST_SUITE_P(HostDirectory, GoneDirectoryTest, ::testing::ValuesIn(kGoneCases),
                         [](const auto& case_info) { return std::string(case_info.param.label); });

const ArgumentsOnlyCase kArgumentsOnlyCases[] = {
    {"SonriffUsage", "sonriff", {}},
    {"SonriffHelp", "sonriff", {"/?"}},
    {"SonriffInvalidSwitch", "sonriff", {"a.voc", "/Q"}},
    {"SonriffLongHelp", "sonriff", {"--help"}},
    {"SonriffVersion", "sonriff", {"--version"}},
};

INSTANTIATE_TEST_SUITE_P(HostDirectory, ArgumentsOnlyTest, ::testing::ValuesIn(kArgumentsOnlyCases),
                         [](const auto& case_info) { return std::string(case_info.param.label); });

TEST(InterruptedRunTest, UnfinishedWaveFileIsDeleted) {
    harness::Sandbox sandbox("C");
    // A loop played 65,536 times over 64 KiB of samples: gigabytes of WAVE data, far more than
    // the run can write before the signal comes.
    sandbox.writeFile("LOOP.VOC", tools::makeVoc({tools::repeatStartBlock(0xFFFE),
                                                  tools::soundDataBlock(166, Bytes(65536, 0x80)),
                                                  tools::repeatEndBlock()}));
    const int nothing = open("/dev/null", O_WRONLY);
    ASSERT_GE(nothing, 0);
    const pid_t child =
        harness::startProgram("sonriff", sandbox.path(""), {"LOOP", "OUT", "/LON"}, nothing);
    close(nothing);
    ASSERT_GT(child, 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!sandbox.fileExists("OUT.WAV") && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(sandbox.fileExists("OUT.WAV")) << "the conversion never started";
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    kill(child, SIGINT);
    EXPECT_EQ(harness::statusOf(child), 128 + SIGINT);
    EXPECT_FALSE(sandbox.fileExists("OUT.WAV"));
    EXPECT_TRUE(sandbox.fileExists("LOOP.VOC"));
}

}  // namespace
