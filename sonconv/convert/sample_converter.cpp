#include "sonconv/convert/sample_converter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "codecs/g711.h"
#include "formats/bytes.h"

namespace sonconv {

namespace {

// Integer sample widths in the arithmetic below: the input's own width, 8 to 32 bits.
int widthOf(SampleCoding coding) {
    switch (coding) {
        case SampleCoding::Unsigned8:
            return 8;
        case SampleCoding::Signed24:
            return 24;
        case SampleCoding::Signed32:
            return 32;
        default:
            return 16;  // 16-bit PCM, and A-law and mu-law by their 16-bit values
    }
}

bool isFloat(SampleCoding coding) {
    return coding == SampleCoding::Float32 || coding == SampleCoding::Float64;
}

// p / q rounded to nearest, ties to even; q > 0.
std::int64_t roundedQuotient(std::int64_t p, std::int64_t q) {
    std::int64_t k = p / q;
    std::int64_t r = p % q;
    if (r < 0) {
        k -= 1;
        r += q;
    }
    if (2 * r > q || (2 * r == q && (k & 1) != 0)) {
        k += 1;
    }
    return k;
}

std::int32_t clip(std::int64_t value, int bits) {
    const std::int64_t high = (std::int64_t{1} << (bits - 1)) - 1;
    return static_cast<std::int32_t>(std::clamp(value, -high - 1, high));
}

// Reads every sample of `bytes` as a signed value of its own width, the bits below the valid
// ones cleared.
void readIntegers(SampleCoding coding, std::uint16_t validBits, std::span<const std::uint8_t> bytes,
                  std::vector<std::int32_t>& out) {
    const std::size_t width = bytesPerSample(coding);
    const std::size_t count = bytes.size() / width;
    out.resize(count);
    switch (coding) {
        case SampleCoding::Unsigned8:
            for (std::size_t i = 0; i < count; ++i) {
                out[i] = static_cast<std::int32_t>(bytes[i]) - 128;
            }
            break;
        case SampleCoding::Signed16:
            for (std::size_t i = 0; i < count; ++i) {
                out[i] = static_cast<std::int16_t>(formats::loadLe16(bytes, 2 * i));
            }
            break;
        case SampleCoding::Signed24:
            for (std::size_t i = 0; i < count; ++i) {
                const std::uint32_t raw = formats::loadLe24(bytes, 3 * i);
                out[i] = static_cast<std::int32_t>(raw << 8) >> 8;
            }
            break;
        case SampleCoding::Signed32:
            for (std::size_t i = 0; i < count; ++i) {
                out[i] = static_cast<std::int32_t>(formats::loadLe32(bytes, 4 * i));
            }
            break;
        case SampleCoding::Alaw:
            for (std::size_t i = 0; i < count; ++i) {
                out[i] = codecs::decodeAlaw(bytes[i]);
            }
            break;
        case SampleCoding::Mulaw:
            for (std::size_t i = 0; i < count; ++i) {
                out[i] = codecs::decodeMulaw(bytes[i]);
            }
            break;
        case SampleCoding::Float32:
        case SampleCoding::Float64:
            break;
    }
    const int bits = widthOf(coding);
    if (validBits > 0 && validBits < bits && coding != SampleCoding::Alaw &&
        coding != SampleCoding::Mulaw) {
        const std::uint32_t mask = ~((std::uint32_t{1} << (bits - validBits)) - 1);
        for (auto& value : out) {
            value = static_cast<std::int32_t>(static_cast<std::uint32_t>(value) & mask);
        }
    }
}

void readReals(SampleCoding coding, std::span<const std::uint8_t> bytes, std::vector<double>& out) {
    const std::size_t width = bytesPerSample(coding);
    const std::size_t count = bytes.size() / width;
    out.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        double value = 0;
        if (coding == SampleCoding::Float32) {
            const std::uint32_t raw = formats::loadLe32(bytes, 4 * i);
            float f = 0;
            std::memcpy(&f, &raw, sizeof f);
            value = f;
        } else {
            const std::uint64_t raw = formats::loadLe32(bytes, 8 * i) |
                                      (std::uint64_t{formats::loadLe32(bytes, 8 * i + 4)} << 32);
            std::memcpy(&value, &raw, sizeof value);
        }
        out[i] = std::isnan(value) ? 0.0 : value;
    }
}

void appendOutput(SampleCoding coding, std::span<const std::int32_t> values,
                  std::vector<std::uint8_t>& out) {
    const std::size_t start = out.size();
    switch (coding) {
        case SampleCoding::Unsigned8:
            out.resize(start + values.size());
            for (std::size_t i = 0; i < values.size(); ++i) {
                out[start + i] = static_cast<std::uint8_t>(values[i] + 128);
            }
            break;
        case SampleCoding::Alaw:
            out.resize(start + values.size());
            for (std::size_t i = 0; i < values.size(); ++i) {
                out[start + i] = codecs::encodeAlaw(static_cast<std::int16_t>(values[i]));
            }
            break;
        case SampleCoding::Mulaw:
            out.resize(start + values.size());
            for (std::size_t i = 0; i < values.size(); ++i) {
                out[start + i] = codecs::encodeMulaw(static_cast<std::int16_t>(values[i]));
            }
            break;
        default:
            out.resize(start + 2 * values.size());
            for (std::size_t i = 0; i < values.size(); ++i) {
                formats::storeLe16(std::span(out).subspan(start), 2 * i,
                                   static_cast<std::uint16_t>(values[i]));
            }
            break;
    }
}

}  // namespace

