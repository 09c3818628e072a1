#include "sonblok/sample_copy.h"

#include <algorithm>

#include "common/message_table.h"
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
        line_ = common::messageLine(messageTable(), Message::Progress, {source_, target_, percent});
        percent_ = percent;
        formatted_ = true;
    }
    platform.writeConsole(line_);
}

CopyResult copyPortionOrEnd(platform::Platform& platform, ConversionJob& job,
                            std::span<std::uint8_t> copyBuffer, std::uint32_t portionBytes,
                            bool finalPortion, std::uint8_t silence, ProgressLine& progress) {
    std::uint32_t remaining = portionBytes;
    while (remaining > kTransferSize) {
        const std::size_t got = readOrEnd(platform, job, copyBuffer.first(kTransferSize));
        if (got == 0) {
            return CopyResult::CutOff;
        }
        writeOrEnd(platform, job, copyBuffer.first(got));
        const int percent = copyPercent(job.kilobytesCopied, job.dataKib);
        ++job.kilobytesCopied;
        progress.show(platform, percent);
        // A transfer that met the end of the file counts in full: the next read then finds
        // nothing and reports the data cut off.
        remaining -= kTransferSize;
    }
    const std::span<std::uint8_t> last = copyBuffer.first(remaining);
    std::size_t got = remaining == 0 ? 0 : readOrEnd(platform, job, last);
    if (got == 0) {
        return CopyResult::CutOff;
    }
    if (finalPortion && got < last.size()) {
        // The data end inside the very last transfer: silence keeps the block as long as its
        // header says.
        std::fill(last.begin() + static_cast<std::ptrdiff_t>(got), last.end(), silence);
        got = last.size();
    }
    writeOrEnd(platform, job, last.first(got));
    if (finalPortion) {
        printMessage(platform, Message::Completion, {job.inFile, job.targetPath});
    }
    return CopyResult::Done;
}

}  // namespace sonblok
