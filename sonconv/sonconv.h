#pragma once
// The sonconv command as a function: the arguments and the three standard descriptors in, the
// exit status out, so that tests and the fuzz target run it in-process.

#include <span>
#include <string>

#include "sonconv/stream.h"

namespace sonconv {

/// Runs the command with `args` (without the program name); returns the exit status.
int runSonconv(std::span<const std::string> args, const StandardStreams& streams = {});

}  // namespace sonconv
