#pragma once
// What the parts of songen share: the reading of numbers and hex bytes from its arguments
// (a bad one ends the run with status 2), and its output file, written in pieces (a failed
// write ends the run with status 1).

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "tools/signals.h"

namespace songen {

using tools::Bytes;

/// Prints the message and the pointer to --help on standard error and ends with status 2.
[[noreturn]] void fail(const std::string& message);

/// A number of at most `max`, in decimal or in hex (0x...); `what` names it in the message.
std::uint64_t parseNumber(std::string_view text, std::uint64_t max, const char* what);
/// A finite real number of at least 0.
double parseReal(std::string_view text, const char* what);
/// The fields of a token, split at every ':'.
std::vector<std::string_view> splitFields(std::string_view token);
/// Bytes given as pairs of hex digits.
Bytes parseHex(std::string_view text);

/// The file being written ("-" is standard output).
struct Output {
    std::FILE* file = nullptr;
    std::string name;
};

Output openOutput(const std::string& name);
void writeBytes(Output& out, const std::uint8_t* data, std::size_t size);
void writeBytes(Output& out, const Bytes& bytes);
void closeOutput(Output& out);

/// Writes the next `count` bytes of `stream` in pieces of at most 1 MiB.
void streamSignal(Output& out, tools::SignalStream& stream, std::uint64_t count);

}  // namespace songen
