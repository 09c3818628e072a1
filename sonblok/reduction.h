#pragma once
// Reducing one portion of 16-bit PCM to 8-bit PCM at half the rate, through a working block
// of conventional memory, chunk by chunk.

#include <cstdint>
#include <span>

#include "platform/platform.h"
#include "sonblok/conversion_job.h"

namespace sonblok {

/// The largest working block, in 16-byte paragraphs (48 KiB).
inline constexpr std::uint32_t kMostWorkParagraphs = 3072;

/// The largest single file request of the reduction.
inline constexpr std::size_t kLargestRequest = 32768;

/// Reads `buffer.size()` bytes in requests of at most 32,768 bytes, until the count is met or
/// the file ends: the number of bytes read, or -1 when the system reports a failed read.
long readInPieces(platform::Platform& platform, platform::Handle handle,
                  std::span<std::uint8_t> buffer);

/// Writes `bytes` in requests of at most 32,768 bytes: true on success. A failed request
/// prints "write file error", a short one "insufficient disk space"; both give false.
bool writeInPieces(platform::Platform& platform, platform::Handle handle,
                   std::span<const std::uint8_t> bytes);

enum class ReductionResult {
    Done,        // every chunk converted and written
    Failed,      // no memory block, or a write failed; the messages are printed
    CutOff,      // a chunk's read delivered nothing while bytes were still owed
    ReadFailed,  // the system reported a failed read
};

/// Converts the next `portionBytes` bytes of 16-bit PCM of the WAVE file and appends
/// portionBytes / 4 bytes of 8-bit PCM to the VOC file, with a progress line per chunk and a
/// "\n" after the last. A chunk that the file ends inside is filled with 16-bit silence
/// before it is converted. The filter history of `job.rings` carries over from call to call.
ReductionResult reduceToEightBit(platform::Platform& platform, ConversionJob& job,
                                 std::uint32_t portionBytes);

}  // namespace sonblok
