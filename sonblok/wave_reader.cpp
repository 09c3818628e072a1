#include "sonblok/wave_reader.h"

#include <algorithm>
#include <array>
#include <optional>
#include <span>

#include "common/transfers.h"
#include "formats/bytes.h"
#include "formats/wave.h"
#include "formats/wave_extensible.h"

namespace sonblok {

namespace {

// The format chunk's fields are 16 bytes, 18 with `extraSize`, and 40 with the EXTENSIBLE
// extension; whatever follows is skipped.
constexpr std::size_t kFormatBytesRead = formats::kExtensibleFormatSize;

// The tags whose data a VOC file can carry, as the sub-format of an EXTENSIBLE chunk.
bool isListedTag(std::uint16_t tag) {
    return tag == formats::kWaveFormatPcm || tag == formats::kWaveFormatAlaw ||
           tag == formats::kWaveFormatMulaw || tag == formats::kWaveFormatAdpcm;
}

// Takes an EXTENSIBLE chunk as a chunk of its sub-format's tag when its extension is whole,
// its GUID is built on the base GUID, the tag is listed and the valid bits are those of every
// sample (or 0, unstated). Tools write EXTENSIBLE for plain PCM above 48 kHz and for
// everything, so refusing it would refuse files the converter reads perfectly well.
ExtensibleResolution resolveExtensible(std::span<const std::uint8_t> contents,
                                       formats::WaveFormat& format) {
    ExtensibleResolution resolution;
    if (format.formatTag != formats::kWaveFormatExtensible) {
        return resolution;
    }
    resolution.outcome = ExtensibleOutcome::NotStandard;
    if (contents.size() < formats::kExtensibleFormatSize ||
        format.extraSize < formats::kExtensibleExtraSize) {
        return resolution;
    }
    const std::optional<std::uint16_t> tag =
        formats::subFormatTag(contents.subspan<formats::kExtensibleSubFormatOffset, 16>());
    if (!tag) {
        return resolution;
    }
    resolution.subFormat = *tag;
    resolution.validBits = formats::loadLe16(contents, formats::kExtensibleValidBitsOffset);
    if (!isListedTag(*tag)) {
        resolution.outcome = ExtensibleOutcome::UnlistedSubFormat;
        return resolution;
    }
    if (resolution.validBits != 0 && resolution.validBits != format.bitsPerSample) {
        resolution.outcome = ExtensibleOutcome::ValidBitsDiffer;
        return resolution;
    }
    resolution.outcome = ExtensibleOutcome::Resolved;
    format.formatTag = *tag;
    return resolution;
}

// The bytes read into the front of `buffer`, or nothing when the read failed.
std::optional<std::span<std::uint8_t>> readInto(platform::Platform& platform, ConversionJob& job,
                                                std::span<std::uint8_t> buffer) {
    const long got = common::readAll(platform, job.source.handle(), buffer);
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
        if (platform.skip(job.source.handle(), step) != 0) {
            return false;
        }
        distance -= step;
    }
    return true;
}

// The bytes from the position to the end of the file, or -1 when they cannot be told.
std::int64_t bytesLeftInFile(platform::Platform& platform, const ConversionJob& job) {
    const std::int64_t size = platform.openFileSize(job.source.handle());
    const std::int64_t position = platform.tell(job.source.handle());
    if (size < 0 || position < 0) {
        return -1;
    }
    return std::max<std::int64_t>(size - position, 0);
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
            job.wave.claimedDataSize = header.size;
            job.wave.dataSize = header.size;
            job.wave.dataBytesHeld = bytesLeftInFile(platform, job);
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
            job.wave.format = formats::decodeWaveFormat(*fields);
            job.wave.extensible = resolveExtensible(*fields, job.wave.format);
            rest -= wanted;
        }
        if (!skipForward(platform, job, rest)) {
            return HeaderResult::ReadFailed;
        }
    }
}

}  // namespace

HeaderResult readWaveHeader(platform::Platform& platform, ConversionJob& job) {
    job.wave = {};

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
    return readChunks(platform, job);
}

}  // namespace sonblok
