// PosixPlatform's set-up and end: the drive table, the configuration of a real run, and
// ending the program. Names, files and the console live in names-, files- and
// console-posix.cpp.

#include "platform/posix_platform.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string_view>

#include "platform/posix_state.h"

namespace platform {

namespace {

char upperAscii(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

/// The process's working directory, or "/" when it cannot be told (it was removed).
std::string workingDirectory() {
    std::vector<char> buffer(4096);
    for (;;) {
        if (getcwd(buffer.data(), buffer.size()) != nullptr) {
            return buffer.data();
        }
        if (errno != ERANGE) {
            return "/";
        }
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace

PlatformConfig hostConfig() {
    // A closed standard descriptor would be handed out by the next open and a file taken for
    // standard input or output.
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
            const int opened = open("/dev/null", O_RDWR);
            if (opened >= 0 && opened != fd) {
                ::close(opened);
            }
        }
    }
    // A file grown past the size limit reports EFBIG, a full disk, instead of ending the
    // process.
    signal(SIGXFSZ, SIG_IGN);

    PlatformConfig config;
    // SONCONV_NO_GATHER=1 sends every request of the program straight to the system, for
    // checks that gathering leaves every file and message as it is.
    const char* noGather = std::getenv("SONCONV_NO_GATHER");
    if (noGather != nullptr && std::string_view(noGather) == "1") {
        config.gather = false;
    }
    DriveSpec drive;
    drive.letter = 'C';
    drive.hostRoot = "/";
    drive.currentDirectory = workingDirectory();
    config.drives.push_back(drive);
    return config;
}

PosixPlatform::PosixPlatform(PlatformConfig config) : state_(std::make_unique<PosixState>()) {
    state_->config = std::move(config);
    for (const DriveSpec& entry : state_->config.drives) {
        const char letter = upperAscii(entry.letter);
        if (letter < 'A' || letter > 'Z' ||
            driveIndex(*state_, letter - 'A' + 1) < state_->drives.size()) {
            continue;
        }
        Drive drive;
        drive.letter = letter;
        drive.hostRoot = entry.hostRoot;
        drive.current = splitHostPath(entry.currentDirectory);
        state_->drives.push_back(std::move(drive));
    }
    state_->consoleIsTerminal = isatty(state_->config.consoleFd) == 1;
}

PosixPlatform::~PosixPlatform() {
    finish();
}

RequestCounts PosixPlatform::counts() const {
    return state_->counts;
}

void PosixPlatform::exitProgram(int status) {
    flushText(*state_);
    throwProgramExit(status);
}

void PosixPlatform::finish() {
    closeAllFiles(*state_);
    flushText(*state_);
    restoreTerminal();
}

}  // namespace platform
