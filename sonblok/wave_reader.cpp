#include "sonblok/wave_reader.h"

#include <algorithm>
#include <array>

#include "formats/wave.h"
#include "sonblok/messages.h"

namespace sonblok {

namespace {

// The format chunk's fields are 16 bytes, 18 with `extraSize`; whatever follows is skipped.
constexpr std::size_t kFormatBytesRead = formats::kWaveFormatWithExtraSize;

[[noreturn]] void failRead(platform::Platform& platform, ConversionJob& job) {
    reportReadError(platform, job);
    platform.close(job.sourceHandle);
    job.sourceHandle = platform::kNoHandle;
    endProgram(platform, 1);
}

std::span<std::uint8_t> readOrFail(platform::Platform& platform, ConversionJob& job,
                                   std::span<std::uint8_t> buffer) {
    const long got = readFully(platform, job.sourceHandle, buffer);
    if (got < 0) {
        failRead(platform, job);
    }
    return buffer.first(static_cast<std::size_t>(got));
}

// Moves forward over `distance` bytes; the platform's skip takes 32-bit counts, and a chunk
// of size 0xFFFFFFFF with its pad byte is one more than that.
void skipOrFail(platform::Platform& platform, ConversionJob& job, std::uint64_t distance) {
    while (distance > 0) {
        const std::uint32_t step =
            static_cast<std::uint32_t>(std::min<std::uint64_t>(distance, 0xFFFFFFFFu));
        if (platform.skip(job.sourceHandle, step) != 0) {
            failRead(platform, job);
        }
        distance -= step;
    }
}

}  // namespace

long readFully(platform::Platform& platform, platform::Handle handle,
               std::span<std::uint8_t> buffer) {
    std::size_t done = 0;
    while (done < buffer.size()) {
        const long got = platform.read(handle, buffer.subspan(done));
        if (got < 0) {
            return -1;
        }
        if (got == 0) {
            break;
        }
        done += static_cast<std::size_t>(got);
    }
    return static_cast<long>(done);
}

void readWaveHeader(platform::Platform& platform, ConversionJob& job) {
    job.format = {};
    job.dataSize = 0;

    // "RIFF", its size and the form type; bytes the file lacks stay 0.
    std::array<std::uint8_t, formats::kRiffPreambleSize> preamble{};
    readOrFail(platform, job, preamble);
    if (!formats::tagAt(preamble, 0, formats::kRiffTag)) {
        printMessage(platform, Message::NotRiff, job.inFile);
        endProgram(platform, 1);
    }
    if (!formats::tagAt(preamble, 8, formats::kWaveTag)) {
        printMessage(platform, Message::NotWave, job.inFile);
        endProgram(platform, 1);
    }

    bool formatSeen = false;
    for (;;) {
        std::array<std::uint8_t, formats::kChunkHeaderSize> headerBytes{};
        if (readOrFail(platform, job, headerBytes).size() < headerBytes.size()) {
            break;  // no whole chunk header left: the file has no data chunk
        }
        const formats::RiffChunkHeader header = formats::decodeChunkHeader(headerBytes);
        if (header.tag == formats::kDataTag) {
            job.dataSize = header.size;
            break;
        }
        std::uint64_t rest = header.distanceToNext();
        if (header.tag == formats::kFmtTag && !formatSeen) {
            formatSeen = true;
            std::array<std::uint8_t, kFormatBytesRead> contents{};
            const std::size_t wanted = std::min<std::size_t>(header.size, contents.size());
            const auto got = readOrFail(platform, job, std::span(contents).first(wanted));
            job.format = formats::decodeWaveFormat(got);
            rest -= wanted;
        }
        skipOrFail(platform, job, rest);
    }
    job.compressed = job.format.formatTag != formats::kWaveFormatPcm;
}

}  // namespace sonblok
