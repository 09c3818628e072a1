#pragma once
// Whole runs of a program, in-process against the real POSIX platform on a table of temporary
// drives, or as a built binary in a temporary working directory: arguments and standard input
// in; standard output, standard error, the exit status and the resulting files out.

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/posix_platform.h"
#include "tests/support/programs.h"

namespace harness {

using Bytes = std::vector<std::uint8_t>;

/// A fresh temporary directory holding one subdirectory per drive letter (c, d, ...), removed
/// again when the sandbox goes. Drive C is current at start, at its root unless `startIn` says
/// otherwise.
class Sandbox {
  public:
    explicit Sandbox(std::string letters = "C");
    ~Sandbox();
    Sandbox(const Sandbox&) = delete;
    Sandbox& operator=(const Sandbox&) = delete;

    /// The host path of `relative` (with "/" separators) on drive `letter`.
    std::filesystem::path path(const std::string& relative, char letter = 'C') const;
    void writeFile(const std::string& relative, const Bytes& bytes, char letter = 'C') const;
    Bytes readFile(const std::string& relative, char letter = 'C') const;
    bool fileExists(const std::string& relative, char letter = 'C') const;
    void makeDirectory(const std::string& relative, char letter = 'C') const;
    /// Every regular file below the drive's root, by relative path, with its contents.
    std::map<std::string, Bytes> files(char letter = 'C') const;
    /// Makes `relative` the starting current directory of drive `letter`.
    void startIn(const std::string& relative, char letter = 'C');
    /// The drive table: drive C (or the first letter) current.
    platform::PlatformConfig config() const;
    const std::filesystem::path& root() const { return root_; }

  private:
    std::filesystem::path root_;
    std::string letters_;
    std::map<char, std::string> start_;
};

struct RunResult {
    int status = -1;
    std::string out;                // standard output
    std::string err;                // the console (standard error)
    storage::RequestCounts counts;  // in-process runs only
};

/// Options of an in-process run beyond the sandbox's drive table.
struct RunOptions {
    std::string input;  // standard input
    storage::FaultPlan faults;
    bool gather = true;
    std::uint32_t largestFreeParagraphs = 0x9000;
    std::uint64_t largestFileSize = 0xFFFFFFFF;
};

/// Runs `entry` in-process with a fresh `PosixPlatform` on the sandbox's drives: `input` is
/// read from a temporary file, standard output and the console are caught in temporary files.
/// Nothing of one run is left for the next (no working directory change, no global state).
RunResult runInProcess(platform::EntryFunction entry, const Sandbox& sandbox,
                       const std::vector<std::string>& arguments, const RunOptions& options = {});

/// Runs the built program at `binary` with its working directory at `workingDirectory` and
/// `input` as its standard input (a file, so the program meets its end). The status is the
/// program's exit status; a program ended by a signal gives 128 plus the signal's number, one
/// that could not be started 127 (126 when the working directory could not be entered).
RunResult runBinary(const std::filesystem::path& binary,
                    const std::filesystem::path& workingDirectory,
                    const std::vector<std::string>& arguments, const std::string& input = {});

}  // namespace harness
