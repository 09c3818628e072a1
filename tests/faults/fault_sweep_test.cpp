// The sweep skeleton itself: a faulted run that costs more processor time than a run may take
// fails the test, whatever its outcome.

#include <time.h>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "tests/faults/fault_sweep.h"

namespace {

double processCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// A program that opens its source and, when the open fails, works on for longer than a run may
// take without writing anything: the shape of a loop that costs time without output.
int slowWhenTheOpenFails(platform::Platform& platform, const std::vector<std::string>&) {
    const storage::Handle source = platform.openRead("src.bin", nullptr);
    if (source != storage::kNoHandle) {
        platform.close(source);
        return 0;
    }
    const double end = processCpuSeconds() + faults::kRunCpuSeconds + 0.2;
    volatile unsigned sink = 0;
    while (processCpuSeconds() < end) {
        sink = sink + 1;
    }
    return 1;
}

TEST(FaultSweepTest, RunPastTheProcessorTimeLimitFailsTheSweep) {
    faults::FaultBench bench(slowWhenTheOpenFails, {"src.bin", harness::Bytes(10, 1), {}});
    int checked = 0;
    const faults::RunCheck check = [&](const std::string&, std::uint64_t,
                                       const faults::Outcome& got) {
        ++checked;
        EXPECT_EQ(got.run.status, 1);
    };
    EXPECT_NONFATAL_FAILURE(faults::sweepRequests(bench, storage::Operation::Open,
                                                  storage::FaultKind::Fail, {1}, check),
                            "failed open #1: the run took");
    EXPECT_EQ(checked, 1);
    EXPECT_LT(bench.clean().cpuSeconds, faults::kRunCpuSeconds);
}

}  // namespace
