/*
 * Calls the converter's entry function inside the test process on a sandbox's drives and gives
 * tests the texts and bytes to compare with what it printed and wrote. A test puts a voice file
 * into the sandbox, calls runSonriff, reads the resulting file back and passes its bytes to
 * readWave. The helpers assert nothing themselves: a bad header shows only in a flag of the
 * returned structure.
 */
#pragma once
// Whole runs of the converter in-process through the harness, and the reading of the WAVE
// files they leave.

#include <cstdint>
#include <string>
#include <vector>

#include "formats/bytes.h"
#include "sonriff/sonriff.h"
#include "tests/support/harness.h"
#include "tools/fixtures.h"

namespace sonriff_test {

using harness::Bytes;

inline const std::string kBanner =
    "\nQuavrine VOC to WAVE file converter.   Version 2.02\n"
    "Copyright (c) Quavrine. All rights reserved.\n"
    "Converts Quavrine voice files into RIFF WAVE files.\n"
    "\n";
inline const std::string kWarning = "SONRIFF: Warning : Pack data, skip \n";
inline const std::string kDiskFull = "SONRIFF: error 1006 : Disk full.\n";
inline const std::string kTooLarge = "SONRIFF: error 1007 : WAVE file too large.\n";
inline const std::string kCorrupt =
    "\nSONRIFF: error 3002: Voice file corrupted, cannot proceed in conversion.\n";

// Each call gets a new platform, so only the files in the sandbox carry over when a test runs the
// converter twice.
inline harness::RunResult runSonriff(const harness::Sandbox& sandbox,
                                     const std::vector<std::string>& arguments,
                                     const harness::RunOptions& options = {}) {
    return harness::runInProcess(sonriff::sonriffMain, sandbox, arguments, options);
}

/// The progress lines of blocks `first` to `last`.
inline std::string progressLines(int first, int last) {
    std::string lines;
    for (int block = first; block <= last; ++block) {
        // The carriage return without a newline makes each line overwrite the one before on a
        // terminal. Both ends count: 1 to 3 gives three pieces, and `first` above `last` gives an
        // empty string.
        lines += "Processing voice data block " + std::to_string(block) + " \r";
    }
    return lines;
}

/// The fields of a 46-byte WAVE header and the bytes after it.
struct WaveFile {
    std::uint32_t riffSize = 0;
    std::uint16_t channels = 0;
    std::uint32_t rate = 0;
    std::uint32_t bytesPerSecond = 0;
    std::uint16_t blockAlign = 0;
    std::uint16_t bits = 0;
    std::uint32_t dataSize = 0;
    Bytes data;  // every byte after the header, the pad byte included
    bool valid = false;
};

inline WaveFile readWave(const Bytes& file) {
    WaveFile wave;
    // A shorter file comes back with zero fields and `valid` false; the fixed offsets below rely
    // on this length.
    if (file.size() < 46) {
        return wave;
    }
    const std::span<const std::uint8_t> bytes(file);
    const std::string tags(file.begin(), file.begin() + 16);
    // The format chunk's body starts at 20 and is 18 bytes long, so the data tag is at 38, its
    // size at 42 and the first sample at 46. The fields below are filled even when this is false,
    // and the two stated sizes are not compared with the file's length.
    wave.valid = tags.substr(0, 4) == "RIFF" && tags.substr(8, 8) == "WAVEfmt " &&
                 formats::loadLe32(bytes, 16) == 18 && formats::loadLe16(bytes, 20) == 1 &&
                 formats::loadLe16(bytes, 36) == 0 &&
                 std::string(file.begin() + 38, file.begin() + 42) == "data";
    wave.riffSize = formats::loadLe32(bytes, 4);
    wave.channels = formats::loadLe16(bytes, 22);
    wave.rate = formats::loadLe32(bytes, 24);
    wave.bytesPerSecond = formats::loadLe32(bytes, 28);
    wave.blockAlign = formats::loadLe16(bytes, 32);
    wave.bits = formats::loadLe16(bytes, 34);
    wave.dataSize = formats::loadLe32(bytes, 42);
    // Taken up to the end of the file and not by `dataSize`, so that a test can see a stated size
    // that differs from the bytes present.
    wave.data.assign(file.begin() + 46, file.end());
    return wave;
}

/// 16-bit samples as little-endian bytes.
inline Bytes le16(const std::vector<int>& samples) {
    Bytes bytes;
    for (const int sample : samples) {
        // The conversion wraps modulo 65,536: -2 becomes 0xFFFE and is stored as FE FF.
        const auto bits = static_cast<std::uint16_t>(sample);
        bytes.push_back(static_cast<std::uint8_t>(bits));
        bytes.push_back(static_cast<std::uint8_t>(bits >> 8));
    }
    return bytes;
}

inline Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

/// `count` bytes 1, 2, 3, ... (wrapping at 256).
inline Bytes ramp(std::size_t count, std::uint8_t first = 1) {
    Bytes bytes(count);
    for (std::size_t i = 0; i < count; ++i) {
        // Only the low byte of the sum is kept: from 1, index 254 gives 255, index 255 gives 0 and
        // index 256 gives 1 again.
        bytes[i] = static_cast<std::uint8_t>(first + i);
    }
    return bytes;
}

}  // namespace sonriff_test
