// Handles: gathering on and off, injected faults reaching the caller, a real full disk, and the
// two safety rules (delete only what this run made; tell a target from its source).

#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <numeric>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform_test_support.h"

namespace {

using platform_test::bytesOf;
using platform_test::makePlatform;
using platform_test::readAll;
using platform_test::StorageKind;
using platform_test::TestDrives;
using platform_test::textOf;
using storage::FaultKind;
using storage::kNoHandle;
using storage::Operation;
using Bytes = harness::Bytes;

// Each byte depends on its index and the seed but not on `size`, so a shorter pattern is a prefix
// of a longer one with the same seed; FaultTest relies on that. The `i / 251` term keeps blocks
// 256 apart from being equal: with seed 1, byte 0 is 7 and byte 256 is 8, so data that lands
// displaced is noticed.
Bytes pattern(std::size_t size, unsigned seed) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<std::uint8_t>((i * 31 + seed * 7 + i / 251) & 0xFF);
    }
    return bytes;
}

// Everything but `gather` stays at its default, so a test can change further fields of the result
// before it makes the platform.
platform::PlatformConfig gathering(bool gather) {
    platform::PlatformConfig config;
    config.gather = gather;
    return config;
}

// The count includes "." and ".." and the descriptor that opendir itself holds, so one result
// means little alone; compare two calls.
int openDescriptors() {
    int count = 0;
    DIR* directory = opendir("/proc/self/fd");
    while (readdir(directory) != nullptr) {
        ++count;
    }
    closedir(directory);
    return count;
}

// The requests a converter makes on its target: a provisional header, data in pieces of
// every size around the gather buffer's, the header rewritten at the start, and a position
// told and returned to. `model` receives what the file must hold.
void writeLikeAConverter(platform::Platform& host, storage::Handle target, Bytes& model) {
    // The position the handle should have, kept apart from the host's own. It has to be set by
    // hand after each seek or skip below, because `put` places the bytes in `model` by it.
    std::int64_t position = 0;
    // Writes one piece, repeats it in `model` and checks that tell agrees. A failed ASSERT leaves
    // just this lambda, not the function around it.
    auto put = [&](const Bytes& bytes) {
        ASSERT_EQ(host.write(target, bytes), static_cast<long>(bytes.size()));
        // The model grows but is not cut: rewriting the 46-byte header at 0 leaves the length as
        // it was, while a piece that runs past the end extends it.
        if (model.size() < static_cast<std::size_t>(position) + bytes.size()) {
            model.resize(static_cast<std::size_t>(position) + bytes.size());
        }
        std::copy(bytes.begin(), bytes.end(), model.begin() + position);
        position += static_cast<std::int64_t>(bytes.size());
        ASSERT_EQ(host.tell(target), position);
    };
    put(pattern(46, 1));
    unsigned seed = 2;
    // With the header these pieces come to 817206 bytes, which is the value of `middle` below. The
    // seeds run from 2 to 10, so pieces that change places or overlap would show in the
    // comparison.
    for (std::size_t size : {1u, 1023u, 1024u, 1025u, 27648u, 262143u, 262144u, 262145u, 7u}) {
        put(pattern(size, seed++));
    }
    // Taken from the host and not from `position`, since returning to a told position is part of
    // what is exercised.
    const std::int64_t middle = host.tell(target);
    ASSERT_EQ(host.seek(target, 0), 0);
    position = 0;
    put(pattern(46, 99));
    ASSERT_EQ(host.seek(target, middle), 0);
    position = middle;
    put(pattern(3, 100));
    // Skip counts from the current position: from 0 it goes to 10, and the five bytes replace
    // offsets 10 to 14 inside the header just rewritten.
    ASSERT_EQ(host.seek(target, 0), 0);
    position = 0;
    ASSERT_EQ(host.skip(target, 10), 0);
    position = 10;
    put(pattern(5, 101));
    // Three bytes were added at `middle`, so the end is now `middle + 3`, or 817209. The last byte
    // lands there and makes the file 817210 bytes long.
    ASSERT_EQ(host.seek(target, middle + 3), 0);
    position = middle + 3;
    put(pattern(1, 102));
}

// The parameter is the `gather` setting: each test of this suite runs once with gathering and once
// without, and expects the same results from both.
class GatherTest : public ::testing::TestWithParam<bool> {};

