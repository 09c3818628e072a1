#pragma once
// The records behind StoragePlatform and the helpers its parts share: drives and name
// resolution (names.cpp), handles and the files this run made (files.cpp), the console
// (console.cpp). Internal to the platform library.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/storage_platform.h"
#include "storage/fault_storage.h"

namespace platform {

/// The most bytes of console or standard output gathered before they are written.
inline constexpr std::size_t kTextGatherBytes = 64 * 1024;

struct Drive {
    char letter = 'C';
    std::string hostRoot;
    std::vector<std::string> current;  // host names below the root
};

/// A regular file this run created or cut. Once its handle is closed, its size and change
/// time then are kept too: a file that differs in them was replaced or changed by someone else
/// and is no longer this run's to delete, even where the system gave it the same inode.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool closed = false;
    std::int64_t size = 0;
    std::int64_t changed = 0;
};

/// A directory of the storage, closed when this goes.
class OpenDirectory {
  public:
    OpenDirectory() = default;
    OpenDirectory(storage::Storage& storage, storage::DirectoryHandle handle)
        : storage_(&storage), handle_(handle) {}
    ~OpenDirectory() { release(); }
    OpenDirectory(const OpenDirectory&) = delete;
    OpenDirectory& operator=(const OpenDirectory&) = delete;
    OpenDirectory(OpenDirectory&& other) noexcept
        : storage_(other.storage_), handle_(other.handle_) {
        other.handle_ = storage::kNoDirectory;
    }
    OpenDirectory& operator=(OpenDirectory&& other) noexcept {
        if (this != &other) {
            release();
            storage_ = other.storage_;
            handle_ = other.handle_;
            other.handle_ = storage::kNoDirectory;
        }
        return *this;
    }

    storage::DirectoryHandle handle() const { return handle_; }
    bool isOpen() const { return handle_ != storage::kNoDirectory; }

  private:
    void release() {
        if (handle_ != storage::kNoDirectory) {
            storage_->closeDirectory(handle_);
            handle_ = storage::kNoDirectory;
        }
    }

    storage::Storage* storage_ = nullptr;  // not owned
    storage::DirectoryHandle handle_ = storage::kNoDirectory;
};

struct PlatformState {
    PlatformConfig config;
    std::shared_ptr<storage::Storage> host;  // the storage the platform was given
    storage::FaultStorage storage;           // `host` under the fault plan: every call goes here
    std::vector<Drive> drives;
    std::size_t currentDrive = 0;  // index into `drives`
    std::string outGathered;
    std::string consoleGathered;
    bool consoleIsTerminal = false;
    std::vector<FileIdentity> created;                      // regular files this run created or cut
    std::map<storage::Handle, std::size_t> createdHandles;  // open handle -> index into `created`
    storage::RequestCounts allocations;                     // only `allocations` is counted here

    PlatformState(PlatformConfig settings, std::shared_ptr<storage::Storage> given)
        : config(std::move(settings)), host(std::move(given)), storage(*host, config.faults) {}
};

/// A name resolved against the drive table: the directory that holds it and its last
/// component. `last` is the stored name when `found`, else the component as typed; it is
/// empty when the name is a directory itself (a drive alone, "\", "." or a trailing "..").
/// `open` is that directory, open when `ok`.
struct ResolvedName {
    bool ok = false;  // the drive exists and every directory on the way was found
    std::size_t drive = 0;
    std::vector<std::string> directory;
    OpenDirectory open;
    std::string last;
    bool found = false;
    bool driveOnly = false;  // "X:" with nothing after it
};

/// Resolves `name` against `base` or the current directory of its drive. Without
/// `lookUpLast` the last component stays as typed (a search pattern) and `found` is false.
ResolvedName resolveName(PlatformState& state, std::string_view name, const DirectoryPlace* base,
                         bool lookUpLast = true);
/// Opens the directory `components` below the root of drive index `drive`; not open when
/// there is no such directory.
OpenDirectory openPlace(PlatformState& state, std::size_t drive,
                        const std::vector<std::string>& components);
/// The index of the drive with `number` (1 = A), or `drives.size()` when there is none.
std::size_t driveIndex(const PlatformState& state, int number);
/// Splits a host path below a root into its components at "/" alone, taking every name as it
/// is ("" and "." dropped).
std::vector<std::string> splitHostPath(std::string_view path);

/// Writes out the gathered standard output and console text.
void flushText(PlatformState& state);

}  // namespace platform
