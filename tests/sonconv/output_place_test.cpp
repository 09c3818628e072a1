// Where sonconv writes and what it says about the places it writes: links followed to the file
// they name, files that appear during the run, devices, owners and modes kept, read-only files
// and directories, the temporary file's name and length, closed standard descriptors, the
// signals that end a run, a full standard output for --help, and names that hold control bytes.
// Runs in memory where the storage shows the case, runs of the built program where the host
// does (links, devices, descriptors, signals).

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <regex>
#include <thread>

#include "storage/fault_storage.h"
#include "storage/storage_memory.h"
#include "tests/support/sonconv_runs.h"
#include "tools/fixtures.h"

namespace {

namespace fs = std::filesystem;
using sonconv::testing::Bytes;
using sonconv::testing::TempDir;

const std::string kProgram = support::builtProgram("sonconv").string();
const Bytes kOld = {'o', 'l', 'd'};

Bytes toneVoc(std::uint32_t frames) {
    tools::SignalShape tone;
    return tools::makeVoc(
        {tools::soundDataBlock(166, tools::pcmSamples(tone, 11025, 1, 8, frames))});
}

/// A storage in memory that writes `intruder` under the name `target` just before the first
/// rename, as another program would that creates the file while the conversion runs.
class Intruding final : public storage::Storage {
  public:
    Intruding(storage::MemoryStorage& inner, std::string target, Bytes intruder)
        : inner_(inner), target_(std::move(target)), intruder_(std::move(intruder)) {}

    storage::DirectoryHandle openDirectory(storage::DirectoryHandle at,
                                           const std::string& name) override {
        return inner_.openDirectory(at, name);
    }
    void closeDirectory(storage::DirectoryHandle directory) override {
        inner_.closeDirectory(directory);
    }
    std::optional<std::vector<std::string>> listDirectory(
        storage::DirectoryHandle directory) override {
        return inner_.listDirectory(directory);
    }
    storage::EntryStatus status(storage::DirectoryHandle directory, const std::string& name,
                                storage::FollowLinks follow) override {
        return inner_.status(directory, name, follow);
    }
    int remove(storage::DirectoryHandle directory, const std::string& name) override {
        return inner_.remove(directory, name);
    }
    int rename(storage::DirectoryHandle from, const std::string& fromName,
               storage::DirectoryHandle to, const std::string& toName,
               storage::Replace replace) override {
        inner_.writeFile("/" + target_, intruder_);
        return inner_.rename(from, fromName, to, toName, replace);
    }
    std::optional<std::string> readLink(storage::DirectoryHandle directory,
                                        const std::string& name) override {
        return inner_.readLink(directory, name);
    }
    bool mayWrite(storage::DirectoryHandle directory, const std::string& name) override {
        return inner_.mayWrite(directory, name);
    }
    int createDirectory(storage::DirectoryHandle directory, const std::string& name) override {
        return inner_.createDirectory(directory, name);
    }
    std::optional<storage::TemporaryFile> createTemporary(storage::DirectoryHandle directory,
                                                          const std::string& lead,
                                                          const std::string& mark) override {
        return inner_.createTemporary(directory, lead, mark);
    }
    storage::Handle openStream(storage::Stream stream) override {
        return inner_.openStream(stream);
    }
    storage::Handle openFile(storage::DirectoryHandle directory, const std::string& name,
                             storage::OpenMode mode) override {
        return inner_.openFile(directory, name, mode);
    }
    long read(storage::Handle handle, std::span<std::uint8_t> buffer) override {
        return inner_.read(handle, buffer);
    }
    long write(storage::Handle handle, std::span<const std::uint8_t> bytes) override {
        return inner_.write(handle, bytes);
    }
    int seek(storage::Handle handle, std::int64_t offset, storage::SeekOrigin origin) override {
        return inner_.seek(handle, offset, origin);
    }
    std::int64_t tell(storage::Handle handle) override { return inner_.tell(handle); }
    storage::EntryStatus status(storage::Handle handle) override { return inner_.status(handle); }
    int setOwner(storage::Handle handle, std::uint32_t owner, std::uint32_t group) override {
        return inner_.setOwner(handle, owner, group);
    }
    int setPermissions(storage::Handle handle, std::uint32_t permissions) override {
        return inner_.setPermissions(handle, permissions);
    }
    long growPipe(storage::Handle handle) override { return inner_.growPipe(handle); }
    int reserve(storage::Handle handle, std::uint64_t bytes) override {
        return inner_.reserve(handle, bytes);
    }
    storage::CloseResult close(storage::Handle handle) override { return inner_.close(handle); }
    void flushAll() override { inner_.flushAll(); }
    void closeAll() override { inner_.closeAll(); }
    bool writeStream(storage::Stream stream, std::string_view text) override {
        return inner_.writeStream(stream, text);
    }
    bool isTerminal(storage::Stream stream) override { return inner_.isTerminal(stream); }
    int readKeyByte() override { return inner_.readKeyByte(); }
    int lastError() override { return inner_.lastError(); }

