// Where the built programs run: working directories whose names hold a backslash or "..", one
// removed while the program was being started, one whose path is longer than the host's path
// limit, and a source in a directory that may be searched but not listed.

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/harness.h"
#include "tools/fixtures.h"

namespace {

using harness::Bytes;

/// The account a run drops to when the tests run as root, whom no permission stops.
constexpr uid_t kNobody = 65534;

/// How a program is started: the directories entered one by one from the first (absolute),
/// and what the child does before it starts the program.
struct Start {
    std::vector<std::string> directories;
    bool removeDirectoryFirst = false;  // the last directory is removed once entered
    bool asNobody = false;              // as an ordinary account when the tests run as root
};

struct ProgramRun {
    int status = -1;
    std::string out;
};

std::string contentsOf(std::FILE* file) {
    std::string text;
    std::rewind(file);
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;) {
        text.append(buffer, got);
    }
    std::fclose(file);
    return text;
}

/// Runs the built `program` with `arguments` as `start` says; standard input is empty.
ProgramRun runProgram(const std::string& program, const std::vector<std::string>& arguments,
                      const Start& start) {
    const std::string binary = support::builtProgram(program).string();
    std::vector<std::string> words{binary};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    const int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
    // Opened before the child drops to an ordinary account, which may not be allowed to reach
    // the build directory (a checkout in a private temporary directory).
    const int image = open(binary.c_str(), O_RDONLY | O_CLOEXEC);
    const bool dropRoot = start.asNobody && geteuid() == 0;

    const pid_t child = fork();
    if (child == 0) {
        for (const std::string& directory : start.directories) {
            if (chdir(directory.c_str()) != 0) {
                _exit(126);
            }
        }
        if (start.removeDirectoryFirst && rmdir(("../" + start.directories.back()).c_str()) != 0) {
            _exit(125);
        }
        if (dropRoot &&
            (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)) {
            _exit(124);
        }
        if (dup2(in, 0) < 0 || dup2(fileno(out), 1) < 0 || dup2(fileno(err), 2) < 0) {
            _exit(123);
        }
        fexecve(image, argv.data(), environ);
        _exit(127);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    close(in);
    close(image);
    contentsOf(err);
    return ProgramRun{WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status),
                      contentsOf(out)};
}

Bytes smallWave() {
    return tools::makeWave(tools::WaveFileLayout{}, Bytes(200, 0x80));
}

std::vector<std::string> namesIn(const std::filesystem::path& directory) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

using Names = std::vector<std::string>;

// The working directory is the host's path, one name per "/": a backslash and ".." in a
// directory's name are bytes of that name.
struct LiteralCase {
    const char* label;
    std::string directory;  // below the sandbox's drive C, with "/" between directories
    std::string look;       // a directory a folding reader would take instead
};

void PrintTo(const LiteralCase& c, std::ostream* os) {
    *os << c.label;
}

class LiteralDirectoryTest : public ::testing::TestWithParam<LiteralCase> {};

TEST_P(LiteralDirectoryTest, ConvertsInTheDirectoryOfThatName) {
    const LiteralCase& c = GetParam();
    harness::Sandbox sandbox;
    sandbox.writeFile(c.directory + "/a.wav", smallWave());
    sandbox.writeFile(c.look + "/a.wav", smallWave());
    const ProgramRun run = runProgram("sonblok", {"a.wav", "/O"}, {{sandbox.path(c.directory)}});
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(namesIn(sandbox.path(c.directory)), (Names{"a.VOC", "a.wav"}));
    EXPECT_EQ(namesIn(sandbox.path(c.look)), (Names{"a.wav"}));
}

const LiteralCase kLiteralCases[] = {
    {"BackslashInAName", "x\\y", "x/y"},
    {"DotDotInAName", "inbox/..\\victim", "victim"},
};

INSTANTIATE_TEST_SUITE_P(HostDirectory, LiteralDirectoryTest, ::testing::ValuesIn(kLiteralCases),
                         [](const auto& case_info) { return std::string(case_info.param.label); });

// A working directory removed while a shell sat in it: the programs read their arguments as
// ever and then stop before they look at any file, never falling back to the host's root.
struct GoneCase {
    const char* label;
    const char* program;
    std::vector<std::string> arguments;
    int status;
    std::string outEnd;  // what standard output ends with
};

void PrintTo(const GoneCase& c, std::ostream* os) {
    *os << c.label;
}

class GoneDirectoryTest : public ::testing::TestWithParam<GoneCase> {};

TEST_P(GoneDirectoryTest, StopsAfterTheArguments) {
    const GoneCase& c = GetParam();
    harness::Sandbox sandbox;
    sandbox.makeDirectory("gone");
    sandbox.makeDirectory("here");
    const ProgramRun gone =
        runProgram(c.program, c.arguments, {{sandbox.path(""), "gone"}, true, false});
    EXPECT_EQ(gone.status, c.status) << gone.out;
    ASSERT_GE(gone.out.size(), c.outEnd.size()) << gone.out;
    EXPECT_EQ(gone.out.substr(gone.out.size() - c.outEnd.size()), c.outEnd);
    EXPECT_FALSE(std::filesystem::exists(sandbox.path("gone")));
    if (c.status == 1 && c.outEnd.find("no longer exists") != std::string::npos) {
        // Up to the stop the run prints what a run in an existing directory prints first.
        const ProgramRun here = runProgram(c.program, c.arguments, {{sandbox.path("here")}});
        const std::string before = gone.out.substr(0, gone.out.size() - c.outEnd.size());
        EXPECT_EQ(here.out.substr(0, before.size()), before);
    }
}

