#pragma once
// Runs of the command for the tests: in-process through its entry function, or the built
// program as a child process, with standard input, output and error in temporary files, in a
// temporary directory of their own.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "sonconv/sonconv.h"
#include "storage/storage_posix.h"

namespace sonconv::testing {

using Bytes = std::vector<std::uint8_t>;

/// A directory removed with its contents at the end of the test.
class TempDir {
  public:
    TempDir() {
        char name[] = "/tmp/sonconv-test-XXXXXX";
        path_ = mkdtemp(name);
    }
    ~TempDir() { std::filesystem::remove_all(path_); }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }
    const std::string& path() const { return path_; }
    /// The names in the directory, sorted.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& entry : std::filesystem::directory_iterator(path_)) {
            out.push_back(entry.path().filename().string());
        }
        std::sort(out.begin(), out.end());
        return out;
    }

  private:
    std::string path_;
};

inline void writeFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

inline Bytes readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::string readText(const std::string& path) {
    const Bytes bytes = readFile(path);
    return std::string(bytes.begin(), bytes.end());
}

struct Outcome {
    int status = -1;
    /// The signal that ended a child, 0 when it exited.
    int signal = 0;
    Bytes out;
    std::string err;
};

/// A descriptor of a temporary file holding `bytes`, at its start.
inline int temporaryFileWith(const Bytes& bytes) {
    FILE* file = std::tmpfile();
    const int fd = dup(fileno(file));
    std::fclose(file);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) {
            std::abort();
        }
        done += static_cast<std::size_t>(n);
    }
    lseek(fd, 0, SEEK_SET);
    return fd;
}

inline Bytes contentsOf(int fd) {
    Bytes bytes;
    lseek(fd, 0, SEEK_SET);
    std::uint8_t buffer[65536];
    ssize_t n = 0;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0) {
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    return bytes;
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
    const int in = temporaryFileWith(settings.input);
    const int out = temporaryFileWith({});
    const int err = temporaryFileWith({});
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        if (settings.fileSizeLimit != 0) {
            rlimit limit{settings.fileSizeLimit, settings.fileSizeLimit};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        if (!settings.directory.empty() && chdir(settings.directory.c_str()) != 0) {
            _exit(127);
        }
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& arg : args) {
            argv.push_back(const_cast<char*>(arg.c_str()));
        }
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    Outcome outcome;
    if (WIFEXITED(status)) {
        outcome.status = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        outcome.signal = WTERMSIG(status);
    }
    outcome.out = contentsOf(out);
    const Bytes errBytes = contentsOf(err);
    outcome.err.assign(errBytes.begin(), errBytes.end());
    close(in);
    close(out);
    close(err);
    return outcome;
}

/// Runs `command` with the shell; its exit status.
inline int shell(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace sonconv::testing
