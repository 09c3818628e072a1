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

}  // namespace platform
