// The storage seam: what both storages promise the platform, and the fault plan counting the
// program's requests one for one whatever the names resolve to.

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <numeric>

#include "platform_test_support.h"
#include "storage/fault_storage.h"
#include "storage/storage_posix.h"

namespace {

using platform_test::bytesOf;
using platform_test::StorageKind;
using platform_test::TestDrives;
using storage::DirectoryHandle;
using storage::EntryKind;
using storage::FollowLinks;
using storage::kNoDirectory;
using storage::kNoHandle;
using storage::OpenMode;
using storage::SeekOrigin;

using Bytes = harness::Bytes;

// A storage of either kind over a root holding "snd/bell.wav" ("ring") and an empty "empty".
class StorageTest : public ::testing::TestWithParam<StorageKind> {
  protected:
    // Builds the same small tree in a sandbox on the host or in memory, then opens its top as
    // `root`. The tests go only through `storage` and names below `root`, so one set of
    // expectations serves both kinds. A failed assertion here keeps the test body from running.
    void SetUp() override {
        if (GetParam() == StorageKind::Posix) {
            sandbox.writeFile("snd/bell.wav", bytesOf("ring"));
            sandbox.makeDirectory("empty");
            storage = std::make_unique<storage::PosixStorage>(storage::PosixStorageConfig{});
            rootPath = sandbox.path("").string();
        } else {
            // Held by its own type while the tree is filled in, then moved into the base pointer
            // the tests use.
            auto memory = std::make_unique<storage::MemoryStorage>();
            memory->makeDirectory("/top/snd");
            memory->makeDirectory("/top/empty");
            memory->writeFile("/top/snd/bell.wav", bytesOf("ring"));
            storage = std::move(memory);
            rootPath = "/top";
        }
        // An absolute path needs no directory to start from, hence `kNoDirectory` as the first
        // argument. Relative names given with it are refused, as later tests check.
        root = storage->openDirectory(kNoDirectory, rootPath);
        ASSERT_NE(root, kNoDirectory);
    }

    // Collects what is left from the handle's current position and leaves the handle open. The
    // buffer is shorter than "ring", so even that file takes more than one read and the position
    // has to advance between them. An error (-1) ends the loop just as the end of the file (0)
    // does.
    std::string readThrough(storage::Handle handle) {
        std::string text;
        std::uint8_t buffer[3];
        for (long got; (got = storage->read(handle, buffer)) > 0;) {
            text.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(got));
        }
        return text;
    }

    // Declared before `storage`, so it is destroyed after it: members go in reverse order.
    harness::Sandbox sandbox;
    std::unique_ptr<storage::Storage> storage;
    std::string rootPath;
    DirectoryHandle root = kNoDirectory;
};

TEST_P(StorageTest, DirectoriesOpenWithinEachOtherAndList) {
    const DirectoryHandle snd = storage->openDirectory(root, "snd");
    ASSERT_NE(snd, kNoDirectory);
    EXPECT_EQ(storage->listDirectory(snd), (std::vector<std::string>{"bell.wav"}));
    // A failed open would hand `kNoDirectory` to the listing and give no value at all, so an empty
    // list also proves that the directory opened.
    EXPECT_EQ(storage->listDirectory(storage->openDirectory(root, "empty")),
              std::vector<std::string>{});
    EXPECT_EQ(storage->openDirectory(snd, "bell.wav"), kNoDirectory);
    EXPECT_EQ(storage->openDirectory(root, "none"), kNoDirectory);
    // The parent of "snd" is the root again. The listing promises no order, so it is sorted before
    // the comparison; neither "." nor ".." may appear in it.
    auto above = storage->listDirectory(storage->openDirectory(snd, ".."));
    ASSERT_TRUE(above.has_value());
    std::sort(above->begin(), above->end());
    EXPECT_EQ(*above, (std::vector<std::string>{"empty", "snd"}));
    EXPECT_EQ(storage->listDirectory(kNoDirectory), std::nullopt);
    storage->closeDirectory(snd);
    // Once closed, the handle is treated like `kNoDirectory`. Nothing is opened in between that
    // could be given the same handle.
    EXPECT_EQ(storage->listDirectory(snd), std::nullopt);
}

