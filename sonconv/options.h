#pragma once
// The command line of sonconv, read with GNU conventions: short and long options in any
// order among the operands, "--" ends the options, "-" is an operand.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sonconv/convert/pipeline.h"

namespace sonconv {

struct Options {
    std::optional<FileKind> type;                       // -t, --type
    unsigned bits = 0;                                  // -b, --bits: 8, 16, 24 or 32
    unsigned channels = 0;                              // -c, --channels: 1 or 2
    OutputEncoding encoding = OutputEncoding::Default;  // -e, --encoding
    std::uint32_t rate = 0;                             // -r, --rate: 1000 to 1000000 Hz
    bool dither = false;                                // --dither
    std::uint64_t maxDuration = kDefaultMaxSeconds;     // --max-duration: seconds of output
    bool oldLayout = false;                             // --old
    bool playLoops = true;                              // --loops=play|once|keep
    bool keepLoops = false;                             // --loops=keep
    bool loopsGiven = false;                            // --loops given at all
    bool keepSilence = false;                           // --silence=keep
    bool silenceGiven = false;                          // --silence given at all
    bool playSilence = true;                            // --silence=play|skip
    bool metadata = true;                               // --no-metadata
    bool yes = false;                                   // -y, --yes
    bool noClobber = false;                             // -n, --no-clobber
    bool quiet = false;                                 // -q, --quiet
    bool strict = false;  // --strict: sound lost or changed is an error
    bool help = false;
    bool version = false;
    bool info = false;   // --info: list the FILEs, convert nothing
    bool json = false;   // --json: the listing as JSON
    bool brief = false;  // --short: with --info, one line per file
    /// --signature=TEXT: the signature text of a VOC output, checked by `isSignatureText`.
    std::optional<std::string> signature;
    /// --signature-from=FILE: a VOC file whose first 20 bytes a VOC output starts with.
    std::optional<std::string> signatureFrom;
    /// -d, --output-dir=DIR: every INPUT converted into DIR.
    std::string outputDir;
    bool recursive = false;  // -R, --recursive: directories among the INPUTs walked
    unsigned jobs = 0;       // -j, --jobs=N: conversions at a time; 0: one per processor
    /// Set for each file of a batch: the run is one of several (no progress bar).
    bool inBatch = false;
    /// INPUT and OUTPUT, or the FILEs of --info, in order.
    std::vector<std::string> operands;
};

struct ParsedOptions {
    Options options;
    /// Why the command line is not usable (status 2); empty when it is.
    std::string usageError;
};

/// Whether `text` can stand as the signature text of a VOC file: exactly 19 printable ASCII
/// characters (space to tilde), which the byte 0x1A follows in the file.
bool isSignatureText(std::string_view text);

/// Reads `args` (without the program name).
ParsedOptions parseOptions(std::span<const std::string> args);

/// The text of --help.
std::string helpText();

}  // namespace sonconv
