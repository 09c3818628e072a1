#pragma once
// Reducing one portion of 16-bit PCM to 8-bit PCM at half the rate, through a working block
// of conventional memory, one block's worth at a time.

#include <cstdint>
#include <span>

#include "platform/platform.h"
#include "sonblok/conversion_job.h"

namespace sonblok {

/// The largest working block, in 16-byte paragraphs (48 KiB).
inline constexpr std::uint32_t kMostWorkParagraphs = 3072;

/// The largest single file request of the reduction.
inline constexpr std::size_t kLargestRequest = 32768;

/// Writes `bytes` in requests of at most 32,768 bytes: true on success. A failed request
/// prints "write file error", a short one "insufficient disk space"; both give false.
bool writeInRequests(platform::Platform& platform, storage::Handle handle,
                     std::span<const std::uint8_t> bytes);

enum class ReductionResult {
    Done,        // every slice converted and written
    Failed,      // no memory block, or a write failed; the messages are printed
    CutOff,      // a slice's read delivered nothing while bytes were still owed
    ReadFailed,  // the system reported a failed read
};

/// Converts the next `portionBytes` bytes of 16-bit PCM of the WAVE file and appends
/// portionBytes / 4 bytes of 8-bit PCM to the VOC file, slice by slice (a working block's
/// worth each), with a progress line per slice and a "\n" after the last. A slice that the
/// file ends inside is filled with 16-bit silence before it is converted. The filter history of
/// `job.copy.rings` carries over from call to call.
ReductionResult reduceToEightBit(platform::Platform& platform, ConversionJob& job,
                                 std::uint32_t portionBytes);

}  // namespace sonblok
