/*
 * Wraps the file transfers so that callers of the OrEnd functions see just the successful case: a
 * failure is reported there and ends the program. `readSamples` instead hands a failed read back
 * as -1 for its caller to deal with. It also counts down `job.copy` as it goes, so successive
 * calls walk through the sample data and then through its padding.
 */
#include "sonblok/checked_io.h"

#include <algorithm>

#include "common/program_end.h"
#include "common/transfers.h"
#include "sonblok/messages.h"

namespace sonblok {

void closeBothAndEnd(platform::Platform& platform, ConversionJob& job) {
    job.target.close();
    job.source.close();
    common::endProgram(platform, 1);
}

void writeOrEnd(platform::Platform& platform, ConversionJob& job,
                std::span<const std::uint8_t> bytes) {
    switch (common::writeAll(platform, job.target.handle(), bytes)) {
        case common::WriteResult::Written:
            return;
        case common::WriteResult::Failed:
            reportWriteError(platform, job);
            // Does not return, so control cannot run on into the Short case.
            closeBothAndEnd(platform, job);
        case common::WriteResult::Short:
            printMessage(platform, Message::DiskFull);
            common::endProgram(platform, 1);
    }
    base::notReached();
}

std::size_t readOrEnd(platform::Platform& platform, ConversionJob& job,
                      std::span<std::uint8_t> buffer) {
    const long got = common::readAll(platform, job.source.handle(), buffer);
    if (got < 0) {
        reportReadError(platform, job);
        closeBothAndEnd(platform, job);
    }
    return static_cast<std::size_t>(got);
}

long readSamples(platform::Platform& platform, ConversionJob& job, std::span<std::uint8_t> buffer,
                 std::size_t requestSize) {
    // With a buffer of 8 bytes, 6 left in the file and 2 of padding, 6 are read, 2 filled in and 8
    // returned.
    const std::size_t fromFile = std::min<std::size_t>(buffer.size(), job.copy.sourceBytesLeft);
    const long got =
        common::readAll(platform, job.source.handle(), buffer.first(fromFile), requestSize);
    if (got < 0) {
        return -1;
    }
    job.copy.sourceBytesLeft -= static_cast<std::uint32_t>(got);
    // A short read leaves before the padding, which would otherwise lie behind a gap of bytes that
    // were not read.
    if (static_cast<std::size_t>(got) < fromFile) {
        return got;
    }
    const std::size_t padding =
        std::min<std::size_t>(buffer.size() - fromFile, job.copy.paddingLeft);
    std::fill_n(buffer.begin() + static_cast<std::ptrdiff_t>(fromFile), padding,
                job.copy.paddingByte);
    job.copy.paddingLeft -= static_cast<std::uint32_t>(padding);
    return static_cast<long>(fromFile + padding);
}

}  // namespace sonblok
