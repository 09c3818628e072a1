#pragma once
// The end of the run when the source cannot be read on: its data end inside a block, or the
// system reports a failed read.

#include "sonriff/conversion.h"

namespace sonriff {

/// Prints error 3002, keeps what was written of the WAVE file as a valid WAVE file (pad byte
/// and final header; when that cannot be stored, error 1006 and the file is deleted, so no
/// file is left whose header counts bytes it lacks), closes both files and ends the program
/// with exit status 1.
[[noreturn]] void abandonCorruptSourceAndEnd(Conversion& conversion);

}  // namespace sonriff
