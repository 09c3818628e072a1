// The read-all and write-all loops with their request sizes, and handle closing, over a
// platform in memory whose fault plan shortens or fails chosen requests.

#include "common/transfers.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/storage_platform.h"
#include "storage/storage_memory.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Multiplying by 7 makes neighbouring bytes differ, and the pattern repeats only after 256 bytes:
// byte 36 is 252, byte 37 is 259 - 256 = 3. A chunk stored at a wrong offset therefore shows in a
// comparison, unless it is off by a multiple of 256.
Bytes counting(std::size_t size) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<std::uint8_t>(i * 7);
    }
    return bytes;
}

// A platform whose drive C is the root of a storage in memory holding IN.BIN.
struct MemoryRun {
    // Kept beside the host, which works on the same storage, so a test can read a file back
    // directly after writing it through the platform.
    std::shared_ptr<storage::MemoryStorage> storage = std::make_shared<storage::MemoryStorage>();
    std::unique_ptr<platform::StoragePlatform> host;

    // The default input of 70,000 bytes is longer than two requests of 32,768, so the test with a
    // read budget stops at its budget and not at the end of the file.
    explicit MemoryRun(storage::FaultPlan faults, const Bytes& input = counting(70000)) {
        storage->makeDirectory("/c");
        storage->writeFile("/c/IN.BIN", input);
        platform::PlatformConfig config;
        config.drives = {platform::DriveMapping{'C', "/c", "", false}};
        config.faults = std::move(faults);
        host = std::make_unique<platform::StoragePlatform>(config, storage);
    }
};

// `keep` matters for Short faults: it is the number of bytes the request still transfers.
storage::FaultPlan withFault(storage::Operation operation, std::uint64_t nth,
                             storage::FaultKind kind, std::size_t keep = 0) {
    storage::FaultPlan plan;
    plan.faults.push_back(storage::Fault{operation, nth, kind, keep});
    return plan;
}

TEST(ReadAll, ShortReadsAreFollowedUntilTheBufferIsFull) {
    // The first read yields 10 bytes, so readAll must ask again for the other 4,990 and put them
    // behind the first ten.
    MemoryRun run(withFault(storage::Operation::Read, 1, storage::FaultKind::Short, 10));
    storage::Handle in = run.host->openRead("IN.BIN", nullptr);
    Bytes buffer(5000);
    EXPECT_EQ(common::readAll(*run.host, in, buffer), 5000);
    EXPECT_EQ(buffer, Bytes(counting(5000)));
}

TEST(ReadAll, RequestsNoLargerThanTheRequestSize) {
    // Two requests of at most 32,768 bytes reach 65,536 bytes and no further.
    storage::FaultPlan plan;
    plan.readBudget = 2;
    MemoryRun run(plan);
    storage::Handle in = run.host->openRead("IN.BIN", nullptr);
    Bytes buffer(70000);
    EXPECT_EQ(common::readAll(*run.host, in, buffer, 32768), 65536);
}

TEST(ReadAll, TheEndOfTheFileShortensTheCountAndAFailureGivesMinusOne) {
    MemoryRun ends({}, counting(100));
    Bytes buffer(300);
    EXPECT_EQ(common::readAll(*ends.host, ends.host->openRead("IN.BIN", nullptr), buffer), 100);
    Bytes empty;
    EXPECT_EQ(common::readAll(*ends.host, ends.host->openRead("IN.BIN", nullptr), empty), 0);

    // Requests of 100 bytes make the second read fail after 100 bytes have arrived; the result is
    // -1 all the same, not the partial count.
    MemoryRun fails(withFault(storage::Operation::Read, 2, storage::FaultKind::Fail));
    EXPECT_EQ(common::readAll(*fails.host, fails.host->openRead("IN.BIN", nullptr), buffer, 100),
              -1);
}

struct WriteCase {
    const char* name;
    storage::FaultPlan faults;
    std::size_t requestSize;
    common::WriteResult result;
};

class WriteAll : public ::testing::TestWithParam<WriteCase> {};

// 2,500 bytes in requests of 1,000 are three requests; in one request, the third never comes.
TEST_P(WriteAll, ResultOfTheRequests) {
    const WriteCase& c = GetParam();
    MemoryRun run(c.faults);
    storage::Handle out = run.host->create("OUT.BIN");
    ASSERT_NE(out, storage::kNoHandle);
    EXPECT_EQ(common::writeAll(*run.host, out, counting(2500), c.requestSize), c.result);
}

// A limit of 2,499 lets two requests of 1,000 through and 499 bytes of the last 500, so that case
// expects Short, not Failed.
storage::FaultPlan limitedTo(std::uint64_t bytes) {
    storage::FaultPlan plan;
    plan.outputLimit = bytes;
    return plan;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WriteAll,
    ::testing::Values(
        WriteCase{"AllStored", {}, 1000, common::WriteResult::Written},
        WriteCase{"ThirdRequestFails",
                  withFault(storage::Operation::Write, 3, storage::FaultKind::Fail), 1000,
                  common::WriteResult::Failed},
        WriteCase{"OneRequestNeverMeetsTheThirdFault",
                  withFault(storage::Operation::Write, 3, storage::FaultKind::Fail),
                  common::kWholeRequest, common::WriteResult::Written},
        WriteCase{"SecondRequestShort",
                  withFault(storage::Operation::Write, 2, storage::FaultKind::Short, 999), 1000,
                  common::WriteResult::Short},
        WriteCase{"DiskFullInTheLastRequest", limitedTo(2499), 1000, common::WriteResult::Short}),
    [](const ::testing::TestParamInfo<WriteCase>& case_info) { return std::string(case_info.param.name); });

TEST(WriteAll, StoresTheBytesInOrder) {
    MemoryRun run({});
    storage::Handle out = run.host->create("OUT.BIN");
    // Requests of 7 bytes split the data into 357 full ones and a last one of a single byte, so
    // the order is tested across many borders.
    ASSERT_EQ(common::writeAll(*run.host, out, counting(2500), 7), common::WriteResult::Written);
    ASSERT_EQ(common::closeHandle(*run.host, out), 0);
    EXPECT_EQ(run.storage->readFile("/c/OUT.BIN"), counting(2500));
}

TEST(CloseHandle, ClosesOnceAndForgetsTheHandle) {
    MemoryRun run(withFault(storage::Operation::Close, 1, storage::FaultKind::Fail));
    storage::Handle in = run.host->openRead("IN.BIN", nullptr);
    // The handle is reset even though the close failed, so it cannot be closed a second time
    // through this variable.
    EXPECT_EQ(common::closeHandle(*run.host, in), -1);
    EXPECT_EQ(in, storage::kNoHandle);
}

}  // namespace
