#pragma once
// The converter's lines: one table of the numbered messages, the warning, the unnumbered
// lines, the banner and usage texts and the progress line, printed through one printer.

#include <initializer_list>
#include <span>

#include "base/message_table.h"
#include "platform/platform.h"

namespace sonriff {

enum class Message {
    FailToOpen,          // 1000
    FileNotFound,        // 1002
    DiskFull,            // 1006
    FileTooLarge,        // 1007
    NotVocFile,          // 3000
    VoiceFileCorrupted,  // 3002
    PassOverWarning,     // sample data that are passed over
    InvalidSwitch,
    ExtraParameter,
    OverwriteQuestion,
    Converting,
    Completion,  // a search's match: source, target
    LineEnd,     // ends the last progress line
    Progress,    // straight to the console: the number of the sound block
    Banner,
    Version,  // the program line of the banner alone (--version)
    UsageLine,
    UsageRest,  // the four lines after the usage line
    // The working directory was removed before the program started.
    DirectoryGone,
    // After "invalid switch": the switch holds another "/", so it was meant as a path.
    SwitchLooksLikePath,
    Count,  // not a message: the number of the identifiers above
};

/// A numbered message is printed as its prefix ("SONRIFF: error N : ", for 3002
/// "\nSONRIFF: error 3002: ") followed by its text; names are printed as they are given.
using MessageEntry = base::MessageEntry<Message>;

/// Every line, the numbered messages first in ascending order of number.
std::span<const MessageEntry> messageTable();

/// Prints message `id` to standard output with `arguments` in its slots.
void printMessage(platform::Platform& platform, Message id,
                  std::initializer_list<base::MessageArgument> arguments = {});

}  // namespace sonriff
