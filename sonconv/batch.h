#pragma once
// Several inputs in one run (-d DIR): the inputs gathered (directories walked with -R), each
// output named as a single OUTPUT would be, under DIR; outputs that two inputs would share
// refused before anything is written; the question about an existing output asked per file,
// in order; then the conversions, one per file, several at a time (-j), each exactly the run
// of that file alone; a summary line and the status.

#include <functional>
#include <string>

#include "sonconv/options.h"
#include "sonconv/report/diagnostics.h"
#include "storage/storage.h"

namespace sonconv {

/// What the batch needs of the single run: the conversion of `options` (operands INPUT and
/// OUTPUT) with its status, and the question whether `path` may be replaced.
struct BatchHooks {
    std::function<int(const Options& options)> convertOne;
    std::function<bool(const std::string& path)> askToReplace;
};

/// Runs the batch of `options` (whose `outputDir` is set); returns the exit status: 0 when no
/// file failed, 1 otherwise.
int runBatch(const Options& options, storage::Storage& storage, Diagnostics& diagnostics,
             const BatchHooks& hooks);

}  // namespace sonconv
