#pragma once
// Where the converted file goes. A regular file is written under a temporary name in its
// directory and renamed over the target only once it is complete, so that a failed or
// interrupted run leaves the target as it was; a new file gets 0666 less the umask, a replaced
// one keeps its mode, and a symbolic link has the file it points to replaced. Anything else (a
// device, a FIFO, a terminal, standard output) is written in place. Writes go through one
// buffer and every write and the close are checked.

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace sonconv {

class OutputFile {
  public:
    static constexpr std::size_t kBufferSize = 256 * 1024;

    /// Prepares `path`: a temporary file beside a regular (or new) target, or the target
    /// itself opened for writing. `error` says why nothing could be prepared.
    static std::optional<OutputFile> open(const std::string& path, std::string& error);
    /// Writes to the descriptor `fd` (standard output), which stays open.
    static OutputFile onDescriptor(int fd);

    /// The name messages give the output: the path, or "standard output".
    const std::string& name() const { return name_; }

    OutputFile(OutputFile&& other) noexcept;
    OutputFile& operator=(OutputFile&&) = delete;
    OutputFile(const OutputFile&) = delete;
    ~OutputFile();

    /// Whether bytes written can be written again at an earlier offset (a header filled in
    /// at the end): true for regular files.
    bool canSeek() const { return canSeek_; }
    /// Bytes written so far.
    std::uint64_t written() const { return written_; }

    /// Appends `bytes`; false after a failed write, with the reason in `error()`.
    bool write(std::span<const std::uint8_t> bytes);
    /// Writes `bytes` at `offset` from the start of the output; only where `canSeek()`.
    bool writeAt(std::uint64_t offset, std::span<const std::uint8_t> bytes);
    /// Writes what is buffered, closes, and puts the file in place of the target.
    bool commit();
    /// Closes and removes the temporary file; the target stays as it was.
    void abandon();

    const std::string& error() const { return error_; }

  private:
    OutputFile() = default;
    bool flush();
    bool fail(const char* what);

    int fd_ = -1;
    bool ownsFd_ = false;
    bool canSeek_ = false;
    std::uint64_t start_ = 0;  // offset of the first byte written, in the descriptor's file
    std::uint64_t written_ = 0;
    std::string temporaryPath_;
    std::string targetPath_;
    std::string name_ = "standard output";
    std::optional<mode_t> mode_;
    std::vector<std::uint8_t> buffer_;
    std::string error_;
    bool done_ = false;
};

/// The file a name stands for once symbolic links are followed, for a name that exists; the
/// name itself otherwise.
std::string resolvedPath(const std::string& path);

/// Removes the temporary file of a run when SIGINT, SIGTERM or SIGHUP arrives, then lets the
/// signal end the process as it would have. Installed once; harmless with no temporary file.
void installInterruptCleanup();

}  // namespace sonconv
