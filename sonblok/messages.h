#pragma once
// The converter's messages: one table of every numbered and unnumbered line, printed by one
// function, plus the banner, usage and help texts.

#include <span>
#include <string_view>

#include "platform/platform.h"
#include "sonblok/conversion_job.h"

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
};

/// One line of the table. A numbered message is printed as its prefix ("\nSONBLOK: error N: "
/// or, for the warning, "\nSONBLOK: Warning : N: ") followed by its text; `number` 0 has no
/// prefix. The "%s" of the text is the name passed to `printMessage`, turned to upper case
/// when `upperCaseName` is set.
struct MessageEntry {
    Message id;
    int number;
    bool warning;
    bool upperCaseName;
    const char* text;
};

/// Every message, in number order, the unnumbered ones last.
std::span<const MessageEntry> messageTable();

/// Prints message `id` to standard output with `name` in place of its "%s".
void printMessage(platform::Platform& platform, Message id, std::string_view name = {});

/// Error 1003 for the source file (`inFile`).
void reportReadError(platform::Platform& platform, const ConversionJob& job);
/// "Error writing file %s." for the VOC file (`targetPath`).
void reportWriteError(platform::Platform& platform, const ConversionJob& job);

/// Ends the program with `status` from wherever it is called (through `exitProgram`, which
/// never returns; the compilers cannot see that through the virtual call).
[[noreturn]] inline void endProgram(platform::Platform& platform, int status) {
    platform.exitProgram(status);
    __builtin_unreachable();
}

/// The banner: the program line and two notice lines, the second followed by an empty line.
void printBanner(platform::Platform& platform);
/// The usage line.
void printUsageLine(platform::Platform& platform);
/// The five lines of help that follow the usage line.
void printHelpLines(platform::Platform& platform);

}  // namespace sonblok
