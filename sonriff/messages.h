#pragma once
// The converter's numbered messages, in one table, and the lines it prints without a number.

#include <span>
#include <string_view>

#include "platform/platform.h"

namespace sonriff {

/// A numbered message: its prefix, then its text, which holds "%s" where a name goes.
struct NumberedMessage {
    int number = 0;
    std::string_view prefix;
    std::string_view text;
};

inline constexpr int kFailToOpen = 1000;
inline constexpr int kFileNotFound = 1002;
inline constexpr int kDiskFull = 1006;
inline constexpr int kFileTooLarge = 1007;
inline constexpr int kNotVocFile = 3000;
inline constexpr int kVoiceFileCorrupted = 3002;

/// Every numbered message, in ascending order of number.
std::span<const NumberedMessage> numberedMessages();

/// Prints the prefix and then the text of message `number`, `name` in place of its "%s".
void printMessage(platform::Platform& platform, int number, std::string_view name = {});

/// The warning for sample data that are passed over.
void printPassOverWarning(platform::Platform& platform);

}  // namespace sonriff
