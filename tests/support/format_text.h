#pragma once
// printf-style formatting into a string, for tests that build the lines they expect.

#include <string>

namespace harness {

/// printf-style formatting into a string (no length limit).
std::string formatText(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace harness
