#pragma once
// The platform on POSIX: drives rooted in host directories, handles over file descriptors,
// and a fault plan that fails or shortens chosen requests so tests can reach every error path
// through the real file system.

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace platform {

/// A drive: its letter, the host directory that is its root, and its starting current
/// directory as a host path below that root ("" for the root itself).
struct DriveSpec {
    char letter = 'C';
    std::string hostRoot = "/";
    std::string currentDirectory;
};

enum class Operation { Open, Read, Write, Seek, Close, Allocate };
enum class FaultKind {
    Fail,   // the request fails (-1, or false for an allocation)
    Short,  // a read or write moves at most `keep` bytes
};

/// Fails or shortens the `nth` request (1-based) of `operation`, counted over all handles at
/// the program's own requests (opens count openRead and create; seeks count skip and seek),
/// whether or not the layer gathers. A failed open gives kNoHandle and touches no file; a
/// failed close still releases the descriptor. `Short` applies to reads and writes; for the
/// other operations it fails the request.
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
};

struct PlatformConfig {
    std::vector<DriveSpec> drives;  // the first one is current at start
    int inputFd = 0;
    int outputFd = 1;
    int consoleFd = 2;
    /// Gather writes in a buffer of up to 256 KiB per handle and reads ahead; off for checks
    /// that both give the same files.
    bool gather = true;
    std::uint32_t largestFreeParagraphs = 0x9000;
    std::uint64_t largestFileSize = 0xFFFFFFFF;
    FaultPlan faults;
};

/// The configuration of a real run: drive C is the host's root, its current directory the
/// process's working directory. Opens /dev/null on any of descriptors 0, 1, 2 that is closed,
/// and ignores SIGXFSZ so that a file grown past the process's size limit is a full disk.
PlatformConfig hostConfig();

/// The records behind a `PosixPlatform` (platform/posix_state.h).
struct PosixState;

/// The platform on the host. Every drive is a host directory; names are looked up exactly and
/// then without regard to case; the current directory of each drive is held here, never in
/// the process. Handles are small numbers of this platform's own (never 0, 1 or 2). `remove`
/// deletes only a regular file that this run created or cut and that nobody has changed since
/// it was closed; a symbolic link given as the name is removed itself, never its target.
/// Both search attributes find the same files. One platform serves one run of a program;
/// the destructor does what `finish` does.

class PosixPlatform final : public Platform {
  public:
    explicit PosixPlatform(PlatformConfig config);
    ~PosixPlatform() override;

    RequestCounts counts() const;

    void writeOut(std::string_view text) override;
    void writeConsole(std::string_view text) override;
    int readKey() override;
    int currentDrive() const override;
    int selectDrive(int drive) override;
    DirectoryPlace currentPlace() const override;
    std::string placeText(const DirectoryPlace& place) const override;
    int changeDirectory(const std::string& name) override;
    int restorePlace(const DirectoryPlace& place) override;
    bool exists(const std::string& name, const DirectoryPlace* base) override;
    bool findFirst(const std::string& pattern, unsigned attributes, SearchState& state) override;
    bool findNext(SearchState& state) override;
    Handle openRead(const std::string& name, const DirectoryPlace* base) override;
    Handle create(const std::string& name) override;
    long read(Handle handle, std::span<std::uint8_t> buffer) override;
    long write(Handle handle, std::span<const std::uint8_t> bytes) override;
    int skip(Handle handle, std::uint32_t count) override;
    std::int64_t tell(Handle handle) override;
    int seek(Handle handle, std::int64_t position) override;
    int close(Handle handle) override;
    int remove(const std::string& name) override;
    bool isSameFile(Handle handle, const std::string& name) override;
    std::uint64_t largestFileSize() const override;
    std::uint32_t largestFreeParagraphs() override;
    bool allocate(std::vector<std::uint8_t>& block, std::size_t bytes) override;
    [[noreturn]] void exitProgram(int status) override;
    void finish() override;

  private:
    std::unique_ptr<PosixState> state_;
};

}  // namespace platform