ChannelMap channelMapFor(std::uint16_t inputChannels, std::uint16_t outputChannels) {
    if (inputChannels == outputChannels) {
        return ChannelMap::Keep;
    }
    if (outputChannels == 1) {
        return ChannelMap::Mean;
    }
    if (inputChannels == 1) {
        return ChannelMap::Duplicate;
    }
    return ChannelMap::FirstTwo;
}

SampleConverter::SampleConverter(const StreamFormat& input, const StreamFormat& output)
    : SampleConverter(input, output, true) {}

SampleConverter::SampleConverter(const StreamFormat& input, const StreamFormat& output,
                                 bool withTable)
    : input_(input), output_(output), map_(channelMapFor(input.channels, output.channels)) {
    const int bits = widthOf(input.coding);
    const bool fullWidth = isFloat(input.coding) || input.validBits == 0 ||
                           input.validBits >= bits || input.coding == SampleCoding::Alaw ||
                           input.coding == SampleCoding::Mulaw;
    copy_ = input.coding == output.coding && map_ == ChannelMap::Keep && fullWidth;
    if (withTable && !copy_ && map_ == ChannelMap::Keep && bytesPerSample(input.coding) == 1) {
        StreamFormat monoIn = input;
        monoIn.channels = 1;
        StreamFormat monoOut = output;
        monoOut.channels = 1;
        SampleConverter single(monoIn, monoOut, false);
        std::vector<std::uint8_t> ramp(256);
        for (std::size_t i = 0; i < ramp.size(); ++i) {
            ramp[i] = static_cast<std::uint8_t>(i);
        }
        single.convertGeneral(ramp, table_);
        tableWidth_ = bytesPerSample(output.coding);
    }
}

void SampleConverter::convert(std::span<const std::uint8_t> frames,
                              std::vector<std::uint8_t>& out) {
    if (copy_) {
        out.insert(out.end(), frames.begin(), frames.end());
        return;
    }
    const std::size_t whole = frames.size() / input_.frameSize() * input_.frameSize();
    frames = frames.first(whole);
    if (!table_.empty()) {
        const std::size_t start = out.size();
        out.resize(start + frames.size() * tableWidth_);
        std::uint8_t* to = out.data() + start;
        // The table through a local pointer: a store through `to` may alias anything, and the
        // loop would otherwise load the vector's data pointer again for every sample.
        const std::uint8_t* const table = table_.data();
        const std::size_t count = frames.size();
        const std::uint8_t* const from = frames.data();
        if (tableWidth_ == 1) {
            for (std::size_t i = 0; i < count; ++i) {
                to[i] = table[from[i]];
            }
        } else {
            for (std::size_t i = 0; i < count; ++i) {
                std::memcpy(to + 2 * i, table + 2 * from[i], 2);
            }
        }
        return;
    }
    if (map_ == ChannelMap::Keep && input_.coding == SampleCoding::Signed16 &&
        output_.coding == SampleCoding::Unsigned8 && input_.validBits >= 16) {
        convertSixteenToEight(frames, out);
        return;
    }
    convertGeneral(frames, out);
}

