/*
 * Turns command-line text into numbers, fields and bytes, and writes output files, for the songen
 * commands. Errors aren't handed back to the caller: bad text ends the process with status 2
 * through fail, a failed open or write with status 1. An Output goes through openOutput, then any
 * number of writeBytes or streamSignal calls, then closeOutput, where late write errors show.
 */
#include "tools/songen_io.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace songen {

namespace {

// Bytes generated and written at a time.
constexpr std::size_t kPieceSize = std::size_t{1} << 20;

}  // namespace

void fail(const std::string& message) {
    std::fprintf(stderr, "songen: %s\n", message.c_str());
    std::fprintf(stderr, "songen: see songen --help\n");
    std::exit(2);
}

// Base 0 lets strtoull read 0x as hex and a leading 0 as octal, so 010 is 8. A leading sign is
// refused because strtoull would wrap -1 to a huge value, and errno is cleared first because a
// success leaves it as it was.
std::uint64_t parseNumber(std::string_view text, std::uint64_t max, const char* what) {
    const std::string copy(text);
    if (copy.empty() || copy[0] == '-' || copy[0] == '+') {
        fail(std::string("bad ") + what + ": '" + copy + "'");
    }
    errno = 0;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(copy.c_str(), &end, 0);
    if (errno != 0 || *end != '\0' || value > max) {
        fail(std::string("bad ") + what + ": '" + copy + "'");
    }
    return value;
}

double parseReal(std::string_view text, const char* what) {
    const std::string copy(text);
    char* end = nullptr;
    const double value = std::strtod(copy.c_str(), &end);
    // The finite test also catches overflow, since strtod turns 1e999 into infinity.
    if (copy.empty() || *end != '\0' || !std::isfinite(value) || value < 0) {
        fail(std::string("bad ") + what + ": '" + copy + "'");
    }
    return value;
}

// Empty fields are kept, so a::b gives three. The views point into the token's text, which must
// outlive them.
std::vector<std::string_view> splitFields(std::string_view token) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    while (true) {
        const std::size_t colon = token.find(':', start);
        if (colon == std::string_view::npos) {
            fields.push_back(token.substr(start));
            return fields;
        }
        fields.push_back(token.substr(start, colon - start));
        start = colon + 1;
    }
}

Bytes parseHex(std::string_view text) {
    if (text.size() % 2 != 0) {
        fail("hex bytes need an even number of digits: '" + std::string(text) + "'");
    }
    Bytes bytes;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        // The 0x prefix makes parseNumber read the pair in base 16, so 10 is 16.
        bytes.push_back(static_cast<std::uint8_t>(
            parseNumber("0x" + std::string(text.substr(i, 2)), 255, "hex")));
    }
    return bytes;
}

Output openOutput(const std::string& name) {
    Output out;
    out.name = name;
    out.file = name == "-" ? stdout : std::fopen(name.c_str(), "wb");
    if (out.file == nullptr) {
        std::fprintf(stderr, "songen: cannot create %s: %s\n", name.c_str(), std::strerror(errno));
        std::exit(1);
    }
    return out;
}

void writeBytes(Output& out, const std::uint8_t* data, std::size_t size) {
    if (size > 0 && std::fwrite(data, 1, size, out.file) != size) {
        std::fprintf(stderr, "songen: error writing %s: %s\n", out.name.c_str(),
                     std::strerror(errno));
        std::exit(1);
    }
}

void writeBytes(Output& out, const Bytes& bytes) {
    writeBytes(out, bytes.data(), bytes.size());
}

void closeOutput(Output& out) {
    // Buffered bytes may be written out only here, so a full disk can first show at this point.
    // stdout is flushed but left open.
    const bool failed =
        out.file == stdout ? std::fflush(out.file) != 0 : std::fclose(out.file) != 0;
    if (failed) {
        std::fprintf(stderr, "songen: error writing %s: %s\n", out.name.c_str(),
                     std::strerror(errno));
        std::exit(1);
    }
}

void streamSignal(Output& out, tools::SignalStream& stream, std::uint64_t count) {
    Bytes piece;
    piece.reserve(kPieceSize + 4096);
    while (count > 0) {
        // Taking the minimum in 64 bits before narrowing keeps large counts right. Pieces of 1 MiB
        // bound the memory: 2.5 MiB go out as 1, 1 and 0.5.
        const auto size = static_cast<std::size_t>(std::min<std::uint64_t>(count, kPieceSize));
        piece.clear();
        tools::appendSignalBytes(stream, size, piece);
        writeBytes(out, piece);
        count -= size;
    }
}

}  // namespace songen
