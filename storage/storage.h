#pragma once
// The host calls below the programs: directories opened one within another and created, files
// opened in a directory, the bytes of open files, the status of an entry, temporary files beside a
// target, renames, links, owners and permissions, and the three standard streams. The platform's
// rules (drives, names without regard to case, the search, the console's order, deleting only what
// the run made) are built on these once; `PosixStorage` gives them on the host's file system and
// `MemoryStorage` in memory, for unit tests and fuzz runs.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace storage {

/// An open file; `kNoHandle` when none.
using Handle = int;
inline constexpr Handle kNoHandle = -1;

/// The result of `close` when bytes held back for gathering met a full disk.
inline constexpr int kCloseDiskFull = -2;

/// The smallest write that a storage may gather with others: requests of this size and more go
/// to the system directly, so a caller that buffers its own bytes in requests this large saves
/// the storage a copy of them.
inline constexpr std::size_t kDirectWriteBytes = 256 * 1024;

/// The buffer `Storage::growPipe` asks for: a writer and a reader on a pipe of 64 KiB take turns
/// sixteen times a megabyte, each turn two switches of the processor between them.
inline constexpr long kPipeBufferBytes = 1024 * 1024;

/// The number of the first file handle; lower numbers look like the standard descriptors.
inline constexpr Handle kFirstHandle = 5;

/// A directory open in a storage, to look names up, list, open and remove in.
using DirectoryHandle = int;
/// No directory: an open, a status or a removal in it fails. `openDirectory` takes it as "the
/// host", where the name is a whole host path.
inline constexpr DirectoryHandle kNoDirectory = -1;

enum class EntryKind {
    Missing,      // no entry of that name
    Unreachable,  // the name cannot be looked up (no permission, a file on the way, too long)
    Regular,
    Directory,
    Other,  // a device, a FIFO, a socket, or a symbolic link not followed
};

/// What an `EntryKind::Other` entry is.
enum class SpecialKind { None, Link, Fifo, Socket, BlockDevice, CharacterDevice };

/// What the storage tells of an entry. `changed` counts time in nanoseconds: two statuses of
/// one file differ in it when the file was written or cut in between.
struct EntryStatus {
    EntryKind kind = EntryKind::Missing;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t changed = 0;
    SpecialKind special = SpecialKind::None;
    /// The permission bits with set-user-ID, set-group-ID and sticky (07777).
    std::uint32_t permissions = 0;
    std::uint32_t owner = 0;
    std::uint32_t group = 0;
    /// Of an open handle only: whether it is a terminal.
    bool terminal = false;
};

/// A file made under a fresh name (see `Storage::createTemporary`).
struct TemporaryFile {
    Handle handle = kNoHandle;
    std::string name;
};

/// Whether a rename may take the place of an entry that has the new name.
enum class Replace { Yes, No };

enum class FollowLinks { No, Yes };

enum class OpenMode {
    Read,    // an existing file that is no directory, for reading only
    Create,  // a regular file created or cut to length 0, for reading and writing
    // As Read, but a FIFO waits for its writer, and a read gives what one read of the
    // system gives (a pipe's bytes as they come), as the handles of `openStream` do.
    ReadWaiting,
    WriteExisting,  // an existing entry that is no directory (a device), for writing only
};

enum class SeekOrigin { Start, Current };

// The standard streams: text goes to Output and Console; Input is only asked whether it is a
// terminal (its bytes are read as keys).
enum class Stream { Output, Console, Input };

/// The result of `Storage::close`.
struct CloseResult {
    /// 0; `kCloseDiskFull` when held-back bytes met a full disk; -1 on any other failure.
    int status = 0;
    /// The file as it was just before it was closed, all of its bytes written.
    EntryStatus file;
};

/// The storage seam. Each file request of the program (open, read, write, seek, close) reaches
/// it as exactly one call, so that a fault plan wrapped around it (`FaultStorage`) counts them
/// as the program made them; an implementation may gather writes and read ahead below that.
/// File handles are numbers from `kFirstHandle` up; every call on a handle that is not open
/// fails.
class Storage {
  public:
    virtual ~Storage() = default;

