#include "sonblok/sample_copy.h"

#include <algorithm>

#include "base/message_table.h"
#include "common/transfers.h"
#include "sonblok/checked_io.h"
#include "sonblok/messages.h"

namespace sonblok {

int copyPercent(std::uint32_t kilobytesCopied, std::uint32_t dataKib) {
    if (dataKib == 0) {
        return 0;
    }
    const float percent =
        static_cast<float>(static_cast<double>(kilobytesCopied) / dataKib * 100.0);
    return static_cast<int>(percent);
}

int reductionPercent(std::uint32_t k, std::uint32_t q) {
    if (q == 0) {
        return k == 0 ? 0 : 100;
    }
    const float percent = static_cast<float>(static_cast<double>(k) / q * 100.0);
    return static_cast<int>(std::min(percent, 100.0f));
}

ProgressLine::ProgressLine(const ConversionJob& job)
    : source_(job.inFile), target_(job.targetPath) {}

void ProgressLine::show(platform::Platform& platform, int percent) {
    // A file of a gigabyte shows a million lines and a hundred numbers: the line is formed
    // again only when its number changes.
    if (!formatted_ || percent != percent_) {
        line_ = base::messageLine(messageTable(), Message::Progress, {source_, target_, percent});
        percent_ = percent;
        formatted_ = true;
    }
    platform.writeConsole(line_);
}

namespace {

// Moves `size` sample bytes from the WAVE file to the VOC file: false when the data end early.
// A failed read prints error 1003 and a failed write its message, and both end the program.
bool transferOrEnd(platform::Platform& platform, ConversionJob& job,
                   std::span<std::uint8_t> piece) {
    const long got = readSamples(platform, job, piece, common::kWholeRequest);
    if (got < 0) {
        reportReadError(platform, job);
        closeBothAndEnd(platform, job);
    }
    if (static_cast<std::size_t>(got) < piece.size()) {
        return false;
    }
    writeOrEnd(platform, job, piece);
    return true;
}

}  // namespace

CopyResult copyPortionOrEnd(platform::Platform& platform, ConversionJob& job,
                            std::span<std::uint8_t> copyBuffer, std::uint32_t portionBytes,
                            bool finalPortion, ProgressLine& progress) {
    std::uint32_t remaining = portionBytes;
    while (remaining > kTransferSize) {
        if (!transferOrEnd(platform, job, copyBuffer.first(kTransferSize))) {
            return CopyResult::CutOff;
        }
        const int percent = copyPercent(job.copy.kilobytesCopied, job.copy.dataKib);
        ++job.copy.kilobytesCopied;
        progress.show(platform, percent);
        remaining -= kTransferSize;
    }
    // A portion without bytes is data the file never had.
    if (remaining == 0 || !transferOrEnd(platform, job, copyBuffer.first(remaining))) {
        return CopyResult::CutOff;
    }
    if (finalPortion) {
        printMessage(platform, Message::Completion, {job.inFile, job.targetPath});
    }
    return CopyResult::Done;
}

}  // namespace sonblok
