#pragma once
// Writes a VOC file. The new layout: the header sonblok writes, then NewSoundData blocks of at
// most 1 MiB of whole frames each, so that a pipe needs no seek. The old layout (8-bit PCM
// only): SoundData blocks with the time constant of the rate and, for stereo, an Extended block
// before each, computed as sonblok's old layout computes them. Markers, text and loops played
// once become Marker, Text and RepeatStart/RepeatEnd blocks where they stood.

#include <array>
#include <cstdint>
#include <vector>

#include "sonconv/io/output_file.h"
#include "sonconv/stream.h"

namespace sonconv {

/// The most sample bytes of one sound block.
inline constexpr std::size_t kVocBlockBytes = 1024 * 1024;

class VocOutput final : public FrameWriter {
  public:
    /// `signature`: the 20 bytes the header starts with.
    VocOutput(OutputFile& file, bool oldLayout, const std::array<std::uint8_t, 20>& signature)
        : file_(file), oldLayout_(oldLayout), signature_(signature) {}
    bool begin(const StreamFormat& format) override;
    bool write(std::span<const std::uint8_t> frames) override;
    bool event(const StreamEvent& event) override;
    bool finish() override;

  private:
    bool flushBlock();
    bool put(std::span<const std::uint8_t> bytes);

    OutputFile& file_;
    bool oldLayout_;
    std::array<std::uint8_t, 20> signature_;
    StreamFormat format_;
    std::size_t blockCapacity_ = kVocBlockBytes;
    std::vector<std::uint8_t> block_;
};

}  // namespace sonconv
