#include "tests/fuzz/fuzz_sonconv.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "sonconv/sonconv.h"
#include "tests/fuzz/cpu_limit.h"

namespace fuzzing {

namespace {

// A pipe holds this much without a reader where the system allows it; a larger input is
// given as a file instead.
constexpr int kPipeSize = 1 << 20;

/// The private directory of this process, made at the first run and removed at the end. Its
/// name lives in a plain array, which is still there when the exit handler runs.
char scratchName[64];

void removeScratch() {
    std::error_code ignored;
    std::filesystem::remove_all(scratchName, ignored);
}

const char* scratchDirectory() {
    if (scratchName[0] == 0) {
        // In memory where the machine has it: every run writes and renames a file.
        std::error_code unusable;
        const bool shm = std::getenv("TMPDIR") == nullptr &&
                         std::filesystem::is_directory("/dev/shm", unusable) &&
                         ::access("/dev/shm", W_OK) == 0;
        const std::filesystem::path base =
            shm ? std::filesystem::path("/dev/shm") : std::filesystem::temp_directory_path();
        const std::string pattern = (base / "fuzz-sonconv.XXXXXX").string();
        if (pattern.size() >= sizeof scratchName) {
            std::fprintf(stderr, "fuzz_sonconv: temporary directory name too long\n");
            std::abort();
        }
        std::copy(pattern.begin(), pattern.end(), scratchName);
        if (mkdtemp(scratchName) == nullptr) {
            std::perror("fuzz_sonconv: mkdtemp");
            std::abort();
        }
        std::atexit(removeScratch);
        // Writes past the limit fail with EFBIG instead of raising SIGXFSZ.
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{kSonconvOutputLimit, kSonconvOutputLimit};
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    return scratchName;
}

bool writeAll(int fd, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written <= 0) {
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

/// A descriptor that reads `size` bytes: a pipe already filled and closed at its writing
/// end, or a file.
int inputDescriptor(const std::string& path, bool pipe, const std::uint8_t* data,
                    std::size_t size) {
    if (pipe) {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) == 0) {
            if (fcntl(ends[1], F_SETPIPE_SZ, kPipeSize) >= static_cast<int>(size) &&
                writeAll(ends[1], data, size)) {
                ::close(ends[1]);
                return ends[0];
            }
            ::close(ends[0]);
            ::close(ends[1]);
        }
    }
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0 || !writeAll(fd, data, size) || ::lseek(fd, 0, SEEK_SET) != 0) {
        std::perror("fuzz_sonconv: input file");
        std::abort();
    }
    return fd;
}

}  // namespace

void runSonconvOn(const SonconvRun& run, const std::uint8_t* data, std::size_t size) {
    const std::string directory = scratchDirectory();
    const std::string inputPath = directory + "/in";
    const std::string outputPath = directory + "/out";
    const int input = inputDescriptor(inputPath, run.inputFromPipe, data, size);
    const bool piped = run.inputFromPipe && ::lseek(input, 0, SEEK_CUR) < 0;
    const int output =
        ::open((directory + "/stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int errors = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    const int noInput = ::open("/dev/null", O_RDONLY | O_CLOEXEC);

    std::vector<std::string> arguments;
    for (const std::string& argument : run.arguments) {
        if (argument == kInputName) {
            arguments.push_back(piped ? "-" : inputPath);
        } else if (argument == kOutputName) {
            arguments.push_back(outputPath);
        } else {
            arguments.push_back(argument);
        }
    }
    const CpuLimit limit("sonconv");
    const int status = sonconv::runSonconv(arguments, {piped ? input : noInput, output, errors});
    ::close(input);
    ::close(noInput);
    ::close(output);
    ::close(errors);
    if (status != 0 && status != 1) {
        std::fprintf(stderr,
                     "fuzz_sonconv: exit status %d, which sonconv never defines here:", status);
        for (const std::string& argument : arguments) {
            std::fprintf(stderr, " %s", argument.c_str());
        }
        std::fprintf(stderr, "\n");
        std::abort();
    }
}

}  // namespace fuzzing
