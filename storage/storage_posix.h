#pragma once
// The storage on the host's file system: directories as descriptors opened one within another
// (so no host path longer than one name is ever given to the system but a drive's root), files
// over descriptors with read-ahead and write gathering, and the standard streams.

#include <memory>

#include "storage/storage.h"

namespace storage {

struct PosixStorageConfig {
    int inputFd = 0;
    int outputFd = 1;
    int consoleFd = 2;
    /// Gather writes in a buffer of up to 256 KiB per handle and read ahead; off for checks
    /// that both give the same files.
    bool gather = true;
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
    Handle openFile(DirectoryHandle directory, const std::string& name, OpenMode mode) override;
    long read(Handle handle, std::span<std::uint8_t> buffer) override;
    long write(Handle handle, std::span<const std::uint8_t> bytes) override;
    int seek(Handle handle, std::int64_t offset, SeekOrigin origin) override;
    std::int64_t tell(Handle handle) override;
    EntryStatus status(Handle handle) override;
    CloseResult close(Handle handle) override;
    void flushAll() override;
    void closeAll() override;
    void writeStream(Stream stream, std::string_view text) override;
    bool isTerminal(Stream stream) override;
    int readKeyByte() override;

  private:
    std::unique_ptr<PosixFiles> files_;
};

}  // namespace storage