// `Missing` means the directory was there to search but lacks the name; `Unreachable` means the
// search could not be made, because a file stands where a directory is needed or no directory was
// given.
TEST_P(StorageTest, StatusTellsKindsAndWhereNothingCanBeLookedUp) {
    const DirectoryHandle snd = storage->openDirectory(root, "snd");
    const storage::EntryStatus bell = storage->status(snd, "bell.wav", FollowLinks::No);
    EXPECT_EQ(bell.kind, EntryKind::Regular);
    EXPECT_EQ(bell.size, 4);
    EXPECT_EQ(storage->status(root, "snd", FollowLinks::Yes).kind, EntryKind::Directory);
    EXPECT_EQ(storage->status(root, "BELL.WAV", FollowLinks::No).kind, EntryKind::Missing);
    EXPECT_EQ(storage->status(snd, "bell.wav/x", FollowLinks::No).kind, EntryKind::Unreachable);
    EXPECT_EQ(storage->status(kNoDirectory, "snd", FollowLinks::No).kind, EntryKind::Unreachable);
}

// Follows one file through its positions: "abcdef", back to 1, "XY" over "bc" leaves "aXYdef" at
// position 3, and two further is 5.
TEST_P(StorageTest, FilesAreCreatedWrittenPositionedAndReadBack) {
    const storage::Handle made = storage->openFile(root, "out.voc", OpenMode::Create);
    ASSERT_GE(made, storage::kFirstHandle);
    EXPECT_EQ(storage->write(made, bytesOf("abcdef")), 6);
    // A seek answers 0 for success, not the new position; `tell` gives that.
    EXPECT_EQ(storage->seek(made, 1, SeekOrigin::Start), 0);
    EXPECT_EQ(storage->write(made, bytesOf("XY")), 2);
    EXPECT_EQ(storage->tell(made), 3);
    EXPECT_EQ(storage->seek(made, 2, SeekOrigin::Current), 0);
    EXPECT_EQ(storage->tell(made), 5);
    // A step back from the current position is refused, although 5 - 1 = 4 lies inside the file.
    // The position must stay at 5, so the read that follows gives "f" and not "ef".
    EXPECT_EQ(storage->seek(made, -1, SeekOrigin::Current), -1);
    EXPECT_EQ(readThrough(made), "f");
    // Taken while the handle is open, to compare its inode with the one `close` reports and with
    // the one found after the file is cut.
    const storage::EntryStatus open = storage->status(made);
    const storage::CloseResult closed = storage->close(made);
    EXPECT_EQ(closed.status, 0);
    EXPECT_EQ(closed.file.size, 6);
    EXPECT_EQ(closed.file.inode, open.inode);

    const storage::Handle again = storage->openFile(root, "out.voc", OpenMode::Read);
    ASSERT_NE(again, kNoHandle);
    EXPECT_EQ(readThrough(again), "aXYdef");
    EXPECT_EQ(storage->close(again).status, 0);

    // Cutting keeps the file and shows in its change time.
    const storage::Handle cut = storage->openFile(root, "out.voc", OpenMode::Create);
    // Opening an existing name with `Create` empties the same file instead of putting a new one in
    // its place: the inode stays and the size drops from 6 to 0.
    const storage::EntryStatus after = storage->status(cut);
    EXPECT_EQ(after.inode, open.inode);
    EXPECT_EQ(after.size, 0);
    EXPECT_EQ(storage->write(cut, bytesOf("1")), 1);
    EXPECT_NE(storage->close(cut).file.changed, closed.file.changed);
}

// A directory cannot be opened as a file in either mode, and an empty name creates nothing.
TEST_P(StorageTest, OpensFailWhereThereIsNothingToOpen) {
    EXPECT_EQ(storage->openFile(root, "missing", OpenMode::Read), kNoHandle);
    EXPECT_EQ(storage->openFile(root, "snd", OpenMode::Read), kNoHandle);
    EXPECT_EQ(storage->openFile(root, "snd", OpenMode::Create), kNoHandle);
    EXPECT_EQ(storage->openFile(root, "", OpenMode::Create), kNoHandle);
    EXPECT_EQ(storage->openFile(kNoDirectory, "snd/bell.wav", OpenMode::Read), kNoHandle);
    // Without a directory a relative name is refused, rather than looked up from the process's
    // current directory.
    EXPECT_EQ(storage->openFile(kNoDirectory, "made", OpenMode::Create), kNoHandle);
}