  private:
    storage::MemoryStorage& inner_;
    std::string target_;
    Bytes intruder_;
};

int runIn(const std::vector<std::string>& args, storage::Storage& storage) {
    return sonconv::runSonconv(args, storage);
}

struct MemoryOutcome {
    int status = -1;
    std::string console;
    std::map<std::string, Bytes> files;
};

MemoryOutcome finish(int status, const storage::MemoryStorage& memory) {
    return {status, memory.console(), memory.files("/")};
}

// -n and the question protect a file that appears while the run converts: the rename does not
// replace it unless -y was given.
TEST(OutputPlace, FileCreatedDuringTheRunIsNotReplacedUnasked) {
    struct Row {
        std::vector<std::string> args;
        int status;
        bool replaced;
    };
    const Bytes intruder = {'n', 'e', 'w', 'c', 'o', 'm', 'e', 'r'};
    for (const Row& row :
         {Row{{"in.voc", "out.wav"}, 1, false}, Row{{"-n", "in.voc", "out.wav"}, 1, false},
          Row{{"-y", "in.voc", "out.wav"}, 0, true}}) {
        SCOPED_TRACE(row.args[0]);
        storage::MemoryStorage memory;
        memory.writeFile("/in.voc", toneVoc(500));
        Intruding storage(memory, "out.wav", intruder);
        const MemoryOutcome got = finish(runIn(row.args, storage), memory);
        EXPECT_EQ(got.status, row.status) << got.console;
        EXPECT_EQ(got.files.size(), 2u) << "no temporary file is left";
        if (row.replaced) {
            EXPECT_NE(got.files.at("out.wav"), intruder);
        } else {
            EXPECT_EQ(got.files.at("out.wav"), intruder);
            EXPECT_EQ(got.console, "sonconv: out.wav exists (give -y to replace it)\n");
        }
    }
}

/// The file `path` of `memory` with `permissions`, owned by `owner`.
void setUpFile(storage::MemoryStorage& memory, const std::string& path, std::uint32_t permissions,
               std::uint32_t owner) {
    memory.writeFile(path, kOld);
    const auto root = memory.openDirectory(storage::kNoDirectory, "/");
    const auto handle = memory.openFile(root, path.substr(1), storage::OpenMode::WriteExisting);
    memory.setOwner(handle, owner, owner);
    memory.setPermissions(handle, permissions);
    memory.close(handle);
    memory.closeDirectory(root);
}

storage::EntryStatus statusIn(storage::MemoryStorage& memory, const std::string& name) {
    const auto root = memory.openDirectory(storage::kNoDirectory, "/");
    const storage::EntryStatus status = memory.status(root, name, storage::FollowLinks::Yes);
    memory.closeDirectory(root);
    return status;
}

// A replaced file keeps its owner and group where they can be set, and its permission bits;
// set-user-ID and set-group-ID are never carried, and the sticky bit only with the owner.
TEST(OutputPlace, ReplacementKeepsOwnerAndPermissionsButNoSetIdBits) {
    struct Row {
        const char* name;
        std::uint32_t before;
        bool ownerSettable;
        std::uint32_t after;
        std::uint32_t owner;
    };
    for (const Row& row : {Row{"set-user-ID", 04755, true, 0755, 1234},
                           Row{"set-group-ID and sticky", 03640, true, 01640, 1234},
                           Row{"owner not settable", 01644, false, 0644, 0}}) {
        SCOPED_TRACE(row.name);
        storage::MemoryStorage memory;
        memory.writeFile("/in.voc", toneVoc(500));
        setUpFile(memory, "/out.wav", row.before, 1234);
        storage::FaultPlan plan;
        if (!row.ownerSettable) {
            plan.faults.push_back({storage::Operation::Mode, 1, storage::FaultKind::Fail, 0});
        }
        storage::FaultStorage storage(memory, plan);
        EXPECT_EQ(runIn({"-y", "in.voc", "out.wav"}, storage), 0) << memory.console();
        const storage::EntryStatus out = statusIn(memory, "out.wav");
        EXPECT_EQ(out.permissions, row.after);
        EXPECT_EQ(out.owner, row.owner);
        EXPECT_NE(memory.readFile("/out.wav"), kOld);
    }
}

// A file the process may not write is not replaced, -y or not.
TEST(OutputPlace, ReadOnlyOutputIsRefused) {
    for (const char* yes : {"-y", "-n"}) {
        SCOPED_TRACE(yes);
        storage::MemoryStorage memory;
        memory.writeFile("/in.voc", toneVoc(500));
        setUpFile(memory, "/out.wav", 0444, 0);
        const int status = runIn({yes, "in.voc", "out.wav"}, memory);
        EXPECT_EQ(status, 1);
        EXPECT_EQ(memory.console(), "sonconv: out.wav: read-only; not replaced\n");
        EXPECT_EQ(memory.readFile("/out.wav"), kOld);
        EXPECT_EQ(memory.files("/").size(), 2u);
    }
}

// A temporary file that cannot be made is the fault of the directory, which the message names.
TEST(OutputPlace, TemporaryFileThatCannotBeMadeNamesTheDirectory) {
    struct Row {
        const char* output;
        const char* message;
    };
    for (const Row& row :
         {Row{"out.wav", "sonconv: .: cannot create a temporary file beside out.wav: "},
          Row{"sub/out.wav",
              "sonconv: sub: cannot create a temporary file beside sub/out.wav: "}}) {
        storage::MemoryStorage memory;
        memory.makeDirectory("/sub");
        memory.writeFile("/in.voc", toneVoc(500));
        // The input's open is the first, the temporary file's the second.
        storage::FaultStorage storage(
            memory, {{{storage::Operation::Open, 2, storage::FaultKind::Fail, 0}}});
        EXPECT_EQ(runIn({"in.voc", row.output}, storage), 1);
        EXPECT_EQ(memory.console(), row.message + std::string("Input/output error\n"));
        EXPECT_EQ(memory.files("/").size(), 1u);
    }
}

// Names that hold control bytes are quoted as a shell reads them back; others are as they are.
TEST(OutputPlace, NamesWithControlBytesAreQuotedInMessages) {
    struct Row {
        std::string name;
        std::string shown;
    };
    for (const Row& row :
         {Row{"plain name.voc", "plain name.voc"}, Row{"a\nb.voc", "'a'$'\\n''b.voc'"},
          Row{"\x1b[31mred.voc", "$'\\033''[31mred.voc'"},
          Row{"it's\t.voc", "'it'\\''s'$'\\t''.voc'"}}) {
        storage::MemoryStorage memory;
        EXPECT_EQ(runIn({row.name, "out.wav"}, memory), 1);
        EXPECT_EQ(memory.console(), "sonconv: " + row.shown + ": No such file or directory\n");
        storage::MemoryStorage listing;
        EXPECT_EQ(runIn({"--info", row.name}, listing), 1);
        EXPECT_EQ(listing.console(),
                  "sonconv: " + row.shown + ": cannot open: No such file or directory\n");
    }
}

// --help and --version that standard output does not take end with status 1 and say why.
TEST(OutputPlace, HelpToAFullOutputFails) {
    for (const char* option : {"--help", "--version"}) {
        SCOPED_TRACE(option);
        storage::MemoryStorage memory;
        storage::FaultStorage storage(
            memory, {{{storage::Operation::Message, 1, storage::FaultKind::Fail, 0}}});
        EXPECT_EQ(runIn({option}, storage), 1);
        EXPECT_EQ(memory.console(), "sonconv: standard output: Input/output error\n");
        const sonconv::testing::Outcome full =
            sonconv::testing::runChild("/bin/sh", {"-c", kProgram + " " + option + " >/dev/full"});
        EXPECT_EQ(full.status, 1);
        EXPECT_EQ(full.err, "sonconv: standard output: No space left on device\n");
    }
}

// A symbolic link as OUTPUT has the file at the end of its chain written, also when that file
// does not exist; a link into a directory that does not exist is refused with its target.
TEST(OutputPlace, LinksAreFollowedToTheFileTheyName) {
    TempDir dir;
    sonconv::testing::writeFile(dir / "in.voc", toneVoc(500));
    fs::create_symlink("real.wav", dir / "dangling.wav");
    fs::create_symlink("second.wav", dir / "first.wav");
    fs::create_symlink("end.wav", dir / "second.wav");
    fs::create_symlink("nodir/x.wav", dir / "lost.wav");
    struct Row {
        const char* output;
        const char* written;  // the file that gets the sound; nullptr when refused
    };
    for (const Row& row :
         {Row{"dangling.wav", "real.wav"}, Row{"first.wav", "end.wav"}, Row{"lost.wav", nullptr}}) {
        SCOPED_TRACE(row.output);
        const sonconv::testing::Outcome got =
            sonconv::testing::runChild(kProgram, {dir / "in.voc", dir / row.output});
        EXPECT_TRUE(fs::is_symlink(dir / row.output));
        if (row.written != nullptr) {
            EXPECT_EQ(got.status, 0) << got.err;
            EXPECT_EQ(sonconv::testing::readFile(dir / row.written).size(), 46u + 500u);
        } else {
            EXPECT_EQ(got.status, 1);
            EXPECT_EQ(got.err, "sonconv: " + dir / "lost.wav" +
                                   ": a symbolic link to 'nodir/x.wav', whose directory does "
                                   "not exist\n");
        }
    }
    EXPECT_EQ(dir.names(),
              (std::vector<std::string>{"dangling.wav", "end.wav", "first.wav", "in.voc",
                                        "lost.wav", "real.wav", "second.wav"}));
}

// A device other than the harmless ones is written only with -y.
TEST(OutputPlace, DevicesNeedYes) {
    TempDir dir;
    sonconv::testing::writeFile(dir / "in.voc", toneVoc(500));
    // A character device with the numbers of the bit bucket, under a name of its own, and a
    // block device that no driver serves.
    if (mknod((dir / "tape").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0 ||
        mknod((dir / "disk").c_str(), S_IFBLK | 0666, makedev(7, 250)) != 0) {
        GTEST_SKIP() << "devices cannot be made here";
    }
    const int usable = open((dir / "tape").c_str(), O_WRONLY);
    if (usable < 0) {
        GTEST_SKIP() << "devices cannot be opened here (a file system mounted nodev)";
    }
    close(usable);
    struct Row {
        std::vector<std::string> args;
        int status;
        std::string err;
    };
    const Row rows[] = {
        {{"-n", dir / "in.voc", dir / "tape"},
         1,
         "sonconv: " + dir / "tape" + " is a device: give -y to write to it\n"},
        {{dir / "in.voc", dir / "disk"},
         1,
         "sonconv: " + dir / "disk" + " is a device: give -y to write to it\n"},
        {{"-y", dir / "in.voc", dir / "tape"}, 0, ""},
        {{"-t", "wav", dir / "in.voc", "/dev/null"}, 0, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.args[row.args.size() - 1]);
        const sonconv::testing::Outcome got = sonconv::testing::runChild(kProgram, row.args);
        EXPECT_EQ(got.status, row.status);
        EXPECT_EQ(got.err, row.err);
    }
}

// As root, a replaced file keeps the owner and group of the old one.
TEST(OutputPlace, ReplacedFileKeepsItsOwnerOnTheHost) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "only root can give a file to another owner";
    }
    TempDir dir;
    sonconv::testing::writeFile(dir / "in.voc", toneVoc(500));
    sonconv::testing::writeFile(dir / "out.wav", kOld);
    ASSERT_EQ(chown((dir / "out.wav").c_str(), 1234, 4321), 0);
    ASSERT_EQ(chmod((dir / "out.wav").c_str(), 06755), 0);
    const sonconv::testing::Outcome got =
        sonconv::testing::runChild(kProgram, {"-y", dir / "in.voc", dir / "out.wav"});
    EXPECT_EQ(got.status, 0) << got.err;
    struct stat after {};
    ASSERT_EQ(stat((dir / "out.wav").c_str(), &after), 0);
    EXPECT_EQ(after.st_uid, 1234u);
    EXPECT_EQ(after.st_gid, 4321u);
    EXPECT_EQ(after.st_mode & 07777, 0755u);
}