const GoneCase kGoneCases[] = {
    {"SonblokFile",
     "sonblok",
     {"ROOT.WAV"},
     1,
     "SONBLOK: the current directory no longer exists.\n"},
    {"SonblokBatch",
     "sonblok",
     {"*.WAV", "/O"},
     1,
     "SONBLOK: the current directory no longer exists.\n"},
    {"SonriffSearch", "sonriff", {"*"}, 1, "SONRIFF: the current directory no longer exists.\n"},
    {"SonriffFile",
     "sonriff",
     {"a.voc", "b.wav"},
     1,
     "SONRIFF: the current directory no longer exists.\n"},
};

INSTANTIATE_TEST_SUITE_P(HostDirectory, GoneDirectoryTest, ::testing::ValuesIn(kGoneCases),
                         [](const auto& case_info) { return std::string(case_info.param.label); });

// Arguments that name no file to look at: the run is the same as in an existing directory.
struct ArgumentsOnlyCase {
    const char* label;
    const char* program;
    std::vector<std::string> arguments;
};

void PrintTo(const ArgumentsOnlyCase& c, std::ostream* os) {
    *os << c.label;
}

class ArgumentsOnlyTest : public ::testing::TestWithParam<ArgumentsOnlyCase> {};

TEST_P(ArgumentsOnlyTest, RunIsAsEverWhereTheDirectoryIsGone) {
    const ArgumentsOnlyCase& c = GetParam();
    harness::Sandbox sandbox;
    sandbox.makeDirectory("gone");
    sandbox.makeDirectory("here");
    const ProgramRun here = runProgram(c.program, c.arguments, {{sandbox.path("here")}});
    const ProgramRun gone =
        runProgram(c.program, c.arguments, {{sandbox.path(""), "gone"}, true, false});
    EXPECT_EQ(gone.status, here.status);
    EXPECT_EQ(gone.out, here.out);
    EXPECT_EQ(here.out.find("no longer exists"), std::string::npos);
}

const ArgumentsOnlyCase kArgumentsOnlyCases[] = {
    {"SonblokUsage", "sonblok", {}},
    {"SonblokHelp", "sonblok", {"/?"}},
    {"SonriffUsage", "sonriff", {}},
    {"SonriffHelp", "sonriff", {"/?"}},
    {"SonriffInvalidSwitch", "sonriff", {"a.voc", "/Q"}},
    {"SonblokLongHelp", "sonblok", {"--help"}},
    {"SonblokVersion", "sonblok", {"--version"}},
    {"SonriffLongHelp", "sonriff", {"--help"}},
    {"SonriffVersion", "sonriff", {"--version"}},
};

INSTANTIATE_TEST_SUITE_P(HostDirectory, ArgumentsOnlyTest, ::testing::ValuesIn(kArgumentsOnlyCases),
                         [](const auto& case_info) { return std::string(case_info.param.label); });

// A source named in a directory that may be searched but not listed (mode 311): its exact
// spelling is tried before any listing.
TEST(HostDirectoryTest, ExactNameFoundInADirectoryThatCannotBeListed) {
    harness::Sandbox sandbox;
    sandbox.writeFile("noread/a.wav", smallWave());
    std::filesystem::permissions(sandbox.root(), std::filesystem::perms::all);
    std::filesystem::permissions(sandbox.path(""), std::filesystem::perms::all);
    ASSERT_EQ(chmod(sandbox.path("noread").c_str(), 0311), 0);
    const ProgramRun run =
        runProgram("sonblok", {"noread/a.wav", "out.voc"}, {{sandbox.path("")}, false, true});
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_TRUE(std::filesystem::exists(sandbox.path("out.voc"))) << run.out;
}

/// Makes `depth` nested directories of `name` below `top` and opens the deepest: its
/// descriptor. Each is made within the one before it, as no single path may be that long.
int makeDeepDirectories(const std::filesystem::path& top, const std::string& name, int depth) {
    int fd = open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int i = 0; i < depth && fd >= 0; ++i) {
        mkdirat(fd, name.c_str(), 0755);
        const int next = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        close(fd);
        fd = next;
    }
    return fd;
}

/// Removes everything below and including `name` in `parent`, directory by directory.
void removeTree(int parent, const std::string& name) {
    const int fd = openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        unlinkat(parent, name.c_str(), 0);
        return;
    }
    std::vector<std::string> entries;
    if (DIR* stream = fdopendir(dup(fd))) {
        while (const dirent* entry = readdir(stream)) {
            const std::string entryName = entry->d_name;
            if (entryName != "." && entryName != "..") {
                entries.push_back(entryName);
            }
        }
        closedir(stream);
    }
    for (const std::string& entry : entries) {
        removeTree(fd, entry);
    }
    close(fd);
    unlinkat(parent, name.c_str(), AT_REMOVEDIR);
}

TEST(HostDirectoryTest, WorkingDirectoryLongerThanThePathLimit) {
    harness::Sandbox sandbox;
    const std::string name(200, 'd');
    constexpr int kDepth = 25;  // over 5,000 characters
    const int deepest = makeDeepDirectories(sandbox.path(""), name, kDepth);
    ASSERT_GE(deepest, 0);
    const Bytes wave = smallWave();
    const int source = openat(deepest, "a.wav", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_EQ(write(source, wave.data(), wave.size()), static_cast<ssize_t>(wave.size()));
    close(source);

    Start start{{sandbox.path("")}};
    start.directories.insert(start.directories.end(), kDepth, name);
    const ProgramRun run = runProgram("sonblok", {"a.wav"}, start);
    struct stat made {};
    const bool converted = fstatat(deepest, "a.VOC", &made, 0) == 0 && made.st_size > 26;
    close(deepest);
    const int top = open(sandbox.path("").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    removeTree(top, name);
    close(top);
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_TRUE(converted) << run.out;
}

}  // namespace