TEST_P(StorageTest, ClosedAndUnknownHandlesAreRefused) {
    const DirectoryHandle snd = storage->openDirectory(root, "snd");
    const storage::Handle handle = storage->openFile(snd, "bell.wav", OpenMode::Read);
    ASSERT_NE(handle, kNoHandle);
    EXPECT_EQ(storage->close(handle).status, 0);
    // Tries the handle just closed, the numbers 0 to 2, which on the host are the standard
    // streams' descriptors, and a number not handed out here. Handles are thus no bare
    // descriptors: a write to 1 must fail instead of reaching standard output.
    for (const storage::Handle gone : {handle, 0, 1, 2, handle + 7}) {
        std::uint8_t byte = 0;
        EXPECT_EQ(storage->read(gone, {&byte, 1}), -1);
        EXPECT_EQ(storage->write(gone, {&byte, 1}), -1);
        EXPECT_EQ(storage->seek(gone, 0, SeekOrigin::Start), -1);
        EXPECT_EQ(storage->tell(gone), -1);
        // A status has no -1 to return, so a handle that is not open shows as `Missing`.
        EXPECT_EQ(storage->status(gone).kind, EntryKind::Missing);
        EXPECT_EQ(storage->close(gone).status, -1);
    }
}

// Follows the POSIX rule for unlinked files, which the storage in memory has to keep too: the name
// goes at once, the contents last as long as a handle holds them.
TEST_P(StorageTest, RemoveTakesTheNameAndLeavesAnOpenHandleItsBytes) {
    const DirectoryHandle snd = storage->openDirectory(root, "snd");
    const storage::Handle open = storage->openFile(snd, "bell.wav", OpenMode::Read);
    EXPECT_EQ(storage->remove(snd, "bell.wav"), 0);
    EXPECT_EQ(storage->status(snd, "bell.wav", FollowLinks::No).kind, EntryKind::Missing);
    EXPECT_EQ(readThrough(open), "ring");
    EXPECT_EQ(storage->remove(snd, "bell.wav"), -1);
    EXPECT_EQ(storage->remove(root, "empty"), -1);  // never a directory
    EXPECT_EQ(storage->remove(kNoDirectory, "snd/bell.wav"), -1);
}

// A directory is created by a path in a directory, never over an entry that exists, nor
// where a file or nothing stands on the way; a fault plan fails it as a change of names.
TEST_P(StorageTest, CreateDirectoryMakesOnlyWhatIsFree) {
    // The path may pass through directories below the handle, but only its last part is created.
    EXPECT_EQ(storage->createDirectory(root, "snd/new"), 0);
    EXPECT_EQ(storage->status(root, "snd/new", FollowLinks::No).kind, EntryKind::Directory);
    EXPECT_EQ(storage->createDirectory(root, "snd/new/deeper"), 0);
    const DirectoryHandle made = storage->openDirectory(root, "snd/new");
    EXPECT_EQ(storage->listDirectory(made), std::vector<std::string>{"deeper"});
    EXPECT_EQ(storage->createDirectory(root, "snd/new"), -1);
    // The error belongs to the latest failed call, so it is read before the next request.
    EXPECT_EQ(storage->lastError(), EEXIST);
    EXPECT_EQ(storage->createDirectory(root, "snd/bell.wav"), -1);
    EXPECT_EQ(storage->lastError(), EEXIST);
    EXPECT_EQ(readThrough(storage->openFile(root, "snd/bell.wav", OpenMode::Read)), "ring");
    EXPECT_EQ(storage->createDirectory(root, "snd/bell.wav/in"), -1);
    // Missing parents are not made on the way: the call fails and "missing" itself must still be
    // absent afterwards.
    EXPECT_EQ(storage->createDirectory(root, "missing/in"), -1);
    EXPECT_EQ(storage->status(root, "missing", FollowLinks::No).kind, EntryKind::Missing);
    EXPECT_EQ(storage->createDirectory(kNoDirectory, "snd/other"), -1);
    // The plan fails the second request of kind `Rename`, and `createDirectory` counts as one:
    // "one" is made, "two" fails. The status is then asked of the wrapped storage directly, to
    // show that the failed request never reached it.
    storage::FaultStorage faults(*storage, {{{storage::Operation::Rename, 2}}});
    EXPECT_EQ(faults.createDirectory(root, "one"), 0);
    EXPECT_EQ(faults.createDirectory(root, "two"), -1);
    EXPECT_EQ(storage->status(root, "two", FollowLinks::No).kind, EntryKind::Missing);
}

