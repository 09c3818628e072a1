#pragma once
// A limit of processor time on one fuzz run. libFuzzer's -timeout counts wall-clock time, so a
// loaded machine stretches it and an input that costs seconds of work without output passes;
// this counts the process's own processor time (user and system) while one run is under way.

namespace fuzzing {

/// The processor time one run may take, in seconds.
inline constexpr int kRunCpuSeconds = 2;

/// While it lives, the process may use `kRunCpuSeconds` more of processor time: past that it
/// prints "<program>: one run took more than 2 s of processor time" on standard error and
/// aborts, so that libFuzzer keeps the input as a finding. One at a time.
class CpuLimit {
  public:
    explicit CpuLimit(const char* program);
    ~CpuLimit();
    CpuLimit(const CpuLimit&) = delete;
    CpuLimit& operator=(const CpuLimit&) = delete;
};

}  // namespace fuzzing
