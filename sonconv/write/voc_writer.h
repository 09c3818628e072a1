#pragma once
// Writes a VOC file. The new layout: the header sonblok writes, then NewSoundData blocks of at
// most 1 MiB of whole frames each, so that a pipe needs no seek. The old layout (8-bit PCM
// only): SoundData blocks with the time constant of the rate and, for stereo, an Extended block
// before each, computed as sonblok's old layout computes them. Markers, text and loops played
// once become Marker, Text and RepeatStart/RepeatEnd blocks where they stood.
//
// In an 8-bit ADPCM (mono, from 16-bit frames) each sound is one stream: a NewSoundData block
// (a SoundData block with its pack method in the old layout) with the reference byte, then
// SoundContinue blocks, each of at most 1 MiB. A marker, text or loop ends the sound: the next
// frames start a new sound block, with a reference byte of its own and a new search.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "codecs/adpcm8_encoder.h"
#include "sonconv/io/output_file.h"
#include "sonconv/stream.h"

namespace sonconv {

/// The most sample bytes of one sound block.
inline constexpr std::size_t kVocBlockBytes = 1024 * 1024;

class VocWriter final : public FrameWriter {
  public:
    /// `signature`: the 20 bytes the header starts with. With `adpcm`, the sound is written in
    /// that 8-bit ADPCM, from mono 16-bit frames.
    VocWriter(OutputFile& file, bool oldLayout, const std::array<std::uint8_t, 20>& signature,
              std::optional<codecs::PackedAdpcmKind> adpcm = std::nullopt)
        : file_(file), oldLayout_(oldLayout), signature_(signature), adpcmKind_(adpcm) {}
    bool begin(const StreamFormat& format) override;
    bool write(std::span<const std::uint8_t> frames) override;
    /// PCM, A-law and mu-law are made in the block buffer itself; the 8-bit ADPCMs are encoded
    /// from the frames handed to `write`.
    bool lendsRoom() const override { return !adpcmKind_; }
    std::span<std::uint8_t> room(std::size_t frameBytes) override;
    bool commitRoom(std::size_t bytes) override;
    bool event(const StreamEvent& event) override;
    bool finish() override;

  private:
    bool flushBlock();
    bool putAdpcmHeader(std::uint32_t sampleBytes);
    bool put(std::span<const std::uint8_t> bytes);
    bool writeAdpcm(std::span<const std::uint8_t> frames);
    bool takeSymbols();
    /// Appends `byte` to the block, which goes out once full.
    bool putSampleByte(std::uint8_t byte);
    bool endSound();

    OutputFile& file_;
    bool oldLayout_;
    std::array<std::uint8_t, 20> signature_;
    StreamFormat format_;
    std::size_t blockCapacity_ = kVocBlockBytes;
    // The sample bytes of the block being filled, [0, blockFill_), and the room after them;
    // allocated without being cleared, since every byte is written before it goes out.
    std::unique_ptr<std::uint8_t[]> block_;
    std::size_t blockFill_ = 0;

    // The 8-bit ADPCM: the search of the sound being written, its samples so far, whether its
    // reference byte and its first block are out, and the codes waiting to be packed.
    std::optional<codecs::PackedAdpcmKind> adpcmKind_;
    std::optional<codecs::Adpcm8Encoder> encoder_;
    std::vector<std::int32_t> samples_;
    std::vector<std::uint8_t> symbols_;
    std::vector<std::uint8_t> packed_;
    codecs::PackedAdpcmPacker packer_;
    std::uint64_t soundSamples_ = 0;
    bool referenceOut_ = false;
    bool soundBlockOut_ = false;
};

}  // namespace sonconv
