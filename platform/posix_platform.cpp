// The platform of a real run: the host's file system and standard descriptors.

#include "platform/posix_platform.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "storage/storage_posix.h"

namespace platform {

namespace {

/// The process's working directory, or nothing when it cannot be told (it was removed).
std::optional<std::string> workingDirectory() {
    std::vector<char> buffer(4096);
    for (;;) {
        if (getcwd(buffer.data(), buffer.size()) != nullptr) {
            return std::string(buffer.data());
        }
        if (errno != ERANGE) {
            return std::nullopt;
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::shared_ptr<storage::Storage> hostStorage(const PlatformConfig& config) {
    storage::PosixStorageConfig storage;
    storage.inputFd = config.inputFd;
    storage.outputFd = config.outputFd;
    storage.consoleFd = config.consoleFd;
    storage.gather = config.gather;
    return std::make_shared<storage::PosixStorage>(storage);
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
    // A closed standard output (`| head`) drops the text written to it; the conversions go on.
    signal(SIGPIPE, SIG_IGN);

    PlatformConfig config;
    // SONCONV_NO_GATHER=1 sends every request of the program straight to the system, for
    // checks that gathering leaves every file and message as it is.
    const char* noGather = std::getenv("SONCONV_NO_GATHER");
    if (noGather != nullptr && std::string_view(noGather) == "1") {
        config.gather = false;
    }
    DriveMapping drive;
    drive.letter = 'C';
    drive.hostRoot = "/";
    // Never the host's root in place of a working directory that is gone: the program is told
    // and stops.
    const std::optional<std::string> working = workingDirectory();
    drive.currentDirectory = working.value_or(std::string());
    drive.currentDirectoryGone = !working.has_value();
    config.drives.push_back(drive);
    return config;
}

PosixPlatform::PosixPlatform(PlatformConfig config)
    : StoragePlatform(config, hostStorage(config)) {}

}  // namespace platform