// The file is compared after the close, because with gathering on it may lack bytes until then.
TEST_P(GatherTest, WritesGiveTheExpectedFile) {
    harness::Sandbox sandbox("C");
    auto host = makePlatform(sandbox, gathering(GetParam()));
    const storage::Handle target = host->create("out.voc");
    ASSERT_NE(target, kNoHandle);
    Bytes model;
    writeLikeAConverter(*host, target, model);
    ASSERT_EQ(host->close(target), 0);
    EXPECT_EQ(sandbox.readFile("out.voc"), model);
}

TEST_P(GatherTest, ReadsSkipsAndSeeksSeeTheFileAsItIs) {
    harness::Sandbox sandbox("C");
    // Large enough that the reads and skips below cross several blocks of 262144 bytes and still
    // leave a remainder for the read that asks for too much.
    const Bytes contents = pattern(700000, 5);
    sandbox.writeFile("in.wav", contents);
    auto host = makePlatform(sandbox, gathering(GetParam()));
    const storage::Handle source = host->openRead("in.wav", nullptr);
    ASSERT_NE(source, kNoHandle);

    std::size_t position = 0;
    // Reads at the tracked position and expects the smaller of `size` and what is left. `position`
    // must not be past the end here, or the unsigned subtraction would wrap round to a huge
    // remainder.
    auto expectRead = [&](std::size_t size) {
        Bytes buffer(size);
        const long got = host->read(source, buffer);
        const std::size_t expected = std::min(size, contents.size() - position);
        ASSERT_EQ(got, static_cast<long>(expected)) << "at " << position;
        EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + got, contents.begin() + position));
        position += expected;
        EXPECT_EQ(host->tell(source), static_cast<std::int64_t>(position));
    };
    expectRead(26);
    expectRead(1);
    ASSERT_EQ(host->skip(source, 3), 0);
    position += 3;
    expectRead(27648);
    ASSERT_EQ(host->skip(source, 300000), 0);  // past the read-ahead
    position += 300000;
    expectRead(300000);
    // By now 26 + 1 + 3 + 27648 + 300000 + 300000 = 627678 bytes have been passed. The 1024 bytes
    // from here are read twice, before and after the seek back.
    const std::int64_t told = host->tell(source);
    expectRead(1024);
    ASSERT_EQ(host->seek(source, told), 0);  // back inside what was read ahead
    position = static_cast<std::size_t>(told);
    expectRead(1024);
    ASSERT_EQ(host->seek(source, 0), 0);
    position = 0;
    expectRead(5);
    expectRead(1000000);  // the rest: fewer bytes than asked
    expectRead(10);       // at the end: 0
    // Skipping beyond the end succeeds, and the next read gives 0. That read is made directly,
    // because the position is now 10 past the contents and `expectRead` could not work out a
    // remainder.
    ASSERT_EQ(host->skip(source, 10), 0);
    Bytes buffer(4);
    EXPECT_EQ(host->read(source, buffer), 0);
    EXPECT_EQ(host->close(source), 0);
}

// A write after a read must land where the caller stands, not where any read-ahead stopped. Four
// bytes are read, so "ab" replaces the bytes at 4 and 5, tell gives 6, and the digits from 6 on
// stay.
TEST_P(GatherTest, ReadAfterWriteOnTheSameHandle) {
    harness::Sandbox sandbox("C");
    auto host = makePlatform(sandbox, gathering(GetParam()));
    const storage::Handle file = host->create("rw");
    ASSERT_NE(file, kNoHandle);
    ASSERT_EQ(host->write(file, bytesOf("0123456789")), 10);
    ASSERT_EQ(host->seek(file, 0), 0);
    Bytes buffer(4);
    ASSERT_EQ(host->read(file, buffer), 4);
    EXPECT_EQ(textOf(buffer), "0123");
    ASSERT_EQ(host->write(file, bytesOf("ab")), 2);
    EXPECT_EQ(host->tell(file), 6);
    ASSERT_EQ(host->seek(file, 0), 0);
    EXPECT_EQ(readAll(*host, file), "0123ab6789");
    EXPECT_EQ(host->close(file), 0);
}

INSTANTIATE_TEST_SUITE_P(Files, GatherTest, ::testing::Bool(),
                         [](const auto& case_info) { return case_info.param ? "Gathered" : "Direct"; });

