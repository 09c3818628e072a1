#pragma once
// The records behind PosixPlatform and the helpers its parts share: drives and name
// resolution (names-posix.cpp), handles and gathering (files-posix.cpp), the console and keys
// (console-posix.cpp). Internal to the platform library.

#include <sys/types.h>
#include <time.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/posix_platform.h"

namespace platform {

/// The most bytes a handle gathers before it goes to the system, and the read-ahead size.
inline constexpr std::size_t kGatherBytes = 256 * 1024;
/// The most bytes of console or standard output gathered before they are written.
inline constexpr std::size_t kTextGatherBytes = 64 * 1024;
/// The number of the first file handle; lower numbers look like the standard descriptors.
inline constexpr Handle kFirstHandle = 5;

struct Drive {
    char letter = 'C';
    std::string hostRoot;
    std::vector<std::string> current;  // host names below the root
};

/// A failure met while gathered bytes were being written, not yet reported to the program.
enum class WriteFailure { None, Full, Error };

/// The alignment of the read-ahead and gathering buffers.
inline constexpr std::size_t kPageBytes = 4096;

/// Copies `size` bytes with memcpy in pieces of at most 2 KiB. The C library moves larger
/// blocks with the string-move instruction, which on some processors runs about twenty times
/// slower when the target lies a few bytes past the source within a page; pieces of 2 KiB stay
/// on its vector loop, which is as fast for any placement.
inline void copyBytes(std::uint8_t* to, const std::uint8_t* from, std::size_t size) {
    constexpr std::size_t kPiece = 2048;
    while (size > kPiece) {
        std::memcpy(to, from, kPiece);
        to += kPiece;
        from += kPiece;
        size -= kPiece;
    }
    if (size != 0) {  // an empty vector's data() may be null, which memcpy must not see
        std::memcpy(to, from, size);
    }
}

/// A byte buffer whose first byte starts a page. The system copies between its page cache and
/// a buffer at full speed only when both lie alike within their pages: a buffer 16 bytes past
/// a page boundary makes large reads two to three times slower on processors whose
/// string-move instruction slows down when the target lies just past the source. The storage
/// is obtained on first use and kept until the handle is closed.
class PageBuffer {
  public:
    PageBuffer() = default;
    // A copy would place the bytes at another offset from its own page boundary.
    PageBuffer(const PageBuffer&) = delete;
    PageBuffer& operator=(const PageBuffer&) = delete;
    PageBuffer(PageBuffer&&) noexcept = default;
    PageBuffer& operator=(PageBuffer&&) noexcept = default;

    std::uint8_t* data() { return storage_.data() + alignedOffset(); }
    const std::uint8_t* data() const { return storage_.data() + alignedOffset(); }
    std::size_t size() const { return used_; }
    bool empty() const { return used_ == 0; }
    void clear() { used_ = 0; }
    /// Sets the number of bytes in use, at most the capacity.
    void resize(std::size_t used) { used_ = used; }
    std::size_t capacity() const {
        return storage_.size() < kPageBytes ? 0 : storage_.size() - (kPageBytes - 1);
    }
    /// Makes room for `capacity` bytes, keeping those in use.
    void reserve(std::size_t capacity) {
        if (capacity <= this->capacity()) {
            return;
        }
        PageBuffer larger;
        larger.storage_.resize(capacity + kPageBytes - 1);
        copyBytes(larger.data(), data(), used_);
        larger.used_ = used_;
        *this = std::move(larger);
    }
    /// Appends `size` bytes; the capacity must have room for them.
    void append(const std::uint8_t* bytes, std::size_t size) {
        copyBytes(data() + used_, bytes, size);
        used_ += size;
    }

  private:
    std::size_t alignedOffset() const {
        const auto address = reinterpret_cast<std::uintptr_t>(storage_.data());
        return (kPageBytes - address % kPageBytes) % kPageBytes;
    }

    std::vector<std::uint8_t> storage_;
    std::size_t used_ = 0;
};

struct OpenFile {
    bool open = false;
    int fd = -1;
    /// Where this layer last left the descriptor: bytes read or written through it, or the
    /// position last set. The program's position is this, less the unread read-ahead, plus
    /// the gathered bytes.
    std::int64_t systemPosition = 0;
    PageBuffer readAhead;  // bytes read from the system, [readNext, size) unread
    std::size_t readNext = 0;
    PageBuffer gathered;  // written by the program, not yet by the system
    WriteFailure failure = WriteFailure::None;
    std::size_t identity = SIZE_MAX;  // index into PosixState::created, for a file created here
};

/// A regular file this run created or cut. Once its handle is closed, its size and change
/// time then are kept too: a file that differs in them was replaced or changed by someone else
/// and is no longer this run's to delete, even where the system gave it the same inode.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    bool closed = false;
    off_t size = 0;
    struct timespec changed {};
};

struct PosixState {
    PlatformConfig config;
    std::vector<Drive> drives;
    std::size_t currentDrive = 0;  // index into `drives`
    std::string outGathered;
    std::string consoleGathered;
    bool consoleIsTerminal = false;
    std::vector<OpenFile> files;        // handle - kFirstHandle
    std::vector<FileIdentity> created;  // regular files this run created or cut
    RequestCounts counts;
    std::uint64_t bytesWritten = 0;  // accepted by write requests, for the output limit
};

/// A name resolved against the drive table: the directory that holds it and its last
/// component. `last` is the stored name when `found`, else the component as typed; it is
/// empty when the name is a directory itself (a drive alone, "\", "." or a trailing "..").
struct ResolvedName {
    bool ok = false;  // the drive exists and every directory on the way was found
    std::size_t drive = 0;
    std::vector<std::string> directory;
    std::string last;
    bool found = false;
    bool driveOnly = false;  // "X:" with nothing after it
};

/// Resolves `name` against `base` or the current directory of its drive. Without
/// `lookUpLast` the last component stays as typed (a search pattern) and `found` is false.
ResolvedName resolveName(const PosixState& state, std::string_view name, const DirectoryPlace* base,
                         bool lookUpLast = true);
/// The host path of `components` below the root of drive index `drive`.
std::string hostPath(const PosixState& state, std::size_t drive,
                     const std::vector<std::string>& components);
/// The host path of a resolved name (its directory when `last` is empty).
std::string hostPath(const PosixState& state, const ResolvedName& name);
/// The index of the drive with `number` (1 = A), or `drives.size()` when there is none.
std::size_t driveIndex(const PosixState& state, int number);
/// Splits a host path below a root into components ("." dropped, ".." taken back).
std::vector<std::string> splitHostPath(std::string_view path);

/// Writes out the gathered bytes of `file`; the failure that stopped it, if any.
WriteFailure flushGathered(OpenFile& file);
/// Writes out the gathered bytes of every handle, keeping failures for the handle's next
/// write or close.
void flushAllFiles(PosixState& state);
/// Closes every handle still open, writing out its gathered bytes.
void closeAllFiles(PosixState& state);

void flushText(PosixState& state);
/// Puts the terminal back as it was if a key read left it changed.
void restoreTerminal();

}  // namespace platform