// Standard descriptors closed at the start are taken, so that no file gets their numbers: the
// warnings do not land in the output, and a closed standard output is named as such.
TEST(OutputPlace, ClosedStandardDescriptorsAreTakenAtStart) {
    TempDir dir;
    tools::WaveFileLayout layout;
    layout.claimedDataSize = 5000;  // more than it holds: a warning
    sonconv::testing::writeFile(dir / "in.wav", tools::makeWave(layout, Bytes(1000, 0x80)));
    const std::string run = kProgram + " " + dir / "in.wav" + " ";
    ASSERT_EQ(sonconv::testing::shell(run + dir / "open.voc 2>/dev/null"), 0);
    EXPECT_EQ(sonconv::testing::shell(run + dir / "closed.voc >&- 2>&-"), 0);
    EXPECT_EQ(sonconv::testing::readFile(dir / "closed.voc"),
              sonconv::testing::readFile(dir / "open.voc"));
    EXPECT_EQ(sonconv::testing::shell(run + dir / "again.voc >&-"), 0);
    const sonconv::testing::Outcome dash =
        sonconv::testing::runChild("/bin/sh", {"-c", run + "-t voc - >&-"});
    EXPECT_EQ(dash.status, 1);
    EXPECT_NE(dash.err.find("sonconv: standard output: Bad file descriptor\n"), std::string::npos)
        << dash.err;
}