// `model` is just what the helper needs to work with, and the second round writes the same bytes
// over it. The check is between the two files, one made with each setting.
TEST(FilesTest, GatherOnAndOffGiveIdenticalFiles) {
    harness::Sandbox sandbox("C");
    Bytes model;
    for (const bool gather : {true, false}) {
        auto host = makePlatform(sandbox, gathering(gather));
        const storage::Handle target = host->create(gather ? "on" : "off");
        ASSERT_NE(target, kNoHandle);
        writeLikeAConverter(*host, target, model);
        ASSERT_EQ(host->close(target), 0);
    }
    EXPECT_EQ(sandbox.readFile("on"), sandbox.readFile("off"));
}

TEST(FilesTest, GatheredWritesReachTheFileAtTheKeyReadAndAtTheEnd) {
    harness::Sandbox sandbox("C");
    int keys[2];
    ASSERT_EQ(pipe(keys), 0);
    // The key is put in the pipe before the platform exists, so that `readKey` finds it at once
    // and does not wait.
    ASSERT_EQ(write(keys[1], "y", 1), 1);
    // `gather` is left at its default, and the empty file expected after the first write shows
    // that this default gathers.
    platform::PlatformConfig config;
    config.inputFd = keys[0];
    {
        // The inner block ends the platform's life before the pipe it reads from is closed.
        auto host = makePlatform(sandbox, config);
        const storage::Handle target = host->create("out");
        ASSERT_EQ(host->write(target, bytesOf("before")), 6);
        EXPECT_EQ(sandbox.readFile("out").size(), 0u);  // still gathered
        EXPECT_EQ(host->readKey(), 'y');
        EXPECT_EQ(textOf(sandbox.readFile("out")), "before");
        ASSERT_EQ(host->write(target, bytesOf(" after")), 6);
        host->finish();  // closes the handle left open
        EXPECT_EQ(textOf(sandbox.readFile("out")), "before after");
        // After finish the old handle is refused like a closed one.
        EXPECT_EQ(host->tell(target), -1);
    }
    close(keys[0]);
    close(keys[1]);
}

// The requests of a small conversion, each result kept so a fault can be seen reaching it.
struct Outcome {
    // `clean()` and the OpenSource case fill this struct by position, so moving or inserting a
    // field changes what their values mean.
    storage::Handle source = kNoHandle;
    long read = 0;
    storage::Handle target = kNoHandle;
    long written = 0;
    int skipped = 0;
    int seeked = 0;
    int closedTarget = 0;
    int closedSource = 0;
    bool allocated = false;
};

// Goes on after a failure instead of stopping, so every case makes the same requests: two opens,
// one read, one write, two seeks (the skip counts as one), two closes and one allocation.
// FaultTest checks these counts and kFaultCases picks requests by their ordinal, so both must
// follow when a request is added or moved.
Outcome runRequests(platform::Platform& host) {
    Outcome outcome;
    outcome.source = host.openRead("in.wav", nullptr);
    Bytes buffer(100);
    outcome.read = host.read(outcome.source, buffer);
    outcome.target = host.create("out.voc");
    // Passes on as many bytes as were read. A failed read gives -1, which becomes 0, so the write
    // is still made but with nothing in it; a read cut to 7 writes 7.
    outcome.written =
        host.write(outcome.target, std::span<const std::uint8_t>(buffer).first(
                                       static_cast<std::size_t>(std::max(outcome.read, 0L))));
    outcome.skipped = host.skip(outcome.source, 10);
    outcome.seeked = host.seek(outcome.target, 0);
    std::vector<std::uint8_t> block;
    outcome.allocated = host.allocate(block, 1024);
    // The target is closed before the source, which makes it close 1 and the source close 2 in the
    // fault table.
    outcome.closedTarget = host.close(outcome.target);
    outcome.closedSource = host.close(outcome.source);
    return outcome;
}

// The fault names an operation, which request of that kind it strikes (counted from 1), how it
// fails and, for a short one, how many bytes still pass: {Read, 1, Short, 7} cuts the first read
// to 7 bytes.
struct FaultCase {
    const char* label;
    storage::Fault fault;
    Outcome expected;
    std::size_t targetSize;  // bytes of out.voc afterwards; SIZE_MAX when not created
};

// GoogleTest finds this by argument-dependent lookup and prints the label; without it a failing
// case would be shown as raw bytes.
void PrintTo(const FaultCase& c, std::ostream* os) {
    *os << c.label;
}

// A value no real file size takes, so a target that was not created differs from one created
// empty, which has size 0.
constexpr std::size_t kNoFile = SIZE_MAX;
// Any handle but kNoHandle: the outcomes compare only whether a handle was given.
constexpr storage::Handle kSource = 0;
constexpr storage::Handle kTarget = 0;

