/*
 * Shrinks 16-bit PCM to a quarter of its bytes, working in place in one block of memory. Each turn
 * of the loop reads a slice, shows the progress, converts the slice to 8 bits, halves its rate and
 * writes the result. The filter rings in the job link one slice to the next, so slices must be
 * handled in file order.
 */
#include "sonblok/reduction.h"

#include <algorithm>
#include <vector>

#include "base/not_reached.h"
#include "common/transfers.h"
#include "sonblok/checked_io.h"
#include "sonblok/half_band_filter.h"
#include "sonblok/messages.h"
#include "sonblok/sample_copy.h"

namespace sonblok {

namespace {

constexpr std::uint32_t kParagraphSize = 16;
// The percentage counts slices against this many bytes per step, not the slice size.
constexpr std::uint32_t kProgressStep = 50596;

}  // namespace

bool writeInRequests(platform::Platform& platform, storage::Handle handle,
                     std::span<const std::uint8_t> bytes) {
    switch (common::writeAll(platform, handle, bytes, kLargestRequest)) {
        case common::WriteResult::Written:
            return true;
        case common::WriteResult::Failed:
            printMessage(platform, Message::WriteFileError);
            return false;
        case common::WriteResult::Short:
            printMessage(platform, Message::InsufficientDiskSpace);
            return false;
    }
    base::notReached();
}

ReductionResult reduceToEightBit(platform::Platform& platform, ConversionJob& job,
                                 std::uint32_t portionBytes) {
    // Little free memory only makes the slices smaller; the reduction fails here just when there
    // is none or the allocation is refused.
    const std::uint32_t paragraphs =
        std::min(platform.largestFreeParagraphs(), kMostWorkParagraphs);
    std::vector<std::uint8_t> workBlock;
    if (paragraphs == 0 || !platform.allocate(workBlock, paragraphs * kParagraphSize)) {
        printMessage(platform, Message::MemoryNotEnough);
        return ReductionResult::Failed;
    }
    const std::uint32_t sliceLimit = paragraphs * kParagraphSize;
    // For 200000 bytes q is 3, and full 49152-byte slices make five steps, shown as 0, 33, 66, 100
    // and 100 percent.
    const std::uint32_t q = portionBytes / kProgressStep;
    ProgressLine progress(job);

    ReductionResult result = ReductionResult::Done;
    std::uint32_t remaining = portionBytes;
    // Starts again at 0 in each call, so the percentage is that of the portion and not of the
    // file.
    std::uint32_t k = 0;
    while (remaining != 0) {
        const std::uint32_t size = std::min(remaining, sliceLimit);
        const std::span<std::uint8_t> slice(workBlock.data(), size);
        const long got = readSamples(platform, job, slice, kLargestRequest);
        // Leaves without a message or line end; the caller prints an error, whose prefix starts
        // with a newline.
        if (got < 0) {
            return ReductionResult::ReadFailed;
        }
        if (static_cast<std::size_t>(got) < slice.size()) {
            result = ReductionResult::CutOff;
            break;
        }

        progress.show(platform, reductionPercent(k, q));
        // Both steps overwrite the slice: 49152 bytes become 24576 8-bit samples, then 12288 after
        // the halving, which is the size / 4 written below.
        const std::size_t eightBit = toEightBit(slice);
        halfBandDecimate(slice.first(eightBit), job.wave.format.channels, job.copy.rings);
        if (!writeInRequests(platform, job.target.handle(), slice.first(size / 4))) {
            result = ReductionResult::Failed;
            break;
        }
        remaining -= size;
        ++k;
    }
    // The progress text ends in \r, so without this the next output would overwrite it.
    printMessage(platform, Message::LineEnd);
    if (result == ReductionResult::Failed) {
        printMessage(platform, Message::ConversionFailed);
    }
    return result;
}

}  // namespace sonblok