// An output name close to the longest the directory takes still gets its temporary file.
TEST(OutputPlace, LongOutputNamesFit) {
    TempDir dir;
    sonconv::testing::writeFile(dir / "in.voc", toneVoc(500));
    for (const std::size_t length : {240u, 250u, 255u}) {
        const std::string name = std::string(length - 4, 'n') + ".wav";
        const sonconv::testing::Outcome got =
            sonconv::testing::runChild(kProgram, {dir / "in.voc", dir / name});
        EXPECT_EQ(got.status, 0) << length << ": " << got.err;
        EXPECT_EQ(sonconv::testing::readFile(dir / name).size(), 46u + 500u) << length;
        fs::remove(dir / name);
    }
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"in.voc"}));
}

// Every signal that ends the process by default removes the temporary file first, whose name
// says what it is, and the process ends by that signal.
TEST(OutputPlace, EveryEndingSignalRemovesTheTemporaryFile) {
    TempDir dir;
    const std::string fifo = dir / "in.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    sonconv::testing::writeFile(dir / "out.wav", kOld);
    const std::regex temporaryName(R"(\.out\.wav\.sonconv-tmp-[A-Za-z0-9]{6})");
    for (const int sig : {SIGINT, SIGHUP, SIGQUIT, SIGPIPE, SIGUSR1, SIGUSR2, SIGALRM, SIGTERM}) {
        SCOPED_TRACE(sig);
        const pid_t pid = fork();
        if (pid == 0) {
            const rlimit noCore{0, 0};
            setrlimit(RLIMIT_CORE, &noCore);
            const int null = open("/dev/null", O_RDWR);
            dup2(null, 0);
            dup2(null, 2);
            execl(kProgram.c_str(), kProgram.c_str(), "-y", fifo.c_str(), (dir / "out.wav").c_str(),
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        // The header and the start of a sound block, then the writer waits: the run is in the
        // middle of its samples, with its temporary file open.
        const int writer = open(fifo.c_str(), O_WRONLY);
        ASSERT_GE(writer, 0);
        Bytes start = toneVoc(100000);
        start.resize(26 + 16 + 4000);
        ASSERT_EQ(write(writer, start.data(), start.size()), static_cast<ssize_t>(start.size()));
        std::string temporary;
        for (int i = 0; i < 300 && temporary.empty(); ++i) {
            for (const std::string& name : dir.names()) {
                if (name != "in.fifo" && name != "out.wav") {
                    temporary = name;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_TRUE(std::regex_match(temporary, temporaryName)) << temporary;
        kill(pid, sig);
        int status = 0;
        waitpid(pid, &status, 0);
        close(writer);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
        EXPECT_EQ(dir.names(), (std::vector<std::string>{"in.fifo", "out.wav"}));
        EXPECT_EQ(sonconv::testing::readFile(dir / "out.wav"), kOld);
    }
}

// SIGPIPE from the output stays silent, with the status of the signal.
TEST(OutputPlace, ClosedPipeOnTheOutputEndsSilently) {
    TempDir dir;
    // More bytes than the grown pipe holds: the writer still has some when the reader goes.
    const auto frames = static_cast<std::uint32_t>(3 * storage::kPipeBufferBytes);
    sonconv::testing::writeFile(dir / "in.voc", toneVoc(frames));
    const std::string command = "(" + kProgram + " -t wav " + dir / "in.voc" + " - 2>" +
                                dir / "err.txt" + "; echo $? >" + dir / "status.txt" +
                                ") | head -c 100 >/dev/null";
    ASSERT_EQ(sonconv::testing::shell(command), 0);
    EXPECT_EQ(sonconv::testing::readText(dir / "status.txt"), "141\n");
    EXPECT_EQ(sonconv::testing::readText(dir / "err.txt"), "");
}

}  // namespace
