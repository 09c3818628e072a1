#pragma once
// The WAVE file around the converted data: the 46-byte header, written before the data and
// again over the first one when the data are complete, and the pad byte after odd data.

#include "formats/wave.h"
#include "platform/platform.h"
#include "sonriff/conversion.h"

namespace sonriff {

/// What the header states for the file as it stands: the target's channels and width, the
/// data written so far, and the rate the data are at.
formats::PcmWaveHeader waveHeaderFor(const Request& request, const FileState& file);

/// Writes the 46-byte header that the file's state describes, as it stands, at the target's
/// current position. True when all 46 bytes were stored.
bool writeWaveHeader(platform::Platform& platform, storage::Handle target, const Request& request,
                     const FileState& file);

/// Completes the WAVE file of `conversion`: a pad byte of 0 after data of odd length (not
/// counted in `dataByteCount`), the header written again at the start with the final sizes,
/// and the target closed. True when every step succeeded. The target is closed in every case
/// (`conversion.target` is then `kNoHandle`); the steps after a failed one are not tried.
bool finishWaveFile(Conversion& conversion);

}  // namespace sonriff
