#pragma once
// The state of one run of the WAVE-to-VOC converter. One record is made fresh by each call of
// the entry function; the driver fills it, the header reader and the VOC writer read it and
// set the fields marked so.

#include <cstdint>
#include <string>

#include "formats/wave.h"
#include "platform/platform.h"
#include "sonblok/half_band_filter.h"

namespace sonblok {

struct ConversionJob {
    /// The source WAVE file: the first argument with ".WAV" completed; in a batch the bare
    /// name of the current match.
    std::string inFile;
    /// The target argument; in single-file mode the name of the VOC file once formed.
    std::string outFile;
    bool outFileGiven = false;
    /// The name the VOC file is created under; every message about the VOC file shows it.
    std::string targetPath;
    bool eightBit = false;   // /8: reduce 16-bit PCM to 8-bit PCM
    bool oldFormat = false;  // /O: write the old VOC layout
    platform::Handle sourceHandle = platform::kNoHandle;
    platform::Handle targetHandle = platform::kNoHandle;
    /// In a batch, the directory that was searched: the matches are opened there, whatever
    /// current directories change meanwhile. Null in single-file mode.
    const platform::DirectoryPlace* sourceDirectory = nullptr;

    // Set by the header reader.
    formats::WaveFormat format;
    std::uint32_t dataSize = 0;
    bool compressed = false;

    // The copy's progress: full 1024-byte transfers so far, and dataSize / 1024.
    std::uint32_t kilobytesCopied = 0;
    std::uint32_t dataKib = 0;

    /// The reduction's filter history, carried from portion to portion within one file.
    FilterRings rings;
};

}  // namespace sonblok
