#pragma once
// Where the converted file goes, through the storage. A regular file is written under a
// temporary name in its directory (`.NAME.sonconv-tmp-XXXXXX`) and renamed over the target only
// once it is complete, so that a failed or interrupted run leaves the target as it was; a new
// file gets 0666 less the umask, a replaced one keeps its owner and group where the process may
// set them and its permission bits, never a set-user-ID or set-group-ID bit. A symbolic link
// has the file at the end of its chain written, also when that file does not exist yet.
// Anything else (a device, a FIFO, a terminal, standard output) is written in place. Every
// write, the close and the rename are checked.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "sonconv/stream.h"
#include "storage/storage.h"

namespace sonconv {

/// Where a path leads once its symbolic links are followed to the end of their chain.
struct OutputTarget {
    /// The path of the file that is written (the path itself when it is no link).
    std::string path;
    /// The entry there, links followed; Missing when it does not exist yet.
    storage::EntryStatus status;
    /// The link's target as the path's own link holds it, when the path is a link.
    std::optional<std::string> linkTarget;
    /// Whether the directory that holds the file exists.
    bool directoryExists = true;
};

/// Follows the links of `path` (relative to `directory`, the working directory).
OutputTarget findOutputTarget(storage::Storage& storage, storage::DirectoryHandle directory,
                              const std::string& path);

/// Why an output could not be prepared.
struct OutputOpenFailure {
    /// The temporary file could not be made in `directory`; otherwise the target or its
    /// directory could not be opened.
    bool temporary = false;
    std::string directory;
    int error = 0;
};

class OutputFile {
  public:
    /// Prepares the file `target` names: a temporary file beside a regular (or new) target, or
    /// the target itself opened for writing. `replace` says whether an existing target may be
    /// replaced, also one that appears under the target's name before the rename; where it is
    /// No, such a file is left alone (`existsNow()`). `name` is the output's name in messages.
    /// `failure` says why nothing could be prepared.
    static std::optional<OutputFile> open(storage::Storage& storage,
                                          storage::DirectoryHandle directory,
                                          const OutputTarget& target, const std::string& name,
                                          storage::Replace replace, OutputOpenFailure& failure);
    /// Writes to the standard output stream, which stays open.
    static std::optional<OutputFile> onStandardOutput(storage::Storage& storage,
                                                      OutputOpenFailure& failure);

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
    /// Sets room aside for an output of about `bytes`, where it is a file of its own being
    /// made (writing into room set aside allocates nothing then); a hint, which may be
    /// refused. The room the output does not fill is given back when it is committed.
    void reserve(std::uint64_t bytes);
    /// Writes `bytes` at `offset` from the start of the output; only where `canSeek()`.
    bool writeAt(std::uint64_t offset, std::span<const std::uint8_t> bytes);
    /// Closes, and puts the file in place of the target.
    bool commit();
    /// Closes and removes the temporary file; the target stays as it was.
    void abandon();

    const WriteFault& fault() const { return fault_; }
    /// Whether the commit failed because a file took the target's name meanwhile.
    bool existsNow() const { return existsNow_; }

  private:
    OutputFile() = default;
    bool fail(WriteFaultKind kind, int error);
    /// Asks for a larger buffer where the output is a pipe.
    void growPipe(storage::SpecialKind special);
    bool keepOwnerAndMode();
    void removeTemporary();

    storage::Storage* storage_ = nullptr;
    storage::Handle handle_ = storage::kNoHandle;
    storage::DirectoryHandle directory_ = storage::kNoDirectory;
    bool canSeek_ = false;
    std::uint64_t start_ = 0;  // offset of the first byte written, in the handle's file
    std::uint64_t written_ = 0;
    std::string temporaryName_;
    std::string targetName_;
    std::string name_ = "standard output";
    storage::Replace replace_ = storage::Replace::No;
    std::optional<storage::EntryStatus> replaced_;  // the file that is replaced
    WriteFault fault_;
    bool existsNow_ = false;
    bool done_ = false;
};

}  // namespace sonconv