// The result with no fault: 100 bytes through, 0 from the skip, the seek and both closes, and
// memory allocated. The cases state their differences from it.
Outcome clean() {
    return Outcome{kSource, 100, kTarget, 100, 0, 0, 0, 0, true};
}
// Works on its own copy and returns it. `change` is a plain function pointer, so the lambdas given
// here cannot capture anything.
Outcome with(Outcome o, void (*change)(Outcome&)) {
    change(o);
    return o;
}

// CleanRun aims at allocation 99, which a run with one allocation does not reach, so its fault
// stays unused. In OpenSource the read, the skip and the close of the missing source give -1, yet
// the target is created and left empty, as the write had no bytes.
const FaultCase kFaultCases[] = {
    {"CleanRun", {Operation::Allocate, 99, FaultKind::Fail, 0}, clean(), 100},
    {"OpenSource",
     {Operation::Open, 1, FaultKind::Fail, 0},
     Outcome{kNoHandle, -1, kSource, 0, -1, 0, 0, -1, true},
     0},
    {"OpenTarget",
     {Operation::Open, 2, FaultKind::Fail, 0},
     with(clean(),
          [](Outcome& o) {
              // Without a target its write, seek and close each give -1, while the source is still
              // read, skipped and closed as usual.
              o.target = kNoHandle;
              o.written = -1;
              o.seeked = -1;
              o.closedTarget = -1;
          }),
     kNoFile},
    {"Read",
     {Operation::Read, 1, FaultKind::Fail, 0},
     with(clean(),
          [](Outcome& o) {
              // The failed read leaves the write nothing to do, so it succeeds with 0 and the
              // target exists with size 0.
              o.read = -1;
              o.written = 0;
          }),
     0},
    {"ShortRead",
     {Operation::Read, 1, FaultKind::Short, 7},
     with(clean(),
          [](Outcome& o) {
              o.read = 7;
              o.written = 7;
          }),
     7},
    {"Write",
     {Operation::Write, 1, FaultKind::Fail, 0},
     with(clean(), [](Outcome& o) { o.written = -1; }),
     0},
    {"ShortWrite",
     {Operation::Write, 1, FaultKind::Short, 3},
     with(clean(), [](Outcome& o) { o.written = 3; }),
     3},
    {"ShortWriteNothing",
     {Operation::Write, 1, FaultKind::Short, 0},
     with(clean(), [](Outcome& o) { o.written = 0; }),
     0},
    {"Skip",
     {Operation::Seek, 1, FaultKind::Fail, 0},
     with(clean(), [](Outcome& o) { o.skipped = -1; }),
     100},
    {"Seek",
     {Operation::Seek, 2, FaultKind::Fail, 0},
     with(clean(), [](Outcome& o) { o.seeked = -1; }),
     100},
    {"CloseTarget",
     {Operation::Close, 1, FaultKind::Fail, 0},
     with(clean(), [](Outcome& o) { o.closedTarget = -1; }),
     100},
    {"CloseSource",
     {Operation::Close, 2, FaultKind::Fail, 0},
     with(clean(), [](Outcome& o) { o.closedSource = -1; }),
     100},
    {"Allocate",
     {Operation::Allocate, 1, FaultKind::Fail, 0},
     with(clean(), [](Outcome& o) { o.allocated = false; }),
     100},
};

// Pairs each fault case with both gather settings, since a fault must look the same to the caller
// either way.
class FaultTest : public ::testing::TestWithParam<std::tuple<FaultCase, bool>> {};

