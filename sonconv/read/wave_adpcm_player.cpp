/*
 * Decodes the ADPCM data of a WAVE file into 16-bit PCM and passes it to a WaveFeed. Block codings
 * go through a loop that reads a block, decodes it and hands on its frames, while the 0x0200
 * coding is decoded in pieces with state kept between them. Both loops count what they read in a
 * shared DataRead, from which the entry point draws its warnings once the loop has ended. The
 * source must already stand at the first data byte, and the feed must have been started.
 */
#include "sonconv/read/wave_adpcm_player.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "codecs/adpcm4.h"
#include "codecs/ima_adpcm.h"
#include "codecs/ms_adpcm.h"
#include "formats/bytes.h"
#include "formats/wave.h"
#include "sonconv/read/wave_player.h"

namespace sonconv {

namespace {

// Bytes of the 0x0200 stream read at a time.
constexpr std::size_t kStreamPiece = 64 * 1024;

// Hands 16-bit samples to the feed as little-endian frames.
bool feedSamples(WaveFeed& feed, std::span<const std::int16_t> samples,
                 std::vector<std::uint8_t>& bytes) {
    // The buffer belongs to the caller and is resized per call, so its capacity is reused from
    // block to block.
    bytes.resize(2 * samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i) {
        formats::storeLe16(bytes, 2 * i, static_cast<std::uint16_t>(samples[i]));
    }
    return feed.sound(bytes);
}

struct DataRead {
    std::uint64_t bytes = 0;
    std::uint64_t damagedBlocks = 0;
    std::uint64_t firstDamaged = 0;
};

// Reads and decodes whole blocks of IMA or Microsoft ADPCM, the last one as far as it goes.
bool playBlocks(ByteSource& source, const WaveLayout& layout, WaveFeed& feed, Progress& progress,
                DataRead& read) {
    const WaveFormatInfo& format = layout.format;
    const unsigned channels = format.fields.channels;
    std::vector<std::uint8_t> block(format.fields.blockAlign);
    std::vector<std::int16_t> samples;
    std::vector<std::uint8_t> frames;
    // Without a usable data size the count starts at the largest value, so in practice the loop
    // ends on an empty read.
    std::uint64_t remaining = layout.dataToEnd ? UINT64_MAX : layout.dataBytes;
    while (remaining > 0) {
        const std::uint64_t offset = source.position();
        const std::size_t wanted =
            static_cast<std::size_t>(std::min<std::uint64_t>(remaining, block.size()));
        const std::size_t got = source.read(std::span(block).first(wanted));
        if (got == 0) {
            break;
        }
        remaining -= got;
        read.bytes += got;
        progress.update(source.position());
        const auto bytes = std::span<const std::uint8_t>(block).first(got);
        samples.clear();
        // Anything that is not IMA is decoded as Microsoft ADPCM here, so the caller must have
        // sorted out the other kinds.
        const bool decoded =
            format.adpcm.kind == WaveAdpcm::Ima
                ? codecs::decodeImaBlock(bytes, channels, format.adpcm.framesPerBlock, samples)
                : codecs::decodeMsBlock(bytes, channels, format.adpcm.coefficients,
                                        format.adpcm.framesPerBlock, samples);
        if (!decoded) {
            // A last block too short to hold its headers holds no sound; another is damaged.
            if (got == block.size() && read.damagedBlocks++ == 0) {
                // The count is raised after the comparison, so the offset kept is that of the
                // first damaged block. A short block fails the size test first and leaves the
                // count alone.
                read.firstDamaged = offset;
            }
            continue;
        }
        if (!feedSamples(feed, samples, frames)) {
            return false;
        }
    }
    return true;
}

// Reads and decodes the 0x0200 stream, whose decoder runs on from byte to byte.
bool playStream(ByteSource& source, const WaveLayout& layout, WaveFeed& feed, Progress& progress,
                DataRead& read) {
    codecs::Adpcm4State state;
    // Sized once: decoded straight into the 16-bit little-endian bytes the feed takes.
    std::vector<std::uint8_t> frames(codecs::kAdpcm4BytesOut * kStreamPiece);
    std::uint64_t remaining = layout.dataToEnd ? UINT64_MAX : layout.dataBytes;
    while (remaining > 0) {
        const auto piece = source.readView(
            static_cast<std::size_t>(std::min<std::uint64_t>(remaining, kStreamPiece)));
        if (piece.empty()) {
            break;
        }
        remaining -= piece.size();
        read.bytes += piece.size();
        progress.update(source.position());
        // The output span shrinks with the piece, so a short last read does not send stale bytes
        // from the end of the buffer.
        const auto out = std::span(frames).first(codecs::kAdpcm4BytesOut * piece.size());
        codecs::decodeAdpcm4Le(piece, layout.format.fields.channels, state, out);
        if (!feed.sound(out)) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool playAdpcmWave(ByteSource& source, const WaveLayout& layout, WaveFeed& feed,
                   RunContext& context) {
    DataRead read;
    const bool played = layout.format.adpcm.kind == WaveAdpcm::Adpcm4
                            ? playStream(source, layout, feed, context.progress, read)
                            : playBlocks(source, layout, feed, context.progress, read);
    if (!played) {
        return false;
    }
    // A failed read ends the loops just as the end of the data does. Asking for the error first
    // keeps it from being reported as a mere cut in the data.
    if (source.error() != 0) {
        return context.error.fail(Message::CannotRead, Subject::Input,
                                  {std::strerror(source.error())});
    }
    if (read.damagedBlocks > 0) {
        context.warnings.warn(
            {read.damagedBlocks == 1 ? Message::WaveDamagedBlock : Message::WaveDamagedBlocks,
             read.firstDamaged,
             {std::to_string(read.damagedBlocks), std::to_string(read.firstDamaged)}});
    }
    // Applies only where a size was stated: with 1000 bytes announced and 600 read, the warning
    // carries both numbers and the run still succeeds.
    if (!layout.dataToEnd && read.bytes < layout.dataBytes) {
        context.warnings.warn({Message::WaveDataCut,
                               layout.dataOffset,
                               {std::to_string(layout.dataBytes), std::to_string(read.bytes)}});
    }
    return true;
}

}  // namespace sonconv
