#pragma once
// Takes the chunks that carry a WAVE file's structure (cue points, labels, comment, loops) from
// the input as the WAVE walker meets them: before the data during the walk, and after the data
// on an input that can seek, which then goes back to the first sample byte.

#include <cstdint>

#include "formats/wave.h"
#include "sonconv/io/byte_source.h"
#include "sonconv/metadata/metadata_wave.h"
#include "sonconv/read/wave_reader.h"

namespace sonconv {

/// With `source` at the first content byte of the chunk `header`: reads the contents into
/// `reader` when it wants them and they fit, and returns the number of content bytes read
/// (0 when the chunk is left to the caller to pass over).
std::uint64_t takeStructureChunk(ByteSource& source, const formats::RiffChunkHeader& header,
                                 WaveStructureReader& reader);

/// The warning of the message table that tells `warning`.
Warning reportedWarning(MetadataWarning warning);

/// Hands the warnings `reader` holds to `warnings`.
void takeStructureWarnings(WaveStructureReader& reader, WarningSink& warnings);

/// For an input that can seek, with a data chunk of known size: passes over the samples,
/// takes the structure chunks after them (at most `maximumChunks` chunks are looked at), and
/// goes back to where the source stood. Returns false, having read nothing, when the input
/// cannot seek or the data run to the end of the file; false also when going back failed,
/// which the source's error then tells.
bool takeStructureAfterData(ByteSource& source, const WaveLayout& layout,
                            WaveStructureReader& reader, WarningSink& warnings,
                            std::size_t maximumChunks = 4096);

/// The structure of the WAVE file whose layout was walked with `reader`: the chunks after the
/// data taken where the input can seek, the positions checked against the number of frames
/// where it is known. The warnings go to `warnings`.
SoundStructure readWaveStructure(ByteSource& source, const WaveLayout& layout,
                                 WaveStructureReader& reader, WarningSink& warnings);

}  // namespace sonconv
