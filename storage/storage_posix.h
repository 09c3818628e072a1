#pragma once
// The storage on the host's file system: directories as descriptors opened one within another
// (so no host path longer than one name is ever given to the system but a drive's root), files
// over descriptors with read-ahead and write gathering, and the standard streams.

#include <memory>
#include <vector>

#include "storage/storage.h"

namespace storage {

struct PosixStorageConfig {
    int inputFd = 0;
    int outputFd = 1;
    int consoleFd = 2;
    /// Gather writes in a buffer of up to 256 KiB per handle and read ahead; off for checks
    /// that both give the same files.
    bool gather = true;
    /// Signals that delete the unfinished targets before they end the program, besides
    /// SIGINT, SIGTERM and SIGHUP.
    std::vector<int> removingSignals;
};

/// The records behind a `PosixStorage` (storage_posix.cpp).
struct PosixFiles;

class PosixStorage final : public Storage {
  public:
    explicit PosixStorage(PosixStorageConfig config);
    ~PosixStorage() override;
    PosixStorage(const PosixStorage&) = delete;
    PosixStorage& operator=(const PosixStorage&) = delete;

    DirectoryHandle openDirectory(DirectoryHandle at, const std::string& name) override;
    void closeDirectory(DirectoryHandle directory) override;
    std::optional<std::vector<std::string>> listDirectory(DirectoryHandle directory) override;
    EntryStatus status(DirectoryHandle directory, const std::string& name,
                       FollowLinks follow) override;
    int remove(DirectoryHandle directory, const std::string& name) override;
    int createDirectory(DirectoryHandle directory, const std::string& name) override;
    int rename(DirectoryHandle fromDirectory, const std::string& from, DirectoryHandle toDirectory,
               const std::string& to, Replace replace) override;
    std::optional<std::string> readLink(DirectoryHandle directory,
                                        const std::string& name) override;
    bool mayWrite(DirectoryHandle directory, const std::string& name) override;
    std::optional<TemporaryFile> createTemporary(DirectoryHandle directory, const std::string& lead,
                                                 const std::string& mark) override;
    Handle openStream(Stream stream) override;
    Handle openFile(DirectoryHandle directory, const std::string& name, OpenMode mode) override;
    long read(Handle handle, std::span<std::uint8_t> buffer) override;
    long write(Handle handle, std::span<const std::uint8_t> bytes) override;
    int seek(Handle handle, std::int64_t offset, SeekOrigin origin) override;
    std::int64_t tell(Handle handle) override;
    EntryStatus status(Handle handle) override;
    int setOwner(Handle handle, std::uint32_t owner, std::uint32_t group) override;
    int setPermissions(Handle handle, std::uint32_t permissions) override;
    long growPipe(Handle handle) override;
    int reserve(Handle handle, std::uint64_t bytes) override;
    CloseResult close(Handle handle) override;
    void flushAll() override;
    void closeAll() override;
    bool writeStream(Stream stream, std::string_view text) override;
    bool isTerminal(Stream stream) override;
    int readKeyByte() override;
    int lastError() override;

  private:
    // The requests themselves; the public ones record the error number of a failure.
    long readGathered(Handle handle, std::span<std::uint8_t> buffer);
    long writeGathered(Handle handle, std::span<const std::uint8_t> bytes);
    int seekGathered(Handle handle, std::int64_t offset, SeekOrigin origin);

    std::unique_ptr<PosixFiles> files_;
};

}  // namespace storage
