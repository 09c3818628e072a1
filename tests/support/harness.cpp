/*
 * Gives tests throwaway drive directories and runs programs on them, either through an entry
 * function in this process or as a child. A Sandbox makes one directory per drive letter under a
 * new temporary root, and its config() turns letters, paths and starting directories into the
 * platform's drive table. runInProcess adds descriptors, limits and faults to that table;
 * runBinary translates a child's outcome into the same RunResult. The sandbox has to outlive the
 * run, since the table holds only the paths of its directories.
 */
#include "tests/support/harness.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

#include "base/ascii.h"
#include "tests/support/child.h"
#include "tests/support/temp_dir.h"

namespace harness {

namespace {

using support::takeContents;
using support::temporaryBase;
using support::temporaryFile;

using base::lowerAscii;
using base::upperAscii;

[[noreturn]] void fail(const std::string& what) {
    throw std::system_error(errno, std::generic_category(), what);
}

}  // namespace

Sandbox::Sandbox(std::string letters) : letters_(std::move(letters)) {
    std::string name = temporaryBase() + "/sonconv-XXXXXX";
    if (mkdtemp(name.data()) == nullptr) {
        fail("mkdtemp " + name);
    }
    root_ = name;
    for (char& letter : letters_) {
        // Letters are kept in upper case and directories named in lower case: "cD" gives the
        // drives C and D in the directories c and d.
        letter = upperAscii(letter);
        std::filesystem::create_directory(root_ / std::string(1, lowerAscii(letter)));
    }
}

Sandbox::~Sandbox() {
    // A destructor must not throw, so the file system calls here report into this code, which
    // nobody reads.
    std::error_code ignored;
    // Tests may take permissions away; give them back so everything can be removed.
    for (auto it = std::filesystem::recursive_directory_iterator(root_, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
        // Links are left out because changing permissions follows them and could reach a directory
        // outside the sandbox.
        if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
            // Directories are enough, since removing an entry needs rights on the directory that
            // holds it. They are given before the iterator steps down into the directory.
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ignored);
        }
    }
    std::filesystem::remove_all(root_, ignored);
}

std::filesystem::path Sandbox::path(const std::string& relative, char letter) const {
    std::filesystem::path drive = root_ / std::string(1, lowerAscii(letter));
    // Joining an empty path would add a trailing separator. `relative` must not start with "/",
    // which would make the join drop the drive's directory.
    return relative.empty() ? drive : drive / relative;
}

void Sandbox::writeFile(const std::string& relative, const Bytes& bytes, char letter) const {
    const std::filesystem::path target = path(relative, letter);
    std::filesystem::create_directories(target.parent_path());
    std::ofstream stream(target, std::ios::binary | std::ios::trunc);
    stream.write(reinterpret_cast<const char*>(bytes.data()),
                 static_cast<std::streamsize>(bytes.size()));
    if (!stream) {
        throw std::runtime_error("cannot write " + target.string());
    }
}

Bytes Sandbox::readFile(const std::string& relative, char letter) const {
    const std::filesystem::path source = path(relative, letter);
    std::ifstream stream(source, std::ios::binary);
    if (!stream) {
        throw std::runtime_error("cannot read " + source.string());
    }
    return Bytes(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

bool Sandbox::fileExists(const std::string& relative, char letter) const {
    std::error_code ignored;
    // The link itself is examined, so a dangling link counts as existing, as does a directory. A
    // path that cannot be looked up counts as missing.
    return std::filesystem::exists(
        std::filesystem::symlink_status(path(relative, letter), ignored));
}

void Sandbox::makeDirectory(const std::string& relative, char letter) const {
    std::filesystem::create_directories(path(relative, letter));
}

std::map<std::string, Bytes> Sandbox::files(char letter) const {
    std::map<std::string, Bytes> found;
    const std::filesystem::path drive = path("", letter);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(drive)) {
        if (entry.is_regular_file() && !entry.is_symlink()) {
            // The key is relative to the drive with "/" separators, the form readFile and
            // fileExists take.
            const std::string relative = entry.path().lexically_relative(drive).generic_string();
            found[relative] = readFile(relative, letter);
        }
    }
    return found;
}

void Sandbox::startIn(const std::string& relative, char letter) {
    // The key is in upper case to match the letters config() looks up. A second call for a drive
    // replaces the first, and a letter the sandbox lacks has no effect.
    start_[upperAscii(letter)] = relative;
}

platform::PlatformConfig Sandbox::config() const {
    platform::PlatformConfig config;
    // The table follows the order of the letters given to the constructor, so "DC" puts D first.
    for (const char letter : letters_) {
        platform::DriveMapping drive;
        drive.letter = letter;
        drive.hostRoot = path("", letter).string();
        const auto start = start_.find(letter);
        drive.currentDirectory = start == start_.end() ? std::string() : start->second;
        config.drives.push_back(drive);
    }
    return config;
}

RunResult runInProcess(platform::EntryFunction entry, const Sandbox& sandbox,
                       const std::vector<std::string>& arguments, const RunOptions& options) {
    platform::PlatformConfig config = sandbox.config();
    const int input = temporaryFile(options.input);
    const int out = temporaryFile();
    const int err = temporaryFile();
    config.inputFd = input;
    config.outputFd = out;
    config.consoleFd = err;
    config.gather = options.gather;
    config.largestFreeParagraphs = options.largestFreeParagraphs;
    config.largestFileSize = options.largestFileSize;
    config.faults = options.faults;

    RunResult result;
    {
        // The block ends the platform's life before the output files are read and closed. The
        // counts are taken after finish(), while the platform still exists.
        platform::PosixPlatform host(config);
        result.status = entry(host, arguments);
        host.finish();
        result.counts = host.counts();
    }
    ::close(input);
    result.out = takeContents(out);
    result.err = takeContents(err);
    return result;
}

RunResult runBinary(const std::filesystem::path& binary,
                    const std::filesystem::path& workingDirectory,
                    const std::vector<std::string>& arguments, const std::string& input) {
    support::ChildSettings settings;
    settings.input = input;
    settings.directory = workingDirectory.string();
    const support::ChildOutcome child = support::runChild(binary.string(), arguments, settings);
    RunResult result;
    // The way shells report it: a child ended by SIGTERM, number 15, gives 143. The child's own
    // status is still -1 in that case.
    result.status = child.signal != 0 ? 128 + child.signal : child.status;
    result.out = child.out;
    result.err = child.err;
    return result;
}

}  // namespace harness
