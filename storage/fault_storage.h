#pragma once
// A fault plan and the storage that carries it out: it counts the program's file requests as
// they reach the storage seam and fails or shortens the chosen ones, so that tests reach every
// error path over either storage. Allocation faults are counted by the memory service.

#include <cstdint>
#include <limits>
#include <vector>

#include "storage/storage.h"

namespace storage {

/// The requests a plan counts. Rename counts renames and the directories created; Mode the settings
/// of owner and permissions; Message the writes to the standard streams (text, not handles);
/// PipeSize the requests for a larger pipe buffer; Reserve those for room set aside on the device.
enum class Operation {
    Open,
    Read,
    Write,
    Seek,
    Close,
    Allocate,
    Rename,
    Mode,
    Message,
    PipeSize,
    Reserve
};
enum class FaultKind {
    Fail,   // the request fails (-1, or false for an allocation)
    Short,  // a read or write moves at most `keep` bytes
};

/// Fails or shortens the `nth` request (1-based) of `operation`, counted over all handles at
/// the program's own requests (opens count openRead and create, and the opens of temporary
/// files and streams; seeks count skip and seek),
/// whether or not the storage gathers. A failed open gives kNoHandle and touches no file; a
/// failed close still releases the handle. `Short` applies to reads and writes; for the other
/// operations it fails the request.
struct Fault {
    Operation operation = Operation::Write;
    std::uint64_t nth = 1;
    FaultKind kind = FaultKind::Fail;
    std::size_t keep = 0;
};

struct FaultPlan {
    std::vector<Fault> faults;
    /// Total bytes the program may write to files; writes beyond it are short (a full disk).
    std::uint64_t outputLimit = std::numeric_limits<std::uint64_t>::max();
    /// Read requests the program may make; later reads report the end of the file.
    std::uint64_t readBudget = std::numeric_limits<std::uint64_t>::max();
};

/// The number of requests of each kind the program made, for fault runs.
struct RequestCounts {
    std::uint64_t opens = 0, reads = 0, writes = 0, seeks = 0, closes = 0, allocations = 0;
    std::uint64_t renames = 0, modes = 0, messages = 0, pipeSizes = 0, reserves = 0;
};

/// What a fault plan makes of one request.
struct FaultDecision {
    bool fail = false;
    bool shorten = false;
    std::size_t keep = 0;
};

/// Counts one request of `operation` in `counts` and gives what `plan` makes of it.
FaultDecision countRequest(const FaultPlan& plan, RequestCounts& counts, Operation operation);

/// The storage `inner` under a fault plan. Every other call goes straight through.
class FaultStorage final : public Storage {
  public:
    FaultStorage(Storage& inner, FaultPlan plan) : inner_(inner), plan_(std::move(plan)) {}

    /// The file requests counted so far (`allocations` stays 0).
    const RequestCounts& counts() const { return counts_; }

    DirectoryHandle openDirectory(DirectoryHandle at, const std::string& name) override {
        return inner_.openDirectory(at, name);
    }
    void closeDirectory(DirectoryHandle directory) override { inner_.closeDirectory(directory); }
    std::optional<std::vector<std::string>> listDirectory(DirectoryHandle directory) override {
        return inner_.listDirectory(directory);
    }
    EntryStatus status(DirectoryHandle directory, const std::string& name,
                       FollowLinks follow) override {
        return inner_.status(directory, name, follow);
    }
    int remove(DirectoryHandle directory, const std::string& name) override {
        return inner_.remove(directory, name);
    }
    int rename(DirectoryHandle fromDirectory, const std::string& from, DirectoryHandle toDirectory,
               const std::string& to, Replace replace) override;
    std::optional<std::string> readLink(DirectoryHandle directory,
                                        const std::string& name) override {
        return inner_.readLink(directory, name);
    }
    bool mayWrite(DirectoryHandle directory, const std::string& name) override {
        return inner_.mayWrite(directory, name);
    }
    int createDirectory(DirectoryHandle directory, const std::string& name) override;
    std::optional<TemporaryFile> createTemporary(DirectoryHandle directory, const std::string& lead,
                                                 const std::string& mark) override;
    Handle openStream(Stream stream) override;
    Handle openFile(DirectoryHandle directory, const std::string& name, OpenMode mode) override;
    long read(Handle handle, std::span<std::uint8_t> buffer) override;
    long write(Handle handle, std::span<const std::uint8_t> bytes) override;
    int seek(Handle handle, std::int64_t offset, SeekOrigin origin) override;
    std::int64_t tell(Handle handle) override { return inner_.tell(handle); }
    EntryStatus status(Handle handle) override { return inner_.status(handle); }
    int setOwner(Handle handle, std::uint32_t owner, std::uint32_t group) override;
    int setPermissions(Handle handle, std::uint32_t permissions) override;
    long growPipe(Handle handle) override;
    int reserve(Handle handle, std::uint64_t bytes) override;
    CloseResult close(Handle handle) override;
    void flushAll() override { inner_.flushAll(); }
    void closeAll() override { inner_.closeAll(); }
    bool writeStream(Stream stream, std::string_view text) override;
    bool isTerminal(Stream stream) override { return inner_.isTerminal(stream); }
    int readKeyByte() override { return inner_.readKeyByte(); }
    /// EIO for a request the plan failed, ENOSPC for a write it cut short, else the inner
    /// storage's.
    int lastError() override { return injected_ != 0 ? injected_ : inner_.lastError(); }

  private:
    static constexpr int kInjectedError = 5;   // EIO
    static constexpr int kDiskFullError = 28;  // ENOSPC
    /// Counts a request and tells whether the plan fails it, remembering which error to give.
    bool fails(Operation operation);

    Storage& inner_;
    FaultPlan plan_;
    RequestCounts counts_;
    std::uint64_t bytesWritten_ = 0;  // accepted by write requests, for the output limit
    int injected_ = 0;                // the error of the plan's last failure, 0 for none
};

}  // namespace storage
