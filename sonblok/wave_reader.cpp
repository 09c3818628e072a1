#include "sonblok/wave_reader.h"

#include <algorithm>
#include <array>
#include <optional>
#include <span>

#include "common/transfers.h"
#include "formats/wave.h"

namespace sonblok {

namespace {

// The format chunk's fields are 16 bytes, 18 with `extraSize`; whatever follows is skipped.
constexpr std::size_t kFormatBytesRead = formats::kWaveFormatWithExtraSize;

// The bytes read into the front of `buffer`, or nothing when the read failed.
std::optional<std::span<std::uint8_t>> readInto(platform::Platform& platform, ConversionJob& job,
                                                std::span<std::uint8_t> buffer) {
    const long got = common::readAll(platform, job.sourceHandle, buffer);
    if (got < 0) {
        return std::nullopt;
    }
    return buffer.first(static_cast<std::size_t>(got));
}

// Moves forward over `distance` bytes: false when a skip failed. The platform's skip takes
// 32-bit counts, and a chunk of size 0xFFFFFFFF with its pad byte is one more than that.
bool skipForward(platform::Platform& platform, ConversionJob& job, std::uint64_t distance) {
    while (distance > 0) {
        const std::uint32_t step =
            static_cast<std::uint32_t>(std::min<std::uint64_t>(distance, 0xFFFFFFFFu));
        if (platform.skip(job.sourceHandle, step) != 0) {
            return false;
        }
        distance -= step;
    }
    return true;
}

// Walks the chunks after the RIFF preamble up to the first "data" chunk.
HeaderResult readChunks(platform::Platform& platform, ConversionJob& job) {
    bool formatSeen = false;
    for (;;) {
        std::array<std::uint8_t, formats::kChunkHeaderSize> headerBytes{};
        const auto got = readInto(platform, job, headerBytes);
        if (!got) {
            return HeaderResult::ReadFailed;
        }
        if (got->size() < headerBytes.size()) {
            return HeaderResult::Read;  // no whole chunk header left: the file has no data chunk
        }
        const formats::RiffChunkHeader header = formats::decodeChunkHeader(headerBytes);
        if (header.tag == formats::kDataTag) {
            job.dataSize = header.size;
            return HeaderResult::Read;
        }
        std::uint64_t rest = header.distanceToNext();
        if (header.tag == formats::kFmtTag && !formatSeen) {
            formatSeen = true;
            std::array<std::uint8_t, kFormatBytesRead> contents{};
            const std::size_t wanted = std::min<std::size_t>(header.size, contents.size());
            const auto fields = readInto(platform, job, std::span(contents).first(wanted));
            if (!fields) {
                return HeaderResult::ReadFailed;
            }
            job.format = formats::decodeWaveFormat(*fields);
            rest -= wanted;
        }
        if (!skipForward(platform, job, rest)) {
            return HeaderResult::ReadFailed;
        }
    }
}

}  // namespace

HeaderResult readWaveHeader(platform::Platform& platform, ConversionJob& job) {
    job.format = {};
    job.dataSize = 0;

    // "RIFF", its size and the form type; bytes the file lacks stay 0.
    std::array<std::uint8_t, formats::kRiffPreambleSize> preamble{};
    if (!readInto(platform, job, preamble)) {
        return HeaderResult::ReadFailed;
    }
    if (!formats::tagAt(preamble, 0, formats::kRiffTag)) {
        return HeaderResult::NotRiff;
    }
    if (!formats::tagAt(preamble, 8, formats::kWaveTag)) {
        return HeaderResult::NotWave;
    }
    const HeaderResult result = readChunks(platform, job);
    if (result == HeaderResult::Read) {
        job.compressed = job.format.formatTag != formats::kWaveFormatPcm;
    }
    return result;
}

}  // namespace sonblok
