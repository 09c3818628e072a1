#pragma once
// Reads the samples of a WAVE file in one of its ADPCM codings into the pipeline: block by
// block (IMA and Microsoft ADPCM) or byte by byte (the ADPCM of format 0x0200), decoded into
// 16-bit PCM, up to the data size or to the end of the file.

#include <string>

#include "sonconv/io/byte_source.h"
#include "sonconv/read/wave_player.h"
#include "sonconv/read/wave_reader.h"

namespace sonconv {

/// Plays the samples of a layout whose `format.adpcm.kind` is not None into `feed`. A block
/// that cannot be decoded (it names a step index or a coefficient pair that does not exist) is
/// passed over, and the count of such blocks ends in one warning; a last block cut short
/// gives the frames it holds.
bool playAdpcmWave(ByteSource& source, const WaveLayout& layout, WaveFeed& feed,
                   RunContext& context);

}  // namespace sonconv
