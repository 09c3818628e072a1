#include "tests/fuzz/cpu_limit.h"

#include <signal.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace fuzzing {

namespace {

// The report of a run past the limit, formed before the run starts: the signal handler only
// writes it.
char report[256];

void overTime(int /*signal*/) {
    ssize_t ignored = write(STDERR_FILENO, report, std::strlen(report));
    static_cast<void>(ignored);
    std::abort();
}

void arm(long seconds) {
    itimerval timer{};
    timer.it_value.tv_sec = seconds;
    setitimer(ITIMER_PROF, &timer, nullptr);
}

}  // namespace

CpuLimit::CpuLimit(const char* program) {
    std::snprintf(report, sizeof report, "%s: one run took more than %d s of processor time\n",
                  program, kRunCpuSeconds);
    struct sigaction action {};
    action.sa_handler = overTime;
    sigemptyset(&action.sa_mask);
    sigaction(SIGPROF, &action, nullptr);
    arm(kRunCpuSeconds);
}

CpuLimit::~CpuLimit() {
    arm(0);
}

}  // namespace fuzzing
