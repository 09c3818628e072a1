#include "sonconv/io/output_file.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace sonconv {

namespace {

// The temporary file's name as the signal handler sees it; empty when there is none. A
// handler may only call async-signal-safe functions, so the name lives in a fixed array.
char interruptPath[PATH_MAX + 64];
volatile sig_atomic_t interruptPathSet = 0;

void setInterruptPath(const std::string& path) {
    interruptPathSet = 0;
    if (path.size() < sizeof interruptPath) {
        std::memcpy(interruptPath, path.c_str(), path.size() + 1);
        interruptPathSet = 1;
    }
}

void clearInterruptPath() {
    interruptPathSet = 0;
}

extern "C" void removeTemporaryAndDie(int signal) {
    if (interruptPathSet) {
        unlink(interruptPath);
    }
    ::signal(signal, SIG_DFL);
    raise(signal);
}

mode_t currentUmask() {
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}

std::string directoryOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string resolvedPath(const std::string& path) {
    struct stat status {};
    if (lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) {
        return path;
    }
    char* real = realpath(path.c_str(), nullptr);
    if (real == nullptr) {
        return path;
    }
    std::string resolved(real);
    free(real);
    return resolved;
}

void installInterruptCleanup() {
    static bool installed = false;
    if (installed) {
        return;
    }
    installed = true;
    struct sigaction action {};
    action.sa_handler = removeTemporaryAndDie;
    sigemptyset(&action.sa_mask);
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction previous {};
        sigaction(sig, nullptr, &previous);
        // A signal the caller chose to ignore stays ignored.
        if (previous.sa_handler != SIG_IGN) {
            sigaction(sig, &action, nullptr);
        }
    }
}

std::optional<OutputFile> OutputFile::open(const std::string& path, std::string& error) {
    OutputFile file;
    file.name_ = path;
    file.buffer_.reserve(kBufferSize);
    const std::string target = resolvedPath(path);
    struct stat status {};
    const bool exists = stat(target.c_str(), &status) == 0;
    if (exists && !S_ISREG(status.st_mode)) {
        file.fd_ = ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
        if (file.fd_ < 0) {
            error = std::strerror(errno);
            return std::nullopt;
        }
        file.ownsFd_ = true;
        return file;
    }
    std::string pattern = directoryOf(target) + "/." + baseOf(target) + ".sonconv-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    // The name is registered for the signal handler before the file exists, so that no
    // moment is left in which an interrupt would leave the file behind.
    installInterruptCleanup();
    sigset_t block, previous;
    sigemptyset(&block);
    sigaddset(&block, SIGINT);
    sigaddset(&block, SIGTERM);
    sigaddset(&block, SIGHUP);
    sigprocmask(SIG_BLOCK, &block, &previous);
    file.fd_ = mkostemp(name.data(), O_CLOEXEC);
    const int openError = errno;
    if (file.fd_ >= 0) {
        file.temporaryPath_ = name.data();
        setInterruptPath(file.temporaryPath_);
    }
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    if (file.fd_ < 0) {
        error = std::strerror(openError);
        return std::nullopt;
    }
    file.ownsFd_ = true;
    file.canSeek_ = true;
    file.targetPath_ = target;
    file.mode_ = exists ? (status.st_mode & 07777) : (0666 & ~currentUmask());
    return file;
}

OutputFile OutputFile::onDescriptor(int fd) {
    OutputFile file;
    file.buffer_.reserve(kBufferSize);
    file.fd_ = fd;
    struct stat status {};
    const int flags = fcntl(fd, F_GETFL);
    if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && flags >= 0 &&
        (flags & O_APPEND) == 0) {
        const off_t at = lseek(fd, 0, SEEK_CUR);
        if (at >= 0) {
            file.canSeek_ = true;
            file.start_ = static_cast<std::uint64_t>(at);
        }
    }
    return file;
}

OutputFile::OutputFile(OutputFile&& other) noexcept
    : fd_(other.fd_),
      ownsFd_(other.ownsFd_),
      canSeek_(other.canSeek_),
      start_(other.start_),
      written_(other.written_),
      temporaryPath_(std::move(other.temporaryPath_)),
      targetPath_(std::move(other.targetPath_)),
      name_(std::move(other.name_)),
      mode_(other.mode_),
      buffer_(std::move(other.buffer_)),
      error_(std::move(other.error_)),
      done_(other.done_) {
    other.fd_ = -1;
    other.ownsFd_ = false;
    other.done_ = true;
    other.temporaryPath_.clear();
}

OutputFile::~OutputFile() {
    if (!done_) {
        abandon();
    }
}

bool OutputFile::fail(const char* what) {
    if (error_.empty()) {
        error_ = name_ + ": " + what + ": " + std::strerror(errno);
    }
    return false;
}

bool OutputFile::flush() {
    std::size_t done = 0;
    while (done < buffer_.size()) {
        const ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            buffer_.clear();
            return fail("cannot write");
        }
        done += static_cast<std::size_t>(n);
    }
    buffer_.clear();
    return true;
}

bool OutputFile::write(std::span<const std::uint8_t> bytes) {
    if (!error_.empty()) {
        return false;
    }
    written_ += bytes.size();
    if (buffer_.size() + bytes.size() > kBufferSize) {
        if (!flush()) {
            return false;
        }
        if (bytes.size() >= kBufferSize) {
            buffer_.assign(bytes.begin(), bytes.end());
            return flush();
        }
    }
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
    return true;
}

bool OutputFile::writeAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
    if (!error_.empty() || !canSeek_ || !flush()) {
        return false;
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = pwrite(fd_, bytes.data() + done, bytes.size() - done,
                                 static_cast<off_t>(start_ + offset + done));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return fail("cannot write");
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool OutputFile::commit() {
    if (done_) {
        return error_.empty();
    }
    if (!error_.empty() || !flush()) {
        abandon();
        return false;
    }
    done_ = true;
    if (!ownsFd_) {
        return true;
    }
    if (mode_ && fchmod(fd_, *mode_) != 0) {
        fail("cannot set the mode");
    }
    if (::close(fd_) != 0) {
        fail("cannot write");
    }
    fd_ = -1;
    if (!error_.empty()) {
        if (!temporaryPath_.empty()) {
            unlink(temporaryPath_.c_str());
            clearInterruptPath();
        }
        return false;
    }
    if (!temporaryPath_.empty()) {
        if (rename(temporaryPath_.c_str(), targetPath_.c_str()) != 0) {
            fail("cannot rename the finished file into place");
            unlink(temporaryPath_.c_str());
            clearInterruptPath();
            return false;
        }
        clearInterruptPath();
    }
    return true;
}

void OutputFile::abandon() {
    if (done_) {
        return;
    }
    done_ = true;
    if (ownsFd_ && fd_ >= 0) {
        ::close(fd_);
    }
    fd_ = -1;
    if (!temporaryPath_.empty()) {
        unlink(temporaryPath_.c_str());
        clearInterruptPath();
    }
}

}  // namespace sonconv
