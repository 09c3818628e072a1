// Whole runs of the built sonblok started as a shell on the host starts it: working
// directories whose names hold a backslash or "..", one removed while the program was being
// started, one whose path is longer than the host's path limit, a source in a directory that
// may be searched but not listed, and a batch whose standard output nobody reads.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/gone_directory_suites.h"
#include "tests/support/harness.h"
#include "tests/support/host_runs.h"
#include "tools/fixtures.h"

namespace {

using harness::ArgumentsOnlyCase;
using harness::ArgumentsOnlyTest;
using harness::Bytes;
using harness::GoneCase;
using harness::GoneDirectoryTest;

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
    const harness::HostRun run =
        harness::runFromHost("sonblok", {"a.wav", "/O"}, {{sandbox.path(c.directory)}});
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
};

INSTANTIATE_TEST_SUITE_P(HostDirectory, GoneDirectoryTest, ::testing::ValuesIn(kGoneCases),
                         [](const auto& case_info) { return std::string(case_info.param.label); });

const ArgumentsOnlyCase kArgumentsOnlyCases[] = {
    {"SonblokUsage", "sonblok", {}},
    {"SonblokHelp", "sonblok", {"/?"}},
    {"SonblokLongHelp", "sonblok", {"--help"}},
    {"SonblokVersion", "sonblok", {"--version"}},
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
    const harness::HostRun run = harness::runFromHost("sonblok", {"noread/a.wav", "out.voc"},
                                                      {{sandbox.path("")}, false, true});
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

    harness::HostStart start{{sandbox.path("")}};
    start.directories.insert(start.directories.end(), kDepth, name);
    const harness::HostRun run = harness::runFromHost("sonblok", {"a.wav"}, start);
    struct stat made {};
    const bool converted = fstatat(deepest, "a.VOC", &made, 0) == 0 && made.st_size > 26;
    close(deepest);
    const int top = open(sandbox.path("").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    removeTree(top, name);
    close(top);
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_TRUE(converted) << run.out;
}

TEST(ClosedOutputTest, BatchGoesOnWhenNobodyReadsItsMessages) {
    harness::Sandbox sandbox("C");
    const Bytes wave = tools::makeWave(tools::WaveFileLayout{}, Bytes(5000, 0x80));
    for (const char* name : {"A.WAV", "B.WAV", "C.WAV"}) {
        sandbox.writeFile(name, wave);
    }
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    close(ends[0]);  // the reader has gone, as after `| head -c 20`
    const pid_t child = harness::startProgram("sonblok", sandbox.path(""), {"*.WAV"}, ends[1]);
    close(ends[1]);
    ASSERT_GT(child, 0);
    EXPECT_EQ(harness::statusOf(child), 0);
    for (const char* name : {"A.VOC", "B.VOC", "C.VOC"}) {
        ASSERT_TRUE(sandbox.fileExists(name)) << name;
        EXPECT_EQ(sandbox.readFile(name).size(), 26u + 16u + 5000u + 1u) << name;
    }
}

}  // namespace