// A rename that may not replace leaves a name that is taken alone, also one taken a moment
// before; one that may replaces it.
TEST_P(StorageTest, RenameReplacesOnlyWhereItMay) {
    const DirectoryHandle snd = storage->openDirectory(root, "snd");
    const storage::Handle made = storage->openFile(snd, "new.wav", OpenMode::Create);
    ASSERT_EQ(storage->write(made, bytesOf("fresh")), 5);
    storage->close(made);
    // The refused rename must leave both names as they were: "bell.wav" still reads "ring", and
    // "new.wav" is still there for the rename to "free.wav" to succeed.
    EXPECT_EQ(storage->rename(snd, "new.wav", snd, "bell.wav", storage::Replace::No), -1);
    EXPECT_EQ(storage->lastError(), EEXIST);
    EXPECT_EQ(readThrough(storage->openFile(snd, "bell.wav", OpenMode::Read)), "ring");
    EXPECT_EQ(storage->rename(snd, "new.wav", snd, "free.wav", storage::Replace::No), 0);
    EXPECT_EQ(storage->rename(snd, "free.wav", snd, "bell.wav", storage::Replace::Yes), 0);
    EXPECT_EQ(readThrough(storage->openFile(snd, "bell.wav", OpenMode::Read)), "fresh");
    EXPECT_EQ(storage->status(snd, "free.wav", FollowLinks::No).kind, EntryKind::Missing);
}

// A temporary file gets a fresh name of the lead, the mark and six characters, cut to the
// longest name a directory takes, and never an existing one.
TEST_P(StorageTest, TemporaryFilesHaveFreshNamesThatFit) {
    const std::string mark = ".sonconv-tmp-";
    const auto first = storage->createTemporary(root, ".bell.wav", mark);
    const auto second = storage->createTemporary(root, ".bell.wav", mark);
    ASSERT_TRUE(first && second);
    EXPECT_NE(first->name, second->name);
    EXPECT_EQ(first->name.rfind(".bell.wav" + mark, 0), 0u) << first->name;
    // Here 9 characters of lead, 13 of mark and 6 fresh ones make 28.
    EXPECT_EQ(first->name.size(), 9 + mark.size() + 6);
    // With a lead of 301 characters only the lead is cut: 255 - 6 - 13 leaves 236 of them, so the
    // mark starts at 236 and stays whole, and the name can still be recognised by it.
    const auto longest = storage->createTemporary(root, "." + std::string(300, 'n'), mark);
    ASSERT_TRUE(longest);
    EXPECT_EQ(longest->name.size(), 255u);
    EXPECT_EQ(longest->name.substr(255 - 6 - mark.size(), mark.size()), mark);
    EXPECT_EQ(storage->write(longest->handle, bytesOf("x")), 1);
    EXPECT_EQ(storage->close(longest->handle).status, 0);
    EXPECT_EQ(storage->status(root, longest->name, FollowLinks::No).kind, EntryKind::Regular);
}

// On the host: a link is told as a link and read, a file without write permission is one the
// process may not write (unless it is root, which may), and owner and permissions are set on an
// open file.
TEST(PosixStorageTest, LinksPermissionsAndOwners) {
    harness::Sandbox sandbox;
    sandbox.writeFile("file.wav", bytesOf("ring"));
    const std::string root = sandbox.path("").string();
    ASSERT_EQ(symlink("file.wav", (root + "/link.wav").c_str()), 0);
    ASSERT_EQ(chmod((root + "/file.wav").c_str(), 0444), 0);
    storage::PosixStorage storage(storage::PosixStorageConfig{});
    const DirectoryHandle directory = storage.openDirectory(kNoDirectory, root);
    EXPECT_EQ(storage.status(directory, "link.wav", FollowLinks::No).special,
              storage::SpecialKind::Link);
    EXPECT_EQ(storage.readLink(directory, "link.wav"), "file.wav");
    EXPECT_EQ(storage.readLink(directory, "file.wav"), std::nullopt);
    // Root passes the permission check even for mode 0444, so the expected answer depends on who
    // runs the test.
    EXPECT_EQ(storage.mayWrite(directory, "file.wav"), geteuid() == 0);
    const storage::Handle handle = storage.openFile(directory, "file.wav", OpenMode::Read);
    // Works through a handle opened for reading only: changing the mode takes ownership of the
    // file, not write access.
    EXPECT_EQ(storage.setPermissions(handle, 0640), 0);
    EXPECT_EQ(storage.status(handle).permissions, 0640u);
    // Sets the owner and group the process already has, which needs no privileges.
    EXPECT_EQ(storage.setOwner(handle, getuid(), getgid()), 0);
    EXPECT_TRUE(storage.mayWrite(directory, "file.wav"));
    storage.close(handle);
}

