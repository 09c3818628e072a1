#pragma once
// Ending a program from wherever an error that makes the rest of the run pointless is met.

#include "base/not_reached.h"
#include "platform/platform.h"

namespace common {

/// Ends the program with `status` through `exitProgram`, which never returns; stated here for
/// the compilers, which cannot see that through the virtual call.
[[noreturn]] inline void endProgram(platform::Platform& platform, int status) {
    platform.exitProgram(status);
    base::notReached();
}

}  // namespace common
