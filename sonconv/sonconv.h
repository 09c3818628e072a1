#pragma once
// The sonconv command as a function: the arguments and the storage in, the exit status out, so
// that tests and the fuzz targets run it in-process, on the host's files or in memory.

#include <span>
#include <string>

#include "storage/storage.h"

namespace sonconv {

/// Runs the command with `args` (without the program name) over `storage`, whose standard
/// streams are the command's; returns the exit status.
int runSonconv(std::span<const std::string> args, storage::Storage& storage);

}  // namespace sonconv
