/*
 * Feeds the samples of a WAVE data chunk to the conversion pipeline. playWave starts the pipeline
 * with the format taken from the parsed layout, then reads the chunk in pieces and hands on whole
 * frames, with a carry buffer for a frame split between two pieces. Failures return false with a
 * message in `error`, while a chunk that ends early only brings a warning.
 */
#include "sonconv/wave_input.h"

#include <cstring>
#include <vector>

namespace sonconv {

namespace {

constexpr std::size_t kPieceSize = 256 * 1024;

}  // namespace

StreamFormat streamFormatOf(const WaveFormatInfo& format) {
    StreamFormat stream;
    stream.rate = format.fields.samplesPerSec;
    stream.channels = format.fields.channels;
    // Dereferenced without a check, so the format must have a coding before it comes here.
    stream.coding = *format.coding;
    stream.validBits = format.validBits;
    return stream;
}

bool playWave(ByteSource& source, const WaveLayout& layout, Pipeline& pipeline,
              const Diagnostics& diagnostics, const std::string& inputName, Progress& progress,
              std::string& error) {
    const StreamFormat format = streamFormatOf(layout.format);
    const std::string where = "the data chunk";
    if (!pipeline.start(format, where)) {
        error = pipeline.error();
        return false;
    }
    const std::size_t frame = format.frameSize();
    std::vector<std::uint8_t> carry;
    // Without a stated size the count starts at the largest value, so an empty piece ends the
    // loop.
    std::uint64_t remaining = layout.dataToEnd ? UINT64_MAX : layout.dataBytes;
    std::uint64_t read = 0;
    while (remaining > 0) {
        const auto piece = source.readView(
            static_cast<std::size_t>(std::min<std::uint64_t>(remaining, kPieceSize)));
        if (piece.empty()) {
            break;
        }
        remaining -= piece.size();
        read += piece.size();
        progress.update(source.position());
        auto bytes = piece;
        if (!carry.empty()) {
            const std::size_t need = std::min(frame - carry.size(), bytes.size());
            carry.insert(carry.end(), bytes.begin(), bytes.begin() + static_cast<long>(need));
            bytes = bytes.subspan(need);
            if (carry.size() == frame) {
                if (!pipeline.sound(format, carry, where)) {
                    error = pipeline.error();
                    return false;
                }
                carry.clear();
            }
        }
        // Rounds down to whole frames: 10 bytes at 4 per frame give 8. The frame size divides
        // here, so it must not be 0.
        const std::size_t whole = bytes.size() / frame * frame;
        if (whole > 0 && !pipeline.sound(format, bytes.first(whole), where)) {
            error = pipeline.error();
            return false;
        }
        carry.assign(bytes.begin() + static_cast<long>(whole), bytes.end());
    }
    // A read error also ends the loop, so it is checked before the shortfall is put down to the
    // file's length.
    if (source.error() != 0) {
        error = inputName + ": cannot read: " + std::strerror(source.error());
        return false;
    }
    if (!layout.dataToEnd && remaining > 0) {
        diagnostics.warning(inputName + ": the data chunk claims " +
                            std::to_string(layout.dataBytes) + " bytes, the file holds " +
                            std::to_string(read) + ": the samples present are kept");
    }
    if (!carry.empty()) {
        diagnostics.warning(inputName + ": the data end inside a frame: its " +
                            std::to_string(carry.size()) + " bytes are left out");
    }
    return true;
}

}  // namespace sonconv