/// The pipe buffer a process may ask for without privileges, as the system states it.
long pipeLimit() {
    // Where the limit cannot be read, the full wanted size is returned, so the `std::min` in the
    // test below leaves that size unchanged.
    std::ifstream limit("/proc/sys/fs/pipe-max-size");
    long bytes = 0;
    return limit >> bytes ? bytes : storage::kPipeBufferBytes;
}

TEST(PosixStorageTest, PipesGrowToAMegabyteOrTheLimitAndNeverShrink) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    storage::PosixStorageConfig config;
    config.inputFd = ends[0];
    config.outputFd = ends[1];
    storage::PosixStorage storage(config);
    const storage::Handle in = storage.openStream(storage::Stream::Input);
    const storage::Handle out = storage.openStream(storage::Stream::Output);
    // An unprivileged process cannot go past the system's limit, so the smaller of the two sizes
    // is expected. The check after it makes sure this is more than the usual 64 KiB of a new Linux
    // pipe; otherwise growth could not be seen.
    const long wanted = std::min(storage::kPipeBufferBytes, pipeLimit());
    ASSERT_GT(wanted, 65536) << "nothing to grow to here";
    EXPECT_EQ(storage.growPipe(out), wanted);
    // Both ends share one buffer, so growing it through the write end shows at the read end.
    EXPECT_EQ(fcntl(ends[0], F_GETPIPE_SZ), wanted);
    EXPECT_EQ(storage.growPipe(in), wanted) << "the same pipe from its other end";
    EXPECT_EQ(storage.write(out, bytesOf("ring")), 4);
    // Small writes may be held back in the storage. Without the flush the read below could wait
    // forever on an empty pipe whose write end is still open.
    storage.flushAll();
    std::uint8_t got[8] = {};
    EXPECT_EQ(storage.read(in, got), 4);
    EXPECT_EQ(std::string(got, got + 4), "ring");
    // A pipe already larger keeps its size (where this process may make one that large).
    if (fcntl(ends[1], F_SETPIPE_SZ, 2 * storage::kPipeBufferBytes) >= 0) {
        EXPECT_EQ(storage.growPipe(out), 2 * storage::kPipeBufferBytes);
        EXPECT_EQ(fcntl(ends[1], F_GETPIPE_SZ), 2 * storage::kPipeBufferBytes);
    }
    storage.close(in);
    storage.close(out);
    close(ends[0]);
    close(ends[1]);
}

// Room set aside past a file's end is taken by the writes and given back, where not filled, when
// the handle closes: the file holds its bytes and no more blocks than they need.
TEST(PosixStorageTest, ReservedRoomIsGivenBackAtClose) {
    harness::Sandbox sandbox;
    storage::PosixStorage storage(storage::PosixStorageConfig{});
    const DirectoryHandle root = storage.openDirectory(kNoDirectory, sandbox.path("").string());
    const storage::Handle handle = storage.openFile(root, "out.wav", OpenMode::Create);
    ASSERT_NE(handle, kNoHandle);
    // Not every file system can set room aside, so a refusal skips the test instead of failing it.
    if (storage.reserve(handle, 8 << 20) != 0) {
        GTEST_SKIP() << "this file system sets no room aside";
    }
    struct stat reserved {};
    ASSERT_EQ(stat(sandbox.path("out.wav").c_str(), &reserved), 0);
    EXPECT_EQ(reserved.st_size, 0) << "the size stays";
    // `st_blocks` counts units of 512 bytes whatever the file system's block size, so 8 MiB is at
    // least 16384 of them while the size still reads 0.
    EXPECT_GE(reserved.st_blocks * 512, 8 << 20) << "no room was set aside";
    Bytes bytes(300000);
    // The values run upwards and wrap from 255 to 0, which gives a pattern that shows lost or
    // moved bytes.
    std::iota(bytes.begin(), bytes.end(), std::uint8_t{3});
    ASSERT_EQ(storage.write(handle, bytes), static_cast<long>(bytes.size()));
    EXPECT_EQ(storage.close(handle).status, 0);
    struct stat closed {};
    ASSERT_EQ(stat(sandbox.path("out.wav").c_str(), &closed), 0);
    // The 300000 bytes need about 590 units of 512. The bound of 1 MiB, 2048 units, leaves room
    // for rounding by the file system yet is far below the 8 MiB reserved.
    EXPECT_LT(closed.st_blocks * 512, 1 << 20) << "the room past the end was kept";
    EXPECT_EQ(sandbox.readFile("out.wav"), bytes);
}

