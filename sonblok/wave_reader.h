#pragma once
// Reading the header of a RIFF WAVE file: the RIFF and WAVE checks, then a walk over the
// chunks up to the first "data" chunk.

#include "platform/platform.h"
#include "sonblok/conversion_job.h"

namespace sonblok {

enum class HeaderResult {
    Read,        // `format` and `dataSize` set; the file at its first sample
    ReadFailed,  // a read or a skip failed
    NotRiff,     // no "RIFF" at the start (error 4010)
    NotWave,     // no "WAVE" form type (error 4011)
};

/// Reads the header of `job.source`, positioned at its first byte, into `job.wave`, and
/// leaves the file at the first sample byte.
///
/// The first "fmt " chunk gives the format fields (fields past the end of a short chunk are 0;
/// 0 throughout when no "fmt " chunk comes before the data); every other chunk is skipped by
/// its size and pad byte. The first "data" chunk gives `dataSize`. A file that ends before a
/// "data" chunk, or inside a chunk header, gives `dataSize` 0. Bytes that a short file does
/// not supply count as 0 in the RIFF and WAVE checks. Prints nothing and leaves the file open
/// whatever the result.
[[nodiscard]] HeaderResult readWaveHeader(platform::Platform& platform, ConversionJob& job);

}  // namespace sonblok
