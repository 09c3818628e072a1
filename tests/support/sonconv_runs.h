#pragma once
// Runs of sonconv for the tests: in-process through its entry function, or the built program
// as a child process (the support library's runner), with standard input, output and error in
// temporary files, in a temporary directory of their own.

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "sonconv/sonconv.h"
#include "storage/storage_posix.h"
#include "tests/support/child.h"
#include "tests/support/programs.h"
#include "tests/support/temp_dir.h"

namespace sonconv::testing {

using Bytes = std::vector<std::uint8_t>;
using support::readFile;
using support::readText;
using support::TempDir;
using support::writeFile;

struct Outcome {
    int status = -1;
    /// The signal that ended a child, 0 when it exited.
    int signal = 0;
    Bytes out;
    std::string err;
};

/// A descriptor of a temporary file holding `bytes`, at its start.
inline int temporaryFileWith(const Bytes& bytes) {
    return support::temporaryFile(std::string(bytes.begin(), bytes.end()));
}

/// Everything in `fd` from its start; the descriptor stays open.
inline Bytes contentsOf(int fd) {
    const std::string contents = support::takeContents(dup(fd));
    return Bytes(contents.begin(), contents.end());
}

/// Runs the entry function with standard input holding `input`.
inline Outcome runInProcess(const std::vector<std::string>& args, const Bytes& input = {}) {
    storage::PosixStorageConfig config;
    config.inputFd = temporaryFileWith(input);
    config.outputFd = temporaryFileWith({});
    config.consoleFd = temporaryFileWith({});
    Outcome outcome;
    {
        storage::PosixStorage storage(config);
        outcome.status = runSonconv(args, storage);
    }
    outcome.out = contentsOf(config.outputFd);
    const Bytes err = contentsOf(config.consoleFd);
    outcome.err.assign(err.begin(), err.end());
    close(config.inputFd);
    close(config.outputFd);
    close(config.consoleFd);
    return outcome;
}

/// Settings of a child run.
struct ChildSettings {
    Bytes input;
    /// The largest file the child may write (RLIMIT_FSIZE); 0 for no limit.
    std::uint64_t fileSizeLimit = 0;
    /// Run in this directory; empty for the current one.
    std::string directory;
};

/// Runs the program at `program` as a child with `args`.
inline Outcome runChild(const std::string& program, const std::vector<std::string>& args,
                        const ChildSettings& settings = {}) {
    const support::ChildOutcome child = support::runChild(
        program, args,
        support::ChildSettings{std::string(settings.input.begin(), settings.input.end()),
                               settings.fileSizeLimit, settings.directory});
    Outcome outcome;
    outcome.status = child.signal != 0 ? -1 : child.status;
    outcome.signal = child.signal;
    outcome.out.assign(child.out.begin(), child.out.end());
    outcome.err = child.err;
    return outcome;
}

/// Runs `command` with the shell; its exit status.
inline int shell(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace sonconv::testing
