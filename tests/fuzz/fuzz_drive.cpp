#include "tests/fuzz/fuzz_drive.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/posix_platform.h"

namespace fuzzing {

namespace {

struct PrivateDrive {
    std::filesystem::path root;
    int input = -1;
    int output = -1;

    PrivateDrive() {
        std::string name =
            (std::filesystem::temp_directory_path() / "sonconv-fuzz-XXXXXX").string();
        if (mkdtemp(name.data()) == nullptr) {
            std::perror("mkdtemp");
            std::abort();
        }
        root = name;
        input = open("/dev/null", O_RDONLY | O_CLOEXEC);
        output = open("/dev/null", O_WRONLY | O_CLOEXEC);
    }
    ~PrivateDrive() {
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }

    /// Removes everything below the root, giving back permissions a run cannot take away
    /// (a run creates plain files only, but a directory tree is removed whole all the same).
    void clear() {
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator(root, ignored)) {
            std::filesystem::remove_all(entry.path(), ignored);
        }
    }
};

PrivateDrive& drive() {
    static PrivateDrive instance;
    return instance;
}

void writeSource(const std::filesystem::path& path, const std::uint8_t* data, std::size_t size) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    std::size_t done = 0;
    while (fd >= 0 && done < size) {
        const ssize_t moved = write(fd, data + done, size - done);
        if (moved <= 0) {
            break;
        }
        done += static_cast<std::size_t>(moved);
    }
    if (fd < 0 || done != size) {
        std::perror("writing the fuzz input");
        std::abort();
    }
    close(fd);
}

}  // namespace

int runOnPrivateDrive(platform::EntryFunction entry, const std::string& name,
                      const std::uint8_t* data, std::size_t size,
                      const std::vector<std::string>& arguments, bool gather) {
    PrivateDrive& place = drive();
    writeSource(place.root / name, data, size);
    std::filesystem::create_directory(place.root / "SUB");

    platform::PlatformConfig config;
    config.drives.push_back(platform::DriveSpec{'C', place.root.string(), ""});
    config.inputFd = place.input;
    config.outputFd = place.output;
    config.consoleFd = place.output;
    config.gather = gather;
    config.faults.outputLimit = kOutputLimit;
    config.faults.readBudget = kReadBudget;
    int status = -1;
    {
        platform::PosixPlatform host(config);
        status = entry(host, arguments);
        host.finish();
    }
    place.clear();
    return status;
}

void requireStatus(int status, std::initializer_list<int> allowed, const char* program) {
    for (const int value : allowed) {
        if (status == value) {
            return;
        }
    }
    std::fprintf(stderr, "%s ended with exit status %d, which it never defines\n", program, status);
    std::abort();
}

}  // namespace fuzzing