// A few bytes held back, then a request too large to hold back: both go out, in their order,
// and a full disk (the process's file size limit, SIGXFSZ ignored) stops them where it falls.
struct HeldCase {
    const char* name;
    std::size_t limit;  // bytes the file may hold
    long returned;      // what the large request gives
};

// Few enough bytes to be held back by the storage, against `kLarge`, which is too many.
constexpr std::size_t kHeld = 16;
constexpr std::size_t kLarge = 1024 * 1024;

// Traced with 16 bytes held: a limit of 9 cuts the held bytes, so nothing of the large request is
// written; 16 takes just the held ones; 1016 leaves 1000 for the request; 16 + 1048576 takes
// everything. A request that meets a full disk returns the count of its own bytes written, 0
// included, and not -1.
const HeldCase kHeldCases[] = {
    {"FullAmongTheHeldBytes", 9, 0},
    {"FullJustAfterThem", kHeld, 0},
    {"FullInsideTheLargeRequest", kHeld + 1000, 1000},
    {"RoomForBoth", kHeld + kLarge, static_cast<long>(kLarge)},
};

// GoogleTest finds this overload by its name and shows the case's name in messages instead of the
// raw bytes of the struct.
void PrintTo(const HeldCase& c, std::ostream* os) {
    *os << c.name;
}

class HeldBytesTest : public ::testing::TestWithParam<HeldCase> {};

TEST_P(HeldBytesTest, GoOutBeforeALargeRequestAndAFullDiskStopsThemInOrder) {
    const HeldCase& c = GetParam();
    harness::Sandbox sandbox;
    storage::PosixStorage storage(storage::PosixStorageConfig{});
    const DirectoryHandle root = storage.openDirectory(kNoDirectory, sandbox.path("").string());
    const storage::Handle handle = storage.openFile(root, "out.voc", OpenMode::Create);
    ASSERT_NE(handle, kNoHandle);
    Bytes whole(kHeld + kLarge);
    std::iota(whole.begin(), whole.end(), std::uint8_t{1});
    const std::span<const std::uint8_t> bytes(whole);
    // Reports all 16 bytes as written although they may still be held back. This comes before the
    // limit is set, so the limit can only strike when they go out with the next request.
    ASSERT_EQ(storage.write(handle, bytes.first(kHeld)), static_cast<long>(kHeld));

    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    rlimit limited = before;
    // Only the soft limit is lowered; the hard one stays, so the process may raise the soft one
    // again afterwards.
    limited.rlim_cur = c.limit;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    // By default SIGXFSZ ends the process. Ignored, it lets the write fail with EFBIG, which
    // stands in for a full disk.
    const auto handler = signal(SIGXFSZ, SIG_IGN);
    const long got = storage.write(handle, bytes.subspan(kHeld));
    // Read before the close, which could set an error of its own.
    const int error = storage.lastError();
    // Closed while the limit still holds, so bytes wrongly kept back would fail here and show in
    // the status.
    const storage::CloseResult closed = storage.close(handle);
    // The signal handler and the limit belong to the whole process, so both are restored before
    // any result is checked: a failed assertion leaves the test at once and would pass them on to
    // later tests.
    signal(SIGXFSZ, handler);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &before), 0);

    EXPECT_EQ(got, c.returned);
    if (got < static_cast<long>(kLarge)) {
        EXPECT_EQ(error, EFBIG);
    }
    EXPECT_EQ(closed.status, 0) << "nothing is held back after the request";
    const Bytes file = sandbox.readFile("out.voc");
    ASSERT_EQ(file.size(), std::min(c.limit, whole.size()));
    // The values start at 1 and rise by one, so the held bytes are 1 to 16 and the large request
    // begins with 17. Had it overtaken them, the first byte would differ.
    EXPECT_TRUE(std::equal(file.begin(), file.end(), whole.begin())) << "bytes out of order";
}