    // Directories.
    /// Opens the directory `name` in `at` (links followed), or with `at` `kNoDirectory` the
    /// host path `name` given whole: the handle, or `kNoDirectory` when it is no directory.
    /// Looking names up in it needs no permission to list it.
    virtual DirectoryHandle openDirectory(DirectoryHandle at, const std::string& name) = 0;
    virtual void closeDirectory(DirectoryHandle directory) = 0;
    /// The names in the directory, without "." and "..", or nothing when it cannot be read.
    virtual std::optional<std::vector<std::string>> listDirectory(DirectoryHandle directory) = 0;
    /// The status of the entry `name` in `directory`.
    virtual EntryStatus status(DirectoryHandle directory, const std::string& name,
                               FollowLinks follow) = 0;
    /// Deletes the entry `name` in `directory` (a link itself, never its target): 0, or -1.
    /// A temporary file of `createTemporary` is no longer removed on signals.
    virtual int remove(DirectoryHandle directory, const std::string& name) = 0;
    /// Gives the entry `from` in `fromDirectory` the name `to` in `toDirectory`: 0, or -1.
    /// With `Replace::No` an entry named `to` is never replaced (EEXIST), also one that
    /// appeared a moment before. A temporary file of `createTemporary` is no longer removed on
    /// signals once it has its new name.
    virtual int rename(DirectoryHandle fromDirectory, const std::string& from,
                       DirectoryHandle toDirectory, const std::string& to, Replace replace) = 0;
    /// The target of the symbolic link `name` in `directory`, or nothing when it is none.
    virtual std::optional<std::string> readLink(DirectoryHandle directory,
                                                const std::string& name) = 0;
    /// Whether this process may write the existing entry `name` in `directory`.
    virtual bool mayWrite(DirectoryHandle directory, const std::string& name) = 0;
    /// Creates the directory `name` (a path) in `directory`, with every permission the
    /// process's mask leaves: 0, or -1 (EEXIST when an entry of that name exists).
    virtual int createDirectory(DirectoryHandle directory, const std::string& name) = 0;

    // Files.
    /// Opens `name` in `directory`: a handle, or `kNoHandle`. A FIFO without a writer does
    /// not make a read open wait.
    virtual Handle openFile(DirectoryHandle directory, const std::string& name, OpenMode mode) = 0;
    /// Creates a file that did not exist in `directory`, readable and writable, named `lead`,
    /// then `mark`, then six random characters; `lead` is cut so that the name fits the
    /// directory's limit. Until it is renamed or removed, the signals that end the program
    /// delete it first (if it is still that file). Nothing (with `lastError`) when it cannot.
    virtual std::optional<TemporaryFile> createTemporary(DirectoryHandle directory,
                                                         const std::string& lead,
                                                         const std::string& mark) = 0;
    /// The standard stream as a handle: Input for reading, Output for writing, at the
    /// stream's own position. Closing the handle leaves the stream open. `kNoHandle` when the
    /// stream was closed when the program started (EBADF).
    virtual Handle openStream(Stream stream) = 0;
    /// Reads up to `buffer.size()` bytes, fewer only at the end of the file (or, on a handle
    /// of ReadWaiting or `openStream`, where a pipe holds no more for now): the count, 0 only
    /// at the end, or -1 when an error came before any byte.
    virtual long read(Handle handle, std::span<std::uint8_t> buffer) = 0;
    /// Writes the bytes: the count moved, fewer when the disk is full, or -1 on a failure. A
    /// failure met by held-back bytes is the result of the request that sent them, or of the
    /// next write or close when that was `flushAll`.
    virtual long write(Handle handle, std::span<const std::uint8_t> bytes) = 0;
    /// Sets the position from the start, or moves it forward from where it is (over a pipe by
    /// reading): 0, or -1.
    virtual int seek(Handle handle, std::int64_t offset, SeekOrigin origin) = 0;
    /// The position, or -1 when the handle is not open.
    virtual std::int64_t tell(Handle handle) = 0;
    /// The status of the open file (links followed when it was opened).
    virtual EntryStatus status(Handle handle) = 0;
    /// Gives the open file the owner and group: 0, or -1 when the process may not.
    virtual int setOwner(Handle handle, std::uint32_t owner, std::uint32_t group) = 0;
    /// Sets the open file's permission bits (07777): 0, or -1.
    virtual int setPermissions(Handle handle, std::uint32_t permissions) = 0;
    /// Gives the pipe the handle reads or writes a buffer of `kPipeBufferBytes`, or of the
    /// system's limit for one when that is less, where its buffer is smaller; it never
    /// shrinks one. No byte and no position changes. The buffer's size then, or -1 when the
    /// handle is no pipe or the system keeps the size (a limit per user, say): the file works
    /// as well as before either way.
    virtual long growPipe(Handle handle) = 0;
    /// Sets room aside on the device for the file to grow to `bytes`, its size unchanged, so
    /// that writing it allocates nothing then; closing the handle gives back the room the
    /// file did not fill. A hint: 0, or -1 where the system sets nothing aside (the file is
    /// written as well without it).
    virtual int reserve(Handle handle, std::uint64_t bytes) = 0;
    /// Closes the handle, writing out what it holds back; the handle is released in every case.
    virtual CloseResult close(Handle handle) = 0;
    /// Writes out the held-back bytes of every handle, keeping a failure for that handle's
    /// next write or close.
    virtual void flushAll() = 0;
    /// Closes every handle and directory still open.
    virtual void closeAll() = 0;

    // The standard streams.
    /// Writes all of `text`: true, or false when the stream did not take it all (the rest is
    /// dropped).
    virtual bool writeStream(Stream stream, std::string_view text) = 0;
    /// Whether the stream is a terminal.
    virtual bool isTerminal(Stream stream) = 0;
    /// One byte of standard input, read without echo and without waiting for a line when it
    /// is a terminal: the byte, or -1 at its end or on an error.
    virtual int readKeyByte() = 0;

    /// The system's error number of the last request that failed (an errno value).
    virtual int lastError() = 0;
};

}  // namespace storage
