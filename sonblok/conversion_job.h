#pragma once
// The request of one run of the WAVE-to-VOC converter, made from its arguments, and the
// conversion of one file, made fresh for each file: its names, its open files (which close
// themselves), what its header holds and where its copy stands.

#include <cstdint>
#include <string>

#include "common/open_file.h"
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

/// What the command line asks for: made once from the arguments, never changed after.
struct Request {
    /// The first argument: the source WAVE file, or the pattern of a batch.
    std::string source;
    /// The target argument, when `targetGiven`.
    std::string target;
    bool targetGiven = false;
    bool eightBit = false;   // /8: reduce 16-bit PCM to 8-bit PCM
    bool oldFormat = false;  // /O: write the old VOC layout
};

/// What the header reader found in one WAVE file.
struct WaveFacts {
    formats::WaveFormat format;
    /// How an EXTENSIBLE format chunk was resolved to the tag now in `format`, or why not.
    ExtensibleResolution extensible;
    /// The sample bytes converted: the data chunk's size, or what the file holds of it (see
    /// `settleDataSize`).
    std::uint32_t dataSize = 0;
    /// The size the data chunk claims.
    std::uint32_t claimedDataSize = 0;
    /// The bytes the file holds from the first sample byte to its end; -1 when the size of the
    /// source cannot be told.
    std::int64_t dataBytesHeld = -1;
};

/// Where the copy of one file's samples stands.
struct CopyState {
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

/// The conversion of one file, made fresh for each file: the request it serves, the names and
/// the open files, and the state of the file's data.
struct ConversionJob {
    ConversionJob(platform::Platform& platform, const Request& fromArguments)
        : request(fromArguments), source(platform), target(platform) {}

    const Request& request;
    /// The source WAVE file: the first argument with ".WAV" completed; in a batch the bare
    /// name of the current match.
    std::string inFile;
    /// The name the VOC file is created under; every message about the VOC file shows it.
    std::string targetPath;
    /// In a batch, the directory that was searched: the matches are opened there, whatever
    /// current directories change meanwhile. Null in single-file mode.
    const platform::DirectoryPlace* sourceDirectory = nullptr;
    common::OpenFile source;
    common::OpenFile target;

    WaveFacts wave;
    CopyState copy;
};

}  // namespace sonblok