void SampleConverter::convertSixteenToEight(std::span<const std::uint8_t> frames,
                                            std::vector<std::uint8_t>& out) {
    const std::size_t count = frames.size() / 2;
    const std::size_t start = out.size();
    out.resize(start + count);
    std::uint8_t* to = out.data() + start;
    for (std::size_t i = 0; i < count; ++i) {
        const int v = static_cast<std::int16_t>(formats::loadLe16(frames, 2 * i));
        // v / 256 rounded to nearest, ties to even, clipped at 127.
        int k = v >> 8;
        const int r = v & 0xFF;
        k += (r > 128 || (r == 128 && (k & 1) != 0)) ? 1 : 0;
        to[i] = static_cast<std::uint8_t>((k > 127 ? 127 : k) + 128);
    }
}

void SampleConverter::convertGeneral(std::span<const std::uint8_t> frames,
                                     std::vector<std::uint8_t>& out) {
    const std::size_t inChannels = input_.channels;
    const std::size_t outChannels = output_.channels;
    const std::size_t frameCount = frames.size() / input_.frameSize();
    const int target = output_.coding == SampleCoding::Unsigned8 ? 8 : 16;
    mapped_.resize(frameCount * outChannels);

    if (isFloat(input_.coding)) {
        readReals(input_.coding, frames.first(frameCount * input_.frameSize()), reals_);
        const double scale = target == 8 ? 128.0 : 32768.0;
        const double high = scale - 1;
        for (std::size_t f = 0; f < frameCount; ++f) {
            const double* in = reals_.data() + f * inChannels;
            for (std::size_t c = 0; c < outChannels; ++c) {
                double value = 0;
                switch (map_) {
                    case ChannelMap::Keep:
                    case ChannelMap::FirstTwo:
                        value = in[c];
                        break;
                    case ChannelMap::Duplicate:
                        value = in[0];
                        break;
                    case ChannelMap::Mean:
                        for (std::size_t i = 0; i < inChannels; ++i) {
                            value += in[i];
                        }
                        value /= static_cast<double>(inChannels);
                        break;
                }
                // Clipped before rounding, so that huge values and infinities stay in range.
                const double scaled = std::clamp(value * scale, -scale, high);
                mapped_[f * outChannels + c] = static_cast<std::int32_t>(std::nearbyint(scaled));
            }
        }
    } else {
        readIntegers(input_.coding, input_.validBits, frames.first(frameCount * input_.frameSize()),
                     integers_);
        const int source = widthOf(input_.coding);
        const int up = target > source ? target - source : 0;
        const std::int64_t down = source > target ? std::int64_t{1} << (source - target) : 1;
        for (std::size_t f = 0; f < frameCount; ++f) {
            const std::int32_t* in = integers_.data() + f * inChannels;
            for (std::size_t c = 0; c < outChannels; ++c) {
                std::int64_t p = 0;
                std::int64_t q = down;
                switch (map_) {
                    case ChannelMap::Keep:
                    case ChannelMap::FirstTwo:
                        p = in[c];
                        break;
                    case ChannelMap::Duplicate:
                        p = in[0];
                        break;
                    case ChannelMap::Mean:
                        for (std::size_t i = 0; i < inChannels; ++i) {
                            p += in[i];
                        }
                        q *= static_cast<std::int64_t>(inChannels);
                        break;
                }
                p *= std::int64_t{1} << up;
                mapped_[f * outChannels + c] = clip(q == 1 ? p : roundedQuotient(p, q), target);
            }
        }
    }
    appendOutput(output_.coding, mapped_, out);
}

}  // namespace sonconv
