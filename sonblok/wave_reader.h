#pragma once
// Reading the header of a RIFF WAVE file: the RIFF and WAVE checks, then a walk over the
// chunks up to the first "data" chunk.

#include <cstdint>
#include <span>

#include "platform/platform.h"
#include "sonblok/conversion_job.h"

namespace sonblok {

/// Reads until `buffer` is full or the file ends: the number of bytes read, or -1 when a read
/// failed. A read that delivers fewer bytes than asked is followed by another, so only the
/// end of the file makes the count short.
long readFully(platform::Platform& platform, platform::Handle handle,
               std::span<std::uint8_t> buffer);

/// Reads the header of `job.sourceHandle`, positioned at its first byte, into `format`,
/// `dataSize` and `compressed`, and leaves the file at the first sample byte.
///
/// The first "fmt " chunk gives the format fields (fields past the end of a short chunk are 0;
/// 0 throughout when no "fmt " chunk comes before the data); every other chunk is skipped by
/// its size and pad byte. The first "data" chunk gives `dataSize`. A file that ends before a
/// "data" chunk, or inside a chunk header, gives `dataSize` 0. Bytes that a short file does
/// not supply count as 0 in the RIFF and WAVE checks.
///
/// Returns only on success. A failed read prints error 1003, closes the file and ends the
/// program with status 1; a file that is not RIFF (4010) or not WAVE (4011) ends it with
/// status 1 and the file open.
void readWaveHeader(platform::Platform& platform, ConversionJob& job);

}  // namespace sonblok
