#pragma once
// Copying sample data unchanged into the VOC file, 1024 bytes per transfer, with the progress
// line after every full transfer and the completion line at the end.

#include <cstdint>
#include <span>
#include <string>

#include "platform/platform.h"
#include "sonblok/conversion_job.h"

namespace sonblok {

/// The most that one read or one write of copied sample data moves; also the unit of progress.
inline constexpr std::uint32_t kTransferSize = 1024;

/// The copy's percentage: kilobytesCopied / dataKib * 100 in double precision, rounded once
/// to single precision, then truncated. 0 when `dataKib` is 0.
int copyPercent(std::uint32_t kilobytesCopied, std::uint32_t dataKib);

/// The reduction's percentage: k / q * 100 in double precision, rounded once to single
/// precision, limited to 100 and truncated; with q = 0 it is 0 for k = 0 and 100 after.
int reductionPercent(std::uint32_t k, std::uint32_t q);

/// The progress line of `Message::Progress` with `inFile` and `targetPath`, formed again only
/// when its number changes, so that each line costs only its write.
class ProgressLine {
  public:
    explicit ProgressLine(const ConversionJob& job);
    /// Writes the line with `percent` straight to the console.
    void show(platform::Platform& platform, int percent);

  private:
    std::string source_;
    std::string target_;
    std::string line_;
    bool formatted_ = false;  // whether line_ holds a number, percent_
    int percent_ = 0;
};

enum class CopyResult { Done, CutOff };

/// Copies `portionBytes` sample bytes from the WAVE file to the VOC file through `copyBuffer`
/// (1024 bytes), reading on until each transfer is whole (`readSamples`). Every full transfer
/// but the last of a portion shows a progress line, and the completion line follows the very
/// last portion of the file (`finalPortion`). Data that end before the portion does give
/// CutOff (the caller reports error 3002); a failed read or write ends the program.
CopyResult copyPortionOrEnd(platform::Platform& platform, ConversionJob& job,
                            std::span<std::uint8_t> copyBuffer, std::uint32_t portionBytes,
                            bool finalPortion, ProgressLine& progress);

}  // namespace sonblok
