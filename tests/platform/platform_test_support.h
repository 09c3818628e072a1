#pragma once
// Small helpers of the platform tests: a platform on a sandbox's drives, the same drives in
// memory, and file contents as text.

#include <map>
#include <memory>
#include <string>

#include "storage/storage_memory.h"
#include "tests/support/harness.h"

namespace platform_test {

inline harness::Bytes bytesOf(const std::string& text) {
    return harness::Bytes(text.begin(), text.end());
}

inline std::string textOf(const harness::Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

/// `config` with the console, keys and memory settings of `changes`; standard output goes to
/// standard error (so nothing reaches the test's own output) unless `changes` names another.
inline platform::PlatformConfig withChanges(platform::PlatformConfig config,
                                            const platform::PlatformConfig& changes) {
    config.inputFd = changes.inputFd;
    config.outputFd = changes.outputFd == 1 ? 2 : changes.outputFd;
    config.consoleFd = changes.consoleFd;
    config.gather = changes.gather;
    config.largestFreeParagraphs = changes.largestFreeParagraphs;
    config.largestFileSize = changes.largestFileSize;
    config.faults = changes.faults;
    return config;
}

/// A platform on the sandbox's drives whose console and keys are the given descriptors
/// (standard error by default, so nothing reaches the test's own output).
inline std::unique_ptr<platform::PosixPlatform> makePlatform(
    const harness::Sandbox& sandbox, platform::PlatformConfig changes = {}) {
    return std::make_unique<platform::PosixPlatform>(withChanges(sandbox.config(), changes));
}

/// The whole contents of the file open as `handle`, read from its current position.
inline std::string readAll(platform::Platform& host, storage::Handle handle) {
    std::string text;
    std::uint8_t buffer[4096];
    for (;;) {
        const long got = host.read(handle, buffer);
        if (got <= 0) {
            break;
        }
        text.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(got));
    }
    return text;
}

enum class StorageKind { Posix, Memory };

inline const char* nameOf(StorageKind kind) {
    return kind == StorageKind::Posix ? "Posix" : "Memory";
}

/// Drives with one directory per letter, either in a sandbox on the host or in a storage in
/// memory, so that the platform's rules can be run over both storages alike.
class TestDrives {
  public:
    explicit TestDrives(StorageKind kind, const std::string& letters = "C")
        : kind_(kind), sandbox_(letters), memory_(std::make_shared<storage::MemoryStorage>()) {
        for (const platform::DriveMapping& drive : sandbox_.config().drives) {
            memory_->makeDirectory(memoryRoot(drive.letter));
        }
    }

    StorageKind kind() const { return kind_; }
    const harness::Sandbox& sandbox() const { return sandbox_; }
    /// The storage in memory (used by platforms of kind Memory only).
    storage::MemoryStorage& memory() { return *memory_; }

    void writeFile(const std::string& relative, const harness::Bytes& bytes,
                   char letter = 'C') const {
        if (kind_ == StorageKind::Posix) {
            sandbox_.writeFile(relative, bytes, letter);
            return;
        }
        const std::string path = memoryPath(relative, letter);
        memory_->makeDirectory(path.substr(0, path.rfind('/')));
        memory_->writeFile(path, bytes);
    }
    void makeDirectory(const std::string& relative, char letter = 'C') const {
        if (kind_ == StorageKind::Posix) {
            sandbox_.makeDirectory(relative, letter);
        } else {
            memory_->makeDirectory(memoryPath(relative, letter));
        }
    }
    /// Deletes the file `relative` behind the platform's back.
    void removeFile(const std::string& relative, char letter = 'C') const {
        if (kind_ == StorageKind::Posix) {
            std::filesystem::remove(sandbox_.path(relative, letter));
            return;
        }
        const std::string path = memoryPath(relative, letter);
        const std::size_t slash = path.rfind('/');
        const storage::DirectoryHandle directory =
            memory_->openDirectory(storage::kNoDirectory, path.substr(0, slash));
        memory_->remove(directory, path.substr(slash + 1));
        memory_->closeDirectory(directory);
    }
    bool fileExists(const std::string& relative, char letter = 'C') const {
        return kind_ == StorageKind::Posix
                   ? sandbox_.fileExists(relative, letter)
                   : memory_->readFile(memoryPath(relative, letter)).has_value();
    }
    /// Every regular file below the drive's root, by relative path, with its contents.
    std::map<std::string, harness::Bytes> files(char letter = 'C') const {
        return kind_ == StorageKind::Posix ? sandbox_.files(letter)
                                           : memory_->files(memoryRoot(letter));
    }
    void startIn(const std::string& relative, char letter = 'C') {
        sandbox_.startIn(relative, letter);
    }

    /// A platform on the drives, with `changes` as `makePlatform` takes them.
    std::unique_ptr<platform::StoragePlatform> platform(platform::PlatformConfig changes = {}) {
        platform::PlatformConfig config = withChanges(sandbox_.config(), changes);
        if (kind_ == StorageKind::Posix) {
            return std::make_unique<platform::PosixPlatform>(config);
        }
        for (platform::DriveMapping& drive : config.drives) {
            drive.hostRoot = memoryRoot(drive.letter);
        }
        return std::make_unique<platform::StoragePlatform>(config, memory_);
    }

  private:
    static std::string memoryRoot(char letter) {
        return std::string("/") + static_cast<char>(letter - 'A' + 'a');
    }
    static std::string memoryPath(const std::string& relative, char letter) {
        return memoryRoot(letter) + "/" + relative;
    }

    StorageKind kind_;
    harness::Sandbox sandbox_;
    std::shared_ptr<storage::MemoryStorage> memory_;
};

}  // namespace platform_test
