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

/// What became of a format chunk with the EXTENSIBLE tag.
enum class ExtensibleOutcome {
    NotExtensible,
    Resolved,           // taken as a chunk of its sub-format's tag
    NotStandard,        // too short, or a sub-format GUID not built on the base GUID
    UnlistedSubFormat,  // a sub-format tag no row of the decision table takes
    ValidBitsDiffer,    // valid bits other than 0 and `bitsPerSample`
};

struct ExtensibleResolution {
    ExtensibleOutcome outcome = ExtensibleOutcome::NotExtensible;
    std::uint16_t subFormat = 0;
    std::uint16_t validBits = 0;
};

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
    storage::Handle sourceHandle = storage::kNoHandle;
    storage::Handle targetHandle = storage::kNoHandle;
    /// In a batch, the directory that was searched: the matches are opened there, whatever
    /// current directories change meanwhile. Null in single-file mode.
    const platform::DirectoryPlace* sourceDirectory = nullptr;

    // Set by the header reader.
    formats::WaveFormat format;
    /// How an EXTENSIBLE format chunk was resolved to the tag now in `format`, or why not.
    ExtensibleResolution extensible;
    /// The sample bytes converted: the data chunk's size, or what the file holds of it (see
    /// `settleDataSize`).
    std::uint32_t dataSize = 0;
    bool compressed = false;
    /// The size the data chunk claims.
    std::uint32_t claimedDataSize = 0;
    /// The bytes the file holds from the first sample byte to its end; -1 when the size of the
    /// source cannot be told.
    std::int64_t dataBytesHeld = -1;

    // The sample bytes still to come: from the file, then silence that completes the last
    // sample frame of a file that ends early.
    std::uint32_t sourceBytesLeft = 0;
    std::uint32_t paddingLeft = 0;
    std::uint8_t paddingByte = 0;

    // The copy's progress: full 1024-byte transfers so far, and dataSize / 1024.
    std::uint32_t kilobytesCopied = 0;
    std::uint32_t dataKib = 0;

    /// The reduction's filter history, carried from portion to portion within one file.
    FilterRings rings;
};

}  // namespace sonblok
