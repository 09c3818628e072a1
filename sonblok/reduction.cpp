#include "sonblok/reduction.h"

#include <algorithm>
#include <vector>

#include "sonblok/half_band_filter.h"
#include "sonblok/messages.h"
#include "sonblok/sample_copy.h"

namespace sonblok {

namespace {

constexpr std::uint32_t kParagraphSize = 16;
// The percentage counts chunks against this many bytes per step, not the chunk size.
constexpr std::uint32_t kProgressStep = 50596;

}  // namespace

long readInPieces(platform::Platform& platform, platform::Handle handle,
                  std::span<std::uint8_t> buffer) {
    std::size_t done = 0;
    while (done < buffer.size()) {
        const std::size_t request = std::min(buffer.size() - done, kLargestRequest);
        const long got = platform.read(handle, buffer.subspan(done, request));
        if (got < 0) {
            return -1;
        }
        if (got == 0) {
            break;
        }
        done += static_cast<std::size_t>(got);
    }
    return static_cast<long>(done);
}

bool writeInPieces(platform::Platform& platform, platform::Handle handle,
                   std::span<const std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const std::size_t request = std::min(bytes.size() - done, kLargestRequest);
        const long written = platform.write(handle, bytes.subspan(done, request));
        if (written < 0) {
            printMessage(platform, Message::WriteFileError);
            return false;
        }
        if (static_cast<std::size_t>(written) < request) {
            printMessage(platform, Message::InsufficientDiskSpace);
            return false;
        }
        done += request;
    }
    return true;
}

ReductionResult reduceToEightBit(platform::Platform& platform, ConversionJob& job,
                                 std::uint32_t portionBytes) {
    const std::uint32_t paragraphs =
        std::min(platform.largestFreeParagraphs(), kMostWorkParagraphs);
    std::vector<std::uint8_t> workBlock;
    if (paragraphs == 0 || !platform.allocate(workBlock, paragraphs * kParagraphSize)) {
        printMessage(platform, Message::MemoryNotEnough);
        return ReductionResult::Failed;
    }
    const std::uint32_t chunkLimit = paragraphs * kParagraphSize;
    const std::uint32_t q = portionBytes / kProgressStep;
    ProgressLine progress(job);

    ReductionResult result = ReductionResult::Done;
    std::uint32_t remaining = portionBytes;
    std::uint32_t k = 0;
    while (remaining != 0) {
        const std::uint32_t size = std::min(remaining, chunkLimit);
        const std::span<std::uint8_t> chunk(workBlock.data(), size);
        const long got = readInPieces(platform, job.sourceHandle, chunk);
        if (got < 0) {
            return ReductionResult::ReadFailed;
        }
        if (got == 0) {
            result = ReductionResult::CutOff;
            break;
        }
        // The file ended inside this chunk: the rest is 16-bit silence, so the block keeps
        // the length its header announces.
        std::fill(chunk.begin() + got, chunk.end(), std::uint8_t{0});

        progress.show(platform, reductionPercent(k, q));
        const std::size_t eightBit = toEightBit(chunk);
        halfBandDecimate(chunk.first(eightBit), job.format.channels, job.rings);
        if (!writeInPieces(platform, job.targetHandle, chunk.first(size / 4))) {
            result = ReductionResult::Failed;
            break;
        }
        remaining -= size;
        ++k;
    }
    platform.writeOut("\n");
    if (result == ReductionResult::Failed) {
        printMessage(platform, Message::ConversionFailed);
    }
    return result;
}

}  // namespace sonblok
