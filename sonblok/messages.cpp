/*
 * Keeps the converter's texts in one constant table and turns a message id with its arguments into
 * output. printMessage hands the table to the common printer, while code that needs a line as a
 * string, such as ProgressLine, reads it through messageTable. The report functions pick the
 * argument or wording for one kind of failure. Error 4013 takes two passes: formatReason forms the
 * reason as a string, and reportUnconvertibleFormat places it in the outer line.
 */
#include "sonblok/messages.h"

#include <array>

#include "base/ascii.h"
#include "common/message_printer.h"

namespace sonblok {

namespace {

// The leading newline moves off a progress line, which ends in \r and so leaves the cursor on its
// own line. %u takes the number of the entry.
constexpr std::string_view kError = "\nSONBLOK: error %u: ";
constexpr std::string_view kWarning = "\nSONBLOK: Warning : %u: ";

// Rows numbered 0 have an empty prefix and print as their text alone. The last field, when true,
// turns the names in the slots to upper case. NotFound with the name a.wav therefore gives
// "SONBLOK: error 1002: File  A.WAV not found." The slots fix the order and kind of the arguments,
// so a changed text needs its calls changed as well.
constexpr auto kMessages = std::to_array<MessageEntry>({
    {Message::OpenFailed, 1000, kError, "Error opening file %s.\n", true},
    {Message::NotFound, 1002, kError, "File  %s not found.\n", true},
    {Message::ReadFailed, 1003, kError, "Error reading file %s.\n", true},
    {Message::DiskFull, 1010, kError, "No space left on device.\n"},
    {Message::OverwriteQuestion, 1011, kWarning, base::kOverwriteQuestionText},
    {Message::NoMemory, 2000, kError, "Error allocating memory.\n"},
    {Message::WaveCorrupted, 3002, kError, "Wave file corrupted, cannot proceed in conversion.\n"},
    {Message::NotRiff, 4010, kError, "%s is not a RIFF file.\n", true},
    {Message::NotWave, 4011, kError, "%s is not a WAVE file.\n", true},
    {Message::CompressedTo8Bit, 4012, kError,
     "Cannot convert compressed 16 bit data to 8 bit data.\n"},
    // The name comes upper-cased; the reason is shown as it is formed.
    {Message::CannotConvert, 4013, kError, "%s has a WAVE format that cannot be converted: %s.\n"},
    {Message::WriteFailed, 0, {}, "Error writing file %s.\n", true},
    {Message::MemoryNotEnough, 0, {}, "memory not enough\n"},
    {Message::ConversionFailed, 0, {}, "Error occurred in conversion.\n"},
    {Message::WriteFileError, 0, {}, "write file error\n"},
    {Message::InsufficientDiskSpace, 0, {}, "insufficient disk space\n"},
    {Message::Banner,
     0,
     {},
     "Quavrine WAVE to VOC Conversion Utility Version 2.12\n"
     "Copyright (c) Quavrine. All rights reserved.\n"
     "Converts RIFF WAVE files into Quavrine voice files.\n\n"},
    {Message::Version, 0, {}, "Quavrine WAVE to VOC Conversion Utility Version 2.12\n"},
    {Message::UsageLine, 0, {}, "Usage : SONBLOK <inFile.WAV> [outFile.VOC] [/8 ] [/O] [/?]\n\n"},
    {Message::HelpLines,
     0,
     {},
     "        <inFile> is a WAVE file. Converted file will be named inFile.VOC.\n"
     "        [outFile] name of the VOC file. Default to inFile.VOC\n"
     "        /O to generate old VOC file format. Default is new file format.\n"
     "        /8 to convert 16 bits WAVE to 8 bits VOC.\n"
     "        Default is original number of bits used in WAVE.\n"},
    {Message::Progress, 0, {}, "%s -> %s %d %% \r", true},
    {Message::Completion, 0, {}, base::kCompletionText, true},
    {Message::LineEnd, 0, {}, "\n"},
    {Message::DirectoryGone, 0, {}, "SONBLOK: the current directory no longer exists.\n"},
    {Message::DataCutShort, 1012, kWarning,
     "%s holds %lu bytes of data, not %lu; those are converted.\n", true},
    {Message::ReasonFormatTag, 0, {}, "format tag %u"},
    {Message::ReasonExtensibleNotStandard, 0, {}, "format tag 65534"},
    {Message::ReasonExtensibleSubFormat, 0, {}, "format tag 65534, sub-format %u"},
    {Message::ReasonValidBits, 0, {}, "%u valid bits in %u-bit samples"},
    {Message::ReasonPcmBits, 0, {}, "%u-bit PCM"},
    {Message::ReasonCompressedBits, 0, {}, "%u-bit compressed data"},
    {Message::ReasonCompressedNotReducible, 0, {}, "%u-bit compressed data cannot be reduced"},
    {Message::ReasonChannels, 0, {}, "%u channels"},
    {Message::ReasonRateZero, 0, {}, "a rate of 0 Hz"},
    {Message::ReasonOldLayoutRate,
     0,
     {},
     "a rate of %lu Hz; the old layout holds 3892 to 1000000 Hz"},
});
// An enumerator added without a row, or a second row for the same id, stops the build here.
static_assert(base::hasOneEntryPerId(kMessages, Message::Count));

}  // namespace

// The span views a static array, so it stays valid until the program ends and copies nothing.
std::span<const MessageEntry> messageTable() {
    return kMessages;
}

void printMessage(platform::Platform& platform, Message id,
                  std::initializer_list<base::MessageArgument> arguments) {
    common::printMessage(platform, messageTable(), id, arguments);
}

// Only prints; closing the files and ending the program stay with the caller, as in transferOrEnd.
void reportReadError(platform::Platform& platform, const ConversionJob& job) {
    printMessage(platform, Message::ReadFailed, {job.inFile});
}

void reportWriteError(platform::Platform& platform, const ConversionJob& job) {
    printMessage(platform, Message::WriteFailed, {job.targetPath});
}

namespace {

std::string formatReason(const ConversionJob& job, FormatProblem problem, std::uint32_t value) {
    // Gives back a string instead of printing, because the reason becomes an argument of another
    // message. The list type is spelled out since a generic lambda cannot deduce it from braces.
    const auto line = [](Message id, std::initializer_list<base::MessageArgument> arguments) {
        return base::messageLine(messageTable(), id, arguments);
    };
    switch (problem) {
        case FormatProblem::FormatTag:
            // A refused tag alone does not tell why an EXTENSIBLE header kept it, so the outcome
            // of resolving that header picks the wording. These reasons take their numbers from
            // job.wave and leave `value` aside.
            switch (job.wave.extensible.outcome) {
                case ExtensibleOutcome::NotStandard:
                    return line(Message::ReasonExtensibleNotStandard, {});
                case ExtensibleOutcome::UnlistedSubFormat:
                    return line(Message::ReasonExtensibleSubFormat,
                                {job.wave.extensible.subFormat});
                // For 20 valid bits stored in 24-bit samples this reads "20 valid bits in 24-bit
                // samples".
                case ExtensibleOutcome::ValidBitsDiffer:
                    return line(Message::ReasonValidBits,
                                {job.wave.extensible.validBits, job.wave.format.bitsPerSample});
                case ExtensibleOutcome::NotExtensible:
                case ExtensibleOutcome::Resolved:
                    break;
            }
            // Reached for a plain header and for a resolved one; here `value` is the tag, so 85
            // gives "format tag 85".
            return line(Message::ReasonFormatTag, {value});
        case FormatProblem::PcmBits:
            return line(Message::ReasonPcmBits, {value});
        case FormatProblem::CompressedBits:
            return line(Message::ReasonCompressedBits, {value});
        case FormatProblem::CompressedNotReducible:
            return line(Message::ReasonCompressedNotReducible, {value});
        case FormatProblem::Channels:
            return line(Message::ReasonChannels, {value});
        case FormatProblem::RateZero:
            return line(Message::ReasonRateZero, {});
        // `value` is the rate planned for the VOC file, which is half the source's when the data
        // are reduced.
        case FormatProblem::OldLayoutRate:
            return line(Message::ReasonOldLayoutRate, {value});
        case FormatProblem::None:
            break;
    }
    return {};
}

}  // namespace

// Upper-cases the name itself because the table's flag is off for this entry: both arguments are
// strings, and the flag would change the reason too.
void reportUnconvertibleFormat(platform::Platform& platform, const ConversionJob& job,
                               FormatProblem problem, std::uint32_t value) {
    printMessage(platform, Message::CannotConvert,
                 {base::toUpperAscii(job.inFile), formatReason(job, problem, value)});
}

}  // namespace sonblok