TEST_P(FaultTest, ReachesTheCaller) {
    const auto& [c, gather] = GetParam();
    harness::Sandbox sandbox("C");
    sandbox.writeFile("in.wav", pattern(1000, 3));
    platform::PlatformConfig config = gathering(gather);
    config.faults.faults.push_back(c.fault);
    // Counted before the platform is made and again after both closes while it still lives, so it
    // is the closes that must have released the descriptors and not the destructor.
    const int descriptors = openDescriptors();
    Outcome got;
    {
        auto host = makePlatform(sandbox, config);
        got = runRequests(*host);
        const storage::RequestCounts counts = host->counts();
        // These numbers hold for every case: a request is counted even if it fails or is made with
        // kNoHandle.
        EXPECT_EQ(counts.opens, 2u);
        EXPECT_EQ(counts.reads, 1u);
        EXPECT_EQ(counts.writes, 1u);
        EXPECT_EQ(counts.seeks, 2u);
        EXPECT_EQ(counts.closes, 2u);
        EXPECT_EQ(counts.allocations, 1u);
        // A failed close has released its descriptor all the same.
        EXPECT_EQ(openDescriptors(), descriptors);
    }
    // Handle values are not fixed, so just the question whether one was given is compared.
    EXPECT_EQ(got.source == kNoHandle, c.expected.source == kNoHandle);
    EXPECT_EQ(got.read, c.expected.read);
    EXPECT_EQ(got.target == kNoHandle, c.expected.target == kNoHandle);
    EXPECT_EQ(got.written, c.expected.written);
    EXPECT_EQ(got.skipped, c.expected.skipped);
    EXPECT_EQ(got.seeked, c.expected.seeked);
    EXPECT_EQ(got.closedTarget, c.expected.closedTarget);
    EXPECT_EQ(got.closedSource, c.expected.closedSource);
    EXPECT_EQ(got.allocated, c.expected.allocated);
    // An absent file and an empty one are different results: with the second open failing nothing
    // may appear, while a failed write leaves a file of 0 bytes.
    if (c.targetSize == kNoFile) {
        EXPECT_FALSE(sandbox.fileExists("out.voc"));
    } else {
        ASSERT_TRUE(sandbox.fileExists("out.voc"));
        const Bytes written = sandbox.readFile("out.voc");
        ASSERT_EQ(written.size(), c.targetSize);
        // What did arrive must be the start of the source. The pattern is longer than any expected
        // target, so the comparison stays inside it.
        EXPECT_TRUE(std::equal(written.begin(), written.end(), pattern(1000, 3).begin()));
    }
}

INSTANTIATE_TEST_SUITE_P(Files, FaultTest,
                         ::testing::Combine(::testing::ValuesIn(kFaultCases), ::testing::Bool()),
                         [](const auto& case_info) {
                             // The first part must be a std::string, as two character pointers
                             // cannot be added. Label and suffix give names such as
                             // "ShortReadGathered", so labels must be unique and fit for a test
                             // name.
                             return std::string(std::get<0>(case_info.param).label) +
                                    (std::get<1>(case_info.param) ? "Gathered" : "Direct");
                         });

TEST(FilesTest, FaultsCountRequestsOverAllHandles) {
    harness::Sandbox sandbox("C");
    sandbox.writeFile("in.wav", pattern(1000, 3));
    platform::PlatformConfig config;
    // The third read of the run is struck, whichever handle makes it. Reads go to a, b, a, b, so
    // the second one on `a` fails and the next on `b` succeeds again.
    config.faults.faults.push_back({Operation::Read, 3, FaultKind::Fail, 0});
    config.faults.faults.push_back({Operation::Write, 2, FaultKind::Short, 1});
    auto host = makePlatform(sandbox, config);
    const storage::Handle a = host->openRead("in.wav", nullptr);
    const storage::Handle b = host->openRead("IN.WAV", nullptr);
    const storage::Handle out = host->create("out");
    Bytes buffer(10);
    EXPECT_EQ(host->read(a, buffer), 10);
    EXPECT_EQ(host->read(b, buffer), 10);
    EXPECT_EQ(host->read(a, buffer), -1);
    EXPECT_EQ(host->read(b, buffer), 10);
    EXPECT_EQ(host->write(out, buffer), 10);
    EXPECT_EQ(host->write(out, buffer), 1);
    EXPECT_EQ(host->write(out, buffer), 10);
    EXPECT_EQ(host->close(out), 0);
    // The three writes put down 10, 1 and 10 bytes; the second was cut to one byte by its fault.
    EXPECT_EQ(sandbox.readFile("out").size(), 21u);
}

TEST(FilesTest, OutputLimitMakesLaterWritesShort) {
    for (const bool gather : {true, false}) {
        harness::Sandbox sandbox("C");
        platform::PlatformConfig config = gathering(gather);
        // The first file takes 1024 of the 1500 bytes, which leaves 476 for the second; after that
        // a write to either gives 0. The closes still return 0, as the shortage was already told
        // by the writes.
        config.faults.outputLimit = 1500;
        auto host = makePlatform(sandbox, config);
        const storage::Handle first = host->create("one");
        const storage::Handle second = host->create("two");
        const Bytes piece = pattern(1024, 1);
        EXPECT_EQ(host->write(first, piece), 1024);
        EXPECT_EQ(host->write(second, piece), 476);  // the limit is over all files
        EXPECT_EQ(host->write(first, piece), 0);
        EXPECT_EQ(host->close(first), 0);
        EXPECT_EQ(host->close(second), 0);
        EXPECT_EQ(sandbox.readFile("one").size(), 1024u);
        EXPECT_EQ(sandbox.readFile("two").size(), 476u);
    }
}