// The case names become part of the test names, so they may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Storage, HeldBytesTest, ::testing::ValuesIn(kHeldCases),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

// `growPipe` also serves to ask whether a handle is a pipe. The answer -1 for a file must not move
// its position, so the read still gives all of "ring".
TEST_P(StorageTest, AFileIsNoPipeAndReadsOnAfterTheAsking) {
    const storage::Handle handle = storage->openFile(root, "snd/bell.wav", OpenMode::Read);
    ASSERT_NE(handle, kNoHandle);
    EXPECT_EQ(storage->growPipe(handle), -1);
    EXPECT_EQ(readThrough(handle), "ring");
    storage->close(handle);
    EXPECT_EQ(storage->growPipe(handle), -1) << "a closed handle";
}

INSTANTIATE_TEST_SUITE_P(Storage, StorageTest,
                         ::testing::Values(StorageKind::Posix, StorageKind::Memory),
                         [](const auto& case_info) {
                             return platform_test::nameOf(case_info.param);
                         });

TEST(MemoryStorageTest, StreamsAreStringsAndKeysComeFromTheInput) {
    storage::MemoryStorage storage;
    storage.setInput("y\n");
    storage.writeStream(storage::Stream::Output, "out");
    storage.writeStream(storage::Stream::Console, "progress");
    EXPECT_EQ(storage.output(), "out");
    EXPECT_EQ(storage.console(), "progress");
    EXPECT_FALSE(storage.isTerminal(storage::Stream::Console));
    EXPECT_EQ(storage.readKeyByte(), 'y');
    EXPECT_EQ(storage.readKeyByte(), '\n');
    // The input held two bytes; once they are used up, the end shows as -1, which no byte value
    // can be.
    EXPECT_EQ(storage.readKeyByte(), -1);
    // Strings take and give any amount at once: a pipe's buffer is theirs already.
    EXPECT_EQ(storage.growPipe(storage.openStream(storage::Stream::Output)),
              storage::kPipeBufferBytes);
    // From here on written text is discarded, while what was written earlier stays readable: the
    // output remains "out" without " more".
    storage.dropStreams();
    storage.writeStream(storage::Stream::Output, " more");
    EXPECT_EQ(storage.output(), "out");
}

// Every open the program asks for is one request, also one whose name resolves to nothing:
// a fault on the third open must hit the third, whatever became of the first two.
class FaultCountTest : public ::testing::TestWithParam<StorageKind> {};

TEST_P(FaultCountTest, OpensThatResolveToNothingAreCountedToo) {
    TestDrives drives(GetParam());
    drives.writeFile("bell.wav", bytesOf("ring"));
    platform::PlatformConfig changes;
    // Fails the third open only; the one after it must work again.
    changes.faults.faults.push_back({storage::Operation::Open, 3, storage::FaultKind::Fail, 0});
    auto host = drives.platform(changes);
    EXPECT_EQ(host->openRead("nosuch\\bell.wav", nullptr), kNoHandle);
    // There is no drive Q, as the drives here hold only C. A `create` counts as an open like
    // `openRead` does.
    EXPECT_EQ(host->create("Q:out.voc"), kNoHandle);
    EXPECT_EQ(host->openRead("bell.wav", nullptr), kNoHandle);  // the third: failed
    // Finds "bell.wav" under its name in capitals, which shows that the file was there all along
    // and that the third open failed by the plan alone.
    const storage::Handle fourth = host->openRead("BELL.WAV", nullptr);
    EXPECT_NE(fourth, kNoHandle);
    EXPECT_EQ(host->close(fourth), 0);
    // The second close is refused but is still a request, so two closes are counted for one file
    // opened.
    EXPECT_EQ(host->close(fourth), -1);
    const storage::RequestCounts counts = host->counts();
    EXPECT_EQ(counts.opens, 4u);
    EXPECT_EQ(counts.closes, 2u);
}

INSTANTIATE_TEST_SUITE_P(Storage, FaultCountTest,
                         ::testing::Values(StorageKind::Posix, StorageKind::Memory),
                         [](const auto& case_info) {
                             return platform_test::nameOf(case_info.param);
                         });

}  // namespace
