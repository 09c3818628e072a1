#pragma once
// Formatted console text and the name helpers both programs share.

#include <string>

#include "platform/platform.h"

namespace platform {

/// printf-style formatting into a string (no length limit).
std::string formatText(const char* format, ...) __attribute__((format(printf, 1, 2)));

/// Formatted output to standard output.
void printOut(Platform& platform, const char* format, ...) __attribute__((format(printf, 2, 3)));

/// Formatted output straight to the console.
void printConsole(Platform& platform, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

/// `text` with a-z turned to A-Z; nothing else changes.
std::string toUpperAscii(std::string text);

/// A-Z to a-z and a-z to A-Z compared as equal; nothing else is folded.
bool equalsIgnoringCase(std::string_view a, std::string_view b);

/// The answer to a yes-or-no question on the console: reads single keys without echo,
/// ignoring every key but y, Y, n and N (the end of input counts as N), then ends the
/// question's line with "\n" on standard output. True for Y.
bool answerYesOrNo(Platform& platform);

}  // namespace platform
