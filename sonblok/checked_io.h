#pragma once
// The reads and writes of the converter whose failure ends the run, and the closing of its
// two files on the way out.

#include <cstdint>
#include <span>

#include "platform/platform.h"
#include "sonblok/conversion_job.h"

namespace sonblok {

/// Writes `bytes` to the VOC file in one request. A failed write prints the write error,
/// closes both files and ends the program with status 1; a short one (a full disk) prints
/// error 1010 and ends it with status 1, the VOC file left as far as it was written.
void writeOrEnd(platform::Platform& platform, ConversionJob& job,
                std::span<const std::uint8_t> bytes);

/// Reads from the WAVE file until `buffer` is full or the file ends: the number of bytes
/// read. A failed read prints error 1003, closes both files and ends the program with
/// status 1.
std::size_t readOrEnd(platform::Platform& platform, ConversionJob& job,
                      std::span<std::uint8_t> buffer);

/// Reads the next sample bytes into `buffer`, in requests of at most `requestSize` bytes: from
/// the WAVE file while the data have bytes left in it, then the silence that completes the
/// last sample frame of a file that ends early (`settleDataSize`). The count, fewer than
/// `buffer.size()` only when the file ended before its data did (it shrank meanwhile), or -1
/// when a read failed.
long readSamples(platform::Platform& platform, ConversionJob& job, std::span<std::uint8_t> buffer,
                 std::size_t requestSize);

/// Closes the VOC file and the WAVE file and ends the program with status 1.
[[noreturn]] void closeBothAndEnd(platform::Platform& platform, ConversionJob& job);

}  // namespace sonblok
