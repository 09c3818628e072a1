#pragma once
// The sonconv command as a function: the arguments and the three standard descriptors in, the
// exit status out, so that tests and the fuzz target run it in-process.

#include <span>
#include <string>

namespace sonconv {

struct StandardStreams {
    int in = 0;
    int out = 1;
    int err = 2;
};

/// Exit statuses.
inline constexpr int kStatusConverted = 0;
inline constexpr int kStatusFailed = 1;
inline constexpr int kStatusUsage = 2;

/// Runs the command with `args` (without the program name); returns the exit status.
int runSonconv(std::span<const std::string> args, const StandardStreams& streams = {});

}  // namespace sonconv