TEST(FilesTest, ReadBudgetEndsTheFileEarly) {
    harness::Sandbox sandbox("C");
    sandbox.writeFile("in.wav", pattern(1000, 3));
    platform::PlatformConfig config;
    // Two reads give data and later ones give 0, as at the end of a file, though 800 of the 1000
    // bytes remain. Reads beyond the budget are still counted.
    config.faults.readBudget = 2;
    auto host = makePlatform(sandbox, config);
    const storage::Handle source = host->openRead("in.wav", nullptr);
    Bytes buffer(100);
    EXPECT_EQ(host->read(source, buffer), 100);
    EXPECT_EQ(host->read(source, buffer), 100);
    EXPECT_EQ(host->read(source, buffer), 0);
    EXPECT_EQ(host->read(source, buffer), 0);
    EXPECT_EQ(host->counts().reads, 4u);
}

TEST(FilesTest, AllocationIsZeroFilledAndSized) {
    harness::Sandbox sandbox("C");
    platform::PlatformConfig config;
    config.largestFreeParagraphs = 3000;
    config.largestFileSize = 12345;
    auto host = makePlatform(sandbox, config);
    EXPECT_EQ(host->largestFreeParagraphs(), 3000u);
    EXPECT_EQ(host->largestFileSize(), 12345u);
    // Starts larger than the request and filled with 0xAA, so an allocation that kept the old size
    // or any old byte would fail the comparison.
    std::vector<std::uint8_t> block(5000, 0xAA);
    ASSERT_TRUE(host->allocate(block, 1024));
    EXPECT_EQ(block, std::vector<std::uint8_t>(1024, 0));
    // With nothing configured the platform reports its default of 0x9000.
    EXPECT_EQ(makePlatform(sandbox)->largestFreeParagraphs(), 0x9000u);
}

// A symbolic link in the sandbox to /dev/full: every write to it finds the disk full.
class FullDisk {
  public:
    // The link must exist before the create, which asks for "FULL" and has to find "full" whatever
    // the case; otherwise an ordinary file would be made and the writes would succeed.
    explicit FullDisk(bool gather) {
        std::filesystem::create_symlink("/dev/full", sandbox.path("full"));
        keys = pipeWithoutKeys();
        platform::PlatformConfig config = gathering(gather);
        config.inputFd = keys;
        host = makePlatform(sandbox, config);
        target = host->create("FULL");
    }
    // Members are destroyed after this body, so the platform is ended here explicitly, while its
    // input descriptor is still open.
    ~FullDisk() {
        host.reset();
        close(keys);
    }
    // The writing end is closed at once, so a key read meets the end of input instead of waiting.
    // EXPECT is used because ASSERT needs a function that returns nothing.
    static int pipeWithoutKeys() {
        int ends[2] = {-1, -1};
        EXPECT_EQ(pipe(ends), 0);
        close(ends[1]);
        return ends[0];
    }
    // Declared first and so destroyed last, after the platform that works in it.
    harness::Sandbox sandbox{"C"};
    int keys = -1;
    std::unique_ptr<platform::PosixPlatform> host;
    storage::Handle target = kNoHandle;
};

class FullDiskTest : public ::testing::TestWithParam<bool> {};

// More than 262144 bytes cannot wait for the close, so both settings report 0 from the write
// itself. Nothing is then left to report, and the close succeeds.
TEST_P(FullDiskTest, LargeWriteIsShort) {
    FullDisk disk(GetParam());
    ASSERT_NE(disk.target, kNoHandle);
    EXPECT_EQ(disk.host->write(disk.target, pattern(300000, 1)), 0);
    EXPECT_EQ(disk.host->close(disk.target), 0);
}

