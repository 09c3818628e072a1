#pragma once
// Fault runs: one conversion run again and again in-process, each time with one request of
// the run failed or cut short, and the checks every such run must pass whatever failed: the
// source untouched, and no file left that claims bytes it does not hold.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/posix_platform.h"
#include "tests/support/harness.h"

namespace faults {

using harness::Bytes;

/// One conversion: the source file as it lies in the sandbox and the command line.
struct Conversion {
    std::string sourceName;
    Bytes source;
    std::vector<std::string> arguments;
};

/// What one faulted run left behind.
struct Outcome {
    harness::RunResult run;
    bool sourceUnchanged = false;
    std::optional<Bytes> target;          // the one file besides the source, when there is one
    std::vector<std::string> strayFiles;  // any further files (none may appear)
    double cpuSeconds = 0;                // the processor time the run took
};

/// The processor time one faulted run may take: a run that takes more has found a path that
/// costs time without output (the sweeps report it as a failure).
inline constexpr double kRunCpuSeconds = 2.0;

/// Runs one conversion in a sandbox of its own, once clean and then under any fault plan.
class FaultBench;

/// The bench of the case `name`, made once for the whole test program from `make` (a clean
/// run can be costly), then shared by every test of that case.
FaultBench& sharedBench(const std::string& name, platform::EntryFunction entry,
                        Conversion (*make)());

class FaultBench {
  public:
    FaultBench(platform::EntryFunction entry, Conversion conversion);

    /// The run without faults; its target is the reference for every faulted run.
    const Outcome& clean() const { return clean_; }
    /// Runs the conversion under `plan`, after removing whatever an earlier run left.
    Outcome run(const storage::FaultPlan& plan, bool gather = true);

  private:
    void clearOutputs();

    platform::EntryFunction entry_;
    Conversion conversion_;
    harness::Sandbox sandbox_;
    Outcome clean_;
};

/// One fault of one request, with a readable description for failure reports.
storage::FaultPlan planFor(storage::Operation operation, std::uint64_t nth,
                           storage::FaultKind kind);
std::string describe(storage::Operation operation, std::uint64_t nth, storage::FaultKind kind);

/// The number of requests of `operation` in `counts`.
std::uint64_t countOf(const storage::RequestCounts& counts, storage::Operation operation);

/// Request numbers 1..total when there are at most `limitForAll`; else the first and last
/// `radius` + 1, those within `radius` of each of `marks`, and every `stride`-th one (none
/// when `stride` is 0).
std::vector<std::uint64_t> requestsToFault(std::uint64_t total,
                                           const std::vector<std::uint64_t>& marks = {},
                                           std::uint64_t limitForAll = 4000,
                                           std::uint64_t stride = 1500, std::uint64_t radius = 4);

/// Problems of a VOC file: a header that is not 26 bytes of a recognised layout, or a block
/// whose length claims bytes beyond the end of the file; with `complete`, also a file that
/// does not end with its Terminator. Empty when none.
std::string vocClaimsMissingBytes(const Bytes& voc, bool complete = false);

/// Problems of a WAVE file written with the 46-byte header: a RIFF size or data size that
/// does not match the bytes present. Empty when none.
std::string waveHeaderMismatch(const Bytes& wave);

/// The data bytes of a 46-byte-header WAVE file (after the header, without a pad byte).
Bytes waveData(const Bytes& wave);

bool isPrefix(const Bytes& prefix, const Bytes& whole);
bool endsWith(const std::string& text, const std::string& tail);
bool contains(const std::string& text, const std::string& part);

/// Collects the problems of a sweep and reports the first few and their number at the end,
/// so that one broken path does not flood the log with thousands of failures.
class ProblemLog {
  public:
    void add(const std::string& where, const std::string& what);
    bool empty() const { return count_ == 0; }
    /// The report: empty when there were no problems.
    std::string report() const;

  private:
    std::vector<std::string> first_;
    std::uint64_t count_ = 0;
};

/// The check of one faulted run: where the fault was (for reports), the number it was placed
/// at (the request, or the bytes the disk holds) and what the run left.
using RunCheck =
    std::function<void(const std::string& where, std::uint64_t at, const Outcome& got)>;

/// The sweeps both programs' fault tests share. Each runs `bench` once per fault, fails the
/// test for a run that took more than `kRunCpuSeconds` of processor time, and hands every run
/// to `check`:
/// - request `nth` of `operation` failed or cut short as `kind` says, for each of `requests`;
void sweepRequests(FaultBench& bench, storage::Operation operation, storage::FaultKind kind,
                   const std::vector<std::uint64_t>& requests, const RunCheck& check);
/// - the source ending for good after read `nth` - 1, for each of `reads`;
void sweepSourceEnds(FaultBench& bench, const std::vector<std::uint64_t>& reads,
                     const RunCheck& check);
/// - the disk full after `limit` - 1 bytes (`at`), for each of `limits`, writes gathered or not;
///   then a disk of exactly the clean run's `room` bytes, which must give the clean status and
///   file (a problem in `log` otherwise).
void sweepDiskFull(FaultBench& bench, const std::vector<std::uint64_t>& limits, std::uint64_t room,
                   bool gather, const RunCheck& check, ProblemLog& log);

}  // namespace faults
