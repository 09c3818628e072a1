#pragma once
// A temporary directory of a test, and whole files read and written in one call.

#include <cstdint>
#include <string>
#include <vector>

namespace support {

using Bytes = std::vector<std::uint8_t>;

/// A fresh directory below $TMPDIR (or /tmp), removed with its contents when the value goes.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    /// The path of `name` in the directory.
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }
    const std::string& path() const { return path_; }
    /// The names in the directory, sorted.
    std::vector<std::string> names() const;

  private:
    std::string path_;
};

/// The directory that temporary files and directories of the tests go in: $TMPDIR, or /tmp.
std::string temporaryBase();

/// Writes `bytes` as the whole of the file at `path`.
void writeFile(const std::string& path, const Bytes& bytes);
/// The whole of the file at `path`; nothing when it cannot be read.
Bytes readFile(const std::string& path);
std::string readText(const std::string& path);

}  // namespace support
