#include "tools/voc_encoders.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "codecs/adpcm4.h"

namespace tools {

namespace {

unsigned bestAdpcm4Code(const codecs::Adpcm4Channel& channel, int wanted) {
    unsigned best = 0;
    int bestError = -1;
    for (unsigned code = 0; code < 16; ++code) {
        codecs::Adpcm4Channel trial = channel;
        const int error = std::abs(codecs::decodeAdpcm4Code(trial, code) - wanted);
        if (bestError < 0 || error < bestError) {
            best = code;
            bestError = error;
        }
    }
    return best;
}

// One code position of a packed byte: its width, its shift and the channel whose state it
// runs on (0 the first, 1 the second of a stereo stream).
struct CodeSlot {
    unsigned bits;
    unsigned shift;
    unsigned channel;
};

struct ByteLayout {
    std::array<CodeSlot, 4> slots;
    unsigned count;
};

ByteLayout layoutOf(codecs::PackedAdpcmKind kind, unsigned channels) {
    const unsigned second = channels == 2 ? 1 : 0;
    switch (kind) {
        case codecs::PackedAdpcmKind::Bits4:
            return {{{{4, 0, 0}, {4, 0, second}, {}, {}}}, 2};
        case codecs::PackedAdpcmKind::Bits2_6:
            return {{{{3, 0, 0}, {3, 0, 0}, {2, 0, 0}, {}}}, 3};
        case codecs::PackedAdpcmKind::Bits2:
            break;
    }
    return {{{{2, 2, 0}, {2, 2, second}, {2, 2, 0}, {2, 2, second}}}, 4};
}

unsigned bestPackedCode(const codecs::PackedAdpcmChannel& channel, const CodeSlot& slot,
                        int wanted) {
    unsigned best = 0;
    int bestError = -1;
    for (unsigned code = 0; code < (1U << slot.bits); ++code) {
        codecs::PackedAdpcmChannel trial = channel;
        const int error =
            std::abs(codecs::decodePackedAdpcmCode(trial, code, slot.bits, slot.shift) - wanted);
        if (bestError < 0 || error < bestError) {
            best = code;
            bestError = error;
        }
    }
    return best;
}

}  // namespace

std::vector<std::uint8_t> encodeAdpcm4(std::span<const std::int16_t> samples, unsigned channels) {
    std::vector<std::uint8_t> bytes;
    if (samples.empty()) {
        return bytes;
    }
    bytes.reserve((samples.size() + 1) / 2);
    codecs::Adpcm4State state;
    const unsigned second = channels == 2 ? 1 : 0;
    for (std::size_t i = 0; i < samples.size(); i += 2) {
        const int high = samples[i];
        const int low = i + 1 < samples.size() ? samples[i + 1] : samples[i];
        const unsigned highCode = bestAdpcm4Code(state.channels[0], high);
        codecs::decodeAdpcm4Code(state.channels[0], highCode);
        const unsigned lowCode = bestAdpcm4Code(state.channels[second], low);
        codecs::decodeAdpcm4Code(state.channels[second], lowCode);
        bytes.push_back(static_cast<std::uint8_t>(highCode << 4 | lowCode));
    }
    return bytes;
}

std::vector<std::uint8_t> encodePackedAdpcm8(codecs::PackedAdpcmKind kind,
                                             std::span<const std::uint8_t> samples,
                                             unsigned channels) {
    const std::size_t references = std::min<std::size_t>(channels == 2 ? 2 : 1, samples.size());
    const auto head = samples.first(references);
    std::vector<std::uint8_t> bytes(head.begin(), head.end());
    const auto coded = samples.subspan(references);
    if (coded.empty()) {
        return bytes;
    }
    const ByteLayout layout = layoutOf(kind, channels);
    std::array<codecs::PackedAdpcmChannel, 2> state{};
    for (std::size_t i = 0; i < coded.size(); i += layout.count) {
        unsigned byte = 0;
        unsigned used = 0;
        for (unsigned s = 0; s < layout.count; ++s) {
            const CodeSlot& slot = layout.slots[s];
            const std::size_t at = std::min(i + s, coded.size() - 1);
            codecs::PackedAdpcmChannel& channel = state[slot.channel];
            const unsigned code = bestPackedCode(channel, slot, coded[at]);
            codecs::decodePackedAdpcmCode(channel, code, slot.bits, slot.shift);
            used += slot.bits;
            byte |= code << (8 - used);
        }
        bytes.push_back(static_cast<std::uint8_t>(byte));
    }
    return bytes;
}

}  // namespace tools
