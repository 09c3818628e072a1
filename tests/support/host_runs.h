#pragma once
// Whole runs of the built programs started the way a shell on the host starts them: from a
// working directory entered one name at a time (which may be removed once entered, or lie
// deeper than the host's path limit), as an ordinary account, or with standard output on a
// descriptor of the test's choosing.

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace harness {

/// How a program is started: the directories entered one by one from the first (absolute),
/// and what the child does before it starts the program.
struct HostStart {
    std::vector<std::string> directories;
    bool removeDirectoryFirst = false;  // the last directory is removed once entered
    bool asNobody = false;              // as an ordinary account when the tests run as root
};

struct HostRun {
    /// The exit status, or 128 plus the signal that ended the program.
    int status = -1;
    std::string out;
};

/// Runs the built `program` with `arguments` as `start` says; standard input is empty.
HostRun runFromHost(const std::string& program, const std::vector<std::string>& arguments,
                    const HostStart& start);

/// Starts the built `program` in `directory` with standard input from /dev/null, standard
/// output to `outputFd` and standard error to /dev/null: the child's process id.
pid_t startProgram(const std::string& program, const std::filesystem::path& directory,
                   const std::vector<std::string>& arguments, int outputFd);

/// The exit status, or 128 plus the signal that ended the child.
int statusOf(pid_t child);

}  // namespace harness
