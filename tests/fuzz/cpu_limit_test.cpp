// The processor-time limit of a fuzz run: a run past it ends the process with its report, and
// a run within it leaves no timer behind for the next.

#include <sys/time.h>
#include <time.h>

#include <gtest/gtest.h>

#include <string>

#include "tests/fuzz/cpu_limit.h"

namespace {

double processCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

/// Works for `seconds` of processor time.
void spin(double seconds) {
    const double end = processCpuSeconds() + seconds;
    volatile unsigned sink = 0;
    while (processCpuSeconds() < end) {
        sink = sink + 1;
    }
}

TEST(CpuLimitDeathTest, RunPastTheLimitEndsWithItsReport) {
    EXPECT_DEATH(
        {
            const fuzzing::CpuLimit limit("probe");
            spin(fuzzing::kRunCpuSeconds + 0.5);
        },
        "probe: one run took more than " + std::to_string(fuzzing::kRunCpuSeconds) +
            " s of processor time");
}

TEST(CpuLimitTest, RunWithinTheLimitLeavesNoTimer) {
    {
        const fuzzing::CpuLimit limit("probe");
        spin(0.05);
    }
    itimerval left{};
    ASSERT_EQ(getitimer(ITIMER_PROF, &left), 0);
    EXPECT_EQ(left.it_value.tv_sec, 0);
    EXPECT_EQ(left.it_value.tv_usec, 0);
}

}  // namespace
