#pragma once
// The private drive of a fuzz target: a temporary directory made once per process, emptied
// after every input, and an in-process run of a program's entry point on it. The run's
// output is bounded through the platform (a small limit for the bytes written and a budget
// of read requests, after which reads report the end of the file), so that no input of a few
// hundred bytes can keep one run busy for seconds, and its text goes to /dev/null.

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

/// Writes `size` bytes as the file `name` in the private drive's root, runs `entry` with
/// `arguments` on a fresh platform whose drive C is that directory, removes every file the
/// run left, and gives back the exit status.
/// With `gather` false the platform moves every request straight to the system.
int runOnPrivateDrive(platform::EntryFunction entry, const std::string& name,
                      const std::uint8_t* data, std::size_t size,
                      const std::vector<std::string>& arguments, bool gather = true);

/// Ends the process with a report when `status` is not one of `allowed`: libFuzzer keeps the
/// input that caused it.
void requireStatus(int status, std::initializer_list<int> allowed, const char* program);

}  // namespace fuzzing
