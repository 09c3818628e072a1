#pragma once
// The walk over the blocks of a VOC file: the rate and channel rules of every block type,
// sound blocks handed to the conversion engine, silence written out, repeat loops played,
// and data that cannot be decoded passed over with a warning.

#include <cstdint>

#include "sonriff/conversion.h"

namespace sonriff {

/// Walks the blocks of the source, positioned right after its 26-byte header, and appends the
/// WAVE data to the target, positioned right after its 46-byte header. Sets `dataByteCount`
/// to 0 first. Ends with `Done` at a Terminator or where the file ends in place of a block
/// type or a block's fixed part; with `WriteFailed` or `TooLarge` when the data could not be
/// appended; with `CorruptSource` at data that end inside a block, a sound block too short
/// for its fixed part, or a failed read or move. Both files stay open.
Outcome walkBlocks(Conversion& conversion);

}  // namespace sonriff
