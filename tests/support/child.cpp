/*
 * Runs a program by fork and exec with its standard streams on unlinked temporary files, so that,
 * unlike with pipes, the child cannot block on output nobody reads yet. runChild prepares the
 * files and the argument list, the child goes through startChild, and the parent waits before it
 * collects the output with takeContents. Failed system calls checked in the parent throw; those
 * checked in the child show as its exit status.
 */
#include "tests/support/child.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "tests/support/temp_dir.h"

namespace support {

namespace {

[[noreturn]] void fail(const std::string& what) {
    throw std::system_error(errno, std::generic_category(), what);
}

// In the child, between fork and exec: only system calls.
[[noreturn]] void startChild(const std::string& program, std::vector<char*>& argv,
                             const ChildSettings& settings, int in, int out, int err) {
    // The copies made by dup2 do not inherit close-on-exec, so 0, 1 and 2 survive the exec while
    // the original descriptors are closed by it.
    if (dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) {
        _exit(126);
    }
    if (settings.fileSizeLimit != 0) {
        const rlimit limit{settings.fileSizeLimit, settings.fileSizeLimit};
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    // The directory changes before the exec, so a relative program path is looked up from the new
    // directory.
    if (!settings.directory.empty() && chdir(settings.directory.c_str()) != 0) {
        _exit(126);
    }
    execv(program.c_str(), argv.data());
    // Reached only when execv failed. _exit skips the exit handlers and stdio buffers copied from
    // the parent, which would otherwise run or be written twice.
    _exit(127);
}

}  // namespace

int temporaryFile(const std::string& contents) {
    std::string name = temporaryBase() + "/sonconv-io-XXXXXX";
    const int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        fail("mkostemp " + name);
    }
    // The open descriptor keeps the file alive without its name, and the system frees it at the
    // last close, even if the test crashes.
    unlink(name.c_str());
    std::size_t done = 0;
    while (done < contents.size()) {
        const ssize_t moved = ::write(fd, contents.data() + done, contents.size() - done);
        if (moved < 0 && errno == EINTR) {
            continue;
        }
        if (moved <= 0) {
            ::close(fd);
            fail("writing the input of a run");
        }
        done += static_cast<std::size_t>(moved);
    }
    // The child shares this file offset, so without the rewind it would meet the end of its input
    // at once.
    lseek(fd, 0, SEEK_SET);
    return fd;
}

std::string takeContents(int fd) {
    std::string contents;
    lseek(fd, 0, SEEK_SET);
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        contents.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return contents;
}

ChildOutcome runChild(const std::string& program, const std::vector<std::string>& arguments,
                      const ChildSettings& settings) {
    // Everything the child needs is made before the fork: after it only system calls.
    const int in = temporaryFile(settings.input);
    const int out = temporaryFile();
    const int err = temporaryFile();
    std::vector<std::string> words{program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // The pointers lead into the strings of `words`, which must not change or grow until the exec.
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);

    const pid_t child = fork();
    if (child < 0) {
        fail("fork");
    }
    if (child == 0) {
        startChild(program, argv, settings, in, out, err);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            fail("waitpid");
        }
    }
    ::close(in);
    ChildOutcome outcome;
    if (WIFEXITED(status)) {
        outcome.status = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        outcome.signal = WTERMSIG(status);
    }
    outcome.out = takeContents(out);
    outcome.err = takeContents(err);
    return outcome;
}

}  // namespace support
