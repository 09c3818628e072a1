#pragma once
// ASCII letters and drive letters as both programs and the platform read names: only a-z and
// A-Z have a case, every other byte stands for itself.

#include <string>
#include <string_view>

namespace base {

/// Whether `c` is one of A-Z and a-z.
constexpr bool isAsciiLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

/// `c` with a-z turned to A-Z; every other byte unchanged.
constexpr char upperAscii(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

/// `c` with A-Z turned to a-z; every other byte unchanged.
constexpr char lowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

/// `text` with a-z turned to A-Z; nothing else changes.
std::string toUpperAscii(std::string text);

/// A-Z to a-z and a-z to A-Z compared as equal; nothing else is folded.
bool equalsIgnoringCase(std::string_view a, std::string_view b);

/// Whether `name` begins with a letter (A-Z, a-z) and a colon.
constexpr bool hasDrivePrefix(std::string_view name) {
    return name.size() >= 2 && isAsciiLetter(name[0]) && name[1] == ':';
}

/// The drive number of a drive letter: 1 for A or a, 2 for B or b, and so on.
constexpr int driveNumber(char letter) {
    return upperAscii(letter) - 'A' + 1;
}

}  // namespace base
