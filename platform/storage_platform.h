#pragma once
// The platform's rules over a storage: drives rooted in host directories with a current
// directory each, names looked up exactly and then without regard to case, the wildcard
// search, the console's order, deleting only what the run made, and the memory service.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "storage/fault_storage.h"
#include "storage/storage.h"

namespace platform {

/// A drive: its letter, the host directory that is its root, and its starting current
/// directory as a host path below that root ("" for the root itself).
struct DriveMapping {
    char letter = 'C';
    std::string hostRoot = "/";
    std::string currentDirectory;
    /// The starting current directory no longer exists (`currentDirectory` is then empty).
    bool currentDirectoryGone = false;
};

struct PlatformConfig {
    std::vector<DriveMapping> drives;  // the first one is current at start
    /// The standard descriptors and gathering of a `PosixPlatform`'s storage.
    int inputFd = 0;
    int outputFd = 1;
    int consoleFd = 2;
    /// Gather writes in a buffer of up to 256 KiB per handle and read ahead; off for checks
    /// that both give the same files.
    bool gather = true;
    std::uint32_t largestFreeParagraphs = 0x9000;
    std::uint64_t largestFileSize = 0xFFFFFFFF;
    storage::FaultPlan faults;
};

/// The records behind a `StoragePlatform` (platform/platform_state.h).
struct PlatformState;

/// The platform over `storage`, with the fault plan of `config` between the two. Every drive
/// is a directory of the storage; names are looked up exactly and then without regard to
/// case; the current directory of each drive is held here, never in the process. Handles are
/// the storage's (never 0, 1 or 2). `remove` deletes only a regular file that this run created
/// or cut and that nobody has changed since it was closed; a symbolic link given as the name is
/// removed itself, never its target. Both search attributes find the same files. One platform
/// serves one run of a program; the destructor does what `finish` does.
class StoragePlatform : public Platform {
  public:
    StoragePlatform(PlatformConfig config, std::shared_ptr<storage::Storage> storage);
    ~StoragePlatform() override;
    StoragePlatform(const StoragePlatform&) = delete;
    StoragePlatform& operator=(const StoragePlatform&) = delete;

    storage::RequestCounts counts() const;

    void writeOut(std::string_view text) override;
    void writeConsole(std::string_view text) override;
    int readKey() override;
    bool keysFromTerminal() override;
    int currentDrive() const override;
    int selectDrive(int drive) override;
    DirectoryPlace currentPlace() const override;
    std::string placeText(const DirectoryPlace& place) const override;
    int changeDirectory(const std::string& name) override;
    int restorePlace(const DirectoryPlace& place) override;
    bool startDirectoryGone() const override;
    bool exists(const std::string& name, const DirectoryPlace* base) override;
    bool findFirst(const std::string& pattern, unsigned attributes, SearchState& state) override;
    bool findNext(SearchState& state) override;
    storage::Handle openRead(const std::string& name, const DirectoryPlace* base) override;
    storage::Handle create(const std::string& name) override;
    long read(storage::Handle handle, std::span<std::uint8_t> buffer) override;
    long write(storage::Handle handle, std::span<const std::uint8_t> bytes) override;
    int skip(storage::Handle handle, std::uint32_t count) override;
    std::int64_t tell(storage::Handle handle) override;
    int seek(storage::Handle handle, std::int64_t position) override;
    int close(storage::Handle handle) override;
    int remove(const std::string& name) override;
    bool isSameFile(storage::Handle handle, const std::string& name) override;
    std::int64_t openFileSize(storage::Handle handle) override;
    std::uint64_t largestFileSize() const override;
    std::uint32_t largestFreeParagraphs() override;
    bool allocate(std::vector<std::uint8_t>& block, std::size_t bytes) override;
    [[noreturn]] void exitProgram(int status) override;
    void finish() override;

  private:
    std::unique_ptr<PlatformState> state_;
};

}  // namespace platform