TEST_P(FullDiskTest, SmallWriteFailsAtTheLatestAtClose) {
    FullDisk disk(GetParam());
    ASSERT_NE(disk.target, kNoHandle);
    const long written = disk.host->write(disk.target, pattern(1024, 1));
    if (GetParam()) {
        EXPECT_EQ(written, 1024);  // gathered: the full disk is reported by the close
        EXPECT_EQ(disk.host->close(disk.target), storage::kCloseDiskFull);
    } else {
        // Written directly, the shortage shows in the write, and the close has no failure of its
        // own.
        EXPECT_EQ(written, 0);
        EXPECT_EQ(disk.host->close(disk.target), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Files, FullDiskTest, ::testing::Bool(),
                         [](const auto& case_info) { return case_info.param ? "Gathered" : "Direct"; });

TEST(GatheredFullDiskTest, FlushFailureIsTheFailureOfTheRequestThatCausedIt) {
    FullDisk disk(true);
    platform::PosixPlatform& host = *disk.host;
    // 200000 bytes are accepted into the buffer. Another 100000 would make 300000, more than it
    // holds, so the second write forces the flush and gets its failure.
    EXPECT_EQ(host.write(disk.target, pattern(200000, 1)), 200000);
    EXPECT_EQ(host.write(disk.target, pattern(100000, 1)), 0);  // the buffer flushed: full
    EXPECT_EQ(host.write(disk.target, pattern(10, 1)), 10);
    // A seek has to flush first, so it reports the loss of the ten bytes before it; the skip below
    // does likewise. Each failure is told once, which is why the final close, with nothing
    // gathered, returns 0.
    EXPECT_EQ(host.seek(disk.target, 0), -1);
    EXPECT_EQ(host.write(disk.target, pattern(10, 1)), 10);
    EXPECT_EQ(host.skip(disk.target, 1), -1);
    EXPECT_EQ(host.close(disk.target), 0);
}

// A key read returns a key and has no way to report a failed flush, so the failure is kept for the
// next write, which gives 0. Having been told there, it is not repeated by the close.
TEST(GatheredFullDiskTest, FlushFailureAtAKeyReadComesWithTheNextWrite) {
    FullDisk disk(true);
    platform::PosixPlatform& host = *disk.host;
    EXPECT_EQ(host.write(disk.target, pattern(10, 1)), 10);
    EXPECT_EQ(host.readKey(), 'N');  // flushes the gathered bytes; the input is at its end
    EXPECT_EQ(host.write(disk.target, pattern(10, 1)), 0);
    EXPECT_EQ(host.close(disk.target), 0);
}

TEST(FilesTest, FileSizeLimitIsAFullDisk) {
    // In a child, so the limit and the signal handling stay there.
    harness::Sandbox sandbox("C");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // By default SIGXFSZ would end the process at the limit; ignored, it lets the write return
        // its short count.
        platform::hostConfig();  // ignores SIGXFSZ
        const rlimit limit{10000, 10000};
        setrlimit(RLIMIT_FSIZE, &limit);
        // Gathering is off so that each write meets the limit itself and its count can be checked.
        // Gathered bytes would also be lost at `_exit`, which runs no destructors.
        auto host = makePlatform(sandbox, gathering(false));
        const storage::Handle target = host->create("big");
        const long first = host->write(target, pattern(8000, 1));
        const long second = host->write(target, pattern(8000, 1));
        const long third = host->write(target, pattern(8000, 1));
        // The limit of 10000 lets through 8000, then 2000, then 0. The result goes back as an exit
        // status, and `_exit` keeps the child from destroying its copy of the sandbox, whose
        // directory the parent still reads.
        _exit(first == 8000 && second == 2000 && third == 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(sandbox.readFile("big").size(), 10000u);
}

// The rule above the storage seam, over both storages: only what this run made is deleted.
class RemoveTest : public ::testing::TestWithParam<StorageKind> {};

TEST_P(RemoveTest, DeletesOnlyWhatThisRunCreated) {
    TestDrives drives(GetParam());
    drives.writeFile("theirs.voc", bytesOf("keep"));
    drives.writeFile("cut.voc", bytesOf("old"));
    if (drives.kind() == StorageKind::Posix) {
        // Links are made for the Posix storage alone, through the sandbox's real directory.
        std::filesystem::create_symlink("/dev/null", drives.sandbox().path("null"));
    }
    auto host = drives.platform();

    // This file was there before and was not created through the platform, so the delete is
    // refused.
    EXPECT_EQ(host->remove("theirs.voc"), -1);
    EXPECT_TRUE(drives.fileExists("theirs.voc"));

    if (drives.kind() == StorageKind::Posix) {
        // The create succeeds but opens the device behind an existing link, so nothing new was
        // made, and the link must survive the remove.
        const storage::Handle null = host->create("NULL");
        ASSERT_NE(null, kNoHandle);
        host->close(null);
        EXPECT_EQ(host->remove("null"), -1);
        EXPECT_TRUE(std::filesystem::is_symlink(drives.sandbox().path("null")));
    }

    const storage::Handle made = host->create("made.voc");
    host->close(made);
    // The name is matched without regard to case, for deleting as for opening.
    EXPECT_EQ(host->remove("MADE.VOC"), 0);
    EXPECT_FALSE(drives.fileExists("made.voc"));

    // The file existed before, but creating it again emptied it, so it now counts as made by this
    // run and may be deleted.
    const storage::Handle cut = host->create("cut.voc");
    host->close(cut);
    EXPECT_EQ(host->remove("cut.voc"), 0);
    EXPECT_FALSE(drives.fileExists("cut.voc"));

    // Replaced by another file under the same name after the create: left alone.
    const storage::Handle swapped = host->create("swap.voc");
    host->close(swapped);
    // The name alone is not proof: the file now there is a different one, so the remove must
    // compare more than the path.
    drives.removeFile("swap.voc");
    drives.writeFile("swap.voc", bytesOf("other"));
    EXPECT_EQ(host->remove("swap.voc"), -1);
    EXPECT_TRUE(drives.fileExists("swap.voc"));

    // Written by someone else after the close: no longer this run's.
    const storage::Handle changed = host->create("changed.voc");
    ASSERT_EQ(host->write(changed, bytesOf("ours")), 4);
    host->close(changed);
    // The name was created by this run, but its contents are no longer the four bytes this run
    // left, which is enough to refuse the delete.
    drives.writeFile("changed.voc", bytesOf("theirs now"));
    EXPECT_EQ(host->remove("changed.voc"), -1);
    EXPECT_TRUE(drives.fileExists("changed.voc"));

    EXPECT_EQ(host->remove("missing"), -1);
}

INSTANTIATE_TEST_SUITE_P(Files, RemoveTest,
                         ::testing::Values(StorageKind::Posix, StorageKind::Memory),
                         [](const auto& case_info) { return platform_test::nameOf(case_info.param); });

TEST(FilesTest, SameFileThroughLinksAndOtherCase) {
    harness::Sandbox sandbox("CD");
    sandbox.writeFile("snd/bell.wav", bytesOf("x"));
    // Has the same contents as the source but is a separate file, so a comparison by contents
    // would wrongly match it.
    sandbox.writeFile("copy.wav", bytesOf("x"));
    std::filesystem::create_hard_link(sandbox.path("snd/bell.wav"), sandbox.path("hard.wav"));
    // The link is on drive D and its target on C, so the answer must come from the file reached
    // and not from the drive or path named.
    std::filesystem::create_symlink(sandbox.path("snd/bell.wav"), sandbox.path("soft", 'D'));
    auto host = makePlatform(sandbox);
    const storage::Handle source = host->openRead("snd\\bell.wav", nullptr);
    ASSERT_NE(source, kNoHandle);
    EXPECT_TRUE(host->isSameFile(source, "SND\\BELL.WAV"));
    EXPECT_TRUE(host->isSameFile(source, "hard.wav"));
    EXPECT_TRUE(host->isSameFile(source, "D:SOFT"));
    EXPECT_FALSE(host->isSameFile(source, "copy.wav"));
    // A name that leads to no file, a directory, and a handle that is not open all count as "not
    // the same" rather than as errors.
    EXPECT_FALSE(host->isSameFile(source, "missing.wav"));
    EXPECT_FALSE(host->isSameFile(source, "snd"));
    EXPECT_FALSE(host->isSameFile(kNoHandle, "hard.wav"));
}

TEST(FilesTest, ClosedOrUnknownHandlesAreRefused) {
    harness::Sandbox sandbox("C");
    auto host = makePlatform(sandbox);
    const storage::Handle file = host->create("x");
    ASSERT_EQ(host->close(file), 0);
    Bytes buffer(4);
    EXPECT_EQ(host->read(file, buffer), -1);
    EXPECT_EQ(host->write(file, buffer), -1);
    EXPECT_EQ(host->seek(file, 0), -1);
    EXPECT_EQ(host->skip(file, 1), -1);
    EXPECT_EQ(host->tell(file), -1);
    // A second close is refused too, and does not reach a descriptor that may since belong to
    // something else.
    EXPECT_EQ(host->close(file), -1);
    // In the process 0 and 2 are standard input and standard error. Passed on as plain descriptors
    // they could be read or written, so the platform must accept just the handles it gave out.
    EXPECT_EQ(host->read(0, buffer), -1);
    EXPECT_EQ(host->write(2, buffer), -1);
}

}  // namespace
