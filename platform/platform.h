#pragma once
// The operating-system services the two converters were written for: a console, single keys,
// drives with a current directory each, names found without regard to case, a wildcard
// directory search, file handles, memory blocks and ending the program. `Platform` is the
// seam; `PosixPlatform` (posix_platform.h) provides it on Linux.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "storage/storage.h"

namespace platform {

/// File handles are the storage's.
using storage::Handle;
using storage::kCloseDiskFull;
using storage::kNoHandle;

/// Search attributes of the directory search. Both find regular files that are not hidden;
/// directories, hidden files and devices are never found.
inline constexpr unsigned kSearchOrdinary = 0x00;
inline constexpr unsigned kSearchArchive = 0x20;

/// A directory on a drive, as the platform resolved it. Opaque to the programs: they keep it
/// to come back to it, and never build one themselves.
struct DirectoryPlace {
    int drive = 0;                        // 1 = A, 2 = B, 3 = C, ...
    std::vector<std::string> components;  // host names below the drive's root
};

/// The record of one directory search: the sorted matches, read once at find-first.
struct SearchState {
    DirectoryPlace directory;          // where the matches were found
    std::vector<std::string> matches;  // names as stored, in search order
    std::size_t next = 0;
    std::string name;  // the current match, a bare name
};

class Platform {
  public:
    virtual ~Platform() = default;

    // Console.
    /// Formatted output of a message: standard output.
    virtual void writeOut(std::string_view text) = 0;
    /// Output straight to the console (progress lines): standard error.
    virtual void writeConsole(std::string_view text) = 0;
    /// Reads one key without echo. The end of input, or an error on it, is the key 'N'.
    virtual int readKey() = 0;
    /// Whether the keys come from a terminal, where a person types them, rather than from a
    /// file or a pipe.
    virtual bool keysFromTerminal() = 0;

    // Drives and directories.
    /// The current drive, 1 = A.
    virtual int currentDrive() const = 0;
    /// Makes `drive` current: 0, or -1 (nothing changed) when there is no such drive.
    virtual int selectDrive(int drive) = 0;
    /// The current directory of the current drive.
    virtual DirectoryPlace currentPlace() const = 0;
    /// "C:\" followed by the directory's components joined by "\", for display.
    virtual std::string placeText(const DirectoryPlace& place) const = 0;
    /// Makes the directory `name` (optionally "X:"-prefixed) the current directory of its
    /// drive: 0, or -1 when it is no existing directory. The current drive is not changed.
    virtual int changeDirectory(const std::string& name) = 0;
    /// Makes `place` current on its drive and makes its drive current: 0, or -1 when the
    /// directory no longer exists (the drive is made current all the same).
    virtual int restorePlace(const DirectoryPlace& place) = 0;
    /// Whether the directory the program was started in no longer existed when it started (it
    /// was removed while a shell sat in it). Names cannot be resolved against it then: the
    /// program stops before it looks at any file.
    virtual bool startDirectoryGone() const = 0;

    // Names. A relative name is resolved against `base` when given, else against the current
    // directory of its drive.
    /// Whether any entry, directories included, has this name.
    virtual bool exists(const std::string& name, const DirectoryPlace* base = nullptr) = 0;
    /// Starts a search for `pattern` ("*" and "?" in its last component): true when a first
    /// match was found, its name in `state.name`.
    virtual bool findFirst(const std::string& pattern, unsigned attributes, SearchState& state) = 0;
    /// The next match of the search: true and `state.name`, or false when none is left.
    virtual bool findNext(SearchState& state) = 0;

    // Files.
    /// Opens an existing file for reading only.
    virtual Handle openRead(const std::string& name, const DirectoryPlace* base = nullptr) = 0;
    /// Creates a regular file, or cuts an existing one to length 0, for reading and writing.
    virtual Handle create(const std::string& name) = 0;
    /// Reads up to `buffer.size()` bytes: the count (0 at the end of the file), or -1 on error.
    virtual long read(Handle handle, std::span<std::uint8_t> buffer) = 0;
    /// Writes the bytes: the count moved, fewer when the disk is full, or -1 on a failed write.
    virtual long write(Handle handle, std::span<const std::uint8_t> bytes) = 0;
    /// Moves the position forward by `count` bytes: 0, or -1 on failure.
    virtual int skip(Handle handle, std::uint32_t count) = 0;
    /// The current position, or -1.
    virtual std::int64_t tell(Handle handle) = 0;
    /// Sets the position to one that `tell` gave, or 0 for the start: 0, or -1 on failure.
    virtual int seek(Handle handle, std::int64_t position) = 0;
    /// Closes the handle: 0; `kCloseDiskFull` when gathered bytes could not be stored because
    /// the disk is full (what a write would have reported as a short write); -1 on any other
    /// failure.
    virtual int close(Handle handle) = 0;
    /// Deletes the regular file of that name if this run created or cut it: 0, or -1.
    virtual int remove(const std::string& name) = 0;
    /// Whether `name` is the file open as `handle` (same device and inode, links followed).
    virtual bool isSameFile(Handle handle, const std::string& name) = 0;
    /// The size in bytes of the regular file open as `handle` now, or -1 when it is no
    /// regular file (its size cannot be told) or the handle is not open.
    virtual std::int64_t openFileSize(Handle handle) = 0;
    /// The largest size a file may reach: file sizes are 32-bit (tests set it lower).
    virtual std::uint64_t largestFileSize() const = 0;

    // Memory.
    /// The largest free block of conventional memory in 16-byte paragraphs.
    virtual std::uint32_t largestFreeParagraphs() = 0;
    /// Obtains a zero-filled block of `bytes` bytes into `block`: true, or false when the
    /// allocation fails.
    virtual bool allocate(std::vector<std::uint8_t>& block, std::size_t bytes) = 0;

    // Ending the program.
    /// Ends the program with `status`, from wherever it is called.
    [[noreturn]] virtual void exitProgram(int status) = 0;
    /// Flushes all output, closes every handle still open and restores the terminal.
    virtual void finish() = 0;
};

/// A program's entry function: the arguments without the program name, the exit status back.
using EntryFunction = int (*)(Platform& platform, const std::vector<std::string>& arguments);

/// Runs `body` on `platform` and gives back its exit status: the value it returns, or the
/// status of `exitProgram` wherever that was called. `finish` runs in both cases.
int runProgram(Platform& platform, const std::vector<std::string>& arguments,
               int (*body)(Platform&, const std::vector<std::string>&));

/// Ends the program from an implementation of `exitProgram` (after flushing).
[[noreturn]] void throwProgramExit(int status);

}  // namespace platform
