#pragma once
// The drive of the sonconv fuzz targets: the fuzzer's bytes become the input file (or what
// standard input carries), a command line picked by the first byte runs through sonconv's
// in-process entry over a storage in memory, and the exit status must be 0 or 1. Outputs may
// reach 1 MiB (writes past it are short, as on a full disk), so that no small input that plays
// a loop or a silence out for gigabytes keeps one run busy for seconds; a run that takes more
// processor time than `kRunCpuSeconds` (2 s in an optimised build) is a finding.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fuzzing {

/// Bytes that the outputs of one run may reach.
inline constexpr std::uint64_t kSonconvOutputLimit = 1u << 20;

/// One run: the arguments, where `kInputName` and `kOutputName` stand for the input's and the
/// output's paths, and whether the input comes through standard input as "-".
struct SonconvRun {
    std::vector<std::string> arguments;
    bool inputFromPipe = false;
};

inline constexpr const char* kInputName = "@in";
inline constexpr const char* kOutputName = "@out";

/// The choices both sonconv targets make from the first byte: bits 0 and 1 pick the work
/// (0 a file of the other kind, 1 the same on standard output, 2 a file of the input's own
/// kind with -t, 3 --info), bit 6 turns --info to its text form, bit 7 sends the input
/// through a pipe.
enum class SonconvWork { OtherKind, OtherKindToStdout, SameKind, Info };
SonconvWork workFor(std::uint8_t choice);
/// The run of `choice` up to its options: --info (--json unless bit 6) on the input, or
/// "-q -y" to which the target adds its options before `finishConversion`.
SonconvRun startRun(std::uint8_t choice);
/// Ends a conversion run: -t and the kind written (`otherKind` the kind that is not the
/// input's, `ownKind` the input's), the input and the output of `work`.
void finishConversion(SonconvRun& run, SonconvWork work, const char* otherKind,
                      const char* ownKind);

/// Runs sonconv with `run` on the `size` bytes at `data` and ends the process with a report
/// when it gives a status other than 0 or 1.
void runSonconvOn(const SonconvRun& run, const std::uint8_t* data, std::size_t size);

}  // namespace fuzzing
