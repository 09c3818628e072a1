// What a signal that ends the program does to the target it was writing: a file this run
// created and had not closed is deleted, if the name is still that file.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "platform_test_support.h"

namespace {

using platform_test::makePlatform;

enum class Before { Nothing, Close, ReplaceName };

struct InterruptCase {
    const char* name;
    int signal;
    Before before;
    bool targetLeft;       // OUT.VOC still there afterwards
    const char* contents;  // what OUT.VOC holds then
};

const InterruptCase kInterruptCases[] = {
    {"InterruptDeletesTheUnfinishedTarget", SIGINT, Before::Nothing, false, ""},
    {"TerminateDeletesTheUnfinishedTarget", SIGTERM, Before::Nothing, false, ""},
    {"HangupDeletesTheUnfinishedTarget", SIGHUP, Before::Nothing, false, ""},
    // The bytes were still gathered when the program ended: the file is left empty.
    {"QuitLeavesTheTarget", SIGQUIT, Before::Nothing, true, ""},
    {"AClosedTargetIsFinishedAndStays", SIGTERM, Before::Close, true, "partial"},
    {"AnotherFileUnderTheNameStays", SIGTERM, Before::ReplaceName, true, "other"},
};

class InterruptTest : public ::testing::TestWithParam<InterruptCase> {};

TEST_P(InterruptTest, TargetIsDeletedOnlyWhileUnfinished) {
    const InterruptCase& c = GetParam();
    harness::Sandbox sandbox("C");
    sandbox.writeFile("OTHER", platform_test::bytesOf("other"));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        auto host = makePlatform(sandbox);
        const storage::Handle handle = host->create("OUT.VOC");
        if (handle == storage::kNoHandle) {
            _exit(3);
        }
        const std::string partial = "partial";
        host->write(handle, platform_test::bytesOf(partial));
        if (c.before == Before::Close) {
            host->close(handle);
        }
        if (c.before == Before::ReplaceName) {
            std::rename(sandbox.path("OTHER").c_str(), sandbox.path("OUT.VOC").c_str());
        }
        raise(c.signal);
        _exit(4);  // the signal did not end the program
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), c.signal);
    ASSERT_EQ(sandbox.fileExists("OUT.VOC"), c.targetLeft);
    if (c.targetLeft) {
        EXPECT_EQ(platform_test::textOf(sandbox.readFile("OUT.VOC")), c.contents);
    }
}

INSTANTIATE_TEST_SUITE_P(Interrupts, InterruptTest, ::testing::ValuesIn(kInterruptCases),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

}  // namespace
