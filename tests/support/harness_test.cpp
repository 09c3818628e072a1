// The whole-run harness: runs in-process with their output, status, files, fault plan and
// memory; runs of built binaries; where the built programs are found.

#include "tests/support/harness.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/not_reached.h"
#include "tests/support/format_text.h"

namespace {

std::string textOf(const harness::Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// The tiny program that drives whole runs: it talks, answers a key, writes a file it leaves
// open and ends from inside a helper with the status given as its first argument.
[[noreturn]] void endFromDeepInside(platform::Platform& host, int status) {
    host.writeOut("ending\n");
    // Ends the run without returning through tinyBody, yet the test process goes on and
    // runInProcess still delivers the status.
    host.exitProgram(status);
    base::notReached();
}

int tinyBody(platform::Platform& host, const std::vector<std::string>& arguments) {
    host.writeOut(harness::formatText("start %s\n", host.placeText(host.currentPlace()).c_str()));
    host.writeConsole(harness::formatText("working %d %% \r", 50));
    // Comes from the run's standard input; with empty input the tests below expect N.
    const int key = host.readKey();
    host.writeOut(harness::formatText("key %c\n", key));
    // A failure is only reported, and the file is then created in the directory the run started
    // in. The name is relative, so a start in C:\sub leads to C:\sub\sub.
    if (host.changeDirectory("sub") != 0) {
        host.writeOut("no sub\n");
    }
    // Not closed here, so that closing it and writing out its bytes is left to the end of the run.
    const storage::Handle file = host.create("left.open");
    // Filled with the key, so the file's contents show which input the run has read.
    std::vector<std::uint8_t> bytes(1000, static_cast<std::uint8_t>(key));
    host.write(file, bytes);
    // Without arguments the run ends by an ordinary return, with one by exitProgram; the tests go
    // through both ways.
    if (arguments.empty()) {
        return 0;
    }
    endFromDeepInside(host, std::atoi(arguments[0].c_str()));
}

int tinyEntry(platform::Platform& host, const std::vector<std::string>& arguments) {
    return platform::runProgram(host, arguments, tinyBody);
}

TEST(RunInProcessTest, CatchesOutputStatusAndFilesOfARun) {
    harness::Sandbox sandbox("C");
    sandbox.makeDirectory("sub");
    harness::RunOptions options;
    options.input = "q";
    const harness::RunResult result = harness::runInProcess(tinyEntry, sandbox, {"7"}, options);
    EXPECT_EQ(result.status, 7);
    EXPECT_EQ(result.out, "start C:\\\nkey q\nending\n");
    EXPECT_EQ(result.err, "working 50 % \r");
    // The handle left open was closed at the end, its gathered bytes written.
    EXPECT_EQ(sandbox.readFile("sub/left.open"), harness::Bytes(1000, 'q'));
    EXPECT_EQ(result.counts.opens, 1u);
    // The 1000 bytes reach the file in a single counted write.
    EXPECT_EQ(result.counts.writes, 1u);
    // Zero although the file was closed at the end: the program itself asked for no close.
    EXPECT_EQ(result.counts.closes, 0u);
}

TEST(RunInProcessTest, RunsStartAfreshEachTime) {
    harness::Sandbox sandbox("CD");
    sandbox.makeDirectory("sub");
    // With this directory present, a second run still standing in sub could enter sub again and
    // leave its file there, which the check for sub/sub/left.open would catch.
    sandbox.makeDirectory("sub/sub");
    const harness::RunResult first = harness::runInProcess(tinyEntry, sandbox, {});
    const harness::RunResult second = harness::runInProcess(tinyEntry, sandbox, {"3"});
    EXPECT_EQ(first.status, 0);
    EXPECT_EQ(second.status, 3);
    // Neither the directory the first run entered nor its key input reach the second.
    EXPECT_EQ(first.out, "start C:\\\nkey N\n");
    EXPECT_EQ(second.out, "start C:\\\nkey N\nending\n");
    EXPECT_FALSE(sandbox.fileExists("sub/sub/left.open"));

    // Takes effect with the next run, which builds its drive table anew. That run starts in C:\sub
    // and creates its file in sub/sub.
    sandbox.startIn("sub");
    const harness::RunResult third = harness::runInProcess(tinyEntry, sandbox, {});
    EXPECT_EQ(third.out, "start C:\\sub\nkey N\n");
    EXPECT_TRUE(sandbox.fileExists("sub/sub/left.open"));
}

TEST(RunInProcessTest, FaultPlanAndMemoryReachTheRun) {
    harness::Sandbox sandbox("C");
    harness::RunOptions options;
    // The planned failure hits the only create of the run, which counts as an open.
    options.faults.faults.push_back({storage::Operation::Open, 1, storage::FaultKind::Fail, 0});
    options.largestFreeParagraphs = 3072;
    const harness::RunResult result = harness::runInProcess(
        [](platform::Platform& host, const std::vector<std::string>&) {
            const bool opened = host.create("x") != storage::kNoHandle;
            // Puts both answers into one number: 3072 if the create failed as planned, 3073 if it
            // succeeded. An in-process status is a plain int, not cut to eight bits like a child's
            // exit status.
            return static_cast<int>(host.largestFreeParagraphs()) + (opened ? 1 : 0);
        },
        sandbox, {}, options);
    EXPECT_EQ(result.status, 3072);
    EXPECT_FALSE(sandbox.fileExists("x"));
}

TEST(RunBinaryTest, RunsInTheDirectoryWithInputAndCatchesEverything) {
    harness::Sandbox sandbox("C");
    const harness::RunResult result =
        harness::runBinary("/bin/sh", sandbox.path(""),
                           {"-c", "pwd; cat; echo oops >&2; echo made > made.txt; exit 3"}, "in");
    EXPECT_EQ(result.status, 3);
    // pwd ends its line, then cat copies the input, which has no newline, up to its end.
    EXPECT_EQ(result.out, sandbox.path("").string() + "\nin");
    EXPECT_EQ(result.err, "oops\n");
    EXPECT_EQ(textOf(sandbox.readFile("made.txt")), "made\n");
}

TEST(RunBinaryTest, SignalAndMissingProgramHaveTheirStatus) {
    harness::Sandbox sandbox("C");
    // The shell sends the signal to itself, so there is no exit status and the signal's number is
    // used.
    EXPECT_EQ(harness::runBinary("/bin/sh", sandbox.path(""), {"-c", "kill -TERM $$"}).status,
              128 + SIGTERM);
    // Nothing was created under this name, so the exec fails in the child; that shows as a status
    // and not as an exception.
    EXPECT_EQ(harness::runBinary(sandbox.path("none"), sandbox.path(""), {}).status, 127);
}

TEST(BuiltProgramTest, TakesTheDirectoryFromTheEnvironment) {
    const char* previous = std::getenv("SONCONV_BIN_DIR");
    // Copied before setenv, which may make the pointer from getenv invalid.
    const std::string saved = previous != nullptr ? previous : "";
    setenv("SONCONV_BIN_DIR", "/some/where", 1);
    EXPECT_EQ(support::builtProgram("sonblok"), std::filesystem::path("/some/where/sonblok"));
    unsetenv("SONCONV_BIN_DIR");
    EXPECT_EQ(support::builtProgram("sonriff").filename(), "sonriff");
    // Without the variable only the last two parts of the path are checked, as the rest depends on
    // where the tree lies.
    EXPECT_EQ(support::builtProgram("sonriff").parent_path().filename(), "bin");
    // A variable that was not set before is already unset again. The checks above are EXPECT and
    // not ASSERT, so a failed one still lets the test get here.
    if (previous != nullptr) {
        setenv("SONCONV_BIN_DIR", saved.c_str(), 1);
    }
}

}  // namespace
