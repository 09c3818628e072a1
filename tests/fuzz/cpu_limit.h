#pragma once
// A limit of processor time on one fuzz run. libFuzzer's -timeout counts wall-clock time, so a
// loaded machine stretches it and an input that costs seconds of work without output passes;
// this counts the process's own processor time (user and system) while one run is under way.

namespace fuzzing {

/// Whether the compiler optimised this build: the fuzz build (-O2 with the sanitizers) and the
/// release build are, the sanitizer build of the tests (Debug) is not.
#if defined(__OPTIMIZE__)
inline constexpr bool kOptimisedBuild = true;
#else
inline constexpr bool kOptimisedBuild = false;
#endif

/// The processor time one run may take in an optimised build, in seconds. Every input whose
/// cost follows its size and the 1 MiB its outputs may reach takes at most 0.04 s in the fuzz
/// build and 0.01 s in the release build; the inputs that cost time without output (a loop of
/// empty blocks played 65,534 times, a loop of one-sample blocks that change the rate) take
/// 3 s and more in the fuzz build from well under 1 KiB.
inline constexpr int kOptimisedRunCpuSeconds = 2;

/// How many times the optimised limit an unoptimised build allows: with the sanitizers and
/// without optimisation a run of the programs' own code takes 35 to 45 times as long as in the
/// release build and about 4 times as long as in the fuzz build.
inline constexpr int kUnoptimisedSlowdown = 4;

/// The processor time one run may take in this build, in seconds.
inline constexpr int kRunCpuSeconds =
    kOptimisedBuild ? kOptimisedRunCpuSeconds : kOptimisedRunCpuSeconds * kUnoptimisedSlowdown;

/// While it lives, the process may use `kRunCpuSeconds` more of processor time: past that it
/// prints "<program>: one run took more than N s of processor time" (N being `kRunCpuSeconds`)
/// on standard error and aborts, so that libFuzzer keeps the input as a finding. One at a time.
class CpuLimit {
  public:
    explicit CpuLimit(const char* program);
    ~CpuLimit();
    CpuLimit(const CpuLimit&) = delete;
    CpuLimit& operator=(const CpuLimit&) = delete;
};

}  // namespace fuzzing
