#include "tests/fuzz/cpu_limit.h"

#include <signal.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace fuzzing {

namespace {

// The program of the run under way, for the report; a plain pointer a signal handler may read.
const char* volatile runningProgram = "fuzz target";

void overTime(int /*signal*/) {
    const char* program = runningProgram;
    const char tail[] = ": one run took more than 2 s of processor time\n";
    ssize_t ignored = write(STDERR_FILENO, program, std::strlen(program));
    ignored = write(STDERR_FILENO, tail, sizeof tail - 1);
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
    runningProgram = program;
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
