#pragma once
// Plays a VOC file into the pipeline by the rules of the format: every sound block at its own
// rate and in its own coding, decoded; SoundContinue blocks going on with the block before;
// silences as silent frames; loop bodies played repeatCount + 1 times (an endless loop once);
// markers and text as events; unknown blocks and codings passed over. A file cut inside a
// block keeps everything before the cut.

#include <cstddef>
#include <vector>

#include "codecs/adpcm4.h"
#include "codecs/adpcm8.h"
#include "sonconv/read/sound_reader.h"
#include "sonconv/read/voc_reader.h"

namespace sonconv {

class VocPlayer : public SoundReader {
  public:
    /// Reads the header from `source`; the blocks follow when the file is played. Warnings
    /// about the file go to `warnings`.
    VocPlayer(ByteSource& source, WarningSink& warnings) : reader_(source, warnings) {}

    bool play(RunContext& context) override;

  private:
    bool playBlock(RunContext& context, const VocBlockRecord& block);
    bool playSound(RunContext& context, const VocBlockRecord& block, bool continues);
    bool playPieces(RunContext& context, const VocSound& sound, const StreamFormat& format,
                    const std::string& where);
    bool deliver(RunContext& context, const StreamFormat& format,
                 std::span<const std::uint8_t> bytes, const std::string& where);
    std::span<std::uint8_t> decodeSpace(std::size_t size);
    void dropPartialFrame(RunContext& context);
    bool repeatStart(RunContext& context, const VocBlockRecord& block);
    bool repeatEnd(RunContext& context);

    VocReader reader_;
    bool lastWasSound_ = false;

    // Bytes of a frame that a block ended inside of, for a SoundContinue block to complete,
    // and the block whose sound they belong to.
    FrameCarry carry_;
    std::uint64_t carryOffset_ = 0;
    // The decoded samples of an ADPCM piece, in the bytes of the sound's stream format.
    std::vector<std::uint8_t> decoded_;
    codecs::Adpcm4State adpcm4_;
    codecs::PackedAdpcmState adpcm8_;

    // The loop being played: passes still to come, and whether it is written once.
    bool inLoop_ = false;
    unsigned passesLeft_ = 0;
    bool loopWrittenOnce_ = false;
    std::uint64_t loopOffset_ = 0;
    // Whether the pass over the loop body played any sound or silence: a body without either
    // gives nothing however often it is played, and a small file could ask for 65,535 passes
    // over thousands of empty blocks.
    bool passPlayed_ = false;
    // The pipeline's output mark where the pass began.
    std::uint64_t passMark_ = 0;
};

}  // namespace sonconv
