#include "tests/support/host_runs.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>

#include "tests/support/programs.h"

namespace harness {

namespace {

/// The account a run drops to when the tests run as root, whom no permission stops.
constexpr uid_t kNobody = 65534;

std::string contentsOf(std::FILE* file) {
    std::string text;
    std::rewind(file);
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;) {
        text.append(buffer, got);
    }
    std::fclose(file);
    return text;
}

}  // namespace

HostRun runFromHost(const std::string& program, const std::vector<std::string>& arguments,
                    const HostStart& start) {
    const std::string binary = support::builtProgram(program).string();
    std::vector<std::string> words{binary};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    const int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
    // Opened before the child drops to an ordinary account, which may not be allowed to reach
    // the build directory (a checkout in a private temporary directory).
    const int image = open(binary.c_str(), O_RDONLY | O_CLOEXEC);
    const bool dropRoot = start.asNobody && geteuid() == 0;

    const pid_t child = fork();
    if (child == 0) {
        for (const std::string& directory : start.directories) {
            if (chdir(directory.c_str()) != 0) {
                _exit(126);
            }
        }
        if (start.removeDirectoryFirst && rmdir(("../" + start.directories.back()).c_str()) != 0) {
            _exit(125);
        }
        if (dropRoot &&
            (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)) {
            _exit(124);
        }
        if (dup2(in, 0) < 0 || dup2(fileno(out), 1) < 0 || dup2(fileno(err), 2) < 0) {
            _exit(123);
        }
        fexecve(image, argv.data(), environ);
        _exit(127);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    close(in);
    close(image);
    contentsOf(err);
    return HostRun{WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status),
                   contentsOf(out)};
}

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

}  // namespace harness
