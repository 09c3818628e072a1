#include "sonblok/sample_copy.h"

#include <algorithm>
#include <cstdio>

#include "platform/text.h"
#include "sonblok/messages.h"
#include "sonblok/wave_reader.h"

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
    : line_(platform::toUpperAscii(job.inFile) + " -> " + platform::toUpperAscii(job.targetPath) +
            " "),
      prefixLength_(line_.size()) {}

void ProgressLine::show(platform::Platform& platform, int percent) {
    // A file of a gigabyte shows a million lines and a hundred numbers: the line is formatted
    // again only when its number changes.
    if (!formatted_ || percent != percent_) {
        char number[16];
        const int length = std::snprintf(number, sizeof number, "%d", percent);
        line_.resize(prefixLength_);
        line_.append(number, static_cast<std::size_t>(length));
        line_ += " % \r";
        percent_ = percent;
        formatted_ = true;
    }
    platform.writeConsole(line_);
}

void closeBothAndFail(platform::Platform& platform, ConversionJob& job) {
    platform.close(job.targetHandle);
    job.targetHandle = platform::kNoHandle;
    platform.close(job.sourceHandle);
    job.sourceHandle = platform::kNoHandle;
    endProgram(platform, 1);
}

void writeChecked(platform::Platform& platform, ConversionJob& job,
                  std::span<const std::uint8_t> bytes) {
    const long written = platform.write(job.targetHandle, bytes);
    if (written < 0) {
        reportWriteError(platform, job);
        closeBothAndFail(platform, job);
    }
    if (static_cast<std::size_t>(written) < bytes.size()) {
        printMessage(platform, Message::DiskFull);
        endProgram(platform, 1);
    }
}

namespace {

// One transfer's read: the bytes read, 0 at the end of the data. A failed read ends the run.
std::size_t readTransfer(platform::Platform& platform, ConversionJob& job,
                         std::span<std::uint8_t> buffer) {
    const long got = readFully(platform, job.sourceHandle, buffer);
    if (got < 0) {
        reportReadError(platform, job);
        closeBothAndFail(platform, job);
    }
    return static_cast<std::size_t>(got);
}

void printCompletion(platform::Platform& platform, const ConversionJob& job) {
    printOut(platform, "%s -> %s done.\n", platform::toUpperAscii(job.inFile).c_str(),
             platform::toUpperAscii(job.targetPath).c_str());
}

}  // namespace

CopyResult copyPortion(platform::Platform& platform, ConversionJob& job,
                       std::span<std::uint8_t> copyBuffer, std::uint32_t portionBytes,
                       bool finalPortion, std::uint8_t silence, ProgressLine& progress) {
    std::uint32_t remaining = portionBytes;
    while (remaining > kTransferSize) {
        const std::size_t got = readTransfer(platform, job, copyBuffer.first(kTransferSize));
        if (got == 0) {
            return CopyResult::CutOff;
        }
        writeChecked(platform, job, copyBuffer.first(got));
        const int percent = copyPercent(job.kilobytesCopied, job.dataKib);
        ++job.kilobytesCopied;
        progress.show(platform, percent);
        // A transfer that met the end of the file counts in full: the next read then finds
        // nothing and reports the data cut off.
        remaining -= kTransferSize;
    }
    const std::span<std::uint8_t> last = copyBuffer.first(remaining);
    std::size_t got = remaining == 0 ? 0 : readTransfer(platform, job, last);
    if (got == 0) {
        return CopyResult::CutOff;
    }
    if (finalPortion && got < last.size()) {
        // The data end inside the very last transfer: silence keeps the block as long as its
        // header says.
        std::fill(last.begin() + static_cast<std::ptrdiff_t>(got), last.end(), silence);
        got = last.size();
    }
    writeChecked(platform, job, last.first(got));
    if (finalPortion) {
        printCompletion(platform, job);
    }
    return CopyResult::Done;
}

}  // namespace sonblok
