#include "sonblok/checked_io.h"

#include "common/program_end.h"
#include "common/transfers.h"
#include "sonblok/messages.h"

namespace sonblok {

void closeBothAndEnd(platform::Platform& platform, ConversionJob& job) {
    common::closeHandle(platform, job.targetHandle);
    common::closeHandle(platform, job.sourceHandle);
    common::endProgram(platform, 1);
}

void writeOrEnd(platform::Platform& platform, ConversionJob& job,
                std::span<const std::uint8_t> bytes) {
    switch (common::writeAll(platform, job.targetHandle, bytes)) {
        case common::WriteResult::Written:
            return;
        case common::WriteResult::Failed:
            reportWriteError(platform, job);
            closeBothAndEnd(platform, job);
        case common::WriteResult::Short:
            printMessage(platform, Message::DiskFull);
            common::endProgram(platform, 1);
    }
    common::notReached();
}

std::size_t readOrEnd(platform::Platform& platform, ConversionJob& job,
                      std::span<std::uint8_t> buffer) {
    const long got = common::readAll(platform, job.sourceHandle, buffer);
    if (got < 0) {
        reportReadError(platform, job);
        closeBothAndEnd(platform, job);
    }
    return static_cast<std::size_t>(got);
}

}  // namespace sonblok
