#pragma once
// The converter's lines: one table of every numbered and unnumbered message, the banner, the
// usage and help texts, the progress and completion lines, printed through one printer.

#include <initializer_list>
#include <span>

#include "base/message_table.h"
#include "platform/platform.h"
#include "sonblok/conversion_job.h"
#include "sonblok/voc_writer.h"

namespace sonblok {

enum class Message {
    OpenFailed,         // 1000
    NotFound,           // 1002
    ReadFailed,         // 1003
    DiskFull,           // 1010
    OverwriteQuestion,  // warning 1011
    NoMemory,           // 2000
    WaveCorrupted,      // 3002
    NotRiff,            // 4010
    NotWave,            // 4011
    CompressedTo8Bit,   // 4012
    CannotConvert,      // 4013
    WriteFailed,        // unnumbered
    MemoryNotEnough,    // the reduction's own lines
    ConversionFailed,
    WriteFileError,
    InsufficientDiskSpace,
    Banner,   // the program line and two notice lines, the second followed by an empty line
    Version,  // the program line of the banner alone (--version)
    UsageLine,
    HelpLines,   // the five lines of help that follow the usage line
    Progress,    // straight to the console: source, target, percentage
    Completion,  // source, target
    LineEnd,     // ends the last progress line
    // The working directory was removed before the program started.
    DirectoryGone,
    DataCutShort,  // warning 1012: the file holds fewer data bytes than its data chunk claims
    // What error 4013 names as the check that failed.
    ReasonFormatTag,
    ReasonExtensibleNotStandard,
    ReasonExtensibleSubFormat,
    ReasonValidBits,
    ReasonPcmBits,
    ReasonCompressedBits,
    ReasonCompressedNotReducible,
    ReasonChannels,
    ReasonRateZero,
    ReasonOldLayoutRate,
    Count,  // not a message: the number of the identifiers above
};

/// A numbered message is printed as its prefix ("\nSONBLOK: error N: " or, for the warning,
/// "\nSONBLOK: Warning : N: ") followed by its text; the names in most texts are turned to
/// upper case.
using MessageEntry = base::MessageEntry<Message>;

/// Every line, the numbered messages first in number order.
std::span<const MessageEntry> messageTable();

/// Prints message `id` to standard output with `arguments` in its slots.
void printMessage(platform::Platform& platform, Message id,
                  std::initializer_list<base::MessageArgument> arguments = {});

/// Error 1003 for the source file (`inFile`).
void reportReadError(platform::Platform& platform, const ConversionJob& job);
/// "Error writing file %s." for the VOC file (`targetPath`).
void reportWriteError(platform::Platform& platform, const ConversionJob& job);
/// Error 4013 for the source file, naming the first check of the decision table it failed
/// (`problem`, with its `value`); an EXTENSIBLE chunk that kept its tag is told as such.
void reportUnconvertibleFormat(platform::Platform& platform, const ConversionJob& job,
                               FormatProblem problem, std::uint32_t value);

}  // namespace sonblok
