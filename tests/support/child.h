#pragma once
// Runs of a program as a child process, its standard input, output and error in temporary
// files, and the temporary files themselves.

#include <cstdint>
#include <string>
#include <vector>

namespace support {

/// An unnamed temporary file (closed on exec) open for reading and writing, holding
/// `contents`, positioned at its start.
int temporaryFile(const std::string& contents = {});
/// Everything in `fd` from its start; closes it.
std::string takeContents(int fd);

/// Settings of a child run.
struct ChildSettings {
    /// Standard input: a file holding these bytes, so that the program meets its end.
    std::string input;
    /// The largest file the child may write (RLIMIT_FSIZE); 0 for no limit.
    std::uint64_t fileSizeLimit = 0;
    /// The working directory; empty for the current one.
    std::string directory;
};

struct ChildOutcome {
    /// The exit status: 126 when the working directory could not be entered, 127 when the
    /// program could not be started; -1 when a signal ended it.
    int status = -1;
    /// The signal that ended the child, 0 when it exited.
    int signal = 0;
    std::string out;
    std::string err;
};

/// Runs the program at `program` with `arguments` as a child and waits for it.
ChildOutcome runChild(const std::string& program, const std::vector<std::string>& arguments,
                      const ChildSettings& settings = {});

}  // namespace support
