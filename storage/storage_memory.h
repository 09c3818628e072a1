#pragma once
// A storage held in memory: a tree of directories and regular files, and standard streams that
// are strings. Unit tests and fuzz runs use it to run the platform's rules without the host's
// file system; every byte the program writes can be read back from it afterwards.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "storage/storage.h"

namespace storage {

/// The storage in memory. Paths given to the set-up calls are host paths with "/" separators
/// below the storage's root "/". There are no links, devices or permissions; every entry can
/// be listed and looked up. Every write is made at once (nothing is held back).
class MemoryStorage final : public Storage {
  public:
    MemoryStorage();

    /// Makes the directory `path` and any directories above it that are missing: false when
    /// a file is in the way.
    bool makeDirectory(const std::string& path);
    /// Creates or replaces the file `path` (its directory must exist): false when it cannot.
    bool writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes);
    /// The bytes of the file `path`, or nothing when it is no regular file.
    std::optional<std::vector<std::uint8_t>> readFile(const std::string& path) const;
    /// Every regular file below the directory `path`, by path relative to it ("a/b.wav").
    std::map<std::string, std::vector<std::uint8_t>> files(const std::string& path) const;

    /// The bytes standard input holds.
    void setInput(std::string bytes) { input_ = std::move(bytes); }
    /// Drops what is written to standard output and the console instead of keeping it, as
    /// /dev/null does: for runs whose text nobody reads (a loop played 65,535 times prints
    /// hundreds of megabytes of progress lines).
    void dropStreams() { dropStreams_ = true; }
    const std::string& output() const { return output_; }
    const std::string& console() const { return console_; }

    DirectoryHandle openDirectory(DirectoryHandle at, const std::string& name) override;
    void closeDirectory(DirectoryHandle directory) override;
    std::optional<std::vector<std::string>> listDirectory(DirectoryHandle directory) override;
    EntryStatus status(DirectoryHandle directory, const std::string& name,
                       FollowLinks follow) override;
    int remove(DirectoryHandle directory, const std::string& name) override;
    int createDirectory(DirectoryHandle directory, const std::string& name) override;
    int rename(DirectoryHandle fromDirectory, const std::string& from, DirectoryHandle toDirectory,
               const std::string& to, Replace replace) override;
    std::optional<std::string> readLink(DirectoryHandle, const std::string&) override {
        return std::nullopt;
    }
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
    /// A standard stream in memory takes and gives any amount at once: it reports the buffer
    /// asked for and changes nothing. A file is no pipe.
    long growPipe(Handle handle) override;
    /// Memory has no room to set aside: a file's bytes stay as they are.
    int reserve(Handle handle, std::uint64_t bytes) override;
    CloseResult close(Handle handle) override;
    void flushAll() override {}
    void closeAll() override;
    bool writeStream(Stream stream, std::string_view text) override;
    bool isTerminal(Stream) override { return false; }
    int readKeyByte() override;
    int lastError() override { return error_; }

  private:
    struct Node {
        bool directory = false;
        std::size_t parent = 0;
        std::map<std::string, std::size_t> entries;  // of a directory: name -> node
        std::vector<std::uint8_t> bytes;             // of a file
        std::int64_t changed = 0;
        std::uint32_t permissions = 0644;
        std::uint32_t owner = 0;
        std::uint32_t group = 0;
    };
    /// What an open handle reads or writes: a node, or standard input or output.
    enum class Target { Node, Input, Output };
    struct OpenFile {
        bool open = false;
        std::size_t node = 0;
        std::int64_t position = 0;
        bool writable = false;
        Target target = Target::Node;
    };
    /// The node `path` names from `start` ("/" first: from the root), or nothing.
    std::optional<std::size_t> walk(std::size_t start, const std::string& path) const;
    std::optional<std::size_t> directoryNode(DirectoryHandle directory) const;
    OpenFile* findFile(Handle handle);
    std::size_t addNode(std::size_t parent, const std::string& name, bool directory);
    EntryStatus statusOf(std::size_t node) const;
    Handle addFile(const OpenFile& file);
    /// Fails a request with the error number `error`: gives -1.
    int fail(int error) {
        error_ = error;
        return -1;
    }

    std::vector<Node> nodes_;  // node 0 is the root; a node is never reused
    std::vector<std::optional<std::size_t>> directories_;  // handle -> node
    std::vector<OpenFile> files_;                          // handle - kFirstHandle
    std::int64_t clock_ = 0;                               // advances with every change
    std::string input_;
    std::size_t inputNext_ = 0;
    std::string output_;
    std::string console_;
    bool dropStreams_ = false;
    int error_ = 0;
    std::uint64_t temporaries_ = 0;  // names made so far, for the next one
};

}  // namespace storage
