#pragma once
// The two tables of runs in a working directory that was removed before the program started,
// shared by the whole-run tests of sonblok and of sonriff: each program's tests give their
// rows and instantiate them.

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/harness.h"
#include "tests/support/host_runs.h"

namespace harness {

// A working directory removed while a shell sat in it: the programs read their arguments as
// ever and then stop before they look at any file, never falling back to the host's root.
struct GoneCase {
    const char* label;
    const char* program;
    std::vector<std::string> arguments;
    int status;
    std::string outEnd;  // what standard output ends with
};

void PrintTo(const GoneCase& c, std::ostream* os) {
    *os << c.label;
}

class GoneDirectoryTest : public ::testing::TestWithParam<GoneCase> {};

TEST_P(GoneDirectoryTest, StopsAfterTheArguments) {
    const GoneCase& c = GetParam();
    harness::Sandbox sandbox;
    sandbox.makeDirectory("gone");
    sandbox.makeDirectory("here");
    const harness::HostRun gone =
        harness::runFromHost(c.program, c.arguments, {{sandbox.path(""), "gone"}, true, false});
    EXPECT_EQ(gone.status, c.status) << gone.out;
    ASSERT_GE(gone.out.size(), c.outEnd.size()) << gone.out;
    EXPECT_EQ(gone.out.substr(gone.out.size() - c.outEnd.size()), c.outEnd);
    EXPECT_FALSE(std::filesystem::exists(sandbox.path("gone")));
    if (c.status == 1 && c.outEnd.find("no longer exists") != std::string::npos) {
        // Up to the stop the run prints what a run in an existing directory prints first.
        const harness::HostRun here =
            harness::runFromHost(c.program, c.arguments, {{sandbox.path("here")}});
        const std::string before = gone.out.substr(0, gone.out.size() - c.outEnd.size());
        EXPECT_EQ(here.out.substr(0, before.size()), before);
    }
}

// Arguments that name no file to look at: the run is the same as in an existing directory.
struct ArgumentsOnlyCase {
    const char* label;
    const char* program;
    std::vector<std::string> arguments;
};

void PrintTo(const ArgumentsOnlyCase& c, std::ostream* os) {
    *os << c.label;
}

class ArgumentsOnlyTest : public ::testing::TestWithParam<ArgumentsOnlyCase> {};

TEST_P(ArgumentsOnlyTest, RunIsAsEverWhereTheDirectoryIsGone) {
    const ArgumentsOnlyCase& c = GetParam();
    harness::Sandbox sandbox;
    sandbox.makeDirectory("gone");
    sandbox.makeDirectory("here");
    const harness::HostRun here =
        harness::runFromHost(c.program, c.arguments, {{sandbox.path("here")}});
    const harness::HostRun gone =
        harness::runFromHost(c.program, c.arguments, {{sandbox.path(""), "gone"}, true, false});
    EXPECT_EQ(gone.status, here.status);
    EXPECT_EQ(gone.out, here.out);
    EXPECT_EQ(here.out.find("no longer exists"), std::string::npos);
}

}  // namespace harness
