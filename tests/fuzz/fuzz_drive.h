#pragma once
// The drive of a fuzz target: a storage in memory made afresh for every input, holding the
// input as one file and an empty directory, and an in-process run of a program's entry point
// on it. The run's output is bounded through the platform (a small limit for the bytes written
// and a budget of read requests, after which reads report the end of the file), so that no
// input of a few hundred bytes can keep one run busy for seconds; a run that still takes more
// processor time than `kRunCpuSeconds` (2 s in an optimised build) is a finding.
// SONCONV_FUZZ_NO_READ_BUDGET=1 lifts the budget, so that inputs which cost time without output
// (loops over nothing) meet the time limit. The run's text goes nowhere.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace fuzzing {

/// Bytes the program may write in one run, and read requests it may make. A megabyte of
/// silence written one byte per request still takes under a second in the sanitizer build.
inline constexpr std::uint64_t kOutputLimit = 1u << 20;
inline constexpr std::uint64_t kReadBudget = 20000;

/// What the run of one input is given.
struct DriveRun {
    const char* program = "";  // for reports
    platform::EntryFunction entry = nullptr;
    std::string sourceName;  // the input's name in the drive's root
    std::vector<std::string> arguments;
    std::string input;  // standard input: the answers to questions
};

/// Stores `size` bytes as the file `run.sourceName` in the root of drive C, beside an empty
/// directory SUB, runs `run.entry` with `run.arguments` on a fresh platform over that storage
/// under the processor-time limit, and gives back the exit status.
int runOnMemoryDrive(const DriveRun& run, const std::uint8_t* data, std::size_t size);

/// Ends the process with a report when `status` is not one of `allowed`: libFuzzer keeps the
/// input that caused it.
void requireStatus(int status, std::initializer_list<int> allowed, const char* program);

}  // namespace fuzzing
